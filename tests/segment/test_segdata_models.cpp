// The built engine Data folder: the engine starts on it, and its models hold what the pipeline needs
// (marker words, characters, tags by name, person roles and the name automaton, English forms).
#include <gtest/gtest.h>
#include <iconv.h>

#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Segment/Engine.h"
#include "foundation/IDMaps.h"
#include "Segment/ModelFiles.h"
#include "foundation/PDAT.h"
#include "foundation/WordList.h"
#include "test_support.h"

namespace {

// The path ends in a slash, so callers append a file name directly. EngineInit takes the folder
// above it instead.
std::string Data() { return lumarik_test::DataRoot() + "/Data/"; }

// GBK form of a UTF-8 text.
std::string G(const std::string& s) {
  // iconv_open takes the target encoding first and the source second.
  iconv_t cd = iconv_open("GBK", "UTF-8");
  // A GBK character takes at most two bytes and a UTF-8 one at least one, so twice the input
  // length is always enough room.
  std::string out(s.size() * 2 + 4, '\0');
  char* pIn = const_cast<char*>(s.data());
  char* pOut = &out[0];
  size_t nIn = s.size(), nOut = out.size();
  iconv(cd, &pIn, &nIn, &pOut, &nOut);
  iconv_close(cd);
  // iconv lowers nOut by what it writes, so the difference is the written length. For "中国", 6
  // bytes in give a 16-byte buffer, nOut ends at 12 and 4 bytes stay.
  out.resize(out.size() - nOut);
  return out;
}

// Holds the core dictionary, tag map and word tags for the whole suite. They are loaded once and
// the tests only read them. The dictionary's word id is the key into the tag table and the other
// per-word models, so the files must come from the same build.
class SegDataTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_core = new CPDAT(PDAT_MODE_GBK);
    ASSERT_TRUE(s_core->Load((Data() + "CoreDict.pdat").c_str()));
    s_map = new CPOSmap();
    ASSERT_TRUE(s_map->Load(Data() + "Vorda.map"));
    s_pos = new CPOS();
    ASSERT_TRUE(s_pos->Load(Data() + "CoreDict.pos"));
  }
  // The pointers start as null and deleting null does nothing, so this also works when an ASSERT
  // ends the setup early.
  static void TearDownTestSuite() {
    delete s_core;
    delete s_map;
    delete s_pos;
  }
  // Dictionary keys are GBK while the literals here are UTF-8, so lookups of Chinese words go
  // through G. Tests read a result of 0 or more as found.
  static int Id(const std::string& utf8) { return s_core->Search(G(utf8).c_str()); }
  // Goes from word to id to its tag list, then compares tag numbers with the map's index for the
  // name. It tells whether the tag is among the word's tags, not whether it is the most frequent.
  static bool HasTag(const std::string& utf8, const char* pszTag) {
    int n = 0;
    const PosEntry* p = s_pos->GetTags(Id(utf8), &n);
    for (int i = 0; i < n; ++i)
      if (p[i].nTag == s_map->GetIndex(pszTag)) return true;
    return false;
  }
  static CPDAT* s_core;
  static CPOSmap* s_map;
  static CPOS* s_pos;
};
CPDAT* SegDataTest::s_core = nullptr;
CPOSmap* SegDataTest::s_map = nullptr;
CPOS* SegDataTest::s_pos = nullptr;

TEST_F(SegDataTest, EngineStartsOnTheBuiltData) {
  ASSERT_EQ(1, EngineInit(lumarik_test::DataRoot().c_str(), 1));
  EXPECT_TRUE(EngineExit());
  // The settings are compared as literal text, so a different case or added blanks inside an
  // element would fail.
  const std::string strConfig = lumarik_test::ReadFile(Data() + "Configure.xml");
  for (const char* psz : {"<TagSet>Vorda.map</TagSet>", "<Tagger>on</Tagger>", "<Person>on</Person>",
                          "<UserDict>on</UserDict>", "<FieldDict>on</FieldDict>"})
    EXPECT_NE(std::string::npos, strConfig.find(psz)) << psz;
}

TEST_F(SegDataTest, CoreDictionaryHoldsMarkersCharactersAndWords) {
  for (const char* w : {"始##始", "末##末", "未##串", "未##人", "未##地", "未##团", "未##时", "未##数", "未##专", "“", "”",
                        "‘", "’", "———", "一"})
    EXPECT_GE(Id(w), 0) << w;
  // Every GBK character is a word of its own: the first and last of the hanzi block, symbols, a rare one.
  for (int code : {0xB0A1, 0xF7FE, 0xA1A3, 0xA3AC, 0x8140, 0xFE4F, 0xA1AD})
    EXPECT_GE(s_core->GetCharHandle(code), 0) << std::hex << code;
  for (const char* w : {"中华人民共和国", "社会主义", "计算机", "研究生", "北京大学", "人工智能", "参考文献"})
    EXPECT_GE(Id(w), 0) << w;
  CUnigram uni;
  ASSERT_TRUE(uni.Load(Data() + "CoreDict.unig"));
  // Frequencies are looked up by word id, so the table needs exactly one entry per dictionary
  // word.
  EXPECT_EQ(s_core->GetCount(), uni.GetSize());
  // Only the order of the counts is checked, which lets the data be rebuilt with other totals.
  EXPECT_GT(uni.GetFreq(Id("的")), uni.GetFreq(Id("中国")));
  EXPECT_GT(uni.GetFreq(Id("中国")), uni.GetFreq(Id("黾")));
  EXPECT_GT(uni.GetFreq(Id("始##始")), 0);
  EXPECT_GT(uni.GetFreq(Id("未##数")), 0);
  CBigram big;
  ASSERT_TRUE(big.Load(Data() + "BiWord.big"));
  EXPECT_EQ(s_core->GetCount(), big.GetWordCount());
}

TEST_F(SegDataTest, TagsAreTheTagSetsNames) {
  // The tag set of the source tree and the map in Data agree, index by index.
  std::ifstream in(std::string(LUMARIK_SOURCE_DIR) + "/data/segment/tagset.txt");
  std::string l;
  int n = 0;
  while (std::getline(in, l)) {
    if (l.empty() || l[0] == '#') continue;
    // Takes the second blank-separated field: a line such as "7  ns place" gives "ns place" here,
    // and the next line cuts it to "ns". A line without a blank would make substr throw.
    const std::string strTag = l.substr(l.find_first_not_of(' ', l.find(' ')));
    EXPECT_EQ(strTag.substr(0, strTag.find(' ')), s_map->GetName(n)) << n;
    // Skipped lines don't advance n, so comments in the tag set don't shift the expected index.
    ++n;
  }
  // Catches map entries beyond the end of the list, which the loop can't see.
  EXPECT_EQ(n, s_map->GetCount());
  const struct {
    const char* pszWord;
    const char* pszTag;
  } kCases[] = {{"中国", "ns"}, {"的", "ude1"}, {"，", "wd"}, {"。", "wj"}, {"、", "wn"}, {"（", "wkz"}, {"”", "wyy"},
                {"等", "udeng"}, {"研究", "vn"}, {"重要", "a"}, {"未##人", "nr"}, {"未##时", "t"}, {"未##数", "m"},
                {"了", "ule"}, {"江泽民", "nr"}, {"伊拉克", "ns"}, {"文明", "n"}};
  for (const auto& c : kCases) EXPECT_TRUE(HasTag(c.pszWord, c.pszTag)) << c.pszWord << " " << c.pszTag;
  CContextStat ctx;
  ASSERT_TRUE(ctx.Load(Data() + "Vorda.ctx"));
  EXPECT_EQ(s_map->GetCount(), ctx.GetTagCount());
  const int nDe = s_map->GetIndex("ude1"), nN = s_map->GetIndex("n"), nV = s_map->GetIndex("v");
  EXPECT_GT(ctx.GetProb(nDe, nN), ctx.GetProb(nDe, nDe));
  EXPECT_GT(ctx.GetProb(nV, nN), 0.00001);
}

TEST_F(SegDataTest, PersonRolesAndTheNameAutomaton) {
  CPOS roles;
  ASSERT_TRUE(roles.Load(Data() + "nr.role"));
  // Works like HasTag, but nTag holds a role number here, so it is compared directly without the
  // tag map. The role table uses the core dictionary's ids.
  auto Has = [&](const std::string& w, int role) {
    int n = 0;
    const PosEntry* p = roles.GetTags(Id(w), &n);
    for (int i = 0; i < n; ++i)
      if (p[i].nTag == role) return true;
    return false;
  };
  EXPECT_TRUE(Has("王", 1));   // surname
  EXPECT_TRUE(Has("王", 22));  // and an ordinary word
  EXPECT_TRUE(Has("欧阳", 1));
  EXPECT_TRUE(Has("伟", 4));  // single given name
  EXPECT_FALSE(Has("的", 1));
  CContextStat ctx;
  ASSERT_TRUE(ctx.Load(Data() + "nr.ctx"));
  // Role 22 is in use, so counting from 0 takes 23 entries.
  EXPECT_EQ(23, ctx.GetTagCount());
  EXPECT_GT(ctx.GetProb(1, 4), ctx.GetProb(1, 1));
  CFSA fsa;
  ASSERT_TRUE(fsa.Load(Data() + "nr.fsa"));
  // Walks the automaton from state 0, one role per step. The result is -1 both when a step has no
  // transition and when the walk stops in a state that isn't final; otherwise it is the final
  // state's output.
  auto Accepts = [&](std::vector<int> v) {
    int s = 0;
    for (int r : v) {
      s = fsa.GetNext(s, r);
      if (s < 0) return -1;
    }
    return fsa.IsFinal(s) ? fsa.GetOutput(s) : -1;
  };
  const int nNr = s_map->GetIndex("nr");
  EXPECT_EQ(nNr, Accepts({1, 4}));     // 王 伟
  EXPECT_EQ(nNr, Accepts({1, 2, 3}));  // 王 小 明
  EXPECT_EQ(-1, Accepts({1}));
  EXPECT_EQ(-1, Accepts({22, 4}));
  // {1, 2, 3} is accepted, so the step from 1 to 2 exists. This -1 therefore comes from stopping
  // too early, not from a missing transition.
  EXPECT_EQ(-1, Accepts({1, 2}));
}

TEST(SegDataEnglish, IrregularFormsMapToTheirBaseForms) {
  const std::string e = Data() + "English/";
  CPDAT dict(PDAT_MODE_GBK);
  ASSERT_TRUE(dict.Load((e + "English.pdat").c_str()));
  CWordList words(false, nullptr);
  ASSERT_TRUE(words.Load((e + "English.wordlist").c_str()));
  CIDMaps irr;
  ASSERT_TRUE(irr.Load((e + "Irrel2regular.map").c_str()));
  const struct {
    const char* pszForm;
    const char* pszBase;
  } kCases[] = {{"went", "go"}, {"children", "child"}, {"mice", "mouse"}, {"better", "good"}, {"ran", "run"},
                {"analyses", "analysis"}, {"data", "datum"}};
  for (const auto& c : kCases) {
    // The form's id leads to a list of base ids in the map, and the word list turns those back
    // into text. This works only while the word list keeps the dictionary's id order.
    const int nForm = dict.Search(c.pszForm);
    ASSERT_GE(nForm, 0) << c.pszForm;
    int n = 0;
    const int* p = irr.GetIDs(nForm, &n);
    bool bFound = false;
    // A form can have several bases, and one match is enough.
    for (int i = 0; i < n; ++i) bFound = bFound || std::string(words.GetWord(p[i])) == c.pszBase;
    EXPECT_TRUE(bFound) << c.pszForm << " -> " << c.pszBase;
  }
  EXPECT_EQ(dict.Search("Paper"), dict.Search("paper"));  // capitals fold
  CPOS pos;
  ASSERT_TRUE(pos.Load(e + "English.pos"));
  CPOSmap map;
  ASSERT_TRUE(map.Load(Data() + "Vorda.map"));
  int n = 0;
  const PosEntry* p = pos.GetTags(dict.Search("go"), &n);
  bool bVerb = false;
  for (int i = 0; i < n; ++i) bVerb = bVerb || p[i].nTag == map.GetIndex("v");
  EXPECT_TRUE(bVerb);
  EXPECT_EQ(nullptr, pos.GetTags(dict.Search("went"), &n));  // its tags come from "go"
  // Closed-class words and punctuation win over WordNet's rare readings ("a" is also a noun there).
  for (const auto& c : {std::make_pair("the", "rz"), std::make_pair("a", "rz"), std::make_pair("of", "p"),
                        std::make_pair("can", "v"), std::make_pair(",", "wd"), std::make_pair(".", "wj")}) {
    const PosEntry* pe = pos.GetTags(dict.Search(c.first), &n);
    // A word without tags yields null, as "went" does above, so this must stop the test before pe
    // is read.
    ASSERT_NE(nullptr, pe) << c.first;
    const PosEntry* pBest = pe;
    // Picks the most frequent tag. The strict comparison keeps the earlier entry on a tie.
    for (int i = 1; i < n; ++i)
      if (pe[i].nFreq > pBest->nFreq) pBest = pe + i;
    EXPECT_EQ(map.GetIndex(c.second), pBest->nTag) << c.first;
  }
  CUnigram uni;
  ASSERT_TRUE(uni.Load(e + "English.ung"));
  EXPECT_GT(uni.GetFreq(dict.Search("go")), uni.GetFreq(dict.Search("gobbledygook")));
  CPDAT ne(PDAT_MODE_GBK);
  ASSERT_TRUE(ne.Load((e + "ne.pdat").c_str()));
  // The name is looked up in lower case in a dictionary separate from the general English one.
  EXPECT_GE(ne.Search("london"), 0);
}

}  // namespace
