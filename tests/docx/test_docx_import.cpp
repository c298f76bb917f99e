// Import by file type: the text and memory roads, web pages, saved results and the dispatch of
// the converter roads through the sibling programs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <regex>

#include "Docx/DocxParser.h"
#include "CodeTrans/EncodingModel.h"
#include "foundation/LastError.h"
#include "CodeTrans/STLCodeTrans.h"
#include "word_fixture.h"
#include "foundation/Spawn.h"
#include "test_support.h"

using lumarik_test::FileExists;
using lumarik_test::MakeTempDir;
using lumarik_test::ReadFile;
using lumarik_test::WriteFile;

namespace {

const char kReport[] =
    "城市供水管网调查报告\r\n"
    "\r\n"
    "  1 概述\r\n"
    "1.1 调查目的：a<b & c\n"
    "\n"
    "表1 各片区漏损率统计\n"
    "图1 监测点分布，一一一一";

std::string Utf16(const std::string& strUtf8, bool bBigEndian, bool bBom) {
  std::u16string u;
  Utf8ToUtf16(strUtf8.c_str(), u);
  std::string s;
  if (bBom) s += bBigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t c : u) {
    char lo = (char)(c & 0xFF), hi = (char)(c >> 8);
    s += bBigEndian ? hi : lo;
    s += bBigEndian ? lo : hi;
  }
  return s;
}

void MakeScript(const std::string& strPath, const std::string& strBody) {
  ASSERT_TRUE(WriteFile(strPath, "#!/bin/sh\n" + strBody));
  ASSERT_EQ(chmod(strPath.c_str(), 0755), 0);
}

class DocxImport : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = MakeTempDir("import");
    engine = dir + "/Data";
    ASSERT_EQ(mkdir(engine.c_str(), 0755), 0);
    SetDocEngineFolder(engine);
    std::string strModel = lumarik_test::DataRoot() + "/Data/CodeTrans.model";
    bHaveModel = FileExists(strModel) && LoadEncodingModel(strModel) == 0;
  }
  void TearDown() override {
    SetDocEngineFolder("");
    SetChildTimeLimit(600);
  }
  std::string dir, engine;
  bool bHaveModel = false;
};

TEST_F(DocxImport, MemoryLinesParaIdsAndPage) {
  CDocxParser doc;
  ASSERT_EQ(doc.ImportMemory(kReport, 0, 0, false), 1);
  const std::string strText = kReport;
  const char* lines[] = {"城市供水管网调查报告", "1 概述", "1.1 调查目的：a<b & c", "表1 各片区漏损率统计",
                         "图1 监测点分布，一一一一"};
  ASSERT_EQ(doc.m_vecParagraph.size(), 5u);  // empty lines give no paragraph
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(doc.m_vecParagraph[i].text, lines[i]);
    // A line's paraId is the byte offset of its first non-blank byte.
    EXPECT_EQ(doc.m_vecParagraph[i].paraId, strText.find(lines[i])) << i;
    EXPECT_EQ(doc.LocatePara(doc.m_vecParagraph[i].paraId), (int)i);
  }
  EXPECT_TRUE(std::regex_match(doc.docxFile, std::regex("lumarikMem[0-9]{14}_[0-9]+_[0-9]+")));
  EXPECT_EQ(doc.docxPath, engine + "/" + doc.docxFile);
  EXPECT_EQ(doc.m_sOutput, doc.docxFile);
  std::string strPage = ReadFile(engine + "/" + doc.docxFile + "_0.htm");
  char szId[16];
  snprintf(szId, sizeof(szId), "%08X", doc.m_vecParagraph[2].paraId);
  // Numbered lines are headings whatever the report type: 1.1 is a level-2 heading.
  std::string strExpectedLine = std::string("<h2   name=\"") + szId + "\" ><a name=\"" + szId +
                                "\"></a>1.1 调查目的：a&lt;b &amp; c</h2>\r\n";
  EXPECT_EQ(strPage.find("<html>\r\n<head>\r\n<meta http-equiv=Content-Type content=\"text/html; charset=utf-8\">"
                         "\r\n</head>\r\n<body lang=ZH-CN style='tab-interval:21.0pt;text-justify-trim:punctuation'>"
                         "\r\n<p   name=\"00000000\" ><a name=\"00000000\"></a>城市供水管网调查报告</p>\r\n"),
            0u);
  EXPECT_NE(strPage.find(strExpectedLine), std::string::npos);
  EXPECT_NE(strPage.find("</body>\r\n</html>\r\n"), std::string::npos);
  EXPECT_EQ(strPage, doc.m_sHtml);
  EXPECT_TRUE(FileExists(engine + "/" + doc.docxFile + "_Content.xml"));
  EXPECT_FALSE(FileExists(engine + "/" + doc.docxFile + ".xml"));  // no document result from memory
}

TEST_F(DocxImport, MemoryEmptyTextAndUniqueNames) {
  CDocxParser doc;
  doc.ImportMemory("标题\n正文", 0, 0, false);
  // An empty text leaves no paragraph but still writes a page.
  CDocxParser empty;
  EXPECT_EQ(empty.ImportMemory("", 0, 1, false), 1);
  EXPECT_TRUE(empty.m_vecParagraph.empty());
  EXPECT_NE(ReadFile(engine + "/" + empty.docxFile + "_0.htm").find("<body"), std::string::npos);
  EXPECT_NE(empty.docxFile, doc.docxFile);  // unique names within one second
}

TEST_F(DocxImport, TextFileEncodingsGiveTheSameModel) {
  CDocxParser ref;
  ASSERT_TRUE(WriteFile(dir + "/utf8.txt", kReport));
  ASSERT_EQ(ref.ImportFile(dir + "/utf8.txt", "", 0, 1), 1);
  ASSERT_EQ(ref.m_vecParagraph.size(), 5u);
  EXPECT_EQ(ref.docxFile, "utf8");
  EXPECT_EQ(ref.docxPath, dir + "/utf8");
  EXPECT_EQ(ref.format, "txt");
  EXPECT_TRUE(FileExists(dir + "/utf8.json"));
  EXPECT_TRUE(FileExists(dir + "/utf8_Content.json"));
  EXPECT_TRUE(FileExists(dir + "/utf8_0.htm"));

  std::string strGbk;
  Utf8ToAnsi(kReport, strGbk);
  struct { const char* name; std::string bytes; bool needsModel; } cases[] = {
      {"bom8", "\xEF\xBB\xBF" + std::string(kReport), false},
      {"le_bom", Utf16(kReport, false, true), false},
      {"le", Utf16(kReport, false, false), false},
      {"be_bom", Utf16(kReport, true, true), false},
      {"be", Utf16(kReport, true, false), false},
      {"gbk", strGbk, true},
  };
  for (auto& c : cases) {
    if (c.needsModel && !bHaveModel) continue;
    std::string strPath = dir + "/" + c.name + ".txt";
    ASSERT_TRUE(WriteFile(strPath, c.bytes));
    CDocxParser doc;
    ASSERT_EQ(doc.ImportFile(strPath, "", 0, 1), 1) << c.name;
    ASSERT_EQ(doc.m_vecParagraph.size(), ref.m_vecParagraph.size()) << c.name;
    for (size_t i = 0; i < ref.m_vecParagraph.size(); ++i) {
      EXPECT_EQ(doc.m_vecParagraph[i].text, ref.m_vecParagraph[i].text) << c.name;
      EXPECT_EQ(doc.m_vecParagraph[i].paraId, ref.m_vecParagraph[i].paraId) << c.name;
    }
  }
}

TEST_F(DocxImport, OtherExtensionsAreText) {
  for (const char* name : {"notes.md", "README"}) {
    ASSERT_TRUE(WriteFile(dir + "/" + name, "第一行\n第二行\n"));
    CDocxParser doc;
    ASSERT_EQ(doc.ImportFile(dir + "/" + name, "", 0, 0), 1) << name;
    EXPECT_EQ(doc.m_vecParagraph.size(), 2u) << name;
  }
  EXPECT_TRUE(FileExists(dir + "/notes.xml"));
  EXPECT_TRUE(FileExists(dir + "/README.xml"));
}

// A Markdown draft: its '#' marks are heading marks of their level; a plain text keeps them as text.
TEST_F(DocxImport, MarkdownHeadingMarks) {
  const std::string strDraft = "# 1 绪论\n## 1.1 背景 ##\n正文 # 不是标题\n### 1.1.1 细节\n#不是标记\n";
  ASSERT_TRUE(WriteFile(dir + "/draft.md", strDraft));
  CDocxParser doc;
  ASSERT_EQ(doc.ImportFile(dir + "/draft.md", "", 0, 0), 1);
  ASSERT_EQ(doc.m_vecParagraph.size(), 5u);
  const char* texts[] = {"1 绪论", "1.1 背景", "正文 # 不是标题", "1.1.1 细节", "#不是标记"};
  const int levels[] = {1, 2, 0, 3, 0};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(doc.m_vecParagraph[i].text, texts[i]) << i;
    EXPECT_EQ(doc.m_vecParagraph[i].level, levels[i]) << i;
  }
  EXPECT_EQ(doc.DocStructs, (std::vector<int32_t>{0, 1, 3}));
  ASSERT_TRUE(WriteFile(dir + "/draft.txt", strDraft));
  CDocxParser text;
  ASSERT_EQ(text.ImportFile(dir + "/draft.txt", "", 0, 0), 1);
  EXPECT_EQ(text.m_vecParagraph[0].text, "# 1 绪论");
}

// A text's contents lines end in a tab and a page number: they are no headings of the body.
TEST_F(DocxImport, ContentsLinesOfATextAreNoHeadings) {
  const std::string strText = "目录\n第1章 绪论\t1\n1.1 研究背景\tiv\n第2章 方法\t3\n"
                              "第1章 绪论\n1.1 研究背景\n研究背景的说明。\n第2章 方法\n模型的说明。\n";
  ASSERT_TRUE(WriteFile(dir + "/contents.txt", strText));
  CDocxParser doc;
  ASSERT_EQ(doc.ImportFile(dir + "/contents.txt", "", 0, 0), 1);
  std::vector<std::string> heads;
  for (int32_t i : doc.DocStructs) heads.push_back(doc.m_vecParagraph[static_cast<size_t>(i)].text);
  EXPECT_EQ(heads, (std::vector<std::string>{"第1章 绪论", "1.1 研究背景", "第2章 方法"}));
}

TEST_F(DocxImport, OutputsNeverReplaceTheInput) {
  const std::string strInput = "{\"not\": \"a result\"}\n第二行\n";
  ASSERT_TRUE(WriteFile(dir + "/data.json", strInput));
  CDocxParser doc;
  ASSERT_EQ(doc.ImportFile(dir + "/data.json", "", 0, 1), 1);
  EXPECT_EQ(ReadFile(dir + "/data.json"), strInput);
  EXPECT_TRUE(FileExists(dir + "/data_out.json"));  // the document result took the distinct name
  // ... under which it reloads.
  CDocxParser again;
  EXPECT_NE(again.LoadDocResult(dir + "/data_out.json"), 0) << GetLastErrorCopy();
  EXPECT_EQ(again.m_vecParagraph.size(), 2u);
}

TEST_F(DocxImport, WebPages) {
  std::string strBody = "<p>第一段 A&lt;B</p>";
  std::string strGbBody;
  Utf8ToAnsi(strBody.c_str(), strGbBody);
  ASSERT_TRUE(WriteFile(dir + "/gb.HTML",
                        "<html><head><meta content=\"text/html; charset=GB2312\"></head><body>" + strGbBody +
                            "</body></html>"));
  ASSERT_TRUE(WriteFile(dir + "/u8.htm",
                        "<html><head><meta charset=\"utf-8\"></head><body>" + strBody + "</body></html>"));
  for (const char* name : {"gb", "u8"}) {
    CDocxParser doc;
    std::string strInput = dir + "/" + name + (name[0] == 'g' ? ".HTML" : ".htm");
    std::string strPage = ReadFile(strInput);
    ASSERT_EQ(doc.ImportFile(strInput, "", 0, 0), 1) << name;
    std::string strText = ReadFile(dir + "/" + name + ".txt");
    EXPECT_NE(strText.find("第一段 A<B"), std::string::npos) << name << ": " << strText;
    ASSERT_FALSE(doc.m_vecParagraph.empty());
    EXPECT_NE(doc.m_vecParagraph[0].text.find("第一段"), std::string::npos);
    EXPECT_EQ(ReadFile(strInput), strPage);
  }
  CDocxParser doc;
  EXPECT_EQ(doc.ImportFile(dir + "/missing.htm", "", 0, 0), -3);
  EXPECT_EQ(GetLastErrorCopy(), "Cannot open file " + dir + "/missing.htm: Error read file " + dir + "/missing.htm");
}

// The view of a page named like its input takes the distinct name, and every reload of the
// document result reads that view, never the input page.
TEST_F(DocxImport, WebPageViewIsFoundOnReload) {
  const std::string strPage = "<html><head><meta charset=\"utf-8\"></head><body><p>第一段</p></body></html>";
  ASSERT_TRUE(WriteFile(dir + "/page.htm", strPage));
  CDocxParser doc;
  ASSERT_EQ(doc.ImportFile(dir + "/page.htm", "", 0, 0), 1);
  ASSERT_FALSE(doc.WriteHtmlPages().empty());
  EXPECT_EQ(ReadFile(dir + "/page.htm"), strPage);
  const std::string strViewFile = ReadFile(dir + "/page_out.htm");
  ASSERT_EQ(strViewFile.compare(0, 3, "\xEF\xBB\xBF"), 0);
  const std::string strView = strViewFile.substr(3);  // the view as the model holds it
  ASSERT_NE(strView.find("第一段"), std::string::npos);
  struct {
    const char* pszRoad;
    std::function<bool(CDocxParser&)> load;
  } roads[] = {
      {"LoadDocResult", [&](CDocxParser& d) { return d.LoadDocResult(dir + "/page.xml") != 0; }},
      {"ImportFile", [&](CDocxParser& d) { return d.ImportFile(dir + "/page.xml", "", 0, 0) == 1; }},
  };
  for (auto& r : roads) {
    CDocxParser again;
    ASSERT_TRUE(r.load(again)) << r.pszRoad << ": " << GetLastErrorCopy();
    EXPECT_EQ(again.m_sHtml, strView) << r.pszRoad;
    again.WriteHtmlPages();
    EXPECT_EQ(ReadFile(dir + "/page.htm"), strPage) << r.pszRoad;
    EXPECT_EQ(ReadFile(dir + "/page_out.htm"), strViewFile) << r.pszRoad;  // rewritten unchanged
  }
}

TEST_F(DocxImport, XmlThatIsNoResult) {
  ASSERT_TRUE(WriteFile(dir + "/a.xml", "<note>hello</note>"));
  CDocxParser doc;
  EXPECT_EQ(doc.ImportFile(dir + "/a.xml", "", 0, 0), -2);
  EXPECT_EQ(GetLastErrorCopy().rfind("Cannot open file " + dir + "/a.xml: Document result ", 0), 0u)
      << GetLastErrorCopy();
}

// Fake sibling programs log their working folder and arguments; the roads must run each one in
// its own folder with the arguments apart and then read the file it is expected to leave.
class DocxConverters : public DocxImport {
 protected:
  void SetUp() override {
    DocxImport::SetUp();
    for (const char* sub : {"/Tolvane", "/Tolvane/latex", "/pdf2docx"}) mkdir((engine + sub).c_str(), 0755);
    log = dir + "/calls.log";
    const std::string strLog = "echo \"$(basename \"$0\")|$PWD|$#|$1|$2|$3|$4\" >> '" + log + "'\n";
    MakeScript(engine + "/Tolvane/Brimvex", strLog);
    MakeScript(engine + "/pdf2docx/pdf2docx", strLog);
    MakeScript(engine + "/Tolvane/latex/pandoc", strLog);
    MakeScript(engine + "/Tolvane/Tolvane", strLog +
                                                "name=$(basename \"$2\"); stem=\"${name%.*}\"\n"
                                                "printf '表格一\\n表格二\\n' > \"$3/$stem.txt\"\n");
    docs = dir + "/my docs;x";
    ASSERT_EQ(mkdir(docs.c_str(), 0755), 0);
  }
  std::string log, docs;
};

TEST_F(DocxConverters, WordRoadsRunTheConverter) {
  char szCwd[4096];
  ASSERT_TRUE(getcwd(szCwd, sizeof(szCwd)));
  for (const char* name : {"Report.DOCX", "a.Doc", "a.docm", "b.wps"}) {
    ASSERT_TRUE(WriteFile(docs + "/" + name, "not a package"));
    CDocxParser doc;
    EXPECT_EQ(doc.ImportFile(docs + "/" + name, "", 0, 0), -1) << name;  // no package came out
    // The summary, then the cause below it.
    EXPECT_EQ(GetLastErrorCopy().rfind("Cannot open file " + docs + "/" + name + ": Error unzip ", 0), 0u)
        << GetLastErrorCopy();
  }
  std::string strLog = ReadFile(log);
  EXPECT_NE(strLog.find("Brimvex|" + engine + "/Tolvane|2|hx|" + docs + "/Report.DOCX||"), std::string::npos)
      << strLog;
  EXPECT_NE(strLog.find("Brimvex|" + engine + "/Tolvane|2|hx|" + docs + "/b.wps||"), std::string::npos);
  char szAfter[4096];
  ASSERT_TRUE(getcwd(szAfter, sizeof(szAfter)));
  EXPECT_STREQ(szCwd, szAfter);
}

// A Strict package (namespaces under purl.oclc.org) goes to the Word converter as a .doc copy,
// which is removed afterwards; the input stays as it was.
TEST_F(DocxConverters, StrictPackagesTakeTheRoadOfADoc) {
  const std::string strDocx = docs + "/thesis.docx";
  ASSERT_TRUE(word_test::WriteZip(
      strDocx, {{"_rels/.rels",
                 "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
                 "Id=\"rId1\" Type=\"http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument\" "
                 "Target=\"word/document.xml\"/></Relationships>"},
                {"word/document.xml",
                 "<w:document xmlns:w=\"http://purl.oclc.org/ooxml/wordprocessingml/main\"><w:body><w:p><w:r>"
                 "<w:t>x</w:t></w:r></w:p></w:body></w:document>"}}));
  const std::string strBefore = ReadFile(strDocx);
  CDocxParser doc;
  EXPECT_EQ(doc.ImportFile(strDocx, "", 0, 0), -1);  // the fake converter leaves no package
  std::string strLog = ReadFile(log);
  EXPECT_NE(strLog.find("Brimvex|" + engine + "/Tolvane|2|hx|" + docs + "/thesis_strict.doc||"), std::string::npos)
      << strLog;
  EXPECT_FALSE(FileExists(docs + "/thesis_strict.doc"));
  EXPECT_EQ(ReadFile(strDocx), strBefore);
}

TEST_F(DocxConverters, PdfImagesAndTexTakeTheWordRoad) {
  for (const char* name : {"a.PDF", "scan.TIF", "paper.tex"}) {
    ASSERT_TRUE(WriteFile(docs + "/" + name, "x"));
    CDocxParser doc;
    EXPECT_EQ(doc.ImportFile(docs + "/" + name, "", 0, 0), -1) << name;
  }
  std::string strLog = ReadFile(log);
  EXPECT_NE(strLog.find("pdf2docx|" + engine + "/pdf2docx|3|1|" + docs + "/a.PDF|" + docs + "|"), std::string::npos)
      << strLog;
  EXPECT_NE(strLog.find("Brimvex|" + engine + "/Tolvane|2|hx|" + docs + "/a.docx||"), std::string::npos);
  EXPECT_NE(strLog.find("Brimvex|" + engine + "/Tolvane|2|hx|" + docs + "/scan.docx||"), std::string::npos);
  char szCwd[4096];
  ASSERT_TRUE(getcwd(szCwd, sizeof(szCwd)));
  EXPECT_NE(strLog.find(std::string("pandoc|") + szCwd + "|4|-s|" + docs + "/paper.tex|-o|" + docs +
                        "/paper.tex.docx"),
            std::string::npos);
  EXPECT_NE(strLog.find("Brimvex|" + engine + "/Tolvane|2|hx|" + docs + "/paper.tex.docx||"), std::string::npos);
}

TEST_F(DocxConverters, SpreadsheetsAndPresentationsBecomeText) {
  for (const char* name : {"a.xlsx", "b.pptx"}) {
    ASSERT_TRUE(WriteFile(docs + "/" + name, "x"));
    CDocxParser doc;
    ASSERT_EQ(doc.ImportFile(docs + "/" + name, "", 0, 0), 1) << name;
    ASSERT_EQ(doc.m_vecParagraph.size(), 2u) << name;
    EXPECT_EQ(doc.m_vecParagraph[1].text, "表格二");
  }
  EXPECT_TRUE(FileExists(docs + "/a.txt"));
  EXPECT_TRUE(FileExists(docs + "/b.xml"));
  EXPECT_NE(ReadFile(log).find("Tolvane|" + engine + "/Tolvane|3|-f|" + docs + "/a.xlsx|" + docs + "|"),
            std::string::npos);
}

// A converter that refuses (it never replaces a user's own package) must fail the road: the
// unrelated package under the expected name is neither checked nor changed.
TEST_F(DocxConverters, AFailedConversionNeverReadsAnUnrelatedPackage) {
  MakeScript(engine + "/Tolvane/Brimvex", "exit 1\n");
  MakeScript(engine + "/pdf2docx/pdf2docx", "exit 1\n");
  MakeScript(engine + "/Tolvane/latex/pandoc", "exit 1\n");
  MakeScript(engine + "/Tolvane/Tolvane", "exit 1\n");
  const word_test::Entries pkg = {{"word/document.xml", word_test::Document(word_test::P("用户自己的文档"))}};
  for (const char* name : {"own.doc", "own.pdf", "own.tex", "own.xlsx"}) {
    std::string strOwn = std::string(name) == "own.tex" ? "own.tex.docx" : "own.docx";
    ASSERT_FALSE(word_test::Pkg(docs, strOwn, pkg).empty());
    ASSERT_TRUE(WriteFile(docs + "/own.txt", "用户自己的文本\n"));
    std::string strBefore = ReadFile(docs + "/" + strOwn);
    ASSERT_TRUE(WriteFile(docs + "/" + name, "x"));
    CDocxParser doc;
    EXPECT_LT(doc.ImportFile(docs + "/" + name, "", 0, 0), 0) << name;
    EXPECT_TRUE(doc.m_vecParagraph.empty()) << name;
    EXPECT_EQ(ReadFile(docs + "/" + strOwn), strBefore) << name;
  }
}

TEST_F(DocxConverters, AHangingConverterIsKilled) {
  MakeScript(engine + "/Tolvane/Brimvex", "sleep 30\n");
  SetChildTimeLimit(1);
  ASSERT_TRUE(WriteFile(docs + "/slow.docx", "x"));
  auto t0 = std::chrono::steady_clock::now();
  CDocxParser doc;
  EXPECT_EQ(doc.ImportFile(docs + "/slow.docx", "", 0, 0), -1);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
}

TEST_F(DocxConverters, MissingConverterFailsCleanly) {
  unlink((engine + "/Tolvane/Brimvex").c_str());
  ASSERT_TRUE(WriteFile(docs + "/a.docx", "x"));
  CDocxParser doc;
  EXPECT_EQ(doc.ImportFile(docs + "/a.docx", "", 0, 0), -1);
  CDocxParser doc2;
  EXPECT_EQ(doc2.ConvertToDocx(docs + "/a.txt"), "");
  EXPECT_EQ(GetLastErrorCopy(), docs + "/a.txt is invalid docx file.");
}

}  // namespace
