#include "foundation/PDAT.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <queue>

#include "foundation/FileBounds.h"
#include "foundation/LastError.h"

namespace {

const int kCodeCount = 65536;
const int64_t kColumnBytes = 4LL * kCodeCount;  // 262,144
const uint64_t kEmptyKey = ~0ULL;
const PdatCell kFreeCell = {-1, -1, -1};

inline bool IsBom(const unsigned char* p, int64_t nLen) {
  return nLen >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF;
}

// Separators of mode 2: single bytes and GBK codes.
inline bool IsMode2Separator(int nCode) {
  switch (nCode) {
    case ' ': case '\t': case '\r': case '\n': case ',': case '/': case '_':
    case 0xA3DC: case 0xA3FC: case 0xA3AC: case 0xA3AE: case 0xA1A3:
    case 0xA1A2: case 0xA3AD: case 0xA1AA: case 0xAAA4:
      return true;
    default:
      return false;
  }
}

// The raw GBK character at a position: two bytes when the first has its high bit set and the
// second lies inside the text and is not NUL.
inline int RawGbk(const unsigned char* p, int nPos, int nLen, int& nCharLen) {
  const unsigned c = p[nPos];
  if ((c & 0x80) && nPos + 1 < nLen && p[nPos + 1] != 0) {
    nCharLen = 2;
    return static_cast<int>(c * 256 + p[nPos + 1]);
  }
  nCharLen = 1;
  return static_cast<int>(c);
}

inline bool IsBlankCode(int nCode) { return nCode == 9 || nCode == 10 || nCode == 13 || nCode == 32; }

inline bool IsKeywordChar(int nCode) {
  if (nCode < 256) return (nCode >= '0' && nCode <= '9') || (nCode >= 'a' && nCode <= 'z');
  return (nCode >> 8) >= 0xB0 && (nCode & 0xFF) >= 0xA1;
}

inline bool IsAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool IsAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Starts loading the cache line of p (an asm statement: the compiler may drop a __builtin_prefetch).
inline void PrefetchLine(const void* p) {
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#else
  __builtin_prefetch(p);
#endif
}

inline uint64_t HashKey(uint64_t k) {
  k ^= k >> 29;
  k *= 0xBF58476D1CE4E5B9ULL;
  k ^= k >> 32;
  return k;
}

}  // namespace

CPDAT::CPDAT(int nMode)
    : m_vColumn(kCodeCount, -1), m_vCharCount(kCodeCount, 0), m_nMode(nMode >= 0 && nMode <= 2 ? nMode : 0) {
  ClearBuildState();
}

CPDAT::~CPDAT() = default;

int CPDAT::GetMaxIndex() const { return m_nMaxIndex; }
bool CPDAT::Prepare() { return true; }
void CPDAT::Release() {}

void CPDAT::ClearBuildState() {
  m_vNodes.clear();
  m_vNodes.push_back(BuildNode{0, 0, -1, -1, -1, -1, -1, -1});
  m_vChildKeys.assign(1 << 12, kEmptyKey);
  m_vChildVals.assign(1 << 12, -1);
  m_nChildUsed = 0;
  m_vRootChild.assign(kCodeCount, -1);
  std::fill(m_vCharCount.begin(), m_vCharCount.end(), 0);
  m_nLowCode = kCodeCount;
  m_nHighCode = 0;
  m_nWordCount = 0;
  m_bBuilt = false;
}

void CPDAT::Reset() {
  ClearBuildState();
  m_vRecords.clear();
  m_vCells.clear();
  m_nCapacity = 0;
  m_nMaxIndex = 0;
  std::fill(m_vColumn.begin(), m_vColumn.end(), -1);
}

int CPDAT::NextChar(const char* pText, int nPos, int nLen, int& nCharLen) const {
  return ReadChar(pText, nPos, nLen, nCharLen);
}

inline int CPDAT::ReadChar(const char* pText, int nPos, int nLen, int& nCharLen) const {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(pText);
  if (nPos >= nLen || p[nPos] == 0) {
    nCharLen = 0;
    return 0;
  }
  const unsigned c = p[nPos];
  if (m_nMode == PDAT_MODE_GBK) {
    if ((c & 0x80) && nPos + 1 < nLen && p[nPos + 1] != 0) {
      nCharLen = 2;
      return static_cast<int>(c * 256 + p[nPos + 1]);
    }
    nCharLen = 1;
    return (c >= 'A' && c <= 'Z') ? static_cast<int>(c + 32) : static_cast<int>(c);
  }
  if (m_nMode == PDAT_MODE_BYTES) {
    nCharLen = 1;
    return static_cast<int>(c);
  }
  return NormalChar(pText, nPos, nLen, nCharLen);
}

// Mode 2 stepping.
int CPDAT::NormalChar(const char* pText, int nPos, int nLen, int& nCharLen) const {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(pText);
  int nCode = RawGbk(p, nPos, nLen, nCharLen);
  if (IsMode2Separator(nCode)) {
    int q = nPos + nCharLen;
    while (q < nLen && p[q] != 0) {
      int l = 0;
      if (!IsMode2Separator(RawGbk(p, q, nLen, l))) break;
      q += l;
    }
    nCharLen = q - nPos;
    return 9;
  }
  switch (nCode) {
    case 0xA3A8: case 0xA1BE: return '(';
    case 0xA3A9: case 0xA1BF: return ')';
    case 0xA1B0: case 0xA1B1: case 0xA1AE: case 0xA3A7: return '"';
    default: break;
  }
  if (nCode >= 0xA3B0 && nCode <= 0xA3B9) return '0' + (nCode - 0xA3B0);
  if (nCode >= 0xA3C1 && nCode <= 0xA3DA) return 'a' + (nCode - 0xA3C1);
  if (nCode >= 0xA3E1 && nCode <= 0xA3FA) return 'a' + (nCode - 0xA3E1);
  if (nCode >= 'A' && nCode <= 'Z') return nCode + 32;
  return nCode;
}

// ---------------------------------------------------------------- double-array walk

inline int CPDAT::Step(int nPrev, int nCode) const {
  const int nCol = m_vColumn[static_cast<size_t>(nCode)];
  if (nCol < 0) return -1;
  const PdatCell* pCells = m_vCells.data();
  const int64_t nBase = nPrev < 0 ? 0 : std::llabs(static_cast<int64_t>(pCells[nPrev].nBase));
  const int64_t nIndex = nCol + nBase;
  if (nIndex > m_nMaxIndex) return -1;
  if (pCells[nIndex].nCheck != nPrev) return -1;
  return static_cast<int>(nIndex);
}

inline bool CPDAT::IsWordEnd(int nIndex) const {
  const PdatCell& c = m_vCells[static_cast<size_t>(nIndex)];
  return c.nBase < 0 || (c.nBase == 0 && c.nHandle >= 0);
}

// A word end without children carries base = -(its own index).
inline bool CPDAT::IsLeaf(int nIndex) const { return m_vCells[static_cast<size_t>(nIndex)].nBase == -nIndex; }

// Exact look-up in modes 0 and 1, over a NUL-terminated text (bNul) or up to pEnd.
template <int MODE, bool bNul>
int CPDAT::ExactWalk(const unsigned char* p, const unsigned char* pEnd) const {
  const int32_t* pColumn = m_vColumn.data();
  const PdatCell* pCells = m_vCells.data();
  const int64_t nMax = m_nMaxIndex;
  int64_t nPrev = -2, nBase = 0;
  bool bPrevBlank = false;
  for (;;) {
    unsigned c;
    if (bNul) {
      c = *p;
      if (!c) break;
    } else {
      if (p >= pEnd) break;
      c = *p;
      if (!c) return -1;  // an embedded NUL matches no word
    }
    int nCode;
    if (MODE == PDAT_MODE_GBK && (c & 0x80) && (bNul ? p[1] != 0 : (p + 1 < pEnd && p[1] != 0))) {
      nCode = static_cast<int>(c << 8 | p[1]);
      p += 2;
      bPrevBlank = false;
    } else {
      ++p;
      nCode = static_cast<int>(c);
      if (MODE == PDAT_MODE_GBK && c - 'A' < 26u) nCode += 32;
      if (IsBlankCode(nCode)) {
        if (bPrevBlank) continue;
        nCode = 32;
        bPrevBlank = true;
      } else {
        bPrevBlank = false;
      }
    }
    const int32_t nCol = pColumn[nCode];
    if (nCol < 0) return -1;
    const int64_t nIndex = nCol + nBase;
    if (nIndex > nMax) return -1;
    const PdatCell& cell = pCells[nIndex];
    if (cell.nCheck != nPrev) return -1;
    nPrev = nIndex;
    nBase = cell.nBase < 0 ? -static_cast<int64_t>(cell.nBase) : cell.nBase;
  }
  if (nPrev < 0) return -1;
  const PdatCell& cell = pCells[nPrev];
  return (cell.nBase < 0 || (cell.nBase == 0 && cell.nHandle >= 0)) ? cell.nHandle : -1;
}

int CPDAT::SearchN(const char* pText, int nLen) const {
  if (!pText || nLen <= 0 || m_vCells.empty()) return -1;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(pText);
  if (nLen >= 3 && IsBom(p, nLen)) {
    pText += 3;
    p += 3;
    nLen -= 3;
  }
  if (nLen >= 2 && p[0] == '"' && p[nLen - 1] == '"') {
    ++pText;
    ++p;
    nLen -= 2;
  }
  if (nLen <= 0) return -1;
  if (m_nMode == PDAT_MODE_GBK) return ExactWalk<PDAT_MODE_GBK, false>(p, p + nLen);
  if (m_nMode == PDAT_MODE_BYTES) return ExactWalk<PDAT_MODE_BYTES, false>(p, p + nLen);
  int nPrev = -2;
  bool bPrevBlank = false;
  int nPos = 0;
  while (nPos < nLen) {
    int nCharLen = 0;
    int nCode = ReadChar(pText, nPos, nLen, nCharLen);
    if (nCharLen == 0) return -1;  // an embedded NUL matches no word
    nPos += nCharLen;
    if (IsBlankCode(nCode)) {
      if (bPrevBlank) continue;
      nCode = 32;
      bPrevBlank = true;
    } else {
      bPrevBlank = false;
    }
    nPrev = Step(nPrev, nCode);
    if (nPrev < 0) return -1;
  }
  return IsWordEnd(nPrev) ? m_vCells[static_cast<size_t>(nPrev)].nHandle : -1;
}

int CPDAT::Search(const char* pszText) const {
  if (!pszText || m_vCells.empty()) return -1;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(pszText);
  // a text that may carry a byte-order mark or quotes, and mode 2, take the general road
  if (p[0] != '"' && p[0] != 0xEF) {
    if (m_nMode == PDAT_MODE_GBK) return ExactWalk<PDAT_MODE_GBK, true>(p, nullptr);
    if (m_nMode == PDAT_MODE_BYTES) return ExactWalk<PDAT_MODE_BYTES, true>(p, nullptr);
  }
  return CPDAT::SearchN(pszText, static_cast<int>(strnlen(pszText, INT_MAX - 1)));
}

int CPDAT::MatchPrefix(const char* pszText, int* pHandle, bool* pCrossedBlank) const {
  int nLastLen = 0, nLastHandle = -1;
  bool bLastBlank = false;
  if (pszText && !m_vCells.empty()) {
    int nPrev = -2, nPos = 0;
    bool bPrevBlank = false, bBlank = false;
    for (;;) {
      int nCharLen = 0;
      int nCode = ReadChar(pszText, nPos, INT_MAX, nCharLen);
      if (nCharLen == 0) break;
      if (IsBlankCode(nCode)) {
        if (bPrevBlank) {
          nPos += nCharLen;
          continue;
        }
        nCode = 32;
        bPrevBlank = bBlank = true;
      } else {
        bPrevBlank = false;
      }
      const int nIndex = Step(nPrev, nCode);
      if (nIndex < 0) break;
      nPos += nCharLen;
      nPrev = nIndex;
      if (IsWordEnd(nIndex)) {
        nLastLen = nPos;
        nLastHandle = m_vCells[static_cast<size_t>(nIndex)].nHandle;
        bLastBlank = bBlank;
        if (IsLeaf(nIndex)) break;
      }
    }
  }
  if (pHandle) *pHandle = nLastHandle;
  if (pCrossedBlank) *pCrossedBlank = nLastLen > 0 && bLastBlank;
  return nLastLen;
}

template <class F>
int CPDAT::WalkPrefixes(const char* pszText, int nMinEnd, F&& fnWord) const {
  int nLastEnd = 0;
  if (!pszText || m_vCells.empty()) return 0;
  int nPrev = -2, nPos = 0;
  for (;;) {
    int nCharLen = 0;
    const int nCode = ReadChar(pszText, nPos, INT_MAX, nCharLen);
    if (nCharLen == 0) break;
    const int nIndex = Step(nPrev, nCode);
    if (nIndex < 0) break;
    nPos += nCharLen;
    nPrev = nIndex;
    if (IsWordEnd(nIndex)) {
      nLastEnd = nPos;
      if (nPos > nMinEnd && !fnWord(m_vCells[static_cast<size_t>(nIndex)].nHandle, nPos)) break;
      if (IsLeaf(nIndex)) break;
    }
  }
  return nLastEnd;
}

void CPDAT::MatchAllPrefixesMany(const char* const* ppTexts, const int* pMinEnds, int nTexts,
                                 std::vector<PrefixHit>& vHits) const {
  if (m_vCells.empty() || nTexts <= 0) return;
  struct Walk {
    const char* pText;
    int32_t nText;
    int32_t nMinEnd;
    int32_t nPos;
    int32_t nNext;     // the cell the next character leads to; its check is not seen yet
    int32_t nNextLen;  // that character's byte length
    int32_t nPrev;
  };
  thread_local std::vector<Walk> vWalks;
  vWalks.clear();
  const PdatCell* pCells = m_vCells.data();
  const int32_t* pColumn = m_vColumn.data();
  const int64_t nMax = m_nMaxIndex;
  // The cell the character at nPos leads to from nPrev, its load started; false at the end of the
  // walk (the text's end, or a character no word goes on with).
  auto Advance = [&](Walk& w) {
    int nCharLen = 0;
    const int nCode = ReadChar(w.pText, w.nPos, INT_MAX, nCharLen);
    if (nCharLen == 0) return false;
    const int nCol = pColumn[static_cast<size_t>(nCode)];
    if (nCol < 0) return false;
    const int64_t nBase = w.nPrev < 0 ? 0 : std::llabs(static_cast<int64_t>(pCells[w.nPrev].nBase));
    const int64_t nIndex = nCol + nBase;
    if (nIndex > nMax) return false;
    PrefetchLine(&pCells[nIndex]);
    w.nNext = static_cast<int32_t>(nIndex);
    w.nNextLen = nCharLen;
    return true;
  };
  for (int i = 0; i < nTexts; ++i) {
    if (!ppTexts[i]) continue;
    Walk w{ppTexts[i], i, pMinEnds ? pMinEnds[i] : 0, 0, -1, 0, -2};
    if (Advance(w)) vWalks.push_back(w);
  }
  while (!vWalks.empty()) {
    size_t nKept = 0;
    for (size_t k = 0; k < vWalks.size(); ++k) {
      Walk w = vWalks[k];
      const PdatCell& cell = pCells[w.nNext];
      if (cell.nCheck != w.nPrev) continue;
      w.nPos += w.nNextLen;
      w.nPrev = w.nNext;
      if (cell.nBase < 0 || (cell.nBase == 0 && cell.nHandle >= 0)) {
        if (w.nPos > w.nMinEnd) vHits.push_back(PrefixHit{w.nText, cell.nHandle, w.nPos});
        if (cell.nBase == -w.nPrev) continue;  // a leaf
      }
      if (Advance(w)) vWalks[nKept++] = w;
    }
    vWalks.resize(nKept);
  }
}

int CPDAT::MatchAllPrefixes(const char* pszText, std::vector<int>& vHandles, std::vector<int>& vEnds,
                            int nMinEnd) const {
  return WalkPrefixes(pszText, nMinEnd, [&](int nHandle, int nEnd) {
    vHandles.push_back(nHandle);
    vEnds.push_back(nEnd);
    return true;
  });
}

int CPDAT::MatchAllPrefixes(const char* pszText, int*& pHandles, int*& pEnds, int& nCapacity, int& nCount,
                            int nMinEnd) const {
  if (nCount < 0) nCount = 0;
  return WalkPrefixes(pszText, nMinEnd, [&](int nHandle, int nEnd) {
    if (nCount >= nCapacity || !pHandles || !pEnds) {
      const int nNew = std::max(nCount, nCapacity) + 5;
      int* pH = static_cast<int*>(realloc(pHandles, sizeof(int) * static_cast<size_t>(nNew)));
      if (pH) pHandles = pH;
      int* pE = static_cast<int*>(realloc(pEnds, sizeof(int) * static_cast<size_t>(nNew)));
      if (pE) pEnds = pE;
      if (!pH || !pE) return false;
      nCapacity = nNew;
    }
    pHandles[nCount] = nHandle;
    pEnds[nCount] = nEnd;
    ++nCount;
    return true;
  });
}

int CPDAT::GetCharHandle(int nCode) const {
  if (nCode < 0 || nCode >= kCodeCount || m_vCells.empty()) return -1;
  const int nIndex = Step(-2, nCode);
  if (nIndex < 0 || !IsWordEnd(nIndex)) return -1;
  return m_vCells[static_cast<size_t>(nIndex)].nHandle;
}

bool CPDAT::IsWordBoundary(const char* pText, int nLen, int nStart, int nEnd) const {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(pText);
  if (nStart > 0 && nStart < nLen) {
    const unsigned char a = p[nStart - 1], b = p[nStart];
    if ((IsAsciiLetter(a) && IsAsciiLetter(b)) || (IsAsciiDigit(a) && IsAsciiDigit(b))) return false;
  }
  if (nEnd > 0 && nEnd < nLen) {
    const unsigned char a = p[nEnd - 1], b = p[nEnd];
    if ((IsAsciiLetter(a) && IsAsciiLetter(b)) || (IsAsciiDigit(a) && IsAsciiDigit(b))) return false;
  }
  return true;
}

int CPDAT::FindWords(const char* pszText, std::vector<WordMatch>& vMatches, int nType) const {
  if (!pszText || m_vCells.empty()) return 0;
  const int nLen = static_cast<int>(strnlen(pszText, INT_MAX - 1));
  const bool bTest = nType != PDAT_SCAN_NO_BOUNDARY;
  auto Record = [&](int h, int s, int a) {
    WordMatch m;
    m.nHandle = h;
    m.nStart = s;
    m.nLength = a;
    m.dWeight = 0.0;
    vMatches.push_back(m);
  };
  int s = 0;
  while (s < nLen) {
    int p = s, a = 0, h = -1, nPrev = -2, nFirstLen = 0;
    int nNext = -1;
    int nFirstStep = -1;   // where the walk first stepped into the dictionary
    bool bAnyEnd = false;  // a word end was reached
    for (;;) {
      if (p >= nLen) break;  // the text ends in mid-walk
      int nCharLen = 0;
      const int nCode = ReadChar(pszText, p, nLen, nCharLen);
      if (p == s) nFirstLen = nCharLen;
      if (nType == PDAT_SCAN_KEYWORD && !IsKeywordChar(nCode)) {
        // passed over: the walk goes on; a pending word end is recorded now
        p += nCharLen;
        if (h >= 0 && (!bTest || IsWordBoundary(pszText, nLen, s, s + a))) {
          Record(h, s, a);
          h = -1;
        }
        continue;
      }
      if (nFirstStep < 0) nFirstStep = p;
      const int nIndex = Step(nPrev, nCode);
      if (nIndex < 0) break;
      p += nCharLen;
      nPrev = nIndex;
      if (IsWordEnd(nIndex)) {
        bAnyEnd = true;
        h = m_vCells[static_cast<size_t>(nIndex)].nHandle;
        a = p - s;
        if (IsLeaf(nIndex) && (!bTest || IsWordBoundary(pszText, nLen, s, p))) {
          Record(h, s, a);
          nNext = nType == PDAT_SCAN_KEYWORD ? s + nFirstLen : p;
          break;
        }
      } else if (a == 0) {
        a = nCharLen;
      }
    }
    if (nNext < 0) {
      if (h >= 0 && a > 0 && (!bTest || IsWordBoundary(pszText, nLen, s, s + a))) {
        Record(h, s, a);
        nNext = nType == PDAT_SCAN_KEYWORD ? s + nFirstLen : s + a;
      } else if (nType == PDAT_SCAN_KEYWORD && !bAnyEnd && (nFirstStep < 0 || nFirstStep > s + nFirstLen)) {
        // the walk passed over characters and then reached no word end: a walk from any start
        // among them passes over the same characters and fails the same way, so the next start
        // that can differ is the first character stepped (the end of the text when none was);
        // this keeps long runs of passed-over characters from costing quadratic time
        nNext = nFirstStep < 0 ? nLen : nFirstStep;
      } else {
        // nothing recorded: the next start is the next character, so no start inside the walk is lost
        nNext = s + nFirstLen;
      }
    }
    s = nNext > s ? nNext : s + 1;
  }
  return 0;
}

int CPDAT::Segment(const char* pszText, int* pHandles, int nHandleCap, std::string& strOut, bool bKeepUnknownHandles,
                   int nMaxLength, char cDelimiter) const {
  strOut.clear();
  if (!pszText) return 0;
  const int nLen = static_cast<int>(strnlen(pszText, INT_MAX / 8));
  strOut.reserve(static_cast<size_t>(nLen) * 6 + 1);
  static const char kJoinStops[] = " \t-_,.:/~#%^*()";
  int nHandles = 0, nPos = 0;
  while (nPos < nLen) {
    int nPrev = -2, p = nPos, nBest = 0, nBestHandle = -1, nFirstLen = 0;
    bool bFailFirst = false;
    while (p < nLen && !m_vCells.empty()) {
      int nCharLen = 0;
      const int nCode = ReadChar(pszText, p, nLen, nCharLen);
      if (p == nPos) nFirstLen = nCharLen;
      const int nIndex = Step(nPrev, nCode);
      if (nIndex < 0) {
        bFailFirst = p == nPos;
        break;
      }
      p += nCharLen;
      nPrev = nIndex;
      if (nMaxLength > 0 && p - nPos > nMaxLength) break;
      if (IsWordEnd(nIndex)) {
        nBest = p - nPos;
        nBestHandle = m_vCells[static_cast<size_t>(nIndex)].nHandle;
        if (IsLeaf(nIndex)) break;
      }
    }
    if (m_vCells.empty()) {
      ReadChar(pszText, nPos, nLen, nFirstLen);
      bFailFirst = true;
    }
    int nPiece = nBest;
    bool bWord = nBest > 0;
    if (!bWord) {
      nPiece = nFirstLen > 0 ? nFirstLen : 1;
      const unsigned char c = static_cast<unsigned char>(pszText[nPos]);
      if (bFailFirst && nPiece == 1 && !strchr(kJoinStops, c)) {
        int q = nPos + 1;
        while (q < nLen && !(static_cast<unsigned char>(pszText[q]) & 0x80) && !strchr(kJoinStops, pszText[q])) ++q;
        nPiece = q - nPos;
      }
    }
    strOut.append(pszText + nPos, static_cast<size_t>(nPiece));
    strOut.push_back(cDelimiter);
    if (pHandles && nHandles < nHandleCap && (bWord || bKeepUnknownHandles))
      pHandles[nHandles++] = bWord ? nBestHandle : -1;
    nPos += nPiece;
  }
  return nHandles;
}

// ---------------------------------------------------------------- building

int CPDAT::FindOrAddChild(int nNode, int nCode) {
  auto NewChild = [this](int nParent, int nChildCode) {
    const int nChild = static_cast<int>(m_vNodes.size());
    m_vNodes.push_back(BuildNode{nChildCode, 0, -1, -1, -1, -1, -1, -1});
    BuildNode& parent = m_vNodes[static_cast<size_t>(nParent)];
    if (parent.nLastChild < 0)
      parent.nFirstChild = nChild;
    else
      m_vNodes[static_cast<size_t>(parent.nLastChild)].nNextSibling = nChild;
    parent.nLastChild = nChild;
    ++parent.nChildCount;
    return nChild;
  };
  if (nNode == 0) {
    int32_t& r = m_vRootChild[static_cast<size_t>(nCode)];
    if (r < 0) r = NewChild(0, nCode);
    return r;
  }
  if ((m_nChildUsed + 1) * 2 > m_vChildKeys.size()) {
    std::vector<uint64_t> vKeys(m_vChildKeys.size() * 2, kEmptyKey);
    std::vector<int32_t> vVals(m_vChildKeys.size() * 2, -1);
    const size_t nMask = vKeys.size() - 1;
    for (size_t i = 0; i < m_vChildKeys.size(); ++i) {
      if (m_vChildKeys[i] == kEmptyKey) continue;
      size_t j = HashKey(m_vChildKeys[i]) & nMask;
      while (vKeys[j] != kEmptyKey) j = (j + 1) & nMask;
      vKeys[j] = m_vChildKeys[i];
      vVals[j] = m_vChildVals[i];
    }
    m_vChildKeys.swap(vKeys);
    m_vChildVals.swap(vVals);
  }
  const uint64_t nKey = (static_cast<uint64_t>(nNode) << 16) | static_cast<uint64_t>(nCode);
  const size_t nMask = m_vChildKeys.size() - 1;
  size_t i = HashKey(nKey) & nMask;
  while (m_vChildKeys[i] != kEmptyKey) {
    if (m_vChildKeys[i] == nKey) return m_vChildVals[i];
    i = (i + 1) & nMask;
  }
  const int nChild = NewChild(nNode, nCode);
  m_vChildKeys[i] = nKey;
  m_vChildVals[i] = nChild;
  ++m_nChildUsed;
  return nChild;
}

int CPDAT::InsertWord(const char* pszWord, bool bKeepText) {
  if (!pszWord || m_bBuilt) return -1;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(pszWord);
  int nLen = static_cast<int>(strnlen(pszWord, INT_MAX / 2));
  if (IsBom(p, nLen)) {
    pszWord += 3;
    p += 3;
    nLen -= 3;
  }
  const char* pszText = pszWord;  // the record keeps the word as passed
  if (m_nMode == PDAT_MODE_GBK_NORMAL && nLen >= 2) {
    std::vector<int> vStarts;
    for (int q = 0; q < nLen;) {
      int l = 0;
      RawGbk(p, q, nLen, l);
      vStarts.push_back(q);
      q += l;
    }
    while (nLen >= 2 && !vStarts.empty()) {
      int l = 0;
      if (!IsMode2Separator(RawGbk(p, vStarts.back(), nLen, l))) break;
      nLen = vStarts.back();
      vStarts.pop_back();
    }
  }
  if (nLen <= 0) return -1;
  int nNode = 0;
  bool bLastKept = false;
  for (int nPos = 0; nPos < nLen;) {
    int nCharLen = 0;
    const int nCode = ReadChar(pszWord, nPos, nLen, nCharLen);
    if (nCharLen == 0) break;
    nPos += nCharLen;
    if (nCode == 9) {
      bLastKept = false;
      continue;
    }
    ++m_vCharCount[static_cast<size_t>(nCode)];
    if (nCode < m_nLowCode) m_nLowCode = nCode;
    if (nCode > m_nHighCode) m_nHighCode = nCode;
    nNode = FindOrAddChild(nNode, nCode);
    bLastKept = true;
  }
  if (!bLastKept || nNode == 0) return -1;
  BuildNode& node = m_vNodes[static_cast<size_t>(nNode)];
  if (node.nHandle < 0) {
    node.nHandle = m_nWordCount++;
    if (bKeepText) {
      if (m_vRecords.size() < static_cast<size_t>(node.nHandle)) m_vRecords.resize(static_cast<size_t>(node.nHandle));
      if (m_vRecords.size() == static_cast<size_t>(node.nHandle)) {
        m_vRecords.push_back(WordFreqRecord{std::string(pszText), 1});
        m_vRecords.back().nFreq = 1;
      }
    }
    return node.nHandle;
  }
  if (bKeepText && static_cast<size_t>(node.nHandle) < m_vRecords.size()) ++m_vRecords[static_cast<size_t>(node.nHandle)].nFreq;
  return node.nHandle;
}

int CPDAT::AddWord(const char* pszWord, bool bKeepText) { return InsertWord(pszWord, bKeepText); }

bool CPDAT::Build() {
  if (m_bBuilt) return true;
  // capacity: word count x 1.5, at least one cell so that an empty dictionary saves and loads
  m_nCapacity = static_cast<int32_t>(m_nWordCount * 1.5);
  if (m_nCapacity < 1) m_nCapacity = 1;
  m_vCells.assign(static_cast<size_t>(m_nCapacity), kFreeCell);
  m_nMaxIndex = 0;

  // columns: the most frequent character first, the lower code on equal counts
  std::fill(m_vColumn.begin(), m_vColumn.end(), -1);
  std::vector<int32_t> vCodes;
  for (int c = m_nLowCode; c <= m_nHighCode && c < kCodeCount; ++c)
    if (m_vCharCount[static_cast<size_t>(c)] > 0) vCodes.push_back(c);
  std::sort(vCodes.begin(), vCodes.end(), [this](int32_t a, int32_t b) {
    const int32_t na = m_vCharCount[static_cast<size_t>(a)], nb = m_vCharCount[static_cast<size_t>(b)];
    return na != nb ? na > nb : a < b;
  });
  for (size_t i = 0; i < vCodes.size(); ++i) m_vColumn[static_cast<size_t>(vCodes[i])] = static_cast<int32_t>(i);

  // free cells as bits (1 = free; cells beyond the array are free), so that 64 candidate bases
  // are tried at once; cells only ever become used
  const size_t nColSpan = vCodes.size() + 128;
  std::vector<uint64_t> vFree((m_vCells.size() + nColSpan) / 64 + 2, ~0ULL);
  int64_t nFirstFree = 0;
  auto Grow = [&](int64_t nIndex) {
    if (nIndex < m_nCapacity) return;
    m_nCapacity = static_cast<int32_t>(nIndex + 100);
    m_vCells.resize(static_cast<size_t>(m_nCapacity), kFreeCell);
    if (vFree.size() < (m_vCells.size() + nColSpan) / 64 + 2) vFree.resize((m_vCells.size() + nColSpan) / 64 + 2, ~0ULL);
  };
  // the bit array always reaches 64 bits beyond every cell a base search can probe
  auto FreeWord = [&](int64_t nPos) -> uint64_t {  // bits nPos .. nPos + 63
    const size_t w = static_cast<size_t>(nPos >> 6);
    const unsigned sh = static_cast<unsigned>(nPos & 63);
    return (vFree[w] >> sh) | ((vFree[w + 1] << 1) << (63 - sh));
  };
  auto IsFree = [&](int64_t i) {
    const size_t w = static_cast<size_t>(i >> 6);
    return w >= vFree.size() || ((vFree[w] >> (i & 63)) & 1ULL) != 0;
  };
  auto NextFree = [&](int64_t nPos) -> int64_t {  // the first free cell at or after nPos
    size_t w = static_cast<size_t>(nPos >> 6);
    if (w >= vFree.size()) return nPos;
    uint64_t bits = vFree[w] & (~0ULL << (nPos & 63));
    while (!bits) {
      if (++w >= vFree.size()) return static_cast<int64_t>(w) * 64;
      bits = vFree[w];
    }
    return static_cast<int64_t>(w) * 64 + __builtin_ctzll(bits);
  };
  auto MarkUsed = [&](int64_t i) {
    const size_t w = static_cast<size_t>(i >> 6);
    if (w >= vFree.size()) vFree.resize(w + 2, ~0ULL);
    vFree[w] &= ~(1ULL << (i & 63));
    if (i == nFirstFree)
      while (!IsFree(nFirstFree)) ++nFirstFree;
  };

  // queue of pending nodes: the most children first, queue order on ties; a node's first child
  // takes its place in the queue, the others go to its end
  struct Pending {
    int32_t nChildren;
    int64_t nOrder;
    int32_t nNode;
  };
  auto Later = [](const Pending& a, const Pending& b) {
    return a.nChildren != b.nChildren ? a.nChildren < b.nChildren : a.nOrder > b.nOrder;
  };
  std::priority_queue<Pending, std::vector<Pending>, decltype(Later)> queue(Later);
  int64_t nOrder = 0;

  // first level: cell index = column
  for (int n = m_vNodes[0].nFirstChild; n >= 0; n = m_vNodes[static_cast<size_t>(n)].nNextSibling) {
    BuildNode& node = m_vNodes[static_cast<size_t>(n)];
    const int32_t nIndex = m_vColumn[static_cast<size_t>(node.nCode)];
    Grow(nIndex);
    PdatCell& cell = m_vCells[static_cast<size_t>(nIndex)];
    cell.nCheck = -2;
    MarkUsed(nIndex);
    node.nCell = nIndex;
    node.nParentCell = -2;
    if (node.nChildCount == 0) {
      cell.nBase = -nIndex;
      cell.nHandle = node.nHandle;
    } else {
      queue.push(Pending{node.nChildCount, nOrder, n});
    }
    if (nIndex > m_nMaxIndex) m_nMaxIndex = nIndex;
    ++nOrder;
  }

  std::vector<int32_t> vChildren, vChildCols;
  while (!queue.empty()) {
    const Pending top = queue.top();
    queue.pop();
    const BuildNode& node = m_vNodes[static_cast<size_t>(top.nNode)];
    const bool bWordEnd = node.nHandle >= 0;
    vChildren.clear();
    int32_t nColMin = INT32_MAX, nColMax = 0;
    for (int c = node.nFirstChild; c >= 0; c = m_vNodes[static_cast<size_t>(c)].nNextSibling) {
      vChildren.push_back(c);
      const int32_t nCol = m_vColumn[static_cast<size_t>(m_vNodes[static_cast<size_t>(c)].nCode)];
      nColMin = std::min(nColMin, nCol);
      nColMax = std::max(nColMax, nCol);
    }
    // the lowest base b >= 1 at which every child's cell is free (and that is not the node's own
    // index when the node is a word end), 64 candidates at a time
    std::vector<int32_t>& vCols = vChildCols;
    vCols.clear();
    for (int32_t c : vChildren) vCols.push_back(m_vColumn[static_cast<size_t>(m_vNodes[static_cast<size_t>(c)].nCode)]);
    int64_t nBase = 0;
    for (int64_t B = std::max<int64_t>(1, nFirstFree - nColMin);; B += 64) {
      // no base below the next free cell of the lowest column's child can fit
      B = std::max(B, NextFree(B + nColMin) - nColMin);
      uint64_t nMask = ~0ULL;
      for (size_t j = 0; j < vCols.size(); ++j) {
        nMask &= FreeWord(B + vCols[j]);
        if (!nMask) {
          // the child that ruled out this block likely rules out the next one too
          std::swap(vCols[0], vCols[j]);
          break;
        }
      }
      if (bWordEnd && node.nCell >= B && node.nCell < B + 64) nMask &= ~(1ULL << (node.nCell - B));
      if (nMask) {
        nBase = B + __builtin_ctzll(nMask);
        break;
      }
    }
    Grow(nBase + nColMax);
    if (nBase + nColMax > m_nMaxIndex) m_nMaxIndex = static_cast<int32_t>(nBase + nColMax);
    PdatCell& own = m_vCells[static_cast<size_t>(node.nCell)];
    if (bWordEnd) {
      own.nBase = static_cast<int32_t>(-nBase);
      own.nHandle = node.nHandle;
    } else {
      own.nBase = static_cast<int32_t>(nBase);
    }
    bool bFirst = true;
    for (int32_t c : vChildren) {
      BuildNode& child = m_vNodes[static_cast<size_t>(c)];
      const int32_t nIndex = static_cast<int32_t>(nBase + m_vColumn[static_cast<size_t>(child.nCode)]);
      PdatCell& cell = m_vCells[static_cast<size_t>(nIndex)];
      cell.nCheck = node.nCell;
      MarkUsed(nIndex);
      child.nCell = nIndex;
      child.nParentCell = node.nCell;
      if (child.nChildCount == 0) {
        cell.nBase = -nIndex;
        cell.nHandle = child.nHandle;
      } else {
        queue.push(Pending{child.nChildCount, bFirst ? top.nOrder : nOrder++, c});
      }
      bFirst = false;
    }
  }

  m_vCells.resize(static_cast<size_t>(m_nMaxIndex) + 1);
  m_vCells.shrink_to_fit();
  // the build trie is no longer needed
  std::vector<BuildNode>().swap(m_vNodes);
  std::vector<uint64_t>().swap(m_vChildKeys);
  std::vector<int32_t>().swap(m_vChildVals);
  std::vector<int32_t>().swap(m_vRootChild);
  m_nChildUsed = 0;
  m_bBuilt = true;
  return true;
}

// ---------------------------------------------------------------- counting

int CPDAT::CountWords(const std::vector<std::string>& vWords) {
  for (WordFreqRecord& r : m_vRecords) r.nFreq = 0;
  for (const std::string& s : vWords) InsertWord(s.c_str(), true);
  return static_cast<int>(m_vRecords.size());
}

const char* CPDAT::GetFreqText(int n) {
  std::vector<size_t> vOrder(m_vRecords.size());
  for (size_t i = 0; i < vOrder.size(); ++i) vOrder[i] = i;
  std::stable_sort(vOrder.begin(), vOrder.end(),
                   [this](size_t a, size_t b) { return m_vRecords[a].nFreq > m_vRecords[b].nFreq; });
  const size_t nTake = n < 0 ? vOrder.size() : std::min(vOrder.size(), static_cast<size_t>(n));
  m_strFreqText.clear();
  std::vector<const std::string*> vLong;  // earlier texts of 4 bytes or more
  char szFreq[16];
  for (size_t i = 0; i < nTake; ++i) {
    const WordFreqRecord& r = m_vRecords[vOrder[i]];
    bool bSkip = false;
    if (r.strText.size() > 4)
      for (const std::string* p : vLong)
        if (r.strText.find(*p) != std::string::npos) {
          bSkip = true;
          break;
        }
    if (r.strText.size() >= 4) vLong.push_back(&r.strText);
    if (bSkip) continue;
    snprintf(szFreq, sizeof szFreq, "%d", r.nFreq);
    m_strFreqText += r.strText;
    m_strFreqText += '/';
    m_strFreqText += szFreq;
    m_strFreqText += '#';
  }
  return m_strFreqText.c_str();
}

// ---------------------------------------------------------------- files

int CPDAT::ImportWordList(const char* pszPath, CPDAT* pFilter) {
  if (!pszPath) return 0;
  FILE* fpIn = fopen(pszPath, "rb");
  FILE* fpOut = fopen((std::string(pszPath) + "_export.txt").c_str(), "wb");
  if (!fpIn || !fpOut) {
    if (fpIn) fclose(fpIn);
    if (fpOut) fclose(fpOut);
    return 0;
  }
  Reset();
  char szLine[3072];
  while (fgets(szLine, sizeof szLine, fpIn)) {
    char* p = szLine;
    if (IsBom(reinterpret_cast<unsigned char*>(p), static_cast<int64_t>(strlen(p)))) p += 3;
    size_t nLine = strlen(p);
    while (nLine > 0 && (p[nLine - 1] == '\r' || p[nLine - 1] == '\n')) p[--nLine] = '\0';
    while (*p == ' ' || *p == '\t') ++p;
    std::string strWord;
    if (*p == '[') {
      const char* q = strchr(p + 1, ']');
      strWord.assign(p + 1, q ? static_cast<size_t>(q - p - 1) : strlen(p + 1));
    } else {
      const char* q = p;
      while (*q && *q != ' ' && *q != '\t') ++q;
      strWord.assign(p, static_cast<size_t>(q - p));
    }
    if (strWord.empty()) continue;
    if (!(static_cast<unsigned char>(strWord[0]) & 0x80)) std::replace(strWord.begin(), strWord.end(), '_', ' ');
    if (strWord.find_first_of(" \t") != std::string::npos)
      fprintf(fpOut, "[%s]\n", strWord.c_str());
    else
      fprintf(fpOut, "%s\n", strWord.c_str());
    if (!(pFilter && pFilter->Search(strWord.c_str()) >= 0)) AddWord(strWord.c_str(), false);
    if (m_nWordCount > 0 && m_nWordCount % 100 == 0) {
      char szMsg[64];
      snprintf(szMsg, sizeof szMsg, "%d\t", m_nWordCount);
      ProgressLine(szMsg + strWord + " Completed!");
    }
  }
  fclose(fpIn);
  fclose(fpOut);
  Build();
  return m_nWordCount;
}

bool CPDAT::Save(const char* pszPath) const {
  if (!pszPath) return false;
  lumarik_file::CReplaceFile file(pszPath);
  FILE* fp = file.Get();
  if (!fp) return false;
  bool bOk = fwrite(m_vColumn.data(), 4, kCodeCount, fp) == static_cast<size_t>(kCodeCount);
  const int32_t nHead[2] = {m_nMaxIndex, m_nWordCount};
  bOk = bOk && fwrite(nHead, 4, 2, fp) == 2;
  if (!m_vCells.empty()) {
    const size_t nCells = std::min(m_vCells.size(), static_cast<size_t>(m_nMaxIndex) + 1);
    bOk = bOk && fwrite(m_vCells.data(), sizeof(PdatCell), nCells, fp) == nCells;
  }
  bOk = bOk && fwrite(&m_nMode, 4, 1, fp) == 1;
  return file.Commit(bOk);
}

bool CPDAT::Load(const char* pszPath) {
  static_assert(sizeof(PdatCell) == 12, "cells are stored as three int32");
  if (!pszPath) return false;
  // file names are used unchanged on this platform, so the path needs no conversion
  FILE* fp = fopen(pszPath, "rb");
  if (!fp) {
    ReportError(std::string("Fail read file ") + pszPath);
    return false;
  }
  const int64_t nSize = lumarik_file::FileSize(fp);
  std::string strWhy;
  std::vector<int32_t> vColumn(kCodeCount, -1);
  std::vector<PdatCell> vCells;
  int32_t nHead[2] = {0, 0};
  int32_t nMode = 0;
  if (nSize < kColumnBytes + 8 + 4) {
    strWhy = "too short";
  } else if (fread(vColumn.data(), 4, kCodeCount, fp) != static_cast<size_t>(kCodeCount) ||
             fread(nHead, 4, 2, fp) != 2) {
    strWhy = "read error";
  } else if (nHead[0] < 0 || nHead[1] < 0) {
    strWhy = "negative count";
  } else if (kColumnBytes + 8 + 12 * (static_cast<int64_t>(nHead[0]) + 1) + 4 != nSize) {
    strWhy = "size does not match its cell count";
  } else {
    vCells.resize(static_cast<size_t>(nHead[0]) + 1);
    if (fread(vCells.data(), sizeof(PdatCell), vCells.size(), fp) != vCells.size() || fread(&nMode, 4, 1, fp) != 1)
      strWhy = "read error";
    else if (nMode < 0 || nMode > 2)
      strWhy = "unknown mode";
  }
  fclose(fp);
  const int32_t nMax = nHead[0], nWords = nHead[1];
  for (int c = 0; strWhy.empty() && c < kCodeCount; ++c)
    if (vColumn[static_cast<size_t>(c)] < -1 || vColumn[static_cast<size_t>(c)] > nMax) strWhy = "column out of range";
  for (size_t i = 0; strWhy.empty() && i < vCells.size(); ++i) {
    const PdatCell& c = vCells[i];
    if (c.nCheck < -2 || c.nCheck > nMax || c.nHandle < -1 || c.nHandle >= nWords ||
        std::llabs(static_cast<int64_t>(c.nBase)) > static_cast<int64_t>(nMax) + 1)
      strWhy = "cell out of range";
  }
  if (!strWhy.empty()) {
    LogError(std::string("Damaged dictionary file (") + strWhy + "): " + pszPath);
    ReportError(std::string("Fail read file ") + pszPath);
    return false;
  }
  m_vColumn.swap(vColumn);
  m_vCells.swap(vCells);
  m_nCapacity = static_cast<int32_t>(m_vCells.size());
  m_nMaxIndex = nMax;
  m_nWordCount = nWords;
  m_nMode = nMode;
  std::vector<BuildNode>().swap(m_vNodes);
  std::vector<uint64_t>().swap(m_vChildKeys);
  std::vector<int32_t>().swap(m_vChildVals);
  std::vector<int32_t>().swap(m_vRootChild);
  m_vRecords.clear();
  m_bBuilt = true;
  return true;
}
