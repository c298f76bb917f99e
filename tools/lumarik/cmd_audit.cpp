// lumarik audit list|show|add|delete|import --type N: manages the audit rules of a report type through the
// library's audit calls.
#include <cstdio>
#include <string>
#include <vector>

#include "Command.h"
#include "LumarikAPI.h"

namespace {

void Usage(FILE* fp) {
  fprintf(fp,
          "usage: lumarik audit ACTION --type N [--root DATA_ROOT] [ARGS]\n"
          "  list                      the audit rules' numbers and names (JSON)\n"
          "  show INDEX                one audit rule (JSON)\n"
          "  add [FILE|-]              adds one audit rule given as JSON or as a tagged <audit> text\n"
          "  delete INDEX              removes an audit rule\n"
          "  import [--replace] [FILE|-]  imports a tagged text of knowledge <item>s and an <audits> part\n"
          "DATA_ROOT is the folder that holds \"Data\" (default %s); the rules are saved there.\n"
          "Exit status: 0 done, 1 the library refused (its message on stderr), 2 bad usage.\n",
          DefaultDataRoot().c_str());
}

// Reports why the last library call failed and gives back EXIT_FAIL, so a branch of Run can end
// with return Fail(...). The library's message may be null, which printf's %s cannot take, hence
// the empty text in its place. The library stays started here; CmdAudit shuts it down.
int Fail(const char* pszWhat) {
  const char* psz = PRAXEL_GetLastErrorMsg();
  fprintf(stderr, "lumarik audit: %s: %s\n", pszWhat, psz ? psz : "");
  return EXIT_FAIL;
}

// Carries out one action on a library that is already started. EXIT_USAGE as the result makes
// CmdAudit print the usage text, so the branches here print nothing for a missing index.
int Run(const std::string& strAction, int nType, const std::vector<std::string>& rest, bool bReplace) {
  int n = 0;
  // Parsed up front for show and delete, which refuse to run without a number. For add and import
  // the same argument names the source, so a failed parse is no error here.
  const bool bIndex = !rest.empty() && ParseInt(rest[0], n);
  if (strAction == "list") {
    const char* p = Audit_GetRuleListId(nType);
    if (!p) return Fail("list");
    printf("%s\n", p);
    return EXIT_OK;
  }
  if (strAction == "show") {
    if (!bIndex) return EXIT_USAGE;
    const char* p = Audit_GetRuleInfo(n, nType);
    // An empty answer counts as "no such rule" just like null, and the message names the type and
    // number instead of the library's last error.
    if (!p || !*p) {
      fprintf(stderr, "lumarik audit: report type %d has no audit rule %d\n", nType, n);
      return EXIT_FAIL;
    }
    printf("%s\n", p);
    return EXIT_OK;
  }
  if (strAction == "delete") {
    if (!bIndex) return EXIT_USAGE;
    return Audit_DelRule(n, nType) == 1 ? EXIT_OK : Fail("delete");
  }
  std::string strText;
  const std::string strSource = rest.empty() ? "" : rest[0];
  if (!ReadSource(strSource, strText)) {
    fprintf(stderr, "lumarik audit: cannot read %s\n", strSource.c_str());
    return EXIT_FAIL;
  }
  if (strAction == "add") {
    // Skips leading blanks and the three bytes of a UTF-8 byte order mark, so a marked file that
    // starts with <audit> is still seen as tagged. Text of blanks alone gives npos and goes the
    // JSON way.
    const size_t nFirst = strText.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    const bool bTagged = nFirst != std::string::npos && strText[nFirst] == '<';
    const int r = bTagged ? PRAXEL_AddAuditRule(strText.c_str(), nType) : Audit_AddRule(strText.c_str(), nType);
    // Negative means refused; zero and above is printed as the call's answer.
    if (r < 0) return Fail("add");
    printf("%d\n", r);
    return EXIT_OK;
  }
  if (strAction == "import") {
    if (PRAXEL_ImportZMTRulesFromMem(strText.c_str(), bReplace, nType) != 1) return Fail("import");
    return EXIT_OK;
  }
  return EXIT_USAGE;
}

int CmdAudit(const std::vector<std::string>& args) {
  TypeArgs t;
  if (!ParseTypeArgs("audit", args, t)) return EXIT_USAGE;
  if (t.bHelp) {
    Usage(stdout);
    return EXIT_OK;
  }
  static const char* const kActions[] = {"list", "show", "add", "delete", "import"};
  const std::string strAction = t.rest.empty() ? "" : t.rest[0];
  bool bKnown = false;
  for (const char* p : kActions) bKnown = bKnown || strAction == p;
  // Runs before the library starts, so a mistyped action or a missing --type costs no start-up. A
  // known action also proves that t.rest has a first element, which the begin() + 1 below relies
  // on.
  if (!bKnown || !t.bType) {
    Usage(stderr);
    return EXIT_USAGE;
  }
  if (!StartLibraryAt("audit", t.strRoot)) return EXIT_FAIL;
  const std::vector<std::string> rest(t.rest.begin() + 1, t.rest.end());
  const int nStatus = Run(strAction, t.nType, rest, t.bReplace);
  // Run's result is held back until here so that success, failure and misuse alike pass through
  // PRAXEL_Exit.
  if (nStatus == EXIT_USAGE) Usage(stderr);
  PRAXEL_Exit();
  return nStatus;
}

}  // namespace

LUMARIK_COMMAND("audit", "manage the audit rules of a report type", CmdAudit);
