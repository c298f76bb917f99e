// Rule actions on texts and on a small document model: the values they record, the table rules'
// cursors and argument records.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Docx/DocxParser.h"
#include "zmt_agent_fixture.h"

using zmt_test::AgentFixture;
using zmt_test::FoundValues;
using zmt_test::RuleJson;

namespace {

using Vocab = std::vector<std::pair<std::string, std::string>>;
using V = std::vector<std::string>;

const Vocab kVocab = {{"价格", "/n"}, {"从", "/p"},     {"为止", "/u"},   {"止", "/v"},   {"摘要", "/n"},
                      {"第一章", "/n"}, {"抄送", "/v"},  {"甲", "/n"},     {"乙", "/n"},   {"名称", "/n"},
                      {"单价", "/n"}, {"备注", "/n"},   {"元", "/q"},     {"方少红", "/nr"}, {"导师", "/n"}};

ParaInfo Para(uint32_t id, const std::string& text, int level = 0) {
  ParaInfo p;
  p.paraId = id;
  p.text = text;
  p.level = level;
  return p;
}

// A table of cell texts; cell paraIds 1000 + 10 * row + column.
TableInfo MakeTable(const std::vector<V>& rows) {
  TableInfo t;
  for (size_t r = 0; r < rows.size(); ++r) {
    TableRow row;
    for (size_t c = 0; c < rows[r].size(); ++c)
      row.push_back(TableCell{Para(static_cast<uint32_t>(1000 + 10 * r + c), rows[r][c], -101)});
    t.rows.push_back(row);
  }
  return t;
}

V ScanOne(const std::string& strRule, const std::string& strAction, const std::string& strText,
          const std::string& strArgs = "", CDocxParser* pDocx = nullptr, int nParaId = 1, int nLevel = 0) {
  AgentFixture f({RuleJson("r", strRule, strAction, "", strArgs)}, kVocab);
  auto agent = f.Agent(false);
  agent->SetDocument(pDocx);
  agent->ScanText(strText, nParaId, nLevel, -1, -1, 0);
  return FoundValues(*agent);
}

}  // namespace

TEST(ZmtActions, TextActions) {
  const struct {
    const char *rule, *action, *text;
    V want;
  } cases[] = {
      // unit_extract: separators after the key word, then one word per further grid
      {"{[价格]}s{[/x]}{[/x]}", "unit_extract", "价格：100 元", V{"价格|100|元"}},
      {"{[价格]}s{[/x]}{[/x]}", "unit_extract", "价格 : 100\u3000元 多", V{"价格|100|元"}},
      {"{[价格]}s{[/x]}{[/x]}", "unit_extract", "价格100 元", V{}},
      // between_extract: the nearest terminator, the first listed on a tie
      {"{[从]}s{[/x]}{[为止;止]}s", "between_extract", "从北京到上海为止。", V{"从|北京到上海|为止"}},
      {"{[从]}{[/x]}{[止;为止]}", "between_extract", "从北京到上海为止。", V{"北京到上海"}},
      {"{[从]}s{[/x]}{[为止]}s", "between_extract", "从北京到上海。", V{}},
  };
  for (const auto& c : cases) EXPECT_EQ(ScanOne(c.rule, c.action, c.text), c.want) << c.rule << " on " << c.text;
  // unit_extract begins with "u" but is no update: a value equal to its argument is kept
  EXPECT_EQ(ScanOne("{[价格]}{[/x]}", "unit_extract", "价格：价格", "价格"), V{"价格"});
}

TEST(ZmtActions, ConvertFiresOnlyFromItsFirstGrid) {
  AgentFixture f({RuleJson("c1", "{[甲]}{[乙]}", "convert", "", "kind;合同")}, kVocab);
  const int kind = f.set.GetAttributeId("kind");
  const struct {
    const char* text;
    size_t nKeys;
  } cases[] = {{"甲乙", 1}, {"乙", 0}, {"甲", 0}, {"乙丙", 0}};
  for (const auto& c : cases) {
    auto agent = f.Agent(false);
    agent->ScanText(c.text, 3, 0, -1, -1, 0);
    ASSERT_EQ(agent->KeyValues().size(), c.nKeys) << c.text;
    EXPECT_TRUE(agent->Results().empty());
    if (c.nKeys) {
      EXPECT_EQ(agent->KeyValues()[0].id, kind);
      EXPECT_EQ(agent->KeyValues()[0].key_value, "合同");
      EXPECT_EQ(agent->KeyValues()[0].para_id, 3);
    }
  }
}

TEST(ZmtActions, ParagraphAndSectionReadTheirOwnContainer) {
  CDocxParser doc;
  for (const ParaInfo& p : {Para(1, "第一章", 1), Para(2, "摘要写到这里，"), Para(3, "接着写完。"), Para(4, "不读"),
                            Para(5, "1.1 节", 2), Para(6, "第二章", 1), Para(7, "后文")})
    doc.m_vecParagraph.push_back(p);
  doc.m_vecHeader.push_back(Para(90, "摘要页眉"));
  // the paragraph is found by its paraId: the body cursor is not where it lies
  EXPECT_EQ(ScanOne("{[摘要]}", "paragraphextract", "摘要写到这里，", "", &doc, 2),
            V{"摘要写到这里，\r\n接着写完。"});
  EXPECT_EQ(ScanOne("{[摘要]}", "paragraphextract", "接着写完。摘要", "", &doc, 3), V{"接着写完。"});

  {
    // a header paragraph reads the header list, not body paragraph 0
    AgentFixture h({RuleJson("h", "{[摘要]}", "paragraphextract", "header")}, kVocab);
    auto agent = h.Agent(false);
    agent->SetDocument(&doc);
    agent->ScanText("摘要页眉", 90, -300, -1, -1, 0);
    EXPECT_EQ(FoundValues(*agent), V{"摘要页眉"});
  }
  AgentFixture f({RuleJson("s", "{[第一章]}", "sectionextract", "title1"), RuleJson("t", "{[第一章][/LE]}", "title_extract", "title1")},
                 kVocab);
  auto agent = f.Agent(false);
  agent->SetDocument(&doc);
  agent->ScanText("第一章", 1, 1, -1, -1, 0);
  EXPECT_EQ(FoundValues(*agent),
            (V{"第一章\r\n摘要写到这里，\r\n接着写完。\r\n不读\r\n1.1 节", "第一章"}));
}

TEST(ZmtActions, EmailAddressesWithPositionsAndNoSavedNames) {
  const std::string strText = "抄送：张三 <zhangs@example.com>; Li Si <lisi@b.cn>";
  AgentFixture f({RuleJson("m", "{[抄送]}", "email_extract")}, kVocab);
  auto agent = f.Agent(false);
  agent->ScanText(strText, 4, 0, -1, -1, 0);
  ASSERT_EQ(agent->Results().size(), 2u);
  const ZMTResult& second = agent->Results()[1];
  ASSERT_EQ(second.vecValue.size(), 6u);
  EXPECT_EQ(second.vecValue[1], "Li Si");
  EXPECT_EQ(second.vecValue[2], "lisi@b.cn");
  EXPECT_EQ(second.vecValue[5], "copy_to");
  // offsets are positions in the text, not running sums of value lengths
  EXPECT_EQ(static_cast<size_t>(second.vecValueOffset[2]), strText.find("lisi@b.cn"));
  EXPECT_EQ(static_cast<size_t>(agent->Results()[0].vecValueOffset[2]), strText.find("zhangs@example.com"));
  // a person's name is learned by this agent only; a fresh agent knows nothing of it
  EXPECT_EQ(agent->Results()[0].vecValue[0], "张三");
  EXPECT_EQ(agent->LearnedUserWords(), V{"张三 nr"});
  EXPECT_TRUE(f.Agent(false)->LearnedUserWords().empty());
}

TEST(ZmtActions, CountryNeedsItsSwitch) {
  AgentFixture f({RuleJson("p", "{[甲]}", "extract")}, kVocab);
  // the rule set refuses country_extract while the switch is off; with it on the rule compiles
  f.set.SetCountryDetect(true);
  ASSERT_GE(f.set.AddRule(RuleJson("c", "{[乙]}", "country_extract").c_str()), 0) << GetLastErrorCopy();
  {
    auto agent = f.Agent(false);
    agent->ScanText("乙在这里", 1, 0, -1, -1, 0);
    ASSERT_EQ(agent->Results().size(), 1u);
    EXPECT_EQ(agent->Results()[0].vecValue.size(), 3u);
    EXPECT_EQ(agent->Results()[0].vecValue[2], "乙在这里");
  }
  f.set.SetCountryDetect(false);
  auto agent = f.Agent(false);
  agent->ScanText("乙在这里", 1, 0, -1, -1, 0);
  EXPECT_TRUE(agent->Results().empty());
  EXPECT_NE(GetLastErrorCopy().find("must set CountryDetect on"), std::string::npos);
}

TEST(ZmtActions, SingleRowTakesCellsAndMovesTheColumn) {
  CDocxParser doc;
  doc.m_vecTable.push_back(MakeTable({{"甲", "一号", "乙", "二号"}}));
  AgentFixture f({RuleJson("t", "{[甲]}s{[/x]}s", "extract", "SingleRow")}, kVocab);
  auto agent = f.Agent(false);
  agent->SetDocument(&doc);
  agent->SetCursors(0, 0, 0, 0, 0);
  agent->ScanText("甲", 1000, -101, -1, -1, 0);
  EXPECT_EQ(FoundValues(*agent), V{"甲|一号"});
  EXPECT_EQ(agent->ColCursor(), 2u);
  ASSERT_EQ(agent->Results()[0].vecValueParaId.size(), 2u);
  EXPECT_EQ(agent->Results()[0].vecValueParaId[1], 1001);
}

TEST(ZmtActions, RowColHeadCaptionsGiveArgumentRecords) {
  const struct {
    const char *caption, *no, *name;
  } cases[] = {{"表1 参数表", "1", "参数表"}, {"Table 2  Results", "2", "Results"}, {"表1", "", "表1"}, {"", "", ""}};
  for (const auto& c : cases) {
    CDocxParser doc;
    doc.m_vecParagraph.push_back(Para(1, c.caption, -102));
    doc.m_vecTable.push_back(MakeTable({{"", "长", "宽"}, {"甲", "1", "2"}, {"乙", "3", "4"}}));
    doc.m_vecTable[0].caption = 0;
    AgentFixture f({RuleJson("rc", "{[甲]}", "extract", "RowColHead", "param|参数")}, kVocab);
    auto agent = f.Agent(false);
    agent->SetDocument(&doc);
    agent->SetCursors(0, 0, 0, 0, 0);
    agent->ScanText("甲", 1, -102, -1, -1, 0);
    ASSERT_EQ(agent->Arguments().size(), 4u) << c.caption;
    const ArgumentRecord& last = agent->Arguments().back();
    EXPECT_EQ(last.file_name, "param|参数");
    EXPECT_EQ(last.section_no, c.no) << c.caption;
    EXPECT_EQ(last.section_name, c.name) << c.caption;
    EXPECT_EQ(last.row_name + last.col_name + last.value, "乙宽4");
    EXPECT_EQ(agent->TableCursor(), 1u);
  }
}

TEST(ZmtActions, HeaderTableRecordsByRow) {
  CDocxParser doc;
  doc.m_vecTable.push_back(MakeTable({{"名称", "单价", "备注"}, {"甲", "5", "x"}, {"乙", "7", "y"}}));
  const struct {
    const char* rule;
    V want;
    uint64_t nTable, nCol;
  } cases[] = {
      {"{[名称]}s{[单价]}s", V{"甲|5|乙|7"}, 1, 0},
      // one header assigned: nothing stored, the next column
      {"{[名称]}s{[价格]}s", V{}, 0, 1},
  };
  for (const auto& c : cases) {
    AgentFixture f({RuleJson("h", c.rule, "tableextract", "RowHead", "name;price")}, kVocab);
    auto agent = f.Agent(false);
    agent->SetDocument(&doc);
    agent->SetCursors(0, 0, 0, 0, 0);
    agent->ScanText("名称", 1000, -101, -1, -1, 0);
    EXPECT_EQ(FoundValues(*agent), c.want) << c.rule;
    EXPECT_EQ(agent->TableCursor(), c.nTable) << c.rule;
    EXPECT_EQ(agent->ColCursor(), c.nCol) << c.rule;
    if (!c.want.empty()) {
      ASSERT_EQ(agent->Tables().size(), 1u);
      EXPECT_EQ(agent->Tables()[0].size(), 2u);
    }
  }
}

TEST(ZmtActions, HeaderHelpers) {
  const struct {
    V h, n, want;
  } cases[] = {
      {V{"名称", "规格", "价格"}, V{"", "长", "宽", ""}, V{"名称", "长", "宽", "价格"}},
      {V{"a", "b"}, V{"a", "b", "c"}, V{"a", "b"}},
      {V{}, V{"x"}, V{}},
  };
  for (const auto& c : cases) {
    V h = c.h;
    CZMTAgent::MergeHeaderTexts(h, c.n);
    EXPECT_EQ(h, c.want);
  }
  AgentFixture f({RuleJson("x", "{[甲]}", "extract")}, kVocab);
  auto agent = f.Agent(false);
  EXPECT_EQ(agent->GetTableCellText(0, 0, 0), "");  // no document
  CDocxParser doc;
  doc.m_vecTable.push_back(MakeTable({{"甲 乙", "c"}}));
  agent->SetDocument(&doc);
  EXPECT_EQ(agent->GetTableCellText(0, 0, 0), "甲 乙");
  EXPECT_EQ(agent->GetTableCellText(0, 0, 5), "");
  EXPECT_EQ(agent->GetTableCellText(3, 0, 0), "");
  std::vector<std::string> out;
  EXPECT_EQ(agent->CollectHeaderTexts(true, 0, out), 1);
  EXPECT_EQ(out, (V{"甲乙", "c"}));
}

TEST(ZmtActions, TableRulesOnRealDocuments) {
  LUMARIK_SKIP_WITHOUT_SHARED();
  const std::string strDir = lumarik_test::MakeTempDir("realtables");
  const Vocab vocab = {{"功能名称", "/n"}, {"子功能", "/n"}, {"分类号", "/n"}, {"密级", "/n"}};
  const struct {
    const char *file, *rule, *field;
    V want;  // the values of the first finding of the rule
  } cases[] = {
      // a header table: one record per data row (a row without a first cell keeps an empty slot)
      {"hust_ssm_thesis.docx", "{[功能名称]}s{[子功能]}s", "RowHead",
       V{"活动|插入活动||删除活动||更新活动||查找活动"}},
      // a two-row table read as single rows: the cell of the key word and the one two columns on,
      // as the cells hold them
      {"dlnu_2018_thesis_template.docx", "{[分类号]}s+2+{[密级]}s", "SingleRow",
       V{"分  类  号：TP311.1|密    级：公开"}},
  };
  for (const auto& c : cases) {
    const std::string strCopy = strDir + "/" + c.file;
    std::filesystem::copy_file(lumarik_test::SharedTestData() + "/" + c.file, strCopy,
                               std::filesystem::copy_options::overwrite_existing);
    CDocxParser doc;
    ASSERT_EQ(doc.UnzipDocx(strCopy), 1) << c.file;
    ASSERT_EQ(doc.ParseDocumentXml(0, ""), 1) << c.file;
    AgentFixture f({RuleJson("t", c.rule, "tableextract", c.field, "a;b")}, vocab);
    auto agent = f.Agent(false);
    agent->ScanDoc(&doc, 1, false);
    V got = FoundValues(*agent);
    if (got.size() > 1) got.resize(1);
    EXPECT_EQ(got, c.want) << c.file;
  }
}
