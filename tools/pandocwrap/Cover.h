// What a thesis class prints on its cover and under its abstracts from the values the document
// gives it ("\thusetup{author = {张三}, keywords = {a, b}}", "\supervisor{李四}"). pandoc knows no
// such class and drops them; the wrapper writes them back as the lines a reader sees.
#pragma once

#include <string>
#include <vector>

namespace cover {

class Info {
 public:
  // A command whose argument is a key list read here ("\thusetup", "\sjtusetup", "\BITSetup").
  static bool SetupCommand(const std::string& name);
  // A one-argument command read here: cover commands ("\author") and keyword commands ("\keywords").
  static bool ValueCommand(const std::string& name);

  // The key list of a setup command; a later key replaces an earlier one, as in the classes.
  void SetKeys(const std::string& list);
  // The argument of a value command. Cover commands count only before the document body: a
  // \title in the body names an appendix or a translation.
  void SetCommand(const std::string& name, const std::string& arg, bool preamble);

  // "论文题目：…", "作者姓名：…", "专业：…", "指导教师：…" for the values given, as plain text; a
  // line is left out when `tex` from `from` on (the body) already writes its label with a value.
  std::vector<std::string> CoverLines(const std::string& tex, size_t from) const;
  // "关键词：a；b" or "Keywords: a; b"; "" when there are none.
  std::string KeywordLine(bool english) const;

 private:
  enum Field { kTitle, kTitleEn, kAuthor, kAuthorEn, kSupervisor, kSupervisorEn, kMajor, kMajorEn, kMajorField,
               kCategory, kKeywords, kKeywordsEn, kFields };
  void SetKeys(const std::string& list, int depth);
  std::string Value(Field f) const;
  std::vector<std::string> Keywords(bool english) const;

  // Raw TeX per field: from setup keys, and from commands (the keys win).
  std::string m_key[kFields], m_cmd[kFields];
};

// Whether `tex` (the end of an abstract) already holds a keyword label with a colon after it.
bool HasKeywordLabel(const std::string& tex, bool english);

}  // namespace cover
