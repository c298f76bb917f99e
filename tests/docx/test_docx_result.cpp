// The document result and content structure: writers, and the reload of what they wrote.
#include <gtest/gtest.h>

#include <json/json.h>

#include "Docx/DocxParser.h"
#include "foundation/LastError.h"
#include "test_support.h"

using lumarik_test::FileExists;
using lumarik_test::MakeTempDir;
using lumarik_test::ReadFile;
using lumarik_test::WriteFile;

namespace {

ParaInfo Para(uint32_t nId, const std::string& strText, int nLevel) {
  ParaInfo p;
  p.paraId = nId;
  p.text = strText;
  p.level = nLevel;
  p.font = "宋体";
  p.fontSize = 24;
  p.line_space = 360;
  p.numPtr = nLevel == 1 ? 3 : -1;
  p.page_num = 1;
  return p;
}

// A figure first (its placeholder carries paraId 0), its caption, a heading, a table with a caption,
// header and footer.
void BuildModel(CDocxParser& doc, const std::string& strDir) {
  doc.docxPath = strDir + "/doc_unzip";
  doc.docxFile = "doc";
  doc.format = "docx";
  doc.url_prefix = "http://x/?a=1&b=<2>";
  doc.AddParagraph(Para(0, "see(Figure 0)", -200));
  doc.m_vecFigure.push_back(FigureInfo{0, 0x10, 1, "rId7", "media/image1.png"});
  doc.AddParagraph(Para(0x30, "图1 结构", -201));
  doc.AddParagraph(Para(0x60, "1 引言 a<b>c & \"q\"", 1));
  doc.AddParagraph(Para(0x90, "表1 数据", -102));
  ParaInfo ph;
  ph.level = -100;
  ph.paraId = 0;
  doc.AddParagraph(ph);
  TableInfo t;
  t.paraIndex = 4;
  t.caption = 3;
  t.rows.resize(2);
  t.rows[0].resize(2);
  t.rows[1].resize(1);
  t.rows[0][0].push_back(Para(0xA0, "格1", -101));
  t.rows[0][1].push_back(Para(0xB0, "格2", -101));
  t.rows[0][1].push_back(Para(0xC0, "", -101));
  t.rows[1][0].push_back(Para(0xD0, "x<y", -101));
  doc.m_vecTable.push_back(t);
  doc.AddParagraph(Para(0x100, "E = mc2   (3)", -512));
  doc.formular_index = {5};
  doc.m_vecHeader.push_back(Para(0x20, "页眉", -300));
  doc.m_vecFooter.push_back(Para(0x25, "第 1 页", -400));
  doc.pages_paraID = {0x60, 0x100};
  for (size_t i = 0; i < doc.m_vecParagraph.size(); ++i)
    doc.m_mapParaLocation.emplace(doc.m_vecParagraph[i].paraId, ParaLocation{-1, 0, 0, (int32_t)i});
  doc.DocStructs = {2};
}

TEST(DocxResult, XmlLayout) {
  std::string dir = MakeTempDir("docres");
  CDocxParser doc;
  BuildModel(doc, dir);
  const std::string& s = doc.BuildDocxXml();
  EXPECT_EQ(s.find("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<Docx>\r\n<docxPath>"), 0u);
  EXPECT_NE(s.find("<pages_count>0</pages_count>\r\n<pages_paraID>00000060 00000100 </pages_paraID>\r\n"
                   "<formular_index>5 </formular_index>\r\n"),
            std::string::npos);
  EXPECT_NE(s.find("<para>\r\n<page_num>1</page_num>\r\n<paraId>00000000 Figure </paraId>\r\n<font>宋体</font>\r\n"
                   "<fontSize>24</fontSize>\r\n<line_space>360</line_space>\r\n<numPtr>-1</numPtr>\r\n"
                   "<level>-200</level>\r\n<text>图1 结构</text>\r\n<segment_text></segment_text>\r\n</para>\r\n"),
            std::string::npos);
  EXPECT_NE(s.find("<paraId>00000000 Table</paraId>"), std::string::npos);
  EXPECT_NE(s.find("<text>1 引言 a&lt;b&gt;c &amp; &quot;q&quot;</text>"), std::string::npos);
  EXPECT_NE(s.find("</Headers>\r\n<Footers><para>"), std::string::npos);
  EXPECT_NE(s.find("<Row>\r\n<index>2</index>\r\n<Col>\r\n<index>1</index>\r\n<para>"), std::string::npos);
  EXPECT_NE(s.find("<figureFile>media/image1.png</figureFile>\r\n<figureID>rId7</figureID>\r\n</figure>"),
            std::string::npos);
  // Characters: headers, footers, body text (not placeholders) and cells.
  EXPECT_EQ(doc.MultiByteCharCount, 2 + 2 + 3 + 2 + 3 + 1 + 1);
  EXPECT_EQ(doc.CharCount, doc.MultiByteCharCount + doc.SingleByteCharCount);
}

TEST(DocxResult, EmptyTablesBlock) {
  CDocxParser doc;
  EXPECT_NE(doc.BuildDocxXml().find("<Tables>\r\n<TableCount>0</TableCount>\r\n</Tables>\r\n"), std::string::npos);
  Json::Value root;
  Json::Reader().parse(doc.BuildDocxJson(), root);
  EXPECT_EQ(root["Tables"]["TableCount"].asInt(), 0);
  EXPECT_EQ(root["Tables"]["Tables"].size(), 0u);
  EXPECT_EQ(root["Figures"]["FigureCount"].asInt(), 0);
}

TEST(DocxResult, JsonLayout) {
  std::string dir = MakeTempDir("docres");
  CDocxParser doc;
  BuildModel(doc, dir);
  Json::Value root;
  ASSERT_TRUE(Json::Reader().parse(doc.BuildDocxJson(), root));
  EXPECT_EQ(root["Paras"][0]["paraId"].asString(), "00000000 Figure ");
  EXPECT_EQ(root["Paras"][0]["text"].asString(), "图1 结构");
  EXPECT_EQ(root["Paras"][4]["text"].asString(), "表1 数据");  // the table placeholder shows its caption
  EXPECT_EQ(root["Tables"]["Tables"][0]["tableCaption"]["text"].asString(), "表1 数据");
  EXPECT_EQ(root["Tables"]["Tables"][0]["Rows"][0]["Cols"][1]["Paras"].size(), 2u);
  EXPECT_EQ(root["Figures"]["Figures"][0]["figureID"].asString(), "rId7");
  EXPECT_EQ(root["pages_paraID"][1].asString(), "00000100");
  EXPECT_EQ(root["Paras"][2]["segment_txt"].asString(), "");
  ASSERT_TRUE(Json::Reader().parse(doc.BuildDocStructsJson(), root));
  EXPECT_EQ(root["DocStruCount"].asInt(), 1);
  EXPECT_EQ(root["struct"][0]["text"].asString(), "1 引言 a<b>c & \"q\"");
  doc.m_vecTable[0].caption = -1;
  ASSERT_TRUE(Json::Reader().parse(doc.BuildDocxJson(), root));
  EXPECT_FALSE(root["Paras"][4].isMember("text"));
  EXPECT_TRUE(root["Tables"]["Tables"][0]["tableCaption"].isNull());
}

// Written, reloaded and written again, in either form, the document result is the same text.
TEST(DocxResult, WriteLoadWriteIdentity) {
  for (int nFormat = 0; nFormat < 2; ++nFormat) {
    std::string dir = MakeTempDir("docres");
    CDocxParser doc;
    BuildModel(doc, dir);
    std::string strPath = doc.WriteDocResult(nFormat);
    ASSERT_EQ(strPath, dir + (nFormat ? "/doc.json" : "/doc.xml"));
    ASSERT_TRUE(FileExists(dir + (nFormat ? "/doc_Content.json" : "/doc_Content.xml")));
    std::string strFirst = ReadFile(strPath);
    CDocxParser again;
    ASSERT_NE(again.LoadDocResult(strPath), 0) << GetLastErrorCopy();
    EXPECT_EQ(again.docxPath, doc.docxPath);
    EXPECT_EQ(again.url_prefix, doc.url_prefix);
    EXPECT_EQ(again.m_vecParagraph[2].text, "1 引言 a<b>c & \"q\"");  // unescaped
    EXPECT_EQ(again.m_vecParagraph[0].paraId, 0u);
    ASSERT_EQ(again.DocStructs.size(), 1u);
    EXPECT_EQ(again.DocStructs[0], 2);
    EXPECT_EQ(again.GetParaText(0xD0), "x<y");  // cell paragraphs are in the map
    EXPECT_EQ(again.GetParaLevel(0xD0), -101);
    EXPECT_EQ(again.m_vecTable[0].caption, 3);
    EXPECT_EQ(again.m_vecFigure[0].caption, 1);
    EXPECT_EQ(again.m_vecFigure[0].paraId, 0u);  // not written
    std::string strSecond = nFormat ? again.BuildDocxJson() : again.BuildDocxXml();
    doc.m_vecFigure[0].paraId = 0;
    EXPECT_EQ(strSecond, strFirst) << nFormat;
    // Reloading twice into the same model keeps the same formula list.
    ASSERT_NE(again.LoadDocResult(strPath), 0);
    EXPECT_EQ(again.formular_index, std::vector<int32_t>{5});
  }
}

TEST(DocxResult, ZeroPageStartAndFormulaIndexAreNotReadBack) {
  std::string dir = MakeTempDir("docres");
  CDocxParser doc;
  BuildModel(doc, dir);
  doc.pages_paraID = {0, 0x100};
  doc.formular_index = {0, 5};
  std::string strPath = doc.WriteDocResult(0);
  CDocxParser again;
  ASSERT_NE(again.LoadDocResult(strPath), 0);
  EXPECT_EQ(again.pages_paraID, std::vector<uint32_t>{0x100});
  EXPECT_EQ(again.formular_index, std::vector<int32_t>{5});
}

TEST(DocxResult, LoadFailures) {
  std::string dir = MakeTempDir("docres");
  CDocxParser doc;
  EXPECT_EQ(doc.LoadDocResult(dir + "/none.xml"), 0);
  EXPECT_EQ(GetLastErrorCopy(), "Fail read file " + dir + "/none.xml");

  // A result whose folder and name point elsewhere is refused and changes nothing.
  BuildModel(doc, dir);
  std::string strPath = doc.WriteDocResult(0);
  std::string strMoved = dir + "/other.xml";
  ASSERT_TRUE(WriteFile(strMoved, ReadFile(strPath)));
  CDocxParser target;
  target.docxFile = "keep";
  EXPECT_EQ(target.LoadDocResult(strMoved), 0);
  EXPECT_EQ(target.docxFile, "keep");
  EXPECT_TRUE(target.m_vecParagraph.empty());

  // A damaged JSON result whose members have the wrong kinds loads what it can and never throws.
  ASSERT_TRUE(WriteFile(dir + "/bad.json",
                        "{\"docxPath\": \"" + dir + "/bad\", \"docxFile\": \"bad\", \"format\": 7, "
                        "\"pages_paraID\": [1, {}, \"0000AB\"], \"Paras\": [3, {\"paraId\": {}, \"text\": 9}, "
                        "{\"paraId\": \"00000010\", \"text\": \"ok\", \"level\": 1e30}], \"Tables\": 3, "
                        "\"Figures\": {\"Figures\": [1, {\"paraIndex\": \"x\"}]}, \"CharCount\": \"many\"}"));
  ASSERT_TRUE(WriteFile(dir + "/bad_Content.json", "{\"struct\": [{\"paraId\": \"00000010\"}, 5]}"));
  CDocxParser damaged;
  EXPECT_NE(damaged.LoadDocResult(dir + "/bad.json"), 0);
  EXPECT_EQ(damaged.pages_paraID, std::vector<uint32_t>{0xAB});
  ASSERT_EQ(damaged.m_vecParagraph.size(), 1u);
  EXPECT_EQ(damaged.m_vecParagraph[0].text, "ok");
  EXPECT_EQ(damaged.m_vecFigure.size(), 2u);
  EXPECT_EQ(damaged.DocStructs, std::vector<int32_t>{0});

  // A table or figure whose placeholder index lies outside the paragraphs ends its list, in either form.
  for (int nFormat = 0; nFormat < 2; ++nFormat) {
    std::string strBadDir = MakeTempDir("docres_idx");
    CDocxParser bad;
    BuildModel(bad, strBadDir);
    bad.m_vecTable[0].paraIndex = 99;
    bad.m_vecFigure[0].paraIndex = -3;
    std::string strBad = bad.WriteDocResult(nFormat);
    CDocxParser loaded;
    ASSERT_NE(loaded.LoadDocResult(strBad), 0) << GetLastErrorCopy();
    EXPECT_TRUE(loaded.m_vecTable.empty()) << nFormat;
    EXPECT_TRUE(loaded.m_vecFigure.empty()) << nFormat;
  }

  // Without its content structure the load fails, and no heading index of the old model stays.
  unlink((dir + "/doc_Content.xml").c_str());
  target.DocStructs = {40};
  EXPECT_EQ(target.LoadDocResult(strPath), 0);
  EXPECT_EQ(GetLastErrorCopy(), "Fail read file " + dir + "/doc_Content.xml");
  for (int32_t i : target.DocStructs) EXPECT_LT((size_t)i, target.m_vecParagraph.size());
}

}  // namespace
