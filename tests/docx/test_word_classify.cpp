// Paragraph classification, plain-text headings and the joining of broken lines.
#include <gtest/gtest.h>

#include "Docx/DocxParser.h"

namespace {

ParaInfo Para(const std::string& text, int level = 0, int size = 0, const std::string& font = "", int space = 0,
              uint32_t id = 0) {
  ParaInfo p;
  p.text = text;
  p.level = level;
  p.fontSize = size;
  p.font = font;
  p.line_space = space;
  p.paraId = id;
  return p;
}

void Fill(CDocxParser& d, const std::vector<ParaInfo>& v) {
  uint32_t id = 1000;
  for (ParaInfo p : v) {
    if (p.paraId == 0) p.paraId = id;
    id += 10;
    d.m_vecParagraph.push_back(p);
  }
}

std::vector<int> Levels(const CDocxParser& d) {
  std::vector<int> v;
  for (const auto& p : d.m_vecParagraph) v.push_back(p.level);
  return v;
}

TEST(WordClassify, FormulaTest) {
  struct C {
    const char* text;
    int level;
    int expect;
  } cases[] = {{"E = mc2   (3)", 0, LEVEL_FORMULA_INDEX}, {"(12)", 0, LEVEL_FORMULA_INDEX},
               {"y=ax+b\t(2.1)", 0, LEVEL_FORMULA_INDEX}, {"see (a)", 0, 0},
               {"f(x)=(1)", 0, 0},                        {"(1)", 0, 0},
               {"x (1234567890)", 0, 0},                  {"E = mc2 (3)", 2, 2},
               {"结果如下 (3).", 0, 0}};
  CDocxParser d;
  for (const C& c : cases) {
    ParaInfo p = Para(c.text, c.level);
    d.TestFormula(p);
    EXPECT_EQ(p.level, c.expect) << c.text;
  }
}

TEST(WordClassify, FrontMatterHeadingsContents) {
  CDocxParser d;
  Fill(d, {Para("某大学学位论文", 0, 44, "黑体", 0), Para("作者：张三", 0, 28, "宋体", 360),
           Para("导师：李四", 0, 28, "宋体", 0), Para("二〇一九年", 0, 24, "楷体", 0), Para("另一样式", 0, 21, "仿宋", 0),
           Para("1 引言 . 1", 13), Para("2 方法 . 3", 13), Para("绪论", 2), Para("背景", 3), Para("正文一段", 0),
           Para("孤立目录行 . 5", 13), Para("E=mc2 (1)", LEVEL_FORMULA_INDEX), Para("方法", 2)});
  d.ClassifyParagraphs();
  EXPECT_EQ(Levels(d), (std::vector<int>{-1, -2, -2, -3, 0, 13, 13, 1, 2, 0, 0, LEVEL_FORMULA_INDEX, 1}));
  EXPECT_EQ(d.ContentStructs, (std::vector<int32_t>{5, 6}));
  EXPECT_EQ(d.DocStructs, (std::vector<int32_t>{7, 8, 12}));
  EXPECT_EQ(d.formular_index, (std::vector<int32_t>{11}));
  EXPECT_EQ(d.m_mapParaLocation.at(1000).paraIndex, 0);
}

TEST(WordClassify, DetectHeadingsType3) {
  CDocxParser d;
  d.m_nDocType = 3;
  Fill(d, {Para("1. Introduction"), Para("1. We measured."), Para("1.1 Background"), Para("普通正文没有编号"),
           Para("1.2 Scope"), Para("2. Methods"), Para("目录行 . 3", 13), Para("(Figure 0)", LEVEL_FIGURE),
           Para("附录1 数据"), Para("附录2 代码")});
  EXPECT_EQ(d.DetectHeadings(), 6);
  EXPECT_EQ(Levels(d), (std::vector<int>{1, 0, 2, 0, 2, 1, 13, LEVEL_FIGURE, LEVEL_APPENDIX_TITLE,
                                         LEVEL_APPENDIX_TITLE}));
  EXPECT_EQ(d.DocStructs, (std::vector<int32_t>{0, 2, 4, 5, 8, 9}));
}

TEST(WordClassify, DetectHeadingsType4) {
  CDocxParser d;
  d.m_nDocType = 4;
  Fill(d, {Para("2 不算数的编号"), Para("某某系统的设计与实现研究"), Para("第1章 绪论"), Para("1.1 背景"),
           Para("第2章 方法")});
  int n = d.DetectHeadings();
  // The first heading must be chapter 1; the title before it (12-120 bytes) becomes level 1.
  EXPECT_EQ(n, 4);
  EXPECT_EQ(d.m_vecParagraph[0].level, 0);
  EXPECT_EQ(d.m_vecParagraph[1].level, 1);
  EXPECT_EQ(d.m_vecParagraph[2].level, 2);
  EXPECT_EQ(d.m_vecParagraph[3].level, 3);
  EXPECT_EQ(d.m_vecParagraph[4].level, 2);

  CDocxParser e;
  e.m_nDocType = 4;
  Fill(e, {Para("一、概述"), Para("1 引言")});
  EXPECT_EQ(e.DetectHeadings(), 0);
}

TEST(WordClassify, FigureAndTableCaptions) {
  CDocxParser d;
  d.m_bCaptionDone = 1;
  auto addFigure = [&d]() {
    FigureInfo f;
    f.paraIndex = static_cast<int32_t>(d.m_vecParagraph.size());
    f.paraId = 5000;
    d.m_vecFigure.push_back(f);
    d.m_vecParagraph.push_back(Para("", LEVEL_FIGURE, 0, "", 0, static_cast<uint32_t>(d.m_vecFigure.size() - 1)));
    d.m_bCaptionDone = 0;
  };
  addFigure();
  addFigure();
  ParaInfo cap = Para("图1 两幅图", 0, 0, "", 0, 6000);
  d.m_vecParagraph.push_back(cap);
  d.TestFigureCaption(cap);
  ParaInfo second = Para("图2 不再尝试", 0, 0, "", 0, 6010);
  d.m_vecParagraph.push_back(second);
  d.TestFigureCaption(second);
  EXPECT_EQ(d.m_vecFigure[0].caption, 2);
  EXPECT_EQ(d.m_vecFigure[1].caption, 2);
  EXPECT_EQ(d.m_vecParagraph[2].level, LEVEL_FIGURE_CAPTION);
  EXPECT_EQ(d.m_vecParagraph[3].level, 0);
  // A heading naming a figure stays a heading.
  addFigure();
  ParaInfo head = Para("3.1.5 数据流向图", 3, 0, "", 0, 6020);
  d.m_vecParagraph.push_back(head);
  d.TestFigureCaption(head);
  EXPECT_EQ(d.m_vecFigure[2].caption, -1);
  EXPECT_EQ(d.m_vecParagraph.back().level, 3);

  // Table captions: the paragraph before, or English "Table" near its end; a heading 1 is none.
  struct C {
    const char* before;
    int level;
    bool caption;
  } cases[] = {{"表1 测试数据", 0, true}, {"Table 2 Results", 0, true}, {"数据见 Table3", 4, true}, {"表1 标题", 1, false},
               {"这是一个很长的段落其中提到了表格但不在开头也不在结尾处啊", 0, false},
               {"Tab. 1.1  Table name", 0, true}, {"\t\t\t表2 缩进的表题", 0, true}};
  for (const C& c : cases) {
    CDocxParser t;
    t.m_vecParagraph.push_back(Para(c.before, c.level));
    TableInfo table;
    table.rows.resize(1);
    EXPECT_EQ(t.FindTableCaption(table), c.caption ? 0 : -1) << c.before;
    EXPECT_EQ(t.m_vecParagraph[0].level, c.caption ? LEVEL_TABLE_CAPTION : c.level) << c.before;
  }
}

// The caption right after the running text that holds the picture, a caption set off by tabs, and
// a longer label before its number ("运行截图 1").
TEST(WordClassify, FigureCaptionAfterItsAnchoringText) {
  struct C {
    const char* anchor;  // the text of the picture's own paragraph
    const char* caption;
    bool linked;
  } cases[] = {{"通过比较，其聚类结果如下图所示。", "图表 5 三维特征的聚类结果", true},
               {"由于个别异常点影响聚类结果，故绘制箱式图，以便去除离群点。", "图表 4 箱式图", true},
               {"", "\t\t\t\t        图表 7 平均得分率", true},
               {"", "运行截图 1 使用终端调用库函数", true},
               {"", "这是一段很长的正文其中提到了截图但它不是图题", false}};
  for (const C& c : cases) {
    CDocxParser d;
    FigureInfo f;
    f.paraIndex = 0;
    f.paraId = 5000;
    d.m_vecFigure.push_back(f);
    d.m_vecParagraph.push_back(Para("", LEVEL_FIGURE, 0, "", 0, 0));
    d.m_bCaptionDone = 0;
    if (*c.anchor) {
      ParaInfo anchor = Para(c.anchor, 0, 0, "", 0, 5000);
      d.m_vecParagraph.push_back(anchor);
      d.TestFigureCaption(anchor);
    }
    ParaInfo cap = Para(c.caption, 0, 0, "", 0, 6000);
    d.m_vecParagraph.push_back(cap);
    d.TestFigureCaption(cap);
    EXPECT_EQ(d.m_vecFigure[0].caption, c.linked ? (int)d.m_vecParagraph.size() - 1 : -1) << c.caption;
  }
}

// A Word file typed without heading styles, of a report type other than 3 and 4: numbered lines
// that read as headings become headings; list items, sentences, captions, contents lines and words
// that merely begin with a numeral do not.
TEST(WordClassify, DetectHeadingsWithoutHeadingStyles) {
  CDocxParser d;
  d.m_nDocType = 6;
  Fill(d, {Para("封面标题", -1), Para("第一章 绪论", -2), Para("1.1 研究背景", -2), Para("1) 第一点", -2),
           Para("（1）调整阈值分割模块参数后，小车仍不能准确识别", -2), Para("2. 我们测量了结果。"),
           Para("1.2 研究方法"), Para("图1.1 系统结构"), Para("1.3 小结 ........ 5"), Para("一步一步地做"),
           Para("方法一"), Para("五、主要参考文献：（所列出的参考文献不得少于10篇，其中外文不少于2篇）"),
           Para("第二章 方法"), Para("1.硬件环境：")});
  d.DetectHeadings();
  EXPECT_EQ(Levels(d), (std::vector<int>{-1, 1, 2, 0, 0, 0, 2, 0, 0, 0, 0, 3, 1, 0}));
}

TEST(WordClassify, MergeBrokenParagraphs) {
  CDocxParser d;
  Fill(d, {Para("扫描件中被打断的"), Para("一句话在这里结束。"), Para("1 引言"), Para("下一行"), Para("", LEVEL_TABLE, 0, "", 0, 0),
           Para("表后文字被"), Para("打断")});
  TableInfo t;
  t.paraIndex = 4;
  t.rows = {{{Para("单元格文字被", LEVEL_TABLE_COL), Para("打断了。", LEVEL_TABLE_COL), Para("新句", LEVEL_TABLE_COL)}}};
  d.m_vecTable.push_back(t);
  d.MergeBrokenParagraphs();
  std::vector<std::string> texts;
  for (const auto& p : d.m_vecParagraph) texts.push_back(p.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"扫描件中被打断的一句话在这里结束。", "1 引言", "下一行", "", "表后文字被打断"}));
  EXPECT_EQ(d.m_vecTable[0].paraIndex, 3);
  ASSERT_EQ(d.m_vecTable[0].rows[0][0].size(), 2u);
  EXPECT_EQ(d.m_vecTable[0].rows[0][0][0].text, "单元格文字被打断了。");
}

}  // namespace
