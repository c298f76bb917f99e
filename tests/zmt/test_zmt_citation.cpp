// Cited standard and document numbers parsed into comparable records.
#include <gtest/gtest.h>

#include "ZMT/Citation.h"

namespace {

struct ParseCase {
  const char* pszText;
  int year;
  int number;
  const char* pszPrefix;
  const char* pszNormalised;
};

TEST(Citation, ParsesTheWrittenVariants) {
  const ParseCase cases[] = {
      {"GB/T 50001-2017", 2017, 50001, "GB", "GB50001-2017"},
      {"gb 50001—2017", 2017, 50001, "GB", "GB50001—2017"},
      {"JGJ 130－2011", 2011, 130, "JGJ", "JGJ130－2011"},
      {"国发〔2016〕12号", 2016, 12, "国发", "国发〔2016〕12号"},
      {"教技【2019】3号", 2019, 3, "教技", "教技【2019】3号"},
      {"2016", 2016, 0, "", "2016"},
      {"GB-", 0, 0, "GB", "GB-"},
      // Digits beyond any year saturate instead of overflowing.
      {"GB 1-99999999999999999999", 2147483647, 1, "GB", "GB1-99999999999999999999"},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.pszText);
    CitationRef ref;
    ParseCitation(c.pszText, ref);
    EXPECT_EQ(ref.year, c.year);
    EXPECT_EQ(ref.number, c.number);
    EXPECT_EQ(ref.prefix, c.pszPrefix);
    EXPECT_EQ(ref.normalised, c.pszNormalised);
  }
}

TEST(Citation, SameCitationByNumberYearAndPrefix) {
  auto parse = [](const char* psz) {
    CitationRef r;
    ParseCitation(psz, r);
    return r;
  };
  EXPECT_TRUE(SameCitation(parse("GB/T 50001-2017"), parse("gb 50001—2017")));
  EXPECT_FALSE(SameCitation(parse("GB 50001-2017"), parse("GB 50001-2010")));
  EXPECT_FALSE(SameCitation(parse("GB 50016-2014"), parse("JGJ 50016-2014")));
  // A related prefix (the related-word dictionary) names the same issuer.
  auto related = [](const std::string& a, const std::string& b) { return a == "GB" && b == "JGJ"; };
  EXPECT_TRUE(SameCitation(parse("GB 50016-2014"), parse("JGJ 50016-2014"), related));
  EXPECT_FALSE(SameCitation(parse("JGJ 50016-2014"), parse("GB 50016-2014"), related));
  // A bare year matches every record of that year.
  EXPECT_TRUE(SameCitation(parse("国发〔2016〕12号"), parse("2016")));
  EXPECT_FALSE(SameCitation(parse("国发〔2016〕12号"), parse("2017")));
}

TEST(Citation, TitleBetweenBookTitleMarks) {
  const std::pair<const char*, const char*> cases[] = {
      {"《建筑设计防火规范》（GB 50016-2014）", "建筑设计防火规范"},
      {"见《规范", "规范"},
      {"规范》第3条", "规范"},
      {"没有书名号", "没有书名号"},
      // A closing mark before the opening one is not the end of the title.
      {"》前《标题》后", "标题"},
      {"》前《标题", "标题"},
  };
  for (const auto& c : cases) {
    std::string s = c.first;
    ParseTitleCitation(s);
    EXPECT_EQ(s, c.second) << c.first;
  }
}

}  // namespace
