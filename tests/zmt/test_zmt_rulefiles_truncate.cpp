// Every file of a saved rule set cut at every byte loads as a clean failure, and the set loaded before
// stays whole (run under ASan: build with -DLUMARIK_SANITIZE=address).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ZMT/ZMTRuleSet.h"
#include "foundation/LastError.h"
#include "test_support.h"
#include "zmt_fixture.h"

namespace {

const char* const kSuffixes[6] = {"", ".pdat", ".wordlist", "_Attribute.pdat", "_Attribute.wordlist",
                                  "_AttriName.wordlist"};

// Half a million failed loads would each log a line: the logs are off while they run.
class LogsOff {
 public:
  LogsOff() : m_bWas(g_bLog.exchange(false)) {}
  ~LogsOff() { g_bLog = m_bWas; }

 private:
  bool m_bWas;
};

}  // namespace

TEST(ZmtRuleFiles, EveryTruncationOfEveryFileFailsCleanly) {
  const std::string dir = lumarik_test::MakeTempDir("zmttrunc");
  CZMTRuleSet set(dir, 5);
  zmt_test::AddSmallSet(set);
  const std::string strTexts = zmt_test::AllTexts(set);
  std::vector<std::string> vecBytes;
  for (const char* pszSuffix : kSuffixes) {
    vecBytes.push_back(lumarik_test::ReadFile(set.MakeFilePath("rule") + pszSuffix));
    ASSERT_FALSE(vecBytes.back().empty()) << pszSuffix;
  }
  LogsOff logsOff;
  // Each worker has its own copy of the six files and its own loaded rule set; it cuts one file of its
  // copy from the longest length of its share to the shortest (truncate(2), no rewrite per length).
  const int nWorkers = static_cast<int>(std::max(1u, std::min(8u, std::thread::hardware_concurrency())));
  std::atomic<long> nCuts{0}, nWrong{0};
  std::vector<std::string> vecErrors(static_cast<size_t>(nWorkers));
  std::vector<std::thread> workers;
  for (int w = 0; w < nWorkers; ++w) {
    workers.emplace_back([&, w]() {
      const std::string mine = lumarik_test::MakeTempDir("zmttrunc" + std::to_string(w));
      CZMTRuleSet loaded(mine, 5);
      const std::string strRule = loaded.MakeFilePath("rule");
      auto restore = [&]() {
        for (int f = 0; f < 6; ++f) lumarik_test::WriteFile(strRule + kSuffixes[f], vecBytes[static_cast<size_t>(f)]);
      };
      restore();
      if (loaded.LoadById() != 1 || zmt_test::AllTexts(loaded) != strTexts) {
        vecErrors[static_cast<size_t>(w)] = "the copy does not load";
        ++nWrong;
        return;
      }
      for (int f = 0; f < 6; ++f) {
        const std::string strPath = strRule + kSuffixes[f];
        const size_t nSize = vecBytes[static_cast<size_t>(f)].size();
        const size_t nLo = nSize * static_cast<size_t>(w) / static_cast<size_t>(nWorkers);
        const size_t nHi = nSize * static_cast<size_t>(w + 1) / static_cast<size_t>(nWorkers);
        for (size_t n = nHi; n-- > nLo;) {
          if (::truncate(strPath.c_str(), static_cast<off_t>(n)) != 0 || loaded.LoadById() >= 0) {
            if (vecErrors[static_cast<size_t>(w)].empty())
              vecErrors[static_cast<size_t>(w)] = strPath + " cut at " + std::to_string(n) + " loads";
            ++nWrong;
          }
          ++nCuts;
        }
        restore();
        if (zmt_test::AllTexts(loaded) != strTexts) {
          vecErrors[static_cast<size_t>(w)] = "a failed load changed the loaded set";
          ++nWrong;
        }
      }
    });
  }
  for (std::thread& t : workers) t.join();
  for (const std::string& e : vecErrors) EXPECT_EQ("", e);
  EXPECT_EQ(0, nWrong.load());
  long nTotal = 0;
  for (const std::string& b : vecBytes) nTotal += static_cast<long>(b.size());
  EXPECT_EQ(nTotal, nCuts.load());
}

TEST(ZmtRuleFiles, AMissingFileFailsCleanly) {
  const std::string dir = lumarik_test::MakeTempDir("zmtmiss");
  CZMTRuleSet set(dir, 5);
  zmt_test::AddSmallSet(set);
  const std::string strTexts = zmt_test::AllTexts(set);
  const std::string strRule = set.MakeFilePath("rule");
  CZMTRuleSet loaded(dir, 5);
  ASSERT_EQ(1, loaded.LoadById());
  const int aExpected[6] = {-1, -2, -3, -2, -2, -2};
  for (int f = 0; f < 6; ++f) {
    const std::string strPath = strRule + kSuffixes[f];
    const std::string bytes = lumarik_test::ReadFile(strPath);
    ASSERT_EQ(0, ::unlink(strPath.c_str()));
    EXPECT_EQ(aExpected[f], loaded.LoadById()) << strPath;
    ASSERT_TRUE(lumarik_test::WriteFile(strPath, bytes));
  }
  EXPECT_EQ(strTexts, zmt_test::AllTexts(loaded));
}
