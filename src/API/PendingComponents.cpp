#include "API/PendingComponents.h"

#include <unistd.h>

#include "Segment/Engine.h"
#include "foundation/LastError.h"

namespace {
// Calls into a component that this build does not hold yet fail with a clear text rather than silently.
void NotAvailable(const char* pszWhat) { ReportError(std::string(pszWhat) + " is not available in this build"); }
}  // namespace

// ---- Rule manager: empty, holds no processor ----
CZMTManager::CZMTManager(const std::string& strRootFolder) : m_strDataFolder(strRootFolder + "/Data/") {}
CZMTManager::~CZMTManager() = default;
int CZMTManager::Load() { return 1; }
int CZMTManager::Save() { return 1; }
CReportProcessor* CZMTManager::GetProcessor(int nReportType) {
  ReportError("Report Type=" + std::to_string(nReportType) + " Processor not exists.");
  return nullptr;
}
int CZMTManager::ImportZMTRules(const std::string&, bool, int) { NotAvailable("Rule import"); return 0; }
int CZMTManager::ImportZMTRulesFromMem(const std::string&, bool, int) { NotAvailable("Rule import"); return 0; }
int CZMTManager::AddAuditRuleXml(const std::string&, int) { NotAvailable("Audit rules"); return -1; }
int CZMTManager::AddZMTRule(const std::string&, int) { NotAvailable("Knowledge rules"); return -1; }
int CZMTManager::AddAuditRule(const std::string&, int) { NotAvailable("Audit rules"); return -1; }
int CZMTManager::DelZMTRule(int, int) { NotAvailable("Knowledge rules"); return -1; }
int CZMTManager::DelAuditRule(int, int) { NotAvailable("Audit rules"); return -1; }
int CZMTManager::EditZMTRule(int, const std::string&, int) { NotAvailable("Knowledge rules"); return -1; }
int CZMTManager::EditAuditRule(int, const std::string&, int) { NotAvailable("Audit rules"); return -1; }
const char* CZMTManager::GetZMTRuleInfo(int, int) { NotAvailable("Knowledge rules"); return nullptr; }
const char* CZMTManager::GetAuditRuleInfo(int, int) { NotAvailable("Audit rules"); return nullptr; }
const char* CZMTManager::GetZMTRuleListId(int) { NotAvailable("Knowledge rules"); return nullptr; }
const char* CZMTManager::GetAuditRuleListId(int) { NotAvailable("Audit rules"); return nullptr; }
const char* CZMTManager::GetZMTSysInfo() { NotAvailable("Knowledge rules"); return nullptr; }
const char* CZMTManager::GetAuditSysInfo(int) { NotAvailable("Audit rules"); return nullptr; }

// ---- Rule-engine component ----
int ZMT_Init(const char* pszFolder) {
  std::string strFolder = (pszFolder != nullptr) ? pszFolder : "";
  if (strFolder.empty()) {
    char szBuf[1000];
    strFolder = (getcwd(szBuf, sizeof szBuf) != nullptr) ? szBuf : ".";
  }
  if (EngineInit(strFolder.c_str(), 1) == 0) {
    ReportError("Error Init Queltan from " + strFolder);
    return -1;
  }
  return 1;
}
void ZMT_Exit() { EngineExit(); }

// ---- Keyword scanner: not running ----
int Vexkel_Init(const char*, int) { return 1; }
void Vexkel_Exit() {}
int Vexkel_ImportDict(const char*, int, int, int) {
  ReportError("Vexkel not init!");
  return 0;
}
const char* Vexkel_GetLastErrorMsg() { return GetLastErrorThreadCopy(); }

// ---- Related-word dictionaries: nothing loaded ----
CQueryExpand::CQueryExpand(const std::string& strFolder, const std::string& strName)
    : m_strFolder(strFolder), m_strName(strName.empty() ? "expand" : strName) {}
int CQueryExpand::Import(const char*, const char*) {
  NotAvailable("Related-word dictionary import");
  return 0;
}
std::string CQueryExpand::GetPathStem() const { return m_strFolder + "/" + m_strName; }

// ---- Place names ----
bool CountryDetect_Init(const char*) { return true; }
void CountryDetect_Exit() {}
