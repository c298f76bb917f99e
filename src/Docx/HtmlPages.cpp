// HTML view and pages: the Word rendering beside the document gets an anchor per paragraph, a
// head with the result pages' style sheets and scripts, and is cut into pages of about 100 KB.
#include <cstdio>
#include <cstring>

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
  size_t nSemi = s.find(';', n);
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
  for (size_t n = nStart; n < nEnd; ++n) {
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

// Inserts the attribute three bytes after the element's '<' and the empty anchor after its start
// tag; the bytes inserted.
size_t InsertAnchors(std::string& strHtml, size_t nStart, const std::string& strAttr, const std::string& strAnchor) {
  size_t nTagEnd = strHtml.find('>', nStart);
  if (nTagEnd == npos || nStart + 3 > nTagEnd + 1) return 0;
  strHtml.insert(nTagEnd + 1, strAnchor);
  strHtml.insert(nStart + 3, strAttr);
  return strAttr.size() + strAnchor.size();
}

size_t InsertParaAnchors(std::string& strHtml, size_t nStart, uint32_t nParaId) {
  char szAttr[40], szAnchor[48];
  snprintf(szAttr, sizeof(szAttr), "   name=\"%08X\" ", nParaId);
  snprintf(szAnchor, sizeof(szAnchor), "<a name=\"%08X\" ></a>", nParaId);
  return InsertAnchors(strHtml, nStart, szAttr, szAnchor);
}

}  // namespace

void ReadHtmlFont(const std::string& strHtml, size_t nStart, size_t nEnd, ParaInfo& para) {
  if (!para.font.empty() && (unsigned char)para.font[0] >= 0x80 && para.fontSize > 0) return;
  size_t nSpanEnd = strHtml.find("</span>", nStart);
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

size_t MapHtmlElement(CDocxParser& d, size_t nStart, size_t nEnd) {
  std::string& m_sHtml = d.m_sHtml;
  auto& m_vecParagraph = d.m_vecParagraph;
  int32_t& m_nHtmlParaCursor = d.m_nHtmlParaCursor;
  std::string strText = ElementText(m_sHtml, nStart, nEnd);
  if (strText.empty()) return 0;
  int nLast = std::min((int)m_vecParagraph.size(), m_nHtmlParaCursor + kMatchWindow);
  for (int i = m_nHtmlParaCursor; i < nLast; ++i) {
    ParaInfo& para = m_vecParagraph[i];
    int nMatchPos = 0;
    if (!MatchIgnoringMarkup(ModelCompareText(para.text).c_str(), strText.c_str(), nMatchPos, 10)) continue;
    ReadHtmlFont(m_sHtml, nStart, nEnd, para);
    if (para.numPtr > 0) para.text = strText;
    m_nHtmlParaCursor = i + 1;
    return InsertParaAnchors(m_sHtml, nStart, para.paraId);
  }
  return 0;
}

size_t MapHtmlTable(CDocxParser& d, size_t nStart, size_t nTableEnd) {
  std::string& m_sHtml = d.m_sHtml;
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
      size_t nP = m_sHtml.find("<p ", nTd);
      if (nP == npos || nP > nTdEnd) {
        ReportError(m_sHtml.substr(nTd, std::min<size_t>(599, nTdEnd - nTd)));
        continue;
      }
      std::vector<std::pair<size_t, size_t>> vParas;
      for (; nP != npos && nP < nTdEnd; nP = m_sHtml.find("<p ", nP + 3)) {
        size_t nPEnd = m_sHtml.find("</p>", nP);
        if (nPEnd == npos || nPEnd > nTdEnd) break;
        vParas.push_back({nP, nPEnd});
      }
      vCells.push_back(vParas);
    }
    // From the right and from the end: an inserted anchor never moves a position still to be used.
    size_t nInserted = 0;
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
        nInserted += InsertParaAnchors(m_sHtml, nPs, para.paraId);
        bMapped = true;
      }
    }
    nTableEnd += nInserted;
    nTr = nTrEnd + nInserted;
  }
  if (bMapped) ++m_nHtmlTableCursor;
  return nTableEnd;
}

}  // namespace

int CDocxParser::MapHtmlParagraphs(const std::string& strUrlPrefix) {
  std::string strPath = OutputPath(".htm");
  std::string strRaw;
  if (ReadFileToString(strPath, strRaw) <= 0) {
    ReportError("Failed Read File " + strPath);
    return -1;
  }
  AnsiToUtf8(strRaw.c_str(), strRaw.size(), m_sHtml);
  ReplaceAll(m_sHtml, "charset=gb2312", "charset=utf-8");

  m_nHtmlParaCursor = 0;
  m_nHtmlTableCursor = 0;
  size_t nBody = m_sHtml.find("<body");
  size_t nPos = nBody == npos ? npos : m_sHtml.find('>', nBody);
  const int nParas = (int)m_vecParagraph.size();
  while (m_nHtmlParaCursor < nParas && nPos != npos && nPos < m_sHtml.size()) {
    if (m_vecParagraph[m_nHtmlParaCursor].level == LEVEL_TXTBOX) {
      ++m_nHtmlParaCursor;
      continue;
    }
    if (IsProgressOutputOn()) {
      char sz[96];
      snprintf(sz, sizeof(sz), "ParaIndex=%d/%zd Size=%zd/%zd", m_nHtmlParaCursor, m_vecParagraph.size(), nPos,
               m_sHtml.size());
      ProgressLine(sz);
    }
    size_t nP = m_sHtml.find("<p ", nPos), nT = m_sHtml.find("<table", nPos), nH = FindHeading(m_sHtml, nPos);
    size_t nStart = std::min(nP, std::min(nT, nH));
    if (nStart == npos) break;
    const char* pszEnd = nStart == nP ? "</p>" : (nStart == nT ? "</table>" : "</h");
    size_t nEnd = m_sHtml.find(pszEnd, nStart);
    if (nEnd == npos) break;
    bool bTable = nStart == nT;

    // A paragraph with several pictures comes as one placeholder per picture, then the paragraph itself:
    // all of them share the one element, or the text paragraph would lose its anchor.
    auto FigureAt = [&](int nIndex) {
      int nFigure = -1;
      for (size_t k = 0; k < m_vecFigure.size(); ++k)
        if (m_vecFigure[k].paraIndex == nIndex) nFigure = (int)k;
      return nFigure;
    };
    for (int nOwnerFigure = -1;
         m_nHtmlParaCursor < nParas && m_vecParagraph[m_nHtmlParaCursor].level == LEVEL_FIGURE;) {
      int nFigure = FigureAt(m_nHtmlParaCursor);
      if (nOwnerFigure >= 0 &&
          (nFigure < 0 || m_vecFigure[nFigure].paraId != m_vecFigure[nOwnerFigure].paraId))
        break;  // a placeholder of another paragraph: it has its own element
      if (nOwnerFigure < 0) nOwnerFigure = nFigure < 0 ? (int)m_vecFigure.size() : nFigure;
      size_t nImg = m_sHtml.find("<img", nStart);
      if (nImg != npos && nImg < nEnd) {
        char szAttr[40], szAnchor[48];
        snprintf(szAttr, sizeof(szAttr), " name=\"Figure%d\" ", nFigure);
        snprintf(szAnchor, sizeof(szAnchor), "<a name=\"Figure%d\"></a>", nFigure);
        nEnd += InsertAnchors(m_sHtml, nStart, szAttr, szAnchor);
      } else {
        char szAttr[40];
        snprintf(szAttr, sizeof(szAttr), " name=\"Figure%d\" ", nFigure);
        ReportError(szAttr + m_sHtml.substr(nStart, 599));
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
        nEnd = MapHtmlTable(*this, nStart, nEnd);
      }
    } else if (!bTable) {
      nEnd += MapHtmlElement(*this, nStart, nEnd);
    }
    nPos = nEnd + 1;
  }
  if (IsProgressOutputOn()) ProgressLine("");

  if (!strUrlPrefix.empty()) {
    std::string strPrefix = HtmlEscapeAttr(strUrlPrefix);
    if (strPrefix.size() > 1 && strPrefix.back() != '/' && strPrefix.back() != '\\') strPrefix += "/";
    for (size_t n = m_sHtml.find("src=\"", 2); n != npos; n = m_sHtml.find("src=\"", n + 5)) {
      char c = m_sHtml[n - 1];
      if (c != ' ' && c != '\r' && c != '\n') continue;
      m_sHtml.insert(n + 5, strPrefix);
      n += strPrefix.size();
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
