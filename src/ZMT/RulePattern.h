// A regular expression of a rule's argument value, compiled once with PCRE2 and
// matched against a whole text with match and depth limits.
#pragma once
#include <memory>
#include <string>

struct pcre2_real_code_8;

class CRulePattern {
 public:
  // A null pattern with the reason in strError when the text does not compile.
  static std::shared_ptr<CRulePattern> Compile(const std::string& strPattern, std::string& strError);
  ~CRulePattern();
  CRulePattern(const CRulePattern&) = delete;
  CRulePattern& operator=(const CRulePattern&) = delete;

  // 1 when the whole text matches, 0 when it does not, -1 when a limit was reached or matching failed.
  // Safe to call from several threads at once.
  int MatchWhole(const std::string& strText) const;
  const std::string& GetText() const { return m_strText; }

 private:
  CRulePattern() = default;
  pcre2_real_code_8* m_pCode = nullptr;
  std::string m_strText;
};
