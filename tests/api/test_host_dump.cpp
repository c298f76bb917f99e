// `lumarik dump`: the built host run on small packages and on the shared real documents.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../docx/word_fixture.h"
#include "test_support.h"

namespace {

using lumarik_test::ReadFile;

// Runs the built program as a child process and checks its exit code, its output and the files it
// leaves. Host starts it through the shell and captures both streams, Parse splits the dump into
// paragraph lines and the rest, and ExpectWellFormed compares the counts with the document result
// written beside the input. The tests then look up single paragraphs by text. Inputs are built or
// copied into temporary folders, because a dump writes next to its input.
struct HostRun {
  // Stays -1 when the child cannot be started or does not exit normally, so it cannot be mistaken
  // for a real exit code.
  int rc = -1;
  std::string out, err;
};

// Wraps an argument for the shell. Inside single quotes only the quote itself is special, so it is
// closed, escaped and reopened: a'b becomes 'a'\''b'. Blanks and dollar signs pass through
// unchanged.
std::string Quote(const std::string& s) {
  std::string r = "'";
  for (char c : s) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return r + "'";
}

std::string HostPath() { return lumarik_test::DataRoot() + "/tools/lumarik/lumarik"; }

// Runs the host with a private data root, so the built Data folder stays untouched.
HostRun Host(const std::vector<std::string>& args) {
  // Static, so the private root and the folder for the error stream are made on the first run and
  // shared by later ones in this process.
  static const std::string s_root = lumarik_test::MakePrivateDataRoot();
  static const std::string s_tmp = lumarik_test::MakeTempDir("host");
  std::string cmd = "LUMARIK_DATA_ROOT=" + Quote(s_root) + " " + Quote(HostPath());
  for (const std::string& a : args) cmd += " " + Quote(a);
  const std::string strErr = s_tmp + "/stderr.txt";
  // popen delivers only standard output, so the error stream goes through a file. Each run
  // overwrites it.
  cmd += " 2>" + Quote(strErr);
  HostRun r;
  FILE* fp = popen(cmd.c_str(), "r");
  if (fp == nullptr) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), fp)) > 0) r.out.append(buf, n);
  // Waits for the child to end; only then is the error file complete, so it must be read after
  // this.
  int st = pclose(fp);
  r.rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.err = ReadFile(strErr);
  return r;
}

// A final line end adds no empty entry, while empty lines in between are kept.
std::vector<std::string> Lines(const std::string& s) {
  std::vector<std::string> v;
  std::istringstream in(s);
  std::string line;
  while (std::getline(in, line)) v.push_back(line);
  return v;
}

// Empty fields are kept, so columns hold their positions: two tabs in a row give an empty middle
// field, and an empty line gives one empty field.
std::vector<std::string> Split(const std::string& s) {
  std::vector<std::string> v;
  size_t a = 0;
  while (true) {
    size_t b = s.find('\t', a);
    v.push_back(s.substr(a, b == std::string::npos ? std::string::npos : b - a));
    if (b == std::string::npos) return v;
    a = b + 1;
  }
}

// The paragraph lines of a dump: those between the "# paragraphs N" head and the next head.
struct Dumped {
  // -1 until the head is seen, so a dump without that head cannot match its number of lines.
  long nDeclared = -1;
  std::vector<std::vector<std::string>> paras;  // paraId, type, page, font, size, line_space, text
  // Everything outside the paragraph section, including the heads of the other sections.
  std::vector<std::string> rest;
};

Dumped Parse(const std::string& out) {
  Dumped d;
  // 0 before the paragraph head, 1 inside its section, 2 after the next head. Only lines met in
  // state 1 are split into fields.
  int nSection = 0;
  for (const std::string& line : Lines(out)) {
    // 13 is the length of "# paragraphs ", so the number starts right behind it.
    if (line.compare(0, 13, "# paragraphs ") == 0) {
      d.nDeclared = strtol(line.c_str() + 13, nullptr, 10);
      nSection = 1;
    } else if (!line.empty() && line[0] == '#') {
      // A paragraph line begins with its hexadecimal id, so a leading "#" marks a new section and
      // not a text.
      nSection = 2;
      d.rest.push_back(line);
    } else if (nSection == 1) {
      d.paras.push_back(Split(line));
    } else {
      d.rest.push_back(line);
    }
  }
  return d;
}

// The paragraph count the document result beside the input declares.
long ParaCount(const std::string& strXml) {
  std::string s = ReadFile(strXml);
  size_t a = s.find("<ParaCount>");
  // 11 is the length of the tag. A missing tag gives -2, which differs from both a line count and
  // the -1 of a missing head.
  return a == std::string::npos ? -2 : strtol(s.c_str() + a + 11, nullptr, 10);
}

// Lower-case digits are refused: the ids are expected as exactly eight upper-case hexadecimal
// digits.
bool IsHex8(const std::string& s) {
  return s.size() == 8 && s.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

// Three counts have to agree: the one in the head, the lines really printed and the one in the
// document result.
void ExpectWellFormed(const Dumped& d, const std::string& strXml) {
  EXPECT_EQ(d.nDeclared, static_cast<long>(d.paras.size()));
  EXPECT_EQ(static_cast<long>(d.paras.size()), ParaCount(strXml));
  for (const auto& p : d.paras) {
    // Guards the access to p[0] below. A failed ASSERT leaves only this helper, not the calling
    // test, which goes on with its own checks.
    ASSERT_EQ(p.size(), 7u) << (p.empty() ? "" : p[0]);
    EXPECT_TRUE(IsHex8(p[0])) << p[0];
  }
}

class HostDump : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so a missing program is reported
    // once and clearly.
    if (!lumarik_test::FileExists(HostPath())) GTEST_FAIL() << "build the lumarik target first: " << HostPath();
  }
};

// Builds a package with a heading, a body paragraph, a captioned table and a captioned figure. The
// table's caption stands above it and the figure's below. Returns the path, which the caller
// checks for being empty.
std::string SmallReport(const std::string& strDir, const std::string& strName) {
  using word_test::P;
  auto tc = [](const char* t) { return std::string("<w:tc>") + word_test::P(t) + "</w:tc>"; };
  const std::string body =
      P("1 绪论", "<w:outlineLvl w:val=\"0\"/>", "<w:rFonts w:eastAsia=\"黑体\"/><w:sz w:val=\"32\"/>") +
      P("本文研究城市供水管网的漏损。", "<w:spacing w:line=\"360\"/>",
        "<w:rFonts w:eastAsia=\"宋体\"/><w:sz w:val=\"21\"/>") +
      P("表1 测试数据") + "<w:tbl><w:tblPr/><w:tr>" + tc("甲") + tc("乙") + "</w:tr><w:tr>" + tc("1") + tc("2") +
      "</w:tr></w:tbl>" + "<w:p><w:r><w:drawing><a:blip r:embed=\"rId5\"/></w:drawing></w:r></w:p>" +
      P("图1 系统结构");
  // The id ties the picture reference in the body to the media file; the dump is expected to print
  // both.
  const std::string rels = word_test::Rels(
      "<Relationship Id=\"rId5\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
      "Target=\"media/image1.png\"/>");
  return word_test::Pkg(strDir, strName,
                        {{"word/document.xml", word_test::Document(body)},
                         {"word/_rels/document.xml.rels", rels},
                         {"word/media/image1.png", "\x89PNG\r\n\x1a\n"}});
}

// The paragraph of the text; a table's or figure's place (which shows its caption) only when asked for.
const std::vector<std::string>* FindPara(const Dumped& d, const std::string& strText, bool bPlace = false) {
  // A caption text occurs twice, once as the caption and once at the place of its table or figure,
  // so the type decides which one is meant. The pointer refers into d and is valid only as long as
  // d is unchanged.
  for (const auto& p : d.paras)
    if (p.size() == 7 && p[6] == strText && bPlace == (p[1] == "table" || p[1] == "figure")) return &p;
  return nullptr;
}

TEST_F(HostDump, PrintsParagraphsTablesAndFiguresOfASmallReport) {
  const std::string dir = lumarik_test::MakeTempDir("dump");
  const std::string path = SmallReport(dir, "report.docx");
  ASSERT_FALSE(path.empty());
  HostRun r = Host({"dump", path});
  ASSERT_EQ(r.rc, 0) << r.err;
  // Like every import, the outputs land beside the input.
  EXPECT_NE(r.err.find(dir + "/report.xml"), std::string::npos) << r.err;
  Dumped d = Parse(r.out);
  ExpectWellFormed(d, dir + "/report.xml");

  const auto* pHead = FindPara(d, "1 绪论");
  ASSERT_NE(pHead, nullptr) << r.out;
  EXPECT_EQ((*pHead)[1], "H1");
  EXPECT_EQ((*pHead)[3], "黑体");
  // The document gives sizes in half points: 32 becomes 16 here, and 21 becomes 10.5 for the body
  // text.
  EXPECT_EQ((*pHead)[4], "16");
  const auto* pBody = FindPara(d, "本文研究城市供水管网的漏损。");
  ASSERT_NE(pBody, nullptr) << r.out;
  EXPECT_EQ((*pBody)[1], "text");
  EXPECT_EQ((*pBody)[3], "宋体");
  EXPECT_EQ((*pBody)[4], "10.5");
  // The line spacing is printed as the raw value from the document, not converted.
  EXPECT_EQ((*pBody)[5], "360");
  const auto* pTableCap = FindPara(d, "表1 测试数据");
  ASSERT_NE(pTableCap, nullptr) << r.out;
  EXPECT_EQ((*pTableCap)[1], "table-caption");
  const auto* pFigureCap = FindPara(d, "图1 系统结构");
  ASSERT_NE(pFigureCap, nullptr) << r.out;
  EXPECT_EQ((*pFigureCap)[1], "figure-caption") << r.out;
  // The places of the table and the figure are paragraphs too.
  auto count = [&](const char* type) {
    return std::count_if(d.paras.begin(), d.paras.end(), [&](const std::vector<std::string>& p) { return p[1] == type; });
  };
  EXPECT_EQ(count("table"), 1);
  EXPECT_EQ(count("figure"), 1);
  EXPECT_NE(FindPara(d, "表1 测试数据", true), nullptr) << r.out;
  EXPECT_NE(FindPara(d, "图1 系统结构", true), nullptr) << r.out;

  const std::vector<std::string>& rest = d.rest;
  // Compares whole lines, so the leading blanks, the tabs and the order of cells count too.
  auto has = [&](const std::string& strLine) { return std::find(rest.begin(), rest.end(), strLine) != rest.end(); };
  EXPECT_TRUE(has("  row 1\t甲\t乙")) << r.out;
  EXPECT_TRUE(has("  row 2\t1\t2")) << r.out;
  bool bTable = false, bFigure = false;
  for (const std::string& line : rest) {
    std::vector<std::string> f = Split(line);
    // The five fields are the name, the paragraph, the rows, the columns and the caption. Field 1
    // is left unchecked. The flags make sure that the entry exists, since the checks inside would
    // otherwise not run at all.
    if (f.size() == 5 && f[0] == "table 1") {
      bTable = true;
      EXPECT_EQ(f[2], "2");
      EXPECT_EQ(f[3], "2");
      EXPECT_EQ(f[4], "表1 测试数据");
    }
    if (f.size() == 5 && f[0] == "figure 1") {
      bFigure = true;
      // The file is shown as the relationship's target, relative to the word folder.
      EXPECT_EQ(f[2], "media/image1.png");
      EXPECT_EQ(f[3], "rId5");
      EXPECT_EQ(f[4], "图1 系统结构");
    }
  }
  EXPECT_TRUE(bTable) << r.out;
  EXPECT_TRUE(bFigure) << r.out;
  EXPECT_TRUE(has("# tables 1: table\tparagraph\trows\tcolumns\tcaption"));
  EXPECT_TRUE(has("# figures 1: figure\tparagraph\tfile\tid\tcaption"));
}

TEST_F(HostDump, TextsKeepOneLinePerParagraph) {
  // A tab and a line break inside a paragraph are written escaped.
  const std::string dir = lumarik_test::MakeTempDir("dumpesc");
  // The C++ literal a\\b puts a single backslash into the document.
  const std::string body = "<w:p><w:r><w:t>前</w:t></w:r><w:r><w:tab/></w:r><w:r><w:t>a\\b</w:t></w:r></w:p>" +
                           word_test::P("下一段");
  const std::string path = word_test::Pkg(dir, "esc.docx", {{"word/document.xml", word_test::Document(body)}});
  HostRun r = Host({"dump", path});
  ASSERT_EQ(r.rc, 0) << r.err;
  Dumped d = Parse(r.out);
  ExpectWellFormed(d, dir + "/esc.xml");
  ASSERT_NE(FindPara(d, "下一段"), nullptr) << r.out;
  bool bFound = false;
  // The tab becomes a backslash and a t, and the backslash is doubled. Without the doubling, a
  // text that really contains \t would look the same as a tab.
  for (const auto& p : d.paras) bFound = bFound || p[6] == "前\\ta\\\\b";
  EXPECT_TRUE(bFound) << r.out;
}

TEST_F(HostDump, UsageAndFailures) {
  const std::string dir = lumarik_test::MakeTempDir("dumpbad");
  // Three ways to fail on a file: it is missing, it is no zip package, or it is a package without
  // the main document part.
  ASSERT_TRUE(lumarik_test::WriteFile(dir + "/broken.docx", "not a zip package"));
  ASSERT_FALSE(word_test::Pkg(dir, "nodoc.docx", {{"word/styles.xml", word_test::Styles("")}}).empty());
  // A good document, so the cases using it can fail only because of their arguments.
  const std::string ok = SmallReport(dir, "ok.docx");
  // Wrong usage exits with 2 and a file that cannot be dumped with 1. In both cases standard
  // output stays empty and the reason goes to the error stream, so a script reading the dump gets
  // no half result.
  struct C {
    std::vector<std::string> args;
    int rc;
    bool bOut;  // something on stdout
  } cases[] = {
      {{"dump"}, 2, false},
      {{"dump", "--bogus", ok}, 2, false},
      {{"dump", ok, ok}, 2, false},
      {{"dump", "-"}, 2, false},
      {{"dump", dir + "/missing.docx"}, 1, false},
      {{"dump", dir + "/broken.docx"}, 1, false},
      {{"dump", dir + "/nodoc.docx"}, 1, false},
  };
  for (const C& c : cases) {
    SCOPED_TRACE(c.args.back());
    HostRun r = Host(c.args);
    EXPECT_EQ(r.rc, c.rc) << r.out << r.err;
    EXPECT_EQ(!r.out.empty(), c.bOut) << r.out;
    EXPECT_FALSE(r.err.empty());
  }
  HostRun help = Host({"dump", "--help"});
  EXPECT_EQ(help.rc, 0);
  // 20 is the length of the expected beginning, blank included.
  EXPECT_EQ(help.out.compare(0, 20, "usage: lumarik dump "), 0) << help.out;
  EXPECT_NE(help.out.find("beside FILE"), std::string::npos);
  // The top-level help lists the command.
  EXPECT_NE(Host({"--help"}).out.find("dump"), std::string::npos);
}

// The escaping of the dump's text field.
std::string Field(const std::string& s) {
  // Works byte by byte, which suits UTF-8: the bytes of a multi-byte character are all above the
  // ASCII range and cannot match an escaped one.
  std::string r;
  for (char c : s) {
    if (c == '\\') r += "\\\\";
    else if (c == '\t') r += "\\t";
    else if (c == '\n') r += "\\n";
    else if (c == '\r') r += "\\r";
    else r += c;
  }
  return r;
}

TEST_F(HostDump, PrintsTheStructureOfEachSharedDocument) {
  LUMARIK_SKIP_WITHOUT_SHARED();
  const std::string root = lumarik_test::SharedTestData();
  std::vector<std::string> names;
  if (DIR* dp = opendir(root.c_str())) {
    while (dirent* e = readdir(dp)) {
      std::string n = e->d_name;
      // The length test keeps compare from starting before the name's beginning and leaves out a
      // file called just ".docx".
      if (n.size() > 5 && n.compare(n.size() - 5, 5, ".docx") == 0) names.push_back(n);
    }
    closedir(dp);
  }
  // readdir promises no order; sorting makes runs comparable.
  std::sort(names.begin(), names.end());
  // Without this, a folder that cannot be opened or holds no documents would pass with nothing
  // checked.
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string dir = lumarik_test::MakeTempDir("dumpshared");
    // The document is copied first, because the outputs land beside the input and the shared
    // folder must stay as it is.
    ASSERT_TRUE(lumarik_test::WriteFile(dir + "/" + name, ReadFile(root + "/" + name)));
    HostRun r = Host({"dump", dir + "/" + name});
    ASSERT_EQ(r.rc, 0) << r.err;
    const std::string base = name.substr(0, name.size() - 5);
    Dumped d = Parse(r.out);
    EXPECT_GT(d.paras.size(), 0u);
    ExpectWellFormed(d, dir + "/" + base + ".xml");
    // Every heading of the written expectation appears, in order, with its level.
    std::ifstream in(std::string(LUMARIK_SOURCE_DIR) + "/tests/docx/expect/" + base + ".txt");
    ASSERT_TRUE(in.good()) << "no expectation for " << base;
    std::string line;
    // Index of the first paragraph not yet matched. A heading found at 4 makes the next search
    // start at 5, so order is checked and two equal headings need two paragraphs.
    size_t nAt = 0;
    while (std::getline(in, line)) {
      // Takes only lines such as "H1 text". The cast is needed because isdigit is undefined for
      // negative char values.
      if (line.size() < 3 || line[0] != 'H' || !isdigit(static_cast<unsigned char>(line[1]))) continue;
      const std::string type = line.substr(0, line.find(' '));
      // The expectation holds plain text, so it is escaped like the dump before comparing. Only
      // the beginning has to match; the dumped text may be longer.
      const std::string text = Field(line.substr(type.size() + 1));
      size_t i = nAt;
      while (i < d.paras.size() && !(d.paras[i][1] == type && d.paras[i][6].compare(0, text.size(), text) == 0)) ++i;
      EXPECT_LT(i, d.paras.size()) << "heading not dumped in order: " << line;
      // After a miss the position stays, so one missing heading is reported alone and does not
      // make all later ones fail.
      if (i < d.paras.size()) nAt = i + 1;
    }
  }
}

}  // namespace
