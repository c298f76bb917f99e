// HTML view and pages: the Word rendering beside the document gets an anchor per paragraph, a
// head with the result pages' style sheets and scripts, and is cut into pages of about 100 KB.
#include <cstdio>
#include <cstring>

#include "DocxParser.h"
#include "HtmlViewUtil.h"
#include "LastError.h"
#include "STLCodeTrans.h"
#include "FileReader.h"
#include "Spawn.h"
#include "TextUtil.h"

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

std::string ElementText(const std::string& strHtml, size_t nStart, size_t nEnd) {
  return TrimRight(HtmlToText(strHtml.substr(nStart, nEnd - nStart)));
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
    if (!MatchIgnoringMarkup(para.text.c_str(), strText.c_str(), nMatchPos, 10)) continue;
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
        bool bMatch = !strText.empty() && MatchIgnoringMarkup(para.text.c_str(), strText.c_str(), nMatchPos, 10);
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

    if (m_vecParagraph[m_nHtmlParaCursor].level == LEVEL_FIGURE) {
      int nFigure = -1;
      for (size_t k = 0; k < m_vecFigure.size(); ++k)
        if (m_vecFigure[k].paraIndex == m_nHtmlParaCursor) nFigure = (int)k;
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
      if (m_nHtmlParaCursor >= nParas) break;
    }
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
