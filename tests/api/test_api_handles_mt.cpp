// Many threads making, using and deleting handles at once, with failures reported from every thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

#include "API/ApiGlobals.h"
#include "LumarikAPI.h"
#include "api_support.h"

using namespace api_test;

namespace {

LogsInTempFolder s_logs;

TEST(HandlesMt, EightThreadsGetDistinctHandlesAndEveryDeleteSucceeds) {
  ASSERT_EQ(PRAXEL_Init(MakeDataRoot().c_str(), nullptr), 1) << PRAXEL_GetLastErrorMsg();
  constexpr int kThreads = 8, kRounds = 150;
  std::vector<std::vector<int>> handles(kThreads);
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &handles, &failures] {
      for (int i = 0; i < kRounds; ++i) {
        const int h = PRAXEL_NewInstance();
        handles[t].push_back(h);
        if (GetReportCheckerWorker(h) == nullptr) ++failures[t];
        // A call on a handle nobody holds fails on its own thread; the text read back is this thread's copy.
        if (PRAXEL_GetResult(0, -1 - t) != nullptr) ++failures[t];
        const char* psz = PRAXEL_GetLastErrorMsg();
        if (psz == nullptr || *psz == '\0') ++failures[t];
        if (PRAXEL_DeleteInstance(h) != 1) ++failures[t];
        if (i % 10 == 0 && PRAXEL_DeleteInstance(h) != 1) ++failures[t];  // deleting twice is fine
      }
    });
  }
  for (auto& th : threads) th.join();

  std::set<int> all;
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(failures[t], 0) << "thread " << t;
    EXPECT_TRUE(std::is_sorted(handles[t].begin(), handles[t].end())) << "thread " << t;
    all.insert(handles[t].begin(), handles[t].end());
  }
  // Handle 0 came from start-up; the threads got 1 .. 8 x rounds, each once.
  ASSERT_EQ(all.size(), static_cast<size_t>(kThreads * kRounds));
  EXPECT_EQ(*all.begin(), 1);
  EXPECT_EQ(*all.rbegin(), kThreads * kRounds);
  EXPECT_EQ(g_vecReportChecker.size(), static_cast<size_t>(kThreads * kRounds + 1));
  EXPECT_EQ(PRAXEL_NewInstance(), kThreads * kRounds + 1);
  EXPECT_NE(PRAXEL_Exit(), 0);
}

}  // namespace

namespace {

// A handle deleted while a check runs on it: the check finishes on the worker it took, nothing is freed
// under it (ASan and TSan watch the worker's memory).
TEST(HandlesMt, DeletingAHandleDuringItsCheckFreesNothingUnderTheCheck) {
  ASSERT_EQ(PRAXEL_Init(MakeDataRoot().c_str(), nullptr), 1) << PRAXEL_GetLastErrorMsg();
  std::string strText;
  for (int i = 1; i <= 40; ++i) strText += std::to_string(i) + " 第" + std::to_string(i) + "节\n正文内容。\n";
  for (int round = 0; round < 20; ++round) {
    const int h = PRAXEL_NewInstance();
    ASSERT_GT(h, 0);
    // Either the check takes the worker first and answers, or the handle is already gone and it fails.
    std::thread checker([&] { PRAXEL_CheckReportM(strText.c_str(), "", "", 3, 1, 0, h); });
    std::thread deleter([&] { EXPECT_EQ(PRAXEL_DeleteInstance(h), 1); });
    checker.join();
    deleter.join();
    EXPECT_EQ(GetReportCheckerWorker(h), nullptr);
  }
  EXPECT_NE(PRAXEL_Exit(), 0);
}

}  // namespace
