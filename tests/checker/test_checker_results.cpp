// The check-record collector: what AddCheck keeps, sorting and de-duplication, scores, and the
// XML and JSON results written, read back and written again.
#include <gtest/gtest.h>

#include "Checker/CheckResults.h"
#include "Docx/DocxParser.h"
#include "foundation/ErrorMsgTable.h"
#include "test_support.h"

using lumarik_test::MakeTempDir;
using lumarik_test::ReadFile;
using lumarik_test::WriteFile;

namespace {

// Each test gets an empty collector joined to a table of four codes. The collector is given the
// table's address, and table is declared before results, so it is destroyed after it.
class CheckResultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = MakeTempDir("results");
    std::string strTable = dir + "/msg.txt";
    // The columns after the message are the score per finding and the cap per code. The caps are
    // chosen so that 1.3.5 reaches its cap at two findings (2 x 0.5), 99.7 passes it at two (120
    // against 80) and 12.1 at two (100 against 50).
    ASSERT_TRUE(WriteFile(strTable,
                          "code message each max\n"
                          "1.3.5 标题编号错误 0.5 1.0\n"
                          "1.5.2 用词错误 2 10\n"
                          "99.7 表格缺少题注 60 80\n"
                          "12.1 缺少必要内容 50 50\n"));
    ASSERT_GT(table.Import(strTable), 0);
    results.SetErrorTable(&table);
  }
  // Leaves field, revisetype, page_num and new_paraId at the record's defaults; tests that depend
  // on them set them afterwards.
  CheckRecord Rec(uint32_t nId, int nOffset, const char* pszCode, const char* pszOrg, const char* pszNew = "") {
    CheckRecord r;
    r.paraId = nId;
    r.offset = nOffset;
    r.errorno = pszCode;
    r.OrgStr = pszOrg;
    r.NewStr = pszNew;
    r.text = "para text";
    return r;
  }
  std::string dir;
  CErrorMsgTable table;
  CCheckResults results;
};

TEST_F(CheckResultsTest, AddCheckTrimsDropsAndResets) {
  CheckRecord r = Rec(1, 7, "1.5.2", "abc \r\n", "abd");
  // Values other than the defaults, so that the reset done by AddCheck shows in the comparison
  // below.
  r.page_num = 3;
  r.new_paraId = 9;
  r.field = FIELD_FONTSIZE;
  r.revisetype = REVISE_INSERT;
  // AddCheck changes the caller's record: a kept finding is stored and the record cleared for the
  // next one. A producer that reuses the record must set position, strings and kind again each
  // time.
  results.AddCheck(r);
  ASSERT_EQ(results.m_vecCheck.size(), 1u);
  EXPECT_EQ(results.m_vecCheck[0].OrgStr, "abc");
  EXPECT_EQ(results.m_vecCheck[0].errormsg, "用词错误");  // filled from the table
  // Reset: errorno and text stay for the producer's next finding, the rest starts again.
  CheckRecord reset;
  reset.errorno = "1.5.2";
  reset.text = "para text";
  EXPECT_TRUE(r == reset);

  struct { int field; int revise; const char* org; const char* nw; bool kept; } cases[] = {
      {FIELD_FONT, REVISE_UPDATE, "   ", "宋体", false},   // a font finding without old text
      {FIELD_TEXT, REVISE_UPDATE, "", "x", true},          // a text finding without old text stays
      {FIELD_TEXT, REVISE_UPDATE, "same", "same", false},  // an update that changes nothing
      {FIELD_TEXT, REVISE_UPDATE, "old", "", true},        // an update with empty new text stays
      {FIELD_TEXT, REVISE_DELETE, "same", "same", true},
  };
  for (auto& c : cases) {
    CheckRecord rec = Rec(2, 4, "1.5.2", c.org, c.nw);
    rec.field = c.field;
    rec.revisetype = c.revise;
    // The collector is not emptied between cases, so the growth in size tells whether this one was
    // kept.
    size_t nBefore = results.m_vecCheck.size();
    results.AddCheck(rec);
    EXPECT_EQ(results.m_vecCheck.size() - nBefore, c.kept ? 1u : 0u) << c.org << "/" << c.nw;
    if (c.kept) {
      EXPECT_EQ(rec.paraId, 0u);
      EXPECT_EQ(rec.NewStr, "");
    } else {
      // A dropped record is left as the producer made it (OrgStr trimmed).
      EXPECT_EQ(rec.paraId, 2u);
      EXPECT_EQ(rec.offset, 4);
      EXPECT_EQ(rec.NewStr, c.nw);
      EXPECT_EQ(rec.field, c.field);
    }
  }
}

TEST_F(CheckResultsTest, UnknownCodeGetsTheTablesText) {
  CheckRecord r = Rec(1, 0, "77.7", "x");
  results.AddCheck(r);
  // A code absent from the table does not drop the finding. It is counted with a substitute
  // message and a score of 0.00, so it costs nothing in the total.
  EXPECT_EQ(results.m_vecCheck[0].errormsg, "Wrong text id 77.7");
  results.ToXml("p", "f", 0, "", nullptr);
  EXPECT_NE(results.m_sOutput.find("<errorno>77.7</errorno>\r\n<errormsg>Wrong text id 77.7</errormsg>\r\n"
                                   "<count>1</count>\r\n<each_score>0.00</each_score>"),
            std::string::npos);
}

TEST_F(CheckResultsTest, SortAndNeighbourDuplicates) {
  // Eleven records go in and eight remain. Order is by paraId, then offset, and records with both
  // equal keep the order in which they were added, which is why B, C, B stays as it is.
  std::vector<CheckRecord> v = {
      Rec(0xFFFFFFFFu, 0, "12.1", "", "摘要"),  // document-level: last
      Rec(20, 5, "1.5.2", "b", "B"),
      Rec(10, 0, "1.5.2", "a", "A1"),
      Rec(20, 5, "1.5.2", "c", "C"),
      Rec(10, 0, "1.5.2", "a", "A2"),  // same finding as its neighbour, another proposal: removed
      Rec(20, 5, "1.5.2", "b", "B"),   // equal to the first (20,5) record, not its neighbour: kept
      Rec(10, 0, "1.5.2", "a", "A1"),  // duplicate
      Rec(30, 0, "12.1", "", "x"),     // without OrgStr the proposals decide
      Rec(30, 0, "12.1", "", "x"),
      Rec(30, 0, "12.1", "", "y"),
      Rec(30, 0, "1.3.5", "", "y"),    // another code
  };
  for (CheckRecord& r : v) results.AddCheck(r);
  // Sorts first and removes duplicates afterwards, since just neighbours are compared, then counts
  // what is left. The counts below therefore leave out the removed records.
  results.Summarize();
  // For paraId 10, A1, A2 and A1 share code, place and OrgStr, so the first one stands for all.
  // For paraId 30, x and x collapse, y differs in its proposal, and the last y differs in its
  // code.
  const char* order[] = {"A1", "B", "C", "B", "x", "y", "y", "摘要"};
  ASSERT_EQ(results.TotalCount, 8);
  ASSERT_EQ(results.m_vecCheck.size(), 8u);
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(results.m_vecCheck[i].NewStr, order[i]) << i;
  // A1, B, C and B.
  EXPECT_EQ(results.m_mapStat["1.5.2"].count, 4);
  EXPECT_EQ(results.m_mapStat["12.1"].count, 3);
  EXPECT_EQ(results.m_mapStat["1.3.5"].count, 1);
}

TEST_F(CheckResultsTest, ScoresAreCappedAndTotalNeverNegative) {
  for (int i = 0; i < 3; ++i) {
    // A different paraId each time keeps the three findings from being removed as duplicates.
    CheckRecord r = Rec(10 * i, 0, "1.3.5", "x");
    results.AddCheck(r);
  }
  // No Summarize call is needed before writing: the XML already has the counts. Three findings at
  // 0.5 make 1.5, capped at 1.0, which leaves 99.00.
  results.ToXml("p", "f", 1, "", nullptr);
  const std::string& s = results.m_sOutput;
  EXPECT_NE(s.find("<count>3</count>\r\n<each_score>0.50</each_score>\r\n<max_score>1.00</max_score>\r\n"
                   "<score>1.00</score>"),
            std::string::npos);
  EXPECT_NE(s.find("<TotalScore>99.00</TotalScore>"), std::string::npos);
  for (uint32_t i = 0; i < 2; ++i) {
    CheckRecord r = Rec(100 + i, 0, "99.7", "");
    results.AddCheck(r);
  }
  CheckRecord r = Rec(0xFFFFFFFFu, 0, "12.1", "", "致谢");
  results.AddCheck(r);
  results.ToJson("p", "f", 1, "", nullptr);
  Json::Value root;
  Json::CharReaderBuilder b;
  std::string strErr;
  std::unique_ptr<Json::CharReader> reader(b.newCharReader());
  ASSERT_TRUE(reader->parse(results.m_sOutput.data(), results.m_sOutput.data() + results.m_sOutput.size(), &root,
                            &strErr));
  // 99.7 gives 2 x 60 = 120, capped at 80. The deductions add up to 131, and the total stops at
  // zero.
  EXPECT_EQ(root["Statistics"]["TotalScore"].asDouble(), 0.0);  // 1 + 80 + 50 > 100
  // Six, not nine: the three findings already counted by ToXml are not added again, so a collector
  // can be written more than once.
  EXPECT_EQ(root["Statistics"]["TotalCount"].asInt(), 6);
  EXPECT_EQ(root["Statistics"]["ErrorTypeCount"].asInt(), 3);
  // The statistics follow the order of the codes, 1.3.5, 12.1, 99.7, not the order in which
  // findings arrived.
  EXPECT_EQ(root["Statistics"]["records"][1]["score"].asDouble(), 50.0);
  EXPECT_EQ(root["Statistics"]["records"][2]["score"].asDouble(), 80.0);
}

TEST_F(CheckResultsTest, ReferenceRecordsAndChapters) {
  CheckRecord c = Rec(40, 0, "1.3.5", "x");
  c.revisetype = REVISE_REFERENCE;
  results.AddCheck(c);
  results.ToXml("p", "f", 1, "", nullptr);
  // The two forms differ for a reference finding without a second paragraph: XML leaves the
  // element out, JSON keeps the key with an empty string. Without a document the chapter part is
  // empty too, as a count of 0 in XML and null in JSON.
  EXPECT_EQ(results.m_sOutput.find("<new_paraId>"), std::string::npos);
  EXPECT_NE(results.m_sOutput.find("<ChapterCount>0</ChapterCount>\r\n</ChapterStat>"), std::string::npos);
  results.ToJson("p", "f", 1, "", nullptr);
  EXPECT_NE(results.m_sOutput.find("\"new_paraId\" : \"\""), std::string::npos);
  EXPECT_NE(results.m_sOutput.find("\"chapter\" : null"), std::string::npos);

  // With chapter starts, findings are counted under the chapter heading before them.
  CDocxParser doc;
  ParaInfo h;
  h.paraId = 30;
  h.text = "第一章 绪论";
  h.level = 1;
  doc.AddParagraph(h);
  doc.m_mapParaLocation[30] = ParaLocation{-1, 0, 0, 0};
  doc.m_vecChapterStart = {30};
  // paraId 10 lies before the heading at 30 and belongs to no chapter. The findings at 40 and 50
  // follow it, which gives the error_count of 2 out of three findings.
  CheckRecord before = Rec(10, 0, "1.3.5", "y");
  results.AddCheck(before);
  CheckRecord d = Rec(50, 0, "1.3.5", "z");
  d.revisetype = REVISE_REFERENCE;
  d.new_paraId = 0x1F;
  results.AddCheck(d);
  results.ToXml("p", "f", 1, "", &doc);
  // Paragraph ids are written as eight hexadecimal digits, so 30 appears as 0000001E.
  EXPECT_NE(results.m_sOutput.find("<ChapterCount>1</ChapterCount>\r\n<chapter>\r\n<paraId>0000001E</paraId>\r\n"
                                   "<text>第一章 绪论</text>\r\n<error_count>2</error_count>"),
            std::string::npos);
  EXPECT_NE(results.m_sOutput.find("<new_paraId>0000001F</new_paraId>"), std::string::npos);
}

// Texts with markup characters, quotes and line breaks survive write, load and write in both forms.
TEST_F(CheckResultsTest, WriteLoadWriteIdentity) {
  // The third text would split its record in two if it were written unescaped. The line break in
  // the fourth is inside the text, where the trimming of OrgStr does not reach it.
  const char* kTexts[] = {"a<b>&c", "say \"hi\" & 'bye'", "</check><check>", "行一\r\n行二\t制表"};
  for (int nFormat = 0; nFormat < 2; ++nFormat) {
    CCheckResults first;
    first.SetErrorTable(&table);
    // Ids rise in steps of 0x10, so the records are already in sorted order and can be compared by
    // index after loading. 0x10 to 0x40 also give revisetype 1 to 4 and field 4, 2, 0, 4.
    uint32_t nId = 0x10;
    for (const char* psz : kTexts) {
      CheckRecord r = Rec(nId, 3, "1.5.2", psz, "new<>&\"");
      r.text = psz;
      r.field = nId % 6;
      r.revisetype = (nId / 16) % 5;
      r.page_num = 2;
      if (r.revisetype == REVISE_REFERENCE) r.new_paraId = 0xABCDEF;
      first.AddCheck(r);
      nId += 0x10;
    }
    // A message with both strings empty must be kept by AddCheck and come back with both still
    // empty.
    CheckRecord m = Rec(0x50, 0, "12.1", "", "");
    m.revisetype = REVISE_MESSAGE;
    m.field = FIELD_CONTENT;
    first.AddCheck(m);
    std::string strPath = dir + (nFormat ? "/r_Check.json" : "/r_Check.xml");
    // File name and prefix contain markup characters as well, so the escaping of the head values
    // is covered along with that of the records.
    std::string strText = nFormat ? first.ToJson("/d/x_unzip", "x <&>", 6, "http://h/?a=1&b=2", nullptr)
                                  : first.ToXml("/d/x_unzip", "x <&>", 6, "http://h/?a=1&b=2", nullptr);
    ASSERT_TRUE(WriteFile(strPath, strText));
    CCheckResults second;
    second.SetErrorTable(&table);
    ASSERT_EQ(second.LoadResult(strPath), 1) << nFormat;
    EXPECT_EQ(second.docxFile, "x <&>");
    EXPECT_EQ(second.url_prefix, "http://h/?a=1&b=2");
    EXPECT_EQ(second.reportType, 6);
    ASSERT_EQ(second.m_vecCheck.size(), first.m_vecCheck.size());
    for (size_t i = 0; i < first.m_vecCheck.size(); ++i)
      EXPECT_TRUE(second.m_vecCheck[i] == first.m_vecCheck[i]) << nFormat << " record " << i;
    // docxPath is not compared on its own; writing the loaded value again and getting the same
    // text covers it.
    std::string strAgain = nFormat ? second.ToJson(second.docxPath, second.docxFile, 6, second.url_prefix, nullptr)
                                   : second.ToXml(second.docxPath, second.docxFile, 6, second.url_prefix, nullptr);
    EXPECT_EQ(strAgain, strText) << nFormat;
  }
}

TEST_F(CheckResultsTest, LoadFailuresAndRemoval) {
  CheckRecord r = Rec(1, 0, "1.5.2", "x");
  results.AddCheck(r);
  EXPECT_EQ(results.LoadResult(dir + "/missing_Check.xml"), -1);
  EXPECT_EQ(results.LoadResult(dir + "/missing_Check.JSON"), -1);
  EXPECT_EQ(results.m_vecCheck.size(), 1u);  // untouched

  ASSERT_TRUE(WriteFile(dir + "/noerrors.json", "{\"docxPath\":\"a\",\"reportType\":1}"));
  // A file without "Errors" is refused, while one where it is null is a valid result without
  // findings, as a check that found nothing writes it.
  EXPECT_EQ(results.LoadResult(dir + "/noerrors.json"), -1);
  ASSERT_TRUE(WriteFile(dir + "/broken.json", "{\"Errors\": [ {"));
  EXPECT_EQ(results.LoadResult(dir + "/broken.json"), -1);
  // The old records survive a file that breaks off in the middle, so a failed load leaves the
  // collector usable.
  EXPECT_EQ(results.m_vecCheck.size(), 1u);
  ASSERT_TRUE(WriteFile(dir + "/null.json", "{\"docxPath\":\"a\",\"Errors\":null,\"reportType\":3}"));
  EXPECT_EQ(results.LoadResult(dir + "/null.json"), 1);
  // A successful load replaces the records; it does not add to them.
  EXPECT_TRUE(results.m_vecCheck.empty());
  EXPECT_EQ(results.reportType, 3);

  // A record whose closing tag is missing reads its values up to the file's end; odd field names.
  ASSERT_TRUE(WriteFile(dir + "/odd_Check.xml",
                        "<CheckResults><reportType>2</reportType><Errors><check><paraId>1A</paraId>"
                        "<field>lin</field><revisetype>X</revisetype></check><check><field>fo</field>"
                        "<offset>7</offset><errorno>1.1.1</errorno></check><check><field>fontsz</field>"
                        "<errorno>1.1.2</errorno>"));
  ASSERT_EQ(results.LoadResult(dir + "/odd_Check.xml"), 1);
  ASSERT_EQ(results.m_vecCheck.size(), 3u);
  EXPECT_EQ(results.m_vecCheck[0].paraId, 0u);  // sorted: paraId 0 first
  // paraId is read as hexadecimal: 1A is 26. The other two records name none and get 0, which
  // sorts them in front.
  EXPECT_EQ(results.m_vecCheck[2].paraId, 0x1Au);
  // Short or misspelt field names are still matched, "lin" to line spacing, "fo" to font and
  // "fontsz" to font size. The unknown revisetype X falls back to an update.
  EXPECT_EQ(results.m_vecCheck[2].field, FIELD_LINE_SPACE);
  EXPECT_EQ(results.m_vecCheck[2].revisetype, REVISE_UPDATE);
  int nFont = 0, nSize = 0;
  // Both records have paraId 0, so they are looked up by code and not by position.
  for (auto& rec : results.m_vecCheck) {
    if (rec.errorno == "1.1.1") nFont += rec.field == FIELD_FONT && rec.offset == 7;
    if (rec.errorno == "1.1.2") nSize += rec.field == FIELD_FONTSIZE;
  }
  EXPECT_EQ(nFont, 1);
  EXPECT_EQ(nSize, 1);
  // The code must match in full: "1.1" is no prefix search and removes neither 1.1.1 nor 1.1.2.
  // The return value is the number of records removed.
  EXPECT_EQ(results.RemoveChecks("1.1"), 0);
  EXPECT_EQ(results.RemoveChecks("1.1.1"), 1);
  EXPECT_EQ(results.m_vecCheck.size(), 2u);
}

}  // namespace
