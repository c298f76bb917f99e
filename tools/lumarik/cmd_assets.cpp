// `lumarik assets DIR`: copies the style sheets and scripts of the result pages ("css/...", "js/...")
// from Data/html into DIR, the folder that holds the pages, so a browser shows marks and navigation.
#include <cstdio>
#include <filesystem>

#include "Command.h"
#include "PageAssets.h"

namespace fs = std::filesystem;

namespace {
int CmdAssets(const std::vector<std::string>& args) {
  std::string strDir, strRoot = DefaultDataRoot();
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      printf("usage: lumarik assets [--data ROOT] DIR\n"
             "Copies the page style sheets and scripts from ROOT/Data/html into DIR.\n");
      return EXIT_OK;
    }
    if (args[i] == "--data" && i + 1 < args.size()) {
      strRoot = args[++i];
    } else if (strDir.empty()) {
      strDir = args[i];
    } else {
      fprintf(stderr, "lumarik assets: unexpected argument %s\n", args[i].c_str());
      return EXIT_USAGE;
    }
  }
  if (strDir.empty()) {
    fprintf(stderr, "usage: lumarik assets [--data ROOT] DIR\n");
    return EXIT_USAGE;
  }
  std::error_code ec;
  if (!fs::is_directory(strDir, ec)) {
    fprintf(stderr, "lumarik assets: %s is no folder\n", strDir.c_str());
    return EXIT_FAIL;
  }
  std::string strError;
  if (!CopyPageAssets(strRoot, strDir, strError)) {
    fprintf(stderr, "lumarik assets: %s\n", strError.c_str());
    return EXIT_FAIL;
  }
  printf("%s\n", strDir.c_str());
  return EXIT_OK;
}
}  // namespace

LUMARIK_COMMAND("assets", "copy the result pages' style sheets and scripts into a folder", CmdAssets);
