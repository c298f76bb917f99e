// Batch checks: every document under a folder tree is checked on worker threads, each with a
// handle of its own, taking files from one shared task list.
#pragma once
#include <string>
#include <vector>

struct ReportDirTask {
  std::vector<std::string> paths;  // inputs sharing one output name, checked one after the other
  std::string organization;
  int output_format = 0;
  int report_type = 0;
  bool taken = false;
};

// Most worker threads one batch starts (also for a negative maximum).
constexpr int kMaxBatchThreads = 64;

// Whether a listed path is a batch input: Word, WPS, PDF and text files, but none of the
// library's own outputs (rule-engine "_tuple" texts, "_Revised_" files, "_Check" files, the
// packages converted beside an input, and everything inside "_unzip" work folders).
bool IsBatchInput(const std::string& strPath, const std::vector<std::string>& vListed);
// The tasks of a file list, grouped by output name, in list order.
std::vector<ReportDirTask> BuildBatchTasks(const std::vector<std::string>& vListed, const std::string& strOrganization,
                                           int nReportType, int nOutputFormat);
// The number of threads a batch starts for a maximum and a number of tasks.
int BatchThreadCount(int nMaxThreads, size_t nTasks);

// The number of files listed under the folder (kept or not).
int RunBatchCheck(const std::string& strFolder, const std::string& strOrganization, int nReportType,
                  int nOutputFormat, int nMaxThreads);
// The thread body: 0.
int CheckReportDirThread();
