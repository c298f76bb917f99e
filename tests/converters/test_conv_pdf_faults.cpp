// The PDF road against the Word road: the small theses of the format-fault checks, each written the
// way students write them, clean or with one fault, are printed to PDF by LibreOffice and checked
// as a bachelor thesis. A reader sees the same document either way, so the judged findings of the
// PDF (numbering, captions, placement, reference entries, contents) must be those of the Word file.
#include <gtest/gtest.h>
#include <json/json.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "../api/api_support.h"
#include "../checker/thesis_builder.h"
#include "LumarikAPI.h"
#include "conv_test_util.h"
#include "foundation/LastError.h"

namespace {

using namespace thesis_test;
namespace fs = std::filesystem;

// A grey PNG of w x h pixels with a dark frame, so a renderer draws a picture of that size.
std::string GreyPng(int w, int h) {
  std::string raw;
  for (int y = 0; y < h; ++y) {
    raw += '\0';
    for (int x = 0; x < w; ++x) raw += (x < 2 || y < 2 || x >= w - 2 || y >= h - 2) ? '\x20' : '\xC0';
  }
  uLongf n = compressBound((uLong)raw.size());
  std::string z(n, '\0');
  compress(reinterpret_cast<Bytef*>(&z[0]), &n, reinterpret_cast<const Bytef*>(raw.data()), (uLong)raw.size());
  z.resize(n);
  auto be32 = [](uint32_t v) {
    return std::string{(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v};
  };
  auto chunk = [&](const std::string& type, const std::string& data) {
    const std::string td = type + data;
    return be32((uint32_t)data.size()) + td +
           be32((uint32_t)crc32(0, reinterpret_cast<const Bytef*>(td.data()), (uInt)td.size()));
  };
  const std::string ihdr = be32((uint32_t)w) + be32((uint32_t)h) + std::string("\x08\x00\x00\x00\x00", 5);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", z) + chunk("IEND", "");
}

// The small packages name their relations' and styles' namespaces by a stand-in that our importer
// takes and LibreOffice does not.
void RealNamespaces(std::string& strXml) {
  const std::pair<const char*, const char*> kNames[] = {
      {"<Relationships xmlns=\"x\">",
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"},
      {"<w:styles xmlns:w=\"x\">",
       "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
       // Word knows its table style with all borders by name; LibreOffice needs it written out.
       "<w:style w:type=\"table\" w:styleId=\"TableGrid\"><w:name w:val=\"Table Grid\"/><w:tblPr><w:tblBorders>"
       "<w:top w:val=\"single\" w:sz=\"4\"/><w:left w:val=\"single\" w:sz=\"4\"/><w:bottom w:val=\"single\" "
       "w:sz=\"4\"/><w:right w:val=\"single\" w:sz=\"4\"/><w:insideH w:val=\"single\" w:sz=\"4\"/><w:insideV "
       "w:val=\"single\" w:sz=\"4\"/></w:tblBorders></w:tblPr></w:style>"}};
  for (const auto& kv : kNames) {
    const size_t p = strXml.find(kv.first);
    if (p != std::string::npos) strXml.replace(p, std::strlen(kv.first), kv.second);
  }
}

std::string NoBlanks(const std::string& s) {
  std::string r;
  for (char c : s)
    if (c != ' ' && c != '\t') r += c;
  return r;
}

// Word prints the numbers its fields show; LibreOffice counts SEQ fields again its own way (without
// the restart at each chapter). The fields' shown texts stay, as Word prints them.
void FieldsAsShown(std::string& strXml) {
  auto eraseAll = [&](const std::string& strOpen, const std::string& strClose) {
    for (size_t p = strXml.find(strOpen); p != std::string::npos; p = strXml.find(strOpen, p)) {
      const size_t e = strXml.find(strClose, p);
      if (e == std::string::npos) break;
      strXml.erase(p, e + strClose.size() - p);
    }
  };
  eraseAll("<w:fldSimple ", ">");
  eraseAll("</w:fldSimple", ">");
  eraseAll("<w:r><w:fldChar ", "</w:r>");
  eraseAll("<w:r><w:instrText", "</w:r>");
}

// What LibreOffice left out of the print that Word shows (empty: nothing): the first chapter's
// heading with its number, and the figures' captions. It does not print numbers that only the
// heading styles carry, nor some anchored text boxes; such a print is no test of the PDF road.
std::string Unprinted(const Way& w, const Thesis& t, const std::string& strPdfText) {
  const std::string text = NoBlanks(strPdfText);
  auto count = [&](const std::string& s) {
    size_t n = 0;
    for (size_t p = text.find(s); p != std::string::npos; p = text.find(s, p + 1)) ++n;
    return n;
  };
  std::string strChapter = t.ChapterNumbering(1);
  if (w.heading == kAutoNumbered || w.heading == kStyleNumbered || w.chapter == kDiZhang ||
      w.chapter == kDiZhangChinese)
    strChapter = (w.heading == kAutoNumbered || w.heading == kStyleNumbered ? "第1" : strChapter) + "章";
  else if (w.chapter == kDotted)
    strChapter += ".";
  else if (w.chapter == kDunHao)
    strChapter += "、";
  // The contents list the heading too.
  if (count(strChapter + "绪论") < (w.contents ? 2u : 1u)) return "the heading " + strChapter + " 绪论";
  for (const char* pszTitle : {"本文组织结构", "网络结构", "训练过程", "总体架构", "数据流"}) {
    bool bCaption = false;
    const std::string strTitle = pszTitle;
    for (size_t p = text.find(strTitle); p != std::string::npos && !bCaption; p = text.find(strTitle, p + 1))
      bCaption = p > 0 && std::isdigit((unsigned char)text[p - 1]);
    if (!bCaption) return std::string("the caption of ") + pszTitle;
  }
  return "";
}

// The findings a reader judges: numbering and captions, placement of pictures and tables,
// reference entries and the contents.
bool Judged(const std::string& code) {
  return code.rfind("1.3.", 0) == 0 || code == "99.6" || code == "99.7" || code.rfind("14.", 0) == 0 ||
         code == "12.1";
}

// A finding by its code and the numbers it names, as a sorted list.
std::multiset<std::string> Findings(const char* pszResult) {
  std::multiset<std::string> out;
  Json::Value root;
  if (pszResult == nullptr || !Json::Reader().parse(pszResult, root)) return out;
  for (const Json::Value& e : root["Errors"]) {
    const std::string code = e["errorno"].asString();
    // Blanks aside: a PDF sets Latin and CJK apart ("第 4 章") where the Word file has none.
    if (Judged(code))
      out.insert(code + " [" + NoBlanks(e["OrgStr"].asString()) + " -> " + NoBlanks(e["NewStr"].asString()) + "]");
  }
  return out;
}

std::string Show(const std::multiset<std::string>& v) {
  std::string s;
  for (const std::string& f : v) s += "\n      " + f;
  return s.empty() ? " none" : s;
}

class ConvPdfFaults : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SetProgressOutput(false);
    s_pLogs = new api_test::LogsInTempFolder;
    s_strRoot = api_test::MakeDataRoot();
    ASSERT_EQ(PRAXEL_Init(s_strRoot.c_str(), nullptr), 1) << GetLastErrorCopy();
    s_nHandle = PRAXEL_NewInstance();
  }
  static void TearDownTestSuite() {
    PRAXEL_Exit();
    delete s_pLogs;
    s_pLogs = nullptr;
  }
  static api_test::LogsInTempFolder* s_pLogs;
  static std::string s_strRoot;
  static int s_nHandle;
};
api_test::LogsInTempFolder* ConvPdfFaults::s_pLogs = nullptr;
std::string ConvPdfFaults::s_strRoot;
int ConvPdfFaults::s_nHandle = -1;

TEST_F(ConvPdfFaults, PrintedThesisGivesTheFindingsOfItsWordFile) {
  if (!convtest::Installed("/usr/bin/soffice")) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  if (!convtest::Installed("/usr/bin/pdftotext")) GTEST_SKIP() << "poppler-utils is not installed";
  const Fault kFaults[] = {kClean,         kChapterSkipped,       kSectionRepeated, kSectionOfOtherChapter,
                           kFigureSkipped, kFigureOfOtherChapter, kFigureCopied,    kPictureWithoutCaption,
                           kTableWithoutCaption, kFormulaRepeated, kReferenceSkipped};
  // LUMARIK_PDF_FAULTS_DIR keeps the theses, their PDFs and the converted packages there to look into.
  const char* pszKeep = std::getenv("LUMARIK_PDF_FAULTS_DIR");
  std::string strWord, strPdf;
  if (pszKeep != nullptr && *pszKeep != '\0') {
    strWord = std::string(pszKeep) + "/docx";
    strPdf = std::string(pszKeep) + "/pdf";
    fs::remove_all(strWord);
    fs::remove_all(strPdf);
    fs::create_directories(strWord);
    fs::create_directories(strPdf);
  } else {
    strWord = lumarik_test::MakeTempDir("pdffault_docx");
    strPdf = lumarik_test::MakeTempDir("pdffault_pdf");
  }
  const std::string strPng = GreyPng(160, 100);
  struct Case {
    std::string name, what;
    const Way* way;
    Fault fault;
  };
  std::vector<Case> cases;
  std::vector<std::string> argv = {"/usr/bin/soffice", "-env:UserInstallation=file://" + strPdf + "/profile",
                                   "--headless", "--convert-to", "pdf", "--outdir", strPdf};
  for (const Way& w : kWays) {
    for (Fault f : kFaults) {
      Thesis thesis(w, f);
      thesis.strPicture = strPng;
      word_test::Entries entries = thesis.Build();
      for (auto& e : entries) {
        RealNamespaces(e.second);
        if (e.first == "word/document.xml") FieldsAsShown(e.second);
      }
      if (f != kClean && Expect(w, thesis, f).code.empty()) continue;
      const std::string strName = "thesis" + std::to_string(cases.size() + 1);
      ASSERT_FALSE(word_test::Pkg(strWord, strName + ".docx", entries).empty());
      cases.push_back({strName, std::string(w.name) + ", " + FaultName(f), &w, f});
      argv.push_back(strWord + "/" + strName + ".docx");
    }
  }
  // One LibreOffice run prints them all.
  const convtest::RunOutcome r = convtest::RunProgram(argv, 900);
  ASSERT_EQ(r.code, 0) << r.err;
  std::printf("[seconds] LibreOffice printed %zu theses: %.1f s\n", cases.size(), r.seconds);
  for (const Case& c : cases) {
    const std::string strDocx = strWord + "/" + c.name + ".docx", strPdfFile = strPdf + "/" + c.name + ".pdf";
    if (!lumarik_test::FileExists(strPdfFile)) {
      ADD_FAILURE() << c.what << ": LibreOffice wrote no PDF";
      continue;
    }
    const std::string strText = strPdf + "/" + c.name + ".txt";
    convtest::RunProgram({"/usr/bin/pdftotext", "-layout", strPdfFile, strText});
    const std::string strMissing = Unprinted(*c.way, Thesis(*c.way, c.fault), lumarik_test::ReadFile(strText));
    if (!strMissing.empty()) {
      std::printf("[not compared] %s: LibreOffice did not print %s\n", c.what.c_str(), strMissing.c_str());
      continue;
    }
    const std::multiset<std::string> word = Findings(PRAXEL_CheckReportF(strDocx.c_str(), "", "", 6, 1, false, s_nHandle));
    const char* pszPdf = PRAXEL_CheckReportF(strPdfFile.c_str(), "", "", 6, 1, false, s_nHandle);
    EXPECT_NE(pszPdf, nullptr) << c.what << ": " << GetLastErrorCopy();
    const std::multiset<std::string> pdf = Findings(pszPdf);
    // The converted package stays beside the PDF: `lumarik dump` it to see why they differ.
    EXPECT_EQ(pdf, word) << c.what << " (" << strPdf << "/" << c.name << ".docx)\n    Word:" << Show(word)
                         << "\n    PDF:" << Show(pdf);
  }
}

}  // namespace
