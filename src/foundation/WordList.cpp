/*
 * Maps handles to texts through an offset table into one block of NUL-terminated strings. Added
 * words go to an entry list first, and building turns that list into the table; filling from
 * records or loading a file sets the table directly. Lookups read only the table and the block.
 * The file holds the entry count, the handle count, one offset per handle plus a spare one, the
 * text size and the block, with the integers in the machine's own byte order.
 */
#include "foundation/WordList.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "foundation/FileBounds.h"
#include "foundation/LastError.h"
#include "foundation/PDAT.h"
#include "foundation/QRVEncript.h"

namespace {
const int kEntryStep = 10000;
const int32_t kTextStep = 1024000;

// A byte order mark in front of a word would become part of the dictionary lookup. The bytes are
// tested in order, so a shorter text is not read past its NUL.
const char* SkipBom(const char* p) {
  if (p && static_cast<unsigned char>(p[0]) == 0xEF && static_cast<unsigned char>(p[1]) == 0xBB &&
      static_cast<unsigned char>(p[2]) == 0xBF)
    return p + 3;
  return p;
}

// Load and Save both make this same call, so the round trip relies on Scramble undoing itself
// under the same key.
bool ScrambleBlock(std::vector<char>& vBlock, int32_t nSize) {
  static const CQRVEncript s_scrambler(kWordListScrambleKey, kWordListScrambleKeyLength);
  return s_scrambler.Scramble(vBlock.data(), nSize);
}
}  // namespace

CWordList::CWordList(bool bScramble, CPDAT* pDict) : m_pDict(pDict), m_bScramble(bScramble) { Reset(); }

CWordList::~CWordList() = default;

// Empties the list for a new build but keeps the memory already reserved. The block needs at least
// one byte, because its first byte is set to NUL below.
void CWordList::Reset() {
  if (m_vEntries.capacity() == 0) m_vEntries.reserve(kEntryStep);
  if (m_vText.empty()) m_vText.assign(static_cast<size_t>(kTextStep), '\0');
  m_vEntries.clear();
  m_vOffsets.clear();
  m_vHasText.clear();
  m_nCount = 0;
  m_nHandleCount = 0;
  m_nTextSize = 0;
  m_vText[0] = '\0';
  m_bBuilt = false;
}

// Returns an offset, not a pointer, since growing the block may move it. In an empty block "ab"
// gets offset 0, the size becomes 3 and the guard lies at index 3, where the next text will start.
int32_t CWordList::AppendText(const char* pszText) {
  const size_t nLen = strlen(pszText);
  // keep one byte beyond the text's NUL as a guard for readers
  while (static_cast<size_t>(m_nTextSize) + nLen + 2 > m_vText.size())
    m_vText.resize(m_vText.size() + std::max<size_t>(kTextStep, m_vText.size() / 2));
  const int32_t nOffset = m_nTextSize;
  memcpy(m_vText.data() + nOffset, pszText, nLen + 1);
  m_nTextSize += static_cast<int32_t>(nLen + 1);
  m_vText[static_cast<size_t>(m_nTextSize)] = '\0';
  return nOffset;
}

int CWordList::AddWord(const char* pszWord) {
  if (!pszWord) return -1;
  pszWord = SkipBom(pszWord);
  // Without a dictionary the handle is -1, so AddEntry only logs the word.
  const int nHandle = m_pDict ? m_pDict->Search(pszWord) : -1;
  AddEntry(pszWord, nHandle);
  return nHandle;
}

void CWordList::AddEntry(const char* pszText, int nHandle) {
  if (!pszText) pszText = "";
  // the handle count (handle + 1) must fit its int32 field
  if (nHandle < 0 || nHandle == INT32_MAX) {
    LogNote(pszText);
    return;
  }
  if (static_cast<size_t>(m_nCount) + 1 >= m_vEntries.capacity())
    m_vEntries.reserve(m_vEntries.capacity() + std::max<size_t>(kEntryStep, m_vEntries.capacity() / 2));
  const int32_t nOffset = AppendText(pszText);
  m_vEntries.push_back(Entry{nHandle, nOffset});
  ++m_nCount;
  // The handle count follows the highest handle, not the number of entries: a single entry with
  // handle 7 makes it 8, and handles 0 to 6 become holes.
  if (nHandle + 1 > m_nHandleCount) m_nHandleCount = nHandle + 1;
}

// A handle that received no text reads as an empty text: it points at the NUL of the first text
// (or at the guard of an empty block), so the stored layout stays the same.
void CWordList::PointHolesAtEmptyText() {
  // With "abc" as the first text the holes get offset 3, the place of its NUL.
  const int32_t nEmpty = m_nTextSize > 0 ? static_cast<int32_t>(strlen(m_vText.data())) : 0;
  for (int32_t h = 0; h < m_nHandleCount; ++h)
    if (!m_vHasText[static_cast<size_t>(h)]) m_vOffsets[static_cast<size_t>(h)] = nEmpty;
}

void CWordList::Build() {
  if (m_bBuilt) return;
  m_vOffsets.assign(static_cast<size_t>(m_nHandleCount) + 1, 0);
  m_vHasText.assign(static_cast<size_t>(m_nHandleCount), 0);
  // Entries are taken in the order added, so the last one for a handle sets its offset; the
  // earlier text stays in the block but is no longer reached.
  for (const Entry& e : m_vEntries) {
    m_vOffsets[static_cast<size_t>(e.nHandle)] = e.nOffset;
    m_vHasText[static_cast<size_t>(e.nHandle)] = 1;
  }
  PointHolesAtEmptyText();
  m_vHasText.clear();
  m_bBuilt = true;
}

const char* CWordList::GetWord(int nHandle) const {
  // Before Build the offset table is empty although handles are already counted; the size test
  // makes such a lookup return an empty text.
  if (nHandle < 0 || nHandle >= m_nHandleCount || static_cast<size_t>(nHandle) >= m_vOffsets.size()) return "";
  return m_vText.data() + m_vOffsets[static_cast<size_t>(nHandle)];
}

// Sets up the table without entries or Build. The word always selects the handle, even when the
// tag is the text stored. Two records of the same word count as two stored texts, and the later
// one is read back.
int CWordList::FillFromRecords(const std::vector<WordTagEntry>& vRecords, CPDAT* pDict, bool bUseTag) {
  if (!pDict) return 0;
  m_pDict = pDict;
  m_vEntries.clear();
  m_nTextSize = 0;
  if (m_vText.empty()) m_vText.assign(static_cast<size_t>(kTextStep), '\0');
  m_vText[0] = '\0';
  m_nHandleCount = pDict->GetCount();
  m_vOffsets.assign(static_cast<size_t>(m_nHandleCount) + 1, 0);
  m_vHasText.assign(static_cast<size_t>(m_nHandleCount), 0);
  int nStored = 0;
  for (const WordTagEntry& r : vRecords) {
    const int h = pDict->Search(r.strWord.c_str());
    if (h < 0 || h >= m_nHandleCount) continue;
    m_vOffsets[static_cast<size_t>(h)] = AppendText((bUseTag ? r.strTag : r.strWord).c_str());
    m_vHasText[static_cast<size_t>(h)] = 1;
    ++nStored;
  }
  PointHolesAtEmptyText();
  m_vHasText.clear();
  m_nCount = nStored;
  m_bBuilt = true;
  return nStored;
}

int CWordList::ExportExcept(const char* pszPath, CPDAT* pDict, const char* pszExceptPath) {
  FILE* fpOut = pszPath ? fopen(pszPath, "wb") : nullptr;
  if (!fpOut) {
    printf("Error open file %s.\n", pszPath ? pszPath : "");
    return 1;
  }
  const int nWords = pDict ? pDict->GetCount() : 0;
  std::vector<uint8_t> vExcept(static_cast<size_t>(nWords > 0 ? nWords : 0), 0);
  FILE* fpExcept = (pszExceptPath && *pszExceptPath && pDict) ? fopen(pszExceptPath, "rb") : nullptr;
  if (fpExcept) {
    char szLine[1024];
    while (fgets(szLine, sizeof szLine, fpExcept)) {
      char* p = szLine;
      while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
      char* q = p;
      while (*q && *q != ' ' && *q != '\t' && *q != '\r' && *q != '\n') ++q;
      *q = '\0';
      // Only a first word that starts with a byte of 0x80 or more and is longer than two bytes can
      // exclude anything; other lines are passed over.
      if (!(static_cast<unsigned char>(p[0]) & 0x80) || q - p <= 2) continue;
      const int h = pDict->Search(p);
      if (h >= 0 && h < nWords) vExcept[static_cast<size_t>(h)] = 1;
    }
    fclose(fpExcept);
  }
  std::string strOut;
  for (int h = 0; h < nWords; ++h) {
    if (vExcept[static_cast<size_t>(h)]) continue;
    // Handles come from pDict but texts from this list, so a handle without a text here gives an
    // empty line.
    strOut += GetWord(h);
    strOut += '\n';
  }
  const bool bOk = lumarik_file::WriteTextMode(fpOut, strOut);
  // A failed write is only logged; the result stays 0.
  if (fclose(fpOut) != 0 || !bOk) LogError(std::string("Error write file ") + pszPath);
  return 0;
}

// Reads into local vectors and swaps them in at the end, so a failed load leaves the list as it
// was.
bool CWordList::Load(const char* pszPath) {
  if (!pszPath) return false;
  FILE* fp = fopen(pszPath, "rb");
  if (!fp) return false;
  const int64_t nSize = lumarik_file::FileSize(fp);
  int32_t nHead[2] = {0, 0};
  bool bOk = nSize >= 12 && fread(nHead, 4, 2, fp) == 2;
  const int32_t nCount = nHead[0], nHandles = nHead[1];
  // Checked before the table is allocated, so a damaged handle count cannot ask for more than the
  // file holds. The 64-bit sum keeps a large count from overflowing.
  bOk = bOk && nCount >= 0 && nHandles >= 0 && 12 + 4 * (static_cast<int64_t>(nHandles) + 1) <= nSize;
  std::vector<int32_t> vOffsets;
  std::vector<char> vText;
  int32_t nText = 0;
  if (bOk) {
    vOffsets.resize(static_cast<size_t>(nHandles) + 1);
    bOk = fread(vOffsets.data(), 4, vOffsets.size(), fp) == vOffsets.size() && fread(&nText, 4, 1, fp) == 1;
    // The sizes must add up exactly: 2 handles and 10 bytes of text need 12 + 12 + 10 = 34 bytes.
    bOk = bOk && nText >= 0 && 12 + 4 * (static_cast<int64_t>(nHandles) + 1) + nText == nSize;
  }
  if (bOk) {
    vText.assign(static_cast<size_t>(nText) + 1, '\0');  // + NUL guard
    bOk = nText == 0 || fread(vText.data(), 1, static_cast<size_t>(nText), fp) == static_cast<size_t>(nText);
  }
  fclose(fp);
  // An offset equal to nText is valid, since it points at the guard and reads as an empty text.
  // The spare last offset is not checked, as it belongs to no handle.
  for (int32_t h = 0; bOk && h < nHandles; ++h)
    if (vOffsets[static_cast<size_t>(h)] < 0 || vOffsets[static_cast<size_t>(h)] > nText) bOk = false;
  if (!bOk) {
    ReportError(std::string("Fail read file ") + pszPath);
    return false;
  }
  // Only the nText bytes from the file are passed, so the guard after them stays NUL.
  if (m_bScramble) ScrambleBlock(vText, nText);
  m_vOffsets.swap(vOffsets);
  m_vText.swap(vText);
  m_nTextSize = nText;
  m_nCount = nCount;
  m_nHandleCount = nHandles;
  m_vEntries.clear();
  m_vHasText.clear();
  m_bBuilt = true;
  return true;
}

bool CWordList::Save(const char* pszPath) {
  if (!pszPath) return false;
  Build();
  lumarik_file::CReplaceFile file(pszPath);
  FILE* fp = file.Get();
  if (!fp) return false;
  const int32_t nHead[2] = {m_nCount, m_nHandleCount};
  bool bOk = fwrite(nHead, 4, 2, fp) == 2;
  std::vector<int32_t> vOffsets(m_vOffsets);
  // Load works out the table length from the handle count, so exactly that many offsets plus the
  // spare one, written as 0, must go out.
  vOffsets.resize(static_cast<size_t>(m_nHandleCount) + 1, 0);
  vOffsets.back() = 0;
  bOk = bOk && fwrite(vOffsets.data(), 4, vOffsets.size(), fp) == vOffsets.size();
  bOk = bOk && fwrite(&m_nTextSize, 4, 1, fp) == 1;
  if (m_nTextSize > 0) {
    // the list in memory stays plain
    std::vector<char> vBlock(m_vText.begin(), m_vText.begin() + m_nTextSize);
    if (m_bScramble) ScrambleBlock(vBlock, m_nTextSize);
    bOk = bOk && fwrite(vBlock.data(), 1, vBlock.size(), fp) == vBlock.size();
  }
  return file.Commit(bOk);
}
