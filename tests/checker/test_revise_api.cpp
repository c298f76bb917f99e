// The reviser through the exports: a check leaves marked pages, the saved findings give new pages
// and a revised Word file, and a forged result is refused.
#include <gtest/gtest.h>

#include <filesystem>

#include "../api/api_support.h"
#include "foundation/LastError.h"
#include "LumarikAPI.h"

using namespace lumarik_test;
namespace fs = std::filesystem;

class ReviseApi : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgressOutput(false);
    root = api_test::MakeDataRoot();
    ASSERT_EQ(PRAXEL_Init(root.c_str(), nullptr), 1) << GetLastErrorCopy();
    handle = PRAXEL_NewInstance();
  }
  void TearDown() override { PRAXEL_Exit(); }
  api_test::LogsInTempFolder logs;
  std::string root;
  int handle = -1;
};

TEST_F(ReviseApi, TextCheckLeavesItsPage) {
  std::string dir = MakeTempDir("revapi");
  WriteFile(dir + "/note.txt", "first <line>\nsecond line\n");
  ASSERT_NE(PRAXEL_CheckReportF((dir + "/note.txt").c_str(), "", "", 0, 1, false, handle), nullptr);
  std::string page = ReadFile(dir + "/note_0.htm");
  EXPECT_NE(page.find("css/error correction result5.css"), std::string::npos);
  EXPECT_NE(page.find("first &lt;line&gt;"), std::string::npos);
}

TEST_F(ReviseApi, ThesisPagesShowAndRevise) {
  LUMARIK_SKIP_WITHOUT_SHARED();
  std::string dir = MakeTempDir("revapi");
  fs::copy_file(SharedTestData() + "/hust_ssm_thesis.docx", dir + "/thesis.docx");
  ASSERT_NE(PRAXEL_CheckReportF((dir + "/thesis.docx").c_str(), "", "", 6, 1, false, handle), nullptr)
      << GetLastErrorCopy();
  if (!FileExists(dir + "/thesis_0.htm")) GTEST_SKIP() << "no Word rendering (converter absent)";
  std::string result = dir + "/thesis_Check.json";
  ASSERT_TRUE(FileExists(result));
  std::string pages;
  for (int i = 0; FileExists(dir + "/thesis_" + std::to_string(i) + ".htm"); ++i)
    pages += ReadFile(dir + "/thesis_" + std::to_string(i) + ".htm");
  bool bFindings = ReadFile(result).find("\"errorno\"") != std::string::npos;
  if (bFindings) EXPECT_NE(pages.find("<span class=msoIns><ins name=\""), std::string::npos);

  fs::remove(dir + "/thesis_0.htm");
  EXPECT_EQ(PRAXEL_ShowHtmlError(result.c_str(), handle), nullptr) << GetLastErrorCopy();
  EXPECT_TRUE(FileExists(dir + "/thesis_0.htm"));

  std::string revised = PRAXEL_ReviseReportF(result.c_str(), handle);
  ASSERT_FALSE(revised.empty()) << GetLastErrorCopy();
  EXPECT_EQ(revised.rfind(dir + "/thesis_Revised_", 0), 0u);
  EXPECT_TRUE(FileExists(revised));

  // The same result moved to another folder names files that are not beside it.
  std::string other = MakeTempDir("revapi_other");
  fs::copy_file(result, other + "/thesis_Check.json");
  std::string forged = other + "/thesis_Check.json";
  const char* pszError = PRAXEL_ShowHtmlError(forged.c_str(), handle);
  ASSERT_NE(pszError, nullptr);
  EXPECT_NE(std::string(pszError).find("names files elsewhere"), std::string::npos);
  EXPECT_STREQ(PRAXEL_ReviseReportF(forged.c_str(), handle), "");
  EXPECT_FALSE(FileExists(other + "/thesis_0.htm"));
}
