// The rule step of a check: proofreading findings of a text checked from memory, and the paper sections
// of a real thesis.
#include <gtest/gtest.h>
#include <json/json.h>
#include <unzip.h>
#include <zip.h>

#include <map>
#include <string>
#include <vector>

#include "LumarikAPI.h"
#include "ZMT/AuditAgent.h"
#include "test_support.h"

using namespace lumarik_test;

namespace {

class CheckStepLogs : public ::testing::Environment {
 public:
  void SetUp() override { LogToTempDir("checkstep"); }
};
::testing::Environment* const s_pLogs = ::testing::AddGlobalTestEnvironment(new CheckStepLogs);

Json::Value Parse(const char* psz) {
  Json::Value v;
  if (psz == nullptr) return v;
  Json::CharReaderBuilder b;
  std::string err;
  std::unique_ptr<Json::CharReader> r(b.newCharReader());
  const std::string s = psz;
  r->parse(s.data(), s.data() + s.size(), &v, &err);
  return v;
}

struct Finding {
  std::string code, text, org, repl;
  unsigned offset;
};

// The rule step's findings (knowledge and proofreading codes) of a result.
std::vector<Finding> RuleFindings(const Json::Value& result) {
  std::vector<Finding> v;
  for (const Json::Value& e : result["Errors"]) {
    const std::string code = e["errorno"].asString();
    if (code.compare(0, 4, "1.5.") != 0 && code.compare(0, 3, "99.") != 0) continue;
    v.push_back({code, e["text"].asString(), e["OrgStr"].asString(), e["NewStr"].asString(), e["offset"].asUInt()});
  }
  return v;
}

// A private Data folder whose switch file turns on the spelling rules; the sentence service address is a
// closed loopback port, so its requests fail at once.
std::string SpellCheckRoot() {
  const std::string strRoot = MakePrivateDataRoot();
  ::unlink((strRoot + "/Data/ZMT-Configure.json").c_str());
  WriteFile(strRoot + "/Data/ZMT-Configure.json", R"({"SpellCheck":"on","SpellCheckIP":"127.0.0.1:9"})");
  return strRoot;
}

TEST(CheckStep, ProofreadingFindingsOfATextComeAtTheirOffsets) {
  ASSERT_EQ(1, PRAXEL_Init(SpellCheckRoot().c_str(), nullptr));
  const int h = PRAXEL_NewInstance();
  ASSERT_GE(h, 0);
  const std::string strText =
      "我们们已经完成了方案。\n"
      "这是（括号的说明。\n"
      "会议于2019年13月召开。\n"
      "大家按步就班地工作。\n";
  const Json::Value result = Parse(PRAXEL_CheckReportM(strText.c_str(), nullptr, "", 5, 1, false, h));
  ASSERT_TRUE(result.isObject()) << PRAXEL_GetLastErrorMsg();
  const std::vector<Finding> v = RuleFindings(result);
  const struct {
    const char* code;
    const char* line;
    const char* org;
    const char* repl;
    unsigned offset;
  } kExpected[] = {
      {"1.5.2", "我们们已经完成了方案。", "我们们", "我们", 0},
      {"99.5", "这是（括号的说明。", "（", "??", 6},
      {"99.1", "会议于2019年13月召开。", "2019年13月", "??", 9},
      {"1.5.2", "大家按步就班地工作。", "按步就班", "按部就班", 6},
  };
  for (const auto& e : kExpected) {
    bool bFound = false;
    for (const Finding& f : v)
      if (f.code == e.code && f.text == e.line && f.org == e.org) {
        bFound = true;
        EXPECT_EQ(e.offset, f.offset) << e.code << " " << e.org;
        EXPECT_EQ(e.repl, f.repl) << e.code << " " << e.org;
      }
    EXPECT_TRUE(bFound) << e.code << " on " << e.org;
  }
  EXPECT_EQ(sizeof kExpected / sizeof kExpected[0], v.size());

  const Json::Value clean =
      Parse(PRAXEL_CheckReportM("我们已经完成了方案。\n会议于2019年12月召开。\n步骤（1）和[3]如下。\n", nullptr, "", 5, 1,
                                false, h));
  ASSERT_TRUE(clean.isObject());
  EXPECT_TRUE(RuleFindings(clean).empty());
  EXPECT_EQ(1, PRAXEL_Exit());
}

// A missing section is named once: by the rules' paper sections, and by the template's required items only
// when the rules do not name it; keywords are not missing on their own when their abstract is.
TEST(CheckStep, MissingSectionsAreNamedOnce) {
  ASSERT_EQ(1, PRAXEL_Init(MakePrivateDataRoot().c_str(), nullptr));
  const int h = PRAXEL_NewInstance();
  ASSERT_GE(h, 0);
  const Json::Value result = Parse(PRAXEL_CheckReportM("第1章 绪论\n本文研究了一个问题。\n", nullptr, "", 6, 1, false, h));
  ASSERT_TRUE(result.isObject()) << PRAXEL_GetLastErrorMsg();
  std::map<std::string, int> named;
  for (const Json::Value& e : result["Errors"])
    if (e["errorno"].asString() == "12.1") ++named[e["NewStr"].asString()];
  for (const char* p : {"中文摘要", "英文摘要", "参考文献", "致谢"}) EXPECT_EQ(named[p], 1) << p;
  for (const char* p : {"摘要", "Abstract", "中文关键词", "英文关键词"}) EXPECT_EQ(named.count(p), 0u) << p;
  EXPECT_EQ(1, PRAXEL_Exit());
}

// The table of codes turns rule results into findings.
TEST(CheckStep, ResultsBecomeFindingsByTheTableOfCodes) {
  const struct {
    int action;
    std::vector<std::string> args;
    bool finding;
    const char* code;
    const char* repl;
  } kCases[] = {
      {0, {}, true, "1.5.4", ""},
      {0, {"加上"}, true, "1.5.4", "加上"},
      {1, {"新"}, true, "1.5.1", "新"},
      {1, {"新", "14.2"}, true, "14.2", "新"},
      {1, {"新", "文字"}, true, "1.5.1", "新"},
      {2, {}, true, "1.5.3", ""},
      {2, {"99.4"}, true, "99.4", ""},
      {2, {"随便"}, true, "随便", ""},
      {3, {"x"}, false, "", ""},
  };
  for (const auto& c : kCases) {
    std::string strCode, strNew;
    EXPECT_EQ(c.finding, CAuditAgent::ResultCode(c.action, c.args, strCode, strNew)) << c.action;
    if (!c.finding) continue;
    EXPECT_EQ(c.code, strCode) << c.action;
    EXPECT_EQ(c.repl, strNew) << c.action;
  }
}

}  // namespace

namespace {

struct SectionShow {
  const char* key;
  const char* show;
};
const SectionShow kSectionShows[] = {
    {"paper_abstract_cn", "中文摘要"},       {"paper_keyword_cn", "中文关键词"},
    {"paper_abstract_en", "英文摘要"},       {"paper_keyword_en", "英文关键词"},
    {"paper_reference_caption", "参考文献"}, {"paper_acknowledge_caption", "致谢"},
};

std::string ShowOf(const std::string& strKey) {
  for (const SectionShow& s : kSectionShows)
    if (strKey == s.key) return s.show;
  return std::string();
}

// "section KEY ..." and "missing KEY" lines of an expectation file, and its report type.
void ReadSections(const std::string& strPath, int& nType, std::vector<std::string>& vHas,
                  std::vector<std::string>& vMissing) {
  const std::string s = ReadFile(strPath);
  size_t i = 0;
  while (i < s.size()) {
    size_t j = s.find('\n', i);
    if (j == std::string::npos) j = s.size();
    const std::string line = s.substr(i, j - i);
    i = j + 1;
    std::vector<std::string> f;
    size_t a = 0;
    while (a <= line.size()) {
      size_t b = line.find('\t', a);
      if (b == std::string::npos) b = line.size();
      f.push_back(line.substr(a, b - a));
      a = b + 1;
    }
    if (f.size() >= 2 && f[0] == "type") nType = std::atoi(f[1].c_str());
    if (f.size() >= 2 && f[0] == "section") vHas.push_back(f[1]);
    if (f.size() >= 2 && f[0] == "missing") vMissing.push_back(f[1]);
  }
}

}  // namespace

// Every shared thesis in Word form: no "12.1" for a section that the document has, one for each section it
// lacks (the expectation files beside the rule tests were written by reading each document).
TEST(CheckStep, ThesisChecksFindTheSectionsTheDocumentsHave) {
  LUMARIK_SKIP_WITHOUT_SHARED();
  const std::string strExpect = std::string(LUMARIK_SOURCE_DIR) + "/tests/zmt/expect/";
  const char* const kDocs[] = {"hust_ssm_thesis.docx", "pku_template.docx", "sjtu_template.docx",
                               "dlnu_2018_thesis_template.docx", "dlnu_2023_thesis_template.docx"};
  ASSERT_EQ(1, PRAXEL_Init(MakePrivateDataRoot().c_str(), nullptr));
  const int h = PRAXEL_NewInstance();
  ASSERT_GE(h, 0);
  int nChecked = 0;
  for (const char* pszDoc : kDocs) {
    int nType = 0;
    std::vector<std::string> vHas, vMissing;
    ReadSections(strExpect + pszDoc + ".sections", nType, vHas, vMissing);
    if (nType != 6 && nType != 7) continue;
    const std::string strSrc = SharedTestData() + "/" + pszDoc;
    if (!FileExists(strSrc)) continue;
    const std::string strDir = MakeTempDir("checkstep_thesis");
    const std::string strPath = strDir + "/" + pszDoc;
    ASSERT_TRUE(WriteFile(strPath, ReadFile(strSrc)));
    const Json::Value result = Parse(PRAXEL_CheckReportF(strPath.c_str(), "", "", nType, 1, false, h));
    ASSERT_TRUE(result.isObject()) << pszDoc << ": " << PRAXEL_GetLastErrorMsg();
    ++nChecked;
    std::vector<std::string> vShown;
    for (const Json::Value& e : result["Errors"])
      if (e["errorno"].asString() == "12.1") vShown.push_back(e["NewStr"].asString());
    auto shown = [&](const std::string& strKey) {
      for (const std::string& s : vShown)
        if (s == ShowOf(strKey)) return true;
      return false;
    };
    for (const std::string& k : vHas) EXPECT_FALSE(shown(k)) << pszDoc << ": 12.1 for its " << k;
    for (const std::string& k : vMissing) EXPECT_TRUE(shown(k)) << pszDoc << ": no 12.1 for the missing " << k;
    if (std::string(pszDoc) == "hust_ssm_thesis.docx") {
      // The classification read from its cover chooses the template.
      const Json::Value info = Parse(PRAXEL_GetCurTemplateInfo(h));
      EXPECT_EQ("软件学院", info["zmt_organization"].asString());
      EXPECT_EQ("数字媒体技术", info["zmt_area"].asString());
      EXPECT_EQ(0u, info["zmt_argument"].asString().find("本科"));
    }
  }
  EXPECT_GT(nChecked, 0);
  EXPECT_EQ(1, PRAXEL_Exit());
}

namespace {

// Every entry of a Word package, in its order.
std::vector<std::pair<std::string, std::string>> ReadZip(const std::string& strPath) {
  std::vector<std::pair<std::string, std::string>> v;
  unzFile z = unzOpen(strPath.c_str());
  if (z == nullptr) return v;
  for (int r = unzGoToFirstFile(z); r == UNZ_OK; r = unzGoToNextFile(z)) {
    char szName[512];
    unz_file_info info;
    if (unzGetCurrentFileInfo(z, &info, szName, sizeof szName, nullptr, 0, nullptr, 0) != UNZ_OK ||
        unzOpenCurrentFile(z) != UNZ_OK)
      break;
    std::string data;
    char buf[65536];
    int n;
    while ((n = unzReadCurrentFile(z, buf, sizeof buf)) > 0) data.append(buf, static_cast<size_t>(n));
    unzCloseCurrentFile(z);
    v.emplace_back(szName, data);
  }
  unzClose(z);
  return v;
}

bool WriteZip(const std::string& strPath, const std::vector<std::pair<std::string, std::string>>& entries) {
  zipFile zf = zipOpen64(strPath.c_str(), APPEND_STATUS_CREATE);
  if (zf == nullptr) return false;
  for (const auto& e : entries) {
    zip_fileinfo zi{};
    if (zipOpenNewFileInZip64(zf, e.first.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0) != ZIP_OK)
      return false;
    zipWriteInFileInZip(zf, e.second.data(), static_cast<unsigned>(e.second.size()));
    zipCloseFileInZip(zf);
  }
  return zipClose(zf, nullptr) == ZIP_OK;
}

// The missing sections of a thesis check, whether the template's required items or the paper sections name
// them, in the result's order.
std::vector<std::string> SectionRecords(const Json::Value& result) {
  std::vector<std::string> v;
  for (const Json::Value& e : result["Errors"])
    if (e["errorno"].asString() == "12.1") v.push_back(e["NewStr"].asString());
  return v;
}

}  // namespace

// The shared bachelor thesis lacks only its acknowledgements; a copy whose reference heading reads otherwise
// lacks its references too.
TEST(CheckStep, AThesisWithoutItsReferenceHeadingMissesTheReferences) {
  LUMARIK_SKIP_WITHOUT_SHARED();
  const std::string strSrc = SharedTestData() + "/hust_ssm_thesis.docx";
  if (!FileExists(strSrc)) GTEST_SKIP() << strSrc << " absent";
  std::vector<std::pair<std::string, std::string>> entries = ReadZip(strSrc);
  ASSERT_FALSE(entries.empty());
  bool bReplaced = false;
  for (auto& e : entries) {
    if (e.first != "word/document.xml") continue;
    for (size_t p = e.second.find("参考文献"); p != std::string::npos; p = e.second.find("参考文献", p)) {
      e.second.replace(p, std::string("参考文献").size(), "参看资料");
      bReplaced = true;
    }
  }
  ASSERT_TRUE(bReplaced);
  const std::string strDir = MakeTempDir("checkstep_noref");
  ASSERT_TRUE(WriteFile(strDir + "/thesis.docx", ReadFile(strSrc)));
  ASSERT_TRUE(WriteZip(strDir + "/copy.docx", entries));

  ASSERT_EQ(1, PRAXEL_Init(MakePrivateDataRoot().c_str(), nullptr));
  const int h = PRAXEL_NewInstance();
  ASSERT_GE(h, 0);
  const Json::Value full = Parse(PRAXEL_CheckReportF((strDir + "/thesis.docx").c_str(), "", "", 6, 1, false, h));
  EXPECT_EQ(std::vector<std::string>{"致谢"}, SectionRecords(full));
  const Json::Value copy = Parse(PRAXEL_CheckReportF((strDir + "/copy.docx").c_str(), "", "", 6, 1, false, h));
  EXPECT_EQ((std::vector<std::string>{"参考文献", "致谢"}), SectionRecords(copy));
  EXPECT_EQ(1, PRAXEL_Exit());
}
