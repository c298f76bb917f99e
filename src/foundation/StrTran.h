// String translation table (side-1 words -> side-2 words by forward maximum matching) and the
// position records that map a converted text back to its source.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "foundation/PDAT.h"

class CWordList;
class CIDMaps;

// One output piece: where it lies in the output (target) and where it came from (source).
struct SpanPair {
  WordMatch target;
  WordMatch source;
};

// Built (Build) or loaded (Load), then only read; any number of threads may translate at once.
class CStrTran {
 public:
  // strFolder ends with a path separator or with a file-name prefix: the file names follow it directly.
  CStrTran(const std::string& strFolder, const std::string& strSide1, const std::string& strSide2,
           const std::string& strExtra = std::string());
  virtual ~CStrTran();
  CStrTran(const CStrTran&) = delete;
  CStrTran& operator=(const CStrTran&) = delete;

  bool Load();
  // Writes the five files under the table's own folder text.
  bool Save() const;
  // Writes the five files under another folder text (a staging prefix); false on the first failure.
  bool SaveTo(const std::string& strFolder) const;
  // The file names of the table under a folder text, in save order.
  std::vector<std::string> FilePaths(const std::string& strFolder) const;
  // Builds the table from the pairs (and saves it when bSave); the number of pairs.
  int Build(const std::vector<std::pair<std::string, std::string>>& vPairs, bool bSave = true);

  // The translated text, or null when the text is empty or nothing was translated (strOut empty then).
  const char* TranslateText(const char* pszText, std::string& strOut, std::vector<SpanPair>& vSpans) const;
  // The side-2 word of the handle's smallest side-2 handle; "" when it has none.
  std::string TranslateWord(int nSide1Handle) const;
  int ExportPairs(std::vector<std::pair<std::string, std::string>>& vPairs) const;
  void Free();

  bool IsLoaded() const { return m_pSide1 != nullptr && m_pMap != nullptr; }
  const CPDAT* Side1Dict() const { return m_pSide1; }
  const CWordList* Side1Words() const { return m_pSide1Words; }

 private:
  bool Translate(const char* pszText, std::string& strOut, std::vector<SpanPair>& vSpans) const;

  std::string m_strFolder, m_strSide1, m_strSide2, m_strExtra;
  CPDAT* m_pSide1 = nullptr;
  CPDAT* m_pSide2 = nullptr;
  CWordList* m_pSide1Words = nullptr;
  CWordList* m_pSide2Words = nullptr;
  CIDMaps* m_pMap = nullptr;
};

// Whether the word occurs as a whole word at its first occurrence in the text, ignoring the text's case.
bool ContainsWholeWord(const char* pszText, const char* pszWord);

// Appends a span record (target offset and length; source offset and length).
void AddSpan(std::vector<SpanPair>& vSpans, int nTargetOffset, int nTargetLength, int nSourceOffset,
             int nSourceLength);
