// Rule matching around indexed tokens, the text scan's offsets and the findings it keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zmt_agent_fixture.h"

using zmt_test::AgentFixture;
using zmt_test::FoundValues;
using zmt_test::ProcessMessages;
using zmt_test::RuleJson;

namespace {

using Vocab = std::vector<std::pair<std::string, std::string>>;

const Vocab kVocab = {{"甲", "/n"}, {"乙", "/n"}, {"丙", "/v"}, {"北大", "/nt"}, {"导师", "/n"},
                      {"方少红", "/nr"}, {"李四", "/nr"}, {"价格", "/n"}, {"元", "/q"}, {"角", "/q"},
                      {"指导教师", "/n"}, {"院", "/n"}, {"系", "/n"}, {"b", "/x"}};

std::vector<std::string> Scan(const std::string& strRule, const std::string& strText,
                              const std::string& strArgument = "") {
  AgentFixture f({RuleJson("r1", strRule, "extract", "", strArgument)}, kVocab);
  auto agent = f.Agent();
  agent->ScanText(strText, 7, 0, -1, -1, 0);
  return FoundValues(*agent);
}

}  // namespace

TEST(ZmtMatch, RuleForms) {
  using V = std::vector<std::string>;
  const struct {
    const char* rule;
    const char* text;
    V want;
    const char* argument;
  } cases[] = {
      // adjacent blocks, found from either word
      {"{[甲][乙]}s", "甲乙", V{"甲乙"}, ""},
      {"{[甲][乙]}s", "甲丙乙", V{}, ""},
      // grid gap 3: the next grid may start two tokens late; the default must follow at once
      {"{[甲]}+3+{[乙]}s", "甲丙丙乙", V{"乙"}, ""},
      {"{[甲]}+3+{[乙]}s", "甲丙丙丙乙", V{}, ""},
      {"{[甲]}{[乙]}s", "甲丙乙", V{}, ""},
      {"{[甲]}{[乙]}s", "甲乙", V{"乙"}, ""},
      // each grid has its own attempts
      {"{[甲]}+2+{[乙]}+2+{[丙]}s", "甲丁乙丁丙", V{"丙"}, ""},
      {"{[甲]}+2+{[乙]}+2+{[丙]}s", "甲丁乙丁丁丙", V{}, ""},
      // negation
      {"{[乙][-(甲)]}s", "乙丙", V{"乙丙"}, ""},
      {"{[乙][-(甲)]}s", "乙甲", V{}, ""},
      // a tag word matches every tag it begins
      {"{[/n][乙]}s", "北大乙", V{"北大乙"}, ""},
      {"{[/v][乙]}s", "北大乙", V{}, ""},
      // Latin words joined with one blank, Chinese ones without
      {"{[价格]}{[/en]2}s", "价格ab cd", V{"ab cd"}, ""},
      // but a figure or a code the text writes without blanks stays whole
      {"{[价格]}{[-(元)]9}s{[元]}", "价格1,200,000.50元", V{"1,200,000.50"}, ""},
      {"{[价格]}{[-(元)]9}s{[元]}", "价格GB/T 50001元", V{"GB/T 50001"}, ""},
      {"{[价格]}{[/q]2}s", "价格元角", V{"元角"}, ""},
      // the selected value must match its argument's pattern
      {"{[导师]}{[/nr]}s", "导师方少红", V{"方少红"}, "supervisor|导师:{方.*}"},
      {"{[导师]}{[/nr]}s", "导师李四", V{}, "supervisor|导师:{方.*}"},
      // a pattern may hold braces of its own
      {"{[导师]}{[/nr]}s", "导师方少红", V{"方少红"}, "supervisor|导师:{.{2,3}}"},
      {"{[导师]}{[/nr]}s", "导师方少红", V{}, "supervisor|导师:{.{4,12}}"},
      // an absent optional block takes no token
      {"{[甲][丙]0+[乙]}s", "甲乙", V{"甲乙"}, ""},
      {"{[甲][丙]0+[乙]}s", "甲丙乙", V{"甲丙乙"}, ""},
      // a repeated block after another one repeats too
      {"{[甲][乙]2}s", "甲乙乙", V{"甲乙乙"}, ""},
      // the begin and end markers anchor a rule
      {"{[/LB][甲]}s", "甲乙", V{"甲"}, ""},
      {"{[/LB][甲]}s", "乙甲", V{}, ""},
      {"{[甲][/LE]}s", "乙甲", V{"甲"}, ""},
      {"{[甲][/LE]}s", "甲乙", V{}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Scan(c.rule, c.text, c.argument), c.want) << c.rule << " on " << c.text;
}

TEST(ZmtMatch, MatchEndingBeforeTheIndexedTokenFails) {
  AgentFixture f({RuleJson("r1", "{[甲]}{[乙]}s", "extract")}, kVocab);
  auto agent = f.Agent();
  agent->ScanText("甲乙丙乙", 0, 0, -1, -1, 0);
  EXPECT_EQ(FoundValues(*agent), std::vector<std::string>{"乙"});
  EXPECT_NE(ProcessMessages(*agent).find(" Knowledge Match Failed! Indexed Token not covered in match! "),
            std::string::npos);
}

TEST(ZmtMatch, OffsetsAreInTheTextAsGiven) {
  const struct {
    const char* rule;
    const char* text;
    int base;
    const char* value;
    int offset;
  } cases[] = {
      {"{[指导教师]}{[/nr]}s", "指导教师      方少红", 0, "方少红", 18},
      {"{[指导教师]}{[/nr]}s", "指导教师\t方少红\r\n", 100, "方少红", 113},
      {"{[院][系]}s", "本院    系", 0, "院系", 3},
      {"{[乙]}{[丙]}s", "<b>甲</b>乙丙", 0, "丙", 6},  // the markup of the text is not counted
  };
  for (const auto& c : cases) {
    AgentFixture f({RuleJson("r1", c.rule, "extract", "", "k")}, kVocab);
    auto agent = f.Agent();
    agent->ScanText(c.text, 3, 0, -1, -1, c.base);
    ASSERT_EQ(agent->KeyValues().size(), 1u) << c.text;
    const KeyVal& kv = agent->KeyValues()[0];
    EXPECT_EQ(kv.key_value, c.value);
    EXPECT_EQ(kv.offset, c.offset) << c.text;
    EXPECT_EQ(kv.para_id, 3);
    EXPECT_EQ(kv.org_para_text, c.text);
    EXPECT_EQ(kv.id, f.set.GetAttributeId("k"));
  }
}

TEST(ZmtMatch, FieldsRunOnTheirOwnLevels) {
  AgentFixture f({RuleJson("body", "{[甲]}s", "extract"), RuleJson("head", "{[甲]}s", "extract", "header"),
                  RuleJson("foot", "{[甲]}s", "extract", "footer")},
                 kVocab);
  const struct {
    int level;
    const char* rule;
  } cases[] = {{0, "body"}, {3, "body"}, {-300, "head"}, {-400, "foot"}};
  for (const auto& c : cases) {
    auto agent = f.Agent(false);
    agent->ScanText("甲", 0, c.level, -1, -1, 0);
    ASSERT_EQ(agent->Results().size(), 1u) << c.level;
    EXPECT_EQ(agent->Results()[0].strRuleNo, c.rule);
  }
}

TEST(ZmtMatch, FindingCarriesTheRuleAndTheIndexedOffset) {
  AgentFixture f({RuleJson("2.1", "{[导师]}{[/nr]}s", "insert", "", "supervisor|导师", "", "导师", 5)}, kVocab);
  auto agent = f.Agent(false);
  EXPECT_GT(agent->ScanText("的导师方少红", 4, 0, -1, -1, 10), 0);
  ASSERT_EQ(agent->Results().size(), 1u);
  const ZMTResult& r = agent->Results()[0];
  EXPECT_EQ(r.strRuleNo, "2.1");
  EXPECT_EQ(r.strAction, "insert");
  EXPECT_EQ(r.nCredit, 5);
  EXPECT_EQ(r.Knowledge_ID, 0);
  EXPECT_EQ(r.nParaId, 4);
  EXPECT_EQ(r.nOffset, 13);  // the indexed word 导师 plus the base offset
  EXPECT_EQ(r.vecValueOffset, std::vector<int32_t>{19});
}

TEST(ZmtMatch, ScanTextMemScansLinesAndFiltersRules) {
  AgentFixture f({RuleJson("a", "{[甲]}s", "extract", "", "ka"), RuleJson("b", "{[乙]}s", "extract", "", "kb")},
                 kVocab);
  auto agent = f.Agent();
  const std::string strJson = agent->ScanTextMem("甲乙\n乙甲", -1);
  std::vector<int> paras;
  for (const ZMTResult& r : agent->Results()) paras.push_back(r.nParaId);
  EXPECT_EQ(paras, (std::vector<int>{0, 0, 1, 1}));
  Json::Value v = zmt_test::ParseJson(strJson);
  EXPECT_EQ(v["debug"].size(), 2u);
  ASSERT_EQ(v["SingleKey_result"]["KeyVals"].size(), 4u);
  EXPECT_EQ(v["SingleKey_result"]["KeyVals"][0]["attribute"].asString(), "ka");
  EXPECT_EQ(v["SingleKey_result"]["KeyVals"][0]["para_id"].asString(), "00000000");

  agent->ScanTextMem("甲乙\n乙甲", 1);
  for (const ZMTResult& r : agent->Results()) EXPECT_EQ(r.strRuleNo, "b");
  EXPECT_EQ(agent->Results().size(), 2u);
}

TEST(ZmtMatch, EmptyTextStillRunsMarkerRules) {
  AgentFixture f({RuleJson("a", "{[/LB][/LE]}", "insert")}, kVocab);
  auto agent = f.Agent(false);
  agent->ScanText("", 0, 0, -1, -1, 0);
  ASSERT_EQ(agent->Tokens().size(), 2u);
  EXPECT_EQ(agent->Results().size(), 1u);
}

TEST(ZmtMatch, BlockChecksAndCellGrids) {
  AgentFixture f({RuleJson("a", "{[甲]}{[乙]}{[/v]}", "insert"), RuleJson("b", "{[甲]}{[乙][丙]}", "insert"),
                  RuleJson("c", "{[价格]}{[元;角]}{[甲]}", "insert")},
                 kVocab);
  auto agent = f.Agent(false);
  Json::Value debug;
  agent->ScanText("甲乙丙", 0, 0, -1, -1, 0);
  EXPECT_TRUE(agent->CheckRuleBlock(0, debug));
  EXPECT_FALSE(agent->CheckRuleBlock(1, debug));  // a grid of two blocks is not a block check
  agent->ScanText("甲丙", 0, 0, -1, -1, 0);
  EXPECT_FALSE(agent->CheckRuleBlock(0, debug));

  std::vector<CZMTAgent::CellGridAssignment> out;
  EXPECT_EQ(agent->MatchCellGrid(2, {"单位元", "价格", "价格", "其他"}, out), 2);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].nGrid, 1);  // not a rule word: a block word inside it
  EXPECT_EQ(out[1].nGrid, 0);
  EXPECT_EQ(out[2].nGrid, -1);  // each grid once
  EXPECT_EQ(out[3].nGrid, -1);
}
