// The tuple pass, generated dates, aggregate keys, knowledge-graph triples, look-ups and the
// knowledge output files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "zmt_agent_fixture.h"

using zmt_test::AgentFixture;
using zmt_test::ParseJson;
using zmt_test::RuleJson;

namespace {

using Vocab = std::vector<std::pair<std::string, std::string>>;
using V = std::vector<std::string>;

const Vocab kVocab = {{"金额", "/n"}, {"万元", "/q"}, {"2015年", "/t"}, {"2018年", "/t"}, {"至", "/p"},
                      {"方少红", "/nr"}, {"导师", "/n"}};

// A contract-like text: amount, unit and a year range.
std::vector<std::string> ContractRules() {
  return {RuleJson("a", "{[金额]}{[/en]}s", "extract", "", "amount"),
          RuleJson("u", "{[/en]}{[万元]}s", "extract", "", "unit"),
          RuleJson("y1", "{[/t]}s{[至]}", "extract", "", "start_year"),
          RuleJson("y2", "{[至]}{[/t]}s", "extract", "", "end_year"),
          RuleJson("y0", "{[至]}s", "extract", "", "to_word"),
          RuleJson("g", "{[amount]}s{[unit]}", "generate_tuple", "", "tuple_contract"),
          RuleJson("d", "{[start_year]}s{[to_word]}{[end_year]}", "generate_date", "", "report_date")};
}

std::string ReadFile(const std::string& strPath) {
  std::ifstream in(strPath, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Well-formed as far as these files go: declaration, nested elements, entities only as references.
bool WellFormedXml(const std::string& s) {
  std::vector<std::string> open;
  size_t i = s.compare(0, 5, "<?xml") == 0 ? s.find("?>") + 2 : 0;
  bool bRoot = false;
  while (i < s.size()) {
    if (s[i] == '<') {
      const size_t j = s.find('>', i);
      if (j == std::string::npos) return false;
      std::string tag = s.substr(i + 1, j - i - 1);
      if (tag.empty() || tag.find_first_of("<&\"") != std::string::npos) return false;
      if (tag[0] == '/') {
        if (open.empty() || open.back() != tag.substr(1)) return false;
        open.pop_back();
      } else {
        if (open.empty() && bRoot) return false;
        open.push_back(tag);
        bRoot = true;
      }
      i = j + 1;
    } else if (s[i] == '&') {
      bool bKnown = false;
      for (const char* e : {"&lt;", "&gt;", "&amp;", "&quot;", "&apos;"})
        bKnown = bKnown || s.compare(i, strlen(e), e) == 0;
      if (!bKnown) return false;
      ++i;
    } else if (s[i] == '>') {
      return false;
    } else {
      ++i;
    }
  }
  return open.empty() && bRoot;
}

ZMTResult Finding(const std::string& strNo, std::vector<std::string> vecArgs, std::vector<std::string> vecValues,
                  int nParaId, std::vector<int32_t> vecOffsets) {
  ZMTResult r;
  r.Knowledge_ID = 0;
  r.strRuleNo = strNo;
  r.strAction = "extract";
  r.vecArgs = std::move(vecArgs);
  r.vecValue = std::move(vecValues);
  r.nParaId = nParaId;
  r.vecValueOffset = std::move(vecOffsets);
  return r;
}

}  // namespace

TEST(ZmtTuples, ContractTupleAndYearRange) {
  AgentFixture f(ContractRules(), kVocab);
  auto agent = f.Agent(false);
  agent->ScanText("金额 100 万元，期限2015年至2018年", 5, 0, -1, -1, 0);
  agent->SortKeyValues();
  agent->BuildKeyIndex();
  agent->GenerateTuple();
  ASSERT_FALSE(agent->Tuples().empty());
  const Tuple& t = agent->Tuples().back();
  V got;
  for (const KeyVal& kv : t) got.push_back(kv.key_value);
  EXPECT_EQ(got, (V{"tuple_contract||rule_no:g", "100", "万元"}));
  V dates;
  for (const KeyVal& kv : agent->GeneratedDates()) dates.push_back(kv.key_value);
  EXPECT_EQ(dates, (V{"2015年", "2016年", "2017年", "2018年"}));
}

TEST(ZmtTuples, YearRangesThatDriveNoLoop) {
  AgentFixture f(ContractRules(), kVocab);
  int nDate = -1;
  for (int i = 0; i < f.set.GetRuleCount(); ++i)
    if (f.set.GetKnowledge(i).nAction == ZMT_ACTION_GENERATE_DATE) nDate = i;
  ASSERT_GE(nDate, 0);
  const struct {
    const char *y1, *y2;
    size_t n;
  } cases[] = {{"2015年", "2018年", 4},       {"1年", "2000000000年", 0}, {"2018年", "2015年", 0},
               {"1800年", "2100年", 0},      {"1900年", "2100年", 201},  {"99999999999999999999年", "2000年", 0},
               {"2015年", "2015年", 0}};
  for (const auto& c : cases) {
    auto agent = f.Agent(false);
    Tuple u = {KeyVal(0, c.y1, 1, 0, "", ""), KeyVal(0, "至", 1, 3, "", ""), KeyVal(0, c.y2, 1, 6, "", "")};
    agent->ExpandReportDates(u, nDate);
    EXPECT_EQ(agent->GeneratedDates().size(), c.n) << c.y1 << " " << c.y2;
  }
  auto agent = f.Agent(false);
  agent->ExpandReportDates(Tuple{KeyVal(0, "2015年", 1, 0, "", "")}, nDate);
  EXPECT_TRUE(agent->GeneratedDates().empty());
  EXPECT_NE(GetLastErrorCopy().find("Invalid format"), std::string::npos);
}

TEST(ZmtTuples, KgsetRuleMakesTriples) {
  AgentFixture f({RuleJson("k", "{[/nr]}s{[导师]}s", "extract", "", "person;title", "person:K;title:A")}, kVocab);
  auto agent = f.Agent(false);
  agent->ScanText("方少红导师", 1, 0, -1, -1, 0);
  std::vector<std::string> got;
  for (const Triple& t : agent->TriplesEAV()) got.push_back(t.a + "/" + t.b + "/" + t.c);
  EXPECT_EQ(got, (V{"方少红/entity_name/person", "方少红/person|person/方少红", "方少红/title|title/导师",
                    "方少红/show_name/"}));
  std::vector<std::string> subjects;
  EXPECT_EQ(agent->FindTripleSubjects("TITLE|title", "导师", subjects), 1);
  EXPECT_EQ(agent->FindTripleSubjects("*", "", subjects), 0);
}

TEST(ZmtTuples, CheckFindingsMakeNoKeyValues) {
  AgentFixture f({RuleJson("x", "{[金额]}", "extract", "", "amount")}, kVocab);
  auto agent = f.Agent(false);
  for (const char* action : {"insert", "update", "delete"}) {
    ZMTResult r = Finding(action, {"amount"}, {"v"}, 1, {0});
    r.strAction = action;
    EXPECT_GT(agent->AddResult(r), 0);
  }
  ZMTResult proof = Finding("p", {}, {"w"}, 1, {0});
  proof.Knowledge_ID = -1;
  EXPECT_GT(agent->AddResult(proof), 0);
  EXPECT_TRUE(agent->KeyValues().empty());
  EXPECT_TRUE(agent->Tuples().empty());
  // an id without a key reads as empty names
  Json::Value v = agent->KeyValToJson(KeyVal(-1, "x", 1, 2, "", ""));
  EXPECT_EQ(v["attribute"].asString(), "");
}

TEST(ZmtTuples, LookUpsAcrossLargeIds) {
  AgentFixture f({RuleJson("x", "{[金额]}", "extract", "", "amount;unit")}, kVocab);
  const int amount = f.set.GetAttributeId("amount");
  auto agent = f.Agent(false);
  const int32_t nHigh = static_cast<int32_t>(0x80000010u);  // negative as int32, large unsigned
  ZMTResult r1 = Finding("1", {"amount"}, {"near"}, nHigh, {100});
  ZMTResult r2 = Finding("2", {"amount"}, {"far"}, 1, {100});
  agent->AddResult(r1);
  agent->AddResult(r2);
  std::vector<KeyVal> out;
  EXPECT_EQ(agent->FindNearestKeyValues(amount, out, nHigh, 90, 0, true), 1);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].key_value, "near");
  EXPECT_EQ(agent->FindNearestKeyValues(amount, out, nHigh, 200, 0, true), 0);  // before the offset
  EXPECT_EQ(agent->FindNearestKeyValues(amount, out, 0, -1, 0, false), 2);
  KeyVal kv;
  EXPECT_EQ(agent->FindKeyValuesById(amount, kv, 1, 50), 1);
  EXPECT_EQ(kv.key_value, "far");
  std::string s = "old";
  EXPECT_EQ(agent->GetKeyValueText("unit", s), -1);
  EXPECT_EQ(s, "");
  EXPECT_EQ(agent->GetKeyValueText("no_such_key", s), 1);
  EXPECT_EQ(agent->GetKeyValueText("amount", s), 1);
}

TEST(ZmtTuples, OutputFilesAreValidWithMarkupCharacters) {
  AgentFixture f({RuleJson("x", "{[金额]}", "extract", "", "amount;unit", "amount:E")}, kVocab);
  const std::string strDir = lumarik_test::MakeTempDir("kout");
  const std::string strValue = "a<b & \"c\"";
  for (int nFormat : {0, 1}) {
    const std::string strStem = strDir + "/doc" + std::to_string(nFormat);
    auto agent = f.Agent(false);
    ZMTResult one = Finding("1", {"amount"}, {strValue}, 1, {0});
    ZMTResult two = Finding("2", {"amount", "unit"}, {strValue, "<u>"}, 2, {0, 4});
    ZMTResult table = Finding("3", {"amount"}, {"1", "2"}, 3, {0, 1});
    table.strAction = "tableextract";
    for (ZMTResult* p : {&one, &two, &table}) ASSERT_GT(agent->AddResult(*p), 0);
    agent->OutputKnowledge(strStem, nFormat);
    if (nFormat == 0) {
      for (const char* suffix : {"_keyVal.xml", "_tuple.xml", "_table.xml"})
        EXPECT_TRUE(WellFormedXml(ReadFile(strStem + suffix))) << suffix;
      for (const char* suffix : {"_keyVal.xml", "_tuple.xml"}) {
        const std::string s = ReadFile(strStem + suffix);
        EXPECT_NE(s.find("a&lt;b &amp; &quot;c&quot;"), std::string::npos) << suffix;
        EXPECT_EQ(s.find(strValue), std::string::npos) << suffix;
      }
      EXPECT_NE(ReadFile(strStem + "_table.xml").find("<RowIndex>2</RowIndex>"), std::string::npos);
      EXPECT_TRUE(std::filesystem::exists(strStem + "_tuple.txt"));
      EXPECT_FALSE(std::filesystem::exists(strStem + "_keyVal.json"));
    } else {
      for (const char* suffix : {"_keyVal.json", "_entity.json", "_tuple.json", "_table.json"}) {
        const Json::Value v = ParseJson(ReadFile(strStem + suffix));
        EXPECT_FALSE(v.isNull()) << suffix;
      }
      EXPECT_EQ(ParseJson(ReadFile(strStem + "_keyVal.json"))["KeyVals"][0]["key_value"].asString(), strValue);
      EXPECT_EQ(ParseJson(agent->GetResultJson())["Tables"][0]["rows"][1]["Cols"][0]["key_value"].asString(), "2");
    }
  }
  // no extraction: an XML scan writes nothing, a JSON scan only its table and tuple files
  for (int nFormat : {0, 1}) {
    const std::string strStem = strDir + "/empty" + std::to_string(nFormat);
    auto agent = f.Agent(false);
    agent->OutputKnowledge(strStem, nFormat);
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(strDir))
      n += e.path().filename().string().rfind("empty" + std::to_string(nFormat), 0) == 0;
    EXPECT_EQ(n, nFormat == 0 ? 0u : 2u);
    if (nFormat == 1) EXPECT_EQ(ReadFile(strStem + "_tuple.json").substr(0, 4), "null");
  }
  // without a stem (a memory text) no file at all, the texts are kept
  const size_t nBefore = std::distance(std::filesystem::directory_iterator(strDir), {});
  auto agent = f.Agent(false);
  ZMTResult one = Finding("1", {"amount"}, {strValue}, 1, {0});
  agent->AddResult(one);
  agent->OutputKnowledge("", 1);
  EXPECT_EQ(static_cast<size_t>(std::distance(std::filesystem::directory_iterator(strDir), {})), nBefore);
  EXPECT_FALSE(agent->GetKeyValJson().empty());
  // an unwritable place: the error is reported, nothing is kept
  auto bad = f.Agent(false);
  ZMTResult again = Finding("1", {"amount"}, {strValue}, 1, {0});
  bad->AddResult(again);
  bad->OutputKnowledge(strDir + "/no/such/folder/doc", 1);
  EXPECT_NE(GetLastErrorCopy().find("Failed writing file"), std::string::npos);
  EXPECT_TRUE(bad->GetKeyValJson().empty());
}

TEST(ZmtTuples, TableExtractWithoutArgumentsIsATuple) {
  AgentFixture f({RuleJson("x", "{[金额]}", "extract", "", "amount")}, kVocab);
  auto agent = f.Agent(false);
  ZMTResult r = Finding("t", {}, {"1", "2", "3", "4"}, 1, {0, 1, 2, 3});
  r.strAction = "tableextract";
  EXPECT_EQ(agent->AddResult(r), 1);
  EXPECT_TRUE(agent->Tables().empty());
  ASSERT_EQ(agent->Tuples().size(), 1u);
  EXPECT_EQ(agent->Tuples()[0].size(), 4u);
  EXPECT_EQ(agent->Tuples()[0][3].id, -1);
}
