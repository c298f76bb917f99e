#include "ZMT/AuditAgent.h"

#include <cctype>

#include "Docx/DocxParser.h"
#include "Docx/PaperSections.h"
#include "Segment/SegEngine.h"
#include "ZMT/ProofRules.h"
#include "ZMT/ReportProcessor.h"
#include "ZMT/ZMTAgent.h"
#include "ZMT/ZMTRuleSet.h"
#include "foundation/LastError.h"

namespace {

// The codes of the rule step's findings.
constexpr char kInsertCode[] = "1.5.4";
constexpr char kUpdateCode[] = "1.5.1";
constexpr char kDeleteCode[] = "1.5.3";
constexpr char kMissingSection[] = "12.1";

// The first value of a key; -1 when the rule set does not define the key, 0 when it found none. The show
// name is the key's when the rule set gives none.
int FirstKeyValue(CZMTAgent& agent, const CZMTRuleSet& ruleSet, const std::string& strKey, KeyVal* pValue,
                  std::string* pShowName) {
  const int nId = ruleSet.GetAttributeId(strKey.c_str());
  if (nId < 0) return -1;
  if (pShowName != nullptr) {
    std::string strName;
    ruleSet.GetAttribute(nId, strName, *pShowName);
    if (pShowName->empty()) *pShowName = strKey;
  }
  if (agent.KeyIndex().empty()) agent.BuildKeyIndex();
  const auto it = agent.KeyIndex().find(nId);
  if (it == agent.KeyIndex().end() || it->second.empty()) return 0;
  if (pValue != nullptr) *pValue = it->second.front();
  return 1;
}

class CAgentKeyLookup : public IPaperKeyLookup {
 public:
  CAgentKeyLookup(CZMTAgent& agent, const CZMTRuleSet& ruleSet) : m_agent(agent), m_ruleSet(ruleSet) {}
  int FindFirstKeyValue(const std::string& strKey, KeyVal* pValue, std::string* pShowName) const override {
    return FirstKeyValue(m_agent, m_ruleSet, strKey, pValue, pShowName);
  }

 private:
  CZMTAgent& m_agent;
  const CZMTRuleSet& m_ruleSet;
};

}  // namespace

void UseEngineDictionaries(ProofContext& ctx) {
  const SegModels* pModels = g_seg.pModels.get();
  ctx.pCoreDict = pModels ? pModels->pCoreDict.get() : nullptr;
  ctx.pWordPairs = pModels ? pModels->pBigram.get() : nullptr;
}

CAuditAgent::CAuditAgent(CReportProcessor* pProcessor) : m_pProcessor(pProcessor) {
  if (pProcessor != nullptr) m_pAgent.reset(new CZMTAgent(pProcessor->RuleSet()));
}

CAuditAgent::~CAuditAgent() = default;

void CAuditAgent::SetProofContext(ProofContext* pContext) {
  if (m_pAgent) m_pAgent->SetProofContext(pContext);
}

int CAuditAgent::ScanDoc(CDocxParser& doc, int nOutputFormat) {
  if (!m_pAgent) return 0;
  m_pAgent->ScanDoc(&doc, nOutputFormat, false);
  return 1;
}

std::string CAuditAgent::GetResultJson() { return m_pAgent ? m_pAgent->GetResultJson() : std::string(); }

void CAuditAgent::GetTiaowenValues(std::vector<KeyVal>& vecOut) {
  vecOut.clear();
  if (!m_pAgent) return;
  const int nId = m_pProcessor->RuleSet().GetAttributeId("safety_tiaowen");
  if (nId < 0) return;
  if (m_pAgent->KeyIndex().empty()) m_pAgent->BuildKeyIndex();
  const auto it = m_pAgent->KeyIndex().find(nId);
  if (it != m_pAgent->KeyIndex().end()) vecOut = it->second;
}

int CAuditAgent::Check(CDocxParser& doc, std::vector<AuditRecord>& vecOut, int nOutputFormat,
                       const std::string& strOrganization, bool bDebug) {
  LUMARIK_TRACE("Entering CAuditAgent::Check");
  if (!m_pAgent) return 0;
  m_pAgent->ScanDoc(&doc, nOutputFormat, bDebug);
  if (doc.m_nDocType == 6 || doc.m_nDocType == 7) AddPaperSections(doc, vecOut);
  Classify(doc, strOrganization);
  AddResults(doc, vecOut);
  LUMARIK_TRACE("Leaving CAuditAgent::Check");
  return 1;
}

void CAuditAgent::AddPaperSections(CDocxParser& doc, std::vector<AuditRecord>& vecOut) {
  CAgentKeyLookup keys(*m_pAgent, m_pProcessor->RuleSet());
  std::vector<PaperSectionMissing> vecMissing;
  doc.LocatePaperSections(keys, &vecMissing);
  for (const PaperSectionMissing& m : vecMissing) {
    AuditRecord r;
    r.paraId = -1;
    r.errorno = kMissingSection;
    r.NewStr = m.strShowName;
    vecOut.push_back(r);
  }
}

void CAuditAgent::Classify(CDocxParser& doc, const std::string& strOrganization) {
  doc.ClearClassification();
  const CZMTRuleSet& ruleSet = m_pProcessor->RuleSet();
  FirstKeyValue(*m_pAgent, ruleSet, "zmt_organization", &doc.organization, nullptr);
  if (!strOrganization.empty()) doc.organization.key_value = strOrganization;
  FirstKeyValue(*m_pAgent, ruleSet, "zmt_argument", &doc.argument, nullptr);
  FirstKeyValue(*m_pAgent, ruleSet, "zmt_area", &doc.area, nullptr);
}

bool CAuditAgent::ResultCode(int nAction, const std::vector<std::string>& vecArgs, std::string& strCode,
                             std::string& strNew) {
  strNew = !vecArgs.empty() ? vecArgs.front() : std::string();
  switch (nAction) {
    case ZMT_ACTION_INSERT:
      strCode = kInsertCode;
      return true;
    case ZMT_ACTION_UPDATE:
      // A rule may name its own code as the last argument.
      strCode = vecArgs.size() >= 2 && !vecArgs.back().empty() && std::isdigit(static_cast<unsigned char>(vecArgs.back()[0]))
                    ? vecArgs.back()
                    : std::string(kUpdateCode);
      return true;
    case ZMT_ACTION_DELETE:
      strCode = vecArgs.empty() ? std::string(kDeleteCode) : vecArgs.front();
      strNew.clear();
      return true;
    default:
      return false;
  }
}

void CAuditAgent::AddResults(CDocxParser& doc, std::vector<AuditRecord>& vecOut) {
  const CZMTRuleSet& ruleSet = m_pProcessor->RuleSet();
  for (const ZMTResult& res : m_pAgent->Results()) {
    int nAction = ruleSet.GetActionId(res.strAction.c_str(), true);
    if (nAction < 0) nAction = ZMT_ACTION_INSERT;  // a name that is none of the actions counts as insert
    AuditRecord r;
    if (!ResultCode(nAction, res.vecArgs, r.errorno, r.NewStr)) continue;
    r.paraId = res.nParaId;
    r.offset = res.nOffset;
    if (!res.vecValue.empty()) r.OrgStr = res.vecValue.front();
    r.text = doc.GetParaText(static_cast<uint32_t>(res.nParaId));
    vecOut.push_back(std::move(r));
  }
}
