#include "Checker/KeywordPass.h"

#include <cstring>

#include "Checker/ReportChecker.h"
#include "Checker/RuleCodes.h"
#include "Docx/DocxParser.h"
#include "Vexkel/Vexkel.h"

void KeywordHitsToRecords(const ParaInfo& para, const std::string& strParaText,
                          const std::vector<VexkelRuleHit>& vHits, std::vector<CheckRecord>& vOut) {
  for (const VexkelRuleHit& h : vHits) {
    if (h.nOffset < 0 || h.nLength <= 0 || static_cast<size_t>(h.nOffset + h.nLength) > para.text.size()) continue;
    CheckRecord rec;
    rec.paraId = para.paraId;
    rec.errorno = RuleCode::kKeywordCorrection;
    rec.field = FIELD_TEXT;
    rec.revisetype = REVISE_UPDATE;
    rec.text = strParaText;
    rec.OrgStr = para.text.substr(static_cast<size_t>(h.nOffset), static_cast<size_t>(h.nLength));
    rec.NewStr = h.strKeyword;
    rec.offset = h.nOffset;
    if (rec.OrgStr != rec.NewStr) vOut.push_back(rec);
  }
}

int CReportChecker::KeywordPass() {
  auto pass = [&](const std::vector<ParaInfo>& v) {
    for (const ParaInfo& p : v) ParseKeywordCheck(p);
  };
  pass(m_pDocx->m_vecHeader);
  pass(m_pDocx->m_vecFooter);
  pass(m_pDocx->m_vecParagraph);
  for (const TableInfo& t : m_pDocx->m_vecTable)
    for (const TableRow& r : t.rows)
      for (const TableCell& c : r) pass(c);
  return 1;
}

int CReportChecker::ParseKeywordCheck(const ParaInfo& para) {
  VexkelScanOutput out;
  if (para.text.empty() || !Vexkel_Scan(para.text.c_str(), 3, 0, out)) return -1;
  // A scan text that carries a correction list is read as such.
  if (out.strJson.find("(Check ") != std::string::npos) return AddKeywordFindings(para, out.strJson.c_str());
  // The scan's variant hits ("[形变]" or "[音变]" rules) are the corrections, placed by their
  // offsets in the paragraph.
  std::vector<CheckRecord> vRecords;
  KeywordHitsToRecords(para, m_pDocx->GetParaText(para.paraId), out.vRuleHits, vRecords);
  for (CheckRecord& rec : vRecords) m_pResults->AddCheck(rec);
  return 1;
}

int CReportChecker::AddKeywordFindings(const ParaInfo& para, const char* pszScan) {
  if (!pszScan) return -1;
  const char* pMarker = strstr(pszScan, "(Check ");
  if (!pMarker) return -1;
  const char* pClose = strchr(pMarker, ')');
  if (!pClose) return -2;
  const char* pDollar = strchr(pClose, '$');
  if (!pDollar) return -3;
  std::string strList(pClose + 1, pDollar);
  size_t nPosition = 0;
  size_t nItem = 0;
  while (nItem <= strList.size()) {
    size_t nSep = strList.find("##", nItem);
    std::string strItem = strList.substr(nItem, nSep == std::string::npos ? std::string::npos : nSep - nItem);
    size_t nArrow = strItem.find("-->");
    if (nArrow == std::string::npos) break;
    std::string strNew = strItem.substr(0, nArrow), strOld = strItem.substr(nArrow + 3);
    size_t nFound = para.text.find(strOld, nPosition);
    if (nFound != std::string::npos) nPosition = nFound;
    CheckRecord rec;
    rec.paraId = para.paraId;
    rec.errorno = RuleCode::kKeywordCorrection;
    rec.field = FIELD_TEXT;
    rec.revisetype = REVISE_UPDATE;
    rec.text = m_pDocx->GetParaText(para.paraId);
    rec.OrgStr = strOld;
    rec.NewStr = strNew;
    rec.offset = (int32_t)nPosition;
    m_pResults->AddCheck(rec);
    if (nSep == std::string::npos) break;
    nItem = nSep + 2;
  }
  return 1;
}
