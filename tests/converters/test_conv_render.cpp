// The HTML rendering that Brimvex writes beside a Word package: its shape, its
// encoding, automatic numbers as text, and one element per body paragraph.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "conv_test_util.h"

using namespace lumarik_test;
using namespace convtest;

namespace {

const char* kNs =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"";

std::string Para(const std::string& text, const std::string& style = "", int numId = -1, int ilvl = 0,
                 const std::string& extraPPr = "") {
  std::string p = "<w:p><w:pPr>";
  if (!style.empty()) p += "<w:pStyle w:val=\"" + style + "\"/>";
  if (numId >= 0)
    p += "<w:numPr><w:ilvl w:val=\"" + std::to_string(ilvl) + "\"/><w:numId w:val=\"" + std::to_string(numId) +
         "\"/></w:numPr>";
  p += extraPPr + "</w:pPr>";
  if (!text.empty())
    p += std::string("<w:r>") + (style.empty() ? "<w:rPr><w:rFonts w:eastAsia=\"宋体\"/></w:rPr>" : "") +
         "<w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
  return p + "</w:p>";
}

std::string Level(int ilvl, int start, const std::string& fmt, const std::string& text, bool legal = false,
                  const std::string& pStyle = "", const std::string& suff = "") {
  std::string l = "<w:lvl w:ilvl=\"" + std::to_string(ilvl) + "\"><w:start w:val=\"" + std::to_string(start) +
                  "\"/><w:numFmt w:val=\"" + fmt + "\"/>";
  if (!pStyle.empty()) l += "<w:pStyle w:val=\"" + pStyle + "\"/>";
  if (legal) l += "<w:isLgl/>";
  if (!suff.empty()) l += "<w:suff w:val=\"" + suff + "\"/>";
  return l + "<w:lvlText w:val=\"" + text + "\"/></w:lvl>";
}

// A thesis-like package: numbered chapter and section headings, lists in many
// formats, a table, a picture and two sections.
std::vector<std::pair<std::string, std::string>> NumberedPackage() {
  std::string styles = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:styles ") + kNs +
                       "><w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"a\"><w:name w:val=\"Normal\"/>"
                       "<w:rPr><w:rFonts w:eastAsia=\"宋体\"/><w:sz w:val=\"24\"/></w:rPr></w:style>"
                       "<w:style w:type=\"paragraph\" w:styleId=\"1\"><w:name w:val=\"heading 1\"/>"
                       "<w:pPr><w:numPr><w:numId w:val=\"1\"/></w:numPr><w:outlineLvl w:val=\"0\"/></w:pPr>"
                       "<w:rPr><w:rFonts w:eastAsia=\"黑体\"/><w:sz w:val=\"32\"/></w:rPr></w:style>"
                       "<w:style w:type=\"paragraph\" w:styleId=\"2\"><w:name w:val=\"heading 2\"/>"
                       "<w:pPr><w:numPr><w:ilvl w:val=\"1\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr>"
                       "<w:rPr><w:rFonts w:eastAsia=\"黑体\"/><w:sz w:val=\"28\"/></w:rPr></w:style>"
                       "<w:style w:type=\"paragraph\" w:styleId=\"3\"><w:name w:val=\"heading 3\"/>"
                       "<w:pPr><w:numPr><w:numId w:val=\"1\"/></w:numPr></w:pPr>"
                       "<w:rPr><w:sz w:val=\"24\"/></w:rPr></w:style></w:styles>";
  std::string numbering = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:numbering ") + kNs + ">" +
                          "<w:abstractNum w:abstractNumId=\"0\">" + Level(0, 1, "decimal", "第%1章", false, "1") +
                          Level(1, 1, "decimal", "%1.%2", true, "2") + Level(2, 1, "decimal", "%1.%2.%3", true, "3") +
                          "</w:abstractNum>"
                          "<w:abstractNum w:abstractNumId=\"1\">" +
                          Level(0, 1, "upperRoman", "%1.") + Level(1, 1, "lowerLetter", "(%2)") + "</w:abstractNum>" +
                          "<w:abstractNum w:abstractNumId=\"2\">" + Level(0, 11, "chineseCountingThousand", "%1、", false, "", "nothing") +
                          "</w:abstractNum>" + "<w:abstractNum w:abstractNumId=\"3\">" +
                          Level(0, 10, "chineseCounting", "%1") + "</w:abstractNum>" +
                          "<w:abstractNum w:abstractNumId=\"4\">" + Level(0, 3, "decimalEnclosedCircle", "%1") +
                          "</w:abstractNum>" + "<w:abstractNum w:abstractNumId=\"5\">" +
                          Level(0, 1, "chineseCountingThousand", "第%1章") +
                          Level(1, 1, "decimal", "%1.%2", true) + "</w:abstractNum>" +
                          "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>"
                          "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"1\"/></w:num>"
                          "<w:num w:numId=\"3\"><w:abstractNumId w:val=\"1\"/><w:lvlOverride w:ilvl=\"0\">"
                          "<w:startOverride w:val=\"7\"/></w:lvlOverride></w:num>"
                          "<w:num w:numId=\"4\"><w:abstractNumId w:val=\"2\"/></w:num>"
                          "<w:num w:numId=\"5\"><w:abstractNumId w:val=\"3\"/></w:num>"
                          "<w:num w:numId=\"6\"><w:abstractNumId w:val=\"4\"/></w:num>"
                          "<w:num w:numId=\"7\"><w:abstractNumId w:val=\"5\"/></w:num>"
                          "</w:numbering>";
  std::string pic =
      "<w:p><w:r><w:drawing><wp:inline><wp:extent cx=\"952500\" cy=\"476250\"/><a:graphic><a:graphicData>"
      "<pic:pic><pic:blipFill><a:blip r:embed=\"rIdImg\"/></pic:blipFill></pic:pic></a:graphicData></a:graphic>"
      "</wp:inline></w:drawing></w:r><w:r><w:t>图片段落</w:t></w:r></w:p>";
  std::string table =
      "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>甲</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>乙</w:t></w:r></w:p>"
      "<w:p><w:r><w:t>丙</w:t></w:r></w:p></w:tc></w:tr><w:tr><w:tc><w:p/></w:tc><w:tc><w:p><w:r><w:t>丁</w:t>"
      "</w:r></w:p></w:tc></w:tr></w:tbl>";
  std::string body = Para("绪论", "1") + Para("研究背景", "2") + Para("研究现状", "2") + Para("国内研究", "3", -1, 0) +
                     Para("正文 A&amp;B &lt;x&gt; ㄅ😀") + Para("相关技术", "1") + Para("技术概述", "2") +
                     Para("甲项", "", 2, 0) + Para("甲项子项", "", 2, 1) + Para("甲项子项二", "", 2, 1) +
                     Para("乙项", "", 2, 0) + Para("重起一项", "", 3, 0) + Para("中文计数", "", 4, 0) +
                     Para("中文计数二", "", 4, 0) + Para("一〇", "", 5, 0) + Para("圈码", "", 6, 0) +
                     Para("分节前", "", -1, 0, "<w:sectPr/>") + table + pic +
                     Para("章甲", "", 7, 0) + Para("节甲", "", 7, 1) + Para("章乙", "", 7, 0) + Para("节乙", "", 7, 1);
  // Heading 3 takes level 2 of the list through its style's numbering.
  body.replace(body.find("<w:pStyle w:val=\"3\"/>"), std::strlen("<w:pStyle w:val=\"3\"/>"),
               "<w:pStyle w:val=\"3\"/><w:numPr><w:ilvl w:val=\"2\"/><w:numId w:val=\"1\"/></w:numPr>");
  std::string doc = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document ") + kNs + "><w:body>" + body +
                    "<w:sectPr/></w:body></w:document>";
  return {
      {"[Content_Types].xml",
       "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
       "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>"},
      {"word/document.xml", doc},
      {"word/styles.xml", styles},
      {"word/numbering.xml", numbering},
      {"word/_rels/document.xml.rels",
       "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rIdImg\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
       "Target=\"media/image1.png\"/></Relationships>"},
      {"word/media/image1.png", "\x89PNG fake"},
  };
}

std::string Render(const std::string& dir, const std::string& name,
                   const std::vector<std::pair<std::string, std::string>>& entries, std::string* gbk = nullptr) {
  std::string path = dir + "/" + name + ".docx";
  EXPECT_TRUE(MakeZip(path, entries));
  RunOutcome r = RunProgram({Brimvex(), "hx", path});
  EXPECT_EQ(r.code, 0) << r.err;
  std::string raw = ReadFile(dir + "/" + name + ".htm");
  if (gbk) *gbk = raw;
  return GbkToUtf8(raw);
}

TEST(ConvRender, NumberedThesisRendersNumbersAsText) {
  std::string dir = MakeTempDir("render");
  std::string raw;
  std::string html = Render(dir, "thesis", NumberedPackage(), &raw);
  ASSERT_FALSE(html.empty()) << "the rendering is not GBK";
  struct Case {
    const char* shown;
  } cases[] = {
      {"第1章 绪论"}, {"1.1 研究背景"}, {"1.2 研究现状"}, {"1.2.1 国内研究"}, {"第2章 相关技术"}, {"2.1 技术概述"},
      {"I. 甲项"}, {"(a) 甲项子项"}, {"(b) 甲项子项二"}, {"II. 乙项"},
      {"VII. 重起一项"},  // an instance with its own start value restarts the list
      {"十一、中文计数"}, {"十二、中文计数二"}, {"一〇 一〇"}, {"③ 圈码"},
      {"第一章 章甲"}, {"1.1 节甲"}, {"第二章 章乙"}, {"2.1 节乙"},  // legal numbering under Chinese chapters
  };
  std::vector<std::string> elems = BodyElements(html);
  for (const auto& c : cases) {
    std::string want = NoBlanks(c.shown);
    bool found = false;
    for (auto& e : elems) found = found || NoBlanks(e) == want;
    EXPECT_TRUE(found) << "no element shows " << c.shown;
  }
  // Word's web page shape.
  EXPECT_NE(html.find("charset=gb2312"), std::string::npos);
  EXPECT_NE(html.find("<div class=WordSection1>"), std::string::npos);
  EXPECT_NE(html.find("<div class=WordSection2>"), std::string::npos);
  EXPECT_LT(html.find("span."), html.find("</style>"));
  EXPECT_LT(html.find("<h1"), html.find("<h2"));
  EXPECT_NE(html.find("<h3"), std::string::npos);
  size_t h1 = html.find("<h1");
  std::string first = html.substr(h1, html.find("</span>", h1) - h1);
  EXPECT_NE(first.find("font-family:黑体"), std::string::npos) << first;
  EXPECT_NE(first.find("font-size:16.0pt"), std::string::npos) << first;
  // Text that GBK lacks stays readable as a character reference; markup is escaped.
  EXPECT_NE(html.find("A&amp;B &lt;x&gt;"), std::string::npos);
  EXPECT_NE(raw.find("&#128512;"), std::string::npos);
  // Table cells hold paragraphs, empty cells too.
  size_t t = html.find("<table"), te = html.find("</table>");
  ASSERT_NE(t, std::string::npos);
  std::string tab = html.substr(t, te - t);
  size_t tds = 0, ps = 0;
  for (size_t k = tab.find("<td "); k != std::string::npos; k = tab.find("<td ", k + 1)) ++tds;
  for (size_t k = tab.find("<p "); k != std::string::npos; k = tab.find("<p ", k + 1)) ++ps;
  EXPECT_EQ(tds, 4u);
  EXPECT_EQ(ps, 5u);
  // The picture sits in its paragraph's element and points at the extracted file.
  size_t img = html.find("<img");
  ASSERT_NE(img, std::string::npos);
  size_t pOpen = html.rfind("<p ", img), pClose = html.find("</p>", img);
  EXPECT_NE(html.substr(pOpen, pClose - pOpen).find("图片段落"), std::string::npos);
  std::string src = AttrIn(html.substr(img, 200), " src");
  EXPECT_EQ(src, "thesis.files/image1.png");
  EXPECT_EQ(ReadFile(dir + "/" + src), "\x89PNG fake");
  // Every body paragraph of the package has its element.
  std::string doc, styles;
  for (auto& e : NumberedPackage()) {
    if (e.first == "word/document.xml") doc = e.second;
    if (e.first == "word/styles.xml") styles = e.second;
  }
  MapResult m = MapParagraphs(BodyParagraphs(doc, styles), BodyElements(html, true), true);
  EXPECT_EQ(m.mapped, m.paragraphs);
  EXPECT_EQ(m.numberShown, m.numberedHeadings);
  EXPECT_EQ(m.numberedHeadings, 6u);
}

TEST(ConvRender, BadPackagesFailCleanly) {
  std::string dir = MakeTempDir("renderbad");
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> entries;
    const char* raw;
  } cases[] = {
      {"noxml", {{"word/other.xml", "<x/>"}}, nullptr},
      {"broken", {{"word/document.xml", "<w:document><w:body><w:p>"}}, nullptr},
      {"escape", {{"../evil.xml", "x"}, {"word/document.xml", "<w:document/>"}}, nullptr},
      {"absolute", {{"/tmp/evil.xml", "x"}}, nullptr},
      {"garbage", {}, "this is not a package"},
      {"empty", {}, ""},
  };
  for (const auto& c : cases) {
    std::string path = dir + "/" + c.name + ".docx";
    if (c.raw) ASSERT_TRUE(WriteFile(path, c.raw));
    else ASSERT_TRUE(MakeZip(path, c.entries));
    std::string before = ReadFile(path);
    RunOutcome r = RunProgram({Brimvex(), "hx", path});
    EXPECT_NE(r.code, 0) << c.name;
    EXPECT_NE(r.err.find("Brimvex: "), std::string::npos) << c.name << ": " << r.err;
    EXPECT_FALSE(FileExists(dir + "/" + c.name + ".htm")) << c.name;
    EXPECT_EQ(ReadFile(path), before) << c.name;
  }
  EXPECT_FALSE(FileExists("/tmp/evil.xml"));
  EXPECT_FALSE(FileExists(dir + "/../evil.xml"));
  // Wrong command lines.
  EXPECT_EQ(RunProgram({Brimvex()}).code, 2);
  EXPECT_EQ(RunProgram({Brimvex(), "x", dir + "/a.docx"}).code, 2);
  EXPECT_NE(RunProgram({Brimvex(), "hx", dir + "/missing.docx"}).code, 0);
}

// Tables nested 100,000 deep overflowed the stack, a list starting at INT_MAX overflowed its
// counter; a missing and a damaged document part are told apart; a user's own NAME.htm stays.
TEST(ConvRender, HostilePackagesAreBoundedAndNamed) {
  std::string dir = MakeTempDir("renderhostile");
  auto document = [](const std::string& body) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document ") + kNs + "><w:body>" + body +
           "</w:body></w:document>";
  };
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<w:tbl><w:tr><w:tc>";
  for (int i = 0; i < 100000; ++i) deep += "</w:tc></w:tr></w:tbl>";
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> entries;
    const char* message;
  } cases[] = {
      {"nopart", {{"word/other.xml", "<x/>"}}, "has no word/document.xml"},
      {"damaged", {{"word/document.xml", "<w:document><w:body><w:p>"}}, "is not well-formed XML"},
      {"deeptables", {{"word/document.xml", document(deep + Para("after"))}}, "deeper than 200 levels"},
  };
  for (const auto& c : cases) {
    std::string path = dir + "/" + c.name + ".docx";
    ASSERT_TRUE(MakeZip(path, c.entries));
    RunOutcome r = RunProgram({Brimvex(), "hx", path}, 120);
    EXPECT_EQ(r.code, 1) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
  }

  const std::string numbering = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:numbering ") + kNs +
                                "><w:abstractNum w:abstractNumId=\"0\">" +
                                Level(0, 2147483647, "decimal", "%1.") + Level(1, 2147483647, "lowerLetter", "%2)") +
                                "</w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>"
                                "</w:numbering>";
  const std::string body = Para("one", "", 1) + Para("two", "", 1) + Para("three", "", 1) + Para("sub", "", 1, 1);
  const std::string path = dir + "/big.docx";
  ASSERT_TRUE(MakeZip(path, {{"word/document.xml", document(body)}, {"word/numbering.xml", numbering}}));
  ASSERT_TRUE(WriteFile(dir + "/big.htm", "the user's own page"));
  RunOutcome r = RunProgram({Brimvex(), "hx", path}, 120);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadFile(dir + "/big.htm"), "the user's own page");
  const std::string html = HtmlText(GbkToUtf8(ReadFile(dir + "/big_out.htm")), true);
  EXPECT_NE(html.find("2147483647."), std::string::npos) << html;
  EXPECT_NE(r.err.find("big_out.htm"), std::string::npos) << r.err;
  // Its own rendering is replaced in place the next time.
  EXPECT_EQ(RunProgram({Brimvex(), "hx", path}, 120).code, 0);
  EXPECT_FALSE(FileExists(dir + "/big_out_out.htm"));
}

TEST(ConvRender, PackageCapsAreSettings) {
  std::string dir = MakeTempDir("rendercap");
  std::string path = dir + "/big.docx";
  ASSERT_TRUE(MakeZip(path, NumberedPackage()));
  struct Case {
    const char* env;
    const char* message;
  } cases[] = {
      {"LUMARIK_UNZIP_MAX_ENTRIES=3", "too many entries"},
      {"LUMARIK_UNZIP_MAX_BYTES=2000", "more than the size cap"},
  };
  for (const auto& c : cases) {
    RunOutcome r = RunProgram({Brimvex(), "hx", path}, 60, {c.env});
    EXPECT_NE(r.code, 0) << c.env;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(FileExists(dir + "/big.htm"));
  }
  EXPECT_EQ(RunProgram({Brimvex(), "hx", path}, 60, {"LUMARIK_UNZIP_MAX_ENTRIES=6"}).code, 0);
}

// Every shared Word package: one element per body paragraph, numbered headings
// with their numbers. The share per document is printed for the record.
TEST(ConvRender, SharedPackagesMapEveryBodyParagraph) {
  LUMARIK_SKIP_WITHOUT_SHARED();
  std::string src = SharedTestData();
  std::string dir = MakeTempDir("rendershared");
  DIR* d = opendir(src.c_str());
  ASSERT_NE(d, nullptr);
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n.size() > 5 && n.compare(n.size() - 5, 5, ".docx") == 0) names.push_back(n);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  ASSERT_FALSE(names.empty());
  for (auto& n : names) {
    std::string path = dir + "/" + n;
    ASSERT_TRUE(CopyTo(src + "/" + n, path));
    std::string before = ReadFile(path);
    RunOutcome r = RunProgram({Brimvex(), "hx", path});
    ASSERT_EQ(r.code, 0) << n << ": " << r.err;
    EXPECT_EQ(ReadFile(path), before) << n << " was changed";
    std::string stem = n.substr(0, n.size() - 5);
    std::string html = GbkToUtf8(ReadFile(dir + "/" + stem + ".htm"));
    ASSERT_FALSE(html.empty()) << n;
    auto paras = BodyParagraphs(ZipEntry(path, "word/document.xml"), ZipEntry(path, "word/styles.xml"));
    // As the importer compares (entities as written), and with decoded texts: the
    // second shows whether the rendering has every paragraph.
    MapResult raw = MapParagraphs(paras, BodyElements(html));
    MapResult m = MapParagraphs(paras, BodyElements(html, true), true);
    if (const char* dump = std::getenv("LUMARIK_CONV_DUMP")) {
      std::string pd, ed;
      for (auto& p : paras) pd += p.text + "\n";
      for (auto& e : BodyElements(html)) ed += e + "\n";
      WriteFile(std::string(dump) + "/" + stem + ".paras.txt", pd);
      WriteFile(std::string(dump) + "/" + stem + ".elems.txt", ed);
    }
    double share = m.paragraphs ? 100.0 * (double)m.mapped / (double)m.paragraphs : 100.0;
    double rawShare = raw.paragraphs ? 100.0 * (double)raw.mapped / (double)raw.paragraphs : 100.0;
    std::printf("[share] %-32s paragraphs %4zu mapped %4zu (%5.1f%%, as compared now %5.1f%%); numbered headings %3zu "
                "with number %3zu; %.2f s\n",
                n.c_str(), m.paragraphs, m.mapped, share, rawShare, m.numberedHeadings, m.numberShown, r.seconds);
    for (auto& miss : m.missing) std::printf("         unmapped: %.80s\n", miss.c_str());
    if (std::getenv("LUMARIK_CONV_DUMP"))
      for (auto& miss : raw.missing) std::printf("         unmapped as compared now: %.80s\n", miss.c_str());
    EXPECT_EQ(m.mapped, m.paragraphs) << n;
    EXPECT_EQ(m.numberShown, m.numberedHeadings) << n;
  }
}

}  // namespace
