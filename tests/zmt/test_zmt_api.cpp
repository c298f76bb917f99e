// The rule exports over a started library: rules saved for a report type, scanned after a restart.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../api/api_support.h"
#include "LumarikAPI.h"
#include "foundation/LastError.h"
#include "zmt_fixture.h"

using lumarik_test::FileExists;
using lumarik_test::ReadFile;
using zmt_test::ParseJson;
using zmt_test::RuleJson;

namespace {

const std::string kTutorRule =
    RuleJson("6.1", "{[指导教师]}{[/nr]}s", "extract", "", "supervisor|指导教师:{.+}", "supervisor:A,S;", "指导教师");

class ZmtApi : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!api_test::EngineDataBuilt()) GTEST_SKIP() << "the segmentation engine's data is not built";
    SetProgressOutput(false);
    root = api_test::MakeDataRoot();
    ASSERT_EQ(PRAXEL_Init(root.c_str(), nullptr), 1) << GetLastErrorCopy();
  }
  void TearDown() override { PRAXEL_Exit(); }
  std::string Data(const std::string& s) const { return root + "/Data/" + s; }
  api_test::LogsInTempFolder logs;
  std::string root;
};

}  // namespace

TEST_F(ZmtApi, RuleAddedThenScannedAfterRestart) {
  // a type the built Data folder does not hold
  EXPECT_EQ(ZMT_AddRule(kTutorRule.c_str(), 16), 0) << GetLastErrorCopy();
  const std::string strList = ReadFile(Data("ZMT_Manager.dat"));
  ASSERT_GE(strList.size(), 12u);
  int64_t nCount;
  memcpy(&nCount, strList.data(), 8);
  ASSERT_EQ(strList.size(), 8 + 4 * static_cast<size_t>(nCount));
  int32_t nLast;
  memcpy(&nLast, strList.data() + strList.size() - 4, 4);
  EXPECT_EQ(nLast, 16);
  EXPECT_TRUE(FileExists(Data("ZMT_16.rule")));

  PRAXEL_Exit();
  ASSERT_EQ(PRAXEL_Init(root.c_str(), nullptr), 1);
  const std::string strText = "指导教师      方少红";
  const char* p = ZMT_ScanTextMem(strText.c_str(), -1, 16, 0);
  ASSERT_NE(p, nullptr) << GetLastErrorCopy();
  Json::Value v = ParseJson(p);
  const Json::Value& kvs = v["SingleKey_result"]["KeyVals"];
  ASSERT_EQ(kvs.size(), 1u) << p;
  EXPECT_EQ(kvs[0]["key_value"].asString(), "方少红");
  EXPECT_EQ(kvs[0]["offset"].asUInt(), strText.find("方"));
  EXPECT_EQ(kvs[0]["attribute"].asString(), "supervisor");
  EXPECT_TRUE(FileExists(Data("Match_Debug.txt")));
  // only the rule asked for
  EXPECT_EQ(ParseJson(ZMT_ScanTextMem(strText.c_str(), 1, 16, 0))["SingleKey_result"].size(), 0u);
}

TEST_F(ZmtApi, RefusalsAndQueries) {
  const std::string strBadPattern = RuleJson("6.2", "{[院系]}{[/n]}s", "extract", "", "dept:{(}");
  EXPECT_EQ(ZMT_AddRule(strBadPattern.c_str(), 16), -1);
  EXPECT_NE(std::string(PRAXEL_GetLastErrorMsg()).find("invalid regular expression"), std::string::npos);
  EXPECT_EQ(ZMT_AddRule("{", 16), -1);

  EXPECT_STREQ(ZMT_GetRuleListId(31), "[]");
  EXPECT_STREQ(ZMT_GetRuleInfo(0, 31), "");
  EXPECT_STREQ(Audit_GetRuleListId(31), "[]");
  EXPECT_FALSE(FileExists(Data("ZMT_31.rule")));
  EXPECT_EQ(ZMT_ScanTextMem("文本", -1, 31, 0), nullptr);
  EXPECT_EQ(GetLastErrorCopy(), "Report Type=31 Processor not exists.");
  EXPECT_EQ(ZMT_ScanTextMem("文本", -1, 16, 99), nullptr);  // unknown handle
  EXPECT_EQ(ZMT_EditRule(0, kTutorRule.c_str(), 16), -1);
  EXPECT_EQ(ZMT_DelRule(0, 16), -1);
  Json::Value sys = ParseJson(ZMT_GetSysInfo());
  EXPECT_EQ(sys["actions"].size(), 17u);
}

TEST(ZmtApiWithoutManager, AddAndEditReturnMinusOne) {
  api_test::LogsInTempFolder logs;
  EXPECT_EQ(ZMT_AddRule(kTutorRule.c_str(), 6), -1);
  EXPECT_EQ(GetLastErrorCopy(), "g_pZMTManager not init!");
  EXPECT_EQ(ZMT_EditRule(0, kTutorRule.c_str(), 6), -1);
  EXPECT_EQ(ZMT_GetRuleListId(6), nullptr);
}

// Knowledge and audit rules imported together through the export, listed with their texts after a restart.
TEST_F(ZmtApi, AuditRulesImportedWithTheKnowledgeRulesSurviveARestart) {
  const std::string strImport =
      "<item>\n<no>7.1</no>\n<name>fee</name>\n<rule>{[合同]}</rule>\n<credit>0</credit>\n<action>extract</action>\n"
      "<field></field>\n<argument>contract_fee|合同金额;tax_fee|税额;total_fee|总金额;</argument>\n<kgset></kgset>\n"
      "</item>\n<audits>"
      "<audit><no>1</no><name>fee present</name><rule>audit_not_null</rule><field>contract_fee</field>"
      "<argument>12.1</argument></audit>"
      "<audit><no>2</no><name>sum</name><rule>contract_fee+tax_fee=total_fee</rule><field>total_fee</field>"
      "<argument>金额不符</argument></audit>"
      "<audit><no>3</no><name>amount</name><rule>audit_num_check</rule><field>contract_fee</field>"
      "<argument>1.2.4</argument></audit></audits>";
  ASSERT_EQ(PRAXEL_ImportZMTRulesFromMem(strImport.c_str(), true, 17), 1) << GetLastErrorCopy();
  EXPECT_TRUE(FileExists(Data("ZMT_17.audit")));
  PRAXEL_Exit();
  ASSERT_EQ(PRAXEL_Init(root.c_str(), nullptr), 1);
  const char* pszList = Audit_GetRuleListId(17);
  ASSERT_NE(pszList, nullptr);
  Json::Value list = ParseJson(pszList);
  ASSERT_EQ(list.size(), 3u) << pszList;  // the not-null fields come back as one rule
  std::string strTexts;
  for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
    const char* psz = Audit_GetRuleInfo(static_cast<int>(i), 17);
    ASSERT_NE(psz, nullptr);
    strTexts += ParseJson(psz)["rule"].asString() + "|";
  }
  EXPECT_EQ(strTexts, "contract_fee + tax_fee = total_fee |audit_num_check |audit_not_null|");
  // Management goes through the same store and is saved.
  EXPECT_EQ(Audit_DelRule(1, 17), 1);
  PRAXEL_Exit();
  ASSERT_EQ(PRAXEL_Init(root.c_str(), nullptr), 1);
  EXPECT_EQ(ParseJson(Audit_GetRuleListId(17)).size(), 2u);
}
