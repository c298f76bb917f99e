// lumarik: a command-line host of the library.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Command.h"

#ifndef LUMARIK_DEFAULT_DATA_ROOT
#define LUMARIK_DEFAULT_DATA_ROOT "."
#endif

namespace {
struct Entry {
  std::string strSummary;
  CommandFn pfn;
};
// The map is created on the first call. Registrars in other source files run before main in no
// fixed order, and a plain global map might not exist yet when they insert.
std::map<std::string, Entry>& Commands() {
  static std::map<std::string, Entry> s_map;
  return s_map;
}

int Usage(FILE* fp) {
  fprintf(fp, "usage: lumarik COMMAND [ARGS...]\n\ncommands:\n");
  for (auto& kv : Commands()) fprintf(fp, "  %-10s %s\n", kv.first.c_str(), kv.second.strSummary.c_str());
  fprintf(fp, "\nRun 'lumarik COMMAND --help' for a command's arguments.\n");
  return fp == stdout ? EXIT_OK : EXIT_USAGE;
}
}  // namespace

CommandRegistrar::CommandRegistrar(const char* pszName, const char* pszSummary, CommandFn pfn) {
  Commands()[pszName] = Entry{pszSummary, pfn};
}

bool ParseInt(const std::string& s, int& n) {
  errno = 0;
  char* pEnd = nullptr;
  long v = strtol(s.c_str(), &pEnd, 10);
  // Refuses "", "12x" and values outside int. n is written only on success, so a caller's default
  // survives a refused text.
  if (s.empty() || *pEnd != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  n = static_cast<int>(v);
  return true;
}

std::string DefaultDataRoot() {
  const char* psz = getenv("LUMARIK_DATA_ROOT");
  // A variable that is set but empty counts as not set.
  if (psz != nullptr && *psz != '\0') return psz;
  return LUMARIK_DEFAULT_DATA_ROOT;
}

int main(int argc, char** argv) {
  // Results go to stdout; the library's progress lines would mix into them.
  setenv("LUMARIK_NO_PROGRESS", "1", 0);
  if (argc < 2) return Usage(stderr);
  std::string strCmd = argv[1];
  if (strCmd == "--help" || strCmd == "-h" || strCmd == "help") return Usage(stdout);
  auto it = Commands().find(strCmd);
  if (it == Commands().end()) {
    fprintf(stderr, "lumarik: unknown command '%s'\n", strCmd.c_str());
    return Usage(stderr);
  }
  // Drops the program and command names, so args[0] is the command's own first argument.
  std::vector<std::string> args(argv + 2, argv + argc);
  return it->second.pfn(args);
}
