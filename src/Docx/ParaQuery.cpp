// Queries of the model by paraId: text, level, place, page, chapter; the classification.
#include <cstdio>

#include "Docx/DocxParser.h"
#include "Docx/Escape.h"
#include "foundation/LastError.h"

namespace {
// The paragraph behind a location, or null when the location points nowhere.
const ParaInfo* ParaAt(const CDocxParser& doc, const ParaLocation& loc) {
  // Table, row, column and paragraph indices are each range-checked before use, so a location that
  // no longer fits the model gives null instead of a read past the end.
  if (loc.paraIndex < 0) return nullptr;
  // A negative tableIndex means the body list, where paraIndex counts body paragraphs; otherwise
  // paraIndex counts paragraphs inside the one cell.
  if (loc.tableIndex < 0) {
    if ((size_t)loc.paraIndex >= doc.m_vecParagraph.size()) return nullptr;
    return &doc.m_vecParagraph[loc.paraIndex];
  }
  if ((size_t)loc.tableIndex >= doc.m_vecTable.size()) return nullptr;
  const TableInfo& table = doc.m_vecTable[loc.tableIndex];
  if (loc.row < 0 || (size_t)loc.row >= table.rows.size()) return nullptr;
  const TableRow& row = table.rows[loc.row];
  if (loc.col < 0 || (size_t)loc.col >= row.size()) return nullptr;
  const TableCell& cell = row[loc.col];
  if ((size_t)loc.paraIndex >= cell.size()) return nullptr;
  return &cell[loc.paraIndex];
}

// The pointer leads into the parser's own vectors, so it must be used before anything adds to or
// clears them.
const ParaInfo* FindPara(const CDocxParser& doc, uint32_t nParaId) {
  auto it = doc.m_mapParaLocation.find(nParaId);
  if (it == doc.m_mapParaLocation.end()) return nullptr;
  return ParaAt(doc, it->second);
}
}  // namespace

// A failed look-up returns the same message it stores as the last error, so the result alone does
// not prove that the paragraph exists. Id 0x1A gives "Cannot locate para index 0000001A".
std::string CDocxParser::GetParaText(uint32_t nParaId) {
  const ParaInfo* pPara = FindPara(*this, nParaId);
  if (pPara) return pPara->text;
  char szMsg[64];
  snprintf(szMsg, sizeof(szMsg), "Cannot locate para index %08X", nParaId);
  SetLastErrorText(szMsg);
  return szMsg;
}

int CDocxParser::GetParaLevel(uint32_t nParaId) {
  const ParaInfo* pPara = FindPara(*this, nParaId);
  return pPara ? pPara->level : LEVEL_UNKNOWN;
}

// Unlike FindPara, this does not check the stored location against the lists. For a paragraph in a
// table the returned number is its place within the cell, so callers need pLoc to tell it from a
// body index.
int CDocxParser::LocatePara(uint32_t nParaId, ParaLocation* pLoc) {
  auto it = m_mapParaLocation.find(nParaId);
  if (it == m_mapParaLocation.end()) return -1;
  if (pLoc) *pLoc = it->second;
  return it->second.paraIndex;
}

// Relies on pages_paraID being in ascending order, since the walk stops at the first greater id.
// With starts {1, 10, 25}, id 12 gives page 1 and id 30 gives page 2; an id before the first
// start, or an empty list, gives 0.
int CDocxParser::GetPageIndex(uint32_t nParaId) {
  int nPage = 0;
  for (size_t i = 0; i < pages_paraID.size(); ++i) {
    if (pages_paraID[i] > nParaId) break;
    nPage = (int)i;
  }
  return nPage;
}

// Counts the chapter starts at or before the id, so chapters number from 1 and 0 means text before
// the first one. With starts {5, 20}, id 4 gives 0, id 5 gives 1 and id 21 gives 2.
int CDocxParser::GetRangeIndex(uint32_t nParaId) {
  int nCount = 0;
  for (uint32_t nStart : m_vecChapterStart) {
    if (nStart > nParaId) break;
    ++nCount;
  }
  return nCount;
}

// The same walk as GetRangeIndex, returning the start itself; 0 stands for no chapter yet.
uint32_t CDocxParser::GetRangeStart(uint32_t nParaId) {
  uint32_t nLast = 0;
  for (uint32_t nStart : m_vecChapterStart) {
    if (nStart > nParaId) break;
    nLast = nStart;
  }
  return nLast;
}

void CDocxParser::GetClassification(const char*, std::string& strOrganization, std::string& strArea,
                                    std::string& strArgument) {
  strOrganization = organization.key_value;
  strArea = area.key_value;
  strArgument = argument.key_value;
}

// The reference is to m_sOutput, so its text lasts only until that member is written again.
const std::string& CDocxParser::GetClassificationJson() {
  m_sOutput = "{";
  m_sOutput += "\r\n  \"zmt_organization\": \"" + JsonEscape(organization.key_value) + "\",";
  m_sOutput += "\r\n  \"zmt_argument\": \"" + JsonEscape(argument.key_value) + "\",";
  m_sOutput += "\r\n  \"zmt_area\": \"" + JsonEscape(area.key_value) + "\"";
  m_sOutput += "\r\n}\r\n";
  return m_sOutput;
}

void CDocxParser::ClearClassification() {
  for (KeyVal* p : {&organization, &argument, &area}) *p = KeyVal();
}

// Replaces what vOut held. The order is body, headers, footers, then table cells row by row, so
// table text does not stand at its place in the document.
void CDocxParser::CollectAllParagraphs(std::vector<ParaInfo>& vOut) {
  vOut = m_vecParagraph;
  vOut.insert(vOut.end(), m_vecHeader.begin(), m_vecHeader.end());
  vOut.insert(vOut.end(), m_vecFooter.begin(), m_vecFooter.end());
  for (const TableInfo& table : m_vecTable)
    for (const TableRow& row : table.rows)
      for (const TableCell& cell : row) vOut.insert(vOut.end(), cell.begin(), cell.end());
}
