// The one way sibling programs run: no shell, arguments apart, their own folder, a time limit.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "foundation/Spawn.h"
#include "test_support.h"

using lumarik_test::MakeTempDir;
using lumarik_test::ReadFile;
using lumarik_test::WriteFile;

namespace {

// The file name is fixed, so a second call in the same folder replaces the first script. The mode
// 0755 is what lets it be executed directly.
std::string Script(const std::string& strDir, const std::string& strBody) {
  std::string strPath = strDir + "/prog";
  WriteFile(strPath, "#!/bin/sh\n" + strBody);
  chmod(strPath.c_str(), 0755);
  return strPath;
}

TEST(Spawn, ArgumentsApartInItsOwnFolder) {
  std::string dir = MakeTempDir("spawn");
  std::string strOut = dir + "/out.txt";
  // The first redirection truncates the file and the loop appends, one bracketed line per
  // argument, so an empty or split argument stays visible.
  std::string strProg = Script(dir, "pwd > '" + strOut + "'\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\" >> '" +
                                        strOut + "'; done\nexit 3\n");
  char szBefore[4096], szAfter[4096];
  ASSERT_TRUE(getcwd(szBefore, sizeof(szBefore)));
  int nStatus = 0;
  // A shell in between would split "a b", run the substitution and create x, or stumble over the
  // lone quotes.
  ASSERT_EQ(SpawnAndWait(strProg, {"a b", "$(touch x); rm -rf y", "'q\"", "", "-o"}, dir, &nStatus),
            SPAWN_FINISHED);
  EXPECT_EQ(nStatus, 3);
  EXPECT_EQ(ReadFile(strOut), dir + "\n[a b]\n[$(touch x); rm -rf y]\n['q\"]\n[]\n[-o]\n");
  // The folder change must stay in the child; this process keeps its own.
  ASSERT_TRUE(getcwd(szAfter, sizeof(szAfter)));
  EXPECT_STREQ(szBefore, szAfter);
  EXPECT_FALSE(lumarik_test::FileExists(dir + "/x"));
}

TEST(Spawn, MissingProgram) {
  std::string dir = MakeTempDir("spawn");
  EXPECT_EQ(SpawnAndWait(dir + "/none", {}, dir), SPAWN_NOT_STARTED);
  // The file exists but, unlike the one from Script, gets no chmod.
  WriteFile(dir + "/plain", "not executable");
  EXPECT_EQ(SpawnAndWait(dir + "/plain", {}, ""), SPAWN_NOT_STARTED);
}

TEST(Spawn, TimeLimitKillsTheChildAndItsHelpers) {
  std::string dir = MakeTempDir("spawn");
  // The background helper would create the file after 3 seconds even if only its parent shell were
  // killed.
  std::string strProg = Script(dir, "(sleep 3; touch '" + dir + "/late') &\nsleep 30\n");
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(SpawnAndWait(strProg, {}, dir, nullptr, 1), SPAWN_TIMED_OUT);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
  // With the 1 second limit already spent, this wait ends about 4 seconds after the start, past
  // the helper's 3.
  sleep(3);
  EXPECT_FALSE(lumarik_test::FileExists(dir + "/late"));
  // Zero does not switch the limit off: it reads back as 600.
  SetChildTimeLimit(0);
  EXPECT_EQ(GetChildTimeLimit(), 600);
}

}  // namespace
