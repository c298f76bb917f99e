// The keyword scanner component: start-up and shut-down, the handle table of scan workers and the
// table of keyword dictionary sets (one per filter index).
#pragma once
#include <memory>
#include <string>

#include "Vexkel/VexkelWorker.h"

// 1 on success, 0 on failure. pszFolder holds the "Data" folder; nEncodingMode 1 to 5 makes the
// code converter of that mode (1: UTF-8 outside, GBK inside). The encoding model is the caller's.
int Vexkel_Init(const char* pszFolder, int nEncodingMode);
void Vexkel_Exit();
// The new worker's handle, -1 on failure.
int Vexkel_NewInstance(int nFilterIndex);
// 1 when the handle was in range, 0 otherwise.
int Vexkel_DeleteInstance(int nHandle);
// The number of keyword and rule lines imported into the handle's set; 0 on failure.
int Vexkel_ImportDict(const char* pszPath, int nOverwrite, int nPinyinBoth, int nHandle);
// The scan's JSON text ("" when nothing was found), valid until the calling thread's next scan;
// null when the handle has no worker.
const char* Vexkel_ScanText(const char* pszText, int nType, int nHandle);
const char* Vexkel_GetLastErrorMsg();

// The handle's worker, kept alive for as long as the caller holds it; null (with the message)
// for an invalid handle.
std::shared_ptr<CVexkelWorker> GetVexkelWorker(int nHandle);
// A scan whose result the caller owns: false when the handle has no worker.
bool Vexkel_Scan(const char* pszText, int nType, int nHandle, VexkelScanOutput& out);
bool Vexkel_IsInitialized();
// The handle of the component's own worker of a filter index (made at the first call; handle 0
// for filter 0); -1 before start-up or for a negative index.
int Vexkel_FilterHandle(int nFilterIndex);
