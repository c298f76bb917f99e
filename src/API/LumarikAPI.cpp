// The exported C interface: start-up, shut-down, switches, the handle registry and the forwarders.
#include "LumarikAPI.h"

#include <json/json.h>
#include <strings.h>
#include <unistd.h>

#include <ctime>
#include <exception>
#include <fstream>
#include <list>
#include <sstream>

#include "API/ApiGlobals.h"
#include "Checker/DocFormatChecker.h"
#include "API/BatchCheck.h"
#include "CodeTrans/EncodingModel.h"
#include "Segment/Engine.h"
#include "foundation/ErrorMsgTable.h"
#include "foundation/FontSizeTable.h"
#include "foundation/LastError.h"
#include "API/PendingComponents.h"
#include "Checker/ReportChecker.h"
#include "Docx/DocxParser.h"
#include "CodeTrans/STLCodeTrans.h"

bool g_bInitialized = false;
int g_nEncodingCode = 1;
std::string g_strDataPath;

bool g_bPunctionCheck = true;
bool g_bFormatCheck = true;
bool g_bOCR = false;
bool g_bFilterCheck = false;
bool g_bSpellCheck = false;
std::string g_strSpellCheckIP;
bool g_bCountryDetect = false;

CZMTManager* g_pZMTManager = nullptr;
CDocFormatChecker* g_pDocFormatChecker = nullptr;
CFontSizeTable* g_pFontSizeTable = nullptr;
CErrorMsgTable* g_pErrorMsgTable = nullptr;
CQueryExpand* g_pSimilarWordDict = nullptr;
CQueryExpand* g_pSpellErrorDict = nullptr;

FILE* g_fpKnowGraph = nullptr;

std::mutex* g_hApiMutex = nullptr;
std::vector<WorkerRef> g_vecReportChecker;

RuleEngineInitFn g_pfnRuleEngineInit = ZMT_Init;
RuleEngineExitFn g_pfnRuleEngineExit = ZMT_Exit;

namespace {

std::mutex s_mtxApi;           // the registry mutex that g_hApiMutex names while the library runs
std::string s_strDataFolder;   // the folder holding "Data", as PRAXEL_Init resolved it
bool s_bStartAttempted = false;  // a start-up ran (maybe failed part-way) and no shut-down followed

std::string CurrentFolder() {
  char szBuf[1000];
  return getcwd(szBuf, sizeof szBuf) != nullptr ? std::string(szBuf) : std::string(".");
}

std::string JoinPath(std::string str, const std::string& strPart) {
  if (!str.empty() && str.back() != '/' && str.back() != '\\') str += '/';
  return str + strPart;
}
std::string DataPath(std::initializer_list<const char*> parts) {
  std::string str = s_strDataFolder;
  for (const char* p : parts) str = JoinPath(str, p);
  return str;
}

// The path unchanged when it exists, else its local-code-page form.
std::string ResolvePath(const char* psz) {
  std::string strOut;
  ResolveLocalPath(psz, strOut);
  return strOut;
}

// Texts from the host may be null.
std::string Str(const char* psz) { return psz != nullptr ? psz : ""; }

std::string Format(const char* pszFmt, int n) {
  char sz[256];
  snprintf(sz, sizeof sz, pszFmt, n);
  return sz;
}

// No exception leaves an export: it becomes the failure value with a clear last-error text.
template <typename R, typename F>
R Guarded(const char* pszName, R failValue, F&& fn) {
  try {
    return fn();
  } catch (const std::exception& e) {
    ReportError(std::string(pszName) + " failed: " + e.what());
  } catch (...) {
    ReportError(std::string(pszName) + " failed");
  }
  return failValue;
}

WorkerRef Worker(int nHandle) {
  WorkerRef p = GetReportCheckerWorker(nHandle);
  if (p == nullptr) ReportError("PRAXEL not init!");
  return p;
}

bool NeedFormatChecker() {
  if (g_pDocFormatChecker != nullptr) return true;
  ReportError("g_pDocFormatChecker not init!");
  return false;
}
bool NeedManager() {
  if (g_pZMTManager != nullptr) return true;
  ReportError("g_pZMTManager not init!");
  return false;
}

// The texts PRAXEL_ExtractKnowledge returned, valid until PRAXEL_Exit (guarded by s_mtxApi).
std::list<std::string> s_lstExtractText;

// Frees every process-wide component in shut-down order; the result tells whether the registry was open.
int ShutDown() {
  g_pfnRuleEngineExit();
  if (g_bFilterCheck) Vexkel_Exit();
  delete g_pZMTManager;
  g_pZMTManager = nullptr;
  for (size_t i = 0; i < g_vecReportChecker.size(); ++i) PRAXEL_DeleteInstance(static_cast<int>(i));
  {
    std::lock_guard<std::mutex> lock(s_mtxApi);
    g_vecReportChecker.clear();
    s_lstExtractText.clear();
  }
  delete g_pDocFormatChecker;
  g_pDocFormatChecker = nullptr;
  delete g_pErrorMsgTable;
  g_pErrorMsgTable = nullptr;
  delete g_pFontSizeTable;
  g_pFontSizeTable = nullptr;
  delete g_pSimilarWordDict;
  g_pSimilarWordDict = nullptr;
  delete g_pSpellErrorDict;
  g_pSpellErrorDict = nullptr;
  if (g_fpKnowGraph != nullptr) {
    fclose(g_fpKnowGraph);
    g_fpKnowGraph = nullptr;
  }
  FreeEncodingModel();
  if (g_bCountryDetect) CountryDetect_Exit();
  SetDocDefaultEngineFolder("");
  const int nResult = (g_hApiMutex != nullptr) ? 1 : 0;
  g_hApiMutex = nullptr;
  g_bInitialized = false;
  s_bStartAttempted = false;
  return nResult;
}

int StartUp(const char* pszDataFolder) {
  g_nEncodingCode = 1;
  g_strDataPath = CurrentFolder();
  g_bInitialized = false;
  const std::string strArg = Str(pszDataFolder);
  if (strArg.empty())
    s_strDataFolder = g_strDataPath;
  else if (strArg[0] == '.')
    s_strDataFolder = JoinPath(g_strDataPath, strArg);
  else
    s_strDataFolder = strArg;
  const std::string& strFolder = s_strDataFolder;

  LoadCheckSwitches(DataPath({"Data", "ZMT-Configure.json"}));

  if (g_pfnRuleEngineInit(strFolder.c_str()) != 1) {
    ReportError("Error Init ZMT from " + strFolder);
    return -1;
  }

  SetDocDefaultEngineFolder(JoinPath(strFolder, "Data"));
  g_pZMTManager = new CZMTManager(strFolder);
  g_pZMTManager->SetCountryDetect(g_bCountryDetect);
  if (g_pZMTManager->Load() != 1) ReportError("Failed while g_pZMTManager->Load " + strFolder);

  if (g_bFilterCheck && Vexkel_Init(strFolder.c_str(), 1) != 1)
    ReportError("Error Init Vexkel from " + strFolder + Vexkel_GetLastErrorMsg());

  g_pDocFormatChecker = nullptr;
  if (g_bFormatCheck) {
    try {
      g_pDocFormatChecker = new CDocFormatChecker(strFolder);
    } catch (...) {
      g_pDocFormatChecker = nullptr;
    }
    if (g_pDocFormatChecker == nullptr) {
      ReportError("Cannot build g_pDocFormatChecker from " + strFolder);
      return -5;
    }
    g_pFontSizeTable = new CFontSizeTable;
    const std::string strFont = DataPath({"Data", "Font", "FontSize.dat"});
    const int nFonts = g_pFontSizeTable->Load(strFont);
    if (nFonts <= 0) {
      if (nFonts == 0) ReportError("No font size in file " + strFont);
      return -7;
    }
    g_pDocFormatChecker->SetFontSizeTable(g_pFontSizeTable);
  }

  g_pErrorMsgTable = new CErrorMsgTable;
  if (g_pErrorMsgTable->Load(DataPath({"Data", "Error", "ErrorMessage.dat"})) != 1) return -6;

  g_pSimilarWordDict = new CQueryExpand(DataPath({"Data"}), "");
  g_pSpellErrorDict = new CQueryExpand(DataPath({"Data"}), "SpellError");

  const std::string strKnow = DataPath({"Data", "KnowGraph.txt"});
  g_fpKnowGraph = fopen(strKnow.c_str(), "a+");
  if (g_fpKnowGraph == nullptr) ReportError("Fail writing file " + strKnow);

  const std::string strModel = DataPath({"Data", "CodeTrans.model"});
  if (LoadEncodingModel(strModel) < 0) ReportError("Fail read encoding recognition file " + strModel);

  if (g_bCountryDetect && !CountryDetect_Init(strFolder.c_str())) ReportError("Fail CountryDetect_Init ");

  g_hApiMutex = &s_mtxApi;
  g_bInitialized = true;
  PRAXEL_NewInstance();
  return 1;
}

}  // namespace

const std::string& ApiDataFolder() { return s_strDataFolder; }

CheckEnv CurrentCheckEnv() {
  CheckEnv env;
  env.bPunctionCheck = g_bPunctionCheck;
  env.bFormatCheck = g_bFormatCheck;
  env.bOCR = g_bOCR;
  env.bFilterCheck = g_bFilterCheck;
  env.bSpellCheck = g_bSpellCheck;
  env.bCountryDetect = g_bCountryDetect;
  env.strSpellCheckIP = g_strSpellCheckIP;
  env.strDataFolder = s_strDataFolder;
  env.pZMTManager = g_pZMTManager;
  env.pDocFormatChecker = g_pDocFormatChecker;
  env.pFontSizeTable = g_pFontSizeTable;
  env.pErrorMsgTable = g_pErrorMsgTable;
  env.pSimilarWordDict = g_pSimilarWordDict;
  env.pSpellErrorDict = g_pSpellErrorDict;
  env.pfnKnowledgeLog = WriteLogLine;
  return env;
}

// ---------------------------------------------------------------- switches and knowledge log

bool LoadCheckSwitches(const std::string& strPath) {
  std::ifstream in(strPath, std::ios::binary);
  Json::Value root;
  bool bParsed = false;
  if (in) {
    Json::CharReaderBuilder builder;  // default, lenient settings
    std::string strErrors;
    bParsed = Json::parseFromStream(builder, in, &root, &strErrors);
  }
  if (!bParsed) {
    ReportError("Failed reading file " + strPath);
    return false;
  }
  auto text = [&root](const char* pszKey) -> std::string {
    if (!root.isObject() || !root.isMember(pszKey)) return "";
    const Json::Value& v = root[pszKey];
    return v.isString() ? v.asString() : std::string();
  };
  auto is = [](const std::string& str, const char* pszWord) { return strcasecmp(str.c_str(), pszWord) == 0; };

  g_bPunctionCheck = !is(text("PunctionCheck"), "off");
  g_bFormatCheck = !is(text("FormatCheck"), "off");
  if (is(text("OCR"), "on")) g_bOCR = true;
  if (is(text("FilterCheck"), "on")) g_bFilterCheck = true;
  if (is(text("SpellCheck"), "on")) {
    g_bSpellCheck = true;
    g_strSpellCheckIP = text("SpellCheckIP");
  }
  if (is(text("CountryDetect"), "on")) g_bCountryDetect = true;
  return true;
}

void WriteLogLine(const std::string& strText) {
  FILE* fp = g_fpKnowGraph;
  if (fp == nullptr) return;
  time_t tNow = time(nullptr);
  struct tm tmNow;
  localtime_r(&tNow, &tmNow);
  char szStamp[64];
  strftime(szStamp, sizeof szStamp, "%Y-%m-%d %H:%M:%S", &tmNow);
  // The log is a text-mode file: every line feed is stored as CR LF, an existing CR LF stays one.
  const std::string strLine = std::string("[") + szStamp + "]\t" + strText + "\n";
  std::string strOut;
  strOut.reserve(strLine.size() + 8);
  for (size_t i = 0; i < strLine.size(); ++i) {
    if (strLine[i] == '\n' && (i == 0 || strLine[i - 1] != '\r')) strOut += '\r';
    strOut += strLine[i];
  }
  fwrite(strOut.data(), 1, strOut.size(), fp);  // one write keeps lines of concurrent checks whole
  fflush(fp);
}

// ---------------------------------------------------------------- handle registry

WorkerRef GetReportCheckerWorker(int nHandle) {
  if (g_bInitialized) {
    std::lock_guard<std::mutex> lock(s_mtxApi);
    if (nHandle >= 0 && static_cast<size_t>(nHandle) < g_vecReportChecker.size())
      return g_vecReportChecker[static_cast<size_t>(nHandle)];
  }
  ReportError(Format("GetReportCheckerWorker  argument(handle %d) is invalid!", nHandle));
  return nullptr;
}

extern "C" {

int PRAXEL_Init(const char* pszDataFolder, const char* /*pszReserved*/) {
  return Guarded("PRAXEL_Init", -1, [&]() {
    if (g_bInitialized) {
      // Replacing the components would pull them from under the handles' running checks.
      ReportError("PRAXEL already initialised; call PRAXEL_Exit before PRAXEL_Init");
      return 0;
    }
    if (s_bStartAttempted) ShutDown();  // what a failed start-up left behind
    s_bStartAttempted = true;
    return StartUp(pszDataFolder);
  });
}

int PRAXEL_Exit(void) { return Guarded("PRAXEL_Exit", 0, []() { return ShutDown(); }); }

int PRAXEL_NewInstance(void) {
  return Guarded("PRAXEL_NewInstance", -1, []() {
    if (!g_bInitialized) {
      ReportError("Not Init, no operation!");
      return -1;
    }
    WorkerRef pWorker = std::make_shared<CReportChecker>(CurrentCheckEnv());
    std::lock_guard<std::mutex> lock(s_mtxApi);
    g_vecReportChecker.push_back(std::move(pWorker));
    return static_cast<int>(g_vecReportChecker.size() - 1);
  });
}

int PRAXEL_DeleteInstance(int nHandle) {
  return Guarded("PRAXEL_DeleteInstance", 0, [&]() {
    WorkerRef pGone;  // freed after the lock, and only once no running call holds it
    {
      std::lock_guard<std::mutex> lock(s_mtxApi);
      if (nHandle >= 0 && static_cast<size_t>(nHandle) < g_vecReportChecker.size()) {
        pGone = std::move(g_vecReportChecker[static_cast<size_t>(nHandle)]);
        g_vecReportChecker[static_cast<size_t>(nHandle)] = nullptr;
        return 1;
      }
    }
    ReportError(Format("KR_DeleteInstance  argument(handle %d) is invalid!", nHandle));
    return 0;
  });
}

const char* PRAXEL_GetLastErrorMsg(void) { return GetLastErrorThreadCopy(); }

// ---------------------------------------------------------------- checking

const char* PRAXEL_CheckReportF(const char* pszPath, const char* pszUrlPrefix, const char* pszOrganization,
                                int nReportType, int nOutputFormat, bool bDebug, int nHandle) {
  return Guarded<const char*>("PRAXEL_CheckReportF", nullptr, [&]() -> const char* {
    const std::string strPath = ResolvePath(pszPath);
    WorkerRef p = Worker(nHandle);
    if (p == nullptr) return nullptr;
    const uint64_t nErrorsBefore = ErrorSequence();
    if (p->ImportFile(strPath, Str(pszUrlPrefix), nReportType, nOutputFormat) <= 0) {
      // The cause reported below (a refused entry, a damaged part) goes with the summary.
      ReportError(WithReason("Cannot open file " + Str(pszPath), nErrorsBefore));
      return nullptr;
    }
    p->Check(nReportType, nOutputFormat, Str(pszOrganization), bDebug);
    return p->WriteResultFile(nOutputFormat);
  });
}

const char* PRAXEL_CheckReportM(const char* pszText, const char* /*pszReserved*/, const char* pszOrganization,
                                int nReportType, int nOutputFormat, bool bDebug, int nHandle) {
  return Guarded<const char*>("PRAXEL_CheckReportM", nullptr, [&]() -> const char* {
    WorkerRef p = Worker(nHandle);
    if (p == nullptr) return nullptr;
    p->ImportMemory(Str(pszText), nReportType, nOutputFormat);
    p->Check(nReportType, nOutputFormat, Str(pszOrganization), bDebug);
    const char* psz = p->CopyResultText(nOutputFormat);
    p->Document().RemoveMemoryFiles();  // the text's work files; the call writes no result file
    return psz;
  });
}

int PRAXEL_CheckReportDir(const char* pszFolder, const char* pszOrganization, int nReportType, int nOutputFormat,
                          int nMaxThreads) {
  return Guarded("PRAXEL_CheckReportDir", 0, [&]() {
    return RunBatchCheck(ResolvePath(pszFolder), Str(pszOrganization), nReportType, nOutputFormat, nMaxThreads);
  });
}

const char* PRAXEL_ReCheckFormat(const char* pszResultPath, int nTemplateIndex, int nOutputFormat, int nHandle) {
  return Guarded<const char*>("PRAXEL_ReCheckFormat", nullptr, [&]() -> const char* {
    const std::string strPath = ResolvePath(pszResultPath);
    WorkerRef p = Worker(nHandle);
    if (p == nullptr) return nullptr;
    if (p->ReCheckFormat(strPath, nTemplateIndex) != 1) return nullptr;
    return p->WriteResultFile(nOutputFormat);
  });
}

const char* PRAXEL_GetResult(int nType, int nHandle) {
  return Guarded<const char*>("PRAXEL_GetResult", nullptr, [&]() -> const char* {
    WorkerRef p = Worker(nHandle);
    return p != nullptr ? p->GetResult(nType) : nullptr;
  });
}

const char* PRAXEL_ImportDoc(const char* pszPath, const char* pszUrlPrefix, int nHandle) {
  return Guarded<const char*>("PRAXEL_ImportDoc", nullptr, [&]() -> const char* {
    const std::string strPath = ResolvePath(pszPath);
    WorkerRef p = Worker(nHandle);
    return p != nullptr ? p->ImportDoc(strPath, Str(pszUrlPrefix)) : nullptr;
  });
}

int PRAXEL_LoadDocResult(const char* pszPath, int nHandle) {
  return Guarded("PRAXEL_LoadDocResult", 0, [&]() {
    const std::string strPath = ResolvePath(pszPath);
    WorkerRef p = Worker(nHandle);
    return p != nullptr ? p->LoadDocResult(strPath) : 0;
  });
}

const char* PRAXEL_ShowHtmlError(const char* pszResultPath, int nHandle) {
  // Null is success here, so a failure of any kind answers with the last-error text.
  const int nOk = Guarded("PRAXEL_ShowHtmlError", 0, [&]() {
    const std::string strPath = ResolvePath(pszResultPath);
    WorkerRef p = Worker(nHandle);
    return (p != nullptr && p->ShowHtmlError(strPath) == nullptr) ? 1 : 0;
  });
  return nOk == 1 ? nullptr : GetLastErrorThreadCopy();
}

const char* PRAXEL_ReviseReportF(const char* pszResultPath, int nHandle) {
  return Guarded<const char*>("PRAXEL_ReviseReportF", "", [&]() -> const char* {
    const std::string strPath = ResolvePath(pszResultPath);
    WorkerRef p = Worker(nHandle);
    if (p == nullptr) return "";
    const char* psz = p->ReviseReport(strPath);
    return psz != nullptr ? psz : "";
  });
}

const char* PRAXEL_ExtractKnowledge(const char* pszText, int nReportType) {
  return Guarded<const char*>("PRAXEL_ExtractKnowledge", nullptr, [&]() -> const char* {
    LUMARIK_TRACE("PRAXEL_ExtractKnowledge started!");
    if (!g_bInitialized) {
      ReportError("PRAXEL not init!");
      return nullptr;
    }
    // A worker of the call's own, no handle: a handle per call would pile up until shut-down.
    WorkerRef p = std::make_shared<CReportChecker>(CurrentCheckEnv());
    p->ImportMemory(Str(pszText), nReportType, 1);
    const char* psz = p->ExtractKnowledge(nReportType, 1);
    p->Document().RemoveMemoryFiles();
    LUMARIK_TRACE("PRAXEL_ExtractKnowledge ending!");
    if (psz == nullptr) return nullptr;
    std::lock_guard<std::mutex> lock(s_mtxApi);
    s_lstExtractText.emplace_back(psz);
    return s_lstExtractText.back().c_str();
  });
}

const char* PRAXEL_GetCurTemplateInfo(int nHandle) {
  return Guarded<const char*>("PRAXEL_GetCurTemplateInfo", nullptr, [&]() -> const char* {
    WorkerRef p = Worker(nHandle);
    return p != nullptr ? p->GetCurTemplateInfo() : nullptr;
  });
}

const char* ZMT_ScanTextMem(const char* pszText, int nRuleFilter, int nReportType, int nHandle) {
  return Guarded<const char*>("ZMT_ScanTextMem", nullptr, [&]() -> const char* {
    WorkerRef p = Worker(nHandle);
    return p != nullptr ? p->ScanTextMem(Str(pszText), nReportType, nRuleFilter) : nullptr;
  });
}

// ---------------------------------------------------------------- templates

int PRAXEL_ImportTemplate(const char* pszSamplePath, int nDocType, const char* pszOrganization, const char* pszArea,
                          const char* pszArgument) {
  return Guarded("PRAXEL_ImportTemplate", 0, [&]() {
    const std::string strPath = ResolvePath(pszSamplePath);
    if (!NeedFormatChecker()) return 0;
    return g_pDocFormatChecker->ImportTemplate(nDocType, Str(pszOrganization), Str(pszArea), Str(pszArgument),
                                               strPath);
  });
}

int PRAXEL_EditTemplate(int nIndex, const char* pszSamplePath, int nDocType, const char* pszOrganization,
                        const char* pszArea, const char* pszArgument) {
  return Guarded("PRAXEL_EditTemplate", 0, [&]() {
    const std::string strPath = ResolvePath(pszSamplePath);
    if (!NeedFormatChecker()) return 0;
    return g_pDocFormatChecker->EditTemplate(nIndex, nDocType, Str(pszOrganization), Str(pszArea), Str(pszArgument),
                                             strPath);
  });
}

int PRAXEL_DeleteTemplate(int nIndex) {
  return Guarded("PRAXEL_DeleteTemplate", 0, [&]() {
    return NeedFormatChecker() ? g_pDocFormatChecker->DeleteTemplate(nIndex) : 0;
  });
}

int PRAXEL_FindTemplate(int nDocType, const char* pszOrganization, const char* pszArea, const char* pszArgument) {
  return Guarded("PRAXEL_FindTemplate", 0, [&]() {
    return NeedFormatChecker()
               ? g_pDocFormatChecker->FindTemplate(nDocType, Str(pszOrganization), Str(pszArea), Str(pszArgument))
               : 0;
  });
}

const char* PRAXEL_GetTemplate(int nIndex) {
  return Guarded<const char*>("PRAXEL_GetTemplate", nullptr, [&]() -> const char* {
    return NeedFormatChecker() ? g_pDocFormatChecker->GetTemplate(nIndex) : nullptr;
  });
}

int PRAXEL_GetTemplateCount(void) {
  return Guarded("PRAXEL_GetTemplateCount", 0,
                 []() { return NeedFormatChecker() ? g_pDocFormatChecker->GetTemplateCount() : 0; });
}

const char* PRAXEL_GetTemplateList(int nDocType, const char* pszOrganization) {
  return Guarded<const char*>("PRAXEL_GetTemplateList", nullptr, [&]() -> const char* {
    return NeedFormatChecker() ? g_pDocFormatChecker->GetTemplateList(nDocType, Str(pszOrganization)) : nullptr;
  });
}

// ---------------------------------------------------------------- rules

int PRAXEL_ImportZMTRules(const char* pszPath, bool bReplaceAll, int nReportType) {
  return Guarded("PRAXEL_ImportZMTRules", 0, [&]() {
    return NeedManager() ? g_pZMTManager->ImportZMTRules(Str(pszPath), bReplaceAll, nReportType) : 0;
  });
}

int PRAXEL_ImportZMTRulesFromMem(const char* pszText, bool bReplaceAll, int nReportType) {
  return Guarded("PRAXEL_ImportZMTRulesFromMem", 0, [&]() {
    return NeedManager() ? g_pZMTManager->ImportZMTRulesFromMem(Str(pszText), bReplaceAll, nReportType) : 0;
  });
}

int PRAXEL_AddAuditRule(const char* pszTaggedRule, int nReportType) {
  return Guarded("PRAXEL_AddAuditRule", 0, [&]() {
    return NeedManager() ? g_pZMTManager->AddAuditRuleXml(Str(pszTaggedRule), nReportType) : 0;
  });
}

int ZMT_AddRule(const char* pszJson, int nReportType) {
  // -1 without a manager: 0 is the index of a first rule.
  return Guarded("ZMT_AddRule", -1,
                 [&]() { return NeedManager() ? g_pZMTManager->AddZMTRule(Str(pszJson), nReportType) : -1; });
}

int ZMT_DelRule(int nIndex, int nReportType) {
  return Guarded("ZMT_DelRule", 0,
                 [&]() { return NeedManager() ? g_pZMTManager->DelZMTRule(nIndex, nReportType) : 0; });
}

int ZMT_EditRule(int nIndex, const char* pszJson, int nReportType) {
  return Guarded("ZMT_EditRule", -1, [&]() {
    return NeedManager() ? g_pZMTManager->EditZMTRule(nIndex, Str(pszJson), nReportType) : -1;
  });
}

const char* ZMT_GetRuleInfo(int nIndex, int nReportType) {
  return Guarded<const char*>("ZMT_GetRuleInfo", nullptr, [&]() -> const char* {
    return NeedManager() ? g_pZMTManager->GetZMTRuleInfo(nIndex, nReportType) : nullptr;
  });
}

const char* ZMT_GetRuleListId(int nReportType) {
  return Guarded<const char*>("ZMT_GetRuleListId", nullptr, [&]() -> const char* {
    return NeedManager() ? g_pZMTManager->GetZMTRuleListId(nReportType) : nullptr;
  });
}

const char* ZMT_GetSysInfo(void) {
  return Guarded<const char*>("ZMT_GetSysInfo", nullptr, []() -> const char* {
    return NeedManager() ? g_pZMTManager->GetZMTSysInfo() : nullptr;
  });
}

int Audit_AddRule(const char* pszJson, int nReportType) {
  return Guarded("Audit_AddRule", 0,
                 [&]() { return NeedManager() ? g_pZMTManager->AddAuditRule(Str(pszJson), nReportType) : 0; });
}

int Audit_DelRule(int nIndex, int nReportType) {
  return Guarded("Audit_DelRule", 0,
                 [&]() { return NeedManager() ? g_pZMTManager->DelAuditRule(nIndex, nReportType) : 0; });
}

int Audit_EditRule(int nIndex, const char* pszJson, int nReportType) {
  return Guarded("Audit_EditRule", 0, [&]() {
    return NeedManager() ? g_pZMTManager->EditAuditRule(nIndex, Str(pszJson), nReportType) : 0;
  });
}

const char* Audit_GetRuleInfo(int nIndex, int nReportType) {
  return Guarded<const char*>("Audit_GetRuleInfo", nullptr, [&]() -> const char* {
    return NeedManager() ? g_pZMTManager->GetAuditRuleInfo(nIndex, nReportType) : nullptr;
  });
}

const char* Audit_GetRuleListId(int nReportType) {
  return Guarded<const char*>("Audit_GetRuleListId", nullptr, [&]() -> const char* {
    return NeedManager() ? g_pZMTManager->GetAuditRuleListId(nReportType) : nullptr;
  });
}

const char* Audit_GetSysInfo(int nReportType) {
  return Guarded<const char*>("Audit_GetSysInfo", nullptr, [&]() -> const char* {
    return NeedManager() ? g_pZMTManager->GetAuditSysInfo(nReportType) : nullptr;
  });
}

// ---------------------------------------------------------------- dictionaries and tables

int PRAXEL_ImportUserDict(const char* pszPath) {
  return Guarded("PRAXEL_ImportUserDict", 0,
                 [&]() { return EngineImportFieldDict(Str(pszPath).c_str(), 0); });
}

int PRAXEL_ImportFieldDict(const char* pszPath, int nOverwrite, int nBothPinyin) {
  return Guarded("PRAXEL_ImportFieldDict", 0, [&]() {
    return Vexkel_ImportDict(ResolvePath(pszPath).c_str(), nOverwrite, nBothPinyin, 0);
  });
}

int PRAXEL_ImportKeywords(const char* pszPath, int nFilterIndex, int nOverwrite, int nBothPinyin) {
  return Guarded("PRAXEL_ImportKeywords", 0, [&]() {
    const int nHandle = Vexkel_FilterHandle(nFilterIndex);
    return nHandle < 0 ? 0 : Vexkel_ImportDict(ResolvePath(pszPath).c_str(), nOverwrite, nBothPinyin, nHandle);
  });
}

const char* PRAXEL_ScanKeywords(const char* pszText, int nType, int nFilterIndex) {
  return Guarded<const char*>("PRAXEL_ScanKeywords", nullptr, [&]() -> const char* {
    const int nHandle = Vexkel_FilterHandle(nFilterIndex);
    return nHandle < 0 ? nullptr : Vexkel_ScanText(Str(pszText).c_str(), nType, nHandle);
  });
}

int PRAXEL_ImportSimDict(const char* pszPath) {
  return Guarded("PRAXEL_ImportSimDict", 0, [&]() {
    if (g_pSimilarWordDict == nullptr) {
      ReportError("g_pSimilarWordDict not init!");
      return 0;
    }
    const std::string strPath = Str(pszPath);
    return g_pSimilarWordDict->Import(strPath.c_str(), nullptr);
  });
}

int PRAXEL_ImportSpellErrorDict(const char* pszPath) {
  return Guarded("PRAXEL_ImportSpellErrorDict", 0, [&]() {
    if (g_pSpellErrorDict == nullptr) {
      ReportError("g_pSpellErrorDict not init!");
      return 0;
    }
    const std::string strPath = Str(pszPath);
    // misspelling -> correction only: a correction is no misspelling of its misspelling; a failed import
    // leaves the engine's words as they were
    if (g_pSpellErrorDict->Import(nullptr, strPath.c_str()) <= 0) return 0;
    return EngineImportFieldDict((g_pSpellErrorDict->GetPathStem() + "_userdict.txt").c_str(), 0);
  });
}

int PRAXEL_ImportErrorMsg(const char* pszPath) {
  return Guarded("PRAXEL_ImportErrorMsg", 0, [&]() {
    if (g_pErrorMsgTable == nullptr) {
      ReportError("g_pErrorMsgTable not init!");
      return 0;
    }
    // An unreadable text file leaves the table as it was; saving it then would report success.
    if (g_pErrorMsgTable->Import(Str(pszPath)) < 0) return -1;
    return g_pErrorMsgTable->Save(DataPath({"Data", "Error", "ErrorMessage.dat"}));
  });
}

const char* Audit_GetErrorInfo(void) {
  return Guarded<const char*>("Audit_GetErrorInfo", nullptr, []() -> const char* {
    if (g_pErrorMsgTable == nullptr) {
      ReportError("g_pErrorMsgTable not init!");
      return nullptr;
    }
    return g_pErrorMsgTable->ToJson();
  });
}

}  // extern "C"
