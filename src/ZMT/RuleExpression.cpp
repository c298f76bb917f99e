#include "ZMT/RuleExpression.h"

#include <cstring>

#include "foundation/LastError.h"

namespace {

constexpr size_t npos = std::string::npos;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal number from its first digit to the first non-digit, clamped to 0 .. kRuleNumberMax;
// nPos moves past the digits.
int32_t ReadNumber(const std::string& s, size_t& nPos, size_t nEnd) {
  int32_t n = 0;
  while (nPos < nEnd && IsDigit(s[nPos])) {
    if (n <= kRuleNumberMax) n = n * 10 + (s[nPos] - '0');
    ++nPos;
  }
  return n > kRuleNumberMax ? kRuleNumberMax : n;
}

// The first c in [nFrom, nEnd) that is not escaped; escapes are read left to right, so in "^^]"
// the second "^" is the escaped one and the "]" acts.
size_t FindUnescaped(const std::string& s, size_t nFrom, size_t nEnd, char c) {
  for (size_t i = nFrom; i < nEnd; ++i) {
    if (s[i] == '^' && i + 1 < nEnd) {
      ++i;
      continue;
    }
    if (s[i] == c) return i;
  }
  return npos;
}

size_t FindPlain(const std::string& s, size_t nFrom, size_t nEnd, char c) {
  if (nFrom >= nEnd) return npos;
  const void* p = std::memchr(s.data() + nFrom, c, nEnd - nFrom);
  return p ? static_cast<size_t>(static_cast<const char*>(p) - s.data()) : npos;
}

// Byte length of the UTF-8 character at i (1 for a stray byte), bounded by the text.
size_t CharLen(const std::string& s, size_t i) {
  if (i >= s.size()) return 0;
  const unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  if (i + n > s.size()) n = s.size() - i;
  return n;
}

void Fail(const std::string& strQuoted, const char* pszMessage) {
  ReportError(CutUtf8(strQuoted, 1023) + pszMessage);
}

// ParseRuleGrid over s[nBegin, nEnd).
void ParseGridRange(const std::string& s, size_t nBegin, size_t nEnd, GridText& grid) {
  size_t p = FindPlain(s, nBegin, nEnd, '[');
  if (p == npos) p = nBegin;
  int32_t nCarriedGap = -1;
  std::string strBlock;
  for (;;) {
    const size_t nStart = (p < nEnd && s[p] == '[') ? p + 1 : p;
    size_t e = FindUnescaped(s, nStart, nEnd, ']');
    strBlock.assign(s, nStart, (e == npos ? nEnd : e) - nStart);
    int32_t nRepeat = 1;
    if (e != npos && e + 1 < nEnd && IsDigit(s[e + 1])) {
      size_t q = e + 1;
      nRepeat = ReadNumber(s, q, nEnd);
      // The gap follows a "+" written before the next block; without one the grid goes on at the next
      // "[" with the gap 1 (the rest of the grid is not dropped).
      const size_t nNextOpen = FindPlain(s, q, nEnd, '[');
      const size_t nPlus = FindPlain(s, q, nNextOpen == npos ? nEnd : nNextOpen, '+');
      e = nPlus != npos ? nPlus : q - 1;
    } else if (e != npos && e + 1 < nEnd && s[e + 1] == '+') {
      e = e + 1;
    }
    grid.vecRepeats.push_back(nRepeat);
    BlockText block;
    ParseRuleBlock(strBlock, block);
    grid.vecBlocks.push_back(std::move(block));
    if (e == npos) {
      grid.vecGaps.push_back(nCarriedGap);
      return;
    }
    int32_t nGap = 1;
    if (e + 1 < nEnd && IsDigit(s[e + 1])) {
      size_t q = e + 1;
      nGap = ReadNumber(s, q, nEnd);
    }
    grid.vecGaps.push_back(nGap);
    nCarriedGap = nGap;
    p = FindPlain(s, e + 1, nEnd, '[');
    if (p == npos) return;
  }
}

}  // namespace

std::string CutUtf8(const std::string& strText, size_t nMaxBytes) {
  if (strText.size() <= nMaxBytes) return strText;
  size_t n = nMaxBytes;
  // step back over continuation bytes to the start of the character that would be cut
  while (n > 0 && (static_cast<unsigned char>(strText[n]) & 0xC0) == 0x80) --n;
  return strText.substr(0, n);
}

std::string NormalizeRuleText(const std::string& strExpression) {
  std::string out;
  out.reserve(strExpression.size());
  for (char c : strExpression) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (out.empty() || std::strchr(" +{}[]^", out.back()) != nullptr) continue;
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

void UnescapeRuleText(std::string& strText) {
  size_t w = 0;
  const size_t n = strText.size();
  for (size_t r = 0; r < n; ++r) {
    if (strText[r] == '^' && r + 1 < n && std::strchr("{}[]()^", strText[r + 1]) != nullptr && strText[r + 1] != 0) {
      strText[w++] = strText[++r];
    } else {
      strText[w++] = strText[r];
    }
  }
  strText.resize(w);
}

int ParseRuleBlock(const std::string& strBlock, BlockText& block) {
  size_t p = 0;
  block.nNegated = 0;
  if (p < strBlock.size() && strBlock[p] == '-') {
    block.nNegated = 1;
    ++p;
  }
  if (p < strBlock.size() && strBlock[p] == '(') ++p;
  size_t nEnd = FindUnescaped(strBlock, p, strBlock.size(), ')');
  if (nEnd == npos) nEnd = strBlock.size();
  while (p <= nEnd) {
    size_t q = FindUnescaped(strBlock, p, nEnd, ';');
    if (q == npos) q = nEnd;
    std::string strWord = strBlock.substr(p, q - p);
    UnescapeRuleText(strWord);
    // an empty word would get no id and could stand for every unknown token: dropped
    if (!strWord.empty()) block.vecWords.push_back(std::move(strWord));
    p = q + 1;
  }
  return 1;
}

int ParseRuleGrid(const std::string& strInside, GridText& grid) {
  ParseGridRange(strInside, 0, strInside.size(), grid);
  return 1;
}

int ParseRuleExpression(const std::string& strExpression, RuleExpression& expr) {
  expr.vecGrids.clear();
  expr.vecGridGaps.clear();
  expr.strText = NormalizeRuleText(strExpression);
  const std::string& s = expr.strText;
  const size_t n = s.size();
  size_t p = 0;
  for (;;) {
    if (p >= n || s[p] != '{') {
      Fail(s.substr(0, p + CharLen(s, p)), "处应该为区格的起始符合'{'");
      return -1;
    }
    const size_t nClose = FindUnescaped(s, p + 1, n, '}');
    if (nClose == npos) {
      Fail(s.substr(0, p + 1 + CharLen(s, p + 1)), "后面缺乏区格的结束符合'}'");
      return -1;
    }
    GridText grid;
    size_t e = nClose;
    if (e + 1 < n && s[e + 1] == 's') {
      grid.nSFlag = 1;
      e = e + 1;
    }
    int32_t nGridGap = 1;
    if (e + 2 < n && IsDigit(s[e + 2])) {
      size_t q = e + 2;
      nGridGap = ReadNumber(s, q, n);
    }
    expr.vecGridGaps.push_back(nGridGap);
    ParseGridRange(s, p + 1, nClose, grid);
    expr.vecGrids.push_back(std::move(grid));
    p = FindPlain(s, e + 1, n, '{');
    if (p == npos) return 1;
  }
}
