// Numbering and caption faults on small Word theses written the common ways, checked as a host does
// (a bachelor thesis through the exported check, the JSON result read back): a clean thesis of each
// way gives no numbering or caption finding, and one injected fault gives the one finding a reader
// expects and nothing on the items after it.
#include <gtest/gtest.h>
#include <json/json.h>

#include "../api/api_support.h"
#include "../docx/word_fixture.h"
#include "thesis_builder.h"
#include "LumarikAPI.h"
#include "foundation/LastError.h"

namespace {

using word_test::Entries;
using namespace thesis_test;

// A finding as the host sees it.
struct Finding {
  std::string code, text, org, now;
};

std::string Show(const std::vector<Finding>& v) {
  std::string s;
  for (const Finding& f : v) s += "\n    " + f.code + " [" + f.org + " -> " + f.now + "] " + f.text.substr(0, 60);
  return s.empty() ? " none" : s;
}

// Blanks, tabs and full-width spaces removed: how students separate numbers from titles varies.
std::string NoBlanks(const std::string& s) {
  std::string r;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s.compare(i, 3, "　") == 0) {
      i += 2;
      continue;
    }
    if (s[i] != ' ' && s[i] != '\t') r += s[i];
  }
  return r;
}

bool Judged(const std::string& code) { return code.rfind("1.3.", 0) == 0 || code == "99.6" || code == "99.7"; }

class FormatFaults : public ::testing::Test {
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

  // The judged findings of the thesis checked as a bachelor thesis, from its JSON result.
  std::vector<Finding> Check(const Entries& entries, const std::string& strName) {
    const std::string strDir = lumarik_test::MakeTempDir("fmtfault");
    const std::string strPath = word_test::Pkg(strDir, strName + ".docx", entries);
    EXPECT_FALSE(strPath.empty());
    const char* pszResult = PRAXEL_CheckReportF(strPath.c_str(), "", "", 6, 1, false, s_nHandle);
    EXPECT_NE(pszResult, nullptr) << GetLastErrorCopy();
    std::vector<Finding> v;
    if (pszResult == nullptr) return v;
    Json::Value root;
    // The check gives back the result it wrote beside the document.
    const std::string strResult = pszResult;
    EXPECT_EQ(lumarik_test::ReadFile(strDir + "/" + strName + "_Check.json"), strResult);
    EXPECT_TRUE(Json::Reader().parse(strResult, root));
    for (const Json::Value& e : root["Errors"]) {
      const std::string code = e["errorno"].asString();
      if (Judged(code)) v.push_back({code, e["text"].asString(), e["OrgStr"].asString(), e["NewStr"].asString()});
    }
    return v;
  }

  static api_test::LogsInTempFolder* s_pLogs;
  static std::string s_strRoot;
  static int s_nHandle;
};
api_test::LogsInTempFolder* FormatFaults::s_pLogs = nullptr;
std::string FormatFaults::s_strRoot;
int FormatFaults::s_nHandle = -1;


TEST_F(FormatFaults, CleanThesesAndOneFaultEachTheWaysStudentsWriteThem) {
  const Fault kFaults[] = {kClean,         kChapterSkipped,       kSectionRepeated, kSectionOfOtherChapter,
                           kFigureSkipped, kFigureOfOtherChapter, kFigureCopied,    kPictureWithoutCaption,
                           kTableWithoutCaption, kFormulaRepeated, kReferenceSkipped};
  int nCase = 0;
  for (const Way& w : kWays) {
    for (Fault f : kFaults) {
      Thesis thesis(w, f);
      const Entries entries = thesis.Build();
      const Expected e = Expect(w, thesis, f);
      if (f != kClean && e.code.empty()) continue;
      const std::vector<Finding> v = Check(entries, "thesis" + std::to_string(++nCase));
      const std::string strWhat = std::string(w.name) + ", " + FaultName(f) + ":" + Show(v);
      if (f == kClean) {
        EXPECT_TRUE(v.empty()) << strWhat;
        continue;
      }
      if (v.size() != 1u) {
        ADD_FAILURE() << "want one " << e.code << " [" << e.org << " -> " << e.now << "]; " << strWhat;
        continue;
      }
      EXPECT_EQ(v[0].code, e.code) << strWhat;
      EXPECT_EQ(v[0].org, e.org) << strWhat;
      EXPECT_EQ(v[0].now, e.now) << strWhat;
      if (!e.text.empty()) {
        EXPECT_EQ(NoBlanks(v[0].text).rfind(NoBlanks(e.text), 0), 0u) << strWhat;
      }
    }
  }
}

}  // namespace
