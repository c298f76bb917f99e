// Place-name hierarchy: the built Data folder, small hierarchies with self, multiple and cyclic parents,
// and damaged files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "CodeTrans/STLCodeTrans.h"
#include "Segment/ModelFiles.h"
#include "foundation/CountryDetect.h"
#include "foundation/IDMaps.h"
#include "foundation/PDAT.h"
#include "foundation/WordList.h"
#include "test_support.h"

namespace {

std::string Gbk(const std::string& strUtf8) {
  std::string s;
  Utf8ToAnsi(strUtf8.c_str(), s);
  return s;
}

std::vector<std::string> Utf8(const std::vector<std::string>& v) {
  std::vector<std::string> out;
  for (const std::string& s : v) {
    std::string u;
    AnsiToUtf8(s.c_str(), u);
    out.push_back(u);
  }
  return out;
}

using Names = std::vector<std::string>;

// A false return is recorded as a test failure but does not stop the test. The tests also call
// this with nothing loaded, where success with two empty lists is expected.
std::pair<Names, Names> Extract(const std::string& strUtf8) {
  Names a, b;
  EXPECT_TRUE(CountryDetect_Extract(Gbk(strUtf8).c_str(), a, b));
  return {Utf8(a), Utf8(b)};
}

// Places of level 1 are expected in the first list of Extract and those of level 2 in the second;
// level 0 appears in neither. Parents must be names of the same hierarchy, as their ids are looked
// up in its dictionary.
struct Place {
  const char* pszName;
  int nLevel;
  std::vector<const char*> vParents;
};

// Writes <root>/Data/location.* for the places (names UTF-8 here, GBK in the files); the root.
std::string WriteHierarchy(const std::vector<Place>& vPlaces, int nExtraParent = -1) {
  const std::string strRoot = lumarik_test::MakeTempDir("places");
  const std::string d = strRoot + "/Data";
  ::mkdir(d.c_str(), 0755);
  // The dictionary is filled and built before the rest, because the word list, the level table and
  // the parent look-ups all depend on it.
  CPDAT dict(PDAT_MODE_GBK);
  dict.Reset();
  for (const Place& p : vPlaces) dict.AddWord(Gbk(p.pszName).c_str());
  dict.Build();
  CWordList words(false, &dict);
  CIDMaps map;
  map.Reset();
  CUnigram levels(dict.GetCount());
  levels.SetWordCount(dict.GetCount());
  for (const Place& p : vPlaces) {
    // This one id keys both the level and the parent pairs, which ties the .ung and .map files to
    // the same place.
    const int nId = words.AddWord(Gbk(p.pszName).c_str());
    levels.Add(nId, p.nLevel);
    for (const char* q : p.vParents) map.AddPair(nId, dict.Search(Gbk(q).c_str()));
  }
  // Gives place 0 a parent by raw id, so a test can write an id that no name in the dictionary
  // has.
  if (nExtraParent >= 0) map.AddPair(0, nExtraParent);
  words.Build();
  map.Build();
  EXPECT_TRUE(dict.Save((d + "/location.pdat").c_str()));
  EXPECT_TRUE(words.Save((d + "/location.wordlist").c_str()));
  EXPECT_TRUE(map.Save((d + "/location.map").c_str()));
  EXPECT_TRUE(levels.Save(d + "/location.ung"));
  return strRoot;
}

class CountryDetect : public ::testing::Test {
 protected:
  // The loaded hierarchy is shared by the whole process; dropping it here, even after a failed
  // assertion, keeps it out of the next test.
  void TearDown() override { CountryDetect_Exit(); }
};

TEST_F(CountryDetect, BuiltDataResolvesCountiesCitiesAndShortForms) {
  ASSERT_TRUE(CountryDetect_Init(lumarik_test::DataRoot().c_str()));
  const struct {
    const char* pszText;
    Names vLevel1;
    Names vLevel2;
  } kCases[] = {
      {"海淀区", {"北京市"}, {}},
      {"正定县#石家庄#河北", {"河北省"}, {"石家庄市"}},
      {"延吉市", {"吉林省"}, {"延边朝鲜族自治州"}},
      {"广东省", {"广东省"}, {}},
      {"朝阳区", {}, {}},  // Beijing and Changchun both have one
      {"海淀区#无此地#浦东新区", {"北京市", "上海市"}, {}},
      {"", {}, {}},
  };
  // The cases show that '#' separates names, an unknown name is skipped without spoiling its
  // neighbours, and an ambiguous one gives nothing.
  for (const auto& c : kCases) {
    const auto got = Extract(c.pszText);
    EXPECT_EQ(c.vLevel1, got.first) << c.pszText;
    EXPECT_EQ(c.vLevel2, got.second) << c.pszText;
  }
}

TEST_F(CountryDetect, WalkFollowsTheLastParentAndStopsOnCycles) {
  const std::string strRoot = WriteHierarchy({
      {"甲省", 1, {}},
      {"乙市", 2, {"甲省"}},
      {"丙县", 0, {"丁市", "丙县", "乙市"}},  // parents in id order 乙市 丙县 丁市: the last, 丁市, is followed
      {"丁市", 2, {"甲省"}},
      {"环一", 2, {"环二"}},                   // a cycle the files must not have
      {"环二", 1, {"环一"}},
      {"戊县", 0, {"乙市", "戊县"}},            // itself is its last parent: 乙市 is followed
  });
  ASSERT_TRUE(CountryDetect_Init(strRoot.c_str()));
  EXPECT_EQ(std::make_pair(Names{"甲省"}, Names{"丁市"}), Extract("丙县"));
  // 乙市 gives itself and 甲省, 丙县 adds 丁市, and the last two names add nothing new: repeats are
  // dropped and the order is that of first appearance.
  EXPECT_EQ(std::make_pair(Names{"甲省"}, Names{"乙市", "丁市"}), Extract("乙市#丙县#丁市#甲省"));
  EXPECT_EQ(std::make_pair(Names{"甲省"}, Names{"乙市"}), Extract("戊县"));
  // The walk goes from 环一 to 环二 and would return to 环一; each is reported once, in the list of its
  // level.
  EXPECT_EQ(std::make_pair(Names{"环二"}, Names{"环一"}), Extract("环一"));
  EXPECT_EQ(std::make_pair(Names{"环二"}, Names{"环一"}), Extract("环二#环一"));
  // the lists are emptied first
  Names a = {"old"}, b = {"old"};
  // Null text counts as success with nothing found.
  EXPECT_TRUE(CountryDetect_Extract(nullptr, a, b));
  EXPECT_TRUE(a.empty() && b.empty());
}

TEST_F(CountryDetect, DamagedOrMissingFilesLeaveNothingLoaded) {
  // a parent id beyond the places of the dictionary
  const std::string strForeign = WriteHierarchy({{"甲省", 1, {}}, {"乙市", 2, {"甲省"}}}, 7);
  // Two places have the ids 0 and 1, so parent 7 points outside and the whole load is refused.
  EXPECT_FALSE(CountryDetect_Init(strForeign.c_str()));
  EXPECT_FALSE(CountryDetect_IsLoaded());
  EXPECT_EQ(std::make_pair(Names{}, Names{}), Extract("乙市"));

  const std::string strMissing = WriteHierarchy({{"甲省", 1, {}}});
  // The other three files stay in place: one missing file is enough to refuse the load.
  ASSERT_EQ(0, ::remove((strMissing + "/Data/location.ung").c_str()));
  EXPECT_FALSE(CountryDetect_Init(strMissing.c_str()));
  EXPECT_EQ(std::make_pair(Names{}, Names{}), Extract("甲省"));

  const std::string strShort = WriteHierarchy({{"甲省", 1, {}}});
  // The length is given because the bytes contain NULs, at the first of which a plain string
  // literal would be cut.
  lumarik_test::WriteFile(strShort + "/Data/location.ung", std::string("\x01\x00\x00\x00\x09\x00\x00\x00", 8));
  EXPECT_FALSE(CountryDetect_Init(strShort.c_str()));
}

}  // namespace
