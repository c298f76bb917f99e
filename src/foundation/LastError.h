// Process-wide last-error text, daily error and information logs, traces and progress lines.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

enum LogKind { LOG_KIND_ERROR = 0, LOG_KIND_NOTE = 1 };

// The one last-error text of the process; read it through GetLastErrorCopy().
extern std::string g_strLastError;
// Off: neither log file is written (the last-error text is still set). Atomic: the engine may turn it
// off while other threads log.
extern std::atomic<bool> g_bLog;
// Set at the first log write to the then current folder and kept.
extern std::string g_strLogFolder;
// Guards g_strLastError and the first setting of g_strLogFolder.
extern std::mutex g_mtxLastError;

// Report a failure: replace the last-error text, then append it to the day's ".err" file.
void ReportError(const std::string& strMsg);
// Report a note through the last-error text: replace it, then append it to the day's ".log" file.
void ReportNote(const std::string& strMsg);
// The number of errors this thread has reported so far.
uint64_t ErrorSequence();
// strMsg followed by ": " and the first error this thread reported after ErrorSequence() was
// nSince (the cause behind a summary such as "Cannot open file X"); strMsg alone when none.
std::string WithReason(const std::string& strMsg, uint64_t nSince);
// The last error this thread reported (other threads may have replaced the process's text since).
std::string ThreadLastError();
// Replace the last-error text only.
void SetLastErrorText(const std::string& strMsg);
// A copy of the last-error text taken under the lock.
std::string GetLastErrorCopy();
// A per-thread copy, valid for the calling thread until its next call.
const char* GetLastErrorThreadCopy();

void LogError(const std::string& strText);
void LogNote(const std::string& strText);
void WriteLogFile(const std::string& strText, LogKind nKind);

// "%s[%3d]: TRACE:%.40s\n" on the standard error stream.
void Trace(const char* pszSource, int nLine, const std::string& strText);
#define LUMARIK_TRACE(text) Trace(__FILE__, __LINE__, (text))
// Traces inside per-paragraph loops: only with the debug switch (SetTraceDetail, or the
// environment variable LUMARIK_TRACE_DETAIL set to any non-empty value).
void SetTraceDetail(bool bOn);
bool IsTraceDetailOn();
#define LUMARIK_TRACE_DETAIL(text)                                  \
  do {                                                              \
    if (IsTraceDetailOn()) Trace(__FILE__, __LINE__, (text));       \
  } while (0)

// Progress lines of long scans go to the standard output ending in "\r".
// A host can silence them with the environment variable LUMARIK_NO_PROGRESS (any non-empty value)
// or through SetProgressOutput(false).
void ProgressLine(const std::string& strText);
void SetProgressOutput(bool bOn);
bool IsProgressOutputOn();
