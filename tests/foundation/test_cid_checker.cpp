// Identity numbers and date tests.
#include <gtest/gtest.h>

#include <ctime>

#include "foundation/CIDChecker.h"
#include "foundation/NumUtility.h"

namespace {

int ThisYear() {
  time_t now = time(nullptr);
  struct tm t {};
  localtime_r(&now, &t);
  return t.tm_year + 1900;
}

// A number with its correct check character appended.
std::string WithCheck(const std::string& s17) {
  CCIDChecker c;
  return s17 + c.CheckChar(s17);
}

TEST(CIDChecker, Check) {
  CCIDChecker c;
  std::string next = std::to_string(ThisYear() + 1);
  struct {
    std::string id;
    int result;
  } cases[] = {
      {"11010519491231002X", 1},
      {"11010519491231002x", -3},
      {"11010519491231012X", -3},
      {WithCheck("44030419800229123"), 1},   // leap day
      {WithCheck("44030419810229123"), -5},  // no leap year
      {WithCheck("44030419800230123"), -5},
      {WithCheck("44030419800431123"), -5},
      {WithCheck("44030419800430123"), 1},
      {WithCheck("44030419800131123"), 1},
      {WithCheck("44030419801301123"), -5},
      {WithCheck("99030419800101123"), -4},
      {WithCheck("440304" + next + "0101123"), -5},
      {"1101051949123100", -1},
      {"11010519491231A02X", -2},
      {"110105491231002", 1},  // 15 digits, upgraded with 19
      {"990105491231002", -4},
      {"110105491331002", -5},
      {"11010549123100A", -2},
  };
  for (const auto& k : cases) EXPECT_EQ(c.Check(k.id), k.result) << k.id;
}

TEST(CIDChecker, UpgradeParseProvince) {
  CCIDChecker c;
  std::string s18;
  c.Upgrade15To18("110105491231002", s18);
  EXPECT_EQ(s18, "11010519491231002X");
  std::string sShort;
  EXPECT_NO_THROW(c.Upgrade15To18("1101", sShort));  // a caller's mistake, not an exception
  IdNumberInfo info;
  c.ParseIdNumber(s18, info);
  EXPECT_EQ(info.region, 110105);
  EXPECT_EQ(info.birth.tm_year, 49);
  EXPECT_EQ(info.birth.tm_mon, 11);
  EXPECT_EQ(info.birth.tm_mday, 31);
  EXPECT_EQ(info.sex, 0);
  ASSERT_TRUE(c.GetProvince(info));
  EXPECT_EQ(NumGbkToUtf8(info.province), "北京");
  info.region = 650102;
  ASSERT_TRUE(c.GetProvince(info));
  EXPECT_EQ(NumGbkToUtf8(info.province), "新疆");
  info.region = 910000;
  EXPECT_TRUE(c.GetProvince(info));
  info.region = 100000;
  EXPECT_FALSE(c.GetProvince(info));
}

TEST(DateTests, BirthDateAndTime) {
  struct tm d {};
  d.tm_year = 100;
  d.tm_mon = 0;
  d.tm_mday = 31;
  EXPECT_TRUE(IsValidBirthDate(d, true));
  d.tm_mday = 0;
  EXPECT_FALSE(IsValidBirthDate(d, true));
  d.tm_mon = 1;
  d.tm_mday = 28;
  EXPECT_TRUE(IsValidBirthDate(d, true));
  d.tm_year = ThisYear() + 1 - 1900;
  EXPECT_FALSE(IsValidBirthDate(d, true));
  EXPECT_TRUE(IsValidBirthDate(d, false));
  d.tm_year = 2147483647;  // extreme fields of a caller's struct tm
  d.tm_mon = 2147483647;
  EXPECT_FALSE(IsValidBirthDate(d, false));
  d.tm_year = -2147483647 - 1;  // before 1900: the 150-year test does not apply
  d.tm_mon = 0;
  EXPECT_TRUE(IsValidBirthDate(d, false));
  EXPECT_TRUE(IsValidTime(time(nullptr), true));
  EXPECT_FALSE(IsValidTime(time(nullptr) + 2 * 366 * 86400, true));
}

TEST(DateTests, DateText) {
  struct {
    const char* text;
    bool ok;
  } cases[] = {
      {"5日", true},           {"2019年2月29日", false}, {"2020年2月29日", true}, {"2019年4月31日", false},
      {"2019年4月30日", true}, {"二〇一九年三月", true},  {"2019年13月", false},   {"二〇一九年二月三十日", false},
      {"三月十五日", true},    {"会议纪要", true},       {"2019年", true},
      // Absurd numbers read without signed overflow (the sanitizer build stops on one).
      {"-2147483648年1月", false}, {"2024年-2147483648月", false}, {"99999999999年2月29日", false},
      {"2147483647年1月", true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidDateText(c.text, true), c.ok) << c.text;
  EXPECT_FALSE(IsValidDateText(NumUtf8ToGbk("2019年2月29日"), false));
}

}  // namespace
