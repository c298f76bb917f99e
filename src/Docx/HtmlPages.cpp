// HTML view and pages: the Word rendering beside the document gets an anchor per paragraph, a
// head with the result pages' style sheets and scripts, and is cut into pages of about 100 KB.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "Docx/DocxParser.h"
#include "Docx/HtmlViewUtil.h"
#include "foundation/LastError.h"
#include "CodeTrans/STLCodeTrans.h"
#include "foundation/FileReader.h"
#include "foundation/Spawn.h"
#include "foundation/TextUtil.h"

namespace {

const int kMatchWindow = 50;
const size_t npos = std::string::npos;

// First occurrence of the needle that starts in [nFrom, nLimit), else npos.
size_t FindBefore(const std::string& s, const char* pszNeedle, size_t nFrom, size_t nLimit) {
  const size_t nLen = strlen(pszNeedle);
  if (nFrom >= s.size() || nLimit <= nFrom) return npos;
  size_t nStop = nLimit >= s.size() ? s.size() : std::min(s.size(), nLimit + nLen - 1);
  size_t n = std::string_view(s.data() + nFrom, nStop - nFrom).find(pszNeedle);
  return n == npos ? npos : nFrom + n;
}

bool IsHeadingAt(const std::string& s, size_t n) {
  return n + 2 < s.size() && s[n] == '<' && s[n + 1] == 'h' && s[n + 2] >= '1' && s[n + 2] <= '9';
}

size_t FindHeading(const std::string& s, size_t nFrom) {
  for (size_t n = s.find("<h", nFrom); n != npos; n = s.find("<h", n + 1))
    if (IsHeadingAt(s, n)) return n;
  return npos;
}

std::string TrimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.pop_back();
  return s;
}

void AppendUtf8(std::string& s, uint32_t cp) {
  if (cp < 0x80) {
    s += (char)cp;
  } else if (cp < 0x800) {
    s += (char)(0xC0 | (cp >> 6));
    s += (char)(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += (char)(0xE0 | (cp >> 12));
    s += (char)(0x80 | ((cp >> 6) & 0x3F));
    s += (char)(0x80 | (cp & 0x3F));
  } else {
    s += (char)(0xF0 | (cp >> 18));
    s += (char)(0x80 | ((cp >> 12) & 0x3F));
    s += (char)(0x80 | ((cp >> 6) & 0x3F));
    s += (char)(0x80 | (cp & 0x3F));
  }
}

// Named character references a Word rendering may hold (the HTML 4 set).
const char* const kLatin1Names[] = {
    "nbsp",   "iexcl", "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",   "ordf",
    "laquo",  "not",   "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",
    "para",   "middot", "cedil", "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave",
    "Aacute", "Acirc", "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",
    "Igrave", "Iacute", "Icirc", "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",
    "times",  "Oslash", "Ugrave", "Uacute", "Ucirc", "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute",
    "acirc",  "atilde", "auml",  "aring",  "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave",
    "iacute", "icirc", "iuml",   "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide",
    "oslash", "ugrave", "uacute", "ucirc", "uuml",   "yacute", "thorn",  "yuml"};
const char* const kGreekNames[] = {"Alpha", "Beta", "Gamma", "Delta", "Epsilon", "Zeta", "Eta", "Theta", "Iota",
                                   "Kappa", "Lambda", "Mu", "Nu", "Xi", "Omicron", "Pi", "Rho", "", "Sigma", "Tau",
                                   "Upsilon", "Phi", "Chi", "Psi", "Omega"};
const struct {
  const char* name;
  uint32_t cp;
} kOtherNames[] = {
    {"quot", 34},      {"amp", 38},       {"apos", 39},     {"lt", 60},       {"gt", 62},       {"OElig", 338},
    {"oelig", 339},    {"Scaron", 352},   {"scaron", 353},  {"Yuml", 376},    {"fnof", 402},    {"circ", 710},
    {"tilde", 732},    {"thetasym", 977}, {"upsih", 978},   {"piv", 982},     {"ensp", 8194},   {"emsp", 8195},
    {"thinsp", 8201},  {"zwnj", 8204},    {"zwj", 8205},    {"lrm", 8206},    {"rlm", 8207},    {"ndash", 8211},
    {"mdash", 8212},   {"lsquo", 8216},   {"rsquo", 8217},  {"sbquo", 8218},  {"ldquo", 8220},  {"rdquo", 8221},
    {"bdquo", 8222},   {"dagger", 8224},  {"Dagger", 8225}, {"bull", 8226},   {"hellip", 8230}, {"permil", 8240},
    {"prime", 8242},   {"Prime", 8243},   {"lsaquo", 8249}, {"rsaquo", 8250}, {"oline", 8254},  {"frasl", 8260},
    {"euro", 8364},    {"image", 8465},   {"weierp", 8472}, {"real", 8476},   {"trade", 8482},  {"alefsym", 8501},
    {"larr", 8592},    {"uarr", 8593},    {"rarr", 8594},   {"darr", 8595},   {"harr", 8596},   {"crarr", 8629},
    {"lArr", 8656},    {"uArr", 8657},    {"rArr", 8658},   {"dArr", 8659},   {"hArr", 8660},   {"forall", 8704},
    {"part", 8706},    {"exist", 8707},   {"empty", 8709},  {"nabla", 8711},  {"isin", 8712},   {"notin", 8713},
    {"ni", 8715},      {"prod", 8719},    {"sum", 8721},    {"minus", 8722},  {"lowast", 8727}, {"radic", 8730},
    {"prop", 8733},    {"infin", 8734},   {"ang", 8736},    {"and", 8743},    {"or", 8744},     {"cap", 8745},
    {"cup", 8746},     {"int", 8747},     {"there4", 8756}, {"sim", 8764},    {"cong", 8773},   {"asymp", 8776},
    {"ne", 8800},      {"equiv", 8801},   {"le", 8804},     {"ge", 8805},     {"sub", 8834},    {"sup", 8835},
    {"nsub", 8836},    {"sube", 8838},    {"supe", 8839},   {"oplus", 8853},  {"otimes", 8855}, {"perp", 8869},
    {"sdot", 8901},    {"lceil", 8968},   {"rceil", 8969},  {"lfloor", 8970}, {"rfloor", 8971}, {"lang", 9001},
    {"rang", 9002},    {"loz", 9674},     {"spades", 9824}, {"clubs", 9827},  {"hearts", 9829}, {"diams", 9830},
    {"sigmaf", 962},
};

uint32_t NamedEntity(const std::string& name) {
  for (size_t i = 0; i < sizeof(kLatin1Names) / sizeof(kLatin1Names[0]); ++i)
    if (name == kLatin1Names[i]) return 160 + (uint32_t)i;
  for (size_t i = 0; i < sizeof(kGreekNames) / sizeof(kGreekNames[0]); ++i) {
    if (!*kGreekNames[i]) continue;
    if (name == kGreekNames[i]) return 913 + (uint32_t)i;
    std::string small = kGreekNames[i];
    small[0] = (char)(small[0] - 'A' + 'a');
    if (name == small) return 945 + (uint32_t)i;
  }
  for (const auto& e : kOtherNames)
    if (name == e.name) return e.cp;
  return 0;
}

// The character reference at s[n] ("&name;", "&#N;", "&#xH;"): its code point and length, or 0.
uint32_t ReadEntity(const std::string& s, size_t n, size_t& nLen) {
  // A reference is at most ten bytes before its ';': look no further (a bare "&" must not scan the rest).
  const void* pSemi = n < s.size() ? memchr(s.data() + n, ';', std::min<size_t>(11, s.size() - n)) : nullptr;
  size_t nSemi = pSemi ? (size_t)((const char*)pSemi - s.data()) : npos;
  if (nSemi == npos || nSemi - n > 10 || nSemi - n < 2) return 0;
  std::string body = s.substr(n + 1, nSemi - n - 1);
  uint32_t cp = 0;
  if (body[0] == '#') {
    bool bHex = body.size() > 1 && (body[1] == 'x' || body[1] == 'X');
    size_t k = bHex ? 2 : 1;
    if (k >= body.size()) return 0;
    for (; k < body.size(); ++k) {
      char c = body[k];
      int v = (c >= '0' && c <= '9') ? c - '0' : (bHex && isxdigit((unsigned char)c)) ? (tolower(c) - 'a' + 10) : -1;
      if (v < 0) return 0;
      cp = cp * (bHex ? 16 : 10) + (uint32_t)v;
      if (cp > 0x10FFFF) return 0;
    }
  } else {
    cp = NamedEntity(body);
  }
  if (cp == 0) return 0;
  nLen = nSemi - n + 1;
  return cp;
}

// A decoded character in the form the model's texts hold it: as in the document XML, with
// "&", "<" and ">" as entities; no-break spaces and control characters as blanks.
void AppendModelChar(std::string& s, uint32_t cp) {
  if (cp == '&') s += "&amp;";
  else if (cp == '<') s += "&lt;";
  else if (cp == '>') s += "&gt;";
  else if (cp == 0xA0 || cp < 0x20) s += ' ';
  else AppendUtf8(s, cp);
}

// A model text for comparison: entities other than those of "&", "<" and ">" decoded (other
// writers than Word use them too), no-break spaces as blanks; markup stays. The " . " that the
// reader puts for the page reference of a contents line after its tab is not in the rendering.
std::string ModelCompareText(const std::string& strText) {
  if (strText.find('&') == npos && strText.find("\xC2\xA0") == npos && strText.find("\t . ") == npos) return strText;
  std::string s;
  for (size_t n = 0; n < strText.size(); ++n) {
    if (strText.compare(n, 4, "\t . ") == 0) {
      s += '\t';
      n += 3;
      continue;
    }
    size_t nLen = 0;
    uint32_t cp = strText[n] == '&' ? ReadEntity(strText, n, nLen) : 0;
    if (cp) {
      AppendModelChar(s, cp);
      n += nLen - 1;
    } else if (strText.compare(n, 2, "\xC2\xA0") == 0) {
      s += ' ';
      ++n;
    } else {
      s += strText[n];
    }
  }
  return s;
}

// The element's text as the model would hold it. The rendering writes "&", "<", no-break spaces
// and characters outside its code page as references; they are decoded before the plain-text step
// into forms it passes through unchanged, and "&", "<" and ">" are written as the model holds them.
std::string ElementText(const std::string& strHtml, size_t nStart, size_t nEnd) {
  std::string strPre;
  strPre.reserve(nEnd - nStart);
  const char* const pText = strHtml.data();
  for (size_t n = nStart; n < nEnd; ++n) {
    // Bytes that are neither a reference nor the lead of a no-break space go over as they are.
    size_t nPlain = n;
    while (nPlain < nEnd && pText[nPlain] != '&' && pText[nPlain] != '\xC2') ++nPlain;
    if (nPlain > n) {
      strPre.append(pText + n, nPlain - n);
      n = nPlain - 1;
      continue;
    }
    char c = strHtml[n];
    size_t nLen = 0;
    uint32_t cp = c == '&' ? ReadEntity(strHtml, n, nLen) : 0;
    if (c == '&' && !cp) {
      strPre += "&#38;";  // a bare "&" shows as written
      continue;
    }
    if (cp) {
      n += nLen - 1;
      if (cp == '<') strPre += "&lt;";
      else if (cp == '>') strPre += "&gt;";
      else if (cp == '&') strPre += "&#38;";
      else if (cp == '%') strPre += "&#37;";
      else if (cp == 0xA0 || cp < 0x20) strPre += ' ';
      else AppendUtf8(strPre, cp);
    } else if (strHtml.compare(n, 2, "\xC2\xA0") == 0) {
      strPre += ' ';
      ++n;
    } else {
      strPre += c;
    }
  }
  std::string strPlain = TrimRight(HtmlToText(strPre));
  std::string s;
  s.reserve(strPlain.size());
  for (char ch : strPlain) {
    if (ch == '&' || ch == '<' || ch == '>') AppendModelChar(s, (unsigned char)ch);
    else s += ch;
  }
  return s;
}

// One style value after "name": line breaks, quotes and blanks skipped; ends at ';', at the end of
// the style attribute ('), or at a quote or blank from its sixth byte on.
std::string StyleValue(const std::string& s, size_t nAfterName, size_t nLimit) {
  size_t n = nAfterName;
  while (n < nLimit && (s[n] == '\r' || s[n] == '\n' || s[n] == '"' || s[n] == ' ')) ++n;
  size_t nBegin = n;
  while (n < nLimit) {
    char c = s[n];
    if (c == ';' || c == '\'') break;
    if (n - nBegin >= 5 && (c == '"' || c == ' ')) break;
    ++n;
  }
  return s.substr(nBegin, n - nBegin);
}

}  // namespace

size_t FindHtmlAnchorMark(const std::string& strText, size_t nFrom) { return strText.find("  name=\"0", nFrom); }

uint32_t ReadHtmlAnchorValue(const std::string& strText, size_t nMark) {
  size_t nQuote = strText.find('"', nMark);
  if (nQuote == npos) return 0;
  unsigned int nValue = 0;
  if (sscanf(strText.c_str() + nQuote + 1, "%X", &nValue) != 1) return 0;
  return nValue;
}

namespace {

// The anchors to go into the rendering, by position in the rendering as read. They are put in with
// one pass at the end, not inserted into the middle of the view one by one. Several at one position
// read as if inserted one after the other there: the later one first.
struct HtmlEdits {
  struct Edit {
    size_t pos, seq;
    std::string text;
  };
  std::vector<Edit> v;
  size_t bytes = 0;

  void Add(size_t nPos, std::string strText) {
    bytes += strText.size();
    v.push_back({nPos, v.size(), std::move(strText)});
  }
  static bool Before(const Edit& a, const Edit& b) { return a.pos != b.pos ? a.pos < b.pos : a.seq > b.seq; }
  // The latest edits lie in the element being mapped, and only they lie after its start.
  bool AnyAfter(size_t nFrom) const { return !v.empty() && v.back().pos > nFrom; }
  // src[nFrom, nTo) as it reads with the edits made so far.
  std::string Region(const std::string& src, size_t nFrom, size_t nTo) const {
    std::vector<const Edit*> vIn;
    for (size_t k = v.size(); k-- > 0 && v[k].pos > nFrom;)
      if (v[k].pos <= nTo) vIn.push_back(&v[k]);
    std::sort(vIn.begin(), vIn.end(), [](const Edit* a, const Edit* b) { return Before(*a, *b); });
    std::string s;
    size_t n = nFrom;
    for (const Edit* e : vIn) {
      s.append(src, n, e->pos - n);
      s += e->text;
      n = e->pos;
    }
    s.append(src, n, nTo - n);
    return s;
  }
  std::string Apply(const std::string& src) {
    std::sort(v.begin(), v.end(), Before);
    std::string s;
    s.reserve(src.size() + bytes);
    size_t n = 0;
    for (const Edit& e : v) {
      s.append(src, n, e.pos - n);
      s += e.text;
      n = e.pos;
    }
    s.append(src, n, npos);
    return s;
  }
};

// The attribute three bytes after the element's '<' and the empty anchor after its start tag; the
// bytes they add.
size_t InsertAnchors(const std::string& src, HtmlEdits& edits, size_t nStart, const std::string& strAttr,
                     const std::string& strAnchor) {
  size_t nTagEnd = src.find('>', nStart);
  if (nTagEnd == npos || nStart + 3 > nTagEnd + 1) return 0;
  edits.Add(nTagEnd + 1, strAnchor);
  edits.Add(nStart + 3, strAttr);
  return strAttr.size() + strAnchor.size();
}

size_t InsertParaAnchors(const std::string& src, HtmlEdits& edits, size_t nStart, uint32_t nParaId) {
  char szAttr[40], szAnchor[48];
  snprintf(szAttr, sizeof(szAttr), "   name=\"%08X\" ", nParaId);
  snprintf(szAnchor, sizeof(szAnchor), "<a name=\"%08X\" ></a>", nParaId);
  return InsertAnchors(src, edits, nStart, szAttr, szAnchor);
}


}  // namespace

void ReadHtmlFont(const std::string& strHtml, size_t nStart, size_t nEnd, ParaInfo& para) {
  if (!para.font.empty() && (unsigned char)para.font[0] >= 0x80 && para.fontSize > 0) return;
  size_t nSpanEnd = FindBefore(strHtml, "</span>", nStart, nEnd);  // not on to the end of the view
  if (nSpanEnd == npos || nSpanEnd >= nEnd) return;
  bool bReadSize = para.fontSize == 0;
  for (size_t n = strHtml.find("font-size:", nStart); bReadSize && n != npos && n < nSpanEnd;
       n = strHtml.find("font-size:", n + 1)) {
    std::string v = StyleValue(strHtml, n + 10, nSpanEnd);
    if (v.empty()) continue;
    para.fontSize = (int32_t)(atof(v.c_str()) * 2);
    break;
  }
  for (size_t n = strHtml.find("font-family:", nStart); n != npos && n < nSpanEnd;
       n = strHtml.find("font-family:", n + 1)) {
    if (!para.font.empty() && (unsigned char)para.font[0] >= 0x80) break;
    std::string v = StyleValue(strHtml, n + 12, nSpanEnd);
    if (v.empty() || v[0] == '&') continue;
    if (para.font.empty() || ((unsigned char)para.font[0] < 0x80 && (unsigned char)v[0] >= 0x80)) para.font = v;
  }
}

namespace {

// The model's texts for comparison, made once per paragraph however many elements look at it.
struct CompareTexts {
  std::vector<std::string> text;
  std::vector<char> made;
  const std::string& Of(const std::vector<ParaInfo>& v, int i) {
    if (made.size() != v.size()) {
      text.assign(v.size(), std::string());
      made.assign(v.size(), 0);
    }
    if (!made[i]) {
      text[i] = ModelCompareText(v[i].text);
      made[i] = 1;
    }
    return text[i];
  }
};

size_t MapHtmlElement(CDocxParser& d, const std::string& src, HtmlEdits& edits, CompareTexts& compare, size_t nStart,
                      size_t nEnd) {
  auto& m_vecParagraph = d.m_vecParagraph;
  int32_t& m_nHtmlParaCursor = d.m_nHtmlParaCursor;
  // An element that already holds figure anchors is read with them, as they stand in the view.
  std::string strRegion;
  const bool bEdited = edits.AnyAfter(nStart);
  if (bEdited) strRegion = edits.Region(src, nStart, nEnd);
  const std::string& strElem = bEdited ? strRegion : src;
  const size_t nElemStart = bEdited ? 0 : nStart, nElemEnd = bEdited ? strRegion.size() : nEnd;
  std::string strText = ElementText(strElem, nElemStart, nElemEnd);
  if (strText.empty()) return 0;
  int nLast = std::min((int)m_vecParagraph.size(), m_nHtmlParaCursor + kMatchWindow);
  for (int i = m_nHtmlParaCursor; i < nLast; ++i) {
    ParaInfo& para = m_vecParagraph[i];
    int nMatchPos = 0;
    if (!MatchIgnoringMarkup(compare.Of(m_vecParagraph, i).c_str(), strText.c_str(), nMatchPos, 10)) continue;
    ReadHtmlFont(strElem, nElemStart, nElemEnd, para);
    if (para.numPtr > 0) para.text = strText;
    m_nHtmlParaCursor = i + 1;
    return InsertParaAnchors(src, edits, nStart, para.paraId);
  }
  return 0;
}

size_t MapHtmlTable(CDocxParser& d, const std::string& m_sHtml, HtmlEdits& edits, size_t nStart, size_t nTableEnd) {
  auto& m_vecTable = d.m_vecTable;
  int32_t& m_nHtmlTableCursor = d.m_nHtmlTableCursor;
  if (m_nHtmlTableCursor < 0 || m_nHtmlTableCursor >= (int)m_vecTable.size()) return nTableEnd;
  TableInfo& table = m_vecTable[m_nHtmlTableCursor];
  size_t nRow = 0;
  bool bMapped = false;
  for (size_t nTr = m_sHtml.find("<tr", nStart); nTr != npos && nTr < nTableEnd && nRow < table.rows.size();
       nTr = m_sHtml.find("<tr", nTr + 3), ++nRow) {
    size_t nTrEnd = m_sHtml.find("</tr>", nTr);
    if (nTrEnd == npos || nTrEnd > nTableEnd) break;
    TableRow& row = table.rows[nRow];
    // Start and end of every "<p " of every cell of the row.
    std::vector<std::vector<std::pair<size_t, size_t>>> vCells;
    for (size_t nTd = m_sHtml.find("<td ", nTr); nTd != npos && nTd < nTrEnd && vCells.size() < row.size();
         nTd = m_sHtml.find("<td ", nTd + 4)) {
      size_t nTdEnd = m_sHtml.find("</td>", nTd);
      if (nTdEnd == npos || nTdEnd > nTrEnd) break;
      size_t nP = FindBefore(m_sHtml, "<p ", nTd, nTdEnd);
      if (nP == npos || nP > nTdEnd) {
        ReportError(m_sHtml.substr(nTd, std::min<size_t>(599, nTdEnd - nTd)));
        continue;
      }
      std::vector<std::pair<size_t, size_t>> vParas;
      for (; nP != npos && nP < nTdEnd; nP = FindBefore(m_sHtml, "<p ", nP + 3, nTdEnd)) {
        size_t nPEnd = m_sHtml.find("</p>", nP);
        if (nPEnd == npos || nPEnd > nTdEnd) break;
        vParas.push_back({nP, nPEnd});
      }
      vCells.push_back(vParas);
    }
    // From the right and from the end, as the anchors were once inserted one by one.
    for (size_t k = 0; k < vCells.size(); ++k) {
      auto& vHtml = vCells[vCells.size() - 1 - k];
      TableCell& cell = row[row.size() - 1 - k];
      size_t nPairs = std::min(vHtml.size(), cell.size());
      for (size_t j = nPairs; j-- > 0;) {
        ParaInfo& para = cell[j];
        size_t nPs = vHtml[j].first, nPe = vHtml[j].second;
        std::string strText = ElementText(m_sHtml, nPs, nPe);
        int nMatchPos = 0;
        bool bMatch = !strText.empty() && MatchIgnoringMarkup(ModelCompareText(para.text).c_str(), strText.c_str(), nMatchPos, 10);
        if (!bMatch && !(para.text.empty() && para.numPtr > 0)) continue;
        ReadHtmlFont(m_sHtml, nPs, nPe, para);
        if (para.numPtr > 0) para.text = strText;
        InsertParaAnchors(m_sHtml, edits, nPs, para.paraId);
        bMapped = true;
      }
    }
    nTr = nTrEnd;
  }
  if (bMapped) ++m_nHtmlTableCursor;
  return nTableEnd;
}

}  // namespace

int CDocxParser::MapHtmlParagraphs(const std::string& strUrlPrefix) {
  if (!JoinRenderChild()) return -1;
  std::string strPath = ReadOutputPath(".htm");
  std::string strRaw;
  if (ReadFileToString(strPath, strRaw) <= 0) {
    ReportError("Failed Read File " + strPath);
    return -1;
  }
  AnsiToUtf8(strRaw.c_str(), strRaw.size(), m_sHtml);
  ReplaceAll(m_sHtml, "charset=gb2312", "charset=utf-8");

  // The scan reads the rendering as it came; the anchors go in after it, in one pass.
  const std::string src = std::move(m_sHtml);
  m_sHtml.clear();
  HtmlEdits edits;
  CompareTexts compare;
  // Next "<p ", "<table" and heading at or after the scan position: each is searched for once.
  size_t nNextP = 0, nNextT = 0, nNextH = 0;
  bool bHaveNext = false;
  // The last figure of each placeholder paragraph.
  std::unordered_map<int, int> mapFigure;
  for (size_t k = 0; k < m_vecFigure.size(); ++k) mapFigure[m_vecFigure[k].paraIndex] = (int)k;

  m_nHtmlParaCursor = 0;
  m_nHtmlTableCursor = 0;
  size_t nBody = src.find("<body");
  size_t nPos = nBody == npos ? npos : src.find('>', nBody);
  const int nParas = (int)m_vecParagraph.size();
  while (m_nHtmlParaCursor < nParas && nPos != npos && nPos < src.size()) {
    if (m_vecParagraph[m_nHtmlParaCursor].level == LEVEL_TXTBOX) {
      ++m_nHtmlParaCursor;
      continue;
    }
    if (IsProgressOutputOn()) {
      char sz[96];
      snprintf(sz, sizeof(sz), "ParaIndex=%d/%zd Size=%zd/%zd", m_nHtmlParaCursor, m_vecParagraph.size(),
               nPos + edits.bytes, src.size() + edits.bytes);
      ProgressLine(sz);
    }
    if (!bHaveNext || (nNextP != npos && nNextP < nPos)) nNextP = src.find("<p ", nPos);
    if (!bHaveNext || (nNextT != npos && nNextT < nPos)) nNextT = src.find("<table", nPos);
    if (!bHaveNext || (nNextH != npos && nNextH < nPos)) nNextH = FindHeading(src, nPos);
    bHaveNext = true;
    size_t nP = nNextP, nT = nNextT, nH = nNextH;
    size_t nStart = std::min(nP, std::min(nT, nH));
    if (nStart == npos) break;
    const char* pszEnd = nStart == nP ? "</p>" : (nStart == nT ? "</table>" : "</h");
    size_t nEnd = src.find(pszEnd, nStart);
    if (nEnd == npos) break;
    bool bTable = nStart == nT;

    // A paragraph with several pictures comes as one placeholder per picture, then the paragraph itself:
    // all of them share the one element, or the text paragraph would lose its anchor.
    auto FigureAt = [&](int nIndex) {
      auto it = mapFigure.find(nIndex);
      return it == mapFigure.end() ? -1 : it->second;
    };
    for (int nOwnerFigure = -1;
         m_nHtmlParaCursor < nParas && m_vecParagraph[m_nHtmlParaCursor].level == LEVEL_FIGURE;) {
      int nFigure = FigureAt(m_nHtmlParaCursor);
      if (nOwnerFigure >= 0 &&
          (nFigure < 0 || m_vecFigure[nFigure].paraId != m_vecFigure[nOwnerFigure].paraId))
        break;  // a placeholder of another paragraph: it has its own element
      if (nOwnerFigure < 0) nOwnerFigure = nFigure < 0 ? (int)m_vecFigure.size() : nFigure;
      size_t nImg = FindBefore(src, "<img", nStart, nEnd);
      if (nImg != npos && nImg < nEnd) {
        char szAttr[40], szAnchor[48];
        snprintf(szAttr, sizeof(szAttr), " name=\"Figure%d\" ", nFigure);
        snprintf(szAnchor, sizeof(szAnchor), "<a name=\"Figure%d\"></a>", nFigure);
        InsertAnchors(src, edits, nStart, szAttr, szAnchor);
      } else {
        char szAttr[40];
        snprintf(szAttr, sizeof(szAttr), " name=\"Figure%d\" ", nFigure);
        ReportError(szAttr + edits.Region(src, nStart, std::min(src.size(), nStart + 599)).substr(0, 599));
      }
      ++m_nHtmlParaCursor;
      if (nOwnerFigure >= (int)m_vecFigure.size()) break;  // unknown owner: one placeholder per element
    }
    if (m_nHtmlParaCursor >= nParas) break;
    const ParaInfo& cur = m_vecParagraph[m_nHtmlParaCursor];
    if (bTable && (cur.level == LEVEL_TABLE || cur.level == LEVEL_TABLE_CAPTION)) {
      int nIndex = m_nHtmlParaCursor;
      while (nIndex < nParas && m_vecParagraph[nIndex].level != LEVEL_TABLE) ++nIndex;
      if (nIndex < nParas) {
        for (size_t t = 0; t < m_vecTable.size(); ++t)
          if (m_vecTable[t].paraIndex == nIndex) m_nHtmlTableCursor = (int)t;
        m_nHtmlParaCursor = nIndex + 1;
        nEnd = MapHtmlTable(*this, src, edits, nStart, nEnd);
      }
    } else if (!bTable) {
      MapHtmlElement(*this, src, edits, compare, nStart, nEnd);
    }
    nPos = nEnd + 1;
  }
  if (IsProgressOutputOn()) ProgressLine("");
  m_sHtml = edits.Apply(src);

  if (!strUrlPrefix.empty()) {
    std::string strPrefix = HtmlEscapeAttr(strUrlPrefix);
    if (strPrefix.size() > 1 && strPrefix.back() != '/' && strPrefix.back() != '\\') strPrefix += "/";
    // Built anew in one pass: no insertion into the middle of the view per picture.
    std::string strOut;
    size_t nCopied = 0;
    for (size_t n = m_sHtml.find("src=\"", 2); n != npos; n = m_sHtml.find("src=\"", n + 5)) {
      char c = m_sHtml[n - 1];
      if (c != ' ' && c != '\r' && c != '\n') continue;
      strOut.append(m_sHtml, nCopied, n + 5 - nCopied);
      strOut += strPrefix;
      nCopied = n + 5;
    }
    if (nCopied > 0) {
      strOut.append(m_sHtml, nCopied, npos);
      m_sHtml.swap(strOut);
    }
  }
  BuildHtmlView();
  return 1;
}

int CDocxParser::GenerateHtml(const std::string& strUrlPrefix) {
  std::string strDocx = AbsolutePath(NormalizePathLexically(docxPath + "/../" + docxFile + ".docx"));
  std::string strNote = "Start generate html from docx file " + docxFile;
  if (IsProgressOutputOn()) std::printf("%s\n", strNote.c_str());
  LogNote(strNote);
  std::string strProgram = AbsolutePath(JoinPath(DocEngineFolder(), std::string("Tolvane/Brimvex") + kProgramSuffix));
  std::string strFolder = strProgram.substr(0, strProgram.find_last_of('/'));
  SpawnAndWait(strProgram, {"hx", strDocx}, strFolder);
  strNote = "Ending generate html from docx file " + docxFile;
  if (IsProgressOutputOn()) std::printf("%s\n", strNote.c_str());
  LogNote(strNote);
  url_prefix = strUrlPrefix;
  MapHtmlParagraphs(strUrlPrefix);
  return 1;
}
