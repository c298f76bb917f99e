// Template formats: the XML text both ways, the paragraph checks, required items, and building a
// template from a sample package.
#include <gtest/gtest.h>

#include "Checker/CheckResults.h"
#include "Checker/DocTemplateStoreFormat.h"
#include "Docx/DocxParser.h"
#include "foundation/FontSizeTable.h"
#include "foundation/LastError.h"
#include "format_fixture.h"
#include "template_fixture.h"
#include "test_support.h"

using format_test::WithCode;

namespace {

const char kTemplate[] =
    "<DocTemplate><DocFormat><format>\r\n<type>TITLE1</type>\r\n<font>\xe9\xbb\x91\xe4\xbd\x93:6;</font>\r\n"
    "<fontSize>28:1;32:5;</fontSize>\r\n<line_space>400:6;</line_space>"
    "\r\n<section_format>\r\n\t<prefix>\xe7\xac\xac</prefix>\r\n\t<section_sep></section_sep>"
    "\r\n\t<num_format>0</num_format>\r\n\t<post>\xe7\xab\xa0</post>\r\n\t<level>1</level>"
    "\r\n\t<section_type>1</section_type>\r\n\t<sample>\xe7\xac\xac" "1\xe7\xab\xa0 \xe7\xbb\xaa\xe8\xae\xba</sample>"
    "\r\n</section_format>\r\n</format>\n"
    "<format>\r\n<type>CONTENT1</type>\r\n<font></font>\r\n<fontSize></fontSize>\r\n<line_space>240:3;</line_space>"
    "</format>\n</DocFormat><Required>\r\n<item>\xe6\x91\x98 \xe8\xa6\x81</item>\r\n<item>Abstract</item>\r\n"
    "<item>\xe8\x87\xb4\xe8\xb0\xa2</item>\r\n</Required>\r\n";

ParaInfo Para(const std::string& text, int level, const std::string& font, int size, int line) {
  ParaInfo p;
  p.paraId = 0x10;
  p.text = text;
  p.level = level;
  p.font = font;
  p.fontSize = size;
  p.line_space = line;
  return p;
}

class TemplateChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    ParseTemplateXml(format, kTemplate, kTemplate + sizeof(kTemplate) - 1, TemplateLevelNames());
    const std::string strFonts = lumarik_test::DataRoot() + "/Data/Font/FontSize.dat";
    if (sizes.Load(strFonts) > 0) format.SetFontSizeTable(&sizes);
    else format.SetFontSizeTable(nullptr);
  }
  CTemplateFormat format;
  CFontSizeTable sizes;
  CCheckResults results;
};

TEST_F(TemplateChecks, ParsedFormatAndRoundTrip) {
  ASSERT_EQ(format.m_mapFormat.count(1), 1u);
  const FormatItem& t1 = format.m_mapFormat.at(1);
  EXPECT_EQ(t1.fontSize.at(32), 5);
  EXPECT_EQ(t1.section_format.num_format, 0);
  EXPECT_EQ(t1.section_format.post, "\xd5\xc2");  // 章 in GBK
  EXPECT_EQ(t1.section_format.chapter_format, -1);
  EXPECT_EQ(format.m_vecRequired, (std::vector<std::string>{"摘要", "Abstract", "致谢"}));
  std::string xml;
  BuildTemplateXml(format, xml, TemplateLevelCodes());
  std::string expected = kTemplate;
  expected.replace(expected.find("\xe6\x91\x98 "), 4, "\xe6\x91\x98");  // items are kept without blanks
  EXPECT_EQ(xml, expected);
}

TEST_F(TemplateChecks, ParagraphFindings) {
  const std::string size32 = sizes.NameOf(32).empty() ? "32" : sizes.NameOf(32);
  struct Case {
    const char* name;
    ParaInfo para;
    const char* code;  // null: no finding of the codes 1.1.x
    std::string org, neu;
  } cases[] = {
      {"size counted", Para("第1章 绪论", 1, "黑体", 32, 400), nullptr, "", ""},
      {"size not counted", Para("第1章 绪论", 1, "黑体", 30, 400), "1.1.2", sizes.NameOf(30), size32},
      {"spacing not counted", Para("第1章 绪论", 1, "黑体", 32, 360), "1.1.3", "18", "20"},
      {"ascii font against Chinese fonts", Para("第1章 绪论", 1, "Arial", 32, 400), nullptr, "", ""},
      {"other Chinese font", Para("第1章 绪论", 1, "宋体", 32, 400), "1.1.1", "宋体", "黑体"},
      {"Latin name of a counted font", Para("第1章 绪论", 1, "SimHei", 32, 400), nullptr, "", ""},
      // Converters write a font with its fallbacks, or glued to its Latin name.
      {"font list naming a counted font", Para("第1章 绪论", 1, "黑体;SimHei", 32, 400), nullptr, "", ""},
      {"font glued to its Latin alias", Para("第1章 绪论", 1, "黑体SimHei", 32, 400), nullptr, "", ""},
      {"font list of other fonts", Para("第1章 绪论", 1, "宋体;SimSun", 32, 400), "1.1.1", "宋体;SimSun", "黑体"},
      {"other font glued to its alias", Para("第1章 绪论", 1, "楷体KaiTi", 32, 400), "1.1.1", "楷体KaiTi", "黑体"},
      {"numbering style", Para("1 绪论", 1, "黑体", 32, 400), "1.1.4", "1", "第1章"},
      // A word that merely holds a numeral is no numbering.
      {"word ending in a numeral", Para("方法一", 1, "黑体", 32, 400), nullptr, "", ""},
      {"word beginning with a numeral", Para("进一步讨论", 1, "黑体", 32, 400), nullptr, "", ""},
      {"label word before a digit", Para("标题1、非编号章节标题", 1, "黑体", 32, 400), nullptr, "", ""},
      {"numeral inside a sentence", Para("Node是一个节点", 1, "黑体", 32, 400), nullptr, "", ""},
      {"contents line spacing", Para("1 绪论 1", 13, "", 0, 333), nullptr, "", ""},
      {"body text not checked", Para("正文", 0, "宋体", 11, 100), nullptr, "", ""},
      {"no format, no TEXT format", Para("表1 数据", -102, "宋体", 11, 100), nullptr, "", ""},
  };
  for (const Case& c : cases) {
    results.Clear();
    format.CheckParagraph(c.para, results);
    std::string got;
    for (const CheckRecord& r : results.m_vecCheck) got += r.errorno + " ";
    if (c.code == nullptr) {
      EXPECT_TRUE(results.m_vecCheck.empty()) << c.name << ": " << got;
      continue;
    }
    ASSERT_EQ(results.m_vecCheck.size(), 1u) << c.name << ": " << got;
    const CheckRecord& r = results.m_vecCheck[0];
    EXPECT_EQ(r.errorno, c.code) << c.name;
    EXPECT_EQ(r.OrgStr, c.org) << c.name;
    EXPECT_EQ(r.NewStr, c.neu) << c.name;
    EXPECT_EQ(r.revisetype, REVISE_UPDATE) << c.name;
    EXPECT_EQ(r.paraId, 0x10u) << c.name;
  }
}

// What the template does not describe is not judged by its body-text rules: running heads, page
// numbers and a heading level without a format get no font, size or spacing finding.
TEST(TemplateScope, ParagraphsOutsideTheTemplate) {
  const char kText[] =
      "<DocTemplate><DocFormat><format>\r\n<type>TEXT</type>\r\n<font>\xe5\xae\x8b\xe4\xbd\x93:9;</font>\r\n"
      "<fontSize>24:9;</fontSize>\r\n<line_space>360:9;</line_space></format>\n"
      "<format>\r\n<type>TITLE1</type>\r\n<font>\xe9\xbb\x91\xe4\xbd\x93:3;</font>\r\n"
      "<fontSize>32:3;</fontSize>\r\n<line_space>360:3;</line_space></format>\n</DocFormat><Required>\r\n"
      "</Required>\r\n";
  CTemplateFormat format;
  ParseTemplateXml(format, kText, kText + sizeof(kText) - 1, TemplateLevelNames());
  CCheckResults results;
  for (const ParaInfo& p : {Para("某大学硕士学位论文", LEVEL_HEADER, "仿宋", 18, 240),
                            Para("- 3 -", LEVEL_FOOTER, "Times New Roman", 18, 240),
                            Para("1.1.1.1 细节", 4, "楷体", 21, 200)}) {
    results.Clear();
    format.CheckParagraph(p, results);
    EXPECT_TRUE(results.m_vecCheck.empty()) << p.text;
  }
  results.Clear();
  format.CheckParagraph(Para("第1章 绪论", 1, "楷体", 28, 200), results);
  EXPECT_EQ(results.m_vecCheck.size(), 3u);  // a described level is judged
}

// A numbering-format finding names only the numbering: applied at its offset it leaves the title.
TEST(TemplateNumbering, FindingReplacesOnlyTheNumbering) {
  const char kNumbered[] =
      "<DocTemplate><DocFormat><format>\r\n<type>TITLE1</type>\r\n<section_format>\r\n\t<prefix>\xe7\xac\xac</prefix>"
      "\r\n\t<num_format>0</num_format>\r\n\t<post>\xe7\xab\xa0</post>\r\n\t<level>1</level>"
      "\r\n\t<section_type>0</section_type>\r\n\t<sample>\xe7\xac\xac" "1\xe7\xab\xa0 \xe7\xbb\xaa\xe8\xae\xba</sample>"
      "\r\n</section_format>\r\n</format>\n"
      "<format>\r\n<type>TITLE3</type>\r\n<section_format>\r\n\t<prefix></prefix>\r\n\t<section_sep>.</section_sep>"
      "\r\n\t<num_format>0</num_format>\r\n\t<post></post>\r\n\t<level>3</level>\r\n\t<section_type>0</section_type>"
      "\r\n\t<sample>1.2.1 \xe4\xb8\xbb\xe8\xa6\x81\xe9\x97\xae\xe9\xa2\x98</sample>"
      "\r\n</section_format>\r\n</format>\n"
      "<format>\r\n<type>FIGURE_CAPTION</type>\r\n<section_format>\r\n\t<prefix>\xe5\x9b\xbe</prefix>"
      "\r\n\t<chapter_format>0</chapter_format>\r\n\t<section_sep>-</section_sep>\r\n\t<num_format>0</num_format>"
      "\r\n\t<post></post>\r\n\t<level>1</level>\r\n\t<section_type>1</section_type>"
      "\r\n\t<sample>\xe5\x9b\xbe" "2-1 \xe6\xa8\xa1\xe5\x9e\x8b</sample>\r\n</section_format>\r\n</format>\n"
      "<format>\r\n<type>FORMULA_INDEX</type>\r\n<section_format>\r\n\t<prefix>(</prefix>"
      "\r\n\t<chapter_format>0</chapter_format>\r\n\t<section_sep>.</section_sep>\r\n\t<num_format>0</num_format>"
      "\r\n\t<post>)</post>\r\n\t<level>1</level>\r\n\t<section_type>3</section_type>"
      "\r\n\t<sample>(2.1)</sample>\r\n</section_format>\r\n</format>\n"
      "</DocFormat><Required>\r\n</Required>\r\n";
  CTemplateFormat format;
  ParseTemplateXml(format, kNumbered, kNumbered + sizeof(kNumbered) - 1, TemplateLevelNames());
  // The offset counts the bytes before the numbering that are no blank, as the reviser does.
  struct Case {
    const char* text;
    int level;
    const char* org;
    const char* neu;
    int offset;
    const char* revised;  // the text with the finding applied
  } cases[] = {
      {"1 绪论", 1, "1", "第1章", 0, "第1章 绪论"},
      {"\t2 系统设计", 1, "2", "第2章", 0, "\t第2章 系统设计"},
      {"E = mc2 (1-1)", LEVEL_FORMULA_INDEX, "(1-1)", "(1.1)", 5, "E = mc2 (1.1)"},
      {"图 1：任务规划样例", LEVEL_FIGURE_CAPTION, "图 1：", "图1 ", 0, "图1 任务规划样例"},
      {"2.1.1、Software perspective 软件概述", 3, "2.1.1、", "2.1.1 ", 0,
       "2.1.1 Software perspective 软件概述"},
  };
  for (const Case& c : cases) {
    CCheckResults results;
    format.CheckParagraph(Para(c.text, c.level, "", 0, 0), results);
    auto v = WithCode(results, "1.1.4");
    ASSERT_EQ(v.size(), 1u) << c.text;
    EXPECT_EQ(v[0].OrgStr, c.org) << c.text;
    EXPECT_EQ(v[0].NewStr, c.neu) << c.text;
    EXPECT_EQ(v[0].offset, c.offset) << c.text;
    EXPECT_EQ(v[0].text, c.text);
    std::string revised = c.text;
    size_t at = 0;
    for (int nonBlank = 0; at < revised.size() && (nonBlank < v[0].offset || revised[at] == ' ' || revised[at] == '\t');
         ++at)
      if (revised[at] != ' ' && revised[at] != '\t') ++nonBlank;
    ASSERT_EQ(revised.compare(at, v[0].OrgStr.size(), v[0].OrgStr), 0) << c.text;
    revised.replace(at, v[0].OrgStr.size(), v[0].NewStr);
    EXPECT_EQ(revised, c.revised);
  }
}

TEST_F(TemplateChecks, RequiredItems) {
  // 摘要 in a heading (spread with blanks), Abstract only in body text: that one counts as missing.
  format.CheckParagraph(Para("摘  要", 1, "黑体", 32, 400), results);
  format.CheckParagraph(Para("Abstract", 0, "", 0, 0), results);
  results.Clear();
  EXPECT_EQ(format.CheckRequiredItems(results, kDocumentParaId), 2);
  auto v = WithCode(results, "12.1");
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].NewStr, "Abstract");
  EXPECT_EQ(v[0].offset, 1);
  EXPECT_EQ(v[0].paraId, kDocumentParaId);
  EXPECT_EQ(v[0].revisetype, REVISE_MESSAGE);
  EXPECT_EQ(v[1].NewStr, "致谢");
  EXPECT_EQ(v[1].offset, 2);
}

TEST(TemplateBuild, FromSample) {
  const std::string dir = lumarik_test::MakeTempDir("tbuild");
  std::vector<template_test::SampleLine> lines = {
      {"KKK 摘 要 GGG", "", "黑体", 32, 400},
      {"绪论", "1", "黑体", 32, 400},  // unnumbered first chapter heading
      {"第1章 引言", "1", "黑体", 30, 400},
      {"第2章 方法", "1", "楷体", 32, 360},
      {"正文一段。", "", "宋体", 24, 400},
  };
  const std::string path = template_test::MakeSample(dir, "s.docx", lines);
  CTemplateFormat format;
  std::string xml;
  ASSERT_EQ(format.BuildFromDocx(7, "Org", "Area", "Arg", path, TemplateLevelCodes(), xml), 1) << GetLastErrorCopy();
  const FormatItem& t1 = format.m_mapFormat.at(1);
  EXPECT_EQ(t1.font.at("黑体"), 2);
  EXPECT_EQ(t1.font.at("楷体"), 1);
  EXPECT_EQ(t1.fontSize.at(32), 2);
  EXPECT_EQ(t1.fontSize.at(30), 1);
  EXPECT_EQ(t1.line_space.at(400), 2);
  EXPECT_EQ(t1.section_format.section_type, 1);
  EXPECT_EQ(t1.section_format.post, "\xd5\xc2");
  EXPECT_EQ(t1.section_format.sample, "第1章 引言");
  EXPECT_EQ(format.m_vecRequired, (std::vector<std::string>{"摘要"}));
  EXPECT_NE(xml.find("<item>摘要</item>"), std::string::npos);
  EXPECT_NE(xml.find("\r\n<DocType>7</DocType>\r\n<Organization>Org</Organization>\r\n<Area>Area</Area>\r\n"
                     "<Argument>Arg</Argument>\r\n</DocTemplate>\r\n"),
            std::string::npos);
  // What was written reads back to the same statistics.
  CTemplateFormat again;
  ParseTemplateXml(again, xml.c_str(), xml.c_str() + xml.size(), TemplateLevelNames());
  EXPECT_EQ(again.m_mapFormat.at(1).font, t1.font);
  EXPECT_EQ(again.m_mapFormat.at(1).section_format.post, t1.section_format.post);

  ASSERT_TRUE(lumarik_test::WriteFile(dir + "/x.docx", "not a zip"));
  CTemplateFormat bad;
  std::string none;
  EXPECT_EQ(bad.BuildFromDocx(7, "", "", "", dir + "/x.docx", TemplateLevelCodes(), none), -1);
  EXPECT_TRUE(none.empty());
  EXPECT_NE(GetLastErrorCopy().find("Fail read template doc file " + dir + "/x.docx"), std::string::npos);
}

}  // namespace
