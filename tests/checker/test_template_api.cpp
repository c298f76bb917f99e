// The template exports through start-up: an empty store, a store written by one run and read by the
// next, the default store of the built Data folder, the switch that turns them off, and a re-check
// against another template that changes only the template findings.
#include <gtest/gtest.h>

#include <json/json.h>

#include <filesystem>
#include <map>

#include "../api/api_support.h"
#include "foundation/LastError.h"
#include "LumarikAPI.h"
#include "template_fixture.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// A data root whose template folder is its own: empty, or a copy of the built one.
std::string RootWithTemplates(bool bCopyBuilt, const std::string& strConfig = "") {
  api_test::DataRootOptions opt;
  opt.strConfig = strConfig;
  const std::string root = api_test::MakeDataRoot(opt);
  const fs::path folder = fs::path(root) / "Data" / "template";
  fs::remove(folder);
  fs::create_directories(folder);
  if (bCopyBuilt)
    for (auto& e : fs::directory_iterator(fs::path(lumarik_test::DataRoot()) / "Data" / "template"))
      fs::copy_file(e.path(), folder / e.path().filename());
  return root;
}

Json::Value Parse(const char* psz) {
  Json::CharReaderBuilder b;
  std::unique_ptr<Json::CharReader> r(b.newCharReader());
  Json::Value v;
  std::string err, s = psz ? psz : "";
  EXPECT_TRUE(r->parse(s.data(), s.data() + s.size(), &v, &err)) << err;
  return v;
}

std::map<std::string, int> CountCodes(const Json::Value& result) {
  std::map<std::string, int> m;
  for (const Json::Value& e : result["Errors"]) m[e["errorno"].asString()]++;
  return m;
}

class TemplateApi : public ::testing::Test {
 protected:
  api_test::LogsInTempFolder logs;
};

TEST_F(TemplateApi, EmptyStoreThenAStoreReadByTheNextRun) {
  const std::string root = RootWithTemplates(false);
  const std::string sample = template_test::MakeSample(logs.strDir, "s.docx", template_test::ThesisLines());
  ASSERT_EQ(PRAXEL_Init(root.c_str(), nullptr), 1) << PRAXEL_GetLastErrorMsg();
  EXPECT_EQ(PRAXEL_GetTemplateCount(), 0);
  EXPECT_EQ(PRAXEL_FindTemplate(2, "x", "y", "z"), -1);
  EXPECT_STREQ(PRAXEL_GetTemplate(0), "");
  EXPECT_EQ(PRAXEL_ImportTemplate(sample.c_str(), 2, "*", "*", "*"), 0) << PRAXEL_GetLastErrorMsg();
  EXPECT_EQ(PRAXEL_ImportTemplate(sample.c_str(), 6, "Org", "", "Arg"), 1);
  PRAXEL_Exit();

  ASSERT_EQ(PRAXEL_Init(root.c_str(), nullptr), 1);
  EXPECT_EQ(PRAXEL_GetTemplateCount(), 2);
  EXPECT_EQ(PRAXEL_FindTemplate(2, "Nobody", "x", "y"), 0);
  EXPECT_EQ(PRAXEL_FindTemplate(2, "Nobody", "", ""), -1);  // "" is a value a template names
  EXPECT_EQ(PRAXEL_FindTemplate(6, "Org", "", "Arg"), 1);
  Json::Value t = Parse(PRAXEL_GetTemplate(1));
  EXPECT_EQ(t["zmt_organization"].asString(), "Org");
  EXPECT_EQ(t["zmt_argument"].asString(), "Arg");
  EXPECT_EQ(PRAXEL_EditTemplate(1, sample.c_str(), 7, "Org2", "", ""), 1);
  EXPECT_EQ(PRAXEL_DeleteTemplate(0), 0);
  EXPECT_EQ(PRAXEL_GetTemplateCount(), 1);
  EXPECT_EQ(Parse(PRAXEL_GetTemplate(0))["zmt_organization"].asString(), "Org2");
  Json::Value list = Parse(PRAXEL_GetTemplateList(7, "Org2"));
  EXPECT_EQ(list["ArguCount"].asInt(), 0);
  PRAXEL_Exit();
}

TEST_F(TemplateApi, DefaultStoreAndSwitchOff) {
  const std::string root = RootWithTemplates(true);
  ASSERT_EQ(PRAXEL_Init(root.c_str(), nullptr), 1) << PRAXEL_GetLastErrorMsg();
  ASSERT_GE(PRAXEL_GetTemplateCount(), 6);
  for (int nType : {1, 2, 4, 6, 7, 8}) {
    const int n = PRAXEL_FindTemplate(nType, "", "", "");
    ASSERT_GE(n, 0) << nType;
    EXPECT_EQ(Parse(PRAXEL_GetTemplate(n))["docReportType"].asString(), std::to_string(nType));
  }
  const std::string thesis = Parse(PRAXEL_GetTemplate(PRAXEL_FindTemplate(7, "", "", "")))["zmt_format"].asString();
  for (const char* item : {"<item>摘要</item>", "<item>Abstract</item>", "<item>参考文献</item>", "<item>致谢</item>"})
    EXPECT_NE(thesis.find(item), std::string::npos) << item;
  EXPECT_NE(thesis.find("<type>FORMULA_INDEX</type>"), std::string::npos);
  PRAXEL_Exit();

  const std::string off = RootWithTemplates(true, "{\"FormatCheck\": \"off\"}");
  ASSERT_EQ(PRAXEL_Init(off.c_str(), nullptr), 1);
  EXPECT_EQ(PRAXEL_GetTemplateCount(), 0);
  EXPECT_NE(GetLastErrorCopy().find("g_pDocFormatChecker not init!"), std::string::npos);
  EXPECT_EQ(PRAXEL_GetTemplate(0), nullptr);
  PRAXEL_Exit();
}

TEST_F(TemplateApi, RecheckChangesOnlyTemplateFindings) {
  const std::string root = RootWithTemplates(true);
  // A thesis-like document whose headings break the report template's numbering style.
  std::vector<template_test::SampleLine> lines = template_test::ThesisLines();
  lines.push_back({"第4章 附加", "1", "宋体", 30, 300});
  const std::string doc = template_test::MakeSample(logs.strDir, "doc.docx", lines);
  ASSERT_EQ(PRAXEL_Init(root.c_str(), nullptr), 1) << PRAXEL_GetLastErrorMsg();
  const int h = PRAXEL_NewInstance();
  const char* psz = PRAXEL_CheckReportF(doc.c_str(), "", "", 7, 1, false, h);
  ASSERT_NE(psz, nullptr) << PRAXEL_GetLastErrorMsg();
  const std::map<std::string, int> first = CountCodes(Parse(psz));
  EXPECT_EQ(first.count("1.3.5"), 1u);  // 第4章 after 第2章
  EXPECT_EQ(first.count("1.1.2"), 1u);
  const std::string result = logs.strDir + "/doc_Check.json";
  ASSERT_TRUE(lumarik_test::FileExists(result));
  const int nReport = PRAXEL_FindTemplate(1, "", "", "");
  std::map<std::string, int> again;
  for (int round = 0; round < 2; ++round) {
    psz = PRAXEL_ReCheckFormat(result.c_str(), nReport, 1, h);
    ASSERT_NE(psz, nullptr) << PRAXEL_GetLastErrorMsg();
    std::map<std::string, int> now = CountCodes(Parse(psz));
    if (round == 1) EXPECT_EQ(now, again);  // a re-check never doubles findings
    again = now;
  }
  for (const char* code : {"1.3.5", "1.3.1", "1.3.3", "99.6", "99.7"})
    EXPECT_EQ(again[code], first.count(code) ? first.at(code) : 0) << code;
  EXPECT_GE(again["1.1.4"], 1);  // 第1章 against the report template's "1"
  // The report template requires nothing: what stays are the paper sections of the thesis check, none of
  // which the sample's masked captions ("KKK 摘 要 GGG") show: the two abstracts, the references and the
  // acknowledgements. Keywords are no finding of their own while their abstracts are missing, and the
  // sample has no cover, so no cover value is asked for.
  EXPECT_EQ(again["12.1"], 4);
  PRAXEL_Exit();
}

}  // namespace
