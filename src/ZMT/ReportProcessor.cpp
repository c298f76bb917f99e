#include "ZMT/ReportProcessor.h"

#include <sys/stat.h>

#include <cstring>

#include "ZMT/ZMTRuleSet.h"
#include "foundation/FileReader.h"
#include "foundation/LastError.h"

namespace {
bool FileExists(const std::string& strPath) {
  struct stat st;
  return stat(strPath.c_str(), &st) == 0;
}
int NoAuditStore() {
  ReportError("Audit rules are not available in this build");
  return -1;
}
}  // namespace

CReportProcessor::CReportProcessor(const std::string& strDataFolder, int nReportType)
    : m_pRuleSet(new CZMTRuleSet(strDataFolder, nReportType)), m_nReportType(nReportType) {}

CReportProcessor::~CReportProcessor() = default;

int CReportProcessor::LoadAuditRules() {
  const int n = m_pRuleSet->LoadById();
  // A missing file is an empty type; a file that is there but unreadable must not be saved over.
  m_bLoadFailed = n < 0 && FileExists(m_pRuleSet->MakeFilePath("rule"));
  return n < 0 ? n : 1;
}

int CReportProcessor::LoadIfPresent() {
  if (!FileExists(m_pRuleSet->MakeFilePath("rule"))) return 1;
  return LoadAuditRules();
}

bool CReportProcessor::CanWrite() const {
  if (!m_bLoadFailed) return true;
  ReportError("Rules of report type " + std::to_string(m_nReportType) + " could not be loaded from " +
              m_pRuleSet->MakeFilePath("rule") + "; not writing over them");
  return false;
}

int CReportProcessor::SaveAuditRules() {
  if (!CanWrite()) return -1;
  const int n = m_pRuleSet->SaveById();
  return n < 0 ? n : 1;
}

int CReportProcessor::ImportRulesFile(const std::string& strPath, bool bReplace) {
  std::string strText;
  if (!FileExists(strPath) || ReadFileToString(strPath, strText) < 0) {
    ReportError("Failed read file " + strPath);
    return -1;
  }
  return ImportRules(strText, bReplace);
}

int CReportProcessor::ImportRules(const std::string& strText, bool bReplace) {
  if (!CanWrite()) return -1;
  const bool bAudits = strText.find("<audits>") != std::string::npos;
  const int n = m_pRuleSet->ImportRulesXml(strText.c_str(), bReplace);
  if (n != 1) return n;
  if (!bAudits) return -2;
  // The audit part waits for the audit store; the knowledge rules are in and saved.
  ReportNote("The <audits> part is not read: audit rules are not available in this build");
  return SaveAuditRules();
}

int CReportProcessor::AddAuditRuleJson(const std::string&) { return NoAuditStore(); }
int CReportProcessor::AddAuditRuleXml(const std::string&) { return NoAuditStore(); }
int CReportProcessor::DelAuditRule(int) { return NoAuditStore(); }
int CReportProcessor::EditAuditRule(int, const std::string&) { return NoAuditStore(); }
std::string CReportProcessor::GetAuditRuleInfo(int) const { return std::string(); }
std::string CReportProcessor::GetAuditRuleListId() const { return "[]"; }
std::string CReportProcessor::GetAuditSysInfo() const { return "{}"; }
