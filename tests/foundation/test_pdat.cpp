// Word dictionary: handles, modes, look-ups, scans, counting, build layout and files.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "foundation/LastError.h"
#include "foundation/PDAT.h"
#include "test_support.h"

namespace {

// GBK bytes of a UTF-8 literal.
std::string G(const std::string& strUtf8) {
  iconv_t cd = iconv_open("GBK", "UTF-8");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::string out(strUtf8.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(strUtf8.data());
  size_t nIn = strUtf8.size(), nOut = out.size();
  char* o = &out[0];
  EXPECT_NE(iconv(cd, &in, &nIn, &o, &nOut), static_cast<size_t>(-1)) << strUtf8;
  iconv_close(cd);
  out.resize(out.size() - nOut);
  return out;
}

std::unique_ptr<CPDAT> MakeDict(const std::vector<std::string>& vWords, int nMode = PDAT_MODE_GBK) {
  auto p = std::make_unique<CPDAT>(nMode);
  p->Reset();
  for (const auto& w : vWords) p->AddWord(w.c_str());
  p->Build();
  return p;
}

std::vector<std::pair<int, int>> Spans(const CPDAT& dict, const std::string& strText, int nType) {
  std::vector<WordMatch> v;
  EXPECT_EQ(dict.FindWords(strText.c_str(), v, nType), 0);
  std::vector<std::pair<int, int>> out;
  for (const auto& m : v) {
    EXPECT_EQ(m.dWeight, 0.0);
    out.emplace_back(m.nStart, m.nLength);
  }
  return out;
}

using Spanlist = std::vector<std::pair<int, int>>;

}  // namespace

TEST(Pdat, HandlesAreDenseInInsertionOrder) {
  CPDAT d(PDAT_MODE_GBK);
  d.Reset();
  EXPECT_EQ(d.AddWord(G("中国").c_str()), 0);
  EXPECT_EQ(d.AddWord(G("中国人").c_str()), 1);
  EXPECT_EQ(d.AddWord(G("国").c_str()), 2);
  EXPECT_EQ(d.AddWord(G("中国").c_str()), 0);  // existing word: its handle, nothing new
  EXPECT_EQ(d.AddWord(""), -1);
  EXPECT_EQ(d.AddWord("a\t"), -1);  // last character left out: nothing added
  EXPECT_EQ(d.GetCount(), 3);
  d.Build();
  EXPECT_EQ(d.Search(G("中国").c_str()), 0);
  EXPECT_EQ(d.Search(G("中国人").c_str()), 1);
  EXPECT_EQ(d.Search(G("国").c_str()), 2);
  EXPECT_EQ(d.Search(G("中").c_str()), -1);
  EXPECT_EQ(d.Search(G("中国人民").c_str()), -1);
  EXPECT_EQ(d.Search(nullptr), -1);
  EXPECT_EQ(d.Search(""), -1);
  EXPECT_EQ(d.AddWord(G("新").c_str()), -1);  // built: read-only
  EXPECT_EQ(d.GetCharHandle(static_cast<unsigned char>(G("国")[0]) * 256 + static_cast<unsigned char>(G("国")[1])), 2);
  EXPECT_EQ(d.GetCharHandle(65536), -1);
  EXPECT_EQ(d.GetCharHandle('x'), -1);
}

TEST(Pdat, ModesFoldAndNormalise) {
  auto d0 = MakeDict({"abc"}, PDAT_MODE_GBK);
  auto d1 = MakeDict({"abc"}, PDAT_MODE_BYTES);
  EXPECT_EQ(d0->Search("ABC"), 0);
  EXPECT_EQ(d1->Search("ABC"), -1);
  EXPECT_EQ(d1->Search("abc"), 0);

  auto d2 = std::make_unique<CPDAT>(PDAT_MODE_GBK_NORMAL);
  d2->Reset();
  EXPECT_EQ(d2->AddWord("(a)"), 0);
  EXPECT_EQ(d2->AddWord(G("x，，y").c_str()), 1);
  EXPECT_EQ(d2->AddWord(G("ab，。").c_str()), 2);  // trailing separators stripped
  EXPECT_EQ(d2->AddWord(G("“１２”").c_str()), 3);
  d2->Build();
  EXPECT_EQ(d2->Search(G("（Ａ）").c_str()), 0);
  EXPECT_EQ(d2->Search(G("【ａ】").c_str()), 0);
  EXPECT_EQ(d2->Search("(A)"), 0);
  EXPECT_EQ(d2->Search("xy"), 1);
  EXPECT_EQ(d2->Search("ab"), 2);
  EXPECT_EQ(d2->Search(G("‘12＇").c_str()), 3);
}

TEST(Pdat, SearchStripsBomAndQuotesAndFoldsBlankRuns) {
  auto d = MakeDict({G("中国"), "new york", "x"});
  const std::string strQuoted = "\"" + G("中国") + "\"";
  EXPECT_EQ(d->Search(strQuoted.c_str()), 0);
  EXPECT_EQ(d->Search(("\xEF\xBB\xBF" + G("中国")).c_str()), 0);
  EXPECT_EQ(d->SearchN(strQuoted.c_str(), 3), -1);  // the first 3 bytes only
  EXPECT_EQ(d->SearchN((G("中国") + "xyz").c_str(), 4), 0);
  EXPECT_EQ(d->Search("new york"), 1);
  EXPECT_EQ(d->Search("new  york"), 1);
  EXPECT_EQ(d->Search("new\tyork"), 1);
  EXPECT_EQ(d->Search("new \r\n york"), 1);
  EXPECT_EQ(d->Search("newyork"), -1);
  EXPECT_EQ(d->Search("\"x\""), 2);
  EXPECT_EQ(d->Search("\"\""), -1);
}

TEST(Pdat, OneCharacterDictionary) {
  auto d = MakeDict({G("中")});
  EXPECT_EQ(d->Search(G("中").c_str()), 0);
  EXPECT_EQ(d->Search(G("中中").c_str()), -1);
  int h = 7;
  EXPECT_EQ(d->MatchPrefix(G("中中").c_str(), &h), 2);
  EXPECT_EQ(h, 0);
}

TEST(Pdat, MatchPrefixFindsTheLongestWord) {
  auto d = MakeDict({G("中国"), G("中国人"), "new york"});
  int h = -5;
  bool bBlank = true;
  EXPECT_EQ(d->MatchPrefix(G("中国人民").c_str(), &h, &bBlank), 6);
  EXPECT_EQ(h, 1);
  EXPECT_FALSE(bBlank);
  EXPECT_EQ(d->MatchPrefix(G("中国队").c_str(), &h), 4);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(d->MatchPrefix(G("美国").c_str(), &h), 0);
  EXPECT_EQ(h, -1);
  EXPECT_EQ(d->MatchPrefix("new  york city", &h, &bBlank), 9);
  EXPECT_EQ(h, 2);
  EXPECT_TRUE(bBlank);
  EXPECT_EQ(d->MatchPrefix(nullptr, &h), 0);
}

TEST(Pdat, MatchAllPrefixesListsEveryWordEnd) {
  auto d = MakeDict({G("中"), G("中国"), G("中国人"), G("国人")});
  const std::string t = G("中国人民");
  std::vector<int> vH, vE;
  EXPECT_EQ(d->MatchAllPrefixes(t.c_str(), vH, vE), 6);
  EXPECT_EQ(vH, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(vE, (std::vector<int>{2, 4, 6}));
  vH.clear();
  vE.clear();
  EXPECT_EQ(d->MatchAllPrefixes(t.c_str(), vH, vE, 2), 6);  // ends above the minimum only
  EXPECT_EQ(vE, (std::vector<int>{4, 6}));

  int* pH = nullptr;
  int* pE = nullptr;
  int nCap = 0, nCount = 0;
  for (int i = 0; i < 3; ++i) d->MatchAllPrefixes(t.c_str(), pH, pE, nCap, nCount);  // appends, growing by 5
  ASSERT_EQ(nCount, 9);
  EXPECT_EQ(nCap, 10);
  EXPECT_EQ(pH[8], 2);
  EXPECT_EQ(pE[7], 4);
  free(pH);
  free(pE);
}

TEST(Pdat, FindWordsPlainScan) {
  auto d = MakeDict({G("中国人"), G("国")});
  EXPECT_EQ(Spans(*d, G("中国家"), 0), (Spanlist{{2, 2}}));
  // longest match, then the scan goes on after it
  EXPECT_EQ(Spans(*d, G("中国人国"), 0), (Spanlist{{0, 6}, {6, 2}}));
  auto d2 = MakeDict({"ab", "abcd", "bc"});
  // abcd fails at x: the pending ab is recorded and the scan goes on after it
  EXPECT_EQ(Spans(*d2, "abcx", 2), (Spanlist{{0, 2}}));
  EXPECT_EQ(Spans(*d2, "zbc", 2), (Spanlist{{1, 2}}));
  // a walk whose word end fails the boundary test loses no start inside it
  auto d4 = MakeDict({"a" + G("中"), G("中")});
  EXPECT_EQ(Spans(*d4, "xa" + G("中"), 0), (Spanlist{{2, 2}}));
  auto d3 = MakeDict({G("中国人"), G("国家")});
  EXPECT_EQ(Spans(*d3, G("中国家"), 0), (Spanlist{{2, 4}}));
}

TEST(Pdat, FindWordsKeywordScanPassesOverCharacters) {
  auto d = MakeDict({G("天气")});
  EXPECT_EQ(Spans(*d, G("天*气"), 1), (Spanlist{{0, 5}}));
  EXPECT_EQ(Spans(*d, G("*天气"), 1), (Spanlist{{0, 5}, {1, 4}}));
  EXPECT_EQ(Spans(*d, G("天气天气"), 1), (Spanlist{{0, 4}, {4, 4}}));
  EXPECT_EQ(Spans(*d, G("天*气"), 0), Spanlist{});  // only the keyword scan passes over
  // every start inside a run of passed-over characters begins its own walk
  EXPECT_EQ(Spans(*d, G("**天气"), 1), (Spanlist{{0, 6}, {1, 5}, {2, 4}}));
  EXPECT_EQ(Spans(*d, G("**国*天气**"), 1), (Spanlist{{4, 5}, {5, 4}}));
  EXPECT_EQ(Spans(*d, G("，，天，气，，天"), 1), (Spanlist{{0, 10}, {2, 8}, {4, 6}}));
  EXPECT_EQ(Spans(*d, std::string(20000, '*') + G("天") + std::string(20000, '*'), 1), Spanlist{});
  // a pending word end is recorded at a passed-over character, and the walk goes on
  auto d2 = MakeDict({G("天气"), G("天气预报")});
  EXPECT_EQ(Spans(*d2, G("天气，预报"), 1), (Spanlist{{0, 4}, {0, 10}}));
}

TEST(Pdat, FindWordsBoundaryRuleByType) {
  auto d = MakeDict({"cat", "12", "ate"});
  struct Case {
    const char* pszText;
    int nType;
    Spanlist expected;
  } cases[] = {
      {"concatenate", 0, {}},
      {"concatenate", 1, {}},
      {"concatenate", 2, {{3, 3}, {8, 3}}},
      {"3124", 0, {}},
      {"3124", 1, {}},
      {"3124", 2, {{1, 2}}},
      {"a cat.", 0, {{2, 3}}},
      {"a cat!", 1, {{1, 4}, {2, 3}}},  // the passed-over blank belongs to the walk that starts on it
      {"x12y", 0, {{1, 2}}},
  };
  for (const auto& c : cases) EXPECT_EQ(Spans(*d, c.pszText, c.nType), c.expected) << c.pszText << " type " << c.nType;
}

TEST(Pdat, SegmentByForwardMaximumMatching) {
  auto d = MakeDict({G("中国"), G("中国人"), G("人民")});
  const std::string t = G("中国人民") + "abc,x" + G("国");
  std::string out;
  int vH[16];
  EXPECT_EQ(d->Segment(t.c_str(), vH, 16, out, true, -1, '\t'), 6);
  EXPECT_EQ(out, G("中国人") + "\t" + G("民") + "\tabc\t,\tx\t" + G("国") + "\t");
  EXPECT_EQ(vH[0], 1);
  EXPECT_EQ(vH[1], -1);
  EXPECT_EQ(d->Segment(t.c_str(), vH, 16, out, false, -1, '\t'), 1);
  EXPECT_EQ(d->Segment(t.c_str(), nullptr, 0, out, false, 4, '|'), 0);
  EXPECT_EQ(out, G("中国") + "|" + G("人民") + "|abc|,|x|" + G("国") + "|");
}

TEST(Pdat, CountWordsAndFrequencyText) {
  auto d = std::make_unique<CPDAT>(PDAT_MODE_BYTES);
  d->Reset();
  std::vector<std::string> v = {"abcd", "abcdef", "xy", "abcd", "abcdef", "abcd"};
  EXPECT_EQ(d->CountWords(v), 3);
  EXPECT_STREQ(d->GetFreqText(-1), "abcd/3#xy/1#");
  EXPECT_STREQ(d->GetFreqText(2), "abcd/3#");  // the skipped record counts towards n
  // counting again starts every frequency from 0
  EXPECT_EQ(d->CountWords({"xy", "xy"}), 3);
  EXPECT_STREQ(d->GetFreqText(1), "xy/2#");
}

// Words "b", "bc", "a", "ac" in mode 1: a, b and c occur twice each, so they take columns 0, 1, 2
// by code. b (a word end) sits on cell 1; its child c would first fit with base 1, its own index,
// which a word end may not take, so its base is 2. a (queued after b, same child count) gets base 1.
TEST(Pdat, BuildLayoutIsExact) {
  auto d = MakeDict({"b", "bc", "a", "ac"}, PDAT_MODE_BYTES);
  EXPECT_EQ(d->GetMaxIndex(), 4);
  const std::string strDir = lumarik_test::MakeTempDir("pdat");
  const std::string strPath = strDir + "/layout.pdat";
  ASSERT_TRUE(d->Save(strPath.c_str()));
  const std::string f = lumarik_test::ReadFile(strPath);
  ASSERT_EQ(f.size(), 262144u + 8 + 12 * 5 + 4);
  auto I = [&](size_t off) {
    int32_t v;
    memcpy(&v, f.data() + off, 4);
    return v;
  };
  EXPECT_EQ(I(4 * 'a'), 0);
  EXPECT_EQ(I(4 * 'b'), 1);
  EXPECT_EQ(I(4 * 'c'), 2);
  EXPECT_EQ(I(4 * 'd'), -1);
  EXPECT_EQ(I(262144), 4);
  EXPECT_EQ(I(262148), 4);
  const int32_t expected[5][3] = {{-1, -2, 2}, {-2, -2, 0}, {-1, -1, -1}, {-3, 0, 3}, {-4, 1, 1}};
  for (int i = 0; i < 5; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(I(262152 + 12 * i + 4 * k), expected[i][k]) << "cell " << i << " field " << k;
  EXPECT_EQ(I(262152 + 60), 1);
}

TEST(Pdat, FirstLevelLeafOnCellZeroIsAWordEnd) {
  auto d = MakeDict({"a", "bc"}, PDAT_MODE_BYTES);  // a: column 0, cell 0, base 0
  EXPECT_EQ(d->Search("a"), 0);
  EXPECT_EQ(d->Search("bc"), 1);
  EXPECT_EQ(d->Search("b"), -1);
  EXPECT_EQ(d->Search("ab"), -1);
}

TEST(Pdat, ManyWordsRoundTripWithMode) {
  std::vector<std::string> vWords;
  const std::string strChars = G("的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说产种面而方后多定行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制机当使点从业本去把性好应开它合还因由其些然前外天政四日那社义事平形相全表间样与关各重新线内数正心反你明看原又么利比或但质气第向道命此变条只没结解问意建月公无系军很情者最立代想已通并提直题党程展五果料象员革位入常文总次品式活设及管特件长求老头基资边流路级少图山统接知较将组见计别她手角期根论运农指几九区强放决西被干做必战先回则任取据处队南给色光门即保治北造百规热领七海口东导器压志世金增争济阶油思术极交受联什认六共权收证改清己美再采转更单风切打白教速花带安场身车例真务具万每目至达走积示议声报斗完类八离华名确才科张信马节话米整空元况今集温传土许步群广石记需段研界拉林律叫且究观越织装影算低持音众书布复容儿须际商非验连断深难近矿千周委素技备半办青省列习响约支般史感劳便团往酸历市克何除消构府称太准精值号率族维划选标写存候毛亲快效斯院查江型眼王按格养易置派层片始却专状育厂京识适属圆包火住调满县局照参红细引听该铁价严");
  for (int i = 0; i < 3000; ++i) {
    const size_t a = (i * 7) % (strChars.size() / 2), b = (i * 13 + 5) % (strChars.size() / 2);
    std::string w = strChars.substr(a * 2, 2) + strChars.substr(b * 2, 2);
    if (i % 3 == 0) w += strChars.substr(((i * 31) % (strChars.size() / 2)) * 2, 2);
    vWords.push_back(w);
  }
  vWords.push_back("ASCII_Word");
  auto d = MakeDict(vWords, PDAT_MODE_GBK_NORMAL);
  const std::string strPath = lumarik_test::MakeTempDir("pdat") + "/words.pdat";
  ASSERT_TRUE(d->Save(strPath.c_str()));
  auto e = std::make_unique<CPDAT>(PDAT_MODE_GBK);
  ASSERT_TRUE(e->Load(strPath.c_str()));
  EXPECT_EQ(e->GetMode(), PDAT_MODE_GBK_NORMAL);
  EXPECT_EQ(e->GetCount(), d->GetCount());
  EXPECT_EQ(e->GetMaxIndex(), d->GetMaxIndex());
  for (const auto& w : vWords) {
    if (w == "ASCII_Word") continue;
    ASSERT_GE(d->Search(w.c_str()), 0) << w;
    EXPECT_EQ(e->Search(w.c_str()), d->Search(w.c_str()));
  }
  // mode 2 stores the word without its separators
  EXPECT_EQ(e->Search(G("ＡＳＣＩＩｗｏｒｄ").c_str()), d->GetCount() - 1);
  EXPECT_EQ(e->Search("ascii_word"), -1);
  std::vector<WordMatch> v1, v2;
  const std::string strText = vWords[5] + vWords[77] + "xx" + vWords[1234];
  d->FindWords(strText.c_str(), v1, 1);
  e->FindWords(strText.c_str(), v2, 1);
  ASSERT_EQ(v1.size(), v2.size());
  EXPECT_FALSE(v1.empty());
}

// Random dictionaries against a plain map: every word, every non-word and every head of a text.
TEST(Pdat, RandomDictionariesAgreeWithAMap) {
  for (int nMode : {PDAT_MODE_GBK, PDAT_MODE_BYTES}) {
    std::mt19937 rng(7 + nMode);
    std::map<std::string, int> words;
    auto d = std::make_unique<CPDAT>(nMode);
    d->Reset();
    auto RandomWord = [&]() {
      std::string w;
      const int n = 1 + static_cast<int>(rng() % 4);
      for (int i = 0; i < n; ++i) {
        if (rng() % 3 == 0) {
          w += static_cast<char>('a' + rng() % 6);
        } else {
          w += static_cast<char>(0xB0 + rng() % 3);
          w += static_cast<char>(0xA1 + rng() % 40);
        }
      }
      return w;
    };
    for (int i = 0; i < 20000; ++i) {
      const std::string w = RandomWord();
      const int h = d->AddWord(w.c_str());
      auto it = words.emplace(w, static_cast<int>(words.size())).first;
      ASSERT_EQ(h, it->second);
    }
    d->Build();
    for (const auto& kv : words) ASSERT_EQ(d->Search(kv.first.c_str()), kv.second) << kv.first;
    for (int i = 0; i < 20000; ++i) {
      const std::string w = RandomWord() + RandomWord();
      auto it = words.find(w);
      ASSERT_EQ(d->Search(w.c_str()), it == words.end() ? -1 : it->second);
      std::vector<int> vH, vE, vH2, vE2;
      d->MatchAllPrefixes(w.c_str(), vH, vE);
      if (nMode == PDAT_MODE_BYTES) {  // every byte boundary is a character boundary
        for (size_t n = 1; n <= w.size(); ++n) {
          auto jt = words.find(w.substr(0, n));
          if (jt == words.end()) continue;
          vH2.push_back(jt->second);
          vE2.push_back(static_cast<int>(n));
        }
        ASSERT_EQ(vE, vE2) << w;
        ASSERT_EQ(vH, vH2) << w;
      }
      for (size_t k = 0; k < vE.size(); ++k) {
        ASSERT_EQ(words.at(w.substr(0, static_cast<size_t>(vE[k]))), vH[k]) << w;
      }
      if (!vE.empty()) {
        ASSERT_EQ(d->MatchPrefix(w.c_str()), vE.back());
      }
    }
  }
}

// The walks side by side give every text the words its own walk gives, in the same order, for
// every threshold (null texts give none).
TEST(Pdat, MatchAllPrefixesManyAgreesWithOneWalkPerText) {
  for (int nMode : {PDAT_MODE_GBK, PDAT_MODE_BYTES, PDAT_MODE_GBK_NORMAL}) {
    std::mt19937 rng(11 + nMode);
    auto d = std::make_unique<CPDAT>(nMode);
    d->Reset();
    auto RandomText = [&](int nMax) {
      std::string w;
      const int n = 1 + static_cast<int>(rng() % nMax);
      for (int i = 0; i < n; ++i) {
        if (rng() % 3 == 0) {
          w += static_cast<char>("abcAB ,"[rng() % 7]);
        } else {
          w += static_cast<char>(0xB0 + rng() % 3);
          w += static_cast<char>(0xA1 + rng() % 20);
        }
      }
      return w;
    };
    for (int i = 0; i < 5000; ++i) d->AddWord(RandomText(4).c_str());
    d->Build();
    for (int nRound = 0; nRound < 300; ++nRound) {
      std::vector<std::string> vTexts;
      std::vector<const char*> vPtrs;
      std::vector<int> vMinEnds;
      const int nTexts = static_cast<int>(rng() % 40);
      for (int i = 0; i < nTexts; ++i) vTexts.push_back(RandomText(10));
      for (int i = 0; i < nTexts; ++i) {
        vPtrs.push_back(rng() % 25 == 0 ? nullptr : vTexts[i].c_str());
        vMinEnds.push_back(static_cast<int>(rng() % 5));
      }
      std::vector<CPDAT::PrefixHit> vHits;
      d->MatchAllPrefixesMany(vPtrs.data(), vMinEnds.data(), nTexts, vHits);
      std::vector<std::vector<int>> vGotH(nTexts), vGotE(nTexts);
      for (const CPDAT::PrefixHit& h : vHits) {
        ASSERT_GE(h.nText, 0);
        ASSERT_LT(h.nText, nTexts);
        vGotH[h.nText].push_back(h.nHandle);
        vGotE[h.nText].push_back(h.nEnd);
      }
      for (int i = 0; i < nTexts; ++i) {
        std::vector<int> vH, vE;
        if (vPtrs[i]) d->MatchAllPrefixes(vPtrs[i], vH, vE, vMinEnds[i]);
        ASSERT_EQ(vGotE[i], vE) << vTexts[i];
        ASSERT_EQ(vGotH[i], vH) << vTexts[i];
      }
    }
  }
}

TEST(Pdat, EmptyDictionaryBuildsSavesAndLoads) {
  auto d = MakeDict({});
  EXPECT_EQ(d->GetCount(), 0);
  EXPECT_EQ(d->Search("a"), -1);
  const std::string strPath = lumarik_test::MakeTempDir("pdat") + "/empty.pdat";
  ASSERT_TRUE(d->Save(strPath.c_str()));
  EXPECT_EQ(lumarik_test::ReadFile(strPath).size(), 262144u + 8 + 12 + 4);
  CPDAT e;
  ASSERT_TRUE(e.Load(strPath.c_str()));
  EXPECT_EQ(e.GetCount(), 0);
  EXPECT_EQ(e.Search("a"), -1);
  EXPECT_EQ(e.MatchPrefix("a"), 0);
  std::vector<WordMatch> v;
  e.FindWords("abc", v, 0);
  EXPECT_TRUE(v.empty());
}

TEST(Pdat, FailedSaveLeavesNoPartialFile) {
  auto d = MakeDict({"abc"});
  const std::string strDir = lumarik_test::MakeTempDir("pdat");
  EXPECT_FALSE(d->Save(strDir.c_str()));  // a folder cannot be replaced by the file
  EXPECT_FALSE(d->Save((strDir + "/absent/x.pdat").c_str()));
  ASSERT_TRUE(d->Save((strDir + "/x.pdat").c_str()));
  const std::string strOld = lumarik_test::ReadFile(strDir + "/x.pdat");
  auto e = MakeDict({"abc", "defg"});
  ASSERT_TRUE(e->Save((strDir + "/x.pdat").c_str()));
  EXPECT_NE(lumarik_test::ReadFile(strDir + "/x.pdat"), strOld);
  int nFiles = 0;  // no temporary file is left behind
  for (const auto& entry : std::filesystem::directory_iterator(strDir)) nFiles += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(nFiles, 1);
}

TEST(Pdat, UnbuiltDictionaryAnswersNothing) {
  CPDAT d;
  d.Reset();
  d.AddWord("abc");
  EXPECT_EQ(d.Search("abc"), -1);
  EXPECT_EQ(d.MatchPrefix("abc"), 0);
  std::string out;
  EXPECT_EQ(d.Segment("ab", nullptr, 0, out), 0);
  EXPECT_EQ(out, "ab\t");
}

TEST(Pdat, ImportWordList) {
  const std::string strDir = lumarik_test::MakeTempDir("pdat");
  const std::string strList = strDir + "/words.txt";
  ASSERT_TRUE(lumarik_test::WriteFile(strList, "\xEF\xBB\xBF" + G("中国") + " n 100\r\n" + "new_york\r\n" + "\r\n" +
                                                   "[hello world] x\n" + G("人民") + "\n" + G("中国") + "\n"));
  auto filter = MakeDict({G("人民")});
  CPDAT d;
  d.Reset();
  EXPECT_EQ(d.ImportWordList(strList.c_str(), filter.get()), 3);
  EXPECT_TRUE(d.IsBuilt());
  EXPECT_EQ(d.Search(G("中国").c_str()), 0);
  EXPECT_EQ(d.Search("new york"), 1);
  EXPECT_EQ(d.Search("hello world"), 2);
  EXPECT_EQ(d.Search(G("人民").c_str()), -1);
  EXPECT_EQ(lumarik_test::ReadFile(strList + "_export.txt"),
            G("中国") + "\n[new york]\n[hello world]\n" + G("人民") + "\n" + G("中国") + "\n");
  CPDAT e;
  EXPECT_EQ(e.ImportWordList((strDir + "/absent.txt").c_str()), 0);
}

TEST(Pdat, DamagedFilesFailCleanly) {
  auto d = MakeDict({"alpha", "beta", G("中国")});
  const std::string strDir = lumarik_test::MakeTempDir("pdat");
  const std::string strGood = strDir + "/good.pdat";
  ASSERT_TRUE(d->Save(strGood.c_str()));
  const std::string good = lumarik_test::ReadFile(strGood);
  auto Patch = [&](size_t off, int32_t v) {
    std::string s = good;
    memcpy(&s[off], &v, 4);
    return s;
  };
  const size_t nCells = 262152;
  struct Case {
    const char* pszName;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"inside the column table", good.substr(0, 1000)},
      {"before the counts", good.substr(0, 262146)},
      {"inside the cells", good.substr(0, nCells + 20)},
      {"without the mode", good.substr(0, good.size() - 2)},
      {"trailing bytes", good + "xyz!"},
      {"maximum index too large", Patch(262144, 0x7FFFFFF0)},
      {"negative maximum index", Patch(262144, -5)},
      {"negative word count", Patch(262148, -1)},
      {"unknown mode", Patch(good.size() - 4, 7)},
      {"column beyond the cells", Patch(4 * 'a', 1 << 20)},
      {"parent beyond the cells", Patch(nCells + 4, 1 << 24)},
      {"handle beyond the word count", Patch(nCells + 8, 99)},
      {"base far beyond the cells", Patch(nCells, INT32_MIN)},
  };
  CPDAT target;
  ASSERT_TRUE(target.Load(strGood.c_str()));
  for (const auto& c : cases) {
    const std::string strPath = strDir + "/bad.pdat";
    ASSERT_TRUE(lumarik_test::WriteFile(strPath, c.bytes));
    SetLastErrorText("");
    EXPECT_FALSE(target.Load(strPath.c_str())) << c.pszName;
    EXPECT_EQ(GetLastErrorCopy(), "Fail read file " + strPath) << c.pszName;
    // the object keeps what it held
    EXPECT_EQ(target.Search("beta"), 1) << c.pszName;
    EXPECT_EQ(target.GetCount(), 3) << c.pszName;
  }
  EXPECT_FALSE(target.Load((strDir + "/absent.pdat").c_str()));
  EXPECT_EQ(GetLastErrorCopy(), "Fail read file " + strDir + "/absent.pdat");
}
