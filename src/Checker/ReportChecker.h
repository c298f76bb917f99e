// The worker behind one handle: owns the imported document, the check records, the reviser and
// the registry of returned texts, and runs the check pipeline.
#pragma once
#include <string>

class CReportChecker {
 public:
  CReportChecker();
  ~CReportChecker();
  CReportChecker(const CReportChecker&) = delete;
  CReportChecker& operator=(const CReportChecker&) = delete;

  int ImportFile(const std::string& strPath, const std::string& strUrlPrefix, int nReportType, int nOutputFormat);
  int ImportMemory(const std::string& strText, int nReportType, int nOutputFormat);
  const char* ImportDoc(const std::string& strPath, const std::string& strUrlPrefix);
  int LoadDocResult(const std::string& strPath);
  int Check(int nReportType, int nOutputFormat, const std::string& strOrganization, bool bDebug);
  const char* ScanTextMem(const std::string& strText, int nReportType, int nRuleFilter);
  const char* ExtractKnowledge(int nReportType, int nOutputFormat);
  const char* GetCurTemplateInfo();
  const char* GetResult(int nType);
  const char* CopyResultText(int nOutputFormat);
  const char* WriteResultFile(int nOutputFormat);
  int ReCheckFormat(const std::string& strResultPath, int nTemplateIndex);
  const char* ShowHtmlError(const std::string& strResultPath);
  const char* ReviseReport(const std::string& strResultPath);
};
