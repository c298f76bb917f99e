/*
 * Finds the provinces and prefecture cities that place names belong to by climbing from each name
 * through its parents. Four tables share one numbering of places: the dictionary turns a name into
 * an id, the level table says which list the id belongs in, the parent map gives the next id, and
 * the word list turns collected ids back into names. Loading keeps all four tables or none, and
 * extraction relies on that. The tables are file-level state used without a lock, so loading or
 * freeing them must not overlap an extraction.
 */
#include "foundation/CountryDetect.h"

#include <cstdint>
#include <cstdio>
#include <memory>

#include "foundation/FileBounds.h"
#include "foundation/IDMaps.h"
#include "foundation/LastError.h"
#include "foundation/PDAT.h"
#include "foundation/TextUtil.h"
#include "foundation/WordList.h"

namespace {

// "location.ung" has the layout of the engine's frequency files: word count N, size S, total T, then
// S + 1 values; here the value of a place id is its level.
class CLevelTable {
 public:
  // Reads into a local vector and swaps it in only after every check has passed, so a failed load
  // leaves the object unchanged.
  bool Load(const std::string& strPath) {
    FILE* fp = fopen(strPath.c_str(), "rb");
    if (fp == nullptr) return false;
    const int64_t nSize = lumarik_file::FileSize(fp);
    int32_t nHead[3] = {0, 0, 0};
    bool bOk = nSize >= 16 && fread(nHead, 4, 3, fp) == 3;
    // The file length must match the header exactly: S = 3 needs 12 + 4 * 4 = 28 bytes. The 64-bit
    // arithmetic keeps a huge S from overflowing, and the match bounds the allocation below by the
    // real file size.
    bOk = bOk && nHead[0] > 0 && nHead[1] >= 0 && 12 + 4 * (static_cast<int64_t>(nHead[1]) + 1) == nSize;
    std::vector<int32_t> v;
    if (bOk) {
      v.resize(static_cast<size_t>(nHead[1]) + 1);
      bOk = fread(v.data(), 4, v.size(), fp) == v.size();
    }
    fclose(fp);
    if (!bOk) return false;
    m_vLevel.swap(v);
    m_nSize = nHead[1];
    return true;
  }
  // An id outside the table has level 0, which puts it in neither result list.
  int GetLevel(int nId) const { return nId >= 0 && nId < m_nSize ? m_vLevel[static_cast<size_t>(nId)] : 0; }
  int GetSize() const { return m_nSize; }

 private:
  std::vector<int32_t> m_vLevel;
  int32_t m_nSize = 0;
};

// Between calls these four are either all set or all null. The level table is loaded last, which
// lets CountryDetect_IsLoaded test it alone.
std::unique_ptr<CPDAT> s_pLocationDict;
std::unique_ptr<CWordList> g_pLocationWordList;
std::unique_ptr<CIDMaps> s_pLocationMap;
std::unique_ptr<CLevelTable> s_pLocationLevel;

void FreeAll() {
  s_pLocationDict.reset();
  g_pLocationWordList.reset();
  s_pLocationMap.reset();
  s_pLocationLevel.reset();
}

void CannotOpen(const std::string& strPath) {
  LogError("Cannot open file ");
  LogError(strPath);
}

// Every id of the word list, the parent map and the level table must be a place of the dictionary.
bool FilesAgree(const std::string& strPath) {
  // Needs all four tables loaded. The word list must match the dictionary exactly, the level table
  // may be longer and the parent map shorter. Negative parent values pass, since the walk skips
  // them.
  const int nPlaces = s_pLocationDict->GetCount();
  bool bOk = g_pLocationWordList->GetHandleCount() == nPlaces && s_pLocationLevel->GetSize() >= nPlaces &&
             s_pLocationMap->GetIndexSize() <= nPlaces;
  for (int32_t t : s_pLocationMap->GetData())
    if (t >= nPlaces) bOk = false;
  if (!bOk) ReportError("Place-name files do not agree in " + strPath);
  return bOk;
}

}  // namespace

// The old tables are freed before anything is read, so a failed reload leaves no hierarchy, not
// the previous one. Each step runs only if those before it succeeded.
bool CountryDetect_Init(const char* pszFolder) {
  FreeAll();
  const std::string strData = JoinPath(pszFolder ? pszFolder : "", "Data");
  const std::string strPdat = JoinPath(strData, "location.pdat");
  const std::string strWords = JoinPath(strData, "location.wordlist");
  const std::string strMap = JoinPath(strData, "location.map");
  const std::string strLevel = JoinPath(strData, "location.ung");
  bool bOk = true;
  s_pLocationDict.reset(new CPDAT(PDAT_MODE_GBK));
  if (!s_pLocationDict->Load(strPdat.c_str())) {
    CannotOpen(strPdat);
    bOk = false;
  }
  if (bOk) {
    g_pLocationWordList.reset(new CWordList(false, nullptr));
    if (!g_pLocationWordList->Load(strWords.c_str())) {
      CannotOpen(strWords);
      bOk = false;
    }
  }
  if (bOk) {
    s_pLocationMap.reset(new CIDMaps);
    if (!s_pLocationMap->Load(strMap.c_str())) {
      CannotOpen(strMap);
      bOk = false;
    }
  }
  if (bOk) {
    s_pLocationLevel.reset(new CLevelTable);
    if (!s_pLocationLevel->Load(strLevel)) {
      CannotOpen(strLevel);
      bOk = false;
    }
  }
  if (bOk) bOk = FilesAgree(strData);
  if (!bOk) FreeAll();
  return bOk;
}

void CountryDetect_Exit() { FreeAll(); }

bool CountryDetect_IsLoaded() { return s_pLocationLevel != nullptr; }

bool CountryDetect_Extract(const char* pszText, std::vector<std::string>& vLevel1,
                           std::vector<std::string>& vLevel2) {
  vLevel1.clear();
  vLevel2.clear();
  if (pszText == nullptr || *pszText == '\0' || !CountryDetect_IsLoaded()) return true;
  const int nPlaces = s_pLocationDict->GetCount();
  std::vector<int> vIds1, vIds2;
  // One flag per place marks the current walk. vVisited remembers which flags were set, so
  // resetting them costs the length of the last walk and not the whole table.
  std::vector<char> vSeen(static_cast<size_t>(nPlaces), 0);
  std::vector<int> vVisited;
  const std::string strText = pszText;
  size_t nPos = 0;
  while (nPos <= strText.size()) {
    size_t nEnd = strText.find('#', nPos);
    if (nEnd == std::string::npos) nEnd = strText.size();
    const std::string strPiece = strText.substr(nPos, nEnd - nPos);
    // Stepping past the separator also ends the loop: after the last piece nPos is size + 1. A
    // trailing "#" yields one empty piece, which is skipped.
    nPos = nEnd + 1;
    if (strPiece.empty()) continue;
    int nId = s_pLocationDict->Search(strPiece.c_str());
    // A cycle in the parent table ends the walk at the first place met again.
    for (int v : vVisited) vSeen[static_cast<size_t>(v)] = 0;
    vVisited.clear();
    while (nId >= 0 && nId < nPlaces && !vSeen[static_cast<size_t>(nId)]) {
      vSeen[static_cast<size_t>(nId)] = 1;
      vVisited.push_back(nId);
      const int nLevel = s_pLocationLevel->GetLevel(nId);
      // Places of other levels are not recorded, but the walk still continues through them to
      // their parents.
      std::vector<int>* pList = nLevel == 1 ? &vIds1 : nLevel == 2 ? &vIds2 : nullptr;
      if (pList != nullptr && !ContainsInt(nId, *pList)) pList->push_back(nId);
      int nCount = 0;
      const int* pParents = s_pLocationMap->GetIDs(nId, &nCount);
      int nNext = -1;
      // Takes the last listed parent that is neither negative nor the place itself: for {5, 9, -1}
      // the next place is 9. With no such parent nNext stays -1 and the walk ends.
      for (int k = nCount - 1; pParents != nullptr && k >= 0; --k) {
        if (pParents[k] >= 0 && pParents[k] != nId) {
          nNext = pParents[k];
          break;
        }
      }
      nId = nNext;
    }
  }
  // Duplicates were removed by id, so two different places sharing a name would both appear.
  for (int nId : vIds1) vLevel1.emplace_back(g_pLocationWordList->GetWord(nId));
  for (int nId : vIds2) vLevel2.emplace_back(g_pLocationWordList->GetWord(nId));
  return true;
}
