// Related-word dictionaries (import, rebuild, load, look-ups) and the n-gram similarity score.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/LastError.h"
#include "foundation/QueryExpand.h"
#include "test_support.h"

namespace fs = std::filesystem;
using lumarik_test::FileExists;
using lumarik_test::MakeTempDir;
using lumarik_test::ReadFile;
using lumarik_test::WriteFile;

namespace {

std::vector<std::string> Expanded(const CQueryExpand& d, const char* pszWord) {
  std::vector<std::string> v;
  d.Expand(pszWord, v);
  std::sort(v.begin(), v.end());
  return v;
}

// Imports the texts into a fresh folder and loads the result; the folder through strDir.
int ImportInto(const std::string& strSyn, const std::string& strRel, std::string& strDir,
               const char* pszName = "expand") {
  strDir = MakeTempDir("qe");
  const std::string s = strDir + "/syn.txt", r = strDir + "/rel.txt";
  WriteFile(s, strSyn);
  WriteFile(r, strRel);
  CQueryExpand d(strDir, pszName);
  return d.Import(strSyn.empty() ? nullptr : s.c_str(), strRel.empty() ? nullptr : r.c_str());
}

TEST(QueryExpand, SynonymAndRelatedLinesGiveTheirRelations) {
  std::string strDir;
  // synonym a b c: both ways; related x y z: from the head only; one word and a repeated pair: nothing
  ASSERT_EQ(4 + 2 + 2, ImportInto("\xEF\xBB\xBF" "甲 乙\t丙\r\nsolo\n同 同\n", "x y z\n", strDir));
  CQueryExpand d(strDir, "expand");
  ASSERT_TRUE(d.IsLoaded());
  EXPECT_EQ((std::vector<std::string>{"丙", "乙"}), Expanded(d, "甲"));
  EXPECT_EQ((std::vector<std::string>{"甲"}), Expanded(d, "乙"));
  EXPECT_EQ((std::vector<std::string>{"y", "z"}), Expanded(d, "x"));
  EXPECT_TRUE(d.IsRelated("x", "y"));
  EXPECT_FALSE(d.IsRelated("y", "x"));
  EXPECT_FALSE(d.IsRelated("甲", "x"));
  EXPECT_FALSE(d.IsRelated("同", "同"));
  EXPECT_TRUE(Expanded(d, "同").empty());

  // the word list holds head words only, tagged for the segmentation engine
  const std::string strUser = ReadFile(strDir + "/expand_userdict.txt");
  EXPECT_EQ("甲 srclist\r\n同 srclist\r\nx srclist\r\n", strUser);
  EXPECT_TRUE(FileExists(strDir + "/expand.map.export"));
  EXPECT_TRUE(FileExists(strDir + "/expand.wordlist.export"));
}

TEST(QueryExpand, UnknownWordLeavesTheVectorAlone) {
  std::string strDir;
  ASSERT_GT(ImportInto("甲 乙\n", "", strDir), 0);
  CQueryExpand d(strDir, "");
  std::vector<std::string> v = {"kept"};
  EXPECT_EQ(0, d.Expand("丁", v));
  EXPECT_EQ(std::vector<std::string>{"kept"}, v);
  EXPECT_EQ(0, d.Expand(nullptr, v));
}

TEST(QueryExpand, OverlongLinesAreSkippedWhole) {
  std::string strDir;
  // a 1,100-byte line read in pieces would give words made of its second half
  const std::string strLong = "长 " + std::string(1100, 'q') + "\n";
  ASSERT_EQ(2, ImportInto(strLong + "甲 乙\n", "", strDir));
  CQueryExpand d(strDir, "");
  std::vector<std::string> v;
  EXPECT_EQ(0, d.Expand("长", v));
  EXPECT_EQ(std::vector<std::string>{"乙"}, Expanded(d, "甲"));
}

TEST(QueryExpand, ImportFailuresKeepTheOldFiles) {
  std::string strDir;
  ASSERT_GT(ImportInto("甲 乙\n", "", strDir), 0);
  const std::string strMap = ReadFile(strDir + "/expand.map");
  CQueryExpand d(strDir, "");
  EXPECT_EQ(0, d.Import((strDir + "/absent.txt").c_str(), nullptr));
  EXPECT_NE(std::string::npos, GetLastErrorCopy().find("absent.txt"));
  EXPECT_EQ(strMap, ReadFile(strDir + "/expand.map"));

  // a folder that cannot take the files: nothing half-written is left
  const std::string strRO = strDir + "/missing/sub";
  CQueryExpand bad(strRO, "");
  EXPECT_EQ(0, bad.Import((strDir + "/syn.txt").c_str(), nullptr));
  EXPECT_FALSE(bad.IsLoaded());
}

TEST(QueryExpand, LoadRefusesMissingOrForeignMaps) {
  std::string strDir;
  ASSERT_GT(ImportInto("甲 乙 丙 丁 戊\n", "", strDir, "big"), 0);
  std::string strSmall;
  ASSERT_GT(ImportInto("子 丑\n", "", strSmall, "small"), 0);

  // a map built for five words does not fit a dictionary of two
  fs::copy_file(strDir + "/big.map", strSmall + "/small.map", fs::copy_options::overwrite_existing);
  CQueryExpand foreign(strSmall, "small");
  EXPECT_FALSE(foreign.IsLoaded());
  std::vector<std::string> v;
  EXPECT_EQ(0, foreign.Expand("子", v));

  fs::remove(strDir + "/big.map");
  CQueryExpand missing(strDir, "big");
  EXPECT_FALSE(missing.IsLoaded());
  EXPECT_FALSE(missing.IsRelated("甲", "乙"));

  CQueryExpand none(MakeTempDir("qe-empty"), "");
  EXPECT_FALSE(none.IsLoaded());
  EXPECT_EQ(0, none.Expand("甲", v));
}

TEST(NgramSimilarity, ScoresOverlapOfCharacterRuns) {
  const struct {
    const char* a;
    const char* b;
    bool utf8;
    float score;
  } kCases[] = {
      {"ab", "abc", false, 3.0f + 1.0f / 3},
      {"ab", "xy", false, 0.5f},
      {"AB", "abc", false, 3.0f + 1.0f / 3},  // without case
      {"混凝土", "混凝土强度", true, 6.0f + 1.0f / 5},
      {"abcde", "abcde", true, 5 + 4 + 3 + 2 + 0.2f},  // n stops at 4
      {"ab", "", true, 0.0f},
  };
  for (const auto& c : kCases) EXPECT_FLOAT_EQ(c.score, NgramSimilarity(c.a, c.b, c.utf8)) << c.a << " / " << c.b;
}

}  // namespace
