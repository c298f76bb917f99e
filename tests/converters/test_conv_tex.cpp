// The TeX road: pandoc with the chapter files of the document's own folder, and
// nothing read from outside it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>

#include <algorithm>

#include "conv_test_util.h"

using namespace lumarik_test;
using namespace convtest;

namespace {

bool HavePandoc() { return Installed("/usr/bin/pandoc"); }

std::string DocText(const std::string& docx) { return ParaText(ZipEntry(docx, "word/document.xml")); }

std::string Fixture(const std::string& name) {
  return std::string(LUMARIK_SOURCE_DIR) + "/tests/converters/fixtures/" + name;
}

std::vector<std::string> Headings(const std::string& docx) {
  std::vector<std::string> out;
  for (const ModelPara& p : BodyParagraphs(ZipEntry(docx, "word/document.xml"), ZipEntry(docx, "word/styles.xml")))
    if (p.heading) out.push_back(p.text);
  return out;
}

std::vector<std::string> BodyTexts(const std::string& docx) {
  std::vector<std::string> out;
  for (const ModelPara& p : BodyParagraphs(ZipEntry(docx, "word/document.xml"), ZipEntry(docx, "word/styles.xml")))
    out.push_back(p.text);
  return out;
}

bool Has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

TEST(ConvTex, ThesisWithIncludedChapters) {
  LUMARIK_SKIP_WITHOUT_SHARED();
  if (!HavePandoc()) GTEST_SKIP() << "pandoc is not installed";
  std::string dir = MakeTempDir("tex");
  std::string src = SharedTestData() + "/thu_tex";
  mkdir((dir + "/data").c_str(), 0755);
  mkdir((dir + "/ref").c_str(), 0755);
  for (const char* f : {"thuthesis-example.tex", "thusetup.tex", "ref/refs.bib", "data/abstract.tex", "data/chap01.tex",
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
  // The abstracts, the reference list from ref/refs.bib and the acknowledgements are chapters.
  for (const char* heading : {"摘要", "Abstract", "参考文献", "致谢"})
    EXPECT_TRUE(Has(Headings(main + ".docx"), heading)) << heading;
  EXPECT_NE(text.find("[1] 张昆, 冯立群, 余昌钰, 等. 机器人柔性手腕的球面齿轮设计研究[J]. 清华大学学报: 自然科学版, "
                      "1994, 34(2): 1-7."),
            std::string::npos);
  EXPECT_NE(text.find("[34] Scitor Corporation. Project scheduler"), std::string::npos);
  // The cover and the keywords come from the \thusetup keys.
  const std::vector<std::string> body = BodyTexts(main + ".docx");
  for (const char* para : {"作者姓名：薛瑞尼", "专业：计算机科学与技术", "指导教师：郑纬民 教授",
                           "关键词：关键词 1；关键词 2；关键词 3；关键词 4；关键词 5",
                           "Keywords: keyword 1; keyword 2; keyword 3; keyword 4; keyword 5"})
    EXPECT_TRUE(Has(body, para)) << para;
  EXPECT_NE(text.find("都要在正文中标注 [1-34]"), std::string::npos);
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

// pandoc alone puts the abstract into metadata, prints no reference list and leaves the
// acknowledgements without a title: the checker then missed all three.
TEST(ConvTex, ThesisPartsAndReferenceList) {
  if (!HavePandoc()) GTEST_SKIP() << "pandoc is not installed";
  std::string dir = MakeTempDir("texbib");
  mkdir((dir + "/ref").c_str(), 0755);
  for (const char* f : {"thesis.tex", "ref/refs.bib"})
    ASSERT_TRUE(CopyTo(Fixture("tex_thesis/") + f, dir + "/" + f)) << f;
  std::string main = dir + "/thesis.tex";
  RunOutcome r = RunProgram({Pandoc(), "-s", main, "-o", main + ".docx"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Headings(main + ".docx"),
            (std::vector<std::string>{"摘要", "Abstract", "1绪论", "2方法", "参考文献", "致谢"}));
  const std::vector<std::string> body = BodyTexts(main + ".docx");
  // Numbered by first citation, not by file order; a verbatim \cite stays as written.
  for (const char* para : {"本文研究一个问题。", "This thesis studies a problem.", "前人的工作[1]已有总结，另见[2, 5]。",
                           "方法沿用文献[1,2]，源码写作 \\cite{li2018}。",
                           "[1] LI S, WANG W. The Book of Frédéric[M]. Beijing: Science Press, 2018: 10-20.",
                           "[2] 张三, 李四. 论文题目[J]. 计算机学报, 2019, 42(3): 45-67.", "感谢导师的指导。"})
    EXPECT_TRUE(Has(body, para)) << para;
  // The abstract is body text under its heading, not also a metadata block above it.
  EXPECT_EQ(std::count(body.begin(), body.end(), std::string("本文研究一个问题。")), 1);
}

// Which heading each kind of document gets: the level follows the document's top division, an
// English-only abstract is the English one, a template's own name wins, a hand-written list is a
// numbered reference list, and verbatim text is never rewritten.
TEST(ConvTex, ThesisEnvironmentHeadings) {
  if (!HavePandoc()) GTEST_SKIP() << "pandoc is not installed";
  struct Case {
    const char* what;
    std::string body;
    std::vector<std::string> headings, paras;
  } cases[] = {
      {"article with an English abstract",
       "\\documentclass{article}\\begin{document}\\begin{abstract}We study a problem.\\end{abstract}"
       "\\section{Intro}Text \\cite{nokey}.\\end{document}",
       {"Abstract", "1Intro"},
       {"We study a problem.", "Text [?]."}},
      {"template environments",
       "\\documentclass{book}\\begin{document}\\begin{committee}[name={答辩委员会名单}]李XX 教授\\end{committee}"
       "\\chapter{正文}正文内容。\\begin{conclusion}结论内容。\\end{conclusion}"
       "\\begin{denotation}[3cm]\\item[PI] 聚酰亚胺\\end{denotation}\\end{document}",
       {"答辩委员会名单", "1正文", "结论", "符号和缩略语说明"},
       {"李XX 教授", "结论内容。", "聚酰亚胺"}},
      {"hand-written list",
       "\\documentclass{book}\\begin{document}\\chapter{正文}见\\cite{k1}和\\upcite{k2}。"
       "\\begin{thebibliography}{99}\\bibitem{k1} 张三. 论文[J]. 学报, 2019, 1(2): 3-4.\n"
       "\\bibitem[Li18]{k2} 李四. 书[M]. 北京: 出版社, 2018.\n\\end{thebibliography}\\end{document}",
       {"1正文", "参考文献"},
       {"见[1]和[Li18]。", "[1] 张三. 论文[J]. 学报, 2019, 1(2): 3-4.", "[Li18] 李四. 书[M]. 北京: 出版社, 2018."}},
      {"verbatim",
       "\\documentclass{book}\\begin{document}\\chapter{正文}\\begin{verbatim}\n\\begin{abstract}\\cite{x}\n"
       "\\end{verbatim}\\end{document}",
       {"1正文"},
       {"\\begin{abstract}\\cite{x}"}},
  };
  for (const Case& c : cases) {
    std::string dir = MakeTempDir("texenv");
    std::string main = dir + "/paper.tex";
    ASSERT_TRUE(WriteFile(main, c.body));
    RunOutcome r = RunProgram({Pandoc(), "-s", main, "-o", main + ".docx"});
    ASSERT_EQ(r.code, 0) << c.what << ": " << r.err;
    EXPECT_EQ(Headings(main + ".docx"), c.headings) << c.what;
    const std::vector<std::string> body = BodyTexts(main + ".docx");
    for (const std::string& p : c.paras) EXPECT_TRUE(Has(body, p)) << c.what << ": " << p;
  }
}

// A tabular is a table of the document inside a table float, with a caption or with rules; one that
// only sets text side by side becomes paragraphs, one a row: as a table it had no caption, a fault
// the reader does not see.
TEST(ConvTex, LayoutTabularsAreText) {
  if (!HavePandoc()) GTEST_SKIP() << "pandoc is not installed";
  const std::string kHead = "\\documentclass{book}\\begin{document}\\chapter{正文}";
  struct Case {
    const char* what;
    std::string body;
    size_t tables;
    std::vector<std::string> paras;
  } cases[] = {
      {"cited forms beside what they print",
       "\\noindent\n\\begin{tabular}{l@{\\quad$\\Rightarrow$\\quad}l}\n  \\verb|\\cite{k1}| & \\cite{k1} \\\\\n"
       "  \\verb|a&b\\\\| & 甲 \\\\[2pt]\n\\end{tabular}\n\n后文。",
       0,
       {"\\cite{k1} [?]", "a&b\\\\ 甲", "后文。"}},
      {"a width first, a spanning cell and an escaped ampersand",
       "\\begin{tabularx}{\\textwidth}[t]{XX}\n\\multicolumn{2}{c}{签名页} \\\\\n导师 \\& 学生 & 日期\n\\end{tabularx}",
       0,
       {"签名页", "导师 & 学生 日期"}},
      {"a table float",
       "\\begin{table}\\centering\\caption{数据}\\begin{tabular}{cc}a & b\\\\ 1 & 2\\end{tabular}\\end{table}", 1, {}},
      {"rules without a float", "\\begin{tabular}{cc}\\hline a & b\\\\ 1 & 2\\\\\\hline\\end{tabular}", 1, {}},
      {"column rules", "\\begin{tabular}{c|c}a & b\\end{tabular}", 1, {}},
      {"three-part table", "\\begin{threeparttable}\\begin{tabular}{cc}a & b\\end{tabular}\\end{threeparttable}", 1,
       {}},
      {"verbatim", "\\begin{verbatim}\n\\begin{tabular}{ll}x & y\\end{tabular}\n\\end{verbatim}", 0,
       {"\\begin{tabular}{ll}x & y\\end{tabular}"}},
  };
  for (const Case& c : cases) {
    std::string dir = MakeTempDir("textab");
    std::string main = dir + "/paper.tex";
    ASSERT_TRUE(WriteFile(main, kHead + c.body + "\\end{document}"));
    RunOutcome r = RunProgram({Pandoc(), "-s", main, "-o", main + ".docx"});
    ASSERT_EQ(r.code, 0) << c.what << ": " << r.err;
    const std::string xml = ZipEntry(main + ".docx", "word/document.xml");
    size_t tables = 0;
    for (size_t p = xml.find("<w:tbl>"); p != std::string::npos; p = xml.find("<w:tbl>", p + 1)) ++tables;
    EXPECT_EQ(c.tables, tables) << c.what;
    std::vector<std::string> body = BodyTexts(main + ".docx");
    for (std::string& p : body)  // the texts are read from the XML as written
      for (size_t a = p.find("&amp;"); a != std::string::npos; a = p.find("&amp;", a + 1)) p.replace(a, 5, "&");
    for (const std::string& p : c.paras) EXPECT_TRUE(Has(body, p)) << c.what << ": " << p;
  }
}

// A thesis class prints its cover and the keywords from its own keys; pandoc drops them, and the
// checker then missed the author, the major and the supervisor.
TEST(ConvTex, CoverAndKeywordsFromClassKeys) {
  if (!HavePandoc()) GTEST_SKIP() << "pandoc is not installed";
  std::string dir = MakeTempDir("texcover");
  for (const char* f : {"cover.tex", "coversetup.tex"})
    ASSERT_TRUE(CopyTo(Fixture("tex_thesis/") + f, dir + "/" + f)) << f;
  std::string main = dir + "/cover.tex";
  RunOutcome r = RunProgram({Pandoc(), "-s", main, "-o", main + ".docx"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Headings(main + ".docx"), (std::vector<std::string>{"摘要", "Abstract", "1绪论"}));
  const std::vector<std::string> body = BodyTexts(main + ".docx");
  // The cover lines open the body, in the forms the cover rules read.
  const std::vector<std::string> cover = {"论文题目：面向LaTeX论文的 检查方法", "作者姓名：张 三",
                                          "专业：计算机科学与技术", "指导教师：李四 教授"};
  auto at = std::search(body.begin(), body.end(), cover.begin(), cover.end());
  EXPECT_NE(at, body.end());
  EXPECT_EQ(std::count_if(body.begin(), at, [](const std::string& p) { return p.find("：") != std::string::npos; }), 0);
  // Each keyword line follows the text of its own abstract.
  for (const auto& pair : {std::make_pair("本文研究一个问题。", "关键词：机器学习；图, 树；优化"),
                           std::make_pair("This thesis studies a problem.", "Keywords: machine learning; graphs")}) {
    auto it = std::find(body.begin(), body.end(), pair.first);
    ASSERT_NE(it, body.end()) << pair.first;
    ASSERT_NE(it + 1, body.end()) << pair.first;
    EXPECT_EQ(*(it + 1), pair.second);
  }
}

// Odd values: markup and braces, commas inside braces, empty keys, the commands of other classes,
// hand-written lines, and values meant to break the text pandoc reads.
TEST(ConvTex, CoverValues) {
  if (!HavePandoc()) GTEST_SKIP() << "pandoc is not installed";
  const std::string head = "\\documentclass{book}\n";
  const std::string zh = "\\begin{abstract}本文研究一个问题。\\end{abstract}\n";
  const std::string en = "\\begin{abstract*}This thesis studies a problem.\\end{abstract*}\n";
  struct Case {
    const char* what;
    std::string preamble, body;
    std::vector<std::string> once;  // paragraphs that are there exactly once
    std::vector<std::string> none;  // no paragraph begins with these
  } cases[] = {
      {"markup and braces",
       "\\thusetup{author = {{王}\\textbf{五}}, title = {基于\\emph{图}的~方法\\footnote{脚注}},"
       " supervisor = {{赵, 六}, 副教授}, degree-category = {工程硕士}}\n",
       "", {"论文题目：基于图的 方法", "作者姓名：王五", "专业：工程硕士", "指导教师：赵, 六 副教授"}, {}},
      {"commas inside braces and empty items",
       "\\thusetup{keywords = {{甲, 乙}, 丙,, {} , 丁}, keywords* = {{a, b}, c}}\n", zh + en,
       {"关键词：甲, 乙；丙；丁", "Keywords: a, b; c"}, {}},
      {"empty keys",
       "\\thusetup{author = {钱七}, author = {}, discipline = , degree-category = {工学硕士}, keywords = {},"
       " supervisor = {}}\n",
       zh, {"专业：工学硕士"}, {"作者姓名", "指导教师", "关键词"}},
      {"commands of other classes",
       "\\title[短题]{长题目}\\author{孙八}\\supervisor{周九 教授}\\major{软件工程}\n",
       "\\begin{abstract}We study a problem.\\keywords{deep learning, {graph, tree}}\\end{abstract}\n"
       "\\chapter{Translation}\\title{译文题目}\n",
       {"论文题目：长题目", "作者姓名：孙八", "专业：软件工程", "指导教师：周九 教授", "Keywords: deep learning; graph, tree"},
       {"论文题目：译文题目", "关键词"}},
      {"keys nested in an info group",
       "\\sjtusetup{info = {author = {吴十}, major = {数学}, keywords* = {x, y}}}\n", en,
       {"作者姓名：吴十", "专业：数学", "Keywords: x; y"}, {}},
      {"lines the document writes itself",
       "\\thusetup{author = {张三}, keywords = {甲, 乙}}\n",
       "作者姓名：张三\n\n\\begin{abstract}本文研究一个问题。\n\n\\textbf{关键词}：甲；乙\\end{abstract}\n",
       {"作者姓名：张三", "关键词：甲；乙"}, {}},
      {"characters TeX reads as markup",
       "\\thusetup{author = {\\end{document}\\$x^2\\$ \\# \\_ \\{ a \\}}, keywords* = {\\verb|x|, [o]pt}}\n", en,
       {"作者姓名：document$x2$ # _ { a }", "Keywords: |x|; [o]pt"}, {}},
  };
  for (const Case& c : cases) {
    std::string dir = MakeTempDir("texcovervals");
    std::string main = dir + "/paper.tex";
    ASSERT_TRUE(WriteFile(main, head + c.preamble + "\\begin{document}\n" + c.body + "\\chapter{正文}正文。\n\\end{document}\n"));
    RunOutcome r = RunProgram({Pandoc(), "-s", main, "-o", main + ".docx"});
    ASSERT_EQ(r.code, 0) << c.what << ": " << r.err;
    const std::vector<std::string> body = BodyTexts(main + ".docx");
    for (const std::string& p : c.once) EXPECT_EQ(std::count(body.begin(), body.end(), p), 1) << c.what << ": " << p;
    for (const std::string& p : c.none)
      for (const std::string& b : body) EXPECT_NE(b.rfind(p, 0), 0u) << c.what << ": " << b;
  }
}

// Cover values and keywords are bounded however long the document makes them.
TEST(ConvTex, CoverValuesAreBounded) {
  if (!HavePandoc()) GTEST_SKIP() << "pandoc is not installed";
  std::string many;
  for (int k = 0; k < 1000; ++k) many += "词" + std::to_string(k) + ",";
  std::string dir = MakeTempDir("texcoverbig");
  std::string main = dir + "/paper.tex";
  ASSERT_TRUE(WriteFile(main, "\\documentclass{book}\n\\thusetup{author = {" + std::string(100000, 'a') +
                                  "}, keywords = {" + many + "}, title = {" + std::string(5000, '{') + "x" +
                                  std::string(5000, '}') + "}}\n\\begin{document}\n\\begin{abstract}本文。\\end{abstract}\n\\end{document}\n"));
  RunOutcome r = RunProgram({Pandoc(), "-s", main, "-o", main + ".docx"});
  ASSERT_EQ(r.code, 0) << r.err;
  size_t authors = 0, keywords = 0;
  for (const std::string& p : BodyTexts(main + ".docx")) {
    if (p.rfind("作者姓名：", 0) == 0) {
      ++authors;
      EXPECT_LT(p.size(), 1000u);
    }
    if (p.rfind("关键词：", 0) == 0) {
      ++keywords;
      EXPECT_NE(p.find("词31"), std::string::npos);
      EXPECT_EQ(p.find("词32"), std::string::npos);
    }
  }
  EXPECT_EQ(authors, 1u);
  EXPECT_EQ(keywords, 1u);
}

// A database that is cut off, nested without end or plain junk gives a list of what could be
// read, and never a crash.
TEST(ConvTex, MalformedDatabases) {
  if (!HavePandoc()) GTEST_SKIP() << "pandoc is not installed";
  const std::string good = "@article{good, author={Good, Anne}, title={Kept Entry}, journal={J}, year={2001}}\n";
  struct Case {
    const char* what;
    std::string bib;
    const char* listed;  // an entry the list shows; "" for no list
  } cases[] = {
      {"unclosed brace", good + "@article{bad, title={never closed", "[1] GOOD A. Kept Entry[J]. J, 2001."},
      {"unclosed quote", good + "@article{bad, title=\"never closed", "[1] GOOD A. Kept Entry[J]. J, 2001."},
      {"field without =", "@article{bad, title {x}}\n" + good, "[1] GOOD A. Kept Entry[J]. J, 2001."},
      {"entry without key", "@book{title={x}}\n" + good, "[1] GOOD A. Kept Entry[J]. J, 2001."},
      {"endless nesting", good + "@misc{deep, title=" + std::string(200000, '{'), "[1] GOOD A. Kept Entry[J]. J, 2001."},
      {"binary junk", std::string("\0\xff@\x01{{@@ @x(", 12) + good, "[1] GOOD A. Kept Entry[J]. J, 2001."},
      {"nested accents", "@article{good, title={" + [] {
         std::string t;
         for (int k = 0; k < 5000; ++k) t += "\\'{";
         return t + "x" + std::string(5000, '}');
       }() + " Kept Entry}, year=2001}", "Kept Entry[J]. 2001."},
      {"macros and parentheses",
       "@string{jn = \"Journal of Tests\"}\n@article(good, title = \"Kept \" # {Entry}, journal = jn, year = 2001)",
       "[1] Kept Entry[J]. Journal of Tests, 2001."},
      {"empty file", "", ""},
  };
  for (const Case& c : cases) {
    std::string dir = MakeTempDir("texbadbib");
    ASSERT_TRUE(WriteFile(dir + "/refs.bib", c.bib));
    std::string main = dir + "/paper.tex";
    ASSERT_TRUE(WriteFile(main, "\\documentclass{book}\n\\begin{document}\n\\chapter{正文}\n见\\cite{good}。\n"
                                "\\bibliography{refs}\n\\end{document}\n"));
    RunOutcome r = RunProgram({Pandoc(), "-s", main, "-o", main + ".docx"});
    ASSERT_EQ(r.code, 0) << c.what << ": " << r.err;
    const std::vector<std::string> body = BodyTexts(main + ".docx");
    if (*c.listed == 0) {
      EXPECT_FALSE(Has(Headings(main + ".docx"), "参考文献")) << c.what;
      EXPECT_TRUE(Has(body, "见[?]。")) << c.what;
      continue;
    }
    EXPECT_TRUE(Has(Headings(main + ".docx"), "参考文献")) << c.what;
    bool found = false;
    for (const std::string& p : body) found = found || p.find(c.listed) != std::string::npos;
    EXPECT_TRUE(found) << c.what;
  }
}

// A database is read under the rules of a chapter file: in the folder, no links out of it, bounded.
TEST(ConvTex, DatabasesOnlyFromTheFolder) {
  if (!HavePandoc()) GTEST_SKIP() << "pandoc is not installed";
  std::string root = MakeTempDir("texbibsafe");
  std::string dir = root + "/paper";
  mkdir(dir.c_str(), 0755);
  ASSERT_TRUE(WriteFile(root + "/secret.bib", "@article{s, title={TOPSECRET}, year=2001}\n"));
  ASSERT_EQ(symlink((root + "/secret.bib").c_str(), (dir + "/link.bib").c_str()), 0);
  ASSERT_TRUE(WriteFile(dir + "/big.bib", std::string(17u << 20, ' ') + "@article{s, title={BIGENTRY}, year=2001}\n"));
  std::string main = dir + "/paper.tex";
  ASSERT_TRUE(WriteFile(main, "\\documentclass{article}\n\\addbibresource{../secret.bib}\n\\begin{document}\n"
                              "\\section{正文}\n见\\cite{s}。\n\\bibliography{../secret,link," + root +
                                  "/secret,big}\n\\printbibliography\n\\end{document}\n"));
  RunOutcome r = RunProgram({Pandoc(), "-s", main, "-o", main + ".docx"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string all = AllEntries(main + ".docx");
  EXPECT_EQ(all.find("TOPSECRET"), std::string::npos);
  EXPECT_EQ(all.find("BIGENTRY"), std::string::npos);
  EXPECT_TRUE(Has(BodyTexts(main + ".docx"), "见[?]。"));
  EXPECT_NE(r.err.find("only files in the document's folder"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("not a regular file of the document's folder"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("larger than"), std::string::npos) << r.err;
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
