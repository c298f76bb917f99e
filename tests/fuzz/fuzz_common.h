// Shared set-up of the fuzz harnesses: a private work folder (the logs and every file written go
// there) and the library started once on the data root named by LUMARIK_FUZZ_DATA_ROOT.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "LumarikAPI.h"

namespace fuzz {

inline const std::string& WorkDir() {
  static const std::string s_dir = [] {
    // LUMARIK_FUZZ_WORK: the folder the runner clears afterwards; else the system temp folder.
    const char* pszBase = getenv("LUMARIK_FUZZ_WORK");
    std::string strTemplate = std::string(pszBase && *pszBase ? pszBase : "/tmp") + "/lumarik_fuzz_XXXXXX";
    const char* p = mkdtemp(&strTemplate[0]);
    if (p == nullptr || chdir(p) != 0) abort();
    return std::string(p);
  }();
  return s_dir;
}

// A data root of the work folder whose "Data" links every entry of the built one but the
// knowledge log, so that the texts' work files never land in the built Data folder.
inline std::string PrivateRoot(const std::string& strBuilt) {
  namespace fs = std::filesystem;
  const fs::path data = fs::path(WorkDir()) / "root" / "Data";
  std::error_code ec;
  fs::create_directories(data, ec);
  for (const auto& e : fs::directory_iterator(fs::path(strBuilt) / "Data", ec))
    if (e.path().filename() != "KnowGraph.txt") fs::create_symlink(e.path(), data / e.path().filename(), ec);
  return (fs::path(WorkDir()) / "root").string();
}

// Starts the library once; aborts (so the run fails at once) when it cannot start.
inline int StartLibrary() {
  static const int s_handle = [] {
    const char* pszRoot = getenv("LUMARIK_FUZZ_DATA_ROOT");
    const std::string strRoot = pszRoot ? PrivateRoot(pszRoot) : std::string();
    if (pszRoot == nullptr || PRAXEL_Init(strRoot.c_str(), nullptr) != 1) {
      fprintf(stderr, "fuzz: the library does not start from LUMARIK_FUZZ_DATA_ROOT=%s: %s\n",
              pszRoot ? pszRoot : "(unset)", PRAXEL_GetLastErrorMsg());
      abort();
    }
    return PRAXEL_NewInstance();
  }();
  return s_handle;
}

}  // namespace fuzz
