#include "Checker/DocFormatChecker.h"

#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <set>

#include "Checker/CheckResults.h"
#include "Docx/DocxParser.h"
#include "foundation/LastError.h"
#include "foundation/NumUtility.h"
#include "Checker/RefEntryCheck.h"
#include "Checker/RuleCodes.h"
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
// A form to fill in (a proposal's registration card, a signature block) rather than a table of
// data: some cell is a label ("姓名：", "课题的主要内容："), a signature or a date to write.
bool IsFormTable(const TableInfo& table) {
  // Labels with an empty cell beside them to fill in ("时间 | ", "论文题目 | ").
  size_t nCells = 0, nEmpty = 0, nToFill = 0;
  for (const TableRow& row : table.rows) {
    for (size_t c = 0; c < row.size(); ++c) {
      std::string strText;
      for (const ParaInfo& p : row[c]) strText += p.text;
      ++nCells;
      if (StripBlanks(strText).empty()) {
        ++nEmpty;
        continue;
      }
      std::string strNext;
      if (c + 1 < row.size())
        for (const ParaInfo& p : row[c + 1]) strNext += p.text;
      if (c + 1 < row.size() && strText.size() <= 30 && StripBlanks(strNext).empty()) ++nToFill;
    }
  }
  if (nToFill >= 2 && nEmpty * 3 >= nCells) return true;
  for (const TableRow& row : table.rows)
    for (const TableCell& cell : row) {
      std::string strText;
      for (const ParaInfo& p : cell) strText += p.text;
      const std::string strHead = strText.substr(0, 24);
      if (strHead.find("\xef\xbc\x9a") != std::string::npos || strHead.find(':') != std::string::npos ||
          strText.find("\xe7\xad\xbe\xe5\x90\x8d") != std::string::npos ||   // 签名
          strText.find("\xe7\xad\xbe\xe5\xad\x97") != std::string::npos)     // 签字
        return true;
    }
  return false;
}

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
  void CheckNumbering(const std::vector<const ParaInfo*>& vParas, int nKind);
  std::vector<const ParaInfo*> FormulaLines() const;
  void CheckCaptionPlacement();
  bool IsInlinePicture(const FigureInfo& fig, uint32_t nIndex);
  bool InOwnChapter(const ParaInfo& para, const NumberingItem& item) const;
  void PromoteBodyHeadings();

  std::vector<HeadingNumber> m_vecHeading;

 private:
  // A heading's text with the label of Word's list numbering before it, unless the text already
  // shows it (the rendering gives numbered paragraphs as shown). Such headings are remembered:
  // Word numbers them itself, so their numbers are read for the chapters but not renumbered.
  std::string HeadingText(const ParaInfo& para) {
    auto label = m_doc.m_mapListLabel.find(para.paraId);
    if (label == m_doc.m_mapListLabel.end()) return para.text;
    m_setListNumbered.insert(para.paraId);
    const std::string strLabel = StripBlanks(label->second);
    if (StripBlanks(para.text).compare(0, strLabel.size(), strLabel) == 0) return para.text;
    return label->second + para.text;
  }
  std::set<uint32_t> m_setListNumbered;
  void Add(uint32_t nParaId, const char* pszCode, int nField, int nRevise, const std::string& strOrgUtf8,
           const std::string& strNewUtf8);
  std::string ParaText(uint32_t nParaId) {
    return m_doc.LocatePara(nParaId) >= 0 ? m_doc.GetParaText(nParaId) : std::string();
  }
  int HeadingLevel(size_t nPos) const { return m_doc.m_vecParagraph[m_doc.DocStructs[nPos]].level; }
  ParaInfo& HeadingPara(size_t nPos) { return m_doc.m_vecParagraph[m_doc.DocStructs[nPos]]; }
  // Captions of pWrongChapter (paraId, numbering as written) were numbered by another chapter.
  void CheckNumberSequence(CNumUtility& util, const std::string& strChapter, int nKind, int nStart,
                           const std::map<int32_t, std::string>* pWrongChapter = nullptr);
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
  // A document with headings and no contents at all needs one made.
  if (vContent.empty()) return vHeads.empty();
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
  Add(nParaId, RuleCode::kContentsOutdated, FIELD_CONTENT, REVISE_MESSAGE, "",
      "Original Content is outdate, need update manually after download.");
}

// Whether the numbering's chapter part starts with the number of the chapter the paragraph is in.
bool CFormatCheckPass::InOwnChapter(const ParaInfo& para, const NumberingItem& item) const {
  if (m_doc.m_vecChapterNo.empty() || item.chapter.empty()) return false;
  const int nRange = m_doc.GetRangeIndex(para.paraId);
  if (nRange <= 0 || (size_t)nRange > m_doc.m_vecChapterNo.size()) return false;
  return atoi(item.chapter.c_str()) == m_doc.m_vecChapterNo[nRange - 1];
}

// A numbered paragraph typed in the body style ("3.1  供电系统") that stands where the outline
// expects that number (the next heading of its level carries the number after it) is that heading.
void CFormatCheckPass::PromoteBodyHeadings() {
  std::vector<int32_t>& vHeads = m_doc.DocStructs;
  const size_t nFirst = FirstBodyHeading();
  if (nFirst >= vHeads.size()) return;
  CNumUtility util(true);
  std::vector<int32_t> vAdded;
  for (size_t h = nFirst; h + 1 < vHeads.size(); ++h) {
    const int32_t nFrom = vHeads[h], nTo = vHeads[h + 1];
    if (nFrom < 0 || nTo <= nFrom || (size_t)nTo >= m_doc.m_vecParagraph.size()) continue;
    ParaInfo& next = m_doc.m_vecParagraph[nTo];
    NumberingItem nextItem;
    ParseLayoutNumbering(util, HeadingText(next), nextItem, -1);
    const int m = nextItem.format.level;
    if (m < 2 || m > 4 || next.level != m || nextItem.number < 2) continue;
    for (int32_t k = nFrom + 1; k < nTo; ++k) {
      ParaInfo& para = m_doc.m_vecParagraph[k];
      if (para.level != LEVEL_TEXT || para.text.empty() || para.text.size() > 90) continue;
      NumberingItem item;
      ParseLayoutNumbering(util, HeadingText(para), item, -1);
      if (item.format.level != m || item.number != nextItem.number - 1 || item.chapter != nextItem.chapter ||
          item.format.section_sep != nextItem.format.section_sep)
        continue;
      Add(para.paraId, RuleCode::kHeadingLevel, FIELD_LEVEL, REVISE_UPDATE, std::to_string(para.level),
          std::to_string(m));
      para.level = m;
      vAdded.push_back(k);
      break;
    }
  }
  if (vAdded.empty()) return;
  vHeads.insert(vHeads.end(), vAdded.begin(), vAdded.end());
  std::sort(vHeads.begin(), vHeads.end());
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
    ParseLayoutNumbering(util, HeadingText(para), item, -1);
    if (para.text.size() > 120 && item.format.num_format == -1) {
      Add(para.paraId, RuleCode::kLongHeading, FIELD_LEVEL, REVISE_DELETE, std::to_string(para.level), "");
      para.level = LEVEL_UNKNOWN;
      continue;
    }
    // Headings up to the table of contents belong to the front matter (cover, declarations,
    // abstracts), not to the numbered chapters.
    // A numbered chapter that the paper sections took for the reference list or another part
    // ("五、主要参考文献") still holds its place in the chapter sequence.
    const bool bNumberedPart = para.level <= LEVEL_ABSTRACT_CAPTION_CN && para.level >= LEVEL_SUPERVISOR &&
                               item.format.num_format != -1 && item.format.level == 1 && item.number > 0;
    if ((para.level != 1 && !bNumberedPart) || i < nFirstBody) continue;
    if (item.format.level != 1) {
      Add(para.paraId, RuleCode::kHeadingLevel, FIELD_LEVEL, REVISE_UPDATE, std::to_string(para.level),
          std::to_string(item.format.level));
      para.level = item.format.level;
      continue;
    }
    // Unnumbered headings before the first numbered chapter (title page, declarations, abstracts)
    // take no part in the chapter sequence: they would only outvote its numbering style.
    if (item.format.num_format == -1 && util.m_vecItems.empty()) continue;
    // Appendices (附录 A, Appendix B) are numbered on their own, not as further chapters.
    const std::string& strPrefix = item.format.prefix;
    if (strPrefix.compare(0, 2, "\xb8\xbd") == 0 || strncasecmp(strPrefix.c_str(), "appendix", 8) == 0) continue;
    util.AddItem(item, (int32_t)para.paraId);
  }
  CheckNumberSequence(util, "", 1, 1);
  for (const NumberingItem& item : util.m_vecItems) {
    // A chapter after a number left out keeps the number it is written with: its sections and
    // captions are counted under that one.
    const int32_t nValue = item.counted > 0 ? item.counted : item.expected != 0 ? item.expected : item.number;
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
      ParseLayoutNumbering(util, HeadingText(para), item, -1);
      const int m = item.format.level;
      // A heading numbered one level up from its style ("2.1" in the level-3 style) under its own
      // chapter is that heading: one level finding, not a renumbering of its neighbours.
      if (m_nReportType != 4 && m > 1 && m < nLevel && item.number > 0 && InOwnChapter(para, item)) {
        Add(para.paraId, RuleCode::kHeadingLevel, FIELD_LEVEL, REVISE_UPDATE, std::to_string(para.level),
            std::to_string(m));
        para.level = m;
        continue;
      }
      if (m_nReportType != 4 && m != 1 && m != -1 && m > nLevel) {
        Add(para.paraId, RuleCode::kHeadingLevel, FIELD_LEVEL, REVISE_UPDATE, std::to_string(para.level),
            std::to_string(m));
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
                                           int nStart, const std::map<int32_t, std::string>* pWrongChapter) {
  static const std::map<int32_t, std::string> kNoWrongChapter;
  if (pWrongChapter == nullptr) pWrongChapter = &kNoWrongChapter;
  util.CheckSequence(nKind, nStart, strChapter);
  for (NumberingItem& item : util.m_vecItems) {
    const auto wrong = pWrongChapter->find(item.para_id);
    if (wrong != pWrongChapter->end()) {
      const char* pszCode = nKind == NUM_KIND_FORMULA  ? RuleCode::kFormulaNumbering
                            : nKind == NUM_KIND_FIGURE ? RuleCode::kFigureNumbering
                                                       : RuleCode::kTableNumbering;
      const int32_t nValue = item.expected > 0 ? item.expected : item.number;
      Add((uint32_t)item.para_id, pszCode, FIELD_TEXT, REVISE_UPDATE, NumGbkToUtf8(wrong->second),
          NumGbkToUtf8(item.format.prefix + item.chapter + item.format.section_sep +
                       util.FormatNumber(nValue, item.format.num_format)));
      continue;
    }
    if (item.corrected.empty()) continue;
    if (nKind >= 1 && nKind <= 4 && m_setListNumbered.count((uint32_t)item.para_id) != 0) continue;
    const char* pszCode;
    if (item.expected != item.number) {
      switch (nKind) {
        case NUM_KIND_FORMULA: pszCode = RuleCode::kFormulaNumbering; break;
        case NUM_KIND_REFERENCE: pszCode = RuleCode::kReferenceNumbering; break;
        case NUM_KIND_FIGURE: pszCode = RuleCode::kFigureNumbering; break;
        case NUM_KIND_TABLE: pszCode = RuleCode::kTableNumbering; break;
        default: pszCode = RuleCode::kHeadingNumbering; break;
      }
    } else {
      const char* pszFound = RuleCode::OfNumFinding(item.finding);
      pszCode = pszFound != nullptr ? pszFound : RuleCode::kNumberingStyle;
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
    Add((uint32_t)item.para_id, RuleCode::kLoneSubHeading, FIELD_TEXT, REVISE_DELETE,
        NumGbkToUtf8(WrittenNumbering(item)), "");
  }
}

void CFormatCheckPass::ParseCaption(const ParaInfo& para, int nKind, CNumUtility& util, NumberingItem& item) const {
  if (nKind == NUM_KIND_FORMULA) {
    size_t n = para.text.rfind('(');
    const size_t nWide = para.text.rfind("\xef\xbc\x88");  // （
    if (nWide != std::string::npos && (n == std::string::npos || nWide > n)) n = nWide;
    ParseLayoutNumbering(util, n == std::string::npos ? para.text : para.text.substr(n), item, 3);
  } else {
    ParseLayoutNumbering(util, para.text, item, -1);
  }
}

void CFormatCheckPass::CheckNumbering(const std::vector<int32_t>& vAllIndexes, int nKind) {
  std::vector<const ParaInfo*> vParas;
  for (int32_t n : vAllIndexes)
    if (n >= 0 && (size_t)n < m_doc.m_vecParagraph.size()) vParas.push_back(&m_doc.m_vecParagraph[n]);
  CheckNumbering(vParas, nKind);
}

// The formula lines in document order: the body's and the number cells of one-row tables that lay
// out a formula and its number (a layout many thesis templates use).
std::vector<const ParaInfo*> CFormatCheckPass::FormulaLines() const {
  std::vector<const ParaInfo*> v;
  for (const ParaInfo& para : m_doc.m_vecParagraph) {
    if (para.level == LEVEL_FORMULA_INDEX) v.push_back(&para);
    if (para.level != LEVEL_TABLE || para.paraId >= m_doc.m_vecTable.size()) continue;
    const TableInfo& table = m_doc.m_vecTable[para.paraId];
    if (table.rows.size() != 1 || table.rows[0].size() < 2) continue;
    const TableCell& cell = table.rows[0].back();
    const ParaInfo* pNumber = nullptr;
    for (const ParaInfo& p : cell)
      if (!StripBlanks(p.text).empty()) pNumber = pNumber == nullptr ? &p : nullptr;
    if (pNumber == nullptr) continue;
    const std::string strCore = StripBlanks(pNumber->text);
    const bool bOpen = strCore[0] == '(' || strCore.compare(0, 3, "\xef\xbc\x88") == 0;
    const bool bClose = strCore.back() == ')' ||
                        (strCore.size() >= 3 && strCore.compare(strCore.size() - 3, 3, "\xef\xbc\x89") == 0);
    bool bDigits = strCore.size() <= 14;
    for (char c : strCore) bDigits = bDigits && (isdigit((unsigned char)c) || (unsigned char)c >= 0x80 ||
                                                 c == '(' || c == ')' || c == '.' || c == '-');
    if (bOpen && bClose && bDigits) v.push_back(pNumber);
  }
  return v;
}

void CFormatCheckPass::CheckNumbering(const std::vector<const ParaInfo*>& vAllParas, int nKind) {
  CNumUtility util(true);
  // A caption shared by several pictures is numbered once; a caption without a number
  // ("软件功能图", "续表 ...") has nothing to renumber.
  std::vector<const ParaInfo*> vIndexes;
  CNumUtility probeUtil(true);
  for (const ParaInfo* p : vAllParas) {
    if (std::find(vIndexes.begin(), vIndexes.end(), p) != vIndexes.end()) continue;
    NumberingItem probe;
    ParseCaption(*p, nKind, probeUtil, probe);
    if (probe.number > 0) vIndexes.push_back(p);
  }
  std::vector<HeadingNumber> vHeads = m_vecHeading;
  std::stable_sort(vHeads.begin(), vHeads.end(),
                   [](const HeadingNumber& a, const HeadingNumber& b) { return a.paraId < b.paraId; });
  int nStart = 1;
  std::string strPrevChapter;
  for (size_t i = 0; i < vIndexes.size(); ++i) {
    const ParaInfo& para = *vIndexes[i];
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
    // A caption numbered by another chapter (copied, or going on from the chapter before) is
    // counted in its own chapter's sequence: its record names the number it has there, and the
    // captions around it are not renumbered (a chapter part outvoting the right ones would be).
    std::map<int32_t, std::string> mapWrongChapter;
    if (nKind != NUM_KIND_REFERENCE && pLast != nullptr &&
        strncmp(item.chapter.c_str(), pLast->numbering.c_str(), pLast->numbering.size()) != 0) {
      mapWrongChapter[(int32_t)para.paraId] = WrittenNumbering(item);
      item.chapter = pLast->numbering;
    }
    util.AddItem(item, (int32_t)para.paraId);
    size_t j = i + 1;
    for (; j < vIndexes.size(); ++j) {
      const ParaInfo& next = *vIndexes[j];
      if (!m_doc.m_vecChapterStart.empty() && next.paraId >= nScopeEnd) break;
      NumberingItem nextItem;
      ParseCaption(next, nKind, util, nextItem);
      // Without numbered chapters (or a chapter heading the caption refers to) the captions'
      // own chapter parts mark the chapters.
      if ((m_doc.m_vecChapterStart.empty() || pLast == nullptr) && nextItem.chapter != item.chapter) break;
      if (nKind != NUM_KIND_REFERENCE && pLast != nullptr &&
          strncmp(nextItem.chapter.c_str(), pLast->numbering.c_str(), pLast->numbering.size()) != 0) {
        mapWrongChapter[(int32_t)next.paraId] = WrittenNumbering(nextItem);
        nextItem.chapter = pLast->numbering;
      }
      util.AddItem(nextItem, (int32_t)next.paraId);
    }
    i = j - 1;
    const std::string strChapter = pLast != nullptr ? pLast->numbering : item.chapter;
    if (strChapter != strPrevChapter) nStart = 1;
    strPrevChapter = strChapter;
    CheckNumberSequence(util, strChapter, nKind, nStart, &mapWrongChapter);
    const NumberingItem& last = util.m_vecItems.back();
    // The next group of the same chapter goes on after this one's last number.
    nStart = (last.expected > 0 ? last.expected : last.number) + 1;
    util.Clear();
  }
}

// A picture inside running text or on a formula line is a formula piece or a symbol, not a
// figure that wants a caption.
bool CFormatCheckPass::IsInlinePicture(const FigureInfo& fig, uint32_t nIndex) {
  // Pictures in table cells belong to the table.
  auto loc = m_doc.m_mapParaLocation.find(fig.paraId);
  if (loc != m_doc.m_mapParaLocation.end() && loc->second.tableIndex >= 0) return true;
  std::string strText = ParaText(fig.paraId);
  // Text before the picture in its paragraph marks it "(Figure N)": it stands in a sentence.
  const bool bInSentence = strText.find("(Figure " + std::to_string(nIndex) + ")") != std::string::npos;
  for (size_t n; (n = strText.find("(Figure ")) != std::string::npos;) {
    const size_t e = strText.find(')', n);
    strText.erase(n, e == std::string::npos ? std::string::npos : e - n + 1);
  }
  const std::string strCore = StripBlanks(strText);
  if (strCore.empty()) return false;
  // A formula number closes the line: (2.1), （2-1）.
  size_t nOpen = strCore.rfind('(');
  const size_t nWideOpen = strCore.rfind("\xef\xbc\x88");
  if (nWideOpen != std::string::npos && (nOpen == std::string::npos || nWideOpen > nOpen)) nOpen = nWideOpen;
  const bool bClose = strCore.back() == ')' ||
                      (strCore.size() >= 3 && strCore.compare(strCore.size() - 3, 3, "\xef\xbc\x89") == 0);
  if (bClose && nOpen != std::string::npos && strCore.size() - nOpen <= 14) return true;
  // A caption written in the picture's own paragraph is no running text.
  if (strCore.compare(0, 3, "\xe5\x9b\xbe") == 0 || strncasecmp(strCore.c_str(), "fig", 3) == 0) return false;
  return bInSentence || strCore.size() > 24;
}

void CFormatCheckPass::CheckCaptionPlacement() {
  const std::vector<ParaInfo>& vParas = m_doc.m_vecParagraph;
  const bool bToc = !m_doc.ContentStructs.empty();
  const size_t nTocFirst = bToc ? (size_t)std::max(0, m_doc.ContentStructs.front()) : 0;
  const size_t nTocLast = bToc ? (size_t)std::max(0, m_doc.ContentStructs.back()) : 0;
  uint32_t nRemembered = 0;
  bool bAppendix = false;
  // Pictures and tables ahead of the first heading belong to the cover and the forms around it.
  size_t nFirstHeading = 0;
  if (FirstBodyHeading() < m_doc.DocStructs.size())
    nFirstHeading = (size_t)std::max(0, m_doc.DocStructs[FirstBodyHeading()]);
  int nBoxCaption = -1;  // caption of the last text box, with its place
  size_t nBoxAt = 0;
  // Pictures right after each other with nothing between them make one figure: it wants one caption.
  size_t nLastUncaptioned = SIZE_MAX;
  for (size_t i = 0; i < vParas.size(); ++i) {
    const ParaInfo& para = vParas[i];
    uint32_t nId = para.paraId;
    if (para.level == LEVEL_APPENDIX_TITLE) bAppendix = true;
    const bool bInToc = bToc && i >= nTocFirst && i <= nTocLast;
    if ((para.level == LEVEL_TABLE || para.level == LEVEL_FIGURE) && i < nFirstHeading && !bInToc &&
        m_nReportType != 4) {
      nRemembered = para.level == LEVEL_FIGURE && para.paraId < m_doc.m_vecFigure.size()
                        ? m_doc.m_vecFigure[para.paraId].paraId
                        : nId;
      continue;
    }
    if (para.level == LEVEL_TABLE || para.level == LEVEL_FIGURE) {
      const bool bTable = para.level == LEVEL_TABLE;
      const char* pszCode = nullptr;
      if (bToc && i >= nTocFirst && i <= nTocLast) {
        pszCode = RuleCode::kCaptionInContents;
      } else if (m_nReportType == 4 && !bAppendix) {
        pszCode = RuleCode::kCaptionBeforeAppendix;
      } else if (!bToc || i > nTocLast) {
        auto captionEmpty = [&](int32_t nCaption) {
          return nCaption < 0 || (size_t)nCaption >= vParas.size() || vParas[nCaption].text.empty();
        };
        if (bTable) {
          // A one-row table lays out a formula and its number, not data.
          // A table right under a heading that names it ("主要符号对照表") has its title.
          size_t k = i;
          while (k > 0 && (vParas[k - 1].level == LEVEL_FIGURE || vParas[k - 1].text.empty())) --k;
          const bool bNamedByHeading = k > 0 && vParas[k - 1].level >= LEVEL_TITLE1 &&
                                       vParas[k - 1].level <= LEVEL_TITLE4 &&
                                       vParas[k - 1].text.find("\xe8\xa1\xa8") != std::string::npos;
          // A table that lays out captioned pictures is that figure.
          bool bFigureTable = false;
          for (const FigureInfo& fig : m_doc.m_vecFigure) {
            auto loc = m_doc.m_mapParaLocation.find(fig.paraId);
            if (loc != m_doc.m_mapParaLocation.end() && loc->second.tableIndex == (int32_t)para.paraId &&
                !captionEmpty(fig.caption))
              bFigureTable = true;
          }
          if (!bFigureTable && para.paraId < m_doc.m_vecTable.size() &&
              captionEmpty(m_doc.m_vecTable[para.paraId].caption) &&
              m_doc.m_vecTable[para.paraId].rows.size() > 1 && !IsFormTable(m_doc.m_vecTable[para.paraId]) &&
              !bNamedByHeading)
            pszCode = RuleCode::kTableNoCaption;
        } else if (para.paraId < m_doc.m_vecFigure.size()) {
          const FigureInfo& fig = m_doc.m_vecFigure[para.paraId];
          const bool bSharesCaption = para.paraId > 0 && nRemembered == fig.paraId;
          const bool bTextBox = fig.figureID.empty();
          if (bTextBox && !captionEmpty(fig.caption)) {
            nBoxCaption = fig.caption;
            nBoxAt = i;
          }
          // A caption in a text box anchored in the picture's paragraph is read before the picture.
          const bool bBoxCaption = !bTextBox && nBoxCaption >= 0 && i - nBoxAt <= 4;
          // Several pictures of one paragraph share the caption of the last of them; a picture of a
          // table carries a table caption below it.
          bool bNextHasIt = false;
          if (i + 1 < vParas.size() && vParas[i + 1].level == LEVEL_FIGURE &&
              vParas[i + 1].paraId < m_doc.m_vecFigure.size()) {
            const FigureInfo& next = m_doc.m_vecFigure[vParas[i + 1].paraId];
            bNextHasIt = next.paraId == fig.paraId && !captionEmpty(next.caption);
          }
          for (size_t k = i + 1; k < vParas.size() && k <= i + 2 && !bNextHasIt; ++k) {
            if (vParas[k].level == LEVEL_FIGURE || vParas[k].text.empty()) continue;
            const std::string strNext = StripBlanks(vParas[k].text);
            // ... unless that caption heads the table that follows it.
            const bool bHeadsTable = vParas[k].level == LEVEL_TABLE_CAPTION ||
                                     (k + 1 < vParas.size() && vParas[k + 1].level == LEVEL_TABLE);
            bNextHasIt = !bHeadsTable && (strNext.compare(0, 3, "\xe8\xa1\xa8") == 0 ||
                                          strncasecmp(strNext.c_str(), "tab", 3) == 0);
            if (vParas[k].paraId != fig.paraId) break;
          }
          if (captionEmpty(fig.caption) && !bSharesCaption && !bTextBox && !bBoxCaption && !bNextHasIt &&
              !fig.bEquation && !IsInlinePicture(fig, para.paraId)) {
            if (nLastUncaptioned == SIZE_MAX || nLastUncaptioned + 1 != i) pszCode = RuleCode::kFigureNoCaption;
            nLastUncaptioned = i;
          }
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
  pass.PromoteBodyHeadings();
  pass.CollectHeadingNumbers();
  pass.CheckSubHeadings();
  std::vector<int32_t> vFigures, vTables;
  for (const FigureInfo& f : pDocx->m_vecFigure) vFigures.push_back(f.caption);
  for (const TableInfo& t : pDocx->m_vecTable) vTables.push_back(t.caption);
  pass.CheckNumbering(vFigures, NUM_KIND_FIGURE);
  pass.CheckNumbering(vTables, NUM_KIND_TABLE);
  pass.CheckCaptionPlacement();
  if (nReportType == 6 || nReportType == 7) {
    pass.CheckNumbering(pass.FormulaLines(), NUM_KIND_FORMULA);
    if (HasReferenceRange(*pDocx)) {
      // Entries only: a line that continues an entry ("2015-10-22.") is no number of the list.
      std::vector<int32_t> vRefs;
      for (const RefEntryParas& e :
           GroupReferenceEntries(pDocx->m_vecParagraph, pDocx->m_nRefTextFirst, pDocx->m_nRefTextLast))
        vRefs.push_back(e.first);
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
    // An entry wrapped into several paragraphs is checked as one.
    for (const RefEntryParas& e :
         GroupReferenceEntries(pDocx->m_vecParagraph, pDocx->m_nRefTextFirst, pDocx->m_nRefTextLast)) {
      std::vector<const ParaInfo*> vParts;
      for (int32_t k = e.first; k <= e.last; ++k) vParts.push_back(&pDocx->m_vecParagraph[k]);
      CheckReferenceEntry(vParts, *pDocx, *pResults);
    }
  }
  return 1;
}

bool CDocFormatChecker::IsTemplateFinding(const std::string& s) {
  static const char* const kCodes[] = {
      RuleCode::kTemplateFont, RuleCode::kTemplateFontSize, RuleCode::kTemplateLineSpace, RuleCode::kNumberingFormat,
      RuleCode::kRefNoType,    RuleCode::kRefIncomplete,    RuleCode::kRefJournalIncomplete, RuleCode::kRefYearMismatch,
      RuleCode::kRefVolumeFormat, RuleCode::kRefVolumeMissing, RuleCode::kRefDate, RuleCode::kRefYearInvalid,
      RuleCode::kRefFullWidth};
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
                                  (r.errorno == RuleCode::kMissingItem && r.paraId == kDocumentParaId &&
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
