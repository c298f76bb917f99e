// Knowledge rules: model, management, compile, index and files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "ZMT/ZMTRuleSet.h"
#include "foundation/LastError.h"
#include "foundation/PDAT.h"
#include "foundation/WordList.h"
#include "test_support.h"
#include "zmt_fixture.h"

using zmt_test::AddSmallSet;
using zmt_test::AllTexts;
using zmt_test::ParseJson;
using zmt_test::RuleJson;

namespace {

std::string Folder() { return lumarik_test::MakeTempDir("zmt"); }

std::string ExportOf(CZMTRuleSet& set) { return lumarik_test::ReadFile(set.MakeFilePath("export.txt")); }

}  // namespace

// ---------------------------------------------------------------- vocabularies and rule forms

TEST(ZmtRuleSet, SysInfoListsTheVocabularies) {
  CZMTRuleSet set(Folder(), 0);
  Json::Value v = ParseJson(set.GetSysInfo());
  ASSERT_EQ(17u, v["actions"].size());
  ASSERT_EQ(11u, v["fields"].size());
  EXPECT_EQ("insert", v["actions"][0].asString());
  EXPECT_EQ("generate_date", v["actions"][16].asString());
  EXPECT_EQ("RowColHead", v["fields"][4].asString());
  EXPECT_EQ("title3", v["fields"][10].asString());
}

TEST(ZmtRuleSet, SplitWordSpec) {
  const struct {
    const char* written;
    const char* name;
    const char* show;
    const char* value;
  } cases[] = {
      {"price", "price", "price", ""},
      {"price|单价", "price", "单价", ""},
      {"price|单价:{元}", "price", "单价", "元"},
      {"price:{元}", "price:{元}", "price", "元"},  // only the show name is cut
      {"a|b|c", "a", "b|c", ""},
      {"a|b:{", "a", "b:{", ""},
      {"|x", "", "x", ""},
  };
  for (const auto& c : cases) {
    std::string n, s, v;
    CZMTRuleSet::SplitWordSpec(c.written, n, s, v);
    EXPECT_EQ(c.name, n) << c.written;
    EXPECT_EQ(c.show, s) << c.written;
    EXPECT_EQ(c.value, v) << c.written;
  }
}

TEST(ZmtRuleSet, KgsetTextAndKeyNames) {
  CZMTRuleSet set(Folder(), 0);
  ZMTRule r;
  EXPECT_EQ(1, set.ParseKgset("price:A,K;unit:S;junk", r));
  ASSERT_EQ(2u, r.vecKgset.size());
  EXPECT_EQ("price", r.vecKgset[0].strName);
  EXPECT_EQ(1, r.vecKgset[0].aFlags[KGSET_ATTRIBUTE]);
  EXPECT_EQ(1, r.vecKgset[0].aFlags[KGSET_KEYWORD]);
  EXPECT_EQ(0, r.vecKgset[0].aFlags[KGSET_SHOWNAME]);
  EXPECT_EQ(1, r.vecKgset[1].aFlags[KGSET_SHOWNAME]);
  ASSERT_EQ(1u, r.vecKeyNames.size());
  EXPECT_EQ("price", r.vecKeyNames[0]);
  ParseRuleExpression("{[a]}", r.expression);
  Json::Value v = ParseJson(set.RuleToJson(r));
  EXPECT_EQ("price:attribute,keyword,;unit:showname,", v["kgset"].asString());
  EXPECT_EQ("price", v["keyname"].asString());
}

TEST(ZmtRuleSet, ActionIdsAndFieldTypes) {
  CZMTRuleSet set(Folder(), 0);
  EXPECT_EQ(3, set.GetActionId("EXTRACT", true));
  EXPECT_EQ(-1, set.GetActionId("myaction", true));
  const int n = set.GetActionId("myaction", false);
  EXPECT_GT(n, 16);
  EXPECT_EQ(n, set.GetActionId("myaction", false));  // read twice, one id: no growth
  EXPECT_EQ("myaction", set.GetActionName(n));
  const int m = set.GetActionId("other", false);
  EXPECT_NE(n, m);
  EXPECT_EQ("other", set.GetActionName(m));
  EXPECT_EQ("insert", set.GetActionName(0));
  const struct {
    const char* field;
    int type;
  } cases[] = {{"text", 0}, {"TEXT", 0}, {"", 0}, {"SingleRow", 1}, {"footer", 6}, {"Title3", 10}};
  for (const auto& c : cases) EXPECT_EQ(c.type, set.GetFieldType(c.field)) << c.field;
  EXPECT_EQ(11 + 2, set.GetFieldType("sum"));  // the built-in attributes exist from the start
  EXPECT_EQ(-1, set.GetFieldType("price"));
  ASSERT_EQ(0, set.AddRule(RuleJson("1", "{[a]}", "extract", "price|unit price").c_str()));
  EXPECT_EQ(11 + set.GetAttributeId("price"), set.GetFieldType("price|unit price"));
  EXPECT_EQ(11 + set.GetAttributeId("price"), set.GetKnowledge(0).nFieldType);
}

TEST(ZmtRuleSet, ConstructorMakesEmptyBuiltDictionaries) {
  CZMTRuleSet set(Folder(), 4);
  EXPECT_EQ(0, set.GetRuleCount());
  EXPECT_TRUE(set.GetWordDict().IsBuilt());
  EXPECT_TRUE(set.GetAttrDict().IsBuilt());
  EXPECT_EQ(-1, set.GetWordId("大学"));
  EXPECT_EQ(0, set.GetAttributeId("single_date"));
  EXPECT_EQ(4, set.GetAttributeId("max"));
  EXPECT_EQ(4, set.GetBuiltinAttributeId(ZMT_ATTR_MAX));
  EXPECT_TRUE(set.GetIndexList(0).empty());
  EXPECT_STREQ("", set.GetRuleInfo(0));
  EXPECT_STREQ("[]", std::string(set.GetRuleListId()).substr(0, 2).c_str());
}

// ---------------------------------------------------------------- management

TEST(ZmtRuleSet, AddDeleteEdit) {
  const std::string dir = Folder();
  CZMTRuleSet set(dir, 3);
  for (int i = 0; i < 5; ++i)
    ASSERT_EQ(i, set.AddRule(RuleJson(std::to_string(i), "{[w" + std::to_string(i) + "]}", "extract", "", "v").c_str()));
  EXPECT_TRUE(lumarik_test::FileExists(dir + "/ZMT_3.rule"));
  const std::string strFile = lumarik_test::ReadFile(dir + "/ZMT_3.rule");
  // a duplicate (same expression text and field) is refused with -2 and a message naming rule 4
  EXPECT_EQ(-2, set.AddRule(RuleJson("9", "{[w4]}", "insert", "", "").c_str()));
  EXPECT_EQ("RuleNo9:{[w4]} is already exists and cannot be added, see Rule4", GetLastErrorCopy());
  EXPECT_EQ(5, set.GetRuleCount());
  EXPECT_EQ(strFile, lumarik_test::ReadFile(dir + "/ZMT_3.rule"));
  // the same expression with another field is a new rule
  EXPECT_EQ(5, set.AddRule(RuleJson("10", "{[w4]}", "extract", "header", "v").c_str()));
  EXPECT_EQ(-1, set.AddRule("{not json"));
  EXPECT_EQ("Read ZMT Infor Error!", GetLastErrorCopy());
  EXPECT_EQ(-1, set.AddRule(RuleJson("11", "[a]", "extract").c_str()));
  EXPECT_EQ(6, set.GetRuleCount());
  // bad indexes
  EXPECT_EQ(-1, set.DelRule(-1));
  EXPECT_EQ(-1, set.DelRule(6));
  EXPECT_EQ(-1, set.EditRule(6, RuleJson("x", "{[x]}", "extract").c_str()));
  EXPECT_STREQ("", set.GetRuleInfo(-1));
  EXPECT_STREQ("", set.GetRuleInfo(6));
  // delete and edit
  EXPECT_EQ(1, set.DelRule(0));
  EXPECT_EQ(5, set.GetRuleCount());
  EXPECT_EQ("1", ParseJson(set.GetRuleInfo(0))["no"].asString());
  EXPECT_EQ(2, set.EditRule(2, RuleJson("E", "{[edited]}", "update", "", "").c_str()));
  Json::Value v = ParseJson(set.GetRuleInfo(2));
  EXPECT_EQ("{[edited]}", v["rule"].asString());
  EXPECT_EQ("update", v["action"].asString());
  EXPECT_EQ(-1, set.EditRule(2, "{"));
  Json::Value list = ParseJson(set.GetRuleListId());
  ASSERT_EQ(5u, list.size());
  EXPECT_EQ("E", list[2]["no"].asString());
  EXPECT_EQ("rule1", list[0]["name"].asString());
}

TEST(ZmtRuleSet, JsonFormOfARule) {
  CZMTRuleSet set(Folder(), 0);
  ASSERT_EQ(0, set.AddRule(RuleJson("3.2", "  {[a]+[b]}", "Extract", "text", "price|单价:{元}; size",
                                    "price:A,K;unit:S", "我的 名字 x y", 7).c_str()));
  Json::Value v = ParseJson(set.GetRuleInfo(0));
  EXPECT_EQ("3.2", v["no"].asString());
  EXPECT_EQ("我的名字 x y", v["name"].asString());  // blanks removed, but next to a Latin letter
  EXPECT_EQ("{[a]+[b]}", v["rule"].asString());
  EXPECT_EQ("extract", v["action"].asString());
  EXPECT_EQ("text", v["field"].asString());
  EXPECT_EQ(7, v["credit"].asInt());
  EXPECT_EQ("price|单价:{元};size;", v["argument"].asString());
  EXPECT_EQ("price|单价:attribute,keyword,;unit:showname,", v["kgset"].asString());
  EXPECT_EQ("price|单价", v["keyname"].asString());
  // members are in key order, indented with tabs
  const std::string s = set.GetRuleInfo(0);
  EXPECT_LT(s.find("\"action\""), s.find("\"argument\""));
  EXPECT_NE(std::string::npos, s.find("\n\t\"no\""));
}

TEST(ZmtRuleSet, ArgumentsAttributesAndValues) {
  CZMTRuleSet set(Folder(), 0);
  ASSERT_EQ(0, set.AddRule(RuleJson("1", "{[a]}", "insert", "", "3:{abc}").c_str()));
  ASSERT_EQ(1, set.AddRule(RuleJson("2", "{[b]}", "extract", "", "price|单价:{元}").c_str()));
  const CIntArray& pool = set.GetPool();
  const Knowledge& k0 = set.GetKnowledge(0);
  std::string s;
  ASSERT_TRUE(set.GetArgument(pool.Get(k0.argumentIds.nStart), s));
  EXPECT_EQ("3", s);
  ASSERT_TRUE(set.GetArgument(pool.Get(k0.argumentValues.nStart), s));
  EXPECT_EQ("abc", s);
  const Knowledge& k1 = set.GetKnowledge(1);
  const int nItem = pool.Get(k1.argumentIds.nStart);
  EXPECT_LT(nItem, 0);
  EXPECT_FALSE(set.GetArgument(nItem, s));
  EXPECT_EQ(set.GetAttributeId("price"), -1 - nItem);
  std::string n, sh;
  set.GetAttribute(-1 - nItem, n, sh);
  EXPECT_EQ("price", n);
  EXPECT_EQ("单价", sh);
  EXPECT_EQ("price|单价", set.GetWordText(nItem, true));
  EXPECT_EQ("price", set.GetWordText(nItem, false));
  ASSERT_TRUE(set.GetArgument(pool.Get(k1.argumentValues.nStart), s));
  EXPECT_EQ("元", s);
}

TEST(ZmtRuleSet, ImportTaggedForm) {
  CZMTRuleSet set(Folder(), 0);
  const std::string strText =
      "<items><item><no>1</no><rule>{[甲]}</rule><action>extract</action><argument>a;</argument></item>"
      "<item><no>2</no><rule>{[乙]}</rule><action>generate_singlekey</action><argument>a;b;c</argument></item>"
      "<item><no>3</no><rule>[bad]</rule><action>extract</action></item>"
      "<item><no>4</no><rule>{[丙]}</rule><action>country_extract</action></item>"
      "<item><no>5</no><rule>{[丁]}</rule><action>generate_singlekey</action><argument>a;b</argument></item>"
      "<item><no>6</no><rule>{[甲]}</rule><action>insert</action></item>"
      "<item><no>7</no><rule>{[戊]}</rule><action>insert</action>";
  const std::string strCopy = strText;
  EXPECT_EQ(1, set.ImportRulesXml(strText.c_str(), true));
  EXPECT_EQ(strCopy, strText);  // the host's text is not written into
  ASSERT_EQ(2, set.GetRuleCount());
  EXPECT_EQ("1", ParseJson(set.GetRuleInfo(0))["no"].asString());
  EXPECT_EQ("5", ParseJson(set.GetRuleInfo(1))["no"].asString());
  // without replace the import adds to the rules
  EXPECT_EQ(1, set.ImportRulesXml("<item><no>8</no><rule>{[己]}</rule><action>extract</action></item>", false));
  EXPECT_EQ(3, set.GetRuleCount());
  // with replace, a text without valid items empties the set
  EXPECT_EQ(1, set.ImportRulesXml("<item><no>9</no><rule>x</rule></item>", true));
  EXPECT_EQ(0, set.GetRuleCount());
  set.SetCountryDetect(true);
  EXPECT_EQ(1, set.ImportRulesXml("<item><no>4</no><rule>{[丙]}</rule><action>country_extract</action></item>", true));
  EXPECT_EQ(1, set.GetRuleCount());
}

TEST(ZmtRuleSet, ParseRuleXmlReturnsTheEndTag) {
  CZMTRuleSet set(Folder(), 0);
  const char* psz = "<item><no>1</no><rule>{[a b]}</rule><name>x y 中 文</name><credit>4</credit></item><item>";
  ZMTRule r;
  bool bParsed = false;
  const char* pEnd = set.ParseRuleXml(psz, r, &bParsed);
  ASSERT_NE(nullptr, pEnd);
  EXPECT_EQ(0, std::strncmp(pEnd, "</item>", 7));
  EXPECT_TRUE(bParsed);
  EXPECT_EQ("x y 中文", r.strName);
  EXPECT_EQ(4, r.nCredit);
  EXPECT_EQ(nullptr, set.ParseRuleXml("<item><no>1</no>", r, &bParsed));
  EXPECT_EQ("Cannot locate </item><item><no>1</no>", GetLastErrorCopy());
}

TEST(ZmtRuleSet, RegularExpressionsAreCheckedWhenAdded) {
  CZMTRuleSet set(Folder(), 0);
  // a selected grid tests its argument value: an invalid pattern is refused
  EXPECT_EQ(-1, set.AddRule(RuleJson("1", "{[a]}s", "extract", "", "price:{([}").c_str()));
  EXPECT_NE(std::string::npos, GetLastErrorCopy().find("invalid regular expression"));
  EXPECT_EQ(0, set.GetRuleCount());
  ASSERT_EQ(0, set.AddRule(RuleJson("2", "{[a]}s", "extract", "", "price:{[0-9]+元}").c_str()));
  const CRulePattern* p = set.GetArgumentPattern(0, 0);
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(1, p->MatchWhole("12元"));
  EXPECT_EQ(0, p->MatchWhole("12元整"));  // the whole value must match
  // an insert rule's value is a text, not a pattern
  EXPECT_EQ(1, set.AddRule(RuleJson("3", "{[b]}", "insert", "", "0:{(}").c_str()));
  EXPECT_EQ(nullptr, set.GetArgumentPattern(1, 0));
  // patterns come back compiled after a load
  CZMTRuleSet fresh(set.GetDataFolder(), 0);
  ASSERT_EQ(1, fresh.LoadById());
  ASSERT_NE(nullptr, fresh.GetArgumentPattern(0, 0));
  EXPECT_EQ(1, fresh.GetArgumentPattern(0, 0)->MatchWhole("7元"));
  // catastrophic backtracking on a long cell stops at the limit instead of overflowing the stack
  std::string err;
  auto q = CRulePattern::Compile("(a+)+b", err);
  ASSERT_TRUE(q);
  EXPECT_EQ(-1, q->MatchWhole(std::string(5000, 'a')));
}

// ---------------------------------------------------------------- compile and index

TEST(ZmtRuleSet, SkipListOfTheLongerRule) {
  CZMTRuleSet set(Folder(), 0);
  ASSERT_EQ(0, set.AddRule(RuleJson("1", "{[大学]}", "extract").c_str()));
  ASSERT_EQ(1, set.AddRule(RuleJson("2", "{[北京]}{[大学]}", "extract").c_str()));
  const int nWord = set.GetWordId("大学");
  ASSERT_GE(nWord, 0);
  const std::vector<IndexEntry>& list = set.GetIndexList(nWord);
  ASSERT_EQ(2u, list.size());
  EXPECT_EQ(1, list[0].Knowledge_ID);  // the longer rule stands first
  EXPECT_EQ(1, list[0].Grid_ID);
  EXPECT_EQ(1, list[0].Back_Word_Count);
  ASSERT_EQ(1, list[0].SkipList.nEnd - list[0].SkipList.nStart);
  EXPECT_EQ(0, set.GetPool().Get(list[0].SkipList.nStart));
  EXPECT_EQ(0, list[1].Knowledge_ID);
  EXPECT_EQ(0, list[1].SkipList.nEnd - list[1].SkipList.nStart);
  const std::string strExport = ExportOf(set);
  EXPECT_NE(std::string::npos,
            strExport.find(" word=大学: Rules are :\nKnowledge_ID=1\tGrid_ID=1\tBlock_ID=0\tBack_Word_Count=1 SkipList(0 )\n"
                           "Knowledge_ID=0\tGrid_ID=0\tBlock_ID=0\tBack_Word_Count=0 SkipList()\n"))
      << strExport;
}

TEST(ZmtRuleSet, WhatIsIndexed) {
  CZMTRuleSet set(Folder(), 0);
  ASSERT_EQ(0, set.AddRule(RuleJson("1", "{[-(甲)]}", "extract").c_str()));
  ASSERT_EQ(1, set.AddRule(RuleJson("2", "{[a;a;b]}{[a]}", "extract").c_str()));
  ASSERT_EQ(2, set.AddRule(RuleJson("3", "{[x]}+3+{[y]}", "generate_tuple").c_str()));
  ASSERT_EQ(3, set.AddRule(RuleJson("4", "{[x]}{[y]}s", "generate_tuple").c_str()));
  // the negated-only rule is in no list
  EXPECT_TRUE(set.GetIndexList(set.GetWordId("甲")).empty());
  // a word twice in one block is entered once
  const Block& b = set.GetKnowledge(1).vecGrids[0].vecBlocks[0];
  EXPECT_EQ(2, b.nEnd - b.nStart);
  EXPECT_EQ(2u, set.GetIndexList(set.GetWordId("a")).size());
  // a generate rule without an s grid is not indexed; its grids add their gaps
  const int nWords = set.GetWordDict().GetCount();
  const int nX = set.GetAttributeId("x"), nY = set.GetAttributeId("y");
  ASSERT_GE(nX, 0);
  ASSERT_GE(nY, 0);
  EXPECT_TRUE(set.GetIndexList(nWords + 1 + nX).empty());
  const std::vector<IndexEntry>& ly = set.GetIndexList(nWords + 1 + nY);
  ASSERT_EQ(1u, ly.size());
  EXPECT_EQ(3, ly[0].Knowledge_ID);
  EXPECT_EQ(1, ly[0].Back_Word_Count);
  EXPECT_TRUE(set.GetIndexList(nWords).empty());
  EXPECT_EQ(nWords + 1 + set.GetAttrDict().GetCount(), set.GetIndexCount());
  // generate rules name attributes in their blocks
  EXPECT_EQ("{[x]}+3+{[y]}", set.KnowledgeToText(set.GetKnowledge(2)));
  EXPECT_EQ("{[x]}+{[y]}s", set.KnowledgeToText(set.GetKnowledge(3)));
}

TEST(ZmtRuleSet, TextRenderings) {
  CZMTRuleSet set(Folder(), 0);
  ASSERT_EQ(0, set.AddRule(RuleJson("1", "{[a;b]2+3+[-(c)]0+[d]}s+4+{[e]}", "extract").c_str()));
  EXPECT_EQ("{[a;b]2+3+[-(c)]0+[d]}s+4+{[e]}", set.KnowledgeToText(set.GetKnowledge(0)));
  EXPECT_EQ("[-(c)]", set.BlockToText(set.GetKnowledge(0).vecGrids[0].vecBlocks[1], 3));
  std::vector<std::string> words;
  EXPECT_EQ(2, set.BlockWords(set.GetKnowledge(0).vecGrids[0].vecBlocks[0], words));
  EXPECT_EQ("b", words[1]);
}

TEST(ZmtRuleSet, AttributeIdsStayAcrossCompiles) {
  CZMTRuleSet set(Folder(), 0);
  int nHooks = 0;
  set.SetCompileHook([&](CZMTRuleSet&) { ++nHooks; });
  ASSERT_EQ(0, set.AddRule(RuleJson("1", "{[a]}", "extract", "", "first").c_str()));
  ASSERT_EQ(1, set.AddRule(RuleJson("2", "{[b]}", "extract", "", "second|第二").c_str()));
  const int nFirst = set.GetAttributeId("first"), nSecond = set.GetAttributeId("second");
  EXPECT_EQ(5, nFirst);
  EXPECT_EQ(6, nSecond);
  ASSERT_EQ(1, set.DelRule(0));
  EXPECT_EQ(nSecond, set.GetAttributeId("second"));
  ASSERT_EQ(1, set.AddRule(RuleJson("3", "{[c]}", "extract", "", "third;first").c_str()));
  EXPECT_EQ(nFirst, set.GetAttributeId("first"));
  EXPECT_EQ(nSecond, set.GetAttributeId("second"));
  EXPECT_EQ(7, set.GetAttributeId("third"));
  std::string n, s;
  set.GetAttribute(nSecond, n, s);
  EXPECT_EQ("第二", s);
  EXPECT_EQ(4, nHooks);  // two adds, a delete, an add
  // and across a load
  CZMTRuleSet fresh(set.GetDataFolder(), 0);
  ASSERT_EQ(1, fresh.LoadById());
  ASSERT_EQ(0, fresh.AddRule(RuleJson("4", "{[d]}", "extract", "", "fourth").c_str()) - 2);
  EXPECT_EQ(nSecond, fresh.GetAttributeId("second"));
  EXPECT_EQ(8, fresh.GetAttributeId("fourth"));
}

TEST(ZmtRuleSet, EveryCompileStartsAFreshTable) {
  CZMTRuleSet set(Folder(), 0);
  ASSERT_EQ(0, set.AddRule(RuleJson("1", "{[a]}", "myaction").c_str()));
  const int64_t nUsed = set.GetStrings().GetUsed();
  for (int i = 0; i < 5; ++i) ASSERT_EQ(0, set.EditRule(0, RuleJson("1", "{[a]}", "myaction").c_str()));
  EXPECT_EQ(nUsed, set.GetStrings().GetUsed());
  EXPECT_EQ(set.GetActionId("myaction", false), set.GetKnowledge(0).nAction);
  EXPECT_EQ("myaction", ParseJson(set.GetRuleInfo(0))["action"].asString());
}

TEST(ZmtRuleSet, AFailedCompileOrSaveKeepsThePreviousRules) {
  const std::string dir = Folder();
  CZMTRuleSet set(dir, 0);
  ASSERT_EQ(0, set.AddRule(RuleJson("1", "{[a]}", "extract", "", "x").c_str()));
  const std::string strBefore = AllTexts(set);
  // a field without a name cannot be compiled
  EXPECT_EQ(-1, set.AddRule(RuleJson("2", "{[b]}", "extract", "|show").c_str()));
  EXPECT_EQ(strBefore, AllTexts(set));
  // a save that fails restores the previous state and says so
  const std::string strGone = dir + "/gone";
  CZMTRuleSet lost(strGone, 0);
  ASSERT_EQ(-1, lost.AddRule(RuleJson("1", "{[a]}", "extract").c_str()));
  EXPECT_EQ(0, lost.GetRuleCount());
  EXPECT_EQ("Cannot write file " + strGone + "/ZMT_0.rule", GetLastErrorCopy());
  EXPECT_EQ(-1, lost.GetWordId("a"));
  ::mkdir(strGone.c_str(), 0755);
  ASSERT_EQ(0, lost.AddRule(RuleJson("1", "{[a]}", "extract").c_str()));
  EXPECT_EQ(1, lost.GetRuleCount());
}

TEST(ZmtRuleSet, EmptySetSavesAndLoads) {
  const std::string dir = Folder();
  CZMTRuleSet set(dir, 7);
  ASSERT_EQ(1, set.SaveById());
  int32_t n = -5;
  FILE* fp = std::fopen((dir + "/ZMT_7.rule").c_str(), "rb");
  ASSERT_NE(nullptr, fp);
  ASSERT_EQ(1u, std::fread(&n, 4, 1, fp));
  std::fclose(fp);
  EXPECT_EQ(0, n);
  CZMTRuleSet fresh(dir, 7);
  EXPECT_EQ(1, fresh.LoadById());
  EXPECT_EQ(0, fresh.GetRuleCount());
  EXPECT_EQ(2, fresh.GetAttributeId("sum"));
  EXPECT_EQ(AllTexts(set), AllTexts(fresh));
  CZMTRuleSet missing(dir, 8);
  EXPECT_EQ(-1, missing.LoadById());
}

// The "Show it" of the issue: a small set added through JSON into a temporary Data folder, saved,
// reloaded into a fresh object; the management texts byte for byte the same.
TEST(ZmtRuleSet, SaveReloadGivesTheSameTexts) {
  const std::string dir = Folder() + "/Data";
  ::mkdir(dir.c_str(), 0755);
  CZMTRuleSet set(dir, 2);
  AddSmallSet(set);
  ASSERT_EQ(7, set.GetRuleCount());
  CZMTRuleSet fresh(dir, 2);
  ASSERT_EQ(1, fresh.LoadById());
  EXPECT_EQ(AllTexts(set), AllTexts(fresh));
  EXPECT_EQ(std::string(set.GetRuleListId()), std::string(fresh.GetRuleListId()));
  for (int i = 0; i < set.GetRuleCount(); ++i) {
    const std::string a = set.GetRuleInfo(i);
    EXPECT_EQ(a, std::string(fresh.GetRuleInfo(i))) << i;
  }
  // the texts read as they were written
  Json::Value r4 = ParseJson(set.GetRuleInfo(4));
  EXPECT_EQ("myaction", r4["action"].asString());
  EXPECT_EQ("price|unit price", r4["field"].asString());
  EXPECT_EQ("price|unit price:head,tail,relation,", r4["kgset"].asString());
  Json::Value r2 = ParseJson(set.GetRuleInfo(2));
  EXPECT_EQ("supervisor|导师:{.+};", r2["argument"].asString());
  EXPECT_EQ("supervisor|导师:attribute,showname,;x:entity,", r2["kgset"].asString());
  Json::Value r3 = ParseJson(set.GetRuleInfo(3));
  EXPECT_EQ("3:{abc};note;", r3["argument"].asString());
  EXPECT_EQ(5, r3["credit"].asInt());
  Json::Value r1 = ParseJson(set.GetRuleInfo(1));
  EXPECT_EQ("unit:{[0-9]+};", r1["argument"].asString());
  Json::Value r5 = ParseJson(set.GetRuleInfo(5));
  EXPECT_EQ("sum;count;", r5["argument"].asString());
  EXPECT_EQ("{[supervisor]}s{[school]}", r5["rule"].asString());
  // the compiled rules, the index and the export are the same too
  EXPECT_EQ(ExportOf(set), ExportOf(fresh));
  std::string before = lumarik_test::ReadFile(dir + "/ZMT_2.rule");
  ASSERT_EQ(1, fresh.SaveById());
  EXPECT_EQ(before, lumarik_test::ReadFile(dir + "/ZMT_2.rule"));
  // a rebuilt text compiles to the same rule: editing a rule with its own text changes nothing
  const std::string strInfo = fresh.GetRuleInfo(2);
  ASSERT_EQ(2, fresh.EditRule(2, strInfo.c_str()));
  EXPECT_EQ(strInfo, std::string(fresh.GetRuleInfo(2)));
  EXPECT_EQ(before, lumarik_test::ReadFile(dir + "/ZMT_2.rule"));
  // the export shows the 大学 list with its skip list
  const std::string strExport = ExportOf(fresh);
  EXPECT_NE(std::string::npos, strExport.find(" word=大学: Rules are :\nKnowledge_ID=0\tGrid_ID=1\tBlock_ID=0\tBack_Word_Count=1 SkipList(1 )\n"
                                              "Knowledge_ID=1\tGrid_ID=0\tBlock_ID=0\tBack_Word_Count=0 SkipList()\n"))
      << strExport;
  EXPECT_NE(std::string::npos, strExport.find("No.0\t<item>\n<no>1.1</no>"));
  EXPECT_NE(std::string::npos, strExport.find("<knowledge>{[北京]}+{[大学]}</knowledge>"));
}

TEST(ZmtRuleSet, DamagedFileLeavesThePreviousSet) {
  const std::string dir = Folder();
  CZMTRuleSet set(dir, 1);
  AddSmallSet(set);
  const std::string strTexts = AllTexts(set);
  const std::string strFile = set.MakeFilePath("rule");
  std::string bytes = lumarik_test::ReadFile(strFile);
  // an id out of range: rule 0's grid count made huge
  std::string bad = bytes;
  bad[4 + 4] = '\x7f';
  ASSERT_TRUE(lumarik_test::WriteFile(strFile, bad));
  EXPECT_EQ(-2, set.LoadById());
  EXPECT_EQ(strTexts, AllTexts(set));
  // a word id beyond the dictionary
  bad = bytes;
  const int32_t nHuge = 100000;
  std::memcpy(&bad[4 + 4 + 4 + 4], &nHuge, 4);  // rule 0, grid 0, block 0 start
  ASSERT_TRUE(lumarik_test::WriteFile(strFile, bad));
  EXPECT_EQ(-2, set.LoadById());
  EXPECT_EQ(strTexts, AllTexts(set));
  // trailing bytes
  ASSERT_TRUE(lumarik_test::WriteFile(strFile, bytes + "x"));
  EXPECT_EQ(-2, set.LoadById());
  // a negative count
  bad = bytes;
  const int32_t nNeg = -1;
  std::memcpy(&bad[0], &nNeg, 4);
  ASSERT_TRUE(lumarik_test::WriteFile(strFile, bad));
  EXPECT_EQ(-2, set.LoadById());
  EXPECT_EQ("m_nRuleCount <=0", GetLastErrorCopy());
  ASSERT_TRUE(lumarik_test::WriteFile(strFile, bytes));
  EXPECT_EQ(1, set.LoadById());
  EXPECT_EQ(strTexts, AllTexts(set));
}

TEST(ZmtRuleSet, SubsumesTable) {
  CZMTRuleSet set(Folder(), 0);
  const char* const rules[] = {"{[大学]}", "{[北京]}{[大学]}", "{[北京;大学]}", "{[大学]}{[北京]}", "{[-(大学)]}{[北京]}"};
  std::string xml;
  for (int i = 0; i < 5; ++i)
    xml += "<item><no>" + std::to_string(i) + "</no><rule>" + rules[i] + "</rule><action>extract</action></item>";
  xml += "<item><no>5</no><rule>{[大学]}{[北京]}</rule><action>insert</action><field>header</field></item>";
  ASSERT_EQ(1, set.ImportRulesXml(xml.c_str(), true));
  ASSERT_EQ(6, set.GetRuleCount());
  const struct {
    int a, b;
    bool expected;
  } cases[] = {
      {0, 1, true},   {1, 0, false},  // fewer grids cannot contain more
      {0, 0, false},                  // a rule does not contain itself
      {0, 2, true},   {2, 0, false},  // one block of two words contains 大学
      {1, 3, false},  {3, 1, false},  // order matters
      {0, 4, true},                   // negated blocks count their words
      {0, 5, false},                  // another action
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, CZMTRuleSet::Subsumes(set.GetCompiled(), c.a, c.b)) << c.a << " " << c.b;
  CZMTRuleSet fresh(set.GetDataFolder(), 0);
  ASSERT_EQ(1, fresh.LoadById());
  const int nWord = fresh.GetWordId("大学");
  const std::vector<IndexEntry>& list = fresh.GetIndexList(nWord);
  auto skipOf = [&](int k) {
    std::vector<int> v;
    for (const IndexEntry& e : list)
      if (e.Knowledge_ID == k)
        for (int i = e.SkipList.nStart; i < e.SkipList.nEnd; ++i) v.push_back(fresh.GetPool().Get(i));
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_EQ(std::vector<int>({0, 2}), skipOf(1));  // {[北京;大学]} is contained in {[北京]}{[大学]} too
  EXPECT_EQ(std::vector<int>({0}), skipOf(2));
  EXPECT_EQ(std::vector<int>({0}), skipOf(3));
  EXPECT_EQ(std::vector<int>(), skipOf(0));
  EXPECT_EQ(std::vector<int>(), skipOf(5));
  // the negated block is not indexed: rule 4 is not in the list of 大学
  for (const IndexEntry& e : list) EXPECT_NE(4, e.Knowledge_ID);
  // the most specific rule stands before the rules it contains
  size_t nPos0 = 0, nPos1 = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].Knowledge_ID == 0) nPos0 = i;
    if (list[i].Knowledge_ID == 1) nPos1 = i;
  }
  EXPECT_LT(nPos1, nPos0);
}

TEST(ZmtRuleSet, ThousandsOfRulesSharingATagCompileQuickly) {
  CZMTRuleSet set(Folder(), 0);
  std::string xml;
  for (int i = 0; i < 3000; ++i)
    xml += "<item><no>" + std::to_string(i) + "</no><rule>{[/n]}{[w" + std::to_string(i) +
           "]}</rule><action>extract</action><argument>a" + std::to_string(i % 50) + "</argument></item>";
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(1, set.ImportRulesXml(xml.c_str(), true));
  const double d = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_EQ(3000, set.GetRuleCount());
  EXPECT_EQ(3000u, set.GetIndexList(set.GetWordId("/n")).size());
  EXPECT_LT(d, 20.0);
  CZMTRuleSet fresh(set.GetDataFolder(), 0);
  ASSERT_EQ(1, fresh.LoadById());
  EXPECT_EQ(AllTexts(set), AllTexts(fresh));
}

TEST(ZmtRuleSet, TaggedFormRoundTrip) {
  CZMTRuleSet set(Folder(), 0);
  AddSmallSet(set);
  std::string xml = "<rules>\n";
  for (int i = 0; i < set.GetRuleCount(); ++i) {
    std::string item;
    set.RuleToXml(set.GetTextRules()[static_cast<size_t>(i)], item, i);
    if (i == 0) {
      EXPECT_EQ(0u, item.find("<item>\n<no>1.1</no>\n<name>北京的大学</name>\n<rule>{[北京]}{[大学]}</rule>\n"
                              "<credit>0</credit>\n<action>extract</action>\n<field>text</field>\n"
                              "<argument>school|学校;</argument><knowledge>{[北京]}+{[大学]}</knowledge>"
                              "<kgset>school|学校:attribute,keyword,</kgset>\n<keyname>school|学校</keyname></item>"))
          << item;
    }
    xml += item + "\n";
  }
  xml += "</rules>";
  CZMTRuleSet other(Folder(), 0);
  ASSERT_EQ(1, other.ImportRulesXml(xml.c_str(), true));
  EXPECT_EQ(AllTexts(set), AllTexts(other));
}

TEST(ZmtRuleSet, GenerateRulesNameAttributes) {
  CZMTRuleSet set(Folder(), 0);
  ASSERT_EQ(0, set.AddRule(RuleJson("1", "{[a]}s", "extract", "", "price|单价").c_str()));
  // a generate rule's blocks name attributes; a name that cannot be an attribute is left out
  ASSERT_EQ(1, set.AddRule(RuleJson("2", "{[price;|bad]}s{[newattr]}", "generate_singlekey", "price", "k;v").c_str()));
  EXPECT_EQ("|bad Is invalid attribute name", GetLastErrorCopy());
  const Knowledge& k = set.GetKnowledge(1);
  ASSERT_EQ(2u, k.vecGrids.size());
  const Block& b = k.vecGrids[0].vecBlocks[0];
  ASSERT_EQ(1, b.nEnd - b.nStart);
  EXPECT_EQ(-1 - set.GetAttributeId("price"), set.GetPool().Get(b.nStart));
  EXPECT_EQ("{[price|单价]}s+{[newattr]}", set.KnowledgeToText(k));
  EXPECT_EQ(11 + set.GetAttributeId("price"), k.nFieldType);
  Json::Value v = ParseJson(set.GetRuleInfo(1));
  EXPECT_EQ("price|单价", v["field"].asString());  // the field's attribute comes back with its show name
  // the rule is indexed under its attribute in the list word count + 1 + id
  const int nList = set.GetWordDict().GetCount() + 1 + set.GetAttributeId("price");
  ASSERT_EQ(1u, set.GetIndexList(nList).size());
  EXPECT_EQ(1, set.GetIndexList(nList)[0].Knowledge_ID);
  const std::string strExport = ExportOf(set);
  EXPECT_NE(std::string::npos, strExport.find("word=(id=" + std::to_string(set.GetAttributeId("price")) +
                                              ")price|单价: Rules are :\n"))
      << strExport;
}
