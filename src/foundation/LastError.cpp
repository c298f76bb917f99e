/*
 * Records errors and notes, writes them to daily log files, and holds the switches for trace and
 * progress output. ReportError stores a text both as the process-wide last error and in a short
 * list of the calling thread, then logs it; ReportNote leaves the thread's list alone. To explain
 * a failure, a caller takes ErrorSequence before an operation and passes it to WithReason
 * afterwards, which appends the first error reported in between.
 */
#include "foundation/LastError.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

std::string g_strLastError;
std::atomic<bool> g_bLog{true};
std::string g_strLogFolder;
// Guards the last-error text and, in WriteLogFile, the log folder. It is not recursive, so neither
// may be logged about while it is held.
std::mutex g_mtxLastError;

namespace {

std::atomic<int> s_nProgress{-1};  // -1: not decided yet, read the environment once
std::atomic<int> s_nTraceDetail{-1};  // likewise, from LUMARIK_TRACE_DETAIL

// This thread's errors in order, so that a caller's summary ("Cannot open file X") can name the
// cause reported below it; the oldest are dropped.
struct ThreadErrors {
  // Number of errors this thread has reported so far; it goes on counting when old texts are
  // dropped.
  uint64_t nSequence = 0;
  uint64_t nFirstSince = 0;  // sequence number of vRecent.front()
  std::vector<std::string> vRecent;
};
thread_local ThreadErrors t_errors;
const size_t kRecentErrors = 16;

std::string CurrentFolder() {
  char szBuf[1000];
  if (getcwd(szBuf, sizeof szBuf) == nullptr) return ".";
  return szBuf;
}

}  // namespace

void SetLastErrorText(const std::string& strMsg) {
  std::lock_guard<std::mutex> lock(g_mtxLastError);
  g_strLastError = strMsg;
}

void ReportError(const std::string& strMsg) {
  ThreadErrors& t = t_errors;
  ++t.nSequence;
  if (t.vRecent.size() >= kRecentErrors) {
    t.vRecent.erase(t.vRecent.begin());
    // The front text is gone, so its number moves up by one. After 20 errors the list holds
    // numbers 5 to 20.
    ++t.nFirstSince;
  }
  if (t.vRecent.empty()) t.nFirstSince = t.nSequence;
  t.vRecent.push_back(strMsg);
  SetLastErrorText(strMsg);
  LogError(strMsg);
}

uint64_t ErrorSequence() { return t_errors.nSequence; }

std::string ThreadLastError() { return t_errors.vRecent.empty() ? std::string() : t_errors.vRecent.back(); }

std::string WithReason(const std::string& strMsg, uint64_t nSince) {
  const ThreadErrors& t = t_errors;
  // Nothing was reported since the caller took its number, so older errors are not blamed for this
  // failure.
  if (t.nSequence <= nSince || t.vRecent.empty()) return strMsg;
  // The first error of this thread after nSince: the cause, not a later summary of it.
  const uint64_t nFirst = std::max(nSince + 1, t.nFirstSince);
  // Turns an error number into a list position. With texts 5 to 20 kept, nSince 7 picks number 8
  // at position 3; nSince 2 would want number 3, which is dropped, so the oldest kept text is
  // used.
  const std::string& strReason = t.vRecent[(size_t)(nFirst - t.nFirstSince)];
  // Avoids naming the same text twice.
  if (strReason == strMsg || strReason.empty()) return strMsg;
  return strMsg + ": " + strReason;
}

void ReportNote(const std::string& strMsg) {
  SetLastErrorText(strMsg);
  LogNote(strMsg);
}

std::string GetLastErrorCopy() {
  std::lock_guard<std::mutex> lock(g_mtxLastError);
  return g_strLastError;
}

const char* GetLastErrorThreadCopy() {
  thread_local std::string t_strCopy;
  // The pointer stays valid until this thread's next call, whatever other threads report
  // meanwhile.
  t_strCopy = GetLastErrorCopy();
  return t_strCopy.c_str();
}

void LogError(const std::string& strText) { WriteLogFile(strText, LOG_KIND_ERROR); }
void LogNote(const std::string& strText) { WriteLogFile(strText, LOG_KIND_NOTE); }

void WriteLogFile(const std::string& strText, LogKind nKind) {
  if (!g_bLog) return;
  const std::string strCopy = strText;
  time_t tNow = time(nullptr);
  struct tm tmNow;
  localtime_r(&tNow, &tmNow);
  char szDay[32], szStamp[64];
  strftime(szDay, sizeof szDay, "%Y%m%d", &tmNow);
  strftime(szStamp, sizeof szStamp, "%Y-%m-%d %H:%M:%S", &tmNow);

  std::string strFolder;
  {
    std::lock_guard<std::mutex> lock(g_mtxLastError);
    // An unset folder is fixed at the first log write, so a later change of the working directory
    // does not move the log.
    if (g_strLogFolder.empty()) g_strLogFolder = CurrentFolder();
    strFolder = g_strLogFolder;
  }
  const std::string strPath =
      strFolder + "/" + szDay + (nKind == LOG_KIND_ERROR ? ".err" : ".log");

  // One write() per line on a file opened for appending keeps lines of different threads whole, however long.
  std::string strLine = std::string("[") + szStamp + "]\t" + strCopy + "\n";
  int fd = open(strPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd >= 0) {
    ssize_t n;
    // Repeats only when a signal interrupted the call before anything was written.
    do {
      n = write(fd, strLine.data(), strLine.size());
    } while (n < 0 && errno == EINTR);
    close(fd);
  } else {
    printf("[%s] %s\n", szStamp, strCopy.c_str());
    printf("Cannot write log file %s!\r\n", strPath.c_str());
  }
}

void SetTraceDetail(bool bOn) { s_nTraceDetail = bOn ? 1 : 0; }

bool IsTraceDetailOn() {
  int n = s_nTraceDetail.load();
  if (n < 0) {
    const char* psz = getenv("LUMARIK_TRACE_DETAIL");
    // Any non-empty value switches the detail on, even "0". A prior SetTraceDetail call means the
    // environment is not consulted.
    n = (psz != nullptr && *psz != '\0') ? 1 : 0;
    s_nTraceDetail = n;
  }
  return n == 1;
}

void Trace(const char* pszSource, int nLine, const std::string& strText) {
  const char* pszBase = strrchr(pszSource, '/');
  fprintf(stderr, "%s[%3d]: TRACE:%.40s\n", pszBase ? pszBase + 1 : pszSource, nLine, strText.c_str());
  fflush(stderr);
}

void SetProgressOutput(bool bOn) { s_nProgress = bOn ? 1 : 0; }

bool IsProgressOutputOn() {
  int n = s_nProgress.load();
  if (n < 0) {
    const char* psz = getenv("LUMARIK_NO_PROGRESS");
    // The sense is reversed here: a non-empty value switches progress output off, and output is on
    // by default.
    n = (psz != nullptr && *psz != '\0') ? 0 : 1;
    s_nProgress = n;
  }
  return n == 1;
}

void ProgressLine(const std::string& strText) {
  if (!IsProgressOutputOn()) return;
  fputs(strText.c_str(), stdout);
  // Returns to the line start without a line feed, so the next text overwrites this one on a
  // terminal; the flush makes it appear at once.
  fputc('\r', stdout);
  fflush(stdout);
}
