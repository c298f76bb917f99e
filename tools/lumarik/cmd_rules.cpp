// lumarik rules list|show|add|edit|delete|import|export --type N: manages the knowledge rules of a
// report type through the library's rule calls.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "Command.h"
#include "LumarikAPI.h"

namespace {

void Usage(FILE* fp) {
  fprintf(fp,
          "usage: lumarik rules ACTION --type N [--root DATA_ROOT] [ARGS]\n"
          "  list                      the rules' numbers and names (JSON)\n"
          "  show INDEX                one rule (JSON)\n"
          "  add [FILE|-]              adds one rule given as JSON, or the rules of a tagged text\n"
          "  edit INDEX [FILE|-]       replaces a rule by one given as JSON\n"
          "  delete INDEX              removes a rule\n"
          "  import [--replace] [FILE|-]  imports a tagged text, or a JSON array as export prints it\n"
          "  export                    every rule as a JSON array\n"
          "Rule texts are read from FILE, or from standard input with \"-\" or nothing.\n"
          "DATA_ROOT is the folder that holds \"Data\" (default %s); the rules are saved there.\n"
          "Exit status: 0 done, 1 the library refused (its message on stderr), 2 bad usage.\n",
          DefaultDataRoot().c_str());
}

// The three bytes of the UTF-8 byte order mark are in the set one by one, so a mark followed by a
// blank and '[' gives 4. A blank text gives npos, which callers must test before indexing.
size_t FirstNonBlank(const std::string& s) { return s.find_first_not_of(" \t\r\n\xEF\xBB\xBF"); }

// The top-level objects of a JSON array, as texts; false when the text is not an array of objects.
bool SplitJsonArray(const std::string& s, std::vector<std::string>& vecOut) {
  // Walks the text once, keeping only the brace depth and whether it is inside a string.
  // [{"a":"}"},{"b":1}] yields {"a":"}"} and {"b":1}. The array [] succeeds with no texts, so
  // importing it with --replace just empties the rule list.
  size_t i = FirstNonBlank(s);
  if (i == std::string::npos || s[i] != '[') return false;
  int nDepth = 0;
  bool bString = false, bEscape = false;
  size_t nStart = 0;
  for (++i; i < s.size(); ++i) {
    const char c = s[i];
    if (bString) {
      // The character after a backslash is skipped, so an escaped quote does not end the string.
      if (bEscape) bEscape = false;
      else if (c == '\\') bEscape = true;
      else if (c == '"') bString = false;
      continue;
    }
    if (c == '"') {
      bString = true;
    } else if (c == '{') {
      // Only an object opened at depth 0 sets the start; inner objects just raise the depth and
      // stay part of the text cut out at the matching brace.
      if (nDepth++ == 0) nStart = i;
    } else if (c == '}') {
      if (--nDepth < 0) return false;
      if (nDepth == 0) vecOut.push_back(s.substr(nStart, i + 1 - nStart));
    } else if (c == ']' && nDepth == 0) {
      return true;
    }
  }
  // The text ended before the closing bracket. vecOut may already hold objects by then, so a
  // caller must not use it after false.
  return false;
}

// Leaves the library running: CmdRules shuts it down after Run, whatever Run returns.
int Fail(const char* pszWhat) {
  const char* psz = PRAXEL_GetLastErrorMsg();
  fprintf(stderr, "lumarik rules: %s: %s\n", pszWhat, psz ? psz : "");
  return EXIT_FAIL;
}

// Runs one action on the started library. It answers EXIT_USAGE without a message, and CmdRules
// then prints the usage text.
int Run(const std::string& strAction, int nType, const std::vector<std::string>& rest, bool bReplace) {
  auto needIndex = [&](int& n) { return !rest.empty() && ParseInt(rest[0], n); };
  if (strAction == "list") {
    const char* p = ZMT_GetRuleListId(nType);
    if (!p) return Fail("list");
    printf("%s\n", p);
    return EXIT_OK;
  }
  if (strAction == "show") {
    int n;
    if (!needIndex(n)) return EXIT_USAGE;
    const char* p = ZMT_GetRuleInfo(n, nType);
    if (!p || !*p) {
      fprintf(stderr, "lumarik rules: report type %d has no rule %d\n", nType, n);
      return EXIT_FAIL;
    }
    printf("%s\n", p);
    return EXIT_OK;
  }
  if (strAction == "export") {
    printf("[");
    // No count is asked for: the numbers are walked from 0 until one gives no rule. The comma goes
    // before every rule but the first, so the array stays valid with none or one.
    for (int i = 0;; ++i) {
      const char* p = ZMT_GetRuleInfo(i, nType);
      if (!p || !*p) break;
      printf("%s\n%s", i ? "," : "", p);
    }
    printf("\n]\n");
    return EXIT_OK;
  }
  if (strAction == "delete") {
    int n;
    if (!needIndex(n)) return EXIT_USAGE;
    if (ZMT_DelRule(n, nType) != 1) return Fail("delete");
    return EXIT_OK;
  }
  std::string strText;
  // For edit, rest[0] is the rule number and the source follows it; add and import have the source
  // in rest[0]. A missing source becomes "", which ReadSource takes as standard input.
  const size_t nSource = strAction == "edit" ? 1 : 0;
  const std::string strSource = rest.size() > nSource ? rest[nSource] : "";
  if (!ReadSource(strSource, strText)) {
    fprintf(stderr, "lumarik rules: cannot read %s\n", strSource.c_str());
    return EXIT_FAIL;
  }
  const size_t nFirst = FirstNonBlank(strText);
  const bool bTagged = nFirst != std::string::npos && strText[nFirst] == '<';
  // An untagged text for add goes to the library whole, as one rule; a tagged one falls through to
  // the import branch below.
  if (strAction == "add" && !bTagged) {
    const int n = ZMT_AddRule(strText.c_str(), nType);
    if (n < 0) return Fail("add");
    printf("%d\n", n);
    return EXIT_OK;
  }
  if (strAction == "edit") {
    int n;
    if (!needIndex(n)) return EXIT_USAGE;
    const int r = ZMT_EditRule(n, strText.c_str(), nType);
    if (r < 0) return Fail("edit");
    printf("%d\n", r);
    return EXIT_OK;
  }
  if (strAction == "add" || strAction == "import") {
    std::vector<std::string> vecRules;
    // Only import gets here untagged, as add has returned above.
    if (!bTagged && SplitJsonArray(strText, vecRules)) {
      // Deletes number 0 until the library no longer answers 1, which relies on the remaining
      // rules moving down. The array has been split by now, so a text that is no array leaves the
      // old rules in place.
      if (bReplace)
        while (ZMT_DelRule(0, nType) == 1) {
        }
      for (const std::string& r : vecRules) {
        const int n = ZMT_AddRule(r.c_str(), nType);
        // The first refused rule ends the import; the numbers printed before it belong to rules
        // already added.
        if (n < 0) return Fail("import");
        printf("%d\n", n);
      }
      return EXIT_OK;
    }
    if (!bTagged) {
      fprintf(stderr, "lumarik rules: import takes a tagged text or a JSON array of rules\n");
      return EXIT_USAGE;
    }
    // --replace counts for import only; add passes 0 here even when the option is given.
    const int r = PRAXEL_ImportZMTRulesFromMem(strText.c_str(), strAction == "import" && bReplace, nType);
    // -2: the knowledge rules are in; the text had no audit part
    if (r != 1 && r != -2) return Fail("import");
    return EXIT_OK;
  }
  return EXIT_USAGE;
}

int CmdRules(const std::vector<std::string>& args) {
  TypeArgs t;
  if (!ParseTypeArgs("rules", args, t)) return EXIT_USAGE;
  if (t.bHelp) {
    Usage(stdout);
    return EXIT_OK;
  }
  static const char* const kActions[] = {"list", "show", "add", "edit", "delete", "import", "export"};
  const std::string strAction = t.rest.empty() ? "" : t.rest[0];
  bool bKnown = false;
  // Each name in kActions needs its branch in Run, and a new branch in Run is reached only once
  // its name is listed.
  for (const char* p : kActions) bKnown = bKnown || strAction == p;
  if (!bKnown || !t.bType) {
    Usage(stderr);
    return EXIT_USAGE;
  }
  if (!StartLibraryAt("rules", t.strRoot)) return EXIT_FAIL;
  // Drops the action name. begin() + 1 is valid because an empty t.rest gives the action "", which
  // is not known and has already returned.
  const std::vector<std::string> rest(t.rest.begin() + 1, t.rest.end());
  const int nStatus = Run(strAction, t.nType, rest, t.bReplace);
  if (nStatus == EXIT_USAGE) Usage(stderr);
  PRAXEL_Exit();
  return nStatus;
}

}  // namespace

LUMARIK_COMMAND("rules", "manage the knowledge rules of a report type", CmdRules);
