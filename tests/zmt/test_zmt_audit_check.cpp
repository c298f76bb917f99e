// Audit rules inside a check: rules imported with the knowledge rules of a type survive a restart, and a
// text checked from memory gets the findings of its wrong values, and none where the values are right.
#include <gtest/gtest.h>
#include <json/json.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "../api/api_support.h"
#include "LumarikAPI.h"
#include "fake_search_server.h"
#include "foundation/LastError.h"
#include "zmt_fixture.h"

using lumarik_test::ReadFile;
using lumarik_test::WriteFile;
using zmt_test::ParseJson;

namespace {

namespace fs = std::filesystem;

std::string Fixture(const char* pszName) {
  return std::string(LUMARIK_SOURCE_DIR) + "/tests/zmt/fixtures/" + pszName;
}

struct Finding {
  std::string code, org, repl, msg, text, revise;
};

// The findings of the audit codes (and of the rule step's 12.1) in a check's JSON result.
std::vector<Finding> AuditFindings(const char* pszResult) {
  static const std::set<std::string> kAudit = {"1000", "12.1", "1.2.4", "3.1", "11.1", "99.1", "99.2",
                                               "2.1",  "2.2",  "2.8",   "2.9", "2.10", "2.11", "2.12"};
  std::vector<Finding> v;
  if (pszResult == nullptr) return v;
  const Json::Value result = ParseJson(pszResult);
  for (const Json::Value& e : result["Errors"]) {
    const std::string code = e["errorno"].asString();
    if (kAudit.count(code) == 0) continue;
    v.push_back({code, e["OrgStr"].asString(), e["NewStr"].asString(), e["errormsg"].asString(), e["text"].asString(),
                 e["revisetype"].asString()});
  }
  return v;
}

std::string Describe(const std::vector<Finding>& v) {
  std::string s;
  for (const Finding& f : v) s += f.code + "[" + f.org + ">" + f.repl + "] ";
  return s;
}

// The findings, in order; a field of an expected finding left empty is not compared (but the code).
void ExpectFindings(const std::vector<Finding>& v, const std::vector<Finding>& expected, const std::string& strCase) {
  ASSERT_EQ(v.size(), expected.size()) << strCase << ": " << Describe(v);
  for (size_t i = 0; i < v.size(); ++i) {
    const Finding& e = expected[i];
    EXPECT_EQ(v[i].code, e.code) << strCase;
    EXPECT_EQ(v[i].org, e.org) << strCase;
    EXPECT_EQ(v[i].repl, e.repl) << strCase;
    if (!e.msg.empty()) EXPECT_EQ(v[i].msg, e.msg) << strCase;
    if (!e.text.empty()) EXPECT_EQ(v[i].text, e.text) << strCase;
    EXPECT_EQ(v[i].revise, e.revise) << strCase;
  }
}

class AuditCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!api_test::EngineDataBuilt()) GTEST_SKIP() << "the segmentation engine's data is not built";
    SetProgressOutput(false);
    root = api_test::MakeDataRoot();
    ASSERT_EQ(PRAXEL_Init(root.c_str(), nullptr), 1) << GetLastErrorCopy();
  }
  void TearDown() override { PRAXEL_Exit(); }
  std::string Data(const std::string& s) const { return root + "/Data/" + s; }
  void Restart() {
    PRAXEL_Exit();
    ASSERT_EQ(PRAXEL_Init(root.c_str(), nullptr), 1) << GetLastErrorCopy();
  }
  std::vector<Finding> Check(const std::string& strText, int nType) {
    const int h = PRAXEL_NewInstance();
    EXPECT_GE(h, 0);
    std::vector<Finding> v = AuditFindings(PRAXEL_CheckReportM(strText.c_str(), nullptr, "", nType, 1, false, h));
    PRAXEL_DeleteInstance(h);
    return v;
  }
  api_test::LogsInTempFolder logs;
  std::string root;
};

}  // namespace

// A not-null field, a sum and a command, imported from a rule file with the knowledge rules that extract
// the amounts; listed and applied after a restart.
TEST_F(AuditCheck, ContractAmountsAfterARestart) {
  ASSERT_EQ(PRAXEL_ImportZMTRules(Fixture("contract_sum_rules.txt").c_str(), true, 9), 1) << GetLastErrorCopy();
  Restart();
  const Json::Value list = ParseJson(Audit_GetRuleListId(9));
  ASSERT_EQ(list.size(), 3u);
  std::set<std::string> texts;
  for (Json::ArrayIndex i = 0; i < list.size(); ++i) texts.insert(ParseJson(Audit_GetRuleInfo(static_cast<int>(i), 9))["rule"].asString());
  EXPECT_EQ(texts, (std::set<std::string>{"contract_fee + tax_fee = total_fee ", "audit_num_check ", "audit_not_null"}));

  const struct {
    const char* name;
    const char* text;
    std::vector<Finding> expected;
  } cases[] = {
      {"right", "合同金额：100\n税额：6\n总金额：106\n", {}},
      {"a wrong total", "合同金额：100\n税额：6\n总金额：110\n",
       {{"1000", "110", "106.00", "总金额与合同金额加税额不符", "总金额：110", "U"}}},
      {"cents count", "合同金额：1,200,000.25\n税额：0.50\n总金额：1,200,000.75\n", {}},
      {"a written numeral", "合同金额：十二\n税额：6\n总金额：18\n",
       {{"1.2.4", "十二", "12", "数值计算结果有误", "合同金额：十二", "U"}}},
      {"no amount", "税额：6\n总金额：106\n", {{"12.1", "", "合同金额", "缺少必备内容或论文章节", "", "U"}}},
  };
  for (const auto& c : cases) ExpectFindings(Check(c.text, 9), c.expected, c.name);

  // A cut audit file is refused whole at start-up; the check still runs, without audit findings.
  const std::string strAudit = ReadFile(Data("ZMT_9.audit"));
  ASSERT_GT(strAudit.size(), 16u);
  PRAXEL_Exit();
  fs::remove(Data("ZMT_9.audit"));
  ASSERT_TRUE(WriteFile(Data("ZMT_9.audit"), strAudit.substr(0, strAudit.size() / 2)));
  ASSERT_EQ(PRAXEL_Init(root.c_str(), nullptr), 1) << GetLastErrorCopy();
  EXPECT_TRUE(Check("合同金额：100\n税额：6\n总金额：110\n", 9).empty());
}

// The value-level commands through a check: differing parties, a capital amount off by cents, an invalid
// date and identity number; nothing on a clean contract.
TEST_F(AuditCheck, CommandsOnAContract) {
  ASSERT_EQ(PRAXEL_ImportZMTRules(Fixture("contract_command_rules.txt").c_str(), true, 11), 1) << GetLastErrorCopy();
  const std::string strClean =
      "甲方：北京建工集团有限公司\n合同金额：1000000.00元\n大写金额：壹佰万元整\n签订日期：2019年3月1日\n"
      "身份证号：11010519491231002X\n甲方：北京建工集团有限公司\n";
  EXPECT_TRUE(Check(strClean, 11).empty()) << Describe(Check(strClean, 11));

  const std::string strFaulty =
      "甲方：北京建工集团有限公司\n合同金额：1000000.50元\n大写金额：壹佰万元整\n签订日期：2019年2月29日\n"
      "身份证号：110105194912310021\n甲方：北京城建集团有限公司\n";
  ExpectFindings(Check(strFaulty, 11), {
      {"11.1", "1000000.50", "1000000", "", "合同金额：1000000.50元", "U"},
      {"99.1", "2019年2月29日", "", "", "签订日期：2019年2月29日", "U"},
      {"99.2", "110105194912310021", "", "", "身份证号：110105194912310021", "U"},
      {"3.1", "北京城建集团有限公司", "北京建工集团有限公司", "", "甲方：北京城建集团有限公司", "C"},
  }, "faulty");
}

namespace {

void WriteSearchAgent(const std::string& strPath, int nClausePort, int nArgumentPort) {
  WriteFile(strPath, "<SearchAgent><TiaowenServerIP>127.0.0.1</TiaowenServerIP><TiaowenPort>" +
                         std::to_string(nClausePort) +
                         "</TiaowenPort><ArgumentServerIP>127.0.0.1</ArgumentServerIP><ArgumentPort>" +
                         std::to_string(nArgumentPort) +
                         "</ArgumentPort><ConnectTimeoutMs>500</ConnectTimeoutMs><FirstByteTimeoutMs>1000"
                         "</FirstByteTimeoutMs><IdleTimeoutMs>300</IdleTimeoutMs><RequestTimeoutMs>2000"
                         "</RequestTimeoutMs></SearchAgent>");
}

}  // namespace

// A cited standard looked up at a scripted clause server through a check.
TEST_F(AuditCheck, CitedStandardsAgainstTheClauseServer) {
  using search_test::Clause;
  using search_test::Reply;
  ASSERT_EQ(PRAXEL_ImportZMTRules(Fixture("standard_rules.txt").c_str(), true, 10), 1) << GetLastErrorCopy();
  const std::string strCited = "本工程依据《建筑设计防火规范》（GB 50016-2006）\n";
  const std::string strDated = "本工程依据《建筑设计防火规范》（GB 50016-2006）2006年7月12日实施。\n";
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> replies;
    std::vector<Finding> expected;
  } cases[] = {
      {"a newer edition", strCited, {Reply({Clause("GB 50016-2014", "2014-08-27")})},
       {{"2.8", "GB 50016-2006", "GB 50016-2014", "", "", "U"}}},
      {"withdrawn", strCited, {Reply({Clause("GB 50016-2006", "", "3")})}, {{"2.2", "GB 50016-2006", "", "", "", "D"}}},
      {"an older date", strDated, {Reply({Clause("GB 50016-2006", "2006-12-01")})},
       {{"2.1", "2006年7月12日", "2006年12月1日", "", "", "U"}}},
      {"current", strCited, {Reply({Clause("GB 50016-2006", "2006-12-01")})}, {}},
  };
  for (const auto& c : cases) {
    search_test::FakeSearchServer server(c.replies);
    WriteSearchAgent(Data("SearchAgent.xml"), server.Port(), server.Port());
    ExpectFindings(Check(c.text, 10), c.expected, c.name);
    ASSERT_FALSE(server.Queries().empty()) << c.name;
    EXPECT_NE(server.Queries()[0].second.find("[whole] 建筑设计防火规范"), std::string::npos) << server.Queries()[0].second;
  }

  // A refused port: one look-up, one line in the error log, and the check goes on at once.
  int nClosed = 0;
  {
    loopback_test::Listener gone;
    nClosed = gone.Port();
  }
  WriteSearchAgent(Data("SearchAgent.xml"), nClosed, nClosed);
  std::string strMany;
  for (int i = 0; i < 20; ++i) strMany += strCited;
  const std::string strLog = lumarik_test::LogToTempDir("auditlog") + "/" + lumarik_test::TodayStamp() + ".err";
  const size_t nLogBefore = ReadFile(strLog).size();
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(Check(strMany, 10).empty());
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
  const std::string strNew = ReadFile(strLog).substr(nLogBefore);
  size_t nLines = 0;
  for (size_t at = strNew.find("Cannot connect server @127.0.0.1"); at != std::string::npos;
       at = strNew.find("Cannot connect server @127.0.0.1", at + 1))
    ++nLines;
  EXPECT_EQ(nLines, 1u) << strNew;
}

// A required value checked against the argument server: the standard's text is read by the rules of report
// type 8, the clause's value comes from the server, the verdict from the real value.
TEST_F(AuditCheck, RequiredValuesAgainstTheArgumentServer) {
  using search_test::Reply;
  ASSERT_EQ(PRAXEL_ImportZMTRules(Fixture("standard_text_rules.txt").c_str(), true, 8), 1) << GetLastErrorCopy();
  ASSERT_EQ(PRAXEL_ImportZMTRules(Fixture("standard_argument_rules.txt").c_str(), true, 12), 1) << GetLastErrorCopy();
  const auto Line = [](const char* pszVerdict) {
    return std::string("依据：《建筑设计防火规范》第5.2.2条高层民用建筑防火间距13米；要求：13米；实际：10米；结论：") + pszVerdict +
           "\n";
  };
  const auto Row = [](const char* pszValue) {
    return "<row_name>高层民用建筑</row_name><col_name>一级</col_name><value>" + std::string(pszValue) + "</value>";
  };
  const struct {
    const char* name;
    std::string text;
    std::string reply;
    std::vector<Finding> expected;
  } cases[] = {
      {"a wrong verdict", Line("符合"), Reply({Row("13")}), {{"2.12", "符合", "不符合", "", "", "U"}}},
      {"another value in the standard", Line("符合"), Reply({Row("9")}),
       {{"2.10", "13米", "9", "", "", "U"}, {"2.12", "符合", "不符合", "", "", "U"}}},
      {"right", Line("不符合"), Reply({Row("13")}), {}},
      {"an unknown clause", Line("不符合"), Reply({}),
       {{"2.9", "《建筑设计防火规范》第5.2.2条高层民用建筑防火间距13米", "", "", "", "U"}}},
  };
  for (const auto& c : cases) {
    search_test::FakeSearchServer server({c.reply});
    WriteSearchAgent(Data("SearchAgent.xml"), server.Port(), server.Port());
    ExpectFindings(Check(c.text, 12), c.expected, c.name);
    ASSERT_EQ(server.Queries().size(), 1u) << c.name;
    EXPECT_EQ(server.Queries()[0].second, "[field] file_name [and] 建筑设计防火规范 [field] section_no [whole] 5.2.2");
  }
}
