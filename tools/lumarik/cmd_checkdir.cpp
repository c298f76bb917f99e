// lumarik check-dir FOLDER [--threads N] [--type N] [--format xml|json] [--org TEXT]: checks every
// document under the folder on worker threads; one progress line per finished file on stderr, the
// number of files listed on stdout.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "Command.h"
#include "LumarikAPI.h"

namespace {

int Usage(FILE* fp) {
  fprintf(fp,
          "usage: lumarik check-dir FOLDER [--threads N] [--type N] [--format xml|json] [--org TEXT]\n"
          "Checks the Word, WPS, PDF and text files under FOLDER with N worker threads (default 4);\n"
          "each result is written beside its document. Prints the number of files listed.\n"
          "Exit status: 0 done, 1 failure, 2 bad usage.\n");
  return fp == stdout ? EXIT_OK : EXIT_USAGE;
}

int CmdCheckDir(const std::vector<std::string>& args) {
  std::string strFolder, strOrg;
  int nThreads = 4, nType = 0, nFormat = 1;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") return Usage(stdout);
    if (a == "--threads" || a == "--type" || a == "--format" || a == "--org") {
      if (i + 1 >= args.size()) {
        fprintf(stderr, "lumarik check-dir: %s needs a value\n", a.c_str());
        return Usage(stderr);
      }
      const std::string& v = args[++i];
      if (a == "--format") {
        if (v != "xml" && v != "json") {
          fprintf(stderr, "lumarik check-dir: --format is xml or json, not '%s'\n", v.c_str());
          return EXIT_USAGE;
        }
        nFormat = v == "xml" ? 0 : 1;
      } else if (a == "--org") {
        strOrg = v;
      } else if (!ParseInt(v, a == "--threads" ? nThreads : nType)) {
        fprintf(stderr, "lumarik check-dir: %s wants a number, not '%s'\n", a.c_str(), v.c_str());
        return EXIT_USAGE;
      }
      continue;
    }
    if ((a.size() > 1 && a[0] == '-') || !strFolder.empty()) return Usage(stderr);
    strFolder = a;
  }
  if (strFolder.empty()) return Usage(stderr);
  const std::string strRoot = DefaultDataRoot();
  if (PRAXEL_Init(strRoot.c_str(), nullptr) != 1) {
    const char* psz = PRAXEL_GetLastErrorMsg();
    fprintf(stderr, "lumarik check-dir: start-up from %s failed: %s\n", strRoot.c_str(), psz ? psz : "");
    PRAXEL_Exit();
    return EXIT_FAIL;
  }
  // The library notes each finished file on the standard output: send those lines to stderr.
  fflush(stdout);
  int nSaved = dup(STDOUT_FILENO);
  dup2(STDERR_FILENO, STDOUT_FILENO);
  int nListed = PRAXEL_CheckReportDir(strFolder.c_str(), strOrg.c_str(), nType, nFormat, nThreads);
  fflush(stdout);
  if (nSaved >= 0) {
    dup2(nSaved, STDOUT_FILENO);
    close(nSaved);
  }
  printf("%d\n", nListed);
  PRAXEL_Exit();
  return EXIT_OK;
}

}  // namespace

LUMARIK_COMMAND("check-dir", "check every document under a folder on worker threads", CmdCheckDir);
