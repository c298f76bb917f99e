/*
 * Maps a handle to a sorted run of target ids held in two flat arrays: the data holds all runs one
 * after another, and the index holds the first and last data position for each handle. AddPair
 * only collects pairs; they become visible to lookups when Build sorts them into the arrays. Load
 * fills the same arrays from a file and Save writes them. GetIDs returns a pointer into the data,
 * so a later Build or Load invalidates it.
 */
#include "foundation/IDMaps.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "foundation/FileBounds.h"
#include "foundation/LastError.h"
#include "foundation/WordList.h"

CIDMaps::CIDMaps() = default;
CIDMaps::~CIDMaps() = default;

int CIDMaps::Reset() {
  if (m_vPairs.capacity() == 0) m_vPairs.reserve(10240);
  // Keeps the capacity for the next batch. The built arrays stay until Build, but the zero index
  // size already makes GetIDs find nothing.
  m_vPairs.clear();
  m_nIndexSize = 0;
  return 1;
}

void CIDMaps::AddPair(int nSource, int nTarget) {
  // the index size (source + 1) must fit its int32 field
  if (nSource < 0 || nSource == INT32_MAX || nTarget < -1) return;
  if (m_vPairs.size() == m_vPairs.capacity())
    m_vPairs.reserve(m_vPairs.capacity() + std::max<size_t>(10000, m_vPairs.capacity() / 2));
  m_vPairs.push_back(Pair{nTarget, nSource});
  // The index needs one slot per handle from 0 up to the largest source, including handles without
  // pairs.
  if (nSource + 1 > m_nIndexSize) m_nIndexSize = nSource + 1;
}

void CIDMaps::Build() {
  // Sorting by source and then target makes each source one block and puts repeated pairs side by
  // side, which the single pass below relies on.
  std::sort(m_vPairs.begin(), m_vPairs.end(), [](const Pair& a, const Pair& b) {
    return a.nSource != b.nSource ? a.nSource < b.nSource : a.nTarget < b.nTarget;
  });
  // Counts the collected pairs, repeats included; slots freed by dropped repeats stay -1 at the
  // end. The pairs 2-7, 0-5, 2-7, 2-3 give the data 5, 3, 7, -1 and the index entries (0,0),
  // (-1,-1), (1,2).
  m_nDataSize = static_cast<int32_t>(m_vPairs.size());
  m_vData.assign(static_cast<size_t>(m_nDataSize), -1);
  m_vIndex.assign(static_cast<size_t>(m_nIndexSize) * 2, -1);
  int32_t nNext = 0;
  size_t i = 0;
  while (i < m_vPairs.size()) {
    const int32_t nSource = m_vPairs[i].nSource;
    int32_t* pIdx = &m_vIndex[static_cast<size_t>(nSource) * 2];
    m_vData[static_cast<size_t>(nNext)] = m_vPairs[i].nTarget;
    pIdx[0] = pIdx[1] = nNext++;
    for (++i; i < m_vPairs.size() && m_vPairs[i].nSource == nSource; ++i) {
      // The last stored target belongs to the same source, since the block's first target was
      // written before this loop. Equal targets of different sources are therefore both kept.
      if (m_vPairs[i].nTarget == m_vData[static_cast<size_t>(nNext - 1)]) continue;
      m_vData[static_cast<size_t>(nNext)] = m_vPairs[i].nTarget;
      pIdx[1] = nNext++;
    }
  }
  if (IsProgressOutputOn()) {
    fputs("Build map success!\n", stdout);
    fflush(stdout);
  }
}

const int* CIDMaps::GetIDs(int nHandle, int* pCount) const {
  if (pCount) *pCount = 0;
  // AddPair can raise the index size beyond the index last built; the size test then returns null
  // instead of reading past its end.
  if (nHandle < 0 || nHandle >= m_nIndexSize || m_vIndex.size() < static_cast<size_t>(m_nIndexSize) * 2) return nullptr;
  const int32_t nStart = m_vIndex[static_cast<size_t>(nHandle) * 2];
  const int32_t nEnd = m_vIndex[static_cast<size_t>(nHandle) * 2 + 1];
  if (nStart < 0 || nEnd < nStart) return nullptr;
  if (pCount) *pCount = nEnd - nStart + 1;
  return m_vData.data() + nStart;
}

int CIDMaps::GetMinID(int nHandle) const {
  int nCount = 0;
  const int* p = GetIDs(nHandle, &nCount);
  // The targets are ascending, so the first is the smallest.
  return p ? p[0] : -1;
}

int CIDMaps::ExportPairs(std::vector<std::pair<std::string, std::string>>& vPairs, const CWordList* pSource,
                         const CWordList* pTarget) const {
  for (int h = 0; h < m_nIndexSize; ++h) {
    int nCount = 0;
    const int* p = GetIDs(h, &nCount);
    for (int k = 0; k < nCount; ++k)
      vPairs.emplace_back(pSource ? pSource->GetWord(h) : "", pTarget ? pTarget->GetWord(p[k]) : "");
  }
  return static_cast<int>(vPairs.size());
}

bool CIDMaps::Dump(const char* pszPath, const CWordList* pSource, const CWordList* pTarget,
                   bool /*bNonEmptyOnly: only sources with targets are listed either way*/) const {
  if (!pszPath) return false;
  FILE* fp = fopen(pszPath, "wb");
  if (!fp) return false;
  std::string strOut;
  char szBuf[128];
  snprintf(szBuf, sizeof szBuf, "Data Size=%d,Index Size=%d\n", m_nDataSize, m_nIndexSize);
  strOut += szBuf;
  for (int h = 0; h < m_nIndexSize && static_cast<size_t>(h) * 2 + 1 < m_vIndex.size(); ++h) {
    const int32_t nStart = m_vIndex[static_cast<size_t>(h) * 2];
    const int32_t nEnd = m_vIndex[static_cast<size_t>(h) * 2 + 1];
    if (nStart < 0) continue;
    snprintf(szBuf, sizeof szBuf, "Handle=%d(", h);
    strOut += szBuf;
    // Words are appended straight to the string, not through the fixed buffer, so a long word is
    // not cut.
    strOut += pSource ? pSource->GetWord(h) : "";
    snprintf(szBuf, sizeof szBuf, "),Start=%d\tEnd=%d count=%d\n data=", nStart, nEnd, nEnd - nStart + 1);
    strOut += szBuf;
    for (int32_t k = nStart; k <= nEnd && k < m_nDataSize; ++k) {
      const int32_t t = m_vData[static_cast<size_t>(k)];
      snprintf(szBuf, sizeof szBuf, "%d(", t);
      strOut += szBuf;
      strOut += pTarget ? pTarget->GetWord(t) : "";
      strOut += ") ";
    }
    strOut += "\n";
  }
  const bool bOk = lumarik_file::WriteTextMode(fp, strOut);
  // Closes first, so the file is also closed after a failed write, and an error while flushing
  // counts as a failure.
  return fclose(fp) == 0 && bOk;
}

bool CIDMaps::Load(const char* pszPath) {
  if (!pszPath) return false;
  FILE* fp = fopen(pszPath, "rb");
  if (!fp) return false;
  const int64_t nSize = lumarik_file::FileSize(fp);
  int32_t nHead[2] = {0, 0};
  bool bOk = nSize >= 8 && fread(nHead, 4, 2, fp) == 2;
  const int32_t nData = nHead[0], nIndex = nHead[1];
  // The two counts must explain the file size exactly before anything is allocated from them. With
  // 4 data items and 3 handles that is 8 + 16 + 24 = 48 bytes. The 64-bit arithmetic keeps large
  // counts from overflowing.
  bOk = bOk && nData >= 0 && nIndex >= 0 && 8 + 4 * static_cast<int64_t>(nData) + 8 * static_cast<int64_t>(nIndex) == nSize;
  std::vector<int32_t> vData, vIndex;
  if (bOk) {
    vData.assign(static_cast<size_t>(nData), -1);
    vIndex.assign(static_cast<size_t>(nIndex) * 2, -1);
    bOk = (nData == 0 || fread(vData.data(), 4, vData.size(), fp) == vData.size()) &&
          (nIndex == 0 || fread(vIndex.data(), 4, vIndex.size(), fp) == vIndex.size());
  }
  fclose(fp);
  // Each entry must be either (-1, -1), a handle without targets, or an ascending range inside the
  // data. GetIDs depends on this, as it does not compare positions with the data size.
  for (int32_t h = 0; bOk && h < nIndex; ++h) {
    const int32_t a = vIndex[static_cast<size_t>(h) * 2], b = vIndex[static_cast<size_t>(h) * 2 + 1];
    if (a == -1 && b == -1) continue;
    if (a < 0 || b < a || b >= nData) bOk = false;
  }
  if (!bOk) {
    ReportError(std::string("Fail read file ") + pszPath);
    return false;
  }
  // The members change only after all checks, so a failed Load leaves the current map usable.
  m_vData.swap(vData);
  m_vIndex.swap(vIndex);
  m_nDataSize = nData;
  m_nIndexSize = nIndex;
  return true;
}

bool CIDMaps::Save(const char* pszPath) const {
  if (!pszPath) return false;
  lumarik_file::CReplaceFile file(pszPath);
  FILE* fp = file.Get();
  if (!fp) return false;
  // sizes of what was built or loaded (pairs added since are not part of it)
  const int32_t nData = static_cast<int32_t>(m_vData.size());
  const int32_t nIndex = static_cast<int32_t>(m_vIndex.size() / 2);
  const int32_t nHead[2] = {nData, nIndex};
  bool bOk = fwrite(nHead, 4, 2, fp) == 2;
  bOk = bOk && (nData == 0 || fwrite(m_vData.data(), 4, static_cast<size_t>(nData), fp) == static_cast<size_t>(nData));
  bOk = bOk && (nIndex == 0 || fwrite(m_vIndex.data(), 4, static_cast<size_t>(nIndex) * 2, fp) ==
                                   static_cast<size_t>(nIndex) * 2);
  // Commit is called after a failed write too; it then removes the temporary file and keeps the
  // old map file.
  return file.Commit(bOk);
}
