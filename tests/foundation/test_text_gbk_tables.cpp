// The GBK constants are byte escapes; these cases pin them to the characters they stand for.
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/GbkTables.h"
#include "test_text_gbk.h"

using lumarik_test::Gbk;
namespace t = gbk_tables;

// Converts UTF-8 literals with Gbk and compares the bytes with the tables, so a wrong escape fails
// with its character in the message. Plain constants are compared whole. The half-width table is
// checked as two parallel arrays, where row n takes two bytes at 2 * n in one and a single byte at
// n in the other.
TEST(GbkTables, ConstantsStandForTheirCharacters) {
  struct Case {
    const char* pszTable;
    const char* pszUtf8;
  };
  const Case cases[] = {
      {t::kGbkFullWidthPunct, "。，；：？！％（）｛＋｝［］／＝"},
      {t::kGbkShou, "收"},
      {t::kGbkChao, "抄"},
      {t::kGbkMi, "密"},
      {t::kGbkShortNumberChars, "零一二三四五六七八九十壹贰叁肆伍陆柒捌玖０１２３４５６７８９"},
      {t::kGbkYearChars, "’零○〇０一二三四五六七八九壹贰叁肆伍陆柒捌玖"},
      {t::kGbkYearLeadDigits, "５６７８９"},
      {t::kGbkYearEightSet, "千仟零〇○"},
      {t::kGbkYearTwoSet, "千仟"},
      {t::kGbkNumSigns, "±第—＋"},
      {t::kGbkNumSeparators, "∶·．／"},
      {t::kGbkNumPercent, "％‰"},
      {t::kGbkNumMultipliers, "百千万亿佰仟兆"},
      {t::kGbkMailNameStops, "：。，"},
  };
  for (const Case& c : cases) EXPECT_EQ(std::string(c.pszTable), Gbk(c.pszUtf8)) << c.pszUtf8;
}

TEST(GbkTables, HalfWidthTablePairsAndSigns) {
  // Two bytes a row on one side and one on the other must give the same row count, or the rows
  // below pair the wrong characters.
  ASSERT_EQ(strlen(t::kGbkHalfWidthFrom), 2u * t::kHalfWidthCount);
  ASSERT_EQ(strlen(t::kHalfWidthTo), static_cast<size_t>(t::kHalfWidthCount));
  // Sample rows from the start, the middle and the end of the table.
  struct Case {
    int nRow;
    const char* pszUtf8;
    char cAscii;
  };
  const Case cases[] = {
      {0, "、", ','},  {1, "。", '.'},  {2, "—", '-'},  {6, "“", '"'},   {14, "（", '('},  {22, "：", ':'},
      {30, "＿", '_'}, {36, "–", '-'}, {37, "―", '-'}, {44, "﹗", '!'}, {61, "﹪", '%'}, {62, "﹫", '@'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszUtf8);
    // Row 22 starts at byte 44; the explicit length of 2 cuts one character out of a string with
    // no separators.
    EXPECT_EQ(std::string(t::kGbkHalfWidthFrom + 2 * c.nRow, 2), Gbk(c.pszUtf8));
    EXPECT_EQ(t::kHalfWidthTo[c.nRow], c.cAscii);
  }
  EXPECT_STREQ(t::kFullWidthPunctAscii, ".,;:?!%(){+}[]/=");
}
