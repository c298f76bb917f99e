// lumarik scan [TEXT|-] --type N [--rule INDEX]: scans a text with the knowledge rules of a report type
// and prints the scan's JSON.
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
          "usage: lumarik scan [TEXT|-] --type N [--rule INDEX] [--root DATA_ROOT]\n"
          "Scans TEXT (UTF-8; \"-\" or nothing reads standard input; each line is one paragraph) with the\n"
          "knowledge rules of report type N, or only rule INDEX, and prints the scan's JSON: per line the\n"
          "matching messages, and the values found with their byte offsets in the line.\n"
          "DATA_ROOT is the folder that holds \"Data\" (default %s).\n"
          "Exit status: 0 done, 1 the library refused (its message on stderr), 2 bad usage.\n",
          DefaultDataRoot().c_str());
}

int CmdScan(const std::vector<std::string>& args) {
  std::string strRoot = DefaultDataRoot(), strText;
  // nRule stays -1 without --rule and goes to the library like that, to scan with all rules of the
  // type.
  int nType = 0, nRule = -1;
  bool bType = false, bText = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      Usage(stdout);
      return EXIT_OK;
    } else if ((a == "--type" || a == "--rule") && i + 1 < args.size()) {
      // The index moves on inside the call, but a still refers to the option itself, so both the
      // choice of target and the message name the right one.
      if (!ParseInt(args[++i], a == "--type" ? nType : nRule)) {
        fprintf(stderr, "lumarik scan: %s takes an integer\n", a.c_str());
        return EXIT_USAGE;
      }
      bType = bType || a == "--type";
    } else if (a == "--root" && i + 1 < args.size()) {
      strRoot = args[++i];
    } else if (!bText && (a == "-" || a.empty() || a[0] != '-')) {
      bText = true;
      if (a != "-") strText = a;
      else
        strText.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else {
      fprintf(stderr, "lumarik scan: unexpected argument '%s'\n", a.c_str());
      Usage(stderr);
      return EXIT_USAGE;
    }
  }
  // No default exists for the type, so a missing --type ends here, before standard input is read
  // for an absent text.
  if (!bType) {
    Usage(stderr);
    return EXIT_USAGE;
  }
  if (!bText) strText.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  // ZMT_ScanTextMem gets the text through c_str() without a length and would see only the part
  // before a NUL.
  if (strText.find('\0') != std::string::npos) {
    fprintf(stderr, "lumarik scan: the text holds a NUL byte; a text cannot contain NUL\n");
    return EXIT_USAGE;
  }
  if (PRAXEL_Init(strRoot.c_str(), nullptr) != 1) {
    const char* psz = PRAXEL_GetLastErrorMsg();
    fprintf(stderr, "lumarik scan: the library did not start from %s: %s\n", strRoot.c_str(), psz ? psz : "");
    PRAXEL_Exit();
    return EXIT_FAIL;
  }
  int nStatus = EXIT_OK;
  const char* p = ZMT_ScanTextMem(strText.c_str(), nRule, nType, 0);
  // Null is the failure sign. The message and the JSON are both printed before the shared
  // PRAXEL_Exit below, since the pointers come from the library.
  if (p == nullptr) {
    const char* psz = PRAXEL_GetLastErrorMsg();
    fprintf(stderr, "lumarik scan: %s\n", psz ? psz : "");
    nStatus = EXIT_FAIL;
  } else {
    printf("%s\n", p);
  }
  PRAXEL_Exit();
  return nStatus;
}

}  // namespace

LUMARIK_COMMAND("scan", "scan a text with the knowledge rules of a report type", CmdScan);
