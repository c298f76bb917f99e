// The document model's one entry of paragraphs and the queries by paraId.
#include <gtest/gtest.h>

#include "Docx/DocxParser.h"
#include "foundation/LastError.h"

namespace {

ParaInfo Para(uint32_t nId, const std::string& strText, int nLevel = 0) {
  ParaInfo p;
  p.paraId = nId;
  p.text = strText;
  p.level = nLevel;
  return p;
}

TEST(DocxModel, NewParserDefaults) {
  CDocxParser doc;
  EXPECT_EQ(doc.m_bCaptionDone, 1);
  ASSERT_EQ(doc.m_vecPartName.size(), 11u);
  EXPECT_EQ(doc.m_vecPartName[0], "comments");
  EXPECT_EQ(doc.m_vecPartName[10], "styles");
  EXPECT_EQ(doc.GetParaLevel(0), 1000);
  EXPECT_EQ(doc.GetParaLevel(0x1234), 1000);
  EXPECT_EQ(doc.GetParaText(0xAB), "Cannot locate para index 000000AB");
  EXPECT_EQ(GetLastErrorCopy(), "Cannot locate para index 000000AB");
  EXPECT_EQ(doc.LocatePara(5), -1);
  ParaInfo p;
  EXPECT_EQ(p.numPtr, -1);
  EXPECT_EQ(p.level, 0);
}

TEST(DocxModel, AddParagraphOrdering) {
  CDocxParser doc;
  EXPECT_FALSE(doc.AddParagraph(Para(10, "")));          // empty body text is dropped
  EXPECT_TRUE(doc.AddParagraph(Para(0, "", -200)));      // a figure placeholder with empty text enters
  EXPECT_TRUE(doc.AddParagraph(Para(100, "first")));
  EXPECT_TRUE(doc.AddParagraph(Para(100, "second piece")));  // equal paraId: pieces of one paragraph
  EXPECT_TRUE(doc.AddParagraph(Para(0, "", -100)));      // placeholders ignore the order
  EXPECT_TRUE(doc.AddParagraph(Para(200, "after the table")));
  EXPECT_FALSE(doc.AddParagraph(Para(50, "late")));
  EXPECT_EQ(GetLastErrorCopy(), "Critical problem while adding previous id in late");
  EXPECT_TRUE(doc.AddParagraph(Para(0xF0000000u, "high")));
  EXPECT_FALSE(doc.AddParagraph(Para(0x7FFFFFFF, "below as unsigned")));
  ASSERT_EQ(doc.m_vecParagraph.size(), 6u);
  EXPECT_EQ(doc.m_vecParagraph[0].level, -200);
  EXPECT_EQ(doc.m_vecParagraph[5].text, "high");
}

TEST(DocxModel, ClearModelKeepsOtherParts) {
  CDocxParser doc;
  doc.AddParagraph(Para(1, "a"));
  doc.m_vecHeader.push_back(Para(2, "header", -300));
  doc.DocStructs.push_back(0);
  doc.m_mapParaLocation[1] = ParaLocation{-1, 0, 0, 0};
  doc.formular_index.push_back(0);
  doc.ClearModel();
  EXPECT_TRUE(doc.m_vecParagraph.empty());
  EXPECT_TRUE(doc.DocStructs.empty());
  EXPECT_TRUE(doc.m_mapParaLocation.empty());
  EXPECT_EQ(doc.m_vecHeader.size(), 1u);
  EXPECT_EQ(doc.formular_index.size(), 1u);
}

// A body with a table: placeholder 0 and the first figure's placeholder both carry paraId 0.
class DocxQueries : public ::testing::Test {
 protected:
  void SetUp() override {
    doc.AddParagraph(Para(0, "", -100));
    doc.m_mapParaLocation.emplace(0, ParaLocation{-1, 0, 0, 0});
    doc.AddParagraph(Para(0, "(Figure 0)", -200));
    doc.m_mapParaLocation.emplace(0, ParaLocation{-1, 0, 0, 1});  // kept: the first one stays
    doc.AddParagraph(Para(40, "1 Intro", 1));
    doc.m_mapParaLocation.emplace(40, ParaLocation{-1, 0, 0, 2});
    doc.AddParagraph(Para(90, "body"));
    doc.m_mapParaLocation.emplace(90, ParaLocation{-1, 0, 0, 3});
    TableInfo t;
    t.paraIndex = 0;
    t.rows.resize(1);
    t.rows[0].resize(2);
    t.rows[0][1].push_back(Para(70, "cell text", -101));
    doc.m_vecTable.push_back(t);
    doc.m_mapParaLocation[70] = ParaLocation{0, 0, 1, 0};
    doc.m_mapParaLocation[75] = ParaLocation{-1, 0, 0, -1};
    doc.m_vecHeader.push_back(Para(5, "header", -300));
    doc.m_vecFooter.push_back(Para(6, "footer", -400));
  }
  CDocxParser doc;
};

TEST_F(DocxQueries, TextLevelAndPlace) {
  EXPECT_EQ(doc.GetParaLevel(0), -100);
  EXPECT_EQ(doc.GetParaText(40), "1 Intro");
  EXPECT_EQ(doc.GetParaLevel(40), 1);
  EXPECT_EQ(doc.GetParaText(70), "cell text");
  EXPECT_EQ(doc.GetParaLevel(70), -101);
  ParaLocation loc;
  EXPECT_EQ(doc.LocatePara(70, &loc), 0);
  EXPECT_EQ(loc.tableIndex, 0);
  EXPECT_EQ(loc.col, 1);
  EXPECT_EQ(doc.GetParaLevel(75), 1000);  // negative paragraph index
  EXPECT_EQ(doc.GetParaText(75), "Cannot locate para index 0000004B");
  EXPECT_EQ(doc.LocatePara(75), -1);
  EXPECT_EQ(doc.LocatePara(1234), -1);
}

TEST_F(DocxQueries, PagesAndChapters) {
  EXPECT_EQ(doc.GetPageIndex(90), 0);  // no pages
  doc.pages_paraID = {10, 50, 90};
  struct { uint32_t id; int page; } cases[] = {{5, 0}, {10, 0}, {49, 0}, {50, 1}, {89, 1}, {90, 2}, {1000, 2}};
  for (auto& c : cases) EXPECT_EQ(doc.GetPageIndex(c.id), c.page) << c.id;
  EXPECT_EQ(doc.GetRangeIndex(90), 0);
  EXPECT_EQ(doc.GetRangeStart(90), 0u);
  doc.m_vecChapterStart = {40, 200};
  EXPECT_EQ(doc.GetRangeIndex(39), 0);
  EXPECT_EQ(doc.GetRangeStart(39), 0u);
  EXPECT_EQ(doc.GetRangeIndex(40), 1);
  EXPECT_EQ(doc.GetRangeStart(199), 40u);
  EXPECT_EQ(doc.GetRangeIndex(0xFFFFFFFFu), 2);
  EXPECT_EQ(doc.GetRangeStart(0xFFFFFFFFu), 200u);
}

TEST_F(DocxQueries, ClassificationAndCollect) {
  doc.organization.key_value = "Org \"A\"";
  doc.argument.key_value = "arg";
  doc.area.key_value = "area";
  std::string o, ar, g;
  doc.GetClassification(nullptr, o, ar, g);
  EXPECT_EQ(o, "Org \"A\"");
  EXPECT_EQ(ar, "area");
  EXPECT_EQ(g, "arg");
  EXPECT_EQ(doc.GetClassificationJson(),
            "{\r\n  \"zmt_organization\": \"Org \\\"A\\\"\",\r\n  \"zmt_argument\": \"arg\",\r\n  \"zmt_area\": "
            "\"area\"\r\n}\r\n");
  doc.organization.para_id = 7;
  doc.ClearClassification();
  EXPECT_EQ(doc.organization.para_id, 0);
  EXPECT_TRUE(doc.organization.key_value.empty());

  std::vector<ParaInfo> v = {Para(1, "stale")};
  doc.CollectAllParagraphs(v);
  ASSERT_EQ(v.size(), 7u);
  EXPECT_EQ(v[4].text, "header");
  EXPECT_EQ(v[5].text, "footer");
  EXPECT_EQ(v[6].text, "cell text");
}

TEST(DocxModel, LexicalNormalisation) {
  struct { const char* in; const char* out; } cases[] = {
      {"/a/b/../c.xml", "/a/c.xml"},
      {"dir/never_made/../x_0.htm", "dir/x_0.htm"},
      {"a\\b\\..\\c", "a\\b\\..\\c"},  // a backslash is part of a name
      {"dir/x_unzip/../..\\victim", "dir/..\\victim"},
      {"./a/./b", "a/b"},
      {"../x", "../x"},
      {"/../x", "/x"},
      {"a/..", "."},
  };
  for (auto& c : cases) EXPECT_EQ(NormalizePathLexically(c.in), c.out) << c.in;
}

}  // namespace
