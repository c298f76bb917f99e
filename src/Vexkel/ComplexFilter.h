// Complex filter rules: groups of alternative keywords that must all occur in a text, and
// keywords that must not; compiled against a keyword set and stored as "ComplexFilter.dat".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/IntArray.h"
#include "foundation/StrPool.h"

class CPDAT;
class CWordList;
struct WordMatch;

struct ComplexRuleText {
  std::vector<std::vector<std::string>> vGroups;
  std::vector<std::string> vExclusions;
  std::string strClass;
  std::string strText;
  int32_t nWeight = 0;
};

struct ComplexRule {
  std::vector<IntRange> vGroups;
  IntRange exclusion;
  uint8_t nClassId = 255;
  int32_t nWeight = 0;
  int32_t nTextOffset = 0;
};

// Built by one thread (AddRule ..., Build, Save) or loaded, then only read.
class CComplexFilter {
 public:
  explicit CComplexFilter(const std::string& strPrefix);
  ~CComplexFilter();
  CComplexFilter(const CComplexFilter&) = delete;
  CComplexFilter& operator=(const CComplexFilter&) = delete;

  // False when the text holds no '+'; true otherwise (nothing added for a rule text already held).
  bool AddRule(const std::string& strText, const std::string& strClass, int nWeight);
  bool Build(const CPDAT* pKeyDict, const CPDAT* pClassDict);
  // Rules satisfied by the hit keywords; "class##" and "text##" appended per rule.
  int Match(const std::vector<WordMatch>& vHits, const CWordList* pClassWords, std::string& strClasses,
            std::string& strTexts, int32_t* pMaxWeight) const;
  // Rebuilds the rule texts and the words from the compiled rules.
  int ExpandRules(const CWordList* pKeyWords, const CWordList* pClassWords);
  // The same into vOut (and the words into pWords), leaving the filter unchanged.
  int ExpandRulesTo(const CWordList* pKeyWords, const CWordList* pClassWords, std::vector<ComplexRuleText>& vOut,
                    std::vector<std::string>* pWords = nullptr) const;
  bool Load();
  bool Save() const;
  bool SaveTo(const std::string& strPath) const;
  void Free();

  const std::string& GetPath() const { return m_strPath; }
  const std::vector<std::string>& Words() const { return m_vWords; }
  const std::vector<ComplexRuleText>& RuleTexts() const { return m_vRuleTexts; }
  int RuleCount() const { return static_cast<int>(m_vRules.size()); }
  const char* RuleText(int nRule) const;

 private:
  bool RuleMatches(const ComplexRule& rule, const std::vector<int>& vHits) const;

  std::string m_strPath;
  std::vector<std::string> m_vWords;
  std::vector<ComplexRuleText> m_vRuleTexts;
  std::vector<ComplexRule> m_vRules;
  std::vector<IntRange> m_vIndex;
  CIntArray m_ids;
  CStrPool m_texts;
};
