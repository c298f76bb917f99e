// Data roots for the interface tests: a "Data" folder in a temp folder whose entries link to the built Data
// folder, with real copies of the files a test removes or changes.
#pragma once
#include <filesystem>
#include <string>

#include "API/ApiGlobals.h"
#include "test_support.h"

namespace api_test {

namespace fs = std::filesystem;

struct DataRootOptions {
  bool bErrorTable = true;   // Data/Error/ErrorMessage.dat
  bool bFontTable = true;    // Data/Font/FontSize.dat
  bool bConfig = true;       // Data/ZMT-Configure.json
  std::string strConfig;     // its text; empty: the built one
};

inline std::string MakeDataRoot(const DataRootOptions& opt = DataRootOptions()) {
  const fs::path built = fs::path(lumarik_test::DataRoot()) / "Data";
  const fs::path root = lumarik_test::MakeTempDir("root");
  const fs::path data = root / "Data";
  fs::create_directories(data / "Error");
  fs::create_directories(data / "Font");
  for (auto& entry : fs::directory_iterator(built)) {
    const std::string strName = entry.path().filename().string();
    if (strName == "Error" || strName == "Font" || strName == "ZMT-Configure.json" || strName == "KnowGraph.txt" ||
        strName == ".stamp")
      continue;
    fs::create_symlink(entry.path(), data / strName);
  }
  if (opt.bErrorTable) fs::copy_file(built / "Error" / "ErrorMessage.dat", data / "Error" / "ErrorMessage.dat");
  if (opt.bFontTable) fs::copy_file(built / "Font" / "FontSize.dat", data / "Font" / "FontSize.dat");
  if (opt.bConfig) {
    if (opt.strConfig.empty())
      fs::copy_file(built / "ZMT-Configure.json", data / "ZMT-Configure.json");
    else
      lumarik_test::WriteFile((data / "ZMT-Configure.json").string(), opt.strConfig);
  }
  return root.string();
}

// Until the build writes the segmentation engine's data, start-up runs with a rule-engine stand-in that
// starts nothing; with the data it starts the real engine.
inline bool EngineDataBuilt() { return lumarik_test::FileExists(lumarik_test::DataRoot() + "/Data/Configure.xml"); }
inline void UseEngineStandInWithoutEngineData() {
  if (EngineDataBuilt()) return;
  g_pfnRuleEngineInit = [](const char*) { return 1; };
  g_pfnRuleEngineExit = [] {};
}

// Logs of failures go to the current folder of the first write; keep them out of the build tree.
struct LogsInTempFolder {
  LogsInTempFolder() : strDir(lumarik_test::MakeTempDir("apilog")), cd(strDir) { UseEngineStandInWithoutEngineData(); }
  std::string strDir;
  lumarik_test::ScopedChdir cd;
};

}  // namespace api_test
