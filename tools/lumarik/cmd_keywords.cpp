// lumarik keywords import FILE [--filter N] [--overwrite] [--both]
// lumarik keywords scan [TEXT|-] [--type T] [--filter N]
// The keyword scanner of the library: imports a keyword list, or scans a text and prints the JSON.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "Command.h"
#include "LumarikAPI.h"

namespace {

void Usage(FILE* fp) {
  fprintf(fp,
          "usage: lumarik keywords import FILE [--filter N] [--overwrite] [--both] [--root DATA_ROOT]\n"
          "       lumarik keywords scan [TEXT|-] [--type T] [--filter N] [--root DATA_ROOT]\n"
          "import: reads a keyword list (UTF-8 lines \"keyword [class [weight [pinyin-flag]]]\", a '+' in the\n"
          "keyword makes a complex rule) into the set of filter N (default 0), added to what the set holds\n"
          "unless --overwrite; --both also adds the pinyin initials. Prints the number of lines imported.\n"
          "scan: scans TEXT (\"-\" or nothing reads standard input) and prints the JSON result (nothing when no\n"
          "keyword was found). T: 0 keywords and their variants (default), 3 variants only.\n"
          "The scanner runs only when \"FilterCheck\" is \"on\" in DATA_ROOT/Data/ZMT-Configure.json.\n"
          "DATA_ROOT is the folder that holds \"Data\" (default %s).\n"
          "Exit status: 0 done, 1 the library failed, 2 bad usage.\n",
          DefaultDataRoot().c_str());
}

// Reads the library's message first and then shuts the library down, so a caller only has to
// return the value it gets. It also serves the failed start, where no other call to PRAXEL_Exit
// follows.
int Fail(const char* pszWhat) {
  const char* pszError = PRAXEL_GetLastErrorMsg();
  fprintf(stderr, "lumarik keywords: %s: %s\n", pszWhat, pszError ? pszError : "");
  PRAXEL_Exit();
  return EXIT_FAIL;
}

int CmdKeywords(const std::vector<std::string>& args) {
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    // Running without arguments is bad usage and goes to stderr with status 2; help that was asked
    // for goes to stdout with 0.
    Usage(args.empty() ? stderr : stdout);
    return args.empty() ? EXIT_USAGE : EXIT_OK;
  }
  const std::string strAction = args[0];
  if (strAction != "import" && strAction != "scan") {
    fprintf(stderr, "lumarik keywords: unknown action '%s'\n", strAction.c_str());
    Usage(stderr);
    return EXIT_USAGE;
  }
  std::string strRoot = DefaultDataRoot(), strArg;
  bool bArg = false, bOverwrite = false, bBoth = false;
  int nFilter = 0, nType = 0;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An option that stands last, without its value, fails this test. As it starts with '-', it is
    // not taken as the text either and ends in the "unexpected argument" branch.
    if ((a == "--filter" || a == "--type") && i + 1 < args.size()) {
      // The conditional passes nFilter or nType by reference, so one call fills whichever was
      // named. Only the filter must not be negative.
      if (!ParseInt(args[i + 1], a == "--filter" ? nFilter : nType) || (a == "--filter" && nFilter < 0)) {
        fprintf(stderr, "lumarik keywords: %s takes a whole number, not '%s'\n", a.c_str(), args[i + 1].c_str());
        return EXIT_USAGE;
      }
      ++i;
    } else if (a == "--overwrite" && strAction == "import") {
      bOverwrite = true;
    } else if (a == "--both" && strAction == "import") {
      bBoth = true;
    } else if (a == "--root" && i + 1 < args.size()) {
      strRoot = args[++i];
    } else if (!bArg && (a == "-" || a.empty() || a[0] != '-')) {
      bArg = true;
      strArg = a;
    } else {
      fprintf(stderr, "lumarik keywords: unexpected argument '%s'\n", a.c_str());
      Usage(stderr);
      return EXIT_USAGE;
    }
  }
  // The library opens the keyword file itself by its path, so "-" cannot stand for standard input
  // here.
  if (strAction == "import" && (!bArg || strArg == "-")) {
    fprintf(stderr, "lumarik keywords: import needs the keyword file\n");
    return EXIT_USAGE;
  }
  std::string strText;
  if (strAction == "scan") {
    if (!bArg || strArg == "-")
      strText.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    else
      strText = strArg;
    // The text goes to the library through c_str(), which would end at the first NUL: of "ab",
    // NUL, "cd" only "ab" would be scanned. The check comes before the start, so a rejected text
    // needs no shutdown.
    if (strText.find('\0') != std::string::npos) {
      fprintf(stderr, "lumarik keywords: the text holds a NUL byte; a text cannot contain NUL\n");
      return EXIT_USAGE;
    }
  }

  if (PRAXEL_Init(strRoot.c_str(), nullptr) != 1) return Fail(("the library did not start from " + strRoot).c_str());
  int nStatus = EXIT_OK;
  if (strAction == "import") {
    const int n = PRAXEL_ImportKeywords(strArg.c_str(), nFilter, bOverwrite ? 1 : 0, bBoth ? 1 : 0);
    // Zero imported lines count as a failure too, not only negative answers.
    if (n <= 0) return Fail(("nothing imported from " + strArg).c_str());
    printf("%d\n", n);
  } else {
    const char* pszJson = PRAXEL_ScanKeywords(strText.c_str(), nType, nFilter);
    // Null means failure, while an empty string means that no keyword was found: that prints
    // nothing and still ends with status 0.
    if (pszJson == nullptr) return Fail("the keyword scanner is not running");
    if (*pszJson) printf("%s\n", pszJson);
  }
  PRAXEL_Exit();
  return nStatus;
}

}  // namespace

LUMARIK_COMMAND("keywords", "import keyword lists and scan texts for keywords and their variants", CmdKeywords);
