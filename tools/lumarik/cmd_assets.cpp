// `lumarik assets DIR`: copies the style sheets and scripts of the result pages ("css/...", "js/...")
// from Data/html into DIR, the folder that holds the pages, so a browser shows marks and navigation.
#include <cstdio>
#include <filesystem>

#include "Command.h"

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
  fs::path src = fs::path(strRoot) / "Data" / "html";
  std::error_code ec;
  if (!fs::is_directory(src, ec) || !fs::is_directory(strDir, ec)) {
    fprintf(stderr, "lumarik assets: %s or %s is no folder\n", src.c_str(), strDir.c_str());
    return EXIT_FAIL;
  }
  fs::copy(src, strDir, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  if (ec) {
    fprintf(stderr, "lumarik assets: cannot copy %s: %s\n", src.c_str(), ec.message().c_str());
    return EXIT_FAIL;
  }
  printf("%s\n", strDir.c_str());
  return EXIT_OK;
}
}  // namespace

LUMARIK_COMMAND("assets", "copy the result pages' style sheets and scripts into a folder", CmdAssets);
