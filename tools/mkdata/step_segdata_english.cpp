// The English files of the segmentation engine (Data/English): the dictionary and its word list,
// frequencies and word tags, the irregular-form map and the named-entity dictionary.
//
// Sources: wamerican's word list and WordNet's index and exception lists (wordnet-base). A word's
// frequency is 1 + its WordNet sense-tagged count; its tags are the WordNet parts of speech that list
// it (nouns "n", verbs "v", adjectives "a", adverbs "d"). Irregular forms ("went") map to their base
// forms ("go") and carry no tags of their own unless WordNet lists them as lemmas too. Capitalised
// words of wamerican form the named-entity dictionary (tag "nz"). Closed-class words come from
// data/segdata/english_closed.txt and ASCII punctuation from the punctuation table. Everything in
// sorted order.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Builder.h"
#include "foundation/IDMaps.h"
#include "Segment/ModelFiles.h"
#include "foundation/PDAT.h"
#include "foundation/WordList.h"
#include "step_segdata_tags.h"
#include "step_segdata_util.h"

using namespace segdata;

namespace {

bool IsPlainWord(const std::string& w) {
  if (w.empty() || w.size() > 60) return false;
  for (unsigned char c : w)
    if (!(isalpha(c) || c == '-' || c == '.')) return false;
  return true;
}

std::string Lower(std::string s) {
  for (char& c : s) c = (char)tolower((unsigned char)c);
  return s;
}

bool BuildEnglish(const BuildContext& ctx) {
  TagSet tags;
  if (!tags.Load(ctx)) return false;
  std::vector<std::string> vWords;
  if (!ReadLines(kWordsFile, vWords)) {
    fprintf(stderr, "mkdata: cannot read %s (package wamerican)\n", kWordsFile);
    return false;
  }
  std::set<std::string> setWords, setNames;
  for (const std::string& w : vWords) {
    if (!IsPlainWord(w)) continue;
    setWords.insert(Lower(w));
    if (isupper((unsigned char)w[0])) setNames.insert(Lower(w));
  }
  // WordNet lemmas with their part of speech and sense-tagged count.
  const struct {
    const char* pszFile;
    const char* pszTag;
  } kIndex[] = {{"index.noun", "n"}, {"index.verb", "v"}, {"index.adj", "a"}, {"index.adv", "d"}};
  std::map<std::string, std::map<int, int>> mapTags;  // word -> tag -> frequency
  for (const auto& ix : kIndex) {
    std::vector<std::string> v;
    if (!ReadLines(std::string(kWordNetDir) + "/" + ix.pszFile, v)) {
      fprintf(stderr, "mkdata: cannot read %s/%s (package wordnet-base)\n", kWordNetDir, ix.pszFile);
      return false;
    }
    const int nTag = tags.Index(ix.pszTag);
    for (const std::string& l : v) {
      if (l.empty() || l[0] == ' ') continue;
      std::vector<std::string> f = SplitBlank(l);
      if (f.size() < 4 || !IsPlainWord(f[0])) continue;
      const size_t nPtr = (size_t)atoi(f[3].c_str());
      const size_t nAt = 4 + nPtr + 1;
      const int nTagged = nAt < f.size() ? atoi(f[nAt].c_str()) : 0;
      const std::string w = Lower(f[0]);
      setWords.insert(w);
      int& n = mapTags[w][nTag];
      n = std::max(n, 1 + nTagged);
    }
  }
  // Closed-class words, and ASCII punctuation with the tags of the punctuation table.
  {
    std::vector<std::string> v;
    const std::string strClosed = ctx.strSrc + "/segdata/english_closed.txt";
    if (!ReadLines(strClosed, v)) {
      fprintf(stderr, "mkdata: cannot read %s\n", strClosed.c_str());
      return false;
    }
    for (const std::string& l : v) {
      std::vector<std::string> f = SplitBlank(l);
      if (f.size() < 2 || f[0][0] == '#') continue;
      const int nTag = tags.Index(f[0]);
      if (nTag < 0) {
        fprintf(stderr, "mkdata: %s: no tag %s in the tag set\n", strClosed.c_str(), f[0].c_str());
        return false;
      }
      for (size_t i = 1; i < f.size(); ++i) {
        setWords.insert(f[i]);
        mapTags[f[i]][nTag] = 10000;
      }
    }
    for (const auto& [word, tag] : tags.Fixed()) {
      if (word.size() != 1 || isalnum((unsigned char)word[0])) continue;
      setWords.insert(word);
      mapTags[word][tag] = 10000;
    }
  }
  std::vector<std::pair<std::string, std::string>> vIrregular;
  for (const char* pszExc : {"noun.exc", "verb.exc", "adj.exc", "adv.exc"}) {
    std::vector<std::string> v;
    if (!ReadLines(std::string(kWordNetDir) + "/" + pszExc, v)) {
      fprintf(stderr, "mkdata: cannot read %s/%s (package wordnet-base)\n", kWordNetDir, pszExc);
      return false;
    }
    for (const std::string& l : v) {
      std::vector<std::string> f = SplitBlank(l);
      if (f.size() < 2 || !IsPlainWord(f[0])) continue;
      for (size_t i = 1; i < f.size(); ++i) {
        if (!IsPlainWord(f[i]) || f[i] == f[0]) continue;
        setWords.insert(Lower(f[0]));
        setWords.insert(Lower(f[i]));
        vIrregular.push_back({Lower(f[0]), Lower(f[i])});
      }
    }
  }

  CPDAT eng(PDAT_MODE_GBK);
  eng.Reset();
  std::map<std::string, int> mapId;
  for (const std::string& w : setWords) mapId[w] = eng.AddWord(w.c_str());
  eng.Build();
  const int nWords = eng.GetCount();
  CWordList list(false, &eng);
  list.Reset();
  for (const std::string& w : setWords) list.AddWord(w.c_str());
  list.Build();

  CUnigram uni(nWords);
  uni.SetWordCount(nWords);
  std::vector<PosRecord> vPos;
  for (const auto& [w, m] : mapTags) {
    int nSum = 0;
    for (const auto& [t, n] : m) {
      vPos.push_back(PosRecord{(unsigned char)t, {0, 0, 0}, n, mapId[w]});
      nSum += n;
    }
    uni.Add(mapId[w], nSum);
  }
  for (const std::string& w : setWords)
    if (!mapTags.count(w)) uni.Add(mapId[w], 1);
  CPOS pos;
  pos.Build(vPos, nWords);

  CIDMaps irr;
  irr.Reset();
  std::sort(vIrregular.begin(), vIrregular.end());
  for (const auto& [from, to] : vIrregular) irr.AddPair(mapId[from], mapId[to]);
  irr.Build();

  CPDAT ne(PDAT_MODE_GBK);
  ne.Reset();
  std::vector<PosRecord> vNe;
  const int nNz = tags.Index("nz");
  for (const std::string& w : setNames) vNe.push_back(PosRecord{(unsigned char)nNz, {0, 0, 0}, 1, ne.AddWord(w.c_str())});
  ne.Build();
  CPOS nePos;
  nePos.Build(vNe, ne.GetCount());

  const std::string d = ctx.strOut + "/English/";
  ::mkdir(d.c_str(), 0755);
  bool bOk = eng.Save((d + "English.pdat").c_str());
  bOk = bOk && list.Save((d + "English.wordlist").c_str());
  bOk = bOk && uni.Save(d + "English.ung");
  bOk = bOk && pos.Save(d + "English.pos");
  bOk = bOk && irr.Save((d + "Irrel2regular.map").c_str());
  bOk = bOk && ne.Save((d + "ne.pdat").c_str());
  bOk = bOk && nePos.Save(d + "ne.pos");
  if (!bOk) {
    fprintf(stderr, "mkdata: cannot write the English files into %s\n", d.c_str());
    return false;
  }
  return true;
}

}  // namespace

MKDATA_STEP(41, "segdata-english", BuildEnglish);
