// The rule manager's list of report types, processors made on demand, and the rule-engine component.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ZMT/ReportProcessor.h"
#include "ZMT/ZMTManager.h"
#include "ZMT/ZMTRuleSet.h"
#include "foundation/LastError.h"
#include "test_support.h"
#include "zmt_fixture.h"

using lumarik_test::FileExists;
using lumarik_test::ReadFile;
using lumarik_test::WriteFile;
using zmt_test::RuleJson;

namespace {

struct Root {
  Root() : strRoot(lumarik_test::MakeTempDir("mgr")), strData(strRoot + "/Data/") { mkdir(strData.c_str(), 0755); }
  std::string Path(const std::string& s) const { return strData + s; }
  std::string strRoot, strData;
};

std::string ManagerBytes(int64_t nCount, const std::vector<int32_t>& types) {
  std::string s(reinterpret_cast<const char*>(&nCount), 8);
  for (int32_t t : types) s.append(reinterpret_cast<const char*>(&t), 4);
  return s;
}

std::vector<int32_t> ListedTypes(const Root& r) {
  const std::string s = ReadFile(r.Path("ZMT_Manager.dat"));
  std::vector<int32_t> out;
  if (s.size() < 8) return out;
  int64_t n = 0;
  memcpy(&n, s.data(), 8);
  for (int64_t i = 0; i < n && 8 + 4 * (i + 1) <= static_cast<int64_t>(s.size()); ++i) {
    int32_t t;
    memcpy(&t, s.data() + 8 + 4 * i, 4);
    out.push_back(t);
  }
  return out;
}

const std::string kRuleA = RuleJson("1", "{[指导教师]}{[/nr]}s", "extract", "", "supervisor");
const std::string kRuleB = RuleJson("2", "{[学院]}", "insert");
const std::string kRuleC = RuleJson("3", "{[专业]}", "insert");

}  // namespace

TEST(ZmtManager, LoadReadsTheListOfTypes) {
  const struct {
    const char* what;
    std::string bytes;  // empty: no file
    int result;
    std::vector<int> types;
  } cases[] = {
      {"no file", "", -1, {}},
      {"count 0", ManagerBytes(0, {}), 1, {}},
      {"two types", ManagerBytes(2, {3, 7}), 1, {3, 7}},
      {"listed twice", ManagerBytes(3, {3, 3, 7}), 1, {3, 7}},
      {"count beyond the file", ManagerBytes(1000000000000LL, {3}), -1, {}},
      {"negative count", ManagerBytes(-1, {3}), -1, {}},
      {"short file", std::string("\x01\x00", 2), -1, {}},
  };
  for (const auto& c : cases) {
    Root r;
    if (!c.bytes.empty()) {
      ASSERT_TRUE(WriteFile(r.Path("ZMT_Manager.dat"), c.bytes));
    }
    CZMTManager m(r.strRoot);
    EXPECT_EQ(m.Load(), c.result) << c.what;
    if (c.result < 0) {
      EXPECT_NE(GetLastErrorCopy().find("Failed reading file "), std::string::npos) << c.what;
    }
    for (int t : {3, 7}) {
      const bool bWant = std::find(c.types.begin(), c.types.end(), t) != c.types.end();
      EXPECT_EQ(m.GetProcessor(t) != nullptr, bWant) << c.what << " " << t;
    }
  }
}

TEST(ZmtManager, NewTypeIsListedAndItsRulesSaved) {
  Root r;
  {
    CZMTManager m(r.strRoot);
    m.Load();
    EXPECT_EQ(m.AddZMTRule(kRuleA, 9), 0);
    EXPECT_EQ(ListedTypes(r), std::vector<int32_t>{9});
    EXPECT_TRUE(FileExists(r.Path("ZMT_9.rule")));
    EXPECT_TRUE(FileExists(r.Path("ZMT_9.rule.pdat")));
    EXPECT_EQ(m.AddZMTRule(kRuleB, 6), 0);
    EXPECT_EQ(ListedTypes(r), (std::vector<int32_t>{6, 9}));
  }
  CZMTManager again(r.strRoot);
  ASSERT_EQ(again.Load(), 1);
  ASSERT_NE(again.GetProcessor(9), nullptr);
  EXPECT_EQ(again.GetProcessor(9)->RuleSet().GetRuleCount(), 1);
  EXPECT_EQ(again.EditZMTRule(0, kRuleC, 9), 0);
  EXPECT_EQ(again.DelZMTRule(0, 9), 1);
  EXPECT_EQ(again.DelZMTRule(0, 9), -1);
}

TEST(ZmtManager, LostListKeepsTheRulesOfAType) {
  Root r;
  {
    CZMTManager m(r.strRoot);
    ASSERT_EQ(m.AddZMTRule(kRuleA, 6), 0);
    ASSERT_EQ(m.AddZMTRule(kRuleB, 6), 1);
  }
  ASSERT_EQ(std::remove(r.Path("ZMT_Manager.dat").c_str()), 0);
  CZMTManager m(r.strRoot);
  EXPECT_EQ(m.Load(), -1);
  // made on demand, the type reads its existing files: the new rule comes after the two
  EXPECT_EQ(m.AddZMTRule(kRuleC, 6), 2);
  EXPECT_EQ(ListedTypes(r), std::vector<int32_t>{6});
  CZMTManager again(r.strRoot);
  ASSERT_EQ(again.Load(), 1);
  EXPECT_EQ(again.GetProcessor(6)->RuleSet().GetRuleCount(), 3);
}

TEST(ZmtManager, UnreadableRulesAreNeverWrittenOver) {
  for (bool bListed : {true, false}) {
    Root r;
    {
      CZMTManager m(r.strRoot);
      ASSERT_EQ(m.AddZMTRule(kRuleA, 6), 0);
    }
    const std::string strDamaged = "damaged rule file";
    ASSERT_TRUE(WriteFile(r.Path("ZMT_6.rule"), strDamaged));
    if (!bListed) {
      ASSERT_EQ(std::remove(r.Path("ZMT_Manager.dat").c_str()), 0);
    }
    CZMTManager m(r.strRoot);
    m.Load();
    EXPECT_EQ(m.AddZMTRule(kRuleB, 6), -1) << bListed;
    EXPECT_NE(GetLastErrorCopy().find("not writing over them"), std::string::npos);
    EXPECT_EQ(m.DelZMTRule(0, 6), -1);
    EXPECT_EQ(m.ImportZMTRulesFromMem("<items></items>", true, 6), -1);
    EXPECT_EQ(ReadFile(r.Path("ZMT_6.rule")), strDamaged);
  }
}

TEST(ZmtManager, QueriesMakeNoType) {
  Root r;
  CZMTManager m(r.strRoot);
  m.Load();
  EXPECT_STREQ(m.GetZMTRuleListId(5), "[]");
  EXPECT_STREQ(m.GetZMTRuleInfo(0, 5), "");
  EXPECT_STREQ(m.GetAuditRuleListId(5), "[]");
  EXPECT_STREQ(m.GetAuditRuleInfo(0, 5), "");
  EXPECT_EQ(m.GetProcessor(5), nullptr);
  EXPECT_EQ(GetLastErrorCopy(), "Report Type=5 Processor not exists.");
  EXPECT_FALSE(FileExists(r.Path("ZMT_Manager.dat")));
  EXPECT_FALSE(FileExists(r.Path("ZMT_5.rule")));

  const std::string strSys = m.GetZMTSysInfo();
  ASSERT_EQ(m.AddZMTRule(kRuleA, 5), 0);
  EXPECT_EQ(m.GetZMTSysInfo(), strSys);
  Json::Value v = zmt_test::ParseJson(strSys);
  EXPECT_EQ(v["actions"].size(), 17u);
  EXPECT_EQ(v["fields"].size(), 11u);
  Json::Value list = zmt_test::ParseJson(m.GetZMTRuleListId(5));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["no"].asString(), "1");
}

TEST(ZmtManager, InvalidRulesAreRefused) {
  Root r;
  CZMTManager m(r.strRoot);
  EXPECT_EQ(m.AddZMTRule(RuleJson("1", "{[导师]}{[/nr]}s", "extract", "", "who:{(}"), 6), -1);
  EXPECT_NE(GetLastErrorCopy().find("invalid regular expression"), std::string::npos);
  EXPECT_EQ(m.AddZMTRule("not json", 6), -1);
  EXPECT_EQ(m.GetProcessor(6)->RuleSet().GetRuleCount(), 0);
  EXPECT_EQ(m.AddZMTRule(kRuleA, 6), 0);
}

TEST(ZmtManager, ProcessorImportNeedsAnAuditPart) {
  Root r;
  CZMTManager m(r.strRoot);
  const std::string strItem =
      "<items><item><no>1</no><rule>{[学院]}</rule><action>insert</action><name>n</name></item></items>";
  EXPECT_EQ(m.ImportZMTRulesFromMem(strItem, true, 4), -2);
  EXPECT_EQ(m.GetProcessor(4)->RuleSet().GetRuleCount(), 1);
  EXPECT_EQ(m.ImportZMTRules(r.Path("missing.xml"), true, 4), -1);
  EXPECT_NE(GetLastErrorCopy().find("Failed read file "), std::string::npos);
}

TEST(ZmtComponent, InstanceTable) {
  EXPECT_EQ(ZMT_NewInstance(0), -1);
  EXPECT_EQ(GetLastErrorCopy(), "Not Init, no operation!");
  EXPECT_EQ(ZMT_DeleteInstance(5), 0);
  EXPECT_EQ(GetLastErrorCopy(), "KR_DeleteInstance  argument(handle 5) is invalid!");
  if (!FileExists(lumarik_test::DataRoot() + "/Data/Configure.xml")) GTEST_SKIP() << "no engine data built";
  lumarik_test::ScopedChdir cd(lumarik_test::MakeTempDir("zmtinit"));
  ASSERT_EQ(ZMT_Init(lumarik_test::DataRoot().c_str()), 1) << GetLastErrorCopy();
  EXPECT_NE(ZMT_GetInstance(0), nullptr);
  EXPECT_EQ(ZMT_NewInstance(3), 1);
  EXPECT_EQ(ZMT_DeleteInstance(0), 1);
  EXPECT_EQ(ZMT_DeleteInstance(0), 1);  // an emptied slot
  EXPECT_EQ(ZMT_GetInstance(0), nullptr);
  EXPECT_EQ(ZMT_DeleteInstance(2), 0);
  ZMT_Exit();
  EXPECT_EQ(ZMT_NewInstance(0), -1);
}
