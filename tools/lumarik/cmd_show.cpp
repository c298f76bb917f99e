// lumarik show RESULT_FILE: marks the findings of a saved result into new HTML pages of the document.
#include <cstdio>

#include "Command.h"
#include "LumarikAPI.h"

namespace {

int Usage(FILE* fp) {
  fprintf(fp,
          "usage: lumarik show RESULT_FILE\n"
          "Writes the HTML pages of the document of a saved result with its findings marked\n"
          "(NAME_0.htm, NAME_1.htm, ... beside the document). Exit status: 0 written, 1 failure, 2 bad usage.\n");
  return fp == stdout ? EXIT_OK : EXIT_USAGE;
}

int CmdShow(const std::vector<std::string>& args) {
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) return Usage(stdout);
  if (args.size() != 1 || (args[0].size() > 1 && args[0][0] == '-')) return Usage(stderr);
  const std::string strRoot = DefaultDataRoot();
  if (PRAXEL_Init(strRoot.c_str(), nullptr) != 1) {
    const char* psz = PRAXEL_GetLastErrorMsg();
    fprintf(stderr, "lumarik show: start-up from %s failed: %s\n", strRoot.c_str(), psz ? psz : "");
    PRAXEL_Exit();
    return EXIT_FAIL;
  }
  // Null is success here; a failure answers with its message.
  const char* pszError = PRAXEL_ShowHtmlError(args[0].c_str(), PRAXEL_NewInstance());
  int nExit = EXIT_OK;
  if (pszError != nullptr) {
    fprintf(stderr, "lumarik show: %s\n", pszError);
    nExit = EXIT_FAIL;
  }
  PRAXEL_Exit();
  return nExit;
}

}  // namespace

LUMARIK_COMMAND("show", "mark the findings of a saved result into new HTML pages", CmdShow);
