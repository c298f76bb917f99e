#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/BufferRegistry.h"

namespace {

class Barrier {
 public:
  explicit Barrier(int n) : m_nThreads(n) {}
  void Wait() {
    std::unique_lock<std::mutex> lock(m_mtx);
    int nGen = m_nGeneration;
    if (++m_nArrived == m_nThreads) {
      m_nArrived = 0;
      ++m_nGeneration;
      m_cv.notify_all();
      return;
    }
    m_cv.wait(lock, [&] { return nGen != m_nGeneration; });
  }

 private:
  std::mutex m_mtx;
  std::condition_variable m_cv;
  int m_nThreads;
  int m_nArrived = 0;
  int m_nGeneration = 0;
};

// Count after n additions under the trim rule, computed the slow way.
size_t ExpectedCount(int nAdds) {
  size_t n = 0;
  for (int i = 0; i < nAdds; ++i) {
    if (n > 20000) n -= 10000;
    ++n;
  }
  return n;
}

// 8 threads add 80000 texts in rounds of 8000, which passes several trims. A text stays valid for
// at least 10000 further additions, so each thread can check all of its texts of a round after
// the round; ASan flags a text freed early or twice, and a leak at the end.
TEST(BufferRegistryMt, EightThreadsAddingPastSeveralTrims) {
  constexpr int kThreads = 8, kRounds = 10, kPerRound = 1000;
  CBufferRegistry reg;
  Barrier barrier(kThreads);
  std::vector<std::thread> vThreads;
  std::vector<int> vBad(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    vThreads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        std::vector<std::pair<char*, std::string>> vMine;
        for (int i = 0; i < kPerRound; ++i) {
          std::string s = std::to_string(t) + ":" + std::to_string(r) + ":" + std::to_string(i);
          char* p = (i % 2 == 0) ? reg.AddCopy(s) : reg.Add(strdup(s.c_str()));
          vMine.emplace_back(p, s);
          if (i % 250 == 0) reg.Trim(false);
        }
        barrier.Wait();  // every addition of the round is done
        for (auto& pr : vMine)
          if (pr.second != pr.first) ++vBad[static_cast<size_t>(t)];
        barrier.Wait();  // nobody adds while others still check
      }
    });
  }
  for (auto& th : vThreads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(vBad[static_cast<size_t>(t)], 0) << "thread " << t;
  EXPECT_EQ(reg.Count(), ExpectedCount(kThreads * kRounds * kPerRound));
  reg.Release();
  EXPECT_EQ(reg.Count(), 0u);
}

// Trims of all texts racing with additions never free a text twice or lose one.
TEST(BufferRegistryMt, FullTrimsRacingWithAdditions) {
  CBufferRegistry reg;
  std::vector<std::thread> vThreads;
  for (int t = 0; t < 8; ++t) {
    vThreads.emplace_back([&, t] {
      for (int i = 0; i < 5000; ++i) {
        reg.AddCopy("x");
        if (t == 0 && i % 500 == 0) reg.Trim(true);
      }
    });
  }
  for (auto& th : vThreads) th.join();
  EXPECT_LE(reg.Count(), 40000u);
}

}  // namespace
