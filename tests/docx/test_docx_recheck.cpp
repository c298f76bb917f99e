// The road that reloads a document result: the re-check of a thesis sees the reference entries and
// paper sections its check saw, though the document result was written before they were found.
#include <gtest/gtest.h>
#include <json/json.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "Docx/DocxParser.h"
#include "LumarikAPI.h"
#include "test_support.h"

using namespace lumarik_test;

namespace {

class RecheckLogs : public ::testing::Environment {
 public:
  void SetUp() override { LogToTempDir("docrecheck"); }
};
::testing::Environment* const s_pLogs = ::testing::AddGlobalTestEnvironment(new RecheckLogs);

// A thesis as a text: the second reference has no type mark ("[M]"), the reference entries end at
// the acknowledgement.
const char kThesis[] =
    "摘要\n本文研究了一个问题。\n关键词：问题；研究\n1 绪论\n1.1 研究背景\n这是正文的第一段。\n2 方法\n"
    "这是正文的第二段。\n参考文献\n[1] 张三. 一种方法的研究[J]. 计算机学报, 2020, 43(2): 1-10.\n"
    "[2] 李四. 没有类型标识的一本书. 北京: 科学出版社, 2019.\n致谢\n感谢导师。\n";

using Findings = std::vector<std::pair<std::string, std::string>>;  // code, paraId

bool IsReferenceCode(const std::string& s) { return s.compare(0, 3, "14.") == 0; }

// The reference findings of a result, in its order.
Findings ReferenceFindings(const std::string& strResult) {
  Findings v;
  if (!strResult.empty() && strResult[0] == '{') {
    Json::Value root;
    Json::CharReaderBuilder b;
    std::string err;
    std::unique_ptr<Json::CharReader> r(b.newCharReader());
    if (!r->parse(strResult.data(), strResult.data() + strResult.size(), &root, &err)) return v;
    for (const Json::Value& e : root["Errors"]) {
      if (IsReferenceCode(e["errorno"].asString())) v.emplace_back(e["errorno"].asString(), e["paraId"].asString());
    }
    return v;
  }
  auto tag = [](const std::string& s, const char* pszName) {
    const std::string open = std::string("<") + pszName + ">", close = std::string("</") + pszName + ">";
    const size_t b = s.find(open), e = s.find(close);
    return b == std::string::npos || e == std::string::npos ? std::string() : s.substr(b + open.size(), e - b - open.size());
  };
  for (size_t p = strResult.find("<check>"); p != std::string::npos; p = strResult.find("<check>", p + 7)) {
    const std::string block = strResult.substr(p, strResult.find("</check>", p) - p);
    if (IsReferenceCode(tag(block, "errorno"))) v.emplace_back(tag(block, "errorno"), tag(block, "paraId"));
  }
  return v;
}

// The result in both formats: a re-check finds the reference entries the check found, on the same
// paragraphs (it found none, so it dropped the check's findings and made none of its own).
TEST(DocRecheck, ReferenceEntriesOfAThesisAreCheckedAgain) {
  ASSERT_EQ(1, PRAXEL_Init(MakePrivateDataRoot().c_str(), nullptr));
  const int h = PRAXEL_NewInstance();
  ASSERT_GE(h, 0);
  const int nTemplate = PRAXEL_FindTemplate(6, "", "", "");
  ASSERT_GE(nTemplate, 0);
  for (int nFormat : {1, 0}) {
    SCOPED_TRACE(nFormat ? "JSON" : "XML");
    const std::string dir = MakeTempDir("docrecheck");
    const std::string strPath = dir + "/thesis.txt";
    ASSERT_TRUE(WriteFile(strPath, kThesis));
    const char* psz = PRAXEL_CheckReportF(strPath.c_str(), "", "", 6, nFormat, false, h);
    ASSERT_NE(psz, nullptr) << PRAXEL_GetLastErrorMsg();
    const std::string strResultPath = dir + (nFormat ? "/thesis_Check.json" : "/thesis_Check.xml");
    const Findings checked = ReferenceFindings(ReadFile(strResultPath));
    ASSERT_FALSE(checked.empty()) << "the check found no fault in the references";
    EXPECT_EQ(checked[0].first, "14.1");

    ASSERT_NE(PRAXEL_ReCheckFormat(strResultPath.c_str(), nTemplate, nFormat, h), nullptr) << PRAXEL_GetLastErrorMsg();
    EXPECT_EQ(ReferenceFindings(ReadFile(strResultPath)), checked);
  }
  EXPECT_EQ(1, PRAXEL_Exit());
}

// The model itself: the saved key values beside the document result mark the sections again; without
// them, or for a type that is no thesis, nothing is a reference entry, and the report type is set.
TEST(DocRecheck, SavedKeyValuesMarkTheSectionsOfTheReloadedDocument) {
  const std::string dir = MakeTempDir("docrecheck_model");
  const std::string strPath = dir + "/thesis.txt";
  ASSERT_TRUE(WriteFile(strPath, kThesis));
  std::string strReference, strThanks;  // paraIds of the two captions
  {
    CDocxParser doc;
    ASSERT_EQ(doc.ImportFile(strPath, "", 6, 0), 1);  // writes the document result thesis.xml
    char sz[16];
    for (const ParaInfo& p : doc.m_vecParagraph) {
      snprintf(sz, sizeof(sz), "%08X", p.paraId);
      if (p.text == "参考文献") strReference = sz;
      if (p.text == "致谢") strThanks = sz;
    }
  }
  ASSERT_FALSE(strReference.empty());
  ASSERT_FALSE(strThanks.empty());
  auto json = [](const std::string& strKey, const std::string& strId) {
    return "{\"attribute\": \"" + strKey + "\", \"para_id\": \"" + strId + "\", \"offset\": 0}";
  };
  auto xml = [](const std::string& strKey, const std::string& strId) {
    return "<KeyVal>\n\t<para_id>" + strId + "</para_id>\n<key_name><id>9</id><attribute>" + strKey +
           "</attribute></key_name>\n<key_value>x</key_value>\n<offset>0</offset></KeyVal>\n";
  };
  const std::string strJson = "{\"KeyVals\": [" + json("paper_reference_caption", strReference) + ", " +
                              json("paper_acknowledge_caption", strThanks) + "]}";
  struct Case {
    const char* name;
    const char* pszFile;  // the saved key values, none when null
    std::string text;
    int nType;
    int nFirst, nLast;  // the reference entries: indexes of "[1] ..." and "[2] ..."
  } cases[] = {
      {"JSON", "thesis_keyVal.json", strJson, 6, 9, 10},
      {"XML", "thesis_keyVal.xml",
       "<?xml version=\"1.0\"?><KeyVals>\n" + xml("paper_acknowledge_caption", strThanks) +
           xml("paper_reference_caption", strReference) + "</KeyVals>\n",
       7, 9, 10},
      // Without the acknowledgement's caption the entries run on to the end, as in the check.
      {"reference caption only", "thesis_keyVal.json",
       "{\"KeyVals\": [" + json("paper_reference_caption", strReference) + "]}", 6, 9, 12},
      {"no thesis", "thesis_keyVal.json", strJson, 5, -1, -1},
      {"no saved values", nullptr, "", 6, -1, -1},
      {"unreadable values", "thesis_keyVal.json", "{\"KeyVals\": [", 6, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink((dir + "/thesis_keyVal.json").c_str());
    ::unlink((dir + "/thesis_keyVal.xml").c_str());
    if (c.pszFile) {
      ASSERT_TRUE(WriteFile(dir + "/" + c.pszFile, c.text));
    }
    CDocxParser doc;
    // The bounds of a document read before on the same model never stand for this one.
    doc.m_nRefTextFirst = 0;
    doc.m_nRefTextLast = 3;
    ASSERT_EQ(doc.ImportFile(dir + "/thesis.xml", "", c.nType, 0), 1);
    EXPECT_EQ(doc.m_nRefTextFirst, -1);
    EXPECT_EQ(doc.RestorePaperSections(c.nType), c.nFirst >= 0 ? 1 : 0);
    EXPECT_EQ(doc.m_nDocType, c.nType);
    EXPECT_EQ(doc.m_nRefTextFirst, c.nFirst);
    EXPECT_EQ(doc.m_nRefTextLast, c.nLast);
    if (c.nFirst < 0) continue;
    ASSERT_LT((size_t)c.nLast, doc.m_vecParagraph.size());
    EXPECT_EQ(doc.m_vecParagraph[c.nFirst - 1].level, LEVEL_REFERENCE_CAPTION);
    EXPECT_EQ(doc.m_vecParagraph[c.nFirst].text.substr(0, 3), "[1]");
    EXPECT_EQ(doc.m_vecParagraph[10].text.substr(0, 3), "[2]");
    for (int i = c.nFirst; i <= c.nLast; ++i) EXPECT_EQ(doc.m_vecParagraph[i].level, LEVEL_REFERENCE_TEXT);
    if ((size_t)c.nLast + 1 < doc.m_vecParagraph.size()) {
      EXPECT_EQ(doc.m_vecParagraph[c.nLast + 1].level, LEVEL_ACKNOWLEDGE_CAPTION);
    }
  }
}

}  // namespace
