#include "ZMT/AuditAgent.h"

#include <cctype>
#include <cstdio>

#include "Docx/DocxParser.h"
#include "Docx/PaperSections.h"
#include "Segment/SegEngine.h"
#include "ZMT/AuditCommands.h"
#include "ZMT/AuditEval.h"
#include "ZMT/AuditStore.h"
#include "ZMT/ProofRules.h"
#include "ZMT/ReportProcessor.h"
#include "ZMT/ZMTAgent.h"
#include "ZMT/ZMTRuleSet.h"
#include "foundation/LastError.h"
#include "foundation/PDAT.h"

namespace {

// The codes of the rule step's findings.
constexpr char kInsertCode[] = "1.5.4";
constexpr char kUpdateCode[] = "1.5.1";
constexpr char kDeleteCode[] = "1.5.3";
constexpr char kMissingSection[] = "12.1";

enum { SCOPE_VALUE = 1, SCOPE_TUPLE = 2, SCOPE_ROW = 3 };

const std::vector<KeyVal> kNoValues;

// The document's values as the evaluator reads them: the agent's key index.
class CIndexValues : public IAuditValues {
 public:
  explicit CIndexValues(const std::map<int, std::vector<KeyVal>>& index) : m_index(index) {}
  bool FirstDocumentValue(int32_t nAttrId, KeyVal& out) const override {
    const auto it = m_index.find(nAttrId);
    if (it == m_index.end() || it->second.empty()) return false;
    out = it->second.front();
    return true;
  }

 private:
  const std::map<int, std::vector<KeyVal>>& m_index;
};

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
  m_bDebug = bDebug;
  RunChecks(doc, vecOut);
  LUMARIK_TRACE("Leaving CAuditAgent::Check");
  return 1;
}

void CAuditAgent::AddPaperSections(CDocxParser& doc, std::vector<AuditRecord>& vecOut) {
  CAgentKeyLookup keys(*m_pAgent, m_pProcessor->RuleSet());
  std::vector<PaperSectionMissing> vecMissing;
  doc.LocatePaperSections(keys, &vecMissing);
  const auto missing = [&vecMissing](const char* pszKey) {
    for (const PaperSectionMissing& m : vecMissing)
      if (m.strKey == pszKey) return true;
    return false;
  };
  for (const PaperSectionMissing& m : vecMissing) {
    // Keywords are no finding of their own when their abstract is missing.
    if ((m.strKey == "paper_keyword_cn" && missing("paper_abstract_cn")) ||
        (m.strKey == "paper_keyword_en" && missing("paper_abstract_en")))
      continue;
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

// ---- the audit rules ----

const std::vector<KeyVal>& CAuditAgent::DocumentValues(int32_t nAttrId) const {
  const auto it = m_pAgent->KeyIndex().find(nAttrId);
  return it == m_pAgent->KeyIndex().end() ? kNoValues : it->second;
}

int32_t CAuditAgent::AttrId(const char* pszName) const { return m_pProcessor->RuleSet().GetAttributeId(pszName); }

std::string CAuditAgent::FirstText(const char* pszName) const {
  const std::vector<KeyVal>& v = DocumentValues(AttrId(pszName));
  return v.empty() ? std::string() : v.front().key_value;
}

void CAuditAgent::AddFinding(AuditFinding&& f) {
  const char sep = '\x1f';
  std::string strKey = f.code + sep + std::to_string(f.paraId) + sep + std::to_string(f.offset) + sep + f.oldText +
                       sep + f.newText + sep + f.message;
  if (!m_setSeen.insert(std::move(strKey)).second) return;
  AuditRecord r;
  r.paraId = f.paraId;
  r.offset = f.offset;
  r.errorno = std::move(f.code);
  r.OrgStr = std::move(f.oldText);
  r.NewStr = std::move(f.newText);
  r.revisetype = f.revision;
  r.new_paraId = f.targetParaId >= 0 ? static_cast<uint32_t>(f.targetParaId) : 0;
  r.errormsg = std::move(f.message);
  if (!f.text.empty())
    r.text = std::move(f.text);
  else if (f.paraId >= 0)
    r.text = m_pDoc->GetParaText(static_cast<uint32_t>(f.paraId));
  m_pOut->push_back(std::move(r));
}

int CAuditAgent::RunChecks(CDocxParser& doc, std::vector<AuditRecord>& vecOut) {
  if (!m_pAgent) return 0;
  m_pDoc = &doc;
  m_pOut = &vecOut;
  m_setSeen.clear();
  m_vecUniqueRows.clear();
  // The index holds the tuples' values too only when built after them.
  m_pAgent->BuildKeyIndex();
  const size_t nAttrs = static_cast<size_t>(m_pProcessor->RuleSet().GetAttrDict().GetCount());
  m_vecUniqueDone.assign(nAttrs, 0);
  m_vecUniqueTupleDone.assign(nAttrs, 0);
  if (!m_pSession) {
    m_pSession.reset(new CAuditSearchSession(m_settings.strSearchConfig));
    if (m_settings.fnKnowledgeLog) m_pSession->SetNoteSink(m_settings.fnKnowledgeLog);
    m_pSession->SetPrefixRelation(m_settings.related);
  }

  CheckNotNull();

  m_pGroup = nullptr;
  m_nTableIndex = -1;
  for (const KeyVal& kv : m_pAgent->KeyValues()) ApplyRules(kv, SCOPE_VALUE);

  for (const Tuple& tuple : m_pAgent->Tuples()) {
    const Tuple group = tuple;
    m_pGroup = &group;
    for (const KeyVal& kv : group) ApplyRules(kv, SCOPE_TUPLE);
  }

  const std::vector<Table>& tables = m_pAgent->Tables();
  m_vecSumDone.assign(tables.size(), std::vector<uint8_t>(nAttrs, 0));
  for (size_t t = 0; t < tables.size(); ++t) {
    m_nTableIndex = static_cast<int>(t);
    for (size_t r = 0; r < tables[t].size(); ++r) {
      AuditTableProgress(r + 1, tables[t].size(), m_bDebug);
      const std::vector<KeyVal> group = tables[t][r];
      m_pGroup = &group;
      for (const KeyVal& kv : group) ApplyRules(kv, SCOPE_ROW);
    }
    if (m_bDebug) std::fputc('\n', stderr);
  }
  m_vecSumDone.clear();
  m_pGroup = nullptr;
  m_nTableIndex = -1;
  m_pOut = nullptr;
  m_pDoc = nullptr;
  return 1;
}

void CAuditAgent::CheckNotNull() {
  const CZMTRuleSet& ruleSet = m_pProcessor->RuleSet();
  const AuditCompiled& c = m_pProcessor->AuditStore().Compiled();
  for (size_t i = 0; i < c.notNullFields.size(); ++i) {
    std::string strName, strShow;
    ruleSet.GetAttribute(c.notNullFields[i], strName, strShow);
    if (strShow.empty()) strShow = strName;
    const std::string strCode = i < c.notNullCodes.size() ? c.notNullCodes[i] : std::string();
    AuditFinding f;
    if (AuditNotNull(DocumentValues(c.notNullFields[i]), strShow, strCode, f)) AddFinding(std::move(f));
  }
}

int CAuditAgent::ApplyRules(const KeyVal& value, int nScope) {
  if (!m_pAgent || m_pOut == nullptr) return -1;
  const AuditCompiled& c = m_pProcessor->AuditStore().Compiled();
  if (value.id < 0 || static_cast<size_t>(value.id) >= c.fieldIndex.size()) return -1;
  for (const int32_t nRule : c.fieldIndex[static_cast<size_t>(value.id)]) {
    if (nRule < 0 || static_cast<size_t>(nRule) >= c.rules.size()) continue;
    const AuditRule& rule = c.rules[static_cast<size_t>(nRule)];
    // A failing rule does not stop the next.
    if (rule.tokens.size() == 1 && rule.tokens[0].type == AUDIT_TOKEN_COMMAND)
      RunCommand(rule.tokens[0].code, nRule, value, nScope);
    else
      RunExpression(nRule, value, nScope);
  }
  return 1;
}

void CAuditAgent::RunExpression(int nRule, const KeyVal& value, int nScope) {
  AuditEvalScope scope;
  scope.scope = nScope;
  scope.group = m_pGroup;
  scope.debug = m_bDebug;
  if (nScope == SCOPE_ROW && m_nTableIndex >= 0) {
    scope.table = &m_pAgent->Tables()[static_cast<size_t>(m_nTableIndex)];
    scope.sumDone = &m_vecSumDone[static_cast<size_t>(m_nTableIndex)];
  }
  const CIndexValues values(m_pAgent->KeyIndex());
  AuditEvalResult r = EvalExpression(m_pProcessor->AuditStore(), nRule, value, scope, values);
  if (r.status == AUDIT_EVAL_DONE && r.hasFinding) AddFinding(std::move(r.finding));
}

bool CAuditAgent::ScanStandardText(const std::string& strText, int32_t nParaId, StandardClause& clause) const {
  CReportProcessor* pArgument = m_settings.pArgumentProcessor;
  if (pArgument == nullptr) return false;
  // No proofreading context: the standard's text is no part of the document.
  CZMTAgent agent(pArgument->RuleSet());
  agent.ScanText(strText, nParaId, LEVEL_TEXT, -1, -1, 0);
  agent.BuildKeyIndex();
  const auto first = [&agent](const char* pszName, KeyVal& out) {
    out = KeyVal();
    return agent.FindKeyValue(pszName, out) == 1;
  };
  KeyVal kv;
  if (first("safety_tiaowen", kv)) clause.tiaowen = kv.key_value;
  if (first("safety_tiaowenhao", kv)) clause.tiaowenhao = kv.key_value;
  if (first("safety_section", kv)) clause.section = kv.key_value;
  if (first("safety_device", kv)) clause.device = kv.key_value;
  if (first("safety_building", kv)) clause.building = kv.key_value;
  if (first("safety_distance", kv)) clause.distance = kv;
  if (first("safety_unit", kv)) clause.unit = kv.key_value;
  return true;
}

void CAuditAgent::RunCommand(int nCommand, int nRule, const KeyVal& value, int nScope) {
  std::vector<AuditFinding> found;
  const std::vector<KeyVal>& group = m_pGroup != nullptr ? *m_pGroup : kNoValues;
  switch (nCommand) {
    case AUDIT_UNIQUE:
      AuditUnique(value, DocumentValues(value.id), m_vecUniqueDone, found);
      break;
    case AUDIT_NUM_CHECK:
      AuditNumCheck(value, found);
      break;
    case AUDIT_NUM_CHINESE:
      AuditNumChinese(DocumentValues(AttrId("contract_feebig")), DocumentValues(AttrId("contract_fee")), found);
      break;
    case AUDIT_UNIQUE_TUPLE: {
      if (nScope == SCOPE_VALUE) return;
      const AuditCompiled& c = m_pProcessor->AuditStore().Compiled();
      const AuditRule& rule = c.rules[static_cast<size_t>(nRule)];
      std::vector<int32_t> vecFields;
      for (int32_t i = rule.fieldStart; i < rule.fieldEnd; ++i)
        if (i >= 0 && static_cast<size_t>(i) < c.pool.size()) vecFields.push_back(c.pool[static_cast<size_t>(i)]);
      if (m_vecUniqueRows.empty()) {
        for (const Tuple& t : m_pAgent->Tuples()) m_vecUniqueRows.push_back(t);
        for (const Table& table : m_pAgent->Tables())
          for (const std::vector<KeyVal>& row : table) m_vecUniqueRows.push_back(row);
      }
      AuditUniqueTuple(value, vecFields, m_vecUniqueRows, m_vecUniqueTupleDone, found);
      break;
    }
    case AUDIT_STANDARD_ID: {
      if (nScope == SCOPE_VALUE) return;
      StandardIdAttrs attrs;
      attrs.number = AttrId("Safety_Tiaowenhao");
      attrs.date = AttrId("Safety_Date");
      AuditStandardId(value, group, attrs, *m_pSession, found);
      break;
    }
    case AUDIT_STANDARD_ARGUMENT: {
      StandardArgumentInput in;
      in.standard = AttrId("safety_standard");
      in.realval = AttrId("safety_realval");
      in.isValid = AttrId("safety_IsValid");
      in.level = FirstText("safety_level");
      in.recycle = FirstText("safety_recycle");
      if (m_settings.pArgumentProcessor != nullptr)
        in.scan = [this](const std::string& strText, int32_t nParaId, StandardClause& clause) {
          return ScanStandardText(strText, nParaId, clause);
        };
      AuditStandardArgument(value, group, in, *m_pSession, found);
      break;
    }
    case AUDIT_DATE:
      AuditDate(value, found);
      break;
    case AUDIT_PERSON_ID:
      AuditPersonId(value, found);
      break;
    default:
      // audit_not_null became the not-null fields at compile time; nothing else should get here.
      ReportError("Audit command " + std::to_string(nCommand) + " cannot run on a value");
      return;
  }
  for (AuditFinding& f : found) AddFinding(std::move(f));
}
