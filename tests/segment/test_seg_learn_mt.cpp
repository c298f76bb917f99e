// Several threads segment at once while the pipeline teaches the user dictionary place and person
// words: every new word holds the writer lock, every look-up (and the count of a word learned again)
// the reader lock.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "CVorda.h"
#include "Segment/Engine.h"
#include "foundation/LastError.h"
#include "Segment/SegEngine.h"
#include "seg_rich_fixture.h"

TEST(SegLearnMT, ThreadsLearnWordsWhileOthersReadThem) {
  const std::string strRoot = lumarik_test::MakeTempDir("seglearnmt");
  segfix::PointLogsAt(strRoot);
  segrich::WriteData(strRoot);
  ASSERT_EQ(1, EngineInit(strRoot.c_str(), 1)) << GetLastErrorCopy();
  const std::vector<std::string> vTexts = {"北京张村和中国", "欧阳修看北京", "我爱北京张庄", "张三看人民", "北京李村的工人"};
  std::atomic<int> nEmpty{0};
  std::vector<std::thread> vThreads;
  for (int t = 0; t < 8; ++t) {
    vThreads.emplace_back([t, &vTexts, &nEmpty] {
      CVorda own;
      for (int i = 0; i < 200; ++i) {
        const std::string& s = vTexts[(t + i) % vTexts.size()];
        const char* p = (i % 2) ? own.ParagraphProcess(s.c_str(), 1) : EngineParagraphProcess(s.c_str(), 1);
        if (!p || !*p) ++nEmpty;
        if (i % 50 == 0) EngineAddUserWord(("工作" + std::to_string(t) + " n").c_str());
      }
    });
  }
  for (std::thread& th : vThreads) th.join();
  EXPECT_EQ(0, nEmpty.load());
  char aTag[CTrie::kTagSize] = {0};
  EXPECT_EQ(4, UserDictLongestMatch(segrich::G("张村").c_str(), nullptr, aTag));
  EXPECT_STREQ("ns", aTag);
  EXPECT_EQ(6, UserDictLongestMatch(segrich::G("欧阳修").c_str(), nullptr, aTag));
  EXPECT_STREQ("nr", aTag);
  EXPECT_TRUE(EngineExit());
}
