#include "Segment/ModelFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "Segment/SegFileIO.h"

using segio::Reader;
using segio::Writer;

// ---------------------------------------------------------------- CCharset

CCharset::CCharset() : m_vClass(65536, 0) {}
CCharset::~CCharset() = default;

bool CCharset::Load(const std::string& strPath) {
  std::vector<char> vBytes;
  if (!segio::ReadWhole(strPath, vBytes)) return false;
  Reader r(vBytes);
  int32_t nHeader;
  std::vector<unsigned char> vClass;
  if (!r.Int(nHeader) || !r.Array(vClass, 65536)) return false;
  m_nHeader = nHeader;
  m_vClass.swap(vClass);
  return true;
}

bool CCharset::Save(const std::string& strPath) const {
  Writer w;
  w.Int(m_nHeader);
  w.Array(m_vClass);
  return w.Save(strPath);
}

int CCharset::GetType(int nCode) const {
  if (nCode < 0 || nCode > 65535) return -1;
  return m_vClass[nCode];
}

void CCharset::SetType(int nCode, unsigned char nClass) {
  if (nCode >= 0 && nCode <= 65535) m_vClass[nCode] = nClass;
}

// ---------------------------------------------------------------- CUnigram

CUnigram::CUnigram(int nSize) {
  if (nSize > 0) {
    m_nSize = nSize;
    m_vFreq.assign((size_t)nSize + 1, 0);
  }
}
CUnigram::~CUnigram() = default;

bool CUnigram::Load(const std::string& strPath) {
  std::vector<char> vBytes;
  if (!segio::ReadWhole(strPath, vBytes)) return false;
  Reader r(vBytes);
  int32_t nWords, nSize, nTotal;
  std::vector<int32_t> vFreq;
  if (!r.Int(nWords) || !r.Int(nSize) || !r.Int(nTotal)) return false;
  if (nWords <= 0 || nSize < 0 || !r.Array(vFreq, (int64_t)nSize + 1)) return false;
  m_nWordCount = nWords;
  m_nSize = nSize;
  m_nTotal = nTotal;
  m_vFreq.swap(vFreq);
  return true;
}

bool CUnigram::Save(const std::string& strPath) const {
  Writer w;
  w.Int(m_nWordCount);
  w.Int(m_nSize);
  w.Int(m_nTotal);
  std::vector<int32_t> vFreq = m_vFreq;
  vFreq.resize((size_t)m_nSize + 1, 0);
  w.Array(vFreq);
  return w.Save(strPath);
}

int CUnigram::Add(int nId, int nCount) {
  if (nId < 0 || nId >= m_nSize) return 0;
  m_vFreq[nId] += nCount;
  m_nTotal += nCount;
  return nCount;
}

// ---------------------------------------------------------------- CBigram

CBigram::CBigram() = default;
CBigram::~CBigram() = default;

bool CBigram::Load(const std::string& strPath) {
  std::vector<char> vBytes;
  if (!segio::ReadWhole(strPath, vBytes)) return false;
  Reader r(vBytes);
  int32_t nPairs, nWords;
  std::vector<Pair> vPairs;
  std::vector<Range> vIndex;
  if (!r.Int(nPairs) || !r.Int(nWords)) return false;
  if (!r.Array(vPairs, nPairs) || !r.Array(vIndex, nWords)) return false;
  for (const Range& rg : vIndex) {
    if (rg.nFirst == -1 || rg.nLast < rg.nFirst) continue;  // no pair: never searched
    if (rg.nFirst < 0 || rg.nLast >= nPairs) return false;
  }
  m_vPairs.swap(vPairs);
  m_vIndex.swap(vIndex);
  BuildHash();
  return true;
}

bool CBigram::Save(const std::string& strPath) const {
  Writer w;
  w.Int((int32_t)m_vPairs.size());
  w.Int((int32_t)m_vIndex.size());
  w.Array(m_vPairs);
  w.Array(m_vIndex);
  return w.Save(strPath);
}

int CBigram::SearchFreq(int nFirstId, int nSecondId) const {
  const Range& rg = m_vIndex[nFirstId];
  if (rg.nFirst < 0 || rg.nLast < rg.nFirst) return 0;
  int nLow = rg.nFirst, nHigh = rg.nLast;
  while (nLow <= nHigh) {
    int nMid = (nLow + nHigh) / 2;
    int nId = m_vPairs[nMid].nSecond;
    if (nId == nSecondId) return m_vPairs[nMid].nFreq;
    if (nId < nSecondId)
      nLow = nMid + 1;
    else
      nHigh = nMid - 1;
  }
  return 0;
}

void CBigram::GetFreqMany(const int32_t* pFirst, const int32_t* pSecond, int n, int32_t* pOut) const {
  const int nWords = (int)m_vIndex.size();
  if (!m_bHashed || m_vHash.empty() || m_vFilter.empty()) {
    for (int k = 0; k < n; ++k) pOut[k] = GetFreq(pFirst[k], pSecond[k]);
    return;
  }
  // Three passes over the pairs, each starting the loads the next one reads: the filter words, then
  // the slots of the pairs the filter lets through, then the probes. A pair's word holds its filter
  // bit between the first two passes and its slot (all ones: not there) between the last two.
  thread_local std::vector<uint64_t> vAt;
  if (vAt.size() < (size_t)n) vAt.resize((size_t)n);
  uint64_t* pAt = vAt.data();
  for (int k = 0; k < n; ++k) {
    const int f = pFirst[k], s = pSecond[k];
    if (f < 0 || f >= nWords || s < 0 || s > nWords) {
      pAt[k] = ~0ull;
      continue;
    }
    pAt[k] = FilterBit(f, s);
    SegPrefetch(&m_vFilter[pAt[k] >> 6]);
  }
  for (int k = 0; k < n; ++k) {
    const uint64_t b = pAt[k];
    if (b == ~0ull || !(m_vFilter[b >> 6] >> (b & 63) & 1)) {
      pAt[k] = ~0ull;
      continue;
    }
    pAt[k] = HashKey(pFirst[k], pSecond[k]) >> m_nHashShift;
    SegPrefetch(&m_vHash[(size_t)pAt[k]]);
  }
  for (int k = 0; k < n; ++k) pOut[k] = pAt[k] == ~0ull ? 0 : HashFreqAt(pFirst[k], pSecond[k], (size_t)pAt[k]);
}

void CBigram::BuildHash() {
  m_vHash.clear();
  m_vFilter.clear();
  m_bHashed = false;
  m_nHashShift = 64;
  m_nHashMask = 0;
  const int nWords = (int)m_vIndex.size();
  // Ids up to nWords (a second id may equal it) in m_nIdBits bits, all ones left free for the empty slot.
  m_nIdBits = 1;
  while (((int64_t)1 << m_nIdBits) <= (int64_t)nWords + 1) ++m_nIdBits;
  m_nFreqBits = 64 - 2 * m_nIdBits;
  m_nFreqMask = m_nFreqBits >= 31 ? 0x7FFFFFFFull : ((uint64_t)1 << m_nFreqBits) - 1;
  size_t nPairs = 0;
  for (const Range& rg : m_vIndex) {
    if (rg.nFirst < 0 || rg.nLast < rg.nFirst) continue;
    for (int k = rg.nFirst + 1; k <= rg.nLast; ++k)
      if (m_vPairs[k].nSecond <= m_vPairs[k - 1].nSecond) return;  // the search is the answer then
    for (int k = rg.nFirst; k <= rg.nLast; ++k)
      if (m_vPairs[k].nFreq < 0 || (uint64_t)m_vPairs[k].nFreq > m_nFreqMask) return;  // does not fit a slot
    nPairs += (size_t)(rg.nLast - rg.nFirst + 1);
  }
  m_bHashed = true;
  if (nPairs == 0) return;
  int nBits = 4;
  while (((size_t)1 << nBits) < nPairs + nPairs / 2) ++nBits;
  m_vHash.assign((size_t)1 << nBits, kEmptySlot);
  m_nHashShift = 64 - nBits;
  m_nHashMask = ((size_t)1 << nBits) - 1;
  for (int nFirst = 0; nFirst < nWords; ++nFirst) {
    const Range& rg = m_vIndex[nFirst];
    if (rg.nFirst < 0 || rg.nLast < rg.nFirst) continue;
    for (int k = rg.nFirst; k <= rg.nLast; ++k) {
      const int nSecond = m_vPairs[k].nSecond;
      if (nSecond < 0 || nSecond > nWords) continue;  // never asked for
      size_t i = (size_t)(HashKey(nFirst, nSecond) >> m_nHashShift);
      while (m_vHash[i] != kEmptySlot) i = (i + 1) & m_nHashMask;
      m_vHash[i] = ((uint64_t)(uint32_t)nFirst << m_nIdBits | (uint32_t)nSecond) << m_nFreqBits |
                   (uint64_t)m_vPairs[k].nFreq;
    }
  }
  // About 13 bits per pair: a pair that is not there passes the filter once in fifteen.
  int nFilterBits = 10;
  while (((size_t)1 << nFilterBits) < nPairs * 13) ++nFilterBits;
  m_nFilterShift = 64 - nFilterBits;
  std::vector<uint64_t, HugeAlloc<uint64_t>> vFilter(((size_t)1 << nFilterBits) / 64, 0);
  m_vFilter.swap(vFilter);
  for (int nFirst = 0; nFirst < (int)m_vIndex.size(); ++nFirst) {
    const Range& rg = m_vIndex[nFirst];
    if (rg.nFirst < 0 || rg.nLast < rg.nFirst) continue;
    for (int k = rg.nFirst; k <= rg.nLast; ++k) {
      const uint64_t b = FilterBit(nFirst, m_vPairs[k].nSecond);
      m_vFilter[b >> 6] |= (uint64_t)1 << (b & 63);
    }
  }
}

void CBigram::Build(std::vector<Triple> vTriples, int nWordCount) {
  if (nWordCount < 0) nWordCount = 0;
  vTriples.erase(std::remove_if(vTriples.begin(), vTriples.end(),
                                [&](const Triple& t) { return t.nFirst < 0 || t.nFirst >= nWordCount || t.nSecond < 0; }),
                 vTriples.end());
  std::sort(vTriples.begin(), vTriples.end(), [](const Triple& a, const Triple& b) {
    return a.nFirst != b.nFirst ? a.nFirst < b.nFirst : a.nSecond < b.nSecond;
  });
  m_vPairs.clear();
  m_vIndex.assign((size_t)nWordCount, Range{-1, -1});
  for (size_t i = 0; i < vTriples.size(); ++i) {
    const Triple& t = vTriples[i];
    Range& rg = m_vIndex[t.nFirst];
    if (rg.nFirst >= 0 && m_vPairs.back().nSecond == t.nSecond) {
      m_vPairs.back().nFreq += t.nFreq;
      continue;
    }
    m_vPairs.push_back(Pair{t.nSecond, t.nFreq});
    int nAt = (int)m_vPairs.size() - 1;
    if (rg.nFirst < 0) rg.nFirst = nAt;
    rg.nLast = nAt;
  }
  BuildHash();
}

// ---------------------------------------------------------------- CContextStat

CContextStat::CContextStat() : m_dLogFloor(std::log(0.00001)) {}
CContextStat::~CContextStat() = default;

bool CContextStat::Load(const std::string& strPath, bool bWithNames) {
  std::vector<char> vBytes;
  if (!segio::ReadWhole(strPath, vBytes)) return false;
  Reader r(vBytes);
  unsigned char nTags;
  if (!r.Byte(nTags)) return false;
  std::vector<std::string> vNames;
  if (bWithNames) {
    char aName[101];
    for (int i = 0; i < nTags; ++i) {
      if (!r.Raw(aName, 100)) return false;
      aName[100] = 0;
      vNames.push_back(aName);
    }
  }
  int32_t nTotal;
  std::vector<int32_t> vFreq, vPairs;
  if (!r.Int(nTotal) || nTotal <= 0) return false;
  if (!r.Array(vFreq, nTags) || !r.Array(vPairs, (int64_t)nTags * nTags)) return false;
  m_nTags = nTags;
  m_nTotal = nTotal;
  m_vTagFreq.swap(vFreq);
  m_vPairs.swap(vPairs);
  m_vNames.swap(vNames);
  BuildLogTable();
  return true;
}

void CContextStat::BuildLogTable() {
  m_dLogFloor = std::log(0.00001);
  m_vLogProb.resize((size_t)m_nTags * m_nTags);
  for (int r = 0; r < m_nTags; ++r)
    for (int c = 0; c < m_nTags; ++c) m_vLogProb[(size_t)r * m_nTags + c] = std::log(GetProb(r, c));
}

bool CContextStat::Save(const std::string& strPath, bool bWithNames) const {
  Writer w;
  w.Byte((unsigned char)m_nTags);
  if (bWithNames) {
    for (int i = 0; i < m_nTags; ++i) {
      char aName[100] = {0};
      if (i < (int)m_vNames.size()) std::strncpy(aName, m_vNames[i].c_str(), 99);
      w.Raw(aName, 100);
    }
  }
  w.Int(m_nTotal);
  w.Array(m_vTagFreq);
  w.Array(m_vPairs);
  return w.Save(strPath);
}

bool CContextStat::Set(int nTags, int nTotal, const std::vector<int32_t>& vTagFreq, const std::vector<int32_t>& vPairs,
                       const std::vector<std::string>& vNames) {
  if (nTags < 0 || nTags > 255 || (int)vTagFreq.size() != nTags || (int64_t)vPairs.size() != (int64_t)nTags * nTags)
    return false;
  m_nTags = nTags;
  m_nTotal = nTotal;
  m_vTagFreq = vTagFreq;
  m_vPairs = vPairs;
  m_vNames = vNames;
  BuildLogTable();
  return true;
}

double CContextStat::GetProb(int nFrom, int nTo) const {
  if (nFrom < 0 || nTo < 0 || nFrom >= m_nTags || nTo >= m_nTags || m_nTotal <= 0) return 0.00001;
  const double dFrom = m_vTagFreq[nFrom];
  const double dPair = m_vPairs[(size_t)nFrom * m_nTags + nTo];
  if (dFrom == 0 || dPair == 0) return 0.00001;
  return (0.1 * dFrom / m_nTotal + 0.9 * dPair / dFrom) * 0.99999 + 0.00001;
}

int CContextStat::GetTagFreq(int nTag) const {
  if (nTag < 0 || nTag >= m_nTags) return 0;
  return m_vTagFreq[nTag];
}

int CContextStat::GetPairCount(int nFrom, int nTo) const {
  if (nFrom < 0 || nTo < 0 || nFrom >= m_nTags || nTo >= m_nTags) return 0;
  return m_vPairs[(size_t)nFrom * m_nTags + nTo];
}

const std::string& CContextStat::GetTagName(int nTag) const {
  static const std::string s_strEmpty;
  if (nTag < 0 || nTag >= (int)m_vNames.size()) return s_strEmpty;
  return m_vNames[nTag];
}

// ---------------------------------------------------------------- CPOS

CPOS::CPOS() = default;
CPOS::~CPOS() = default;

bool CPOS::Load(const std::string& strPath) {
  std::vector<char> vBytes;
  if (!segio::ReadWhole(strPath, vBytes)) return false;
  Reader r(vBytes);
  int32_t nEntries, nWords;
  std::vector<PosEntry> vEntries;
  std::vector<Range> vIndex;
  if (!r.Int(nEntries) || !r.Int(nWords)) return false;
  if (!r.Array(vEntries, nEntries) || !r.Array(vIndex, nWords)) return false;
  for (const Range& rg : vIndex) {
    if (rg.nFirst == -1 && rg.nCount == -1) continue;
    if (rg.nFirst < 0 || rg.nCount < 0 || (int64_t)rg.nFirst + rg.nCount > nEntries) return false;
  }
  m_vEntries.swap(vEntries);
  m_vIndex.swap(vIndex);
  return true;
}

bool CPOS::Save(const std::string& strPath) const {
  Writer w;
  w.Int((int32_t)m_vEntries.size());
  w.Int((int32_t)m_vIndex.size());
  w.Array(m_vEntries);
  w.Array(m_vIndex);
  return w.Save(strPath);
}


int CPOS::GetFirstTag(int nId) const {
  int nCount = 0;
  const PosEntry* p = GetTags(nId, &nCount);
  return p ? p->nTag : 255;
}

void CPOS::Build(std::vector<PosRecord> vRecords, int nWordCount) {
  if (nWordCount < 0) nWordCount = 0;
  std::stable_sort(vRecords.begin(), vRecords.end(), [](const PosRecord& a, const PosRecord& b) {
    return a.nWordId != b.nWordId ? a.nWordId < b.nWordId : a.nTag < b.nTag;
  });
  const PosEntry kUnused = {255, {0, 0, 0}, 0};
  m_vEntries.assign(vRecords.size(), kUnused);
  m_vIndex.assign((size_t)nWordCount, Range{-1, -1});
  size_t nUsed = 0;
  for (const PosRecord& rec : vRecords) {
    if (rec.nWordId < 0 || rec.nWordId >= nWordCount) continue;
    Range& rg = m_vIndex[rec.nWordId];
    if (rg.nFirst >= 0 && m_vEntries[nUsed - 1].nTag == rec.nTag) {
      PosEntry& e = m_vEntries[nUsed - 1];
      e.nFreq = std::max(e.nFreq, rec.nFreq);
      continue;
    }
    PosEntry& e = m_vEntries[nUsed];
    e.nTag = rec.nTag;
    e.nFreq = rec.nFreq;
    if (rg.nFirst < 0) {
      rg.nFirst = (int32_t)nUsed;
      rg.nCount = 0;
    }
    ++rg.nCount;
    ++nUsed;
  }
}

int CPOS::GetEntriesExcept(std::vector<PosRecord>& vOut, const std::vector<int>& vExcluded) const {
  for (int nId = 0; nId < (int)m_vIndex.size(); ++nId) {
    if (std::find(vExcluded.begin(), vExcluded.end(), nId) != vExcluded.end()) continue;
    int nCount = 0;
    const PosEntry* p = GetTags(nId, &nCount);
    for (int i = 0; i < nCount; ++i) {
      PosRecord rec = {p[i].nTag, {0, 0, 0}, p[i].nFreq, nId};
      vOut.push_back(rec);
    }
  }
  return (int)vOut.size();
}

// ---------------------------------------------------------------- CPOSmap

CPOSmap::CPOSmap() = default;
CPOSmap::~CPOSmap() = default;

bool CPOSmap::Load(const std::string& strPath) {
  FILE* fp = std::fopen(strPath.c_str(), "rb");
  if (!fp) return false;
  std::vector<std::string> vNames;
  char aLine[100];
  while (std::fgets(aLine, sizeof(aLine), fp)) {
    char aName[16] = {0};
    if (std::sscanf(aLine, "%15s", aName) != 1 || aName[0] == 0) continue;
    vNames.push_back(aName);
  }
  bool bError = std::ferror(fp) != 0;  // a folder opens but cannot be read
  std::fclose(fp);
  if (bError) return false;
  m_vNames.swap(vNames);
  return true;
}

bool CPOSmap::Save(const std::string& strPath) const {
  std::string strText;
  for (const std::string& s : m_vNames) strText += s + "\n";
  return segio::WriteWhole(strPath, std::vector<char>(strText.begin(), strText.end()));
}

int CPOSmap::GetIndex(const char* pszName) const {
  if (!pszName || !*pszName) return 255;
  for (size_t i = 0; i < m_vNames.size(); ++i)
    if (strcasecmp(m_vNames[i].c_str(), pszName) == 0) return (int)i;
  return 255;
}

const char* CPOSmap::GetName(int nIndex) const {
  if (nIndex < 0 || nIndex >= (int)m_vNames.size()) return "n";
  return m_vNames[nIndex].c_str();
}

// ---------------------------------------------------------------- CFSA

CFSA::CFSA() = default;
CFSA::~CFSA() = default;

bool CFSA::Load(const std::string& strPath) {
  std::vector<char> vBytes;
  if (!segio::ReadWhole(strPath, vBytes)) return false;
  Reader r(vBytes);
  int32_t nSymbols, nStates;
  std::vector<int32_t> vFinal, vOutput, vNext;
  if (!r.Int(nSymbols) || !r.Int(nStates) || nSymbols < 0 || nStates < 0) return false;
  if (!r.Array(vFinal, nStates) || !r.Array(vOutput, nStates) || !r.Array(vNext, (int64_t)nStates * nSymbols))
    return false;
  for (int32_t n : vNext)
    if (n < -1 || n >= nStates) return false;
  m_nSymbols = nSymbols;
  m_nStates = nStates;
  m_vFinal.swap(vFinal);
  m_vOutput.swap(vOutput);
  m_vNext.swap(vNext);
  return true;
}

bool CFSA::Save(const std::string& strPath) const {
  Writer w;
  w.Int(m_nSymbols);
  w.Int(m_nStates);
  w.Array(m_vFinal);
  w.Array(m_vOutput);
  w.Array(m_vNext);
  return w.Save(strPath);
}

bool CFSA::Set(int nSymbols, int nStates, const std::vector<int32_t>& vFinal, const std::vector<int32_t>& vOutput,
               const std::vector<int32_t>& vNext) {
  if (nSymbols < 0 || nStates < 0 || (int)vFinal.size() != nStates || (int)vOutput.size() != nStates ||
      (int64_t)vNext.size() != (int64_t)nStates * nSymbols)
    return false;
  for (int32_t n : vNext)
    if (n < -1 || n >= nStates) return false;
  m_nSymbols = nSymbols;
  m_nStates = nStates;
  m_vFinal = vFinal;
  m_vOutput = vOutput;
  m_vNext = vNext;
  return true;
}

bool CFSA::IsFinal(int nState) const {
  return nState >= 0 && nState < m_nStates && m_vFinal[nState] == 1;
}

int CFSA::GetOutput(int nState) const {
  if (nState < 0 || nState >= m_nStates) return -1;
  return m_vOutput[nState];
}

int CFSA::GetNext(int nState, int nSymbol) const {
  if (nState < 0 || nState >= m_nStates || nSymbol < 0 || nSymbol >= m_nSymbols) return -1;
  return m_vNext[(size_t)nState * m_nSymbols + nSymbol];
}
