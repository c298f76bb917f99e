// Copies the plain configuration texts of data/config into the Data folder as they are.
#include <cstdio>
#include <filesystem>

#include "Builder.h"

namespace fs = std::filesystem;

namespace {
bool CopyConfig(const BuildContext& ctx) {
  fs::path src = fs::path(ctx.strSrc) / "config";
  if (!fs::is_directory(src)) return true;
  std::error_code ec;
  fs::copy(src, ctx.strOut, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  if (ec) {
    fprintf(stderr, "mkdata: cannot copy %s: %s\n", src.c_str(), ec.message().c_str());
    return false;
  }
  return true;
}
}  // namespace

MKDATA_STEP(10, "config", CopyConfig);
