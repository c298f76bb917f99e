// The worker behind one handle: owns the imported document, the check records, the reviser and
// the registry of returned texts, and runs the check pipeline.
#pragma once
#include <memory>
#include <string>

#include "foundation/BufferRegistry.h"
#include "Checker/CheckEnv.h"
#include "Checker/ReportReviser.h"

class CDocxParser;
class CCheckResults;
struct ParaInfo;

class CReportChecker {
 public:
  // A worker with the default switches and no shared components (tests of the pipeline alone).
  CReportChecker();
  explicit CReportChecker(const CheckEnv& env);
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

  int KeywordPass();
  // 1, or -1 (no scan or no "(Check " marker), -2 (no ")"), -3 (no "$").
  int ParseKeywordCheck(const ParaInfo& para);
  // The corrections of one keyword scan text for a paragraph become "1.5.2" records.
  int AddKeywordFindings(const ParaInfo& para, const char* pszScan);
  // The result text rebuilt from the collector and the document in the worker's output format.
  const std::string& BuildResult();

  CDocxParser& Document() { return *m_pDocx; }
  CCheckResults& Results() { return *m_pResults; }
  int ReportType() const { return m_nReportType; }
  const CheckEnv& Env() const { return m_env; }

 private:
  CCheckResults* NewResults() const;

  CheckEnv m_env;
  CBufferRegistry m_registry;
  CReportReviser m_reviser;
  std::unique_ptr<CDocxParser> m_pDocx;
  std::unique_ptr<CCheckResults> m_pResults;
  std::string m_sResult;
  std::string m_sKgJson, m_sKeyValJson, m_sEntityJson, m_sTupleJson;
  int m_nReportType = -1;
  int m_nOutputFormat = 0;
};
