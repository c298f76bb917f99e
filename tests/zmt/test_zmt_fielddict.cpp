// The compile hands the rule words to the running segmentation engine's field dictionary: after it a
// rule word segments as one token; core words and tags are not fed (they keep their own tags); the
// word list is a temporary file in the engine's folder, never the current folder.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>

#include <string>

#include "Segment/Engine.h"
#include "Segment/SegEngine.h"
#include "ZMT/ZMTRuleSet.h"
#include "foundation/LastError.h"
#include "test_support.h"
#include "zmt_fixture.h"

namespace {

class ZmtFieldDict : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_strRoot = new std::string(lumarik_test::MakePrivateDataRoot());
    ASSERT_EQ(1, EngineInit(s_strRoot->c_str(), 1)) << GetLastErrorCopy();
  }
  static void TearDownTestSuite() {
    EngineExit();
    delete s_strRoot;
  }
  static std::string Segmented(const char* psz) { return EngineParagraphProcess(psz, 1); }
  static std::string* s_strRoot;
};
std::string* ZmtFieldDict::s_strRoot = nullptr;

bool FolderHasTemp(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  bool b = false;
  while (dirent* e = readdir(d))
    if (std::string(e->d_name).find("zmt_userdict") != std::string::npos) b = true;
  closedir(d);
  return b;
}

}  // namespace

TEST_F(ZmtFieldDict, RuleWordSegmentsAsOneTokenAfterACompile) {
  // A word that no default rule set holds, so that only this compile can join it.
  const std::string strBefore = Segmented("他的评阅教师是王老师");
  ASSERT_EQ(std::string::npos, strBefore.find("评阅教师/")) << strBefore;
  const std::string strCurrent = lumarik_test::MakeTempDir("zmtcwd");
  lumarik_test::ScopedChdir cwd(strCurrent);
  const std::string dir = lumarik_test::MakeTempDir("zmtfd");
  CZMTRuleSet set(dir, 0, g_strEngineDataPath);
  const std::string strSoftware = Segmented("软件学院等单位");
  ASSERT_GE(set.AddRule(zmt_test::RuleJson("1", "{[评阅教师]}{[/nr]}s", "extract", "", "supervisor").c_str()), 0)
      << GetLastErrorCopy();
  ASSERT_GE(set.AddRule(zmt_test::RuleJson("2", "{[学院;等]}", "extract", "", "x").c_str()), 0);
  const std::string strAfter = Segmented("他的评阅教师是王老师");
  EXPECT_NE(std::string::npos, strAfter.find("评阅教师/")) << strAfter;
  // core words keep their own tags: 学院 and 等 were not fed as ZMT words
  EXPECT_EQ(strSoftware, Segmented("软件学院等单位"));
  EXPECT_EQ(std::string::npos, Segmented("软件学院等单位").find("/ZMT"));
  std::string strPOS;
  EXPECT_LT(FieldDictSearch("/nr", &strPOS), 0);
  EXPECT_GE(FieldDictSearch(EngineToInternal("评阅教师").c_str(), &strPOS), 0);
  EXPECT_EQ("ZMT", strPOS);
  // no word list is left behind, and none went to the current folder
  EXPECT_FALSE(lumarik_test::FileExists(strCurrent + "/zmt_userdict.txt"));
  EXPECT_FALSE(FolderHasTemp(g_strEngineDataPath));
  EXPECT_FALSE(FolderHasTemp(strCurrent));
}

TEST_F(ZmtFieldDict, AnUnwritableEngineFolderOnlySkipsTheImport) {
  const std::string dir = lumarik_test::MakeTempDir("zmtfd2");
  CZMTRuleSet set(dir, 0, dir + "/no/such/folder");
  EXPECT_EQ(0, set.AddRule(zmt_test::RuleJson("1", "{[某某新词甲乙]}", "extract", "", "v").c_str()));
  EXPECT_NE(std::string::npos, GetLastErrorCopy().find("Failed while opening file"));
  EXPECT_EQ(1, set.GetRuleCount());
  CZMTRuleSet fresh(dir, 0);
  EXPECT_EQ(1, fresh.LoadById());
  EXPECT_EQ(1, fresh.GetRuleCount());
}
