// lumarik template import|list|get|find|delete ...: manages the layout templates of the data root.
// lumarik recheck RESULT_FILE INDEX [--format xml|json]: checks a saved result again against template INDEX.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Command.h"
#include "LumarikAPI.h"

namespace {

// Used as a format string by Usage: it must keep exactly one %s, for the data root, and any
// literal percent sign added here has to be doubled.
const char kUsage[] =
    "usage: lumarik template import SAMPLE.docx TYPE [ORG [AREA [ARG]]]   import a sample (ORG, AREA, ARG default \"*\")\n"
    "       lumarik template list [TYPE [ORG]]          without TYPE: every template; else the arguments and areas\n"
    "       lumarik template get INDEX                  the template as JSON\n"
    "       lumarik template find TYPE [ORG [AREA [ARG]]]  the index chosen for these values\n"
    "       lumarik template delete INDEX\n"
    "The data root (the folder that holds \"Data\") is %s; set LUMARIK_DATA_ROOT to use another.\n"
    "Exit status: 0 done, 1 the library reported a failure, 2 bad usage.\n";

// Shared by both commands, with the name for the message passed in. On false the failure is
// already reported and the library shut down, so callers just return EXIT_FAIL.
bool Start(const char* pszCommand) {
  const std::string strRoot = DefaultDataRoot();
  const int nInit = PRAXEL_Init(strRoot.c_str(), nullptr);
  if (nInit == 1) return true;
  const char* pszError = PRAXEL_GetLastErrorMsg();
  fprintf(stderr, "lumarik %s: start-up from %s failed with %d: %s\n", pszCommand, strRoot.c_str(), nInit,
          pszError ? pszError : "");
  PRAXEL_Exit();
  return false;
}

// For failures after Start: prints the library's message, or "failed" if that is null or empty,
// and shuts the library down. Callers return its value at once.
int Fail(const char* pszWhat) {
  const char* pszError = PRAXEL_GetLastErrorMsg();
  fprintf(stderr, "lumarik template %s: %s\n", pszWhat, pszError && *pszError ? pszError : "failed");
  PRAXEL_Exit();
  return EXIT_FAIL;
}

int Usage(FILE* fp) {
  fprintf(fp, kUsage, DefaultDataRoot().c_str());
  return fp == stdout ? EXIT_OK : EXIT_USAGE;
}

// The default replaces only a missing argument; one given as "" stays empty.
std::string Arg(const std::vector<std::string>& a, size_t i, const char* pszDefault) {
  return i < a.size() ? a[i] : pszDefault;
}

int CmdTemplate(const std::vector<std::string>& args) {
  if (args.empty()) return Usage(stderr);
  const std::string& verb = args[0];
  if (verb == "--help" || verb == "-h") return Usage(stdout);
  int nNumber = 0;
  if (verb == "import") {
    // The count includes the verb: import with SAMPLE and TYPE makes 3, with ORG, AREA and ARG 6.
    // As in the other actions, the arguments are checked before Start, so bad usage needs no
    // shutdown.
    if (args.size() < 3 || args.size() > 6 || !ParseInt(args[2], nNumber)) return Usage(stderr);
    if (!Start("template")) return EXIT_FAIL;
    const int n = PRAXEL_ImportTemplate(args[1].c_str(), nNumber, Arg(args, 3, "*").c_str(), Arg(args, 4, "*").c_str(),
                                        Arg(args, 5, "*").c_str());
    if (n < 0) return Fail("import");
    printf("%d\n", n);
  } else if (verb == "list") {
    if (args.size() > 3 || (args.size() >= 2 && !ParseInt(args[1], nNumber))) return Usage(stderr);
    if (!Start("template")) return EXIT_FAIL;
    if (args.size() >= 2) {
      const char* psz = PRAXEL_GetTemplateList(nNumber, Arg(args, 2, "*").c_str());
      if (psz == nullptr) return Fail("list");
      fputs(psz, stdout);
    } else {
      const int nCount = PRAXEL_GetTemplateCount();
      printf("%d template(s)\n", nCount);
      // The numbers are the indexes that get, delete and recheck take. A deleted template keeps
      // its place in the count and is listed as such, so the later ones are not renumbered.
      for (int i = 0; i < nCount; ++i) {
        const char* psz = PRAXEL_GetTemplate(i);
        std::string s = psz ? psz : "";
        // Picks a string value out of the JSON by plain search, not by parsing. It needs the key,
        // a colon, one blank and a quote exactly so, and takes everything up to the next quote:
        // "zmt_area": "*" gives *. A missing key gives an empty string, and the first match wins.
        // A change in how the library lays out its JSON would empty these columns.
        auto value = [&](const char* pszKey) {
          std::string k = std::string("\"") + pszKey + "\": \"";
          size_t a = s.find(k);
          if (a == std::string::npos) return std::string();
          a += k.size();
          return s.substr(a, s.find('"', a) - a);
        };
        if (s.empty())
          printf("%d\t(deleted)\n", i);
        else
          printf("%d\ttype %s\torganization %s\tarea %s\targument %s\n", i, value("docReportType").c_str(),
                 value("zmt_organization").c_str(), value("zmt_area").c_str(), value("zmt_argument").c_str());
      }
    }
  } else if (verb == "get") {
    if (args.size() != 2 || !ParseInt(args[1], nNumber)) return Usage(stderr);
    if (!Start("template")) return EXIT_FAIL;
    const char* psz = PRAXEL_GetTemplate(nNumber);
    // No last-error text is used here: null or an empty string simply means that the index holds
    // no template.
    if (psz == nullptr || *psz == '\0') {
      fprintf(stderr, "lumarik template get: no template with index %d\n", nNumber);
      PRAXEL_Exit();
      return EXIT_FAIL;
    }
    fputs(psz, stdout);
  } else if (verb == "find") {
    if (args.size() < 2 || args.size() > 5 || !ParseInt(args[1], nNumber)) return Usage(stderr);
    if (!Start("template")) return EXIT_FAIL;
    // Values left out are passed as "", not as the "*" that import fills in. The library's answer
    // is printed as it is, and the status is 0 whatever the number.
    printf("%d\n", PRAXEL_FindTemplate(nNumber, Arg(args, 2, "").c_str(), Arg(args, 3, "").c_str(),
                                       Arg(args, 4, "").c_str()));
  } else if (verb == "delete") {
    if (args.size() != 2 || !ParseInt(args[1], nNumber)) return Usage(stderr);
    if (!Start("template")) return EXIT_FAIL;
    if (PRAXEL_DeleteTemplate(nNumber) < 0) return Fail("delete");
    printf("deleted %d\n", nNumber);
  } else {
    fprintf(stderr, "lumarik template: unknown action '%s'\n", verb.c_str());
    return Usage(stderr);
  }
  // The successful end of all actions. Failing branches have returned before, each with its own
  // PRAXEL_Exit, so a new action must do the same.
  fflush(stdout);
  PRAXEL_Exit();
  return EXIT_OK;
}

int CmdRecheck(const std::vector<std::string>& args) {
  int nIndex = 0, nFormat = 1;
  // Gathers everything that is not a complete --format pair. An unknown option, or --format
  // without its value, lands here too and makes the count differ from the two expected, which ends
  // in the usage line.
  std::vector<std::string> plain;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      printf("usage: lumarik recheck RESULT_FILE INDEX [--format xml|json]\n"
             "Reloads a saved result (NAME_Check.json or .xml) and its document result, drops the template\n"
             "findings and checks again against template INDEX; prints the new result.\n");
      return EXIT_OK;
    }
    if (args[i] == "--format" && i + 1 < args.size()) {
      const std::string& v = args[++i];
      if (v != "xml" && v != "json") return EXIT_USAGE;
      nFormat = v == "xml" ? 0 : 1;
      continue;
    }
    plain.push_back(args[i]);
  }
  if (plain.size() != 2 || !ParseInt(plain[1], nIndex)) {
    fprintf(stderr, "usage: lumarik recheck RESULT_FILE INDEX [--format xml|json]\n");
    return EXIT_USAGE;
  }
  if (!Start("recheck")) return EXIT_FAIL;
  const int nHandle = PRAXEL_NewInstance();
  const char* psz = PRAXEL_ReCheckFormat(plain[0].c_str(), nIndex, nFormat, nHandle);
  if (psz == nullptr) {
    const char* pszError = PRAXEL_GetLastErrorMsg();
    fprintf(stderr, "lumarik recheck: %s\n", pszError && *pszError ? pszError : "re-check failed");
    PRAXEL_Exit();
    return EXIT_FAIL;
  }
  // For JSON the answer of the re-check is itself the result. For XML it only tells that the check
  // worked, and the text is then fetched from the same handle.
  const char* pszText = nFormat == 0 ? PRAXEL_GetResult(0, nHandle) : psz;
  std::string s = pszText ? pszText : "";
  // The copy in s allows a closing line break to be added when there is none. The empty test must
  // come first, as back() on an empty string is undefined.
  if (s.empty() || s.back() != '\n') s += '\n';
  fputs(s.c_str(), stdout);
  fflush(stdout);
  PRAXEL_Exit();
  return EXIT_OK;
}

}  // namespace

LUMARIK_COMMAND("template", "import, list, show, find or delete layout templates", CmdTemplate);
LUMARIK_COMMAND("recheck", "check a saved result again against another template", CmdRecheck);
