// Checks on several handles at once, all meeting in the keyword scanner, and a field-dictionary
// import while they run.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "vexkel_api_fixture.h"

namespace {

class VexkelCheckMt : public ::testing::Test {
 protected:
  api_test::LogsInTempFolder logs;
  vxapi::Library lib;
  void SetUp() override {
    ASSERT_TRUE(lib.bStarted) << GetLastErrorCopy();
    ASSERT_EQ(lib.Import(vxapi::kKeywords), 3) << GetLastErrorCopy();
  }
};

// Each text holds one homophone, at its own offset.
struct Text {
  std::string strText, strOld, strNew;
  int nOffset;
};
const Text kTexts[4] = {
    {"我们研究人工只能的应用。", "人工只能", "人工智能", 12},
    {"我爱忠国。", "忠国", "中国", 6},
    {"第一句。\n本文讨论人工只能。", "人工只能", "人工智能", 12},
    {"没有问题的一句话。", "", "", -1},
};

TEST_F(VexkelCheckMt, EightConcurrentChecksEachFindTheirOwnCorrection) {
  std::vector<int> vHandles;
  for (int i = 0; i < 8; ++i) vHandles.push_back(PRAXEL_NewInstance());
  std::atomic<int> nWrong{0};
  std::vector<std::thread> vThreads;
  for (int t = 0; t < 8; ++t)
    vThreads.emplace_back([&, t] {
      for (int k = 0; k < 6; ++k) {
        const Text& x = kTexts[(t + k) % 4];
        const char* p = PRAXEL_CheckReportM(x.strText.c_str(), "", "", 0, 1, false, vHandles[t]);
        if (!p) {
          ++nWrong;
          continue;
        }
        const std::vector<Json::Value> v = vxapi::KeywordRecords(p);
        if (x.nOffset < 0) {
          if (!v.empty()) ++nWrong;
        } else if (v.size() != 1 || v[0]["OrgStr"].asString() != x.strOld || v[0]["NewStr"].asString() != x.strNew ||
                   v[0]["offset"].asInt() != x.nOffset) {
          ++nWrong;
        }
      }
    });
  for (auto& th : vThreads) th.join();
  EXPECT_EQ(nWrong.load(), 0);
}

TEST_F(VexkelCheckMt, AnImportDuringChecksSwapsTheWholeSet) {
  std::vector<int> vHandles;
  for (int i = 0; i < 4; ++i) vHandles.push_back(PRAXEL_NewInstance());
  std::atomic<bool> bStop{false};
  std::atomic<int> nWrong{0}, nChecks{0};
  std::vector<std::thread> vThreads;
  for (int t = 0; t < 4; ++t)
    vThreads.emplace_back([&, t] {
      while (!bStop) {
        const char* p = PRAXEL_CheckReportM(kTexts[0].strText.c_str(), "", "", 0, 1, false, vHandles[t]);
        // With either list the homophone of 人工智能 is found once.
        if (!p || vxapi::KeywordRecords(p).size() != 1) ++nWrong;
        ++nChecks;
      }
    });
  for (int k = 0; k < 6; ++k)
    EXPECT_GT(lib.Import(k % 2 ? vxapi::kKeywords : "人工智能 tech 2 1\n计算机 a 3\n"), 0) << GetLastErrorCopy();
  bStop = true;
  for (auto& th : vThreads) th.join();
  EXPECT_EQ(nWrong.load(), 0);
  EXPECT_GT(nChecks.load(), 0);
}

}  // namespace
