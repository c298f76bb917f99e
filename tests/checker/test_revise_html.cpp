/*
 * Checks the marks that findings leave in HTML pages held in memory. Para builds a paragraph named
 * by its id, Fixture puts such pages into a CDocxParser with one id for each page, and Mark sends
 * records through MarkHtml, which changes the pages in place, and returns them joined for
 * searching. Because the marks stay in the pages, a fresh Fixture is needed wherever clean pages
 * matter.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "Checker/CheckResults.h"
#include "Docx/DocxParser.h"
#include "foundation/ErrorMsgTable.h"
#include "foundation/LastError.h"
#include "Checker/ReportReviser.h"
#include "test_support.h"

using namespace lumarik_test;

namespace {

// Both names hold the id as eight hex digits, so 0x100 becomes 00000100, the form used in marks
// and links. The filled prefix is 62 characters long and fits the buffer.
std::string Para(uint32_t id, const std::string& inner) {
  char sz[96];
  snprintf(sz, sizeof(sz), "<p class=MsoNormal   name=\"%08X\" ><a name=\"%08X\" ></a>", id, id);
  return sz + inner + "</p>\r\n";
}

CheckRecord Rec(uint32_t id, int offset, int field, int type, const std::string& org, const std::string& nw,
                const std::string& code = "1.5.1", const std::string& msg = "msg") {
  CheckRecord r;
  r.paraId = id;
  r.offset = offset;
  r.field = field;
  r.revisetype = type;
  r.OrgStr = org;
  r.NewStr = nw;
  r.errorno = code;
  r.errormsg = msg;
  return r;
}

size_t Count(const std::string& s, const std::string& t) {
  size_t n = 0;
  for (size_t p = s.find(t); p != std::string::npos; p = s.find(t, p + 1)) ++n;
  return n;
}

struct Fixture {
  CDocxParser doc;
  CCheckResults results;
  CReportReviser reviser;
  CErrorMsgTable table;
  Fixture(const std::vector<std::string>& pages, const std::vector<uint32_t>& ids) {
    // The blank in the name is there to show up as %20 in links between pages.
    doc.docxFile = "my doc";
    doc.m_vecPage = pages;
    doc.pages_paraID = ids;
    std::string dir = MakeTempDir("msg");
    // The messages are tab-separated under a header row. The text for 100.1 is made distinctive so
    // that the heading over the document's notes can be found and counted.
    WriteFile(dir + "/m.txt", "code\tmessage\n100.1\tDocumentNotes\n100.2\tSimSun\n");
    table.Import(dir + "/m.txt");
    reviser.SetTables(&table, nullptr);
  }
  std::string Mark(const std::vector<CheckRecord>& recs, const std::vector<KeyVal>& values = {}) {
    results.m_vecCheck = recs;
    results.m_bSummarised = false;
    // The return value is 1 even when a record can't be placed; the failure test relies on that.
    EXPECT_EQ(reviser.MarkHtml(&doc, &results, values), 1);
    std::string all;
    for (const std::string& p : doc.m_vecPage) all += p;
    return all;
  }
};

}  // namespace

TEST(ReviseHtml, UpdateAcrossRunsMarksEachRunAndInsertsOnce) {
  Fixture f({Para(0x100, "<span>ab</span><span>c</span> tail")}, {0x100});
  std::string s = f.Mark({Rec(0x100, 0, FIELD_TEXT, REVISE_UPDATE, "abc", "abd")});
  // A mark is named by paragraph, offset and code. The text abc lies in two spans, and a deletion
  // can't cross their border, so each span gets its own with the same name.
  EXPECT_EQ(Count(s, "<span class=msoDel><del name=\"00000100-0-1.5.1\" cite=\"mailto:"), 2u);
  EXPECT_NE(s.find("\">ab</del></span></span><span>"), std::string::npos);
  size_t nLastDel = s.find("\">c</del></span>");
  ASSERT_NE(nLastDel, std::string::npos);
  size_t nIns = s.find("<span class=msoIns><ins name=\"00000100-0-1.5.1\"");
  // The new text must follow the last deleted piece directly, so the expected position is the end
  // of that piece's closing tags.
  EXPECT_EQ(nIns, nLastDel + strlen("\">c</del></span>"));
  EXPECT_EQ(Count(s, "<ins "), 1u);
  EXPECT_NE(s.find("\">abd</ins></span>"), std::string::npos);
  EXPECT_NE(s.find(":msg(abc->abd)]</span>"), std::string::npos);
  EXPECT_NE(s.find(GetRevisionAuthor()), std::string::npos);
}

TEST(ReviseHtml, RecordKinds) {
  // Every case lists what must appear and what must not. The absent list catches a mark of the
  // wrong kind, such as a font name inserted as if it were text.
  struct Case {
    const char* name;
    CheckRecord rec;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  } cases[] = {
      {"font record: only an insertion with its hint at the paragraph end",
       Rec(0x100, 0, FIELD_FONT, REVISE_UPDATE, "SimHei", "SimSun"),
       {"</ins></span><span lang=EN-US", "(SimHei->SimSun)]</span></p>"},
       {"<del", "\">SimSun</ins>"}},
      {"superscript in the new text", Rec(0x100, 0, FIELD_TEXT, REVISE_INSERT, "ab", "m<superscript>2</superscript>"),
       {"\">m<sup>2</sup></ins></span>"},
       {"superscript>"}},
      {"texts are escaped", Rec(0x100, 0, FIELD_TEXT, REVISE_UPDATE, "ab", "<script>x&y</script>", "1.5.1", "a<b"),
       {"&lt;script&gt;x&amp;y&lt;/script&gt;", "a&lt;b"},
       {"<script>"}},
      {"message records stay hints", Rec(0x100, 0, FIELD_TEXT, REVISE_MESSAGE, "ab", "entry lacks a year", "14.2"),
       {"\"></ins></span>", "entry lacks a year)]"},
       {"\">entry lacks a year</ins>"}},
      {"deletion carries its hint", Rec(0x100, 0, FIELD_TEXT, REVISE_DELETE, "c", ""),
       {"\">c</del></span><span lang=EN-US"},
       {"<ins"}},
  };
  for (const Case& c : cases) {
    // Each case gets new pages, so marks from the one before can't satisfy its searches.
    Fixture f({Para(0x100, "<span>ab</span><span>c</span>")}, {0x100});
    std::string s = f.Mark({c.rec});
    for (const std::string& p : c.present) EXPECT_NE(s.find(p), std::string::npos) << c.name << ": " << p << "\n" << s;
    for (const std::string& a : c.absent) EXPECT_EQ(s.find(a), std::string::npos) << c.name << ": " << a;
  }
}

TEST(ReviseHtml, OverlappingDeletionsAndRangeResetPerPage) {
  Fixture f({Para(0x100, "<span>abcdef</span>"), Para(0x200, "<span>abcdef</span>")}, {0x100, 0x200});
  // Same paragraph: the later record (cd) is applied first; abcd overlaps it and is not marked.
  std::string s = f.Mark({Rec(0x100, 0, FIELD_TEXT, REVISE_DELETE, "abcd", ""),
                          Rec(0x100, 2, FIELD_TEXT, REVISE_DELETE, "cd", "")});
  EXPECT_EQ(Count(s, "<del "), 1u) << s;
  EXPECT_NE(s.find("\">cd</del>"), std::string::npos);
  // Equal positions on another page are marked: the range does not carry over.
  Fixture g({Para(0x100, "<span>abcdef</span>"), Para(0x200, "<span>abcdef</span>")}, {0x100, 0x200});
  // Both records cover characters 2 and 3, but of different paragraphs on different pages, so two
  // deletions are expected.
  s = g.Mark({Rec(0x100, 0, FIELD_TEXT, REVISE_DELETE, "cd", ""), Rec(0x200, 0, FIELD_TEXT, REVISE_DELETE, "cd", "")});
  EXPECT_EQ(Count(s, "<del "), 2u);
}

TEST(ReviseHtml, DocumentBlockLinksAndSearchRules) {
  Fixture f({Para(0x100, "<span>see table</span>"), Para(0x300, "<span>Table 1 it's</span>")}, {0x100, 0x300});
  // The reference stands on page 0 and its target, paragraph 0x300, on page 1. The link therefore
  // needs both the other page's file name and the paragraph's name.
  CheckRecord link = Rec(0x100, 0, FIELD_TEXT, REVISE_REFERENCE, "table", "Table 1");
  link.new_paraId = 0x300;
  std::vector<CheckRecord> recs = {link};
  for (const char* t : {"one", "two", "three"}) recs.push_back(Rec(kDocumentParaId, 0, FIELD_CONTENT, REVISE_MESSAGE, "", t, "12.1"));
  // The value sits at offset 8 of "Table 1 it's", just after "Table 1" and a blank.
  std::vector<KeyVal> values = {KeyVal(1, "it's", 0x300, 8, "", "r1")};
  f.Mark(recs, values);
  const std::string& last = f.doc.m_vecPage[1];
  size_t h = last.find("DocumentNotes");
  size_t a = last.find(">1.</span>"), b = last.find(">2.</span>"), c = last.find(">3.</span>");
  ASSERT_NE(h, std::string::npos);
  // The notes must follow the heading in the order of their records, numbered from 1.
  EXPECT_TRUE(h < a && a < b && b < c) << last;
  EXPECT_LT(last.find("color:red'>one<"), last.find("color:red'>three<"));
  EXPECT_EQ(Count(f.doc.m_vecPage[0] + last, "DocumentNotes"), 1u);
  EXPECT_NE(f.doc.m_vecPage[0].find("<a href=\"my%20doc_1.htm#00000300\">Table 1</a></ins>"), std::string::npos)
      << f.doc.m_vecPage[0];
  // The apostrophe is written as \x27 inside the script, since a plain one would end the quoted
  // argument. The visible text keeps it.
  EXPECT_NE(last.find("<a href=\"javascript:void(0)\" onclick=\"searchRule('it\\x27s')\">it's</a>"), std::string::npos)
      << last;
  // MarkHtml writes the page number back into the records. Notes on the whole document belong to
  // the last page, here 1.
  for (const CheckRecord& r : f.results.m_vecCheck) EXPECT_EQ(r.page_num, r.paraId == 0x100 ? 0 : 1);
}

TEST(ReviseHtml, FailuresSkipTheRecord) {
  Fixture f({Para(0x100, "<span>abc</span>")}, {0x100});
  std::string before = f.doc.m_vecPage[0];
  CheckRecord missing = Rec(0x999, 0, FIELD_TEXT, REVISE_UPDATE, "abc", "x");
  EXPECT_EQ(f.reviser.ApplyRecord(f.doc.m_vecPage[0], missing, true), -2);
  // The message gives the id in hex, padded with blanks to eight places.
  EXPECT_NE(GetLastErrorCopy().find("Cannot locate para ending with offset =      999"), std::string::npos);
  std::string s = f.Mark({Rec(0x100, 0, FIELD_TEXT, REVISE_UPDATE, "zzz", "x")});
  // A text that isn't found must leave the page exactly as it was, without a half-written mark.
  EXPECT_EQ(s, before);
  EXPECT_EQ(GetLastErrorCopy(), "zzz Cannot locate in the document.");
  CDocxParser empty;
  CCheckResults r;
  // A parser without pages has nothing to mark and gives -1, unlike a single record that fails.
  EXPECT_EQ(f.reviser.MarkHtml(&empty, &r, {}), -1);
}
