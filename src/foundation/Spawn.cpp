#include "foundation/Spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "foundation/LastError.h"

extern char** environ;

const char* const kProgramSuffix = "";

namespace {
std::atomic<int> g_nChildTimeLimit{600};
}

void SetChildTimeLimit(int nSeconds) { g_nChildTimeLimit = nSeconds > 0 ? nSeconds : 600; }
int GetChildTimeLimit() { return g_nChildTimeLimit; }

std::string AbsolutePath(const std::string& strPath) {
  if (strPath.empty() || strPath[0] == '/') return strPath;
  char szCwd[4096];
  if (!getcwd(szCwd, sizeof(szCwd))) return strPath;
  std::string strOut = szCwd;
  if (strOut.empty() || strOut.back() != '/') strOut += '/';
  if (strPath.compare(0, 2, "./") == 0) return strOut + strPath.substr(2);
  return strOut + strPath;
}

CChildProcess::~CChildProcess() {
  if (m_pid > 0) Wait(nullptr);
}

bool CChildProcess::Start(const std::string& strProgram, const std::vector<std::string>& vArgs,
                          const std::string& strWorkDir, int nTimeLimitSeconds) {
  if (m_pid > 0) Wait(nullptr);
  std::string strExe = AbsolutePath(strProgram);
  if (access(strExe.c_str(), X_OK) != 0) {
    LogError("Cannot run program " + strExe + ": " + strerror(errno));
    return false;
  }
  std::vector<char*> vArgv;
  vArgv.push_back(const_cast<char*>(strExe.c_str()));
  for (const std::string& s : vArgs) vArgv.push_back(const_cast<char*>(s.c_str()));
  vArgv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (!strWorkDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, strWorkDir.c_str());
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // The child gets no descriptor of ours beyond the standard three (logs, open documents).
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
  // Own process group, so that a child that starts helpers of its own is killed whole.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = 0;
  int nErr = posix_spawn(&pid, strExe.c_str(), &actions, &attr, vArgv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (nErr != 0) {
    LogError("Cannot run program " + strExe + ": " + strerror(nErr));
    return false;
  }
  m_pid = pid;
  m_strExe = strExe;
  m_nLimit = nTimeLimitSeconds > 0 ? nTimeLimitSeconds : GetChildTimeLimit();
  m_tDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(m_nLimit);
  return true;
}

int CChildProcess::Wait(int* pnExitStatus) {
  if (pnExitStatus) *pnExitStatus = -1;
  if (m_pid <= 0) return SPAWN_NOT_STARTED;
  const pid_t pid = m_pid;
  m_pid = -1;
  // A pidfd becomes readable the moment the child ends, so the wait costs no polling delay; where the kernel
  // offers none, short sleeps between looks stand in.
  int nPidFd = -1;
#ifdef SYS_pidfd_open
  nPidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#endif
  int nSleepMs = 1;
  for (;;) {
    int nStatus = 0;
    pid_t r = waitpid(pid, &nStatus, WNOHANG);
    if (r == pid) {
      if (nPidFd >= 0) close(nPidFd);
      if (pnExitStatus) *pnExitStatus = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
      return SPAWN_FINISHED;
    }
    if (r < 0 && errno != EINTR) {
      if (nPidFd >= 0) close(nPidFd);
      LogError("Lost child process of " + m_strExe + ": " + strerror(errno));
      return SPAWN_NOT_STARTED;
    }
    auto tNow = std::chrono::steady_clock::now();
    if (tNow >= m_tDeadline) break;
    if (nPidFd >= 0) {
      auto nLeft = std::chrono::duration_cast<std::chrono::milliseconds>(m_tDeadline - tNow).count();
      pollfd pfd{nPidFd, POLLIN, 0};
      poll(&pfd, 1, static_cast<int>(std::min<long long>(nLeft + 1, 1000 * 1000)));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(nSleepMs));
      if (nSleepMs < 50) nSleepMs *= 2;
    }
  }
  if (nPidFd >= 0) close(nPidFd);
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
  int nStatus = 0;
  while (waitpid(pid, &nStatus, 0) < 0 && errno == EINTR) {
  }
  LogError("Program " + m_strExe + " killed after " + std::to_string(m_nLimit) + " s");
  return SPAWN_TIMED_OUT;
}

int SpawnAndWait(const std::string& strProgram, const std::vector<std::string>& vArgs,
                 const std::string& strWorkDir, int* pnExitStatus, int nTimeLimitSeconds) {
  if (pnExitStatus) *pnExitStatus = -1;
  CChildProcess child;
  if (!child.Start(strProgram, vArgs, strWorkDir, nTimeLimitSeconds)) return SPAWN_NOT_STARTED;
  return child.Wait(pnExitStatus);
}
