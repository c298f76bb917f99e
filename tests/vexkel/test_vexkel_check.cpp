// The keyword scanner inside the library: started by the switch, fed by the field-dictionary import,
// and the keyword pass of a check, down to the revised Word file.
#include <gtest/gtest.h>

#include "Vexkel/Vexkel.h"
#include "vexkel_api_fixture.h"

namespace {

bool HasRule(const Json::Value& v, const std::string& strRule) {
  for (const Json::Value& r : v["Rules"])
    if (r.asString() == strRule) return true;
  return false;
}

class VexkelCheckTest : public ::testing::Test {
 protected:
  api_test::LogsInTempFolder logs;
  vxapi::Library lib;
  void SetUp() override {
    ASSERT_TRUE(lib.bStarted) << GetLastErrorCopy();
    ASSERT_EQ(lib.Import(vxapi::kKeywords), 3) << GetLastErrorCopy();
  }
};

TEST_F(VexkelCheckTest, ScanResultsOfEveryKind) {
  struct Case {
    const char* pszText;
    const char* pszRule;
    double dScanValue;
  } cases[] = {
      {"我们研究人工智能。", "人工智能", 8.0},
      {"我爱中國。", "[形变]中国-->中國", 2 * 4.0 * 4 / 6},
      {"我爱忠国。", "[音变]中国-->忠国", 1.5 * (4.0 / 6) * 4 * (8.0 / 9) * 0.1},
      {"合同中的违约条款。", "合同+违约", 5.0},
  };
  for (const Case& c : cases) {
    const char* p = Vexkel_ScanText(c.pszText, 0, 0);
    ASSERT_NE(p, nullptr);
    Json::Value v = vxapi::Parse(p);
    EXPECT_TRUE(HasRule(v, c.pszRule)) << c.pszText << " -> " << p;
    EXPECT_NEAR(v["illegal"]["scan_val"].asDouble(), c.dScanValue, 1e-9) << p;
    EXPECT_GE(v["illegal"]["hit_count"].asInt(), 1);
  }
}

TEST_F(VexkelCheckTest, HomophoneInAWordFileIsRevised) {
  const std::string strDir = lumarik_test::MakeTempDir("vxdocx");
  const std::string strDoc =
      vxapi::DocxWith(strDir, "paper.docx", {"引言部分。", "我们研究人工只能的应用。", "人工智能不变。"});
  ASSERT_FALSE(strDoc.empty());
  const int h = PRAXEL_NewInstance();
  const char* pszResult = PRAXEL_CheckReportF(strDoc.c_str(), "", "", 0, 1, false, h);
  ASSERT_NE(pszResult, nullptr) << GetLastErrorCopy();
  std::vector<Json::Value> vRecs = vxapi::KeywordRecords(pszResult);
  ASSERT_EQ(vRecs.size(), 1u) << pszResult;
  EXPECT_EQ(vRecs[0]["OrgStr"].asString(), "人工只能");
  EXPECT_EQ(vRecs[0]["NewStr"].asString(), "人工智能");
  EXPECT_EQ(vRecs[0]["offset"].asInt(), 12);
  EXPECT_EQ(vRecs[0]["revisetype"].asString(), "U");

  const std::string strRevised = PRAXEL_ReviseReportF((strDir + "/paper_Check.json").c_str(), h);
  ASSERT_FALSE(strRevised.empty()) << GetLastErrorCopy();
  const std::string strXml = vxapi::ReadZipEntry(strRevised, "word/document.xml");
  const std::string strOld = vxapi::ReadZipEntry(strDoc, "word/document.xml");
  EXPECT_EQ(strXml.find("人工只能"), std::string::npos);
  EXPECT_NE(strXml.find("我们研究人工智能的应用。"), std::string::npos);
  EXPECT_NE(strXml.find("引言部分。"), std::string::npos);
  EXPECT_NE(strXml.find("人工智能不变。"), std::string::npos);
}

TEST_F(VexkelCheckTest, TextCheckAndParagraphsWithoutVariants) {
  const int h = PRAXEL_NewInstance();
  const char* pszResult = PRAXEL_CheckReportM("没有变体的句子。\n我爱忠国，也爱人工智能。", "", "", 0, 1, false, h);
  ASSERT_NE(pszResult, nullptr);
  std::vector<Json::Value> vRecs = vxapi::KeywordRecords(pszResult);
  ASSERT_EQ(vRecs.size(), 1u) << pszResult;
  EXPECT_EQ(vRecs[0]["OrgStr"].asString(), "忠国");
  EXPECT_EQ(vRecs[0]["NewStr"].asString(), "中国");
  EXPECT_EQ(vRecs[0]["offset"].asInt(), 6);
}

}  // namespace

namespace {

TEST(VexkelExportsTest, BeforeStartUpNothingIsScannedOrImported) {
  api_test::LogsInTempFolder logs;
  const std::string strList = lumarik_test::MakeTempDir("vxexp") + "/k.txt";
  lumarik_test::WriteFile(strList, "人工智能 ai 6 1\n");
  EXPECT_EQ(PRAXEL_ImportKeywords(strList.c_str(), 0, 1, 0), 0);
  EXPECT_EQ(PRAXEL_ImportFieldDict(strList.c_str(), 1, 0), 0);
  EXPECT_EQ(PRAXEL_ScanKeywords("人工智能", 0, 0), nullptr);
}

TEST_F(VexkelCheckTest, OtherFilterSetsThroughTheExports) {
  const std::string strList = lib.strRoot + "/filter5.txt";
  lumarik_test::WriteFile(strList, "计算机 hw 3\n");
  EXPECT_EQ(PRAXEL_ImportKeywords(strList.c_str(), 5, 1, 0), 1);
  Json::Value v = vxapi::Parse(PRAXEL_ScanKeywords("一台计算机。", 0, 5));
  EXPECT_EQ(v["illegal"]["keys"][0].asString(), "计算机");
  // Filter 0 keeps its own keywords.
  EXPECT_STREQ(PRAXEL_ScanKeywords("一台计算机。", 0, 0), "");
  EXPECT_TRUE(lumarik_test::FileExists(lib.strRoot + "/Data/Vexkel/Filter5_key.pdat"));
  EXPECT_EQ(PRAXEL_ImportKeywords(strList.c_str(), -1, 1, 0), 0);
  EXPECT_EQ(PRAXEL_ScanKeywords("一台计算机。", 0, -1), nullptr);
}

}  // namespace
