// Numbering analysis and numeral converters; all texts inside are GBK (byte escapes below).
#include "foundation/NumUtility.h"

#include <iconv.h>

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "foundation/CIDChecker.h"
#include "foundation/LastError.h"

namespace {

// GBK constants.
const char kTu[] = "\xcd\xbc";        // figure
const char kBiao[] = "\xb1\xed";      // table
const char kFwSpace[] = "\xa1\xa1";   // full-width space
const char kFwHyphen[] = "\xa3\xad";  // full-width hyphen-minus
const char kMidDot[] = "\xa1\xa4";    // middle dot
const char kFwLParen[] = "\xa3\xa8";  // full-width (
const char kZheng[] = "\xd5\xfb";     // "whole" closing a money amount
const char kYuan[] = "\xd4\xaa";
const char kYuan2[] = "\xd4\xb2";
const char kJiao[] = "\xbd\xc7";
const char kFen[] = "\xb7\xd6";

// Two-byte closers of a numbering: chapter, section, ), enumeration comma, colon, black lenticular bracket.
const char* const kPostWide[] = {"\xd5\xc2", "\xbd\xda", "\xa3\xa9", "\xa1\xa2", "\xa3\xba", "\xa1\xbf"};
const char kPostNarrow[] = ").:]";

struct DigitEntry {
  const char* ch;
  int32_t value;
};
// Chinese numerals: zero (two forms, plus U+3007), 1-9 plain and financial, 2 as liang, the units.
const DigitEntry kDigits[] = {
    {"\xc1\xe3", 0},     {"\xa1\xf0", 0},     {"\xa9\x96", 0},     {"\xd2\xbb", 1},    {"\xd2\xbc", 1},
    {"\xb6\xfe", 2},     {"\xc1\xbd", 2},     {"\xb7\xa1", 2},     {"\xc8\xfd", 3},    {"\xc8\xfe", 3},
    {"\xcb\xc4", 4},     {"\xcb\xc1", 4},     {"\xce\xe5", 5},     {"\xce\xe9", 5},    {"\xc1\xf9", 6},
    {"\xc2\xbd", 6},     {"\xc6\xdf", 7},     {"\xc6\xe2", 7},     {"\xb0\xcb", 8},    {"\xb0\xc6", 8},
    {"\xbe\xc5", 9},     {"\xbe\xc1", 9},     {"\xca\xae", 10},    {"\xca\xb0", 10},   {"\xb0\xd9", 100},
    {"\xb0\xdb", 100},   {"\xc7\xa7", 1000},  {"\xc7\xaa", 1000},  {"\xcd\xf2", 10000}, {"\xd2\xda", 100000000},
};
// The ten celestial stems in order.
const char* const kStems[] = {"\xbc\xd7", "\xd2\xd2", "\xb1\xfb", "\xb6\xa1", "\xce\xec",
                              "\xbc\xba", "\xb8\xfd", "\xd0\xc1", "\xc8\xc9", "\xb9\xef"};
// Digit sets for writing: 0-9, then ten, hundred, thousand, ten thousand, hundred million.
const char* const kPlainSet[] = {"\xc1\xe3", "\xd2\xbb", "\xb6\xfe", "\xc8\xfd", "\xcb\xc4", "\xce\xe5", "\xc1\xf9",
                                 "\xc6\xdf", "\xb0\xcb", "\xbe\xc5", "\xca\xae", "\xb0\xd9", "\xc7\xa7", "\xcd\xf2",
                                 "\xd2\xda"};
const char* const kFinancialSet[] = {"\xc1\xe3", "\xd2\xbc", "\xb7\xa1", "\xc8\xfe", "\xcb\xc1",
                                     "\xce\xe9", "\xc2\xbd", "\xc6\xe2", "\xb0\xc6", "\xbe\xc1",
                                     "\xca\xb0", "\xb0\xdb", "\xc7\xaa", "\xcd\xf2", "\xd2\xda"};

inline size_t GbkCharLen(const std::string& s, size_t i) {
  return (static_cast<unsigned char>(s[i]) >= 0x81 && i + 1 < s.size()) ? 2 : 1;
}

// Character-aligned search of a GBK text; npos when absent.
size_t GbkFind(const std::string& s, const char* pszWhat, size_t nFrom = 0) {
  size_t n = std::strlen(pszWhat);
  for (size_t i = nFrom; i < s.size(); i += GbkCharLen(s, i)) {
    if (s.compare(i, n, pszWhat) == 0) return i;
  }
  return std::string::npos;
}

std::string Convert(const std::string& strText, const char* pszTo, const char* pszFrom) {
  if (strText.empty()) return std::string();
  iconv_t cd = iconv_open(pszTo, pszFrom);
  if (cd == reinterpret_cast<iconv_t>(-1)) return strText;
  std::string out;
  out.reserve(strText.size() * 2);
  char* in = const_cast<char*>(strText.data());
  size_t inLeft = strText.size();
  char buf[1024];
  while (inLeft > 0) {
    char* o = buf;
    size_t oLeft = sizeof(buf);
    size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    out.append(buf, o - buf);
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      // An invalid or unmappable byte is kept as it is.
      out.push_back(*in);
      ++in;
      --inLeft;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return out;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string TrimGbk(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e) {
    if (IsBlank(s[b])) {
      ++b;
    } else if (s.compare(b, 2, kFwSpace) == 0) {
      b += 2;
    } else {
      break;
    }
  }
  while (e > b) {
    if (IsBlank(s[e - 1])) {
      --e;
    } else if (e - b >= 2 && s.compare(e - 2, 2, kFwSpace) == 0) {
      // Only when the full-width space is a whole character of the text.
      size_t i = b, last = b;
      while (i < e) {
        last = i;
        i += GbkCharLen(s, i);
      }
      if (last == e - 2 && s.compare(last, 2, kFwSpace) == 0) {
        e -= 2;
      } else {
        break;
      }
    } else {
      break;
    }
  }
  return s.substr(b, e - b);
}

int32_t RomanValue(char c) {
  switch (c) {
    case 'I': case 'i': return 1;
    case 'V': case 'v': return 5;
    case 'X': case 'x': return 10;
    default: return 0;
  }
}

// The whole value of a Roman numeral of I, V and X (IV 4, XII 12).
int32_t RomanTextValue(const std::string& s) {
  int32_t total = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    int32_t v = RomanValue(s[i]);
    int32_t next = i + 1 < s.size() ? RomanValue(s[i + 1]) : 0;
    total += (v < next) ? -v : v;
  }
  return total;
}

bool IsSeparatorAt(const std::string& s, size_t i, size_t& nLen) {
  if (s[i] == '-' || s[i] == '.') {
    nLen = 1;
    return true;
  }
  if (s.compare(i, 2, kFwHyphen) == 0 || s.compare(i, 2, kMidDot) == 0) {
    nLen = 2;
    return true;
  }
  return false;
}

// English caption words that open a numbering like the Chinese ones ("Figure 3", "Fig. 3", "Table 1").
size_t EnglishCaptionWord(const std::string& s, int32_t& nType) {
  struct Word {
    const char* text;
    int32_t type;
  };
  static const Word kWords[] = {{"figure", 1}, {"fig.", 1}, {"fig", 1}, {"table", 2}, {"tab.", 2}};
  for (const Word& w : kWords) {
    size_t n = std::strlen(w.text);
    if (s.size() < n || strncasecmp(s.c_str(), w.text, n) != 0) continue;
    if (s.size() > n && std::isalpha(static_cast<unsigned char>(s[n]))) continue;
    nType = w.type;
    while (n < s.size() && (s[n] == ' ' || s[n] == '\t')) ++n;
    return n;
  }
  return 0;
}

template <class T>
T MostFrequent(const std::map<T, int>& counts, const T& fallback) {
  T best = fallback;
  int bestCount = 0;
  for (const auto& kv : counts) {
    if (kv.second > bestCount) {
      best = kv.first;
      bestCount = kv.second;
    }
  }
  return best;
}

std::string Under10000(int64_t v, const char* const* set, bool bDropLeadingOne) {
  // From the lowest digit up, as the numeral is read aloud.
  std::string out;
  static const int kUnit[] = {-1, 10, 11, 12};
  bool lowerNonZero = false;
  bool anyNonZero = false;
  int pos = 0;
  while (v > 0 && pos < 4) {
    int d = static_cast<int>(v % 10);
    v /= 10;
    std::string piece;
    if (d != 0) {
      piece = set[d];
      if (kUnit[pos] >= 0) piece += set[kUnit[pos]];
      anyNonZero = true;
    } else if (lowerNonZero && anyNonZero) {
      piece = set[0];
    }
    lowerNonZero = d != 0;
    out = piece + out;
    ++pos;
  }
  if (bDropLeadingOne && out.compare(0, 2, set[1]) == 0 && out.compare(2, 2, set[10]) == 0 && out.size() <= 6) {
    out.erase(0, 2);
  }
  return out;
}

std::string WriteChinese(int64_t v, const char* const* set, bool bLeading) {
  if (v < 10000) return Under10000(v, set, bLeading && v >= 10 && v <= 19);
  int64_t yi = v / 100000000;
  int64_t rest = v % 100000000;
  int64_t wan = rest / 10000;
  int64_t low = rest % 10000;
  std::string out;
  bool zeroWritten = false;
  if (yi > 0) out += WriteChinese(yi, set, bLeading) + set[14];
  if (wan > 0) {
    if (yi > 0 && wan < 1000) out += set[0];
    out += Under10000(wan, set, yi == 0 && bLeading && wan >= 10 && wan <= 19) + set[13];
  } else if (yi > 0 && low > 0) {
    out += set[0];
    zeroWritten = true;
  }
  if (low > 0) {
    if (low < 1000 && !zeroWritten) out += set[0];
    out += Under10000(low, set, false);
  }
  return out;
}

// t += s * unit; false when the total leaves int64 (only a text of millions of units gets there).
bool AddScaled(int64_t& t, int64_t s, int64_t unit) {
  int64_t p = 0;
  return !__builtin_mul_overflow(s, unit, &p) && !__builtin_add_overflow(t, p, &t);
}

int64_t TooLarge(const std::string& strText) {
  ReportError(strText + " is invalid Chinese numeric expression");
  return -1;
}

// A parsed number held in the item's 32-bit field: values beyond it stay the largest one, never
// wrap to a negative "no number".
int32_t ClampNumber(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v); }

// The decimal value of leading ASCII digits, saturating.
int32_t DecimalValue(const std::string& s) {
  int64_t v = 0;
  for (size_t i = 0; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    v = v * 10 + (s[i] - '0');
    if (v > INT32_MAX) return INT32_MAX;
  }
  return static_cast<int32_t>(v);
}

}  // namespace

std::string NumUtf8ToGbk(const std::string& strText) { return Convert(strText, "GBK", "UTF-8"); }
std::string NumGbkToUtf8(const std::string& strText) { return Convert(strText, "UTF-8", "GBK"); }

void SectionFormat::Reset() {
  prefix.clear();
  chapter_format = -1;
  section_sep.clear();
  num_format = -1;
  post.clear();
  level = 1;
  section_type = 0;
  sample.clear();
}

void NumberingItem::Reset() {
  format.Reset();
  number_text.clear();
  number = 0;
  para_id = 0;
  chapter.clear();
  expected = 0;
  counted = 0;
  corrected.clear();
}

bool NumberingItem::SameStyle(const NumberingItem& a, const NumberingItem& b) {
  return a.format.num_format == b.format.num_format && a.format.chapter_format == b.format.chapter_format &&
         a.format.level == b.format.level && a.format.section_sep == b.format.section_sep &&
         a.format.prefix == b.format.prefix && a.format.post == b.format.post;
}

bool IsLayoutNumbering(const NumberingItem& item) {
  std::string strPrefix;
  for (char c : item.format.prefix)
    if (!IsBlank(c)) strPrefix += c;
  // Opening brackets, ASCII and full-width (（ 【 〔 ［).
  static const char* const kOpen[] = {"(", "[", "\xa3\xa8", "\xa1\xbe", "\xa1\xb2", "\xa3\xdb"};
  for (const char* o : kOpen) {
    const size_t n = strlen(o);
    if (strPrefix.compare(0, n, o) == 0) strPrefix.erase(0, n);
  }
  if (strPrefix.empty()) return true;
  bool bAscii = true;
  for (char c : strPrefix) bAscii = bAscii && (unsigned char)c < 0x80;
  if (bAscii) {
    std::string w;
    for (char c : strPrefix)
      if (isalpha((unsigned char)c)) w += (char)tolower((unsigned char)c);
    // A.1, B-2, F(igure) read with its Roman i; not a unit such as m2.
    if (w.size() == 1 && isupper((unsigned char)strPrefix[0])) return true;
    static const char* const kWords[] = {"fig", "figure", "tab", "table", "eq", "equation", "chapter",
                                         "section", "appendix", "part", "no", "step"};
    for (const char* k : kWords)
      if (w == k) return true;
    return false;
  }
  // Chinese labels: 第 at the start; 图, 表, 附, 式 or 续 anywhere (图表, 表格, 运行截图, 附录, 公式, 续表).
  if (strPrefix.compare(0, 2, "\xb5\xda") == 0) return true;
  static const char* const kLabels[] = {"\xcd\xbc", "\xb1\xed", "\xb8\xbd", "\xca\xbd", "\xd0\xf8"};
  for (size_t i = 0; i < strPrefix.size();) {
    const size_t n = GbkCharLen(strPrefix, i);
    if (n == 2)
      for (const char* l : kLabels)
        if (strPrefix.compare(i, 2, l) == 0) return true;
    i += n;
  }
  return false;
}

int32_t ChineseDigitValue(const char* p) {
  if (p == nullptr || p[0] == 0 || p[1] == 0) return -2;
  for (const DigitEntry& e : kDigits) {
    if (p[0] == e.ch[0] && p[1] == e.ch[1]) return e.value;
  }
  return -2;
}

CNumUtility::CNumUtility(bool bUtf8) : m_bUtf8(bUtf8 ? 1 : 0) {}

CNumUtility::~CNumUtility() { Clear(); }

void CNumUtility::Clear() {
  m_vecItems.clear();
  m_nStyle = -1;
  m_sPrefix.clear();
  m_sPost.clear();
  m_sChapter.clear();
  m_sSeparator.clear();
  m_sFormatted.clear();
}

int32_t CNumUtility::GetCharNumber(const char* p, size_t nLen, int32_t& nValue) {
  nValue = 0;
  if (p == nullptr || nLen == 0) return -1;
  unsigned char c = static_cast<unsigned char>(p[0]);
  if (c >= '0' && c <= '9') {
    nValue = c - '0';
    return NUM_STYLE_ARABIC;
  }
  if (c == 'I' || c == 'V' || c == 'X') {
    nValue = RomanValue(p[0]);
    return NUM_STYLE_ROMAN_UPPER;
  }
  if (c == 'i' || c == 'v' || c == 'x') {
    nValue = RomanValue(p[0]);
    return NUM_STYLE_ROMAN_LOWER;
  }
  if (c < 0x81 || nLen < 2) return -1;
  unsigned char d = static_cast<unsigned char>(p[1]);
  if (c == 0xA3 && d >= 0xB0 && d <= 0xB9) {
    nValue = d - 0xB0;
    return NUM_STYLE_FULLWIDTH;
  }
  if (c == 0xA2 && d >= 0xC5 && d <= 0xD8) {
    nValue = d - 0xC4;
    return NUM_STYLE_PAREN;
  }
  if (c == 0xA2 && d >= 0xD9 && d <= 0xE2) {
    nValue = d - 0xD8;
    return NUM_STYLE_CIRCLED;
  }
  if (c == 0xA2 && d >= 0xE5 && d <= 0xEE) {
    nValue = d - 0xE4;
    return NUM_STYLE_PAREN_IDEO;
  }
  if (c == 0xA3 && d >= 0xC1 && d <= 0xDA) {
    nValue = d - 0xC0;
    return NUM_STYLE_FW_UPPER;
  }
  if (c == 0xA3 && d >= 0xE1 && d <= 0xFA) {
    nValue = d - 0xE0;
    return NUM_STYLE_FW_LOWER;
  }
  int32_t v = ChineseDigitValue(p);
  if (v != -2) {
    nValue = v;
    return NUM_STYLE_CHINESE;
  }
  for (int i = 0; i < 10; ++i) {
    if (p[0] == kStems[i][0] && p[1] == kStems[i][1]) {
      nValue = i + 1;
      return NUM_STYLE_STEM;
    }
  }
  return -1;
}

int32_t CNumUtility::ParseNumbering(const std::string& strText, NumberingItem& item, int32_t nSectionType) {
  item.Reset();
  SectionFormat& fmt = item.format;
  std::string text = TrimGbk(m_bUtf8 ? NumUtf8ToGbk(strText) : strText);
  fmt.sample = m_bUtf8 ? NumGbkToUtf8(text) : text;

  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  int32_t nWordType = 0;
  size_t nWord = EnglishCaptionWord(text.substr(i), nWordType);
  if (nWord > 0) {
    fmt.prefix = text.substr(i, nWord);
    i += nWord;
  }

  int32_t nValue = 0;
  int32_t nStyle = -1;
  size_t nLen = 0;
  for (;;) {
    if (i >= text.size()) return -1;
    nLen = GbkCharLen(text, i);
    nStyle = GetCharNumber(text.data() + i, text.size() - i, nValue);
    if (nStyle != -1) break;
    bool bFull = fmt.prefix.size() > 4;
    fmt.prefix.append(text, i, nLen);
    if (bFull) return -1;
    i += nLen;
  }

  if (nSectionType != -1) {
    fmt.section_type = nSectionType;
  } else if (nWordType != 0) {
    fmt.section_type = nWordType;
  } else if (GbkFind(fmt.prefix, kTu) != std::string::npos) {
    fmt.section_type = 1;
  } else if (GbkFind(fmt.prefix, kBiao) != std::string::npos) {
    fmt.section_type = 2;
  } else {
    fmt.section_type = 0;
  }
  fmt.num_format = nStyle;
  item.number = nValue;
  item.number_text = text.substr(i, nLen);
  i += nLen;

  // Gather the rest of the numbering.
  int32_t nNextValue = 0;
  int32_t nNextStyle = i < text.size() ? GetCharNumber(text.data() + i, text.size() - i, nNextValue) : -1;
  bool bRoman = nStyle == NUM_STYLE_ROMAN_UPPER || nStyle == NUM_STYLE_ROMAN_LOWER;
  if (nNextStyle <= 3 || bRoman) {
    while (i < text.size()) {
      size_t n = GbkCharLen(text, i);
      if (nStyle == NUM_STYLE_ARABIC) {
        size_t nSep = 0;
        if (text[i] >= '0' && text[i] <= '9') {
          n = 1;
        } else if (IsSeparatorAt(text, i, nSep)) {
          n = nSep;
          ++fmt.level;
        } else {
          break;
        }
      } else {
        int32_t v = 0;
        if (GetCharNumber(text.data() + i, text.size() - i, v) != nStyle) break;
      }
      item.number_text.append(text, i, n);
      i += n;
    }
  }

  if (nStyle == NUM_STYLE_CHINESE) {
    item.number = ClampNumber(ChineseNumToInt(item.number_text, false));
  } else if (nStyle == NUM_STYLE_FULLWIDTH) {
    int64_t v = 0;
    for (size_t k = 0; k + 1 < item.number_text.size() && v < 100000000; k += 2) {
      v = v * 10 + (static_cast<unsigned char>(item.number_text[k + 1]) - 0xB0);
    }
    item.number = static_cast<int32_t>(v);
  } else if (bRoman) {
    item.number = RomanTextValue(item.number_text);
  } else if (nStyle == NUM_STYLE_ARABIC) {
    std::string& nt = item.number_text;
    // "5.1." and "1." close with their dot: it is the post, not a part.
    if (nt.size() > 1 && nt.back() == '.' && nt[nt.size() - 2] >= '0' && nt[nt.size() - 2] <= '9') {
      nt.pop_back();
      --fmt.level;
      fmt.post = ".";
    }
    char last = nt.back();
    if (last >= '0' && last <= '9') {
      // Split at the last separator: the later of "." and "-", unless a two-byte one comes later.
      size_t nPos = std::string::npos, nSepLen = 0;
      for (size_t k = 0; k < nt.size();) {
        size_t n = 0;
        if (IsSeparatorAt(nt, k, n)) {
          nPos = k;
          nSepLen = n;
        } else {
          n = 1;
        }
        k += n;
      }
      if (nPos != std::string::npos) {
        std::string sep = nt.substr(nPos, nSepLen);
        bool bDash = sep == "-" || sep == kFwHyphen;
        if (bDash || fmt.level == 2 || fmt.section_type == 0) {
          item.chapter = nt.substr(0, nPos);
          fmt.section_sep = sep;
          item.number_text = nt.substr(nPos + nSepLen);
          if (fmt.section_type == 0 && bDash && fmt.level == 1) fmt.level = 2;
        } else if (fmt.level > 1) {
          item.chapter = nt;
          item.number_text.clear();
        }
      }
      if (fmt.section_type != 0) --fmt.level;
      item.number = DecimalValue(item.number_text);
    } else {
      item.number = DecimalValue(nt);
      if (last == '.') {
        // "1." closes with its dot: it is the post, not a part.
        --fmt.level;
        item.number_text.pop_back();
        fmt.post = ".";
      }
    }
  }

  if (fmt.post.empty() && i < text.size()) {
    int32_t v = 0;
    if (GetCharNumber(text.data() + i, text.size() - i, v) == -1) {
      size_t n = GbkCharLen(text, i);
      if (n == 1 && std::strchr(kPostNarrow, text[i]) != nullptr) {
        fmt.post = text.substr(i, 1);
      } else if (n == 2) {
        for (const char* w : kPostWide) {
          if (text.compare(i, 2, w) == 0) fmt.post = w;
        }
      }
    }
  }

  if (m_nStyle == -1) {
    m_nStyle = nStyle;
    m_sPrefix = fmt.prefix;
    m_sPost = fmt.post;
  }
  if ((fmt.prefix == "(" || fmt.prefix == kFwLParen) && fmt.section_type != 3) fmt.level = -1;
  if (!item.chapter.empty()) {
    int32_t v = 0;
    fmt.chapter_format = GetCharNumber(item.chapter.data(), item.chapter.size(), v);
  }
  return fmt.num_format;
}

void CNumUtility::AddItem(NumberingItem& item, int32_t nParaId) {
  item.para_id = nParaId;
  m_vecItems.push_back(item);
}

void CNumUtility::GroupItems() {
  std::map<int32_t, int> styles;
  std::map<std::string, int> posts, prefixes, chapters, seps;
  for (const NumberingItem& it : m_vecItems) {
    // Unnumbered items (参考文献, 致谢 after the chapters) say nothing of the numbering style.
    if (it.format.num_format == -1) continue;
    ++styles[it.format.num_format];
    ++posts[it.format.post];
    ++prefixes[it.format.prefix];
    ++chapters[it.chapter];
    ++seps[it.format.section_sep];
  }
  if (m_vecItems.empty()) return;
  m_nStyle = MostFrequent(styles, -1);
  m_sPost = MostFrequent(posts, std::string());
  m_sPrefix = MostFrequent(prefixes, std::string());
  m_sChapter = MostFrequent(chapters, std::string());
  m_sSeparator = MostFrequent(seps, std::string());
}

int32_t CNumUtility::CheckSequence(int32_t nKind, int32_t nStart, const std::string& strChapter) {
  GroupItems();
  int32_t curStyle = m_nStyle;
  std::string curPrefix = m_sPrefix;
  const std::string majority = m_sChapter;
  const size_t count = m_vecItems.size();
  // A caption may repeat the number before it (a table continued, parts of one figure); a formula or
  // a reference entry that repeats one is a fault.
  const bool bRepeatOk = nKind == NUM_KIND_FIGURE || nKind == NUM_KIND_TABLE;
  // After a wrong number the walk goes on from the number as written when the next item follows
  // it (a number left out: 1 2 4 5), else from the expected one (a slip: 1 2 2 4): either way one
  // fault is one finding, not a renumbering of every item after it.
  auto resume = [&](size_t k, int32_t n, int32_t m) {
    if (n <= 0 || n == m) return m;
    for (size_t j = k + 1; j < count; ++j) {
      const int32_t next = m_vecItems[j].number;
      if (next <= 0) continue;
      return next == n + 1 && next != m + 1 ? n : m;
    }
    return m;
  };
  int32_t f = 0;
  for (size_t k = 0; k < count; ++k) {
    NumberingItem& it = m_vecItems[k];
    const int32_t n = it.number;
    int32_t m = 0;
    if (n <= 0) {
      if (f <= 0) {
        m = f;
      } else {
        if (nKind < 0) break;
        bool bLater = false;
        for (size_t j = k + 1; j < count && !bLater; ++j) bLater = m_vecItems[j].number > 0;
        if (!bLater) break;
        it.finding = NUM_FINDING_MISSING;
        it.expected = -138;
        it.corrected = m_sPrefix + m_sChapter + it.format.section_sep + FormatNumber(f, m_nStyle) + it.format.post;
        m = f - 1;
      }
    } else {
      if (f != 0) {
        m = f;
      } else if (nStart > 0 && n > nStart) {
        it.expected = nStart;
        BuildItemText(it, nStart);
        m = nStart;
      } else {
        m = n;
        if (nStart < n) {
          int32_t v = n - 1;
          for (size_t j = k; j-- > 0 && v >= nStart && v > 0; --v) {
            if (m_vecItems[j].number > 0) break;
            m_vecItems[j].expected = v;
          }
        }
      }
      bool bNumberOk = n == m || (bRepeatOk && n == m - 1);
      bool bOk = bNumberOk && it.format.num_format == curStyle && it.format.prefix == curPrefix &&
                 (it.chapter.empty() || it.chapter == majority);
      if (!bOk) {
        if (it.format.prefix != curPrefix) {
          if (k + 1 < count && n == 1 && m_vecItems[k + 1].format.prefix == it.format.prefix) {
            curPrefix = it.format.prefix;
            curStyle = it.format.num_format;
            m = 1;
          }
        } else {
          it.finding = NUM_FINDING_STYLE;
          it.expected = m;
          std::string chapter = (it.chapter.empty() || it.chapter == majority) ? it.chapter : majority;
          it.corrected = it.format.prefix + chapter + it.format.section_sep + FormatNumber(m, curStyle) + it.format.post;
          if (!bNumberOk) m = resume(k, n, m);
        }
        if (bRepeatOk && static_cast<int64_t>(m) == static_cast<int64_t>(n) + 1) m = n;
      }
      // The chapter part.
      if (it.finding == NUM_FINDING_NONE && !it.chapter.empty()) {
        int32_t value = it.expected != 0 ? it.expected : it.number;
        if (!strChapter.empty()) {
          if (it.chapter.compare(0, strChapter.size(), strChapter) != 0) {
            std::string chapter = strChapter + (it.chapter.size() > strChapter.size() ? it.chapter.substr(strChapter.size()) : std::string());
            it.finding = NUM_FINDING_CHAPTER;
            it.corrected = it.format.prefix + chapter + it.format.section_sep + FormatNumber(value, it.format.num_format) + it.format.post;
          }
        } else if (it.chapter != majority) {
          it.finding = NUM_FINDING_CHAPTER;
          it.corrected = it.format.prefix + majority + it.format.section_sep + FormatNumber(value, it.format.num_format) + it.format.post;
        }
      }
      if (bRepeatOk && m > 0 && static_cast<int64_t>(m) == static_cast<int64_t>(n) + 1) m = n;
      it.counted = m;
    }
    // The largest number has no successor: the expectation stays there instead of overflowing.
    f = m > 0 ? (m < INT32_MAX ? m + 1 : m) : m;
  }
  return 1;
}

const std::string& CNumUtility::FormatNumber(int64_t nValue, int32_t nStyle) {
  m_sFormatted.clear();
  static const char* const kRoman[] = {"I", "II", "III", "IV", "V", "VI", "VII",
                                       "VIII", "IX", "X", "XI", "XII", "XIII"};
  auto two = [this](unsigned char a, int64_t b) {
    m_sFormatted.push_back(static_cast<char>(a));
    m_sFormatted.push_back(static_cast<char>(b));
  };
  switch (nStyle) {
    case NUM_STYLE_ARABIC: {
      char buf[32];
      std::snprintf(buf, sizeof(buf), "%lld", static_cast<long long>(nValue));
      m_sFormatted = buf;
      break;
    }
    case NUM_STYLE_FULLWIDTH:
      if (nValue >= 0 && nValue <= 9) two(0xA3, 0xB0 + nValue);
      break;
    case NUM_STYLE_CHINESE:
      IntToChineseNum(nValue, m_sFormatted, false);
      break;
    case NUM_STYLE_FINANCIAL:
      IntToChineseNum(nValue, m_sFormatted, true);
      break;
    case NUM_STYLE_ROMAN_UPPER:
    case NUM_STYLE_ROMAN_LOWER:
      if (nValue >= 1 && nValue <= 13) {
        m_sFormatted = kRoman[nValue - 1];
        if (nStyle == NUM_STYLE_ROMAN_LOWER) {
          for (char& c : m_sFormatted) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
      }
      break;
    case NUM_STYLE_PAREN:
      if (nValue >= 1 && nValue <= 20) two(0xA2, 0xC4 + nValue);
      break;
    case NUM_STYLE_CIRCLED:
      if (nValue >= 1 && nValue <= 10) two(0xA2, 0xD8 + nValue);
      break;
    case NUM_STYLE_PAREN_IDEO:
      if (nValue >= 1 && nValue <= 10) two(0xA2, 0xE4 + nValue);
      break;
    case NUM_STYLE_FW_UPPER:
      if (nValue >= 1 && nValue <= 26) two(0xA3, 0xC0 + nValue);
      break;
    case NUM_STYLE_FW_LOWER:
      if (nValue >= 1 && nValue <= 26) two(0xA3, 0xE0 + nValue);
      break;
    default:
      break;
  }
  return m_sFormatted;
}

const std::string& CNumUtility::BuildItemText(NumberingItem& item, int32_t nValue, const char* pszPrefix,
                                              const char* pszChapter, int32_t nStyle, const char* pszPost) {
  if (nValue == -1) nValue = item.expected != 0 ? item.expected : item.number;
  if (nStyle == -1) nStyle = item.format.num_format;
  std::string text = pszPrefix ? std::string(pszPrefix) : item.format.prefix;
  text += pszChapter ? std::string(pszChapter) : item.chapter;
  text += item.format.section_sep;
  text += FormatNumber(nValue, nStyle);
  text += pszPost ? std::string(pszPost) : item.format.post;
  item.corrected = text;
  return item.corrected;
}

const std::string& CNumUtility::FormatLike(NumberingItem& item, const SectionFormat& format) {
  std::string text = format.prefix + item.chapter + format.section_sep + FormatNumber(item.number, format.num_format);
  if (format.section_type == 1 || format.section_type == -512 || format.section_type == -510) text += format.post;
  item.corrected = NumGbkToUtf8(text);
  return item.corrected;
}

const std::string& IntToChineseNum(int64_t nValue, std::string& strText, bool bFinancial) {
  const char* const* set = bFinancial ? kFinancialSet : kPlainSet;
  strText.clear();
  if (nValue == 0) {
    strText = set[0];
  } else if (nValue > 0) {
    strText = WriteChinese(nValue, set, true);
  }
  return strText;
}

int64_t ChineseNumToInt(const std::string& strText, bool bUtf8) {
  std::string text = bUtf8 ? NumUtf8ToGbk(strText) : strText;
  std::vector<int64_t> vals;
  for (size_t i = 0; i < text.size();) {
    size_t n = GbkCharLen(text, i);
    int32_t v = n == 2 ? ChineseDigitValue(text.data() + i) : -2;
    if (v == -2) {
      ReportError(strText + " using invalid charater in Chinese numeric expression. ");
      return -1;
    }
    vals.push_back(v);
    i += n;
  }
  // Year digits such as 1998 or 2019 written digit by digit.
  bool bDigitsOnly = !vals.empty();
  bool bHasZero = false;
  for (int64_t v : vals) {
    if (v > 9) bDigitsOnly = false;
    if (v == 0) bHasZero = true;
  }
  // More digits than an int64 holds cannot be a year; they fall to the rule below (digit after digit).
  if (bDigitsOnly && vals.size() >= 2 && (vals.size() >= 3 || bHasZero) && vals.size() <= 18) {
    int64_t t = 0;
    for (int64_t v : vals) t = t * 10 + v;
    return t;
  }
  int64_t s = 0, t = 0;
  for (size_t i = 0; i < vals.size(); ++i) {
    int64_t v = vals[i];
    int64_t next = i + 1 < vals.size() ? vals[i + 1] : -1;
    if (v == 0) continue;
    if (v <= 9) {
      if (next >= 1 && next <= 9) {
        ReportError(strText + " is invalid Chinese numeric expression");
        return -1;
      }
      if (next == 10 || next == 100 || next == 1000) {
        s += v * next;
        ++i;
      } else if (next == 10000 || next == 100000000) {
        s += v;
        if (!AddScaled(t, s, next)) return TooLarge(strText);
        s = 0;
        ++i;
      } else {
        s += v;
      }
    } else if (v == 10) {
      s += 10;
    } else if (v == 10000 || v == 100000000) {
      if (!AddScaled(t, s, v)) return TooLarge(strText);
      s = 0;
    } else {
      ReportError(strText + " is invalid num expersion");
      return -1;
    }
  }
  if (__builtin_add_overflow(t, s, &t)) return TooLarge(strText);
  return t;
}

const std::string& ChineseMoneyToNumber(const std::string& strText, std::string& strResult, bool bUtf8) {
  std::string text = bUtf8 ? NumUtf8ToGbk(strText) : strText;
  size_t p = GbkFind(text, kZheng);
  if (p != std::string::npos) text.erase(p);
  size_t nYuan = GbkFind(text, kYuan);
  if (nYuan == std::string::npos) nYuan = GbkFind(text, kYuan2);
  std::string whole = nYuan == std::string::npos ? text : text.substr(0, nYuan);
  std::string frac = nYuan == std::string::npos ? std::string() : text.substr(nYuan + 2);
  char buf[64];
  std::snprintf(buf, sizeof(buf), "%lld", static_cast<long long>(ChineseNumToInt(whole, false)));
  strResult = buf;

  std::vector<double> vals;
  for (size_t i = 0; i < frac.size();) {
    size_t n = GbkCharLen(frac, i);
    if (n == 2) {
      int32_t v = ChineseDigitValue(frac.data() + i);
      if (v >= 1 && v <= 9) {
        vals.push_back(v);
      } else if (frac.compare(i, 2, kJiao) == 0) {
        vals.push_back(0.1);
      } else if (frac.compare(i, 2, kFen) == 0) {
        vals.push_back(0.01);
      }
      // A zero between the units is only read aloud; it would shift the digit-unit pairs.
    }
    i += n;
  }
  double sum = 0;
  for (size_t i = 0; i + 1 < vals.size(); i += 2) sum += vals[i] * vals[i + 1];
  if (sum > 0) {
    std::snprintf(buf, sizeof(buf), "%.2f", sum);
    const char* q = buf;
    if (*q == '0') ++q;
    strResult += q;
  }
  return strResult;
}

float ParseNumberText(const char* pszText) {
  if (pszText == nullptr) return 0;
  const char* p = pszText;
  while (*p == ' ' || *p == '\t') ++p;
  char* end = nullptr;
  double v = std::strtod(p, &end);
  if (end == p) v = 0;
  if (std::strchr(pszText, '%') != nullptr) v /= 100;
  return static_cast<float>(v);
}

int32_t ClassifyDigitString(const char* pszText, size_t nLen) {
  if (pszText == nullptr) return -1;
  std::string src(pszText, nLen == 0 ? std::strlen(pszText) : nLen);
  // Half-width copy: full-width ASCII forms in UTF-8 (EF BC 81-BF, EF BD 80-9E) or GBK (A3 A1-FE).
  std::string half;
  for (size_t i = 0; i < src.size();) {
    unsigned char c = static_cast<unsigned char>(src[i]);
    if (c == 0xEF && i + 2 < src.size()) {
      unsigned char b = static_cast<unsigned char>(src[i + 1]), d = static_cast<unsigned char>(src[i + 2]);
      if (b == 0xBC && d >= 0x81 && d <= 0xBF) {
        half.push_back(static_cast<char>(d - 0x60));
        i += 3;
        continue;
      }
      if (b == 0xBD && d >= 0x80 && d <= 0x9E) {
        half.push_back(static_cast<char>(d - 0x20));
        i += 3;
        continue;
      }
    }
    if (c == 0xA3 && i + 1 < src.size()) {
      unsigned char d = static_cast<unsigned char>(src[i + 1]);
      if (d >= 0xA1 && d <= 0xFE) {
        half.push_back(static_cast<char>(d - 0x80));
        i += 2;
        continue;
      }
    }
    half.push_back(src[i]);
    ++i;
  }
  std::vector<std::string> pieces;
  std::string cur;
  for (char c : half) {
    if (std::strchr("()+-. ", c) != nullptr) {
      if (!cur.empty()) pieces.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) pieces.push_back(cur);
  std::string joined;
  for (const std::string& s : pieces) joined += s;
  const size_t n = joined.size();
  if (n == 0) return -1;
  if (pieces.size() >= 2 && pieces[0].size() == 4 && (pieces[0][0] == '1' || pieces[0][0] == '2') && n <= 8) return 52;
  if (n == 11) return 100;
  if (n == 8) return (joined[0] == '0' || joined[0] == '1') ? -1 : 100;
  if (n >= 12 && n <= 14 && joined[0] == '0') return 100;
  if ((n == 15 || n == 18) && joined[0] >= '1' && joined[0] <= '9') {
    CCIDChecker checker;
    if (checker.Check(joined) == 1) return 101;
  }
  return -1;
}
