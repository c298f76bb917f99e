// Runs a sibling program as a child process: no shell, arguments apart, its own working folder,
// waited for within a time limit and killed when the limit expires. The process's own current
// folder never changes.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

enum SpawnOutcome {
  SPAWN_FINISHED = 0,    // the child ran to its end (its exit status is in *pnExitStatus)
  SPAWN_NOT_STARTED = -1,
  SPAWN_TIMED_OUT = -2,  // killed after the time limit
};

// strProgram is made absolute before the child changes folder; strWorkDir empty keeps the
// caller's folder. nTimeLimitSeconds below 1 uses the setting (GetChildTimeLimit).
int SpawnAndWait(const std::string& strProgram, const std::vector<std::string>& vArgs,
                 const std::string& strWorkDir, int* pnExitStatus = nullptr, int nTimeLimitSeconds = 0);

// A sibling started without waiting, so that the caller works while it runs. Wait collects it
// within the time limit counted from its start; a child still running when the object goes is
// waited for there, so that none outlives its caller's work or is left a zombie.
class CChildProcess {
 public:
  CChildProcess() = default;
  ~CChildProcess();
  CChildProcess(const CChildProcess&) = delete;
  CChildProcess& operator=(const CChildProcess&) = delete;

  // As SpawnAndWait; false (the reason logged) when the child did not start.
  bool Start(const std::string& strProgram, const std::vector<std::string>& vArgs, const std::string& strWorkDir,
             int nTimeLimitSeconds = 0);
  bool Started() const { return m_pid > 0; }
  // A SpawnOutcome; SPAWN_NOT_STARTED when nothing was started or it was collected already.
  int Wait(int* pnExitStatus = nullptr);

 private:
  pid_t m_pid = -1;
  std::string m_strExe;
  int m_nLimit = 0;
  std::chrono::steady_clock::time_point m_tDeadline;
};

// The time limit of every sibling run, in seconds (600 at start).
void SetChildTimeLimit(int nSeconds);
int GetChildTimeLimit();

// The sibling programs carry no suffix on this platform.
extern const char* const kProgramSuffix;

// Absolute form of a path (the current folder prepended to a relative one; nothing resolved).
std::string AbsolutePath(const std::string& strPath);
