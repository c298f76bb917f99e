#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "Docx/DocxParser.h"
#include "Docx/HtmlViewUtil.h"
#include "foundation/LastError.h"
#include "foundation/TextUtil.h"
#include "test_support.h"

using namespace lumarik_test;

namespace {

const char kHead[] =
    "<html>\r\n<head>\r\n<meta http-equiv=Content-Type content=\"text/html; charset=gb2312\">\r\n"
    "<style>\r\np.MsoNormal {margin:0}\r\nspan.GramE {x:y}\r\n</style>\r\n</head>\r\n<body lang=ZH-CN>\r\n";

struct Quiet {
  Quiet() { SetProgressOutput(false); }
} g_quiet;

struct Doc {
  std::string dir;
  CDocxParser d;
  explicit Doc() {
    dir = MakeTempDir("html");
    d.docxFile = "doc";
    d.docxPath = dir + "/doc_unzip";
  }
  void Para(uint32_t id, const std::string& text, int level = 0, int numPtr = -1) {
    ParaInfo p;
    p.paraId = id;
    p.text = text;
    p.level = level;
    p.numPtr = numPtr;
    d.m_vecParagraph.push_back(p);
  }
  int Map(const std::string& body, const std::string& prefix = "") {
    WriteFile(dir + "/doc.htm", kHead + body + "</body>\r\n</html>\r\n");
    MarkOurOutput(dir + "/doc.htm");  // as the converter marks its rendering
    return d.MapHtmlParagraphs(prefix);
  }
};

std::string P(const std::string& text, const std::string& style = "font-size:10.5pt") {
  return "<p class=MsoNormal><span style='" + style + "'>" + text + "</span></p>\r\n";
}

std::string Anchor(uint32_t id) {
  char sz[64];
  snprintf(sz, sizeof(sz), "   name=\"%08X\" ", id);
  return sz;
}

}  // namespace

TEST(HtmlMap, ParagraphsAnchorsFontsAndNumbers) {
  Doc t;
  t.Para(0x12345678, "High id first");  // anchored, but its mark is not an anchor mark ("0" first)
  t.Para(0x100, "Hello world");
  t.Para(0x200, "Introduction", 2, 3);
  t.Para(0x300, "m<superscript>2</superscript> area");
  // GBK rendering: the font name 宋体 as GBK bytes.
  std::string body = "<div class=WordSection1>\r\n" + P("High id first") + P("Hello  world", "font-size:12.0pt;font-family:\xCB\xCE\xCC\xE5") +
                     "<h2><span style='font-family:\"Times New Roman\"'>1.1 Introduction</span></h2>\r\n" +
                     P("m<sup>2</sup> area") + "</div>\r\n";
  ASSERT_EQ(t.Map(body), 1);
  const std::string& h = t.d.m_sHtml;
  EXPECT_NE(h.find("charset=utf-8"), std::string::npos);
  EXPECT_EQ(h.find("charset=gb2312"), std::string::npos);
  for (uint32_t id : {0x100u, 0x200u, 0x300u}) {
    EXPECT_NE(h.find(Anchor(id)), std::string::npos) << id;
    char sz[48];
    snprintf(sz, sizeof(sz), "<a name=\"%08X\" ></a>", id);
    EXPECT_NE(h.find(sz), std::string::npos) << id;
  }
  EXPECT_NE(h.find("<p    name=\"00000100\" class=MsoNormal><a name=\"00000100\" ></a>"), std::string::npos);
  EXPECT_NE(h.find(Anchor(0x12345678)), std::string::npos);
  EXPECT_EQ(t.d.m_vecParagraph[1].font, "\xE5\xAE\x8B\xE4\xBD\x93");
  EXPECT_EQ(t.d.m_vecParagraph[1].fontSize, 24);
  EXPECT_EQ(t.d.m_vecParagraph[2].text, "1.1 Introduction");
  EXPECT_EQ(t.d.m_vecParagraph[2].font, "Times");
  ASSERT_EQ(t.d.m_vecPage.size(), 1u);
  EXPECT_EQ(t.d.pages_paraID[0], 0x100u);
  EXPECT_NE(t.d.m_sHtmlHead.find("<link href=\"css/commen.css\" rel=\"stylesheet\">"), std::string::npos);
  EXPECT_LT(t.d.m_sHtmlHead.find("span.msoIns"), t.d.m_sHtmlHead.find("span.GramE"));
}

TEST(HtmlMap, FiftyParagraphWindow) {
  // The rendering holds paragraph 0, then one far behind the window, then one inside it.
  for (int far : {49, 50}) {
    Doc t;
    // Texts differ in their first bytes: the match compares at most 10 of them.
    auto text = [](int i) {
      char sz[32];
      snprintf(sz, sizeof(sz), "%04d para text", i);
      return std::string(sz);
    };
    for (int i = 0; i <= 60; ++i) t.Para(0x1000 + i, text(i));
    std::string body = "<div class=WordSection1>" + P(text(0)) + P(text(far + 1)) + "</div>";
    t.Map(body);
    bool bMapped = t.d.m_sHtml.find(Anchor(0x1000 + far + 1)) != std::string::npos;
    EXPECT_EQ(bMapped, far < 50) << far;
  }
}

TEST(HtmlMap, TablesFiguresAndUrlPrefix) {
  Doc t;
  t.Para(0x10, "Before");
  t.Para(0x20, "", LEVEL_TABLE);
  t.Para(0x30, "", LEVEL_FIGURE);
  t.Para(0x40, "After picture");
  TableInfo table;
  table.paraIndex = 1;
  auto cell = [](uint32_t id, const std::string& s) {
    ParaInfo p;
    p.paraId = id;
    p.text = s;
    p.level = LEVEL_TABLE_COL;
    return TableCell{p};
  };
  table.rows.push_back({cell(0x21, "A1"), cell(0x22, "B1")});
  table.rows.push_back({cell(0x23, "A2"), cell(0x24, "B2")});
  t.d.m_vecTable.push_back(table);
  FigureInfo fig;
  fig.paraIndex = 2;
  t.d.m_vecFigure.push_back(fig);
  auto td = [](const std::string& s) { return "<td width=10><p class=MsoNormal><span>" + s + "</span></p></td>"; };
  std::string body = "<div class=WordSection1>" + P("Before") + "<table class=x><tr>" + td("A1") + td("B1") +
                     "</tr>\r\n<tr>" + td("A2") + td("B2") + "</tr></table>\r\n" +
                     "<p class=MsoNormal><img width=10 src=\"media/x.png\"><span>After picture</span></p>\r\n"
                     "<p class=MsoNormal><img\nsrc=\"media/y.png\" x=1 data-src=\"media/z.png\"></p></div>";
  ASSERT_EQ(t.Map(body, "res"), 1);
  const std::string& h = t.d.m_sHtml;
  for (uint32_t id : {0x10u, 0x21u, 0x22u, 0x23u, 0x24u, 0x40u}) EXPECT_NE(h.find(Anchor(id)), std::string::npos) << id;
  EXPECT_NE(h.find(" name=\"Figure0\" "), std::string::npos);
  EXPECT_NE(h.find("<a name=\"Figure0\"></a>"), std::string::npos);
  EXPECT_NE(h.find(" src=\"res/media/x.png\""), std::string::npos);
  EXPECT_NE(h.find("\nsrc=\"res/media/y.png\""), std::string::npos);
  EXPECT_NE(h.find("data-src=\"media/z.png\""), std::string::npos);
  EXPECT_EQ(t.d.m_nHtmlTableCursor, 1);
  EXPECT_EQ(t.Map(body, "res/"), 1);
  EXPECT_NE(t.d.m_sHtml.find(" src=\"res/media/x.png\""), std::string::npos);
}

TEST(HtmlMap, PicturesShareTheirParagraphsElement) {
  // The reader puts one placeholder per picture (its paraId the figure index) before the paragraph that
  // holds the pictures; the rendering has one element with the text and every "<img".
  struct Item {
    bool figure;
    uint32_t owner;  // the paraId of the paragraph holding the picture, or of the paragraph itself
    std::string text;
  };
  struct Case {
    const char* name;
    std::vector<Item> model;
    std::string body;
  };
  const std::string img = "<img width=10 src=\"media/a.png\">";
  const Case cases[] = {
      {"one picture",
       {{true, 0x100, "Vectors of n"}, {false, 0x100, "Vectors of n(Figure 0) numbers"}},
       P("Vectors of n" + img + " numbers")},
      {"two pictures",
       {{true, 0x100, "Vectors of n"}, {true, 0x100, "Vectors of n(Figure 0) numbers"},
        {false, 0x100, "Vectors of n(Figure 0) numbers(Figure 1) each"}},
       P("Vectors of n" + img + " numbers" + img + " each")},
      {"three pictures, then a paragraph",
       {{true, 0x100, "In formula 2.8"}, {true, 0x100, "In formula 2.8(Figure 0) x"},
        {true, 0x100, "In formula 2.8(Figure 0) x(Figure 1) y"},
        {false, 0x100, "In formula 2.8(Figure 0) x(Figure 1) y(Figure 2) z"}, {false, 0x200, "Plain text after"}},
       P("In formula 2.8" + img + " x" + img + " y" + img + " z") + P("Plain text after")},
      {"picture-only paragraph before one with a picture",
       {{true, 0x100, ""}, {true, 0x200, "Caption like text"}, {false, 0x200, "Caption like text(Figure 1)"}},
       P(img) + P("Caption like text" + img)},
  };
  for (const Case& c : cases) {
    Doc t;
    std::vector<uint32_t> vOwner, vText;
    for (const Item& it : c.model) {
      if (it.figure) {
        FigureInfo fig;
        fig.paraIndex = (int32_t)t.d.m_vecParagraph.size();
        fig.paraId = it.owner;
        t.d.m_vecFigure.push_back(fig);
        vOwner.push_back(it.owner);
        t.Para((uint32_t)t.d.m_vecFigure.size() - 1, it.text, LEVEL_FIGURE);
      } else {
        vText.push_back(it.owner);
        t.Para(it.owner, it.text);
      }
    }
    ASSERT_EQ(t.Map("<div class=WordSection1>" + c.body + "</div>"), 1) << c.name;
    const std::string& h = t.d.m_sHtml;
    for (uint32_t id : vText) EXPECT_NE(h.find(Anchor(id)), std::string::npos) << c.name << " " << id;
    for (size_t k = 0; k < vOwner.size(); ++k) {
      EXPECT_EQ(h.find(Anchor((uint32_t)k)), std::string::npos) << c.name << ": figure index as paragraph " << k;
      char sz[48];
      snprintf(sz, sizeof(sz), "<a name=\"Figure%zu\"></a>", k);
      size_t nFig = h.find(sz);
      ASSERT_NE(nFig, std::string::npos) << c.name << " " << sz;
      // The figure sits in its own paragraph's element (when that paragraph has one).
      size_t nOwner = h.find(Anchor(vOwner[k]));
      if (std::find(vText.begin(), vText.end(), vOwner[k]) != vText.end() && nOwner != std::string::npos) {
        EXPECT_EQ(h.find("</p>", nFig), h.find("</p>", nOwner)) << c.name << " " << sz;
      }
    }
  }
}

TEST(HtmlMap, MissingRenderingFails) {
  Doc t;
  t.Para(1, "x");
  EXPECT_EQ(t.d.MapHtmlParagraphs(""), -1);
  EXPECT_TRUE(t.d.m_vecPage.empty());
}

TEST(HtmlPages, CuttingSectionsAndLongBodies) {
  struct Case {
    const char* name;
    int paragraphs;
    bool shortFirstSection;  // a first section under 1 KB joins the next
    size_t pages;
  } cases[] = {
      {"one small section", 20, false, 1},
      {"short section joins", 20, true, 1},
      {"250 KB in one section", 1500, false, 3},
  };
  for (const Case& c : cases) {
    Doc t;
    std::string body;
    if (c.shortFirstSection) {
      t.Para(0x5, "tiny first section");
      body += "<div class=WordSection1>" + P("tiny first section") + "</div>\r\n";
    }
    body += "<div class=WordSection2>";
    for (int i = 0; i < c.paragraphs; ++i) {
      std::string s = "Paragraph " + std::to_string(i) + " " + std::string(50, 'x');
      t.Para(0x100 + i, s);
      body += P(s);
    }
    body += "</div>\r\n<hr class=msocomoff><div>comment</div>";
    ASSERT_EQ(t.Map(body), 1) << c.name;
    EXPECT_EQ(t.d.m_vecPage.size(), c.pages) << c.name;
    ASSERT_EQ(t.d.pages_paraID.size(), t.d.m_vecPage.size());
    std::string all;
    for (size_t k = 0; k < t.d.m_vecPage.size(); ++k) {
      all += t.d.m_vecPage[k];
      if (k > 0) {
        EXPECT_GT(t.d.pages_paraID[k], t.d.pages_paraID[k - 1]);
      }
      EXPECT_LE(t.d.m_vecPage[k].size(), 102400u + 2048u) << c.name;
    }
    EXPECT_EQ(all.find("comment"), std::string::npos);
    // No paragraph is lost and each one knows its page.
    for (const ParaInfo& p : t.d.m_vecParagraph) {
      EXPECT_NE(all.find(Anchor(p.paraId)), std::string::npos) << c.name << p.paraId;
      EXPECT_NE(t.d.m_vecPage[p.page_num].find(Anchor(p.paraId)), std::string::npos) << c.name << p.paraId;
    }
  }
}

TEST(HtmlPages, NavigationWindow) {
  struct Case {
    int n, pages;
    int first, last;
    bool prev, next;
  } cases[] = {
      {2, 30, 1, 10, true, true},
      {19, 30, 15, 24, true, true},
      {29, 30, 21, 30, true, false},
      {0, 30, 1, 10, false, true},
      {0, 3, 1, 3, false, true},
  };
  for (const Case& c : cases) {
    std::string s = BuildPageNavigation("a b#", c.n, c.pages);
    std::vector<int> labels;
    for (size_t p = s.find("\">"); p != std::string::npos; p = s.find("\">", p + 1)) {
      int v = atoi(s.c_str() + p + 2);
      if (v > 0) labels.push_back(v);
    }
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels.front(), c.first) << c.n;
    EXPECT_EQ(labels.back(), c.last) << c.n;
    EXPECT_EQ((int)labels.size(), c.last - c.first + 1) << c.n;
    EXPECT_EQ(s.find("page_prev") != std::string::npos, c.prev) << c.n;
    EXPECT_EQ(s.find("page_next") != std::string::npos, c.next) << c.n;
    EXPECT_NE(s.find("class=\"page_current\">" + std::to_string(c.n + 1) + "<"), std::string::npos);
    EXPECT_EQ(s.find("a b#"), std::string::npos);
    EXPECT_NE(s.find("a%20b%23_"), std::string::npos);
  }
  EXPECT_EQ(BuildPageNavigation("x", 0, 1), "");
}

TEST(HtmlPages, WritesPagesWithHeadAndNavigation) {
  Doc t;
  std::string body = "<div class=WordSection1>";
  for (int i = 0; i < 1500; ++i) {
    std::string s = "Line " + std::to_string(i) + " " + std::string(50, 'y');
    t.Para(0x100 + i, s);
    body += P(s);
  }
  body += "</div>";
  ASSERT_EQ(t.Map(body), 1);
  std::string strFirst = t.d.WriteHtmlPages();
  EXPECT_EQ(strFirst, t.dir + "/doc_0.htm");
  for (int k = 0; k < 3; ++k) {
    std::string page = ReadFile(t.dir + "/doc_" + std::to_string(k) + ".htm");
    ASSERT_FALSE(page.empty()) << k;
    EXPECT_EQ(page.compare(0, 3, "\xEF\xBB\xBF"), 0);
    EXPECT_NE(page.find("css/left_nav4.css"), std::string::npos);
    EXPECT_NE(page.find("<div class=\"page_normal\">"), std::string::npos);
    EXPECT_EQ(page.substr(page.size() - 18), "</body>\r\n</html>\r\n");
  }
  // A page beyond the last writes the whole view.
  EXPECT_EQ(t.d.WriteHtmlPage(7), t.dir + "/doc.htm");
  t.d.docxPath = t.dir + "/missing/deeper/doc_unzip";
  EXPECT_EQ(t.d.WriteHtmlPage(0), "");
}

TEST(HtmlPages, TextImportBecomesOnePage) {
  CDocxParser d;
  std::string dir = MakeTempDir("htmltxt");
  std::string path = dir + "/plain.txt";
  WriteFile(path, "first line <b>&\nsecond line\n");
  ASSERT_EQ(d.ImportFile(path, "", 0, 0), 1);
  ASSERT_TRUE(d.m_vecPage.empty());
  d.BuildHtmlView();
  ASSERT_EQ(d.m_vecPage.size(), 1u);
  EXPECT_NE(d.m_vecPage[0].find("first line &lt;b&gt;&amp;"), std::string::npos);
  EXPECT_EQ(d.WriteHtmlPages(), dir + "/plain_0.htm");
  std::string page = ReadFile(dir + "/plain_0.htm");
  EXPECT_NE(page.find("js/left_nav3.js"), std::string::npos);
  EXPECT_EQ(page.find("page_normal"), std::string::npos);
}
