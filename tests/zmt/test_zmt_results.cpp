// Findings offered to the agent: refusals, and the key values, tuples and tables made from them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zmt_agent_fixture.h"

using zmt_test::AgentFixture;
using zmt_test::RuleJson;

namespace {

ZMTResult Finding(const std::string& strNo, const std::string& strAction, std::vector<std::string> vecArgs,
                  std::vector<std::string> vecValues, int nParaId = 1, int nOffset = 0,
                  std::vector<int32_t> vecValueOffsets = {}) {
  ZMTResult r;
  r.Knowledge_ID = 0;
  r.strRuleNo = strNo;
  r.strAction = strAction;
  r.vecArgs = std::move(vecArgs);
  r.vecValue = std::move(vecValues);
  r.nParaId = nParaId;
  r.nOffset = nOffset;
  r.vecValueOffset = std::move(vecValueOffsets);
  return r;
}

// A rule set that knows the keys a, b and c.
AgentFixture Keys() { return AgentFixture({RuleJson("k", "{[甲]}", "extract", "", "a;b;c")}); }

}  // namespace

TEST(ZmtResults, Refusals) {
  AgentFixture f = Keys();
  auto agent = f.Agent(false);
  ZMTResult r1 = Finding("1", "extract", {"a"}, {"x"}, 1, 5, {7});
  EXPECT_EQ(agent->AddResult(r1), 1);
  ZMTResult again = Finding("1", "extract", {"a"}, {"x"}, 1, 5, {9});
  EXPECT_EQ(agent->AddResult(again), -1);  // same as the last one at the same place
  ZMTResult other = Finding("2", "extract", {"a"}, {"y"});
  EXPECT_EQ(agent->AddResult(other), 2);
  ZMTResult earlier = Finding("1", "extract", {"a"}, {"x"}, 1, 6, {7});
  EXPECT_EQ(agent->AddResult(earlier), -3);  // same as an earlier one: value and value offset
  ZMTResult moved = Finding("1", "extract", {"a"}, {"x"}, 1, 6, {8});
  EXPECT_EQ(agent->AddResult(moved), 3);
  ZMTResult noChange = Finding("3", "update", {"同"}, {"同"});
  EXPECT_EQ(agent->AddResult(noChange), -2);
  ZMTResult empty1 = Finding("4", "insert", {}, {}, 2, 3), empty2 = Finding("4", "insert", {}, {}, 2, 3);
  EXPECT_EQ(agent->AddResult(empty1), 4);
  EXPECT_EQ(agent->AddResult(empty2), -1);
  EXPECT_EQ(agent->Results().size(), 4u);
}

TEST(ZmtResults, ValuesBecomeKeyValuesTuplesOrTables) {
  AgentFixture f = Keys();
  const int a = f.set.GetAttributeId("a"), b = f.set.GetAttributeId("b"), c = f.set.GetAttributeId("c");
  ASSERT_GE(a, 0);
  auto agent = f.Agent(false);
  ZMTResult table = Finding("t", "tableextract", {"a", "b", "c"}, {"1", "2", "3", "4", "5", "6"});
  ZMTResult three = Finding("u", "tableextract", {"a", "b", "c"}, {"1", "2", "3"});
  ZMTResult single = Finding("s", "extract", {}, {"v"});
  ZMTResult none = Finding("n", "extract", {"a"}, {});
  for (ZMTResult* p : {&table, &three, &single, &none}) EXPECT_GT(agent->AddResult(*p), 0);
  ASSERT_EQ(agent->Tables().size(), 1u);
  ASSERT_EQ(agent->Tables()[0].size(), 2u);
  EXPECT_EQ(agent->Tables()[0][1][2].key_value, "6");
  EXPECT_EQ(agent->Tables()[0][1][2].id, c);
  ASSERT_EQ(agent->Tuples().size(), 2u);
  EXPECT_EQ(agent->Tuples()[0].size(), 3u);
  EXPECT_EQ(agent->Tuples()[0][1].id, b);
  EXPECT_TRUE(agent->Tuples()[1].empty());
  ASSERT_EQ(agent->KeyValues().size(), 1u);
  EXPECT_EQ(agent->KeyValues()[0].id, -1);
}

TEST(ZmtResults, EntityFlagOfTheFirstKgsetEntry) {
  AgentFixture f({RuleJson("e", "{[甲]}s", "extract", "", "who", "who:E"), RuleJson("n", "{[乙]}s", "extract", "", "x")},
                 {{"甲", "/n"}, {"乙", "/n"}});
  auto agent = f.Agent(false);
  agent->ScanText("甲乙", 0, 0, -1, -1, 0);
  ASSERT_EQ(agent->KeyValues().size(), 2u);
  ASSERT_EQ(agent->Entities().size(), 1u);
  EXPECT_EQ(agent->Entities()[0].key_value, "甲");
}

TEST(ZmtResults, SortKeepsTheShortestAtOnePlaceAndIndexKeepsOnePosition) {
  AgentFixture f = Keys();
  const int a = f.set.GetAttributeId("a");
  auto agent = f.Agent(false);
  ZMTResult r1 = Finding("1", "extract", {"a"}, {"北京大学"}, 1, 0, {6});
  ZMTResult r2 = Finding("2", "extract", {"a"}, {"北京"}, 1, 0, {6});
  ZMTResult r3 = Finding("3", "extract", {"a"}, {"京"}, 1, 0, {9});     // inside the kept one: stays
  ZMTResult r4 = Finding("4", "extract", {"b"}, {"北京大学"}, 1, 0, {6});  // another key: stays
  for (ZMTResult* p : {&r1, &r2, &r3, &r4}) agent->AddResult(*p);
  agent->SortKeyValues();
  std::vector<std::string> got;
  for (const KeyVal& kv : agent->KeyValues()) got.push_back(kv.key_value);
  EXPECT_EQ(got, (std::vector<std::string>{"北京", "北京大学", "京"}));

  ZMTResult t = Finding("t", "extract", {"a", "a", "a"}, {"x", "y", "z"}, 2, 0, {4, 4, 4});
  agent->AddResult(t);
  agent->BuildKeyIndex();
  size_t nAtFour = 0;
  for (const KeyVal& kv : agent->KeyIndex().at(a)) nAtFour += kv.para_id == 2 && kv.offset == 4;
  EXPECT_EQ(nAtFour, 1u);
}
