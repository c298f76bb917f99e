// Numbering, table-of-contents and placement findings of the format checker on small models.
#include <gtest/gtest.h>

#include "Checker/CheckResults.h"
#include "Checker/DocFormatChecker.h"
#include "Docx/DocxParser.h"
#include "foundation/LastError.h"
#include "format_fixture.h"
#include "test_support.h"

using format_test::Build;
using format_test::Codes;
using format_test::Line;
using format_test::WithCode;

namespace {

class FormatNumbering : public ::testing::Test {
 protected:
  void SetUp() override { checker.reset(new CDocFormatChecker(lumarik_test::MakeTempDir("fmtnum"))); }
  int Run(const std::vector<Line>& lines, int nType) {
    Build(doc, lines);
    doc.m_nDocType = nType;
    results.Clear();
    return checker->Check(&doc, &results, nType);
  }
  std::unique_ptr<CDocFormatChecker> checker;
  CDocxParser doc;
  CCheckResults results;
};

TEST_F(FormatNumbering, TableOfContentsMatchAndOneLineShort) {
  const std::vector<Line> full = {
      {"目录", 0}, {"1 绪论\t1", 13}, {"2 方法\t5", 13}, {"1 绪论", 1}, {"正文", 0}, {"2 方法", 1}};
  Run(full, 1);
  EXPECT_TRUE(WithCode(results, "1.6").empty()) << Codes(results);

  std::vector<Line> shorter = full;
  shorter.erase(shorter.begin() + 2);
  Run(shorter, 1);
  auto v = WithCode(results, "1.6");
  ASSERT_EQ(v.size(), 1u) << Codes(results);
  EXPECT_EQ(v[0].paraId, 100u);  // the paragraph before the first contents line
  EXPECT_EQ(v[0].NewStr, "Original Content is outdate, need update manually after download.");
  EXPECT_EQ(v[0].revisetype, REVISE_MESSAGE);

  // Other report types do not test the contents.
  Run(shorter, 6);
  EXPECT_TRUE(WithCode(results, "1.6").empty());
}

TEST_F(FormatNumbering, HeadingsWithoutContentsNeedThem) {
  const std::vector<Line> noToc = {{"1 绪论", 1}, {"正文", 0}, {"2 方法", 1}};
  const std::vector<Line> plain = {{"正文", 0}, {"更多正文", 0}};
  struct Case {
    const std::vector<Line>* lines;
    int type;
    bool finding;
  } cases[] = {{&noToc, 1, true}, {&noToc, 2, true}, {&noToc, 7, true}, {&noToc, 6, false}, {&plain, 1, false}};
  for (const Case& c : cases) {
    Run(*c.lines, c.type);
    auto v = WithCode(results, "1.6");
    ASSERT_EQ(v.size(), c.finding ? 1u : 0u) << "type " << c.type << ": " << Codes(results);
    if (c.finding) {
      EXPECT_EQ(v[0].paraId, 0u);
      EXPECT_EQ(v[0].field, FIELD_CONTENT);
    }
  }
}

TEST_F(FormatNumbering, ChapterGapLevelAndLength) {
  std::string longText;
  for (int i = 0; i < 22; ++i) longText += "研究";  // 132 bytes, no numbering
  Run({{"1 绪论", 1}, {"2 方法", 1}, {"2.1 方法概述", 1}, {longText, 1}, {"4 结论", 1}}, 1);
  auto gap = WithCode(results, "1.3.5");
  ASSERT_EQ(gap.size(), 1u) << Codes(results);
  EXPECT_EQ(gap[0].paraId, 500u);
  EXPECT_EQ(gap[0].OrgStr, "4");
  EXPECT_EQ(gap[0].NewStr, "3");
  EXPECT_EQ(gap[0].text, "4 结论");
  EXPECT_EQ(doc.m_vecChapterNo, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(doc.m_vecChapterStart, (std::vector<uint32_t>{100, 200, 500}));

  auto level = WithCode(results, "1.3.7");
  ASSERT_EQ(level.size(), 1u);
  EXPECT_EQ(level[0].paraId, 300u);
  EXPECT_EQ(level[0].OrgStr, "1");
  EXPECT_EQ(level[0].NewStr, "2");
  EXPECT_EQ(doc.m_vecParagraph[2].level, 2);

  auto tooLong = WithCode(results, "1.3.9");
  ASSERT_EQ(tooLong.size(), 1u);
  EXPECT_EQ(tooLong[0].revisetype, REVISE_DELETE);
  EXPECT_EQ(doc.m_vecParagraph[3].level, 1000);
}

TEST_F(FormatNumbering, SubHeadingsAndLoneSubHeading) {
  Run({{"3 实验", 1}, {"3.1 数据", 2}, {"3.2 方法", 2}, {"3.2.1 唯一", 3}, {"3.4 结果", 2}}, 1);
  // Chapter 3 is expected to be 1: the chapter record is not this test's matter.
  auto sub = WithCode(results, "1.3.5");
  bool bFound = false;
  for (const CheckRecord& r : sub)
    if (r.paraId == 500) {
      bFound = true;
      EXPECT_EQ(r.OrgStr, "3.4");
      EXPECT_EQ(r.NewStr, "3.3");
    }
  EXPECT_TRUE(bFound) << Codes(results);
  auto lone = WithCode(results, "1.3.11");
  ASSERT_EQ(lone.size(), 1u) << Codes(results);
  EXPECT_EQ(lone[0].paraId, 400u);
  EXPECT_EQ(lone[0].revisetype, REVISE_DELETE);
  EXPECT_EQ(lone[0].OrgStr, "3.2.1");
  EXPECT_EQ(lone[0].NewStr, "");
}

TEST_F(FormatNumbering, SubHeadingsFollowTheirChapter) {
  Run({{"1 绪论", 1}, {"1.1 背景", 2}, {"1.3 意义", 2}, {"2 方法", 1}, {"2.1 模型", 2}, {"2.2 算法", 2}}, 1);
  auto v = WithCode(results, "1.3.5");
  ASSERT_EQ(v.size(), 1u) << Codes(results);
  EXPECT_EQ(v[0].paraId, 300u);
  EXPECT_EQ(v[0].NewStr, "1.2");
}

TEST_F(FormatNumbering, FigureCaptionsByChapter) {
  // Captions point at their own positions: the figure placeholder and its caption line.
  Run({{"1 实验", 1},
       {"", -200, 2},
       {"图1-1 结构", -201},
       {"", -200, 4},
       {"图1-3 流程", -201},
       {"2 讨论", 1},
       {"", -200, 7},
       {"图1-1 对比", -201}},
      3);
  auto v = WithCode(results, "1.3.1");
  ASSERT_EQ(v.size(), 2u) << Codes(results);
  EXPECT_EQ(v[0].paraId, 500u);
  EXPECT_EQ(v[0].OrgStr, "图1-3");
  EXPECT_EQ(v[0].NewStr, "图1-2");
  EXPECT_EQ(v[1].paraId, 800u);
  EXPECT_EQ(v[1].OrgStr, "图1-1");
  EXPECT_EQ(v[1].NewStr, "图2-1");
}

TEST_F(FormatNumbering, FormulaAndReferenceNumberingForTheses) {
  const std::vector<Line> lines = {{"1 模型", 1},
                                   {"E=mc2 (1-1)", -512},
                                   {"F=ma (1-3)", -512},
                                   {"参考文献", -509},
                                   {"[1] 张三. 论题[J]. 某刊, 2019, 12(3): 45-67.", -510},
                                   {"[2] 李四. 论题[J]. 某刊, 2018, 11(2): 1-9.", -510},
                                   {"[4] 王五. 论题[J]. 某刊, 2017, 10(1): 3-8.", -510}};
  Run(lines, 6);
  auto f = WithCode(results, "1.3.14");
  ASSERT_EQ(f.size(), 1u) << Codes(results);
  EXPECT_EQ(f[0].paraId, 300u);
  EXPECT_EQ(f[0].OrgStr, "(1-3");
  EXPECT_EQ(f[0].NewStr, "(1-2");
  auto r = WithCode(results, "1.3.15");
  ASSERT_EQ(r.size(), 1u) << Codes(results);
  EXPECT_EQ(r[0].paraId, 700u);
  // Report types other than theses leave formulas and references alone.
  Run(lines, 1);
  EXPECT_TRUE(WithCode(results, "1.3.14").empty());
  EXPECT_TRUE(WithCode(results, "1.3.15").empty());
}

TEST_F(FormatNumbering, PlacementOfTablesAndFigures) {
  Run({{"目录", 0},
       {"1 绪论\t1", 13},
       {"", -100, -1},
       {"2 方法\t3", 13},
       {"1 绪论", 1},
       {"正文段落", 0},
       {"", -200, -1},
       {"图片段落", 0},
       {"表1 数据", -102},
       {"", -100, 8}},
      3);
  auto inToc = WithCode(results, "1.3.12");
  ASSERT_EQ(inToc.size(), 1u) << Codes(results);
  EXPECT_EQ(inToc[0].paraId, 200u);
  EXPECT_EQ(inToc[0].revisetype, REVISE_DELETE);
  EXPECT_EQ(inToc[0].OrgStr, "1 绪论\t1");
  auto noCaption = WithCode(results, "99.6");
  ASSERT_EQ(noCaption.size(), 1u) << Codes(results);
  EXPECT_EQ(noCaption[0].paraId, 600u);
  EXPECT_EQ(noCaption[0].revisetype, REVISE_INSERT);
  EXPECT_EQ(noCaption[0].OrgStr, "正");
  EXPECT_TRUE(WithCode(results, "99.7").empty()) << Codes(results);
}

// A heading in the wrong style that stands where the outline expects its number is that heading:
// one level finding, no renumbering of the headings around it.
TEST_F(FormatNumbering, MisstyledHeadingsStandWhereTheOutlineExpectsThem) {
  struct C {
    const char* name;
    std::vector<Line> lines;
    uint32_t levelAt;  // paraId of the one 1.3.7 record, 0 none
    const char* org;
  } cases[] = {
      {"numbered 1.2, styled as level 3", {{"1 绪论", 1}, {"1.1 背景", 2}, {"1.2 方法", 3}, {"1.3 结果", 2}}, 300, "3"},
      {"numbered 1.1, typed as body text", {{"1 实验", 1}, {"1.1  供电系统", 0}, {"1.2 控制", 2}, {"1.3 测试", 2}}, 200, "0"},
      {"a numbered body line out of place", {{"1 实验", 1}, {"1.1 背景", 2}, {"1.5 倍增益", 0}, {"1.2 方法", 2}}, 0, ""},
  };
  for (const C& c : cases) {
    Run(c.lines, 1);
    EXPECT_TRUE(WithCode(results, "1.3.5").empty()) << c.name << ": " << Codes(results);
    EXPECT_TRUE(WithCode(results, "1.3.11").empty()) << c.name << ": " << Codes(results);
    auto lv = WithCode(results, "1.3.7");
    if (c.levelAt == 0) {
      EXPECT_TRUE(lv.empty()) << c.name << ": " << Codes(results);
      continue;
    }
    ASSERT_EQ(lv.size(), 1u) << c.name << ": " << Codes(results);
    EXPECT_EQ(lv[0].paraId, c.levelAt) << c.name;
    EXPECT_EQ(lv[0].OrgStr, c.org) << c.name;
    EXPECT_EQ(lv[0].NewStr, "2") << c.name;
  }
}

// Captions without a number have nothing to renumber and do not stop the check of those after
// them; "图1.1." closes its number with a dot; a caption shared by two pictures counts once.
TEST_F(FormatNumbering, CaptionsUnnumberedSharedOrClosedByADot) {
  Run({{"1 实验", 1},
       {"", -200, 3},
       {"", -200, 3},
       {"图1.1. 两幅图", -201},
       {"", -200, 5},
       {"软件功能图", -201},
       {"", -200, 7},
       {"图1.3. 流程", -201}},
      3);
  auto v = WithCode(results, "1.3.1");
  ASSERT_EQ(v.size(), 1u) << Codes(results);
  EXPECT_EQ(v[0].paraId, 800u);
  EXPECT_EQ(v[0].NewStr, "图1.2");
}

// Pictures that want no caption: the cover's, one in a sentence, a formula picture, a picture of a
// table with its table caption, one after a text box that holds its caption; a one-row table lays
// out a formula, and a form is filled in. A lone picture and a data table without caption are
// reported.
TEST_F(FormatNumbering, PicturesAndTablesThatNeedNoCaption) {
  Build(doc, {{"", -200, -1},                    // 0 cover logo, image in 1
              {"某大学", 0},
              {"1 绪论", 1},
              {"", -200, -1},                    // 3 image in 4
              {"向量(Figure 1)构成的有序数组", 0},
              {"", -200, -1},                    // 5 image in 6
              {"（1.2）", 0},
              {"", -200, -1},                    // 7 image in 8
              {"正文", 0},
              {"", -200, -1},                    // 9 image in 10
              {"", 0},
              {"表2 数据", 0},
              {"接着的正文", 0},
              {"", -100, -1},                    // 13 one row
              {"", -100, -1},                    // 14 two rows
              {"", -200, 16},                    // 15 text box with its caption
              {"图3 示意", -201},
              {"", -200, -1},                    // 17 the picture of that text box
              {"", -100, -1}});                  // 18 a form to fill in
  doc.m_vecTable[0].rows.resize(1);
  doc.m_vecTable[1].rows.resize(2);
  ParaInfo label, blank;
  label.text = "学生姓名：";
  doc.m_vecTable[2].rows = {{{label}, {blank}}, {{blank}, {blank}}};
  doc.m_vecFigure[5].figureID.clear();
  doc.m_nDocType = 3;
  results.Clear();
  checker->Check(&doc, &results, 3);
  auto fig = WithCode(results, "99.6");
  ASSERT_EQ(fig.size(), 1u) << Codes(results);
  EXPECT_EQ(fig[0].paraId, 700u);  // recorded on the entry before the picture
  auto tab = WithCode(results, "99.7");
  ASSERT_EQ(tab.size(), 1u) << Codes(results);
}

TEST_F(FormatNumbering, ResultsByReportTypeAndTemplate) {
  const std::vector<Line> lines = {{"1 绪论", 1}, {"3 结论", 1}};
  EXPECT_EQ(Run(lines, 3), 2);
  EXPECT_EQ(WithCode(results, "1.3.5").size(), 1u);
  EXPECT_EQ(Run(lines, 1), -2);
  EXPECT_NE(GetLastErrorCopy().find("Cannot find right template with organization="), std::string::npos);
  EXPECT_EQ(WithCode(results, "1.3.5").size(), 1u);
}

}  // namespace
