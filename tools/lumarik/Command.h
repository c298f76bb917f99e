// Subcommands of the command-line host register themselves; main dispatches by name.
#pragma once
#include <string>
#include <vector>

using CommandFn = int (*)(const std::vector<std::string>& args);

struct CommandRegistrar {
  CommandRegistrar(const char* pszName, const char* pszSummary, CommandFn pfn);
};

#define LUMARIK_COMMAND(name, summary, fn) static CommandRegistrar s_cmd_##fn(name, summary, fn)

// Exit codes: 0 success, 1 the library reported a failure, 2 bad usage.
enum { EXIT_OK = 0, EXIT_FAIL = 1, EXIT_USAGE = 2 };

// A whole decimal integer argument (out of int range or trailing text is refused).
bool ParseInt(const std::string& s, int& n);

// The whole text of a file, or of standard input for "-" or "". False when the file cannot be read.
bool ReadSource(const std::string& strSource, std::string& strOut);

// The arguments of the commands that act on one report type: --type N, --root DATA_ROOT (default the
// build's), --replace, --help; every other argument in order in rest.
struct TypeArgs {
  std::string strRoot;
  int nType = 0;
  bool bType = false;
  bool bReplace = false;
  bool bHelp = false;
  std::vector<std::string> rest;
};
// False for a malformed --type (said on stderr under the command's name).
bool ParseTypeArgs(const char* pszCommand, const std::vector<std::string>& args, TypeArgs& out);
// Starts the library from the data root; false (the library's reason on stderr) when it does not start.
bool StartLibraryAt(const char* pszCommand, const std::string& strRoot);

// The default data root: the folder holding the "Data" folder that the build wrote.
std::string DefaultDataRoot();
