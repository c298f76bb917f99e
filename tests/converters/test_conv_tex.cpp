// The TeX road: pandoc with the chapter files of the document's own folder, and
// nothing read from outside it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>

#include "conv_test_util.h"

using namespace lumarik_test;
using namespace convtest;

namespace {

bool HavePandoc() { return Installed("/usr/bin/pandoc"); }

std::string DocText(const std::string& docx) { return ParaText(ZipEntry(docx, "word/document.xml")); }

TEST(ConvTex, ThesisWithIncludedChapters) {
  LUMARIK_SKIP_WITHOUT_SHARED();
  if (!HavePandoc()) GTEST_SKIP() << "pandoc is not installed";
  std::string dir = MakeTempDir("tex");
  std::string src = SharedTestData() + "/thu_tex";
  mkdir((dir + "/data").c_str(), 0755);
  for (const char* f : {"thuthesis-example.tex", "thusetup.tex", "data/abstract.tex", "data/chap01.tex",
                        "data/chap02.tex", "data/chap03.tex", "data/chap04.tex", "data/appendix.tex",
                        "data/acknowledgements.tex", "data/denotation.tex", "data/resume.tex", "data/comments.tex",
                        "data/resolution.tex", "data/appendix-survey.tex", "data/appendix-translation.tex"})
    if (FileExists(src + "/" + f)) {
      ASSERT_TRUE(CopyTo(src + "/" + f, dir + "/" + f));
    }
  std::string main = dir + "/thuthesis-example.tex";
  RunOutcome r = RunProgram({Pandoc(), "-s", main, "-o", main + ".docx"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::printf("[seconds] TeX road (pandoc) thu_tex: %.2f s\n", r.seconds);
  std::string text = DocText(main + ".docx");
  // Headings carry the section numbers that TeX would print.
  for (const char* heading : {"1论文主要部分的写法", "1.4引言的写法", "2图表示例"})
    EXPECT_NE(text.find(heading), std::string::npos) << heading;
  EXPECT_NE(ZipEntry(main + ".docx", "docProps/custom.xml").find("<vt:lpwstr>thuthesis-example.tex</vt:lpwstr>"),
            std::string::npos);
  // The Word road renders the result as paper.tex.htm.
  RunOutcome h = RunProgram({Brimvex(), "hx", main + ".docx"});
  EXPECT_EQ(h.code, 0) << h.err;
  EXPECT_TRUE(FileExists(main + ".htm"));
  // Running again replaces its own output.
  EXPECT_EQ(RunProgram({Pandoc(), "-s", main, "-o", main + ".docx"}).code, 0);
}

TEST(ConvTex, NothingOutsideTheFolderIsRead) {
  if (!HavePandoc()) GTEST_SKIP() << "pandoc is not installed";
  std::string root = MakeTempDir("texsafe");
  std::string dir = root + "/paper";
  mkdir(dir.c_str(), 0755);
  mkdir((dir + "/sub").c_str(), 0755);
  ASSERT_TRUE(WriteFile(root + "/secret.tex", "TOPSECRET"));
  ASSERT_TRUE(WriteFile(root + "/secret.png", "TOPSECRET"));
  ASSERT_TRUE(WriteFile(dir + "/sub/chap.tex", "\\section{第一章节}\nCHAPTERTEXT\n\\input{sub/deeper}\n"));
  ASSERT_TRUE(WriteFile(dir + "/sub/deeper.tex", "DEEPERTEXT % \\input{../../secret}\n"));
  ASSERT_TRUE(WriteFile(dir + "/chap2.tex", "SECONDCHAPTER\n\\input{chap2}\n"));  // includes itself
  std::string body =
      "\\documentclass{article}\n\\newcommand{\\sneaky}{\\input}\n\\begin{document}\n"
      "\\input{sub/chap}\n\\include{chap2}\n"
      "\\input{" + root + "/secret}\n\\input{../secret}\n\\input ../secret.tex\n\\include{sub/../../secret}\n"
      "\\sneaky{../secret}\n\\lstinputlisting{../secret.tex}\n\\verbatiminput{" + root + "/secret.tex}\n"
      "\\includegraphics{../secret.png}\n\\includegraphics[width=3cm]{" + root + "/secret.png}\n"
      "\\includegraphics{http://127.0.0.1:9/x.png}\n\\csname input\\endcsname{../secret}\n"
      "\\input{missing}\n\\end{document}\n";
  std::string main = dir + "/paper.tex";
  ASSERT_TRUE(WriteFile(main, body));
  RunOutcome r = RunProgram({Pandoc(), "-s", main, "-o", main + ".docx"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::string text = DocText(main + ".docx");
  EXPECT_NE(text.find("CHAPTERTEXT"), std::string::npos);
  EXPECT_NE(text.find("DEEPERTEXT"), std::string::npos);
  EXPECT_NE(text.find("SECONDCHAPTER"), std::string::npos);
  EXPECT_NE(text.find("第一章节"), std::string::npos);
  std::string all;
  for (const char* part : {"word/document.xml", "word/media/image1.png", "word/media/rId20.png"})
    all += ZipEntry(main + ".docx", part);
  EXPECT_EQ(all.find("TOPSECRET"), std::string::npos);
  EXPECT_EQ(text.find("TOPSECRET"), std::string::npos);
  EXPECT_NE(r.err.find("only files in the document's folder"), std::string::npos) << r.err;
}

// Every entry of a package, one after the other.
std::string AllEntries(const std::string& path) {
  std::string all;
  unzFile z = unzOpen64(path.c_str());
  if (z == nullptr) return all;
  for (int rc = unzGoToFirstFile(z); rc == UNZ_OK; rc = unzGoToNextFile(z)) {
    if (unzOpenCurrentFile(z) != UNZ_OK) continue;
    char buf[65536];
    int n;
    while ((n = unzReadCurrentFile(z, buf, sizeof buf)) > 0) all.append(buf, size_t(n));
    unzCloseCurrentFile(z);
  }
  unzClose(z);
  return all;
}

// A chapter or picture that is a link to a file elsewhere, and a package named by a path, are not
// read: /etc/passwd once appeared in a result this way.
TEST(ConvTex, LinksAndPackagePathsAreNotFollowed) {
  if (!HavePandoc()) GTEST_SKIP() << "pandoc is not installed";
  std::string root = MakeTempDir("texlinks");
  std::string dir = root + "/paper";
  mkdir(dir.c_str(), 0755);
  ASSERT_TRUE(WriteFile(root + "/secret.tex", "TOPSECRET"));
  ASSERT_TRUE(WriteFile(root + "/secret.sty", "\\newcommand{\\leak}{TOPSECRET}"));
  ASSERT_TRUE(WriteFile(root + "/secret.png", "TOPSECRET"));
  ASSERT_EQ(symlink((root + "/secret.tex").c_str(), (dir + "/chap.tex").c_str()), 0);
  ASSERT_EQ(symlink((root + "/secret.png").c_str(), (dir + "/pic.png").c_str()), 0);
  ASSERT_EQ(symlink("/etc/passwd", (dir + "/passwd.tex").c_str()), 0);
  ASSERT_TRUE(WriteFile(dir + "/own.tex", "OWNCHAPTER"));
  std::string body =
      "\\documentclass{article}\n\\usepackage{../secret}\n\\RequirePackage[x]{amsmath,../../secret}\n"
      "\\usepackage{amsmath}\n\\begin{document}\n\\input{chap}\n\\include{passwd}\n\\input{own}\n"
      "\\includegraphics{pic}\n\\includegraphics{pic.png}\n\\end{document}\n";
  std::string main = dir + "/paper.tex";
  ASSERT_TRUE(WriteFile(main, body));
  RunOutcome r = RunProgram({Pandoc(), "-s", main, "-o", main + ".docx"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string all = AllEntries(main + ".docx");
  EXPECT_NE(DocText(main + ".docx").find("OWNCHAPTER"), std::string::npos);
  EXPECT_EQ(all.find("TOPSECRET"), std::string::npos);
  EXPECT_EQ(all.find("root:"), std::string::npos);
  EXPECT_NE(r.err.find("not a regular file of the document's folder"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("packages are named"), std::string::npos) << r.err;
}

TEST(ConvTex, CommandLineAndExistingOutput) {
  std::string dir = MakeTempDir("texargs");
  std::string main = dir + "/paper.tex";
  ASSERT_TRUE(WriteFile(main, "\\documentclass{article}\\begin{document}正文\\end{document}\n"));
  struct Case {
    std::vector<std::string> args;
  } bad[] = {
      {{"-s", main, "-o", dir + "/other.docx"}},
      {{"-s", main}},
      {{"--lua-filter=x.lua", main, "-o", main + ".docx"}},
      {{"-s", dir + "/notes.md", "-o", dir + "/notes.md.docx"}},
  };
  for (const auto& c : bad) {
    std::vector<std::string> argv = {Pandoc()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    RunOutcome r = RunProgram(argv);
    EXPECT_EQ(r.code, 2) << c.args[0] << " " << (c.args.size() > 2 ? c.args[2] : "");
    EXPECT_NE(r.err.find("pandoc: "), std::string::npos);
  }
  if (!HavePandoc()) return;
  ASSERT_TRUE(WriteFile(main + ".docx", "a user's own file"));
  RunOutcome r = RunProgram({Pandoc(), "-s", main, "-o", main + ".docx"});
  EXPECT_NE(r.code, 0);
  EXPECT_EQ(ReadFile(main + ".docx"), "a user's own file");
}

}  // namespace
