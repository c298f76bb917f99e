#include "ZMT/ZMTManager.h"

#include <unistd.h>

#include <atomic>

#include "Segment/Engine.h"
#include "foundation/LastError.h"

namespace {
constexpr int kReportTypeCount = 20;  // report types 0-19
// Calls into a component that this build does not hold yet fail with a clear text rather than silently.
void NotAvailable(const char* pszWhat) { ReportError(std::string(pszWhat) + " is not available in this build"); }
}  // namespace

// ---- Rule manager: empty, holds no processor ----
CZMTManager::CZMTManager(const std::string& strRootFolder) : m_strDataFolder(strRootFolder + "/Data/") {}
CZMTManager::~CZMTManager() = default;
int CZMTManager::Load() {
  NotAvailable("Rule manager");
  return 0;
}
int CZMTManager::Save() {
  NotAvailable("Rule manager");
  return 0;
}
CReportProcessor* CZMTManager::GetProcessor(int nReportType) {
  // Every check asks; one line per type and process is enough to say that no rules run.
  static std::atomic<bool> reported[kReportTypeCount + 1];
  const int n = (nReportType >= 0 && nReportType < kReportTypeCount) ? nReportType : kReportTypeCount;
  if (!reported[n].exchange(true))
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

