// Stand-ins for the components that are not built yet: the rule manager and rule-engine component, the keyword
// scanner, the related-word dictionaries, and the place-name data.
// Each answers as that component does when it holds nothing; start-up steps succeed without
// work. The rule-engine start-up already runs the real segmentation engine.
// Every stand-in is replaced by its component; the interface here is the one the exports call.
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

// ---- Keyword scanner ----
int Vexkel_Init(const char* pszFolder, int nEncodingMode);  // 1, or 0
void Vexkel_Exit();
int Vexkel_ImportDict(const char* pszPath, int nOverwrite, int nPinyinBoth, int nHandle);
const char* Vexkel_GetLastErrorMsg();

// ---- Format checker and template store: the real classes ----
#include "Checker/DocFormatChecker.h"

// ---- Related-word dictionaries ----
class CQueryExpand {
 public:
  // strName empty: "expand".
  CQueryExpand(const std::string& strFolder, const std::string& strName);
  int Import(const char* pszSynonymPath, const char* pszRelatedPath);
  // The folder, the separator and the name; "_userdict.txt" appended names the import's word list.
  std::string GetPathStem() const;

 private:
  std::string m_strFolder;
  std::string m_strName;
};

// ---- Place names ----
bool CountryDetect_Init(const char* pszFolder);
void CountryDetect_Exit();
