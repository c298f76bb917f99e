// Copies the style sheets and scripts of the result pages (data/html) into the Data folder.
#include <cstdio>
#include <filesystem>

#include "Builder.h"

namespace fs = std::filesystem;

namespace {
bool CopyHtmlResources(const BuildContext& ctx) {
  fs::path src = fs::path(ctx.strSrc) / "html";
  if (!fs::is_directory(src)) return true;
  std::error_code ec;
  fs::create_directories(fs::path(ctx.strOut) / "html", ec);
  fs::copy(src, fs::path(ctx.strOut) / "html", fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  if (ec) {
    fprintf(stderr, "mkdata: cannot copy %s: %s\n", src.c_str(), ec.message().c_str());
    return false;
  }
  return true;
}
}  // namespace

MKDATA_STEP(15, "html", CopyHtmlResources);
