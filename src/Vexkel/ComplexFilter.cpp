#include "Vexkel/ComplexFilter.h"

#include <algorithm>
#include <cstring>

#include "foundation/FileBounds.h"
#include "foundation/LastError.h"
#include "foundation/PDAT.h"
#include "foundation/WordList.h"

namespace {

// Words of one segment, split at ';', '{', '}' and blanks.
void SplitWords(const std::string& strSegment, std::vector<std::string>& vOut) {
  std::string strWord;
  for (char c : strSegment) {
    if (c == ';' || c == '{' || c == '}' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (!strWord.empty()) vOut.push_back(strWord);
      strWord.clear();
    } else {
      strWord += c;
    }
  }
  if (!strWord.empty()) vOut.push_back(strWord);
}

bool ReadI32(FILE* fp, int32_t& n) { return fread(&n, 4, 1, fp) == 1; }
bool WriteI32(FILE* fp, int32_t n) { return fwrite(&n, 4, 1, fp) == 1; }
bool ValidRange(const IntRange& r, int nCount) {
  return r.nStart >= 0 && r.nEnd >= r.nStart && r.nEnd <= nCount;
}

}  // namespace

CComplexFilter::CComplexFilter(const std::string& strPrefix) : m_strPath(strPrefix + "ComplexFilter.dat") {
  m_ids.Init();
  m_texts.Init();
}

CComplexFilter::~CComplexFilter() { Free(); }

void CComplexFilter::Free() {
  m_vWords.clear();
  m_vRuleTexts.clear();
  m_vRules.clear();
  m_vIndex.clear();
  m_ids.Free();
  m_texts.Free();
}

bool CComplexFilter::AddRule(const std::string& strText, const std::string& strClass, int nWeight) {
  if (strText.find('+') == std::string::npos) return false;
  for (const ComplexRuleText& r : m_vRuleTexts)
    if (r.strText == strText) return true;
  ComplexRuleText rule;
  rule.strText = strText;
  rule.strClass = strClass;
  rule.nWeight = nWeight;
  char cKind = '+';
  size_t nStart = 0;
  for (size_t i = 0; i <= strText.size(); ++i) {
    if (i < strText.size() && strText[i] != '+' && strText[i] != '-') continue;
    std::vector<std::string> vWords;
    SplitWords(strText.substr(nStart, i - nStart), vWords);
    m_vWords.insert(m_vWords.end(), vWords.begin(), vWords.end());
    if (cKind == '+') {
      if (!vWords.empty()) rule.vGroups.push_back(vWords);
    } else {
      rule.vExclusions.insert(rule.vExclusions.end(), vWords.begin(), vWords.end());
    }
    if (i < strText.size()) cKind = strText[i];
    nStart = i + 1;
  }
  m_vRuleTexts.push_back(rule);
  return true;
}

bool CComplexFilter::Build(const CPDAT* pKeyDict, const CPDAT* pClassDict) {
  m_vRules.clear();
  m_ids.Free();
  m_ids.Init();
  m_texts.Free();
  m_texts.Init();
  const int nHandles = pKeyDict ? pKeyDict->GetCount() : 0;
  std::vector<std::vector<int>> vLists(static_cast<size_t>(std::max(nHandles, 0)));
  for (size_t i = 0; i < m_vRuleTexts.size(); ++i) {
    const ComplexRuleText& t = m_vRuleTexts[i];
    ComplexRule rule;
    rule.nTextOffset = static_cast<int32_t>(m_texts.Add(t.strText.c_str()));
    const int nClass = pClassDict ? pClassDict->Search(t.strClass.c_str()) : -1;
    rule.nClassId = (nClass >= 0 && nClass < 255) ? static_cast<uint8_t>(nClass) : 255;
    rule.nWeight = t.nWeight;
    auto Ids = [&](const std::vector<std::string>& vWords, IntRange& range) {
      std::vector<int> vIds;
      for (const std::string& w : vWords) {
        const int h = pKeyDict ? pKeyDict->Search(w.c_str()) : -1;
        // A word the key dictionary lacks can never be hit.
        if (h < 0) continue;
        vIds.push_back(h);
        if (h < nHandles) vLists[static_cast<size_t>(h)].push_back(static_cast<int>(i));
      }
      std::sort(vIds.begin(), vIds.end());
      m_ids.Append(vIds, range);
    };
    Ids(t.vExclusions, rule.exclusion);
    for (const auto& g : t.vGroups) {
      IntRange r;
      Ids(g, r);
      rule.vGroups.push_back(r);
    }
    m_vRules.push_back(rule);
  }
  m_vIndex.assign(vLists.size(), IntRange());
  for (size_t h = 0; h < vLists.size(); ++h) m_ids.Append(vLists[h], m_vIndex[h]);
  return true;
}

bool CComplexFilter::RuleMatches(const ComplexRule& rule, const std::vector<int>& vHits) const {
  for (const IntRange& g : rule.vGroups)
    if (!m_ids.IntersectsRange(vHits.data(), static_cast<int>(vHits.size()), g)) return false;
  return !m_ids.IntersectsRange(vHits.data(), static_cast<int>(vHits.size()), rule.exclusion);
}

int CComplexFilter::Match(const std::vector<WordMatch>& vHits, const CWordList* pClassWords, std::string& strClasses,
                          std::string& strTexts, int32_t* pMaxWeight) const {
  strClasses.clear();
  strTexts.clear();
  if (pMaxWeight) *pMaxWeight = 0;
  std::vector<int> vHandles;
  for (const WordMatch& m : vHits)
    if (m.nHandle >= 0) vHandles.push_back(m.nHandle);
  std::sort(vHandles.begin(), vHandles.end());
  vHandles.erase(std::unique(vHandles.begin(), vHandles.end()), vHandles.end());
  std::vector<char> vFound(m_vRules.size(), 0);
  int nFound = 0;
  std::vector<int> vRules;
  for (int h : vHandles) {
    if (h >= static_cast<int>(m_vIndex.size())) continue;
    vRules.clear();
    m_ids.CopyRange(m_vIndex[static_cast<size_t>(h)], vRules);
    for (int r : vRules) {
      if (r < 0 || r >= static_cast<int>(m_vRules.size()) || vFound[static_cast<size_t>(r)]) continue;
      const ComplexRule& rule = m_vRules[static_cast<size_t>(r)];
      if (!RuleMatches(rule, vHandles)) continue;
      vFound[static_cast<size_t>(r)] = 1;
      ++nFound;
      strClasses += (pClassWords && rule.nClassId != 255) ? pClassWords->GetWord(rule.nClassId) : "";
      strClasses += "##";
      strTexts += m_texts.Get(rule.nTextOffset);
      strTexts += "##";
      if (pMaxWeight && rule.nWeight > *pMaxWeight) *pMaxWeight = rule.nWeight;
    }
  }
  return nFound;
}

const char* CComplexFilter::RuleText(int nRule) const {
  if (nRule < 0 || nRule >= RuleCount()) return "";
  return m_texts.Get(m_vRules[static_cast<size_t>(nRule)].nTextOffset);
}

int CComplexFilter::ExpandRules(const CWordList* pKeyWords, const CWordList* pClassWords) {
  std::vector<ComplexRuleText> vTexts;
  std::vector<std::string> vWords;
  ExpandRulesTo(pKeyWords, pClassWords, vTexts, &vWords);
  m_vRuleTexts.swap(vTexts);
  m_vWords.swap(vWords);
  return static_cast<int>(m_vRuleTexts.size());
}

int CComplexFilter::ExpandRulesTo(const CWordList* pKeyWords, const CWordList* pClassWords,
                                  std::vector<ComplexRuleText>& vOut, std::vector<std::string>* pWords) const {
  vOut.clear();
  std::vector<int> vIds;
  auto Words = [&](const IntRange& r, std::vector<std::string>& vList) {
    vIds.clear();
    m_ids.CopyRange(r, vIds);
    for (int id : vIds) {
      if (id < 0 || !pKeyWords) continue;
      const char* pszWord = pKeyWords->GetWord(id);
      if (*pszWord == '\0') continue;
      vList.push_back(pszWord);
      if (pWords) pWords->push_back(pszWord);
    }
  };
  for (const ComplexRule& rule : m_vRules) {
    ComplexRuleText t;
    Words(rule.exclusion, t.vExclusions);
    for (const IntRange& g : rule.vGroups) {
      std::vector<std::string> vGroup;
      Words(g, vGroup);
      t.vGroups.push_back(vGroup);
    }
    t.strClass = (pClassWords && rule.nClassId != 255) ? pClassWords->GetWord(rule.nClassId) : "";
    t.nWeight = rule.nWeight;
    t.strText = m_texts.Get(rule.nTextOffset);
    vOut.push_back(t);
  }
  return static_cast<int>(vOut.size());
}

bool CComplexFilter::Save() const { return SaveTo(m_strPath); }

bool CComplexFilter::SaveTo(const std::string& strPath) const {
  lumarik_file::CReplaceFile file(strPath);
  FILE* fp = file.Get();
  if (!fp) {
    ReportError("Failed open file " + strPath);
    return false;
  }
  bool bOk = WriteI32(fp, static_cast<int32_t>(m_vRules.size()));
  for (const ComplexRule& r : m_vRules) {
    bOk = bOk && WriteI32(fp, static_cast<int32_t>(r.vGroups.size()));
    for (const IntRange& g : r.vGroups) bOk = bOk && WriteI32(fp, g.nStart) && WriteI32(fp, g.nEnd);
    bOk = bOk && WriteI32(fp, r.exclusion.nStart) && WriteI32(fp, r.exclusion.nEnd);
    bOk = bOk && fwrite(&r.nClassId, 1, 1, fp) == 1;
    bOk = bOk && WriteI32(fp, r.nWeight) && WriteI32(fp, r.nTextOffset);
  }
  bOk = bOk && WriteI32(fp, static_cast<int32_t>(m_vIndex.size()));
  for (const IntRange& g : m_vIndex) bOk = bOk && WriteI32(fp, g.nStart) && WriteI32(fp, g.nEnd);
  bOk = bOk && m_ids.Write(fp) && m_texts.Write(fp);
  if (!file.Commit(bOk)) {
    ReportError("Fail write file " + strPath);
    return false;
  }
  return true;
}

bool CComplexFilter::Load() {
  FILE* fp = fopen(m_strPath.c_str(), "rb");
  if (!fp) {
    SetLastErrorText("Failed open file " + m_strPath);
    LogNote("Failed open file " + m_strPath);
    return false;
  }
  std::vector<ComplexRule> vRules;
  std::vector<IntRange> vIndex;
  CIntArray ids;
  CStrPool texts;
  ids.Init();
  texts.Init();
  bool bOk = true;
  int32_t nRules = 0;
  // Counts are checked against the bytes left, so a damaged file cannot ask for a huge allocation.
  bOk = ReadI32(fp, nRules) && nRules >= 0 && nRules <= lumarik_file::RemainingBytes(fp) / 21;
  for (int32_t i = 0; bOk && i < nRules; ++i) {
    ComplexRule r;
    int32_t nGroups = 0;
    bOk = ReadI32(fp, nGroups) && nGroups >= 0 && nGroups <= lumarik_file::RemainingBytes(fp) / 8;
    for (int32_t g = 0; bOk && g < nGroups; ++g) {
      IntRange range;
      bOk = ReadI32(fp, range.nStart) && ReadI32(fp, range.nEnd);
      r.vGroups.push_back(range);
    }
    bOk = bOk && ReadI32(fp, r.exclusion.nStart) && ReadI32(fp, r.exclusion.nEnd);
    bOk = bOk && fread(&r.nClassId, 1, 1, fp) == 1;
    bOk = bOk && ReadI32(fp, r.nWeight) && ReadI32(fp, r.nTextOffset);
    vRules.push_back(r);
  }
  int32_t nIndex = 0;
  bOk = bOk && ReadI32(fp, nIndex) && nIndex >= 0 && nIndex <= lumarik_file::RemainingBytes(fp) / 8;
  for (int32_t i = 0; bOk && i < nIndex; ++i) {
    IntRange range;
    bOk = ReadI32(fp, range.nStart) && ReadI32(fp, range.nEnd);
    vIndex.push_back(range);
  }
  bOk = bOk && ids.Read(fp) && texts.Read(fp);
  fclose(fp);
  // Every range must lie in the id pool and every text offset in the text pool.
  for (size_t i = 0; bOk && i < vRules.size(); ++i) {
    const ComplexRule& r = vRules[i];
    bOk = ValidRange(r.exclusion, ids.GetCount()) && r.nTextOffset >= 0 && r.nTextOffset < texts.GetUsed();
    for (const IntRange& g : r.vGroups) bOk = bOk && ValidRange(g, ids.GetCount());
  }
  for (size_t i = 0; bOk && i < vIndex.size(); ++i) bOk = ValidRange(vIndex[i], ids.GetCount());
  if (!bOk) {
    ReportError("Failed reading file " + m_strPath);
    return false;
  }
  Free();
  m_vRules.swap(vRules);
  m_vIndex.swap(vIndex);
  m_ids = ids;
  m_texts = texts;
  return true;
}
