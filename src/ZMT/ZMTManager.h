// The rule manager and the rule-engine component. The manager is a stand-in until the rule engine is
// built: it holds no processor, and every call that would need one fails with its message.
#pragma once
#include <string>

class CReportProcessor;

// ---- Rule manager ----
class CZMTManager {
 public:
  explicit CZMTManager(const std::string& strRootFolder);
  ~CZMTManager();
  int Load();
  int Save();
  CReportProcessor* GetProcessor(int nReportType);

  int ImportZMTRules(const std::string& strPath, bool bReplaceAll, int nReportType);
  int ImportZMTRulesFromMem(const std::string& strText, bool bReplaceAll, int nReportType);
  int AddAuditRuleXml(const std::string& strText, int nReportType);
  int AddZMTRule(const std::string& strJson, int nReportType);
  int AddAuditRule(const std::string& strJson, int nReportType);
  int DelZMTRule(int nIndex, int nReportType);
  int DelAuditRule(int nIndex, int nReportType);
  int EditZMTRule(int nIndex, const std::string& strJson, int nReportType);
  int EditAuditRule(int nIndex, const std::string& strJson, int nReportType);
  const char* GetZMTRuleInfo(int nIndex, int nReportType);
  const char* GetAuditRuleInfo(int nIndex, int nReportType);
  const char* GetZMTRuleListId(int nReportType);
  const char* GetAuditRuleListId(int nReportType);
  const char* GetZMTSysInfo();
  const char* GetAuditSysInfo(int nReportType);

 private:
  std::string m_strDataFolder;
};

// ---- Rule-engine component: starts and stops the segmentation engine ----
int ZMT_Init(const char* pszFolder);  // 1, or -1
void ZMT_Exit();

