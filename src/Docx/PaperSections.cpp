// Paper sections of theses: the key values of the knowledge rules mark the section captions and cover
// values in the body, and the texts after the abstract and reference captions.
#include "Docx/PaperSections.h"

#include <algorithm>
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

}  // namespace

int CDocxParser::LocatePaperSections(const IPaperKeyLookup& keys, std::vector<PaperSectionMissing>* pMissing) {
  // Position of each searched section in m_vecParagraph; -1 when missing, not looked for or in a cell.
  int aPos[9];
  for (size_t k = 0; k < 9; ++k) {
    const PaperSectionKey& s = kPaperSearchedSections[k];
    aPos[k] = -1;
    KeyVal kv;
    std::string strShow;
    const int r = keys.FindFirstKeyValue(s.pszKey, &kv, &strShow);
    // A key the type's rules do not define is not a missing section: such rules cannot find it.
    if (r < 0) continue;
    ParaLocation loc;
    if (r > 0 && LocatePara(static_cast<uint32_t>(kv.para_id), &loc) >= 0) {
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
      pMissing->push_back(m);
    }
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
