// Audit expressions over extracted values: operands, precedence, the ±0.009 comparisons, lists, integer(),
// sum() over table rows, the stops with their messages and the "1000" finding.
#include <gtest/gtest.h>

#include <memory>

#include "ZMT/AuditEval.h"
#include "ZMT/AuditStore.h"
#include "ZMT/ZMTRuleSet.h"
#include "foundation/LastError.h"
#include "foundation/PDAT.h"
#include "test_support.h"
#include "zmt_fixture.h"

namespace {

// The document's values, in document order.
class DocValues : public IAuditValues {
 public:
  bool FirstDocumentValue(int32_t nAttrId, KeyVal& out) const override {
    for (const KeyVal& v : values)
      if (v.id == nAttrId) {
        out = v;
        return true;
      }
    return false;
  }
  std::vector<KeyVal> values;
};

const char kKnowledge[] =
    "<item>\n<no>1</no>\n<name>contract</name>\n<rule>{[合同]}</rule>\n<credit>0</credit>\n<action>extract</action>\n"
    "<field></field>\n<argument>contract_fee|合同金额;tax_fee|税额;total_fee|合同总价;a;b;c;kind;amount</argument>\n"
    "<kgset></kgset>\n</item>\n";

class AuditEval : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = lumarik_test::MakeTempDir("auditeval");
    set.reset(new CZMTRuleSet(dir, 6, dir));
    store.reset(new CAuditStore(*set));
    const std::string text = std::string(kKnowledge) +
                             "<audits><audit><no>N1</no><name>fee</name><rule>audit_not_null</rule>"
                             "<field>contract_fee</field><argument>12.1</argument></audit>"
                             "<audit><no>S1</no><name>total</name><rule>contract_fee + tax_fee = total_fee</rule>"
                             "<field></field><argument>合同总价不等于合同金额加税额;3</argument></audit>"
                             "<audit><no>C1</no><name>figures</name><rule>audit_num_check</rule>"
                             "<field>contract_fee</field><argument>1.2.4</argument></audit></audits>";
    ASSERT_EQ(store->ImportRules(text, true), 1) << GetLastErrorCopy();
  }
  int Id(const char* name) { return set->GetAttributeId(name); }
  KeyVal Value(const char* attr, const std::string& text, int paraId = 1, int offset = 0) {
    return KeyVal(Id(attr), text, paraId, offset, "para " + std::to_string(paraId), "r");
  }
  // Compiles one more rule and gives its index.
  int Rule(const std::string& expr, const std::string& field = "", const std::string& args = "") {
    const size_t n = store->Compiled().rules.size();
    Json::Value v(Json::objectValue);
    v["no"] = "T" + std::to_string(++counter);
    v["name"] = "case";
    v["rule"] = expr;
    v["field"] = field;
    v["arguments"] = args;
    Json::StreamWriterBuilder b;
    EXPECT_GT(store->AddAuditRuleJson(Json::writeString(b, v)), 0) << expr << ": " << GetLastErrorCopy();
    EXPECT_EQ(store->Compiled().rules.size(), n + 1) << expr;
    return static_cast<int>(n);
  }
  std::string dir;
  std::unique_ptr<CZMTRuleSet> set;
  std::unique_ptr<CAuditStore> store;
  int counter = 0;
};

TEST_F(AuditEval, ContractTotalsHoldOrGiveTheArgumentMessage) {
  // The sum rule and the command are compiled and listed under contract_fee; the not-null rule is a pair.
  const AuditCompiled& c = store->Compiled();
  int nSum = -1;
  for (size_t i = 0; i < c.rules.size(); ++i)
    if (std::string(c.Text(c.rules[i].no)) == "S1") nSum = static_cast<int>(i);
  ASSERT_GE(nSum, 0);
  ASSERT_LT(static_cast<size_t>(Id("contract_fee")), c.fieldIndex.size());
  EXPECT_EQ(c.rules.size(), 2u);
  EXPECT_EQ(c.fieldIndex[Id("contract_fee")].size(), 2u);
  EXPECT_EQ(c.notNullFields, std::vector<int32_t>{Id("contract_fee")});

  DocValues doc;
  doc.values = {Value("contract_fee", "1,000,000.00", 3), Value("tax_fee", "60,000.00", 4),
                Value("total_fee", "1,060,000.00", 5, 7)};
  AuditEvalScope scope;
  AuditEvalResult r = EvalExpression(*store, nSum, doc.values[0], scope, doc);
  EXPECT_EQ(r.status, AUDIT_EVAL_DONE) << r.message;
  EXPECT_EQ(r.value, 1.0);
  EXPECT_FALSE(r.hasFinding);

  doc.values[2].key_value = "1,070,000.00";
  r = EvalExpression(*store, nSum, doc.values[0], scope, doc);
  ASSERT_EQ(r.status, AUDIT_EVAL_DONE) << r.message;
  ASSERT_TRUE(r.hasFinding);
  EXPECT_EQ(r.finding.code, "1000");
  EXPECT_EQ(r.finding.message, "合同总价不等于合同金额加税额;3");
  // Reported on the value the last operand came from, with the left side as the revision.
  EXPECT_EQ(r.finding.oldText, "1,070,000.00");
  EXPECT_EQ(r.finding.newText, "1060000.00");
  EXPECT_EQ(r.finding.paraId, 5);
  EXPECT_EQ(r.finding.offset, 7);
  EXPECT_EQ(r.finding.text, "");  // outside a table: the document's text of the paragraph

  // Cents above 2^24 survive: a float would make these equal.
  doc.values = {Value("contract_fee", "16,777,216.01"), Value("tax_fee", "0"), Value("total_fee", "16,777,216.00")};
  r = EvalExpression(*store, nSum, doc.values[0], scope, doc);
  EXPECT_TRUE(r.hasFinding);
}

struct ExprCase {
  const char* expr;
  const char* field;
  std::vector<std::pair<const char*, const char*>> values;  // the first is the value under audit
  int status;
  double value;      // when done
  const char* newText;  // of the "1000" finding, when the value is 0
  const char* message;  // prefix of the stop message
};

TEST_F(AuditEval, ExpressionsTableOfCases) {
  const ExprCase cases[] = {
      // ±0.009 around the literal; the literal read last gives the revision.
      {"total_fee = 100", "", {{"total_fee", "100.004"}}, AUDIT_EVAL_DONE, 1, "", ""},
      {"total_fee = 100", "", {{"total_fee", "100.01"}}, AUDIT_EVAL_DONE, 0, "100.00", ""},
      {"a > 2", "", {{"a", "2.01"}}, AUDIT_EVAL_DONE, 1, "", ""},
      {"a >= 2", "", {{"a", "1.992"}}, AUDIT_EVAL_DONE, 1, "", ""},
      {"a <= 2", "", {{"a", "2.01"}}, AUDIT_EVAL_DONE, 0, "2.00", ""},
      {"a != 2", "", {{"a", "2.005"}}, AUDIT_EVAL_DONE, 0, "2.00", ""},
      {"a < 2", "", {{"a", "1.99"}}, AUDIT_EVAL_DONE, 1, "", ""},
      // Precedence and brackets.
      {"a + b * c = 7", "", {{"a", "1"}, {"b", "2"}, {"c", "3"}}, AUDIT_EVAL_DONE, 1, "", ""},
      {"(a + b) * c = 9", "", {{"a", "1"}, {"b", "2"}, {"c", "3"}}, AUDIT_EVAL_DONE, 1, "", ""},
      {"a - b - c = 0", "", {{"a", "5"}, {"b", "3"}, {"c", "2"}}, AUDIT_EVAL_DONE, 1, "", ""},
      {"a / b * c = 6", "", {{"a", "4"}, {"b", "2"}, {"c", "3"}}, AUDIT_EVAL_DONE, 1, "", ""},
      {"a > 1 and not b < 2 or c = 9", "", {{"a", "3"}, {"b", "1"}, {"c", "1"}}, AUDIT_EVAL_DONE, 0, "9.00", ""},
      {"a > 1 and not b < 2", "", {{"a", "3"}, {"b", "5"}}, AUDIT_EVAL_DONE, 1, "", ""},
      {"[a + b] * 2 = 6", "", {{"a", "1"}, {"b", "2"}}, AUDIT_EVAL_DONE, 1, "", ""},
      // Final values other than truth values.
      {"a + b", "", {{"a", "1"}, {"b", "1.5"}}, AUDIT_EVAL_DONE, 2.5, "", ""},
      {"a - b", "", {{"a", "1"}, {"b", "1"}}, AUDIT_EVAL_DONE, 0, "", ""},
      {"a = 50%", "", {{"a", "0.5"}}, AUDIT_EVAL_DONE, 1, "", ""},
      // Lists: in without case, substr with it; a numeric operand is taken as text.
      {"kind in [Xy;z]", "", {{"kind", "xY"}}, AUDIT_EVAL_DONE, 1, "", ""},
      {"kind not_in [Xy;z]", "", {{"kind", "xy"}}, AUDIT_EVAL_DONE, 0, "", ""},
      {"kind substr [Y]", "", {{"kind", "xyz"}}, AUDIT_EVAL_DONE, 0, "", ""},
      {"kind substr [y]", "", {{"kind", "xyz"}}, AUDIT_EVAL_DONE, 1, "", ""},
      {"kind not_substr [p;q]", "", {{"kind", "xyz"}}, AUDIT_EVAL_DONE, 1, "", ""},
      {"a in [12;13]", "", {{"a", "12"}}, AUDIT_EVAL_DONE, 1, "", ""},
      {"a in [12;13] and b = 1", "", {{"a", "14"}, {"b", "1"}}, AUDIT_EVAL_DONE, 0, "", ""},
      {"kind in [x", "", {{"kind", "x"}}, AUDIT_EVAL_DONE, 1, "", ""},  // the end closes the list
      // integer(): figures, or a Chinese numeral.
      {"integer(a) = 12", "", {{"b", "0"}, {"a", "十二"}}, AUDIT_EVAL_DONE, 1, "", ""},
      {"integer(a) + 1 = 13", "", {{"b", "0"}, {"a", "12"}}, AUDIT_EVAL_DONE, 1, "", ""},
      // Stops: no finding, a message.
      {"a / b > 1", "", {{"a", "3"}, {"b", "0"}}, AUDIT_EVAL_ARITHMETIC, 0, "", "Division by zero @ "},
      {"a + kind = 3", "", {{"a", "1"}, {"kind", "abc"}}, AUDIT_EVAL_SYNTAX, 0, "",
       "Arithmetic computation needs two values @ "},
      {"a = b", "", {{"a", "1"}}, AUDIT_EVAL_NO_VALUE, 0, "", "Invalid value at b"},
      {"b = a", "", {{"a", "1"}, {"b", ""}}, AUDIT_EVAL_NO_VALUE, 0, "", "Invalid value at b"},
      {"(a = 1", "", {{"a", "1"}}, AUDIT_EVAL_SYNTAX, 0, "", "Left bracket '(' or '[' connot matched @ "},
      {"a = 1)", "", {{"a", "1"}}, AUDIT_EVAL_SYNTAX, 0, "", "Left bracket '(' or '[' connot matched @ "},
      {"(a = 1]", "", {{"a", "1"}}, AUDIT_EVAL_SYNTAX, 0, "", "Left bracket '(' or '[' connot matched @ "},
      {"a = 1 2", "", {{"a", "1"}}, AUDIT_EVAL_SYNTAX, 0, "", "Cannot get the final result. Invalid expression at "},
      {"a = and 1", "", {{"a", "1"}}, AUDIT_EVAL_SYNTAX, 0, "", "Logic computation operand is not enough "},
      {"kind in x", "", {{"kind", "x"}}, AUDIT_EVAL_SYNTAX, 0, "", "There is no '[' in incuding operator"},
      {"kind in [x + y]", "", {{"kind", "x"}}, AUDIT_EVAL_SYNTAX, 0, "", "There is no ']' in incuding operator"},
      {"integer a", "", {{"a", "1"}}, AUDIT_EVAL_SYNTAX, 0, "", "There is no '(' in integer operator"},
      {"integer(1)", "", {{"a", "1"}}, AUDIT_EVAL_SYNTAX, 0, "", "There is no 'fieldname' in integer operator"},
      {"integer(a = 1", "", {{"a", "1"}}, AUDIT_EVAL_SYNTAX, 0, "", "There is no ')' in integer operator"},
      {"integer(c) = 1", "", {{"a", "1"}}, AUDIT_EVAL_NO_VALUE, 0, "", "There is no 'fieldname' in integer operator"},
      {"integer(kind) = 1", "", {{"kind", "abc"}}, AUDIT_EVAL_NO_VALUE, 0, "", "Invalid value at abc"},
      {"sum(amount) = 3", "", {{"amount", "1"}}, AUDIT_EVAL_SYNTAX, 0, "", "sum operator must be process table "},
  };
  for (const ExprCase& c : cases) {
    SCOPED_TRACE(c.expr);
    const int nRule = Rule(c.expr, c.field);
    DocValues doc;
    for (const auto& v : c.values) doc.values.push_back(Value(v.first, v.second, 2));
    AuditEvalScope scope;
    AuditEvalResult r = EvalExpression(*store, nRule, doc.values[0], scope, doc);
    EXPECT_EQ(r.status, c.status) << r.message;
    if (c.status == AUDIT_EVAL_DONE) {
      EXPECT_DOUBLE_EQ(r.value, c.value);
      EXPECT_EQ(r.hasFinding, c.value == 0.0);
      if (r.hasFinding) {
        EXPECT_EQ(r.finding.code, "1000");
        EXPECT_EQ(r.finding.newText, c.newText);
      }
    } else {
      EXPECT_FALSE(r.hasFinding);
      EXPECT_EQ(r.message.compare(0, strlen(c.message), c.message), 0) << r.message;
      EXPECT_EQ(GetLastErrorCopy(), r.message);
    }
  }
}

TEST_F(AuditEval, FieldOperandsComeFromTheGroupTheValueOrTheDocument) {
  DocValues doc;
  doc.values = {Value("a", "3", 1), Value("b", "7", 1), Value("a", "5", 2)};
  AuditEvalScope scope;
  // The value under audit is its attribute's operand, not the document's first value.
  EXPECT_EQ(EvalExpression(*store, Rule("a = 5"), doc.values[2], scope, doc).value, 1.0);
  EXPECT_EQ(EvalExpression(*store, Rule("a = 3"), doc.values[2], scope, doc).value, 0.0);
  // Another attribute: the document's first value, which the finding is then about.
  AuditEvalResult r = EvalExpression(*store, Rule("a + 3 = b"), doc.values[2], scope, doc);
  EXPECT_TRUE(r.hasFinding);
  EXPECT_EQ(r.finding.oldText, "7");
  EXPECT_EQ(r.finding.newText, "8.00");
  EXPECT_EQ(r.finding.paraId, 1);
  // same_tuple: the group's value of the attribute.
  const std::vector<KeyVal> group = {Value("a", "5", 2), Value("b", "9", 2)};
  scope.scope = 2;
  scope.group = &group;
  r = EvalExpression(*store, Rule("a + 4 = b", "same_tuple"), group[0], scope, doc);
  EXPECT_EQ(r.value, 1.0) << r.message;
  EXPECT_EQ(EvalExpression(*store, Rule("a + 2 = b", "a"), group[0], scope, doc).value, 1.0);
  // A bad rule index stops.
  EXPECT_EQ(EvalExpression(*store, 999, group[0], scope, doc).status, AUDIT_EVAL_BAD_RULE);
  EXPECT_EQ(EvalExpression(*store, -1, group[0], scope, doc).status, AUDIT_EVAL_BAD_RULE);
}

TEST_F(AuditEval, SumOverTheRowsOfATableOncePerTable) {
  // A cut table: its last row is shorter.
  const std::vector<std::vector<KeyVal>> table = {
      {Value("kind", "x", 10), Value("amount", "1,000.50", 10)},
      {Value("kind", "y", 11), Value("amount", "2,000", 11)},
      {Value("kind", "z", 12), Value("amount", "", 12)},
      {Value("kind", "w", 13)},
  };
  DocValues doc;
  doc.values = {Value("total_fee", "3,000.50", 20)};
  std::vector<uint8_t> sumDone(set->GetAttrDict().GetCount(), 0);
  AuditEvalScope scope;
  scope.scope = 3;
  scope.table = &table;
  scope.sumDone = &sumDone;
  scope.group = &table[0];
  const int nRule = Rule("sum(amount) = total_fee");
  AuditEvalResult r = EvalExpression(*store, nRule, table[0][1], scope, doc);
  EXPECT_EQ(r.status, AUDIT_EVAL_DONE) << r.message;
  EXPECT_EQ(r.value, 1.0);
  // The next row that reaches the rule: already summed, no message.
  scope.group = &table[1];
  r = EvalExpression(*store, nRule, table[1][1], scope, doc);
  EXPECT_EQ(r.status, AUDIT_EVAL_SUM_DONE);
  EXPECT_TRUE(r.message.empty());
  // A wrong total in a fresh table: the finding's text is its OrgStr, the sum the revision.
  std::fill(sumDone.begin(), sumDone.end(), 0);
  doc.values[0].key_value = "3,100";
  scope.group = &table[0];
  r = EvalExpression(*store, nRule, table[0][1], scope, doc);
  ASSERT_TRUE(r.hasFinding);
  EXPECT_EQ(r.finding.newText, "3000.50");
  EXPECT_EQ(r.finding.oldText, "3,100");
  EXPECT_EQ(r.finding.text, "3,100");
  // The field must be in the current row.
  std::fill(sumDone.begin(), sumDone.end(), 0);
  scope.group = &table[3];
  r = EvalExpression(*store, nRule, table[3][0], scope, doc);
  EXPECT_EQ(r.message, "There is no 'fieldname' in sum operator");
}

TEST(AuditNumbers, TextsAsNumbersAndCents) {
  const struct {
    const char* text;
    bool ok;
    double value;
    int64_t cents;
  } cases[] = {
      {"1,200,000.00", true, 1200000, 120000000},
      {"16,777,217.01元", true, 16777217.01, 1677721701},
      {" 42", true, 42, 4200},
      {"-3.5", true, -3.5, -350},
      {".25", true, 0.25, 25},
      {"0.005", true, 0.005, 1},  // half a cent rounds up
      {"0.004", true, 0.004, 0},
      {"1,2", true, 1, 100},      // not a thousands separator
      {"12,3456", true, 12, 1200},
      {"abc", false, 0, 0},
      {"", false, 0, 0},
      {"-", false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    double v = -99;
    int64_t n = -99;
    EXPECT_EQ(ParseAuditNumber(c.text, v), c.ok);
    EXPECT_EQ(ParseMoneyCents(c.text, n), c.ok);
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value);
      EXPECT_EQ(n, c.cents);
    }
  }
  double v = 0;
  EXPECT_TRUE(ParseAuditNumber("12%", v));
  EXPECT_DOUBLE_EQ(v, 0.12);
  int64_t n = 0;
  EXPECT_FALSE(ParseMoneyCents("12345678901234567", n));  // beyond 10^16 yuan
  EXPECT_TRUE(ParseMoneyCents("1234567890123456.78", n));
  EXPECT_EQ(n, 123456789012345678LL);
}

TEST(AuditProgress, TableLinesOnlyInDebugModeOnStderr) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  AuditTableProgress(1, 3, false);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  AuditTableProgress(2, 3, true);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Tuple 2/3\r");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
