#include "Cover.h"

#include <cstring>
#include <initializer_list>

#include "Bib.h"
#include "ConvKit.h"
#include "TexText.h"

namespace cover {
namespace {

// A cover value or a keyword longer than this is cut: a line of a cover, not a chapter.
const size_t kMaxValue = 400;
const size_t kMaxKeywords = 32;
// Key lists nested in keys ("info = {title = ...}") are read this deep.
const int kMaxDepth = 3;

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool Letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

using textext::Lower;
using textext::Trim;

// The parts of a list between the commas outside braces ("{a, b}, c": "{a, b}" and "c").
std::vector<std::string> SplitTop(const std::string& s) {
  std::vector<std::string> parts;
  size_t depth = 0, start = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
      continue;
    }
    if (s[i] == '{') ++depth;
    if (s[i] == '}' && depth > 0) --depth;
    if (s[i] == ',' && depth == 0) {
      parts.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  parts.push_back(s.substr(start));
  return parts;
}

// A value wholly in one group loses that group, as a key-value reader takes it.
std::string Ungroup(const std::string& raw) {
  std::string s = Trim(raw);
  if (s.size() < 2 || s[0] != '{' || s.back() != '}') return s;
  size_t depth = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
      continue;
    }
    if (s[i] == '{') ++depth;
    if (s[i] == '}' && --depth == 0) return i + 1 == s.size() ? Trim(s.substr(1, s.size() - 2)) : s;
  }
  return s;
}

// Drops the commands whose argument is no part of the value (a footnote on the author's name).
std::string DropNotes(const std::string& s) {
  static const char* const kNotes[] = {"thanks", "footnote", "label", "inst", "footnotemark", "orcid"};
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] != '\\' || i + 1 >= s.size() || !Letter(s[i + 1])) {
      out += s[i];
      if (s[i] == '\\' && i + 1 < s.size()) out += s[++i];
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < s.size() && Letter(s[j])) ++j;
    const std::string name = s.substr(i + 1, j - i - 1);
    bool note = false;
    for (const char* n : kNotes) note = note || name == n;
    if (!note) {
      out.append(s, i, j - i);
      i = j;
      continue;
    }
    size_t k = j;
    while (k < s.size() && Blank(s[k])) ++k;
    if (k < s.size() && s[k] == '{') {
      size_t depth = 0;
      for (; k < s.size(); ++k) {
        if (s[k] == '\\') {
          ++k;
          continue;
        }
        if (s[k] == '{') ++depth;
        if (s[k] == '}' && --depth == 0) break;
      }
      j = k < s.size() ? k + 1 : s.size();
    }
    i = j;
  }
  return out;
}

std::string Cut(std::string s) {
  if (s.size() > kMaxValue) {
    size_t n = kMaxValue;
    while (n > 0 && ((unsigned char)s[n] & 0xC0) == 0x80) --n;  // not inside a character
    s.resize(n);
  }
  return Trim(s);
}

// TeX as plain text on one line: markup gone, control characters blank, bounded.
std::string Text(const std::string& tex) {
  const std::string p = bib::Plain(DropNotes(tex));
  std::string out;
  for (char c : p) {
    const bool blank = (unsigned char)c < 0x20 || c == 0x7f;
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  return Cut(out);
}

bool HasCjk(const std::string& s) {
  for (size_t i = 0; i < s.size();)
    if (convkit::NextCodePoint(s, i) >= 0x2E80) return true;
  return false;
}

struct Name {
  const char* name;
  int field;
};

// Setup keys (compared in lower case) of the common classes: thuthesis, ustcthesis, sjtuthesis,
// fduthesis, njuthesis, bithesis, hithesis and the older c-/e- prefixed forms.
const Name kKeys[] = {
    {"title", 0},           {"ctitle", 0},          {"title*", 1},         {"etitle", 1},
    {"title-en", 1},        {"titleen", 1},         {"author", 2},         {"cauthor", 2},
    {"author*", 3},         {"eauthor", 3},         {"author-en", 3},      {"authoren", 3},
    {"supervisor", 4},      {"csupervisor", 4},     {"advisor", 4},        {"cadvisor", 4},
    {"supervisor*", 5},     {"esupervisor", 5},     {"supervisor-en", 5},  {"supervisoren", 5},
    {"advisor*", 5},        {"discipline", 6},      {"major", 6},          {"cmajor", 6},
    {"csubject", 6},        {"speciality", 6},      {"specialty", 6},      {"discipline*", 7},
    {"major*", 7},          {"emajor", 7},          {"esubject", 7},       {"major-en", 7},
    {"majoren", 7},         {"professional-field", 8}, {"engineering-field", 8}, {"degree-category", 9},
    {"keywords", 10},       {"ckeywords", 10},      {"keyword", 10},       {"keywords*", 11},
    {"ekeywords", 11},      {"keywords-en", 11},    {"keywordsen", 11},    {"keyword*", 11},
};

// One-argument commands; those below kKeywords are cover commands.
const Name kCommands[] = {
    {"title", 0},      {"ctitle", 0},       {"etitle", 1},          {"entitle", 1},         {"englishtitle", 1},
    {"author", 2},     {"cauthor", 2},      {"eauthor", 3},         {"englishauthor", 3},   {"supervisor", 4},
    {"csupervisor", 4}, {"advisor", 4},     {"cadvisor", 4},        {"esupervisor", 5},     {"eadvisor", 5},
    {"major", 6},      {"cmajor", 6},       {"csubject", 6},        {"discipline", 6},      {"speciality", 6},
    {"specialty", 6},  {"emajor", 7},       {"esubject", 7},        {"keywords", 10},       {"ckeywords", 10},
    {"ekeywords", 11}, {"enkeywords", 11},  {"englishkeywords", 11}, {"keywordsen", 11},    {"keywordsEn", 11},
    {"KEYWORDS", 11},
};

int FindName(const Name* names, size_t n, const std::string& name) {
  for (size_t k = 0; k < n; ++k)
    if (name == names[k].name) return names[k].field;
  return -1;
}

// Whether `tex` writes one of `labels` with a value after it: a colon, or a table cell.
bool Labelled(const std::string& tex, size_t from, const std::vector<const char*>& labels, bool cell) {
  for (const char* label : labels) {
    const size_t n = std::strlen(label);
    for (size_t at = tex.find(label, from); at != std::string::npos; at = tex.find(label, at + 1)) {
      // "指导教师姓名" is no 姓名 label; "the keywords" no Keywords label.
      if (at > from && ((unsigned char)tex[at - 1] >= 0x80 || Letter(tex[at - 1]))) continue;
      size_t k = at + n;
      for (size_t end = k + 64; k < tex.size() && k < end;) {
        if (Blank(tex[k]) || tex[k] == '{' || tex[k] == '}' || tex[k] == '~') {
          ++k;
        } else if (tex[k] == '\\' && k + 1 < tex.size() && Letter(tex[k + 1])) {
          ++k;
          while (k < tex.size() && Letter(tex[k])) ++k;
        } else {
          break;
        }
      }
      if (tex.compare(k, 3, "\xEF\xBC\x9A") == 0 || tex.compare(k, 1, ":") == 0 || (cell && tex.compare(k, 1, "&") == 0))
        return true;
    }
  }
  return false;
}

}  // namespace

bool Info::SetupCommand(const std::string& name) {
  if (name.size() <= 5 || Lower(name.substr(name.size() - 5)) != "setup") return false;
  return name != "hypersetup" && name != "captionsetup" && name != "sisetup";
}

bool Info::ValueCommand(const std::string& name) {
  return FindName(kCommands, sizeof kCommands / sizeof kCommands[0], name) >= 0;
}

void Info::SetKeys(const std::string& list) { SetKeys(list, 0); }

void Info::SetKeys(const std::string& list, int depth) {
  for (const std::string& item : SplitTop(list)) {
    const size_t eq = item.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = Lower(Trim(item.substr(0, eq)));
    if (key.find_first_of("{}\\") != std::string::npos) continue;  // the '=' is inside a value
    const std::string value = Ungroup(item.substr(eq + 1));
    if (key == "info" || key == "information" || key == "cover") {
      if (depth < kMaxDepth) SetKeys(value, depth + 1);
      continue;
    }
    const int f = FindName(kKeys, sizeof kKeys / sizeof kKeys[0], key);
    if (f >= 0) m_key[f] = value;
  }
}

void Info::SetCommand(const std::string& name, const std::string& arg, bool preamble) {
  const int f = FindName(kCommands, sizeof kCommands / sizeof kCommands[0], name);
  if (f < 0 || (f < kKeywords && !preamble)) return;
  m_cmd[f] = arg;
}

std::string Info::Value(Field f) const {
  if (f == kSupervisor || f == kSupervisorEn) {
    // "郑纬民, 教授": the classes put a comma between the name and the title.
    std::string out;
    for (const std::string& part : SplitTop(!Trim(m_key[f]).empty() ? m_key[f] : m_cmd[f])) {
      const std::string t = Text(Ungroup(part));
      if (!t.empty()) out += (out.empty() ? "" : " ") + t;
    }
    return Cut(out);
  }
  const std::string t = Text(m_key[f]);
  return t.empty() ? Text(m_cmd[f]) : t;
}

std::vector<std::string> Info::Keywords(bool english) const {
  auto split = [&](Field f) {
    std::vector<std::string> words;
    const std::string& raw = !Trim(m_key[f]).empty() ? m_key[f] : m_cmd[f];
    for (const std::string& part : SplitTop(raw)) {
      if (words.size() >= kMaxKeywords) break;
      const std::string w = Text(Ungroup(part));
      if (!w.empty()) words.push_back(w);
    }
    return words;
  };
  std::vector<std::string> cn = split(kKeywords), en = split(kKeywordsEn);
  // \keywords{} of a paper written in English: its words belong under the English abstract.
  bool cjk = false;
  for (const std::string& w : cn) cjk = cjk || HasCjk(w);
  if (en.empty() && !cjk) en.swap(cn);
  return english ? en : cn;
}

std::vector<std::string> Info::CoverLines(const std::string& tex, size_t from) const {
  auto first = [&](std::initializer_list<Field> fields) {
    for (Field f : fields) {
      std::string v = Value(f);
      if (!v.empty()) return v;
    }
    return std::string();
  };
  struct Line {
    const char* label;
    std::string value;
    std::vector<const char*> known;  // labels under which the document may write it itself
  } lines[] = {
      {"论文题目", first({kTitle, kTitleEn}), {"论文题目", "题目", "论文题名", "题名"}},
      {"作者姓名", first({kAuthor, kAuthorEn}), {"作者姓名", "学生姓名", "研究生姓名", "姓名", "学位申请人", "申请人"}},
      {"专业", first({kMajor, kMajorField, kCategory, kMajorEn}), {"专业", "学科专业", "专业名称", "所学专业", "学科名称", "专业领域"}},
      {"指导教师", first({kSupervisor, kSupervisorEn}), {"指导教师", "指导老师", "导师", "校内导师"}},
  };
  std::vector<std::string> out;
  for (const Line& l : lines)
    if (!l.value.empty() && !Labelled(tex, from, l.known, true)) out.push_back(std::string(l.label) + "\xEF\xBC\x9A" + l.value);
  return out;
}

std::string Info::KeywordLine(bool english) const {
  const std::vector<std::string> words = Keywords(english);
  if (words.empty()) return "";
  std::string line = english ? "Keywords: " : "关键词\xEF\xBC\x9A";
  for (size_t k = 0; k < words.size(); ++k) line += (k > 0 ? (english ? "; " : "\xEF\xBC\x9B") : "") + words[k];
  return line;
}

bool HasKeywordLabel(const std::string& tex, bool english) {
  static const std::vector<const char*> kCn = {"关键词", "关键字"};
  static const std::vector<const char*> kEn = {"Keywords", "Key words", "KEYWORDS", "Key Words", "KEY WORDS",
                                               "Keyword", "KEYWORD"};
  return Labelled(tex, 0, english ? kEn : kCn, false);
}

}  // namespace cover
