// The Word reader on small hostile packages: many runs in one paragraph and elements nested far
// deeper than Word writes them are read in bounded time, the nesting refused with a clear error.
#include <gtest/gtest.h>

#include <string>

#include "Docx/DocxParser.h"
#include "foundation/LastError.h"
#include "bounded_run.h"
#include "word_fixture.h"

namespace {

using lumarik_test::RunBounded;

std::string Package(const std::string& dir, const std::string& body, const std::string& rels = "") {
  return word_test::Pkg(dir, "h.docx",
                        {{"[Content_Types].xml", "<Types/>"},
                         {"word/document.xml", word_test::Document(body)},
                         {"word/styles.xml", word_test::Styles("")},
                         {"word/_rels/document.xml.rels", word_test::Rels(rels)}});
}

std::string Repeat(const std::string& s, int n) {
  std::string r;
  r.reserve(s.size() * n);
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

// 300,000 runs in one paragraph: each run used to search the rest of the paragraph for "<m:r".
TEST(WordHostile, ManyRunsAreReadInOnePass) {
  const std::string dir = lumarik_test::MakeTempDir("wordhostile");
  const int kRuns = 300000;
  const std::string path = Package(dir, "<w:p>" + Repeat("<w:r><w:t>x</w:t></w:r>", kRuns) + "</w:p>" +
                                            word_test::P("after"));
  CDocxParser doc;
  RunBounded("reading 300,000 runs", 240, [&] {
    ASSERT_EQ(doc.UnzipDocx(path), 1);
    doc.ParseDocumentXml(0, "");
  });
  ASSERT_EQ(doc.m_vecParagraph.size(), 2u);
  EXPECT_EQ(doc.m_vecParagraph[0].text, std::string(kRuns, 'x'));
  EXPECT_EQ(doc.m_vecParagraph[1].text, "after");
}

// Elements that each searched again from a fixed start or to a far end: the texts and tabs of one run,
// the text boxes of one paragraph, the pieces after them, the pictures of one run, relationships with
// close tags. Each read takes well under a second; the searches made every one take minutes.
TEST(WordHostile, ManyElementsOfOneRunParagraphOrPartAreReadInOnePass) {
  const std::string dir = lumarik_test::MakeTempDir("wordlinear");
  const std::string box = "<w:r><w:pict><w:txbxContent><w:p><w:r><w:t>b</w:t></w:r></w:p></w:txbxContent></w:pict></w:r>";
  const std::string image = "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
                            "Target=\"media/image1.png\"";
  struct Case {
    const char* name;
    std::string body;
    std::string rels;
    std::string first;  // text of the first paragraph
    size_t nBoxes;      // paragraphs read as text boxes
    size_t nFigures;
    size_t nRels;
    size_t nSpaced = 0;  // paragraphs with the paragraph's line spacing
  } cases[] = {
      {"one run of 300,000 texts and no tab", "<w:p><w:r>" + Repeat("<w:t>a</w:t>", 300000) + "</w:r></w:p>", "",
       std::string(300000, 'a'), 0, 0, 0},
      {"one run of 100,000 tabs and one text", "<w:p><w:r>" + Repeat("<w:tab/>", 100000) + "<w:t>end</w:t></w:r></w:p>",
       "", std::string(100000, '\t') + "end", 0, 0, 0},
      {"one paragraph of 50,000 text boxes", "<w:p>" + Repeat(box, 50000) + "</w:p>", "", "b", 50000, 1, 0},
      {"one text box of 120,000 paragraphs",
       "<w:p><w:r><w:pict><w:txbxContent>" + Repeat("<w:p><w:r><w:t>b</w:t></w:r></w:p>", 120000) +
           "</w:txbxContent></w:pict></w:r></w:p>",
       "", "b", 120000, 1, 0},
      // The paragraph's properties at the end of a long head: each piece after a box, which takes
      // them, searched the whole head for them.
      {"20,000 text boxes with text after each, after 100,000 runs",
       "<w:p>" + Repeat("<w:r><w:t>h</w:t></w:r>", 100000) + "<w:pPr><w:spacing w:line=\"480\"/></w:pPr>" +
           Repeat(box + "<w:r><w:t>gap</w:t></w:r>", 20000) + "</w:p>",
       "", std::string(100000, 'h'), 20000, 20000, 0, 20000},
      {"one run of 150,000 pictures", "<w:p><w:r>" + Repeat("<w:drawing><a:blip r:embed=\"rId5\"/></w:drawing>", 150000) +
       "</w:r></w:p>", "<Relationship Id=\"rId5\" " + image + "/>", "", 0, 150000, 1},
      {"60,000 relationships with close tags", word_test::P("x"),
       [&] {
         std::string r;
         for (int i = 0; i < 60000; ++i) r += "<Relationship Id=\"rId" + std::to_string(i) + "\" " + image + "></Relationship>";
         return r;
       }(),
       "x", 0, 0, 60000},
  };
  for (const Case& c : cases) {
    const std::string path = Package(dir, c.body + word_test::P("after"), c.rels);
    CDocxParser doc;
    {
      lumarik_test::Watchdog w(c.name, 60);
      ASSERT_EQ(doc.UnzipDocx(path), 1) << c.name;
      ASSERT_EQ(doc.ParseDocumentXml(0, ""), 1) << c.name;
    }
    ASSERT_GE(doc.m_vecParagraph.size(), 2u) << c.name;
    const ParaInfo* pFirst = nullptr;
    size_t nBoxes = 0, nAfter = 0, nSpaced = 0;
    for (const ParaInfo& p : doc.m_vecParagraph) {
      if (pFirst == nullptr && p.level != LEVEL_FIGURE) pFirst = &p;
      nBoxes += p.level == LEVEL_TXTBOX;
      nAfter += p.text == "after";
      nSpaced += p.line_space == 480 && p.level != LEVEL_FIGURE;
    }
    if (!c.first.empty()) {
      ASSERT_NE(pFirst, nullptr) << c.name;
      EXPECT_EQ(pFirst->text, c.first) << c.name;
    }
    EXPECT_EQ(nBoxes, c.nBoxes) << c.name;
    EXPECT_EQ(nSpaced, c.nSpaced) << c.name;
    EXPECT_EQ(nAfter, 1u) << c.name;
    EXPECT_EQ(doc.m_vecFigure.size(), c.nFigures) << c.name;
    EXPECT_EQ(doc.m_mapRels.size(), c.nRels) << c.name;
    size_t nResolved = 0;
    for (const FigureInfo& f : doc.m_vecFigure) nResolved += f.figureFile == "media/image1.png";
    EXPECT_EQ(nResolved, c.nRels == 1 ? c.nFigures : 0u) << c.name;
  }
}

// Text boxes, paragraphs and tables nested 100,000 deep end with an error instead of taking hours;
// a few levels, as Word writes them, still read.
TEST(WordHostile, DeepNestingIsRefusedShallowNestingRead) {
  const std::string dir = lumarik_test::MakeTempDir("wordnest");
  const int kDeep = 100000;
  struct Case {
    const char* name;
    std::string body;
  } cases[] = {
      {"paragraphs", Repeat("<w:p><w:r><w:t>a</w:t></w:r>", kDeep) + Repeat("</w:p>", kDeep)},
      {"text boxes", Repeat("<w:p><w:r><w:txbxContent>", kDeep) + Repeat("</w:txbxContent></w:r></w:p>", kDeep)},
      {"tables", Repeat("<w:tbl><w:tr><w:tc>", kDeep) + Repeat("</w:tc></w:tr></w:tbl>", kDeep)},
  };
  const std::string logs = lumarik_test::LogToTempDir("wordnestlog");
  const std::string errors = logs + "/" + lumarik_test::TodayStamp() + ".err";
  for (const Case& c : cases) {
    const std::string path = Package(dir, c.body + word_test::P("tail"));
    const size_t nBefore = lumarik_test::ReadFile(errors).size();
    RunBounded(c.name, 240, [&] {
      CDocxParser doc;
      ASSERT_EQ(doc.UnzipDocx(path), 1) << c.name;
      doc.ParseDocumentXml(0, "");
    });
    const std::string strNew = lumarik_test::ReadFile(errors).substr(nBefore);
    EXPECT_NE(strNew.find("elements nested deeper than 256 levels"), std::string::npos) << c.name << ": " << strNew;
  }
  const std::string nested = "<w:tbl><w:tr><w:tc><w:tbl><w:tr><w:tc>" + word_test::P("inner") +
                             "</w:tc></w:tr></w:tbl></w:tc></w:tr></w:tbl>" + word_test::P("after");
  CDocxParser doc;
  ASSERT_EQ(doc.UnzipDocx(Package(dir, nested)), 1);
  doc.ParseDocumentXml(0, "");
  bool bAfter = false;
  for (const ParaInfo& p : doc.m_vecParagraph) bAfter = bAfter || p.text == "after";
  EXPECT_TRUE(bAfter);
}

// An entry stored as a symbolic link is refused by name, with the reason.
TEST(WordHostile, LinkEntriesAreRefusedWithTheirReason) {
  const std::string dir = lumarik_test::MakeTempDir("wordlink");
  const std::string path = dir + "/l.docx";
  zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(zf, nullptr);
  zip_fileinfo zi{};
  zi.external_fa = 0120777u << 16;
  const std::string target = "/etc/passwd";
  ASSERT_EQ(zipOpenNewFileInZip64(zf, "word/document.xml", &zi, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0), ZIP_OK);
  zipWriteInFileInZip(zf, target.data(), static_cast<unsigned>(target.size()));
  zipCloseFileInZip(zf);
  zipClose(zf, nullptr);
  CDocxParser doc;
  EXPECT_EQ(doc.UnzipDocx(path), -2);
  EXPECT_NE(GetLastErrorCopy().find("refused item word/document.xml (a symbolic link)"), std::string::npos)
      << GetLastErrorCopy();
}

}  // namespace
