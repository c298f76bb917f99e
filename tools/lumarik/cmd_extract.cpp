// lumarik extract FILE|- --type N: the knowledge the rules of a report type extract from a document or
// a text, as JSON.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "Command.h"
#include "LumarikAPI.h"

namespace {

void Usage(FILE* fp) {
  fprintf(fp,
          "usage: lumarik extract FILE|- --type N [--root DATA_ROOT]\n"
          "Extracts knowledge with the rules of report type N and prints it as JSON.\n"
          "  FILE: the document is checked (JSON output) and the knowledge texts of that check are\n"
          "        printed as {\"kg\", \"keyVal\", \"tuple\", \"entity\"} (null where the check made none);\n"
          "        like every check this writes its outputs beside FILE.\n"
          "  -:    the text on standard input (UTF-8) is scanned in memory and the knowledge JSON of\n"
          "        PRAXEL_ExtractKnowledge is printed; no file is written.\n"
          "DATA_ROOT is the folder that holds \"Data\" (default %s).\n"
          "Exit status: 0 done, 1 the library refused (its message on stderr), 2 bad usage.\n",
          DefaultDataRoot().c_str());
}

// A JSON text of the library, or null when it made none.
std::string JsonOrNull(const char* psz) {
  // The result is pasted unquoted into a JSON object, where an empty value would break the syntax;
  // the bare word null keeps it valid.
  if (psz == nullptr || *psz == '\0') return "null";
  return psz;
}

// Unlike a plain message helper, this also shuts the library down, so a caller must return at once
// and make no further library call. The error text is printed first, while the library is still
// up.
int Fail(const char* pszWhat) {
  const char* psz = PRAXEL_GetLastErrorMsg();
  fprintf(stderr, "lumarik extract: %s: %s\n", pszWhat, psz ? psz : "");
  PRAXEL_Exit();
  return EXIT_FAIL;
}

int CmdExtract(const std::vector<std::string>& args) {
  std::string strRoot = DefaultDataRoot(), strInput;
  int nType = 0;
  // Separate flags are needed because 0 is itself a usable type number and so cannot stand for
  // "not given".
  bool bType = false, bInput = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      Usage(stdout);
      return EXIT_OK;
    } else if (a == "--type" && i + 1 < args.size()) {
      if (!ParseInt(args[++i], nType)) {
        fprintf(stderr, "lumarik extract: --type takes an integer\n");
        return EXIT_USAGE;
      }
      bType = true;
    } else if (a == "--root" && i + 1 < args.size()) {
      strRoot = args[++i];
    } else if (!bInput && !a.empty() && (a == "-" || a[0] != '-')) {
      bInput = true;
      strInput = a;
    } else {
      fprintf(stderr, "lumarik extract: unexpected argument '%s'\n", a.c_str());
      Usage(stderr);
      return EXIT_USAGE;
    }
  }
  if (!bType || !bInput) {
    Usage(stderr);
    return EXIT_USAGE;
  }
  std::string strText;
  if (strInput == "-") {
    strText.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    // The text is handed over as a C string, which ends at the first NUL; what follows would be
    // dropped without notice, so such input is refused before the library starts.
    if (strText.find('\0') != std::string::npos) {
      fprintf(stderr, "lumarik extract: the text holds a NUL byte; a text cannot contain NUL\n");
      return EXIT_USAGE;
    }
  }
  if (PRAXEL_Init(strRoot.c_str(), nullptr) != 1) return Fail(("the library did not start from " + strRoot).c_str());
  if (strInput == "-") {
    const char* p = PRAXEL_ExtractKnowledge(strText.c_str(), nType);
    // Null is the failure sign here; an empty answer would be printed as a blank line.
    if (p == nullptr) return Fail("no knowledge");
    printf("%s\n", p);
  } else {
    const int h = PRAXEL_NewInstance();
    if (h < 0) return Fail("no handle");
    // Format 1 asks for JSON, and the returned text is used just to tell success from failure. The
    // knowledge texts are then fetched through the same handle, so the check has to come first.
    if (PRAXEL_CheckReportF(strInput.c_str(), "", "", nType, 1, false, h) == nullptr)
      return Fail(("the check of " + strInput + " failed").c_str());
    // The numbers 1, 6, 7 and 8 select the four results in the order of the keys. Each JsonOrNull
    // temporary lives until the printf statement ends, so the c_str() pointers stay valid
    // throughout the call.
    printf("{\n\"kg\": %s,\n\"keyVal\": %s,\n\"tuple\": %s,\n\"entity\": %s\n}\n", JsonOrNull(PRAXEL_GetResult(1, h)).c_str(),
           JsonOrNull(PRAXEL_GetResult(6, h)).c_str(), JsonOrNull(PRAXEL_GetResult(7, h)).c_str(),
           JsonOrNull(PRAXEL_GetResult(8, h)).c_str());
  }
  PRAXEL_Exit();
  return EXIT_OK;
}

}  // namespace

LUMARIK_COMMAND("extract", "print the knowledge a report type's rules extract from a document or a text", CmdExtract);
