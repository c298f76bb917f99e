#include "API/BatchCheck.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "API/ApiGlobals.h"
#include "foundation/BrowseDir.h"
#include "foundation/LastError.h"
#include "LumarikAPI.h"
#include "foundation/TextUtil.h"

namespace {

std::vector<ReportDirTask> g_vecReportDirTask;
size_t g_nFinished = 0;
size_t g_nTotal = 0;
std::mutex g_mtxBatch;     // one batch at a time
std::mutex g_mtxFallback;  // stands in for the registry mutex before start-up

std::mutex& TaskMutex() { return g_hApiMutex != nullptr ? *g_hApiMutex : g_mtxFallback; }

std::string Lower(std::string s) {
  for (char& c : s) c = (char)tolower((unsigned char)c);
  return s;
}

bool EndsWith(const std::string& s, const std::string& t) {
  return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

}  // namespace

bool IsBatchInput(const std::string& strPath, const std::vector<std::string>& vListed) {
  std::string strFolder, strName, strExt;
  SplitPath(strPath, strFolder, strName, strExt);
  const std::string& strStem = strName;  // without the extension
  std::string strLowerExt = Lower(strExt);
  bool bKept = strLowerExt.compare(0, 3, "doc") == 0 || strLowerExt == "wps" || strLowerExt == "pdf" ||
               strLowerExt == "txt";
  if (!bKept) return false;
  if (strLowerExt == "txt" && EndsWith(strStem, "_tuple")) return false;
  if (strStem.find("_Revised_") != std::string::npos || strStem.find("_Check") != std::string::npos) return false;
  // Inside a work folder.
  for (size_t n = strFolder.find("_unzip"); n != std::string::npos; n = strFolder.find("_unzip", n + 1)) {
    size_t nAfter = n + 6;
    if (nAfter == strFolder.size() || strFolder[nAfter] == '/' || strFolder[nAfter] == '\\') return false;
  }
  // A package the converter wrote beside another input of the same name.
  if (strLowerExt == "docx") {
    for (const std::string& strOther : vListed) {
      if (strOther == strPath) continue;
      std::string f, n, e;
      SplitPath(strOther, f, n, e);
      const std::string& s = n;
      std::string le = Lower(e);
      if (f == strFolder && s == strStem && le != "docx" && le != "txt" &&
          (le.compare(0, 3, "doc") == 0 || le == "wps" || le == "pdf"))
        return false;
    }
  }
  return true;
}

std::vector<ReportDirTask> BuildBatchTasks(const std::vector<std::string>& vListed, const std::string& strOrganization,
                                           int nReportType, int nOutputFormat) {
  std::vector<ReportDirTask> vTasks;
  std::map<std::string, size_t> mapByOutput;
  for (const std::string& strPath : vListed) {
    if (!IsBatchInput(strPath, vListed)) continue;
    // Every output is named after folder and stem: inputs sharing them must not run at once.
    std::string strFolder, strName, strExt;
    SplitPath(strPath, strFolder, strName, strExt);
    std::string strKey = strFolder + "/" + strName;
    auto it = mapByOutput.find(strKey);
    if (it != mapByOutput.end()) {
      vTasks[it->second].paths.push_back(strPath);
      continue;
    }
    mapByOutput[strKey] = vTasks.size();
    ReportDirTask task;
    task.paths.push_back(strPath);
    task.organization = strOrganization;
    task.output_format = nOutputFormat;
    task.report_type = nReportType;
    vTasks.push_back(task);
  }
  return vTasks;
}

int BatchThreadCount(int nMaxThreads, size_t nTasks) {
  if (nMaxThreads == 0 || nTasks == 0) return 0;
  size_t nMax = nMaxThreads < 0 ? (size_t)kMaxBatchThreads : std::min((size_t)nMaxThreads, (size_t)kMaxBatchThreads);
  return (int)std::min(nMax, nTasks);
}

int CheckReportDirThread() {
  int nHandle = PRAXEL_NewInstance();
  for (;;) {
    ReportDirTask task;
    {
      std::lock_guard<std::mutex> lock(TaskMutex());
      auto it = std::find_if(g_vecReportDirTask.begin(), g_vecReportDirTask.end(),
                             [](const ReportDirTask& t) { return !t.taken; });
      if (it == g_vecReportDirTask.end()) break;
      it->taken = true;
      task = *it;
    }
    for (const std::string& strPath : task.paths) {
      const char* pszResult = PRAXEL_CheckReportF(strPath.c_str(), "", task.organization.c_str(), task.report_type,
                                                  task.output_format, 0, nHandle);
      size_t nFinished, nTotal;
      {
        std::lock_guard<std::mutex> lock(TaskMutex());
        nFinished = ++g_nFinished;
        nTotal = g_nTotal;
      }
      char sz[64];
      snprintf(sz, sizeof(sz), "\n%zd/%zd\t", nFinished, nTotal);
      std::string strNote = sz + strPath + " finished!";
      // A host tells the files that failed by this, with the reason.
      if (pszResult == nullptr) strNote += " Failed: " + ThreadLastError();
      strNote += "\n";
      LogNote(strNote);
      if (IsProgressOutputOn()) {
        std::fputs(strNote.c_str(), stdout);
        std::fflush(stdout);
      }
    }
  }
  if (nHandle >= 0) PRAXEL_DeleteInstance(nHandle);
  return 0;
}

int RunBatchCheck(const std::string& strFolder, const std::string& strOrganization, int nReportType,
                  int nOutputFormat, int nMaxThreads) {
  std::lock_guard<std::mutex> batch(g_mtxBatch);
  if (strFolder.empty()) {
    ReportError("PRAXEL_CheckReportDir: empty folder refused");
    return 0;
  }
  std::vector<std::string> vListed;
  GetFileList(strFolder, vListed, "*.*", true);
  std::vector<ReportDirTask> vTasks = BuildBatchTasks(vListed, strOrganization, nReportType, nOutputFormat);
  size_t nFiles = 0;
  for (const ReportDirTask& t : vTasks) nFiles += t.paths.size();
  {
    std::lock_guard<std::mutex> lock(TaskMutex());
    g_vecReportDirTask = vTasks;
    g_nFinished = 0;
    g_nTotal = nFiles;
  }
  int nThreads = BatchThreadCount(nMaxThreads, vTasks.size());
  std::vector<std::thread> vThreads;
  for (int i = 0; i < nThreads; ++i) {
    try {
      vThreads.emplace_back(CheckReportDirThread);
    } catch (const std::system_error& e) {
      char sz[96];
      snprintf(sz, sizeof(sz), "PRAXEL_CheckReportDir: thread %d cannot be started (%d)", i, e.code().value());
      ReportError(sz);
    }
  }
  if (nThreads > 0 && vThreads.empty()) {
    // No worker could start: the caller's thread checks the files itself.
    CheckReportDirThread();
  }
  for (std::thread& t : vThreads) t.join();
  if (IsProgressOutputOn()) {
    std::printf("Last thread to finish was thread #%d\n", vThreads.empty() ? -1 : 0);
    std::printf("Mutilthread Main Exits!\n");
    std::fflush(stdout);
  }
  return (int)vListed.size();
}
