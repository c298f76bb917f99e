// Scans from many threads on one worker, imports while scans run, and segmentations next to scans.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "CVorda.h"
#include "foundation/LastError.h"
#include "Vexkel/Vexkel.h"
#include "vexkel_fixture.h"

namespace {

class VexkelScanMt : public ::testing::Test {
 protected:
  void SetUp() override {
    strRoot = lumarik_test::MakePrivateDataRoot();
    ASSERT_EQ(Vexkel_Init(strRoot.c_str(), 1), 1) << GetLastErrorCopy();
  }
  void TearDown() override { Vexkel_Exit(); }
  int Import(const std::string& strBody, int nOverwrite = 1) {
    const std::string p = strRoot + "/k" + std::to_string(++nFiles) + ".txt";
    lumarik_test::WriteFile(p, strBody);
    return Vexkel_ImportDict(p.c_str(), nOverwrite, 0, 0);
  }
  std::string strRoot;
  int nFiles = 0;
};

const char* const kTexts[8] = {
    "我们研究人工智能。", "我爱中國。",       "我们研究人工只能！", "合同中的违约条款。",
    "北京天安门。",       "今天天气很好。",   "数据库，数据库。",   "一台计算机。",
};
const char* kList =
    "人工智能 ai 6 1\n中国 place 4 1\n合同+违约 contract 5\n北京 city 2\n数据库 db 6\n计算机 a 3\n";

TEST_F(VexkelScanMt, EightThreadsOnWorkerZeroEachGetTheirOwnResult) {
  ASSERT_EQ(Import(kList), 6);
  std::string vExpected[8];
  for (int i = 0; i < 8; ++i) vExpected[i] = Vexkel_ScanText(kTexts[i], i % 2 ? 3 : 0, 0);
  EXPECT_FALSE(vExpected[0].empty());
  std::atomic<int> nWrong{0};
  std::vector<std::thread> vThreads;
  for (int t = 0; t < 8; ++t)
    vThreads.emplace_back([&, t] {
      for (int k = 0; k < 40; ++k) {
        const int i = (t + k) % 8;
        const char* p = Vexkel_ScanText(kTexts[i], i % 2 ? 3 : 0, 0);
        if (p == nullptr || vExpected[i] != p) ++nWrong;
      }
    });
  for (auto& th : vThreads) th.join();
  EXPECT_EQ(nWrong.load(), 0);
}

TEST_F(VexkelScanMt, ImportsWhileScansRunSwapWholeSets) {
  const std::string strA = "人工智能 ai 6 1\n", strB = "人工智能 ai 3 1\n计算机 a 3\n";
  ASSERT_EQ(Import(strB), 2);
  const std::string strResultB = Vexkel_ScanText(kTexts[0], 0, 0);
  ASSERT_EQ(Import(strA), 1);
  const std::string strResultA = Vexkel_ScanText(kTexts[0], 0, 0);
  ASSERT_NE(strResultA, strResultB);
  std::atomic<bool> bStop{false};
  std::atomic<int> nWrong{0}, nScans{0};
  std::vector<std::thread> vThreads;
  for (int t = 0; t < 4; ++t)
    vThreads.emplace_back([&] {
      while (!bStop) {
        const char* p = Vexkel_ScanText(kTexts[0], 0, 0);
        if (p == nullptr || (strResultA != p && strResultB != p)) ++nWrong;
        ++nScans;
      }
    });
  for (int k = 0; k < 10; ++k) EXPECT_GT(Import(k % 2 ? strA : strB), 0);
  bStop = true;
  for (auto& th : vThreads) th.join();
  EXPECT_EQ(nWrong.load(), 0);
  EXPECT_GT(nScans.load(), 0);
}

TEST_F(VexkelScanMt, ASegmentationNextToScansIsUnchanged) {
  ASSERT_EQ(Import("京天 odd 2\n安门 odd 2\n北京 city 2\n"), 3);
  const char* pszText = "北京天安门广场";
  std::string strBaseline;
  {
    CVorda v;
    strBaseline = v.ParagraphProcess(pszText, 1);
  }
  std::atomic<bool> bStop{false};
  std::atomic<int> nChanged{0};
  std::thread scanner([&] {
    while (!bStop) Vexkel_ScanText(pszText, 0, 0);
  });
  {
    CVorda v;
    for (int k = 0; k < 200; ++k)
      if (strBaseline != v.ParagraphProcess(pszText, 1)) ++nChanged;
  }
  bStop = true;
  scanner.join();
  EXPECT_EQ(nChanged.load(), 0);
}

}  // namespace
