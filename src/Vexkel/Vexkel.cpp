/*
 * Starts and stops the keyword scanner and maps integer handles to scan workers and filter indexes
 * to keyword dictionary sets. Start-up loads the converters, then publishes them with the set and
 * worker of filter 0; until that has succeeded, requests for a worker are refused. The tables live
 * in one global state behind one mutex, which is released before a scan or an import runs. A call
 * turns its handle into a shared pointer first, so deleting the handle meanwhile does not destroy
 * the worker under it.
 */
#include "Vexkel/Vexkel.h"

#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <vector>

#include "CodeTrans/CodeTran.h"
#include "CodeTrans/STLCodeTrans.h"
#include "foundation/BufferRegistry.h"
#include "foundation/LastError.h"
#include "foundation/PinyinConv.h"
#include "foundation/TextUtil.h"
#include "Segment/Engine.h"

namespace {

struct VexkelState {
  bool bInitialized = false;
  bool bOwnsEngine = false;  // started the segmentation engine itself (used without the library)
  std::string strDataFolder;
  std::unique_ptr<CCodeTran> pCodeTran;
  std::unique_ptr<CStrTran> pShape;
  std::unique_ptr<CPinyinConv> pPinyin;
  // Holds raw pointers to the converters owned above, so it must be refilled or emptied whenever
  // they change.
  VexkelTools tools;
  std::vector<std::shared_ptr<CVexkelDict>> vDicts;
  // A handle is an index into this table. A deleted worker leaves a null slot, so that the other
  // handles keep their meaning.
  std::vector<std::shared_ptr<CVexkelWorker>> vWorkers;
  std::vector<int> vFilterHandles;  // filter index -> the component's own worker, -1 none
};

VexkelState g_vexkel;
std::mutex g_hVexkelMutex;  // guards the two tables and the initialised flag

std::string CurrentFolderText() {
  char szBuf[4096];
  return getcwd(szBuf, sizeof(szBuf)) ? std::string(szBuf) : std::string(".");
}

// The caller must hold the mutex. Workers and sets go before the converters they may use; a worker
// that a caller still holds outlives this call. The engine ownership flag is left alone here.
void ClearState() {
  g_vexkel.vWorkers.clear();
  g_vexkel.vFilterHandles.clear();
  g_vexkel.vDicts.clear();
  g_vexkel.pCodeTran.reset();
  g_vexkel.pShape.reset();
  g_vexkel.pPinyin.reset();
  g_vexkel.tools = VexkelTools();
  g_vexkel.bInitialized = false;
}

}  // namespace

bool Vexkel_IsInitialized() {
  std::lock_guard<std::mutex> lock(g_hVexkelMutex);
  return g_vexkel.bInitialized;
}

// Everything is loaded into locals without the mutex and published in one locked step at the end.
// The state is cleared first, so a start-up that fails leaves the component uninitialised rather
// than running on the previous data.
int Vexkel_Init(const char* pszFolder, int nEncodingMode) {
  {
    std::lock_guard<std::mutex> lock(g_hVexkelMutex);
    ClearState();
  }
  std::string strFolder = pszFolder && *pszFolder ? pszFolder : CurrentFolderText();
  ReportNote("default path is " + strFolder);
  // Has to be asked before EngineInit, after which the engine runs whoever started it.
  const bool bEngineWasRunning = EngineIsRunning();
  if (EngineInit(strFolder.c_str(), nEncodingMode) != 1) {
    ReportError("Error Init Queltan from " + strFolder);
    return 0;
  }
  const std::string strData = JoinPath(strFolder, "Data");
  std::unique_ptr<CCodeTran> pCodeTran;
  // Outside modes 1 to 5 no converter is made and imported text is taken as it stands. A converter
  // that fails to load ends the start-up, while the shape and pinyin tables below may fail and
  // just stay null.
  if (nEncodingMode >= 1 && nEncodingMode <= 5) {
    pCodeTran.reset(new CCodeTran(strData, nEncodingMode));
    if (!pCodeTran->IsLoaded()) {
      ReportError("Cannot load the code converter from " + strData);
      return 0;
    }
  }
  std::unique_ptr<CStrTran> pShape(new CStrTran(JoinPath(strData, ""), "Xing", "Zi"));
  if (!pShape->Load()) {
    char szMsg[4200];
    snprintf(szMsg, sizeof(szMsg), "Cannot open Xing2Zi file! path=%s", strData.c_str());
    ReportError(szMsg);
    pShape.reset();
  }
  std::unique_ptr<CPinyinConv> pPinyin(new CPinyinConv(strData));
  if (pPinyin->Load() != 1) {
    ReportError("Cannot open key dictionary file " + JoinPath(strData, ""));
    pPinyin.reset();
  }
  // The encoding model belongs to the library's start-up, which loads and frees it once.
  GetBufferRegistry();

  std::lock_guard<std::mutex> lock(g_hVexkelMutex);
  g_vexkel.strDataFolder = strData;
  g_vexkel.pCodeTran = std::move(pCodeTran);
  g_vexkel.pShape = std::move(pShape);
  g_vexkel.pPinyin = std::move(pPinyin);
  g_vexkel.tools.pCodeTran = g_vexkel.pCodeTran.get();
  g_vexkel.tools.bUtf8 = nEncodingMode == 1 || nEncodingMode == 5;
  g_vexkel.tools.pShape = g_vexkel.pShape.get();
  g_vexkel.tools.pPinyin = g_vexkel.pPinyin.get();
  g_vexkel.bInitialized = true;
  g_vexkel.bOwnsEngine = !bEngineWasRunning;
  auto pDict = std::make_shared<CVexkelDict>(strData, 0);
  g_vexkel.vDicts.push_back(pDict);
  // The worker table was emptied above and takes no worker before initialisation, so this one gets
  // handle 0, the value entered for filter 0 below.
  g_vexkel.vWorkers.push_back(std::make_shared<CVexkelWorker>(pDict, &g_vexkel.tools));
  g_vexkel.vFilterHandles.assign(1, 0);
  return 1;
}

void Vexkel_Exit() {
  // The engine belongs to whoever started it: the library's shut-down stops the one it started.
  bool bStopEngine = false;
  {
    std::lock_guard<std::mutex> lock(g_hVexkelMutex);
    bStopEngine = g_vexkel.bInitialized && g_vexkel.bOwnsEngine;
    ClearState();
    g_vexkel.bOwnsEngine = false;
  }
  // Ownership was read before the state was cleared; the engine is stopped with the mutex already
  // released.
  if (bStopEngine) EngineExit();
}

namespace {
// Under the handle-table mutex.
int NewInstanceLocked(int nFilterIndex) {
  if (!g_vexkel.bInitialized) {
    ReportError("Not Init, no operation!");
    return -1;
  }
  if (nFilterIndex < 0) {
    ReportError("nFilterIndex is negative!");
    return -1;
  }
  const size_t nIndex = static_cast<size_t>(nFilterIndex);
  // Indexes may arrive in any order. With one set loaded, index 3 grows the table to four slots
  // and loads only slot 3; slots 1 and 2 stay null until they are asked for. Workers of the same
  // index share one set.
  if (g_vexkel.vDicts.size() <= nIndex) g_vexkel.vDicts.resize(nIndex + 1);
  if (!g_vexkel.vDicts[nIndex])
    g_vexkel.vDicts[nIndex] = std::make_shared<CVexkelDict>(g_vexkel.strDataFolder, nFilterIndex);
  g_vexkel.vWorkers.push_back(std::make_shared<CVexkelWorker>(g_vexkel.vDicts[nIndex], &g_vexkel.tools));
  // The new worker is the last one, so a table that has grown to 4 entries gives handle 3.
  return static_cast<int>(g_vexkel.vWorkers.size()) - 1;
}
}  // namespace

int Vexkel_NewInstance(int nFilterIndex) {
  std::lock_guard<std::mutex> lock(g_hVexkelMutex);
  return NewInstanceLocked(nFilterIndex);
}

int Vexkel_FilterHandle(int nFilterIndex) {
  std::lock_guard<std::mutex> lock(g_hVexkelMutex);
  // In both cases NewInstanceLocked reports the error and returns -1, before the index is used on
  // a table.
  if (!g_vexkel.bInitialized || nFilterIndex < 0) return NewInstanceLocked(nFilterIndex);
  const size_t n = static_cast<size_t>(nFilterIndex);
  if (g_vexkel.vFilterHandles.size() <= n) g_vexkel.vFilterHandles.resize(n + 1, -1);
  // The reference stays valid across NewInstanceLocked, which grows the worker and set tables but
  // not this one.
  int& h = g_vexkel.vFilterHandles[n];
  if (h < 0 || !g_vexkel.vWorkers[static_cast<size_t>(h)]) h = NewInstanceLocked(nFilterIndex);
  return h;
}

int Vexkel_DeleteInstance(int nHandle) {
  std::lock_guard<std::mutex> lock(g_hVexkelMutex);
  if (nHandle < 0 || static_cast<size_t>(nHandle) >= g_vexkel.vWorkers.size()) {
    char szMsg[128];
    snprintf(szMsg, sizeof(szMsg), "Caldrix_DeleteInstance  argument(handle %d) is invalid!", nHandle);
    ReportError(szMsg);
    return 0;
  }
  // The slot is emptied, not erased, since erasing would shift every later handle. Deleting the
  // same handle twice therefore still returns 1.
  g_vexkel.vWorkers[static_cast<size_t>(nHandle)].reset();
  return 1;
}

std::shared_ptr<CVexkelWorker> GetVexkelWorker(int nHandle) {
  std::lock_guard<std::mutex> lock(g_hVexkelMutex);
  // A deleted slot passes this test and returns its null pointer without a message, so callers
  // must test the result.
  if (g_vexkel.bInitialized && nHandle >= 0 && static_cast<size_t>(nHandle) < g_vexkel.vWorkers.size())
    return g_vexkel.vWorkers[static_cast<size_t>(nHandle)];
  char szMsg[128];
  snprintf(szMsg, sizeof(szMsg), "GetVexkelWorker  argument(handle %d) is invalid!", nHandle);
  ReportError(szMsg);
  return nullptr;
}

int Vexkel_ImportDict(const char* pszPath, int nOverwrite, int nPinyinBoth, int nHandle) {
  std::shared_ptr<CVexkelWorker> pWorker = GetVexkelWorker(nHandle);
  if (!pWorker || !pWorker->Dict()) {
    ReportError("Vexkel not init!");
    return 0;
  }
  std::string strPath;
  ResolveLocalPath(pszPath ? pszPath : "", strPath);
  VexkelImportTools tools;
  {
    std::lock_guard<std::mutex> lock(g_hVexkelMutex);
    tools.pCodeTran = g_vexkel.pCodeTran.get();
    tools.pPinyin = g_vexkel.pPinyin.get();
  }
  return pWorker->Dict()->Import(strPath, nPinyinBoth != 0, nOverwrite != 0, tools);
}

bool Vexkel_Scan(const char* pszText, int nType, int nHandle, VexkelScanOutput& out) {
  std::shared_ptr<CVexkelWorker> pWorker = GetVexkelWorker(nHandle);
  if (!pWorker) {
    ReportError("Vexkel not init!");
    return false;
  }
  pWorker->Scan(pszText, nType, out);
  return true;
}

const char* Vexkel_ScanText(const char* pszText, int nType, int nHandle) {
  thread_local std::string t_strResult;
  VexkelScanOutput out;
  if (!Vexkel_Scan(pszText, nType, nHandle, out)) return nullptr;
  // The swap moves the result into storage that outlives the call. A failed scan returns earlier
  // and leaves the thread's previous text untouched.
  t_strResult.swap(out.strJson);
  return t_strResult.c_str();
}

const char* Vexkel_GetLastErrorMsg() { return GetLastErrorThreadCopy(); }
