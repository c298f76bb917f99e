#include "Checker/ReportReviser.h"

#include <sys/stat.h>
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "foundation/DateText.h"
#include "Docx/DocxParser.h"
#include "foundation/ErrorMsgTable.h"
#include "Docx/Escape.h"
#include "foundation/FileReader.h"
#include "foundation/FontSizeTable.h"
#include "Docx/HtmlViewUtil.h"
#include "foundation/LastError.h"
#include "Checker/RuleCodes.h"
#include "foundation/BrowseDir.h"
#include "foundation/TextUtil.h"

const char* const kDefaultRevisionAuthor = "revisions@lumarik.invalid";
const char* const CReportReviser::kOriginalPartName = "document.xml.checked";

namespace {

const size_t npos = std::string::npos;
namespace fs = std::filesystem;
std::mutex g_mtxAuthor;
std::string g_strAuthor = kDefaultRevisionAuthor;

bool IsSpace(char c) { return c == ' ' || c == '\r' || c == '\n'; }

// First occurrence of the needle that starts in [nFrom, nLimit), else npos.
size_t FindBefore(const std::string& s, const char* pszNeedle, size_t nFrom, size_t nLimit) {
  const size_t nLen = strlen(pszNeedle);
  if (nFrom >= s.size() || nLimit <= nFrom) return npos;
  size_t nStop = nLimit >= s.size() ? s.size() : std::min(s.size(), nLimit + nLen - 1);
  size_t n = std::string_view(s.data() + nFrom, nStop - nFrom).find(pszNeedle);
  return n == npos ? npos : nFrom + n;
}

// The paragraph anchors (" name=\"%08X\" ") of the page that MarkHtml is marking, so that each
// record finds its paragraph without a scan of the page. The records come from the last paragraph
// to the first and change the text only after the start of their own paragraph: what lies before
// the lowest start located so far is as indexed. Anything else falls back to a scan.
struct PageAnchorIndex {
  const void* owner = nullptr;
  const std::string* text = nullptr;
  size_t size = 0;    // of the text when indexed
  size_t limit = npos;  // lowest paragraph start located since
  std::unordered_map<uint32_t, size_t> first;

  void Build(const std::string& s) {
    text = &s;
    size = s.size();
    limit = npos;
    first.clear();
    for (size_t n = s.find(" name=\""); n != npos; n = s.find(" name=\"", n + 1)) {
      if (n + 17 > s.size() || s[n + 15] != '"' || s[n + 16] != ' ') continue;
      uint32_t v = 0;
      bool bHex = true;
      for (size_t k = n + 7; k < n + 15 && bHex; ++k) {
        char c = s[k];
        bHex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        v = v * 16 + (uint32_t)(c <= '9' ? c - '0' : c - 'A' + 10);
      }
      if (bHex) first.emplace(v, n);
    }
  }

  size_t Find(const std::string& s, uint32_t nParaId, const std::string& strMark) {
    if (text != &s) Build(s);
    // Marks that start from here on may be new or moved ones.
    size_t nSafe = limit != npos ? limit + 1 : (size >= strMark.size() ? size - strMark.size() + 1 : 0);
    auto it = first.find(nParaId);
    size_t n = npos;
    if (it != first.end() && it->second < nSafe) {
      n = s.compare(it->second, strMark.size(), strMark) == 0 ? it->second : s.find(strMark);
    } else if (s.size() == size) {
      n = it == first.end() ? npos : it->second;  // marks only insert: an unchanged size is an unchanged page
    } else {
      n = s.find(strMark, std::min(nSafe, s.size()));
    }
    if (n != npos) limit = std::min(limit, n);
    return n;
  }
};
thread_local PageAnchorIndex t_anchorIndex;

// Once the walk has moved on to an earlier paragraph, the page from the paragraph marked last on is
// final: it is set aside, so that a mark inserted into the page moves the bytes of the paragraphs
// still to be marked, not the whole rest of the page every time.
struct PageTail {
  std::string* page = nullptr;
  std::vector<std::string> chunks;  // the last part of the page first

  void Join() {
    if (page)
      for (size_t k = chunks.size(); k-- > 0;) page->append(chunks[k]);
    chunks.clear();
  }
  // Before the record of paragraph nParaId is applied to the page.
  void Prepare(std::string& s, uint32_t nParaId) {
    PageAnchorIndex& x = t_anchorIndex;
    if (&s != page || x.text != &s || x.limit == npos || x.limit >= s.size()) return;
    char szMark[32];
    snprintf(szMark, sizeof(szMark), " name=\"%08X\" ", nParaId);
    const std::string strMark = szMark;
    auto it = x.first.find(nParaId);
    if (it == x.first.end() || it->second > x.limit) {
      // Not where the index says: it might only be in the part set aside.
      for (const std::string& c : chunks)
        if (c.find(strMark) != npos) {
          Join();
          break;
        }
      return;
    }
    size_t nStart = it->second;
    if (nStart >= x.limit) return;  // the same paragraph again
    size_t nEnd = s.find("</p>", nStart);
    if (nEnd == npos || nEnd + 4 > x.limit) return;  // its end must lie before the part set aside
    chunks.push_back(s.substr(x.limit));
    s.resize(x.limit);
    x.size = npos;  // the page no longer has its indexed size
  }
};

struct AnchorIndexScope {
  explicit AnchorIndexScope(const void* pOwner) {
    t_anchorIndex.owner = pOwner;
    t_anchorIndex.text = nullptr;
  }
  ~AnchorIndexScope() {
    t_anchorIndex.owner = nullptr;
    t_anchorIndex.text = nullptr;
    t_anchorIndex.first.clear();
  }
};

std::string Hex8(uint32_t n) {
  char sz[16];
  snprintf(sz, sizeof(sz), "%08X", n);
  return sz;
}

// Opening tag length of a wrapped run ("<" value ">").
size_t OpenTagLength(const TextRun& run) { return run.wrapper > 0 ? (size_t)(run.wrapper - 5) / 2 + 2 : 0; }
size_t ContentLength(const TextRun& run) {
  return run.text.size() >= (size_t)run.wrapper ? run.text.size() - (size_t)run.wrapper : 0;
}
// Position in the page or part of byte nOffset of the run's text, kept inside the run's content.
size_t RunPos(const TextRun& run, size_t nOffset) {
  size_t nOpen = OpenTagLength(run);
  size_t n = nOffset > nOpen ? nOffset - nOpen : 0;
  return run.position + std::min(n, ContentLength(run));
}

bool ReadWhole(const std::string& strPath, std::string& strOut) {
  FILE* fp = fopen(strPath.c_str(), "rb");
  if (!fp) return false;
  strOut.clear();
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), fp)) > 0) strOut.append(buf, n);
  bool bOk = !ferror(fp);
  fclose(fp);
  return bOk;
}

bool WriteWhole(const std::string& strPath, const std::string& strText) {
  std::string strTemp = strPath + ".tmp";
  FILE* fp = fopen(strTemp.c_str(), "wb");
  if (!fp) return false;
  bool bOk = fwrite(strText.data(), 1, strText.size(), fp) == strText.size();
  if (fclose(fp) != 0) bOk = false;
  if (!bOk || rename(strTemp.c_str(), strPath.c_str()) != 0) {
    remove(strTemp.c_str());
    return false;
  }
  return true;
}

// Children of w:rPr in the order the schema gives them; Word refuses a run whose properties are out
// of order.
const char* const kRunPropertyOrder[] = {
    "rStyle", "rFonts", "b",     "bCs",  "i",       "iCs",      "caps",      "smallCaps", "strike",    "dstrike",
    "outline", "shadow", "emboss", "imprint", "noProof", "snapToGrid", "vanish", "webHidden", "color", "spacing",
    "w",      "kern",   "position", "sz",   "szCs",    "highlight", "u",        "effect",    "bdr",       "shd",
    "fitText", "vertAlign", "rtl", "cs",   "em",      "lang",     "eastAsianLayout", "specVanish", "oMath"};

int RunPropertyRank(const std::string& strName) {
  const int n = (int)(sizeof(kRunPropertyOrder) / sizeof(kRunPropertyOrder[0]));
  for (int i = 0; i < n; ++i)
    if (strName == kRunPropertyOrder[i]) return i;
  return n;  // rPrChange and unknown children come last
}

// Positions of the text runs ("<w:r" with a "<w:t" inside) that lie in [nStart, nEnd).
std::vector<std::pair<size_t, size_t>> TextRunRanges(const std::string& s, size_t nStart, size_t nEnd) {
  std::vector<std::pair<size_t, size_t>> v;
  for (size_t n = s.find("<w:r", nStart); n != npos && n < nEnd; n = s.find("<w:r", n + 4)) {
    const char c = n + 4 < s.size() ? s[n + 4] : 0;
    if (c != ' ' && c != '>') continue;
    const size_t nClose = s.find("</w:r>", n);
    if (nClose == npos || nClose > nEnd) break;
    const size_t nText = s.find("<w:t", n);
    if (nText != npos && nText < nClose) v.push_back({n, nClose});
    n = nClose;
  }
  return v;
}

// The run's own properties element [start, end of its closing tag), after making one when the run has
// none; the bytes inserted go into nAdded.
void RunProperties(std::string& s, size_t nRun, size_t& nRprStart, size_t& nRprClose, size_t& nAdded) {
  const size_t nTagEnd = s.find('>', nRun) + 1;
  if (s.compare(nTagEnd, 8, "<w:rPr/>") == 0) {
    s.replace(nTagEnd, 8, "<w:rPr></w:rPr>");
    nAdded += 7;
  } else if (s.compare(nTagEnd, 7, "<w:rPr>") != 0 && s.compare(nTagEnd, 7, "<w:rPr ") != 0) {
    s.insert(nTagEnd, "<w:rPr></w:rPr>");
    nAdded += 15;
  }
  nRprStart = nTagEnd;
  nRprClose = s.find("</w:rPr>", nTagEnd);
}

// Puts the element into the run's properties at its place in the schema's order; the bytes inserted.
size_t InsertRunProperty(std::string& s, size_t nRun, const char* pszName, const std::string& strElement) {
  size_t nAdded = 0, nRpr = 0, nClose = 0;
  RunProperties(s, nRun, nRpr, nClose, nAdded);
  if (nClose == npos) return nAdded;
  const int nRank = RunPropertyRank(pszName);
  size_t nAt = nClose;
  for (size_t c = s.find("<w:", s.find('>', nRpr) + 1); c != npos && c < nClose;) {
    size_t nNameEnd = s.find_first_of(" />", c + 3);
    if (nNameEnd == npos) break;
    if (RunPropertyRank(s.substr(c + 3, nNameEnd - c - 3)) > nRank) {
      nAt = c;
      break;
    }
    // Children are empty elements but for the change record, which comes last.
    size_t nNext = s.find('>', c);
    if (nNext == npos) break;
    c = s.find("<w:", nNext);
  }
  s.insert(nAt, strElement);
  return nAdded + strElement.size();
}

// Removes the attribute (name followed by "=\"") from the element [n, its '>'); the bytes removed.
size_t RemoveAttribute(std::string& s, size_t n, const char* pszAttr) {
  const size_t nClose = s.find('>', n);
  const std::string strAttr = std::string(" ") + pszAttr + "=\"";
  const size_t a = s.find(strAttr, n);
  if (a == npos || a > nClose) return 0;
  const size_t q = s.find('"', a + strAttr.size());
  if (q == npos || q > nClose) return 0;
  s.erase(a, q + 1 - a);
  return q + 1 - a;
}

bool AllLetters(const std::string& s) {
  if (s.empty() || s.size() > 20) return false;
  for (char c : s)
    if (!isalpha((unsigned char)c)) return false;
  return true;
}

// The trailing number of a style or level text ("Heading2", "2"), -1 when none.
int TrailingNumber(const std::string& s) {
  size_t n = s.size();
  while (n > 0 && isdigit((unsigned char)s[n - 1])) --n;
  if (n == s.size() || s.size() - n > 2) return -1;
  return atoi(s.c_str() + n);
}

}  // namespace

void SetRevisionAuthor(const std::string& strAddress) {
  std::lock_guard<std::mutex> lock(g_mtxAuthor);
  g_strAuthor = strAddress.empty() ? kDefaultRevisionAuthor : strAddress;
}

std::string GetRevisionAuthor() {
  std::lock_guard<std::mutex> lock(g_mtxAuthor);
  return g_strAuthor;
}

bool IsMessageRecord(const CheckRecord& record) {
  return record.revisetype == REVISE_MESSAGE || record.errorno == RuleCode::kContentsOutdated ||
         record.errorno.rfind(RuleCode::kReferenceEntryFamily, 0) == 0;
}

bool ResultWorkFolderIsBeside(const std::string& strResultPath, const std::string& strDocxPath,
                              const std::string& strDocxFile) {
  bool bOk = !strDocxFile.empty() && strDocxFile != "." && strDocxFile != ".." &&
             strDocxFile.find_first_of("/\\") == npos;
  if (bOk) {
    std::string strFolder = strResultPath.substr(0, strResultPath.find_last_of("/\\") == npos
                                                        ? 0
                                                        : strResultPath.find_last_of("/\\"));
    if (strFolder.empty()) strFolder = strResultPath.find_first_of("/\\") == 0 ? "/" : ".";
    std::string strWork = NormalizePathLexically(strDocxPath);
    std::string strExpected = NormalizePathLexically(strFolder + "/" + strDocxFile + "_unzip");
    struct stat a, b;
    if (stat(strWork.c_str(), &a) == 0 && stat(strExpected.c_str(), &b) == 0)
      bOk = a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    else
      bOk = strWork == strExpected;
  }
  if (!bOk) ReportError("Result file " + strResultPath + " names files elsewhere (" + strDocxPath + ")");
  return bOk;
}

std::string CReportReviser::Message(const std::string& strCode) const {
  const CErrorMsgTable* p = m_pMessages;
  if (!p) return "";
  const char* psz = p->GetMessage(strCode);
  return psz ? psz : "";
}

std::string CReportReviser::Hint(const CheckRecord& record) const {
  std::string s =
      "<span lang=EN-US\r\nstyle='font-size:9.0pt;line-height:150%;font-family:\xE5\xAE\x8B\xE4\xBD\x93;"
      "mso-bidi-font-family:\r\n\xE5\xAE\x8B\xE4\xBD\x93;color:#00B050'>[\xE6\x8F\x90\xE7\xA4\xBA\xE4\xBF\xA1"
      "\xE6\x81\xAF:" +
      HtmlEscapeText(record.errormsg);
  if (!record.OrgStr.empty() && !record.NewStr.empty())
    s += "(" + HtmlEscapeText(record.OrgStr) + "->" + HtmlEscapeText(record.NewStr) + ")";
  s += "]</span>";
  return s;
}

int CReportReviser::MarkHtml(CDocxParser* pDocument, CCheckResults* pResults, const std::vector<KeyVal>& vValues) {
  m_pResults = pResults;
  if (!pDocument || !pResults || pDocument->m_vecPage.empty()) return -1;
  m_pDocument = pDocument;
  ResetDeletionRange();
  pResults->Summarize();
  std::vector<CheckRecord>& vRecords = pResults->m_vecCheck;
  AnchorIndexScope scope(this);
  PageTail tail;
  int nLastPage = -1;
  for (m_nCurrent = (int)vRecords.size() - 1; m_nCurrent >= 0; --m_nCurrent) {
    CheckRecord& rec = vRecords[m_nCurrent];
    rec.page_num = pDocument->GetPageIndex(rec.paraId);
    if (rec.page_num < 0 || rec.page_num >= (int)pDocument->m_vecPage.size()) continue;
    std::string& strPage = pDocument->m_vecPage[rec.page_num];
    if (rec.page_num != nLastPage) {
      ResetDeletionRange();
      tail.Join();
      tail.page = &strPage;
    }
    nLastPage = rec.page_num;
    if (rec.paraId == kDocumentParaId) {
      tail.Join();  // the block goes at the very end of the page
    } else if (!rec.OrgStr.empty() || !rec.NewStr.empty()) {
      tail.Prepare(strPage, rec.paraId);
    }
    ApplyRecord(strPage, rec, true);
  }
  tail.Join();
  t_anchorIndex.text = nullptr;  // the pages have changed: index them again
  for (size_t i = vValues.size(); i-- > 0;) AddSearchRuleLink(vValues[i]);
  return 1;
}

int CReportReviser::ApplyRecord(std::string& strText, CheckRecord record, bool bHtml) {
  if (record.paraId == kDocumentParaId) {
    AppendDocumentMessages(strText, bHtml);
    return 2;
  }
  if (record.OrgStr.empty() && record.NewStr.empty()) return 1;
  size_t nStart = 0, nEnd = 0;
  if (LocateParagraph(strText, record.paraId, nStart, nEnd, bHtml) != 1) {
    char sz[64];
    snprintf(sz, sizeof(sz), "Cannot locate para ending with offset = %8X", record.paraId);
    ReportError(sz);
    return -2;
  }
  if (record.field == FIELD_TEXT) {
    ReviseText(strText, nStart, nEnd, record, bHtml);
  } else if (bHtml) {
    WriteInsMark(strText, nEnd, record);
  } else {
    ReviseWordMarkup(strText, nStart, nEnd, record);
  }
  return 1;
}

int CReportReviser::LocateParagraph(const std::string& strText, uint32_t nParaId, size_t& nStart, size_t& nEnd,
                                    bool bHtml) {
  if (bHtml) {
    const std::string strMark = " name=\"" + Hex8(nParaId) + "\" ";
    PageAnchorIndex& x = t_anchorIndex;
    if (x.owner == this) {
      nStart = x.Find(strText, nParaId, strMark);
    } else {
      nStart = strText.find(strMark);
    }
    if (nStart == npos) {
      ReportError("Cannot locate para name=\"" + Hex8(nParaId) + "\"");
      return -1;
    }
    nEnd = strText.find("</p>", nStart);
    // Only a "</h" before that "</p>" matters: no scan to the end of the page for one that is not there.
    size_t nH = FindBefore(strText, "</h", nStart, nEnd);
    if (nH < nEnd) nEnd = nH;
    if (nEnd == npos) nEnd = strText.size();
    return 1;
  }
  nStart = nParaId;
  if (nStart >= strText.size()) return -1;
  nEnd = strText.find("</w:p>", nStart);
  if (nEnd == npos) return -1;
  return 1;
}

void CReportReviser::SplitRuns(const std::string& strText, size_t nStart, size_t nEnd, std::vector<TextRun>& vRuns,
                               bool bHtml) {
  vRuns.clear();
  nEnd = std::min(nEnd, strText.size());
  if (bHtml) {
    for (size_t n = strText.find('>', nStart); n != npos && n < nEnd;) {
      size_t nLt = strText.find('<', n + 1);
      if (nLt == npos || nLt > nEnd) nLt = nEnd;
      if (nLt > n + 1) vRuns.push_back(TextRun{strText.substr(n + 1, nLt - n - 1), n + 1, 0});
      n = strText.find('>', nLt);
    }
    return;
  }
  for (size_t n = strText.find("<w:r", nStart); n != npos && n < nEnd; n = strText.find("<w:r", n + 4)) {
    char c = n + 4 < strText.size() ? strText[n + 4] : 0;
    if (c != ' ' && c != '>') continue;
    size_t nRunEnd = strText.find("</w:r>", n);
    if (nRunEnd == npos || nRunEnd > nEnd) break;
    size_t nT = n;
    for (nT = strText.find("<w:t", n); nT != npos && nT < nRunEnd; nT = strText.find("<w:t", nT + 4)) {
      char d = strText[nT + 4];
      if (d == ' ' || d == '>') break;
    }
    if (nT == npos || nT >= nRunEnd) continue;
    size_t nContent = strText.find('>', nT);
    if (nContent == npos || nContent >= nRunEnd || strText[nContent - 1] == '/') continue;
    ++nContent;
    size_t nLt = strText.find('<', nContent);
    if (nLt == npos || nLt > nRunEnd || nLt == nContent) continue;
    TextRun run{strText.substr(nContent, nLt - nContent), nContent, 0};
    std::string strVal;
    size_t nVa = strText.find("w:vertAlign w:val=\"", n);
    if (nVa != npos && nVa < nT) {
      size_t nQ = strText.find('"', nVa + 19);
      if (nQ != npos && nQ < nT) strVal = strText.substr(nVa + 19, nQ - nVa - 19);
    }
    if (!strVal.empty()) {
      run.text = "<" + strVal + ">" + run.text + "</" + strVal + ">";
      run.wrapper = (int)strVal.size() * 2 + 5;
    }
    vRuns.push_back(run);
    n = nRunEnd;
  }
}

int CReportReviser::FindStartRun(const std::vector<TextRun>& vRuns, int& nOffset) {
  int nSum = 0;
  for (size_t i = 0; i < vRuns.size(); ++i) {
    int nCount = CountNonBlankChars(vRuns[i].text.c_str()) - vRuns[i].wrapper;
    if (nCount < 0) nCount = 0;
    if (nSum + nCount > nOffset || i + 1 == vRuns.size()) {
      nOffset -= nSum;
      if (nOffset < 0) nOffset = 0;
      return (int)i;
    }
    nSum += nCount;
  }
  nOffset = 0;
  return 0;
}

int CReportReviser::LocateTextInRuns(const std::string& strText, size_t nStart, size_t nEnd,
                                     const std::string& strWanted, int nOffset, std::vector<TextRun>& vRuns,
                                     int& nFirst, size_t& nFirstOffset, int& nLast, size_t& nLastOffset,
                                     bool bHtml) {
  SplitRuns(strText, nStart, nEnd, vRuns, bHtml);
  size_t w0 = 0;
  while (w0 < strWanted.size() && IsSpace(strWanted[w0])) ++w0;
  if (vRuns.empty() || w0 == strWanted.size()) {
    ReportError(strWanted + " Cannot locate in the document.");
    return -1;
  }
  // Matches the wanted text from byte i of it at run r, byte j; the end run and offset.
  auto matchFrom = [&](size_t r, size_t j, size_t& nEndRun, size_t& nEndOff) -> bool {
    size_t i = w0;
    bool bFirstRun = true;
    while (r < vRuns.size()) {
      const std::string& t = vRuns[r].text;
      if (!bFirstRun) j = 0;
      while (true) {
        while (i < strWanted.size() && IsSpace(strWanted[i])) ++i;
        if (i == strWanted.size()) {
          nEndRun = r;
          nEndOff = j;
          return true;
        }
        while (j < t.size() && IsSpace(t[j])) ++j;
        if (j == t.size()) break;
        if (t[j] != strWanted[i]) return false;
        ++i;
        ++j;
      }
      ++r;
      bFirstRun = false;
    }
    return false;
  };
  for (int nPass = 0; nPass < 2; ++nPass) {
    int nOff = nPass == 0 ? nOffset : 0;
    size_t nRun = nPass == 0 ? (size_t)FindStartRun(vRuns, nOff) : 0;
    for (size_t r = nRun; r < vRuns.size(); ++r) {
      const std::string& t = vRuns[r].text;
      size_t nFrom = r == nRun ? (size_t)std::max(nOff, 0) : 0;
      for (size_t p = t.find(strWanted[w0], nFrom); p != npos; p = t.find(strWanted[w0], p + 1)) {
        size_t nEndRun = 0, nEndOff = 0;
        if (matchFrom(r, p, nEndRun, nEndOff)) {
          nFirst = (int)r;
          nFirstOffset = p;
          nLast = (int)nEndRun;
          nLastOffset = nEndOff;
          return 1;
        }
      }
    }
    if (nOffset == 0) break;  // the second pass would repeat the first
  }
  ReportError(strWanted + " Cannot locate in the document.");
  return -1;
}

void CReportReviser::ConvertVertAlignTags(std::string& strText, bool bHtml) {
  std::string strOut;
  size_t n = 0;
  while (n < strText.size()) {
    size_t nLt = strText.find('<', n);
    if (nLt == npos) {
      strOut += XmlEscape(strText.substr(n));
      break;
    }
    strOut += XmlEscape(strText.substr(n, nLt - n));
    size_t nGt = strText.find('>', nLt);
    std::string strName = nGt == npos ? "" : strText.substr(nLt + 1, nGt - nLt - 1);
    size_t nClose = AllLetters(strName) ? strText.find("</" + strName + ">", nGt) : npos;
    if (nClose == npos) {
      strOut += "&lt;";
      n = nLt + 1;
      continue;
    }
    std::string strInner = XmlEscape(strText.substr(nGt + 1, nClose - nGt - 1));
    if (bHtml) {
      std::string strShort = strName.substr(0, 3);
      strOut += "<" + strShort + ">" + strInner + "</" + strShort + ">";
    } else {
      strOut += "</w:t></w:r><w:r><w:rPr><w:vertAlign w:val=\"" + strName + "\"/></w:rPr><w:t>" + strInner +
                "</w:t></w:r><w:r><w:t>";
    }
    n = nClose + strName.size() + 3;
  }
  strText = strOut;
}

size_t CReportReviser::WriteInsMark(std::string& strText, size_t nPosition, const CheckRecord& record) {
  char sz[64];
  snprintf(sz, sizeof(sz), "%08X-%d-", record.paraId, record.offset);
  std::string s = "<span class=msoIns><ins name=\"" + std::string(sz) + HtmlEscapeAttr(record.errorno) +
                  "\" cite=\"mailto:" + HtmlEscapeAttr(GetRevisionAuthor()) + "\" datetime=\"" + NowText(true) +
                  "\">";
  bool bLink = record.revisetype == REVISE_REFERENCE && m_pDocument != nullptr;
  if (bLink) {
    snprintf(sz, sizeof(sz), "_%d.htm#%08X\">", m_pDocument->GetPageIndex(record.new_paraId), record.new_paraId);
    s += "<a href=\"" + UrlPathEscape(m_pDocument->docxFile) + sz;
  }
  if (record.field == FIELD_TEXT && !IsMessageRecord(record)) {
    std::string strNew = record.NewStr;
    ConvertVertAlignTags(strNew, true);
    s += strNew;
  }
  if (bLink) s += "</a>";
  s += "</ins></span>" + Hint(record);
  nPosition = std::min(nPosition, strText.size());
  strText.insert(nPosition, s);
  return s.size();
}

size_t CReportReviser::WriteDelMark(std::string& strText, size_t& nStart, size_t nEnd, const CheckRecord& record) {
  auto inside = [&](size_t n) { return n >= m_nDeletionStart && n <= m_nDeletionEnd; };
  if (m_bHaveDeletion && (inside(nStart) || inside(nEnd))) return 0;
  nEnd = std::min(nEnd, strText.size());
  if (nStart > nEnd) return 0;
  std::string strClose = "</del></span>";
  if (record.revisetype == REVISE_DELETE) strClose += Hint(record);
  strText.insert(nEnd, strClose);
  char sz[64];
  snprintf(sz, sizeof(sz), "%08X-%d-", record.paraId, record.offset);
  std::string strOpen = "<span class=msoDel><del name=\"" + std::string(sz) + HtmlEscapeAttr(record.errorno) +
                        "\" cite=\"mailto:" + HtmlEscapeAttr(GetRevisionAuthor()) + "\" datetime=\"" +
                        NowText(true) + "\">";
  strText.insert(nStart, strOpen);
  // The whole mark is the range: a later deletion reaching into it, also into its tags, is not marked.
  m_bHaveDeletion = true;
  m_nDeletionStart = nStart;
  m_nDeletionEnd = nEnd + strOpen.size() + strClose.size();
  nStart += strOpen.size();
  return strOpen.size() + strClose.size();
}

int CReportReviser::ReviseText(std::string& strText, size_t nStart, size_t& nEnd, const CheckRecord& record,
                               bool bHtml) {
  if (record.OrgStr.empty()) return 1;
  std::vector<TextRun> vRuns;
  int nFirst = 0, nLast = 0;
  size_t nFirstOff = 0, nLastOff = 0;
  // The page and the part hold escaped text: look for the escaped form first.
  std::string strWanted = XmlEscape(record.OrgStr);
  if (LocateTextInRuns(strText, nStart, nEnd, strWanted, record.offset, vRuns, nFirst, nFirstOff, nLast, nLastOff,
                       bHtml) != 1) {
    if (strWanted == record.OrgStr ||
        LocateTextInRuns(strText, nStart, nEnd, record.OrgStr, record.offset, vRuns, nFirst, nFirstOff, nLast,
                         nLastOff, bHtml) != 1)
      return -1;
  }
  size_t nMatchStart = RunPos(vRuns[nFirst], nFirstOff);
  bool bMessage = IsMessageRecord(record);
  std::string strNew = record.NewStr;
  if (record.revisetype != REVISE_DELETE) ConvertVertAlignTags(strNew, bHtml);
  const int t = record.revisetype;
  if (t == REVISE_INSERT || t == REVISE_MESSAGE) {
    if (bHtml) {
      nEnd += WriteInsMark(strText, nMatchStart, record);
    } else if (!bMessage) {
      strText.insert(nMatchStart, strNew);
      nEnd += strNew.size();
    }
    return 1;
  }
  if (!bHtml && bMessage) return 1;  // a message is no replacement text: the document stays as it is
  // Parts from the last to the first: [start, end) positions in the text.
  std::vector<std::pair<size_t, size_t>> vParts;
  if (nFirst == nLast) {
    vParts.push_back({nMatchStart, RunPos(vRuns[nLast], nLastOff)});
  } else {
    if (nLastOff != 0) vParts.push_back({vRuns[nLast].position, RunPos(vRuns[nLast], nLastOff)});
    for (int r = nLast - 1; r > nFirst; --r)
      vParts.push_back({vRuns[r].position, vRuns[r].position + ContentLength(vRuns[r])});
    vParts.push_back({nMatchStart, vRuns[nFirst].position + ContentLength(vRuns[nFirst])});
  }
  if (bHtml) {
    size_t nInsAt = npos;
    for (auto& part : vParts) {
      size_t s = part.first;
      size_t nAdded = part.second > part.first ? WriteDelMark(strText, s, part.second, record) : 0;
      nEnd += nAdded;
      if (nInsAt == npos) {
        nInsAt = part.second + nAdded;
      } else {
        nInsAt += nAdded;
      }
    }
    if ((t == REVISE_UPDATE || t == REVISE_REFERENCE) && nInsAt != npos) nEnd += WriteInsMark(strText, nInsAt, record);
    return 1;
  }
  for (auto& part : vParts) {
    if (part.second <= part.first) continue;
    strText.erase(part.first, part.second - part.first);
    nEnd -= part.second - part.first;
  }
  if (t == REVISE_UPDATE || t == REVISE_REFERENCE) {
    strText.insert(nMatchStart, strNew);
    nEnd += strNew.size();
  }
  return 1;
}

int CReportReviser::ReviseWordMarkup(std::string& strText, size_t nStart, size_t& nEnd, const CheckRecord& record) {
  const std::string& strOld = record.OrgStr;
  const std::string& strNew = record.NewStr;
  auto replaceIn = [&](const std::string& a, const std::string& b, bool bAll) -> bool {
    bool bDone = false;
    for (size_t n = strText.find(a, nStart); n != npos && n < nEnd; n = strText.find(a, n + b.size())) {
      strText.replace(n, a.size(), b);
      nEnd = nEnd + b.size() - a.size();
      bDone = true;
      if (!bAll) break;
    }
    return bDone;
  };
  switch (record.field) {
    case FIELD_FONT: {
      if (strNew.empty()) return 1;
      const std::string strQuotedNew = "\"" + XmlEscape(strNew) + "\"";
      bool bEastAsianNew = (unsigned char)strNew[0] >= 0x80;
      for (size_t n = strText.find("<w:rFonts ", nStart); n != npos && n < nEnd; n = strText.find("<w:rFonts ", n + 1)) {
        size_t nClose = strText.find('>', n);
        if (nClose == npos || nClose > nEnd) break;
        if (!strOld.empty()) {
          // A Chinese font goes only into the east-Asian slot, never into an ASCII one.
          const std::string strQuotedOld = "\"" + XmlEscape(strOld) + "\"";
          for (size_t q = strText.find(strQuotedOld, n); q != npos && q < nClose;
               q = strText.find(strQuotedOld, q + 1)) {
            size_t nEq = strText.rfind(' ', q);
            std::string strAttr = strText.substr(nEq + 1, q - nEq - 1);
            if (bEastAsianNew && strAttr != "w:eastAsia=") continue;
            strText.replace(q, strQuotedOld.size(), strQuotedNew);
            nClose = nClose + strQuotedNew.size() - strQuotedOld.size();
            nEnd = nEnd + strQuotedNew.size() - strQuotedOld.size();
          }
        }
        size_t nEa = strText.find("w:eastAsia=\"", n);
        if (nEa == npos || nEa > nClose) {
          std::string strAdd = "w:eastAsia=" + strQuotedNew + " ";
          strText.insert(n + 10, strAdd);
          nEnd += strAdd.size();
          nClose += strAdd.size();
        }
        // A theme font wins over a named one: the named font only counts once the theme is gone.
        size_t nGone = RemoveAttribute(strText, n, bEastAsianNew ? "w:eastAsiaTheme" : "w:asciiTheme");
        if (!bEastAsianNew) nGone += RemoveAttribute(strText, n, "w:hAnsiTheme");
        nEnd -= nGone;
      }
      // A font that the runs take from the paragraph's style is written on every text run.
      const std::string strElement = bEastAsianNew
                                         ? "<w:rFonts w:eastAsia=" + strQuotedNew + "/>"
                                         : "<w:rFonts w:ascii=" + strQuotedNew + " w:hAnsi=" + strQuotedNew + "/>";
      auto vRuns = TextRunRanges(strText, nStart, nEnd);
      for (size_t r = vRuns.size(); r-- > 0;) {
        const size_t nRunTagEnd = strText.find('>', vRuns[r].first);
        const size_t nFonts = strText.find("<w:rFonts", nRunTagEnd);
        if (nFonts != npos && nFonts < vRuns[r].second) continue;
        nEnd += InsertRunProperty(strText, vRuns[r].first, "rFonts", strElement);
      }
      return 1;
    }
    case FIELD_FONTSIZE: {
      const CFontSizeTable* pSizes = m_pFontSizes;
      if (!pSizes) return 1;
      int nOld = pSizes->NumberOf(strOld), nNew = pSizes->NumberOf(strNew);
      if (nOld <= 0 || nNew <= 0) return 1;
      char a[48], b[48];
      for (const char* pszTag : {"<w:sz w:val=\"", "<w:szCs w:val=\""}) {
        snprintf(a, sizeof(a), "%s%d\"", pszTag, nOld);
        snprintf(b, sizeof(b), "%s%d\"", pszTag, nNew);
        replaceIn(a, b, true);
      }
      // A size that the runs take from the paragraph's style is written on every text run.
      snprintf(b, sizeof(b), "<w:sz w:val=\"%d\"/>", nNew);
      auto vRuns = TextRunRanges(strText, nStart, nEnd);
      for (size_t r = vRuns.size(); r-- > 0;) {
        const size_t nRunTagEnd = strText.find('>', vRuns[r].first);
        const size_t nSize = strText.find("<w:sz ", nRunTagEnd);
        if (nSize != npos && nSize < vRuns[r].second) continue;
        nEnd += InsertRunProperty(strText, vRuns[r].first, "sz", b);
      }
      return 1;
    }
    case FIELD_LEVEL: {
      std::string strOldMark = "<w:pStyle w:val=\"" + XmlEscape(strOld) + "\"/>";
      std::string strNewMark = "<w:pStyle w:val=\"" + XmlEscape(strNew) + "\"/>";
      size_t n = strText.find(strOldMark, nStart);
      if (n == npos || n >= nEnd) {
        // Outline levels count from 0 for the first heading level.
        int nOldLevel = TrailingNumber(strOld), nNewLevel = TrailingNumber(strNew);
        char sz[48];
        snprintf(sz, sizeof(sz), "<w:outlineLvl w:val=\"%d\"/>", nOldLevel - 1);
        if (nOldLevel > 0) {
          strOldMark = sz;
          n = strText.find(strOldMark, nStart);
        }
        if (nOldLevel <= 0 || n == npos || n >= nEnd) {
          SetLastErrorText("Cannot locate " + strOldMark);
          return 1;
        }
        snprintf(sz, sizeof(sz), "<w:outlineLvl w:val=\"%d\"/>", nNewLevel > 0 ? nNewLevel - 1 : 9);
        strNewMark = sz;
      }
      const int t = record.revisetype;
      if (t == REVISE_UPDATE || t == REVISE_DELETE) {
        strText.erase(n, strOldMark.size());
        nEnd -= strOldMark.size();
      }
      if (t == REVISE_INSERT || t == REVISE_UPDATE) {
        strText.insert(n, strNewMark);
        nEnd += strNewMark.size();
      }
      return 1;
    }
    case FIELD_LINE_SPACE: {
      char a[48], b[48];
      snprintf(a, sizeof(a), "w:line=\"%d\"", atoi(strOld.c_str()) * 20);
      snprintf(b, sizeof(b), "w:line=\"%d\"", atoi(strNew.c_str()) * 20);
      if (!replaceIn(a, b, false)) SetLastErrorText(std::string("Cannot locate ") + a);
      return 1;
    }
    default:
      return 1;
  }
}

int CReportReviser::AppendDocumentMessages(std::string& strText, bool bHtml) {
  if (!m_pResults || m_nCurrent < 0 || m_nCurrent >= (int)m_pResults->m_vecCheck.size()) return -1;
  std::vector<CheckRecord>& v = m_pResults->m_vecCheck;
  int nFirst = m_nCurrent;
  while (nFirst > 0 && v[nFirst - 1].paraId == kDocumentParaId) --nFirst;
  int nLastPage = m_pDocument && !m_pDocument->m_vecPage.empty() ? (int)m_pDocument->m_vecPage.size() - 1 : 0;
  for (int i = nFirst; i < m_nCurrent; ++i) v[i].page_num = nLastPage;
  std::string strHeader = Message(RuleCode::kDocumentBlockHeader);
  if (bHtml) {
    std::string strFont = HtmlEscapeAttr(Message(RuleCode::kDocumentBlockFont));
    std::string s = "\r\n<p class=MsoNormal><span style='font-family:" + strFont +
                    "; mso-ascii-font-family:\"Times New Roman\";color:#0070C0'>" + HtmlEscapeText(strHeader) +
                    "</span><span lang=EN-US style='mso-fareast-font-family:" + strFont +
                    "; color:#0070C0'><o:p></o:p></span></p>\r\n";
    for (int i = nFirst; i <= m_nCurrent; ++i) {
      s += "\r\n<p class=MsoNormal><span lang=EN-US style='mso-fareast-font-family:" + strFont + ";color:red'>" +
           std::to_string(i - nFirst + 1) + ".</span><span lang=EN-US style='mso-fareast-font-family:" + strFont +
           "; mso-ascii-font-family:\"Times New Roman\";color:red'>" + HtmlEscapeText(v[i].NewStr) +
           "</span><span lang=EN-US style='mso-fareast-font-family:" + strFont + ";color:red'><o:p></o:p></span></p>\r\n";
    }
    strText += s;
  } else {
    size_t nLastP = strText.rfind("</w:p>");
    if (nLastP == npos) return -1;
    auto para = [](const char* pszMarkColour, const std::string& strBody) {
      return std::string("<w:p w:rsidR=\"005527A2\" w:rsidRPr=\"005527A2\" w:rsidRDefault=\"005527A2\" "
                         "w:rsidP=\"005527A2\"><w:pPr><w:widowControl/><w:rPr><w:color w:val=\"") +
             pszMarkColour +
             "\"/><w:kern w:val=\"0\"/><w:szCs w:val=\"21\"/></w:rPr></w:pPr><w:r w:rsidRPr=\"005527A2\"><w:rPr><w:color "
             "w:val=\"0070C0\"/><w:kern w:val=\"0\"/><w:szCs w:val=\"21\"/></w:rPr><w:t>" +
             strBody + "</w:t></w:r></w:p>";
    };
    std::string s = para("FF0000", XmlEscape(strHeader));
    for (int i = nFirst; i <= m_nCurrent; ++i)
      s += para("0000FF", std::to_string(i - nFirst + 1) + "." + XmlEscape(v[i].NewStr));
    strText.insert(nLastP + 6, s);
  }
  m_nCurrent = nFirst;
  return 1;
}

int CReportReviser::AddSearchRuleLink(const KeyVal& value) {
  if (value.key_value.empty() || !m_pDocument) return -1;
  int nPage = m_pDocument->GetPageIndex((uint32_t)value.para_id);
  if (nPage < 0 || nPage >= (int)m_pDocument->m_vecPage.size()) return -1;
  std::string& strPage = m_pDocument->m_vecPage[nPage];
  size_t nStart = 0, nEnd = 0;
  if (LocateParagraph(strPage, (uint32_t)value.para_id, nStart, nEnd, true) != 1) return -1;
  std::vector<TextRun> vRuns;
  int nFirst = 0, nLast = 0;
  size_t nFirstOff = 0, nLastOff = 0;
  if (LocateTextInRuns(strPage, nStart, nEnd, XmlEscape(value.key_value), value.offset, vRuns, nFirst, nFirstOff,
                       nLast, nLastOff, true) != 1)
    return -1;
  size_t nMatchEnd = RunPos(vRuns[nLast], nLastOff);
  if (nMatchEnd != 0) strPage.insert(nMatchEnd, "</a>");
  strPage.insert(RunPos(vRuns[nFirst], nFirstOff), "<a href=\"javascript:void(0)\" onclick=\"searchRule('" +
                                                       JsStringEscape(value.key_value) + "')\">");
  return 1;
}

const std::string& CReportReviser::ReviseDocx(const std::string& strResultPath) {
  m_strOutput.clear();
  m_pDocument = nullptr;
  m_pOwnResults.reset(new CCheckResults());
  m_pResults = m_pOwnResults.get();
  struct Release {
    CReportReviser* p;
    ~Release() {
      p->m_pOwnResults.reset();
      p->m_pResults = nullptr;
    }
  } release{this};
  if (m_pResults->LoadResult(strResultPath) != 1) return m_strOutput;
  if (!ResultWorkFolderIsBeside(strResultPath, m_pResults->docxPath, m_pResults->docxFile)) return m_strOutput;
  m_strDocxPath = m_pResults->docxPath;
  m_strDocxFile = m_pResults->docxFile;
  std::string strPart = NormalizePathLexically(m_strDocxPath + "/word/document.xml");
  std::string strOriginal = NormalizePathLexically(m_strDocxPath + "/" + kOriginalPartName);
  std::string strText;
  // Offsets are those of the part as the check read it: always start from that copy.
  if (!ReadWhole(strOriginal, strText)) {
    if (!ReadWhole(strPart, strText)) {
      ReportError("Failed read file " + strPart);
      return m_strOutput;
    }
    if (!WriteWhole(strOriginal, strText)) {
      ReportError("Failed writing file " + strOriginal);
      return m_strOutput;
    }
  }
  ResetDeletionRange();
  std::vector<CheckRecord>& vRecords = m_pResults->m_vecCheck;
  for (m_nCurrent = (int)vRecords.size() - 1; m_nCurrent >= 0; --m_nCurrent)
    ApplyRecord(strText, vRecords[m_nCurrent], false);
  if (!WriteWhole(strPart, strText)) {
    ReportError("Failed writing file " + strPart);
    return m_strOutput;
  }
  return ZipRevisedDocx();
}

const std::string& CReportReviser::ZipRevisedDocx() {
  time_t now = time(nullptr);
  struct tm tmNow;
  localtime_r(&now, &tmNow);
  char szStamp[64];
  strftime(szStamp, sizeof(szStamp), "_Revised_%Y%m%d%H%M%S", &tmNow);
  std::string strName = m_strDocxFile;
  size_t nRevised = strName.find("_Revised");
  if (nRevised != npos) strName = strName.substr(0, nRevised);
  std::string strOutput = NormalizePathLexically(m_strDocxPath + "/../" + strName + szStamp + ".docx");
  std::string strTemp = strOutput + ".part";
  m_strOutput.clear();
  zipFile zf = zipOpen64(strTemp.c_str(), APPEND_STATUS_CREATE);
  if (!zf) {
    ReportError("Failed writing file " + strOutput);
    return m_strOutput;
  }
  std::string strRoot = NormalizePathLexically(m_strDocxPath);
  std::vector<std::string> vFiles;
  GetFileList(strRoot, vFiles, "*.*", true);
  // The walker lists paths in another form than the folder was given in ("./a_unzip", "a_unzip",
  // "../x/a_unzip"): entry names come from both full forms, never from the given length.
  std::error_code ec;
  const fs::path rootFull = fs::absolute(fs::path(strRoot), ec).lexically_normal();
  bool bOk = true;
  for (const std::string& strFile : vFiles) {
    std::string strRel =
        fs::absolute(fs::path(strFile), ec).lexically_normal().lexically_relative(rootFull).generic_string();
    for (char& c : strRel)
      if (c == '\\') c = '/';
    if (strRel.empty() || strRel == "." || strRel == kOriginalPartName || strRel.compare(0, 2, "..") == 0) continue;
    std::string strData;
    if (!ReadWhole(strFile, strData)) {
      ReportError("Failed read file " + strFile);
      bOk = false;
      break;
    }
    zip_fileinfo info;
    memset(&info, 0, sizeof(info));
    info.tmz_date.tm_year = (uInt)tmNow.tm_year + 1900;
    info.tmz_date.tm_mon = (uInt)tmNow.tm_mon;
    info.tmz_date.tm_mday = (uInt)tmNow.tm_mday;
    info.tmz_date.tm_hour = (uInt)tmNow.tm_hour;
    info.tmz_date.tm_min = (uInt)tmNow.tm_min;
    info.tmz_date.tm_sec = (uInt)tmNow.tm_sec;
    if (zipOpenNewFileInZip64(zf, strRel.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              Z_DEFAULT_COMPRESSION, strData.size() >= 0xFFFFFFFFu ? 1 : 0) != ZIP_OK ||
        zipWriteInFileInZip(zf, strData.data(), (unsigned)strData.size()) != ZIP_OK ||
        zipCloseFileInZip(zf) != ZIP_OK) {
      ReportError("Failed writing file " + strOutput);
      bOk = false;
      break;
    }
  }
  if (zipClose(zf, nullptr) != ZIP_OK) bOk = false;
  if (!bOk || rename(strTemp.c_str(), strOutput.c_str()) != 0) {
    remove(strTemp.c_str());
    if (bOk) ReportError("Failed writing file " + strOutput);
    return m_strOutput;
  }
  m_strOutput = strOutput;
  return m_strOutput;
}
