#include "ZMT/ZMTManager.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "Segment/Engine.h"
#include "Segment/SegEngine.h"
#include "ZMT/ReportProcessor.h"
#include "ZMT/ZMTRuleSet.h"
#include "foundation/BufferRegistry.h"
#include "foundation/FileBounds.h"
#include "foundation/LastError.h"


namespace {
std::string NoProcessorText(int nReportType) {
  return "Report Type=" + std::to_string(nReportType) + " Processor not exists.";
}
}  // namespace

// ---------------------------------------------------------------- rule manager

CZMTManager::CZMTManager(const std::string& strRootFolder) {
  m_strDataFolder = strRootFolder;
  if (!m_strDataFolder.empty() && m_strDataFolder.back() != '/' && m_strDataFolder.back() != '\\') m_strDataFolder += "/";
  m_strDataFolder += "Data/";
}

CZMTManager::~CZMTManager() = default;

std::string CZMTManager::ManagerFile() const { return m_strDataFolder + "ZMT_Manager.dat"; }

const char* CZMTManager::Returned(std::string strText) {
  // One text per thread: a caller on another thread never sees its text replaced.
  static thread_local std::string s_strReturned;
  s_strReturned = std::move(strText);
  return s_strReturned.c_str();
}

void CZMTManager::SetCountryDetect(bool bOn) {
  std::unique_lock<std::shared_mutex> lock(m_mtxRules);
  m_bCountryDetect = bOn;
  for (auto& kv : m_mapProcessor) kv.second->RuleSet().SetCountryDetect(bOn);
}

int CZMTManager::Load() {
  std::unique_lock<std::shared_mutex> lock(m_mtxRules);
  const std::string strPath = ManagerFile();
  FILE* fp = std::fopen(strPath.c_str(), "rb");
  if (fp == nullptr) {
    ReportError("Failed reading file " + strPath);
    return -1;
  }
  m_mapProcessor.clear();
  const int64_t nSize = lumarik_file::FileSize(fp);
  int64_t nCount = 0;
  std::vector<int32_t> vecTypes;
  bool bOk = nSize >= 8 && std::fread(&nCount, sizeof nCount, 1, fp) == 1;
  // The count is trusted only as far as the file holds that many types.
  bOk = bOk && nCount >= 0 && nCount <= (nSize - 8) / 4;
  if (bOk) {
    vecTypes.resize(static_cast<size_t>(nCount));
    bOk = nCount == 0 || std::fread(vecTypes.data(), 4, vecTypes.size(), fp) == vecTypes.size();
  }
  std::fclose(fp);
  if (!bOk) {
    ReportError("Failed reading file " + strPath);
    return -1;
  }
  for (int32_t nType : vecTypes) {
    if (m_mapProcessor.count(nType)) continue;  // listed twice: one processor
    std::unique_ptr<CReportProcessor> p(new CReportProcessor(m_strDataFolder, nType));
    p->RuleSet().SetCountryDetect(m_bCountryDetect);
    p->LoadAuditRules();
    m_mapProcessor[nType] = std::move(p);
  }
  return 1;
}

int CZMTManager::Save() {
  // Called with the exclusive lock held (or before any reader exists).
  const std::string strPath = ManagerFile();
  lumarik_file::CReplaceFile file(strPath);
  bool bWritten = file.Get() != nullptr;
  if (bWritten) {
    const int64_t nCount = static_cast<int64_t>(m_mapProcessor.size());
    bWritten = std::fwrite(&nCount, sizeof nCount, 1, file.Get()) == 1;
    for (const auto& kv : m_mapProcessor) {
      const int32_t nType = kv.first;
      bWritten = bWritten && std::fwrite(&nType, sizeof nType, 1, file.Get()) == 1;
    }
  }
  if (!file.Commit(bWritten)) {
    ReportError("Failed writing file " + strPath);
    return -1;
  }
  return 1;
}

CReportProcessor* CZMTManager::Find(int nReportType) const {
  auto it = m_mapProcessor.find(nReportType);
  return it != m_mapProcessor.end() ? it->second.get() : nullptr;
}

CReportProcessor* CZMTManager::GetProcessor(int nReportType) {
  CReportProcessor* p;
  {
    std::shared_lock<std::shared_mutex> lock(m_mtxRules);
    p = Find(nReportType);
  }
  if (p == nullptr) ReportError(NoProcessorText(nReportType));
  return p;
}

CZMTManager::CRuleReader CZMTManager::ReadProcessor(int nReportType) {
  CRuleReader reader(m_mtxRules, nullptr);
  reader.m_pProcessor = Find(nReportType);
  if (reader.m_pProcessor == nullptr) ReportError(NoProcessorText(nReportType));
  return reader;
}

CReportProcessor* CZMTManager::FindOrCreate(int nReportType) {
  if (CReportProcessor* p = Find(nReportType)) return p;
  ReportError(NoProcessorText(nReportType));
  // A type made on demand still reads its files when they exist: "ZMT_Manager.dat" may have been lost
  // while the rules stayed.
  std::unique_ptr<CReportProcessor> p(new CReportProcessor(m_strDataFolder, nReportType));
  p->RuleSet().SetCountryDetect(m_bCountryDetect);
  p->LoadIfPresent();
  CReportProcessor* pRaw = p.get();
  m_mapProcessor[nReportType] = std::move(p);
  Save();
  return pRaw;
}

CReportProcessor* CZMTManager::Writable(int nReportType) {
  CReportProcessor* p = FindOrCreate(nReportType);
  return p->CanWrite() ? p : nullptr;
}

int CZMTManager::ImportZMTRules(const std::string& strPath, bool bReplaceAll, int nReportType) {
  std::unique_lock<std::shared_mutex> lock(m_mtxRules);
  CReportProcessor* p = Writable(nReportType);
  return p ? p->ImportRulesFile(strPath, bReplaceAll) : -1;
}

int CZMTManager::ImportZMTRulesFromMem(const std::string& strText, bool bReplaceAll, int nReportType) {
  std::unique_lock<std::shared_mutex> lock(m_mtxRules);
  CReportProcessor* p = Writable(nReportType);
  return p ? p->ImportRules(strText, bReplaceAll) : -1;
}

int CZMTManager::AddAuditRuleXml(const std::string& strText, int nReportType) {
  std::unique_lock<std::shared_mutex> lock(m_mtxRules);
  CReportProcessor* p = Writable(nReportType);
  if (p == nullptr) return -1;
  const int n = p->AddAuditRuleXml(strText);
  p->SaveAuditRules();
  return n;
}

int CZMTManager::AddZMTRule(const std::string& strJson, int nReportType) {
  std::unique_lock<std::shared_mutex> lock(m_mtxRules);
  CReportProcessor* p = Writable(nReportType);
  return p ? p->RuleSet().AddRule(strJson.c_str()) : -1;
}

int CZMTManager::AddAuditRule(const std::string& strJson, int nReportType) {
  std::unique_lock<std::shared_mutex> lock(m_mtxRules);
  CReportProcessor* p = Writable(nReportType);
  return p ? p->AddAuditRuleJson(strJson) : -1;
}

int CZMTManager::DelZMTRule(int nIndex, int nReportType) {
  std::unique_lock<std::shared_mutex> lock(m_mtxRules);
  CReportProcessor* p = Writable(nReportType);
  return p ? p->RuleSet().DelRule(nIndex) : -1;
}

int CZMTManager::DelAuditRule(int nIndex, int nReportType) {
  std::unique_lock<std::shared_mutex> lock(m_mtxRules);
  CReportProcessor* p = Writable(nReportType);
  return p ? p->DelAuditRule(nIndex) : -1;
}

int CZMTManager::EditZMTRule(int nIndex, const std::string& strJson, int nReportType) {
  std::unique_lock<std::shared_mutex> lock(m_mtxRules);
  CReportProcessor* p = Writable(nReportType);
  return p ? p->RuleSet().EditRule(nIndex, strJson.c_str()) : -1;
}

int CZMTManager::EditAuditRule(int nIndex, const std::string& strJson, int nReportType) {
  std::unique_lock<std::shared_mutex> lock(m_mtxRules);
  CReportProcessor* p = Writable(nReportType);
  return p ? p->EditAuditRule(nIndex, strJson) : -1;
}

// Queries make no type: an unknown one answers empty. They take the lock exclusively because the rule
// set composes its answer in a member text.
const char* CZMTManager::GetZMTRuleInfo(int nIndex, int nReportType) {
  std::unique_lock<std::shared_mutex> lock(m_mtxRules);
  CReportProcessor* p = Find(nReportType);
  return Returned(p ? p->RuleSet().GetRuleInfo(nIndex) : "");
}

const char* CZMTManager::GetZMTRuleListId(int nReportType) {
  std::unique_lock<std::shared_mutex> lock(m_mtxRules);
  CReportProcessor* p = Find(nReportType);
  return Returned(p ? p->RuleSet().GetRuleListId() : "[]");
}

const char* CZMTManager::GetAuditRuleInfo(int nIndex, int nReportType) {
  std::unique_lock<std::shared_mutex> lock(m_mtxRules);
  CReportProcessor* p = Find(nReportType);
  return Returned(p ? p->GetAuditRuleInfo(nIndex) : "");
}

const char* CZMTManager::GetAuditRuleListId(int nReportType) {
  std::unique_lock<std::shared_mutex> lock(m_mtxRules);
  CReportProcessor* p = Find(nReportType);
  return Returned(p ? p->GetAuditRuleListId() : "[]");
}

const char* CZMTManager::GetAuditSysInfo(int nReportType) {
  std::unique_lock<std::shared_mutex> lock(m_mtxRules);
  CReportProcessor* p = Find(nReportType);
  return Returned(p ? p->GetAuditSysInfo() : "{}");
}

const char* CZMTManager::GetZMTSysInfo() {
  CZMTRuleSet set("", 0);
  std::unique_lock<std::shared_mutex> lock(m_mtxRules);
  m_strSysInfo = set.GetSysInfo();
  return Returned(m_strSysInfo);
}

// ---------------------------------------------------------------- rule-engine component

namespace {
bool s_bZmtInitialized = false;
std::mutex s_mtxInstances;
std::vector<std::unique_ptr<CZMTRuleSet>> s_vecInstances;
}  // namespace

int ZMT_Init(const char* pszFolder) {
  char szBuf[1000];
  const std::string strCurrent = getcwd(szBuf, sizeof szBuf) != nullptr ? szBuf : ".";
  s_bZmtInitialized = false;
  const std::string strFolder = (pszFolder != nullptr && *pszFolder) ? pszFolder : strCurrent;
  if (EngineInit(strFolder.c_str(), 1) == 0) {
    ReportError("Error Init Queltan from " + strFolder);
    return -1;
  }
  s_bZmtInitialized = true;
  GetBufferRegistry();
  ZMT_NewInstance(0);
  return 1;
}

int ZMT_NewInstance(int nId) {
  if (!s_bZmtInitialized) {
    ReportError("Not Init, no operation!");
    return -1;
  }
  std::unique_ptr<CZMTRuleSet> p(new CZMTRuleSet(g_strEngineDataPath, nId));
  p->Load(p->MakeFilePath("rule"));
  std::lock_guard<std::mutex> lock(s_mtxInstances);
  s_vecInstances.push_back(std::move(p));
  return static_cast<int>(s_vecInstances.size()) - 1;
}

int ZMT_DeleteInstance(int nHandle) {
  std::unique_ptr<CZMTRuleSet> pGone;
  {
    std::lock_guard<std::mutex> lock(s_mtxInstances);
    if (nHandle >= 0 && nHandle < static_cast<int>(s_vecInstances.size())) {
      pGone = std::move(s_vecInstances[static_cast<size_t>(nHandle)]);
      return 1;
    }
  }
  char sz[128];
  std::snprintf(sz, sizeof sz, "KR_DeleteInstance  argument(handle %d) is invalid!", nHandle);
  ReportError(sz);
  return 0;
}

CZMTRuleSet* ZMT_GetInstance(int nHandle) {
  std::lock_guard<std::mutex> lock(s_mtxInstances);
  if (nHandle < 0 || nHandle >= static_cast<int>(s_vecInstances.size())) return nullptr;
  return s_vecInstances[static_cast<size_t>(nHandle)].get();
}

void ZMT_Exit() {
  EngineExit();
  {
    std::lock_guard<std::mutex> lock(s_mtxInstances);
    s_vecInstances.clear();
  }
  s_bZmtInitialized = false;
  FreeBufferRegistry();
}
