// The rule work of one check: the knowledge scan of the document, the paper sections of theses, the
// document's classification, the findings of the knowledge and proofreading rules, and the audit rules over
// the extracted values, as plain records (the checker turns them into its check records).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Docx/KeyVal.h"
#include "ZMT/Citation.h"

class CReportProcessor;
class CZMTAgent;
class CDocxParser;
class CAuditSearchSession;
struct AuditFinding;
struct StandardClause;
struct ProofContext;

// One finding of the rule step.
struct AuditRecord {
  int32_t paraId = -1;  // -1: the whole document
  int32_t offset = 0;
  std::string errorno;
  std::string OrgStr;
  std::string NewStr;
  std::string text;     // the paragraph's text
  int32_t revisetype = 1;    // I 0, U 1, D 2, C 3
  uint32_t new_paraId = 0;   // C: the paragraph of the value compared with
  std::string errormsg;
};

// What the audit rules need from the process; every member may stay empty.
struct AuditSettings {
  std::string strSearchConfig;  // path of "SearchAgent.xml"
  // The rules of report type 8 (standard texts), read under the same hold as the checked type's; null: none.
  CReportProcessor* pArgumentProcessor = nullptr;
  std::function<void(const std::string&)> fnKnowledgeLog;  // notes of the standard look-ups
  PrefixRelation related;                                   // related standard prefixes
};

// Points the context at the running segmentation engine's core dictionary and word-pair table (the
// sentence-service runs skip common word pairs); both stay null while the engine is not running.
void UseEngineDictionaries(ProofContext& ctx);

class CAuditAgent {
 public:
  // Without a processor the agent has no rule agent and its steps do nothing. The processor's rules
  // must stay unchanged while the agent lives (the caller holds them for reading).
  explicit CAuditAgent(CReportProcessor* pProcessor);
  ~CAuditAgent();
  CAuditAgent(const CAuditAgent&) = delete;
  CAuditAgent& operator=(const CAuditAgent&) = delete;

  // Proofreading during the scan (null: none); not owned, must outlive Check.
  void SetProofContext(ProofContext* pContext);
  void SetAuditSettings(const AuditSettings& settings) { m_settings = settings; }
  // Scan, paper sections (report types 6 and 7), classification, insert/update/delete records and the
  // audit findings appended to vecOut. A non-empty organization replaces the extracted one. 1, or 0
  // without rules.
  int Check(CDocxParser& doc, std::vector<AuditRecord>& vecOut, int nOutputFormat, const std::string& strOrganization,
            bool bDebug);
  // The knowledge scan alone, debug off.
  int ScanDoc(CDocxParser& doc, int nOutputFormat);
  // The agent's result JSON ("" without rules).
  std::string GetResultJson();
  // Every value of "safety_tiaowen".
  void GetTiaowenValues(std::vector<KeyVal>& vecOut);
  CZMTAgent* Agent() { return m_pAgent.get(); }

  // The audit rules over the values of the last scan: not-null fields, then every single value, every
  // tuple and every table row. Findings are appended to vecOut; 1, or 0 without rules.
  int RunChecks(CDocxParser& doc, std::vector<AuditRecord>& vecOut);
  // The rules listed under the value's attribute, in the scope (1 value, 2 tuple, 3 table row) of the
  // current group; -1 without rules or for an attribute outside the rule set, else 1.
  int ApplyRules(const KeyVal& value, int nScope);

  // The errorno and NewStr of a result by the table of codes; false for results that are no finding.
  static bool ResultCode(int nAction, const std::vector<std::string>& vecArgs, std::string& strCode,
                         std::string& strNew);

 private:
  void AddPaperSections(CDocxParser& doc, std::vector<AuditRecord>& vecOut);
  void Classify(CDocxParser& doc, const std::string& strOrganization);
  void AddResults(CDocxParser& doc, std::vector<AuditRecord>& vecOut);
  void CheckNotNull();
  void RunCommand(int nCommand, int nRule, const KeyVal& value, int nScope);
  void RunExpression(int nRule, const KeyVal& value, int nScope);
  bool ScanStandardText(const std::string& strText, int32_t nParaId, StandardClause& clause) const;
  const std::vector<KeyVal>& DocumentValues(int32_t nAttrId) const;
  int32_t AttrId(const char* pszName) const;
  std::string FirstText(const char* pszName) const;
  void AddFinding(AuditFinding&& f);

  std::unique_ptr<CZMTAgent> m_pAgent;
  CReportProcessor* m_pProcessor = nullptr;
  AuditSettings m_settings;
  bool m_bDebug = false;

  // State of one RunChecks.
  CDocxParser* m_pDoc = nullptr;
  std::vector<AuditRecord>* m_pOut = nullptr;
  std::unique_ptr<CAuditSearchSession> m_pSession;
  std::vector<uint8_t> m_vecUniqueDone, m_vecUniqueTupleDone;
  std::vector<std::vector<uint8_t>> m_vecSumDone;  // per result table, during the table pass
  const std::vector<KeyVal>* m_pGroup = nullptr;   // the tuple or row under check; null in scope 1
  int m_nTableIndex = -1;
  std::vector<std::vector<KeyVal>> m_vecUniqueRows;  // every tuple, then every table row
  std::set<std::string> m_setSeen;  // findings already recorded: a rule met by several values finds once
};
