// A loaded dictionary, word list and map are read by many threads at once without locks.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/IDMaps.h"
#include "foundation/PDAT.h"
#include "foundation/WordList.h"
#include "test_support.h"

TEST(PdatMt, ConcurrentLookupsOnSharedObjects) {
  std::vector<std::string> vWords;
  for (int i = 0; i < 5000; ++i) {
    std::string w;
    w += static_cast<char>(0xB0 + i % 40);
    w += static_cast<char>(0xA1 + (i / 40) % 90);
    w += "k" + std::to_string(i % 97);
    vWords.push_back(w);
  }
  const std::string strDir = lumarik_test::MakeTempDir("pdatmt");
  {
    auto d = std::make_unique<CPDAT>(PDAT_MODE_GBK);
    d->Reset();
    for (const auto& w : vWords) d->AddWord(w.c_str());
    d->Build();
    ASSERT_TRUE(d->Save((strDir + "/d.pdat").c_str()));
    CWordList list(true, d.get());
    for (const auto& w : vWords) list.AddWord(w.c_str());
    list.Build();
    ASSERT_TRUE(list.Save((strDir + "/d.wordlist").c_str()));
    CIDMaps map;
    map.Reset();
    for (int i = 0; i < d->GetCount(); ++i) map.AddPair(i, (i + 1) % d->GetCount());
    map.Build();
    ASSERT_TRUE(map.Save((strDir + "/d.map").c_str()));
  }
  auto dict = std::make_unique<CPDAT>();
  CWordList list(true, nullptr);
  CIDMaps map;
  ASSERT_TRUE(dict->Load((strDir + "/d.pdat").c_str()));
  ASSERT_TRUE(list.Load((strDir + "/d.wordlist").c_str()));
  ASSERT_TRUE(map.Load((strDir + "/d.map").c_str()));
  std::string strText;
  for (int i = 0; i < 300; ++i) strText += vWords[static_cast<size_t>(i * 13 % 5000)] + ",";

  std::atomic<int> nErrors{0};
  std::vector<std::thread> vThreads;
  for (int t = 0; t < 8; ++t) {
    vThreads.emplace_back([&, t]() {
      for (int round = 0; round < 3; ++round) {
        for (size_t i = static_cast<size_t>(t); i < vWords.size(); i += 8) {
          const int h = dict->Search(vWords[i].c_str());
          if (h < 0 || vWords[i] != list.GetWord(h)) ++nErrors;
          int n = 0;
          if (!map.GetIDs(h, &n) || n != 1) ++nErrors;
        }
        std::vector<WordMatch> v;
        dict->FindWords(strText.c_str(), v, PDAT_SCAN_KEYWORD);
        if (v.size() < 300) ++nErrors;
        std::vector<int> vH, vE;
        dict->MatchAllPrefixes(strText.c_str(), vH, vE);
        if (vH.empty()) ++nErrors;
      }
    });
  }
  for (auto& th : vThreads) th.join();
  EXPECT_EQ(nErrors.load(), 0);
}
