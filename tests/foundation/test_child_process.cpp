// A sibling started without waiting: the caller works meanwhile, collects it once, and never
// leaves one running behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "foundation/Spawn.h"
#include "test_support.h"

using lumarik_test::FileExists;
using lumarik_test::MakeTempDir;
using lumarik_test::WriteFile;

namespace {

// A child that writes "done" only once the caller has made the file "go".
std::string WaitingScript(const std::string& strDir, int nExit) {
  std::string strPath = strDir + "/prog";
  WriteFile(strPath, "#!/bin/sh\nwhile [ ! -e go ]; do sleep 0.01; done\necho done > done\nexit " +
                         std::to_string(nExit) + "\n");
  chmod(strPath.c_str(), 0755);
  return strPath;
}

TEST(ChildProcess, RunsWhileTheCallerWorksAndIsCollectedOnce) {
  std::string dir = MakeTempDir("child");
  CChildProcess child;
  ASSERT_TRUE(child.Start(WaitingScript(dir, 4), {}, dir));
  EXPECT_TRUE(child.Started());
  EXPECT_FALSE(FileExists(dir + "/done"));  // it waits for us: Start did not wait for it
  WriteFile(dir + "/go", "");
  int nStatus = 0;
  EXPECT_EQ(child.Wait(&nStatus), SPAWN_FINISHED);
  EXPECT_EQ(nStatus, 4);
  EXPECT_TRUE(FileExists(dir + "/done"));
  EXPECT_EQ(child.Wait(&nStatus), SPAWN_NOT_STARTED);
  EXPECT_EQ(nStatus, -1);
}

TEST(ChildProcess, OneNotCollectedIsWaitedForWhenItGoes) {
  std::string dir = MakeTempDir("child");
  {
    CChildProcess child;
    ASSERT_TRUE(child.Start(WaitingScript(dir, 0), {}, dir));
    WriteFile(dir + "/go", "");
  }
  EXPECT_TRUE(FileExists(dir + "/done"));
}

TEST(ChildProcess, FailuresAndTheTimeLimit) {
  std::string dir = MakeTempDir("child");
  CChildProcess missing;
  EXPECT_FALSE(missing.Start(dir + "/no_such_program", {}, dir));
  EXPECT_FALSE(missing.Started());
  EXPECT_EQ(missing.Wait(), SPAWN_NOT_STARTED);

  // The limit runs from the start; the child never gets "go" and is killed.
  CChildProcess slow;
  ASSERT_TRUE(slow.Start(WaitingScript(dir, 0), {}, dir, 1));
  EXPECT_EQ(slow.Wait(), SPAWN_TIMED_OUT);
  EXPECT_FALSE(FileExists(dir + "/done"));
}

}  // namespace
