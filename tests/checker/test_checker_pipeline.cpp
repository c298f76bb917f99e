// The check pipeline of one worker: checks of files and texts, result texts and files, the
// keyword corrections, and the roads that start from a saved result.
#include <gtest/gtest.h>
#include <unistd.h>

#include <json/json.h>

#include "Checker/CheckEnv.h"
#include "Checker/CheckResults.h"
#include "Docx/DocxParser.h"
#include "CodeTrans/EncodingModel.h"
#include "foundation/ErrorMsgTable.h"
#include "foundation/LastError.h"
#include "foundation/TextUtil.h"
#include "Checker/DocFormatChecker.h"
#include "Checker/ReportChecker.h"
#include "CodeTrans/STLCodeTrans.h"
#include "test_support.h"

using lumarik_test::FileExists;
using lumarik_test::MakeTempDir;
using lumarik_test::ReadFile;
using lumarik_test::WriteFile;

namespace {

// Three paragraphs. The one at index 1 carries <, & and quotes, so the tests can see whether
// markup characters are escaped in XML and come back unchanged from both result forms.
const char kText[] = "1 概述\n1.1 目的 a<b & \"c\"\n表1 统计\n";

// Gives each test a fresh folder that also serves as the engine folder, and a message table with
// scores for three codes. Tests build their workers from env, so a test that needs another service
// in env must set it before it builds the worker.
class Pipeline : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = MakeTempDir("pipeline");
    SetDocEngineFolder(dir);
    // The first line is a heading. The others hold code, message, score per finding and the most
    // one code can cost, so a single 1.5.2 finding takes 2 points off 100.
    ASSERT_TRUE(WriteFile(dir + "/msg.txt", "h\n1.5.2 用词错误 2 10\n1.1.1 字体 1 5\n1.1.2 字号 1 5\n"));
    ASSERT_GT(table.Import(dir + "/msg.txt"), 0);
    env.pErrorMsgTable = &table;
  }
  void TearDown() override {
    SetDocEngineFolder("");
  }
  // Adds keyword corrections to the worker's collector, as the keyword pass would.
  void AddFindings(CReportChecker& w, size_t nPara, const char* pszScan) {
    // ASSERT leaves just this helper, not the test that called it. With nPara out of range the
    // test goes on without the finding and fails again at its own expectations.
    ASSERT_LT(nPara, w.Document().m_vecParagraph.size());
    EXPECT_EQ(w.AddKeywordFindings(w.Document().m_vecParagraph[nPara], pszScan), 1);
  }
  std::string dir;
  CErrorMsgTable table;
  CheckEnv env;  // what start-up would hand each worker
};

TEST_F(Pipeline, FileCheckWritesTheResultBesideTheInput) {
  ASSERT_TRUE(WriteFile(dir + "/report.txt", kText));
  for (int nFormat = 0; nFormat < 2; ++nFormat) {
    CReportChecker w(env);
    ASSERT_GT(w.ImportFile(dir + "/report.txt", "", 5, nFormat), 0);
    ASSERT_EQ(w.Check(5, nFormat, "", false), 1);  // type 5 has no processor: the check goes on
    // The proposal stands left of the arrow and the text found in the paragraph right of it, so 目的
    // becomes OrgStr below.
    AddFindings(w, 1, "(Check x)好-->目的$");
    // The return value depends on the format: the path of the written file for XML (0), the result
    // text itself for JSON (1).
    const char* psz = w.WriteResultFile(nFormat);
    ASSERT_NE(psz, nullptr);
    std::string strFile = dir + (nFormat ? "/report_Check.json" : "/report_Check.xml");
    std::string strWritten = ReadFile(strFile);
    std::string strResult = w.GetResult(0);
    if (nFormat == 0) {
      EXPECT_EQ(std::string(psz), strFile);
      // The XML declaration is put in front for the file alone; GetResult gives the text without
      // it.
      EXPECT_EQ(strWritten, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n" + strResult);
      EXPECT_EQ(strResult.find("<PRAXEL>\n<CheckResults>\r\n<docxPath>" + dir + "/report</docxPath>"), 0u);
      EXPECT_NE(strResult.find("<text>1.1 目的 a&lt;b &amp; &quot;c&quot;</text>"), std::string::npos);
      EXPECT_NE(strResult.find("<TotalScore>98.00</TotalScore>"), std::string::npos);
      // Besides the _Check file there is a result for the document itself, named by the bare stem.
      // This is why an input called data.json needs special care in the re-check test.
      EXPECT_TRUE(FileExists(dir + "/report.xml"));
    } else {
      EXPECT_EQ(std::string(psz), strWritten);
      EXPECT_EQ(strResult, strWritten);
      Json::Value root;
      ASSERT_TRUE(Json::Reader().parse(strResult, root));
      EXPECT_EQ(root["docxFile"].asString(), "report");
      EXPECT_EQ(root["reportType"].asInt(), 5);
      EXPECT_EQ(root["Errors"][0]["OrgStr"].asString(), "目的");
      EXPECT_EQ(root["Errors"][0]["text"].asString(), "1.1 目的 a<b & \"c\"");
      EXPECT_EQ(root["Statistics"]["TotalScore"].asDouble(), 98.0);
      EXPECT_TRUE(FileExists(dir + "/report.json"));
    }
    // The agent's texts are empty after a check without rule agent; other types give null.
    for (int nType : {1, 6, 7, 8}) EXPECT_STREQ(w.GetResult(nType), "") << nType;
    EXPECT_EQ(w.GetResult(2), nullptr);
  }
}

TEST_F(Pipeline, MemoryCheckReturnsTheTextAndWritesNoResult) {
  CReportChecker w(env);
  ASSERT_EQ(w.ImportMemory(kText, 0, 1), 1);
  ASSERT_EQ(w.Check(0, 1, "", false), 1);
  std::string strJson = w.CopyResultText(1);
  Json::Value root;
  ASSERT_TRUE(Json::Reader().parse(strJson, root));
  EXPECT_EQ(root["docxFile"].asString(), w.Document().docxFile);
  EXPECT_EQ(root["Statistics"]["TotalScore"].asDouble(), 100.0);
  // Without findings "Errors" is null, not an empty array, so a reader of the results has to
  // accept null as "no findings".
  EXPECT_TRUE(root["Errors"].isNull());
  std::string strXml = w.CopyResultText(0);
  EXPECT_EQ(strXml.find("<PRAXEL>\n<CheckResults>\r\n"), 0u);
  // The expected ending is 27 bytes long: 15 for the first tag, 2 for its line break, 9 for the
  // second tag and 1 for the last newline.
  EXPECT_EQ(strXml.substr(strXml.size() - 27), "</CheckResults>\r\n</PRAXEL>\n");
  EXPECT_EQ(std::string(w.GetResult(0)), strXml);  // the last call's format
  EXPECT_FALSE(FileExists(dir + "/" + w.Document().docxFile + "_Check.json"));
  EXPECT_FALSE(FileExists(dir + "/" + w.Document().docxFile + "_Check.xml"));
  EXPECT_STREQ(w.GetCurTemplateInfo(),
               "{\r\n  \"zmt_organization\": \"\",\r\n  \"zmt_argument\": \"\",\r\n  \"zmt_area\": \"\"\r\n}\r\n");
}

TEST_F(Pipeline, KeywordCorrections) {
  CReportChecker w(env);
  w.ImportMemory("a bad fin", 0, 1);
  // This reference points into the worker's paragraph vector, so no further import may run on w
  // while para is in use.
  const ParaInfo& para = w.Document().m_vecParagraph[0];
  // The codes tell how far the scan text could be read: -1 for null or no "(Check" marker, -2 when
  // the label's parenthesis is not closed, -3 when the closing "$" is absent.
  EXPECT_EQ(w.AddKeywordFindings(para, nullptr), -1);
  EXPECT_EQ(w.AddKeywordFindings(para, "no marker"), -1);
  EXPECT_EQ(w.AddKeywordFindings(para, "(Check x"), -2);
  EXPECT_EQ(w.AddKeywordFindings(para, "(Check x) good-->bad"), -3);
  EXPECT_EQ(w.Results().m_vecCheck.size(), 0u);
  // Text around the marker, here the braces, is ignored, and "##" separates the corrections. In "a
  // bad fin" the word bad starts at 2 and fin at 6, which are the offsets expected below.
  EXPECT_EQ(w.AddKeywordFindings(para, "{(Check 3)good-->bad##fine-->fin$}"), 1);
  auto& v = w.Results().m_vecCheck;
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].errorno, "1.5.2");
  EXPECT_EQ(v[0].OrgStr, "bad");
  EXPECT_EQ(v[0].NewStr, "good");
  EXPECT_EQ(v[0].offset, 2);
  EXPECT_EQ(v[0].text, "a bad fin");
  EXPECT_EQ(v[1].OrgStr, "fin");
  EXPECT_EQ(v[1].NewStr, "fine");
  EXPECT_EQ(v[1].offset, 6);
  EXPECT_EQ(w.KeywordPass(), 1);  // no scanner in this build: nothing added
  EXPECT_EQ(v.size(), 2u);
}

TEST_F(Pipeline, ReCheckFormatFromJsonAndXmlResults) {
  CReportChecker w(env);
  EXPECT_EQ(w.ReCheckFormat(dir + "/x_Check.json", 0), -1);
  // The result file does not exist either, yet the error reported is the absent format checker.
  EXPECT_EQ(GetLastErrorCopy(), "g_pDocFormatChecker not init!");

  CDocFormatChecker checker(dir);
  // w was built before this line, so the cases below build new workers that get the checker
  // through env.
  env.pDocFormatChecker = &checker;
  // An input named like its document result ("data.json") keeps it under "_out", where the
  // re-check must find it.
  struct {
    const char* pszInput;
    const char* pszStem;
    int nFormat;
  } cases[] = {{"thesis.txt", "thesis", 1}, {"thesis.txt", "thesis", 0}, {"data.json", "data", 1}};
  for (auto& c : cases) {
    const int nFormat = c.nFormat;
    SCOPED_TRACE(c.pszInput);
    ASSERT_TRUE(WriteFile(dir + "/" + c.pszInput, kText));
    CReportChecker first(env);
    ASSERT_GT(first.ImportFile(dir + "/" + c.pszInput, "", 6, nFormat), 0);
    first.Check(6, nFormat, "", false);
    // 1.1.1 and 1.1.2 stand for findings the format re-check replaces, 1.5.2 for one it must keep.
    // OrgStr repeats the code so that the survivor can be recognised after loading.
    for (const char* code : {"1.1.1", "1.1.2", "1.5.2"}) {
      CheckRecord r;
      r.paraId = first.Document().m_vecParagraph[1].paraId;
      r.errorno = code;
      r.field = FIELD_TEXT;
      r.OrgStr = code;
      first.Results().AddCheck(r);
    }
    // The re-check starts from the saved file, so the added records have to be written first.
    ASSERT_NE(first.WriteResultFile(nFormat), nullptr);
    std::string strResult = dir + "/" + c.pszStem + (nFormat ? "_Check.json" : "_Check.xml");

    // A missing result file fails and touches nothing.
    std::string strBefore = ReadFile(strResult);
    CReportChecker again(env);
    EXPECT_EQ(again.ReCheckFormat(dir + "/missing_Check.json", 0), -1);
    EXPECT_EQ(ReadFile(strResult), strBefore);

    ASSERT_EQ(again.ReCheckFormat(strResult, 0), 1) << nFormat << ": " << GetLastErrorCopy();
    // The re-check fills the worker's document model as well as its findings, without a new import
    // of the input.
    EXPECT_EQ(again.Document().m_vecParagraph.size(), 3u);
    EXPECT_EQ(again.Document().GetParaText(again.Document().m_vecParagraph[1].paraId), "1.1 目的 a<b & \"c\"");
    int nKept = 0;
    for (const CheckRecord& r : again.Results().m_vecCheck) {
      EXPECT_NE(r.errorno, "1.1.1");  // no template is stored, so the re-check adds none
      EXPECT_NE(r.errorno, "1.1.2");
      nKept += r.errorno == "1.5.2" && r.OrgStr == "1.5.2";
    }
    // Exactly one: the record was neither lost nor added a second time by the load.
    EXPECT_EQ(nKept, 1);
    ASSERT_NE(again.WriteResultFile(nFormat), nullptr);
    std::string strAfter = ReadFile(strResult);
    EXPECT_EQ(strAfter.find("1.1.1"), std::string::npos);
    EXPECT_EQ(strAfter.find("1.1.2"), std::string::npos);
    EXPECT_NE(strAfter.find("1.5.2"), std::string::npos);
    // Matters most for data.json, whose name is also the default name of the document result.
    // Writing there would destroy the input.
    EXPECT_EQ(ReadFile(dir + "/" + c.pszInput), kText);
  }
  // A result that names files in another folder is refused.
  std::string strOther = MakeTempDir("pipeline_other");
  // Uses the XML result left by the second case. Its docxPath still names the first folder.
  ASSERT_TRUE(WriteFile(strOther + "/thesis_Check.xml", ReadFile(dir + "/thesis_Check.xml")));
  CReportChecker moved(env);
  EXPECT_EQ(moved.ReCheckFormat(strOther + "/thesis_Check.xml", 0), -1);
}

// The shipped sample report checked from UTF-8, GBK and UTF-16 files gives the same result.
TEST_F(Pipeline, SampleReportInThreeEncodings) {
  std::string strModel = lumarik_test::DataRoot() + "/Data/CodeTrans.model";
  if (!FileExists(strModel) || LoadEncodingModel(strModel) != 0) GTEST_SKIP() << "no encoding model";
  std::string strUtf8 = ReadFile(std::string(LUMARIK_SOURCE_DIR) + "/samples/sample_report.txt");
  ASSERT_FALSE(strUtf8.empty());
  std::string strGbk;
  Utf8ToAnsi(strUtf8.c_str(), strGbk);
  std::u16string u;
  Utf8ToUtf16(strUtf8.c_str(), u);
  std::string strUtf16 = "\xFF\xFE";
  // Low byte first, to match the FF FE mark: 管 is U+7BA1 and is written as A1 7B.
  for (char16_t c : u) strUtf16 += std::string{(char)(c & 0xFF), (char)(c >> 8)};
  std::string strRef;
  for (auto& c : {std::make_pair("u8", strUtf8), std::make_pair("gbk", strGbk), std::make_pair("u16", strUtf16)}) {
    std::string strPath = dir + "/sample_" + c.first + ".txt";
    ASSERT_TRUE(WriteFile(strPath, c.second));
    CReportChecker w(env);
    ASSERT_GT(w.ImportFile(strPath, "", 1, 1), 0);
    w.Check(1, 1, "", false);
    for (const ParaInfo& p : w.Document().m_vecParagraph)
      if (p.text.find("管网") != std::string::npos) w.AddKeywordFindings(p, "(Check k)管道-->管网$");
    Json::Value root;
    // With format 1 WriteResultFile returns the JSON text, so it can go straight to the parser.
    ASSERT_TRUE(Json::Reader().parse(w.WriteResultFile(1), root));
    // Guards the comparison below, which would also hold if all three checks had found nothing.
    EXPECT_GT(root["Statistics"]["TotalCount"].asInt(), 5);
    EXPECT_TRUE(root["Statistics"].isMember("TotalScore"));
    // Path and name contain the encoding's label and differ by design, so they are taken out
    // before comparing.
    root.removeMember("docxPath");
    root.removeMember("docxFile");
    std::string strNow = Json::StyledWriter().write(root);
    if (strRef.empty()) strRef = strNow;
    EXPECT_EQ(strNow, strRef) << c.first;
  }
}

// An import of a Word file on a handle that imported a web page before: the model's input is the
// Word file now, so the converter's rendering beside it is read under its own name.
TEST_F(Pipeline, ImportDocForgetsTheEarlierInput) {
  ASSERT_TRUE(WriteFile(dir + "/page.htm", "<html><body><p>x</p></body></html>"));
  CReportChecker w(env);
  ASSERT_EQ(w.ImportFile(dir + "/page.htm", "", 0, 0), 1);
  ASSERT_TRUE(WriteFile(dir + "/page.docx", "not a package"));
  w.ImportDoc(dir + "/page.docx", "");  // no converter here: the import fails
  MarkOurOutput(dir + "/page.htm");      // as the converter marks the rendering it writes there
  EXPECT_EQ(w.Document().format, "docx");
  EXPECT_EQ(w.Document().AvoidInput(dir + "/page.htm"), dir + "/page.htm");
  // A name is changed just when it would hit the current input: page.docx gets "_out", while
  // page.htm, the input of the earlier import, is free again.
  EXPECT_EQ(w.Document().AvoidInput(dir + "/page.docx"), dir + "/page_out.docx");
}

TEST_F(Pipeline, ShowHtmlErrorOnAMissingResult) {
  CReportChecker w(env);
  // The failure is returned as readable text, not as null, so a caller can't tell it from a page
  // by testing the pointer.
  const char* psz = w.ShowHtmlError(dir + "/none_Check.xml");
  ASSERT_NE(psz, nullptr);
  EXPECT_STREQ(psz, ("Failed reading file " + dir + "/none_Check.xml").c_str());
}

}  // namespace
