#include "ZMT/Citation.h"

#include <strings.h>

#include <climits>

#include "foundation/NumUtility.h"

namespace {

// Leading decimal digits as atoi reads them, saturated instead of overflowing.
int LeadingInt(const std::string& s, size_t nPos) {
  long long n = 0;
  while (nPos < s.size() && s[nPos] >= '0' && s[nPos] <= '9') {
    if (n < INT_MAX) n = n * 10 + (s[nPos] - '0');
    ++nPos;
  }
  return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

std::string Normalise(const std::string& strText) {
  std::string out;
  out.reserve(strText.size());
  for (size_t i = 0; i < strText.size(); ++i) {
    char c = strText[i];
    if (c == '/' && i + 1 < strText.size() && (strText[i + 1] == 'T' || strText[i + 1] == 't')) {
      ++i;  // "/T" marks a recommended standard, which names the same standard
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    out += c;
  }
  return out;
}

}  // namespace

void ParseCitation(const std::string& strText, CitationRef& ref) {
  ref = CitationRef();
  const std::string strNorm = Normalise(strText);
  size_t nSep = strNorm.find('-');
  size_t nSepLen = 1;
  if (nSep == std::string::npos) {
    nSepLen = 3;
    nSep = strNorm.find("\xE2\x80\x94");  // —
    if (nSep == std::string::npos) nSep = strNorm.find("\xEF\xBC\x8D");  // －
  }
  if (nSep != std::string::npos) {
    ref.year = LeadingInt(strNorm, nSep + nSepLen);
    ref.prefix = strNorm.substr(0, nSep);
    size_t nDigit = ref.prefix.find_first_of("0123456789");
    if (nDigit != std::string::npos) {
      ref.number = LeadingInt(ref.prefix, nDigit);
      ref.prefix.resize(nDigit);
    }
    ref.normalised = strNorm;
    return;
  }

  ref.normalised = strText;
  size_t nStart = strText.find("\xE4\xBB\xA4");  // 令
  size_t nEnd = std::string::npos;
  static const char* const kMarks[][2] = {
      {"\xE3\x80\x90", "\xE3\x80\x91"},  // 【 】
      {"[", "]"},
      {"\xE3\x80\x94", "\xE3\x80\x95"},  // 〔 〕
      {"\xEF\xB9\x9D", "\xEF\xB9\x9E"},  // ﹝ ﹞
  };
  for (const auto& mark : kMarks) {
    size_t q = strText.find(mark[0]);
    if (q == std::string::npos) continue;
    if (nStart == std::string::npos || nStart > q) nStart = q;
    ref.year = LeadingInt(strText, q + std::char_traits<char>::length(mark[0]));
    nEnd = strText.find(mark[1], q);
  }
  if (nStart == std::string::npos) {
    ref.year = LeadingInt(strText, 0);
    if (ref.year > 0) {
      ref.number = 0;  // a bare number: only its year counts
      return;
    }
  }
  ref.prefix = strText.substr(0, nStart == std::string::npos ? strText.size() : nStart);
  if (nEnd != std::string::npos) nStart = nEnd;
  if (nStart != std::string::npos && nStart < strText.size()) {
    // The numbering reader finds the serial after the bracket ("〕12号" gives 12); where it sees none there,
    // the first digits after the bracket are the serial.
    CNumUtility num(true);
    NumberingItem item;
    if (num.ParseNumbering(strText.substr(nStart), item) >= 0 && item.number > 0) {
      ref.number = item.number;
    } else {
      size_t nDigit = strText.find_first_of("0123456789", nStart);
      if (nDigit != std::string::npos) ref.number = LeadingInt(strText, nDigit);
    }
  }
}

bool SameCitation(const CitationRef& a, const CitationRef& b, const PrefixRelation& related) {
  if (a.number == b.number && a.year == b.year) {
    if (strcasecmp(a.prefix.c_str(), b.prefix.c_str()) == 0) return true;
    if (related && related(a.prefix, b.prefix)) return true;
  }
  return b.prefix.empty() && b.number == 0 && b.year == a.year;
}

void ParseTitleCitation(std::string& strText) {
  static const std::string kOpen = "\xE3\x80\x8A";   // 《
  static const std::string kClose = "\xE3\x80\x8B";  // 》
  size_t s = strText.find(kOpen);
  s = s == std::string::npos ? 0 : s + kOpen.size();
  // The closing mark is looked for after the opening one, so "》…《" cannot give a negative length.
  size_t e = strText.find(kClose, s);
  if (e == std::string::npos) e = strText.size();
  if (s != 0 || e != strText.size()) strText = strText.substr(s, e - s);
}
