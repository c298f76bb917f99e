// lumarik check FILE [--type N] [--format xml|json] [--org TEXT] [--assets DIR]: checks one document (or, with
// "-", the text on standard input) and prints the scored result.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>

#include "Command.h"
#include "LumarikAPI.h"
#include "PageAssets.h"

namespace {

int Usage(FILE* fp) {
  fprintf(fp,
          "usage: lumarik check FILE [--type N] [--format xml|json] [--org TEXT] [--assets DIR]\n"
          "Checks FILE (\"-\": the text on standard input, checked in memory) with report type N\n"
          "(default 0) and prints the result: JSON (default) or XML. A file's result is also written\n"
          "beside it as NAME_Check.json or NAME_Check.xml, with its document result and, for a\n"
          "Word file, its marked HTML pages NAME_0.htm, NAME_1.htm, ...\n"
          "--assets DIR copies the pages' style sheets and scripts (css/, js/ from Data/html) into\n"
          "DIR after the check (\"-\" or \"\": the folder of FILE, where the pages are), so a browser\n"
          "shows the marks, the hints and the page navigation.\n"
          "The data root (the folder that holds \"Data\") is %s;\n"
          "set LUMARIK_DATA_ROOT to use another.\n"
          "Exit status: 0 checked, 1 the library reported a failure, 2 bad usage.\n",
          DefaultDataRoot().c_str());
  // The stream decides the status: help asked for goes to stdout and succeeds, while misuse goes
  // to stderr and gives 2. Callers can therefore return Usage(...) directly.
  return fp == stdout ? EXIT_OK : EXIT_USAGE;
}

int CmdCheck(const std::vector<std::string>& args) {
  std::string strFile, strOrg, strAssets;
  bool bAssets = false;
  // The format number goes to the library as it stands: 1 is JSON, 0 is XML.
  int nType = 0, nFormat = 1;
  bool bHaveFile = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") return Usage(stdout);
    // These options take the next argument whatever it looks like, so "--assets -" works although
    // "-" starts like an option.
    if (a == "--type" || a == "--format" || a == "--org" || a == "--assets") {
      if (i + 1 >= args.size()) {
        fprintf(stderr, "lumarik check: %s needs a value\n", a.c_str());
        return Usage(stderr);
      }
      const std::string& v = args[++i];
      if (a == "--type") {
        if (!ParseInt(v, nType)) {
          fprintf(stderr, "lumarik check: --type wants a number, not '%s'\n", v.c_str());
          return EXIT_USAGE;
        }
      } else if (a == "--format") {
        if (v == "xml") {
          nFormat = 0;
        } else if (v == "json") {
          nFormat = 1;
        } else {
          fprintf(stderr, "lumarik check: --format is xml or json, not '%s'\n", v.c_str());
          return EXIT_USAGE;
        }
      } else if (a == "--assets") {
        strAssets = v;
        bAssets = true;
      } else {
        strOrg = v;
      }
      continue;
    }
    // The size test lets a lone "-" through as FILE, meaning standard input.
    if (a.size() > 1 && a[0] == '-') {
      fprintf(stderr, "lumarik check: unknown option '%s'\n", a.c_str());
      return Usage(stderr);
    }
    if (bHaveFile) {
      fprintf(stderr, "lumarik check: one FILE only\n");
      return Usage(stderr);
    }
    strFile = a;
    bHaveFile = true;
  }
  if (!bHaveFile) return Usage(stderr);
  // Settled before the library starts, so a missing folder is reported without running a check
  // first. Standard input has no folder of its own to fall back on.
  if (bAssets && (strAssets.empty() || strAssets == "-")) {
    if (strFile == "-") {
      fprintf(stderr, "lumarik check: --assets needs a folder when the text comes from standard input\n");
      return EXIT_USAGE;
    }
    size_t nSlash = strFile.find_last_of('/');
    // The folder part of FILE: "docs/a.docx" gives "docs", "a.docx" gives ".", and "/a.docx" gives
    // "/", since cutting at position 0 would leave an empty name.
    strAssets = nSlash == std::string::npos ? "." : (nSlash == 0 ? "/" : strFile.substr(0, nSlash));
  }

  std::string strText;
  if (strFile == "-") strText.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());

  const std::string strRoot = DefaultDataRoot();
  int nInit = PRAXEL_Init(strRoot.c_str(), nullptr);
  // Success is exactly 1. The message is fetched before PRAXEL_Exit, while the library is still
  // up.
  if (nInit != 1) {
    const char* pszError = PRAXEL_GetLastErrorMsg();
    fprintf(stderr, "lumarik check: start-up from %s failed with %d: %s\n", strRoot.c_str(), nInit,
            pszError ? pszError : "");
    PRAXEL_Exit();
    return EXIT_FAIL;
  }
  int nHandle = PRAXEL_NewInstance();
  const char* pszResult = nullptr;
  // The two calls differ in their first argument: the M form takes the text itself, the F form a
  // path. The rest of the arguments match, so a change to one usually belongs in the other.
  if (strFile == "-") {
    pszResult = PRAXEL_CheckReportM(strText.c_str(), "", strOrg.c_str(), nType, nFormat, false, nHandle);
  } else {
    pszResult = PRAXEL_CheckReportF(strFile.c_str(), "", strOrg.c_str(), nType, nFormat, false, nHandle);
  }
  int nExit = EXIT_OK;
  if (pszResult == nullptr) {
    const char* pszError = PRAXEL_GetLastErrorMsg();
    fprintf(stderr, "lumarik check: %s\n", pszError ? pszError : "check failed");
    nExit = EXIT_FAIL;
  } else {
    // A file checked as XML answers with the result file's path; the text is the full result.
    if (strFile != "-" && nFormat == 0) fprintf(stderr, "result file: %s\n", pszResult);
    // For text from standard input, and for JSON, the answer of the check is already the text to
    // print. The XML result of a file has to be fetched through the handle that ran the check.
    const char* pszText = (strFile != "-" && nFormat == 0) ? PRAXEL_GetResult(0, nHandle) : pszResult;
    std::string strText = pszText ? pszText : "";
    // Ends the output with exactly one added line break when it lacks one. The empty test must
    // come first because back() on an empty string is undefined.
    if (strText.empty() || strText.back() != '\n') strText += '\n';
    fputs(strText.c_str(), stdout);
    // Pushes the result out before the warnings below, so the order holds when both streams go to
    // the same place.
    fflush(stdout);
    // A score without the template checks must not pass for a clean document.
    if (nType != 3 && PRAXEL_GetTemplateCount() <= 0)
      fprintf(stderr,
              "lumarik check: no layout template is loaded (see the .err log): fonts, sizes and line spacing "
              "were not checked against a template\n");
    std::string strError;
    // Reached after a successful check, so a failed check leaves DIR untouched. If the copy fails
    // the result is already printed, yet the exit status still becomes 1.
    if (bAssets && !CopyPageAssets(strRoot, strAssets, strError)) {
      fprintf(stderr, "lumarik check: --assets: %s\n", strError.c_str());
      nExit = EXIT_FAIL;
    }
  }
  PRAXEL_Exit();
  return nExit;
}

}  // namespace

LUMARIK_COMMAND("check", "check a document or standard input and print the scored result", CmdCheck);
