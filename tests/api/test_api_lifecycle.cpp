// Start-up, shut-down, the handle registry and the exports' answers when their worker or component is missing.
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstring>
#include <ctime>
#include <functional>
#include <sstream>

#include "API/ApiGlobals.h"
#include "Checker/DocFormatChecker.h"
#include "foundation/LastError.h"
#include "LumarikAPI.h"
#include "api_support.h"
#include "test_support.h"

using namespace lumarik_test;
using namespace api_test;

namespace {

// Drives the exported calls inside one process and checks return values, the last error text and
// the daily error log together. Start-up fills process-wide state (the handle registry, the error
// table, the format checker, the knowledge log) and shut-down clears it, so each test using the
// fixture begins from a stopped library. A test builds a private data root, starts on it, makes
// its calls, and reads the last error before another call can replace it. The test without the
// fixture depends on running before any start-up.
LogsInTempFolder s_logs;

std::string LastError() { return PRAXEL_GetLastErrorMsg(); }

// The file name is the local date, eight digits, so with its terminator it takes 9 of the 16
// bytes. The whole day's file is returned, including lines written by earlier tests in this run.
std::string ErrorLog() {
  time_t t = time(nullptr);
  struct tm tmNow;
  localtime_r(&t, &tmNow);
  char sz[16];
  strftime(sz, sizeof sz, "%Y%m%d", &tmNow);
  return ReadFile(g_strLogFolder + "/" + sz + ".err");
}

// Runs first: nothing has been started in this process yet.
TEST(ApiBeforeStartUp, EveryCallAnswersWithItsFailureValue) {
  // Shut-down without a start-up answers 0, which is told apart from the non-zero answer after a
  // real run.
  EXPECT_EQ(PRAXEL_Exit(), 0);
  EXPECT_EQ(PRAXEL_NewInstance(), -1);
  EXPECT_EQ(LastError(), "Not Init, no operation!");
  EXPECT_EQ(PRAXEL_GetResult(0, 0), nullptr);
  EXPECT_EQ(LastError(), "PRAXEL not init!");
  // The lookup fails first and the export then sets its own text, so the lookup's message can be
  // seen only in the log, not through the last error.
  EXPECT_NE(ErrorLog().find("\tGetReportCheckerWorker  argument(handle 0) is invalid!\n"), std::string::npos);
  EXPECT_EQ(PRAXEL_DeleteInstance(0), 0);
  EXPECT_EQ(LastError(), "KR_DeleteInstance  argument(handle 0) is invalid!");
  EXPECT_EQ(ZMT_AddRule("{}", 1), -1);  // 0 would be the index of a first rule
  EXPECT_EQ(LastError(), "g_pZMTManager not init!");
  EXPECT_EQ(ZMT_GetSysInfo(), nullptr);
  EXPECT_EQ(LastError(), "g_pZMTManager not init!");
  EXPECT_EQ(PRAXEL_GetTemplateCount(), 0);
  EXPECT_EQ(LastError(), "g_pDocFormatChecker not init!");
  EXPECT_EQ(Audit_GetErrorInfo(), nullptr);
  // 0 here means "not started"; after a start-up an unreadable file gives -1 instead.
  EXPECT_EQ(PRAXEL_ImportErrorMsg("/no/such.txt"), 0);
}

// TearDown also runs after a failed ASSERT, so a library left running cannot make the next test's
// start-up be refused. Tests that have already shut down simply call PRAXEL_Exit a second time,
// and its result is ignored.
class ApiLifecycle : public ::testing::Test {
 protected:
  void TearDown() override { PRAXEL_Exit(); }
};

// Start-up takes handle 0, so the first new instance is 1. After 0 is deleted the next one is 2,
// not 0: a caller holding an old number must not reach somebody else's worker.
TEST_F(ApiLifecycle, HandlesCountFromZeroAndSlotsAreNeverReused) {
  ASSERT_EQ(PRAXEL_Init(MakeDataRoot().c_str(), nullptr), 1) << LastError();
  EXPECT_NE(GetReportCheckerWorker(0), nullptr);  // made by start-up
  EXPECT_EQ(PRAXEL_NewInstance(), 1);
  EXPECT_EQ(PRAXEL_DeleteInstance(0), 1);
  EXPECT_EQ(PRAXEL_NewInstance(), 2);
  // A deleted number stays within the known range, so deleting it again succeeds although the
  // lookup now yields null.
  EXPECT_EQ(PRAXEL_DeleteInstance(0), 1);  // already deleted
  EXPECT_EQ(GetReportCheckerWorker(0), nullptr);
  // Handles 0, 1 and 2 have been given out, so 3 is the first number past the end; -1 covers the
  // lower bound.
  for (int nBad : {-1, 3, 1000}) {
    EXPECT_EQ(PRAXEL_DeleteInstance(nBad), 0);
    EXPECT_EQ(LastError(), "KR_DeleteInstance  argument(handle " + std::to_string(nBad) + ") is invalid!");
  }
  // Handles 1 and 2 are still live, so shut-down must work without the caller deleting them first.
  EXPECT_NE(PRAXEL_Exit(), 0);
  EXPECT_EQ(PRAXEL_NewInstance(), -1);
  // Numbers restart after a new start-up.
  ASSERT_EQ(PRAXEL_Init(MakeDataRoot().c_str(), nullptr), 1) << LastError();
  // Start-up has taken 0 again, so this is 1; a counter that survived shut-down would give 3.
  EXPECT_EQ(PRAXEL_NewInstance(), 1);
}

TEST_F(ApiLifecycle, ExportsRefuseUnknownAndDeletedHandles) {
  ASSERT_EQ(PRAXEL_Init(MakeDataRoot().c_str(), nullptr), 1) << LastError();
  ASSERT_EQ(PRAXEL_NewInstance(), 1);
  // Leaves number 1 as an emptied slot, which differs from a number that was not handed out. The
  // loop below tries both kinds, plus a negative one.
  ASSERT_EQ(PRAXEL_DeleteInstance(1), 1);
  // Failure values differ between exports (null, 0, a message text or an empty string), so each
  // row carries its own test and the loop checks only what they share.
  struct Case {
    const char* pszName;
    std::function<bool(int)> fn;  // true when the export gave its failure value
  } cases[] = {
      {"CheckReportF", [](int h) { return PRAXEL_CheckReportF("/x/a.docx", "", "", 1, 1, false, h) == nullptr; }},
      {"CheckReportM", [](int h) { return PRAXEL_CheckReportM("text", nullptr, "", 1, 1, false, h) == nullptr; }},
      {"ReCheckFormat", [](int h) { return PRAXEL_ReCheckFormat("/x/a_Check.json", 0, 1, h) == nullptr; }},
      {"GetResult", [](int h) { return PRAXEL_GetResult(0, h) == nullptr; }},
      {"ImportDoc", [](int h) { return PRAXEL_ImportDoc("/x/a.docx", "", h) == nullptr; }},
      {"LoadDocResult", [](int h) { return PRAXEL_LoadDocResult("/x/a.xml", h) == 0; }},
      {"ShowHtmlError",
       [](int h) {
         // This export hands back the message itself instead of null. The null test comes first so
         // that a wrong null fails the check and does not crash strcmp.
         const char* psz = PRAXEL_ShowHtmlError("/x/a_Check.xml", h);
         return psz != nullptr && strcmp(psz, "PRAXEL not init!") == 0;
       }},
      {"ReviseReportF",
       [](int h) {
         // Failure here is an empty string, not null.
         const char* psz = PRAXEL_ReviseReportF("/x/a_Check.xml", h);
         return psz != nullptr && *psz == '\0';
       }},
      {"GetCurTemplateInfo", [](int h) { return PRAXEL_GetCurTemplateInfo(h) == nullptr; }},
      {"ScanTextMem", [](int h) { return ZMT_ScanTextMem("text", -1, 1, h) == nullptr; }},
  };
  for (auto& c : cases) {
    for (int nHandle : {-1, 1, 7}) {
      SCOPED_TRACE(std::string(c.pszName) + " handle " + std::to_string(nHandle));
      // All cases expect the same text, so without clearing it a call that set no error would pass
      // on the message of the case before.
      SetLastErrorText("");
      EXPECT_TRUE(c.fn(nHandle));
      EXPECT_EQ(LastError(), "PRAXEL not init!");
    }
  }
  // The lookup's own message is the log line before the export's.
  const std::string strLog = ErrorLog();
  // Searching from the end picks the lookup line of the last case run with handle 7. The export's
  // line must come after it; an earlier case's line cannot satisfy the second search.
  const size_t nLookup = strLog.rfind("\tGetReportCheckerWorker  argument(handle 7) is invalid!\n");
  ASSERT_NE(nLookup, std::string::npos);
  EXPECT_NE(strLog.find("\tPRAXEL not init!\n", nLookup), std::string::npos);
}

TEST_F(ApiLifecycle, LiveHandleCallsReachTheWorker) {
  ASSERT_EQ(PRAXEL_Init(MakeDataRoot().c_str(), nullptr), 1) << LastError();
  // Handle 0 is live but has checked nothing yet, so index 2 has no result.
  EXPECT_EQ(PRAXEL_GetResult(2, 0), nullptr);
  EXPECT_EQ(PRAXEL_CheckReportF("/no/such/folder/a.docx", "", "", 1, 1, false, 0), nullptr);
  // The summary names its cause.
  EXPECT_EQ(LastError(), "Cannot open file /no/such/folder/a.docx: Cannot convert file /no/such/folder/a.docx");
  // Extractions make no handle, and their texts stay valid.
  const char* psz1 = PRAXEL_ExtractKnowledge("第一段", 1);
  // Copied before the second extraction, so that a shared buffer being overwritten would show as a
  // difference below. A null answer is tolerated here and the later comparisons are then skipped.
  const std::string str1 = psz1 != nullptr ? psz1 : "";
  const char* psz2 = PRAXEL_ExtractKnowledge("第二段", 1);
  // Still 1, because only start-up has taken a number; two extractions that registered workers
  // would have pushed this to 3.
  EXPECT_EQ(PRAXEL_NewInstance(), 1);
  if (psz1 != nullptr) {
    EXPECT_EQ(std::string(psz1), str1);  // the first text outlives the second call
  }
  if (psz1 != nullptr && psz2 != nullptr) {
    EXPECT_NE(psz1, psz2);
  }
}

TEST_F(ApiLifecycle, SecondStartUpIsRefusedAndChangesNothing) {
  const std::string strRoot = MakeDataRoot();
  ASSERT_EQ(PRAXEL_Init(strRoot.c_str(), nullptr), 1) << LastError();
  ASSERT_EQ(PRAXEL_NewInstance(), 1);
  // The addresses serve as identities: if the refused start-up had rebuilt the worker or the
  // table, the comparisons below would most likely differ.
  CReportChecker* pWorker = GetReportCheckerWorker(1).get();
  CErrorMsgTable* pTable = g_pErrorMsgTable;
  // A different data root is passed on purpose, so a start-up that got as far as setting the
  // folder would be caught by the ApiDataFolder check.
  EXPECT_EQ(PRAXEL_Init(MakeDataRoot().c_str(), nullptr), 0);
  EXPECT_NE(LastError().find("PRAXEL_Exit"), std::string::npos) << LastError();
  EXPECT_TRUE(g_bInitialized);
  EXPECT_EQ(ApiDataFolder(), strRoot);
  EXPECT_EQ(GetReportCheckerWorker(1).get(), pWorker);
  EXPECT_EQ(g_pErrorMsgTable, pTable);
  // The count goes on from 1 to 2; a registry reset by the refused call would give 1 again.
  EXPECT_EQ(PRAXEL_NewInstance(), 2);
}

TEST_F(ApiLifecycle, FailedStartUpsReturnTheirCodeAndMakeNoHandle) {
  struct Case {
    const char* pszName;
    // The first flag leaves out the error table and the second the font table, so each row lacks
    // exactly one required file.
    DataRootOptions opt;
    int nExpected;
    const char* pszMessageStart;
  } cases[] = {
      {"no ErrorMessage.dat", {false, true, true, ""}, -6, "Fail read file "},
      {"no FontSize.dat", {true, false, true, ""}, -7, "Fail read file "},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.pszName);
    const std::string strRoot = MakeDataRoot(c.opt);
    EXPECT_EQ(PRAXEL_Init(strRoot.c_str(), nullptr), c.nExpected);
    // With start position 0, rfind can match only at the very beginning, so this is a prefix test.
    // The text must be read before PRAXEL_NewInstance below replaces it.
    EXPECT_EQ(LastError().rfind(c.pszMessageStart, 0), 0u) << LastError();
    EXPECT_NE(LastError().find(strRoot), std::string::npos) << LastError();
    EXPECT_FALSE(g_bInitialized);
    EXPECT_EQ(PRAXEL_NewInstance(), -1);
    EXPECT_EQ(LastError(), "Not Init, no operation!");
    EXPECT_EQ(PRAXEL_Exit(), 0);  // no registry was opened
  }
  // A damaged table is a load failure too.
  const std::string strRoot = MakeDataRoot();
  // The length 9 is given because the literal contains zero bytes; without it the string would end
  // after its first byte.
  ASSERT_TRUE(WriteFile(strRoot + "/Data/Error/ErrorMessage.dat", std::string("\x05\0\0\0\0\0\0\0x", 9)));
  EXPECT_EQ(PRAXEL_Init(strRoot.c_str(), nullptr), -6);
  EXPECT_EQ(LastError(), "Fail read file " + strRoot + "/Data/Error/ErrorMessage.dat");
  // A retry after the damage is mended starts cleanly.
  ASSERT_TRUE(WriteFile(strRoot + "/Data/Error/ErrorMessage.dat",
                        ReadFile(DataRoot() + "/Data/Error/ErrorMessage.dat")));
  // No PRAXEL_Exit stands between the failed start-up and this one, so the failure itself must
  // have left the library startable.
  EXPECT_EQ(PRAXEL_Init(strRoot.c_str(), nullptr), 1) << LastError();
  EXPECT_EQ(PRAXEL_NewInstance(), 1);
}

TEST_F(ApiLifecycle, DataFolderResolvesAgainstTheCurrentFolder) {
  const std::string strRoot = MakeDataRoot();
  const std::string strParent = fs::path(strRoot).parent_path().string();
  const std::string strLeaf = fs::path(strRoot).filename().string();
  {
    // The inner block restores the former folder before the test moves to the parent folder.
    ScopedChdir cd(strRoot);
    // Null and an empty path both mean the current folder. The cast gives the list one element
    // type, which a bare nullptr beside a literal would not.
    for (const char* psz : {static_cast<const char*>(nullptr), ""}) {
      ASSERT_EQ(PRAXEL_Init(psz, nullptr), 1) << LastError();
      EXPECT_EQ(ApiDataFolder(), strRoot);
      // Needed in the loop, since a start-up while another is active is refused.
      PRAXEL_Exit();
    }
  }
  ScopedChdir cd(strParent);
  ASSERT_EQ(PRAXEL_Init(("./" + strLeaf).c_str(), nullptr), 1) << LastError();
  // The relative path is joined to the current folder as written, not normalised, so the "./"
  // stays in the middle.
  EXPECT_EQ(ApiDataFolder(), strParent + "/./" + strLeaf);
}

TEST_F(ApiLifecycle, FormatCheckOffLeavesTheTemplateExportsWithoutChecker) {
  DataRootOptions opt;
  opt.bFontTable = false;  // not needed without the format checker
  opt.strConfig = "{\"FormatCheck\": \"OFF\"}";
  ASSERT_EQ(PRAXEL_Init(MakeDataRoot(opt).c_str(), nullptr), 1) << LastError();
  EXPECT_EQ(g_pDocFormatChecker, nullptr);
  EXPECT_EQ(g_pFontSizeTable, nullptr);
  // Exports returning a number fail with 0 and those returning a pointer with null. A count of 0
  // could also mean an empty store, so the message is what tells the two apart.
  struct Case {
    const char* pszName;
    std::function<bool()> fn;
  } cases[] = {
      {"ImportTemplate", [] { return PRAXEL_ImportTemplate("/x/s.docx", 1, "o", "a", "g") == 0; }},
      {"EditTemplate", [] { return PRAXEL_EditTemplate(0, "/x/s.docx", 1, "o", "a", "g") == 0; }},
      {"DeleteTemplate", [] { return PRAXEL_DeleteTemplate(0) == 0; }},
      {"FindTemplate", [] { return PRAXEL_FindTemplate(1, "o", "a", "g") == 0; }},
      {"GetTemplate", [] { return PRAXEL_GetTemplate(0) == nullptr; }},
      {"GetTemplateCount", [] { return PRAXEL_GetTemplateCount() == 0; }},
      {"GetTemplateList", [] { return PRAXEL_GetTemplateList(1, "o") == nullptr; }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.pszName);
    SetLastErrorText("");
    EXPECT_TRUE(c.fn());
    EXPECT_EQ(LastError(), "g_pDocFormatChecker not init!");
  }
  PRAXEL_Exit();

  // The built switch file turns the format check on again.
  ASSERT_EQ(PRAXEL_Init(MakeDataRoot().c_str(), nullptr), 1) << LastError();
  EXPECT_NE(g_pDocFormatChecker, nullptr);
  EXPECT_NE(g_pFontSizeTable, nullptr);
  // Removes the text left by the loop above, which would otherwise make the last check fail.
  SetLastErrorText("");
  // The store answers now (the built store may hold default templates that match anything).
  EXPECT_EQ(PRAXEL_FindTemplate(1, "o", "a", "g"), g_pDocFormatChecker->FindTemplate(1, "o", "a", "g"));
  EXPECT_NE(LastError(), "g_pDocFormatChecker not init!");
}

TEST_F(ApiLifecycle, KnowledgeLogIsWrittenInTextModeWhileOpen) {
  WriteLogLine("not open yet");  // before start-up: nothing, no crash
  const std::string strRoot = MakeDataRoot();
  ASSERT_EQ(PRAXEL_Init(strRoot.c_str(), nullptr), 1) << LastError();
  ASSERT_NE(g_fpKnowGraph, nullptr);
  WriteLogLine("first");
  // Checks the line ends: a lone "\n" gains a "\r", while an existing "\r\n" is not doubled. The
  // text's own final line end plus the one added by the writer gives an extra empty line, so the
  // two calls yield four lines.
  WriteLogLine("two\nlines\r\n");
  // Shut-down closes the log, so its buffered lines are on disk before the file is read.
  PRAXEL_Exit();
  EXPECT_EQ(g_fpKnowGraph, nullptr);
  const std::string strLog = ReadFile(strRoot + "/Data/KnowGraph.txt");
  EXPECT_EQ(strLog.find("not open yet"), std::string::npos);
  std::istringstream in(strLog);
  std::string strLine;
  std::vector<std::string> lines;
  while (std::getline(in, strLine)) lines.push_back(strLine);
  ASSERT_EQ(lines.size(), 4u) << strLog;
  EXPECT_EQ(lines[0].size(), 1 + 19 + 1 + 1 + 5 + 1u);  // "[YYYY-mm-dd HH:MM:SS]\tfirst\r"
  // 21 is the length of the bracketed time stamp: 19 characters and two brackets. getline removes
  // only "\n", so the "\r" is still there to be checked.
  EXPECT_EQ(lines[0].substr(21), "\tfirst\r");
  EXPECT_EQ(lines[1].substr(21), "\ttwo\r");
  EXPECT_EQ(lines[2], "lines\r");
  EXPECT_EQ(lines[3], "\r");

  // A log that cannot be opened is reported and start-up goes on without it.
  const std::string strOther = MakeDataRoot();
  // A folder with the log's name makes opening it for writing fail.
  fs::create_directory(strOther + "/Data/KnowGraph.txt");
  ASSERT_EQ(PRAXEL_Init(strOther.c_str(), nullptr), 1) << LastError();
  EXPECT_EQ(g_fpKnowGraph, nullptr);
  EXPECT_NE(ErrorLog().find("\tFail writing file " + strOther + "/Data/KnowGraph.txt\n"), std::string::npos);
  WriteLogLine("nowhere");
}

TEST_F(ApiLifecycle, ErrorTableImportSavesWhereStartUpLoads) {
  const std::string strRoot = MakeDataRoot();
  const std::string strTable = strRoot + "/Data/Error/ErrorMessage.dat";
  ASSERT_EQ(PRAXEL_Init(strRoot.c_str(), nullptr), 1) << LastError();
  // Kept to show that a failed import leaves the saved table byte for byte as it was.
  const std::string strBefore = ReadFile(strTable);
  EXPECT_EQ(PRAXEL_ImportErrorMsg((strRoot + "/none.txt").c_str()), -1);
  EXPECT_EQ(LastError(), "Fail read file " + strRoot + "/none.txt");
  EXPECT_EQ(ReadFile(strTable), strBefore);

  // Three lines give two messages: the first line is not counted. The others hold an id, the text
  // and two numbers.
  ASSERT_TRUE(WriteFile(strRoot + "/msg.txt", "h\n1.6 请更新目录 2 2\n2.1 标准已更新 1 5\n"));
  EXPECT_EQ(PRAXEL_ImportErrorMsg((strRoot + "/msg.txt").c_str()), 2);
  Json::Value root;
  std::istringstream in(Audit_GetErrorInfo());
  ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &root, nullptr));
  ASSERT_EQ(root.size(), 2u);
  EXPECT_EQ(root[0]["id"].asString(), "1.6");
  EXPECT_EQ(root[0]["msg"].asString(), "请更新目录");
  // Drops the table in memory, so the two entries found after the restart can come only from the
  // saved file.
  PRAXEL_Exit();

  // The next start-up reads the saved table.
  ASSERT_EQ(PRAXEL_Init(strRoot.c_str(), nullptr), 1) << LastError();
  std::istringstream in2(Audit_GetErrorInfo());
  ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in2, &root, nullptr));
  EXPECT_EQ(root.size(), 2u);
}

}  // namespace
