// The rule agent's document scan: the order of the passes, placeholders, header and footer rules, the
// table pass, proofreading once per text, and the debug file beside the document.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Docx/DocxParser.h"
#include "ZMT/ProofRules.h"
#include "zmt_agent_fixture.h"

using namespace zmt_test;

namespace {

ParaInfo Para(uint32_t nId, const std::string& strText, int nLevel) {
  ParaInfo p;
  p.paraId = nId;
  p.text = strText;
  p.level = nLevel;
  return p;
}

// Header 100, footer 200; body 1, table placeholder 2, caption 3, body 4; one table of two cells 10, 11.
void MakeDocument(CDocxParser& doc, const std::string& strDir) {
  doc.docxFile = "doc";
  doc.docxPath = strDir + "/doc_unzip";
  doc.format = "docx";
  doc.m_vecHeader.push_back(Para(100, "页眉词甲（", LEVEL_HEADER));
  doc.m_vecFooter.push_back(Para(200, "页脚词甲", LEVEL_FOOTER));
  doc.m_vecParagraph = {Para(1, "甲一", LEVEL_TEXT), Para(2, "甲占位", LEVEL_TABLE),
                        Para(3, "甲表（", LEVEL_TABLE_CAPTION), Para(4, "甲二", LEVEL_TEXT)};
  TableInfo t;
  t.paraIndex = 1;
  t.caption = 2;
  t.rows = {{{Para(10, "甲格（", LEVEL_TABLE_COL)}, {Para(11, "甲格", LEVEL_TABLE_COL)}}};
  doc.m_vecTable.push_back(t);
}

const std::vector<std::pair<std::string, std::string>> kVocab = {
    {"甲", "/n"}, {"页眉词", "/n"}, {"页脚词", "/n"}, {"（", "/wkz"}, {"）", "/wky"}};

TEST(CheckStepScanDoc, PassesInOrderWithRulesOfTheirFieldsAndProofreadingOnce) {
  AgentFixture f({RuleJson("1", "{[甲]}s", "extract", "", "k|键"), RuleJson("2", "{[页眉词]}s", "extract", "header", "h|眉"),
                  RuleJson("3", "{[页脚词]}s", "extract", "footer", "f|脚")},
                 kVocab);
  const std::string strDir = lumarik_test::MakeTempDir("scandoc");
  CDocxParser doc;
  MakeDocument(doc, strDir);
  auto agent = f.Agent(false);
  ProofContext proof;
  agent->SetProofContext(&proof);
  EXPECT_EQ(0, agent->ScanDoc(&doc, 1, false));

  std::vector<std::string> vOrder;
  std::map<int, int> mapProof;  // paraId -> proofreading findings
  for (const ZMTResult& r : agent->Results()) {
    if (r.Knowledge_ID < 0) {
      ++mapProof[r.nParaId];
      continue;
    }
    vOrder.push_back(std::to_string(r.nParaId) + ":" + (r.vecValue.empty() ? "" : r.vecValue[0]));
  }
  // The body rule never reads the header or footer, nor the header rule the body; the placeholder is not
  // read; the caption is read in the body pass and again before its table's cells, where its same
  // finding is not kept twice.
  const std::vector<std::string> vWant = {"100:页眉词", "200:页脚词", "1:甲", "3:甲", "4:甲", "10:甲", "11:甲"};
  EXPECT_EQ(vWant, vOrder);
  // One unclosed bracket each in the header, the caption and a cell: one finding each.
  EXPECT_EQ((std::map<int, int>{{100, 1}, {3, 1}, {10, 1}}), mapProof);
  EXPECT_FALSE(lumarik_test::FileExists(strDir + "/doc_Match_Debug.txt"));
}

TEST(CheckStepScanDoc, DebugFileLiesBesideTheDocumentOnlyInDebugMode) {
  AgentFixture f({RuleJson("1", "{[甲]}s", "extract", "", "k|键")}, kVocab);
  const std::string strDir = lumarik_test::MakeTempDir("scandoc_debug");
  CDocxParser doc;
  MakeDocument(doc, strDir);
  auto agent = f.Agent(true);
  agent->ScanDoc(&doc, 1, true);
  const std::string strDebug = lumarik_test::ReadFile(strDir + "/doc_Match_Debug.txt");
  EXPECT_NE(std::string::npos, strDebug.find("\"debug\"")) << strDebug.substr(0, 200);
  EXPECT_FALSE(lumarik_test::FileExists(strDir + "/Match_Debug.txt"));
}

// Rules over other rules' values: a rule whose field names a key reads each value of it as a text, and
// its findings carry the value's paragraph and offsets.
TEST(CheckStepScanDoc, KeyFieldRulesReadTheValuesOfTheirKey) {
  AgentFixture f({RuleJson("1", "{[甲]}+{[乙]}s", "extract", "", "k|键"), RuleJson("2", "{[乙]}s", "extract", "k", "z|子")},
                 {{"甲", "/n"}, {"乙", "/n"}});
  const std::string strDir = lumarik_test::MakeTempDir("scandoc_keys");
  CDocxParser doc;
  doc.docxFile = "doc";
  doc.docxPath = strDir + "/doc_unzip";
  doc.format = "docx";
  doc.m_vecParagraph = {Para(7, "丙甲乙", LEVEL_TEXT)};
  auto agent = f.Agent(false);
  agent->ScanDoc(&doc, 1, false);
  bool bFound = false;
  for (const ZMTResult& r : agent->Results())
    if (r.Knowledge_ID == 1) {
      bFound = true;
      EXPECT_EQ(7, r.nParaId);
      ASSERT_FALSE(r.vecValue.empty());
      EXPECT_EQ("乙", r.vecValue[0]);
    }
  EXPECT_TRUE(bFound);
}

}  // namespace
