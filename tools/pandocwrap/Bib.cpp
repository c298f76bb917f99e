#include "Bib.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ConvKit.h"
#include "TexText.h"

namespace bib {

namespace {

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

using textext::Lower;
using textext::Trim;

void SkipBlanks(const std::string& s, size_t& i) {
  while (i < s.size() && Blank(s[i])) ++i;
}

// A braced group at s[i] == '{' (BibTeX counts every brace); false when it is never closed.
bool BracedValue(const std::string& s, size_t& i, std::string& v) {
  size_t depth = 0;
  for (size_t k = i; k < s.size(); ++k) {
    if (s[k] == '{') ++depth;
    if (s[k] == '}' && --depth == 0) {
      v = s.substr(i + 1, k - i - 1);
      i = k + 1;
      return true;
    }
  }
  return false;
}

// A quoted value at s[i] == '"'; quotes inside braces belong to the value.
bool QuotedValue(const std::string& s, size_t& i, std::string& v) {
  size_t depth = 0;
  for (size_t k = i + 1; k < s.size(); ++k) {
    if (s[k] == '{') ++depth;
    if (s[k] == '}' && depth > 0) --depth;
    if (s[k] == '"' && depth == 0) {
      v = s.substr(i + 1, k - i - 1);
      i = k + 1;
      return true;
    }
  }
  return false;
}

bool NameChar(char c) {
  return std::isalnum((unsigned char)c) || std::strchr("_-:.+/'!?*&;<>|", c) != nullptr;
}

// "value # macro # {more}" up to the next comma or the entry's end. A brace or quote that is
// never closed swallows the rest of the file, as for BibTeX: `open` says so.
bool Value(const std::string& s, size_t& i, const std::map<std::string, std::string>& macros, std::string& v,
           bool& open) {
  v.clear();
  for (;;) {
    SkipBlanks(s, i);
    if (i >= s.size()) return false;
    std::string part;
    if (s[i] == '{' || s[i] == '"') {
      if (!(s[i] == '{' ? BracedValue(s, i, part) : QuotedValue(s, i, part))) {
        open = true;
        return false;
      }
    } else {
      size_t b = i;
      while (i < s.size() && NameChar(s[i])) ++i;
      if (i == b) return false;
      part = s.substr(b, i - b);
      if (!std::isdigit((unsigned char)part[0])) {
        auto it = macros.find(Lower(part));
        if (it != macros.end()) part = it->second;
      }
    }
    v += part;
    SkipBlanks(s, i);
    if (i < s.size() && s[i] == '#') {
      ++i;
      continue;
    }
    return true;
  }
}

// Fields "name = value, ..." up to the closing character; false when the entry is malformed.
bool Fields(const std::string& s, size_t& i, char close, std::map<std::string, std::string>& macros,
            std::map<std::string, std::string>& out, bool& open) {
  for (;;) {
    SkipBlanks(s, i);
    if (i >= s.size()) return false;
    if (s[i] == close) {
      ++i;
      return true;
    }
    if (s[i] == ',') {
      ++i;
      continue;
    }
    size_t b = i;
    while (i < s.size() && NameChar(s[i])) ++i;
    if (i == b) return false;
    std::string name = Lower(s.substr(b, i - b));
    SkipBlanks(s, i);
    if (i >= s.size() || s[i] != '=') return false;
    ++i;
    std::string v;
    if (!Value(s, i, macros, v, open)) return false;
    if (!out.count(name)) out[name] = v;
  }
}

const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};

}  // namespace

std::string Entry::Field(const std::string& name) const {
  auto it = fields.find(name);
  return it == fields.end() ? std::string() : it->second;
}

std::vector<Entry> Parse(const std::string& s, size_t maxEntries, int& bad) {
  std::vector<Entry> out;
  std::map<std::string, std::string> macros;
  for (int m = 0; m < 12; ++m) macros[kMonths[m]] = std::to_string(m + 1);
  bad = 0;
  size_t i = 0;
  bool open = false;
  while (out.size() < maxEntries && !open) {
    size_t at = s.find('@', i);
    if (at == std::string::npos) break;
    i = at + 1;  // every round moves on, whatever follows
    SkipBlanks(s, i);
    size_t b = i;
    while (i < s.size() && std::isalpha((unsigned char)s[i])) ++i;
    std::string type = Lower(s.substr(b, i - b));
    SkipBlanks(s, i);
    if (type.empty() || i >= s.size() || (s[i] != '{' && s[i] != '(')) continue;  // an "@" in free text
    const char close = s[i] == '{' ? '}' : ')';
    ++i;
    if (type == "comment" || type == "preamble") continue;
    if (type == "string") {
      std::map<std::string, std::string> defs;
      if (Fields(s, i, close, macros, defs, open))
        for (auto& d : defs) macros[d.first] = d.second;
      else
        ++bad;
      continue;
    }
    size_t k = i;
    while (k < s.size() && s[k] != ',' && s[k] != close && s[k] != '\n' && s[k] != '@') ++k;
    Entry e;
    e.type = type;
    e.key = Trim(s.substr(i, k - i));
    if (e.key.empty() || k >= s.size() || s[k] != ',') {
      ++bad;
      continue;
    }
    i = k + 1;
    if (!Fields(s, i, close, macros, e.fields, open)) {
      ++bad;
      continue;
    }
    out.push_back(std::move(e));
  }
  return out;
}

namespace {

struct Named {
  const char* name;
  uint32_t cp;
};

const Named kSymbols[] = {
    {"alpha", 0x3B1},   {"beta", 0x3B2},    {"gamma", 0x3B3},   {"delta", 0x3B4},   {"epsilon", 0x3B5},
    {"varepsilon", 0x3B5}, {"zeta", 0x3B6}, {"eta", 0x3B7},     {"theta", 0x3B8},   {"iota", 0x3B9},
    {"kappa", 0x3BA},   {"lambda", 0x3BB},  {"mu", 0x3BC},      {"nu", 0x3BD},      {"xi", 0x3BE},
    {"pi", 0x3C0},      {"rho", 0x3C1},     {"sigma", 0x3C3},   {"tau", 0x3C4},     {"upsilon", 0x3C5},
    {"phi", 0x3C6},     {"varphi", 0x3C6},  {"chi", 0x3C7},     {"psi", 0x3C8},     {"omega", 0x3C9},
    {"Gamma", 0x393},   {"Delta", 0x394},   {"Theta", 0x398},   {"Lambda", 0x39B},  {"Xi", 0x39E},
    {"Pi", 0x3A0},      {"Sigma", 0x3A3},   {"Upsilon", 0x3A5}, {"Phi", 0x3A6},     {"Psi", 0x3A8},
    {"Omega", 0x3A9},   {"ss", 0xDF},       {"o", 0xF8},        {"O", 0xD8},        {"ae", 0xE6},
    {"AE", 0xC6},       {"aa", 0xE5},       {"AA", 0xC5},       {"l", 0x142},       {"L", 0x141},
    {"oe", 0x153},      {"OE", 0x152},      {"i", 'i'},         {"j", 'j'},         {"textendash", 0x2013},
    {"textemdash", 0x2014}, {"S", 0xA7},    {"P", 0xB6},        {"copyright", 0xA9}, {"dag", 0x2020},
    {"times", 0xD7},    {"pm", 0xB1},       {"infty", 0x221E},  {"textbullet", 0x2022}, {"textperiodcentered", 0xB7},
    {"textquoteright", 0x2019}, {"textquoteleft", 0x2018}, {"textasciitilde", '~'}, {"textbackslash", '\\'},
    {"textunderscore", '_'}, {"textregistered", 0xAE}, {"texttrademark", 0x2122}, {"ldots", 0x2026},
    {"dots", 0x2026},   {"textellipsis", 0x2026}, {"LaTeX", 0}, {"TeX", 0}, {"BibTeX", 0},
};

// Accents: the command, its combining mark, and the precomposed Latin-1 letters it makes.
struct Accent {
  char cmd;
  uint32_t mark;
  const char* letters;
  const uint32_t* cps;
};
const uint32_t kGrave[] = {0xC0, 0xC8, 0xCC, 0xD2, 0xD9, 0xE0, 0xE8, 0xEC, 0xF2, 0xF9};
const uint32_t kAcute[] = {0xC1, 0xC9, 0xCD, 0xD3, 0xDA, 0xDD, 0xE1, 0xE9, 0xED, 0xF3, 0xFA, 0xFD};
const uint32_t kCirc[] = {0xC2, 0xCA, 0xCE, 0xD4, 0xDB, 0xE2, 0xEA, 0xEE, 0xF4, 0xFB};
const uint32_t kTilde[] = {0xC3, 0xD1, 0xD5, 0xE3, 0xF1, 0xF5};
const uint32_t kUml[] = {0xC4, 0xCB, 0xCF, 0xD6, 0xDC, 0xE4, 0xEB, 0xEF, 0xF6, 0xFC, 0xFF};
const uint32_t kCedil[] = {0xC7, 0xE7};
const Accent kAccents[] = {
    {'`', 0x300, "AEIOUaeiou", kGrave},   {'\'', 0x301, "AEIOUYaeiouy", kAcute}, {'^', 0x302, "AEIOUaeiou", kCirc},
    {'~', 0x303, "ANOano", kTilde},       {'"', 0x308, "AEIOUaeiouy", kUml},     {'c', 0x327, "Cc", kCedil},
    {'=', 0x304, "", nullptr},            {'.', 0x307, "", nullptr},             {'u', 0x306, "", nullptr},
    {'v', 0x30C, "", nullptr},            {'H', 0x30B, "", nullptr},             {'r', 0x30A, "", nullptr},
    {'k', 0x328, "", nullptr},            {'d', 0x323, "", nullptr},             {'b', 0x331, "", nullptr},
};

const Accent* FindAccent(const std::string& cmd) {
  if (cmd.size() != 1) return nullptr;
  for (const Accent& a : kAccents)
    if (a.cmd == cmd[0]) return &a;
  return nullptr;
}

void AppendAccented(std::string& out, const Accent& a, const std::string& base) {
  if (base.empty()) return;
  if (base.size() == 1 && a.cps != nullptr) {
    const char* p = std::strchr(a.letters, base[0]);
    if (p != nullptr && *p != 0) {
      convkit::AppendUtf8(out, a.cps[p - a.letters]);
      return;
    }
  }
  out += base;
  convkit::AppendUtf8(out, a.mark);
}

bool Letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The letter an accent applies to: "{e}", "e", "{\i}", "\i".
std::string AccentBase(const std::string& s, size_t& i) {
  while (i < s.size() && s[i] == ' ') ++i;
  if (i >= s.size()) return "";
  std::string raw;
  if (s[i] == '{') {
    // A letter or two ("{e}", "{\\i}"); a longer group is no accent's and is read as text.
    const std::string head = s.substr(i, 16);
    size_t k = 0;
    if (!BracedValue(head, k, raw)) return "";
    i += k;
  } else if (s[i] == '\\') {
    size_t k = i + 1;
    while (k < s.size() && Letter(s[k])) ++k;
    raw = s.substr(i, k - i);
    i = k;
  } else {
    size_t k = i;
    convkit::NextCodePoint(s, k);
    raw = s.substr(i, k - i);
    i = k;
  }
  return Plain(raw);
}

}  // namespace

std::string Plain(const std::string& s) {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == '{' || c == '}' || c == '$' || c == '^' || c == '_') {
      ++i;
      continue;
    }
    if (c == '~' || Blank(c)) {
      if (!out.empty() && out.back() != ' ') out += ' ';
      ++i;
      continue;
    }
    if (c == '-' && s.compare(i, 3, "---") == 0) {
      convkit::AppendUtf8(out, 0x2014);
      i += 3;
      continue;
    }
    if (c == '-' && s.compare(i, 2, "--") == 0) {
      convkit::AppendUtf8(out, 0x2013);
      i += 2;
      continue;
    }
    if (c != '\\') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 >= s.size()) break;
    char d = s[i + 1];
    std::string cmd;
    size_t k = i + 1;
    if (Letter(d)) {
      while (k < s.size() && Letter(s[k])) ++k;
      cmd = s.substr(i + 1, k - i - 1);
    } else {
      cmd = std::string(1, d);
      k = i + 2;
    }
    if (const Accent* a = FindAccent(cmd)) {
      AppendAccented(out, *a, AccentBase(s, k));
      i = k;
      continue;
    }
    i = k;
    if (!Letter(d)) {
      if (d != 0 && std::strchr("&%$#_{}", d) != nullptr) out += d;
      else if (d == '\\' || d == ' ' || d == ',' || d == ';') out += ' ';
      continue;
    }
    while (i < s.size() && s[i] == ' ') ++i;  // the blank that ends a control word
    for (const Named& n : kSymbols)
      if (cmd == n.name) {
        if (n.cp != 0) convkit::AppendUtf8(out, n.cp);
        else out += cmd;
        break;
      }
    // Any other command is dropped; the text of its braced arguments stays.
  }
  return Trim(out);
}

namespace {

bool HasCjk(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    uint32_t cp = convkit::NextCodePoint(s, i);
    if (cp >= 0x2E80) return true;
  }
  return false;
}

// Splits at depth-0 occurrences of a separator: " and " (any case) or ",".
std::vector<std::string> SplitTop(const std::string& s, bool byAnd) {
  std::vector<std::string> parts;
  size_t depth = 0, from = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '{') ++depth;
    else if (s[i] == '}' && depth > 0) --depth;
    if (depth != 0) continue;
    if (byAnd) {
      if (Blank(s[i]) && i + 4 < s.size() && Lower(s.substr(i + 1, 3)) == "and" && Blank(s[i + 4])) {
        parts.push_back(Trim(s.substr(from, i - from)));
        from = i + 5;
        i += 4;
      }
    } else if (s[i] == ',') {
      parts.push_back(Trim(s.substr(from, i - from)));
      from = i + 1;
    }
  }
  parts.push_back(Trim(s.substr(from)));
  return parts;
}

std::vector<std::string> Words(const std::string& s) {
  std::vector<std::string> w;
  size_t depth = 0;
  std::string cur;
  for (char c : s) {
    if (c == '{') ++depth;
    else if (c == '}' && depth > 0) --depth;
    if (depth == 0 && (Blank(c) || c == '~')) {
      if (!cur.empty()) w.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) w.push_back(cur);
  return w;
}

// Upper case of ASCII and Latin-1 letters ("Demtröder" -> "DEMTRÖDER").
std::string Upper(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    uint32_t cp = convkit::NextCodePoint(s, i);
    if ((cp >= 'a' && cp <= 'z') || (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7)) cp -= 0x20;
    convkit::AppendUtf8(out, cp);
  }
  return out;
}

// "{...}" with the first brace closed by the last.
bool WhollyBraced(const std::string& w) {
  if (w.size() < 2 || w.front() != '{' || w.back() != '}') return false;
  size_t depth = 0;
  for (size_t i = 0; i < w.size(); ++i) {
    if (w[i] == '{') ++depth;
    if (w[i] == '}' && --depth == 0) return i + 1 == w.size();
  }
  return false;
}

// Initials of given names without points ("Peyton Z." -> "P Z", "Jean-Pierre" -> "J P").
std::string Initials(const std::vector<std::string>& given) {
  std::string out;
  for (const std::string& g : given) {
    if (WhollyBraced(g)) {  // a braced group is one letter for BibTeX: {Ch}
      std::string p = Plain(g);
      if (!p.empty()) out += (out.empty() ? "" : " ") + p;
      continue;
    }
    std::string p = Plain(g);
    size_t i = 0;
    bool start = true;
    while (i < p.size()) {
      size_t b = i;
      uint32_t cp = convkit::NextCodePoint(p, i);
      if (cp == '-' || cp == '.') {
        start = true;
        continue;
      }
      if (start) {
        out += (out.empty() ? "" : " ") + Upper(p.substr(b, i - b));
        start = false;
      }
    }
  }
  return out;
}

// One name in the GB/T layout: "MERKT F", "张昆", "World Health Organization".
std::string OneName(const std::string& raw) {
  std::vector<std::string> parts = SplitTop(raw, false);
  std::vector<std::string> family, given;
  if (parts.size() == 1) {
    std::vector<std::string> w = Words(parts[0]);
    if (w.empty()) return "";
    size_t f = w.size() - 1;
    while (f > 0 && !w[f - 1].empty() && w[f - 1][0] >= 'a' && w[f - 1][0] <= 'z') --f;  // "van der"
    family.assign(w.begin() + long(f), w.end());
    given.assign(w.begin(), w.begin() + long(f));
  } else {
    family = Words(parts[0]);
    given = Words(parts.back());
  }
  std::string fam;
  for (const std::string& w : family) {
    const bool braced = WhollyBraced(w);
    const std::string p = Plain(w);
    fam += (fam.empty() ? "" : " ") + (braced || HasCjk(p) ? p : Upper(p));
  }
  std::string ini = Initials(given);
  return ini.empty() ? fam : fam + " " + ini;
}

struct NameList {
  std::vector<std::string> names;
  bool more = false;  // "and others", or more than three
};

NameList Names(const std::string& raw) {
  NameList l;
  for (const std::string& n : SplitTop(raw, true)) {
    if (Lower(n) == "others") {
      l.more = true;
      continue;
    }
    std::string one = OneName(n);
    if (one.empty()) continue;
    if (l.names.size() == 3) {
      l.more = true;
      break;
    }
    l.names.push_back(one);
  }
  return l;
}

std::string Joined(const NameList& l, bool cjk) {
  std::string s;
  for (const std::string& n : l.names) s += (s.empty() ? "" : ", ") + n;
  if (l.more && !s.empty()) s += cjk ? ", 等" : ", et al.";
  return s;
}

// Appends a piece after ". ", without doubling the point of "et al." or of a title's own.
void Piece(std::string& s, const std::string& piece) {
  if (piece.empty()) return;
  if (!s.empty()) {
    char last = s.back();
    s += (last == '.' || last == '?' || last == '!') ? " " : ". ";
  }
  s += piece;
}

std::string Pages(const std::string& raw) {
  std::string p = Plain(raw), out;
  for (size_t i = 0; i < p.size();) {
    size_t b = i;
    uint32_t cp = convkit::NextCodePoint(p, i);
    if (cp == 0x2013 || cp == 0x2014) out += '-';
    else if (cp != ' ') out += p.substr(b, i - b);
  }
  return out;
}

bool IsRange(const std::string& pages) { return pages.find('-') != std::string::npos; }

std::string Edition(const std::string& raw, bool cjk) {
  std::string ed = Plain(raw);
  if (ed.empty() || ed == "1") return "";
  bool digits = true;
  for (char c : ed) digits = digits && std::isdigit((unsigned char)c);
  if (!digits) return ed;
  if (cjk) return ed + "版";
  int n = std::atoi(ed.c_str());
  const char* suffix = (n % 100 >= 11 && n % 100 <= 13) ? "th" : n % 10 == 1 ? "st" : n % 10 == 2 ? "nd" : n % 10 == 3 ? "rd" : "th";
  return ed + suffix + " ed.";
}

// "place: publisher, year" with whatever of it is there.
std::string Publication(const std::string& place, const std::string& publisher, const std::string& year) {
  std::string s = place;
  if (!publisher.empty()) s += (s.empty() ? "" : ": ") + publisher;
  if (!year.empty()) s += (s.empty() ? "" : ", ") + year;
  return s;
}

// A URL as written: only braces and escapes go.
std::string UrlText(const std::string& raw) {
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '{' || c == '}' || Blank(c)) continue;
    if (c == '\\' && i + 1 < raw.size() && raw[i + 1] != 0 && std::strchr("_%&#~$", raw[i + 1]) != nullptr) continue;
    out += c;
  }
  return out;
}

}  // namespace

std::string CiteYear(const Entry& e) {
  std::string y = Plain(e.Field("year"));
  if (y.empty()) y = Plain(e.Field("date")).substr(0, 4);
  return y;
}

std::string CiteAuthor(const Entry& e) {
  std::string raw = e.Field("author");
  if (raw.empty()) raw = e.Field("editor");
  std::vector<std::string> all = SplitTop(raw, true);
  if (raw.empty() || all.empty()) return "";
  std::vector<std::string> parts = SplitTop(all[0], false);
  std::vector<std::string> w = Words(parts[0]);
  std::string fam = parts.size() > 1 ? Plain(parts[0]) : (w.empty() ? "" : Plain(w.back()));
  if (fam.size() > 120) fam.resize(120);
  const bool cjk = HasCjk(fam);
  if (all.size() > 1) fam += cjk ? "等" : " et al.";
  return fam;
}

std::string Format(const Entry& e) {
  const std::string t = e.type;
  const std::string title = Plain(e.Field("title"));
  std::string authorRaw = e.Field("author");
  const bool cjk = HasCjk(title) || HasCjk(Plain(authorRaw));
  if (authorRaw.empty() && t != "incollection" && t != "inproceedings" && t != "conference") authorRaw = e.Field("editor");
  const std::string authors = Joined(Names(authorRaw), cjk);
  const std::string year = CiteYear(e);
  const std::string place = Plain(e.Field("address").empty() ? e.Field("location") : e.Field("address"));
  std::string publisher = Plain(e.Field("publisher"));
  if (publisher.empty()) publisher = Plain(e.Field("organization"));
  if (publisher.empty()) publisher = Plain(e.Field("institution"));
  if (publisher.empty()) publisher = Plain(e.Field("school"));
  const std::string pages = Pages(e.Field("pages"));
  const std::string journal = Plain(e.Field("journal").empty() ? e.Field("journaltitle") : e.Field("journal"));
  const std::string volume = Plain(e.Field("volume")), number = Plain(e.Field("number"));
  const std::string date = Plain(e.Field("date"));

  std::string code = "Z";
  if (t == "article") code = "J";
  else if (t == "periodical") code = "J";
  else if (t == "book" || t == "inbook" || t == "booklet" || t == "incollection" || t == "manual" || t == "collection")
    code = "M";
  else if (t == "inproceedings" || t == "conference" || t == "proceedings") code = "C";
  else if (t == "mastersthesis" || t == "phdthesis" || t == "thesis") code = "D";
  else if (t == "techreport" || t == "report") code = "R";
  else if (t == "standard") code = "S";
  else if (t == "patent") code = "P";
  else if (t == "newspaper") code = "N";
  else if (t == "online" || t == "www" || t == "electronic" || t == "webpage") code = "EB/OL";
  else if (t == "software") code = "CP";
  else if (t == "dataset") code = "DS";
  if (code == "CP" && !e.Field("medium").empty()) code += "/" + Plain(e.Field("medium"));

  std::string s;
  Piece(s, authors);
  std::string head = title;
  if (t == "patent") {
    std::string reg = place;
    if (!number.empty()) reg += (reg.empty() ? "" : ", ") + number;
    if (!reg.empty()) head += ": " + reg;
  }
  Piece(s, head + "[" + code + "]");

  const std::string volNum = volume + (number.empty() ? "" : "(" + number + ")");
  if (t == "article") {
    std::string j = journal;
    if (!year.empty()) j += (j.empty() ? "" : ", ") + year;
    if (!volNum.empty()) j += (j.empty() ? "" : ", ") + volNum;
    if (!pages.empty()) j += ": " + pages;
    Piece(s, j);
  } else if (t == "periodical") {
    std::string j = year;
    if (!volNum.empty()) j += (j.empty() ? "" : ", ") + volNum;
    Piece(s, j);
    Piece(s, Publication(place, publisher, ""));
  } else if (code == "C" || t == "incollection") {
    std::string editors = Joined(Names(e.Field("editor")), cjk);
    std::string book = Plain(e.Field("booktitle"));
    if (!editors.empty()) {
      s += "//" + editors;
      Piece(s, book);
    } else if (!book.empty()) {
      s += "//" + book;
    }
    std::string pub = Publication(place, publisher, year);
    if (IsRange(pages)) pub += ": " + pages;
    Piece(s, pub);
  } else if (code == "M" || code.compare(0, 2, "CP") == 0) {
    Piece(s, Edition(e.Field("edition"), cjk));
    std::string tr = Plain(e.Field("translator"));
    if (!tr.empty()) Piece(s, tr + (cjk ? ", 译" : ", trans"));
    std::string pub = Publication(place, publisher, year);
    if (IsRange(pages)) pub += ": " + pages;
    Piece(s, pub);
  } else if (t == "patent") {
    Piece(s, date.empty() ? year : date);
  } else if (t == "newspaper") {
    std::string n = journal;
    std::string when = date.empty() ? year : date;
    if (!when.empty()) n += (n.empty() ? "" : ", ") + when;
    if (!number.empty()) n += "(" + number + ")";
    Piece(s, n);
  } else if (code == "EB/OL") {
    std::string when = date.empty() ? "" : "(" + date + ")";
    std::string seen = Plain(e.Field("urldate"));
    if (!seen.empty()) when += "[" + seen + "]";
    std::string pub = Publication(place, publisher, "");
    Piece(s, pub);
    Piece(s, when.empty() ? year : when);
    Piece(s, UrlText(e.Field("url")));
  } else {
    std::string how = Plain(e.Field("howpublished"));
    Piece(s, how);
    Piece(s, Publication(place, publisher, year));
  }
  if (!s.empty() && s.back() != '.') s += '.';
  // Ranges and compounds take the hyphen in the list, whatever dash the database wrote.
  for (size_t k; (k = s.find("\xe2\x80\x93")) != std::string::npos;) s.replace(k, 3, "-");
  return s;
}

}  // namespace bib
