// The document scan of the rule agent and the scan of rules over other rules' values.
#include <cstdio>
#include <string>
#include <vector>

#include "Docx/DocxParser.h"
#include "ZMT/ZMTAgent.h"
#include "ZMT/ZMTRuleSet.h"
#include "foundation/FileBounds.h"
#include "foundation/LastError.h"

namespace {

std::string Progress(const char* pszFormat, size_t nPos, size_t nCount) {
  char sz[64];
  std::snprintf(sz, sizeof sz, pszFormat, nPos, nCount);
  return sz;
}

// A text imported from memory has no folder of its own: its outputs would pile up in the engine folder.
bool IsMemoryDocument(const CDocxParser& doc) {
  return doc.m_strInputPath.empty() && doc.format.empty() && doc.docxFile.compare(0, 10, "lumarikMem") == 0;
}

}  // namespace

int CZMTAgent::ScanDoc(CDocxParser* pDocx, int nOutputFormat, bool bDebug) {
  LUMARIK_TRACE("Entering CZMTAgent::ScanDoc");
  m_bDebug = bDebug;
  m_vecKeyVal.clear();
  m_vecEntity.clear();
  m_vecTable.clear();
  m_vecTuple.clear();
  m_vecZMTResult.clear();
  m_mapKeyIndex.clear();
  m_pDocx = pDocx;
  m_nTable = m_nRow = m_nCol = 0;
  if (pDocx == nullptr) {
    LUMARIK_TRACE("Leaving CZMTAgent::ScanDoc");
    return 0;
  }
  CDocxParser& doc = *pDocx;

  // Headers and footers keep their own levels: header rules read only headers, footer rules only footers.
  for (int k = 0; k < 2; ++k) {
    const std::vector<ParaInfo>& list = k == 0 ? doc.m_vecHeader : doc.m_vecFooter;
    const int nLevel = k == 0 ? LEVEL_HEADER : LEVEL_FOOTER;
    for (size_t i = 0; i < list.size(); ++i) {
      ProgressLine(Progress("%zd/%zd", i + 1, list.size()));
      const ParaInfo para = list[i];
      ScanText(para.text, static_cast<int>(para.paraId), nLevel, -1, -1, 0);
    }
  }

  for (m_nBodyPara = 0; m_nBodyPara < doc.m_vecParagraph.size(); ++m_nBodyPara) {
    ProgressLine(Progress("%zd/%zd", static_cast<size_t>(m_nBodyPara) + 1, doc.m_vecParagraph.size()));
    const ParaInfo para = doc.m_vecParagraph[m_nBodyPara];
    if (para.level == LEVEL_FIGURE || para.level == LEVEL_TABLE) continue;
    // A caption meets the table rules only in the table pass, where m_nTable names its own table.
    const int nLevel = para.level == LEVEL_TABLE_CAPTION ? LEVEL_TEXT : para.level;
    ScanText(para.text, static_cast<int>(para.paraId), nLevel, -1, -1, 0);
  }

  // Every bound is read again after each scan: the table rules move the cursors.
  auto tableCount = [&]() -> uint64_t { return doc.m_vecTable.size(); };
  auto rowCount = [&]() -> uint64_t { return m_nTable < tableCount() ? doc.m_vecTable[m_nTable].rows.size() : 0; };
  auto cellCount = [&]() -> uint64_t {
    return m_nRow < rowCount() ? doc.m_vecTable[m_nTable].rows[m_nRow].size() : 0;
  };
  for (m_nTable = 0; m_nTable < tableCount();) {
    const uint64_t nTable = m_nTable;
    ProgressLine(Progress("Table %zd/%zd", static_cast<size_t>(m_nTable) + 1, static_cast<size_t>(tableCount())));
    m_nRow = 0;
    const int32_t nCaption = doc.m_vecTable[m_nTable].caption;
    if (nCaption >= 0 && static_cast<size_t>(nCaption) < doc.m_vecParagraph.size()) {
      const ParaInfo para = doc.m_vecParagraph[static_cast<size_t>(nCaption)];
      // The body pass proofread the caption already.
      ProofContext* pProof = m_pProofContext;
      m_pProofContext = nullptr;
      ScanText(para.text, static_cast<int>(para.paraId), LEVEL_TABLE_CAPTION, -1, -1, 0);
      m_pProofContext = pProof;
    }
    while (m_nTable == nTable && m_nRow < rowCount()) {
      const uint64_t nRow = m_nRow;
      m_nCol = 0;
      while (m_nTable == nTable && m_nRow == nRow && m_nCol < cellCount()) {
        const uint64_t nCol = m_nCol;
        for (m_nCellPara = 0; m_nTable == nTable && m_nRow == nRow && m_nCol == nCol && m_nCol < cellCount() &&
                              m_nCellPara < doc.m_vecTable[m_nTable].rows[m_nRow][m_nCol].size();
             ++m_nCellPara) {
          const ParaInfo para = doc.m_vecTable[m_nTable].rows[m_nRow][m_nCol][m_nCellPara];
          ScanText(para.text, static_cast<int>(para.paraId), LEVEL_TABLE_COL, -1, -1, 0);
        }
        // A rule that moved the column forward is followed; one that moved it back cannot loop the scan.
        if (m_nCol <= nCol) m_nCol = nCol + 1;
      }
      if (m_nTable != nTable) break;
      if (m_nRow <= nRow) m_nRow = nRow + 1;
    }
    // A rule that consumed the table moved m_nTable on: the scan resumes with that table, its caption
    // included; never backwards.
    if (m_nTable <= nTable) m_nTable = nTable + 1;
  }

  const std::string strStem =
      IsMemoryDocument(doc) ? std::string() : NormalizePathLexically(doc.docxPath + "/../" + doc.docxFile);
  LUMARIK_TRACE("Output stem " + strStem);
  ScanRules();
  SortKeyValues();
  BuildKeyIndex();
  GenerateTuple();
  OutputKnowledge(strStem, nOutputFormat);

  if (m_bDebug) {
    Json::StreamWriterBuilder builder;
    m_sDebugText = Json::writeString(builder, m_jsonDebug);
    // Beside the document, named after it: one engine-wide file would be shared by every handle.
    const std::string strPath = IsMemoryDocument(doc) ? std::string() : doc.OutputPath("_Match_Debug.txt");
    if (!strPath.empty()) {
      lumarik_file::CReplaceFile file(strPath);
      const bool bWritten = file.Get() != nullptr && lumarik_file::WriteTextMode(file.Get(), m_sDebugText + "\n");
      file.Commit(bWritten);  // a debug file that cannot be written changes nothing
    }
  }
  LUMARIK_TRACE("Leaving CZMTAgent::ScanDoc");
  return 0;
}

void CZMTAgent::ScanRules() {
  LUMARIK_TRACE("Entering CZMTAgent::ScanRules");
  // A key value is a piece of a text proofread already.
  ProofContext* pProof = m_pProofContext;
  m_pProofContext = nullptr;
  const int nRules = m_ruleSet.GetRuleCount();
  for (int i = 0; i < nRules; ++i) {
    const Knowledge& rule = m_ruleSet.GetKnowledge(i);
    if (rule.nFieldType > ZMT_FIELD_TITLE3) {
      if (m_mapKeyIndex.empty()) BuildKeyIndex();
      const auto it = m_mapKeyIndex.find(rule.nFieldType - ZMT_FIELD_COUNT);
      if (it == m_mapKeyIndex.end()) continue;
      // A copy: the scans add values, and a look-up may rebuild the index.
      const std::vector<KeyVal> values = it->second;
      for (const KeyVal& kv : values) ScanText(kv.key_value, kv.para_id, LEVEL_TEXT, rule.nFieldType, i, kv.offset);
    } else if (rule.nAction == ZMT_ACTION_GENERATE_SINGLEKEY) {
      GenerateSingleKey(i);
    }
  }
  m_pProofContext = pProof;
  LUMARIK_TRACE("Leaving CZMTAgent::ScanRules");
}
