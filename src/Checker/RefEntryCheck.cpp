#include "Checker/RefEntryCheck.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "Checker/CheckResults.h"
#include "Checker/RuleCodes.h"
#include "Docx/DocxParser.h"
#include "foundation/DateText.h"
#include "foundation/NumUtility.h"
#include "foundation/TextUtil.h"

namespace {

bool IsGbkLead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }

// Length of the UTF-8 character at s[i] (1 for a stray byte).
size_t Utf8Len(const std::string& s, size_t i) {
  const unsigned char b = static_cast<unsigned char>(s[i]);
  size_t n = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  if (i + n > s.size()) n = 1;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
  return n;
}

// A UTF-8 text as runs that GBK holds and characters it lacks ("•", "™", "é" in some names): converted
// whole, a lacking character is kept as raw bytes and shifts every byte pair after it, so that a "]"
// becomes the trail byte of a made-up character.
struct TextRun {
  bool bGbk;
  std::string text;  // GBK when bGbk, else the UTF-8 character
};

std::vector<TextRun> GbkRuns(const std::string& strUtf8) {
  std::vector<TextRun> v;
  std::string strPlain;  // pending UTF-8 run GBK holds
  std::map<std::string, bool> held;  // per character: a long text repeats few of them
  auto flush = [&]() {
    if (!strPlain.empty()) {
      std::string g = NumUtf8ToGbk(strPlain);
      if (!v.empty() && v.back().bGbk)
        v.back().text += g;
      else
        v.push_back({true, std::move(g)});
    }
    strPlain.clear();
  };
  // Pieces of a few hundred bytes: the converter's cost after a failure grows with what follows it.
  for (size_t nPiece = 0; nPiece < strUtf8.size();) {
    size_t nEnd = std::min(strUtf8.size(), nPiece + 256);
    while (nEnd < strUtf8.size() && ((unsigned char)strUtf8[nEnd] & 0xC0) == 0x80) ++nEnd;
    const std::string strPiece = strUtf8.substr(nPiece, nEnd - nPiece);
    nPiece = nEnd;
    const std::string g = NumUtf8ToGbk(strPiece);
    if (NumGbkToUtf8(g) == strPiece) {
      flush();
      if (!v.empty() && v.back().bGbk)
        v.back().text += g;
      else
        v.push_back({true, g});
      continue;
    }
    for (size_t i = 0; i < strPiece.size();) {
      const size_t n = Utf8Len(strPiece, i);
      const std::string ch = strPiece.substr(i, n);
      i += n;
      if ((unsigned char)ch[0] < 0x80) {
        strPlain += ch;
        continue;
      }
      auto it = held.find(ch);
      if (it == held.end()) {
        const std::string gc = NumUtf8ToGbk(ch);
        it = held.emplace(ch, gc.size() == 2 && NumGbkToUtf8(gc) == ch).first;
      }
      if (it->second) {
        strPlain += ch;
        continue;
      }
      flush();
      v.push_back({false, ch});
    }
  }
  flush();
  return v;
}

// The UTF-8 text after fn changed its GBK runs; whether fn changed anything.
template <class Fn>
bool MapGbkRuns(const std::string& strUtf8, std::string& strOut, Fn fn) {
  bool bChanged = false;
  strOut.clear();
  for (TextRun& r : GbkRuns(strUtf8)) {
    if (r.bGbk) {
      bChanged = fn(r.text) || bChanged;
      strOut += NumGbkToUtf8(r.text);
    } else {
      strOut += r.text;
    }
  }
  return bChanged;
}

// ０-９, Ａ-Ｚ, ａ-ｚ.
bool IsFullWidthAlnum(unsigned char b0, unsigned char b1) {
  return b0 == 0xA3 && ((b1 >= 0xB0 && b1 <= 0xB9) || (b1 >= 0xC1 && b1 <= 0xDA) || (b1 >= 0xE1 && b1 <= 0xFA));
}

// ‘ ’ “ ” — – ―: typography of Latin text as well, no full-width forms.
bool IsLatinTypography(unsigned char b0, unsigned char b1) {
  return (b0 == 0xA1 && (b1 == 0xAA || (b1 >= 0xAE && b1 <= 0xB1))) || (b0 == 0xA8 && (b1 == 0x43 || b1 == 0x44));
}

// A Chinese character: a GBK double byte outside the symbol rows A1-A9.
bool HasGbkHan(const std::string& s) {
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    const unsigned char b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x81) continue;
    if (b0 < 0xA1 || b0 >= 0xB0) return true;
    ++i;
  }
  return false;
}

bool HasHan(const std::string& strUtf8) {
  for (const TextRun& r : GbkRuns(strUtf8))
    if (r.bGbk && HasGbkHan(r.text)) return true;
  return false;
}

// The GBK text with the full-width characters a reader marks turned half-width: digits and letters
// always; in an entry without Chinese (bLatin) its punctuation too. Whether anything changed.
bool FixFullWidthGbk(const std::string& strGbk, bool bLatin, std::string& strOut) {
  strOut.clear();
  bool bChanged = false;
  for (size_t i = 0; i < strGbk.size();) {
    const unsigned char b0 = static_cast<unsigned char>(strGbk[i]);
    if (!IsGbkLead(b0) || i + 1 >= strGbk.size()) {
      strOut += strGbk[i++];
      continue;
    }
    const unsigned char b1 = static_cast<unsigned char>(strGbk[i + 1]);
    std::string ch = strGbk.substr(i, 2);
    if ((IsFullWidthAlnum(b0, b1) || (bLatin && !IsLatinTypography(b0, b1))) && ToHalfWidth(ch)) bChanged = true;
    strOut += ch;
    i += 2;
  }
  return bChanged;
}

bool FixFullWidth(const std::string& strUtf8, bool bLatin, std::string& strOut) {
  return MapGbkRuns(strUtf8, strOut, [&](std::string& strGbk) {
    std::string strFixed;
    const bool b = FixFullWidthGbk(strGbk, bLatin, strFixed);
    strGbk.swap(strFixed);
    return b;
  });
}

// UTF-8 text with every full-width form and typographic mark in ASCII: the parts are read by ASCII marks.
std::string HalfWidthUtf8(const std::string& strUtf8) {
  std::string strOut;
  MapGbkRuns(strUtf8, strOut, [](std::string& strGbk) { return ToHalfWidth(strGbk); });
  return strOut;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

bool HasContent(const std::string& s) {
  for (char c : s)
    if ((unsigned char)c >= 0x80 || isalnum((unsigned char)c)) return true;
  return false;
}

// Whether one of the marks starts at s[i]; moves i past it.
bool EatMark(const std::string& s, size_t& i, std::initializer_list<const char*> marks) {
  for (const char* p : marks) {
    const size_t n = strlen(p);
    if (s.compare(i, n, p) == 0) {
      i += n;
      return true;
    }
  }
  return false;
}

// Length of the entry number a UTF-8 text opens with ("[1]", "［1］", "(1)", "1.", "1)", "1、", "1\t");
// 0 when none. A year or a decimal ("2015-10-22", "2.5D") is no entry number.
size_t EntryNumberLength(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  const char* pszClose = nullptr;
  if (EatMark(s, i, {"[", "\xEF\xBC\xBB"}))  // ［
    pszClose = "]";
  else if (EatMark(s, i, {"(", "\xEF\xBC\x88"}))  // （
    pszClose = ")";
  while (pszClose != nullptr && i < s.size() && s[i] == ' ') ++i;
  const size_t nDigits = i;
  while (i < s.size() && isdigit((unsigned char)s[i])) ++i;
  if (i == nDigits || i - nDigits > 3) return 0;
  while (pszClose != nullptr && i < s.size() && s[i] == ' ') ++i;
  if (pszClose != nullptr) {
    const bool bClosed = *pszClose == ']' ? EatMark(s, i, {"]", "\xEF\xBC\xBD"})   // ］
                                          : EatMark(s, i, {")", "\xEF\xBC\x89"});  // ）
    return bClosed ? i : 0;
  }
  if (EatMark(s, i, {")", "\t", "\xEF\xBC\x89", "\xE3\x80\x81"})) return i;  // ） 、
  if (EatMark(s, i, {".", "\xEF\xBC\x8E"}) && (i >= s.size() || !isdigit((unsigned char)s[i]))) return i;  // ．
  return 0;
}

// Category of a document-type code of GB/T 7714 ("J", "M/OL", "EB/OL", "OL"): 'J' journal, 'N' newspaper,
// 'P' patent, 'E' electronic resource, 'C' proceedings, 'S' standard, 'B' other books and reports;
// 0 when the bracket holds no type code.
char TypeCategory(const std::string& strContent, bool* pOnline, std::string* pCode = nullptr) {
  std::string s;
  for (char c : strContent)
    if (!IsBlank(c)) s += (char)toupper((unsigned char)c);
  std::string strCode = s, strCarrier;
  const size_t nSlash = s.find('/');
  if (nSlash != std::string::npos) {
    strCode = s.substr(0, nSlash);
    strCarrier = s.substr(nSlash + 1);
    if (strCarrier != "OL" && strCarrier != "CD" && strCarrier != "DK" && strCarrier != "MT") return 0;
  }
  if (pOnline != nullptr) *pOnline = strCarrier == "OL" || (strCarrier.empty() && strCode == "OL");
  if (pCode != nullptr) *pCode = strCode;
  if (strCode == "OL" && strCarrier.empty()) return 'E';  // an online document named by its carrier only
  static const char* const kBooks[] = {"M", "G", "D", "R", "A", "Z", "CM"};
  static const char* const kElectronic[] = {"EB", "DB", "CP", "DS"};
  if (strCode == "J" || strCode == "N" || strCode == "P" || strCode == "C" || strCode == "S") return strCode[0];
  for (const char* p : kBooks)
    if (strCode == p) return 'B';
  for (const char* p : kElectronic)
    if (strCode == p) return 'E';
  return 0;
}

struct TypeBracket {
  char cCategory = 0;
  bool bOnline = false;
  std::string strCode;  // "M" of "M/OL"
  size_t nOpen = std::string::npos, nClose = std::string::npos;
};

// The last bracket pair that holds a type code: an access date "[2019-01-01]" or "[S.l.]" may follow it.
TypeBracket FindTypeCode(const std::string& s, size_t nFrom) {
  TypeBracket found;
  for (size_t j = s.find(']', nFrom); j != std::string::npos; j = s.find(']', j + 1)) {
    size_t i = j;
    while (i > nFrom && j - i < 12 && s[i - 1] != '[' && s[i - 1] != ']') --i;
    if (i == nFrom || s[i - 1] != '[') continue;
    --i;
    bool bOnline = false;
    std::string strCode;
    const char c = TypeCategory(s.substr(i + 1, j - i - 1), &bOnline, &strCode);
    if (c != 0) {
      found.cCategory = c;
      found.bOnline = bOnline;
      found.strCode = strCode;
      found.nOpen = i;
      found.nClose = j;
    }
  }
  return found;
}

bool HasTypeCode(const std::string& strHalf) { return FindTypeCode(strHalf, 0).cCategory != 0; }

// The last mark says the entry goes on ("...出版社," "...[S.l.]:").
bool EndsOpen(const std::string& strHalf) {
  const std::string s = Trim(strHalf);
  return !s.empty() && strchr(",:;(/-&", s.back()) != nullptr;
}

bool StartsWith(const std::string& s, const char* p) { return s.compare(0, strlen(p), p) == 0; }

// A remark inside the list, no entry: "注：...", a Chinese remark wholly in parentheses, or prose (a
// sentence ended by "。" in a paragraph without type code).
bool IsReferenceNote(const std::string& strUtf8) {
  const std::string s = Trim(HalfWidthUtf8(strUtf8));
  if (StartsWith(s, "注:") || StartsWith(s, "注 ") || StartsWith(s, "说明") || StartsWith(s, "备注")) return true;
  if (HasTypeCode(s)) return false;
  std::string t = s;
  while (!t.empty() && (t.back() == '.' || IsBlank(t.back()))) t.pop_back();
  if (t.size() > 2 && t.front() == '(' && t.back() == ')' && HasHan(t)) return true;
  return strUtf8.find("\xE3\x80\x82") != std::string::npos;  // 。
}

// A template's description of an entry ("作者.书名[M].出版地：出版者，出版年：页码"): placeholders, no data.
bool IsTemplateInstruction(const std::string& strUtf8) {
  static const char* const kPlaceholders[] = {"作者", "题名", "书名", "出版地", "出版者", "出版年", "页码",
                                              "期刊名", "报纸名", "引用日期", "获取和访问", "示例", "保存地",
                                              "专利号", "标准代号", "会议论文集名称", "版次"};
  int n = 0;
  for (const char* p : kPlaceholders)
    if (strUtf8.find(p) != std::string::npos) ++n;
  return n >= 3;
}

long Number(const std::string& s) {
  long n = 0;
  for (char c : s) {
    if (!isdigit((unsigned char)c)) break;
    if (n < 100000000) n = n * 10 + (c - '0');
  }
  return n;
}

bool AllDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!isdigit((unsigned char)c)) return false;
  return true;
}

bool HasDigit(const std::string& s) {
  for (char c : s)
    if (isdigit((unsigned char)c)) return true;
  return false;
}

// Pages "45-67", "3219" (one page or an article number), "43-46+50", "840-3" (the last page shortened);
// false when the text names no page by number ("序2-3", "第1版自序").
bool ReadPages(const std::string& s, long& nFirst, long& nLast) {
  static const std::regex re(R"(^[A-Za-z]*(\d+)(?:-[A-Za-z]*(\d+))?)");
  std::smatch m;
  if (!std::regex_search(s, m, re)) return false;
  nFirst = Number(m[1].str());
  nLast = nFirst;
  if (m[2].matched) {
    const std::string strLast = m[2].str();
    nLast = Number(strLast);
    if (nLast < nFirst && strLast.size() < m[1].str().size()) {
      long nScale = 1;
      for (size_t k = 0; k < strLast.size(); ++k) nScale *= 10;
      nLast += nFirst - nFirst % nScale;
    }
  }
  return true;
}

int ThisYear() { return TodayAsInt() / 10000; }
bool ValidYear(long nYear) { return nYear >= 1800 && nYear <= ThisYear(); }

bool ValidDate(long y, long m, long d) {
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (!ValidYear(y) || m < 1 || m > 12 || d < 1 || d > kDays[m - 1]) return false;
  if (m == 2 && d == 29 && !((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return false;
  return y * 10000 + m * 100 + d <= TodayAsInt();
}

// The last (first) nMax bytes of a UTF-8 text, cut at a character start: the patterns read a few fields
// at the end (start) of a part, and a runaway paragraph must not cost more.
std::string LastBytes(const std::string& s, size_t nMax) {
  if (s.size() <= nMax) return s;
  size_t b = s.size() - nMax;
  while (b < s.size() && ((unsigned char)s[b] & 0xC0) == 0x80) ++b;
  return s.substr(b);
}

std::string FirstBytes(const std::string& s, size_t nMax) {
  if (s.size() <= nMax) return s;
  size_t e = nMax;
  while (e > 0 && ((unsigned char)s[e] & 0xC0) == 0x80) --e;
  return s.substr(0, e);
}

// The publication part after the type code, read by numbers: without links, access dates and bracketed
// stand-ins ("[S.l.]"), blanks and closing remarks without a number ("(in Chinese)").
struct Tail {
  std::string text;
  std::string withStandIns;  // text with each stand-in ("[S.l.]", "[出版者不详]") as "_"
  std::string strAccess;     // the last bracketed date, blanks removed ("2014-06-25")
  bool bLink = false;
  bool bAccessDate = false;
};

Tail CleanTail(const std::string& strRaw) {
  Tail tail;
  std::string s = strRaw;
  std::string strLower = s;
  for (char& c : strLower) c = (char)tolower((unsigned char)c);
  size_t nLink = std::string::npos;
  for (const char* p : {"http://", "https://", "ftp://", "www.", "doi:"}) nLink = std::min(nLink, strLower.find(p));
  if (nLink != std::string::npos) {
    s.erase(nLink);
    tail.bLink = true;
  }
  std::string t, u;  // u: t with the stand-ins
  bool bClosing = true;  // a "]" may follow
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '[' && bClosing) {
      const size_t j = s.find(']', i + 1);
      bClosing = j != std::string::npos;
      if (bClosing) {
        const std::string strIn = s.substr(i + 1, j - i - 1);
        if (HasDigit(strIn) || strIn.find("引用") != std::string::npos) {
          tail.bAccessDate = true;
          tail.strAccess.clear();
          for (char c : strIn)
            if (!IsBlank(c)) tail.strAccess += c;
        } else if (HasContent(strIn)) {
          u += '_';
        }
        i = j;
        continue;
      }
    }
    if (IsBlank(s[i])) continue;
    if ((unsigned char)s[i] == 0xC2 && i + 1 < s.size() && (unsigned char)s[i + 1] == 0xA0) {  // no-break space
      ++i;
      continue;
    }
    if (s.compare(i, 3, "\xE3\x80\x80") == 0) {  // ideographic space
      i += 2;
      continue;
    }
    t += s[i];
    u += s[i];
  }
  auto tidy = [](std::string x) {
    for (bool bMore = true; bMore;) {
      bMore = false;
      while (!x.empty() && strchr(".,;", x.back()) != nullptr) {
        x.pop_back();
        bMore = true;
      }
      if (!x.empty() && x.back() == ')') {
        const size_t nOpen = x.rfind('(');
        if (nOpen != std::string::npos && !HasDigit(x.substr(nOpen))) {
          x.erase(nOpen);
          bMore = true;
        }
      }
    }
    size_t b = 0;
    while (b < x.size() && strchr(".,;:/", x[b]) != nullptr) ++b;
    return LastBytes(x.substr(b), 400);
  };
  tail.text = tidy(t);
  tail.withStandIns = tidy(u);
  return tail;
}

// Whether the publication part of a book names its place and publisher before the year ("北京:科学出版社,
// 2010", "_:_,2015" with stand-ins, "Washington,D.C.:AAAS,1883", "中华书局,1977-1985", "三民书局,
// 民国七十年(1981)"). Without a year there the entry is written author-year and ends with the publisher.
bool HasPlaceAndPublisher(const std::string& u, bool bYearInHead) {
  size_t nYear = std::string::npos;  // the last year standing alone
  for (size_t p = 0; p + 4 <= u.size(); ++p) {
    size_t k = p;
    while (k < u.size() && isdigit((unsigned char)u[k])) ++k;
    if (k - p == 4 && (p == 0 || !isdigit((unsigned char)u[p - 1]))) nYear = p;
    if (k > p) p = k - 1;
  }
  std::string strPub;
  if (nYear != std::string::npos) {
    const size_t nComma = nYear == 0 ? std::string::npos : u.rfind(',', nYear - 1);
    if (nComma == std::string::npos) return false;  // "出版社. 2016", "北京: 2016", "出版社2016"
    strPub = u.substr(0, nComma);
  } else if (bYearInHead) {
    strPub = u;
  } else {
    return false;
  }
  const size_t nColon = strPub.rfind(':');
  if (nColon == std::string::npos) return false;
  auto named = [](const std::string& x) { return HasContent(x) || x.find('_') != std::string::npos; };
  return named(strPub.substr(0, nColon)) && named(strPub.substr(nColon + 1));
}

struct EntryFinding {
  const char* pszCode;
  int nRevise;
  int nField;
  std::string strOrg;
  std::string strNew;
};

}  // namespace

std::vector<RefEntryParas> GroupReferenceEntries(const std::vector<ParaInfo>& vParas, int32_t nFirst,
                                                 int32_t nLast) {
  std::vector<RefEntryParas> v;
  if (nFirst < 0 || vParas.empty()) return v;
  if (nLast >= (int32_t)vParas.size()) nLast = (int32_t)vParas.size() - 1;
  auto numbered = [&](int32_t i) {
    return vParas[i].numPtr >= 0 || EntryNumberLength(vParas[i].text) > 0;
  };
  bool bNumberedList = false;
  for (int32_t i = nFirst; i <= nLast && !bNumberedList; ++i) bNumberedList = numbered(i);

  bool bOpen = false;        // the last entry may take continuation lines
  bool bEntryType = false;   // it holds a type code
  std::string strEntryEnd;   // its last line, half-width
  for (int32_t i = nFirst; i <= nLast; ++i) {
    const std::string& strText = vParas[i].text;
    if (Trim(strText).empty()) continue;
    const std::string strHalf = HalfWidthUtf8(strText);
    const bool bOwnType = HasTypeCode(strHalf);
    if (!numbered(i)) {
      // A numbered list's unnumbered line is its entry's tail, unless it is an entry of its own.
      const bool bJoin = bOpen && (EndsOpen(strEntryEnd) ? (bNumberedList || !bOwnType)
                                                         : (bNumberedList && !IsReferenceNote(strText) &&
                                                            !(bOwnType && bEntryType)));
      if (bJoin) {
        v.back().last = i;
        bEntryType = bEntryType || bOwnType;
        strEntryEnd = strHalf;
        continue;
      }
      if (IsReferenceNote(strText) || (bNumberedList && !bOwnType)) {
        bOpen = false;
        continue;
      }
    }
    v.push_back({i, i});
    bOpen = true;
    bEntryType = bOwnType;
    strEntryEnd = strHalf;
  }
  return v;
}

int CheckReferenceEntry(const ParaInfo& para, CDocxParser& doc, CCheckResults& results) {
  return CheckReferenceEntry(std::vector<const ParaInfo*>{&para}, doc, results);
}

int CheckReferenceEntry(const std::vector<const ParaInfo*>& vParts, CDocxParser& doc, CCheckResults& results) {
  if (vParts.empty() || vParts[0] == nullptr) return 1;
  auto finishOn = [&](const ParaInfo& para, EntryFinding f) {
    CheckRecord rec;
    rec.paraId = para.paraId;
    rec.text = doc.LocatePara(para.paraId) >= 0 ? doc.GetParaText(para.paraId) : para.text;
    rec.offset = 0;
    rec.page_num = 0;
    rec.errorno = f.pszCode;
    rec.revisetype = f.nRevise;
    rec.field = f.nField;
    rec.OrgStr = f.strOrg;
    rec.NewStr = f.strNew;
    results.AddCheck(rec);
    return -1;
  };
  auto finish = [&](EntryFinding f) { return finishOn(*vParts[0], std::move(f)); };

  std::string strWritten;
  for (const ParaInfo* p : vParts) {
    if (p == nullptr || Trim(p->text).empty()) continue;
    if (!strWritten.empty()) strWritten += ' ';
    strWritten += p->text;
  }
  if (IsTemplateInstruction(strWritten)) return 1;

  // Full-width digits and letters are always wrong; full-width signs only in an entry without Chinese:
  // a Chinese entry may be written with Chinese punctuation.
  const bool bLatin = !HasHan(strWritten);
  for (const ParaInfo* p : vParts) {
    if (p == nullptr) continue;
    std::string strFixed;
    if (FixFullWidth(p->text, bLatin, strFixed))
      return finishOn(*p, {RuleCode::kRefFullWidth, REVISE_UPDATE, FIELD_TEXT, p->text, strFixed});
  }

  // The rest reads the entry's parts by their ASCII marks.
  const std::string s = HalfWidthUtf8(strWritten);
  const size_t nStart = EntryNumberLength(s);
  const TypeBracket type = FindTypeCode(s, nStart);
  if (type.cCategory == 0)
    return finish({RuleCode::kRefNoType, REVISE_UPDATE, FIELD_FONTSIZE, "", " lack of referece document type "});
  const std::string strHead = FirstBytes(s.substr(nStart, type.nOpen - nStart), 400);
  const std::string strRawTail = s.substr(type.nClose + 1);

  // A standard may be named by its number alone ("GJB 3206-1998 技术状态管理[S]").
  static const std::regex reStandard(R"([A-Z]+(?:/[A-Z])?\s*\d+(?:\.\d+)*\s*-\s*(\d{4}))");
  std::smatch mStd;
  const bool bStandardNo = type.cCategory == 'S' && std::regex_search(strHead, mStd, reStandard);
  if (!HasContent(strHead) || (!HasContent(strRawTail) && !bStandardNo))
    return finish(
        {RuleCode::kRefIncomplete, REVISE_INSERT, FIELD_FONTSIZE, "", " referece information is incomplete "});

  const Tail tail = CleanTail(strRawTail);
  const std::string strTailStart = Trim(strRawTail);
  const bool bAnalytic = StartsWith(strTailStart, "//") || StartsWith(strTailStart, ".//");
  const std::string& t = tail.text;
  auto yearFault = [&](const std::string& strYear) {
    return finish({RuleCode::kRefYearMismatch, REVISE_UPDATE, FIELD_TEXT, strYear, " public year is invalid "});
  };
  auto pageFault = [&]() {
    return finish({RuleCode::kRefVolumeMissing, REVISE_INSERT, FIELD_FONTSIZE, "",
                   " volume number, issue number or page number is lack in journal paper "});
  };
  auto dateFault = [&]() {
    return finish({RuleCode::kRefDate, REVISE_INSERT, FIELD_FONTSIZE, "", " public date is invalid "});
  };
  // The last year standing alone in the text ("" when none).
  auto lastYear = [](const std::string& x) {
    static const std::regex re(R"((?:^|\D)(\d{4})(?!\d))");
    std::string strYear;
    for (std::sregex_iterator it(x.begin(), x.end(), re), end; it != end; ++it) strYear = (*it)[1].str();
    return strYear;
  };
  // The last date "2019-05-12" (or 2019年5月12日); false when none.
  auto lastDate = [](const std::string& x, long& y, long& m, long& d) {
    static const std::regex re(R"((\d{4})(?:-|年)(\d{1,2})(?:-|月)(\d{1,2})(?!\d))");
    bool bFound = false;
    for (std::sregex_iterator it(x.begin(), x.end(), re), end; it != end; ++it) {
      y = Number((*it)[1].str());
      m = Number((*it)[2].str());
      d = Number((*it)[3].str());
      bFound = true;
    }
    return bFound;
  };

  auto incomplete = [&]() {
    return finish(
        {RuleCode::kRefIncomplete, REVISE_INSERT, FIELD_FONTSIZE, "", " referece information is incomplete "});
  };
  auto journalFault = [&]() {
    return finish({RuleCode::kRefJournalIncomplete, REVISE_INSERT, FIELD_FONTSIZE, "",
                   " journal information is incomplete "});
  };
  // In the author-year layout the year follows the authors ("DOWLER L, 1995. Title[J]. ...").
  static const std::regex reAuthorYear(R"(^[^.]*?[ ,](\d{4})[a-z]?\.)");
  std::smatch mHead;
  const bool bAuthorYear = std::regex_search(strHead, mHead, reAuthorYear);

  // The publication data by type: 1 when readable, -1 after a finding.
  auto checkPublication = [&]() -> int {
    switch (type.cCategory) {
      case 'J': {
        // A whole periodical gives the numbers it runs from and to, no journal title and no pages
        // ("[J]. 1936, 1(1)-. 北京: 地质出版社, 1936-."); years with volume and pages but no title before
        // them are an article whose journal is missing.
        static const std::regex reSerial(R"(^(\d{4})(?:/(\d{4}))?[,(\-])");
        std::smatch mSerial;
        if (std::regex_search(t, mSerial, reSerial) && !StartsWith(strTailStart, ",")) {
          const std::string strNumbers = t.substr(0, t.find('.'));
          if (strNumbers.find(':') != std::string::npos) return journalFault();
          for (int k = 1; k <= 2; ++k)
            if (mSerial[k].matched && !ValidYear(Number(mSerial[k].str()))) return yearFault(mSerial[k].str());
          return 1;
        }
        // "journal, year, volume(issue): pages"; "journal, year(issue): pages" when the journal has no
        // volumes. An issue may hold a bracket of its own: "2015(国发〔2015〕28号)".
        static const std::regex reVolume(
            R"((?:^|,)(\d{4})[a-z]?,([^,():]*)(?:\(((?:[^()]|\([^()]*\))*)\))?(?::(.*))?$)");
        static const std::regex reIssue(R"((?:^|,)(\d{4})[a-z]?\(((?:[^()]|\([^()]*\))*)\)(?::(.*))?$)");
        static const std::regex reYearPages(R"(,(\d{4})[a-z]?:([^,():]*)$)");
        static const std::regex reLateVolume(R"((?:^|,)(\d+)(?:\(([^()]*)\))?:(.*)$)");
        static const std::regex reOnlineFirst(R"(^[^,]*:([^,:]+)$)");
        std::smatch m;
        std::string strYear, strVolume, strIssue, strPages;
        bool bVolume = false, bIssue = false, bPages = false;
        if (std::regex_search(t, m, reVolume)) {
          strYear = m[1].str();
          strVolume = m[2].str();
          bVolume = true;
          bIssue = m[3].matched;
          strIssue = m[3].str();
          bPages = m[4].matched;
          strPages = m[4].str();
        } else if (std::regex_search(t, m, reIssue)) {
          strYear = m[1].str();
          bIssue = true;
          strIssue = m[2].str();
          bPages = m[3].matched;
          strPages = m[3].str();
        } else if (std::regex_search(t, m, reYearPages)) {
          // a journal numbered by neither volume nor issue: "Вече, 1906: 1-3"
          strYear = m[1].str();
          bPages = true;
          strPages = m[2].str();
        } else if (bAuthorYear && std::regex_search(t, m, reLateVolume)) {
          strYear = mHead[1].str();
          strVolume = m[1].str();
          bVolume = true;
          bIssue = m[2].matched;
          strIssue = m[2].str();
          bPages = true;
          strPages = m[3].str();
        } else if (type.bOnline && (tail.bLink || tail.bAccessDate) && std::regex_search(t, m, reOnlineFirst)) {
          // published online first: no year, volume or issue yet; the link or access date stands for them
          bPages = true;
          strPages = m[1].str();
        } else {
          return journalFault();
        }
        const bool bBadVolume =
            bVolume && (!AllDigits(strVolume) || Number(strVolume) < 1 || Number(strVolume) > 10000);
        const bool bBadIssue = bIssue && (!HasDigit(strIssue) || (AllDigits(strIssue) && (Number(strIssue) < 1 ||
                                                                                           Number(strIssue) > 10000)));
        if (bBadVolume || bBadIssue)
          return finish({RuleCode::kRefVolumeFormat, REVISE_INSERT, FIELD_FONTSIZE, "",
                         " volumn number, issue number or page number is lack in journal paper "});
        if (!strYear.empty() && !ValidYear(Number(strYear))) return yearFault(strYear);
        long nFirst = 0, nLast = 0;
        if (!bPages || !ReadPages(strPages, nFirst, nLast) || nFirst < 1 || nLast < nFirst) return pageFault();
        return 1;
      }
      case 'N': {
        long y = 0, m = 0, d = 0;
        if (!lastDate(t, y, m, d))
          return finish({RuleCode::kRefYearInvalid, REVISE_INSERT, FIELD_FONTSIZE, "", " public year is invalid "});
        if (!ValidDate(y, m, d)) return dateFault();
        return 1;
      }
      case 'P':
      case 'E': {
        long y = 0, m = 0, d = 0;
        if (lastDate(t, y, m, d)) return ValidDate(y, m, d) ? 1 : dateFault();
        const std::string strYear = lastYear(t);
        if (!strYear.empty()) return ValidYear(Number(strYear)) ? 1 : yearFault(strYear);
        // an online resource dated by its access date alone
        if (type.cCategory == 'E' && (tail.bLink || tail.bAccessDate)) return 1;
        return yearFault("");
      }
      default: {
        // "place: publisher, year: pages"; a report may give its date ("2016-5-19").
        static const std::regex reYear(R"((?:^|[,:.])(\d{4})[a-z]?(?:-\d{1,2}){0,2}(?:年)?(?::(.*))?$)");
        std::smatch m;
        std::string strYear, strPages;
        bool bPages = false;
        if (std::regex_search(t, m, reYear)) {
          strYear = m[1].str();
          bPages = m[2].matched;
          strPages = m[2].str();
        } else {
          strYear = lastYear(t);
          if (strYear.empty() && bStandardNo) strYear = mStd[1].str();
          if (strYear.empty() && bAuthorYear) strYear = mHead[1].str();
        }
        if (!ValidYear(Number(strYear))) return yearFault(strYear);
        long nFirst = 0, nLast = 0;
        const bool bReadable = bPages && ReadPages(strPages, nFirst, nLast);
        if (bReadable && nLast < nFirst) return pageFault();
        // a paper in proceedings ("[C]//...") gives its pages
        if (type.cCategory == 'C' && bAnalytic && (!bReadable || nFirst < 1)) return pageFault();
        // A printed book, thesis, report or whole proceedings names where and by whom it was published
        // ("北京: 科学出版社, 2010", "[S.l.]: [s.n.], 2015"). An online one may give its dates and link
        // alone ("[R/OL]. (2012-01-16)[2013-03-26]. http://..."); papers in proceedings are often cited
        // by the conference alone ("[C]//Proceedings of CVPR. 2016: 770-778"), which readers accept.
        const std::string& c = type.strCode;
        const bool bMonograph =
            !type.bOnline && (c == "M" || c == "G" || c == "D" || c == "R" || (c == "C" && !bAnalytic));
        if (bMonograph && !HasPlaceAndPublisher(tail.withStandIns, bAuthorYear)) return incomplete();
        return 1;
      }
    }
  };
  if (checkPublication() < 0) return -1;

  // An online document gives the day it was read and where ("[2020-05-10]. http://...").
  if (type.bOnline) {
    if (!tail.bAccessDate || !tail.bLink) return incomplete();
    long y = 0, m = 0, d = 0;
    if (lastDate(tail.strAccess, y, m, d) && !ValidDate(y, m, d)) return dateFault();
  }
  return 1;
}
