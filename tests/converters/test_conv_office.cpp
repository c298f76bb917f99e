// Tolvane: the text of workbooks and presentations, one paragraph per line.
#include <gtest/gtest.h>

#include "conv_test_util.h"

using namespace lumarik_test;
using namespace convtest;

namespace {

const char* kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

std::vector<std::pair<std::string, std::string>> Workbook() {
  std::string R = kRel;
  return {
      {"[Content_Types].xml",
       "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
       "<Override PartName=\"/xl/workbook.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
       "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
       "<Override PartName=\"/xl/worksheets/sheet2.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
       "<Override PartName=\"/xl/sharedStrings.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/></Types>"},
      {"_rels/.rels",
       "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"" + R + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml",
       "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
       "xmlns:r=\"" + R + "\"><sheets><sheet name=\"成绩\" sheetId=\"1\" r:id=\"rId2\"/>"
       "<sheet name=\"说明\" sheetId=\"2\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"" + R + "/worksheet\" Target=\"worksheets/sheet2.xml\"/>"
       "<Relationship Id=\"rId2\" Type=\"" + R + "/worksheet\" Target=\"/xl/worksheets/sheet1.xml\"/>"
       "<Relationship Id=\"rId3\" Type=\"" + R + "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
      {"xl/sharedStrings.xml",
       "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
       "<si><t>姓名</t></si><si><t>成绩</t></si><si><r><t>张</t></r><r><t>三</t></r><rPh><t>ZHANG</t></rPh></si>"
       "<si><t>A&amp;B</t></si></sst>"},
      {"xl/worksheets/sheet1.xml",
       "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
       "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>"
       "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>2</v></c><c r=\"B2\"><v>91.500000000000001</v></c>"
       "<c r=\"C2\" t=\"b\"><v>1</v></c></row><row r=\"3\"/>"
       "<row r=\"4\"><c r=\"A4\" t=\"inlineStr\"><is><t>李四</t></is></c><c r=\"B4\" t=\"s\"><v>99</v></c>"
       "<c r=\"C4\" t=\"str\"><v>公式结果</v></c></row></sheetData></worksheet>"},
      {"xl/worksheets/sheet2.xml",
       "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
       "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>3</v></c></row></sheetData></worksheet>"},
  };
}

std::vector<std::pair<std::string, std::string>> Slides() {
  std::string R = kRel;
  auto slide = [](const std::string& a, const std::string& b) {
    return "<?xml version=\"1.0\"?><p:sld xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
           "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><p:cSld><p:spTree><p:sp><p:txBody>"
           "<a:p><a:r><a:t>" + a + "</a:t></a:r><a:br/><a:r><a:t>续</a:t></a:r></a:p><a:p/>"
           "<a:p><a:r><a:t>" + b + "</a:t></a:r></a:p></p:txBody></p:sp></p:spTree></p:cSld></p:sld>";
  };
  return {
      {"[Content_Types].xml",
       "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
       "<Override PartName=\"/ppt/presentation.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml\"/>"
       "<Override PartName=\"/ppt/slides/slide1.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.slide+xml\"/>"
       "<Override PartName=\"/ppt/slides/slide2.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.slide+xml\"/></Types>"},
      {"_rels/.rels",
       "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"" + R + "/officeDocument\" Target=\"ppt/presentation.xml\"/></Relationships>"},
      {"ppt/presentation.xml",
       "<?xml version=\"1.0\"?><p:presentation xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
       "xmlns:r=\"" + R + "\"><p:sldIdLst><p:sldId id=\"256\" r:id=\"rId7\"/><p:sldId id=\"257\" r:id=\"rId5\"/>"
       "</p:sldIdLst></p:presentation>"},
      {"ppt/_rels/presentation.xml.rels",
       "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId5\" Type=\"" + R + "/slide\" Target=\"slides/slide1.xml\"/>"
       "<Relationship Id=\"rId7\" Type=\"" + R + "/slide\" Target=\"slides/slide2.xml\"/></Relationships>"},
      {"ppt/slides/slide1.xml", slide("第二页标题", "第二页正文")},
      {"ppt/slides/slide2.xml", slide("摘要", "关键词：检测")},
  };
}

std::string Lines(const std::string& txt) {
  std::string r = txt;
  for (size_t k; (k = r.find("\r\n")) != std::string::npos;) r.replace(k, 2, "|");
  return r;
}

const char* kSheetText = "姓名\t成绩|张三\t91.5\tTRUE|李四\t公式结果|A&B|";
const char* kSlideText = "摘要 续|关键词：检测|第二页标题 续|第二页正文|";

TEST(ConvOffice, WorkbookAndPresentationPackages) {
  std::string dir = MakeTempDir("office");
  ASSERT_TRUE(MakeZip(dir + "/grades.xlsx", Workbook()));
  ASSERT_TRUE(MakeZip(dir + "/talk.pptx", Slides()));
  RunOutcome a = RunProgram({Tolvane(), "-f", dir + "/grades.xlsx", dir});
  ASSERT_EQ(a.code, 0) << a.err;
  EXPECT_EQ(Lines(ReadFile(dir + "/grades.txt")), kSheetText);
  RunOutcome b = RunProgram({Tolvane(), "-f", dir + "/talk.pptx", dir});
  ASSERT_EQ(b.code, 0) << b.err;
  EXPECT_EQ(Lines(ReadFile(dir + "/talk.txt")), kSlideText);
}

TEST(ConvOffice, SharedSlides) {
  LUMARIK_SKIP_WITHOUT_SHARED();
  std::string dir = MakeTempDir("slides");
  RunOutcome r = RunProgram({Tolvane(), "-f", SharedTestData() + "/ynnu_slides.pptx", dir});
  ASSERT_EQ(r.code, 0) << r.err;
  std::printf("[seconds] presentation road (Tolvane) ynnu_slides.pptx: %.2f s\n", r.seconds);
  std::string txt = ReadFile(dir + "/ynnu_slides.txt");
  EXPECT_EQ(txt.find("基于微信的原创音乐小程序"), 0u);
  EXPECT_LT(txt.find("摘要："), txt.find("关键词："));
  EXPECT_EQ(txt.find("\r\n\r\n"), std::string::npos);
}

// Binary workbooks and presentations go through LibreOffice first.
TEST(ConvOffice, BinaryFormatsThroughLibreOffice) {
  const char* soffice = "/usr/lib/libreoffice/program/soffice";
  if (!Installed(soffice)) GTEST_SKIP() << "LibreOffice is not installed";
  std::string dir = MakeTempDir("binoffice");
  ASSERT_TRUE(MakeZip(dir + "/grades.xlsx", Workbook()));
  ASSERT_TRUE(MakeZip(dir + "/talk.pptx", Slides()));
  std::string profile = "-env:UserInstallation=file://" + MakeTempDir("lo");
  for (const char* fmt : {"xls", "ppt"}) {
    std::string in = dir + (std::string(fmt) == "xls" ? "/grades.xlsx" : "/talk.pptx");
    RunOutcome c = RunProgram({soffice, profile, "--headless", "--convert-to", fmt, "--outdir", dir + "/bin", in});
    ASSERT_EQ(c.code, 0) << c.err;
  }
  RunOutcome a = RunProgram({Tolvane(), "-f", dir + "/bin/grades.xls", dir});
  ASSERT_EQ(a.code, 0) << a.err;
  std::printf("[seconds] spreadsheet road (Tolvane, LibreOffice) small .xls: %.2f s\n", a.seconds);
  std::string sheet = Lines(ReadFile(dir + "/grades.txt"));
  EXPECT_NE(sheet.find("姓名\t成绩|张三\t91.5"), std::string::npos) << sheet;
  RunOutcome b = RunProgram({Tolvane(), "-f", dir + "/bin/talk.ppt", dir});
  ASSERT_EQ(b.code, 0) << b.err;
  std::string talk = Lines(ReadFile(dir + "/talk.txt"));
  EXPECT_LT(talk.find("摘要"), talk.find("第二页标题")) << talk;
}

TEST(ConvOffice, BadInputFailsCleanly) {
  std::string dir = MakeTempDir("officebad");
  ASSERT_TRUE(WriteFile(dir + "/broken.xlsx", "not a package"));
  ASSERT_TRUE(MakeZip(dir + "/escape.pptx", {{"../../evil.txt", "x"}, {"ppt/presentation.xml", "<p/>"}}));
  ASSERT_TRUE(MakeZip(dir + "/empty.xlsx", {{"xl/other.xml", "<x/>"}}));
  ASSERT_TRUE(WriteFile(dir + "/notes.docx", "x"));
  for (const char* name : {"broken.xlsx", "escape.pptx", "empty.xlsx", "notes.docx", "missing.pptx"}) {
    RunOutcome r = RunProgram({Tolvane(), "-f", dir + "/" + name, dir});
    EXPECT_NE(r.code, 0) << name;
    EXPECT_NE(r.err.find("Tolvane: "), std::string::npos) << name << r.err;
    std::string stem(name, std::strchr(name, '.') - name);
    EXPECT_FALSE(FileExists(dir + "/" + stem + ".txt")) << name;
  }
  EXPECT_EQ(RunProgram({Tolvane(), "-x", dir + "/broken.xlsx", dir}).code, 2);
  EXPECT_EQ(RunProgram({Tolvane(), "-f", dir + "/broken.xlsx"}).code, 2);
}

}  // namespace
