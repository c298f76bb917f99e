// Segmentation with the built Data folder of cases that once went wrong, each with the segmentation
// that the People's Daily training parts (1 to 4) give it: full-width years, the ellipsis, ratios and
// dotted numbers, decades, lone digits, and the tags of 是 and 有.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "CVorda.h"
#include "Segment/Engine.h"
#include "segdata_words.h"
#include "test_support.h"

namespace {

using namespace segdata_test;

// Runs sentences through the real built dictionaries and compares the cut words, or the tag of one
// word, with expected values. The engine is started once for the suite and shared by both tests,
// which only read from it. Each test makes its own CVorda, and Words turns the results into (word,
// tag) pairs that the checks work on.
class SegCorpusCases : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(1, EngineInit(lumarik_test::DataRoot().c_str(), 1)); }
  static void TearDownTestSuite() { EngineExit(); }
  // Returns the tag of the first piece equal to the word. The text "(absent)" tells a word that
  // was cut differently from one that got the wrong tag.
  static std::string TagOf(const Pieces& v, const std::string& w) {
    for (const auto& p : v)
      if (p.first == w) return p.second;
    return "(absent)";
  }
};

TEST_F(SegCorpusCases, SegmentLikeTheTrainingParts) {
  const struct {
    const char* pszWhat;
    const char* pszText;
    const char* pszWords;
  } kCases[] = {
      {"full-width year", "与１９９６年同期相比", "与 １９９６年 同期 相比"},
      {"full-width year at the end", "一踏进１９９８年", "一 踏 进 １９９８年"},
      {"two-digit full-width year", "９８年", "９８年"},
      {"ellipsis", "“……他矮而胖", "“ …… 他 矮 而 胖"},
      {"ellipsis before a word", "“……市场经济", "“ …… 市场经济"},
      {"ratio", "上海女排３∶０两胜福建女排", "上海 女排 ３∶０ 两 胜 福建 女排"},
      {"ratio of scores", "上海东方胜辽宁沈飞客车８５∶６６。", "上海 东方 胜 辽宁 沈飞 客车 ８５∶６６ 。"},
      {"dotted number with multiplier", "下岗职工尚未安置人数控制在５·５万人以内。",
       "下岗 职工 尚未 安置 人数 控制 在 ５·５万 人 以内 。"},
      {"dotted decimal", "一度升至１３０·３０日元兑１美元的水平。", "一度 升 至 １３０·３０ 日元 兑 １ 美元 的 水平 。"},
      {"decade", "尽管自治区９０年代初成立了专门的管理机构", "尽管 自治区 ９０ 年代 初 成立 了 专门 的 管理 机构"},
      {"decade before a word", "７０年代末毕业于武汉测绘科技大学", "７０ 年代 末 毕业 于 武汉 测绘 科技 大学"},
      {"lone digit", "比年初提高３个百分点", "比 年初 提高 ３ 个 百分点"},
      {"lone digits", "短道速滑１人１次创１项世界纪录", "短道 速滑 １ 人 １ 次 创 １ 项 世界 纪录"},
  };
  // One object serves all texts; Words copies each result into strings before the next call.
  CVorda v;
  for (const auto& c : kCases) EXPECT_EQ(c.pszWords, Joined(Words(v, c.pszText))) << c.pszWhat << ": " << c.pszText;
}

TEST_F(SegCorpusCases, Tags) {
  // The word must be a whole piece: ３ is found only if it was cut apart from 个.
  const struct {
    const char* pszText;
    const char* pszWord;
    const char* pszTag;
  } kCases[] = {
      {"与１９９６年同期相比", "１９９６年", "t"},
      {"“……他矮而胖", "……", "ws"},
      {"比年初提高３个百分点", "３", "m"},
      {"他是3个人。", "3", "m"},
      {"这是我们的责任。", "是", "vshi"},
      {"我们有信心。", "有", "vyou"},
  };
  CVorda v;
  for (const auto& c : kCases) {
    // Kept so that a failure can show the full segmentation beside the tag.
    const auto w = Words(v, c.pszText);
    EXPECT_EQ(c.pszTag, TagOf(w, c.pszWord)) << c.pszWord << " in " << Joined(w);
  }
}

}  // namespace
