#include "Checker/DocFormatChecker.h"

#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "Checker/CheckResults.h"
#include "Docx/DocxParser.h"
#include "foundation/LastError.h"
#include "foundation/NumUtility.h"
#include "Checker/RefEntryCheck.h"
#include "CodeTrans/STLCodeTrans.h"
#include "foundation/TextUtil.h"

namespace {

std::string StripBlanks(const std::string& s) {
  std::string r;
  r.reserve(s.size());
  for (char c : s)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') r += c;
  return r;
}

bool EndsWithNoCase(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && strncasecmp(s.c_str() + s.size() - tail.size(), tail.c_str(), tail.size()) == 0;
}

std::string FirstUtf8Char(const std::string& s) {
  if (s.empty()) return s;
  char sz[8];
  int n = GetUtf8Char(s.c_str(), sz);
  return std::string(s.c_str(), n > 0 ? (size_t)n : 1);
}

// The numbering of an item as written: prefix, chapter part, separator and number (GBK).
std::string WrittenNumbering(const NumberingItem& item) {
  return item.format.prefix + item.chapter + item.format.section_sep + item.number_text;
}

// Whether the document's reference range was located (its first entry carries the mark).
bool HasReferenceRange(const CDocxParser& doc) {
  const int nFirst = doc.m_nRefTextFirst, nLast = doc.m_nRefTextLast;
  return nFirst >= 0 && nLast >= nFirst && (size_t)nFirst < doc.m_vecParagraph.size() &&
         doc.m_vecParagraph[nFirst].level == LEVEL_REFERENCE_TEXT;
}

}  // namespace

// The state of one check: its document, results, report type and numbered headings.
class CFormatCheckPass {
 public:
  CFormatCheckPass(CDocxParser& doc, CCheckResults& results, int nReportType)
      : m_doc(doc), m_results(results), m_nReportType(nReportType) {}

  bool IsContentCurrent() const;
  void CheckContent();
  void CollectHeadingNumbers();
  size_t CheckHeadingSequence(size_t nPos, int nLevel, const std::string& strParent);
  // Position in DocStructs of the first heading after the table of contents (0 without one).
  size_t FirstBodyHeading() const;
  void CheckSubHeadings();
  void CheckNumbering(const std::vector<int32_t>& vIndexes, int nKind);
  void CheckCaptionPlacement();

  std::vector<HeadingNumber> m_vecHeading;

 private:
  void Add(uint32_t nParaId, const char* pszCode, int nField, int nRevise, const std::string& strOrgUtf8,
           const std::string& strNewUtf8);
  std::string ParaText(uint32_t nParaId) {
    return m_doc.LocatePara(nParaId) >= 0 ? m_doc.GetParaText(nParaId) : std::string();
  }
  int HeadingLevel(size_t nPos) const { return m_doc.m_vecParagraph[m_doc.DocStructs[nPos]].level; }
  ParaInfo& HeadingPara(size_t nPos) { return m_doc.m_vecParagraph[m_doc.DocStructs[nPos]]; }
  void CheckNumberSequence(CNumUtility& util, const std::string& strChapter, int nKind, int nStart);
  void ParseCaption(const ParaInfo& para, int nKind, CNumUtility& util, NumberingItem& item) const;

  CDocxParser& m_doc;
  CCheckResults& m_results;
  int m_nReportType;
};

void CFormatCheckPass::Add(uint32_t nParaId, const char* pszCode, int nField, int nRevise,
                           const std::string& strOrgUtf8, const std::string& strNewUtf8) {
  CheckRecord rec;
  rec.paraId = nParaId;
  rec.offset = 0;
  rec.errorno = pszCode;
  rec.field = nField;
  rec.revisetype = nRevise;
  rec.text = ParaText(nParaId);
  rec.OrgStr = strOrgUtf8;
  rec.NewStr = strNewUtf8;
  m_results.AddCheck(rec);
}

// The contents are out of date when a chapter heading after them has no line naming it (a new or
// renamed chapter). Lines are matched to headings in order; headings the contents need not show
// (title pages, sub-headings an author left out) and lines the classification found no heading
// for do not count.
bool CFormatCheckPass::IsContentCurrent() const {
  const std::vector<int32_t>& vContent = m_doc.ContentStructs;
  const std::vector<int32_t>& vHeads = m_doc.DocStructs;
  if (vContent.empty()) return true;
  const size_t nParas = m_doc.m_vecParagraph.size();
  auto text = [&](int32_t n) {
    return (n >= 0 && (size_t)n < nParas) ? StripBlanks(m_doc.m_vecParagraph[n].text) : std::string();
  };
  std::vector<bool> vListed(vHeads.size(), false);
  size_t j = 0;
  for (int32_t nLine : vContent) {
    const std::string strLine = text(nLine);
    for (size_t k = j; k < vHeads.size(); ++k) {
      const std::string strHead = text(vHeads[k]);
      if (!strHead.empty() && strLine.find(strHead) != std::string::npos) {
        vListed[k] = true;
        j = k + 1;
        break;
      }
    }
  }
  for (size_t i = 0; i < vHeads.size(); ++i) {
    if (vListed[i] || vHeads[i] <= vContent.back() || (size_t)vHeads[i] >= nParas) continue;
    if (m_doc.m_vecParagraph[vHeads[i]].level == 1 && !text(vHeads[i]).empty()) return false;
  }
  return true;
}

void CFormatCheckPass::CheckContent() {
  if (m_nReportType != 1 && m_nReportType != 2 && m_nReportType != 7) return;
  if (IsContentCurrent()) return;
  uint32_t nParaId = 0;
  const std::vector<int32_t>& vContent = m_doc.ContentStructs;
  if (!vContent.empty() && vContent[0] > 0 && (size_t)vContent[0] <= m_doc.m_vecParagraph.size())
    nParaId = m_doc.m_vecParagraph[vContent[0] - 1].paraId;
  Add(nParaId, "1.6", FIELD_CONTENT, REVISE_MESSAGE, "",
      "Original Content is outdate, need update manually after download.");
}

size_t CFormatCheckPass::FirstBodyHeading() const {
  if (m_doc.ContentStructs.empty()) return 0;
  const int32_t nTocLast = m_doc.ContentStructs.back();
  size_t i = 0;
  while (i < m_doc.DocStructs.size() && m_doc.DocStructs[i] <= nTocLast) ++i;
  return i;
}

void CFormatCheckPass::CollectHeadingNumbers() {
  m_vecHeading.clear();
  m_doc.m_vecChapterNo.clear();
  m_doc.m_vecChapterStart.clear();
  CNumUtility util(true);
  const size_t nFirstBody = FirstBodyHeading();
  for (size_t i = 0; i < m_doc.DocStructs.size(); ++i) {
    const int32_t nIndex = m_doc.DocStructs[i];
    if (nIndex < 0 || (size_t)nIndex >= m_doc.m_vecParagraph.size()) continue;
    ParaInfo& para = m_doc.m_vecParagraph[nIndex];
    NumberingItem item;
    ParseLayoutNumbering(util, para.text, item, -1);
    if (para.text.size() > 120 && item.format.num_format == -1) {
      Add(para.paraId, "1.3.9", FIELD_LEVEL, REVISE_DELETE, std::to_string(para.level), "");
      para.level = LEVEL_UNKNOWN;
      continue;
    }
    // Headings up to the table of contents belong to the front matter (cover, declarations,
    // abstracts), not to the numbered chapters.
    if (para.level != 1 || i < nFirstBody) continue;
    if (item.format.level != 1) {
      Add(para.paraId, "1.3.7", FIELD_LEVEL, REVISE_UPDATE, std::to_string(para.level),
          std::to_string(item.format.level));
      para.level = item.format.level;
      continue;
    }
    // Unnumbered headings before the first numbered chapter (title page, declarations, abstracts)
    // take no part in the chapter sequence: they would only outvote its numbering style.
    if (item.format.num_format == -1 && util.m_vecItems.empty()) continue;
    util.AddItem(item, (int32_t)para.paraId);
  }
  CheckNumberSequence(util, "", 1, 1);
  for (const NumberingItem& item : util.m_vecItems) {
    const int32_t nValue = item.expected != 0 ? item.expected : item.number;
    if (nValue <= 0) continue;
    m_doc.m_vecChapterNo.push_back(nValue);
    m_doc.m_vecChapterStart.push_back((uint32_t)item.para_id);
    HeadingNumber h;
    h.level = 1;
    h.number = nValue;
    h.paraId = (uint32_t)item.para_id;
    h.numbering = std::to_string(nValue);
    m_vecHeading.push_back(h);
  }
}

size_t CFormatCheckPass::CheckHeadingSequence(size_t nPos, int nLevel, const std::string& strParent) {
  if (nLevel < 1 || nLevel > 4) return nPos + 1;
  const size_t nCount = m_doc.DocStructs.size();
  size_t nRemembered = 0;
  while (nPos < nCount && HeadingLevel(nPos) < nLevel) nRemembered = nPos++;
  std::string strExpected = strParent;
  if (nLevel == 2) {
    strExpected.clear();
    if (!m_doc.m_vecChapterNo.empty() && nCount > 0) {
      const int nRange = m_doc.GetRangeIndex(HeadingPara(nRemembered).paraId);
      if (nRange > 0 && (size_t)nRange <= m_doc.m_vecChapterNo.size())
        strExpected = std::to_string(m_doc.m_vecChapterNo[nRange - 1]);
    }
  }
  CNumUtility util(true);
  while (nPos < nCount && HeadingLevel(nPos) >= nLevel) {
    const int nHere = HeadingLevel(nPos);
    if (nHere == nLevel) {
      ParaInfo& para = HeadingPara(nPos);
      NumberingItem item;
      ParseLayoutNumbering(util, para.text, item, -1);
      const int m = item.format.level;
      if (m_nReportType != 4 && m != 1 && m != -1 && m > nLevel) {
        Add(para.paraId, "1.3.7", FIELD_LEVEL, REVISE_UPDATE, std::to_string(para.level), std::to_string(m));
        para.level = m;  // visited again as the deeper heading it is numbered as
        continue;
      }
      HeadingNumber h;
      h.level = nLevel;
      h.number = item.number;
      h.paraId = para.paraId;
      h.numbering = item.chapter + item.format.section_sep + item.number_text;
      m_vecHeading.push_back(h);
      util.AddItem(item, (int32_t)para.paraId);
      ++nPos;
    } else if (nHere < LEVEL_UNKNOWN) {
      std::string strLast;
      if (!util.m_vecItems.empty()) {
        const NumberingItem& last = util.m_vecItems.back();
        strLast = last.chapter + last.format.section_sep + last.number_text;
      }
      nPos = CheckHeadingSequence(nPos, nHere, strLast);
    } else {
      ++nPos;
    }
  }
  CheckNumberSequence(util, strExpected, nLevel, (nLevel == 3 && m_nReportType == 4) ? -1 : 1);
  return nPos;
}

void CFormatCheckPass::CheckSubHeadings() {
  size_t nPos = FirstBodyHeading();
  while (nPos < m_doc.DocStructs.size()) nPos = CheckHeadingSequence(nPos, 2, "");
}

void CFormatCheckPass::CheckNumberSequence(CNumUtility& util, const std::string& strChapter, int nKind,
                                           int nStart) {
  util.CheckSequence(nKind, nStart, strChapter);
  for (const NumberingItem& item : util.m_vecItems) {
    if (item.corrected.empty()) continue;
    const char* pszCode;
    if (item.expected != item.number) {
      switch (nKind) {
        case NUM_KIND_FORMULA: pszCode = "1.3.14"; break;
        case NUM_KIND_REFERENCE: pszCode = "1.3.15"; break;
        case NUM_KIND_FIGURE: pszCode = "1.3.1"; break;
        case NUM_KIND_TABLE: pszCode = "1.3.3"; break;
        default: pszCode = "1.3.5"; break;
      }
    } else {
      pszCode = item.rule_code.empty() ? "1.3.6" : item.rule_code.c_str();
    }
    std::string strOrg = WrittenNumbering(item);
    std::string strNew = item.corrected;
    const std::string& strPost = item.format.post;
    if (EndsWithNoCase(strNew, strPost))
      strNew.erase(strNew.size() - strPost.size());
    else
      strOrg += strPost;
    Add((uint32_t)item.para_id, pszCode, FIELD_TEXT, REVISE_UPDATE, NumGbkToUtf8(strOrg), NumGbkToUtf8(strNew));
  }
  if ((nKind == 3 || nKind == 4) && util.m_vecItems.size() == 1 && util.m_vecItems[0].number > 0) {
    const NumberingItem& item = util.m_vecItems[0];
    Add((uint32_t)item.para_id, "1.3.11", FIELD_TEXT, REVISE_DELETE, NumGbkToUtf8(WrittenNumbering(item)), "");
  }
}

void CFormatCheckPass::ParseCaption(const ParaInfo& para, int nKind, CNumUtility& util, NumberingItem& item) const {
  if (nKind == NUM_KIND_FORMULA) {
    size_t n = para.text.rfind('(');
    ParseLayoutNumbering(util, n == std::string::npos ? para.text : para.text.substr(n), item, 3);
  } else {
    ParseLayoutNumbering(util, para.text, item, -1);
  }
}

void CFormatCheckPass::CheckNumbering(const std::vector<int32_t>& vIndexes, int nKind) {
  CNumUtility util(true);
  std::vector<HeadingNumber> vHeads = m_vecHeading;
  std::stable_sort(vHeads.begin(), vHeads.end(),
                   [](const HeadingNumber& a, const HeadingNumber& b) { return a.paraId < b.paraId; });
  const size_t nParas = m_doc.m_vecParagraph.size();
  auto valid = [&](int32_t n) { return n >= 0 && (size_t)n < nParas; };
  int nStart = 1;
  std::string strPrevChapter;
  for (size_t i = 0; i < vIndexes.size(); ++i) {
    if (!valid(vIndexes[i])) continue;
    const ParaInfo& para = m_doc.m_vecParagraph[vIndexes[i]];
    NumberingItem item;
    ParseCaption(para, nKind, util, item);
    const int nCapLevel = item.format.level;
    const HeadingNumber* pLast = nullptr;
    uint32_t nScopeEnd = UINT32_MAX;
    for (const HeadingNumber& h : vHeads) {
      if (h.paraId < para.paraId) {
        if (h.level == nCapLevel) pLast = &h;
      } else if (h.level <= nCapLevel) {
        nScopeEnd = h.paraId;
        break;
      }
    }
    if (nKind != NUM_KIND_REFERENCE && pLast != nullptr &&
        strncmp(item.chapter.c_str(), pLast->numbering.c_str(), pLast->numbering.size()) != 0) {
      const char* pszCode = nKind == NUM_KIND_FORMULA ? "1.3.14" : (nKind == NUM_KIND_FIGURE ? "1.3.1" : "1.3.3");
      Add(para.paraId, pszCode, FIELD_TEXT, REVISE_UPDATE, NumGbkToUtf8(WrittenNumbering(item)),
          NumGbkToUtf8(item.format.prefix + pLast->numbering + item.format.section_sep + item.number_text));
      continue;
    }
    util.AddItem(item, (int32_t)para.paraId);
    size_t j = i + 1;
    for (; j < vIndexes.size(); ++j) {
      if (!valid(vIndexes[j])) continue;
      const ParaInfo& next = m_doc.m_vecParagraph[vIndexes[j]];
      if (!m_doc.m_vecChapterStart.empty() && next.paraId >= nScopeEnd) break;
      NumberingItem nextItem;
      ParseCaption(next, nKind, util, nextItem);
      // Without numbered chapters the captions' own chapter parts mark the chapters.
      if (m_doc.m_vecChapterStart.empty() && nextItem.chapter != item.chapter) break;
      util.AddItem(nextItem, (int32_t)next.paraId);
    }
    i = j - 1;
    const std::string strChapter = pLast != nullptr ? pLast->numbering : item.chapter;
    if (strChapter != strPrevChapter) nStart = 1;
    strPrevChapter = strChapter;
    CheckNumberSequence(util, strChapter, nKind, nStart);
    const NumberingItem& last = util.m_vecItems.back();
    // The next group of the same chapter goes on after this one's last number.
    nStart = (last.expected > 0 ? last.expected : last.number) + 1;
    util.Clear();
  }
}

void CFormatCheckPass::CheckCaptionPlacement() {
  const std::vector<ParaInfo>& vParas = m_doc.m_vecParagraph;
  const bool bToc = !m_doc.ContentStructs.empty();
  const size_t nTocFirst = bToc ? (size_t)std::max(0, m_doc.ContentStructs.front()) : 0;
  const size_t nTocLast = bToc ? (size_t)std::max(0, m_doc.ContentStructs.back()) : 0;
  uint32_t nRemembered = 0;
  bool bAppendix = false;
  for (size_t i = 0; i < vParas.size(); ++i) {
    const ParaInfo& para = vParas[i];
    uint32_t nId = para.paraId;
    if (para.level == LEVEL_APPENDIX_TITLE) bAppendix = true;
    if (para.level == LEVEL_TABLE || para.level == LEVEL_FIGURE) {
      const bool bTable = para.level == LEVEL_TABLE;
      const char* pszCode = nullptr;
      if (bToc && i >= nTocFirst && i <= nTocLast) {
        pszCode = "1.3.12";
      } else if (m_nReportType == 4 && !bAppendix) {
        pszCode = "1.3.13";
      } else if (!bToc || i > nTocLast) {
        auto captionEmpty = [&](int32_t nCaption) {
          return nCaption < 0 || (size_t)nCaption >= vParas.size() || vParas[nCaption].text.empty();
        };
        if (bTable) {
          if (para.paraId < m_doc.m_vecTable.size() && captionEmpty(m_doc.m_vecTable[para.paraId].caption))
            pszCode = "99.7";
        } else if (para.paraId < m_doc.m_vecFigure.size()) {
          const FigureInfo& fig = m_doc.m_vecFigure[para.paraId];
          const bool bSharesCaption = para.paraId > 0 && nRemembered == fig.paraId;
          if (captionEmpty(fig.caption) && !bSharesCaption) pszCode = "99.6";
          nId = fig.paraId;
        }
      }
      if (pszCode != nullptr) {
        const std::string strText = ParaText(nRemembered);
        if (pszCode[0] == '9')
          Add(nRemembered, pszCode, FIELD_TEXT, REVISE_INSERT, FirstUtf8Char(strText), "");
        else
          Add(nRemembered, pszCode, FIELD_TEXT, REVISE_DELETE, strText, "");
      }
    }
    nRemembered = nId;
  }
}

// ---------------------------------------------------------------- CDocFormatChecker

CDocFormatChecker::CDocFormatChecker(const std::string& strDataFolder)
    : m_pTemplateStore(new CDocTemplateStore(JoinPath(JoinPath(strDataFolder, "Data"), "template"))),
      m_sDataPath(strDataFolder) {}

CDocFormatChecker::~CDocFormatChecker() = default;

int CDocFormatChecker::Check(CDocxParser* pDocx, CCheckResults* pResults, int nReportType) {
  if (pDocx == nullptr || pResults == nullptr) return -2;
  LUMARIK_TRACE("Entering CDocFormatChecker::Check");
  CFormatCheckPass pass(*pDocx, *pResults, nReportType);
  pass.CheckContent();
  pass.CollectHeadingNumbers();
  pass.CheckSubHeadings();
  std::vector<int32_t> vFigures, vTables;
  for (const FigureInfo& f : pDocx->m_vecFigure) vFigures.push_back(f.caption);
  for (const TableInfo& t : pDocx->m_vecTable) vTables.push_back(t.caption);
  pass.CheckNumbering(vFigures, NUM_KIND_FIGURE);
  pass.CheckNumbering(vTables, NUM_KIND_TABLE);
  pass.CheckCaptionPlacement();
  if (nReportType == 6 || nReportType == 7) {
    pass.CheckNumbering(pDocx->formular_index, NUM_KIND_FORMULA);
    if (HasReferenceRange(*pDocx)) {
      std::vector<int32_t> vRefs;
      for (int32_t i = pDocx->m_nRefTextFirst; i <= pDocx->m_nRefTextLast; ++i) vRefs.push_back(i);
      pass.CheckNumbering(vRefs, NUM_KIND_REFERENCE);
    }
  }
  if (nReportType == 3) return 2;

  std::string strOrg, strArea, strArg;
  pDocx->GetClassification(nullptr, strOrg, strArea, strArg);
  CTemplateFormat format;
  format.SetFontSizeTable(m_pFontSizes);
  m_pTemplateStore->LoadBestTemplate(nReportType, strOrg, strArea, strArg, format);
  const std::string strWhich = "organization=" + strOrg + "  and area=" + strArea + "  and argument=" + strArg;
  if (format.IsEmpty()) {
    ReportError("Cannot find right template with " + strWhich);
    return -2;
  }
  ReportNote("Find and use template with " + strWhich);
  ApplyTemplate(pDocx, pResults, format);
  LUMARIK_TRACE("Leaving CDocFormatChecker::Check");
  return 1;
}

int CDocFormatChecker::ApplyTemplate(CDocxParser* pDocx, CCheckResults* pResults, CTemplateFormat& format) {
  if (pDocx == nullptr || pResults == nullptr) return 1;
  for (const ParaInfo& p : pDocx->m_vecHeader) format.CheckParagraph(p, *pResults, pDocx);
  for (const ParaInfo& p : pDocx->m_vecFooter) format.CheckParagraph(p, *pResults, pDocx);
  for (const ParaInfo& p : pDocx->m_vecParagraph) format.CheckParagraph(p, *pResults, pDocx);
  for (const TableInfo& t : pDocx->m_vecTable)
    for (const TableRow& r : t.rows)
      for (const TableCell& c : r)
        for (const ParaInfo& p : c) format.CheckParagraph(p, *pResults, pDocx);
  format.CheckRequiredItems(*pResults, kDocumentParaId);
  if ((pDocx->m_nDocType == 6 || pDocx->m_nDocType == 7) && HasReferenceRange(*pDocx)) {
    const int nLast = std::min<int>(pDocx->m_nRefTextLast, (int)pDocx->m_vecParagraph.size() - 1);
    for (int i = pDocx->m_nRefTextFirst; i <= nLast; ++i)
      CheckReferenceEntry(pDocx->m_vecParagraph[i], *pDocx, *pResults);
  }
  return 1;
}

bool CDocFormatChecker::IsTemplateFinding(const std::string& s) {
  static const char* const kCodes[] = {"1.1.1", "1.1.2", "1.1.3", "1.1.4", "14.1", "14.2", "14.3",
                                       "14.4",  "14.5",  "14.6",  "14.7",  "14.8", "14.9"};
  for (const char* p : kCodes)
    if (s == p) return true;
  return false;
}

int CDocFormatChecker::ReCheck(CDocxParser* pDocx, CCheckResults* pResults, int nTemplateIndex) {
  if (pDocx == nullptr || pResults == nullptr) return 1;
  // Every finding the template pass makes goes, so that the new template's findings replace them:
  // the template codes and the document-level required items ("12.1" messages).
  std::vector<CheckRecord>& v = pResults->m_vecCheck;
  v.erase(std::remove_if(v.begin(), v.end(),
                         [](const CheckRecord& r) {
                           return IsTemplateFinding(r.errorno) ||
                                  (r.errorno == "12.1" && r.paraId == kDocumentParaId &&
                                   r.revisetype == REVISE_MESSAGE);
                         }),
          v.end());
  pResults->m_bSummarised = false;
  CTemplateFormat format;
  format.SetFontSizeTable(m_pFontSizes);
  m_pTemplateStore->LoadTemplateFormat(nTemplateIndex, format);
  ApplyTemplate(pDocx, pResults, format);
  pResults->Summarize();
  return 1;
}

int CDocFormatChecker::ImportTemplate(int nDocType, const std::string& strOrganization, const std::string& strArea,
                                      const std::string& strArgument, const std::string& strSamplePath) {
  const int nIndex = m_pTemplateStore->ImportTemplate(nDocType, strOrganization, strArea, strArgument,
                                                      ResolveTemplateSample(strSamplePath));
  m_pTemplateStore->Save();
  return nIndex;
}

int CDocFormatChecker::EditTemplate(int nIndex, int nDocType, const std::string& strOrganization,
                                    const std::string& strArea, const std::string& strArgument,
                                    const std::string& strSamplePath) {
  const int nResult = m_pTemplateStore->EditTemplate(nIndex, nDocType, strOrganization, strArea, strArgument,
                                                     ResolveTemplateSample(strSamplePath));
  m_pTemplateStore->Save();
  return nResult;
}

int CDocFormatChecker::DeleteTemplate(int nIndex) {
  const int nResult = m_pTemplateStore->DeleteTemplate(nIndex);
  m_pTemplateStore->Save();
  return nResult;
}

int CDocFormatChecker::FindTemplate(int nDocType, const std::string& strOrganization, const std::string& strArea,
                                    const std::string& strArgument) {
  return m_pTemplateStore->FindTemplate(nDocType, strOrganization, strArea, strArgument, false);
}

namespace {
thread_local std::string t_sTemplateOutput;
}

const char* CDocFormatChecker::GetTemplate(int nIndex) {
  t_sTemplateOutput = m_pTemplateStore->GetTemplate(nIndex);
  return t_sTemplateOutput.c_str();
}

int CDocFormatChecker::GetTemplateCount() { return m_pTemplateStore->GetCount(); }

const char* CDocFormatChecker::GetTemplateList(int nDocType, const std::string& strOrganization) {
  t_sTemplateOutput = m_pTemplateStore->GetTemplateList(nDocType, strOrganization);
  return t_sTemplateOutput.c_str();
}

std::string ResolveTemplateSample(const std::string& strPath) {
  std::string strOut;
  ResolveLocalPath(strPath.c_str(), strOut);
  return strOut.empty() ? strPath : strOut;
}
