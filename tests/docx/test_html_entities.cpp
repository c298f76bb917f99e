// Paragraph texts holding "<", "&", quotes or no-break spaces against a rendering that must write them as
// entities: the mapping still finds every paragraph, and the page keeps the entities as written.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "Docx/DocxParser.h"
#include "foundation/LastError.h"
#include "test_support.h"

using namespace lumarik_test;

namespace {

struct Quiet {
  Quiet() { SetProgressOutput(false); }
} g_quiet;

const char kHead[] =
    "<html>\r\n<head>\r\n<meta http-equiv=Content-Type content=\"text/html; charset=utf-8\">\r\n</head>\r\n"
    "<body lang=ZH-CN>\r\n<div class=WordSection1>\r\n";

std::string Anchor(uint32_t id) {
  char sz[48];
  snprintf(sz, sizeof(sz), "<a name=\"%08X\" ></a>", id);
  return sz;
}

bool Anchored(const CDocxParser& d, uint32_t id) { return d.m_sHtml.find(Anchor(id)) != std::string::npos; }

const char kNbsp[] = "\xC2\xA0";

}  // namespace

TEST(HtmlEntities, RenderedEntitiesMatchTextsAsWritten) {
  struct Case {
    const char* name;
    std::string text;      // the paragraph's text in the model
    std::string rendered;  // the element's content in the rendering (local code page)
    bool mapped;
    std::string kept = "";  // what the view must still hold, when not the rendering as given
  };
  const std::string nb = kNbsp;
  // Model texts hold entities as written in the document XML ("&amp;", "&lt;"), other characters raw.
  const Case cases[] = {
      {"less-than", "if a&lt;b then x", "if a&lt;b then x", true},
      {"ampersand", "R&amp;D cost", "R&amp;D cost", true},
      {"ampersand short", "A&amp;B", "A&amp;B", true},
      {"quotes", "say \"yes\" or 'no'", "say &quot;yes&quot; or &#39;no&#39;", true},
      {"quotes as entities in the model", "say &quot;yes&quot;", "say &quot;yes&quot;", true},
      {"decimal and hex", "x&lt;y&amp;z", "x&#60;y&#x26;z", true},
      {"hex capital", "x&lt;y&amp;z", "x&#X3C;y&#X26;z", true},
      {"named latin", "30\xC2\xB0 and 5\xC3\x97" "3", "30&deg; and 5&times;3", true},
      {"outside the code page", "caf\xC3\xA9 \xC2\xA9 2020", "caf&#233; &#169; 2020", true},
      {"no-break entity", "10" + nb + "mm", "10&nbsp;mm", true},
      {"no-break only in rendering", "10 mm long", "10&nbsp;mm&nbsp;long", true},
      {"no-break numeric", "a" + nb + nb + "b", "a&#160;&#xA0;b", true},
      {"chinese with entity", "\xE5\x85\xAC\xE5\x8F\xB8" "A&amp;B\xE9\x83\xA8", "\xB9\xAB\xCB\xBE" "A&amp;B\xB2\xBF",
       true, "\xE5\x85\xAC\xE5\x8F\xB8" "A&amp;B\xE9\x83\xA8"},
      {"entity after a span", "p&lt;0.05", "p</span><span style='x'>&lt;0.05", true},
      {"bare ampersand", "a&amp;bogus;b", "a&bogus;b", true},
      {"escaped unknown name", "a&amp;bogus;b", "a&amp;bogus;b", true},
      {"different text", "R&amp;D cost", "Q&amp;A time", false},
  };
  for (const Case& c : cases) {
    std::string dir = MakeTempDir("htmlent");
    CDocxParser d;
    d.docxFile = "doc";
    d.docxPath = dir + "/doc_unzip";
    ParaInfo p;
    p.paraId = 0x100;
    p.text = c.text;
    d.m_vecParagraph.push_back(p);
    std::string body = "<p class=MsoNormal><span style='font-size:10.5pt'>" + c.rendered + "</span></p>\r\n";
    ASSERT_TRUE(WriteFile(dir + "/doc.htm", kHead + body + "</div>\r\n</body>\r\n</html>\r\n"));
    ASSERT_EQ(d.MapHtmlParagraphs(""), 1) << c.name;
    EXPECT_EQ(Anchored(d, 0x100), c.mapped) << c.name;
    // The page keeps the rendering's entities: it must stay valid HTML.
    EXPECT_NE(d.m_sHtml.find(c.kept.empty() ? c.rendered : c.kept), std::string::npos) << c.name;
    EXPECT_EQ(d.m_vecParagraph[0].text, c.text) << c.name;
  }
}

TEST(HtmlEntities, NumberedParagraphTakesDecodedText) {
  // A list paragraph takes the rendered text with its number, written as the model holds texts.
  std::string dir = MakeTempDir("htmlent");
  CDocxParser d;
  d.docxFile = "doc";
  d.docxPath = dir + "/doc_unzip";
  ParaInfo p;
  p.paraId = 0x100;
  p.text = "R&amp;D &lt;plan&gt;";
  p.level = 2;
  p.numPtr = 1;
  d.m_vecParagraph.push_back(p);
  std::string body =
      "<h2><span style='mso-list:Ignore'>1.1<span style='font:7.0pt \"Times New Roman\"'>&nbsp;&nbsp; "
      "</span></span>R&amp;D &lt;plan&gt;</h2>\r\n";
  ASSERT_TRUE(WriteFile(dir + "/doc.htm", kHead + body + "</div>\r\n</body>\r\n</html>\r\n"));
  ASSERT_EQ(d.MapHtmlParagraphs(""), 1);
  EXPECT_TRUE(Anchored(d, 0x100));
  EXPECT_EQ(d.m_vecParagraph[0].text, "1.1 R&amp;D &lt;plan&gt;");
}

TEST(HtmlEntities, TableCellsCompareDecodedTexts) {
  std::string dir = MakeTempDir("htmlent");
  CDocxParser d;
  d.docxFile = "doc";
  d.docxPath = dir + "/doc_unzip";
  ParaInfo tab;
  tab.paraId = 0x10;
  tab.level = LEVEL_TABLE;
  d.m_vecParagraph.push_back(tab);
  TableInfo t;
  t.paraIndex = 0;
  ParaInfo c1, c2;
  c1.paraId = 0x20;
  c1.text = "a&lt;b";
  c1.level = LEVEL_TABLE_COL;
  c2.paraId = 0x30;
  c2.text = std::string("5") + kNbsp + "kg &amp; more";
  c2.level = LEVEL_TABLE_COL;
  t.rows = {TableRow{TableCell{c1}, TableCell{c2}}};
  d.m_vecTable.push_back(t);
  std::string body =
      "<table class=MsoTableGrid><tr><td width=10><p class=MsoNormal>a&lt;b</p></td>"
      "<td width=10><p class=MsoNormal>5&nbsp;kg &amp; more</p></td></tr></table>\r\n";
  ASSERT_TRUE(WriteFile(dir + "/doc.htm", kHead + body + "</div>\r\n</body>\r\n</html>\r\n"));
  ASSERT_EQ(d.MapHtmlParagraphs(""), 1);
  EXPECT_TRUE(Anchored(d, 0x20));
  EXPECT_TRUE(Anchored(d, 0x30));
}

// Every shared Word document, rendered by the converter and imported: every body paragraph whose text
// holds an entity or a no-break space gets its anchor. Table-of-contents lines (their page reference is
// read as " . ") and paragraphs with inline pictures compare differently for other reasons and are
// only counted; the share of all body paragraphs is printed for the record.
TEST(HtmlEntities, SharedDocumentsMapEveryBodyParagraph) {
  LUMARIK_SKIP_WITHOUT_SHARED();
  std::string strConverter = DataRoot() + "/Data/Tolvane/Brimvex";
  if (!FileExists(strConverter)) GTEST_SKIP() << "converter not built";
  std::string src = SharedTestData();
  std::vector<std::string> names;
  if (DIR* dp = opendir(src.c_str())) {
    while (dirent* e = readdir(dp)) {
      std::string n = e->d_name;
      if (n.size() > 5 && n.compare(n.size() - 5, 5, ".docx") == 0) names.push_back(n);
    }
    closedir(dp);
  }
  std::sort(names.begin(), names.end());
  ASSERT_FALSE(names.empty());
  for (const std::string& n : names) {
    std::string dir = MakeTempDir("htmlshared");
    std::string path = dir + "/" + n;
    ASSERT_TRUE(WriteFile(path, ReadFile(src + "/" + n))) << n;
    std::string cmd = "'" + strConverter + "' hx '" + path + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << n;
    std::string stem = n.substr(0, n.size() - 5);
    ASSERT_TRUE(FileExists(dir + "/" + stem + ".htm")) << n;
    CDocxParser d;
    ASSERT_EQ(d.UnzipDocx(path), 1) << n;
    ASSERT_EQ(d.ParseDocumentXml(0, ""), 1) << n;
    ASSERT_FALSE(d.m_sHtml.empty()) << n;
    size_t nBody = 0, nMapped = 0, nEntity = 0;
    std::vector<std::string> vMissing;
    for (const ParaInfo& p : d.m_vecParagraph) {
      if (p.level == LEVEL_TABLE || p.level == LEVEL_FIGURE || p.level == LEVEL_TXTBOX) continue;
      std::string s = p.text;
      for (size_t k; (k = s.find(kNbsp)) != std::string::npos;) s.erase(k, 2);
      if (s.find_first_not_of(" \t\r\n") == std::string::npos) continue;
      ++nBody;
      bool bMapped = Anchored(d, p.paraId);
      nMapped += bMapped;
      bool bEntity = p.text.find('&') != std::string::npos || p.text.find(kNbsp) != std::string::npos;
      bool bOther = p.text.find(" . ") != std::string::npos || p.text.find("(Figure ") != std::string::npos;
      if (bEntity && !bOther) {
        ++nEntity;
        EXPECT_TRUE(bMapped) << n << ": " << p.text;
      }
      if (!bMapped && vMissing.size() < 8) vMissing.push_back(p.text);
    }
    std::printf("[share] %-32s body paragraphs %4zu mapped %4zu (%5.1f%%), with entities %zu\n", n.c_str(), nBody,
                nMapped, nBody ? 100.0 * (double)nMapped / (double)nBody : 100.0, nEntity);
    for (const std::string& m : vMissing) std::printf("         unmapped: %.80s\n", m.c_str());
  }
}

TEST(HtmlEntities, ContentsLineAndItsHeadingMapApart) {
  // The reader writes a contents line's page reference as " . " after the tab; the rendering shows the
  // number only. Unmatched, the line would leave the heading's element to be taken by it.
  std::string dir = MakeTempDir("htmlent");
  CDocxParser d;
  d.docxFile = "doc";
  d.docxPath = dir + "/doc_unzip";
  const std::string strWord = "\xE5\x89\x8D\xE8\xA8\x80";  // 前言
  ParaInfo toc, head;
  toc.paraId = 0x100;
  toc.text = strWord + "\t . 2";
  toc.level = LEVEL_CONTENT1;
  head.paraId = 0x200;
  head.text = strWord;
  head.level = 1;
  d.m_vecParagraph = {toc, head};
  std::string body =
      "<p class=TOC1><a href=\"#_Toc1\"><span>\xC7\xB0\xD1\xD4</span><span><span style='mso-tab-count:1'>&nbsp;&nbsp; "
      "</span></span><span>2</span></a></p>\r\n<h1><span>\xC7\xB0\xD1\xD4</span></h1>\r\n";
  ASSERT_TRUE(WriteFile(dir + "/doc.htm", kHead + body + "</div>\r\n</body>\r\n</html>\r\n"));
  ASSERT_EQ(d.MapHtmlParagraphs(""), 1);
  const std::string& h = d.m_sHtml;
  size_t nToc = h.find(Anchor(0x100)), nHead = h.find(Anchor(0x200));
  ASSERT_NE(nToc, std::string::npos);
  ASSERT_NE(nHead, std::string::npos);
  EXPECT_LT(nToc, h.find("<h1"));
  EXPECT_GT(nHead, h.find("<h1"));
  EXPECT_EQ(d.m_vecParagraph[0].text, strWord + "\t . 2");
}
