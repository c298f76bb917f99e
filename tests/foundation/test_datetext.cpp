#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <regex>

#include "foundation/DateText.h"
#include "foundation/LastError.h"
#include "test_support.h"

using namespace lumarik_test;

namespace {

time_t Local(int y, int mo, int d, int h, int mi, int s) {
  struct tm t;
  memset(&t, 0, sizeof t);
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  t.tm_isdst = -1;
  return mktime(&t);
}

TEST(DateText, FormatDateChinese) {
  struct Case {
    time_t t;
    bool bChinese;
    const char* pszWant;
  };
  const Case cases[] = {
      {Local(2024, 3, 5, 0, 0, 0), true, "2024年3月5日"},
      {Local(2024, 3, 5, 14, 7, 15), true, "2024年3月5日 14:07:15"},
      {Local(2024, 3, 5, 0, 0, 1), true, "2024年3月5日 00:00:01"},
      {Local(2024, 12, 25, 9, 0, 0), true, "2024年12月25日 09:00:00"},
      {Local(2024, 3, 5, 14, 7, 15), false, "2024/03/05 14:07:15"},
      {Local(2024, 3, 5, 0, 0, 0), false, "2024/03/05 00:00:00"},
      {0, true, ""},
      {0, false, ""},
  };
  for (const Case& c : cases) {
    std::string str = "old";
    FormatDateChinese(c.t, str, c.bChinese);
    EXPECT_EQ(str, c.pszWant);
  }
  std::string str;
  FormatDateChinese(static_cast<time_t>(0x7FFFFFFFFFFFFFFFLL), str, true);
  EXPECT_EQ(str, "NULL");
}

TEST(DateText, FormatDateTimeAndNow) {
  const time_t t = Local(2024, 3, 5, 14, 7, 15);
  EXPECT_EQ(FormatDateTime(t, false), "2024-03-05 14:07:15");
  EXPECT_EQ(FormatDateTime(t, true), "2024-03-05T14:07");
  const std::string strShort = NowText(true);
  EXPECT_EQ(strShort.size(), 16u);
  EXPECT_TRUE(std::regex_match(strShort, std::regex(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2})"))) << strShort;
  EXPECT_TRUE(std::regex_match(NowText(false), std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})")));
  EXPECT_EQ(std::to_string(TodayAsInt()), TodayStamp());
}

TEST(DateText, ParseDateText) {
  struct Case {
    const char* pszText;
    time_t tWant;
  };
  const time_t tFull = Local(2024, 3, 5, 14, 7, 15);
  const Case cases[] = {
      {"2024-03-05 14:07:15", tFull},
      {"2024/03/05_14:07:15", tFull},
      {"2024/03/05 14:07:15", tFull},
      {"2024-3-5", Local(2024, 3, 5, 0, 0, 0)},
      {"2024-03-05 14", Local(2024, 3, 5, 14, 0, 0)},
      {"2024-03-05 14:07", Local(2024, 3, 5, 14, 7, 0)},
      {"2024年3月5日", Local(2024, 3, 5, 0, 0, 0)},
      {"2024年3月5日14时7分15秒", tFull},
      {"2024年3月", Local(2024, 3, 0, 0, 0, 0)},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseDateText(c.pszText), c.tWant) << c.pszText;
  EXPECT_EQ(ParseDateText(static_cast<const char*>(nullptr)), 0);
  // Absurd fields from a hostile document: a value, never a signed overflow (the sanitizer build
  // stops on one).
  for (const char* psz : {"-2147483648-01-01", "2024--2147483648-01", "2024-99999999999-01 99999999999:1:1",
                          "-2147483648年-2147483648月1日"})
    EXPECT_NE(ParseDateText(psz), 0) << psz;
}

TEST(DateText, UnreadableDatesAreLogged) {
  const std::string strDir = LogToTempDir("date");
  SetLastErrorText("untouched");
  for (const char* psz : {"2024-03", "2024/03", "hello"}) {
    EXPECT_EQ(ParseDateText(psz), -1) << psz;
    EXPECT_NE(ReadFile(strDir + "/" + TodayStamp() + ".err").find(std::string("\tstrDateStr[") + psz + "] err \n\n"),
              std::string::npos)
        << psz;
  }
  EXPECT_EQ(GetLastErrorCopy(), "untouched");
}

TEST(DateText, ParseChineseDateTimeFieldsInOrder) {
  EXPECT_EQ(ParseChineseDateTime("2024年3月5日 14时7分15秒"), Local(2024, 3, 5, 14, 7, 15));
  // A missing marker leaves its field 0 and the position where it was.
  EXPECT_EQ(ParseChineseDateTime("2024年3月5日7分"), Local(2024, 3, 5, 0, 7, 0));
}

}  // namespace
