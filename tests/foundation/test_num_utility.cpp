// Numbering analysis, sequence checks and numeral converters.
#include <gtest/gtest.h>

#include "foundation/NumUtility.h"

namespace {

std::string G(const std::string& s) { return NumUtf8ToGbk(s); }
std::string U(const std::string& s) { return NumGbkToUtf8(s); }

struct ParseCase {
  const char* text;
  int type;  // section type passed in
  int style;
  const char* prefix;
  int sectionType;
  const char* chapter;
  const char* sep;
  int number;
  int level;
  const char* post;
};

TEST(NumParse, Table) {
  const ParseCase cases[] = {
      {"图3-2 结构", -1, 0, "图", 1, "3", "-", 2, 1, ""},
      {"3.2.1 方法", -1, 0, "", 0, "3.2", ".", 1, 3, ""},
      {"3 方法", -1, 0, "", 0, "", "", 3, 1, ""},
      {"三、概述", -1, 2, "", 0, "", "", 3, 1, "、"},
      {"(2)", -1, 0, "(", 0, "", "", 2, -1, ")"},
      {"（2）结果", -1, 0, "（", 0, "", "", 2, -1, "）"},
      {"(2)", 3, 0, "(", 3, "", "", 2, 0, ")"},
      {"第十二章 结论", -1, 2, "第", 0, "", "", 12, 1, "章"},
      {"表2.1 数据", -1, 0, "表", 2, "2", ".", 1, 1, ""},
      {"  Table 1 Results", -1, 0, "Table ", 2, "", "", 1, 0, ""},
      {"Figure 3 Setup", -1, 0, "Figure ", 1, "", "", 3, 0, ""},
      {"Fig. 4-2 Curve", -1, 0, "Fig. ", 1, "4", "-", 2, 1, ""},
      {"IV. Results", -1, 6, "", 0, "", "", 4, 1, "."},
      {"1. Introduction", -1, 0, "", 0, "", "", 1, 1, "."},
      {"①测量", -1, 10, "", 0, "", "", 1, 1, ""},
      {"⑶ 方法", -1, 9, "", 0, "", "", 3, 1, ""},
      {"㈡", -1, 11, "", 0, "", "", 2, 1, ""},
      {"Ｂ．结论", -1, 12, "", 0, "", "", 2, 1, ""},
      {"１２　概要", -1, 1, "", 0, "", "", 12, 1, ""},
      {"丙、其他", -1, NUM_STYLE_STEM, "", 0, "", "", 3, 1, "、"},
      {"3－2 方法", -1, 0, "", 0, "3", "－", 2, 2, ""},
      // Numbers beyond the 32-bit field keep the largest value instead of wrapping.
      {"12345678901 号码", -1, 0, "", 0, "", "", INT32_MAX, 1, ""},
      {"九九九九九九九九九九年", -1, 2, "", 0, "", "", INT32_MAX, 1, ""},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    CNumUtility util(true);
    NumberingItem item;
    EXPECT_EQ(util.ParseNumbering(c.text, item, c.type), c.style);
    EXPECT_EQ(item.format.num_format, c.style);
    EXPECT_EQ(U(item.format.prefix), c.prefix);
    EXPECT_EQ(item.format.section_type, c.sectionType);
    EXPECT_EQ(U(item.chapter), c.chapter);
    EXPECT_EQ(U(item.format.section_sep), c.sep);
    EXPECT_EQ(item.number, c.number);
    EXPECT_EQ(item.format.level, c.level);
    EXPECT_EQ(U(item.format.post), c.post);
  }
}

TEST(NumParse, NoNumberingAndSample) {
  CNumUtility util(true);
  NumberingItem item;
  EXPECT_EQ(util.ParseNumbering("摘要内容如下", item), -1);
  EXPECT_EQ(item.format.num_format, -1);
  EXPECT_EQ(util.ParseNumbering("", item), -1);
  EXPECT_EQ(util.ParseNumbering("　 图3 标题\t ", item), 0);
  EXPECT_EQ(item.format.sample, "图3 标题");
  // The first parsed item's style and prefix are remembered.
  EXPECT_EQ(util.m_nStyle, 0);
  EXPECT_EQ(U(util.m_sPrefix), "图");
  // GBK mode works on GBK texts as they are.
  CNumUtility gbk(false);
  EXPECT_EQ(gbk.ParseNumbering(G("表5 数据"), item), 0);
  EXPECT_EQ(item.format.section_type, 2);
  EXPECT_EQ(item.format.sample, G("表5 数据"));
}

TEST(NumParse, ChapterFormatAndSameStyle) {
  CNumUtility util(true);
  NumberingItem a, b, c;
  util.ParseNumbering("2.1 背景", a);
  util.ParseNumbering("3.4 方法", b);
  util.ParseNumbering("(1) 方法", c);
  EXPECT_EQ(a.format.chapter_format, 0);
  EXPECT_TRUE(NumberingItem::SameStyle(a, b));
  EXPECT_FALSE(CNumUtility::SameStyle(a, c));
}

std::vector<NumberingItem> RunSequence(const std::vector<const char*>& texts, int kind, int start,
                                       const std::string& chapter = std::string()) {
  CNumUtility util(true);
  NumberingItem item;
  int id = 1;
  for (const char* t : texts) {
    util.ParseNumbering(t, item, -1);
    util.AddItem(item, id++);
  }
  EXPECT_EQ(util.CheckSequence(kind, start, G(chapter)), 1);
  return util.m_vecItems;
}

TEST(NumSequence, Cases) {
  auto v = RunSequence({"图1 甲", "图2 乙", "图4 丙"}, NUM_KIND_FIGURE, 0);
  EXPECT_EQ(v[0].finding, NUM_FINDING_NONE);
  EXPECT_EQ(v[1].finding, NUM_FINDING_NONE);
  EXPECT_EQ(v[2].finding, NUM_FINDING_STYLE);
  EXPECT_EQ(v[2].expected, 3);
  EXPECT_EQ(U(v[2].corrected), "图3");
  EXPECT_EQ(v[2].para_id, 3);

  v = RunSequence({"图1 甲", "图1 乙", "图2 丙"}, NUM_KIND_FIGURE, 0);
  for (const auto& it : v) EXPECT_EQ(it.finding, NUM_FINDING_NONE) << U(it.format.sample);

  v = RunSequence({"1 引言", "结论", "3 方法"}, 1, 0);
  EXPECT_EQ(v[1].finding, NUM_FINDING_MISSING);
  EXPECT_EQ(v[1].expected, -138);
  EXPECT_EQ(U(v[1].corrected), "2");

  // A trailing unnumbered heading ends the walk without a finding.
  v = RunSequence({"1 引言", "2 方法", "致谢"}, 1, 0);
  EXPECT_EQ(v[2].finding, NUM_FINDING_NONE);

  // The first number above the start; the items after it follow it, so they are not renumbered,
  // unless they follow the expected number instead.
  v = RunSequence({"2 引言", "3 方法"}, 1, 1);
  EXPECT_EQ(v[0].finding, NUM_FINDING_STYLE);
  EXPECT_EQ(v[0].expected, 1);
  EXPECT_EQ(U(v[0].corrected), "1");
  EXPECT_EQ(v[1].finding, NUM_FINDING_NONE);
  v = RunSequence({"2 引言", "2 方法"}, 1, 1);
  EXPECT_EQ(v[0].expected, 1);
  EXPECT_EQ(v[1].finding, NUM_FINDING_NONE);

  // One number left out, one number repeated: one finding each, none on the items after it.
  struct Gap {
    std::vector<const char*> texts;
    int32_t kind;
    size_t at;
    const char* corrected;
  } gaps[] = {{{"1 甲", "2 乙", "4 丙", "5 丁"}, 1, 2, "3"},
              {{"2.1 甲", "2.2 乙", "2.2 丙", "2.4 丁"}, 2, 2, "2.3"},
              {{"[1] 甲", "[2] 乙", "[4] 丙", "[5] 丁"}, NUM_KIND_REFERENCE, 2, "[3]"},
              {{"(2-1)", "(2-2)", "(2-2)", "(2-3)"}, NUM_KIND_FORMULA, 2, "(2-3)"}};
  for (const Gap& g : gaps) {
    v = RunSequence(g.texts, g.kind, 1);
    for (size_t k = 0; k < v.size(); ++k)
      EXPECT_EQ(v[k].finding, k == g.at ? NUM_FINDING_STYLE : NUM_FINDING_NONE) << U(v[k].format.sample);
    EXPECT_EQ(U(v[g.at].corrected), g.corrected);
  }

  // Wrong style in a Chinese sequence is corrected in the majority style.
  v = RunSequence({"一、概述", "二、方法", "3、结果", "四、结论"}, 1, 0);
  EXPECT_EQ(v[2].finding, NUM_FINDING_STYLE);
  EXPECT_EQ(U(v[2].corrected), "三、");
  EXPECT_EQ(v[3].finding, NUM_FINDING_NONE);

  // Chapter parts against a given chapter text and against the majority.
  v = RunSequence({"图3-1 甲", "图3-2 乙", "图4-3 丙"}, NUM_KIND_FIGURE, 0);
  EXPECT_EQ(v[2].finding, NUM_FINDING_STYLE);
  EXPECT_EQ(U(v[2].corrected), "图3-3");
  v = RunSequence({"图2-1 甲", "图2-2 乙"}, NUM_KIND_FIGURE, 0, "3");
  EXPECT_EQ(v[0].finding, NUM_FINDING_CHAPTER);
  EXPECT_EQ(U(v[0].corrected), "图3-1");

  // A new prefix starting at 1 starts a new sequence.
  v = RunSequence({"1 引言", "2 方法", "附录1 数据", "附录2 代码"}, 1, 0);
  for (const auto& it : v) EXPECT_EQ(it.finding, NUM_FINDING_NONE) << U(it.format.sample);

  // The largest number in a sequence has no successor to expect (no overflow; the sanitizer build
  // stops on one): a repeat is still a repeat.
  v = RunSequence({"图2147483647 甲", "图2147483647 乙", "图99999999999 丙"}, NUM_KIND_FIGURE, 0);
  for (const auto& it : v) EXPECT_EQ(it.finding, NUM_FINDING_NONE) << U(it.format.sample);
}

TEST(NumFormat, Styles) {
  CNumUtility util(true);
  struct C {
    int64_t value;
    int style;
    const char* text;
  } cases[] = {
      {12, 0, "12"},    {7, 1, "７"},     {0, 1, "０"},     {12, 1, ""},     {23, 2, "二十三"}, {23, 3, "贰拾叁"},
      {4, 6, "IV"},     {13, 7, "xiii"},  {14, 6, ""},      {3, 9, "⑶"},     {20, 9, "⒇"},     {10, 10, "⑩"},
      {11, 10, ""},     {2, 11, "㈡"},    {1, 12, "Ａ"},    {26, 13, "ｚ"},  {27, 13, ""},      {3, NUM_STYLE_STEM, ""},
  };
  for (const C& c : cases) {
    EXPECT_EQ(U(util.FormatNumber(c.value, c.style)), c.text) << c.value << " style " << c.style;
  }
}

TEST(NumFormat, BuildItemTextAndFormatLike) {
  CNumUtility util(true);
  NumberingItem item;
  util.ParseNumbering("图3-2 结构", item);
  EXPECT_EQ(U(util.BuildItemText(item)), "图3-2");
  EXPECT_EQ(U(util.BuildItemText(item, 5, G("表").c_str(), "", 2, nullptr)), "表-五");
  SectionFormat fmt;
  fmt.prefix = G("Figure ");
  fmt.section_sep = ".";
  fmt.num_format = 0;
  fmt.post = ":";
  fmt.section_type = 1;
  EXPECT_EQ(util.FormatLike(item, fmt), "Figure 3.2:");
  fmt.section_type = 0;
  EXPECT_EQ(util.FormatLike(item, fmt), "Figure 3.2");
}

TEST(Numerals, IntToChinese) {
  struct C {
    int64_t v;
    const char* plain;
  } cases[] = {{0, "零"},          {5, "五"},          {10, "十"},           {15, "十五"},
               {20, "二十"},       {105, "一百零五"},  {110, "一百一十"},    {1005, "一千零五"},
               {1050, "一千零五十"}, {10005, "一万零五"}, {150000, "十五万"}, {100000500, "一亿零五百"},
               {23000000, "二千三百万"}, {120000000, "一亿二千万"}};
  std::string s;
  for (const C& c : cases) EXPECT_EQ(U(IntToChineseNum(c.v, s)), c.plain) << c.v;
  EXPECT_EQ(U(IntToChineseNum(305, s, true)), "叁佰零伍");
}

TEST(Numerals, ChineseToInt) {
  struct C {
    const char* text;
    int64_t v;
  } cases[] = {{"二十", 20},      {"十二", 12},           {"一百零五", 105},     {"两千三百万", 23000000},
               {"五万三千", 53000}, {"一亿零五百", 100000500}, {"二〇一九", 2019},  {"一九九八", 1998},
               {"二○○八", 2008},  {"壹佰贰拾", 120},         {"二三", -1},         {"百五", -1},
               {"十a", -1},
               // Too many digits for a year (and for int64): the digit-after-digit rule.
               {"一二三四五六七八九一二三四五六七八九一二", -1}};
  for (const C& c : cases) EXPECT_EQ(ChineseNumToInt(c.text, true), c.v) << c.text;
  // Every value written and read back.
  std::string s;
  for (int64_t v : std::initializer_list<int64_t>{1, 9, 11, 99, 101, 999, 1001, 9999, 10001, 99999, 100100, 2147483647LL}) {
    EXPECT_EQ(ChineseNumToInt(IntToChineseNum(v, s), false), v) << v;
  }
}

TEST(Numerals, MoneyPercentDigits) {
  std::string r;
  EXPECT_EQ(ChineseMoneyToNumber("三百元五角", r, true), "300.50");
  EXPECT_EQ(ChineseMoneyToNumber("叁佰元零伍分", r, true), "300.05");
  EXPECT_EQ(ChineseMoneyToNumber("壹万贰仟元整", r, true), "12000");
  EXPECT_EQ(ChineseMoneyToNumber("五十圆三角二分", r, true), "50.32");

  EXPECT_FLOAT_EQ(ParseNumberText("  12.5%"), 0.125f);
  EXPECT_FLOAT_EQ(ParseNumberText("3.5 kg"), 3.5f);
  EXPECT_FLOAT_EQ(ParseNumberText("abc"), 0.f);

  struct C {
    const char* text;
    int v;
  } cases[] = {{"13912345678", 100}, {"2019-05", 52},       {"2019.5.1", 52},           {"(010)62751234", 100},
               {"62751234", 100},    {"12345678", -1},      {"0755-12345678", 100},     {"11010519491231002X", 101},
               {"11010519491231002Y", -1}, {"１３９１２３４５６７８", 100}, {"", -1}, {"123", -1}};
  for (const C& c : cases) EXPECT_EQ(ClassifyDigitString(c.text), c.v) << c.text;
  EXPECT_EQ(ClassifyDigitString("13912345678xyz", 11), 100);
}

}  // namespace
