#include <gtest/gtest.h>

#include <ctime>
#include <regex>

#include "foundation/LastError.h"
#include "test_support.h"

using namespace lumarik_test;

namespace {

// The log folder is fixed at the first write of the process, so every case here runs in one folder.
class LastErrorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_strDir = MakeTempDir("log");
    s_pChdir = new ScopedChdir(s_strDir);
  }
  static void TearDownTestSuite() {
    delete s_pChdir;
    s_pChdir = nullptr;
  }
  static std::string s_strDir;
  static ScopedChdir* s_pChdir;
};
std::string LastErrorTest::s_strDir;
ScopedChdir* LastErrorTest::s_pChdir = nullptr;

TEST_F(LastErrorTest, SecondFailureReplacesTextAndBothAreLoggedInOrder) {
  ReportError("Cannot open file /x/first");
  ReportError("Fail write file /x/second");
  EXPECT_EQ(GetLastErrorCopy(), "Fail write file /x/second");
  std::string strLog = ReadFile(s_strDir + "/" + TodayStamp() + ".err");
  auto p1 = strLog.find("\tCannot open file /x/first\n");
  auto p2 = strLog.find("\tFail write file /x/second\n");
  ASSERT_NE(p1, std::string::npos);
  ASSERT_NE(p2, std::string::npos);
  EXPECT_LT(p1, p2);
  std::regex line(R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\]\tCannot open file /x/first\n)");
  EXPECT_TRUE(std::regex_search(strLog, line)) << strLog;
}

TEST_F(LastErrorTest, NotesGoToTheLogFileNotTheErrorFile) {
  ReportNote("Converter started /x/a.doc");
  EXPECT_EQ(GetLastErrorCopy(), "Converter started /x/a.doc");
  EXPECT_NE(ReadFile(s_strDir + "/" + TodayStamp() + ".log").find("\tConverter started /x/a.doc\n"),
            std::string::npos);
  EXPECT_EQ(ReadFile(s_strDir + "/" + TodayStamp() + ".err").find("Converter started"), std::string::npos);
}

TEST_F(LastErrorTest, LogFolderStaysWhereTheFirstWriteHappened) {
  ReportError("anchor the folder");
  std::string strOther = MakeTempDir("other");
  {
    ScopedChdir cd(strOther);
    ReportError("written after chdir");
  }
  EXPECT_FALSE(FileExists(strOther + "/" + TodayStamp() + ".err"));
  EXPECT_NE(ReadFile(s_strDir + "/" + TodayStamp() + ".err").find("written after chdir"), std::string::npos);
}

TEST_F(LastErrorTest, LogOffStillSetsTheTextButWritesNoFile) {
  std::string strOther = MakeTempDir("off");
  std::string strSaved = g_strLogFolder;
  g_strLogFolder = strOther;
  g_bLog = false;
  ReportError("silent failure");
  ReportNote("silent note");
  g_bLog = true;
  g_strLogFolder = strSaved;
  EXPECT_EQ(GetLastErrorCopy(), "silent note");
  EXPECT_FALSE(FileExists(strOther + "/" + TodayStamp() + ".err"));
  EXPECT_FALSE(FileExists(strOther + "/" + TodayStamp() + ".log"));
}

TEST_F(LastErrorTest, UnwritableLogFolderLosesTheLineButSaysSoOnStandardOutput) {
  std::string strSaved = g_strLogFolder;
  g_strLogFolder = s_strDir + "/no/such/folder";
  testing::internal::CaptureStdout();
  ReportError("lost line");
  std::string strOut = testing::internal::GetCapturedStdout();
  g_strLogFolder = strSaved;
  EXPECT_EQ(GetLastErrorCopy(), "lost line");
  std::regex expected(R"(^\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\] lost line\nCannot write log file )" +
                      s_strDir + "/no/such/folder/" + TodayStamp() + R"(\.err!\r\n$)");
  EXPECT_TRUE(std::regex_search(strOut, expected)) << strOut;
}

TEST(Trace, CutsTextAtFortyCharacters) {
  testing::internal::CaptureStderr();
  Trace("src/Checker/ReportChecker.cpp", 7, std::string(50, 'a'));
  std::string strOut = testing::internal::GetCapturedStderr();
  EXPECT_EQ(strOut, "ReportChecker.cpp[  7]: TRACE:" + std::string(40, 'a') + "\n");
}

}  // namespace
