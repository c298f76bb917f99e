// The built host on odd input: the template store survives values it cannot hold, a failed file
// is named with the library's reason, and a folder check with failures exits non-zero.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../checker/template_fixture.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using lumarik_test::ReadFile;
using lumarik_test::WriteFile;

struct HostRun {
  int rc = -1;
  std::string out, err;
};

std::string Quote(const std::string& s) {
  std::string r = "'";
  for (char c : s) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return r + "'";
}

class HostHostile : public ::testing::Test {
 protected:
  void SetUp() override {
    root = lumarik_test::MakePrivateDataRoot();
    tmp = lumarik_test::MakeTempDir("hosthostile");
    // A template folder of its own, so imports never touch the built one.
    const fs::path link = fs::path(root) / "Data" / "template";
    std::error_code ec;
    const fs::path target = fs::read_symlink(link, ec);
    fs::remove(link, ec);
    fs::create_directory(link, ec);
    if (!target.empty())
      for (const auto& e : fs::directory_iterator(target, ec)) fs::copy(e.path(), link / e.path().filename(), ec);
  }
  HostRun Host(const std::vector<std::string>& args, const std::string& env = "") {
    std::string cmd = env + " LUMARIK_DATA_ROOT=" + Quote(root) + " " +
                      Quote(lumarik_test::DataRoot() + "/tools/lumarik/lumarik");
    for (const std::string& a : args) cmd += " " + Quote(a);
    cmd += " 2>" + Quote(tmp + "/stderr.txt");
    HostRun r;
    FILE* fp = popen(cmd.c_str(), "r");
    if (fp == nullptr) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), fp)) > 0) r.out.append(buf, n);
    const int st = pclose(fp);
    r.rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.err = ReadFile(tmp + "/stderr.txt");
    return r;
  }
  std::string root, tmp;
};

// One import with a newline or tab in a value used to leave an empty store behind.
TEST_F(HostHostile, TemplateValuesTheStoreCannotHoldLeaveItWhole) {
  const std::string sample = template_test::MakeSample(tmp, "sample.docx", template_test::ThesisLines());
  ASSERT_EQ(Host({"template", "import", sample, "6", "Good Org", "*", "*"}).rc, 0);
  const std::string before = Host({"template", "list"}).out;
  ASSERT_NE(before.find("Good Org"), std::string::npos) << before;
  for (const char* bad : {"Bad\nOrg", "Bad\tOrg"}) {
    HostRun r = Host({"template", "import", sample, "6", bad, "*", "*"});
    EXPECT_EQ(r.rc, 1) << r.err;
    EXPECT_NE(r.err.find("Template"), std::string::npos) << r.err;
    r = Host({"template", "import", sample, "7", "Other", bad, "*"});
    EXPECT_EQ(r.rc, 1) << r.err;
  }
  EXPECT_EQ(Host({"template", "list"}).out, before);
}

// The reason a file could not be read reaches the user, not only the log; a folder with one bad
// file among good ones is reported as failed.
TEST_F(HostHostile, FailedFilesAreNamedWithTheirReason) {
  const std::string docs = tmp + "/docs";
  fs::create_directory(docs);
  ASSERT_TRUE(WriteFile(docs + "/good.txt", "第一章 绪论\n正文。\n"));
  ASSERT_TRUE(WriteFile(docs + "/bad.docx", "not a package"));
  HostRun r = Host({"check", docs + "/bad.docx"});
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find("Cannot open file " + docs + "/bad.docx: "), std::string::npos) << r.err;

  for (const char* env : {"", "LUMARIK_NO_PROGRESS=1"}) {
    r = Host({"check-dir", docs, "--threads", "2"}, env);
    EXPECT_EQ(r.rc, 1) << env << r.err;
    EXPECT_NE(r.err.find("failed: " + docs + "/bad.docx: Cannot open file"), std::string::npos) << env << r.err;
    EXPECT_EQ(r.err.find("failed: " + docs + "/good.txt"), std::string::npos) << env << r.err;
    EXPECT_TRUE(fs::exists(docs + "/good_Check.json"));
  }
  fs::remove(docs + "/bad.docx");
  r = Host({"check-dir", docs}, "LUMARIK_NO_PROGRESS=1");
  EXPECT_EQ(r.rc, 0) << r.err;
}

}  // namespace
