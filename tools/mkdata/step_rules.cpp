// The default knowledge rules: data/rules/thesis.txt for the theses (report types 6 and 7) and
// data/rules/report.txt for every other type (1 to 5 and 8). Each type gets its rule set "ZMT_n.rule" with
// its companions, its audit file "ZMT_n.audit", and a place in "ZMT_Manager.dat".
//
// A compile hands its words to the segmentation engine's field dictionary, which lives in the engine
// folder: the engine is started on the Data folder being built (through a temporary root whose "Data"
// links to it), so the built FieldDict files keep the rule words whole.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Builder.h"
#include "Segment/Engine.h"
#include "ZMT/AuditStore.h"
#include "ZMT/ZMTManager.h"
#include "ZMT/ReportProcessor.h"
#include "ZMT/ZMTRuleSet.h"
#include "foundation/LastError.h"

namespace fs = std::filesystem;

namespace {

struct RuleFamily {
  const char* pszFile;
  std::vector<int> vecTypes;
};

bool ReadText(const fs::path& path, std::string& strOut) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  strOut = ss.str();
  return true;
}

size_t CountItems(const std::string& strText) {
  size_t n = 0;
  for (size_t p = strText.find("<item>"); p != std::string::npos; p = strText.find("<item>", p + 6)) ++n;
  return n;
}

// "ZMT_Manager.dat": int64 count, then the report types as int32, ascending (the types are given so).
bool WriteManagerFile(const fs::path& out, const std::vector<int>& vecTypes) {
  const fs::path path = out / "ZMT_Manager.dat";
  const fs::path tmp = out / "ZMT_Manager.dat.tmp";
  FILE* fp = std::fopen(tmp.c_str(), "wb");
  if (!fp) return false;
  const int64_t nCount = static_cast<int64_t>(vecTypes.size());
  bool bOk = std::fwrite(&nCount, sizeof nCount, 1, fp) == 1;
  for (int n : vecTypes) {
    const int32_t nType = n;
    bOk = bOk && std::fwrite(&nType, sizeof nType, 1, fp) == 1;
  }
  bOk = std::fclose(fp) == 0 && bOk;
  std::error_code ec;
  if (bOk) fs::rename(tmp, path, ec);
  if (!bOk || ec) {
    fs::remove(tmp, ec);
    return false;
  }
  return true;
}

// Starts the engine with the Data folder being built as its folder; removes the temporary root at the end.
class EngineOnDataFolder {
 public:
  explicit EngineOnDataFolder(const fs::path& out) {
    if (EngineIsRunning()) return;  // on another folder: its field dictionary is not the one built
    std::string strTemplate = (fs::temp_directory_path() / "mkdata_rules.XXXXXX").string();
    std::vector<char> aName(strTemplate.begin(), strTemplate.end());
    aName.push_back('\0');
    if (!mkdtemp(aName.data())) return;
    m_root = aName.data();
    std::error_code ec;
    fs::create_directory_symlink(fs::absolute(out), m_root / "Data", ec);
    if (ec) return;
    m_bStarted = EngineInit(m_root.c_str(), 1) == 1;
  }
  ~EngineOnDataFolder() {
    if (m_bStarted) EngineExit();
    std::error_code ec;
    if (!m_root.empty()) {
      fs::remove(m_root / "Data", ec);  // the link only
      fs::remove(m_root, ec);
    }
  }
  bool Started() const { return m_bStarted; }
  const fs::path& Root() const { return m_root; }

 private:
  fs::path m_root;
  bool m_bStarted = false;
};

bool BuildRules(const BuildContext& ctx) {
  const fs::path src = fs::path(ctx.strSrc) / "rules";
  const fs::path out = fs::path(ctx.strOut);
  const RuleFamily families[] = {
      {"report.txt", {1, 2, 3, 4, 5, 8}},
      {"thesis.txt", {6, 7}},
  };
  EngineOnDataFolder engine(out);
  if (!engine.Started()) {
    fprintf(stderr, "mkdata: the segmentation engine does not start on %s: %s\n", out.c_str(),
            GetLastErrorCopy().c_str());
    return false;
  }
  std::vector<int> vecTypes;
  for (const RuleFamily& f : families) {
    std::string strText;
    if (!ReadText(src / f.pszFile, strText)) {
      fprintf(stderr, "mkdata: cannot read %s\n", (src / f.pszFile).c_str());
      return false;
    }
    const size_t nItems = CountItems(strText);
    for (int nType : f.vecTypes) {
      CZMTRuleSet ruleSet(out.string(), nType, out.string());
      CAuditStore audits(ruleSet);
      SetLastErrorText("");
      const int r = audits.ImportRules(strText, true);
      // Every item must come in: a rule that does not parse or compile is a fault of the sources.
      if (r != 1 || static_cast<size_t>(ruleSet.GetRuleCount()) != nItems) {
        fprintf(stderr, "mkdata: %s for report type %d: %d of %zu rules (result %d): %s\n", f.pszFile, nType,
                ruleSet.GetRuleCount(), nItems, r, GetLastErrorCopy().c_str());
        return false;
      }
      vecTypes.push_back(nType);
    }
  }
  std::sort(vecTypes.begin(), vecTypes.end());
  if (!WriteManagerFile(out, vecTypes)) {
    fprintf(stderr, "mkdata: cannot write %s\n", (out / "ZMT_Manager.dat").c_str());
    return false;
  }
  // Read back as the library reads it at start-up.
  CZMTManager manager(engine.Root().string());
  if (manager.Load() != 1) {
    fprintf(stderr, "mkdata: ZMT_Manager.dat does not load: %s\n", GetLastErrorCopy().c_str());
    return false;
  }
  for (int nType : vecTypes) {
    CReportProcessor* p = manager.GetProcessor(nType);
    if (!p || p->RuleSet().GetRuleCount() == 0) {
      fprintf(stderr, "mkdata: the rules of report type %d do not load back\n", nType);
      return false;
    }
  }
  return true;
}

}  // namespace

// After the segmentation data (40, 41): the compile feeds the engine's field dictionary.
MKDATA_STEP(45, "rules", BuildRules);
