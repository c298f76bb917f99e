/*
 * Converts text between UTF-8 and GBK and normalises it, recording for every output byte the
 * source range of its character. A single lookup table, built under call_once and only read
 * afterwards, serves both directions. Each mapped converter clears its outputs and then pushes
 * exactly one map entry per output byte, which keeps map indexes equal to text offsets. Two steps
 * are chained with ComposeMaps, and OffsetMap::Map then turns a hit in the last text into a range
 * of the first.
 */
#include "Vexkel/VexkelText.h"

#include <cstdint>
#include <mutex>

#include "CodeTrans/STLCodeTrans.h"
#include "foundation/TextUtil.h"

namespace {

// Every GBK double-byte code with its UTF-8 form, and back; built once from the iconv converter.
struct GbkTable {
  std::vector<std::string> vUtf8;  // index (lead - 0x81) * 192 + (trail - 0x40); "" when no character
  std::vector<uint16_t> vBack;  // code point below 0x10000 -> GBK code, 0 when none
};

// Slot of a byte pair in vUtf8, or -1 when the bytes cannot form a pair. B0 A1 gives (0xB0 - 0x81)
// * 192 + (0xA1 - 0x40) = 47 * 192 + 97 = 9121; Table() reverses this with / and % to get the code
// back.
int Index(unsigned char a, unsigned char b) {
  if (a < 0x81 || a > 0xFE || b < 0x40 || b > 0xFE || b == 0x7F) return -1;
  return (a - 0x81) * 192 + (b - 0x40);
}

// The text must be null-terminated: the terminator is no continuation byte, so a sequence cut off
// at the end stops there. Failure returns 0xFFFFFFFF with nLen 1, so the caller steps over one
// byte and tries again. E4 B8 AD runs through 4 and 0x138 to 0x4E2D, with nLen 3.
uint32_t DecodeUtf8(const char* p, int& nLen) {
  const unsigned char c = static_cast<unsigned char>(p[0]);
  nLen = 1;
  if (c < 0x80) return c;
  int nMore = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
  if (nMore < 0) return 0xFFFFFFFF;
  uint32_t cp = c & (0x3F >> nMore);
  for (int i = 1; i <= nMore; ++i) {
    const unsigned char d = static_cast<unsigned char>(p[i]);
    if ((d & 0xC0) != 0x80) return 0xFFFFFFFF;
    cp = (cp << 6) | (d & 0x3F);
  }
  nLen = nMore + 1;
  return cp;
}

const GbkTable& Table() {
  static GbkTable s_table;
  static std::once_flag s_once;
  std::call_once(s_once, [] {
    s_table.vUtf8.assign(126 * 192, std::string());
    s_table.vBack.assign(0x10000, 0);
    std::string strAll;
    std::vector<int> vIndex;
    for (int a = 0x81; a <= 0xFE; ++a)
      for (int b = 0x40; b <= 0xFE; ++b) {
        if (b == 0x7F) continue;
        strAll += static_cast<char>(a);
        strAll += static_cast<char>(b);
        // Trail bytes start at 0x40, so a newline never falls inside a pair and can split the
        // converted text again; one converter call covers the whole table.
        strAll += '\n';
        vIndex.push_back(Index(static_cast<unsigned char>(a), static_cast<unsigned char>(b)));
      }
    std::string strUtf8;
    AnsiToUtf8(strAll.c_str(), strUtf8);
    size_t nPos = 0;
    for (size_t k = 0; k < vIndex.size() && nPos <= strUtf8.size(); ++k) {
      const size_t nEnd = strUtf8.find('\n', nPos);
      if (nEnd == std::string::npos) break;
      const std::string strChar = strUtf8.substr(nPos, nEnd - nPos);
      nPos = nEnd + 1;
      int nLen = 0;
      if (strChar.empty() || strChar == "?") continue;
      const uint32_t cp = DecodeUtf8(strChar.c_str(), nLen);
      // Only a line that decodes to exactly one non-ASCII character fills its slot; an empty slot
      // means "no character" to the readers.
      if (cp == 0xFFFFFFFF || cp < 0x80 || static_cast<size_t>(nLen) != strChar.size()) continue;
      s_table.vUtf8[static_cast<size_t>(vIndex[k])] = strChar;
      const int i = vIndex[k];
      const uint16_t nCode = static_cast<uint16_t>(((i / 192) + 0x81) << 8 | ((i % 192) + 0x40));
      // Pairs are visited in ascending order, so when several share a code point the lowest GBK
      // code wins.
      if (cp < 0x10000 && s_table.vBack[cp] == 0) s_table.vBack[cp] = nCode;
    }
  });
  return s_table;
}

inline unsigned char U(char c) { return static_cast<unsigned char>(c); }

}  // namespace

// Joins the start of the first byte's character with the end of the last one's, so a hit that cuts
// a character still yields whole characters. Entries of -1 make it return false, but the outputs
// may have been written by then.
bool OffsetMap::Map(int nOffset, int nLength, int& nSourceStart, int& nSourceEnd) const {
  if (nOffset < 0 || nLength <= 0 || static_cast<size_t>(nOffset + nLength) > vStart.size()) return false;
  nSourceStart = vStart[static_cast<size_t>(nOffset)];
  nSourceEnd = vEnd[static_cast<size_t>(nOffset + nLength - 1)];
  return nSourceStart >= 0 && nSourceEnd >= nSourceStart;
}

void Utf8ToGbkMapped(const std::string& strUtf8, std::string& strGbk, OffsetMap& map) {
  const GbkTable& t = Table();
  strGbk.clear();
  map.Clear();
  // A byte order mark yields no output, yet offsets still count its three bytes because i starts
  // at 3.
  size_t i = (strUtf8.size() >= 3 && strUtf8.compare(0, 3, "\xEF\xBB\xBF") == 0) ? 3 : 0;
  while (i < strUtf8.size()) {
    int nLen = 1;
    const uint32_t cp = DecodeUtf8(strUtf8.c_str() + i, nLen);
    const int nStart = static_cast<int>(i), nEnd = static_cast<int>(i + static_cast<size_t>(nLen));
    if (cp < 0x80) {
      strGbk += static_cast<char>(cp);
      map.Push(nStart, nEnd);
    } else {
      const uint16_t nCode = cp < 0x10000 ? t.vBack[cp] : 0;
      if (nCode == 0) {
        strGbk += '?';
        map.Push(nStart, nEnd);
      } else {
        strGbk += static_cast<char>(nCode >> 8);
        strGbk += static_cast<char>(nCode & 0xFF);
        map.Push(nStart, nEnd);
        map.Push(nStart, nEnd);
      }
    }
    i += static_cast<size_t>(nLen);
  }
}

void GbkToUtf8Mapped(const std::string& strGbk, std::string& strUtf8, OffsetMap& map) {
  const GbkTable& t = Table();
  strUtf8.clear();
  map.Clear();
  for (size_t i = 0; i < strGbk.size();) {
    const int nOut = static_cast<int>(strUtf8.size());
    // A high byte at the very end has no partner: it becomes '?' and consumes one byte instead of
    // two.
    if (U(strGbk[i]) < 0x80 || i + 1 >= strGbk.size()) {
      strUtf8 += U(strGbk[i]) < 0x80 ? strGbk[i] : '?';
      map.Push(static_cast<int>(i), static_cast<int>(i + 1));
      ++i;
      continue;
    }
    const int k = Index(U(strGbk[i]), U(strGbk[i + 1]));
    const std::string& s = k < 0 ? std::string() : t.vUtf8[static_cast<size_t>(k)];
    if (s.empty())
      strUtf8 += '?';
    else
      strUtf8 += s;
    const int nEnd = static_cast<int>(strUtf8.size());
    for (int b = nOut; b < nEnd; ++b) map.Push(static_cast<int>(i), static_cast<int>(i + 2));
    i += 2;
  }
}

std::string GbkToUtf8(const std::string& strGbk) {
  std::string s;
  OffsetMap m;
  GbkToUtf8Mapped(strGbk, s, m);
  return s;
}

std::string Utf8ToGbk(const std::string& strUtf8) {
  std::string s;
  OffsetMap m;
  Utf8ToGbkMapped(strUtf8, s, m);
  return s;
}

bool IsValidGbk(const std::string& strText) {
  const GbkTable& t = Table();
  for (size_t i = 0; i < strText.size();) {
    if (U(strText[i]) < 0x80) {
      ++i;
      continue;
    }
    if (i + 1 >= strText.size()) return false;
    const int k = Index(U(strText[i]), U(strText[i + 1]));
    if (k < 0 || t.vUtf8[static_cast<size_t>(k)].empty()) return false;
    i += 2;
  }
  return true;
}

void NormalizeMapped(const std::string& strText, std::string& strOut, OffsetMap& map) {
  strOut.clear();
  map.Clear();
  char szBuf[4];
  for (size_t i = 0; i < strText.size();) {
    const bool bPair = (U(strText[i]) & 0x80) != 0 && i + 1 < strText.size() && strText[i + 1] != '\0';
    const size_t nLen = bPair ? 2 : 1;
    const char c = strText[i];
    // Handled here because NormalizeForMatch gets one character at a time and cannot see what
    // follows. In "a  b" the first blank precedes a blank and goes, the second precedes a letter
    // and stays.
    if (!bPair && c == ' ') {
      // A blank stays only before a letter or digit, as in the whole-text form.
      const char n = i + 1 < strText.size() ? strText[i + 1] : '\0';
      if ((n >= '0' && n <= '9') || (n >= 'a' && n <= 'z') || (n >= 'A' && n <= 'Z')) {
        strOut += ' ';
        map.Push(static_cast<int>(i), static_cast<int>(i + 1));
      }
      ++i;
      continue;
    }
    szBuf[0] = strText[i];
    szBuf[1] = bPair ? strText[i + 1] : '\0';
    szBuf[2] = '\0';
    NormalizeForMatch(szBuf);
    // The result may differ in length from the input; each byte of it gets the range of the whole
    // source character.
    for (const char* q = szBuf; *q != '\0'; ++q) {
      strOut += *q;
      map.Push(static_cast<int>(i), static_cast<int>(i + nLen));
    }
    i += nLen;
  }
}

// The ranges in outer index the bytes that inner describes. An outer range [0, 2) whose two inner
// entries are both [3, 6) becomes [3, 6). A range that does not fit inner becomes -1, -1, so out
// always has as many entries as outer.
void ComposeMaps(const OffsetMap& inner, const OffsetMap& outer, OffsetMap& out) {
  out.Clear();
  for (size_t i = 0; i < outer.vStart.size(); ++i) {
    int nS = -1, nE = -1;
    const int a = outer.vStart[i], b = outer.vEnd[i];
    if (a >= 0 && b > a && static_cast<size_t>(b) <= inner.vStart.size()) {
      nS = inner.vStart[static_cast<size_t>(a)];
      nE = inner.vEnd[static_cast<size_t>(b - 1)];
    }
    out.Push(nS, nE);
  }
}
