// An engine Data folder with the real character classes and tag set (data/segment), a small core
// dictionary whose words carry names of that tag set, a person-role model, a small English
// dictionary and the UTF-8 translator of the built Data folder.
#pragma once
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "foundation/IDMaps.h"
#include "Segment/ModelFiles.h"
#include "foundation/NumUtility.h"
#include "foundation/PDAT.h"
#include "Segment/SegTables.h"
#include "foundation/WordList.h"
#include "seg_fixture.h"
#include "test_support.h"

namespace segrich {

// Core dictionary keys are GBK while the literals in this header are UTF-8, so a word has to pass
// through here before it is added or looked up.
inline std::string G(const std::string& strUtf8) { return NumUtf8ToGbk(strUtf8); }
inline std::string U8(const std::string& strGbk) { return NumGbkToUtf8(strGbk); }

inline std::string SourcePath(const std::string& strName) { return std::string(LUMARIK_SOURCE_DIR) + "/" + strName; }

inline std::vector<TagSetRow> TagSet() {
  std::vector<TagSetRow> v;
  std::string strError;
  ReadTagSetTable(SourcePath("data/segment/tagset.txt"), v, strError);
  return v;
}

// Index of a tag name in the tag set, -1 when absent.
inline int TagIndex(const std::string& strName) {
  // The table is read once per test process. The row position found here is the tag number that
  // the POS records and the person automaton store. If a name occurs twice, its first row wins.
  static const std::vector<TagSetRow> s_v = TagSet();
  for (size_t i = 0; i < s_v.size(); ++i)
    if (s_v[i].strTag == strName) return (int)i;
  return -1;
}

struct Word {
  // Null for the nine markers, whose text WriteData takes from segfix::kMarkers instead.
  const char* pszUtf8;
  // Used twice: as the unigram count and as the count of the word's single POS record.
  int nFreq;
  const char* pszTag;  // a name of the tag set, or "" for none
  int nRole;           // person role, 0 none (1 surname, 2 given name)
};

// The core words (after the nine markers and the six further words).
inline const std::vector<Word>& CoreWords() {
  // The first two entries must stay 中国 and 人民, because WriteData picks them by position for the
  // bigram. Tag and role are independent: 张 is tagged q yet serves as a surname, and 欧阳 is tagged
  // nr1 but has no role.
  static const std::vector<Word> v = {
      {"中国", 500, "ns", 0},  {"人民", 400, "n", 0},   {"中国人", 50, "n", 0},  {"北京", 300, "ns", 0},
      {"我", 800, "rr", 0},    {"爱", 200, "v", 0},     {"是", 900, "vshi", 0},  {"的", 1000, "ude1", 0},
      {"了", 700, "ule", 0},   {"和", 600, "c", 0},     {"张", 100, "q", 1},     {"三", 100, "m", 2},
      {"李", 90, "nr1", 1},    {"四", 90, "m", 2},      {"工人", 60, "n", 0},    {"人", 300, "n", 0},
      {"，", 900, "wd", 0},    {"。", 900, "wj", 0},    {"！", 100, "wt", 0},    {"？", 100, "ww", 0},
      {"；", 50, "wf", 0},     {"（", 60, "wkz", 0},    {"）", 60, "wky", 0},    {"年", 200, "qt", 0},
      {"月", 200, "n", 0},     {"日", 200, "n", 0},     {"中华", 40, "nz", 0},   {"共和国", 40, "n", 0},
      {"中华人民共和国", 30, "ns", 0}, {"个", 300, "q", 0}, {"看", 100, "v", 0}, {"一些", 80, "m", 0},
      {"十分", 80, "d", 0},    {"重要", 90, "a", 0},    {"欧阳", 20, "nr1", 0},  {"修", 20, "vg", 0},
      {"城", 50, "n", 0},      {"在", 500, "p", 0},     {"分钟", 60, "qt", 0},   {"等", 80, "udeng", 0},
  };
  return v;
}

struct Options {
  std::string strConfig;  // empty: default
  // When false, the folder is made without copying anything from the built Data folder.
  bool bTranslator = true;
};

// A test's own configuration replaces this text as a whole, so switches it leaves out are not
// filled in from here.
inline std::string DefaultConfig() {
  return "<Configure><TagSet>Vorda.map</TagSet><Person>on</Person><Tagger>on</Tagger></Configure>";
}

// Writes <root>/Data; returns the Data folder.
inline std::string WriteData(const std::string& strRoot, const Options& o = Options()) {
  namespace fs = std::filesystem;
  const std::string d = strRoot + "/Data";
  fs::create_directories(d + "/English");
  auto P = [&](const std::string& n) { return d + "/" + n; };
  lumarik_test::WriteFile(P("Configure.xml"), o.strConfig.empty() ? DefaultConfig() : o.strConfig);

  CCharset cs;
  std::string strError;
  ReadCharsetTable(SourcePath("data/segment/charset.txt"), cs, strError);
  cs.Save(P("charset.type"));
  const std::vector<TagSetRow> vTags = TagSet();
  CPOSmap m0, m1, m2, m3;
  // Each map gets one Add per row in table order, since tags are stored elsewhere as row positions
  // from TagIndex.
  for (const TagSetRow& r : vTags) {
    m0.Add(r.strTag);
    m1.Add(r.strFirst);
    m2.Add(r.strPKU);
    m3.Add(r.strPKUFirst);
  }
  m0.Save(P("Vorda.map"));
  m1.Save(P("Vorda_First.map"));
  m2.Save(P("PKU.map"));
  m3.Save(P("PKU_First.map"));

  // Core dictionary: markers, further words, then the words above.
  std::vector<Word> vAll;
  // Only markers 2, 3, 6 and 7 carry a tag; the other five get an empty name and so no POS record.
  for (int i = 0; i < 9; ++i) vAll.push_back(Word{nullptr, 10, i == 7 ? "m" : i == 6 ? "t" : i == 2 ? "x" : i == 3 ? "nr" : "", 0});
  // Opening quotes get wyz, closing quotes wyy and 一 gets m. The wp of the three-dash word matters
  // beyond the word itself: the tagger falls back on it for punctuation without entries.
  for (const char* p : {"“", "”", "‘", "’", "———", "一"})
    vAll.push_back(Word{p, 50, std::string(p) == "一" ? "m" : std::string(p) == "“" || std::string(p) == "‘" ? "wyz" : std::string(p) == "———" ? "wp" : "wyy", 0});
  for (const Word& w : CoreWords()) vAll.push_back(w);
  CPDAT core(PDAT_MODE_GBK);
  core.Reset();
  std::vector<int> vIds;
  // vIds runs parallel to vAll. The models below are keyed by the returned ids, not by list
  // positions.
  for (size_t i = 0; i < vAll.size(); ++i) {
    std::string strGbk = i < 9 ? std::string(segfix::kMarkers[i]) : G(vAll[i].pszUtf8);
    vIds.push_back(core.AddWord(strGbk.c_str()));
  }
  core.Build();
  core.Save(P("CoreDict.pdat").c_str());
  const int nWords = core.GetCount();
  CUnigram uni(nWords);
  uni.SetWordCount(nWords);
  std::vector<PosRecord> vPos, vRoles;
  for (size_t i = 0; i < vAll.size(); ++i) {
    uni.Add(vIds[i], vAll[i].nFreq);
    // An empty or unknown tag name gives -1. Such a word still counts in the unigram but gets no
    // POS record, and the check also keeps -1 from being cast to a tag byte.
    int nTag = vAll[i].pszTag[0] ? TagIndex(vAll[i].pszTag) : -1;
    if (nTag >= 0) vPos.push_back(PosRecord{(unsigned char)nTag, {0, 0, 0}, vAll[i].nFreq, vIds[i]});
    if (vAll[i].nRole) vRoles.push_back(PosRecord{(unsigned char)vAll[i].nRole, {0, 0, 0}, 10, vIds[i]});
  }
  uni.Save(P("CoreDict.unig"));
  CBigram big;
  // Skips 9 markers and 6 further words: position 15 is 中国 and 16 is 人民, seen together 20 times.
  // Adding an entry before them shifts both positions.
  big.Build({{vIds[9 + 6], vIds[9 + 6 + 1], 20}}, nWords);  // 中国 人民
  big.Save(P("BiWord.big"));
  CPOS pos;
  pos.Build(vPos, nWords);
  pos.Save(P("CoreDict.pos"));
  const int nTagCount = (int)vTags.size();
  // A flat model: each tag has frequency 10 and each pair count 1, so transitions favour no tag
  // and a word's own POS counts decide. The total passed below is the sum of the frequencies.
  std::vector<int32_t> vFreq(nTagCount, 10), vPairs((size_t)nTagCount * nTagCount, 1);
  CContextStat ctx;
  ctx.Set(nTagCount, 10 * nTagCount, vFreq, vPairs);
  ctx.Save(P("Vorda.ctx"));
  CPOS roles;
  roles.Build(vRoles, nWords);
  roles.Save(P("nr.role"));
  CContextStat rctx;
  // The same flat scheme for 23 roles, with 23 * 10 = 230 as total. The automaton below must use
  // the same 23 symbols.
  rctx.Set(23, 230, std::vector<int32_t>(23, 10), std::vector<int32_t>(23 * 23, 1));
  rctx.Save(P("nr.ctx"));
  // Roles: surname (1) then one or two given-name parts (2): a person.
  CFSA fsa;
  // Four states by 23 roles, row by row, with -1 for no move. 张三四 has roles 1, 2, 2 and goes 0, 1,
  // 2, 3; 张三 stops in state 2. State 3 has no way out, so a third given-name part is never taken
  // in.
  std::vector<int32_t> vNext(4 * 23, -1);
  vNext[0 * 23 + 1] = 1;
  vNext[1 * 23 + 2] = 2;
  vNext[2 * 23 + 2] = 3;
  const int nNr = TagIndex("nr");
  // States 2 and 3 accept, so a surname alone is no person. The output becomes the merged token's
  // kind, which the POS tagger then takes as its tag, so it has to be the row of nr in the tag
  // set.
  fsa.Set(23, 4, {0, 0, 1, 1}, {0, 0, nNr, nNr}, vNext);
  fsa.Save(P("nr.fsa"));

  // English.
  const std::vector<std::pair<const char*, const char*>> vEnglish = {
      {"the", "rz"}, {"go", "v"}, {"went", "v"}, {"walk", "v"}, {"create", "v"}, {"dog", "n"},
      {"back", "d"}, {"quick", "a"}, {"word", "n"}, {"is", "vshi"}, {"etc", "n"}, {"play", "v"}};
  CPDAT eng(PDAT_MODE_GBK);
  eng.Reset();
  for (const auto& e : vEnglish) eng.AddWord(e.first);
  eng.Build();
  eng.Save(P("English/English.pdat").c_str());
  // The same words and, below, the same POS records are saved under both names, so the two
  // dictionaries agree.
  eng.Save(P("English/ne.pdat").c_str());
  CWordList engWords(false, &eng);
  engWords.Reset();
  for (const auto& e : vEnglish) engWords.AddWord(e.first);
  engWords.Build();
  engWords.Save(P("English/English.wordlist").c_str());
  const int nEng = eng.GetCount();
  CUnigram engUni(nEng);
  engUni.SetWordCount(nEng);
  // Equal counts, so no English word is preferred by frequency.
  for (int i = 0; i < nEng; ++i) engUni.Add(i, 10);
  engUni.Save(P("English/English.ung"));
  std::vector<PosRecord> vEngPos;
  for (const auto& e : vEnglish) {
    // Here ids are looked up after Build. The words come from the list the dictionary was built
    // from, so each should be found.
    int nId = eng.Search(e.first);
    int nFreq = std::string(e.first) == "went" ? 1 : 9;
    vEngPos.push_back(PosRecord{(unsigned char)TagIndex(e.second), {0, 0, 0}, nFreq, nId});
  }
  CPOS engPos;
  engPos.Build(vEngPos, nEng);
  engPos.Save(P("English/English.pos"));
  engPos.Save(P("English/ne.pos"));
  CIDMaps irr;
  irr.Reset();
  // The irregular form comes first, its base form second. Both must be in vEnglish to have an id.
  irr.AddPair(eng.Search("went"), eng.Search("go"));
  irr.Build();
  irr.Save(P("English/Irrel2regular.map").c_str());

  if (o.bTranslator) {
    const std::string strBuilt = lumarik_test::DataRoot() + "/Data/";
    // This copy_file overload throws if a source file is absent, so the built Data folder must
    // exist by now. Overwriting lets a test write the same root again.
    for (const char* f : {"GBKA.pdat", "GBKA.wordlist", "UTF8.pdat", "UTF8.wordlist", "UTF2GBKA.map", "GBKA2UTF.map"})
      fs::copy_file(strBuilt + f, P(f), fs::copy_options::overwrite_existing);
  }
  return d;
}

}  // namespace segrich
