/*
 * Prints the data root used when no other is given: LUMARIK_DATA_ROOT if set and not empty, else
 * the built-in default.
 */
#include <cstdio>

#include "Command.h"

namespace {
int CmdDataRoot(const std::vector<std::string>& args) {
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    printf("usage: lumarik dataroot\nPrints the default data root (the folder that holds Data).\n");
    return EXIT_OK;
  }
  printf("%s\n", DefaultDataRoot().c_str());
  return EXIT_OK;
}
}  // namespace

LUMARIK_COMMAND("dataroot", "print the default data root", CmdDataRoot);
