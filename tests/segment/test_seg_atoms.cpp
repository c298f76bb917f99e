// Atoms and lattice, the bigram path, taggers and the person automaton, over the real class table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Segment/Engine.h"
#include "foundation/LastError.h"
#include "Segment/ModelFiles.h"
#include "foundation/PDAT.h"
#include "Segment/SegEngine.h"
#include "Segment/SegPipeline.h"
#include "seg_rich_fixture.h"

using segrich::G;
using segrich::U8;

namespace {

class SegAtomsTest : public ::testing::Test {
 protected:
  void Start(const std::string& strConfig = "") {
    m_strRoot = lumarik_test::MakeTempDir("segatoms");
    segfix::PointLogsAt(m_strRoot);
    segrich::Options o;
    o.strConfig = strConfig;
    o.bTranslator = false;
    segrich::WriteData(m_strRoot, o);
    ASSERT_EQ(1, EngineInit(m_strRoot.c_str(), 0)) << GetLastErrorCopy();
  }
  void TearDown() override { EngineExit(); }

  // The atoms of the first sentence as "text|text|..." (UTF-8), markers left out.
  std::string Atoms(const std::string& strGbk, int* pnNext = nullptr, std::vector<SegToken>* pv = nullptr) {
    const SegModels& m = *g_seg.pModels;
    CPreProcess pre(m.pCharset.get(), m.pCoreDict.get(), nullptr);
    int nNext = pre.Atomize(strGbk.c_str(), (int)strGbk.size(), 0);
    if (pnNext) *pnNext = nNext;
    std::string s;
    const std::vector<SegToken>& a = pre.Atoms();
    for (size_t i = 1; i + 1 < a.size(); ++i) {
      if (!s.empty()) s += "|";
      s += U8(strGbk.substr(a[i].nStart, a[i].nEnd - a[i].nStart));
    }
    if (pv) pv->assign(a.begin() + 1, a.end() - 1);
    return s;
  }
  const SegMarkers& Mk() { return g_seg.pModels->markers; }

  std::string m_strRoot;
};

struct AtomCase {
  const char* pszText;  // UTF-8
  const char* pszAtoms;
  const char* pszMarker;  // "num", "time", "str", "" : the id of the first atom
};

TEST_F(SegAtomsTest, ClassRulesCutAtoms) {
  Start();
  const AtomCase kCases[] = {
      {"59分", "59分", "time"},           // a short number below 60 and its unit
      {"60分", "60|分", "num"},           // 60 is no minute
      {"1月份", "1月份", "time"},         // 月 followed by 份 covers both
      {"3分钟", "3|分|钟", "num"},        // a duration, not a time
      {"30秒钟", "30|秒|钟", "num"},
      {"31日", "31日", "time"},
      {"32日", "32|日", "num"},           // days go to 31
      {"1949年", "1949年", "time"},
      {"3年级", "3|年|级", "num"},        // 年 before 级 makes no date
      {"123abc", "123abc", "str"},        // digits with letters are one string
      {"2O1O", "2O1O", "num"},            // the letters O and o read as zeros
      {"3.14", "3.14", "num"},
      {"三十余万", "三十余万", "num"},
      {"三十余", "三十|余", "num"},       // 余 cannot end a numeral
      {"三分之一", "三分之一", "num"},
      {"第3", "第3", "num"},              // a number joins 第
      {"第三", "第三", "num"},
      {"一些", "一|些", ""},              // 一 before its word partner stays alone
      {"——", "——", ""},
      {"^^abc^^d", "^^abc^^|d", ""},      // a marked piece, marks included
      {"^^abc", "^^abc", ""},             // an unclosed mark runs to the end
      {"abc.", "abc.", "str"},
      {"etc.", "etc|.", "str"},           // an English word gives its full stop back
  };
  for (const AtomCase& c : kCases) {
    std::vector<SegToken> v;
    EXPECT_EQ(c.pszAtoms, Atoms(G(c.pszText), nullptr, &v)) << c.pszText;
    ASSERT_FALSE(v.empty()) << c.pszText;
    std::string strMarker = c.pszMarker;
    int nWant = strMarker == "num" ? Mk().nNumber : strMarker == "time" ? Mk().nTime : strMarker == "str" ? Mk().nString : -2;
    if (nWant != -2) {
      EXPECT_EQ(nWant, v[0].nId) << c.pszText;
    }
  }
  std::vector<SegToken> v;
  Atoms(G("^^abc^^"), nullptr, &v);
  EXPECT_EQ(SEG_KIND_MARKED, v[0].nKind);
  Atoms(G("123abc"), nullptr, &v);
  EXPECT_EQ(8, v[0].nKind);
}

TEST_F(SegAtomsTest, SmallGranularityKeepsDigitsAndLettersApart) {
  Start("<Configure><TagSet>Vorda.map</TagSet><Granularity>small</Granularity></Configure>");
  EXPECT_EQ("123|abc", Atoms(G("123abc")));
  EXPECT_EQ("abc|123", Atoms(G("abc123")));
}

TEST_F(SegAtomsTest, SentencesEndAtTheSixthSentenceMark) {
  Start();
  int nNext = 0;
  EXPECT_EQ("。|。|。|。|。|。", Atoms(G("。。。。。。。"), &nNext));
  EXPECT_EQ(12, nNext);  // the seventh starts the next sentence
  EXPECT_EQ("我|。|我", Atoms(G("我。我"), &nNext));  // an early mark does not end it
  EXPECT_EQ("我|\n", Atoms(G("我\n我"), &nNext));    // a line end does
  EXPECT_EQ(3, nNext);
}

TEST_F(SegAtomsTest, QuotesAlternateAndRestartWithEverySentence) {
  Start();
  std::vector<SegToken> v;
  Atoms("\"a\"\"b\"", nullptr, &v);
  std::vector<int> vQuotes;
  for (const SegToken& t : v)
    if (t.nKind == 1) vQuotes.push_back(t.nId);
  const std::vector<int> vWant = {Mk().nLeftDoubleQuote, Mk().nRightDoubleQuote, Mk().nLeftDoubleQuote,
                                  Mk().nRightDoubleQuote};
  EXPECT_EQ(vWant, vQuotes);
  const SegModels& m = *g_seg.pModels;
  CPreProcess pre(m.pCharset.get(), m.pCoreDict.get(), nullptr);
  const std::string strText = "\"a\n\"b";
  int nNext = pre.Atomize(strText.c_str(), (int)strText.size(), 0);
  EXPECT_EQ(Mk().nLeftDoubleQuote, pre.Atoms()[1].nId);
  pre.Atomize(strText.c_str(), (int)strText.size(), nNext);
  EXPECT_EQ(Mk().nLeftDoubleQuote, pre.Atoms()[1].nId);  // opening again in the new sentence
  Atoms("'a'", nullptr, &v);
  EXPECT_EQ(Mk().nLeftSingleQuote, v[0].nId);
  EXPECT_EQ(Mk().nRightSingleQuote, v[2].nId);
}

TEST_F(SegAtomsTest, LoneLeadByteAtTheEnd) {
  Start();
  std::vector<SegToken> v;
  EXPECT_EQ(2u, (Atoms("a\xB0", nullptr, &v), v.size()));
  EXPECT_EQ(1, v[1].nEnd - v[1].nStart);
  EXPECT_NE(255, v[1].nKind);
}

TEST_F(SegAtomsTest, UserWordsWinWithUserDictPrior) {
  Start("<Configure><TagSet>Vorda.map</TagSet><UserDictPrior>on</UserDictPrior></Configure>");
  ASSERT_EQ(1, EngineAddUserWord((G("2号楼") + " n").c_str()));
  std::vector<SegToken> v;
  EXPECT_EQ("2号楼|在", Atoms(G("2号楼在"), nullptr, &v));
  EXPECT_EQ(SEG_KIND_DICT, v[0].nKind);
}

TEST_F(SegAtomsTest, LatticeHoldsWordsEndingAtAtomEnds) {
  Start();
  const SegModels& m = *g_seg.pModels;
  CPreProcess pre(m.pCharset.get(), m.pCoreDict.get(), nullptr);
  const std::string s = G("中国人民");
  pre.Process(s.c_str(), (int)s.size(), 0);
  auto& lat = pre.Lattice();
  ASSERT_EQ(10, pre.LatticeSize());
  ASSERT_EQ(3u, lat[1].size());  // 中, 中国, 中国人 (in order of length)
  EXPECT_EQ(2, lat[1][0].nEnd);
  EXPECT_EQ(4, lat[1][1].nEnd);
  EXPECT_EQ(6, lat[1][2].nEnd);
  EXPECT_EQ(1u, lat[9].size());  // the sentence end alone
  // Closed atoms get no words: a number stays itself.
  const std::string n = G("59分钟");
  pre.Process(n.c_str(), (int)n.size(), 0);
  EXPECT_EQ(1u, pre.Lattice()[1].size());
}

TEST_F(SegAtomsTest, BestPathPrefersTheEarlierTokenOnATie) {
  Start();
  const SegModels& m = *g_seg.pModels;
  CSegment seg(m.pCoreDict.get(), m.pCoreUnigram.get(), m.pBigram.get());
  // One atom: start, atom, end.
  std::vector<std::vector<SegToken>> lat(4);
  SegToken st, a, b, en;
  st.nId = Mk().nSentenceStart;
  st.nStart = st.nEnd = 0;
  a.nId = 20;
  a.nStart = 0;
  a.nEnd = 2;
  a.nKind = 14;
  b = a;
  b.nKind = 99;  // the same word again, later in the list
  en.nId = Mk().nSentenceEnd;
  en.nStart = en.nEnd = 2;
  lat[0] = {st};
  lat[1] = {a, b};
  lat[3] = {en};
  ASSERT_EQ(3, seg.BestPath(lat, 4, 0));
  EXPECT_EQ(14, seg.Result()[1].nKind);
  EXPECT_EQ(Mk().nSentenceEnd, seg.Result()[2].nId);
  // A word with a bigram partner beats the atoms: 中国 人民.
  CPreProcess pre(m.pCharset.get(), m.pCoreDict.get(), nullptr);
  const std::string s = G("中国人民");
  pre.Process(s.c_str(), (int)s.size(), 0);
  ASSERT_EQ(4, seg.BestPath(pre.Lattice(), pre.LatticeSize(), pre.Base()));
  EXPECT_EQ(4, seg.Result()[1].nEnd);
  EXPECT_EQ(8, seg.Result()[2].nEnd);
}

TEST_F(SegAtomsTest, TaggersGiveDefaultsToUnknownWords) {
  Start();
  const SegModels& m = *g_seg.pModels;
  CHMMTagger posTagger(m.pCorePOS.get(), m.pPOSContext.get(), m.pCoreUnigram->GetWordCount(), 21, Mk().nDashes,
                       Mk().nPerson);
  CHMMTagger roleTagger(m.pRolePOS.get(), m.pRoleContext.get(), m.pCoreUnigram->GetWordCount(), 22, Mk().nDashes, -1);
  SegToken t[3];
  t[0].nId = Mk().nSentenceStart;
  t[1].nId = -1;
  t[1].nKind = 5;  // a word of no lexicon entry, kind 5
  t[2].nId = Mk().nSentenceEnd;
  posTagger.Tag(t, 3);
  EXPECT_EQ(21, t[1].nTag);
  roleTagger.Tag(t, 3);
  EXPECT_EQ(22, t[1].nTag);
  // Punctuation without entries takes the first entry of the three-dash word.
  t[1].nKind = 1;
  posTagger.Tag(t, 3);
  EXPECT_EQ(segrich::TagIndex("wp"), t[1].nTag);
  // A person token takes its kind as tag and becomes kind 'f'.
  t[1].nId = Mk().nPerson;
  t[1].nKind = 24;
  posTagger.Tag(t, 3);
  EXPECT_EQ(24, t[1].nTag);
  EXPECT_EQ(SEG_KIND_PERSON, t[1].nKind);
}

TEST(SegContextStat, GetProbSmoothsAndFloors) {
  CContextStat c;
  ASSERT_TRUE(c.Set(3, 100, {50, 0, 10}, {0, 0, 5, 0, 0, 0, 2, 0, 0}));
  EXPECT_DOUBLE_EQ(0.00001, c.GetProb(0, 0));   // a pair never seen, frequent from-tag
  EXPECT_DOUBLE_EQ(0.00001, c.GetProb(1, 2));   // from-tag of frequency 0
  EXPECT_DOUBLE_EQ(0.00001, c.GetProb(3, 0));   // outside the table
  EXPECT_DOUBLE_EQ((0.1 * 50 / 100 + 0.9 * 5 / 50.0) * 0.99999 + 0.00001, c.GetProb(0, 2));
}

struct MergeCase {
  std::vector<int> vRoles;
  std::vector<int> vWantEnds;  // end offset of every token after merging (token i covers [i, i+1))
  std::vector<int> vMerged;
};

TEST(SegFSA, MergeTokensJoinsAcceptedRuns) {
  // Symbols: 1 surname, 2 given; 1 2 and 1 2 2 are accepted; output 24.
  CFSA fsa;
  std::vector<int32_t> vNext(4 * 3, -1);
  vNext[0 * 3 + 1] = 1;
  vNext[1 * 3 + 2] = 2;
  vNext[2 * 3 + 2] = 3;
  ASSERT_TRUE(fsa.Set(3, 4, {0, 0, 1, 1}, {0, 0, 24, 24}, vNext));
  const MergeCase kCases[] = {
      {{0, 1, 2, 0}, {1, 3, 4}, {1}},
      {{1, 2, 2}, {3}, {0}},
      {{1, 2, 1, 2}, {2, 4}, {0, 1}},        // two runs in a row
      {{1, 2, 0, 1, 2}, {2, 3, 5}, {0, 2}},  // the token that broke a run is read again
      {{1, 1, 2}, {1, 2, 3}, {}},            // a broken run without a name: the scan goes on after it
      {{1, 0, 2}, {1, 2, 3}, {}},            // a run accepted nowhere is not merged
      {{2, 2, 7}, {1, 2, 3}, {}},            // symbols outside the automaton
      {{1}, {1}, {}},
  };
  for (const MergeCase& c : kCases) {
    std::vector<SegToken> v(c.vRoles.size());
    for (size_t i = 0; i < v.size(); ++i) {
      v[i].nStart = (int)i;
      v[i].nEnd = (int)i + 1;
      v[i].nTag = (unsigned char)c.vRoles[i];
      v[i].nKind = 14;
    }
    int n = (int)v.size();
    std::vector<int> vMerged;
    fsa.MergeTokens(v.data(), n, 777, &vMerged);
    std::vector<int> vEnds;
    for (int i = 0; i < n; ++i) vEnds.push_back(v[i].nEnd);
    EXPECT_EQ(c.vWantEnds, vEnds);
    EXPECT_EQ(c.vMerged, vMerged);
    for (int k : vMerged) {
      EXPECT_EQ(777, v[k].nId);
      EXPECT_EQ(24, v[k].nKind);
    }
  }
}

}  // namespace
