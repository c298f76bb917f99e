// Dictionary-based converter between two encodings or scripts, built from six data files per mode.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "CodeTrans/STLCodeTrans.h"

class CPDAT;
class CWordList;
class CIDMaps;

// Modes and their sides (first side = internal):
// 1 GBKA / UTF-8, 2 GBK / BIG5, 3 GBK / GBKA, 4 simplified (GBK) / traditional (UTF-8), 5 GBK / UTF-8.
enum CodeTranMode {
  CODETRAN_GBKA_UTF8 = 1,
  CODETRAN_GBK_BIG5 = 2,
  CODETRAN_GBK_GBKA = 3,
  CODETRAN_JIANTI_FANTI = 4,
  CODETRAN_GBK_UTF8 = 5,
};

// Read-only once constructed; any number of threads may convert at once.
class CCodeTran {
 public:
  // Loads the six files of the mode from the folder; a mode outside 1 to 5 loads nothing.
  CCodeTran(const std::string& strFolder, int nMode);
  virtual ~CCodeTran();
  CCodeTran(const CCodeTran&) = delete;
  CCodeTran& operator=(const CCodeTran&) = delete;

  // 1 when all six files loaded, else 0.
  int IsLoaded() const { return m_nLoaded; }
  int GetMode() const { return m_nMode; }

  // Second side to first side; returns strOut.c_str(). An empty or null text gives "".
  // Characters without an equivalent become blanks, each run enclosed in "^^" marks; a "^^" of the
  // caller's text is stored as the escape kEscapedMarks and restored by ToExternal.
  const char* ToInternal(const char* pszText, std::string& strOut) const;
  // First side to second side; marked runs lose their marks.
  const char* ToExternal(const char* pszText, std::string& strOut) const;

  // The first-side character that stands for a "^^" of the caller's text (a GBK code that no
  // character has).
  static const char kEscapedMarks[];

 private:
  void Convert(const char* pszText, std::string& strOut, bool bInward) const;
  void ConvertLine(const char* p, const char* pEnd, std::string& strOut, bool bInward) const;
  void Release();

  // When every word of a side's dictionary is one character, the converter also keeps, per
  // direction, a table from character code to result: the same answers as the dictionary walk,
  // one read per character.
  struct CharEntry {
    uint8_t nKind;     // CHAR_ABSENT, CHAR_MAPPED, CHAR_UNMAPPED, CHAR_NO_WORD
    uint8_t nLen;      // bytes of the result text
    char szText[6];
  };
  enum { CHAR_ABSENT = 0, CHAR_MAPPED = 1, CHAR_UNMAPPED = 2, CHAR_NO_WORD = 3 };
  bool BuildCharTable(const CPDAT* pDict, const CWordList* pSourceWords, const CIDMaps* pMap,
                      const CWordList* pTargetWords, bool bUtf8, std::vector<CharEntry>& vTable);
  void ConvertLineByTable(const char* p, const char* pEnd, std::string& strOut, bool bInward) const;

  CPDAT* m_pFirstDict = nullptr;
  CWordList* m_pFirstWords = nullptr;
  CPDAT* m_pSecondDict = nullptr;
  CWordList* m_pSecondWords = nullptr;
  CIDMaps* m_pSecondToFirst = nullptr;
  CIDMaps* m_pFirstToSecond = nullptr;
  int m_nMode = 0;
  int m_nLoaded = 0;
  std::vector<CharEntry> m_vInward;   // empty when the dictionary walk is needed
  std::vector<CharEntry> m_vOutward;
};
