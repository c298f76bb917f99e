// lumarik init [DATA_ROOT]: starts and stops the library and shows what it answered.
#include <cstdio>

#include "Command.h"
#include "LumarikAPI.h"

namespace {
int CmdInit(const std::vector<std::string>& args) {
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    printf(
        "usage: lumarik init [DATA_ROOT]\n"
        "Starts the library with DATA_ROOT (the folder that holds \"Data\"; default %s),\n"
        "asks for a handle, prints the result codes and the last-error text, and shuts it down.\n"
        "Exit status: 0 started, 1 start-up failed, 2 bad usage.\n",
        DefaultDataRoot().c_str());
    return EXIT_OK;
  }
  // An empty argument passes this test, so init "" hands the library an empty root instead of the
  // default.
  if (args.size() > 1 || (!args.empty() && !args[0].empty() && args[0][0] == '-')) {
    fprintf(stderr, "lumarik init: unexpected argument '%s'\nusage: lumarik init [DATA_ROOT]\n",
            args.back().c_str());
    return EXIT_USAGE;
  }
  const std::string strRoot = args.empty() ? DefaultDataRoot() : args[0];

  const int nInit = PRAXEL_Init(strRoot.c_str(), nullptr);
  printf("init: %d\n", nInit);
  // A handle is asked for only after a successful start; the last-error text below is printed in
  // both cases.
  if (nInit == 1) printf("handle: %d\n", PRAXEL_NewInstance());
  const char* pszError = PRAXEL_GetLastErrorMsg();
  printf("last error: %s\n", pszError != nullptr ? pszError : "");
  printf("exit: %d\n", PRAXEL_Exit());
  // The failure is reported only after PRAXEL_Exit, so the result lines on stdout are complete
  // whether or not the start worked. Scripts can tell the two cases apart by the exit status
  // alone.
  if (nInit != 1) {
    fprintf(stderr, "lumarik init: start-up from %s failed with %d\n", strRoot.c_str(), nInit);
    return EXIT_FAIL;
  }
  return EXIT_OK;
}
}  // namespace

LUMARIK_COMMAND("init", "start and stop the library, print the result codes", CmdInit);
