// Process-wide state of the exported interface: switches, components and the handle registry.
// Built by PRAXEL_Init, freed by PRAXEL_Exit; the switches keep their values for the life of the process.
#pragma once
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Checker/CheckEnv.h"

class CReportChecker;
class CZMTManager;
class CDocFormatChecker;
class CFontSizeTable;
class CErrorMsgTable;
class CQueryExpand;

extern bool g_bInitialized;
extern int g_nEncodingCode;     // 1: interface texts are UTF-8
extern std::string g_strDataPath;

// Switches of "ZMT-Configure.json".
extern bool g_bPunctionCheck;
extern bool g_bFormatCheck;
extern bool g_bOCR;
extern bool g_bFilterCheck;
extern bool g_bSpellCheck;
extern std::string g_strSpellCheckIP;
extern bool g_bCountryDetect;

extern CZMTManager* g_pZMTManager;
extern CDocFormatChecker* g_pDocFormatChecker;
extern CFontSizeTable* g_pFontSizeTable;
extern CErrorMsgTable* g_pErrorMsgTable;
extern CQueryExpand* g_pSimilarWordDict;
extern CQueryExpand* g_pSpellErrorDict;

// The knowledge log "Data/KnowGraph.txt", or null.
extern FILE* g_fpKnowGraph;

// The registry mutex: non-null from start-up to shut-down. Guards g_vecReportChecker and the batch task list.
extern std::mutex* g_hApiMutex;
// A call holds its worker for its whole duration, so deleting the handle meanwhile only empties the slot and
// the worker goes when the call ends (a lock held for the call would serialise every check).
using WorkerRef = std::shared_ptr<CReportChecker>;
extern std::vector<WorkerRef> g_vecReportChecker;

// How start-up starts and stops the rule-engine component (ZMT_Init / ZMT_Exit). Only tests that run without
// the engine's data put stand-ins here.
using RuleEngineInitFn = int (*)(const char* pszFolder);
using RuleEngineExitFn = void (*)();
extern RuleEngineInitFn g_pfnRuleEngineInit;
extern RuleEngineExitFn g_pfnRuleEngineExit;

// The worker of a handle, or null (with the last-error text set for an invalid handle).
WorkerRef GetReportCheckerWorker(int nHandle);
// Reads the switches; false (switches untouched) when the file cannot be read or parsed.
bool LoadCheckSwitches(const std::string& strPath);
// Appends "[time]\ttext" to the knowledge log when it is open.
void WriteLogLine(const std::string& strText);
// The data folder that PRAXEL_Init resolved (empty before the first start-up).
const std::string& ApiDataFolder();
// The switches and components as a worker receives them.
CheckEnv CurrentCheckEnv();
