// The default template store: each description under data/template/ becomes a sample Word package,
// which is imported as the template of its report types with "*" for organization, area and
// argument, the way PRAXEL_ImportTemplate imports a sample.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Builder.h"
#include "Checker/DocTemplateStore.h"
#include "DocxWriter.h"
#include "foundation/LastError.h"

namespace fs = std::filesystem;

namespace {
// 2026-01-01 00:00:00 UTC: the time stamped on the default templates.
constexpr long long kDefaultTemplateTime = 1767225600;


std::vector<int> TemplateTypes(const std::string& strText) {
  std::vector<int> v;
  std::istringstream in(strText);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("template\t", 0) != 0) continue;
    std::istringstream f(line.substr(9));
    int n;
    while (f >> n) v.push_back(n);
  }
  return v;
}

bool BuildTemplates(const BuildContext& ctx) {
  const fs::path src = fs::path(ctx.strSrc) / "template";
  const fs::path out = fs::path(ctx.strOut) / "template";
  std::error_code ec;
  fs::remove_all(out, ec);
  fs::create_directories(out, ec);
  const fs::path work = fs::path(ctx.strOut) / "template_samples";
  fs::remove_all(work, ec);
  fs::create_directories(work, ec);
  // The order of the list is the order of import: the first template is the store's fallback.
  std::ifstream order(src / "ORDER");
  if (!order) {
    fprintf(stderr, "mkdata: %s missing\n", (src / "ORDER").c_str());
    return false;
  }
  CDocTemplateStore store(out.string());
  std::string name;
  bool bOk = true;
  while (bOk && std::getline(order, name)) {
    if (name.empty() || name[0] == '#') continue;
    std::ifstream in(src / (name + ".txt"), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    const std::string sample = (work / (name + ".docx")).string();
    std::string reason;
    if (text.empty() || !docx_writer::WritePackage(text, sample, reason)) {
      fprintf(stderr, "mkdata: template %s: %s\n", name.c_str(), text.empty() ? "empty description" : reason.c_str());
      bOk = false;
      break;
    }
    // Templates carry an import time; a fixed one (SOURCE_DATE_EPOCH when set) keeps the build reproducible.
    const char* pszEpoch = getenv("SOURCE_DATE_EPOCH");
    CDocTemplateStore::SetFixedTime(pszEpoch && *pszEpoch ? atoll(pszEpoch) : kDefaultTemplateTime);
    for (int nType : TemplateTypes(text)) {
      if (store.ImportTemplate(nType, "*", "*", "*", sample) < 0 || store.Save() < 0) {
        fprintf(stderr, "mkdata: template %s for type %d: %s\n", name.c_str(), nType, GetLastErrorCopy().c_str());
        bOk = false;
        break;
      }
    }
  }
  fs::remove_all(work, ec);
  if (bOk && store.GetCount() == 0) {
    fprintf(stderr, "mkdata: no template was built\n");
    bOk = false;
  }
  return bOk;
}

}  // namespace

MKDATA_STEP(70, "template", BuildTemplates);
