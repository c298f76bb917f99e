// Pinyin converter: GBK text to the concatenated syllables of its Chinese characters, with their
// initials and the position of each syllable in the source.
#pragma once
#include <string>
#include <vector>

#include "foundation/StrTran.h"

class CPDAT;
class CWordList;
class CIDMaps;

// Loaded once, then only read; any number of threads may convert at once.
class CPinyinConv {
 public:
  // The folder (the current folder when empty); the files lie directly in it.
  explicit CPinyinConv(const std::string& strFolder);
  virtual ~CPinyinConv();
  CPinyinConv(const CPinyinConv&) = delete;
  CPinyinConv& operator=(const CPinyinConv&) = delete;

  // 1, or -1 (last error "Fail Open file " and the path).
  int Load();
  // The pinyin text (strPinyin); one record per syllable or letter.
  const char* ToPinyin(const char* pszText, std::string& strPinyin, std::string& strInitials,
                       std::vector<SpanPair>& vSpans) const;
  const char* ToPinyinText(const char* pszText, std::string& strPinyin, std::string& strInitials) const;
  void Free();
  bool IsLoaded() const { return m_pMap != nullptr; }

  // The file names in load order: syllables, their list, characters, their list, the reading map.
  static std::vector<std::string> FileNames();

 private:
  std::string m_strFolder;
  CPDAT* m_pPinyin = nullptr;
  CWordList* m_pPinyinWords = nullptr;
  CPDAT* m_pHanzi = nullptr;
  CWordList* m_pHanziWords = nullptr;
  CIDMaps* m_pMap = nullptr;
};
