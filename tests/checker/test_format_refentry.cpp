// Reference-list entries against the national bibliographic layout: one finding per entry.
#include <gtest/gtest.h>

#include "Checker/CheckResults.h"
#include "Docx/DocxParser.h"
#include "Checker/RefEntryCheck.h"

namespace {

TEST(RefEntry, Codes) {
  struct Case {
    const char* text;
    const char* code;  // null: passes
    int revise;
    std::string org, neu;
  } cases[] = {
      {"[1] 张三. 论题[J]. 某刊, 2019, 12(3): 45-67.", nullptr, 0, "", ""},
      {"[1] 张三. 论题[J]. 某刊, 2099, 12(3): 45-67.", "14.4", REVISE_UPDATE, "2099", " public year is invalid "},
      {"[1] 张三. 论题[J]. 某刊, ２０１９, 12(3): 45-67.", "14.9", REVISE_UPDATE,
       "[1] 张三. 论题[J]. 某刊, ２０１９, 12(3): 45-67.", "[1] 张三. 论题[J]. 某刊, 2019, 12(3): 45-67."},
      // Chinese punctuation in a Chinese entry is its written form; in an English entry it is not
      {"[1]曹凌．中国佛教疑伪经综录［M］．上海：上海古籍出版社，2011：19.", nullptr, 0, "", ""},
      {"[4] Tagg R C， Push M. Enzyme[J]. Nature, 1999, 4(2): 1-9.", "14.9", REVISE_UPDATE,
       "[4] Tagg R C， Push M. Enzyme[J]. Nature, 1999, 4(2): 1-9.", "[4] Tagg R C, Push M. Enzyme[J]. Nature, 1999, 4(2): 1-9."},
      {"[1] 张三. 论题. 某刊, 2019, 12(3): 45-67.", "14.1", REVISE_UPDATE, "", " lack of referece document type "},
      {"[1] 张三. 论题[Q]. 某刊, 2019.", "14.1", REVISE_UPDATE, "", " lack of referece document type "},
      {"[2] Smith J. Title[M]. New York: Press, 2018: 10-20.", nullptr, 0, "", ""},
      {"[2] Smith J. Title[M]. New York: Press, 2018: 20-10.", "14.6", REVISE_INSERT, "",
       " volume number, issue number or page number is lack in journal paper "},
      {"[3] 张三. 论题[J]. 某刊, 2019.", "14.3", REVISE_INSERT, "", " journal information is incomplete "},
      {"[3] 张三. 论题[J]", "14.2", REVISE_INSERT, "", " referece information is incomplete "},
      {"[3] 张三. 论题[J]. 某刊, 2019, 0(3): 45-67.", "14.5", REVISE_INSERT, "",
       " volumn number, issue number or page number is lack in journal paper "},
      {"[4] 李四. 标题[N]. 人民日报, 2019-05-12(3).", "14.8", REVISE_INSERT, "", " public year is invalid "},
      {"[5] 王五. 专利[P]. 中国: 2019-05-12.", nullptr, 0, "", ""},
      {"[5] 王五. 网页[EB/OL]. 某站: 2019.", nullptr, 0, "", ""},
      {"[6] 赵六. 学位论文[D]. 北京: 清华大学, 2015.", nullptr, 0, "", ""},
      {"[7] 钱七. 专著[M]. 北京: 科学出版社, 2010: 12-30.", nullptr, 0, "", ""},
  };
  for (const Case& c : cases) {
    CDocxParser doc;
    CCheckResults results;
    ParaInfo para;
    para.paraId = 0x42;
    para.text = c.text;
    para.level = LEVEL_REFERENCE_TEXT;
    const int n = CheckReferenceEntry(para, doc, results);
    if (c.code == nullptr) {
      EXPECT_EQ(n, 1) << c.text << " -> " << (results.m_vecCheck.empty() ? "" : results.m_vecCheck[0].errorno);
      EXPECT_TRUE(results.m_vecCheck.empty()) << c.text;
      continue;
    }
    EXPECT_EQ(n, -1) << c.text;
    ASSERT_EQ(results.m_vecCheck.size(), 1u) << c.text;
    const CheckRecord& r = results.m_vecCheck[0];
    EXPECT_EQ(r.errorno, c.code) << c.text;
    EXPECT_EQ(r.revisetype, c.revise) << c.text;
    EXPECT_EQ(r.OrgStr, c.org) << c.text;
    EXPECT_EQ(r.NewStr, c.neu) << c.text;
    EXPECT_EQ(r.paraId, 0x42u);
    EXPECT_EQ(r.offset, 0);
  }
}

TEST(RefEntry, BracketsOnlyOnCharacterBoundaries) {
  // 乗 is 0x81 0x5D in GBK (and 乕 0x81 0x5B): its trail byte is no bracket.
  CDocxParser doc;
  CCheckResults results;
  ParaInfo para;
  para.text = "[1] 张三. 论题[J]. 某刊, 2019, 12(3): 45-67. 乗";
  EXPECT_EQ(CheckReferenceEntry(para, doc, results), 1);
  para.text = "[1] 张三. 论题乕J. 某刊, 2019, 12(3): 45-67.";
  EXPECT_EQ(CheckReferenceEntry(para, doc, results), -1);
  ASSERT_EQ(results.m_vecCheck.size(), 1u);
  EXPECT_EQ(results.m_vecCheck[0].errorno, "14.1");
}

}  // namespace
