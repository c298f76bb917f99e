// pdf2docx: PDFs with a text layer, PostScript and page images (OCR) to a Word
// package with one paragraph per text block and the blocks' font sizes.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>

#include "conv_test_util.h"

using namespace lumarik_test;
using namespace convtest;

namespace {

struct Block {
  std::string text;
  int halfPoints = 0;
};

std::vector<Block> Blocks(const std::string& docx) {
  std::vector<Block> out;
  std::string doc = ZipEntry(docx, "word/document.xml");
  for (size_t p = doc.find("<w:p>"); p != std::string::npos; p = doc.find("<w:p>", p + 1)) {
    size_t e = doc.find("</w:p>", p);
    std::string para = doc.substr(p, e - p);
    Block b;
    b.text = Unescape(ParaText(para));
    size_t sz = para.find("<w:sz ");
    if (sz != std::string::npos) b.halfPoints = std::atoi(AttrIn(para.substr(sz, 30), "w:val").c_str());
    out.push_back(b);
  }
  return out;
}

const Block* Find(const std::vector<Block>& blocks, const std::string& text) {
  for (auto& b : blocks)
    if (NoBlanks(b.text) == NoBlanks(text)) return &b;
  return nullptr;
}

TEST(ConvPdf, TextLayerGivesBlocksWithTheirSizes) {
  LUMARIK_SKIP_WITHOUT_SHARED();
  if (!Installed("/usr/bin/pdftotext")) GTEST_SKIP() << "poppler-utils is not installed";
  std::string dir = MakeTempDir("pdf");
  ASSERT_TRUE(CopyTo(SharedTestData() + "/hust_ssm_thesis.pdf", dir + "/thesis.PDF"));
  RunOutcome r = RunProgram({Pdf2Docx(), "1", dir + "/thesis.PDF", dir});
  ASSERT_EQ(r.code, 0) << r.err;
  std::printf("[seconds] PDF road (pdf2docx) hust_ssm_thesis.pdf: %.2f s\n", r.seconds);
  std::string docx = dir + "/thesis.docx";
  std::vector<Block> blocks = Blocks(docx);
  ASSERT_GT(blocks.size(), 300u);
  const Block* chapter = Find(blocks, "第 1 章绪论");
  const Block* section = Find(blocks, "1.1 项目背景");
  ASSERT_NE(chapter, nullptr);
  ASSERT_NE(section, nullptr);
  // Body text is small four (12 pt); headings are larger.
  size_t body = 0;
  for (auto& b : blocks) body += b.halfPoints == 24;
  EXPECT_GT(body * 2, blocks.size());
  EXPECT_GT(chapter->halfPoints, section->halfPoints);
  EXPECT_GT(section->halfPoints, 24);
  // Lines of one paragraph are one block; the contents lines stay apart.
  bool joined = false;
  for (auto& b : blocks) joined = joined || b.text.find("大数据更是对信息管理提出了更高的要求") != std::string::npos;
  EXPECT_TRUE(joined);
  EXPECT_NE(Find(blocks, "1.2 研究意义和研究目的 .................................................................................................... 9"), nullptr);
  EXPECT_NE(ZipEntry(docx, "docProps/custom.xml").find("<vt:lpwstr>thesis.PDF</vt:lpwstr>"), std::string::npos);
  // The conversion may replace its own earlier output.
  EXPECT_EQ(RunProgram({Pdf2Docx(), "1", dir + "/thesis.PDF", dir}).code, 0);
}

// The PDF of a thesis keeps its outline: chapters, sections and sub-sections get the heading
// styles their numbering calls for (at least 80% of the numbered headings of the same thesis's
// .docx), a chapter label split from its title is one heading, contents lines carry a page
// reference and no heading style, running text is no heading, and the pictures are kept.
TEST(ConvPdf, HeadingsGetHeadingStyles) {
  LUMARIK_SKIP_WITHOUT_SHARED();
  if (!Installed("/usr/bin/pdftotext")) GTEST_SKIP() << "poppler-utils is not installed";
  std::string dir = MakeTempDir("pdfhead");
  RunOutcome r = RunProgram({Pdf2Docx(), "1", SharedTestData() + "/hust_ssm_thesis.pdf", dir});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string doc = ZipEntry(dir + "/hust_ssm_thesis.docx", "word/document.xml");
  ASSERT_NE(ZipEntry(dir + "/hust_ssm_thesis.docx", "word/styles.xml").find("w:val=\"heading 2\""), std::string::npos);
  std::map<std::string, int> level;  // text without blanks -> heading level (0 none)
  size_t numbered = 0, contentsWithRef = 0, contentsStyled = 0;
  for (size_t p = doc.find("<w:p>"); p != std::string::npos; p = doc.find("<w:p>", p + 1)) {
    const std::string para = doc.substr(p, doc.find("</w:p>", p) - p);
    const std::string t = NoBlanks(Unescape(ParaText(para)));
    const size_t st = para.find("<w:pStyle w:val=\"Heading");
    const int lv = st == std::string::npos ? 0 : para[st + 24] - '0';
    if (t.find("....") != std::string::npos) {
      contentsWithRef += para.find("PAGEREF") != std::string::npos;
      contentsStyled += lv > 0;
      continue;
    }
    level[t] = lv;
    if (lv > 0 && (t.compare(0, 3, "第") == 0 || std::isdigit((unsigned char)t[0]))) ++numbered;
  }
  EXPECT_EQ(level["第1章绪论"], 1);
  EXPECT_EQ(level["1.1项目背景"], 2);
  EXPECT_EQ(level["1.4.1Spring技术"], 3);
  EXPECT_EQ(level["参考文献"], 1);
  EXPECT_GT(contentsWithRef, 50u);
  EXPECT_EQ(contentsStyled, 0u);
  for (const auto& kv : level)
    if (kv.first.size() > 120) EXPECT_EQ(kv.second, 0) << kv.first;  // running text
  // The numbered headings of the .docx, as its expectation file lists them after the cover.
  std::ifstream in(std::string(LUMARIK_SOURCE_DIR) + "/tests/docx/expect/hust_ssm_thesis.txt");
  ASSERT_TRUE(in.good());
  size_t inDocx = 0;
  for (std::string line; std::getline(in, line);)
    if (line.size() > 3 && line[0] == 'H' && (line.compare(3, 3, "第") == 0 || std::isdigit((unsigned char)line[3])))
      ++inDocx;
  ASSERT_GT(inDocx, 40u);
  EXPECT_GE(numbered * 10, inDocx * 8) << numbered << " of " << inDocx;
  // The pictures of the pages stand between the text blocks, with their media parts.
  size_t pictures = 0;
  for (size_t k = doc.find("<w:drawing>"); k != std::string::npos; k = doc.find("<w:drawing>", k + 1)) ++pictures;
  EXPECT_GE(pictures, 20u);
  EXPECT_FALSE(ZipEntry(dir + "/hust_ssm_thesis.docx", "word/media/pic1.png").empty());
}

// A thesis typeset by LaTeX: running heads and page numbers in the margins are
// dropped; a contents line keeps its page number.
TEST(ConvPdf, MarginsAndContentsLines) {
  LUMARIK_SKIP_WITHOUT_SHARED();
  if (!Installed("/usr/bin/pdftotext")) GTEST_SKIP() << "poppler-utils is not installed";
  std::string dir = MakeTempDir("pdfmargin");
  RunOutcome r = RunProgram({Pdf2Docx(), "1", SharedTestData() + "/ucas_guide.pdf", dir});
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<Block> blocks = Blocks(dir + "/ucas_guide.docx");
  size_t heads = 0, romans = 0, contents = 0;
  for (auto& b : blocks) {
    std::string t = NoBlanks(b.text);
    heads += t.find("中国科学院大学学位论文LATEX模板") == 0;
    romans += t == "I" || t == "II" || t == "III" || t == "IV" || t == "V";
    contents += t.find("第1章引言⋅⋅") == 0 && t.size() > 4 && t.compare(t.size() - 4, 4, "⋅1") == 0;
  }
  EXPECT_LE(heads, 1u);  // the cover's title, not the head of every page
  EXPECT_EQ(romans, 0u);
  EXPECT_EQ(contents, 1u);
  EXPECT_NE(Find(blocks, "第 1 章 引言"), nullptr);
}

TEST(ConvPdf, PostScriptAndPageImages) {
  LUMARIK_SKIP_WITHOUT_SHARED();
  if (!Installed("/usr/bin/pdftops") || !Installed("/usr/bin/gs") || !Installed("/usr/bin/pdftoppm"))
    GTEST_SKIP() << "poppler-utils or ghostscript is not installed";
  std::string dir = MakeTempDir("ps");
  std::string pdf = SharedTestData() + "/hust_ssm_thesis.pdf";
  ASSERT_EQ(RunProgram({"/usr/bin/pdftops", "-f", "9", "-l", "9", pdf, dir + "/page.ps"}).code, 0);
  RunOutcome r = RunProgram({Pdf2Docx(), "1", dir + "/page.ps", dir});
  if (!Installed("/usr/bin/tesseract")) {
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.err.find("OCR is not installed"), std::string::npos) << r.err;
    return;
  }
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<Block> blocks = Blocks(dir + "/page.docx");
  ASSERT_FALSE(blocks.empty());
  std::string all;
  for (auto& b : blocks) all += NoBlanks(b.text);
  // The fonts of a PostScript file carry no Unicode map here, so its pages are read by OCR when installed.
  EXPECT_NE(all.find("随着人们对精神生活要求越来越高"), std::string::npos) << all.substr(0, 300);

  ASSERT_EQ(RunProgram({"/usr/bin/pdftoppm", "-f", "9", "-l", "9", "-r", "200", "-png", "-singlefile", pdf,
                        dir + "/scan"}).code, 0);
  RunOutcome o = RunProgram({Pdf2Docx(), "1", dir + "/scan.png", dir});
  if (!Installed("/usr/bin/tesseract")) {
    EXPECT_NE(o.code, 0);
    EXPECT_NE(o.err.find("OCR is not installed"), std::string::npos) << o.err;
    EXPECT_FALSE(FileExists(dir + "/scan.docx"));
    return;
  }
  ASSERT_EQ(o.code, 0) << o.err;
  std::printf("[seconds] page-image road (pdf2docx, tesseract) one page: %.2f s\n", o.seconds);
  std::string ocr;
  for (auto& b : Blocks(dir + "/scan.docx")) ocr += NoBlanks(b.text);
  EXPECT_NE(ocr.find("项目背景"), std::string::npos) << ocr.substr(0, 300);
}

TEST(ConvPdf, BadInputFailsCleanly) {
  std::string dir = MakeTempDir("pdfbad");
  ASSERT_TRUE(WriteFile(dir + "/fake.pdf", "not a pdf at all"));
  ASSERT_TRUE(WriteFile(dir + "/fake.png", "not a picture"));
  ASSERT_TRUE(WriteFile(dir + "/fake.docx", "a user's own file"));
  ASSERT_TRUE(WriteFile(dir + "/other.pdf", "%PDF-1.4 truncated"));
  struct Case {
    std::vector<std::string> args;
    int code;  // 0: any failure
  } cases[] = {
      {{"1", dir + "/other.pdf", dir}, 0},
      {{"1", dir + "/fake.png", dir}, 0},
      {{"1", dir + "/fake.pdf", dir}, 0},  // its .docx is a user's own file
      {{"1", dir + "/missing.pdf", dir}, 0},
      {{"1", dir + "/other.pdf", dir + "/no-such-folder"}, 0},
      {{"2", dir + "/other.pdf", dir}, 2},
      {{"1", dir + "/other.pdf"}, 2},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {Pdf2Docx()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    RunOutcome r = RunProgram(argv);
    if (c.code) EXPECT_EQ(r.code, c.code) << c.args[1];
    else EXPECT_NE(r.code, 0) << c.args[1];
    EXPECT_NE(r.err.find("pdf2docx: "), std::string::npos) << r.err;
  }
  EXPECT_EQ(ReadFile(dir + "/fake.docx"), "a user's own file");
  EXPECT_FALSE(FileExists(dir + "/other.docx"));
}

}  // namespace
