// Audit rules of a report type: the expression tokens, the not-null fields, the field index, management,
// the file with its round trip, and the mixed import of knowledge and audit rules.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <memory>

#include "ZMT/AuditStore.h"
#include "ZMT/ZMTRuleSet.h"
#include "test_support.h"
#include "foundation/PDAT.h"
#include "zmt_fixture.h"

namespace {

using zmt_test::RuleJson;

std::string AuditJson(const std::string& no, const std::string& rule, const std::string& field = "",
                      const std::string& arguments = "", const std::string& name = "") {
  Json::Value v(Json::objectValue);
  v["no"] = no;
  v["name"] = name.empty() ? "audit" + no : name;
  v["rule"] = rule;
  v["field"] = field;
  v["arguments"] = arguments;
  v["credit"] = 2;
  Json::StreamWriterBuilder b;
  return Json::writeString(b, v);
}

class AuditStore : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = lumarik_test::MakeTempDir("audit");
    Open();
    ASSERT_GE(set->AddRule(RuleJson("1", "{[合同]}", "extract", "",
                                    "contract_fee|合同金额;tax_fee|税额;total_fee|金额(万元);a;b;c")
                               .c_str()),
              0)
        << GetLastErrorCopy();
  }
  void Open() {
    store.reset();
    set.reset(new CZMTRuleSet(dir, 6, dir));
    store.reset(new CAuditStore(*set));
  }
  // The tokens of an expression, each as "type:text".
  std::string Tokens(const std::string& expr) {
    AuditCompiled c;
    std::vector<AuditToken> v;
    if (!store->TokenizeAuditRule(expr, c, v)) return "refused";
    std::string s;
    for (const AuditToken& t : v) {
      std::string text = t.type == AUDIT_TOKEN_LITERAL ? c.Text(t.code) : store->TokenText(t);
      s += (s.empty() ? "" : " ") + std::to_string(t.type) + ":" + text;
    }
    return s;
  }
  std::string AllTexts() {
    std::string s = store->GetAuditRuleListId();
    for (size_t i = 0; i < store->GetRuleTexts().size(); ++i) s += "\n" + store->GetAuditRuleInfo(static_cast<int>(i));
    return s;
  }
  std::string dir;
  std::unique_ptr<CZMTRuleSet> set;
  std::unique_ptr<CAuditStore> store;
};

TEST_F(AuditStore, ExpressionTokens) {
  const std::pair<const char*, const char*> cases[] = {
      {"contract_fee+tax_fee=total_fee", "2:contract_fee 3:+ 2:tax_fee 4:= 2:total_fee"},
      {"a>=b", "2:a 4:>= 2:b"},
      {"a > = b", "2:a 4:>= 2:b"},
      {"a!=b", "2:a 4:!= 2:b"},
      {"a==b", "2:a 4:= 4:= 2:b"},
      {"(a+b)>c", "3:( 2:a 3:+ 2:b 3:) 4:> 2:c"},
      {"a in [x;y] and not b<=2", "2:a 3:in 3:[ 6:x 6:y 3:] 5:and 5:not 2:b 4:<= 6:2"},
      {"audit_date", "1:audit_date"},
      {"AUDIT_UNIQUE", "1:audit_unique"},
      // Quoted words are literals, delimiters and operator words inside them too.
      {"a=\"and\"", "2:a 4:= 6:and"},
      {"a=\"金额(万元)\"", "2:a 4:= 6:金额(万元)"},
      {"same_tuple=x", "6:same_tuple 4:= 6:x"},
      // Refused: a command that is not alone, and nothing at all.
      {"audit_date a", "refused"},
      {"a = audit_date", "refused"},
      {" ; ", "refused"},
  };
  for (const auto& c : cases) EXPECT_EQ(Tokens(c.first), c.second) << c.first;
  Tokens("audit_date a");
  EXPECT_EQ(GetLastErrorCopy(), "Only One ZMT audit command is permitted. See audit_date a");
}

TEST_F(AuditStore, NotNullFieldsAndTheFieldIndex) {
  ASSERT_EQ(store->AddAuditRuleJson(AuditJson("1", "audit_not_null", "a;b;c", "12.3")), 1);
  ASSERT_EQ(store->AddAuditRuleJson(AuditJson("2", "a+b=c", "a;same_para;nosuchfield;", "")), 2);
  const AuditCompiled& c = store->Compiled();
  const int a = set->GetAttributeId("a"), b = set->GetAttributeId("b"), cc = set->GetAttributeId("c");
  EXPECT_EQ(c.notNullFields, (std::vector<int32_t>{a, b, cc}));
  EXPECT_EQ(c.notNullCodes, (std::vector<std::string>{"12.3", "12.1", "12.1"}));
  ASSERT_EQ(c.rules.size(), 1u);  // the not-null rule has no compiled rule
  const AuditRule& r = c.rules[0];
  EXPECT_EQ(std::vector<int32_t>(c.pool.begin() + r.fieldStart, c.pool.begin() + r.fieldEnd),
            (std::vector<int32_t>{a, kAuditSamePara}));
  // Listed once under a, although a is both a field and the expression's first field.
  EXPECT_EQ(c.fieldIndex.at(a), std::vector<int32_t>{0});
  EXPECT_TRUE(c.fieldIndex.at(b).empty());
  EXPECT_GE(c.fieldIndex.size(), static_cast<size_t>(set->GetAttrDict().GetCount()));
}

TEST_F(AuditStore, RefusedRulesAreNotKept) {
  ASSERT_EQ(store->AddAuditRuleJson(AuditJson("2.1", "contract_fee+tax_fee=total_fee", "contract_fee")), 1);
  // Same tokens and fields under another number.
  EXPECT_EQ(store->AddAuditRuleJson(AuditJson("2.2", "contract_fee + tax_fee = total_fee", "contract_fee", "", "dup")), -1);
  EXPECT_EQ(GetLastErrorCopy(), "RuleNo2.2:dup is already exists and cannot be added, see Rule 2.1");
  EXPECT_EQ(store->AddAuditRuleJson(AuditJson("3", "audit_unique a")), -1);
  EXPECT_EQ(store->AddAuditRuleJson("{not json"), -1);
  EXPECT_EQ(store->AddAuditRuleJson("{\"no\": 3, \"rule\": [1], \"credit\": \"x\"}"), -1);  // wrong types: empty rule
  EXPECT_EQ(store->GetRuleTexts().size(), 1u);
  EXPECT_EQ(store->GetAuditRuleInfo(-1), "");
  EXPECT_EQ(store->GetAuditRuleInfo(1), "");
  EXPECT_EQ(store->DelAuditRule(-1), -1);
  EXPECT_EQ(store->EditAuditRule(5, AuditJson("x", "a=b")), -1);
  // An edit into a duplicate is refused and changes nothing.
  ASSERT_EQ(store->AddAuditRuleJson(AuditJson("4", "a=b")), 2);
  const std::string before = AllTexts();
  EXPECT_EQ(store->EditAuditRule(1, AuditJson("4", "contract_fee+tax_fee=total_fee", "contract_fee")), -1);
  EXPECT_EQ(AllTexts(), before);
}

TEST_F(AuditStore, SaveLoadAndRebuildKeepEveryText) {
  ASSERT_EQ(store->AddAuditRuleJson(AuditJson("1", "audit_not_null", "a;b", "12.3;12.4;extra")), 1);
  ASSERT_EQ(store->AddAuditRuleJson(AuditJson("2", "contract_fee+tax_fee=total_fee", "total_fee|金额(万元)")), 2);
  ASSERT_EQ(store->AddAuditRuleJson(AuditJson("3", "a=\"and\" or b in [\"x(1)\";y]", "a;same_tuple;")), 3);
  ASSERT_EQ(store->AddAuditRuleJson(AuditJson("4", "audit_num_check", "contract_fee", "1.2.4")), 4);

  Open();
  ASSERT_EQ(store->LoadAuditRules(), 1) << GetLastErrorCopy();
  const std::string loaded = AllTexts();
  // The loaded not-null fields come back as one rule that can be managed.
  ASSERT_EQ(store->GetRuleTexts().size(), 4u);
  const AuditRuleText& nn = store->GetRuleTexts().back();
  EXPECT_EQ(nn.rule, "audit_not_null");
  EXPECT_EQ(nn.field, "a;b;");
  EXPECT_EQ(nn.argument, "12.3;12.4;");
  // Fields by bare name, literals quoted: the show name with brackets and the word "and" survive.
  EXPECT_EQ(store->GetRuleTexts()[0].rule, "contract_fee + tax_fee = total_fee ");
  EXPECT_EQ(store->GetRuleTexts()[0].field, "total_fee;");
  EXPECT_EQ(store->GetRuleTexts()[1].rule, "a = \"and\" or b in [ \"x(1)\" y ] ");

  // Edit one rule: the rebuild leaves every other text as loaded, and a second load gives the same.
  ASSERT_EQ(store->EditAuditRule(2, AuditJson("4", "audit_num_check", "contract_fee", "1.2.5")), 2);
  Open();
  ASSERT_EQ(store->LoadAuditRules(), 1);
  std::string expected = loaded;
  expected.replace(expected.find("1.2.4"), 5, "1.2.5");
  EXPECT_EQ(AllTexts(), expected);
  EXPECT_EQ(store->Compiled().notNullFields.size(), 2u);
  // Deleting the not-null group removes the pairs.
  ASSERT_EQ(store->DelAuditRule(3), 1);
  Open();
  ASSERT_EQ(store->LoadAuditRules(), 1);
  EXPECT_TRUE(store->Compiled().notNullFields.empty());
  std::ifstream exportFile(set->MakeFilePath("audit_export.txt"));
  std::string firstLine;
  std::getline(exportFile, firstLine);
  EXPECT_EQ(firstLine, "AuditRuleCount=3");
}

TEST_F(AuditStore, DamagedFileLoadsNothing) {
  ASSERT_EQ(store->AddAuditRuleJson(AuditJson("1", "audit_not_null", "a;b", "12.3")), 1);
  ASSERT_EQ(store->AddAuditRuleJson(AuditJson("2", "a+b>=\"100\"", "a;same_col")), 2);
  const std::string path = set->MakeFilePath("audit");
  const std::string whole = lumarik_test::ReadFile(path);
  ASSERT_FALSE(whole.empty());
  for (size_t n = 0; n < whole.size(); ++n) {
    ASSERT_TRUE(lumarik_test::WriteFile(path, whole.substr(0, n)));
    CAuditStore probe(*set);
    EXPECT_EQ(probe.ReadAuditFile(path), -1) << n;
    EXPECT_TRUE(probe.GetRuleTexts().empty());
  }
  // A field id beyond the rule set's attributes.
  std::string bad = whole;
  const int32_t nHuge = 100000;
  memcpy(&bad[4 + 9 * 4 + 2 * 8 * 0 + 0], &nHuge, 4);  // the first record's "no" offset
  ASSERT_TRUE(lumarik_test::WriteFile(path, bad));
  CAuditStore probe(*set);
  EXPECT_EQ(probe.ReadAuditFile(path), -1);
  ASSERT_TRUE(lumarik_test::WriteFile(path, whole));
  EXPECT_EQ(probe.ReadAuditFile(path), 1);
  EXPECT_EQ(probe.GetRuleTexts().size(), 2u);
}

TEST_F(AuditStore, MixedImportOfKnowledgeAndAuditRules) {
  const std::string knowledge =
      "<item>\n<no>5</no>\n<name>fee</name>\n<rule>{[金额]}</rule>\n<credit>0</credit>\n<action>extract</action>\n"
      "<field></field>\n<argument>fee|费用;</argument>\n<kgset></kgset>\n</item>";
  EXPECT_EQ(store->ImportRules(knowledge, false), -2);  // knowledge only: imported, no audits
  EXPECT_GE(set->GetAttributeId("fee"), 0);
  const std::string mixed = knowledge +
                            "<audits><audit><no>1</no><name>not null</name><rule>audit_not_null</rule>"
                            "<field>fee</field><argument>12.1</argument></audit>"
                            "<audit><no>2</no><name>sum</name><rule>fee = contract_fee + tax_fee</rule>"
                            "<field>fee</field><argument></argument></audit>"
                            "<audit><no>3</no><rule>audit_date fee</rule></audit>"
                            "<audit><no>4</no><rule>fee>0</audits>";
  EXPECT_EQ(store->ImportRules(mixed, true), 1);
  EXPECT_EQ(store->GetRuleTexts().size(), 2u);  // the command with a field word is refused, the last is cut
  EXPECT_EQ(store->Compiled().notNullFields, std::vector<int32_t>{set->GetAttributeId("fee")});
  // A knowledge compile that adds attributes widens the field index.
  const size_t nBefore = store->Compiled().fieldIndex.size();
  ASSERT_GE(set->AddRule(RuleJson("6", "{[日期]}", "extract", "", "sign_date|签订日期").c_str()), 0);
  EXPECT_GT(store->Compiled().fieldIndex.size(), nBefore);
  EXPECT_EQ(store->Compiled().rules.size(), 1u);
}

TEST_F(AuditStore, SysInfoNamesTheVocabularyAndTheAttributes) {
  Json::Value v = zmt_test::ParseJson(store->GetAuditSysInfo());
  EXPECT_EQ(v["FieldName"].size(), 4u);
  EXPECT_EQ(v["RuleCmd"][8].asString(), "audit_person_id");
  EXPECT_EQ(v["OperatorStr"][5].asString(), "integer");
  EXPECT_EQ(v["LogicStr"][2].asString(), "not");
  bool bFound = false;
  for (const Json::Value& a : v["attributes"])
    if (a["name"].asString() == "total_fee") bFound = a["cname"].asString() == "金额(万元)";
  EXPECT_TRUE(bFound);
  EXPECT_EQ(store->GetPrecedence(3), 3);
  EXPECT_EQ(store->GetPrecedence(1001), 10);
  EXPECT_EQ(store->GetPrecedence(42), 100);
}

}  // namespace
