// The first key values of a scan, as the paper sections read them.
#pragma once
#include <string>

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

}  // namespace zmt_test
