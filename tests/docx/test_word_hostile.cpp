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

std::string Package(const std::string& dir, const std::string& body) {
  return word_test::Pkg(dir, "h.docx",
                        {{"[Content_Types].xml", "<Types/>"},
                         {"word/document.xml", word_test::Document(body)},
                         {"word/styles.xml", word_test::Styles("")},
                         {"word/_rels/document.xml.rels", word_test::Rels("")}});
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
