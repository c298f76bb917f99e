// Model files: what a writer stores, the reader gets back; damaged files fail to load.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>

#include "Segment/ModelFiles.h"
#include "Segment/SegFileIO.h"
#include "test_support.h"

using lumarik_test::MakeTempDir;
using lumarik_test::ReadFile;
using lumarik_test::WriteFile;

namespace {

std::string Ints(std::initializer_list<int32_t> v) {
  std::string s;
  for (int32_t n : v) s.append(reinterpret_cast<const char*>(&n), 4);
  return s;
}

}  // namespace

TEST(SegModels, EveryModelFileRoundTrips) {
  const std::string d = MakeTempDir("segmodels");
  struct Case {
    const char* pszName;
    std::function<bool(const std::string&)> write;
    std::function<void(const std::string&)> check;
  };
  const std::vector<Case> vCases = {
      {"charset.type",
       [](const std::string& p) {
         CCharset c;
         c.SetType(0xB0A1, 7);
         c.SetType('a', 8);
         return c.Save(p);
       },
       [](const std::string& p) {
         CCharset c;
         ASSERT_TRUE(c.Load(p));
         EXPECT_EQ(7, c.GetType(0xB0A1));
         EXPECT_EQ(8, c.GetType('a'));
         EXPECT_EQ(0, c.GetType('b'));
         EXPECT_EQ(-1, c.GetType(65536));
         EXPECT_EQ(65540u, ReadFile(p).size());
       }},
      {"x.unig",
       [](const std::string& p) {
         CUnigram u(4);
         u.SetWordCount(4);
         EXPECT_EQ(5, u.Add(2, 5));
         EXPECT_EQ(0, u.Add(4, 5));  // outside 0..S-1
         return u.Save(p);
       },
       [](const std::string& p) {
         CUnigram u;
         ASSERT_TRUE(u.Load(p));
         EXPECT_EQ(4, u.GetWordCount());
         EXPECT_EQ(5, u.GetTotal());
         EXPECT_EQ(5, u.GetFreq(2));
         EXPECT_EQ(0, u.GetFreq(-1));
         EXPECT_EQ(0, u.GetFreq(4));
         EXPECT_EQ(12u + 5 * 4, ReadFile(p).size());
       }},
      {"x.big",
       [](const std::string& p) {
         CBigram b;
         b.Build({{1, 3, 4}, {1, 0, 2}, {0, 2, 9}, {1, 3, 1}}, 3);
         return b.Save(p);
       },
       [](const std::string& p) {
         CBigram b;
         ASSERT_TRUE(b.Load(p));
         EXPECT_EQ(3, b.GetWordCount());
         EXPECT_EQ(3, b.GetPairCount());
         EXPECT_EQ(9, b.GetFreq(0, 2));
         EXPECT_EQ(2, b.GetFreq(1, 0));
         EXPECT_EQ(5, b.GetFreq(1, 3));  // the pair given twice
         EXPECT_EQ(0, b.GetFreq(2, 0));  // no pairs
         EXPECT_EQ(0, b.GetFreq(3, 0));  // first id equal to W
         EXPECT_EQ(0, b.GetFreq(1, 4));  // second id above W
       }},
      {"x.ctx",
       [](const std::string& p) {
         CContextStat c;
         EXPECT_TRUE(c.Set(2, 100, {40, 0}, {10, 0, 5, 0}));
         return c.Save(p);
       },
       [](const std::string& p) {
         CContextStat c;
         ASSERT_TRUE(c.Load(p));
         EXPECT_EQ(2, c.GetTagCount());
         EXPECT_EQ(40, c.GetTagFreq(0));
         EXPECT_EQ(0, c.GetTagFreq(2));
         EXPECT_DOUBLE_EQ((0.1 * 40 / 100 + 0.9 * 10 / 40) * 0.99999 + 0.00001, c.GetProb(0, 0));
         EXPECT_DOUBLE_EQ(0.00001, c.GetProb(0, 1));  // a pair never seen
         EXPECT_DOUBLE_EQ(0.00001, c.GetProb(1, 0));  // a from-tag of frequency 0
         EXPECT_DOUBLE_EQ(0.00001, c.GetProb(2, 0));
       }},
      {"x.pos",
       [](const std::string& p) {
         CPOS c;
         c.Build({{5, {0, 0, 0}, 3, 2}, {1, {0, 0, 0}, 7, 2}, {5, {0, 0, 0}, 9, 2}, {4, {0, 0, 0}, 1, 0}}, 3);
         return c.Save(p);
       },
       [](const std::string& p) {
         CPOS c;
         ASSERT_TRUE(c.Load(p));
         EXPECT_EQ(4, c.GetEntryCount());  // E is the number of records
         int n = 0;
         const PosEntry* e = c.GetTags(2, &n);
         ASSERT_EQ(2, n);
         EXPECT_EQ(1, e[0].nTag);
         EXPECT_EQ(5, e[1].nTag);
         EXPECT_EQ(9, e[1].nFreq);  // the higher frequency of the repeated tag
         EXPECT_EQ(nullptr, c.GetTags(1, &n));
         EXPECT_EQ(0, n);
         EXPECT_EQ(nullptr, c.GetTags(3, &n));  // id equal to W
         EXPECT_EQ(255, c.GetFirstTag(1));
         EXPECT_EQ(4, c.GetFirstTag(0));
         std::vector<PosRecord> v;
         EXPECT_EQ(2, c.GetEntriesExcept(v, {0}));
         EXPECT_EQ(2, v[0].nWordId);
       }},
      {"x.map",
       [](const std::string& p) { return WriteFile(p, "n noun\r\n\r\n  v\nVeryLongNameOfMoreThan15\n"); },
       [](const std::string& p) {
         CPOSmap m;
         ASSERT_TRUE(m.Load(p));
         EXPECT_EQ(3, m.GetCount());
         EXPECT_EQ(1, m.GetIndex("V"));
         EXPECT_EQ(255, m.GetIndex(""));
         EXPECT_EQ(255, m.GetIndex("x"));
         EXPECT_STREQ("VeryLongNameOfM", m.GetName(2));
         EXPECT_STREQ("n", m.GetName(3));
         CPOSmap w;
         w.Add("nr");
         w.Add("ns");
         ASSERT_TRUE(w.Save(p + ".2"));
         CPOSmap r;
         ASSERT_TRUE(r.Load(p + ".2"));
         EXPECT_STREQ("ns", r.GetName(1));
       }},
      {"x.fsa",
       [](const std::string& p) {
         CFSA f;
         EXPECT_TRUE(f.Set(2, 3, {0, 0, 1}, {0, 5, 6}, {1, -1, 2, -1, -1, -1}));
         return f.Save(p);
       },
       [](const std::string& p) {
         CFSA f;
         ASSERT_TRUE(f.Load(p));
         EXPECT_EQ(1, f.GetNext(0, 0));
         EXPECT_EQ(2, f.GetNext(1, 0));
         EXPECT_EQ(-1, f.GetNext(0, 1));
         EXPECT_EQ(-1, f.GetNext(0, 2));
         EXPECT_TRUE(f.IsFinal(2));
         EXPECT_FALSE(f.IsFinal(1));
         EXPECT_EQ(6, f.GetOutput(2));
       }},
  };
  for (const Case& c : vCases) {
    SCOPED_TRACE(c.pszName);
    const std::string p = d + "/" + c.pszName;
    ASSERT_TRUE(c.write(p));
    c.check(p);
  }
}

// Pair frequencies come from a packed table when every pair fits a slot and from the sorted pairs
// otherwise: both, and the batched look-up, give every pair's frequency and 0 for any other pair.
TEST(SegModels, PairFrequenciesAreTheSameWhateverTableAnswers) {
  struct Case {
    const char* pszWhat;
    int nWords;
    std::vector<CBigram::Triple> vTriples;
  };
  std::mt19937 rng(3);
  std::vector<CBigram::Triple> vRandom;
  for (int i = 0; i < 20000; ++i) vRandom.push_back({(int)(rng() % 700), (int)(rng() % 701), (int)(rng() % 50)});
  const int kWide = 1 << 20;  // ids of 21 bits leave 22 for a frequency
  const Case aCases[] = {
      {"second id equal to the word count", 3, {{0, 3, 7}, {2, 0, 1}, {1, 2, 0}}},
      {"frequency too wide for a slot", kWide, {{5, 9, 1 << 23}, {5, 10, 3}, {kWide - 1, kWide, 4}}},
      {"widest frequency that fits", kWide, {{5, 9, (1 << 22) - 1}, {kWide - 1, 0, 2}}},
      {"many pairs", 700, vRandom},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszWhat);
    CBigram b;
    b.Build(c.vTriples, c.nWords);
    std::map<std::pair<int, int>, int> mapFreq;
    for (const CBigram::Triple& t : c.vTriples) mapFreq[{t.nFirst, t.nSecond}] += t.nFreq;
    std::vector<int32_t> vFirst, vSecond;
    for (const auto& kv : mapFreq) {
      vFirst.push_back(kv.first.first);
      vSecond.push_back(kv.first.second);
      vFirst.push_back(kv.first.first);  // a near pair that is not there (or is: the map says)
      vSecond.push_back(kv.first.second + 1);
    }
    for (int n : {-1, 0, c.nWords - 1, c.nWords, c.nWords + 1}) {
      vFirst.push_back(n);
      vSecond.push_back(0);
      vFirst.push_back(0);
      vSecond.push_back(n);
    }
    std::vector<int32_t> vMany(vFirst.size(), -7);
    b.GetFreqMany(vFirst.data(), vSecond.data(), (int)vFirst.size(), vMany.data());
    for (size_t i = 0; i < vFirst.size(); ++i) {
      const int f = vFirst[i], s = vSecond[i];
      auto it = mapFreq.find({f, s});
      const bool bAsked = f >= 0 && f < c.nWords && s >= 0 && s <= c.nWords;
      const int nWant = it != mapFreq.end() && bAsked ? it->second : 0;
      ASSERT_EQ(nWant, b.GetFreq(f, s)) << f << " " << s;
      ASSERT_EQ(nWant, vMany[i]) << f << " " << s;
    }
  }
}

TEST(SegModels, DamagedFilesFailToLoad) {
  const std::string d = MakeTempDir("segdamaged");
  struct Case {
    const char* pszWhat;
    std::string strBytes;
    std::function<bool(const std::string&)> load;
  };
  auto Uni = [](const std::string& p) { return CUnigram().Load(p); };
  auto Big = [](const std::string& p) { return CBigram().Load(p); };
  auto Ctx = [](const std::string& p) { return CContextStat().Load(p); };
  auto Pos = [](const std::string& p) { return CPOS().Load(p); };
  auto Fsa = [](const std::string& p) { return CFSA().Load(p); };
  auto Chs = [](const std::string& p) { return CCharset().Load(p); };
  const std::vector<Case> vCases = {
      {"charset short", Ints({0}) + std::string(100, 'x'), Chs},
      {"unigram empty", "", Uni},
      {"unigram huge size", Ints({1, 0x7FFFFFF0, 1}), Uni},
      {"unigram negative size", Ints({1, -5, 1}), Uni},
      {"unigram word count 0", Ints({0, 1, 1, 5, 0}), Uni},
      {"unigram short array", Ints({1, 3, 1, 5}), Uni},
      {"bigram huge pair count", Ints({0x10000000, 1}), Big},
      {"bigram index past pairs", Ints({1, 1, 3, 4, 0, 5}), Big},
      {"bigram negative first", Ints({1, 1, 3, 4, -7, 0}), Big},
      {"context short pairs", std::string(1, '\x02') + Ints({10, 1, 1, 1, 1}), Ctx},
      {"context total 0", std::string(1, '\x01') + Ints({0, 1, 1}), Ctx},
      {"pos huge entry count", Ints({0x7FFFFFFF, 0}), Pos},
      {"pos run past entries", Ints({1, 1, 21, 5, 0, 2}), Pos},
      {"pos negative count", Ints({1, 1, 21, 5, 0, -3}), Pos},
      {"fsa huge table", Ints({0x10000, 0x10000}), Fsa},
      {"fsa next state out of range", Ints({1, 1, 1, 0, 9}), Fsa},
  };
  for (const Case& c : vCases) {
    SCOPED_TRACE(c.pszWhat);
    const std::string p = d + "/damaged";
    ASSERT_TRUE(WriteFile(p, c.strBytes));
    EXPECT_FALSE(c.load(p));
  }
  EXPECT_FALSE(CUnigram().Load(d + "/missing"));
  EXPECT_FALSE(CPOSmap().Load(d + "/missing"));
  EXPECT_FALSE(CPOSmap().Load(d));  // a folder
}
