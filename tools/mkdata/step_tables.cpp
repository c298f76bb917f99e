// The error-message and score table and the font-size table, written through the classes that read them.
#include <cstdio>
#include <filesystem>

#include "Builder.h"
#include "foundation/ErrorMsgTable.h"
#include "foundation/FontSizeTable.h"
#include "foundation/LastError.h"

namespace fs = std::filesystem;

namespace {
bool BuildTables(const BuildContext& ctx) {
  const fs::path src = fs::path(ctx.strSrc) / "tables";
  const fs::path out = fs::path(ctx.strOut);
  std::error_code ec;
  fs::create_directories(out / "Error", ec);
  fs::create_directories(out / "Font", ec);

  CErrorMsgTable table;
  const fs::path msgSrc = src / "ErrorMessage.txt";
  const fs::path msgOut = out / "Error" / "ErrorMessage.dat";
  if (table.Import(msgSrc.string()) <= 0 || table.Save(msgOut.string()) < 0) {
    fprintf(stderr, "mkdata: %s -> %s: %s\n", msgSrc.c_str(), msgOut.c_str(), GetLastErrorCopy().c_str());
    return false;
  }
  CErrorMsgTable check;
  if (check.Load(msgOut.string()) != 1 || check.Messages() != table.Messages()) {
    fprintf(stderr, "mkdata: %s does not read back\n", msgOut.c_str());
    return false;
  }

  const fs::path fontSrc = src / "FontSize.txt";
  const fs::path fontOut = out / "Font" / "FontSize.dat";
  CFontSizeTable fonts;
  if (fonts.Load(fontSrc.string()) <= 0) {
    fprintf(stderr, "mkdata: %s holds no font size\n", fontSrc.c_str());
    return false;
  }
  fs::copy_file(fontSrc, fontOut, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    fprintf(stderr, "mkdata: cannot write %s: %s\n", fontOut.c_str(), ec.message().c_str());
    return false;
  }
  return true;
}
}  // namespace

MKDATA_STEP(20, "tables", BuildTables);
