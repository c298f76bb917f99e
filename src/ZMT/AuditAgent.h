// The rule work of one check: the knowledge scan of the document, the paper sections of theses, the
// document's classification and the findings of the knowledge and proofreading rules as plain records
// (the checker turns them into its check records).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Docx/KeyVal.h"

class CReportProcessor;
class CZMTAgent;
class CDocxParser;
struct ProofContext;

// One finding of the rule step.
struct AuditRecord {
  int32_t paraId = -1;  // -1: the whole document
  int32_t offset = 0;
  std::string errorno;
  std::string OrgStr;
  std::string NewStr;
  std::string text;     // the paragraph's text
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
  // Scan, paper sections (report types 6 and 7), classification, insert/update/delete records
  // appended to vecOut. A non-empty organization replaces the extracted one. 1, or 0 without rules.
  int Check(CDocxParser& doc, std::vector<AuditRecord>& vecOut, int nOutputFormat, const std::string& strOrganization,
            bool bDebug);
  // The knowledge scan alone, debug off.
  int ScanDoc(CDocxParser& doc, int nOutputFormat);
  // The agent's result JSON ("" without rules).
  std::string GetResultJson();
  // Every value of "safety_tiaowen".
  void GetTiaowenValues(std::vector<KeyVal>& vecOut);
  CZMTAgent* Agent() { return m_pAgent.get(); }

  // The errorno and NewStr of a result by the table of codes; false for results that are no finding.
  static bool ResultCode(int nAction, const std::vector<std::string>& vecArgs, std::string& strCode,
                         std::string& strNew);

 private:
  void AddPaperSections(CDocxParser& doc, std::vector<AuditRecord>& vecOut);
  void Classify(CDocxParser& doc, const std::string& strOrganization);
  void AddResults(CDocxParser& doc, std::vector<AuditRecord>& vecOut);

  std::unique_ptr<CZMTAgent> m_pAgent;
  CReportProcessor* m_pProcessor = nullptr;
};
