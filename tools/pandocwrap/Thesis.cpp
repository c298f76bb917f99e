#include "Thesis.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "Bib.h"
#include "ConvKit.h"
#include "Cover.h"
#include "TexText.h"

namespace {

// The rewritten text may outgrow the merged one by this much (citations of long author names
// repeated without end must not fill the disk).
const size_t kMaxGrowth = 64u << 20;
const size_t kMaxEntries = 20000;
const size_t kMaxBibFiles = 16;

// Arguments are read by scanning ahead; a text of endless unclosed groups would make that
// quadratic. Past this many scanned bytes commands are left as written.
const size_t kScanBudget = size_t(1) << 30;
size_t g_budget = kScanBudget;

bool Letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '@'; }
bool Blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void SkipBlanks(const std::string& s, size_t& i) {
  while (i < s.size() && Blank(s[i])) ++i;
}

using textext::Lower;
using textext::Trim;

// Cover values are read from their own budget: a text of endless unclosed \thusetup{ groups must
// not use up the one the rest of the text is rewritten with.
const size_t kCoverBudget = size_t(64) << 20;

// A braced group at s[i] == '{'; i moves past it.
bool Braced(const std::string& s, size_t& i, std::string& content, size_t& budget = g_budget) {
  if (i >= s.size() || s[i] != '{' || budget == 0) return false;
  size_t depth = 0;
  for (size_t k = i; k < s.size(); ++k) {
    if (--budget == 0) return false;
    if (s[k] == '\\') {
      ++k;
      continue;
    }
    if (s[k] == '{') ++depth;
    if (s[k] == '}' && --depth == 0) {
      content = s.substr(i + 1, k - i - 1);
      i = k + 1;
      return true;
    }
  }
  return false;
}

// An optional argument "[...]" at s[i] (a "]" inside braces belongs to it).
bool Optional(const std::string& s, size_t& i, std::string& content, size_t& budget = g_budget) {
  if (i >= s.size() || s[i] != '[' || budget == 0) return false;
  size_t depth = 0;
  for (size_t k = i + 1; k < s.size(); ++k) {
    if (--budget == 0) return false;
    if (s[k] == '\\') {
      ++k;
      continue;
    }
    if (s[k] == '{') ++depth;
    if (s[k] == '}' && depth > 0) --depth;
    if (s[k] == ']' && depth == 0) {
      content = s.substr(i + 1, k - i - 1);
      i = k + 1;
      return true;
    }
  }
  return false;
}

// The value of "name = {...}" or "title=..." in a key-value option list.
std::string OptionValue(const std::string& opts, const char* key) {
  const size_t n = std::strlen(key);
  size_t depth = 0;
  for (size_t i = 0; i < opts.size(); ++i) {
    if (opts[i] == '{') ++depth;
    if (opts[i] == '}' && depth > 0) --depth;
    if (depth != 0 || opts.compare(i, n, key) != 0) continue;
    if (i > 0 && opts[i - 1] != ',' && !Blank(opts[i - 1])) continue;
    size_t k = i + n;
    SkipBlanks(opts, k);
    if (k >= opts.size() || opts[k] != '=') continue;
    ++k;
    SkipBlanks(opts, k);
    std::string v;
    if (k < opts.size() && opts[k] == '{') {
      if (Braced(opts, k, v)) return Trim(v);
      return "";
    }
    size_t e = opts.find(',', k);
    return Trim(opts.substr(k, e == std::string::npos ? std::string::npos : e - k));
  }
  return "";
}

// Plain text as TeX that pandoc reads back as the same characters; brackets are grouped so
// that no command before them takes them for an optional argument.
std::string TexEscape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\textbackslash{}"; break;
      case '{': case '}': case '$': case '&': case '#': case '_': case '%':
        out += '\\';
        out += c;
        break;
      case '~': out += "\\textasciitilde{}"; break;
      case '^': out += "\\textasciicircum{}"; break;
      case '[': out += "{[}"; break;
      case ']': out += "{]}"; break;
      case '-': out += (!out.empty() && out.back() == '-') ? "{}-" : "-"; break;  // no "--" ligature
      case '\n': case '\r': out += ' '; break;
      default: out += c;
    }
  }
  return out;
}

// Thesis environments and the heading a reader expects over them. Abstracts are unwrapped:
// pandoc would move their text into metadata.
struct Part {
  const char* env;
  const char* title;
  bool unwrap;
};
const Part kParts[] = {
    {"abstract", "摘要", true},
    {"abstract*", "Abstract", true},
    {"cabstract", "摘要", true},
    {"eabstract", "Abstract", true},
    {"zhabstract", "摘要", true},
    {"enabstract", "Abstract", true},
    {"chineseabstract", "摘要", true},
    {"englishabstract", "Abstract", true},
    {"acknowledgements", "致谢", false},
    {"acknowledgement", "致谢", false},
    {"acknowledgments", "致谢", false},
    {"acknowledgment", "致谢", false},
    {"denotation", "符号和缩略语说明", false},
    {"conclusion", "结论", false},
    {"conclusions", "结论", false},
    {"resume", "个人简历、在学期间完成的相关学术成果", false},
    {"comments", "指导教师评语", false},
    {"resolution", "答辩委员会决议书", false},
    {"committee", "学位论文指导小组、公开评阅人和答辩委员会名单", false},
};

const Part* FindPart(const std::string& env) {
  for (const Part& p : kParts)
    if (env == p.env) return &p;
  return nullptr;
}

// Environments whose text is printed as written.
bool VerbatimEnv(const std::string& env) {
  static const char* const kEnvs[] = {"verbatim", "verbatim*", "Verbatim", "BVerbatim", "lstlisting", "minted",
                                      "comment"};
  for (const char* e : kEnvs)
    if (env == e) return true;
  return false;
}

enum CiteStyle { kNumbers, kSuper, kAuthorNumbers, kAuthor, kYear, kYearParen, kBare, kSilent };

struct CiteCmd {
  const char* name;
  CiteStyle style;
};
const CiteCmd kCites[] = {
    {"cite", kNumbers},        {"citep", kNumbers},        {"parencite", kNumbers},   {"autocite", kNumbers},
    {"footcite", kNumbers},    {"Cite", kNumbers},         {"Citep", kNumbers},       {"Parencite", kNumbers},
    {"Autocite", kNumbers},    {"upcite", kSuper},         {"supercite", kSuper},     {"citet", kAuthorNumbers},
    {"Citet", kAuthorNumbers}, {"textcite", kAuthorNumbers}, {"Textcite", kAuthorNumbers},
    {"citealt", kAuthorNumbers}, {"citeauthor", kAuthor},  {"Citeauthor", kAuthor},   {"citeyear", kYear},
    {"citeyearpar", kYearParen}, {"citenum", kBare},       {"citealp", kBare},        {"nocite", kSilent},
};

const CiteCmd* FindCite(const std::string& name) {
  for (const CiteCmd& c : kCites)
    if (name == c.name) return &c;
  return nullptr;
}

struct CiteArgs {
  std::string post;
  std::vector<std::string> keys;
  size_t end = 0;
};

// "\cite*[pre][post]{a,b}" from just after the command's name.
bool ReadCite(const std::string& s, size_t j, CiteArgs& a) {
  size_t k = j;
  if (k < s.size() && s[k] == '*') ++k;
  std::string opt[2];
  int n = 0;
  for (; n < 2; ++n) {
    size_t m = k;
    SkipBlanks(s, m);
    if (!Optional(s, m, opt[n])) break;
    k = m;
  }
  a.post = Trim(n == 2 ? opt[1] : opt[0]);
  SkipBlanks(s, k);
  std::string keys;
  if (!Braced(s, k, keys)) return false;
  size_t b = 0;
  while (b <= keys.size()) {
    size_t e = keys.find(',', b);
    if (e == std::string::npos) e = keys.size();
    std::string key = Trim(keys.substr(b, e - b));
    if (!key.empty()) a.keys.push_back(key);
    b = e + 1;
  }
  a.end = k;
  return true;
}

// Calls `on(i, j, name, out)` on every control word outside verbatim text (i at the backslash,
// j after the name); it returns where to go on, or npos to keep the command as written.
// Everything not handled is copied to `out`.
template <class F>
bool Walk(const std::string& s, std::string& out, size_t limit, F on) {
  size_t i = 0;
  while (i < s.size()) {
    if (out.size() > limit) return false;
    if (s[i] != '\\' || i + 1 >= s.size()) {
      out += s[i++];
      continue;
    }
    if (!Letter(s[i + 1])) {
      out.append(s, i, 2);
      i += 2;
      continue;
    }
    size_t j = i + 1;
    while (j < s.size() && Letter(s[j])) ++j;
    const std::string name = s.substr(i + 1, j - i - 1);
    if (name == "verb") {
      size_t k = j;
      if (k < s.size() && s[k] == '*') ++k;
      size_t e = k < s.size() ? s.find(s[k], k + 1) : std::string::npos;
      e = e == std::string::npos ? s.size() : e + 1;
      out.append(s, i, e - i);
      i = e;
      continue;
    }
    if (name == "begin") {
      size_t k = j;
      SkipBlanks(s, k);
      std::string env;
      if (Braced(s, k, env) && VerbatimEnv(env)) {
        const std::string close = "\\end{" + env + "}";
        size_t e = s.find(close, k);
        e = e == std::string::npos ? s.size() : e + close.size();
        out.append(s, i, e - i);
        i = e;
        continue;
      }
    }
    size_t r = on(i, j, name, out);
    if (r != std::string::npos) {
      i = r;
      continue;
    }
    out.append(s, i, j - i);
    i = j;
  }
  return true;
}

// "1,3-5" for the numbers 1, 3, 4, 5; "?" for a key that is in no database.
std::string NumberList(std::vector<int> nums) {
  bool unknown = false;
  std::vector<int> known;
  for (int n : nums) (n > 0 ? (void)known.push_back(n) : (void)(unknown = true));
  std::sort(known.begin(), known.end());
  known.erase(std::unique(known.begin(), known.end()), known.end());
  std::string s;
  for (size_t a = 0; a < known.size();) {
    size_t b = a;
    while (b + 1 < known.size() && known[b + 1] == known[b] + 1) ++b;
    if (!s.empty()) s += ",";
    if (b - a >= 2) {
      s += std::to_string(known[a]) + "-" + std::to_string(known[b]);
    } else {
      for (size_t k = a; k <= b; ++k) s += (k > a ? "," : "") + std::to_string(known[k]);
    }
    a = b + 1;
  }
  if (unknown) s += s.empty() ? "?" : ",?";
  return s;
}

std::vector<std::string> SplitNames(const std::string& list) {
  std::vector<std::string> v;
  size_t b = 0;
  while (b <= list.size()) {
    size_t e = list.find(',', b);
    if (e == std::string::npos) e = list.size();
    std::string n = Trim(list.substr(b, e - b));
    if (!n.empty()) v.push_back(n);
    b = e + 1;
  }
  return v;
}

// Environments that make what they hold a table of the document (numbered, with a caption).
bool TableFloat(const std::string& env) {
  static const char* const kEnvs[] = {"table",      "table*",      "sidewaystable", "sidewaystable*", "wraptable",
                                      "subtable",   "threeparttable", "longtable",  "longtable*",     "xltabular",
                                      "supertabular", "mpsupertabular", "tabu",     "longtabu"};
  for (const char* e : kEnvs)
    if (env == e) return true;
  return false;
}

// The column environments; those with a width before the column format.
bool Tabular(const std::string& env) {
  return env == "tabular" || env == "tabular*" || env == "tabularx" || env == "tabulary";
}
bool WidthFirst(const std::string& env) { return env != "tabular"; }

// Marks of a data table: rules between rows or columns, or a caption.
bool HasTableMarks(const std::string& columns, std::string_view body) {
  if (columns.find('|') != std::string::npos) return true;
  static const char* const kMarks[] = {"\\hline", "\\toprule", "\\midrule", "\\bottomrule", "\\cline",
                                       "\\cmidrule", "\\specialrule", "\\hhline", "\\Xhline", "\\caption",
                                       "\\addlinespace", "\\rowcolor", "\\cellcolor"};
  for (const char* m : kMarks)
    if (body.find(m) != std::string::npos) return true;
  return false;
}

// The rows and cells of a tabular's body: "\\" (with its optional space) or \tabularnewline ends a row,
// "&" a cell, both only outside braces, nested environments and \verb.
std::vector<std::vector<std::string>> SplitRows(const std::string& b) {
  std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
  size_t depth = 0, envs = 0;
  for (size_t i = 0; i < b.size();) {
    const char c = b[i];
    std::string& cell = rows.back().back();
    if (c == '\\' && i + 1 < b.size()) {
      size_t j = i + 1;
      while (j < b.size() && Letter(b[j])) ++j;
      const std::string name = b.substr(i + 1, j - i - 1);
      if (name == "verb" && j < b.size()) {
        size_t k = j < b.size() && b[j] == '*' ? j + 1 : j;
        size_t e = k < b.size() ? b.find(b[k], k + 1) : std::string::npos;
        e = e == std::string::npos ? b.size() : e + 1;
        cell.append(b, i, e - i);
        i = e;
        continue;
      }
      if (name == "begin") ++envs;
      if (name == "end" && envs > 0) --envs;
      const bool rowEnd = depth == 0 && envs == 0 && (b[i + 1] == '\\' || name == "tabularnewline");
      if (rowEnd) {
        i = name.empty() ? i + 2 : j;
        if (name.empty() && i < b.size() && b[i] == '*') ++i;  // "\\*": no page break here
        size_t k = i;
        SkipBlanks(b, k);
        std::string len;
        if (k < b.size() && b[k] == '[' && Optional(b, k, len)) i = k;
        rows.push_back(std::vector<std::string>(1));
        continue;
      }
      const size_t e = name.empty() ? i + 2 : j;
      cell.append(b, i, e - i);
      i = e;
      continue;
    }
    if (c == '{') ++depth;
    if (c == '}' && depth > 0) --depth;
    if (c == '&' && depth == 0 && envs == 0) {
      rows.back().push_back("");
      ++i;
      continue;
    }
    cell += c;
    ++i;
  }
  return rows;
}

// The text of one layout cell: "\multicolumn{n}{columns}{text}" is its text.
std::string CellText(const std::string& cell) {
  std::string t = Trim(cell);
  if (t.compare(0, 12, "\\multicolumn") == 0) {
    size_t k = 12;
    std::string n, columns, text;
    SkipBlanks(t, k);
    if (Braced(t, k, n) && (SkipBlanks(t, k), Braced(t, k, columns)) && (SkipBlanks(t, k), Braced(t, k, text)))
      t = Trim(text) + t.substr(k);
  }
  return t;
}

// A tabular that only sets text side by side (no float, no caption, no rules: the cited forms next to
// what they print, a signature block) is no table of the document: a table without a caption is a
// fault, and pandoc would make each of these one. Its rows become paragraphs, cells apart by a blank.
std::string FlattenLayoutTabulars(const std::string& tex) {
  std::string out;
  out.reserve(tex.size());
  int floats = 0;
  std::map<std::string, size_t> noCloseFrom;
  std::map<size_t, size_t> matchEnd;  // where a nested tabular's \begin and its \end stand
  Walk(tex, out, std::string::npos, [&](size_t i, size_t j, const std::string& name, std::string& o) -> size_t {
    if (name != "begin" && name != "end") return std::string::npos;
    size_t k = j;
    SkipBlanks(tex, k);
    std::string env;
    if (!Braced(tex, k, env)) return std::string::npos;
    if (TableFloat(env)) {
      floats += name == "begin" ? 1 : floats > 0 ? -1 : 0;
      return std::string::npos;
    }
    if (name != "begin" || !Tabular(env) || floats > 0) return std::string::npos;
    size_t a = k;
    std::string opt, width, columns;
    // \begin{tabular}[pos]{columns}, \begin{tabularx}{width}[pos]{columns}
    SkipBlanks(tex, a);
    if (WidthFirst(env) && !Braced(tex, a, width)) return std::string::npos;
    SkipBlanks(tex, a);
    if (a < tex.size() && tex[a] == '[' && !Optional(tex, a, opt)) return std::string::npos;
    SkipBlanks(tex, a);
    if (!Braced(tex, a, columns)) return std::string::npos;
    // The matching end, past nested tabulars of the same name. The ends of the nested ones are kept
    // for when the walk meets them, so nested tabulars are searched once; each search goes on from
    // where the last one stopped and is paid from the scan budget; an environment never closed after
    // some point is not searched for again.
    const std::string open = "\\begin{" + env + "}", close = "\\end{" + env + "}";
    size_t e = a;
    auto known = matchEnd.find(i);
    if (known != matchEnd.end()) {
      e = known->second;
    } else {
      auto unclosed = noCloseFrom.find(env);
      if (unclosed != noCloseFrom.end() && unclosed->second <= a) return std::string::npos;
      size_t c = 0, n = 0, cFrom = 0;
      bool cKnown = false, nKnown = false;
      std::vector<size_t> nested;  // where the nested tabulars begin
      auto find = [&](const std::string& what, size_t from, size_t& at) {
        at = tex.find(what, from);
        const size_t scanned = (at == std::string::npos ? tex.size() : at) - from + 1;
        if (scanned >= g_budget) {
          g_budget = 0;
          return false;
        }
        g_budget -= scanned;
        return true;
      };
      for (;;) {
        if (!cKnown || (c != std::string::npos && c < e)) {
          cFrom = e;
          if (!find(close, e, c)) return std::string::npos;
          cKnown = true;
        }
        if (c == std::string::npos) {
          noCloseFrom[env] = cFrom;
          return std::string::npos;
        }
        if (!nKnown || (n != std::string::npos && n < e)) {
          if (!find(open, e, n)) return std::string::npos;
          nKnown = true;
        }
        if (n != std::string::npos && n < c) {
          nested.push_back(n);
          e = n + open.size();
          continue;
        }
        if (nested.empty()) {
          e = c;
          break;
        }
        matchEnd[nested.back()] = c;
        nested.pop_back();
        e = c + close.size();
      }
    }
    // Each tabular's body is read for marks once, and paid for.
    const std::string_view body(tex.data() + a, e - a);
    if (body.size() >= g_budget) {
      g_budget = 0;
      return std::string::npos;
    }
    g_budget -= body.size();
    if (HasTableMarks(columns, body)) return std::string::npos;
    o += "\n\n";
    for (const std::vector<std::string>& row : SplitRows(std::string(body))) {
      std::string line;
      for (const std::string& cell : row) {
        const std::string t = CellText(cell);
        if (t.empty()) continue;
        line += (line.empty() ? "" : " ") + t;
      }
      if (!line.empty()) o += line + "\n\n";
    }
    return e + close.size();
  });
  return out;
}

}  // namespace

bool PrepareThesis(const std::string& texIn, const BibReader& read, std::string& out, std::string& err) {
  g_budget = kScanBudget;
  const std::string tex = FlattenLayoutTabulars(texIn);
  const size_t limit = tex.size() + kMaxGrowth;
  // First pass: the citations in order, the databases, and whether chapters are the top level.
  std::vector<std::string> cited, bibNames;
  std::map<std::string, std::string> itemLabel;  // \bibitem keys and the labels citations show
  int items = 0;
  std::set<std::string> citedSeen;
  bool citeAll = false, chapters = false, preamble = true;
  cover::Info info;  // what the class would print on the cover and under the abstracts
  size_t coverBudget = kCoverBudget;
  std::string scratch;
  Walk(tex, scratch, std::string::npos, [&](size_t, size_t j, const std::string& name, std::string&) -> size_t {
    if (name == "chapter") chapters = true;
    // Read and left for the walk to go on inside: a citation in a value still counts.
    if (cover::Info::SetupCommand(name) || cover::Info::ValueCommand(name)) {
      size_t k = j;
      std::string opt, arg;
      SkipBlanks(tex, k);
      Optional(tex, k, opt, coverBudget);
      SkipBlanks(tex, k);
      if (!Braced(tex, k, arg, coverBudget)) return std::string::npos;
      if (cover::Info::SetupCommand(name)) info.SetKeys(arg);
      else info.SetCommand(name, arg, preamble);
      return std::string::npos;
    }
    if (name == "bibitem") {
      size_t k = j;
      std::string label, key;
      SkipBlanks(tex, k);
      const bool labelled = Optional(tex, k, label);
      SkipBlanks(tex, k);
      if (!Braced(tex, k, key)) return std::string::npos;
      ++items;
      key = Lower(Trim(key));
      if (!itemLabel.count(key)) itemLabel[key] = labelled ? bib::Plain(label) : std::to_string(items);
      return k;
    }
    if (name == "begin") {
      size_t k = j;
      std::string env;
      SkipBlanks(tex, k);
      if (!Braced(tex, k, env)) return std::string::npos;
      if (env == "thebibliography") items = 0;  // each list counts from 1
      if (env == "document") preamble = false;
      return std::string::npos;
    }
    if (const CiteCmd* c = FindCite(name)) {
      CiteArgs a;
      if (!ReadCite(tex, j, a)) return std::string::npos;
      for (const std::string& k : a.keys) {
        if (c->style == kSilent && k == "*") citeAll = true;
        else if (citedSeen.size() < kMaxEntries && citedSeen.insert(Lower(k)).second) cited.push_back(k);
      }
      return a.end;
    }
    if (name == "bibliography" || name == "addbibresource" || name == "addglobalbib") {
      size_t k = j;
      std::string opt, names;
      SkipBlanks(tex, k);
      Optional(tex, k, opt);
      SkipBlanks(tex, k);
      if (!Braced(tex, k, names)) return std::string::npos;
      for (const std::string& n : name == "bibliography" ? SplitNames(names) : std::vector<std::string>{Trim(names)})
        if (!n.empty() && std::find(bibNames.begin(), bibNames.end(), n) == bibNames.end()) bibNames.push_back(n);
      return k;
    }
    return std::string::npos;
  });
  scratch.clear();
  if (coverBudget == 0) convkit::Fail("warning: too many unclosed groups in cover values; the rest are not read");
  const std::string keywordsCn = info.KeywordLine(false), keywordsEn = info.KeywordLine(true);

  std::vector<bib::Entry> entries;
  std::map<std::string, size_t> byKey;
  for (size_t f = 0; f < bibNames.size() && f < kMaxBibFiles && entries.size() < kMaxEntries; ++f) {
    std::string text;
    if (!read(bibNames[f], text)) continue;
    int bad = 0;
    std::vector<bib::Entry> got = bib::Parse(text, kMaxEntries - entries.size(), bad);
    if (bad > 0)
      convkit::Fail("warning: " + std::to_string(bad) + " malformed entries of " + bibNames[f] + " left out");
    for (bib::Entry& e : got) {
      const std::string k = Lower(e.key);
      if (byKey.count(k)) continue;
      byKey[k] = entries.size();
      entries.push_back(std::move(e));
    }
  }
  // Cited entries in the order of their first citation; with \nocite{*}, or when nothing is
  // cited at all, the rest follow in file order.
  std::vector<size_t> order;
  std::map<std::string, int> number;
  for (const std::string& key : cited) {
    const std::string k = Lower(key);
    auto it = byKey.find(k);
    if (it == byKey.end() || number.count(k)) continue;
    order.push_back(it->second);
    number[k] = int(order.size());
  }
  if (citeAll || cited.empty())
    for (size_t i = 0; i < entries.size(); ++i) {
      const std::string k = Lower(entries[i].key);
      if (number.count(k)) continue;
      order.push_back(i);
      number[k] = int(order.size());
    }

  const std::string heading = chapters ? "\\chapter*" : "\\section*";
  auto listing = [&](const std::string& title) {
    std::string s = "\n\n" + heading + "{" + TexEscape(title) + "}\n\n";
    for (size_t n = 0; n < order.size(); ++n)
      s += "{[}" + std::to_string(n + 1) + "{]} " + TexEscape(bib::Format(entries[order[n]])) + "\n\n";
    return s;
  };
  bool body = false, listed = false;
  items = 0;
  std::map<const bib::Entry*, std::string> authorCache, yearCache;
  struct Open {
    bool english;
    size_t at;  // where its text begins in the output
  };
  std::map<std::string, std::vector<Open>> unwrapped;  // open abstracts whose \end goes too
  size_t highAt = 0;                      // the first non-ASCII byte from the last abstract on
  std::map<std::string, size_t> endAt;    // the next \end of each abstract environment
  out.clear();
  out.reserve(tex.size() + tex.size() / 8);
  const bool ok = Walk(tex, out, limit, [&](size_t i, size_t j, const std::string& name, std::string& o) -> size_t {
    if (name == "begin" || name == "end") {
      size_t k = j;
      SkipBlanks(tex, k);
      std::string env;
      if (!Braced(tex, k, env)) return std::string::npos;
      if (name == "begin" && env == "document" && !body) {
        body = true;
        // The cover lines open the body, where the class prints its cover.
        std::string lines;
        for (const std::string& l : info.CoverLines(tex, k)) lines += "\n\n" + TexEscape(l) + "\n\n";
        if (!lines.empty()) {
          o.append(tex, i, k - i);
          o += lines;
          return k;
        }
        return std::string::npos;
      }
      // A list written by hand: pandoc runs its items into one paragraph under no heading.
      if (env == "thebibliography" && body) {
        if (name == "end") {
          o += "\n\n";
          return k;
        }
        size_t m = k;
        std::string widest;
        SkipBlanks(tex, m);
        if (Braced(tex, m, widest)) k = m;
        o += "\n\n" + heading + "{参考文献}\n\n";
        items = 0;
        return k;
      }
      const Part* p = body ? FindPart(env) : nullptr;
      if (p == nullptr) return std::string::npos;
      if (name == "end") {
        auto it = unwrapped.find(env);
        if (!p->unwrap || it == unwrapped.end() || it->second.empty()) return std::string::npos;
        const Open a = it->second.back();
        it->second.pop_back();
        // The class prints the keywords under the abstract, unless its text already does.
        const std::string& line = a.english ? keywordsEn : keywordsCn;
        const size_t tail = std::max(a.at, o.size() > 2048 ? o.size() - 2048 : 0);
        if (!line.empty() && !cover::HasKeywordLabel(o.substr(tail), a.english)) o += "\n\n" + TexEscape(line);
        o += "\n\n";
        return k;
      }
      size_t after = k;
      std::string opt, title = p->title;
      if (Optional(tex, after, opt)) {
        std::string given = bib::Plain(OptionValue(opt, "name"));
        if (!given.empty()) title = given;
      } else {
        after = k;
      }
      if (!p->unwrap) {
        o += "\n\n" + heading + "{" + TexEscape(title) + "}\n\n";
        o.append(tex, i, after - i);
        return after;
      }
      // An abstract written in English alone is the English one. Both look-aheads only move
      // forward, so many abstracts cost one pass.
      bool english = std::strcmp(p->title, "Abstract") == 0;
      if (!english) {
        if (highAt < k) {
          highAt = k;
          while (highAt < tex.size() && (unsigned char)tex[highAt] < 0x80) ++highAt;
        }
        size_t& e = endAt[env];
        if (e < k) {
          e = tex.find("\\end{" + env + "}", k);
          if (e == std::string::npos) e = tex.size();
        }
        if (highAt >= e) {
          title = "Abstract";
          english = true;
        }
      }
      o += "\n\n" + heading + "{" + TexEscape(title) + "}\n\n";
      unwrapped[env].push_back({english, o.size()});
      return k;
    }
    if (name == "bibitem" && body) {
      size_t k = j;
      std::string label, key;
      SkipBlanks(tex, k);
      const bool labelled = Optional(tex, k, label);
      SkipBlanks(tex, k);
      if (!Braced(tex, k, key)) return std::string::npos;
      ++items;
      o += "\n\n{[}" + TexEscape(labelled ? bib::Plain(label) : std::to_string(items)) + "{]} ";
      return k;
    }
    if (const CiteCmd* c = FindCite(name)) {
      CiteArgs a;
      if (!ReadCite(tex, j, a)) return std::string::npos;
      std::vector<int> nums;  // per key: its number, 0 for none, -1 for a hand-written label
      std::vector<std::string> labels;
      for (const std::string& key : a.keys) {
        auto it = number.find(Lower(key));
        auto item = itemLabel.find(Lower(key));
        if (it != number.end()) {
          nums.push_back(it->second);
        } else if (item == itemLabel.end()) {
          nums.push_back(0);
        } else if (item->second.find_first_not_of("0123456789") == std::string::npos && item->second.size() < 9) {
          nums.push_back(std::atoi(item->second.c_str()));
        } else {
          nums.push_back(-1);
          labels.push_back(item->second);
        }
      }
      std::vector<int> numbered;
      for (int n : nums)
        if (n >= 0) numbered.push_back(n);
      std::string list = numbered.empty() ? "" : NumberList(numbered);
      for (const std::string& l : labels) list += (list.empty() ? "" : ",") + TexEscape(l);
      const std::string post = TexEscape(bib::Plain(a.post));
      list += post.empty() ? "" : ", " + post;
      auto entryOf = [&](const std::string& key) -> const bib::Entry* {
        auto it = byKey.find(Lower(key));
        return it == byKey.end() ? nullptr : &entries[it->second];
      };
      // Names and years are worked out once an entry: a text may cite one entry endlessly.
      auto authorOf = [&](const bib::Entry& e) -> const std::string& {
        auto it = authorCache.find(&e);
        if (it == authorCache.end()) it = authorCache.emplace(&e, TexEscape(bib::CiteAuthor(e))).first;
        return it->second;
      };
      auto yearOf = [&](const bib::Entry& e) -> const std::string& {
        auto it = yearCache.find(&e);
        if (it == yearCache.end()) it = yearCache.emplace(&e, TexEscape(bib::CiteYear(e))).first;
        return it->second;
      };
      switch (c->style) {
        case kNumbers: o += "{[}" + list + "{]}"; break;
        case kSuper: o += "\\textsuperscript{{[}" + list + "{]}}"; break;
        case kBare: o += list; break;
        case kSilent: break;
        case kAuthorNumbers:
        case kAuthor:
        case kYear:
        case kYearParen:
          for (size_t n = 0; n < a.keys.size(); ++n) {
            const bib::Entry* e = entryOf(a.keys[n]);
            if (n > 0) o += ", ";
            if (c->style == kAuthorNumbers || c->style == kAuthor)
              o += e != nullptr ? authorOf(*e) : nums[n] == 0 ? "?" : "";
            if (c->style == kAuthorNumbers)
              o += "{[}" + (nums[n] >= 0 ? NumberList({nums[n]}) : TexEscape(itemLabel[Lower(a.keys[n])])) + "{]}";
            if (c->style == kYear || c->style == kYearParen) {
              const std::string y = e != nullptr ? yearOf(*e) : "?";
              o += c->style == kYear ? y : "(" + y + ")";
            }
          }
          o += post.empty() ? "" : ", " + post;
          break;
      }
      return a.end;
    }
    if (name == "bibliographystyle" || name == "addbibresource" || name == "addglobalbib" ||
        name == "bibliography" || name == "printbibliography") {
      size_t k = j;
      std::string opt, arg;
      if (name == "printbibliography") {
        size_t m = k;
        SkipBlanks(tex, m);
        if (Optional(tex, m, opt)) k = m;
      } else {
        SkipBlanks(tex, k);
        Optional(tex, k, opt);
        SkipBlanks(tex, k);
        if (!Braced(tex, k, arg)) return std::string::npos;
      }
      const bool prints = body && (name == "bibliography" || name == "printbibliography");
      if (prints && !listed && !order.empty()) {
        std::string title = bib::Plain(OptionValue(opt, "title"));
        o += listing(title.empty() ? "参考文献" : title);
        listed = true;
      }
      return k;
    }
    return std::string::npos;
  });
  if (g_budget == 0) convkit::Fail("warning: the TeX text has too many unclosed groups; the rest is left as written");
  if (!ok) {
    err = "the prepared TeX text would be larger than " + std::to_string((limit >> 20) + 1) + " MB";
    return false;
  }
  if (!bibNames.empty() && order.empty()) convkit::Fail("warning: no reference entries found for the reference list");
  return true;
}
