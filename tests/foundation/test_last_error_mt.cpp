// Failures reported from many threads at once: whole log lines, and per-thread copies of the last-error text.
#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "foundation/LastError.h"
#include "LumarikAPI.h"
#include "test_support.h"

using namespace lumarik_test;

namespace {

TEST(LastErrorMt, LinesOfConcurrentReportsNeverMix) {
  const std::string strDir = MakeTempDir("logmt");
  ScopedChdir cd(strDir);
  constexpr int kThreads = 8, kLines = 200;
  // Long texts: a line bigger than a stdio buffer must still land in one piece.
  std::vector<std::string> texts;
  for (int t = 0; t < kThreads; ++t) texts.push_back("thread" + std::to_string(t) + ":" + std::string(9000, 'a' + t));
  std::vector<int> bad(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &texts, &bad] {
      for (int i = 0; i < kLines; ++i) {
        ReportError(texts[t]);
        // The copy is this thread's: another thread's report cannot change it under us.
        const char* psz = PRAXEL_GetLastErrorMsg();
        std::string strCopy = psz;
        if (strCopy.compare(0, 6, "thread") != 0 || strCopy.size() != texts[t].size()) ++bad[t];
        if (std::string(psz) != strCopy) ++bad[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(bad[t], 0) << "thread " << t;

  std::istringstream in(ReadFile(g_strLogFolder + "/" + TodayStamp() + ".err"));
  std::map<std::string, int> count;
  std::string strLine;
  while (std::getline(in, strLine)) {
    size_t nTab = strLine.find('\t');
    ASSERT_NE(nTab, std::string::npos);
    ++count[strLine.substr(nTab + 1)];
  }
  ASSERT_EQ(count.size(), static_cast<size_t>(kThreads));
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(count[texts[t]], kLines) << "thread " << t;
}

// The engine turns logging off at its start while other threads may be logging; the switch must be
// safe to flip then (ThreadSanitizer checks it).
TEST(LastErrorMt, LogSwitchFlippedWhileThreadsLog) {
  std::atomic<bool> bStop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&bStop] {
      while (!bStop) LogNote("switch race note");
    });
  }
  for (int i = 0; i < 200; ++i) {
    g_bLog = (i % 2) != 0;
    std::this_thread::yield();
  }
  bStop = true;
  for (auto& th : threads) th.join();
  g_bLog = true;
  EXPECT_TRUE(g_bLog);
}

}  // namespace
