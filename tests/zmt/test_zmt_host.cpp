// The built host's rule and scan commands: a rule saved for a report type is found by a later run.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"
#include "zmt_fixture.h"

namespace {

namespace fs = std::filesystem;
using lumarik_test::FileExists;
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

class ZmtHost : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!FileExists(lumarik_test::DataRoot() + "/Data/Configure.xml")) GTEST_SKIP() << "no engine data built";
    root = lumarik_test::MakePrivateDataRoot();
    tmp = lumarik_test::MakeTempDir("zmthost");
    // No rule files of the built Data folder: every type starts without rules.
    for (const auto& e : fs::directory_iterator(fs::path(root) / "Data")) {
      const std::string n = e.path().filename().string();
      if (n.rfind("ZMT_", 0) == 0) fs::remove(e.path());
    }
  }
  HostRun Host(const std::vector<std::string>& args, const std::string& strInput = "") {
    std::string cmd = "LUMARIK_DATA_ROOT=" + Quote(root) + " " + Quote(lumarik_test::DataRoot() + "/tools/lumarik/lumarik");
    for (const std::string& a : args) cmd += " " + Quote(a);
    WriteFile(tmp + "/stdin.txt", strInput);
    cmd += " <" + Quote(tmp + "/stdin.txt") + " 2>" + Quote(tmp + "/stderr.txt");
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
  std::string Data(const std::string& s) const { return root + "/Data/" + s; }
  std::vector<int32_t> Listed() const {
    const std::string s = ReadFile(Data("ZMT_Manager.dat"));
    std::vector<int32_t> out;
    for (size_t i = 8; i + 4 <= s.size(); i += 4) {
      int32_t t;
      memcpy(&t, s.data() + i, 4);
      out.push_back(t);
    }
    return out;
  }
  std::string root, tmp;
};

const std::string kTutor = zmt_test::RuleJson("6.1", "{[指导教师]}{[/nr]}s", "extract", "",
                                              "supervisor|指导教师:{.+}", "supervisor:A,S;", "指导教师");

}  // namespace

TEST_F(ZmtHost, AddThenScanInALaterRun) {
  HostRun add = Host({"rules", "add", "-", "--type", "6"}, kTutor);
  ASSERT_EQ(add.rc, 0) << add.err;
  EXPECT_EQ(add.out, "0\n");
  EXPECT_EQ(Listed(), std::vector<int32_t>{6});

  const std::string strText = "指导教师      方少红";
  HostRun scan = Host({"scan", strText, "--type", "6"});
  ASSERT_EQ(scan.rc, 0) << scan.err;
  Json::Value v = zmt_test::ParseJson(scan.out);
  const Json::Value& kv = v["SingleKey_result"]["KeyVals"];
  ASSERT_EQ(kv.size(), 1u) << scan.out;
  EXPECT_EQ(kv[0]["key_value"].asString(), "方少红");
  EXPECT_EQ(kv[0]["offset"].asUInt(), strText.find("方"));
  EXPECT_EQ(Host({"scan", "-", "--type", "6"}, "指导教师方少红\n").rc, 0);

  // export, then import into another type
  HostRun exp = Host({"rules", "export", "--type", "6"});
  ASSERT_EQ(exp.rc, 0);
  EXPECT_EQ(zmt_test::ParseJson(exp.out).size(), 1u) << exp.out;
  HostRun imp = Host({"rules", "import", "--replace", "-", "--type", "7"}, exp.out);
  EXPECT_EQ(imp.rc, 0) << imp.err;
  EXPECT_EQ(zmt_test::ParseJson(Host({"rules", "show", "0", "--type", "7"}).out)["no"].asString(), "6.1");
  EXPECT_EQ(Host({"rules", "delete", "0", "--type", "7"}).rc, 0);
  EXPECT_EQ(Host({"rules", "list", "--type", "7"}).out, "[]\n");
}

TEST_F(ZmtHost, RefusalsAndReadOnlyQueries) {
  const std::string strBad = zmt_test::RuleJson("6.2", "{[院系]}{[/n]}s", "extract", "", "dept:{(}");
  HostRun bad = Host({"rules", "add", "-", "--type", "6"}, strBad);
  EXPECT_EQ(bad.rc, 1);
  EXPECT_NE(bad.err.find("invalid regular expression"), std::string::npos) << bad.err;

  const std::string strBefore = ReadFile(Data("ZMT_Manager.dat"));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"rules", "list", "--type", "12"}, {"rules", "export", "--type", "12"},
        {"rules", "show", "0", "--type", "12"}, {"scan", "文本", "--type", "12"}})
    Host(args);
  EXPECT_EQ(ReadFile(Data("ZMT_Manager.dat")), strBefore);
  EXPECT_FALSE(FileExists(Data("ZMT_12.rule")));
  HostRun scan = Host({"scan", "文本", "--type", "12"});
  EXPECT_EQ(scan.rc, 1);
  EXPECT_NE(scan.err.find("Report Type=12 Processor not exists."), std::string::npos);
  EXPECT_EQ(Host({"rules", "frobnicate", "--type", "1"}).rc, 2);
  EXPECT_EQ(Host({"rules", "list"}).rc, 2);
  EXPECT_EQ(Host({"scan", "x", "--type", "x"}).rc, 2);
}

TEST_F(ZmtHost, ExtractPrintsTheKnowledgeOfATextAndOfAFile) {
  ASSERT_EQ(Host({"rules", "add", "-", "--type", "6"}, kTutor).rc, 0);
  HostRun mem = Host({"extract", "-", "--type", "6"}, "指导教师方少红\n");
  ASSERT_EQ(mem.rc, 0) << mem.err;
  EXPECT_EQ(zmt_test::ParseJson(mem.out)["SingleKey_result"]["KeyVals"][0]["key_value"].asString(), "方少红") << mem.out;
  // a text from memory leaves no knowledge file anywhere in the data folder
  for (const auto& e : fs::recursive_directory_iterator(fs::path(root) / "Data"))
    EXPECT_EQ(e.path().filename().string().find("_keyVal"), std::string::npos) << e.path();

  const std::string strFile = tmp + "/report.txt";
  ASSERT_TRUE(WriteFile(strFile, "指导教师 <方少红> & \"李四\"\n"));
  HostRun doc = Host({"extract", strFile, "--type", "6"});
  ASSERT_EQ(doc.rc, 0) << doc.err;
  const Json::Value v = zmt_test::ParseJson(doc.out);
  EXPECT_TRUE(v.isMember("keyVal")) << doc.out;
  EXPECT_TRUE(v["kg"].isNull());
  // every knowledge file beside the document is valid JSON
  size_t nFiles = 0;
  for (const auto& e : fs::directory_iterator(tmp)) {
    const std::string n = e.path().filename().string();
    if (n.rfind("report_", 0) != 0 || e.path().extension() != ".json") continue;
    ++nFiles;
    Json::CharReaderBuilder b;
    Json::Value parsed;
    std::string strErr;
    const std::string s = ReadFile(e.path().string());
    std::unique_ptr<Json::CharReader> r(b.newCharReader());
    EXPECT_TRUE(r->parse(s.data(), s.data() + s.size(), &parsed, &strErr)) << n << " " << strErr;
  }
  EXPECT_GE(nFiles, 2u);
  EXPECT_EQ(Host({"extract", "-"}).rc, 2);
  EXPECT_EQ(Host({"extract", "--type", "6"}).rc, 2);
}
