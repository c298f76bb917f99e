// A document scanned with the rules of one set, and the first key values of the scan as the paper
// sections read them.
#pragma once
#include <string>

#include "Docx/DocxParser.h"
#include "Docx/PaperSections.h"
#include "ZMT/ZMTAgent.h"
#include "ZMT/ZMTRuleSet.h"

namespace zmt_test {

class AgentKeys : public IPaperKeyLookup {
 public:
  AgentKeys(const CZMTRuleSet& set, const CZMTAgent& agent) : m_set(set), m_agent(agent) {}
  int FindFirstKeyValue(const std::string& strKey, KeyVal* pValue, std::string* pShowName) const override {
    const int nId = m_set.GetAttributeId(strKey.c_str());
    if (nId < 0) return -1;
    std::string strName;
    m_set.GetAttribute(nId, strName, *pShowName);
    for (const KeyVal& kv : m_agent.KeyValues()) {  // sorted: the first is the document's first
      if (kv.id != nId) continue;
      *pValue = kv;
      return 1;
    }
    return 0;
  }

 private:
  const CZMTRuleSet& m_set;
  const CZMTAgent& m_agent;
};

// Every paragraph and table cell of the document, then the values sorted as a check sorts them.
inline void ScanDocument(const CDocxParser& doc, CZMTAgent& agent) {
  for (const ParaInfo& p : doc.m_vecParagraph)
    if (p.level != LEVEL_TABLE && p.level != LEVEL_FIGURE)
      agent.ScanText(p.text, static_cast<int>(p.paraId), p.level, -1, -1, 0);
  for (const TableInfo& t : doc.m_vecTable)
    for (const TableRow& row : t.rows)
      for (const TableCell& cell : row)
        for (const ParaInfo& p : cell) agent.ScanText(p.text, static_cast<int>(p.paraId), p.level, -1, -1, 0);
  agent.SortKeyValues();
}

}  // namespace zmt_test
