// Instances made, claimed and released on 16 threads at once; the pool lends each instance to one caller.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <thread>

#include "CVorda.h"
#include "Segment/Engine.h"
#include "Segment/VordaInternal.h"
#include "seg_fixture.h"

namespace {
const int kThreads = 16;
}

TEST(SegPoolMT, SixteenThreadsEachGetTheirOwnInstance) {
  const std::string strRoot = lumarik_test::MakeTempDir("segpool");
  segfix::PointLogsAt(lumarik_test::MakeTempDir("segpoollogs"));
  segfix::WriteData(strRoot);
  ASSERT_EQ(1, EngineInit(strRoot.c_str(), 0));

  // Own instances: every thread makes one, claims it, uses it and releases it, several rounds.
  std::vector<uint32_t> vHandles(kThreads);
  // What one instance gives for every text of the threads, computed before they start.
  std::map<std::string, std::string> mapExpected;
  {
    CVorda ref;
    for (int t = 0; t < kThreads; ++t) {
      std::string s = "thread" + std::to_string(t);
      mapExpected[s] = ref.ParagraphProcess(s.c_str(), 1);
      for (int i = 0; i < 50; ++i) {
        s = "t" + std::to_string(t) + "-" + std::to_string(i);
        mapExpected[s] = ref.ParagraphProcess(s.c_str(), 1);
      }
    }
    mapExpected["x/0"] = ref.ParagraphProcess("x", 0);
  }
  const std::map<std::string, std::string>& expected = mapExpected;
  std::atomic<int> nFailures{0}, nMade{0};
  std::vector<std::thread> vThreads;
  for (int t = 0; t < kThreads; ++t) {
    vThreads.emplace_back([t, &vHandles, &nFailures, &nMade, &expected] {
      {
        // All 16 alive at once: each has a slot of its own.
        CVorda first;
        vHandles[t] = first.GetHandle();
        ++nMade;
        while (nMade.load() < kThreads) std::this_thread::yield();
      }
      for (int round = 0; round < 20; ++round) {
        CVorda v;
        const std::string strText = "thread" + std::to_string(t);
        if (!v.SetAvailable(false) || v.IsAvailable()) ++nFailures;
        if (expected.at(strText) != v.ParagraphProcess(strText.c_str(), 1)) ++nFailures;
        CVorda copy(v);
        if (copy.GetHandle() != v.GetHandle()) ++nFailures;
        if (!v.SetAvailable(true) || !v.IsAvailable()) ++nFailures;
      }
    });
  }
  for (std::thread& th : vThreads) th.join();
  EXPECT_EQ(0, nFailures.load());
  std::set<uint32_t> setHandles(vHandles.begin(), vHandles.end());
  EXPECT_EQ((size_t)kThreads, setHandles.size());
  EXPECT_EQ(0u, setHandles.count(0));  // slot 0 is the engine's own

  // Pooled instances: while all threads hold one at the same time, no two hold the same.
  std::vector<CVorda*> vClaimed(kThreads);
  std::atomic<int> nArrived{0};
  vThreads.clear();
  for (int t = 0; t < kThreads; ++t) {
    vThreads.emplace_back([t, &vClaimed, &nArrived, &nFailures, &expected] {
      CVorda* p = AcquirePooledInstance();
      vClaimed[t] = p;
      ++nArrived;
      while (nArrived.load() < kThreads) std::this_thread::yield();
      if (expected.at("x/0") != p->ParagraphProcess("x", 0)) ++nFailures;
      p->SetAvailable(true);
      for (int i = 0; i < 50; ++i) {
        const std::string strText = "t" + std::to_string(t) + "-" + std::to_string(i);
        if (expected.at(strText) != EngineParagraphProcess(strText.c_str(), 1)) ++nFailures;
      }
    });
  }
  for (std::thread& th : vThreads) th.join();
  EXPECT_EQ(0, nFailures.load());
  EXPECT_EQ((size_t)kThreads, std::set<CVorda*>(vClaimed.begin(), vClaimed.end()).size());
  EXPECT_EQ(kThreads, PoolSize());  // all were released and lent again, none made beyond the peak

  EXPECT_TRUE(EngineExit());
  EXPECT_FALSE(EngineExit());
}
