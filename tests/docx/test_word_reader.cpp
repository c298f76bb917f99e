// The Word package reader on small packages built here, and hostile packages.
#include <gtest/gtest.h>

#include "Docx/DocxParser.h"
#include "Docx/DocxXml.h"
#include "foundation/LastError.h"
#include "word_fixture.h"

using namespace word_test;

namespace {

const char kRelsDoc[] =
    "<Relationship Id=\"rId5\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
    "Target=\"media/image1.png\"/>"
    "<Relationship Id=\"rId6\" Type=\"http://purl.oclc.org/ooxml/officeDocument/relationships/image\" "
    "Target=\"media/image2.png\"/>"
    "<Relationship Id=\"rId7\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" "
    "Target=\"http://example.com\" TargetMode=\"External\"/>";

struct Imported {
  CDocxParser doc;
  int unzip = 0;
  int parse = 0;
};

void Import(Imported& im, const std::string& body, const std::string& styles = "", Entries extra = {}) {
  std::string dir = lumarik_test::MakeTempDir("word");
  Entries e = {{"[Content_Types].xml", "<Types/>"},
               {"word/document.xml", Document(body)},
               {"word/styles.xml", Styles(styles)},
               {"word/_rels/document.xml.rels", Rels(kRelsDoc)}};
  for (auto& x : extra) e.push_back(x);
  std::string path = Pkg(dir, "doc.docx", e);
  ASSERT_FALSE(path.empty());
  im.unzip = im.doc.UnzipDocx(path);
  ASSERT_EQ(im.unzip, 1) << GetLastErrorCopy();
  EXPECT_EQ(im.doc.docxFile, "doc");
  EXPECT_EQ(im.doc.docxPath, dir + "/doc_unzip");
  im.parse = im.doc.ParseDocumentXml(0, "");
}

std::vector<std::string> Texts(const CDocxParser& d) {
  std::vector<std::string> v;
  for (const auto& p : d.m_vecParagraph) v.push_back(p.text);
  return v;
}

TEST(WordReader, RunsLevelsAndStyles) {
  const std::string styles =
      "<w:style w:type=\"paragraph\" w:styleId=\"2\"><w:name w:val=\"heading 2\"/><w:rPr>"
      "<w:rFonts w:ascii=\"Arial\" w:eastAsia=\"黑体\"/><w:sz w:val=\"30\"/></w:rPr></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"NoSize\"><w:name w:val=\"heading 1\"/></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"Child\"><w:name w:val=\"Child\"/><w:basedOn w:val=\"NoSize\"/>"
      "<w:rPr><w:sz w:val=\"24\"/></w:rPr></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"Toc1\"><w:name w:val=\"toc 1\"/><w:rPr><w:sz w:val=\"21\"/></w:rPr>"
      "</w:style>"
      "<w:style w:type=\"character\" w:styleId=\"C\"><w:name w:val=\"heading 3\"/><w:rPr><w:sz w:val=\"21\"/>"
      "</w:rPr></w:style>";
  const std::string body =
      "<w:p><w:pPr><w:spacing w:line=\"360\" w:lineRule=\"auto\"/></w:pPr><w:r><w:t>E=mc</w:t></w:r>"
      "<w:r><w:rPr><w:vertAlign w:val=\"superscript\"/></w:rPr><w:t>2</w:t></w:r><w:r><w:t>:</w:t></w:r></w:p>" +
      P("方法", "<w:pStyle w:val=\"2\"/>") + P("子节", "<w:pStyle w:val=\"Child\"/>") +
      P("大纲", "<w:outlineLvl w:val=\"1\"/>") + P("正文", "<w:outlineLvl w:val=\"9\"/>") +
      "<w:p><w:pPr><w:pStyle w:val=\"Toc1\"/></w:pPr><w:r><w:t>1 引言</w:t></w:r><w:r><w:tab/></w:r>"
      "<w:r><w:instrText> PAGEREF _Toc1 \\h </w:instrText></w:r><w:r><w:t>3</w:t></w:r></w:p>"
      // A math paragraph whose radical comes before its runs.
      "<w:p><m:oMathPara><m:oMath><m:rad><m:radPr/><m:deg/><m:e><m:r><m:t>x</m:t></m:r></m:e></m:rad>"
      "<m:r><m:t>+1</m:t></m:r></m:oMath></m:oMathPara></w:p>" +
      P("  ");
  Imported im;
  Import(im, body, styles);
  ASSERT_EQ(im.parse, 1);
  const auto& v = im.doc.m_vecParagraph;
  ASSERT_EQ(v.size(), 7u) << ::testing::PrintToString(Texts(im.doc));
  EXPECT_EQ(v[0].text, "E=mc<superscript>2</superscript>:");
  EXPECT_EQ(v[0].line_space, 360);
  EXPECT_EQ(v[1].text, "方法");
  EXPECT_EQ(v[1].fontSize, 30);
  EXPECT_EQ(v[1].font, "黑体");
  EXPECT_EQ(im.doc.m_mapStyleLevel.at("2"), 2);
  EXPECT_EQ(im.doc.m_mapStyle.count("NoSize"), 0u);  // no size: not kept
  EXPECT_EQ(v[2].fontSize, 24);
  EXPECT_EQ(im.doc.m_mapStyle.at("Child").level, 0);  // nothing inherited from a style not kept
  EXPECT_EQ(im.doc.m_mapStyle.count("C"), 0u);        // character styles are no paragraph styles
  EXPECT_EQ(v[3].text, "大纲");
  EXPECT_EQ(v[4].level, 0);  // outline level 9 is body text
  EXPECT_EQ(v[5].text, "1 引言\t . 3");
  EXPECT_EQ(v[6].text, "x+1");
  // Classification: levels 2 (heading 2) and 2 (outline 1) raise to 1; the lone toc line is text.
  EXPECT_EQ(v[1].level, 1);
  EXPECT_EQ(v[3].level, 1);
  EXPECT_EQ(v[5].level, 0);
  EXPECT_EQ(im.doc.DocStructs, (std::vector<int32_t>{1, 3}));
}

// Word splits one run's text around tabs and breaks: every text element of a run is kept, in order.
TEST(WordReader, RunsWithSeveralTextElementsKeepAllTheirText) {
  struct C {
    const char* run;
    const char* text;
  } cases[] = {
      {"<w:r><w:t>前</w:t><w:tab/><w:t>后</w:t></w:r>", "前\t后"},
      {"<w:r><w:t>上</w:t><w:br/><w:t>下</w:t></w:r>", "上下"},
      {"<w:r><w:t xml:space=\"preserve\">甲 </w:t><w:t>乙</w:t></w:r>", "甲 乙"},
      {"<w:r><w:tab/><w:t>缩进</w:t></w:r>", "\t缩进"},
      {"<w:r><w:t/><w:t>空后</w:t></w:r>", "空后"},
  };
  for (const C& c : cases) {
    Imported im;
    Import(im, std::string("<w:p>") + c.run + "</w:p>");
    ASSERT_EQ(im.parse, 1) << c.run;
    ASSERT_EQ(im.doc.m_vecParagraph.size(), 1u) << c.run;
    EXPECT_EQ(im.doc.m_vecParagraph[0].text, c.text) << c.run;
  }
}

TEST(WordReader, FiguresTextBoxesAndAlternateContent) {
  const std::string blip = "<w:drawing><wp:inline><a:graphic><pic:pic><pic:blipFill><a:blip r:embed=\"rId5\"/>"
                           "</pic:blipFill></pic:pic></a:graphic></wp:inline></w:drawing>";
  const std::string body =
      "<w:p><w:r><w:t>see</w:t></w:r><w:r>" + blip + "</w:r></w:p>" + "<w:p><w:r>" + blip + "</w:r></w:p>" +
      P("图1 示意图") +
      // The same picture as DrawingML and as VML: one figure.
      "<w:p><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\">"
      "<w:drawing><a:blip r:embed=\"rId6\"/></w:drawing></mc:Choice><mc:Fallback><w:pict>"
      "<v:shape><v:imagedata r:id=\"rId6\" o:title=\"\"/></v:shape></w:pict></mc:Fallback></mc:AlternateContent>"
      "</w:r></w:p>" +
      P("图2 第二幅") +
      // A text box stored twice, with text after it in the same paragraph.
      "<w:p><w:r><w:t>框前</w:t></w:r><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><wps:txbx>"
      "<w:txbxContent><w:p><w:r><w:t>框内文字</w:t></w:r></w:p></w:txbxContent></wps:txbx></w:drawing>"
      "</mc:Choice><mc:Fallback><w:pict><v:textbox><w:txbxContent><w:p><w:r><w:t>框内文字</w:t></w:r></w:p>"
      "</w:txbxContent></v:textbox></w:pict></mc:Fallback></mc:AlternateContent></w:r>"
      "<w:r><w:t>框后文字</w:t></w:r></w:p>" +
      // A picture linked to its file instead of embedded.
      "<w:p><w:r><w:drawing><a:blip r:link=\"rId9\"/></w:drawing></w:r></w:p>" + P("图3 链接的图片");
  Imported im;
  Import(im, body);
  ASSERT_EQ(im.parse, 1);
  const auto& v = im.doc.m_vecParagraph;
  const auto& f = im.doc.m_vecFigure;
  ASSERT_EQ(f.size(), 5u) << ::testing::PrintToString(Texts(im.doc));
  EXPECT_EQ(v[0].level, LEVEL_FIGURE);
  EXPECT_EQ(v[0].paraId, 0u);
  EXPECT_EQ(v[1].text, "see(Figure 0)");
  EXPECT_EQ(f[0].figureFile, "media/image1.png");
  EXPECT_EQ(f[0].figureID, "rId5");
  // An image alone in its paragraph, then its caption.
  EXPECT_EQ(v[2].level, LEVEL_FIGURE);
  EXPECT_EQ(v[3].text, "图1 示意图");
  EXPECT_EQ(v[3].level, LEVEL_FIGURE_CAPTION);
  EXPECT_EQ(f[1].caption, 3);
  EXPECT_EQ(f[0].caption, 3);  // walking back within five places
  EXPECT_EQ(f[2].figureFile, "media/image2.png");  // Strict namespace read by its last segment
  EXPECT_EQ(f[2].caption, 5);
  int boxTexts = 0;
  bool after = false;
  for (const auto& p : v) {
    if (p.text == "框内文字" && p.level == LEVEL_TXTBOX) ++boxTexts;
    if (p.text == "框后文字") after = true;
  }
  EXPECT_EQ(boxTexts, 1);
  EXPECT_TRUE(after);
  EXPECT_EQ(f[3].figureFile, "");  // the text box as a figure
  EXPECT_EQ(im.doc.m_mapRels.count("rId7"), 0u);
  EXPECT_EQ(f[4].figureID, "rId9");
  ASSERT_GE(f[4].caption, 0);
  EXPECT_EQ(v[static_cast<size_t>(f[4].caption)].text, "图3 链接的图片");
}

TEST(WordReader, FontPrecedence) {
  struct C {
    const char* rPr;
    const char* font;
    int size;
  } cases[] = {
      {"<w:rFonts w:ascii=\"Times New Roman\" w:eastAsia=\"宋体\"/><w:sz w:val=\"24\"/>", "宋体", 24},
      {"<w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Arial\"/><w:szCs w:val=\"21\"/>", "Times New Roman", 21},
      {"<w:rFonts w:ascii=\"Arial\"/><w:lang w:eastAsia=\"zh-CN\"/>", "Arial", 0},
      {"<w:rFonts w:eastAsiaTheme=\"minorEastAsia\" w:hAnsi=\"Calibri\"/>", "Calibri", 0},
      // The .doc road writes a font with its fallbacks: it is the font named first.
      {"<w:rFonts w:ascii=\"Times New Roman\" w:eastAsia=\"黑体;SimHei\"/>", "黑体", 0},
  };
  for (const C& c : cases) {
    Imported im;
    Import(im, P("一段正文内容", "", c.rPr) + "<w:p><w:pPr><w:pStyle w:val=\"1\"/></w:pPr></w:p>");
    ASSERT_EQ(im.parse, 1);
    ASSERT_FALSE(im.doc.m_vecParagraph.empty());
    EXPECT_EQ(im.doc.m_vecParagraph[0].font, c.font) << c.rPr;
    EXPECT_EQ(im.doc.m_vecParagraph[0].fontSize, c.size) << c.rPr;
  }
}

TEST(WordReader, HeadersFootersTablesFormulas) {
  const std::string hdr = "<w:hdr><w:p><w:r><w:t>某大学硕士论文</w:t></w:r><w:r><w:drawing><a:blip r:embed=\"rId5\"/>"
                          "</w:drawing></w:r></w:p></w:hdr>";
  const std::string cell = [] {
    return std::string("<w:tc><w:tcPr/>") + P("单元") + "</w:tc>";
  }();
  const std::string row = "<w:tr>" + cell + cell + "</w:tr>";
  const std::string nested = "<w:tc>" + P("外") + "<w:tbl><w:tr>" + cell + "</w:tr></w:tbl>" + P("外后") + "</w:tc>";
  const std::string body =
      P("表1 测试数据") + "<w:tbl><w:tblPr/>" + row + row + "</w:tbl>" +
      "<w:tbl><w:tr><w:tc>" + P("表2 首行标题") + "</w:tc></w:tr>" + row + "</w:tbl>" +
      "<w:tbl><w:tr>" + nested + cell + "</w:tr></w:tbl>" + P("嵌套之后") + P("E = mc2   (3)") + P("see (a)") +
      P("f(x)=(1)");
  Imported im;
  const std::string strLogs = lumarik_test::LogToTempDir("hdrlog");
  Import(im, body, "",
         {{"word/header1.xml", hdr}, {"word/header2.xml", hdr},
          {"word/footer1.xml", "<w:ftr><w:p><w:r><w:t>1</w:t></w:r></w:p></w:ftr>"}});
  ASSERT_EQ(im.parse, 1);
  const auto& d = im.doc;
  // The first number that cannot be read ends each kind, and is logged as an unread part.
  const std::string strErr = lumarik_test::ReadFile(strLogs + "/" + lumarik_test::TodayStamp() + ".err");
  EXPECT_NE(strErr.find("Failed Read File " + d.docxPath + "/word/header3.xml"), std::string::npos) << strErr;
  EXPECT_NE(strErr.find("Failed Read File " + d.docxPath + "/word/footer2.xml"), std::string::npos) << strErr;
  EXPECT_EQ(strErr.find("header2.xml"), std::string::npos) << strErr;
  ASSERT_EQ(d.m_vecHeader.size(), 1u);
  EXPECT_EQ(d.m_vecHeader[0].text, "某大学硕士论文");
  EXPECT_EQ(d.m_vecHeader[0].level, LEVEL_HEADER);
  EXPECT_EQ(d.m_vecHeader[0].page_num, 1);
  ASSERT_EQ(d.m_vecFooter.size(), 1u);
  EXPECT_TRUE(d.m_vecFigure.empty());  // a header logo is no figure of the document
  ASSERT_EQ(d.m_vecTable.size(), 3u) << ::testing::PrintToString(Texts(d));
  const TableInfo& t0 = d.m_vecTable[0];
  ASSERT_GE(t0.caption, 0);
  EXPECT_EQ(d.m_vecParagraph[t0.caption].text, "表1 测试数据");
  EXPECT_EQ(d.m_vecParagraph[t0.caption].level, LEVEL_TABLE_CAPTION);
  EXPECT_EQ(t0.rows.size(), 2u);
  EXPECT_EQ(d.m_vecParagraph[t0.paraIndex].level, LEVEL_TABLE);
  const TableInfo& t1 = d.m_vecTable[1];
  ASSERT_GE(t1.caption, 0);
  EXPECT_EQ(d.m_vecParagraph[t1.caption].text, "表2 首行标题");
  EXPECT_EQ(t1.rows.size(), 2u);  // the caption row stays in the table
  // The caption keeps its type in the paraId map.
  EXPECT_EQ(d.m_mapParaLocation.at(d.m_vecParagraph[t1.caption].paraId).tableIndex, -1);
  // The nested table stays in its cell.
  const TableInfo& t2 = d.m_vecTable[2];
  ASSERT_EQ(t2.rows.size(), 1u);
  ASSERT_EQ(t2.rows[0].size(), 2u);
  ASSERT_EQ(t2.rows[0][0].size(), 3u);
  EXPECT_EQ(t2.rows[0][0][2].text, "外后");
  EXPECT_EQ(t2.rows[0][0][0].level, LEVEL_TABLE_COL);
  std::vector<std::string> formulas;
  for (int32_t i : d.formular_index) formulas.push_back(d.m_vecParagraph[i].text);
  EXPECT_EQ(formulas, std::vector<std::string>{"E = mc2   (3)"});
}

// A table caption set in a caption style needs no number (a TeX source converted to Word writes
// "三线表示例" in "Table Caption"); the same text in the body style is no caption.
TEST(WordReader, CaptionStyleMakesACaption) {
  const std::string styles =
      "<w:style w:type=\"paragraph\" w:styleId=\"TableCaption\"><w:name w:val=\"Table Caption\"/></w:style>";
  const std::string row = "<w:tr><w:tc>" + P("甲") + "</w:tc><w:tc>" + P("乙") + "</w:tc></w:tr>";
  const std::string table = "<w:tbl><w:tblPr/>" + row + row + "</w:tbl>";
  struct C {
    const char* style;
    bool caption;
  } cases[] = {{"<w:pStyle w:val=\"TableCaption\"/>", true}, {"", false}};
  for (const C& c : cases) {
    Imported im;
    Import(im, P("带附注的表格示例", c.style) + table, styles);
    ASSERT_EQ(im.parse, 1);
    ASSERT_EQ(im.doc.m_vecTable.size(), 1u);
    EXPECT_EQ(im.doc.m_vecTable[0].caption >= 0, c.caption) << c.style;
  }
}

TEST(WordReader, HostilePackages) {
  std::string dir = lumarik_test::MakeTempDir("hostile");
  const std::string doc = Document(P("正文"));
  struct C {
    const char* name;
    Entries entries;
    int unzip;
    int parse;
  } cases[] = {
      {"slip.docx", {{"word/document.xml", doc}, {"../evil.txt", "x"}}, -2, 0},
      {"slip2.docx", {{"word/../../evil.txt", "x"}}, -2, 0},
      {"abs.docx", {{"/tmp/lumarik_evil.txt", "x"}}, -2, 0},
      {"drive.docx", {{"C:\\evil.txt", "x"}}, -2, 0},
      {"empty.docx", {}, -2, 0},
      {"nodoc.docx", {{"word/styles.xml", Styles("")}}, 1, -1},
      {"nobody.docx", {{"word/document.xml", "<w:document><w:bo"}}, 1, -1},
      {"trunc.docx", {{"word/document.xml", doc.substr(0, doc.size() / 2 + 40)}}, 1, 1},
      {"junk.docx", {{"word/document.xml", "<w:body><w:p><w:r><w:t>a</w:t><w:tbl><w:tr><w:tc><w:p>"}}, 1, 1},
  };
  for (const C& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = Pkg(dir, c.name, c.entries);
    ASSERT_FALSE(path.empty());
    CDocxParser d;
    int u = d.UnzipDocx(path);
    EXPECT_EQ(u, c.unzip);
    if (u != 1) {
      EXPECT_NE(GetLastErrorCopy().find("Error unzip " + path + " to path "), std::string::npos);
      continue;
    }
    EXPECT_EQ(d.ParseDocumentXml(0, ""), c.parse);
  }
  EXPECT_FALSE(lumarik_test::FileExists(dir + "/evil.txt"));
  EXPECT_FALSE(lumarik_test::FileExists("/tmp/lumarik_evil.txt"));
  // Not a zip at all.
  lumarik_test::WriteFile(dir + "/text.docx", "plain text");
  CDocxParser d;
  EXPECT_EQ(d.UnzipDocx(dir + "/text.docx"), -2);
}

TEST(WordReader, SizeAndCountCaps) {
  std::string dir = lumarik_test::MakeTempDir("caps");
  std::string big(200000, 'a');
  std::string path = Pkg(dir, "big.docx", {{"word/document.xml", Document(P(big))}});
  std::string many = Pkg(dir, "many.docx", {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}});
  DocxUnzipLimits old = GetDocxUnzipLimits();
  DocxUnzipLimits small = old;
  small.nMaxTotalBytes = 100000;
  SetDocxUnzipLimits(small);
  CDocxParser d;
  EXPECT_EQ(d.UnzipDocx(path), -2);
  EXPECT_NE(GetLastErrorCopy().find("large"), std::string::npos);
  small = old;
  small.nMaxEntries = 3;
  SetDocxUnzipLimits(small);
  EXPECT_EQ(d.UnzipDocx(many), -2);
  SetDocxUnzipLimits(old);
  EXPECT_EQ(d.UnzipDocx(path), 1);
  EXPECT_EQ(d.UnzipDocx(many), 1);
}

TEST(WordReader, HugeDeclaredSize) {
  // A local header and central directory that declare 4 GiB for a tiny stored entry.
  std::string dir = lumarik_test::MakeTempDir("decl");
  std::string path = Pkg(dir, "decl.docx", {{"word/document.xml", "abc"}});
  std::string z = lumarik_test::ReadFile(path);
  // Patch every uncompressed-size field (offset 22 in the local header, 24 in the central entry).
  for (size_t i = 0; i + 4 <= z.size(); ++i) {
    if (z.compare(i, 4, "PK\x03\x04") == 0) z.replace(i + 22, 4, "\xff\xff\xff\xfe");
    if (z.compare(i, 4, "PK\x01\x02") == 0) z.replace(i + 24, 4, "\xff\xff\xff\xfe");
  }
  lumarik_test::WriteFile(path, z);
  CDocxParser d;
  EXPECT_EQ(d.UnzipDocx(path), -2);
}

TEST(WordReader, TruncatedPartsNeverCrash) {
  // One document with every construct, cut at many places: each cut parses or fails cleanly.
  const std::string cell = "<w:tc>" + P("格") + "</w:tc>";
  const std::string full = Document(
      P("表1 数据") + "<w:tbl><w:tr>" + cell + cell + "</w:tr><w:tr>" + cell + "</w:tr></w:tbl>" +
      "<w:p><w:r><w:t>框前</w:t></w:r><w:r><mc:AlternateContent><mc:Choice><w:txbxContent><w:p><w:r><w:t>框</w:t>"
      "</w:r></w:p></w:txbxContent></mc:Choice><mc:Fallback><w:txbxContent><w:p/></w:txbxContent></mc:Fallback>"
      "</mc:AlternateContent></w:r><w:r><w:t>后</w:t></w:r></w:p>" +
      "<w:p><w:r><w:drawing><a:blip r:embed=\"rId5\"/></w:drawing></w:r></w:p>" + P("图1 图") +
      P("E=mc2 (1)", "<w:pStyle w:val=\"x\"/><w:outlineLvl w:val=\"0\"/>", "<w:sz w:val=\"24\"/>"));
  std::string dir = lumarik_test::MakeTempDir("cut");
  for (size_t cut = 0; cut <= full.size(); cut += 37) {
    SCOPED_TRACE(cut);
    std::string path = Pkg(dir, "c" + std::to_string(cut) + ".docx",
                           {{"word/document.xml", full.substr(0, cut)},
                            {"word/styles.xml", Styles("<w:style w:type=\"paragraph\" w:styleId=\"x\"><w:name w:v").substr(0, cut % 120)},
                            {"word/_rels/document.xml.rels", Rels(kRelsDoc).substr(0, cut % 300)}});
    CDocxParser d;
    ASSERT_EQ(d.UnzipDocx(path), 1);
    int r = d.ParseDocumentXml(0, "");
    EXPECT_TRUE(r == 1 || r == -1);
    EXPECT_EQ(d.m_pDocBuffer, nullptr);
  }
}

}  // namespace
