// Rule management while checks and scans read the rules of the same report types.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "../api/api_support.h"
#include "LumarikAPI.h"
#include "foundation/LastError.h"
#include "zmt_fixture.h"

using zmt_test::ParseJson;
using zmt_test::RuleJson;

TEST(ZmtRulesMt, RulesChangeDuringBatchCheckAndScans) {
  if (!api_test::EngineDataBuilt()) GTEST_SKIP() << "the segmentation engine's data is not built";
  api_test::LogsInTempFolder logs;
  SetProgressOutput(false);
  const std::string root = api_test::MakeDataRoot();
  ASSERT_EQ(PRAXEL_Init(root.c_str(), nullptr), 1) << GetLastErrorCopy();
  const std::string strRule =
      RuleJson("1", "{[指导教师]}{[/nr]}s", "extract", "", "supervisor|指导教师:{.+}", "supervisor:A,S;");
  ASSERT_EQ(ZMT_AddRule(strRule.c_str(), 16), 0) << GetLastErrorCopy();

  const std::string dir = lumarik_test::MakeTempDir("zmtbatch");
  for (int i = 0; i < 8; ++i)
    lumarik_test::WriteFile(dir + "/r" + std::to_string(i) + ".txt", "论文\n指导教师 方少红\n学院 计算机\n");

  std::atomic<bool> bDone(false);
  std::thread batch([&] {
    EXPECT_EQ(PRAXEL_CheckReportDir(dir.c_str(), "", 16, 1, 4), 8);
    bDone = true;
  });
  std::thread scanner([&] {
    const int h = PRAXEL_NewInstance();
    ASSERT_GE(h, 0);
    for (int i = 0; i < 20 || !bDone; ++i) {
      const char* p = ZMT_ScanTextMem("指导教师方少红", -1, 16, h);
      ASSERT_NE(p, nullptr);
      // the first rule stays in place while others come and go
      EXPECT_EQ(ParseJson(p)["SingleKey_result"]["KeyVals"][0]["key_value"].asString(), "方少红");
    }
    PRAXEL_DeleteInstance(h);
  });
  // new rules, edits and deletions, and new report types, while both run
  for (int i = 0; i < 6; ++i) {
    const std::string r = RuleJson("x" + std::to_string(i), "{[学院]}{[/n]}s", "extract", "", "school");
    const int n = ZMT_AddRule(r.c_str(), 16);
    EXPECT_GE(n, 1) << GetLastErrorCopy();
    EXPECT_EQ(ZMT_DelRule(n, 16), 1);
    EXPECT_EQ(ZMT_AddRule(r.c_str(), 40 + i), 0);
    EXPECT_NE(ZMT_GetRuleListId(16), nullptr);
  }
  batch.join();
  scanner.join();
  PRAXEL_Exit();
}
