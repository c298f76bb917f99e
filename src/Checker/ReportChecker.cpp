// The check pipeline of one handle and the roads that start from a saved result. Components that
// are not part of this build (rule agent, keyword scanner) are skipped the way the
// pipeline skips them when they are absent.
#include "Checker/ReportChecker.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "Checker/CheckResults.h"
#include "Checker/DocFormatChecker.h"
#include "Docx/DocxParser.h"
#include "foundation/LastError.h"
#include "foundation/QueryExpand.h"
#include "foundation/TextUtil.h"
#include "ZMT/AuditAgent.h"
#include "ZMT/ProofRules.h"
#include "ZMT/ReportProcessor.h"
#include "ZMT/ZMTAgent.h"
#include "ZMT/ZMTManager.h"
#include "Checker/ReportReviser.h"
#include "Checker/RuleCodes.h"

CReportChecker::CReportChecker() : CReportChecker(CheckEnv()) {}

CReportChecker::CReportChecker(const CheckEnv& env)
    : m_env(env), m_pDocx(new CDocxParser()), m_pResults(NewResults()) {
  m_pDocx->SetOCR(m_env.bOCR);
  m_reviser.SetTables(m_env.pErrorMsgTable, m_env.pFontSizeTable);
}

CCheckResults* CReportChecker::NewResults() const {
  CCheckResults* p = new CCheckResults();
  p->SetErrorTable(m_env.pErrorMsgTable);
  return p;
}

CReportChecker::~CReportChecker() { m_registry.Release(); }

int CReportChecker::ImportFile(const std::string& strPath, const std::string& strUrlPrefix, int nReportType,
                               int nOutputFormat) {
  return m_pDocx->ImportFile(strPath, strUrlPrefix, nReportType, nOutputFormat);
}

int CReportChecker::ImportMemory(const std::string& strText, int nReportType, int nOutputFormat) {
  return m_pDocx->ImportMemory(strText, nReportType, nOutputFormat, false);
}

const char* CReportChecker::ImportDoc(const std::string& strPath, const std::string& strUrlPrefix) {
  // The input of this import, so that nothing left by an earlier one decides where outputs go.
  m_pDocx->m_strInputPath = strPath;
  size_t nDot = strPath.rfind('.'), nSlash = strPath.find_last_of("/\\");
  m_pDocx->format = (nDot != std::string::npos && (nSlash == std::string::npos || nDot > nSlash))
                        ? strPath.substr(nDot + 1)
                        : std::string();
  return m_pDocx->ImportDocx(strPath, strUrlPrefix, 0, 0).c_str();
}

int CReportChecker::LoadDocResult(const std::string& strPath) { return m_pDocx->LoadDocResult(strPath) ? 1 : 0; }

int CReportChecker::Check(int nReportType, int nOutputFormat, const std::string& strOrganization, bool bDebug) {
  LUMARIK_TRACE("Entering CReportChecker::Check");
  m_nReportType = nReportType;
  m_pResults->Clear();
  m_sKgJson.clear();
  m_sKeyValJson.clear();
  m_sEntityJson.clear();
  m_sTupleJson.clear();
  // The rule processor of the type, held for reading through the rule step so that rule management
  // waits; without one the rule step (proofreading, paper sections, classification) does nothing and
  // the check goes on.
  std::vector<AuditRecord> vecRuleFindings;
  std::vector<KeyVal> vecTiaowen;
  if (m_env.pZMTManager) {
    CZMTManager::CRuleReader rules = m_env.pZMTManager->ReadProcessor(nReportType);
    if (rules) {
      ProofContext proof;
      proof.bPunctionCheck = m_env.bPunctionCheck;
      proof.bSpellCheck = m_env.bSpellCheck;
      proof.pSpellErrorDict = m_env.pSpellErrorDict;
      proof.service.strAddress = m_env.strSpellCheckIP;
      UseEngineDictionaries(proof);
      CAuditAgent agent(rules.Get());
      agent.SetProofContext(&proof);
      AuditSettings audit;
      if (!m_env.strDataFolder.empty()) audit.strSearchConfig = m_env.strDataFolder + "/Data/SearchAgent.xml";
      audit.pArgumentProcessor = m_env.pZMTManager->FindHeld(8);
      if (m_env.pfnKnowledgeLog) audit.fnKnowledgeLog = m_env.pfnKnowledgeLog;
      if (const CQueryExpand* pRelated = m_env.pSimilarWordDict)
        audit.related = [pRelated](const std::string& a, const std::string& b) {
          return pRelated->IsRelated(a.c_str(), b.c_str());
        };
      agent.SetAuditSettings(audit);
      agent.Check(*m_pDocx, vecRuleFindings, nOutputFormat, strOrganization, bDebug);
      m_sKgJson = agent.Agent()->GetKgJson();
      m_sKeyValJson = agent.Agent()->GetKeyValJson();
      m_sEntityJson = agent.Agent()->GetEntityJson();
      m_sTupleJson = agent.Agent()->GetTupleJson();
      agent.GetTiaowenValues(vecTiaowen);
    }
  }
  for (const AuditRecord& a : vecRuleFindings) {
    CheckRecord record;
    record.paraId = static_cast<uint32_t>(a.paraId);
    record.offset = a.offset;
    record.errorno = a.errorno;
    record.text = a.text;
    record.OrgStr = a.OrgStr;
    record.NewStr = a.NewStr;
    record.revisetype = a.revisetype;
    record.new_paraId = a.new_paraId;
    record.errormsg = a.errormsg;
    m_pResults->AddCheck(record);
  }
  if (m_env.bFormatCheck && m_env.pDocFormatChecker) m_env.pDocFormatChecker->Check(m_pDocx.get(), m_pResults.get(), nReportType);
  if (m_env.bFilterCheck) KeywordPass();
  // A text import carries its page view uncut: cut it like a rendering so that it gets its marks.
  if (m_pDocx->m_vecPage.empty() && !m_pDocx->m_sHtml.empty()) m_pDocx->BuildHtmlView();
  m_reviser.MarkHtml(m_pDocx.get(), m_pResults.get(), vecTiaowen);
  m_pDocx->WriteHtmlPages();
  LUMARIK_TRACE("Leaving CReportChecker::Check");
  return 1;
}

const char* CReportChecker::ScanTextMem(const std::string& strText, int nReportType, int nRuleFilter) {
  m_nReportType = nReportType;
  m_pResults->Clear();
  if (!m_env.pZMTManager) {
    ReportError("g_pZMTManager not init!");
    return nullptr;
  }
  CZMTManager::CRuleReader rules = m_env.pZMTManager->ReadProcessor(nReportType);
  if (!rules) return nullptr;
  CZMTAgent agent(rules.Get()->RuleSet());
  if (!m_env.strDataFolder.empty()) agent.SetDebugFolder(m_env.strDataFolder + "/Data");
  return m_registry.AddCopy(agent.ScanTextMem(strText, nRuleFilter));
}

const char* CReportChecker::ExtractKnowledge(int nReportType, int nOutputFormat) {
  m_nReportType = nReportType;
  m_pResults->Clear();
  if (!m_env.pZMTManager) return nullptr;
  CZMTManager::CRuleReader rules = m_env.pZMTManager->ReadProcessor(nReportType);
  if (!rules) return nullptr;
  CAuditAgent agent(rules.Get());
  agent.ScanDoc(*m_pDocx, nOutputFormat);
  return m_registry.AddCopy(agent.GetResultJson());
}

const char* CReportChecker::GetCurTemplateInfo() { return m_pDocx->GetClassificationJson().c_str(); }

const char* CReportChecker::GetResult(int nType) {
  switch (nType) {
    case 0: return m_registry.AddCopy(BuildResult());
    case 1: return m_registry.AddCopy(m_sKgJson);
    case 6: return m_registry.AddCopy(m_sKeyValJson);
    case 7: return m_registry.AddCopy(m_sTupleJson);
    case 8: return m_registry.AddCopy(m_sEntityJson);
    default: return nullptr;
  }
}

const std::string& CReportChecker::BuildResult() {
  // File names are UTF-8 bytes on this platform: no conversion.
  const std::string& strPath = m_pDocx->docxPath;
  const std::string& strFile = m_pDocx->docxFile;
  if (m_nOutputFormat == 0) {
    m_sResult = "<PRAXEL>\n" + m_pResults->ToXml(strPath, strFile, m_nReportType, m_pDocx->url_prefix, m_pDocx.get()) +
                "</PRAXEL>\n";
  } else {
    m_sResult = m_pResults->ToJson(strPath, strFile, m_nReportType, m_pDocx->url_prefix, m_pDocx.get());
  }
  return m_sResult;
}

const char* CReportChecker::CopyResultText(int nOutputFormat) {
  m_nOutputFormat = nOutputFormat;
  return m_registry.AddCopy(BuildResult());
}

const char* CReportChecker::WriteResultFile(int nOutputFormat) {
  m_nOutputFormat = nOutputFormat;
  std::string strPath = m_pDocx->OutputPath(nOutputFormat == 0 ? "_Check.xml" : "_Check.json");
  FILE* fp = fopen(strPath.c_str(), "wb");
  if (!fp) {
    ReportError("Fail write file " + strPath);
    return nullptr;
  }
  std::string strText;
  if (nOutputFormat == 0) strText = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
  strText += BuildResult();
  bool bOk = fwrite(strText.data(), 1, strText.size(), fp) == strText.size();
  if (fclose(fp) != 0 || !bOk) {
    ReportError("Fail write file " + strPath);
    return nullptr;
  }
  MarkOurOutput(strPath);
  if (nOutputFormat == 0) m_sResult = strPath;
  return m_registry.AddCopy(m_sResult);
}

namespace {

bool SameFolder(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  return NormalizePathLexically(a) == NormalizePathLexically(b);
}

std::string FolderOf(const std::string& strPath) {
  size_t n = strPath.find_last_of("/\\");
  return n == std::string::npos ? "." : (n == 0 ? "/" : strPath.substr(0, n));
}

// The folder and name a result names must be those of the files beside it.
bool ResultNamesItsFolder(const std::string& strResultPath, const CCheckResults& results) {
  if (!results.docxFile.empty() && results.docxFile.find_first_of("/\\") == std::string::npos &&
      SameFolder(NormalizePathLexically(results.docxPath + "/.."), FolderOf(strResultPath)))
    return true;
  ReportError("Result file " + strResultPath + " names files elsewhere (" + results.docxPath + ")");
  return false;
}

bool IsJsonPath(const std::string& strPath) {
  size_t n = strPath.rfind('.');
  if (n == std::string::npos) return false;
  std::string strExt = strPath.substr(n + 1);
  for (char& c : strExt) c = (char)tolower((unsigned char)c);
  return strExt == "json";
}

bool FileExists(const std::string& strPath) {
  struct stat st;
  return stat(strPath.c_str(), &st) == 0;
}

}  // namespace

int CReportChecker::ReCheckFormat(const std::string& strResultPath, int nTemplateIndex) {
  if (!m_env.pDocFormatChecker) {
    ReportError("g_pDocFormatChecker not init!");
    return -1;
  }
  // Loaded into new objects that replace the worker's only when everything loaded.
  std::unique_ptr<CCheckResults> pResults(NewResults());
  if (pResults->LoadResult(strResultPath) != 1) {
    ReportError("Failed reading file " + strResultPath);
    return -1;
  }
  if (!ResultNamesItsFolder(strResultPath, *pResults)) return -1;
  // The document result was written in the result's format (the other form serves when it is the
  // only one), under "_out" when its plain name was the input itself (data.json).
  std::string strStem = NormalizePathLexically(pResults->docxPath + "/../" + pResults->docxFile);
  const char* pszOwn = IsJsonPath(strResultPath) ? ".json" : ".xml";
  const char* pszOther = IsJsonPath(strResultPath) ? ".xml" : ".json";
  std::vector<std::string> vCandidates;
  for (const char* pszExt : {pszOwn, pszOther})
    for (const char* pszOut : {"", "_out"})
      if (FileExists(strStem + pszOut + pszExt)) vCandidates.push_back(strStem + pszOut + pszExt);
  if (vCandidates.empty()) vCandidates.push_back(strStem + pszOwn);
  std::unique_ptr<CDocxParser> pDocx;
  std::string strFirstError;
  for (const std::string& strDocResult : vCandidates) {
    std::unique_ptr<CDocxParser> pTry(new CDocxParser());
    if (pTry->LoadDocResult(strDocResult) && pTry->docxFile == pResults->docxFile) {
      pDocx = std::move(pTry);
      break;
    }
    if (strFirstError.empty()) strFirstError = GetLastErrorCopy();
  }
  if (!pDocx) {
    // The loader's own message stands; of several tries, the first one's.
    if (vCandidates.size() > 1 && !strFirstError.empty()) ReportError(strFirstError);
    return -1;
  }
  m_pResults = std::move(pResults);
  m_pDocx = std::move(pDocx);
  m_pDocx->GenerateHtml(m_pResults->url_prefix);
  m_pDocx->RestorePaperSections(m_pResults->reportType);
  m_pResults->RemoveChecks(RuleCode::kTemplateFont);
  m_pResults->RemoveChecks(RuleCode::kTemplateFontSize);
  m_pResults->RemoveChecks(RuleCode::kTemplateLineSpace);
  m_env.pDocFormatChecker->ReCheck(m_pDocx.get(), m_pResults.get(), nTemplateIndex);
  m_reviser.MarkHtml(m_pDocx.get(), m_pResults.get(), std::vector<KeyVal>());
  m_pDocx->WriteHtmlPages();
  return 1;
}

const char* CReportChecker::ShowHtmlError(const std::string& strResultPath) {
  CCheckResults results;
  results.SetErrorTable(m_env.pErrorMsgTable);
  if (results.LoadResult(strResultPath) != 1) {
    ReportError("Failed reading file " + strResultPath);
    return GetLastErrorThreadCopy();
  }
  if (!ResultNamesItsFolder(strResultPath, results)) return GetLastErrorThreadCopy();
  CDocxParser doc;
  std::string strPackage = NormalizePathLexically(results.docxPath + "/../" + results.docxFile + ".docx");
  if (doc.UnzipDocx(strPackage) != 1 || doc.ParseDocumentXml(results.reportType, "") != 1)
    return GetLastErrorThreadCopy();
  if (doc.m_vecPage.empty()) {
    ReportError("No HTML view of " + strPackage);
    return GetLastErrorThreadCopy();
  }
  m_reviser.MarkHtml(&doc, &results, std::vector<KeyVal>());
  if (doc.WriteHtmlPages().empty()) return GetLastErrorThreadCopy();
  return nullptr;
}

const char* CReportChecker::ReviseReport(const std::string& strResultPath) {
  return m_registry.AddCopy(m_reviser.ReviseDocx(strResultPath));
}
