// Small document models built in memory for the layout checks: paragraphs by text and level, with
// the structure lists the classification would make.
#pragma once
#include <string>
#include <vector>

#include "Checker/CheckResults.h"
#include "Docx/DocxParser.h"

namespace format_test {

struct Line {
  std::string text;
  int level = 0;
  // Placeholders: -100 table, -200 figure, with the caption's position in the list (-1 none).
  int caption = -1;
};

// Fills the model: paraIds 100, 200, ...; headings (1-4) into DocStructs, 13 into ContentStructs,
// -512 into formular_index; -510 lines become the reference range.
inline void Build(CDocxParser& doc, const std::vector<Line>& lines) {
  doc.ClearModel();
  doc.m_nRefTextFirst = doc.m_nRefTextLast = -1;
  for (size_t i = 0; i < lines.size(); ++i) {
    ParaInfo p;
    p.paraId = (uint32_t)(100 * (i + 1));
    p.text = lines[i].text;
    p.level = lines[i].level;
    if (p.level == LEVEL_TABLE) {
      TableInfo t;
      t.paraIndex = (int)i;
      t.caption = lines[i].caption;
      p.paraId = (uint32_t)doc.m_vecTable.size();
      doc.m_vecTable.push_back(t);
    } else if (p.level == LEVEL_FIGURE) {
      FigureInfo f;
      f.paraIndex = (int)i;
      f.caption = lines[i].caption;
      f.paraId = (uint32_t)(100 * (i + 2));  // the image sits in the next paragraph
      f.figureID = "rId" + std::to_string(i);  // a picture (a text box has none)
      p.paraId = (uint32_t)doc.m_vecFigure.size();
      doc.m_vecFigure.push_back(f);
    } else {
      ParaLocation loc;
      loc.paraIndex = (int)i;
      doc.m_mapParaLocation[p.paraId] = loc;
    }
    if (p.level >= 1 && p.level <= 4) doc.DocStructs.push_back((int)i);
    if (p.level == LEVEL_CONTENT1) doc.ContentStructs.push_back((int)i);
    if (p.level == LEVEL_FORMULA_INDEX) doc.formular_index.push_back((int)i);
    if (p.level == LEVEL_REFERENCE_TEXT) {
      if (doc.m_nRefTextFirst < 0) doc.m_nRefTextFirst = (int)i;
      doc.m_nRefTextLast = (int)i;
    }
    doc.m_vecParagraph.push_back(p);
  }
}

inline std::vector<CheckRecord> WithCode(const CCheckResults& r, const std::string& code) {
  std::vector<CheckRecord> v;
  for (const CheckRecord& c : r.m_vecCheck)
    if (c.errorno == code) v.push_back(c);
  return v;
}

inline std::string Codes(const CCheckResults& r) {
  std::string s;
  for (const CheckRecord& c : r.m_vecCheck) s += c.errorno + "@" + std::to_string(c.paraId) + " ";
  return s;
}

}  // namespace format_test
