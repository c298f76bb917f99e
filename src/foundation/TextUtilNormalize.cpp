// Full-width and punctuation normalising, blank handling and replacing (GBK texts).
#include <cstring>

#include "foundation/GbkTables.h"
#include "foundation/TextUtil.h"

namespace {

// Rewrites GBK texts, mostly in place: a read pointer runs ahead of a write pointer, which is
// possible because the in-place operations never lengthen the text. Their std::string overloads go
// through OnString, which lends the string's buffer and then cuts the string to the new length.
// Full-width conversions use the tables in gbk_tables. Where letters are converted, pairs are
// recognised before single bytes, so a second byte that looks like ASCII is left alone.
inline unsigned char U(char c) { return static_cast<unsigned char>(c); }
inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
inline bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsPair(const char* p) { return (U(*p) & 0x80) != 0 && p[1] != '\0'; }

// Runs an in-place char* operation on a std::string (the text ends at its first NUL).
template <typename F>
auto OnString(std::string& str, F fn) -> decltype(fn(static_cast<char*>(nullptr))) {
  // The added NUL gives fn a terminated buffer even for an empty string. fn may shorten the text
  // but must not lengthen it.
  str.push_back('\0');
  // The result is stored, so fn has to return a value; wrappers around void functions return a
  // dummy 0.
  auto r = fn(&str[0]);
  // Drops the added NUL together with whatever fn left behind the new end.
  str.resize(strlen(str.c_str()));
  return r;
}

}  // namespace

bool ToHalfWidth(char* pText) {
  if (pText == nullptr) return false;
  bool bChanged = false;
  char* w = pText;
  for (const char* r = pText; *r != '\0';) {
    if (!IsPair(r)) {
      *w++ = *r++;
      continue;
    }
    const unsigned char b0 = U(r[0]), b1 = U(r[1]);
    char cAscii = 0;
    // The digits and both letter cases are contiguous runs, so the offset within a run is enough:
    // A3 B5 gives '0' + 5 = '5'. Case is kept here, whereas NormalizeForMatch lowers it.
    if (b0 == 0xA3 && b1 >= 0xB0 && b1 <= 0xB9)
      cAscii = static_cast<char>('0' + (b1 - 0xB0));
    else if (b0 == 0xA3 && b1 >= 0xC1 && b1 <= 0xDA)
      cAscii = static_cast<char>('A' + (b1 - 0xC1));
    else if (b0 == 0xA3 && b1 >= 0xE1 && b1 <= 0xFA)
      cAscii = static_cast<char>('a' + (b1 - 0xE1));
    else {
      for (int i = 0; i < gbk_tables::kHalfWidthCount; ++i) {
        if (gbk_tables::kGbkHalfWidthFrom[2 * i] == r[0] && gbk_tables::kGbkHalfWidthFrom[2 * i + 1] == r[1]) {
          cAscii = gbk_tables::kHalfWidthTo[i];
          break;
        }
      }
    }
    // 0 means that no conversion was found, and the pair is copied as it is.
    if (cAscii != 0) {
      *w++ = cAscii;
      bChanged = true;
    } else {
      *w++ = r[0];
      *w++ = r[1];
    }
    r += 2;
  }
  *w = '\0';
  return bChanged;
}

bool ToHalfWidth(std::string& strText) {
  return OnString(strText, [](char* p) { return ToHalfWidth(p); });
}

bool ToFullWidthPunct(char c, char* pOut) {
  if (pOut == nullptr) return false;
  // strchr would find the table's terminator for a NUL and yield an index behind the last entry,
  // so NUL is kept out.
  const char* pFound = c != '\0' ? strchr(gbk_tables::kFullWidthPunctAscii, c) : nullptr;
  if (pFound == nullptr) {
    pOut[0] = c;
    pOut[1] = '\0';
    return false;
  }
  // Entry i of the ASCII table belongs to bytes 2i and 2i + 1 of the GBK table, so both must keep
  // the same order.
  size_t i = static_cast<size_t>(pFound - gbk_tables::kFullWidthPunctAscii);
  pOut[0] = gbk_tables::kGbkFullWidthPunct[2 * i];
  pOut[1] = gbk_tables::kGbkFullWidthPunct[2 * i + 1];
  pOut[2] = '\0';
  return true;
}

bool ToFullWidthPunct(char c, std::string& strOut) {
  char szBuf[3];
  bool b = ToFullWidthPunct(c, szBuf);
  strOut = szBuf;
  if (!b && c == '\0') strOut.clear();
  return b;
}

// Reduces a text to what matters for comparing: digits, lower-cased letters, a few signs, line
// ends and GBK pairs. Other single bytes are dropped, so "A, b (C)" becomes "a bc".
void NormalizeForMatch(char* pText) {
  if (pText == nullptr) return;
  char* w = pText;
  for (const char* r = pText; *r != '\0';) {
    if (IsPair(r)) {
      const unsigned char b1 = U(r[1]);
      // In this row digits and letters become ASCII, AB becomes '+', and the listed punctuation
      // ranges all become ';'. The remaining pairs, such as A3 AC, stay whole.
      if (U(r[0]) == 0xA3) {
        if (b1 >= 0xB0 && b1 <= 0xB9) {
          *w++ = static_cast<char>('0' + (b1 - 0xB0));
        } else if (b1 >= 0xC1 && b1 <= 0xDA) {
          *w++ = static_cast<char>('a' + (b1 - 0xC1));
        } else if (b1 >= 0xE1 && b1 <= 0xFA) {
          *w++ = static_cast<char>('a' + (b1 - 0xE1));
        } else if (b1 == 0xAB) {
          *w++ = '+';
        } else if ((b1 >= 0xBB && b1 <= 0xC0) || (b1 >= 0xDB && b1 <= 0xE0) || b1 >= 0xFB) {
          *w++ = ';';
        } else {
          *w++ = r[0];
          *w++ = r[1];
        }
      } else {
        *w++ = r[0];
        *w++ = r[1];
      }
      r += 2;
      continue;
    }
    // A space survives just before an ASCII letter or digit. Looking at r[1] is possible because
    // the write position never passes r, so the next byte is still the original.
    const char c = *r;
    if (c >= 'A' && c <= 'Z')
      *w++ = static_cast<char>(c - 'A' + 'a');
    else if (IsAsciiDigit(c) || (c >= 'a' && c <= 'z') || c == '+' || c == '-' || c == ';' || c == '{' ||
             c == '}' || c == '\r' || c == '\n')
      *w++ = c;
    else if (c == ' ' && (IsAsciiDigit(r[1]) || IsAsciiLetter(r[1])))
      *w++ = c;
    ++r;
  }
  *w = '\0';
}

void NormalizeForMatch(std::string& strText) {
  OnString(strText, [](char* p) {
    NormalizeForMatch(p);
    return 0;
  });
}

void CollapseBlanks(char* pText) {
  if (pText == nullptr) return;
  char* w = pText;
  bool bPending = false;
  for (const char* r = pText; *r != '\0'; ++r) {
    if (IsBlank(*r)) {
      // Blanks before the first written byte leave this false, which drops leading blanks.
      bPending = w != pText;
      continue;
    }
    // The space is written when the next non-blank byte arrives, so a trailing run leaves nothing.
    // " a \t b " becomes "a b".
    if (bPending) *w++ = ' ';
    bPending = false;
    *w++ = *r;
  }
  *w = '\0';
}

void CollapseBlanks(std::string& strText) {
  OnString(strText, [](char* p) {
    CollapseBlanks(p);
    return 0;
  });
}

void RemoveBlanks(const char* pText, std::string& strOut) {
  // Cleared before pText is read, so pText must not point into strOut.
  strOut.clear();
  if (pText == nullptr) return;
  size_t nLen = strlen(pText);
  while (nLen > 1 && (pText[nLen - 1] == '\r' || pText[nLen - 1] == '\n')) --nLen;
  for (size_t i = 0; i < nLen; ++i) {
    const char c = pText[i];
    if (IsBlank(c)) {
      // Looks at the last byte kept, not the last byte read: in "a", three spaces, "1" the first
      // space stays and the other two go, while "1 2" becomes "12".
      bool bPrevLetter = !strOut.empty() && IsAsciiLetter(strOut.back());
      bool bNextLetter = i + 1 < nLen && IsAsciiLetter(pText[i + 1]);
      if (!bPrevLetter && !bNextLetter) continue;
    }
    strOut += c;
  }
}

bool TrimWideBlanks(char* pText) {
  if (pText == nullptr || *pText == '\0') return false;
  auto wideBlank = [](const char* p) {
    return (U(p[0]) == 0xA1 && U(p[1]) == 0xA1) || (U(p[0]) == 0xA3 && U(p[1]) == 0xA0);
  };
  const char* r = pText;
  for (;;) {
    if (IsBlank(*r))
      ++r;
    else if (IsPair(r) && wideBlank(r))
      r += 2;
    else
      break;
  }
  // Walk forward by characters so a trailing pair is never taken from the middle of one.
  size_t nKeep = 0, nPos = 0;
  // When the text was all blanks this is 0, so the text becomes empty and the result is still
  // true.
  const size_t nLen = strlen(r);
  while (nPos < nLen) {
    size_t nStep = IsPair(r + nPos) ? 2 : 1;
    bool bBlank = nStep == 2 ? wideBlank(r + nPos) : IsBlank(r[nPos]);
    nPos += nStep;
    // nKeep ends behind the last non-blank character, so inner blanks survive and trailing ones
    // are cut.
    if (!bBlank) nKeep = nPos;
  }
  // Source and target overlap in the same buffer, which memcpy does not allow.
  memmove(pText, r, nKeep);
  pText[nKeep] = '\0';
  return true;
}

bool TrimWideBlanks(std::string& strText) {
  return OnString(strText, [](char* p) { return TrimWideBlanks(p); });
}

int ReplaceAll(std::string& strText, const std::string& strOld, const std::string& strNew) {
  if (strOld.empty()) return 0;
  int nCount = 0;
  size_t nPos = 0;
  while ((nPos = strText.find(strOld, nPos)) != std::string::npos) {
    strText.replace(nPos, strOld.size(), strNew);
    // Goes on behind the inserted text, so a strNew that contains strOld is not replaced again:
    // "a" to "aa" turns "aba" into "aabaa" with count 2.
    nPos += strNew.size();
    ++nCount;
  }
  return nCount;
}

void AppendLineIndent(std::string& strText, int nCount, char cIndent) {
  strText += "\r\n";
  // A negative count would turn into a huge size_t.
  if (nCount > 0) strText.append(static_cast<size_t>(nCount), cIndent);
}
