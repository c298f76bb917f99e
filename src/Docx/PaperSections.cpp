// Paper sections of theses: the key values of the knowledge rules mark the section captions and cover
// values in the body, and the texts after the abstract and reference captions.
#include "Docx/PaperSections.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "Docx/DocxParser.h"

const PaperSectionKey kPaperSearchedSections[9] = {
    {LEVEL_ABSTRACT_CAPTION_CN, "paper_abstract_cn"},
    {LEVEL_ABSTRACT_KEYWORD_CN, "paper_keyword_cn"},
    {LEVEL_ABSTRACT_CAPTION_EN, "paper_abstract_en"},
    {LEVEL_ABSTRACT_KEYWORD_EN, "paper_keyword_en"},
    {LEVEL_REFERENCE_CAPTION, "paper_reference_caption"},
    {LEVEL_ACKNOWLEDGE_CAPTION, "paper_acknowledge_caption"},
    {LEVEL_AUTHOR, "paper_zzxm_val"},
    {LEVEL_MAJOR, "paper_zy_val"},
    {LEVEL_SUPERVISOR, "paper_daoshi_val"},
};

namespace {

// Without an abstract caption to end it, the front of a document is its first paragraphs.
constexpr int32_t kCoverFrontParagraphs = 40;

bool IsCoverValueLevel(int32_t nCode) {
  return nCode == LEVEL_AUTHOR || nCode == LEVEL_MAJOR || nCode == LEVEL_SUPERVISOR;
}

// From the paragraph after nPos, every text paragraph (level 0) up to the first one of another level
// gets the code; the first and last marked index, -1 and -1 when none. The number marked.
int MarkFrom(std::vector<ParaInfo>& vParas, int nPos, int32_t nCode, int32_t* pFirst, int32_t* pLast) {
  int32_t nFirst = -1, nLast = -1;
  int n = 0;
  for (size_t i = static_cast<size_t>(nPos) + 1; i < vParas.size() && vParas[i].level == LEVEL_TEXT; ++i) {
    vParas[i].level = nCode;
    if (nFirst < 0) nFirst = static_cast<int32_t>(i);
    nLast = static_cast<int32_t>(i);
    ++n;
  }
  if (pFirst) *pFirst = nFirst;
  if (pLast) *pLast = nLast;
  return n;
}

// The text of a line as a reader sees it: no blanks (ASCII, ideographic, no-break) and no run marks
// ("<subscript> </subscript>" between the spaced-out characters of "硕 士 学 位 论 文").
std::string SeenText(const std::string& strText) {
  std::string out;
  out.reserve(strText.size());
  for (size_t i = 0; i < strText.size();) {
    const unsigned char c = static_cast<unsigned char>(strText[i]);
    if (c == '<') {
      size_t j = i + 1;
      while (j < strText.size() && (std::isalpha(static_cast<unsigned char>(strText[j])) || strText[j] == '/')) ++j;
      if (j < strText.size() && strText[j] == '>' && j > i + 1) {
        i = j + 1;
        continue;
      }
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    if (strText.compare(i, 3, "\xE3\x80\x80") == 0) {  // U+3000
      i += 3;
      continue;
    }
    if (strText.compare(i, 2, "\xC2\xA0") == 0) {
      i += 2;
      continue;
    }
    out.push_back(static_cast<char>(c));
    ++i;
  }
  return out;
}

// A short line that names the kind of thesis: "本科生毕业设计（论文）", "上海交通大学学位论文",
// "MASTER THESIS", "学位论文原创性声明". A sentence that mentions the thesis is longer than a title.
bool IsThesisTitleLine(const std::string& strText) {
  const std::string s = SeenText(strText);
  size_t nChars = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++nChars;
  if (nChars == 0 || nChars > 40) return false;
  for (const char* pszKind : {"毕业设计", "毕业论文", "学位论文"})
    if (s.find(pszKind) != std::string::npos) return true;
  std::string lower(s);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.find("thesis") != std::string::npos || lower.find("dissertation") != std::string::npos;
}

// Whether a paragraph before nFrontEnd, or a cell of a table placed there, is a thesis title line.
bool HasThesisCoverTitle(const CDocxParser& doc, int32_t nFrontEnd) {
  const size_t nEnd = std::min(doc.m_vecParagraph.size(), static_cast<size_t>(std::max(nFrontEnd, 0)));
  for (size_t i = 0; i < nEnd; ++i)
    if (IsThesisTitleLine(doc.m_vecParagraph[i].text)) return true;
  for (const TableInfo& t : doc.m_vecTable) {
    if (t.paraIndex < 0 || static_cast<size_t>(t.paraIndex) >= nEnd) continue;
    for (const TableRow& row : t.rows)
      for (const TableCell& cell : row)
        for (const ParaInfo& p : cell)
          if (IsThesisTitleLine(p.text)) return true;
  }
  return false;
}

}  // namespace

int CDocxParser::LocatePaperSections(const IPaperKeyLookup& keys, std::vector<PaperSectionMissing>* pMissing) {
  // Position of each searched section in m_vecParagraph; -1 when missing, not looked for or in a cell.
  int aPos[9];
  // Missing cover values wait until it is known whether the document has a cover at all.
  std::vector<PaperSectionMissing> vCoverMissing;
  int nCoverFound = 0;
  for (size_t k = 0; k < 9; ++k) {
    const PaperSectionKey& s = kPaperSearchedSections[k];
    aPos[k] = -1;
    KeyVal kv;
    std::string strShow;
    const int r = keys.FindFirstKeyValue(s.pszKey, &kv, &strShow);
    // A key the type's rules do not define is not a missing section: such rules cannot find it.
    if (r < 0) continue;
    const bool bCoverValue = IsCoverValueLevel(s.code);
    ParaLocation loc;
    if (r > 0 && LocatePara(static_cast<uint32_t>(kv.para_id), &loc) >= 0) {
      if (bCoverValue) ++nCoverFound;
      // A value in a table cell (a cover table) is found but marks nothing: the cell's index would
      // name an unrelated body paragraph.
      if (loc.tableIndex == -1 && loc.paraIndex >= 0 && static_cast<size_t>(loc.paraIndex) < m_vecParagraph.size()) {
        m_vecParagraph[static_cast<size_t>(loc.paraIndex)].level = s.code;
        aPos[k] = loc.paraIndex;
      }
      continue;
    }
    if (pMissing) {
      PaperSectionMissing m;
      m.code = s.code;
      m.strKey = s.pszKey;
      m.strShowName = strShow;
      (bCoverValue ? vCoverMissing : *pMissing).push_back(m);
    }
  }
  // Cover values are asked for only of a document with a cover: a line naming the kind of thesis before
  // the abstract (or among the first paragraphs when there is none), or two cover values found. A course
  // report checked as a thesis lacks its abstract and references, but a supervisor is no part of it,
  // even when its title page names the students.
  if (pMissing && !vCoverMissing.empty()) {
    int32_t nAbstract = -1;
    for (int k : {0, 2})
      if (aPos[k] >= 0 && (nAbstract < 0 || aPos[k] < nAbstract)) nAbstract = aPos[k];
    const int32_t nFrontEnd = nAbstract >= 0 ? nAbstract : kCoverFrontParagraphs;
    if (nCoverFound >= 2 || HasThesisCoverTitle(*this, nFrontEnd))
      pMissing->insert(pMissing->end(), vCoverMissing.begin(), vCoverMissing.end());
  }

  const int nAbstractCn = aPos[0], nAbstractEn = aPos[2], nReference = aPos[4];
  int nAbstractStart = -1;
  if (nAbstractCn >= 0) {
    MarkFrom(m_vecParagraph, nAbstractCn, LEVEL_ABSTRACT_TEXT_CN, nullptr, nullptr);
    nAbstractStart = nAbstractCn;
  }
  if (nAbstractEn >= 0) {
    MarkFrom(m_vecParagraph, nAbstractEn, LEVEL_ABSTRACT_TEXT_EN, nullptr, nullptr);
    if (nAbstractStart < 0 || nAbstractEn < nAbstractStart) nAbstractStart = nAbstractEn;
  }
  // Without a reference caption no paragraph is a reference entry.
  m_nRefTextFirst = m_nRefTextLast = -1;
  if (nReference >= 0) MarkFrom(m_vecParagraph, nReference, LEVEL_REFERENCE_TEXT, &m_nRefTextFirst, &m_nRefTextLast);

  // Headings before the abstract are title-page lines, not chapters.
  if (nAbstractStart >= 0) {
    std::vector<int32_t> vKept;
    vKept.reserve(DocStructs.size());
    size_t i = 0;
    for (; i < DocStructs.size() && DocStructs[i] < nAbstractStart; ++i) {
      const int32_t n = DocStructs[i];
      if (n >= 0 && static_cast<size_t>(n) < m_vecParagraph.size() && m_vecParagraph[n].level >= LEVEL_TITLE1 &&
          m_vecParagraph[n].level <= LEVEL_TITLE4) {
        m_vecParagraph[n].level = LEVEL_TEXT;
        continue;
      }
      vKept.push_back(n);
    }
    vKept.insert(vKept.end(), DocStructs.begin() + static_cast<std::ptrdiff_t>(i), DocStructs.end());
    DocStructs.swap(vKept);
  }
  return 1;
}
