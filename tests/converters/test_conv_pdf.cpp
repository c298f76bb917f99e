// pdf2docx: PDFs with a text layer, PostScript and page images (OCR) to a Word
// package with one paragraph per text block and the blocks' font sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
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

// ---- a small PDF writer for layouts made to measure --------------------------

struct PdfLine {
  int page;              // from 1
  double x, top, size;   // points, top measured from the top of an A4 page
  std::string text;      // UTF-8, BMP only
};
struct PdfPicture {
  int page;
  double x, top, width, height;
};
// A straight rule from (x0, top0) to (x1, top1): a stroked line, or a thin filled rectangle as
// Word draws cell borders.
struct PdfRule {
  int page;
  double x0, top0, x1, top1;
  bool filled;
};

// One CID font with a Unicode map and no font program: full-width CJK glyphs, half-width ASCII,
// boxes as tall as the size. Pictures are plain grey images.
std::string MiniPdf(const std::vector<PdfLine>& lines, const std::vector<PdfPicture>& pictures,
                    const std::vector<PdfRule>& rules = {}) {
  const double pageH = 842;
  std::map<uint32_t, int> cid;
  auto codePoints = [](const std::string& s) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
      unsigned char c = (unsigned char)s[i];
      int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : 3;
      uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : (c & 0x0F);
      for (int k = 1; k < n; ++k) cp = (cp << 6) | ((unsigned char)s[i + k] & 0x3F);
      out.push_back(cp);
      i += n;
    }
    return out;
  };
  int pages = 0;
  for (auto& l : lines) {
    pages = std::max(pages, l.page);
    for (uint32_t cp : codePoints(l.text)) cid.emplace(cp, (int)cid.size() + 1);
  }
  for (auto& p : pictures) pages = std::max(pages, p.page);
  for (auto& r : rules) pages = std::max(pages, r.page);
  std::vector<std::string> contents((size_t)pages);
  char buf[160];
  for (auto& l : lines) {
    std::snprintf(buf, sizeof buf, "BT /F1 %.1f Tf 1 0 0 1 %.2f %.2f Tm <", l.size, l.x, pageH - l.top - 0.88 * l.size);
    std::string& c = contents[(size_t)l.page - 1];
    c += buf;
    for (uint32_t cp : codePoints(l.text)) {
      std::snprintf(buf, sizeof buf, "%04X", cid[cp]);
      c += buf;
    }
    c += "> Tj ET\n";
  }
  for (auto& p : pictures) {
    std::snprintf(buf, sizeof buf, "q %.2f 0 0 %.2f %.2f %.2f cm /Im1 Do Q\n", p.width, p.height, p.x,
                  pageH - p.top - p.height);
    contents[(size_t)p.page - 1] += buf;
  }
  for (auto& r : rules) {
    if (r.filled)
      std::snprintf(buf, sizeof buf, "0 g %.2f %.2f %.2f %.2f re f\n", std::min(r.x0, r.x1) - 0.25,
                    pageH - std::max(r.top0, r.top1) - 0.25, std::fabs(r.x1 - r.x0) + 0.5, std::fabs(r.top1 - r.top0) + 0.5);
    else
      std::snprintf(buf, sizeof buf, "0 G 0.6 w %.2f %.2f m %.2f %.2f l S\n", r.x0, pageH - r.top0, r.x1, pageH - r.top1);
    contents[(size_t)r.page - 1] += buf;
  }
  std::string widths, map;
  std::vector<std::string> entries;
  for (auto& kv : cid) {
    if (kv.first < 0x80) widths += std::to_string(kv.second) + " [500] ";
    std::snprintf(buf, sizeof buf, "<%04X> <%04X>\n", kv.second, kv.first);
    entries.push_back(buf);
  }
  for (size_t i = 0; i < entries.size(); i += 100) {  // at most 100 to a section
    const size_t n = std::min<size_t>(100, entries.size() - i);
    map += std::to_string(n) + " beginbfchar\n";
    for (size_t k = i; k < i + n; ++k) map += entries[k];
    map += "endbfchar\n";
  }
  const std::string cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << /Registry "
                           "(Adobe) /Ordering (UCS) /Supplement 0 >> def /CMapName /Adobe-Identity-UCS def /CMapType 2 "
                           "def 1 begincodespacerange <0000> <FFFF> endcodespacerange\n" + map +
                           "endcmap CMapName currentdict /CMap defineresource pop end end";
  const std::string pixels(32 * 16, '\x90');
  std::vector<std::string> objs = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "",  // the page tree, below
      "<< /Type /Font /Subtype /Type0 /BaseFont /MiniSong /Encoding /Identity-H /DescendantFonts [4 0 R] "
      "/ToUnicode 6 0 R >>",
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /MiniSong /CIDSystemInfo << /Registry (Adobe) /Ordering "
      "(Identity) /Supplement 0 >> /FontDescriptor 5 0 R /DW 1000 /W [" + widths + "] /CIDToGIDMap /Identity >>",
      "<< /Type /FontDescriptor /FontName /MiniSong /Flags 4 /FontBBox [0 -120 1000 880] /ItalicAngle 0 "
      "/Ascent 880 /Descent -120 /CapHeight 700 /StemV 80 >>",
      "<< /Length " + std::to_string(cmap.size()) + " >>\nstream\n" + cmap + "\nendstream",
      "<< /Type /XObject /Subtype /Image /Width 32 /Height 16 /ColorSpace /DeviceGray /BitsPerComponent 8 "
      "/Length " + std::to_string(pixels.size()) + " >>\nstream\n" + pixels + "\nendstream"};
  std::string kids;
  for (int n = 0; n < pages; ++n) {
    const int pageObj = (int)objs.size() + 1;
    kids += std::to_string(pageObj) + " 0 R ";
    objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> "
                   "/XObject << /Im1 7 0 R >> >> /Contents " + std::to_string(pageObj + 1) + " 0 R >>");
    const std::string& c = contents[(size_t)n];
    objs.push_back("<< /Length " + std::to_string(c.size()) + " >>\nstream\n" + c + "\nendstream");
  }
  objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objs.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objs.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t o : offsets) {
    std::snprintf(buf, sizeof buf, "%010zu 00000 n \n", o);
    pdf += buf;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objs.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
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
  RunOutcome again = RunProgram({Pdf2Docx(), "1", dir + "/thesis.PDF", dir});
  EXPECT_EQ(again.code, 0) << again.err;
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

// n characters: the head, filler text, the tail.
std::string Filled(const std::string& head, size_t n, const std::string& tail) {
  static const char* const kFiller[] = {"这", "是", "一", "段", "检", "验", "跨", "页", "续", "接", "的", "正", "文"};
  auto count = [](const std::string& s) {
    size_t c = 0;
    for (unsigned char ch : s) c += (ch & 0xC0) != 0x80;
    return c;
  };
  std::string t = head;
  for (size_t k = 0; count(t) + count(tail) < n; ++k) t += kFiller[k % 13];
  return t + tail;
}

// A paragraph that runs over a page break (past the running head and the page number, or past a
// picture and its caption) stays one paragraph when it stops mid-sentence at a full line and goes
// on at the left edge; a sentence end, a heading, an indented first line or a list item on the
// next page starts a new one.
TEST(ConvPdf, ParagraphsRunOverPageBreaks) {
  if (!Installed("/usr/bin/pdftotext")) GTEST_SKIP() << "poppler-utils is not installed";
  std::vector<PdfLine> lines;
  // Lines of 12 pt from 90 pt (114 pt indented) to the right edge at 498 pt, 20 pt apart.
  auto line = [&](int page, int row, bool indent, const std::string& text) {
    lines.push_back({page, indent ? 114.0 : 90.0, 90.0 + 20 * row, 12, text});
  };
  auto paragraph = [&](int page, int from, int to, const std::string& head, const std::string& tail) {
    for (int row = from; row <= to; ++row)
      line(page, row, row == from, Filled(row == from ? head : "", row == from ? 32 : 34, row == to ? tail : ""));
  };
  for (int page = 1; page <= 7; ++page) {
    lines.push_back({page, 250, 40, 10.5, "测试论文页眉"});
    lines.push_back({page, 295, 800, 10.5, std::to_string(page)});
  }
  paragraph(1, 0, 7, "", "甲段页末，");
  line(2, 0, false, Filled("甲段续行", 20, "。"));
  paragraph(2, 1, 7, "", "乙段页末。");
  line(3, 0, false, Filled("乙后续行", 20, "。"));
  paragraph(3, 1, 7, "", "丙段页末，");
  line(4, 0, false, "2.1 丙后标题");
  paragraph(4, 1, 7, "", "丁段页末，");
  paragraph(5, 0, 7, "戊段首行", "戊段页末，");
  lines.push_back({6, 265, 200, 10.5, "图1 测试图"});
  line(6, 7, false, Filled("戊段续行", 20, "。"));
  paragraph(6, 8, 11, "", "己段页末，");
  line(7, 0, false, Filled("（1）己后列表项", 20, "。"));
  paragraph(7, 1, 7, "", "全文完。");
  const std::string dir = MakeTempDir("pdfjoin");
  ASSERT_TRUE(WriteFile(dir + "/runs.pdf", MiniPdf(lines, {{6, 200, 90, 200, 100}})));
  RunOutcome r = RunProgram({Pdf2Docx(), "1", dir + "/runs.pdf", dir});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string doc = ZipEntry(dir + "/runs.docx", "word/document.xml");
  std::vector<std::string> paras;  // texts without blanks, "[picture]" for a picture
  for (size_t p = doc.find("<w:p>"); p != std::string::npos; p = doc.find("<w:p>", p + 1)) {
    const std::string para = doc.substr(p, doc.find("</w:p>", p) - p);
    paras.push_back(para.find("<w:drawing>") != std::string::npos ? "[picture]" : NoBlanks(Unescape(ParaText(para))));
  }
  std::string all;
  for (auto& t : paras) all += t + "\n";
  auto holding = [&](const std::string& mark) {
    for (size_t k = 0; k < paras.size(); ++k)
      if (paras[k].find(mark) != std::string::npos) return (int)k;
    return -1;
  };
  struct Case {
    const char* end;    // the last words on a page
    const char* next;   // the first words on the next
    bool joined;
  } cases[] = {
      {"甲段页末，", "甲段续行", true},
      {"乙段页末。", "乙后续行", false},   // a sentence ends the page
      {"丙段页末，", "2.1丙后标题", false}, // a heading in body size
      {"丁段页末，", "戊段首行", false},   // an indented first line
      {"戊段页末，", "戊段续行", true},    // past a picture and its caption
      {"己段页末，", "（1）己后列表项", false},
  };
  for (const auto& c : cases) {
    const int a = holding(c.end), b = holding(c.next);
    ASSERT_GE(a, 0) << c.end << "\n" << all;
    ASSERT_GE(b, 0) << c.next << "\n" << all;
    if (c.joined) {
      EXPECT_EQ(a, b) << c.end << "\n" << all;
      EXPECT_NE(paras[(size_t)a].find(std::string(c.end) + c.next), std::string::npos) << paras[(size_t)a];
    } else {
      EXPECT_EQ(b, a + 1) << c.end << "\n" << all;
      EXPECT_EQ(paras[(size_t)b].find(c.next), 0u) << paras[(size_t)b];
    }
  }
  // The picture and its caption follow the paragraph they interrupted.
  const int joined = holding("戊段续行");
  ASSERT_GE(joined, 0);
  ASSERT_LT((size_t)joined + 2, paras.size());
  EXPECT_EQ(paras[(size_t)joined + 1], "[picture]") << all;
  EXPECT_EQ(paras[(size_t)joined + 2], "图1测试图") << all;
  EXPECT_EQ(all.find("测试论文页眉"), std::string::npos) << all;
  const size_t title = doc.find("丙后标题");
  ASSERT_NE(title, std::string::npos);
  EXPECT_NE(doc.substr(doc.rfind("<w:p>", title), title - doc.rfind("<w:p>", title)).find("Heading2"),
            std::string::npos);
}

// The body in order: a paragraph as "its text", a table as "T:" with its rows ("/") of cells ("|").
std::vector<std::string> BodyItems(const std::string& doc) {
  std::vector<std::string> out;
  for (size_t at = doc.find("<w:body>"); at != std::string::npos;) {
    const size_t p = doc.find("<w:p>", at), t = doc.find("<w:tbl>", at);
    if (p == std::string::npos && t == std::string::npos) break;
    if (t < p) {
      const size_t end = doc.find("</w:tbl>", t);
      std::string rows;
      for (size_t r = doc.find("<w:tr>", t); r < end; r = doc.find("<w:tr>", r + 1)) {
        const size_t rEnd = doc.find("</w:tr>", r);
        std::string cells;
        for (size_t c = doc.find("<w:tc>", r); c < rEnd; c = doc.find("<w:tc>", c + 1))
          cells += (cells.empty() && doc.compare(c - 6, 6, "<w:tr>") == 0 ? "" : "|") +
                   Unescape(ParaText(doc.substr(c, doc.find("</w:tc>", c) - c)));
        rows += (rows.empty() ? "" : "/") + cells;
      }
      out.push_back("T:" + rows);
      at = end;
    } else {
      const size_t end = doc.find("</w:p>", p);
      out.push_back(Unescape(ParaText(doc.substr(p, end - p))));
      at = end;
    }
  }
  return out;
}

// Ruled tables of a PDF become Word tables: a full grid under its caption, a three-line table
// (rules only), a table cut by a page break (one table, the repeated header row dropped), and a
// cell merged down over two rows.
// Rules that draw no table (field underlines, a box around code, a one-row grid, a footnote
// separator, a running head's rule) leave the text as paragraphs.
TEST(ConvPdf, RuledTablesBecomeWordTables) {
  if (!Installed("/usr/bin/pdftotext") || !Installed("/usr/bin/pdftocairo"))
    GTEST_SKIP() << "poppler-utils is not installed";
  std::vector<PdfLine> lines;
  std::vector<PdfRule> rules;
  // A grid of the given row tops and column edges, its cells' texts row by row.
  auto grid = [&](int page, const std::vector<double>& tops, const std::vector<double>& xs, bool filled,
                  const std::vector<std::vector<std::string>>& cells) {
    for (double y : tops) rules.push_back({page, xs.front(), y, xs.back(), y, filled});
    for (double x : xs) rules.push_back({page, x, tops.front(), x, tops.back(), filled});
    for (size_t r = 0; r < cells.size(); ++r)
      for (size_t c = 0; c < cells[r].size(); ++c)
        if (!cells[r][c].empty()) lines.push_back({page, xs[c] + 5, tops[r] + 4, 12, cells[r][c]});
  };
  auto text = [&](int page, double x, double top, const std::string& t, double size = 12) {
    lines.push_back({page, x, top, size, t});
  };
  text(1, 90, 80, "下表列出成绩。");
  text(1, 200, 100, "表1 学生成绩", 10.5);
  grid(1, {120, 140, 160, 180}, {90, 200, 310, 420}, true, {{"姓名", "学号", "成绩"}, {"张三", "1001", "90"}, {"李四", "1002", "85"}});
  text(1, 90, 200, "表后的正文。");

  text(2, 90, 80, "三线表之前的正文。");
  for (double y : {100.0, 122.0, 190.0}) rules.push_back({2, 90, y, 420, y, false});
  const std::vector<std::vector<std::string>> threeLine = {{"项目", "数量", "备注"}, {"苹果", "3", "红色"}, {"香蕉", "5", "黄色"}, {"梨", "2", ""}};
  for (size_t r = 0; r < threeLine.size(); ++r)
    for (size_t c = 0; c < 3; ++c)
      if (!threeLine[r][c].empty()) text(2, 100 + 110.0 * (double)c, r == 0 ? 105 : 127 + 20.0 * (double)(r - 1), threeLine[r][c]);
  text(2, 90, 200, "三线表之后的正文。");

  text(3, 90, 80, "分页的表：");
  grid(3, {700, 720, 740, 760}, {90, 250, 420}, true, {{"字段", "类型"}, {"id", "int"}, {"name", "varchar"}});
  grid(4, {72, 92, 112}, {90, 250, 420}, true, {{"字段", "类型"}, {"age", "int"}});
  text(4, 90, 130, "分页表之后的正文。");

  rules.push_back({5, 90, 55, 420, 55, false});  // under the running head
  text(5, 200, 40, "页眉的文字", 10.5);
  const char* const labels[] = {"作者姓名：", "指导教师：", "培养单位："};
  const char* const values[] = {"王五", "赵六", "某研究所"};
  for (int k = 0; k < 3; ++k) {
    text(5, 90, 100 + 30.0 * k, labels[k]);
    text(5, 200, 100 + 30.0 * k, values[k]);
    rules.push_back({5, 190, 114 + 30.0 * k, 420, 114 + 30.0 * k, false});
  }
  for (auto& r : std::vector<PdfRule>{{5, 90, 220, 420, 220, false}, {5, 420, 220, 420, 270, false},
                                      {5, 420, 270, 90, 270, false}, {5, 90, 270, 90, 220, false}})
    rules.push_back(r);
  text(5, 100, 228, "int main() {");
  text(5, 120, 246, "return 0;");
  grid(5, {400, 420}, {90, 250, 420}, false, {{"甲", "乙"}});
  rules.push_back({5, 90, 700, 200, 700, false});
  text(5, 90, 705, "1 脚注的文字。", 9);

  // A cell merged down: the rule between its rows stops at the next column.
  text(6, 90, 80, "合并单元格的表：");
  for (double y : {100.0, 120.0, 160.0}) rules.push_back({6, 90, y, 420, y, true});
  rules.push_back({6, 200, 140, 420, 140, true});
  for (double x : {90.0, 200.0, 420.0}) rules.push_back({6, x, 100, x, 160, true});
  text(6, 95, 104, "模块");
  text(6, 205, 104, "子模块");
  text(6, 95, 124, "活动");
  text(6, 205, 124, "插入");
  text(6, 205, 144, "删除");
  text(6, 90, 180, "合并表之后的正文。");

  const std::string dir = MakeTempDir("pdftable");
  ASSERT_TRUE(WriteFile(dir + "/tables.pdf", MiniPdf(lines, {}, rules)));
  RunOutcome r = RunProgram({Pdf2Docx(), "1", dir + "/tables.pdf", dir});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<std::string> items = BodyItems(ZipEntry(dir + "/tables.docx", "word/document.xml"));
  std::string all;
  for (auto& t : items) all += t + "\n";
  const std::vector<std::string> expected = {
      "下表列出成绩。", "表1 学生成绩", "T:姓名|学号|成绩/张三|1001|90/李四|1002|85", "表后的正文。",
      "三线表之前的正文。", "T:项目|数量|备注/苹果|3|红色/香蕉|5|黄色/梨|2|", "三线表之后的正文。",
      "分页的表：", "T:字段|类型/id|int/name|varchar/age|int", "分页表之后的正文。"};
  const std::vector<std::string> merged = {"合并单元格的表：", "T:模块|子模块/活动|插入/|删除", "合并表之后的正文。"};
  ASSERT_GE(items.size(), expected.size()) << all;
  for (size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(items[k], expected[k]) << all;
  const auto at = std::find(items.begin(), items.end(), merged[0]);
  ASSERT_LE(at + 3, items.end()) << all;
  EXPECT_EQ(std::vector<std::string>(at, at + 3), merged) << all;
  const std::string doc = ZipEntry(dir + "/tables.docx", "word/document.xml");
  EXPECT_NE(doc.find("<w:vMerge w:val=\"restart\"/>"), std::string::npos);
  EXPECT_NE(doc.find("<w:vMerge/>"), std::string::npos);
  size_t tables = 0;
  for (auto& t : items) tables += t.compare(0, 2, "T:") == 0;
  EXPECT_EQ(tables, 4u) << all;
  for (const char* t : {"\nint main() {", "\n1 脚注的文字。\n", "\n作者姓名： 王五\n", "\n甲"})
    EXPECT_NE(all.find(t), std::string::npos) << t << "\n" << all;
}

// Pieces of one line that pdftotext gives as blocks of their own (a letter-spaced cover field
// and its value, a signature and date line) are one paragraph with a blank between the pieces,
// and a single character is no heading.
// Paragraphs set without first-line indents, one block each: a line that ends a sentence and the
// key-word line or the next reference entry after it are no one paragraph, however full the line.
TEST(ConvPdf, SentenceEndsBeforeKeywordsAndEntries) {
  if (!Installed("/usr/bin/pdftotext")) GTEST_SKIP() << "poppler-utils is not installed";
  std::vector<PdfLine> lines;
  double top = 90;
  auto line = [&](const std::string& text, double gap) {
    lines.push_back({1, 90, top, 12, text});
    top += gap;
  };
  line("摘要", 30);
  line(Filled("本文研究", 34, ""), 16);
  line(Filled("", 20, "的方法。"), 26);
  line("关键词：图像识别；深度学习", 26);
  line(Filled("[1] 张三", 33, "。"), 26);
  line(Filled("[2] 李四", 33, "。"), 26);
  line(Filled("[3] 王五", 33, "。"), 26);
  const std::string dir = MakeTempDir("pdfitems");
  ASSERT_TRUE(WriteFile(dir + "/items.pdf", MiniPdf(lines, {})));
  RunOutcome r = RunProgram({Pdf2Docx(), "1", dir + "/items.pdf", dir});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<std::string> items = BodyItems(ZipEntry(dir + "/items.docx", "word/document.xml"));
  std::string all;
  for (auto& t : items) all += t + "\n";
  auto starting = [&](const std::string& head) {
    size_t n = 0;
    for (auto& t : items) n += NoBlanks(t).find(NoBlanks(head)) == 0;
    return n;
  };
  for (const char* head : {"本文研究", "关键词：", "[1]张三", "[2]李四", "[3]王五"}) EXPECT_EQ(starting(head), 1u) << head << "\n" << all;
  // The abstract's two lines are one paragraph.
  EXPECT_EQ(items.size(), 6u) << all;
}

TEST(ConvPdf, LetterSpacedCoverRowsStayOneLine) {
  if (!Installed("/usr/bin/pdftotext")) GTEST_SKIP() << "poppler-utils is not installed";
  const std::vector<PdfLine> lines = {
      {1, 114, 200, 36, "本科生毕业设计"},
      {1, 173, 420, 16, "院"}, {1, 221, 420, 16, "系"}, {1, 285, 420, 16, "软件学院"},
      {1, 173, 470, 16, "姓"}, {1, 221, 470, 16, "名"}, {1, 285, 470, 16, "刘长江"},
      {1, 289, 600, 12, "作者签名："}, {1, 427, 600, 12, "年"}, {1, 457, 600, 12, "月"}, {1, 493, 600, 12, "日"},
      {1, 90, 640, 12, "图1 左图"}, {1, 300, 640, 12, "图2 右图"},
  };
  const std::string dir = MakeTempDir("pdfcover");
  ASSERT_TRUE(WriteFile(dir + "/cover.pdf", MiniPdf(lines, {})));
  RunOutcome r = RunProgram({Pdf2Docx(), "1", dir + "/cover.pdf", dir});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string doc = ZipEntry(dir + "/cover.docx", "word/document.xml");
  const std::vector<std::string> items = BodyItems(doc);
  std::string all;
  for (auto& t : items) all += t + "\n";
  for (const char* row : {"院 系 软件学院", "姓 名 刘长江", "作者签名： 年 月 日", "图1 左图", "图2 右图"})
    EXPECT_NE(std::find(items.begin(), items.end(), row), items.end()) << row << "\n" << all;
  EXPECT_EQ(doc.find("Heading"), std::string::npos) << all;
}

// A thesis printed from Word: chapters "1. 绪论" and "一、绪论" and sections "第一节" set as headings;
// short one-line paragraphs each with its first-line indent, and a formula number alone at the
// right margin, stay apart from the text after them; two pictures side by side with their labels
// under them are one figure (a table of the pictures and labels) with its caption after it.
TEST(ConvPdf, WordPrintedThesisKeepsItsParts) {
  if (!Installed("/usr/bin/pdftotext")) GTEST_SKIP() << "poppler-utils is not installed";
  if (!Installed("/usr/bin/pdftohtml")) GTEST_SKIP() << "poppler-utils is not installed";
  const std::vector<PdfLine> lines = {
      {1, 258, 90, 16, "1. 绪论"},
      {1, 90, 130, 14, "第一节 研究背景"},
      {1, 114, 165, 12, "图像识别是计算机视觉的基础任务。"},
      {1, 114, 185, 12, "2012年，深度网络取得突破"},
      {1, 90, 215, 12, "卷积层的输出按下式计算："},
      {1, 470, 240, 12, "(2-1)"},
      {1, 90, 265, 12, "其中W为权重。"},
      {1, 114, 290, 12, Filled("本段", 34, "")},
      {1, 90, 310, 12, Filled("", 20, "。")},
      {2, 240, 90, 16, "一、相关技术"},
      {2, 160, 360, 12, "(a) 网络A                                (b) 网络B"},
      {2, 240, 385, 10.5, "图2-3 网络对比"},
      {2, 90, 410, 12, Filled("后文", 20, "。")},
  };
  const std::vector<PdfPicture> pictures = {{2, 90, 200, 200, 150}, {2, 310, 200, 200, 150}};
  const std::string dir = MakeTempDir("pdfword");
  ASSERT_TRUE(WriteFile(dir + "/printed.pdf", MiniPdf(lines, pictures)));
  RunOutcome r = RunProgram({Pdf2Docx(), "1", dir + "/printed.pdf", dir});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string doc = ZipEntry(dir + "/printed.docx", "word/document.xml");
  std::vector<std::string> items = BodyItems(doc);
  std::string all;
  for (auto& t : items) {
    t = NoBlanks(t);
    all += t + "\n";
  }
  auto at = [&](const std::string& t) {
    return (size_t)(std::find(items.begin(), items.end(), NoBlanks(t)) - items.begin());
  };
  for (const char* t : {"图像识别是计算机视觉的基础任务。", "2012年，深度网络取得突破", "(2-1)", "其中W为权重。"})
    EXPECT_LT(at(t), items.size()) << t << "\n" << all;
  const size_t figure = at("T:|/(a)网络A|(b)网络B");
  ASSERT_LT(figure, items.size()) << all;
  EXPECT_EQ(at("图2-3网络对比"), figure + 1) << all;
  // Both pictures are in the figure's table, with their media parts.
  const size_t table = doc.find("<w:tbl>");
  ASSERT_NE(table, std::string::npos);
  const std::string strTable = doc.substr(table, doc.find("</w:tbl>", table) - table);
  EXPECT_NE(strTable.find("rIdPic2"), std::string::npos);
  EXPECT_NE(strTable.find("w:val=\"nil\""), std::string::npos);
  EXPECT_FALSE(ZipEntry(dir + "/printed.docx", "word/media/pic2.png").empty());
  // Heading levels by the paragraphs' styles.
  auto level = [&](const std::string& strText) {
    for (size_t p = doc.find("<w:p>"); p != std::string::npos; p = doc.find("<w:p>", p + 1)) {
      const std::string para = doc.substr(p, doc.find("</w:p>", p) - p);
      if (NoBlanks(Unescape(ParaText(para))) != NoBlanks(strText)) continue;
      const size_t st = para.find("<w:pStyle w:val=\"Heading");
      return st == std::string::npos ? 0 : para[st + 24] - '0';
    }
    return -1;
  };
  EXPECT_EQ(level("1. 绪论"), 1) << all;
  EXPECT_EQ(level("第一节 研究背景"), 2) << all;
  EXPECT_EQ(level("一、相关技术"), 1) << all;
  EXPECT_EQ(level("图像识别是计算机视觉的基础任务。"), 0) << all;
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
