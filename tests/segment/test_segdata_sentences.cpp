// Segmentation with the built Data folder: sentences whose segmentation is known, and the F1 score on
// training text of the People's Daily corpus (part 1; part 5 is the measuring split and stays out).
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "CVorda.h"
#include "Segment/Engine.h"
#include "segdata_words.h"
#include "test_support.h"

namespace {

using namespace segdata_test;

class SegDataSentences : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(1, EngineInit(lumarik_test::DataRoot().c_str(), 1)); }
  static void TearDownTestSuite() { EngineExit(); }
};

TEST_F(SegDataSentences, KnownSegmentations) {
  const struct {
    const char* pszText;
    const char* pszWords;
  } kCases[] = {
      {"本文使用BERT模型进行实验。", "本文 使用 BERT 模型 进行 实验 。"},
      {"结婚的和尚未结婚的", "结婚 的 和 尚未 结婚 的"},
      {"研究生命的起源", "研究 生命 的 起源"},
      {"欧阳修是北宋著名文学家。", "欧阳修 是 北宋 著名 文学家 。"},
      {"李鹏会见了王晓东和赵刚。", "李鹏 会见 了 王晓东 和 赵刚 。"},
      {"张伟在清华大学读研究生。", "张伟 在 清华大学 读 研究生 。"},
      {"他的电话是13912345678。", "他 的 电话 是 13912345678 。"},
      {"马克思主义基本原理", "马克思主义 基本 原理"},
      {"我们提出了新的方法。", "我们 提出 了 新 的 方法 。"},
      // a bracket around or after a number is no part of it; a pair inside it is
      {"实验结果（见表1）", "实验 结果 （ 见 表 1 ）"},
      {"《建筑设计防火规范》（GB 50016-2006）", "《 建筑 设计 防火 规范 》 （ GB 50016-2006 ）"},
      {"GB/T7714-2015《信息与文献》", "GB/T7714-2015 《 信息 与 文献 》"},
      {"电话（0717）5401220", "电话 （ 0717 ） 5401220"},
      {"方程(2.1)：", "方程 ( 2.1 ) ："},
  };
  CVorda v;
  for (const auto& c : kCases) EXPECT_EQ(c.pszWords, Joined(Words(v, c.pszText))) << c.pszText;
}

TEST_F(SegDataSentences, NamesPlacesAndPunctuationAreTagged) {
  CVorda v;
  const auto w = Words(v, "李鹏会见了王晓东和赵刚，在北京说：“好！”");
  const std::set<std::pair<std::string, std::string>> kExpected = {
      {"李鹏", "nr"}, {"王晓东", "nr"}, {"赵刚", "nr"}, {"北京", "ns"}, {"了", "ule"}, {"，", "wd"},
      {"：", "wm"},   {"“", "wyz"},     {"”", "wyy"},   {"！", "wt"}};
  std::set<std::pair<std::string, std::string>> got(w.begin(), w.end());
  for (const auto& e : kExpected) EXPECT_TRUE(got.count(e)) << e.first << "/" << e.second << " in " << Joined(w);
}

// Word-span F1 over the first lines of a training part: a broken lexicon, unigram or pair table falls
// far below the score the data reaches (about 0.97).
TEST_F(SegDataSentences, TrainingTextScoresHigh) {
  const std::string strCorpus = lumarik_test::SharedCorpus();
  if (strCorpus.empty()) GTEST_SKIP() << "../shared/corpus absent";
  std::ifstream in(strCorpus + "/pd1998_janfeb/pd1998_janfeb_part1.txt");
  ASSERT_TRUE(in);
  CVorda v;
  std::string l;
  long nGold = 0, nPred = 0, nRight = 0;
  for (int nLine = 0; nLine < 300 && std::getline(in, l); ++nLine) {
    std::set<std::pair<size_t, size_t>> gold;
    std::string raw;
    size_t i = 0;
    while (i < l.size()) {
      while (i < l.size() && l[i] == ' ') ++i;
      size_t j = l.find(' ', i);
      if (j == std::string::npos) j = l.size();
      std::string w = l.substr(i, j - i);
      i = j;
      if (!w.empty() && w[0] == '[') w.erase(0, 1);
      const size_t k = w.find(']');
      if (k != std::string::npos) w.erase(k);
      if (w.empty()) continue;
      gold.insert({raw.size(), raw.size() + w.size()});
      raw += w;
    }
    size_t nAt = 0;
    for (const auto& w : Words(v, raw)) {
      const size_t nStart = raw.find(w.first, nAt);
      ASSERT_NE(std::string::npos, nStart);
      nAt = nStart + w.first.size();
      ++nPred;
      nRight += gold.count({nStart, nAt});
    }
    nGold += (long)gold.size();
  }
  ASSERT_GT(nGold, 10000);
  const double dP = double(nRight) / nPred, dR = double(nRight) / nGold;
  EXPECT_GT(2 * dP * dR / (dP + dR), 0.95) << "P " << dP << " R " << dR;
}

}  // namespace
