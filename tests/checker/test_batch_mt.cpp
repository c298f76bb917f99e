/*
 * Tests the check of a whole folder at two levels. BuildBatchTasks and BatchThreadCount are called
 * directly on made-up listings and limits. The fixture then starts the library on a data root, and
 * its tests run PRAXEL_CheckReportDir on temporary folders and judge a run by its return value,
 * the _Check.json files beside the inputs and the " finished!" lines in the logs.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "../api/api_support.h"
#include "API/BatchCheck.h"
#include "foundation/LastError.h"
#include "LumarikAPI.h"

using namespace lumarik_test;

TEST(BatchTasks, InputsOutputsAndThreadCounts) {
  const std::string d = "/r";
  std::vector<std::string> listed = {d + "/a.docx", d + "/b.DOC", d + "/c.wps", d + "/d.pdf", d + "/e.txt",
                                     d + "/f_tuple.txt", d + "/g.xlsx", d + "/h.doc", d + "/h.docx",
                                     d + "/a_Revised_20240101120000.docx", d + "/a_unzip/word/x.txt",
                                     d + "/a_Check.txt", d + "/k.txt", d + "/k.TXT", d + "/s/a.docm", d + "/t.tuple.txt"};
  std::vector<ReportDirTask> tasks = BuildBatchTasks(listed, "org", 6, 1);
  std::vector<std::vector<std::string>> got;
  for (const ReportDirTask& t : tasks) {
    got.push_back(t.paths);
    EXPECT_EQ(t.organization, "org");
    EXPECT_EQ(t.report_type, 6);
    EXPECT_EQ(t.output_format, 1);
    EXPECT_FALSE(t.taken);
  }
  // Tasks are keyed by folder and stem, the base of the result name: k.txt and k.TXT share a task,
  // and of h.doc and h.docx just h.doc stays. f_tuple.txt is dropped by its ending, while
  // t.tuple.txt is kept.
  std::vector<std::vector<std::string>> want = {{d + "/a.docx"}, {d + "/b.DOC"}, {d + "/c.wps"}, {d + "/d.pdf"},
                                                {d + "/e.txt"},  {d + "/h.doc"}, {d + "/k.txt", d + "/k.TXT"},
                                                {d + "/s/a.docm"}, {d + "/t.tuple.txt"}};
  EXPECT_EQ(got, want);

  // A negative max sets no limit of its own, so -1 with 5 tasks gives 5 and with 500 gives
  // kMaxBatchThreads. Zero stays zero.
  struct Case {
    int max;
    size_t tasks;
    int threads;
  } cases[] = {{2, 5, 2}, {0, 5, 0}, {9, 5, 5}, {-1, 5, 5}, {-1, 500, kMaxBatchThreads}, {3, 0, 0}, {1000, 900, kMaxBatchThreads}};
  for (const Case& c : cases) EXPECT_EQ(BatchThreadCount(c.max, c.tasks), c.threads) << c.max << " " << c.tasks;
}

namespace {

// Adds up all logs directly in the folder, so the count after a second run includes the first
// run's lines.
int CountFinishedLines(const std::string& strFolder) {
  int n = 0;
  for (auto& e : std::filesystem::directory_iterator(strFolder)) {
    if (e.path().extension() != ".log") continue;
    std::ifstream in(e.path());
    std::string line;
    while (std::getline(in, line)) n += line.find(" finished!") != std::string::npos;
  }
  return n;
}

}  // namespace

class BatchCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgressOutput(false);
    root = api_test::MakeDataRoot();
    ASSERT_EQ(PRAXEL_Init(root.c_str(), nullptr), 1) << GetLastErrorCopy();
  }
  void TearDown() override { PRAXEL_Exit(); }
  // Members are built before SetUp runs, so this object exists before PRAXEL_Init is called.
  api_test::LogsInTempFolder logs;
  std::string root;
};

TEST_F(BatchCheck, FolderOfTextReportsOnSeveralThreads) {
  std::string dir = MakeTempDir("batch");
  mkdir((dir + "/sub").c_str(), 0755);
  std::vector<std::string> inputs;
  for (int i = 0; i < 12; ++i) {
    std::string p = dir + (i % 3 ? "/" : "/sub/") + "r" + std::to_string(i) + ".txt";
    WriteFile(p, "Report " + std::to_string(i) + "\nThe results of the test are given here.\n");
    inputs.push_back(p);
  }
  WriteFile(dir + "/notes_tuple.txt", "x\n");
  WriteFile(dir + "/sheet.xlsx", "x");
  WriteFile(dir + "/same.txt", "one\n");
  WriteFile(dir + "/same.TXT", "two\n");
  // 12 reports, the tuple file, the sheet and the two "same" files: the return value counts listed
  // files, checked or not.
  int nListed = 16;
  EXPECT_EQ(PRAXEL_CheckReportDir(dir.c_str(), "", 0, 1, 4), nListed);
  for (const std::string& p : inputs) {
    std::string stem = p.substr(0, p.size() - 4);
    EXPECT_TRUE(FileExists(stem + "_Check.json")) << p;
  }
  EXPECT_TRUE(FileExists(dir + "/same_Check.json"));
  EXPECT_FALSE(FileExists(dir + "/notes_tuple_Check.json"));
  EXPECT_FALSE(FileExists(dir + "/sheet_Check.json"));
  // 12 reports plus both "same" files, although that pair leaves a single result name.
  EXPECT_EQ(CountFinishedLines(logs.strDir), 14);
  // The outputs of the first run are no inputs of the second.
  int nAfter = 0;
  for (auto& e : std::filesystem::recursive_directory_iterator(dir)) nAfter += e.is_regular_file();
  EXPECT_EQ(PRAXEL_CheckReportDir(dir.c_str(), "", 0, 1, 4), nAfter);
  EXPECT_EQ(CountFinishedLines(logs.strDir), 28);
}

TEST_F(BatchCheck, NoThreadsEmptyAndMissingFolders) {
  std::string dir = MakeTempDir("batch0");
  WriteFile(dir + "/a.txt", "text\n");
  // With zero threads the folder is still listed and counted, but nothing is checked.
  EXPECT_EQ(PRAXEL_CheckReportDir(dir.c_str(), "", 0, 1, 0), 1);
  EXPECT_FALSE(FileExists(dir + "/a_Check.json"));
  std::string empty = MakeTempDir("batchempty");
  EXPECT_EQ(PRAXEL_CheckReportDir(empty.c_str(), "", 0, 1, 4), 0);
  EXPECT_EQ(PRAXEL_CheckReportDir("", "", 0, 1, 4), 0);
  EXPECT_EQ(PRAXEL_CheckReportDir((dir + "/missing").c_str(), "", 0, 1, 4), 0);
  EXPECT_EQ(PRAXEL_CheckReportDir(dir.c_str(), "", 0, 1, -1), 1);
  EXPECT_TRUE(FileExists(dir + "/a_Check.json"));
}
