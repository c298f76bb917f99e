#include "ZMT/ReportProcessor.h"

#include <sys/stat.h>

#include <cstring>

#include "ZMT/AuditStore.h"
#include "ZMT/ZMTRuleSet.h"
#include "foundation/FileReader.h"
#include "foundation/LastError.h"

namespace {
bool FileExists(const std::string& strPath) {
  struct stat st;
  return stat(strPath.c_str(), &st) == 0;
}
}  // namespace

CReportProcessor::CReportProcessor(const std::string& strDataFolder, int nReportType)
    : m_pRuleSet(new CZMTRuleSet(strDataFolder, nReportType)),
      m_pAudit(new CAuditStore(*m_pRuleSet)),
      m_nReportType(nReportType) {}

CReportProcessor::~CReportProcessor() = default;

int CReportProcessor::LoadAuditRules() {
  const int n = m_pRuleSet->LoadById();
  // A missing file is an empty type; a file that is there but unreadable must not be saved over.
  m_bLoadFailed = n < 0 && FileExists(m_pRuleSet->MakeFilePath("rule"));
  if (n < 0) return n;
  // A type without audit rules has no audit file; one that is there must read whole.
  const std::string strAudit = m_pRuleSet->MakeFilePath("audit");
  if (FileExists(strAudit) && m_pAudit->ReadAuditFile(strAudit) != 1) return -1;
  return 1;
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
  const int n = m_pAudit->SaveAuditRules();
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
  return m_pAudit->ImportRules(strText, bReplace);
}

int CReportProcessor::AddAuditRuleJson(const std::string& strJson) {
  return CanWrite() ? m_pAudit->AddAuditRuleJson(strJson) : -1;
}
int CReportProcessor::AddAuditRuleXml(const std::string& strText) {
  return CanWrite() ? m_pAudit->AddAuditRuleXml(strText) : -1;
}
int CReportProcessor::DelAuditRule(int nIndex) { return CanWrite() ? m_pAudit->DelAuditRule(nIndex) : -1; }
int CReportProcessor::EditAuditRule(int nIndex, const std::string& strJson) {
  return CanWrite() ? m_pAudit->EditAuditRule(nIndex, strJson) : -1;
}
std::string CReportProcessor::GetAuditRuleInfo(int nIndex) const { return m_pAudit->GetAuditRuleInfo(nIndex); }
std::string CReportProcessor::GetAuditRuleListId() const { return m_pAudit->GetAuditRuleListId(); }
std::string CReportProcessor::GetAuditSysInfo() const { return m_pAudit->GetAuditSysInfo(); }
