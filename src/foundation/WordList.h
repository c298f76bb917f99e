// Word list: handle -> word text, the reverse of a CPDAT; file ".wordlist".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/WordTagEntry.h"

class CPDAT;

// Built (Reset, AddWord/AddEntry ..., Build, Save; or FillFromRecords, Save) or loaded (Load, GetWord).
// A loaded list is only read and may be shared by threads without a lock.
class CWordList {
 public:
  // bScramble: the text block is stored scrambled with the word-list key (the owner knows which
  // of its lists are). pDict numbers the words of AddWord; it stays the caller's.
  explicit CWordList(bool bScramble = false, CPDAT* pDict = nullptr);
  virtual ~CWordList();
  CWordList(const CWordList&) = delete;
  CWordList& operator=(const CWordList&) = delete;

  void Reset();
  void SetDict(CPDAT* pDict) { m_pDict = pDict; }
  // Adds the word under the handle that the numbering dictionary's Search gives it; that handle.
  int AddWord(const char* pszWord);
  // A negative handle only writes the text to the information log.
  void AddEntry(const char* pszText, int nHandle);
  // Fills the offset table from the entries (a later entry of a handle wins); once only.
  void Build();
  // The handle's text; an empty text for a handle out of range or one that received no text.
  const char* GetWord(int nHandle) const;
  // Replaces the texts: the record's word (or tag) under every handle that pDict finds.
  // Returns the number of texts stored.
  int FillFromRecords(const std::vector<WordTagEntry>& vRecords, CPDAT* pDict, bool bUseTag);
  // Writes the text of every handle of pDict, one a line, except the listed words. 0, or 1 when
  // the output cannot be created.
  int ExportExcept(const char* pszPath, CPDAT* pDict, const char* pszExceptPath);
  bool Load(const char* pszPath);
  bool Save(const char* pszPath);

  int GetCount() const { return m_nCount; }
  int GetHandleCount() const { return m_nHandleCount; }
  bool IsScrambled() const { return m_bScramble; }
  bool IsBuilt() const { return m_bBuilt; }

 private:
  struct Entry {
    int32_t nHandle;
    int32_t nOffset;
  };
  int32_t AppendText(const char* pszText);
  void PointHolesAtEmptyText();

  int32_t m_nCount = 0;
  int32_t m_nHandleCount = 0;
  std::vector<int32_t> m_vOffsets;  // handle count + 1 entries once built or loaded
  std::vector<char> m_vText;        // the text block, always followed by a NUL guard
  int32_t m_nTextSize = 0;
  std::vector<Entry> m_vEntries;
  std::vector<uint8_t> m_vHasText;  // per handle, while building
  CPDAT* m_pDict = nullptr;
  bool m_bScramble = false;
  bool m_bBuilt = false;
};
