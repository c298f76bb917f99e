// lumarik revise RESULT_FILE: applies the findings of a saved result to the document's work folder
// and writes the revised Word file "NAME_Revised_%Y%m%d%H%M%S.docx" beside the document.
#include <cstdio>

#include "Command.h"
#include "LumarikAPI.h"

namespace {

// The stream decides the status: help on stdout gives 0, a complaint on stderr gives 2.
int Usage(FILE* fp) {
  fprintf(fp,
          "usage: lumarik revise RESULT_FILE\n"
          "Writes the revised Word file of a saved result (NAME_Check.xml or NAME_Check.json) beside the\n"
          "document and prints its path. Exit status: 0 written, 1 failure, 2 bad usage.\n");
  return fp == stdout ? EXIT_OK : EXIT_USAGE;
}

int CmdRevise(const std::vector<std::string>& args) {
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) return Usage(stdout);
  // Only an argument longer than one character that starts with '-' is turned away as an option; a
  // single "-" goes to the library as a file name.
  if (args.size() != 1 || (args[0].size() > 1 && args[0][0] == '-')) return Usage(stderr);
  const std::string strRoot = DefaultDataRoot();
  if (PRAXEL_Init(strRoot.c_str(), nullptr) != 1) {
    const char* psz = PRAXEL_GetLastErrorMsg();
    fprintf(stderr, "lumarik revise: start-up from %s failed: %s\n", strRoot.c_str(), psz ? psz : "");
    PRAXEL_Exit();
    return EXIT_FAIL;
  }
  const char* pszOut = PRAXEL_ReviseReportF(args[0].c_str(), PRAXEL_NewInstance());
  int nExit = EXIT_OK;
  // Null and an empty path both count as failure. The path, like the error text, belongs to the
  // library and is therefore printed before PRAXEL_Exit.
  if (pszOut == nullptr || *pszOut == '\0') {
    const char* psz = PRAXEL_GetLastErrorMsg();
    fprintf(stderr, "lumarik revise: %s\n", psz ? psz : "no revised file written");
    nExit = EXIT_FAIL;
  } else {
    printf("%s\n", pszOut);
  }
  // Success and failure meet here, so the library is shut down once on either path.
  PRAXEL_Exit();
  return nExit;
}

}  // namespace

LUMARIK_COMMAND("revise", "write the revised Word file of a saved result", CmdRevise);
