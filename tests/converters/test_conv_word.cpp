// Brimvex on binary Word and WPS files: the package beside the input with the
// source marker, the rendering, refusal to replace a user's own package, and
// parallel runs with private LibreOffice profiles.
#include <gtest/gtest.h>

#include <dirent.h>

#include <thread>

#include "conv_test_util.h"

using namespace lumarik_test;
using namespace convtest;

namespace {

bool HaveLibreOffice() { return Installed("/usr/lib/libreoffice/program/soffice") || Installed("/usr/bin/soffice"); }

std::string Marker(const std::string& docx) {
  std::string c = ZipEntry(docx, "docProps/custom.xml");
  size_t k = c.find("name=\"LumarikSource\"");
  if (k == std::string::npos) return "";
  size_t v = c.find("<vt:lpwstr>", k);
  if (v == std::string::npos) return "";
  v += 11;
  return c.substr(v, c.find("</vt:lpwstr>", v) - v);
}

std::string HeadingsText(const std::string& htm) {
  std::string all;
  for (auto& e : BodyElements(GbkToUtf8(ReadFile(htm)))) all += NoBlanks(e) + "\n";
  return all;
}

TEST(ConvWord, BinaryWordAndWpsBecomePackagesWithTheirRendering) {
  LUMARIK_SKIP_WITHOUT_SHARED();
  if (!HaveLibreOffice()) GTEST_SKIP() << "LibreOffice is not installed";
  struct Case {
    const char* file;
    const char* stem;
    const char* text;  // a heading or line of the document
  } cases[] = {
      {"hdu_proposal.doc", "开题 报告-初稿", "开题报告"},  // blanks and Chinese in the name
      {"ynnu_proposal.wps", "ynnu_proposal", "开题报告"},
      {"dlnu_2023_master_template.doc", "dlnu_2023_master_template", "参考文献"},
  };
  std::string dir = MakeTempDir("word");
  // Two at once: each run has its own LibreOffice profile.
  std::vector<RunOutcome> runs(sizeof cases / sizeof cases[0]);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < runs.size(); ++i) {
    std::string input = dir + "/" + cases[i].stem + std::strrchr(cases[i].file, '.');
    ASSERT_TRUE(CopyTo(SharedTestData() + "/" + cases[i].file, input));
    threads.emplace_back([&runs, i, input] { runs[i] = RunProgram({Brimvex(), "hx", input}); });
  }
  for (auto& t : threads) t.join();
  for (size_t i = 0; i < runs.size(); ++i) {
    const Case& c = cases[i];
    std::string docx = dir + "/" + c.stem + ".docx";
    ASSERT_EQ(runs[i].code, 0) << c.file << ": " << runs[i].err;
    std::printf("[seconds] Word road (Brimvex, LibreOffice) %s: %.2f s\n", c.file, runs[i].seconds);
    EXPECT_EQ(Marker(docx), std::string(c.stem) + std::strrchr(c.file, '.'));
    EXPECT_FALSE(ZipEntry(docx, "word/document.xml").empty()) << c.file;
    std::string text = HeadingsText(dir + "/" + c.stem + ".htm");
    EXPECT_NE(text.find(c.text), std::string::npos) << c.file;
    // The rendering has every body paragraph of the new package.
    auto paras = BodyParagraphs(ZipEntry(docx, "word/document.xml"), ZipEntry(docx, "word/styles.xml"));
    MapResult m = MapParagraphs(paras, BodyElements(GbkToUtf8(ReadFile(dir + "/" + c.stem + ".htm")), true), true);
    std::printf("[share] %-32s paragraphs %4zu mapped %4zu\n", c.file, m.paragraphs, m.mapped);
    EXPECT_EQ(m.mapped, m.paragraphs) << c.file;
  }
  // A second run replaces its own earlier output.
  RunOutcome again = RunProgram({Brimvex(), "hx", dir + "/ynnu_proposal.wps"});
  EXPECT_EQ(again.code, 0) << again.err;
}

TEST(ConvWord, AUsersOwnPackageIsNeverReplaced) {
  LUMARIK_SKIP_WITHOUT_SHARED();
  if (!HaveLibreOffice()) GTEST_SKIP() << "LibreOffice is not installed";
  std::string dir = MakeTempDir("wordown");
  ASSERT_TRUE(CopyTo(SharedTestData() + "/hdu_proposal.doc", dir + "/report.doc"));
  // The user's own report.docx, and one converted from another source.
  ASSERT_TRUE(CopyTo(SharedTestData() + "/nju_ds_report.docx", dir + "/report.docx"));
  std::string own = ReadFile(dir + "/report.docx");
  RunOutcome r = RunProgram({Brimvex(), "hx", dir + "/report.doc"});
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.err.find("report.docx already exists"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(dir + "/report.docx"), own);
  EXPECT_FALSE(FileExists(dir + "/report.htm"));

  ASSERT_TRUE(CopyTo(SharedTestData() + "/hdu_proposal.doc", dir + "/other.doc"));
  ASSERT_EQ(RunProgram({Brimvex(), "hx", dir + "/other.doc"}).code, 0);
  ASSERT_TRUE(CopyTo(dir + "/other.docx", dir + "/report.docx"));  // marked as made from other.doc
  std::string foreign = ReadFile(dir + "/report.docx");
  EXPECT_NE(RunProgram({Brimvex(), "hx", dir + "/report.doc"}).code, 0);
  EXPECT_EQ(ReadFile(dir + "/report.docx"), foreign);
}

// NAME.docx is rendered as it is; other packages (Report.DOCX, a.docm) are left
// alone and copied to NAME.docx, where the importer reads them.
TEST(ConvWord, PackagesAreRenderedButNeverRewritten) {
  LUMARIK_SKIP_WITHOUT_SHARED();
  std::string dir = MakeTempDir("wordpkg");
  struct Case {
    const char* name;
    const char* stem;
    bool copied;
  } cases[] = {{"论文 初稿.docx", "论文 初稿", false}, {"Report.DOCX", "Report", true}, {"a.docm", "a", true}};
  for (const auto& c : cases) {
    std::string path = dir + "/" + c.name;
    ASSERT_TRUE(CopyTo(SharedTestData() + "/pku_template.docx", path));
    std::string before = ReadFile(path);
    RunOutcome r = RunProgram({Brimvex(), "hx", path});
    EXPECT_EQ(r.code, 0) << c.name << ": " << r.err;
    EXPECT_EQ(ReadFile(path), before) << c.name;
    EXPECT_TRUE(FileExists(dir + "/" + c.stem + ".htm")) << c.name;
    std::string docx = dir + "/" + c.stem + ".docx";
    EXPECT_EQ(Marker(docx), c.copied ? c.name : "") << c.name;
    if (c.copied) {
      EXPECT_EQ(ZipEntry(docx, "word/document.xml"), ZipEntry(path, "word/document.xml"));
    }
  }
  // A user's own a.docx beside a.docm stays.
  ASSERT_TRUE(WriteFile(dir + "/b.docx", "mine"));
  ASSERT_TRUE(CopyTo(SharedTestData() + "/pku_template.docx", dir + "/b.docm"));
  EXPECT_NE(RunProgram({Brimvex(), "hx", dir + "/b.docm"}).code, 0);
  EXPECT_EQ(ReadFile(dir + "/b.docx"), "mine");
}

// A child that outlives the time limit is killed with its helpers; the step fails.
TEST(ConvWord, ChildrenAreStoppedAtTheTimeLimit) {
  LUMARIK_SKIP_WITHOUT_SHARED();
  if (!HaveLibreOffice()) GTEST_SKIP() << "LibreOffice is not installed";
  std::string dir = MakeTempDir("wordslow");
  std::string tmp = MakeTempDir("wordslowtmp");
  ASSERT_TRUE(CopyTo(SharedTestData() + "/dlnu_2023_master_template.doc", dir + "/slow.doc"));
  RunOutcome r = RunProgram({Brimvex(), "hx", dir + "/slow.doc"}, 60, {"LUMARIK_CONVERTER_TIMEOUT=1", "TMPDIR=" + tmp});
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.err.find("ran longer than 1 s"), std::string::npos) << r.err;
  EXPECT_LT(r.seconds, 10);
  EXPECT_FALSE(FileExists(dir + "/slow.docx"));
  // No LibreOffice process of that run is left.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  bool left = false;
  if (DIR* d = opendir("/proc")) {
    while (dirent* e = readdir(d)) {
      std::string cmd = ReadFile(std::string("/proc/") + e->d_name + "/cmdline");
      for (auto& c : cmd)
        if (c == 0) c = ' ';
      left = left || cmd.find(tmp) != std::string::npos;
    }
    closedir(d);
  }
  EXPECT_FALSE(left);
}

TEST(ConvWord, DamagedBinaryWordFailsCleanly) {
  if (!HaveLibreOffice()) GTEST_SKIP() << "LibreOffice is not installed";
  std::string dir = MakeTempDir("wordbad");
  ASSERT_TRUE(WriteFile(dir + "/broken.doc", std::string("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1garbage", 16)));
  RunOutcome r = RunProgram({Brimvex(), "hx", dir + "/broken.doc"});
  // LibreOffice may read the bytes as text; either way no crash and a clean answer.
  if (r.code == 0) {
    EXPECT_TRUE(FileExists(dir + "/broken.docx"));
    EXPECT_TRUE(FileExists(dir + "/broken.htm"));
  } else {
    EXPECT_NE(r.err.find("Brimvex: "), std::string::npos) << r.err;
    EXPECT_FALSE(FileExists(dir + "/broken.docx"));
  }
  EXPECT_NE(RunProgram({Brimvex(), "hx", dir + "/notes.txt"}).code, 0);
}

}  // namespace
