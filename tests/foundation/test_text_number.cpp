// Number and language tests.
#include <gtest/gtest.h>

#include "foundation/TextUtil.h"
#include "test_text_gbk.h"

using lumarik_test::Gbk;

namespace {

// Each test is a table of texts with the wanted verdict, run through one yes-or-no classifier for
// numbers, years, Latin text or clause ends. Most inputs are GBK, where a Chinese character takes
// two bytes, so length limits count bytes and not characters.
struct Case {
  std::string strText;
  bool bWant;
};

TEST(TextNumber, IsNumberExpression) {
  const Case cases[] = {
      {"123", true},           {"+1.5%", true},         {"-", true},  // a sign alone
      {Gbk("第3"), true},      {Gbk("±．5"), true},    {Gbk("—3"), true},
      {"1.5" + Gbk("万"), true}, {"3" + Gbk("百万亿"), true}, {"3" + Gbk("％"), true},
      {"7" + Gbk("‰"), true},  {"1/2", true},          {Gbk("１２"), false},  // full-width digits are not
      {"12a", false},          {"1.2.3", false},       {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsNumberExpression(c.strText.c_str()), c.bWant) << c.strText;
  // Only the first 2 bytes are judged, so the letters after them do no harm.
  EXPECT_TRUE(IsNumberExpression("12ab", 2));
}

TEST(TextNumber, IsShortNumber) {
  // 一二三 is 6 bytes and passes, 一二三四 is 8 and fails. ASCII digits have a tighter limit: 123 is only
  // 3 bytes and still fails.
  const Case cases[] = {
      {Gbk("一二三"), true}, {Gbk("十"), true},     {Gbk("一二三四"), false},  // more than 6 bytes
      {"12", true},          {"123", false},        {Gbk("１２"), true},
      {Gbk("壹拾"), false},  {"1a", false},        {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsShortNumber(c.strText.c_str()), c.bWant) << c.strText;
  EXPECT_TRUE(IsShortNumber("123", 2));
}

TEST(TextNumber, IsYearNumber) {
  // 二千零八 holds both 千 and 零 and passes, while 二千一十 holds 千 alone and fails, yet 千 by itself
  // passes. With two plain digits the first one decides: 98 passes and 45 does not.
  const Case cases[] = {
      {"1998", true},          {"98", true},           {Gbk("一九九八"), true}, {"45", false},
      {Gbk("〇八"), true},     {Gbk("二千零八"), true}, {Gbk("二千一十"), false},  // one of 千仟零〇○ only
      {Gbk("千"), true},       {Gbk("五"), false},     {"123456", true},         {"12345", false},
      {"3", false},            {Gbk("二〇二四"), true}, {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsYearNumber(c.strText.c_str()), c.bWant) << c.strText;
  EXPECT_TRUE(IsYearNumber("1998abc", 4));
}

TEST(TextNumber, IsMostlyLatin) {
  // Digits do not count as Latin, so a row of numbers fails. One Chinese character is enough to
  // fail Hello, but a closing quote after eight letters is not.
  const Case cases[] = {
      {"Hello world", true},     {"Smith", true},           {"12345 678", false},
      {Gbk("中文abc"), false},   {"Hello" + Gbk("中"), false}, {"abcdefgh" + Gbk("”"), true},  // lead A1 allowed
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsMostlyLatin(c.strText.c_str()), c.bWant) << c.strText;
}

TEST(TextNumber, EndsWithClausePunct) {
  // These texts stay UTF-8 and do not go through Gbk. An ASCII semicolon passes alone, while 。
  // needs something before it.
  const Case cases[] = {
      {"end.", true}, {"x)", true},    {";", true},      {"a:", true},   {"中文。", true}, {"a；", true},
      {"好！", true}, {"（）", true},  {"。", false},    {"abc", false}, {"中文", false},  {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(EndsWithClausePunct(c.strText), c.bWant) << c.strText;
}

}  // namespace
