// The head of the result pages, the cutting of the view into pages, the page numbers of the
// paragraphs and the writing of the pages with their navigation.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Docx/DocxParser.h"
#include "Docx/Escape.h"
#include "Docx/HtmlViewUtil.h"
#include "foundation/LastError.h"
#include "foundation/TextUtil.h"

namespace {

const size_t kPageBytes = 102400;
const size_t kMinSectionBytes = 1024;
const size_t npos = std::string::npos;
const char kBom[] = "\xEF\xBB\xBF";

// Only what Data/html ships: the pages use no framework, so none is linked (a link to a file that
// no folder holds is a failed request in every browser).
const char kHeadLinks[] =
    "\r\n<link href=\"css/commen.css\" "
    "rel=\"stylesheet\">\r\n<link href=\"css/error correction result5.css\" rel=\"stylesheet\">\r\n<link "
    "href=\"css/left_nav4.css\" rel=\"stylesheet\">\r\n<script type=\"text/javascript\" src=\"js/left_nav3.js\" "
    "charset=\"UTF-8\"></script>";

const char kMarkStyles[] =
    "\r\nspan.msoIns\r\n\t\t\t\t\t{mso-style-name:\"\";\r\n\t\t\t\t\ttext-decoration:underline;\r\n\tcolor:teal;}"
    "\r\n\t\t\t\t\r\nspan.msoDel\r\n\t\t\t\t\t{mso-style-name:\"\";\r\n\t\t\t\t\ttext-decoration:line-through;\r\n\t"
    "color:red;}\r\n";

// Every position of a text in the body, so that the cutting looks positions up instead of
// scanning back to the start of the body for every page.
struct Positions {
  std::vector<size_t> v;
  Positions(const std::string& s, const char* pszText) {
    for (size_t n = s.find(pszText); n != npos; n = s.find(pszText, n + 1)) v.push_back(n);
  }
  // Like find(text, nFrom).
  size_t From(size_t nFrom) const {
    auto it = std::lower_bound(v.begin(), v.end(), nFrom);
    return it == v.end() ? npos : *it;
  }
  // Like rfind(text, nPos).
  size_t Before(size_t nPos) const {
    auto it = std::upper_bound(v.begin(), v.end(), nPos);
    return it == v.begin() ? npos : *(it - 1);
  }
};

// Last "<open" before nPos whose closing tag comes after nPos: its position, else npos.
size_t EnclosingOpen(const Positions& open, const Positions& close, size_t nPos) {
  size_t nOpen = open.Before(nPos);
  if (nOpen == npos) return npos;
  size_t nClose = close.From(nOpen);
  if (nClose == npos || nClose < nPos) return npos;
  return nOpen;
}

}  // namespace

std::string HtmlEscapeText(const std::string& strText) { return XmlEscape(strText); }

std::string HtmlEscapeAttr(const std::string& strText) {
  std::string s = XmlEscape(strText);
  ReplaceAll(s, "'", "&#39;");
  return s;
}

std::string JsStringEscape(const std::string& strText) {
  std::string s;
  for (unsigned char c : strText) {
    if (c == '\\') {
      s += "\\\\";
    } else if (c == '\'' || c == '"' || c == '<' || c == '>' || c == '&' || c < 0x20 || c == 0x7F) {
      char sz[8];
      snprintf(sz, sizeof(sz), "\\x%02X", c);
      s += sz;
    } else {
      s += (char)c;
    }
  }
  return s;
}

std::string UrlPathEscape(const std::string& strText) {
  std::string s;
  for (unsigned char c : strText) {
    if (c >= 0x80 || isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      s += (char)c;
    } else {
      char sz[8];
      snprintf(sz, sizeof(sz), "%%%02X", c);
      s += sz;
    }
  }
  return s;
}

void CDocxParser::BuildHtmlView() {
  pages_paraID.clear();
  m_vecPage.clear();
  size_t nBodyTag = m_sHtml.find("<body");
  size_t nBody = nBodyTag == npos ? npos : m_sHtml.find('>', nBodyTag);
  if (nBody == npos) return;
  ++nBody;
  m_sHtmlHead = m_sHtml.substr(0, nBody);
  size_t nHead = m_sHtmlHead.find("<head>");
  if (nHead != npos) m_sHtmlHead.insert(nHead + 6, kHeadLinks);
  size_t nSpan = m_sHtmlHead.find("span.");
  if (nSpan != npos) m_sHtmlHead.insert(nSpan, kMarkStyles);

  size_t nComments = m_sHtml.find("<hr class=msocomoff", nBody);
  if (nComments != npos) m_sHtml.replace(nComments, npos, "\r\n</div>\r\n</body>\r\n</html>");

  size_t nBodyEnd = m_sHtml.find("</body>", nBody);
  if (nBodyEnd == npos) nBodyEnd = m_sHtml.size();
  auto lastId = [&]() -> uint32_t { return pages_paraID.empty() ? 0 : pages_paraID.back(); };

  size_t nSection = m_sHtml.find("<div class=WordSection", nBody);
  if (nSection == npos || nSection >= nBodyEnd) {
    // A view without Word sections (the page of a text import) is one section: the body.
    std::string strBody = m_sHtml.substr(nBody, nBodyEnd - nBody);
    if (strBody.size() < kPageBytes) {
      size_t nMark = FindHtmlAnchorMark(strBody, 0);
      m_vecPage.push_back(strBody);
      pages_paraID.push_back(nMark == npos ? 0 : ReadHtmlAnchorValue(strBody, nMark));
    } else {
      CutPages(strBody);
    }
  }
  while (nSection != npos && nSection < nBodyEnd) {
    size_t nContent = m_sHtml.find('>', nSection);
    if (nContent == npos || nContent >= nBodyEnd) break;
    ++nContent;
    size_t nNext = m_sHtml.find("<div class=WordSection", nContent);
    while (nNext != npos && nNext < nContent + kMinSectionBytes) nNext = m_sHtml.find("<div class=WordSection", nNext + 1);
    if (nNext != npos && nNext >= nBodyEnd) nNext = npos;
    size_t nStop = nNext == npos ? nBodyEnd : nNext;
    if (nStop - nContent < kPageBytes) {
      std::string strSection = m_sHtml.substr(nContent, nStop - nContent);
      size_t nMark = FindHtmlAnchorMark(strSection, 0);
      uint32_t nId = nMark == npos ? 0 : ReadHtmlAnchorValue(strSection, nMark);
      if (nMark != npos && nId != 0 && nId >= lastId()) {
        m_vecPage.push_back(strSection);
        pages_paraID.push_back(nId);
      } else {
        // The rest of the body is the last page.
        std::string strRest = m_sHtml.substr(nContent, nBodyEnd - nContent);
        uint32_t nLast = 0;
        for (size_t n = FindHtmlAnchorMark(strRest, 0); n != npos; n = FindHtmlAnchorMark(strRest, n + 1))
          nLast = ReadHtmlAnchorValue(strRest, n);
        m_vecPage.push_back(strRest);
        pages_paraID.push_back(nLast);
        break;
      }
    } else {
      CutPages(m_sHtml.substr(nContent, nStop - nContent));
    }
    nSection = nNext;
  }

  // Page numbers of the paragraphs.
  int p = 0;
  const int nPages = (int)pages_paraID.size();
  for (ParaInfo& para : m_vecParagraph) {
    if (para.level == LEVEL_TABLE) {
      for (TableInfo& t : m_vecTable) {
        if (&m_vecParagraph[t.paraIndex] != &para) continue;
        for (TableRow& r : t.rows)
          for (TableCell& c : r)
            for (ParaInfo& cp : c) cp.page_num = p;
      }
      para.page_num = p;
    } else if (para.level == LEVEL_FIGURE) {
      para.page_num = p;
    } else {
      if (p + 1 < nPages && para.paraId >= pages_paraID[p + 1]) ++p;
      para.page_num = p;
    }
  }
}

void CDocxParser::CutPages(const std::string& strBody) {
  std::vector<size_t> vCuts;
  size_t nLastCut = 0;
  size_t a = 0;
  auto addCut = [&](size_t c) -> bool {
    if (c <= nLastCut) return false;
    vCuts.push_back(c);
    nLastCut = c;
    return true;
  };
  const Positions marks(strBody, "  name=\"0"), divs(strBody, "<div"), divEnds(strBody, "</div>"),
      tables(strBody, "<table"), tableEnds(strBody, "</table>");
  while (a < strBody.size()) {
    size_t nAnchor = marks.From(a + kPageBytes);
    if (nAnchor == npos) break;
    size_t nDiv = EnclosingOpen(divs, divEnds, nAnchor);
    size_t nTable = nDiv == npos ? EnclosingOpen(tables, tableEnds, nAnchor) : npos;
    size_t nBlock = nDiv != npos ? nDiv : nTable;
    bool bMade;
    size_t nNext;
    if (nBlock != npos) {
      const char* pszClose = nDiv != npos ? "</div>" : "</table>";
      size_t nBefore = nBlock == 0 ? npos : marks.Before(nBlock - 1);
      if (nBefore == npos) break;
      size_t nElem = strBody.rfind('<', nBefore);
      size_t nClose = (nDiv != npos ? divEnds : tableEnds).From(nAnchor);
      size_t nAfter = nClose + strlen(pszClose);
      bMade = addCut(nElem == npos ? nBefore : nElem);
      bMade = addCut(nAfter) || bMade;
      nNext = nAfter;
    } else {
      size_t nElem = strBody.rfind('<', nAnchor);
      bMade = addCut(nElem == npos ? nAnchor : nElem);
      nNext = nElem == npos ? nAnchor : nElem;
    }
    if (bMade) {
      a = nNext;
    } else if (nNext == nLastCut) {
      // One byte on at a time would meet the same anchor until it lies less than a page ahead.
      a = std::max(a + 1, nAnchor + 1 - kPageBytes);
    } else {
      a += kPageBytes;
    }
  }
  if (vCuts.empty() || vCuts.back() != strBody.size()) vCuts.push_back(strBody.size());

  size_t s = 0;
  bool bAny = false;
  uint32_t nLastRead = 0;
  for (size_t c : vCuts) {
    size_t nMark = marks.From(s);
    if (nMark == npos || nMark >= c) continue;
    uint32_t nId = ReadHtmlAnchorValue(strBody, nMark);
    nLastRead = nId;
    uint32_t nPrev = pages_paraID.empty() ? 0 : pages_paraID.back();
    if (nId == 0 || nId < nPrev) continue;
    m_vecPage.push_back(strBody.substr(s, c - s));
    pages_paraID.push_back(nId);
    bAny = true;
    s = c;
  }
  if (!bAny) {
    m_vecPage.push_back(strBody);
    pages_paraID.push_back(nLastRead);
  } else if (s < strBody.size()) {
    // Text after the last page that could start none stays on the last page, not lost.
    m_vecPage.back() += strBody.substr(s);
  }
}

const std::string& CDocxParser::WriteHtmlView() {
  std::string strPath = OutputPath(".htm");
  m_sOutput.clear();
  FILE* fp = fopen(strPath.c_str(), "wb");
  if (!fp) {
    ReportError("Failed writing file " + strPath);
    return m_sOutput;
  }
  bool bOk = fwrite(kBom, 1, 3, fp) == 3 && fwrite(m_sHtml.data(), 1, m_sHtml.size(), fp) == m_sHtml.size();
  if (fclose(fp) != 0 || !bOk) {
    ReportError("Failed writing file " + strPath);
    return m_sOutput;
  }
  MarkOurOutput(strPath);
  m_sOutput = strPath;
  return m_sOutput;
}

std::string BuildPageNavigation(const std::string& strFile, int n, int nPages) {
  if (nPages <= 1) return "";
  std::string strName = UrlPathEscape(strFile);
  char sz[64];
  std::string s = "<div class=\"page_normal\">";
  if (n > 0) {
    snprintf(sz, sizeof(sz), "_%d.htm\" class=\"page_prev\">&lt;</a>", n - 1);
    s += "<a href=\"" + strName + sz;
  }
  int nFirst = (n + 10 > nPages) ? nPages - 10 : n - 5;
  if (nFirst < 0) nFirst = 0;
  for (int i = nFirst; i < nPages && (i < n + 5 || (i < 10 && n <= 5)); ++i) {
    if (i == n) {
      snprintf(sz, sizeof(sz), "<a href=\"#\" class=\"page_current\">%d</a>", n + 1);
      s += sz;
    } else {
      snprintf(sz, sizeof(sz), "_%d.htm\">%d</a>", i, i + 1);
      s += "<a href=\"" + strName + sz;
    }
  }
  if (n + 1 < nPages) {
    snprintf(sz, sizeof(sz), "_%d.htm\" class=\"page_next\">&gt;</a>", n + 1);
    s += "<a href=\"" + strName + sz;
  }
  s += "</div>\r\n";
  return s;
}

const std::string& CDocxParser::WriteHtmlPage(int nPage) {
  if (nPage < 0 || nPage >= (int)m_vecPage.size()) return WriteHtmlView();
  char sz[32];
  snprintf(sz, sizeof(sz), "_%d.htm", nPage);
  std::string strPath = OutputPath(sz);
  m_sOutput.clear();
  FILE* fp = fopen(strPath.c_str(), "wb");
  if (!fp) {
    ReportError("Failed writing file " + strPath);
    return m_sOutput;
  }
  std::string strText = kBom + m_sHtmlHead + m_vecPage[nPage];
  strText += BuildPageNavigation(docxFile, nPage, (int)pages_paraID.size());
  strText += "</body>\r\n</html>\r\n";
  bool bOk = fwrite(strText.data(), 1, strText.size(), fp) == strText.size();
  if (fclose(fp) != 0 || !bOk) {
    ReportError("Failed writing file " + strPath);
    return m_sOutput;
  }
  MarkOurOutput(strPath);
  m_sOutput = strPath;
  return m_sOutput;
}

const std::string& CDocxParser::WriteHtmlPages() {
  // Without a rendering there is nothing to show; the rendering's own file is never replaced by an empty view.
  if (m_vecPage.empty() && m_sHtml.empty()) {
    m_sOutput.clear();
    return m_sOutput;
  }
  std::string strFirst = WriteHtmlPage(0);
  for (int n = 1; n < (int)pages_paraID.size(); ++n) WriteHtmlPage(n);
  m_sOutput = strFirst;
  return m_sOutput;
}
