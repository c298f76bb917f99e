// The rule actions that read the text, the document and the table cursors.
#include <algorithm>
#include <cstring>

#include "CodeTrans/STLCodeTrans.h"
#include "Docx/DocxParser.h"
#include "ZMT/ZMTAgent.h"
#include "ZMT/ZMTRuleSet.h"
#include "foundation/CountryDetect.h"
#include "foundation/LastError.h"
#include "foundation/TextUtil.h"

namespace {

// Following paragraphs a between_extract rule reads when its terminator is not in its own one.
constexpr size_t kMaxBetweenParagraphs = 20;

int RangeItem(const CIntArray& pool, const IntRange& r, int k, int nDefault) {
  if (k < 0 || r.nStart + k >= r.nEnd) return nDefault;
  return pool.Get(r.nStart + k);
}

bool EndsSentence(const std::string& s) {
  if (s.empty()) return false;
  if (std::strchr(";:.)", s.back()) != nullptr) return true;
  if (s.size() < 4) return false;
  const std::string strTail = s.substr(s.size() - 3);
  return strTail == "。" || strTail == "！" || strTail == "）";
}

// Bytes of a separator at p (blank, tab, line end, ":", ideographic space, full-width colon), 0 none.
size_t SeparatorAt(const std::string& s, size_t p, bool bColons) {
  if (p >= s.size()) return 0;
  const char c = s[p];
  if (c == ' ' || c == '\t' || c == '\r' || c == '\n') return 1;
  if (bColons && c == ':') return 1;
  if (s.compare(p, 3, "　") == 0) return 3;
  if (bColons && s.compare(p, 3, "：") == 0) return 3;
  return 0;
}

// The earliest terminator in s from nFrom; the first in the list on a tie.
size_t NearestTerminator(const std::string& s, size_t nFrom, const std::vector<std::string>& vecTerms,
                         std::string& strFound) {
  size_t nBest = std::string::npos;
  for (const std::string& t : vecTerms) {
    if (t.empty()) continue;
    const size_t n = s.find(t, nFrom);
    if (n != std::string::npos && (nBest == std::string::npos || n < nBest)) {
      nBest = n;
      strFound = t;
    }
  }
  return nBest;
}

void AddValue(ZMTResult& R, const std::string& strValue, int32_t nParaId, int32_t nOffset) {
  // Value paraIds and offsets stay aligned with the values.
  R.vecValueParaId.resize(R.vecValue.size(), R.nParaId);
  R.vecValueOffset.resize(R.vecValue.size(), R.nOffset);
  R.vecValue.push_back(strValue);
  R.vecValueParaId.push_back(nParaId);
  R.vecValueOffset.push_back(nOffset);
}

std::string Unblanked(const std::string& s) {
  std::string strOut;
  RemoveBlanks(s.c_str(), strOut);
  return strOut;
}

}  // namespace

std::vector<const ParaInfo*> CZMTAgent::ActionParagraphs(int nParaId, int nLevel) const {
  std::vector<const ParaInfo*> out;
  if (m_pDocx == nullptr) return out;
  const std::vector<ParaInfo>* pList = nullptr;
  size_t nStart = 0;
  if (nLevel == -101) {
    if (m_nTable >= m_pDocx->m_vecTable.size()) return out;
    const TableInfo& t = m_pDocx->m_vecTable[m_nTable];
    if (m_nRow >= t.rows.size() || m_nCol >= t.rows[m_nRow].size()) return out;
    pList = &t.rows[m_nRow][m_nCol];
    nStart = m_nCellPara;
  } else {
    pList = nLevel == -300 ? &m_pDocx->m_vecHeader : nLevel == -400 ? &m_pDocx->m_vecFooter : &m_pDocx->m_vecParagraph;
    nStart = nLevel == -300 || nLevel == -400 ? 0 : m_nBodyPara;
  }
  // The paragraph is located by its paraId in its own container; the cursor only speeds it up.
  size_t nAt = pList->size();
  if (nStart < pList->size() && (*pList)[nStart].paraId == static_cast<uint32_t>(nParaId)) {
    nAt = nStart;
  } else {
    for (size_t i = 0; i < pList->size(); ++i)
      if ((*pList)[i].paraId == static_cast<uint32_t>(nParaId)) {
        nAt = i;
        break;
      }
  }
  for (size_t i = nAt; i < pList->size(); ++i) out.push_back(&(*pList)[i]);
  return out;
}

int CZMTAgent::ConvertAction(int nRule, int nParaId) {
  Json::Value debug;
  if (!CheckRuleBlock(nRule, debug)) return -1;
  ZMTResult info;
  FillRuleInfo(nRule, info);
  if (info.vecArgs.size() < 2) return -2;
  std::string strName, strShow, strValue;
  CZMTRuleSet::SplitWordSpec(info.vecArgs[0], strName, strShow, strValue);
  const int id = m_ruleSet.GetAttributeId(strName.c_str());
  m_vecKeyVal.emplace_back(id >= 0 ? id : -1, info.vecArgs[1], nParaId, 0, m_sCurText, info.strRuleNo);
  return 1;
}

int CZMTAgent::ParagraphExtract(ZMTResult& R, int nLevel) {
  Json::Value debug;
  if (!CheckRuleBlock(R.Knowledge_ID, debug)) return -1;
  std::string strJoined;
  const std::vector<const ParaInfo*> vecParas = ActionParagraphs(R.nParaId, nLevel);
  if (vecParas.empty()) {
    strJoined = m_sOrgText;  // no document (the in-memory scan): the text scanned
  } else {
    for (size_t i = 0; i < vecParas.size(); ++i) {
      if (i > 0) strJoined += "\r\n";
      strJoined += vecParas[i]->text;
      if (EndsSentence(vecParas[i]->text) || strJoined.size() > kMaxMatchedValueBytes) break;
    }
  }
  FillRuleInfo(R.Knowledge_ID, R);
  AddValue(R, strJoined, R.nParaId, 0);
  AddResult(R);
  return 1;
}

int CZMTAgent::SectionExtract(ZMTResult& R) {
  Json::Value debug;
  if (R.Knowledge_ID < 0 || !CheckRuleBlock(R.Knowledge_ID, debug)) return -1;
  const std::vector<const ParaInfo*> vecParas = ActionParagraphs(R.nParaId, 0);
  std::string strValue;
  int32_t nHeadId = R.nParaId;
  if (vecParas.empty()) {
    strValue = m_sOrgText;
  } else {
    const ParaInfo& head = *vecParas[0];
    nHeadId = static_cast<int32_t>(head.paraId);
    strValue = head.text;
    if (m_ruleSet.GetKnowledge(R.Knowledge_ID).nAction == ZMT_ACTION_SECTIONEXTRACT) {
      for (size_t i = 1; i < vecParas.size(); ++i) {
        const int32_t lv = vecParas[i]->level;
        if (lv != 0 && !(lv > head.level)) break;
        strValue += "\r\n" + vecParas[i]->text;
      }
    }
  }
  FillRuleInfo(R.Knowledge_ID, R);
  AddValue(R, strValue, nHeadId, 0);
  AddResult(R);
  return 1;
}

int CZMTAgent::UnitExtract(const std::string& strText, ZMTResult& R, size_t nToken, int nOffset) {
  if (R.Knowledge_ID < 0 || nToken >= m_vecToken.size() || nOffset < 0) return -1;
  FillRuleInfo(R.Knowledge_ID, R);
  const Knowledge& K = m_ruleSet.GetKnowledge(R.Knowledge_ID);
  const std::string& strWord = m_vecToken[nToken].word;
  if (!K.vecGrids.empty() && K.vecGrids[0].vecBlocks.size() == 1 && K.vecGrids[0].nSFlag)
    AddValue(R, strWord, R.nParaId, nOffset + R.nOffset);
  const size_t nFound = strWord.empty() ? std::string::npos : strText.find(strWord, static_cast<size_t>(nOffset));
  if (nFound == std::string::npos) return -1;
  size_t p = nFound + strWord.size();
  size_t nPassed = 0;
  for (size_t n; (n = SeparatorAt(strText, p, true)) > 0; p += n) ++nPassed;
  if (nPassed == 0) return -1;
  for (size_t g = 1; g < K.vecGrids.size() && p < strText.size(); ++g) {
    const size_t nStart = p;
    while (p < strText.size() && SeparatorAt(strText, p, false) == 0) ++p;
    AddValue(R, strText.substr(nStart, p - nStart), R.nParaId, R.nOffset + static_cast<int32_t>(nStart));
    for (size_t n; (n = SeparatorAt(strText, p, false)) > 0;) p += n;
  }
  AddResult(R);
  return 1;
}

int CZMTAgent::BetweenExtract(const std::string& strText, ZMTResult& R, size_t nToken, int nLevel, int nOffset) {
  if (R.Knowledge_ID < 0 || nToken >= m_vecToken.size() || nOffset < 0) return -1;
  const Knowledge& K = m_ruleSet.GetKnowledge(R.Knowledge_ID);
  if (K.vecGrids.size() != 3) return -1;
  FillRuleInfo(R.Knowledge_ID, R);
  const std::string& strAnchor = m_vecToken[nToken].word;
  if (K.vecGrids[0].vecBlocks.size() == 1 && K.vecGrids[0].nSFlag)
    AddValue(R, strAnchor, R.nParaId, nOffset + R.nOffset);
  std::vector<std::string> vecTerms;
  const Grid& G2 = K.vecGrids[2];
  if (G2.vecBlocks.size() == 1) m_ruleSet.BlockWords(G2.vecBlocks[0], vecTerms);
  if (vecTerms.empty()) return -1;
  const size_t nFound = strAnchor.empty() ? std::string::npos : strText.find(strAnchor, static_cast<size_t>(nOffset));
  if (nFound == std::string::npos) return -1;
  const size_t nStart = nFound + strAnchor.size();
  std::string strTerm;
  size_t nTermPos = std::string::npos;
  std::string strValue;
  const size_t nEnd = NearestTerminator(strText, nStart, vecTerms, strTerm);
  if (nEnd != std::string::npos) {
    strValue = strText.substr(nStart, nEnd - nStart);
    nTermPos = nEnd - nStart;
  } else if (K.nFieldType == ZMT_FIELD_TEXT) {
    // Bounded: without a terminator the walk would run to the end of the document.
    strValue = strText.substr(nStart);
    const std::vector<const ParaInfo*> vecParas = ActionParagraphs(R.nParaId, nLevel);
    for (size_t i = 1; i < vecParas.size() && i <= kMaxBetweenParagraphs; ++i) {
      const std::string& t = vecParas[i]->text;
      const size_t n = NearestTerminator(t, 0, vecTerms, strTerm);
      if (n != std::string::npos) {
        strValue += t.substr(0, n);
        nTermPos = n;
        break;
      }
      strValue += t;
    }
    if (nTermPos == std::string::npos && vecParas.size() > kMaxBetweenParagraphs + 1 && m_bDebug)
      AddMessage(m_jsonDebug["between_extract"], "no terminator within " + std::to_string(kMaxBetweenParagraphs) +
                                                      " following paragraphs");
  }
  if (nTermPos == std::string::npos) return -1;
  if (strValue.size() > kMaxMatchedValueBytes) strValue = CutUtf8(strValue, kMaxMatchedValueBytes);
  AddValue(R, strValue, R.nParaId, R.nOffset + static_cast<int32_t>(nStart));
  if (G2.nSFlag) AddValue(R, strTerm, R.nParaId, static_cast<int32_t>(nTermPos));
  AddResult(R);
  return 1;
}

int CZMTAgent::IsOrganizationName(const std::string& strName) {
  if (strName.empty()) return 0;
  const std::string strSeg = SegmentTagged(strName);
  size_t i = 0;
  while (i < strSeg.size()) {
    size_t j = strSeg.find(' ', i);
    if (j == std::string::npos) j = strSeg.size();
    const std::string strPiece = strSeg.substr(i, j - i);
    const size_t nSlash = strPiece.rfind('/');
    if (nSlash != std::string::npos && nSlash >= 4 && strPiece.size() >= nSlash + 3 &&
        (strPiece[nSlash + 1] == 'n' || strPiece[nSlash + 1] == 'N') &&
        (strPiece[nSlash + 2] == 't' || strPiece[nSlash + 2] == 'T'))
      return 29;
    i = j + 1;
  }
  return 0;
}

int CZMTAgent::EmailExtract(const std::string& strText, ZMTResult& R, int nOffset) {
  if (R.Knowledge_ID < 0) return -1;
  FillRuleInfo(R.Knowledge_ID, R);
  std::string strAnsi;
  Utf8ToAnsi(strText.c_str(), strAnsi);
  ReplaceAll(strAnsi, "&lt;", "<");
  ReplaceAll(strAnsi, "&gt;", ">");
  std::vector<MailAddress> vecAddr;
  ParseMailAddresses(strAnsi.c_str(), vecAddr);
  const int32_t nDefault = nOffset + R.nOffset;
  size_t nFrom = 0;  // values are searched in the text after the previous address
  int nCount = 0;
  for (const MailAddress& a : vecAddr) {
    std::string strName, strLatin, strUser, strDomain;
    AnsiToUtf8(a.strName.c_str(), strName);
    AnsiToUtf8(a.strLatinName.c_str(), strLatin);
    AnsiToUtf8(a.strUser.c_str(), strUser);
    AnsiToUtf8(a.strDomain.c_str(), strDomain);
    const bool bOrganization = IsOrganizationName(strName) == 29;
    const std::string strAddress = strUser + "@" + strDomain;
    size_t nNext = nFrom;
    auto add = [&](const std::string& v) {
      const size_t n = v.empty() ? std::string::npos : strText.find(v, nFrom);
      AddValue(R, v, R.nParaId, n == std::string::npos ? nDefault : R.nOffset + static_cast<int32_t>(n));
      if (v == strAddress && n != std::string::npos) nNext = n + v.size();
    };
    add(bOrganization ? std::string() : strName);
    add(strLatin);
    add(strAddress);
    add(strUser);
    add(strDomain);
    add(a.strRole);
    if (bOrganization) R.vecValue.push_back(strName);
    // Names are learned for this agent only: a check must not change what later checks see.
    if (strName.size() >= 4 && strName.size() <= 17) m_vecLearnedWord.push_back(strName + (bOrganization ? " nt" : " nr"));
    AddResult(R);
    R.vecValue.clear();
    R.vecValueParaId.clear();
    R.vecValueOffset.clear();
    nFrom = nNext;
    ++nCount;
  }
  return nCount;
}

int CZMTAgent::CountryExtract(const std::string& strText, ZMTResult& R, int nOffset) {
  if (!m_ruleSet.IsCountryDetect()) {
    ReportError("ZMT-Configure.json must set CountryDetect on before execute country_extract ");
    return -1;
  }
  if (R.Knowledge_ID < 0) return -1;
  FillRuleInfo(R.Knowledge_ID, R);
  std::string strAnsi;
  Utf8ToAnsi(strText.c_str(), strAnsi);
  std::vector<std::string> vecL1, vecL2;
  CountryDetect_Extract(strAnsi.c_str(), vecL1, vecL2);
  std::string s1, s2;
  if (!vecL1.empty()) AnsiToUtf8(vecL1[0].c_str(), s1);
  if (!vecL2.empty()) AnsiToUtf8(vecL2[0].c_str(), s2);
  AddValue(R, s1, R.nParaId, nOffset);
  AddValue(R, s2, R.nParaId, nOffset);
  AddValue(R, strText, R.nParaId, nOffset);
  AddResult(R);
  return 1;
}

// ---- table rules ----

std::string CZMTAgent::GetTableCellText(size_t nTable, size_t nRow, size_t nCol) const {
  std::string s;
  if (m_pDocx == nullptr || nTable >= m_pDocx->m_vecTable.size()) return s;
  const TableInfo& t = m_pDocx->m_vecTable[nTable];
  if (nRow >= t.rows.size() || nCol >= t.rows[nRow].size()) return s;
  for (const ParaInfo& p : t.rows[nRow][nCol]) s += p.text;
  return s;
}

int CZMTAgent::CollectHeaderTexts(bool bRowWise, size_t k, std::vector<std::string>& vecOut) const {
  vecOut.clear();
  if (m_pDocx == nullptr || m_nTable >= m_pDocx->m_vecTable.size()) return -1;
  const TableInfo& t = m_pDocx->m_vecTable[m_nTable];
  if (bRowWise) {
    if (k < t.rows.size())
      for (size_t c = 0; c < t.rows[k].size(); ++c) vecOut.push_back(Unblanked(GetTableCellText(m_nTable, k, c)));
  } else {
    for (size_t r = 0; r < t.rows.size(); ++r) vecOut.push_back(Unblanked(GetTableCellText(m_nTable, r, k)));
  }
  return 1;
}

void CZMTAgent::MergeHeaderTexts(std::vector<std::string>& H, const std::vector<std::string>& N) {
  if (H.empty()) return;
  size_t a = 0, i = 0;
  while (a < H.size() && i < N.size()) {
    size_t nStep = 1;
    const std::string& e = N[i++];
    if (!e.empty() && e != H[a]) {
      // A header split into sub-headers on the next line is replaced by them.
      H[a] = e;
      size_t nAt = a;
      while (i < N.size() && !N[i].empty()) {
        H.insert(H.begin() + static_cast<long>(++nAt), N[i++]);
        ++nStep;
      }
    }
    a += nStep;
  }
}

int CZMTAgent::MatchSingleRowTable(ZMTResult& R) {
  if (R.Knowledge_ID < 0 || m_pDocx == nullptr || m_nTable >= m_pDocx->m_vecTable.size()) return -1;
  FillRuleInfo(R.Knowledge_ID, R);
  const Knowledge& K = m_ruleSet.GetKnowledge(R.Knowledge_ID);
  const TableInfo& t = m_pDocx->m_vecTable[m_nTable];
  for (size_t g = 0; g < K.vecGrids.size(); ++g) {
    if (K.vecGrids[g].nSFlag) {
      std::string strText;
      int32_t nId = -1;
      if (m_nRow < t.rows.size() && m_nCol < t.rows[m_nRow].size() && !t.rows[m_nRow][m_nCol].empty()) {
        strText = GetTableCellText(m_nTable, m_nRow, m_nCol);
        nId = static_cast<int32_t>(t.rows[m_nRow][m_nCol][0].paraId);
      }
      const CRulePattern* pPattern =
          m_ruleSet.GetArgumentPattern(R.Knowledge_ID, static_cast<int>(R.vecValue.size()));
      if (pPattern != nullptr && pPattern->MatchWhole(strText) != 1) return -1;
      AddValue(R, strText, nId, 0);
    }
    int c = RangeItem(m_ruleSet.GetPool(), K.gridGaps, static_cast<int>(g), 1);
    if (c <= 0) c = 1;
    if (m_nRow >= t.rows.size() || m_nCol + static_cast<uint64_t>(c) >= t.rows[m_nRow].size()) break;
    m_nCol += static_cast<uint64_t>(c);
  }
  if (!R.vecValue.empty()) AddResult(R);
  return static_cast<int>(m_nCol);
}

namespace {
// "表1 名称", "Table 1 Name": the number and the name after the label.
void SplitCaption(const std::string& strCaption, std::string& strNo, std::string& strName) {
  std::string s = strCaption;
  size_t p = 0;
  while (p < s.size() && (s[p] == ' ' || s[p] == '\t')) ++p;
  size_t nLabel = 0;
  if (s.compare(p, 3, "表") == 0) {
    nLabel = 3;
  } else if (s.size() >= p + 5) {
    std::string w = s.substr(p, 5);
    for (char& c : w) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (w == "table") nLabel = 5;
  }
  size_t q = p + nLabel;
  while (nLabel == 5 && q < s.size() && (s[q] == ' ' || s[q] == '\t')) ++q;
  const size_t nBlank = s.find_first_of(" \t", q);
  if (nBlank == std::string::npos) {
    strNo.clear();
    strName = strCaption;
    return;
  }
  strNo = s.substr(q, nBlank - q);
  size_t r = nBlank;
  while (r < s.size() && (s[r] == ' ' || s[r] == '\t')) ++r;
  strName = s.substr(r);
}
}  // namespace

int CZMTAgent::MatchRowColHeadTable(const Knowledge& rule) {
  if (m_pDocx == nullptr || m_nTable >= m_pDocx->m_vecTable.size()) return -1;
  ArgumentRecord tmpl;
  if (rule.argumentIds.nEnd > rule.argumentIds.nStart)
    tmpl.file_name = m_ruleSet.GetWordText(m_ruleSet.GetPool().Get(rule.argumentIds.nStart), true);
  const TableInfo& t = m_pDocx->m_vecTable[m_nTable];
  if (t.caption >= 0 && static_cast<size_t>(t.caption) < m_pDocx->m_vecParagraph.size())
    SplitCaption(m_pDocx->m_vecParagraph[static_cast<size_t>(t.caption)].text, tmpl.section_no, tmpl.section_name);
  for (size_t r = 1; r < t.rows.size(); ++r)
    for (size_t c = 1; c < t.rows[r].size(); ++c) {
      ArgumentRecord a = tmpl;
      a.row_name = Unblanked(GetTableCellText(m_nTable, r, 0));
      a.col_name = Unblanked(GetTableCellText(m_nTable, 0, c));
      a.value = Unblanked(GetTableCellText(m_nTable, r, c));
      m_vecArgument.push_back(std::move(a));
    }
  ++m_nTable;
  return static_cast<int>(m_nTable);
}

int CZMTAgent::MatchHeaderTable(ZMTResult& R) {
  if (R.Knowledge_ID < 0 || m_pDocx == nullptr || m_nTable >= m_pDocx->m_vecTable.size()) return -1;
  const int nRule = R.Knowledge_ID;
  const Knowledge& K = m_ruleSet.GetKnowledge(nRule);
  const bool bRowWise = K.nFieldType != ZMT_FIELD_COLHEAD;  // headers along the first row: records by row
  const size_t nTable = m_nTable;
  const TableInfo& t = m_pDocx->m_vecTable[nTable];
  std::vector<std::string> H, N;
  CollectHeaderTexts(bRowWise, 0, H);
  size_t k = 1;
  for (; k < t.rows.size(); ++k) {
    CollectHeaderTexts(bRowWise, k, N);
    if (N.size() <= H.size()) break;
    MergeHeaderTexts(H, N);
  }
  std::vector<CellGridAssignment> vecAssign;
  const int h = MatchCellGrid(nRule, H, vecAssign);
  const int nArgs = K.argumentIds.nEnd - K.argumentIds.nStart;
  if (h < 2 || h < (nArgs + 1) / 2) {
    ++m_nCol;
    return static_cast<int>(m_nCol);
  }
  FillRuleInfo(nRule, R);
  struct Slot {
    std::string strText;
    int32_t nParaId = 0;
  };
  const size_t nRecords = bRowWise ? t.rows.size() : (m_nRow < t.rows.size() ? t.rows[m_nRow].size() : 0);
  for (size_t g = k; g < nRecords; ++g) {
    std::vector<Slot> slots(static_cast<size_t>(std::max(nArgs, 0)));
    for (size_t j = 0; j < H.size() && j < vecAssign.size(); ++j) {
      const size_t r = bRowWise ? g : j, c = bRowWise ? j : g;
      if (r >= t.rows.size() || c >= t.rows[r].size()) continue;
      const std::string strCell = Unblanked(GetTableCellText(nTable, r, c));
      const int32_t nId = t.rows[r][c].empty() ? 0 : static_cast<int32_t>(t.rows[r][c][0].paraId);
      ScanText(strCell, nId, 0, -1, -1, 0);
      const int x = vecAssign[j].nGrid;
      if (x >= 0 && x < nArgs) slots[static_cast<size_t>(x)] = Slot{strCell, nId};
    }
    const size_t nBefore = R.vecValue.size();
    for (int x = 0; x < nArgs; ++x) {
      const CRulePattern* pPattern = m_ruleSet.GetArgumentPattern(nRule, x);
      if (pPattern != nullptr && pPattern->MatchWhole(slots[static_cast<size_t>(x)].strText) != 1) {
        R.vecValue.resize(nBefore);
        R.vecValueParaId.resize(std::min(R.vecValueParaId.size(), nBefore));
        R.vecValueOffset.resize(std::min(R.vecValueOffset.size(), nBefore));
        break;
      }
      AddValue(R, slots[static_cast<size_t>(x)].strText, slots[static_cast<size_t>(x)].nParaId, 0);
    }
  }
  if (!R.vecValue.empty()) {
    // The finding's sentence is empty; the cell scan's text comes back afterwards.
    std::string strCur, strOrg;
    strCur.swap(m_sCurText);
    strOrg.swap(m_sOrgText);
    AddResult(R);
    m_sCurText.swap(strCur);
    m_sOrgText.swap(strOrg);
  }
  // The table is consumed whether or not a record passed: the other cells would only repeat the work.
  m_nTable = nTable + 1;
  m_nRow = 0;
  m_nCol = 0;
  return static_cast<int>(m_nTable);
}
