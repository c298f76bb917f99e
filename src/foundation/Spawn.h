// Runs a sibling program as a child process: no shell, arguments apart, its own working folder,
// waited for within a time limit and killed when the limit expires. The process's own current
// folder never changes.
#pragma once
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

// The time limit of every sibling run, in seconds (600 at start).
void SetChildTimeLimit(int nSeconds);
int GetChildTimeLimit();

// The sibling programs carry no suffix on this platform.
extern const char* const kProgramSuffix;

// Absolute form of a path (the current folder prepended to a relative one; nothing resolved).
std::string AbsolutePath(const std::string& strPath);
