// Marking a page with a finding in every paragraph (a 20,000-line text once took 37 s): the page is
// marked in one walk, and each paragraph comes out exactly as it does when marked on its own.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <regex>
#include <thread>

#include "Checker/CheckResults.h"
#include "Checker/ReportReviser.h"
#include "Docx/DocxParser.h"
#include "foundation/ErrorMsgTable.h"
#include "foundation/LastError.h"
#include "bounded_run.h"
#include "test_support.h"

using namespace lumarik_test;

namespace {

using lumarik_test::Watchdog;

std::string Para(uint32_t id, const std::string& inner) {
  char sz[96];
  snprintf(sz, sizeof(sz), "<p class=MsoNormal   name=\"%08X\" ><a name=\"%08X\" ></a>", id, id);
  return sz + inner + "</p>\r\n";
}

CheckRecord Rec(uint32_t id, int offset, int field, int type, const std::string& org, const std::string& nw) {
  CheckRecord r;
  r.paraId = id;
  r.offset = offset;
  r.field = field;
  r.revisetype = type;
  r.OrgStr = org;
  r.NewStr = nw;
  r.errorno = "1.5.1";
  r.errormsg = "msg";
  return r;
}

// The marks carry the minute they were made.
std::string WithoutTimes(const std::string& s) {
  return std::regex_replace(s, std::regex("datetime=\"[0-9T:-]+\""), "datetime=\"\"");
}

struct Marker {
  CDocxParser doc;
  CCheckResults results;
  CReportReviser reviser;
  CErrorMsgTable table;
  Marker() {
    doc.docxFile = "doc";
    std::string dir = MakeTempDir("linear");
    WriteFile(dir + "/m.txt", "code\tmessage\n100.1\tDocumentNotes\n100.2\tSimSun\n");
    table.Import(dir + "/m.txt");
    reviser.SetTables(&table, nullptr);
  }
  std::string Mark(const std::string& strPage, uint32_t nFirstId, const std::vector<CheckRecord>& vRecords) {
    doc.m_vecPage = {strPage};
    doc.pages_paraID = {nFirstId};
    results.m_vecCheck = vRecords;
    results.m_bSummarised = false;
    EXPECT_EQ(reviser.MarkHtml(&doc, &results, {}), 1);
    return WithoutTimes(doc.m_vecPage[0]);
  }
};

}  // namespace

TEST(ReviseLinear, EveryParagraphOfALongPageMarkedAsOnItsOwn) {
  SetProgressOutput(false);
  const int kParas = 20000;
  std::vector<std::string> vParas;
  std::vector<std::vector<CheckRecord>> vOwn;
  for (int i = 0; i < kParas; ++i) {
    uint32_t id = 0x100 + 0x40 * (uint32_t)i;
    vParas.push_back(Para(id, "<span>ab" + std::to_string(i) + "</span><span>cd</span>"));
    std::vector<CheckRecord> v = {Rec(id, 0, FIELD_TEXT, REVISE_UPDATE, "ab", "ax")};
    if (i % 7 == 0) v.push_back(Rec(id, 3, FIELD_TEXT, REVISE_DELETE, "cd", ""));  // two in one paragraph
    if (i % 11 == 0) v.push_back(Rec(id, 0, FIELD_FONT, REVISE_MESSAGE, "Arial", "SimSun"));
    if (i % 13 == 0) v.push_back(Rec(id, 0, FIELD_TEXT, REVISE_UPDATE, "zz", "yy"));  // not in the text
    vOwn.push_back(v);
  }
  Marker own;
  std::string strExpected;
  for (int i = 0; i < kParas; ++i) strExpected += own.Mark(vParas[i], 0x100 + 0x40 * (uint32_t)i, vOwn[i]);

  std::string strPage;
  std::vector<CheckRecord> vAll;
  for (int i = 0; i < kParas; ++i) {
    strPage += vParas[i];
    vAll.insert(vAll.end(), vOwn[i].begin(), vOwn[i].end());
  }
  // A record of a paragraph that is on no page, and the document-level block at the end.
  vAll.push_back(Rec(0x90000000, 0, FIELD_TEXT, REVISE_UPDATE, "ab", "ax"));
  CheckRecord doc = Rec(kDocumentParaId, 0, FIELD_CONTENT, REVISE_MESSAGE, "", "a note for the whole document");
  vAll.push_back(doc);
  Marker block;
  strExpected += block.Mark("", 0x100, {doc});

  Watchdog w("EveryParagraphOfALongPageMarkedAsOnItsOwn");
  Marker all;
  std::string strMarked = all.Mark(strPage, 0x100, vAll);
  ASSERT_EQ(strMarked.size(), strExpected.size());
  EXPECT_TRUE(strMarked == strExpected);
}
