#include <gtest/gtest.h>

#include <ctime>
#include <regex>
#include <thread>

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

// Per-paragraph traces only with the debug switch; the entry and exit traces always.
TEST(Trace, DetailTracesOnlyWithTheSwitch) {
  for (bool bOn : {false, true}) {
    SetTraceDetail(bOn);
    testing::internal::CaptureStderr();
    LUMARIK_TRACE("Entering ImportText");
    for (int i = 0; i < 3; ++i) LUMARIK_TRACE_DETAIL("paragraph");
    const std::string strOut = testing::internal::GetCapturedStderr();
    EXPECT_NE(strOut.find("TRACE:Entering ImportText"), std::string::npos);
    size_t n = 0;
    for (size_t k = strOut.find("TRACE:paragraph"); k != std::string::npos; k = strOut.find("TRACE:paragraph", k + 1)) ++n;
    EXPECT_EQ(n, bOn ? 3u : 0u);
  }
  SetTraceDetail(false);
}

// A summary names the first error reported below it in the same thread, and only one reported
// after the mark; another thread's errors never become its reason.
TEST(ErrorReason, SummaryCarriesTheCauseOfThisThread) {
  LogToTempDir("reason");
  ReportError("stale, before the call");
  const uint64_t nMark = ErrorSequence();
  EXPECT_EQ(WithReason("Cannot open file /x/a.docx", nMark), "Cannot open file /x/a.docx");
  ReportError("refused entry name ../evil");
  ReportError("Error unzip /x/a.docx");
  std::thread([] { ReportError("other thread"); }).join();
  EXPECT_EQ(WithReason("Cannot open file /x/a.docx", nMark), "Cannot open file /x/a.docx: refused entry name ../evil");
  EXPECT_EQ(ThreadLastError(), "Error unzip /x/a.docx");
  // More errors than are kept: the oldest one kept stands in.
  const uint64_t nMark2 = ErrorSequence();
  for (int i = 0; i < 40; ++i) ReportError("e" + std::to_string(i));
  EXPECT_EQ(WithReason("S", nMark2).rfind("S: e", 0), 0u);
}

}  // namespace
