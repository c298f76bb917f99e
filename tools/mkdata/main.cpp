// mkdata --src DATA_SOURCES --out DATA_FOLDER [--only NAME]
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Builder.h"

namespace {
struct Step {
  int nRank;
  std::string strName;
  BuildStep pfn;
};
// A local static exists from the first call on, so registrars in other source files can add steps
// before main, whatever order their initialisation takes.
std::vector<Step>& Steps() {
  static std::vector<Step> s_vec;
  return s_vec;
}

// Returns the exit status along with the text: 0 for requested help, 2 for wrong usage.
int Usage(FILE* fp) {
  fprintf(fp,
          "usage: mkdata --src DIR --out DIR [--only NAME] [--list]\n"
          "Writes the Data folder from the text sources in --src.\n");
  return fp == stdout ? 0 : 2;
}
}  // namespace

BuildStepRegistrar::BuildStepRegistrar(int nRank, const char* pszName, BuildStep pfn) {
  Steps().push_back({nRank, pszName, pfn});
}

int main(int argc, char** argv) {
  BuildContext ctx;
  std::string strOnly;
  bool bList = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") return Usage(stdout);
    if (a == "--list") { bList = true; continue; }
    // All remaining options take a value, so one must follow.
    if (i + 1 >= argc) return Usage(stderr);
    if (a == "--src") ctx.strSrc = argv[++i];
    else if (a == "--out") ctx.strOut = argv[++i];
    else if (a == "--only") strOnly = argv[++i];
    else return Usage(stderr);
  }
  auto& steps = Steps();
  // Registration order across files is not fixed, so the rank decides; equal ranks keep the order
  // they arrived in.
  std::stable_sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) { return a.nRank < b.nRank; });
  if (bList) {
    for (auto& s : steps) printf("%d\t%s\n", s.nRank, s.strName.c_str());
    return 0;
  }
  if (ctx.strSrc.empty() || ctx.strOut.empty()) return Usage(stderr);
  // The result is ignored because the folder may already exist.
  mkdir(ctx.strOut.c_str(), 0755);
  int nFailed = 0;
  for (auto& s : steps) {
    if (!strOnly.empty() && s.strName != strOnly) continue;
    // A failed step is counted, and later steps still run.
    if (!s.pfn(ctx)) {
      fprintf(stderr, "mkdata: step %s failed\n", s.strName.c_str());
      ++nFailed;
    }
  }
  return nFailed ? 1 : 0;
}
