// Character stepping, counting, searching and comparing.
#include <strings.h>

#include <cstring>

#include "foundation/TextUtil.h"

namespace {

// Steps through GBK and UTF-8 texts one character at a time and builds counting, searching and
// comparing on that. GbkLen and Utf8Len give 0 at the NUL and at least 1 elsewhere, so loops that
// add their result keep moving and stop at the terminator. Positions and results travel through
// reference parameters, and nothing is remembered between calls. MatchIgnoringMarkup first
// compares both texts from their starts and, after a mismatch, falls back to FindIgnoringBlanks.
inline unsigned char U(char c) { return static_cast<unsigned char>(c); }

// Length of the GBK character at p: 2 for a lead byte followed by a non-NUL byte, else 1 (0 at NUL).
inline int GbkLen(const char* p) {
  if (*p == '\0') return 0;
  // A lead byte standing last counts as 1; a 2 here would carry the stepping loops past the
  // terminator.
  return ((U(*p) & 0x80) != 0 && p[1] != '\0') ? 2 : 1;
}

// Length of the UTF-8 character at p by its lead byte, cut to the bytes present (0 at NUL).
inline int Utf8Len(const char* p) {
  unsigned char c = U(*p);
  if (c == 0) return 0;
  // A lead byte of 228 falls in the 224 to 239 range and gives 3; bytes 128 to 191 give 1.
  int n = c >= 252 ? 6 : c >= 248 ? 5 : c >= 240 ? 4 : c >= 224 ? 3 : c >= 192 ? 2 : 1;
  // Counting starts at 1 because the lead byte is known to be there; a three-byte character with
  // just two bytes left gives 2.
  int i = 1;
  while (i < n && p[i] != '\0') ++i;
  return i;
}

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Whether the pair b0 b1 stands at an even byte offset of the set.
bool PairInSet(const char* pSet, char b0, char b1) {
  // Steps of two keep the search aligned: in a set holding the pairs AB and CD, the bytes BC are
  // not found. A leftover odd byte at the end is ignored.
  for (const char* p = pSet; p[0] != '\0' && p[1] != '\0'; p += 2)
    if (p[0] == b0 && p[1] == b1) return true;
  return false;
}

}  // namespace

int NextGbkChar(const char* pText, int& nPos, int nLen) {
  // 0 leaves nPos where it was, so a loop has to stop on it.
  if (pText == nullptr || nPos < 0 || nPos >= nLen) return 0;
  unsigned char c = U(pText[nPos]);
  // The bound is nLen and not the NUL, so a lead byte at nLen - 1 is returned as a single byte.
  if ((c & 0x80) != 0 && nPos + 1 < nLen) {
    // Bytes 0xB0 0xA1 give 176 * 256 + 161 = 45217.
    int nCode = c * 256 + U(pText[nPos + 1]);
    nPos += 2;
    return nCode;
  }
  ++nPos;
  // Pairs have returned already, so a second byte that happens to lie in A-Z keeps its value.
  if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
  return c;
}

int GetGbkChar(const char* pText, char* pOut) {
  int n = pText == nullptr ? 0 : GbkLen(pText);
  // A null pOut is allowed when just the length is wanted.
  if (pOut != nullptr) {
    if (n > 0) memcpy(pOut, pText, static_cast<size_t>(n));
    pOut[n] = '\0';
  }
  return n;
}

int GetGbkCode(const char* pText, int& nCode) {
  if (pText == nullptr || *pText == '\0') {
    nCode = -1;
    return 0;
  }
  if (GbkLen(pText) == 2) {
    nCode = U(pText[0]) * 256 + U(pText[1]);
    return 2;
  }
  // The explicit signed cast gives the same value whether or not plain char is signed: 0xB0
  // becomes -80. 0xFF becomes -1 like the end of the text, so tell the two apart by the returned
  // length.
  nCode = static_cast<signed char>(pText[0]);
  return 1;
}

int GetUtf8Char(const char* pText, char* pOut) {
  int n = pText == nullptr ? 0 : Utf8Len(pText);
  if (pOut != nullptr) {
    if (n > 0) memcpy(pOut, pText, static_cast<size_t>(n));
    pOut[n] = '\0';
  }
  return n;
}

int CountTextChars(const char* pText, int& nSingle, int& nMulti, bool bUtf8) {
  nSingle = 0;
  nMulti = 0;
  if (pText == nullptr) return 0;
  for (const char* p = pText; *p != '\0';) {
    int n = bUtf8 ? Utf8Len(p) : GbkLen(p);
    // The blank test applies to single bytes, so a full-width space counts as a multi-byte
    // character.
    if (n > 1)
      ++nMulti;
    else if (!IsBlank(*p))
      ++nSingle;
    p += n;
  }
  return nSingle + nMulti;
}

int SplitToChars(const char* pText, std::vector<std::string>& vChars, bool bUtf8) {
  vChars.clear();
  if (pText == nullptr) return 0;
  for (const char* p = pText; *p != '\0';) {
    int n = bUtf8 ? Utf8Len(p) : GbkLen(p);
    vChars.emplace_back(p, static_cast<size_t>(n));
    p += n;
  }
  return static_cast<int>(vChars.size());
}

int CountCharsInSet(const char* pSet, const char* pText, int nLen) {
  if (pSet == nullptr || pText == nullptr) return 0;
  if (nLen <= 0) nLen = static_cast<int>(strlen(pText));
  int nCount = 0;
  for (int i = 0; i < nLen && pText[i] != '\0';) {
    // A pair cut by nLen is not read beyond the limit; its lead byte is looked up as a single
    // byte.
    if ((U(pText[i]) & 0x80) != 0 && i + 1 < nLen && pText[i + 1] != '\0') {
      if (PairInSet(pSet, pText[i], pText[i + 1])) ++nCount;
      i += 2;
    } else {
      // strchr would also find the terminator, but the loop condition keeps NUL from getting here.
      if (strchr(pSet, pText[i]) != nullptr) ++nCount;
      ++i;
    }
  }
  return nCount;
}

int CountNonBlankChars(const char* pText) {
  if (pText == nullptr) return 0;
  int n = 0;
  for (const char* p = pText; *p != '\0'; ++p)
    if (!IsBlank(*p)) ++n;
  return n;
}

const char* GbkStrStr(const char* pText, const char* pWanted) {
  if (pText == nullptr || pWanted == nullptr || *pWanted == '\0') return nullptr;
  const size_t nWanted = strlen(pWanted);
  // Only character boundaries of the text are tried, and the match must end on one too.
  for (const char* p = pText; *p != '\0'; p += GbkLen(p)) {
    if (strncmp(p, pWanted, nWanted) != 0) continue;
    // Walks the matched bytes by character. If pWanted is the byte B0 and the text has B0 A1, the
    // walk lands on 2 instead of 1 and the match is refused.
    const char* q = p;
    while (static_cast<size_t>(q - p) < nWanted) q += GbkLen(q);
    if (static_cast<size_t>(q - p) == nWanted) return p;
  }
  return nullptr;
}

char* GbkStrStr(char* pText, const char* pWanted) {
  return const_cast<char*>(GbkStrStr(static_cast<const char*>(pText), pWanted));
}

int FindSortedString(const char* pText, const std::vector<std::string>& vSorted) {
  if (pText == nullptr) return -1;
  int nLow = 0, nHigh = static_cast<int>(vSorted.size()) - 1;
  while (nLow <= nHigh) {
    // Written this way so that the sum of two large indexes cannot overflow. The list must be in
    // strcasecmp order; among equal entries the one hit first is returned.
    int nMid = nLow + (nHigh - nLow) / 2;
    int nCmp = strcasecmp(vSorted[static_cast<size_t>(nMid)].c_str(), pText);
    if (nCmp == 0) return nMid;
    if (nCmp < 0)
      nLow = nMid + 1;
    else
      nHigh = nMid - 1;
  }
  return -1;
}

bool ContainsInt(int nValue, const std::vector<int>& vValues) {
  for (int n : vValues)
    if (n == nValue) return true;
  return false;
}

int ArgMaxFloat(std::vector<float> vValues) {
  int nBest = -1;
  // The strict comparison keeps the earlier index on a tie: 1, 3, 3 gives 1. Testing nBest first
  // avoids indexing with -1.
  for (size_t i = 0; i < vValues.size(); ++i)
    if (nBest < 0 || vValues[i] > vValues[static_cast<size_t>(nBest)]) nBest = static_cast<int>(i);
  return nBest;
}

int IntersectWithOffset(const std::vector<int>& vA, const std::vector<int>& vB, int nOffset,
                        std::vector<int>& vOut) {
  // j never moves back, because ascending values of vA give ascending targets; both lists are
  // passed once.
  size_t j = 0;
  for (int a : vA) {
    // Widened before adding, so a large value plus the offset cannot overflow int.
    long long nTarget = static_cast<long long>(a) + nOffset;
    while (j < vB.size() && vB[j] < nTarget) ++j;
    if (j == vB.size()) break;
    // j stays on a match, so duplicates in vA each count: 1, 4, 4 against 3, 6 with offset 2
    // appends 1, 4, 4.
    if (vB[j] == nTarget) vOut.push_back(a);
  }
  return static_cast<int>(vOut.size());
}

bool IsInsidePair(const char* pText, const char* pOpen, const char* pClose, int nPos) {
  if (pText == nullptr || pOpen == nullptr || pClose == nullptr || *pOpen == '\0' || *pClose == '\0')
    return false;
  const int nLen = static_cast<int>(strlen(pText));
  if (nPos < 0 || nPos > nLen) return false;
  const size_t nOpenLen = strlen(pOpen);
  // Last opening text starting at or before the position.
  const char* pLastOpen = nullptr;
  for (const char* p = strstr(pText, pOpen); p != nullptr && p - pText <= nPos; p = strstr(p + 1, pOpen))
    pLastOpen = p;
  const char* pFirstClose = strstr(pText + nPos, pClose);
  if (pLastOpen == nullptr || pFirstClose == nullptr) return false;
  // The closing text that answers that opening must not lie before the position ...
  const char* pAnswer = strstr(pLastOpen + nOpenLen, pClose);
  // In "(a)b(c)" position 3 fails here: the opening at 0 is answered at 2, before the position.
  if (pAnswer == nullptr || pAnswer - pText < nPos) return false;
  // ... and the opening that the closing text answers must not lie after it.
  const char* pOpenOfClose = nullptr;
  // In "(ab(c)" position 1 fails here: the closing text at 5 belongs to the opening at 3, which
  // lies after the position.
  for (const char* p = strstr(pText, pOpen); p != nullptr && p < pFirstClose; p = strstr(p + 1, pOpen))
    pOpenOfClose = p;
  return pOpenOfClose != nullptr && pOpenOfClose - pText <= nPos;
}

int FindIgnoringBlanks(const char* pText, const char* pWanted, int& nStart, int& nEnd, int& nOffset) {
  auto blank = [](char c) { return c == ' ' || c == '\r' || c == '\n'; };
  if (pText == nullptr || pWanted == nullptr) return -1;
  if (nOffset < 0) nOffset = 0;
  const int nLen = static_cast<int>(strlen(pText));
  if (nOffset > nLen) return -1;
  const char* w0 = pWanted;
  while (blank(*w0)) ++w0;
  if (*w0 == '\0') return -1;

  const char* pFirst = strchr(pText + nOffset, *w0);
  while (pFirst != nullptr) {
    nStart = static_cast<int>(pFirst - pText);
    const char* t = pFirst + 1;
    const char* w = w0 + 1;
    for (;;) {
      while (blank(*w)) ++w;
      // Tested before the end of the text, so a match that finishes exactly there is a full one.
      if (*w == '\0') {
        nEnd = static_cast<int>(t - pText);
        return 0;
      }
      while (blank(*t)) ++t;
      if (*t == '\0') {
        // The text ended inside a match: the caller goes on in its next piece.
        nEnd = static_cast<int>(t - pText);
        // For text "x ab" and wanted "a bc" from offset 0, nEnd is 4, nOffset becomes -4 and 3 is
        // returned; the blank skipped in pWanted is included.
        nOffset -= nEnd;
        return static_cast<int>(w - pWanted);
      }
      if (*t != *w) break;
      ++t;
      ++w;
    }
    pFirst = strchr(pFirst + 1, *w0);
  }
  return -1;
}

bool MatchIgnoringMarkup(const char* pFirst, const char* pSecond, int& nPos, int nLimit) {
  nPos = 0;
  if (pFirst == nullptr || pSecond == nullptr) return false;
  // A tag "<...>" or mark "[...]" whose closing byte lies within 15 bytes is skipped whole.
  auto skipEnclosed = [](const char* p, char cOpen, char cClose) -> const char* {
    if (*p != cOpen) return p;
    for (int k = 1; k <= 15 && p[k] != '\0'; ++k)
      if (p[k] == cClose) return p + k + 1;
    return p;
  };
  const char* a = pFirst;
  const char* b = pSecond;
  int nMatched = 0, nAscii = 0;
  for (;;) {
    // Repeated until nothing moves, since blanks and tags can alternate, as in "<b> <i>x".
    for (;;) {
      const char* pWas = a;
      while (IsBlank(*a)) ++a;
      a = skipEnclosed(a, '<', '>');
      if (a == pWas) break;
    }
    for (;;) {
      const char* pWas = b;
      while (IsBlank(*b)) ++b;
      b = skipEnclosed(b, '[', ']');
      if (b == pWas) break;
    }
    nPos = static_cast<int>(b - pSecond);
    // Running out of either text is a match once a byte has matched, so a common prefix is enough.
    // nMatched and nLimit count bytes, two for a GBK pair.
    if (*a == '\0' || *b == '\0' || (nLimit >= 0 && nMatched >= nLimit)) return nMatched > 0;
    if (*a != *b) break;
    ++nMatched;
    if ((U(*a) & 0x80) == 0) ++nAscii;
    ++a;
    ++b;
  }
  if (strlen(pFirst) <= 2) return nAscii > 3;
  int nStart = 0, nEnd = 0, nOffset = 0;
  int nFound = FindIgnoringBlanks(pSecond, pFirst, nStart, nEnd, nOffset);
  if (nFound == 0) {
    nPos = nEnd;
    return true;
  }
  // pSecond ended inside a match that had already covered at least nLimit bytes of pFirst.
  if (nLimit >= 0 && nFound >= nLimit) {
    nPos = nEnd;
    return true;
  }
  // More than three equal ASCII bytes before the mismatch suffice: "abcdX" and "abcdY" match, with
  // nPos 4.
  return nAscii > 3;
}
