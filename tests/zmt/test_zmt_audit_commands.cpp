// The value-level checks of the audit commands, the look-ups of the two standard commands against scripted
// search servers on the loopback address, and the key-value list helpers.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "ZMT/AuditCommands.h"
#include "foundation/LastError.h"
#include "fake_search_server.h"
#include "test_support.h"

namespace {

using search_test::Clause;
using search_test::FakeSearchServer;
using search_test::Local;
using search_test::Reply;
using Clock = std::chrono::steady_clock;

KeyVal KV(int id, const std::string& text, int para = 1, int offset = 0, const std::string& org = "") {
  return KeyVal(id, text, para, offset, org.empty() ? "para " + std::to_string(para) : org, "r");
}

std::string Codes(const std::vector<AuditFinding>& v) {
  std::string s;
  for (const AuditFinding& f : v) s += (s.empty() ? "" : " ") + f.code + ":" + f.oldText + ">" + f.newText;
  return s;
}

// ---- key-value lists ----

TEST(AuditLists, FindCompareAndMatch) {
  const std::vector<KeyVal> v = {KV(1, "a"), KV(2, "b"), KV(1, "c")};
  std::string s;
  EXPECT_EQ(FindKeyValIndex(v, 1), 0);
  EXPECT_EQ(FindKeyValIndex(v, 1, 1), 2);
  EXPECT_EQ(FindKeyValIndex(v, 3), -1);
  EXPECT_EQ(FindKeyValIndex(v, 1, 7), -1);
  EXPECT_EQ(FindKeyValById(v, 1, s, 1), 2);
  EXPECT_EQ(s, "c");
  EXPECT_EQ(FindKeyValById(v, 9, s), -1);
  EXPECT_EQ(s, "");
  EXPECT_TRUE(TuplesEqual(v, v));
  EXPECT_FALSE(TuplesEqual(v, {KV(1, "a"), KV(2, "b")}));
  EXPECT_FALSE(TuplesEqual(v, {KV(1, "a"), KV(2, "b"), KV(1, "d")}));
  EXPECT_FALSE(TuplesEqual(v, {KV(1, "a"), KV(3, "b"), KV(1, "c")}));

  const struct {
    std::vector<KeyVal> a, b;
    bool less, greater;
  } rows[] = {
      {{KV(1, "a"), KV(2, "x")}, {KV(1, "a"), KV(2, "y")}, true, false},
      {{KV(1, "b")}, {KV(2, "a")}, true, false},           // the attribute first
      {{KV(1, "a"), KV(2, "x")}, {KV(1, "a")}, false, false},  // agree up to the shorter row
      {{KV(1, "ab")}, {KV(1, "b")}, true, false},          // bytes, not lengths
  };
  for (const auto& r : rows) {
    EXPECT_EQ(CompareTableRows(r.a, r.b), r.less);
    EXPECT_EQ(CompareTableRows(r.b, r.a), r.greater);
  }

  std::vector<SearchDocument> docs = {{{"row_name", "高层民用建筑"}, {"col_name", "一级"}},
                                      {{"row_name", "裙房"}, {"col_name", "一级"}},
                                      {{"row_name", "高层建筑"}, {"col_name", "二级"}}};
  std::vector<float> scores;
  // Filtering: no shared character removes the document, then those more than 0.1 below the best.
  EXPECT_EQ(BuildTableMatchVector(docs, scores, "row_name", "高层民用建筑", true), 1);
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_EQ(GetDocField(docs[0], "row_name"), "高层民用建筑");
  EXPECT_EQ(scores.size(), 1u);
  // Not filtering only adds.
  const float before = scores[0];
  EXPECT_EQ(BuildTableMatchVector(docs, scores, "col_name", "二级", false), 1);
  EXPECT_GT(scores[0], before);
  docs.clear();
  EXPECT_EQ(BuildTableMatchVector(docs, scores, "row_name", "x", true), -1);
}

// ---- commands over plain values ----

TEST(AuditCommands, NotNull) {
  const struct {
    std::vector<KeyVal> values;
    const char* code;
    bool finding;
    int para;
  } cases[] = {
      {{}, "", true, -1},
      {{KV(1, "", 7, 3)}, "12.3", true, 7},
      {{KV(1, "", 7), KV(1, "", 8)}, "", false, 0},
      {{KV(1, "x", 7)}, "", false, 0},
  };
  for (const auto& c : cases) {
    AuditFinding f;
    ASSERT_EQ(AuditNotNull(c.values, "合同金额", c.code, f), c.finding);
    if (!c.finding) continue;
    EXPECT_EQ(f.code, *c.code ? c.code : "12.1");
    EXPECT_EQ(f.newText, "合同金额");
    EXPECT_EQ(f.oldText, "");
    EXPECT_EQ(f.paraId, c.para);
    EXPECT_EQ(f.offset, c.para == 7 ? 3 : 0);
  }
}

TEST(AuditCommands, UniqueOncePerAttributeAgainstTheFirstValue) {
  std::vector<uint8_t> done(4, 0);
  std::vector<AuditFinding> out;
  const std::vector<KeyVal> values = {KV(2, "甲公司", 1), KV(2, "乙公司", 2), KV(2, "甲公司", 3)};
  EXPECT_EQ(AuditUnique(values[1], values, done, out), 1);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].code, "3.1");
  EXPECT_EQ(out[0].oldText, "乙公司");
  EXPECT_EQ(out[0].newText, "甲公司");
  EXPECT_EQ(out[0].revision, AUDIT_REVISION_C);
  EXPECT_EQ(out[0].targetParaId, 1);
  EXPECT_EQ(out[0].paraId, 2);
  EXPECT_EQ(AuditUnique(values[2], values, done, out), 0);  // the attribute is done
  // One value: nothing, and the attribute stays open.
  EXPECT_EQ(AuditUnique(KV(3, "x"), {KV(3, "x")}, done, out), 0);
  EXPECT_EQ(done[3], 0);
  EXPECT_EQ(AuditUnique(KV(9, "x"), values, done, out), -1);  // outside the map
  EXPECT_EQ(AuditUnique(KV(-1, "x"), values, done, out), -1);
}

TEST(AuditCommands, NumbersAndMoney) {
  const struct {
    const char* text;
    const char* newText;  // "" no finding
  } numbers[] = {{"12", ""}, {"十二", "12"}, {"一百零五", "105"}, {"零", ""}, {"abc", ""}, {"", ""}};
  for (const auto& c : numbers) {
    std::vector<AuditFinding> out;
    AuditNumCheck(KV(1, c.text), out);
    EXPECT_EQ(out.empty() ? "" : out[0].newText, c.newText) << c.text;
    if (!out.empty()) {
      EXPECT_EQ(out[0].code, "1.2.4");
    }
  }
  const struct {
    const char* capital;
    const char* figure;
    int result;
    const char* newText;
  } money[] = {
      {"壹佰元伍角", "100.50", 0, ""},
      {"壹佰元伍角", "100.40", 1, "100.50"},  // differs in the cents
      {"壹仟贰佰万元整", "12,000,000.00", 0, ""},
      {"壹仟贰佰万元整", "12,000,000.01", 1, "12000000"},  // beyond a float's cents
      {"壹佰元", "1,200", 1, "100"},
      {"壹佰元", "abc", -1, ""},
      {"佰", "100", -1, ""},  // the capital amount does not read
  };
  for (const auto& c : money) {
    SCOPED_TRACE(c.capital + std::string(" / ") + c.figure);
    std::vector<AuditFinding> out;
    EXPECT_EQ(AuditNumChinese({KV(5, c.capital, 4)}, {KV(6, c.figure, 9, 2)}, out), c.result);
    if (c.result != 1) {
      EXPECT_TRUE(out.empty());
      continue;
    }
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].code, "11.1");
    EXPECT_EQ(out[0].oldText, c.figure);
    EXPECT_EQ(out[0].newText, c.newText);
    EXPECT_EQ(out[0].paraId, 9);
    EXPECT_EQ(out[0].targetParaId, 4);
    EXPECT_EQ(out[0].revision, AUDIT_REVISION_U);
  }
  std::vector<AuditFinding> out;
  EXPECT_EQ(AuditNumChinese({}, {KV(6, "1")}, out), 0);
}

TEST(AuditCommands, UniqueTupleComparesRowsOfEqualKeys) {
  const int kKey = 0, kSecond = 1;
  // Scope ids in the field list are neither rows' fields nor map bytes.
  const std::vector<int32_t> fields = {kKey, -100, kSecond};
  std::vector<std::vector<KeyVal>> groups = {
      {KV(kKey, "K", 1), KV(kSecond, "a", 1)},
      {KV(kKey, "K", 2), KV(kSecond, "b", 2)},
      {KV(kKey, "L", 3), KV(kSecond, "z", 3)},
      {KV(kKey, "K", 4), KV(kSecond, "c", 4)},
      {KV(7, "other")},  // no field of the rule: no row
  };
  std::vector<uint8_t> done(8, 0);
  std::vector<AuditFinding> out;
  EXPECT_EQ(AuditUniqueTuple(groups[0][0], fields, groups, done, out), 3);
  EXPECT_EQ(Codes(out), "3.1:b>a 3.1:c>a 3.1:c>b");
  EXPECT_EQ(out[0].revision, AUDIT_REVISION_C);
  EXPECT_EQ(out[0].targetParaId, 1);
  EXPECT_EQ(out[0].paraId, 2);
  EXPECT_EQ(out[0].message, "K a");
  EXPECT_EQ(done[kKey], 1);
  EXPECT_EQ(done[kSecond], 1);
  // Done for this check, through either field.
  EXPECT_EQ(AuditUniqueTuple(groups[1][1], fields, groups, done, out), 0);

  EXPECT_EQ(AuditUniqueTuple(groups[0][0], {kKey, -100}, groups, done, out), -1);
  EXPECT_EQ(GetLastErrorCopy(), "Tuple Unique check elements is less than 2");

  // Many rows with one key: the findings stop at the cap, and a note says so.
  groups.clear();
  for (int i = 0; i < 50; ++i) groups.push_back({KV(kKey, "K", i), KV(kSecond, "v" + std::to_string(100 + i), i)});
  std::fill(done.begin(), done.end(), 0);
  out.clear();
  EXPECT_EQ(AuditUniqueTuple(groups[0][0], fields, groups, done, out), static_cast<int>(kAuditFindingCap));
  EXPECT_EQ(out.size(), kAuditFindingCap);
  EXPECT_NE(GetLastErrorCopy().find("225 were not recorded"), std::string::npos) << GetLastErrorCopy();
}

TEST(AuditCommands, DatesAndIdentityNumbers) {
  const struct {
    const char* text;
    bool date;  // finding of audit_date
  } dates[] = {{"2020年2月29日", false}, {"2019年2月29日", true}, {"2019年13月1日", true}, {"二〇一九年三月", false}};
  for (const auto& c : dates) {
    std::vector<AuditFinding> out;
    EXPECT_EQ(AuditDate(KV(1, c.text), out), c.date ? 1 : 0) << c.text;
    if (c.date) {
      EXPECT_EQ(Codes(out), std::string("99.1:") + c.text + ">");
    }
  }
  const struct {
    const char* text;
    bool finding;
  } ids[] = {{"11010519491231002X", false}, {"110105194912310021", true}, {"1101051949", true}, {"", true}};
  for (const auto& c : ids) {
    std::vector<AuditFinding> out;
    EXPECT_EQ(AuditPersonId(KV(1, c.text), out), c.finding ? 1 : 0) << c.text;
    if (c.finding) {
      EXPECT_EQ(out[0].code, "99.2");
    }
  }
}

// ---- the standard commands against scripted servers ----

const int kTitle = 0, kNumber = 1, kDate = 2;

struct StandardIdCase {
  const char* name;
  const char* cited;
  const char* citedDate;  // "" none
  std::vector<std::string> replies;
  const char* findings;   // Codes()
  const char* note;       // the knowledge-log note after the title, "" none
  size_t queries;
};

TEST(AuditStandardId, FindingsAndNotesFromTheClauseServer) {
  const std::string title = "《建筑设计防火规范》（GB 50016-2006）";
  const StandardIdCase cases[] = {
      {"another number: the server's own text", "GB 50016-2006", "",
       {Reply({Clause("GB 50016-2014", "2014-08-27")})}, "2.8:GB 50016-2006>GB 50016-2014", "", 1},
      {"the recommended mark stays in the revision", "GB/T 50001-2010", "",
       {Reply({Clause("GB/T 50001-2017")})}, "2.8:GB/T 50001-2010>GB/T 50001-2017", "", 1},
      {"the newest candidate", "GB 50016-2006", "",
       {Reply({Clause("GB 50016-2014"), Clause("GB 50016-2018"), Clause("GB 50016-2012")})},
       "2.8:GB 50016-2006>GB 50016-2018", "", 1},
      {"withdrawn", "GB 50016-2006", "", {Reply({Clause("gb 50016-2006", "", "3")})}, "2.2:GB 50016-2006>", "", 1},
      {"an older date", "GB 50016-2006", "2006年7月12日", {Reply({Clause("GB50016—2006", "2006-12-01")})},
       "2.1:2006年7月12日>2006年12月1日", "", 1},
      {"the same date", "GB 50016-2006", "2006年12月1日", {Reply({Clause("GB 50016-2006", "2006-12-01")})}, "", "", 1},
      {"a newer date", "GB 50016-2006", "2007年1月1日", {Reply({Clause("GB 50016-2006", "2006-12-01")})}, "",
       " maybe have new time is 2007年1月1日", 1},
      {"only an older candidate", "GB 50016-2006", "", {Reply({Clause("GB 50016-2001")})}, "",
       " should have a new id GB 50016-2001", 1},
      {"no candidate: nothing to revise", "GB 50016-2006", "", {Reply({"<Title>x</Title>"})}, "", "", 1},
      {"unknown twice", "GB 50016-2006", "", {Reply({}), Reply({})}, "", " not exists in our big data.", 2},
      {"known by the whole title", "GB 50016-2006", "", {Reply({}), Reply({Clause("GB 50016-2014")})},
       "2.8:GB 50016-2006>GB 50016-2014", "", 2},
      {"a bare number is skipped", "50016-2006", "", {}, "", "", 0},
      {"a trial edition is skipped", "GB 50016-2006（试行）", "", {}, "", "", 0},
      {"a short name is skipped", "简称《规范》", "", {}, "", "", 0},
  };
  for (const StandardIdCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSearchServer server(c.replies);
    SearchAgentConfig config;
    config.clause = Local(server.Port());
    CAuditSearchSession session(config);
    std::vector<std::string> notes;
    session.SetNoteSink([&](const std::string& s) { notes.push_back(s); });
    std::vector<KeyVal> group = {KV(kTitle, title, 3), KV(kNumber, c.cited, 3, 40)};
    if (*c.citedDate) group.push_back(KV(kDate, c.citedDate, 3, 60));
    std::vector<AuditFinding> out;
    AuditStandardId(group[0], group, {kNumber, kDate}, session, out);
    EXPECT_EQ(Codes(out), c.findings);
    if (!out.empty()) {
      EXPECT_EQ(out[0].paraId, 3);
      EXPECT_EQ(out[0].offset, out[0].code == "2.1" ? 60 : 40);
      EXPECT_EQ(out[0].revision, out[0].code == "2.2" ? AUDIT_REVISION_D : AUDIT_REVISION_U);
    }
    if (*c.note) {
      ASSERT_EQ(notes.size(), 1u);
      EXPECT_EQ(notes[0], title + c.note);
    } else {
      EXPECT_TRUE(notes.empty()) << notes[0];
    }
    const auto queries = server.Queries();
    ASSERT_EQ(queries.size(), c.queries);
    if (c.queries > 0) {
      EXPECT_EQ(queries[0].first, 10);
      EXPECT_EQ(queries[0].second, "[field] Safety_Tiaowen [whole] 建筑设计防火规范");
    }
    if (c.queries > 1) {
      EXPECT_EQ(queries[1].second, "[field] Safety_Tiaowen [whole] " + title);
    }
  }
}

TEST(AuditStandardId, TitlesCannotRewriteTheQuery) {
  FakeSearchServer server({Reply({})});
  SearchAgentConfig config;
  config.clause = Local(server.Port());
  CAuditSearchSession session(config);
  std::vector<KeyVal> group = {KV(kTitle, "《防火[or]规范》"), KV(kNumber, "GB 1-2000")};
  std::vector<AuditFinding> out;
  AuditStandardId(group[0], group, {kNumber, kDate}, session, out);
  const auto queries = server.Queries();
  ASSERT_GE(queries.size(), 1u);
  EXPECT_EQ(queries[0].second, "[field] Safety_Tiaowen [whole] 防火or规范");
}

TEST(AuditStandardId, ADeadServerCostsOneLookUpAndOneLine) {
  int port;
  {
    FakeSearchServer gone({});
    port = gone.Port();
  }  // closed: the port refuses
  const std::string logs = lumarik_test::LogToTempDir("auditcmdlog");
  SearchAgentConfig config;
  config.clause = Local(port);
  CAuditSearchSession session(config);
  const auto t0 = Clock::now();
  for (int i = 0; i < 20; ++i) {
    std::vector<KeyVal> group = {KV(kTitle, "《建筑设计防火规范》"), KV(kNumber, "GB 50016-20" + std::to_string(10 + i))};
    std::vector<AuditFinding> out;
    EXPECT_EQ(AuditStandardId(group[0], group, {kNumber, kDate}, session, out), -1);
    EXPECT_TRUE(out.empty());
  }
  EXPECT_LT(Clock::now() - t0, std::chrono::seconds(1));
  EXPECT_EQ(session.Sent(CAuditSearchSession::CLAUSE), 1);
  const std::string errors = lumarik_test::ReadFile(logs + "/" + lumarik_test::TodayStamp() + ".err");
  size_t n = 0;
  for (size_t p = errors.find("Cannot connect server @127.0.0.1"); p != std::string::npos;
       p = errors.find("Cannot connect server @", p + 1))
    ++n;
  EXPECT_EQ(n, 1u) << errors;

  // No configuration file: one message, no look-up.
  CAuditSearchSession missing(logs + "/SearchAgent.xml");
  std::vector<KeyVal> group = {KV(kTitle, "《规范》"), KV(kNumber, "GB 1-2000")};
  std::vector<AuditFinding> out;
  EXPECT_EQ(AuditStandardId(group[0], group, {kNumber, kDate}, missing, out), -1);
  EXPECT_EQ(GetLastErrorCopy(), "Failed reading file " + logs + "/SearchAgent.xml");
}

// ---- audit_standard_argument ----

const int kRequired = 0, kStandard = 1, kReal = 2, kValid = 3;

struct ArgumentCase {
  const char* name;
  const char* required;
  const char* real;
  const char* valid;
  const char* building;  // "" no look-up
  const char* distance;
  std::vector<std::string> replies;
  const char* findings;
};

TEST(AuditStandardArgument, FindingsFromTheArgumentServer) {
  const std::string table = Reply({"<row_name>高层民用建筑</row_name><col_name>一级</col_name><value>13</value>",
                                   "<row_name>裙房</row_name><col_name>一级</col_name><value>9</value>"});
  const ArgumentCase cases[] = {
      {"the table's value differs", "12", "8", "不符合", "高层民用建筑", "12", {table}, "2.10:12m>13"},
      {"the table's value and the verdict", "12", "8", "符合", "高层民用建筑", "12", {table},
       "2.10:12m>13 2.12:符合>不符合"},
      {"the required value differs from the clause", "10", "8", "符合", "高层民用建筑", "13", {table}, "2.11:10>13"},
      {"everything agrees", "13", "13", "符合", "高层民用建筑", "13", {table}, ""},
      {"a required value above the real one", "10", "8", "符合", "", "", {}, "2.12:符合>不符合"},
      {"already said", "10", "8", "不符合项", "", "", {}, ""},
      {"a required value below the real one", "10", "12", "不符合", "", "", {}, "2.12:不符合>符合"},
      {"equal values", "10", "10.00", "不符合", "", "", {}, ""},
      {"an unknown clause", "10", "10", "符合", "高层民用建筑", "13", {Reply({})}, "2.9:GB 50016-2014 第5.2.2条>"},
  };
  for (const ArgumentCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSearchServer server(c.replies);
    SearchAgentConfig config;
    config.argument = Local(server.Port());
    CAuditSearchSession session(config);
    const std::vector<KeyVal> group = {KV(kRequired, c.required, 5, 1, "要求 " + std::string(c.required)),
                                       KV(kStandard, "GB 50016-2014 第5.2.2条", 5, 2),
                                       KV(kReal, c.real, 5, 3), KV(kValid, c.valid, 6, 4, "结论段")};
    StandardArgumentInput in;
    in.standard = kStandard;
    in.realval = kReal;
    in.isValid = kValid;
    in.level = "一级";
    int nScanned = 0;
    in.scan = [&](const std::string& text, int32_t paraId, StandardClause& clause) {
      ++nScanned;
      EXPECT_EQ(text, "GB 50016-2014 第5.2.2条");
      EXPECT_EQ(paraId, 5);
      clause.tiaowen = "建筑设计防火规范";
      clause.section = "第5.2.2条";
      clause.device = "一级";
      clause.building = c.building;
      clause.distance = KV(9, c.distance, 5, 30, "防火间距不应小于" + std::string(c.distance) + "m");
      clause.unit = "m";
      return true;
    };
    std::vector<AuditFinding> out;
    const int n = AuditStandardArgument(group[0], group, in, session, out);
    EXPECT_EQ(Codes(out), c.findings);
    EXPECT_EQ(n, static_cast<int>(out.size()));
    EXPECT_EQ(nScanned, 1);
    for (const AuditFinding& f : out) {
      if (f.code == "2.10") {
        EXPECT_EQ(f.text, "防火间距不应小于" + std::string(c.distance) + "m");
      }
      if (f.code == "2.11") {
        EXPECT_EQ(f.text, "要求 " + std::string(c.required));
      }
      if (f.code == "2.12") {
        EXPECT_EQ(f.text, "结论段");
      }
    }
    const auto queries = server.Queries();
    ASSERT_EQ(queries.size(), *c.building ? 1u : 0u);
    if (!queries.empty()) {
      EXPECT_EQ(queries[0].first, -1);
      EXPECT_EQ(queries[0].second, "[field] file_name [and] 建筑设计防火规范 [field] section_no [whole] 5.2.2条");
    }
  }
}

TEST(AuditStandardArgument, StopsWithoutScanOrValues) {
  SearchAgentConfig config;
  CAuditSearchSession session(config);
  std::vector<AuditFinding> out;
  const std::vector<KeyVal> group = {KV(kRequired, "10"), KV(kStandard, "GB 1-2000")};
  StandardArgumentInput in;
  in.standard = kStandard;
  EXPECT_EQ(AuditStandardArgument(group[0], group, in, session, out), -1);
  EXPECT_EQ(GetLastErrorCopy(), "Argument ZMT Manager services is not exists.");
  in.scan = [](const std::string&, int32_t, StandardClause&) { return true; };
  EXPECT_EQ(AuditStandardArgument(group[0], {KV(kRequired, "10"), KV(kStandard, "")}, in, session, out), 0);
  EXPECT_TRUE(out.empty());
}

}  // namespace
