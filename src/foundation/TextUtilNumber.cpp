// Number and language tests on GBK texts.
#include <cstring>

#include "foundation/GbkTables.h"
#include "foundation/TextUtil.h"

namespace {

// Decides whether a text reads as a number, a year, mostly Latin or the end of a clause. The
// number tests first fix their end with TextLen, then consume the text from the left with TakePair
// and TakeByte, which move the position on a hit and leave it alone otherwise. IsYearNumber tries
// its own rules, then IsNumberExpression, then CountCharsInSet. The last two functions look at
// sampled or final bytes instead of parsing.
inline unsigned char U(char c) { return static_cast<unsigned char>(c); }
inline bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool PairInSet(const char* pSet, const char* p) {
  for (const char* s = pSet; s[0] != '\0' && s[1] != '\0'; s += 2)
    if (s[0] == p[0] && s[1] == p[1]) return true;
  return false;
}

// Whether the character at p (within nEnd) is a GBK pair of the set; advances past it.
bool TakePair(const char* pText, int& nPos, int nEnd, const char* pSet) {
  // Both bytes must lie before nEnd, so a pair cut by the limit is refused. An unchanged nPos lets
  // callers try an alternative with ||.
  if (nPos + 1 < nEnd && (U(pText[nPos]) & 0x80) != 0 && PairInSet(pSet, pText + nPos)) {
    nPos += 2;
    return true;
  }
  return false;
}

bool TakeByte(const char* pText, int& nPos, int nEnd, const char* pBytes) {
  // The NUL test is needed because strchr also matches the terminator of pBytes.
  if (nPos < nEnd && pText[nPos] != '\0' && strchr(pBytes, pText[nPos]) != nullptr) {
    ++nPos;
    return true;
  }
  return false;
}

// Whether every character of the first nLen bytes is a pair of the set.
bool AllPairsInSet(const char* pText, int nLen, const char* pSet) {
  // A zero length gives true, so callers rule out empty texts first. An odd length fails at its
  // last byte.
  for (int i = 0; i < nLen;) {
    if (!TakePair(pText, i, nLen, pSet)) return false;
  }
  return true;
}

int TextLen(const char* pText, int nLen) {
  // Stops at the NUL, so an nLen larger than the text is harmless.
  if (nLen > 0) {
    int n = 0;
    while (n < nLen && pText[n] != '\0') ++n;
    return n;
  }
  return static_cast<int>(strlen(pText));
}

}  // namespace

bool IsNumberExpression(const char* pText, int nLen) {
  if (pText == nullptr) return false;
  const int nEnd = TextLen(pText, nLen);
  if (nEnd == 0) return false;
  // Optional parts are consumed in a fixed order and the text passes if nothing is left. "+3.5%"
  // moves p through 1, 2, 3, 4 and 5, its full length; "1.2.3" stops at 3 of 5.
  int p = 0;
  bool bSign = TakePair(pText, p, nEnd, gbk_tables::kGbkNumSigns) || TakeByte(pText, p, nEnd, "+-");
  if (bSign) TakePair(pText, p, nEnd, gbk_tables::kGbkNumSeparators) || TakeByte(pText, p, nEnd, "./");
  while (p < nEnd && IsAsciiDigit(pText[p])) ++p;
  if (TakePair(pText, p, nEnd, gbk_tables::kGbkNumSeparators) || TakeByte(pText, p, nEnd, "./"))
    while (p < nEnd && IsAsciiDigit(pText[p])) ++p;
  TakePair(pText, p, nEnd, gbk_tables::kGbkNumPercent) || TakeByte(pText, p, nEnd, "%");
  // Repeats because several multipliers may follow each other.
  while (TakePair(pText, p, nEnd, gbk_tables::kGbkNumMultipliers)) {
  }
  return p == nEnd;
}

bool IsShortNumber(const char* pText, int nLen) {
  if (pText == nullptr) return false;
  const int nEnd = TextLen(pText, nLen);
  if (nEnd == 0) return false;
  // Up to three characters of the set pass; otherwise just one or two ASCII digits do, so "12"
  // passes and "123" does not.
  if (nEnd <= 6 && AllPairsInSet(pText, nEnd, gbk_tables::kGbkShortNumberChars)) return true;
  if (nEnd > 2) return false;
  for (int i = 0; i < nEnd; ++i)
    if (!IsAsciiDigit(pText[i])) return false;
  return true;
}

bool IsYearNumber(const char* pText, int nLen) {
  if (pText == nullptr) return false;
  const int nEnd = TextLen(pText, nLen);
  if (nEnd == 0) return false;
  if (nEnd >= 3 && AllPairsInSet(pText, nEnd, gbk_tables::kGbkYearChars)) return true;

  bool bAscii = true;
  for (int i = 0; i < nEnd; ++i)
    if ((U(pText[i]) & 0x80) != 0) bAscii = false;
  // Two-byte texts need a first byte above '4': "98" passes, "12" does not.
  if (bAscii && (nEnd == 4 || (nEnd == 2 && pText[0] > '4'))) return true;

  if (IsNumberExpression(pText, nEnd)) {
    if (nEnd > 5) return true;
    // Four ASCII bytes have returned already, so this expression contains a GBK pair, and its
    // first character must be a lead digit.
    if (nEnd == 4) {
      int p = 0;
      return TakePair(pText, p, nEnd, gbk_tables::kGbkYearLeadDigits);
    }
  }
  // Number expressions of this length were accepted above; the others need exactly two characters
  // from the set.
  if (nEnd == 8) return CountCharsInSet(gbk_tables::kGbkYearEightSet, pText, nEnd) == 2;
  if (nEnd == 2) return CountCharsInSet(gbk_tables::kGbkYearTwoSet, pText, nEnd) == 1;
  return false;
}

bool IsMostlyLatin(const char* pText) {
  if (pText == nullptr || *pText == '\0') return false;
  const size_t nLen = strlen(pText);
  auto foreign = [](char c) {
    unsigned char u = U(c);
    return (u & 0x80) != 0 && u != 0xA1 && u != 0xB1;
  };
  int nLetters = 0;
  for (size_t i = 0; i < 10; ++i) {
    // Ten evenly spread samples: a 20-byte text is read at 0, 2, 4 up to 18, while a 3-byte text
    // has its bytes sampled repeatedly. The index stays below nLen because i is at most 9.
    char c = pText[nLen * i / 10];
    if (foreign(c)) return false;
    if (IsAsciiLetter(c)) ++nLetters;
  }
  // Two further fixed places, next to either end, catch foreign bytes that the samples may have
  // missed.
  if (nLen > 3 && (foreign(pText[1]) || foreign(pText[nLen - 2]))) return false;
  return nLetters >= 5;
}

bool EndsWithClausePunct(const std::string& strUtf8) {
  if (strUtf8.empty()) return false;
  char c = strUtf8.back();
  if (c == ';' || c == '.' || c == ':' || c == ')') return true;
  if (strUtf8.size() <= 3) return false;
  static const char* const kWide[] = {"。", "：", "！", "；", "）"};
  // Each wide mark takes three bytes in UTF-8, so comparing the last three is enough.
  const std::string strTail = strUtf8.substr(strUtf8.size() - 3);
  for (const char* psz : kWide)
    if (strTail == psz) return true;
  return false;
}
