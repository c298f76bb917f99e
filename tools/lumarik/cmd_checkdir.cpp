// lumarik check-dir FOLDER [--threads N] [--type N] [--format xml|json] [--org TEXT]: checks every
// document under the folder on worker threads; one progress line per finished file on stderr, the
// number of files listed on stdout.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Command.h"
#include "LumarikAPI.h"

namespace {

int Usage(FILE* fp) {
  fprintf(fp,
          "usage: lumarik check-dir FOLDER [--threads N] [--type N] [--format xml|json] [--org TEXT]\n"
          "Checks the Word, WPS, PDF and text files under FOLDER with N worker threads (default 4);\n"
          "each result is written beside its document. Prints the number of files listed; every\n"
          "file that could not be checked is named on stderr with its reason.\n"
          "Exit status: 0 done, 1 failure (also when any file failed), 2 bad usage.\n");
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
  // The library's per-file lines name the files that failed: they are read here, so they must be
  // written even when the user asked for quiet (they are then not echoed).
  const bool bQuiet = getenv("LUMARIK_NO_PROGRESS") != nullptr && *getenv("LUMARIK_NO_PROGRESS") != '\0';
  unsetenv("LUMARIK_NO_PROGRESS");
  const std::string strRoot = DefaultDataRoot();
  if (PRAXEL_Init(strRoot.c_str(), nullptr) != 1) {
    const char* psz = PRAXEL_GetLastErrorMsg();
    fprintf(stderr, "lumarik check-dir: start-up from %s failed: %s\n", strRoot.c_str(), psz ? psz : "");
    PRAXEL_Exit();
    return EXIT_FAIL;
  }
  // The library notes each finished file on the standard output: those lines go to stderr, and
  // the ones that report a failure are kept.
  fflush(stdout);
  int nSaved = dup(STDOUT_FILENO);
  int fds[2] = {-1, -1};
  std::vector<std::string> vFailed;
  std::thread reader;
  if (nSaved >= 0 && pipe(fds) == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[1]);
    reader = std::thread([&vFailed, bQuiet, fd = fds[0]] {
      std::string strLine;
      char buf[4096];
      ssize_t n;
      auto line = [&](const std::string& s) {
        static const char kFailed[] = " finished! Failed: ";
        const size_t k = s.find(kFailed);
        if (k != std::string::npos) {
          const size_t nTab = s.find('\t');
          const size_t nStart = nTab == std::string::npos || nTab > k ? 0 : nTab + 1;
          vFailed.push_back(s.substr(nStart, k - nStart) + ": " + s.substr(k + sizeof kFailed - 1));
        }
        if (!bQuiet) fprintf(stderr, "%s\n", s.c_str());
      };
      while ((n = read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
        for (ssize_t i = 0; i < n; ++i) {
          if (buf[i] == '\n') {
            line(strLine);
            strLine.clear();
          } else {
            strLine += buf[i];
          }
        }
      }
      if (!strLine.empty()) line(strLine);
      close(fd);
    });
  } else if (nSaved >= 0) {
    dup2(STDERR_FILENO, STDOUT_FILENO);
  }
  int nListed = PRAXEL_CheckReportDir(strFolder.c_str(), strOrg.c_str(), nType, nFormat, nThreads);
  fflush(stdout);
  if (nSaved >= 0) {
    dup2(nSaved, STDOUT_FILENO);  // closes the pipe's last writer, so the reader ends
    close(nSaved);
  }
  if (reader.joinable()) reader.join();
  printf("%d\n", nListed);
  fflush(stdout);
  for (const std::string& s : vFailed) fprintf(stderr, "lumarik check-dir: failed: %s\n", s.c_str());
  if (!vFailed.empty()) fprintf(stderr, "lumarik check-dir: %zu file(s) failed\n", vFailed.size());
  PRAXEL_Exit();
  return vFailed.empty() ? EXIT_OK : EXIT_FAIL;
}

}  // namespace

LUMARIK_COMMAND("check-dir", "check every document under a folder on worker threads", CmdCheckDir);
