// Complex filter rules: parsing, compiling, matching and the file.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "foundation/PDAT.h"
#include "foundation/WordList.h"
#include "Vexkel/ComplexFilter.h"
#include "vexkel_fixture.h"

using vxfix::G;

namespace {

struct Dicts {
  CPDAT key{PDAT_MODE_GBK}, cls{PDAT_MODE_GBK};
  CWordList keyWords{true, &key}, clsWords{true, &cls};
  Dicts() {
    key.Reset();
    for (const char* w : {"甲", "乙", "丙", "丁"}) key.AddWord(G(w).c_str());
    key.Build();
    keyWords.Reset();
    for (const char* w : {"甲", "乙", "丙", "丁"}) keyWords.AddWord(G(w).c_str());
    keyWords.Build();
    cls.Reset();
    cls.AddWord("a");
    cls.AddWord("b");
    cls.Build();
    clsWords.Reset();
    clsWords.AddWord("a");
    clsWords.AddWord("b");
    clsWords.Build();
  }
  std::vector<WordMatch> Hits(std::initializer_list<const char*> words) const {
    std::vector<WordMatch> v;
    for (const char* w : words) {
      WordMatch m;
      m.nHandle = key.Search(G(w).c_str());
      v.push_back(m);
    }
    return v;
  }
};

TEST(ComplexFilterTest, OnlyTextsWithPlusAreRulesAndRepeatsAreKeptOnce) {
  CComplexFilter f(lumarik_test::MakeTempDir("cf") + "/");
  EXPECT_FALSE(f.AddRule(G("甲"), "a", 1));
  EXPECT_TRUE(f.AddRule(G("甲") + "+" + G("乙"), "a", 1));
  EXPECT_TRUE(f.AddRule(G("甲") + "+" + G("乙"), "a", 1));
  EXPECT_EQ(f.RuleTexts().size(), 1u);
}

TEST(ComplexFilterTest, GroupsAlternativesAndExclusions) {
  Dicts d;
  CComplexFilter f(lumarik_test::MakeTempDir("cf") + "/");
  f.AddRule(G("甲") + "+" + G("乙") + "-" + G("丁"), "a", 3);
  f.AddRule("{" + G("甲") + ";" + G("丙") + "}+" + G("乙"), "b", 5);
  f.Build(&d.key, &d.cls);
  struct Case {
    std::initializer_list<const char*> hits;
    int nRules;
    std::string strClasses;
    int nMax;
  } cases[] = {
      {{"甲", "乙"}, 2, "a##b##", 5},
      {{"甲", "乙", "丁"}, 1, "b##", 5},
      {{"甲"}, 0, "", 0},
      {{"丙", "乙"}, 1, "b##", 5},
      {{"乙", "乙", "丙", "丙"}, 1, "b##", 5},  // several hits of a word test its rules once
  };
  for (const Case& c : cases) {
    std::string strClasses, strTexts;
    int32_t nMax = -7;
    EXPECT_EQ(f.Match(d.Hits(c.hits), &d.clsWords, strClasses, strTexts, &nMax), c.nRules);
    EXPECT_EQ(strClasses, c.strClasses);
    EXPECT_EQ(nMax, c.nMax);
  }
}

TEST(ComplexFilterTest, NegativeWeightsGiveZeroAndUnknownWordsNeverHit) {
  Dicts d;
  CComplexFilter f(lumarik_test::MakeTempDir("cf") + "/");
  f.AddRule(G("甲") + "+" + G("乙"), "a", -4);
  f.AddRule(G("丙") + "+" + G("戊"), "b", 9);  // 戊 is no keyword
  f.Build(&d.key, &d.cls);
  std::string strClasses, strTexts;
  int32_t nMax = 0;
  EXPECT_EQ(f.Match(d.Hits({"甲", "乙", "丙"}), &d.clsWords, strClasses, strTexts, &nMax), 1);
  EXPECT_EQ(nMax, 0);
  EXPECT_EQ(strTexts, G("甲") + "+" + G("乙") + "##");
}

TEST(ComplexFilterTest, SavedRulesLoadAndExpandToTheSameTexts) {
  Dicts d;
  const std::string strPrefix = lumarik_test::MakeTempDir("cf") + "/F_";
  CComplexFilter f(strPrefix);
  f.AddRule("{" + G("甲") + ";" + G("丙") + "}+" + G("乙") + "-" + G("丁"), "b", 5);
  f.Build(&d.key, &d.cls);
  ASSERT_TRUE(f.Save());
  CComplexFilter g(strPrefix);
  ASSERT_TRUE(g.Load());
  ASSERT_EQ(g.ExpandRules(&d.keyWords, &d.clsWords), 1);
  const ComplexRuleText& r = g.RuleTexts()[0];
  EXPECT_EQ(r.strText, f.RuleTexts()[0].strText);
  EXPECT_EQ(r.strClass, "b");
  EXPECT_EQ(r.nWeight, 5);
  ASSERT_EQ(r.vGroups.size(), 2u);
  EXPECT_EQ(r.vGroups[0].size(), 2u);
  EXPECT_EQ(r.vExclusions, std::vector<std::string>{G("丁")});
  std::string strClasses, strTexts;
  EXPECT_EQ(g.Match(d.Hits({"丙", "乙"}), &d.clsWords, strClasses, strTexts, nullptr), 1);
}

TEST(ComplexFilterTest, DamagedFilesFailTheLoad) {
  Dicts d;
  const std::string strPrefix = lumarik_test::MakeTempDir("cf") + "/F_";
  CComplexFilter f(strPrefix);
  f.AddRule(G("甲") + "+" + G("乙"), "a", 1);
  f.Build(&d.key, &d.cls);
  ASSERT_TRUE(f.Save());
  const std::string strGood = lumarik_test::ReadFile(f.GetPath());
  std::string strHuge = strGood;
  strHuge[0] = '\x7F';  // a rule count far beyond the file
  std::string strBadRange = strGood;
  strBadRange[8] = '\x70';  // the first group ends beyond the id pool
  for (const std::string& s : {strGood.substr(0, strGood.size() - 3), strHuge, strBadRange}) {
    ASSERT_TRUE(lumarik_test::WriteFile(f.GetPath(), s));
    CComplexFilter g(strPrefix);
    EXPECT_FALSE(g.Load());
  }
  CComplexFilter missing(lumarik_test::MakeTempDir("cf") + "/");
  EXPECT_FALSE(missing.Load());
}

}  // namespace
