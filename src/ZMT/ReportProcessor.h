// The rules of one report type: its knowledge rule set and (with the audit store) its audit rules.
#pragma once
#include <memory>
#include <string>

class CZMTRuleSet;
class CAuditStore;

class CReportProcessor {
 public:
  // The rule set gets the data folder and the report type as its id; nothing is read here.
  CReportProcessor(const std::string& strDataFolder, int nReportType);
  ~CReportProcessor();
  CReportProcessor(const CReportProcessor&) = delete;
  CReportProcessor& operator=(const CReportProcessor&) = delete;

  CZMTRuleSet& RuleSet() { return *m_pRuleSet; }
  const CZMTRuleSet& RuleSet() const { return *m_pRuleSet; }
  int ReportType() const { return m_nReportType; }
  CAuditStore& AuditStore() { return *m_pAudit; }
  const CAuditStore& AuditStore() const { return *m_pAudit; }

  // The rule set's files and the audit file; a negative result is the rule set's (the audit file is
  // then not read). A rule file that exists but does not load makes the processor read-only.
  int LoadAuditRules();
  int SaveAuditRules();
  // Loads the type's rule file only when it exists (a new type on demand): 1 when there is none.
  int LoadIfPresent();
  // False when the type's rule file exists but failed to load: writing would destroy it.
  bool CanWrite() const;

  int ImportRulesFile(const std::string& strPath, bool bReplace);
  // Knowledge rules of a tagged text; -2 when it holds no "<audits>" part.
  int ImportRules(const std::string& strText, bool bReplace);

  // Audit rule management, through the audit store; changes other than the tagged add are saved.
  int AddAuditRuleJson(const std::string& strJson);
  int AddAuditRuleXml(const std::string& strText);
  int DelAuditRule(int nIndex);
  int EditAuditRule(int nIndex, const std::string& strJson);
  std::string GetAuditRuleInfo(int nIndex) const;
  std::string GetAuditRuleListId() const;
  std::string GetAuditSysInfo() const;

 private:
  std::unique_ptr<CZMTRuleSet> m_pRuleSet;
  std::unique_ptr<CAuditStore> m_pAudit;  // after the rule set: it goes first, unhooking itself
  int m_nReportType;
  bool m_bLoadFailed = false;
};
