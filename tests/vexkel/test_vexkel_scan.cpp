// The keyword scan through the component, on the built Data folder: direct hits with their
// confirmation and scores, shape and sound variants, complex rules, and the component's handles.
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdio>

#include "foundation/LastError.h"
#include "Vexkel/Vexkel.h"
#include "vexkel_fixture.h"

namespace {

Json::Value Parse(const char* psz) {
  Json::Value v;
  Json::CharReaderBuilder b;
  std::string strErr;
  std::istringstream in(psz ? psz : "");
  if (psz && *psz) Json::parseFromStream(b, in, &v, &strErr);
  return v;
}

bool HasRule(const Json::Value& v, const std::string& strRule) {
  for (const Json::Value& r : v["Rules"])
    if (r.asString() == strRule) return true;
  return false;
}

class VexkelScanTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_strRoot = lumarik_test::MakePrivateDataRoot();
    ASSERT_EQ(Vexkel_Init(s_strRoot.c_str(), 1), 1) << GetLastErrorCopy();
    const std::string strList = s_strRoot + "/keywords.txt";
    lumarik_test::WriteFile(strList,
                            "人工智能 ai 6 1\n"
                            "数据库 db 6\n"
                            "北京 city 2\n"
                            "京天 odd 2\n"
                            "中国 place 4\n"
                            "计算机 a 3\n"
                            "计算机 b -1\n"
                            "保护伞 shield -2\n"
                            "合同+违约 contract 5\n");
    ASSERT_EQ(Vexkel_ImportDict(strList.c_str(), 1, 0, 0), 9) << GetLastErrorCopy();
  }
  static void TearDownTestSuite() { Vexkel_Exit(); }
  static std::string s_strRoot;
};
std::string VexkelScanTest::s_strRoot;

TEST_F(VexkelScanTest, DirectHitsAreScoredByLengthAndWeight) {
  Json::Value v = Parse(Vexkel_ScanText("我们研究人工智能。", 0, 0));
  EXPECT_EQ(v["illegal"]["hit_count"].asInt(), 1);
  EXPECT_DOUBLE_EQ(v["illegal"]["scan_val"].asDouble(), 8.0);  // 8 bytes / 6 x 6
  EXPECT_EQ(v["illegal"]["keys"][0].asString(), "人工智能");
  EXPECT_EQ(v["illegal"]["classes"][0]["word"].asString(), "ai");
  EXPECT_TRUE(HasRule(v, "人工智能"));
  EXPECT_DOUBLE_EQ(v["score"].asDouble(), 8.0);
  EXPECT_EQ(v["Details"][0]["hit"].asString(), "人工智能");

  // The same keyword three times: the first counts whole, the repeats a tenth.
  v = Parse(Vexkel_ScanText("数据库，数据库，数据库。", 0, 0));
  EXPECT_EQ(v["illegal"]["hit_count"].asInt(), 3);
  EXPECT_NEAR(v["illegal"]["scan_val"].asDouble(), 7.2, 1e-9);
  EXPECT_EQ(v["illegal"]["keys"].size(), 1u);
  EXPECT_EQ(v["Rules"].size(), 1u);
}

TEST_F(VexkelScanTest, ClassesCountInBothGroups) {
  Json::Value v = Parse(Vexkel_ScanText("一台计算机。", 0, 0));
  EXPECT_DOUBLE_EQ(v["illegal"]["scan_val"].asDouble(), 3.0);
  EXPECT_DOUBLE_EQ(v["legal"]["scan_val"].asDouble(), -1.0);
  EXPECT_DOUBLE_EQ(v["score"].asDouble(), 1.0);
}

TEST_F(VexkelScanTest, MatchesAreConfirmedByTheSegmentation) {
  // 京天 lies across the words 北京 and 天安门: only 北京 is a word of the text.
  Json::Value v = Parse(Vexkel_ScanText("北京天安门", 0, 0));
  ASSERT_EQ(v["illegal"]["keys"].size(), 1u);
  EXPECT_EQ(v["illegal"]["keys"][0].asString(), "北京");
}

TEST_F(VexkelScanTest, TextsWithoutCountedHits) {
  struct Case {
    const char* pszText;
    int nType;
  } cases[] = {
      {"This is an English sentence about nothing at all.", 0},
      {"今天天气很好。", 0},
      {"保护伞。", 0},           // its only class weighs below 0
      {"我们研究人工智能。", 3},  // the keyword itself is no correction
      {"我们研究人工只能。", 7},  // other types: direct scan only
  };
  for (const Case& c : cases) {
    const char* p = Vexkel_ScanText(c.pszText, c.nType, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "") << c.pszText;
  }
}

TEST_F(VexkelScanTest, ShapeVariantDoublesTheValue) {
  VexkelScanOutput out;
  ASSERT_TRUE(Vexkel_Scan("我爱中國。", 0, 0, out));
  Json::Value v = Parse(out.strJson.c_str());
  EXPECT_TRUE(HasRule(v, "[形变]中国-->中國")) << out.strJson;
  EXPECT_NEAR(v["illegal"]["scan_val"].asDouble(), 2 * 4.0 * 4 / 6, 1e-9);
  ASSERT_EQ(out.vRuleHits.size(), 1u);
  EXPECT_FALSE(out.vRuleHits[0].bSound);
  EXPECT_EQ(out.vRuleHits[0].nOffset, 6);
  EXPECT_EQ(out.vRuleHits[0].nLength, 6);
}

TEST_F(VexkelScanTest, SoundVariantMapsBackToTheCallersText) {
  VexkelScanOutput out;
  ASSERT_TRUE(Vexkel_Scan("我们在研究，人工只能！", 3, 0, out));
  Json::Value v = Parse(out.strJson.c_str());
  EXPECT_TRUE(HasRule(v, "[音变]人工智能-->人工只能")) << out.strJson;
  EXPECT_EQ(v["illegal"]["hit_count"].asInt(), 1);
  ASSERT_EQ(out.vRuleHits.size(), 1u);
  EXPECT_TRUE(out.vRuleHits[0].bSound);
  EXPECT_EQ(out.vRuleHits[0].strKeyword, "人工智能");
  EXPECT_EQ(out.vRuleHits[0].strFound, "人工只能");
  EXPECT_EQ(out.vRuleHits[0].nOffset, 18);  // after 我们在研究，
  EXPECT_EQ(out.vRuleHits[0].nLength, 12);
  // Every occurrence is placed; the rule is listed once.
  ASSERT_TRUE(Vexkel_Scan("人工只能，人工只能。", 3, 0, out));
  v = Parse(out.strJson.c_str());
  EXPECT_EQ(v["Rules"].size(), 1u);
  ASSERT_EQ(out.vRuleHits.size(), 2u);
  EXPECT_EQ(out.vRuleHits[0].nOffset, 0);
  EXPECT_EQ(out.vRuleHits[1].nOffset, 15);
}

TEST_F(VexkelScanTest, ComplexRuleFiresOnItsWords) {
  Json::Value v = Parse(Vexkel_ScanText("合同中的违约条款。", 0, 0));
  EXPECT_EQ(v["illegal"]["hit_count"].asInt(), 1);
  EXPECT_DOUBLE_EQ(v["illegal"]["scan_val"].asDouble(), 5.0);
  EXPECT_TRUE(HasRule(v, "合同+违约"));
  EXPECT_STREQ(Vexkel_ScanText("合同条款。", 0, 0), "");
}

TEST_F(VexkelScanTest, HandlesAndSets) {
  const int h3 = Vexkel_NewInstance(3);
  ASSERT_GT(h3, 0);
  // A fresh set is empty.
  EXPECT_STREQ(Vexkel_ScanText("人工智能", 0, h3), "");
  EXPECT_NE(GetLastErrorCopy().find("Keyword Dictionary is Empty!"), std::string::npos);
  EXPECT_EQ(Vexkel_NewInstance(-1), -1);
  EXPECT_EQ(Vexkel_DeleteInstance(h3), 1);
  EXPECT_EQ(Vexkel_DeleteInstance(h3), 1);
  EXPECT_EQ(Vexkel_ScanText("x", 0, h3), nullptr);
  EXPECT_NE(GetLastErrorCopy().find("Vexkel not init!"), std::string::npos);
  EXPECT_EQ(Vexkel_DeleteInstance(-1), 0);
  EXPECT_NE(GetLastErrorCopy().find("Caldrix_DeleteInstance  argument(handle -1) is invalid!"), std::string::npos);
  EXPECT_EQ(Vexkel_ScanText("x", 0, 999), nullptr);
  // A new worker of filter 0 shares the imported set.
  const int h0 = Vexkel_NewInstance(0);
  Json::Value v = Parse(Vexkel_ScanText("我们研究人工智能。", 0, h0));
  EXPECT_EQ(v["illegal"]["hit_count"].asInt(), 1);
}

TEST(VexkelComponentTest, CallsBeforeStartUpAndWithoutTheShapeTable) {
  EXPECT_EQ(Vexkel_NewInstance(0), -1);
  EXPECT_EQ(Vexkel_ScanText("x", 0, 0), nullptr);
  EXPECT_EQ(Vexkel_ImportDict("x", 0, 0, 0), 0);
  // Without Xing2Zi.map start-up succeeds and no shape variant is found.
  const std::string strRoot = lumarik_test::MakePrivateDataRoot();
  remove((strRoot + "/Data/Xing2Zi.map").c_str());
  ASSERT_EQ(Vexkel_Init(strRoot.c_str(), 1), 1);
  lumarik_test::WriteFile(strRoot + "/k.txt", "中国 place 4\n");
  ASSERT_EQ(Vexkel_ImportDict((strRoot + "/k.txt").c_str(), 0, 0, 0), 1);
  EXPECT_STREQ(Vexkel_ScanText("我爱中國。", 0, 0), "");
  EXPECT_NE(Vexkel_ScanText("我爱中国。", 0, 0)[0], '\0');
  Vexkel_Exit();
  EXPECT_EQ(Vexkel_NewInstance(0), -1);
}

}  // namespace
