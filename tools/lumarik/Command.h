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

// The default data root: the folder holding the "Data" folder that the build wrote.
std::string DefaultDataRoot();
