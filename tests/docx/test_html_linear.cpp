// Views that once took minutes: every scan of the mapping and the cutting must stay linear. A
// watchdog turns a regression into a failure instead of a hang.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "Docx/DocxParser.h"
#include "Docx/HtmlViewUtil.h"
#include "foundation/LastError.h"
#include "foundation/TextUtil.h"
#include "bounded_run.h"
#include "test_support.h"

using namespace lumarik_test;

namespace {

struct Quiet {
  Quiet() { SetProgressOutput(false); }
} g_quiet;

using lumarik_test::Watchdog;

const char kHead[] =
    "<html>\r\n<head>\r\n<meta http-equiv=Content-Type content=\"text/html; charset=utf-8\">\r\n"
    "<style>\r\nspan.GramE {x:y}\r\n</style>\r\n</head>\r\n<body lang=ZH-CN>\r\n";

struct Doc {
  std::string dir;
  CDocxParser d;
  Doc() {
    dir = MakeTempDir("linear");
    d.docxFile = "doc";
    d.docxPath = dir + "/doc_unzip";
  }
  void Para(uint32_t id, const std::string& text) {
    ParaInfo p;
    p.paraId = id;
    p.text = text;
    d.m_vecParagraph.push_back(p);
  }
  int Map(const std::string& body) {
    WriteFile(dir + "/doc.htm", kHead + body + "</body>\r\n</html>\r\n");
    MarkOurOutput(dir + "/doc.htm");
    return d.MapHtmlParagraphs("");
  }
  std::string Pages() const {
    std::string s;
    for (const std::string& p : d.m_vecPage) s += p;
    return s;
  }
};

std::string Anchored(uint32_t id, const std::string& text) {
  char sz[96];
  snprintf(sz, sizeof(sz), "<p    name=\"%08X\" class=MsoNormal><a name=\"%08X\" ></a>", id, id);
  return sz + text + "</p>\r\n";
}

}  // namespace

// 100,000 empty paragraphs (a 16 KB package) in the rendering: nothing to anchor among them, and the
// text after them is still found, as the model cursor has not moved.
TEST(HtmlLinear, HundredThousandEmptyParagraphsThenText) {
  Watchdog w("HundredThousandEmptyParagraphsThenText");
  Doc t;
  t.Para(0x100, "first words");
  std::string body = "<div class=WordSection1>\r\n<p class=MsoNormal>first words</p>\r\n";
  for (int i = 0; i < 100000; ++i) body += "<p class=MsoNormal></p>\r\n";
  t.Para(0x200000, "last words");
  body += "<p class=MsoNormal>last words</p>\r\n</div>\r\n";
  ASSERT_EQ(t.Map(body), 1);
  EXPECT_NE(t.d.m_sHtml.find(Anchored(0x100, "first words")), std::string::npos);
  EXPECT_NE(t.d.m_sHtml.find(Anchored(0x200000, "last words")), std::string::npos);
  // A section of 2.5 MB with anchors only at its ends: two pages, the second from the last anchor.
  ASSERT_EQ(t.d.m_vecPage.size(), 2u);
  EXPECT_EQ(t.d.pages_paraID[0], 0x100u);
  EXPECT_EQ(t.d.pages_paraID[1], 0x200000u);
  EXPECT_EQ(t.d.m_vecParagraph.back().page_num, (int)t.d.m_vecPage.size() - 1);
}

// Long sections without any "<div" or "<table" inside, and bare ampersands: the cutting and the
// reading of references never scan back to the start or on to the end for every page or byte.
TEST(HtmlLinear, LongSectionsCutIntoPagesInOrder) {
  struct Case {
    const char* name;
    int paras;
    std::string rendered, model;  // the model holds a "&" as the document XML does
  } cases[] = {
      {"short paragraphs", 60000, "text", "text"},
      {"bare ampersands", 1000, std::string(600, '&'), ""},
      {"wide paragraphs", 400, std::string(20000, 'x'), std::string(20000, 'x')},
  };
  for (int i = 0; i < 600; ++i) cases[1].model += "&amp;";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Watchdog w(c.name);
    Doc t;
    std::string body = "<div class=WordSection1>\r\n";
    std::string expected;
    for (int i = 0; i < c.paras; ++i) {
      t.Para(0x1000 + 16 * i, c.model + std::to_string(i));
      body += "<p class=MsoNormal>" + c.rendered + std::to_string(i) + "</p>\r\n";
    }
    ASSERT_EQ(t.Map(body + "</div>\r\n"), 1);
    // Every page starts with the element of its first anchor, the pages follow one another and
    // together give the section back.
    ASSERT_GT(t.d.m_vecPage.size(), 2u);
    uint32_t nPrev = 0;
    for (size_t k = 0; k < t.d.m_vecPage.size(); ++k) {
      const std::string& p = t.d.m_vecPage[k];
      size_t nMark = FindHtmlAnchorMark(p, 0);
      ASSERT_NE(nMark, std::string::npos) << k;
      EXPECT_EQ(ReadHtmlAnchorValue(p, nMark), t.d.pages_paraID[k]) << k;
      EXPECT_GT(t.d.pages_paraID[k], nPrev) << k;
      nPrev = t.d.pages_paraID[k];
      if (k > 0) {
        EXPECT_EQ(p.compare(0, 4, "<p  "), 0) << k;
      }
    }
    size_t nBody = t.d.m_sHtml.find("<div class=WordSection1>") + 24;
    EXPECT_TRUE(t.Pages() == t.d.m_sHtml.substr(nBody, t.d.m_sHtml.find("</body>") - nBody));
    EXPECT_EQ(t.d.m_vecParagraph.back().page_num, (int)t.d.m_vecPage.size() - 1);
  }
}
