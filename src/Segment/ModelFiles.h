// The statistical models and small dictionaries of the segmentation engine, each read from and
// written to its own file. Binary files are little-endian without magic or version; every loader
// checks counts and indices against the file's size, so a damaged file is a load failure.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Segment/HugeAlloc.h"

// Starts loading the cache line of p. An asm statement, because the compiler drops a
// __builtin_prefetch whose loop does nothing else, and the loops that only prefetch are the point.
inline void SegPrefetch(const void* p) {
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#else
  __builtin_prefetch(p);
#endif
}

// Character classes ("charset.type"): an int32 header, then one class byte per code 0..65535.
class CCharset {
 public:
  CCharset();
  virtual ~CCharset();
  bool Load(const std::string& strPath);
  bool Save(const std::string& strPath) const;
  // The class byte; -1 for a code outside 0..65535.
  int GetType(int nCode) const;
  void SetType(int nCode, unsigned char nClass);

 private:
  int32_t m_nHeader = 0;
  std::vector<unsigned char> m_vClass;  // 65536 entries
};

// Word frequencies: N, S, T, then S + 1 frequencies (the last one never looked up).
class CUnigram {
 public:
  explicit CUnigram(int nSize = 0);
  virtual ~CUnigram();
  // A word count of 0 or below fails the load: the statistics divide by it.
  bool Load(const std::string& strPath);
  bool Save(const std::string& strPath) const;
  int GetFreq(int nId) const { return nId < 0 || nId >= m_nSize ? 0 : m_vFreq[nId]; }
  void Prefetch(int nId) const {
    if (nId >= 0 && nId < m_nSize) SegPrefetch(&m_vFreq[nId]);
  }
  // Adds n to the id's frequency and to the total; 0 and no change for an id outside 0..S-1.
  int Add(int nId, int nCount);
  int GetWordCount() const { return m_nWordCount; }
  int GetSize() const { return m_nSize; }
  int GetTotal() const { return m_nTotal; }
  void SetWordCount(int nCount) { m_nWordCount = nCount; }

 private:
  int32_t m_nWordCount = 0;
  int32_t m_nSize = 0;
  int32_t m_nTotal = 0;
  std::vector<int32_t> m_vFreq;  // S + 1 entries once sized or loaded
};

// Word-pair frequencies ("BiWord.big").
class CBigram {
 public:
  struct Pair {
    int32_t nSecond;
    int32_t nFreq;
  };
  struct Range {
    int32_t nFirst;  // -1 when the word has no pair
    int32_t nLast;   // inclusive
  };
  CBigram();
  virtual ~CBigram();
  bool Load(const std::string& strPath);
  bool Save(const std::string& strPath) const;
  int GetFreq(int nFirstId, int nSecondId) const {
    const int nWords = (int)m_vIndex.size();
    if (nFirstId < 0 || nFirstId >= nWords) return 0;
    if (nSecondId < 0 || nSecondId > nWords) return 0;
    if (m_bHashed) return m_vHash.empty() || !MayHold(nFirstId, nSecondId) ? 0 : HashFreq(nFirstId, nSecondId);
    return SearchFreq(nFirstId, nSecondId);
  }
  // GetFreq of n pairs (first ids in pFirst, second ids in pSecond) into pOut. A caller that knows
  // its pairs ahead asks for all of them at once: their loads then wait side by side instead of one
  // after the other.
  void GetFreqMany(const int32_t* pFirst, const int32_t* pSecond, int n, int32_t* pOut) const;
  // Writer side: pairs of first-word ids below nWordCount; a pair given twice keeps the sum.
  struct Triple {
    int32_t nFirst;
    int32_t nSecond;
    int32_t nFreq;
  };
  void Build(std::vector<Triple> vTriples, int nWordCount);
  int GetPairCount() const { return (int)m_vPairs.size(); }
  int GetWordCount() const { return (int)m_vIndex.size(); }

 private:
  // The pairs again, in an open-addressed table keyed by both ids: one probe where the binary search
  // over a frequent word's pairs touches many cache lines. Built at load when every group is strictly
  // ascending and every pair fits a slot (then both give the same answers); empty otherwise.
  // A slot is one 64-bit word, first id, second id and frequency from the top (m_nIdBits bits for each
  // id, m_nFreqBits for the frequency), so eight slots share a cache line and none straddles two;
  // all ones is an empty slot (no first id has all its bits set).
  static uint64_t HashKey(int nFirst, int nSecond) {
    return ((uint64_t)(uint32_t)nFirst << 32 | (uint32_t)nSecond) * 0x9E3779B97F4A7C15ull;
  }
  // One bit per pair in a table a few times smaller than the pairs: most pairs a search asks for are
  // not there, and the bit says so without a look at the pairs.
  uint64_t FilterBit(int nFirst, int nSecond) const {
    return (((uint64_t)(uint32_t)nSecond << 32 | (uint32_t)nFirst) * 0xC2B2AE3D27D4EB4Full) >> m_nFilterShift;
  }
  bool MayHold(int nFirst, int nSecond) const {
    if (m_vFilter.empty()) return true;
    const uint64_t b = FilterBit(nFirst, nSecond);
    return m_vFilter[b >> 6] >> (b & 63) & 1;
  }
  int HashFreq(int nFirst, int nSecond) const {
    return HashFreqAt(nFirst, nSecond, (size_t)(HashKey(nFirst, nSecond) >> m_nHashShift));
  }
  // The probe from the pair's home slot i.
  int HashFreqAt(int nFirst, int nSecond, size_t i) const {
    const uint64_t nKey = (uint64_t)(uint32_t)nFirst << m_nIdBits | (uint32_t)nSecond;
    for (;;) {
      const uint64_t s = m_vHash[i];
      if (s >> m_nFreqBits == nKey) return (int)(s & m_nFreqMask);
      if (s == kEmptySlot) return 0;
      i = (i + 1) & m_nHashMask;
    }
  }
  int SearchFreq(int nFirstId, int nSecondId) const;
  void BuildHash();

  std::vector<Pair> m_vPairs;
  std::vector<Range> m_vIndex;
  static constexpr uint64_t kEmptySlot = ~0ull;
  std::vector<uint64_t, HugeAlloc<uint64_t>> m_vHash;
  bool m_bHashed = false;  // m_vHash answers every look-up (empty: there are no pairs)
  std::vector<uint64_t, HugeAlloc<uint64_t>> m_vFilter;
  int m_nFilterShift = 64;
  int m_nHashShift = 64;
  size_t m_nHashMask = 0;
  int m_nIdBits = 0;
  int m_nFreqBits = 0;
  uint64_t m_nFreqMask = 0;
};

// Tag transition statistics ("Vorda.ctx", "nr.ctx").
class CContextStat {
 public:
  CContextStat();
  virtual ~CContextStat();
  // With names, n x 100 bytes of tag names follow the tag count. A total of 0 or below fails the load.
  bool Load(const std::string& strPath, bool bWithNames = false);
  bool Save(const std::string& strPath, bool bWithNames = false) const;
  // Writer side: n tags, total, frequencies (n) and pair counts (n x n, row by row).
  bool Set(int nTags, int nTotal, const std::vector<int32_t>& vTagFreq, const std::vector<int32_t>& vPairs,
           const std::vector<std::string>& vNames = {});
  double GetProb(int nFrom, int nTo) const;
  // ln(GetProb(nFrom, nTo)), from a table made at load.
  double GetLogProb(int nFrom, int nTo) const {
    if (nFrom < 0 || nTo < 0 || nFrom >= m_nTags || nTo >= m_nTags) return m_dLogFloor;
    return m_vLogProb[(size_t)nFrom * m_nTags + nTo];
  }
  // The table behind GetLogProb (row by from-tag, GetTagCount() columns) and its value outside it.
  const double* GetLogProbTable() const { return m_vLogProb.data(); }
  double GetLogFloor() const { return m_dLogFloor; }
  int GetTagFreq(int nTag) const;
  int GetPairCount(int nFrom, int nTo) const;
  int GetTagCount() const { return m_nTags; }
  int GetTotal() const { return m_nTotal; }
  const std::string& GetTagName(int nTag) const;

 private:
  int m_nTags = 0;
  int32_t m_nTotal = 0;
  std::vector<int32_t> m_vTagFreq;
  std::vector<int32_t> m_vPairs;
  std::vector<std::string> m_vNames;
  std::vector<double> m_vLogProb;  // n x n
  double m_dLogFloor = 0;
  void BuildLogTable();
};

// One lexicon entry: a tag and its frequency (8 bytes in the file).
struct PosEntry {
  unsigned char nTag;
  unsigned char aFiller[3];
  int32_t nFreq;
};
static_assert(sizeof(PosEntry) == 8, "PosEntry is 8 bytes");

// A record of CPOS::Build and CPOS::GetEntriesExcept (12 bytes).
struct PosRecord {
  unsigned char nTag;
  unsigned char aFiller[3];
  int32_t nFreq;
  int32_t nWordId;
};
static_assert(sizeof(PosRecord) == 12, "PosRecord is 12 bytes");

// Word-tag lexicon ("CoreDict.pos", "nr.role", "GranDict.pos", "English.pos", "ne.pos").
class CPOS {
 public:
  CPOS();
  virtual ~CPOS();
  bool Load(const std::string& strPath);
  bool Save(const std::string& strPath) const;
  // The word's first entry and its count; null and 0 for an id outside 0..W-1 or a word without entries.
  const PosEntry* GetTags(int nId, int* pnCount) const {
    if (pnCount) *pnCount = 0;
    if (nId < 0 || nId >= (int)m_vIndex.size()) return nullptr;
    const Range& rg = m_vIndex[nId];
    if (rg.nFirst < 0 || rg.nCount <= 0) return nullptr;
    if (pnCount) *pnCount = rg.nCount;
    return &m_vEntries[rg.nFirst];
  }
  // Start loading a word's index entry, and (once that is in) its entries: a tagger that knows its
  // words ahead waits for all of them at once.
  void PrefetchIndex(int nId) const {
    if (nId >= 0 && nId < (int)m_vIndex.size()) SegPrefetch(&m_vIndex[nId]);
  }
  void PrefetchEntries(int nId) const {
    if (nId < 0 || nId >= (int)m_vIndex.size()) return;
    const Range& rg = m_vIndex[nId];
    if (rg.nFirst >= 0 && rg.nFirst < (int)m_vEntries.size()) SegPrefetch(&m_vEntries[rg.nFirst]);
  }
  // Tag of the first entry; 255 when none.
  int GetFirstTag(int nId) const;
  // Sorts the records by word id, then tag; one entry per distinct tag keeping the highest frequency.
  void Build(std::vector<PosRecord> vRecords, int nWordCount);
  // Appends a record for every entry of every word not in vExcluded; the size of vOut.
  int GetEntriesExcept(std::vector<PosRecord>& vOut, const std::vector<int>& vExcluded) const;
  int GetEntryCount() const { return (int)m_vEntries.size(); }
  int GetWordCount() const { return (int)m_vIndex.size(); }

 private:
  struct Range {
    int32_t nFirst;
    int32_t nCount;
  };
  std::vector<PosEntry> m_vEntries;
  std::vector<Range> m_vIndex;
};

// POS names: a text file, one name per line (its first blank-separated word, at most 15 bytes).
class CPOSmap {
 public:
  CPOSmap();
  virtual ~CPOSmap();
  bool Load(const std::string& strPath);
  // Writes one name per line.
  bool Save(const std::string& strPath) const;
  void Add(const std::string& strName) { m_vNames.push_back(strName.substr(0, 15)); }
  // Index compared without case; 255 for a missing or empty name.
  int GetIndex(const char* pszName) const;
  // "n" for an index at or beyond the count.
  const char* GetName(int nIndex) const;
  int GetCount() const { return (int)m_vNames.size(); }

 private:
  std::vector<std::string> m_vNames;
};

struct SegToken;

// Finite-state automaton ("nr.fsa"): M symbols, K states, final flags, outputs, transitions.
class CFSA {
 public:
  CFSA();
  virtual ~CFSA();
  bool Load(const std::string& strPath);
  bool Save(const std::string& strPath) const;
  // Writer side: vNext holds K x M next states, row by state; -1 = no transition.
  bool Set(int nSymbols, int nStates, const std::vector<int32_t>& vFinal, const std::vector<int32_t>& vOutput,
           const std::vector<int32_t>& vNext);
  int GetSymbolCount() const { return m_nSymbols; }
  int GetStateCount() const { return m_nStates; }
  bool IsFinal(int nState) const;
  int GetOutput(int nState) const;
  // -1 for no transition or an argument out of range.
  int GetNext(int nState, int nSymbol) const;
  // Joins every accepted run of two or more tokens (symbols: the tokens' tags) into its first token,
  // which takes the merged id and the final state's output as kind; lowers nCount. The index of every
  // merged token goes to pvMerged. Returns the number of tokens merged away.
  int MergeTokens(SegToken* pTokens, int& nCount, int nMergedId, std::vector<int>* pvMerged) const;

 private:
  int32_t m_nSymbols = 0;
  int32_t m_nStates = 0;
  std::vector<int32_t> m_vFinal;
  std::vector<int32_t> m_vOutput;
  std::vector<int32_t> m_vNext;
};
