// The segmentation engine's Chinese data: "Configure.xml", the core dictionary and its unigram, word
// tags, word-pair counts and tag context, and the person-role model ("nr.role", "nr.ctx", "nr.fsa").
//
// Sources: the jieba dictionary (words, frequencies, tags; python3-jieba) and its tag-transition
// table; the counts of the hand-segmented People's Daily corpus kept under data/segdata (parts 1 to 4
// only: part 5 is kept for measuring), rebuilt from ../shared/corpus when LUMARIK_SEGDATA_REGENERATE
// is set; friso-dict's surname, given-name, place and stop-word lists ("KeyBlackList.pdat" holds the
// stop words). All tables are filled in a fixed order, so the same inputs give the same bytes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Builder.h"
#include "Segment/ModelFiles.h"
#include "foundation/PDAT.h"
#include "foundation/WordList.h"
#include "step_segdata_corpus.h"
#include "step_segdata_tags.h"
#include "step_segdata_util.h"

using namespace segdata;

namespace {

// GBK texts of the fixed words.
const char* const kMarkers[9] = {"始##始", "末##末", "未##串", "未##人", "未##地", "未##团", "未##时", "未##数", "未##专"};
enum { M_BEGIN, M_END, M_STRING, M_PERSON, M_PLACE, M_ORG, M_TIME, M_NUMBER, M_PROPER };
const char* const kFurther[6] = {"“", "”", "‘", "’", "———", "一"};

// Corpus counts are weighted by this, so that the fixed smoothing constants of the path search (0.5 and
// 0.00001) weigh little against real counts (F1 grows slowly up to about 256; the unigram total stays
// well inside int32); jieba's frequencies are scaled to 0.3 of the corpus mass (the share barely moves F1).
constexpr int kCorpusWeight = 256;
constexpr double kJiebaShare = 0.3;

// Person roles (the symbols of "nr.fsa"); every other word has role 22.
enum Role { R_SURNAME = 1, R_GIVEN_FIRST = 2, R_GIVEN_LAST = 3, R_GIVEN = 4, R_PREFIX = 5, R_OTHER = 22 };
constexpr int kRoleCount = 23;

struct JiebaWord {
  std::string strGbk;
  int nFreq;
  std::string strTag;
};

bool IsFullDigit(const std::string& c) { return c.size() == 2 && (unsigned char)c[0] == 0xA3 && (unsigned char)c[1] >= 0xB0 && (unsigned char)c[1] <= 0xB9; }
bool IsFullLetter(const std::string& c) {
  if (c.size() != 2 || (unsigned char)c[0] != 0xA3) return false;
  unsigned char b = c[1];
  return (b >= 0xC1 && b <= 0xDA) || (b >= 0xE1 && b <= 0xFA);
}

// GBK form of a UTF-8 literal.
std::string G(const char* psz) {
  static CGbk s_gbk;
  std::string s;
  s_gbk.Convert(psz, s);
  return s;
}

std::set<std::string> GSet(std::initializer_list<const char*> l) {
  std::set<std::string> s;
  for (const char* p : l) s.insert(G(p));
  return s;
}

// The marker a corpus token stands for when the atomizer closes it into one atom; -1 for a word.
int MarkerOf(const std::string& strGbk) {
  static const std::set<std::string> setNumberGlue = GSet({"．", ".", "％", "%", "：", ":", "／", "/", "·", "－", "-", "＋", "+",
                                                          "，", ",", "万", "亿", "千", "百", "十", "点", "多", "余"});
  static const std::set<std::string> setTimeUnit = GSet({"年", "月", "日", "时", "分", "秒", "号"});
  std::vector<std::string> v = GbkChars(strGbk);
  int nDigits = 0, nLetters = 0, nOther = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    const std::string& c = v[i];
    if ((c.size() == 1 && c[0] >= '0' && c[0] <= '9') || IsFullDigit(c)) ++nDigits;
    else if ((c.size() == 1 && isalpha((unsigned char)c[0])) || IsFullLetter(c)) ++nLetters;
    else if (setNumberGlue.count(c)) {
    } else if (i + 1 == v.size() && setTimeUnit.count(c) && nDigits > 0) {
      return M_TIME;
    } else {
      ++nOther;
    }
  }
  if (nOther) return -1;
  if (nLetters) return M_STRING;
  if (nDigits) return M_NUMBER;
  return -1;
}

// One corpus line -> GBK tokens (brackets of compound names stripped; unconvertible tokens empty).
void CorpusTokens(const std::string& strLine, CGbk& gbk, std::vector<std::string>& vOut) {
  vOut.clear();
  for (std::string t : SplitBlank(strLine)) {
    if (!t.empty() && t[0] == '[') t.erase(0, 1);
    size_t k = t.find(']');
    if (k != std::string::npos && k > 0) t.erase(k);
    if (t.empty()) continue;
    std::string g;
    if (!gbk.Convert(t, g)) g.clear();
    vOut.push_back(g);
  }
}

bool IsSentenceEnd(const std::string& t) {
  static const std::set<std::string> s_set = GSet({"。", "！", "？", "；", "…", "……"});
  return s_set.count(t) > 0;
}

// The corpus's sentences (parts 1 to 4) as GBK tokens, numbers, times and Latin runs as their GBK
// marker words; a token without a GBK form is empty.
bool ReadCorpusSentences(const BuildContext& ctx, CGbk& gbk, std::vector<std::vector<std::string>>& vOut) {
  const std::string strShared = SharedDir(ctx);
  if (strShared.empty()) {
    fprintf(stderr, "mkdata: ../shared is absent (or hidden): the corpus counts cannot be rebuilt\n");
    return false;
  }
  std::string strMarkerGbk[9];
  for (int i = 0; i < 9; ++i) gbk.Convert(kMarkers[i], strMarkerGbk[i]);
  for (int part = 1; part <= 4; ++part) {
    std::vector<std::string> v;
    const std::string p = strShared + "/corpus/pd1998_janfeb/pd1998_janfeb_part" + std::to_string(part) + ".txt";
    if (!ReadLines(p, v)) {
      fprintf(stderr, "mkdata: cannot read %s\n", p.c_str());
      return false;
    }
    std::vector<std::string> vTok;
    for (const std::string& l : v) {
      CorpusTokens(l, gbk, vTok);
      std::vector<std::string> cur;
      for (const std::string& t : vTok) {
        // The sentence markers stand for the ends in the pair counts: a token must not be one.
        if (t == strMarkerGbk[M_BEGIN] || t == strMarkerGbk[M_END]) {
          fprintf(stderr, "mkdata: %s holds a sentence marker word as a token\n", p.c_str());
          return false;
        }
        int m = t.empty() ? -1 : MarkerOf(t);
        cur.push_back(m >= 0 ? strMarkerGbk[m] : t);
        if (IsSentenceEnd(t) && cur.size() >= 3) {
          vOut.push_back(std::move(cur));
          cur.clear();
        }
      }
      if (!cur.empty()) vOut.push_back(std::move(cur));
    }
  }
  return true;
}

// Word and neighbour counts; an empty token (no GBK form) counts for nothing and pairs with nothing.
void CountCorpus(const std::vector<std::vector<std::string>>& vSentences, CorpusStats& st) {
  const std::string strBegin = G(kMarkers[M_BEGIN]), strEnd = G(kMarkers[M_END]);
  st.nSentences = (int64_t)vSentences.size();
  for (const auto& s : vSentences) {
    const std::string* pPrev = &strBegin;
    for (const auto& t : s) {
      if (!t.empty()) {
        ++st.mapWords[t];
        if (!pPrev->empty()) ++st.mapPairs[{*pPrev, t}];
      }
      pPrev = &t;
    }
    if (!pPrev->empty()) ++st.mapPairs[{*pPrev, strEnd}];
  }
}

struct Built {
  std::vector<std::string> vWords;            // in id order
  std::unordered_map<std::string, int> mapId;  // word -> id
};

int IdOf(const Built& b, const std::string& w) {
  auto it = b.mapId.find(w);
  return it == b.mapId.end() ? -1 : it->second;
}

// jieba's word-level tag transitions, P(to | from), from the BMES state table of its tagger.
bool JiebaTransitions(std::map<std::string, std::map<std::string, double>>& mapTrans) {
  std::string strTrans, strStart;
  if (!ReadWhole(kJiebaTrans, strTrans) || !ReadWhole(kJiebaStart, strStart)) return false;
  // ('X', 'tag'): value pairs in order; a "{" after the key opens that state's row.
  auto ParseKey = [](const std::string& s, size_t& i, char& cState, std::string& strTag) -> bool {
    size_t a = s.find("('", i);
    if (a == std::string::npos) return false;
    cState = s[a + 2];
    size_t b = s.find("'", a + 4);
    size_t c = b == std::string::npos ? b : s.find("'", b + 1);
    if (c == std::string::npos) return false;
    strTag = s.substr(b + 1, c - b - 1);
    i = c + 1;
    return true;
  };
  std::map<std::pair<char, std::string>, double> mapStart;
  size_t i = 0;
  char cState;
  std::string strTag;
  while (ParseKey(strStart, i, cState, strTag)) {
    size_t colon = strStart.find(':', i);
    mapStart[{cState, strTag}] = strtod(strStart.c_str() + colon + 1, nullptr);
    i = colon + 1;
  }
  // Rows: from-state -> {to-state: log p}.
  std::map<std::string, std::map<std::string, double>> mapSum;
  std::map<std::string, double> mapWeight;
  i = 0;
  while (true) {
    char cFrom;
    std::string strFrom;
    if (!ParseKey(strTrans, i, cFrom, strFrom)) break;
    size_t open = strTrans.find('{', i);
    size_t close = strTrans.find('}', i);
    if (open == std::string::npos || close == std::string::npos) break;
    i = open + 1;
    const bool bWordEnd = cFrom == 'E' || cFrom == 'S';
    // A word of the tag ends in E (it began with B) or is S: weigh the rows by how often each starts.
    const double dWeight = bWordEnd ? std::exp(mapStart.count({cFrom == 'E' ? 'B' : 'S', strFrom})
                                                   ? mapStart[{cFrom == 'E' ? 'B' : 'S', strFrom}] : -1e9)
                                    : 0;
    while (true) {
      size_t next = strTrans.find("('", i);
      if (next == std::string::npos || next > close) break;
      char cTo = 0;
      std::string strTo;
      ParseKey(strTrans, i, cTo, strTo);
      size_t colon = strTrans.find(':', i);
      double lp = strtod(strTrans.c_str() + colon + 1, nullptr);
      i = colon + 1;
      if (bWordEnd && (cTo == 'B' || cTo == 'S')) mapSum[strFrom][strTo] += dWeight * std::exp(lp);
    }
    if (bWordEnd) mapWeight[strFrom] += dWeight;
    i = close + 1;
  }
  for (auto& [from, row] : mapSum) {
    double dTotal = 0;
    for (auto& [to, p] : row) dTotal += p;
    if (dTotal <= 0) continue;
    for (auto& [to, p] : row) mapTrans[from][to] = p / dTotal;
  }
  return !mapTrans.empty();
}

std::set<std::string> FrisoList(const char* pszName, CGbk& gbk) {
  std::set<std::string> s;
  std::vector<std::string> v;
  ReadLines(std::string(kFrisoDir) + "/" + pszName, v);
  for (const std::string& l : v) {
    if (l.empty() || l[0] == '#') continue;
    std::string w = SplitBlank(l).empty() ? "" : SplitBlank(l)[0];
    size_t k = w.find('/');
    if (k != std::string::npos) w.erase(k);
    std::string g;
    if (!w.empty() && gbk.Convert(w, g)) s.insert(g);
  }
  return s;
}

// Times the corpus writes each jieba word of two or more characters that it never writes whole as
// 2 to 4 neighbouring tokens.
void CountSplits(const std::vector<std::vector<std::string>>& vSentences, const std::vector<JiebaWord>& vJieba,
                 CorpusStats& st) {
  std::unordered_map<std::string, int64_t> mapSplit;
  for (const JiebaWord& w : vJieba)
    if (GbkCharCount(w.strGbk) >= 2 && !st.mapWords.count(w.strGbk)) mapSplit.emplace(w.strGbk, 0);
  for (const auto& s : vSentences)
    for (size_t i = 0; i < s.size(); ++i) {
      std::string cat = s[i];
      for (size_t k = i + 1; k < s.size() && k < i + 4 && !s[k].empty(); ++k) {
        cat += s[k];
        auto it = mapSplit.find(cat);
        if (it != mapSplit.end()) ++it->second;
      }
    }
  st.mapSplits.clear();
  for (const auto& [w, n] : mapSplit)
    if (n > 0) st.mapSplits[w] = n;
}

// The corpus writes a name as surname + given name. A pair is a name when jieba knows it as one, or
// when the second word (one or two characters) stands after a surname in most of its occurrences
// (泽民, 鹏): a given name rarely stands anywhere else. Counts the roles of the names' tokens and the
// role transitions of every sentence.
void CountRoles(const std::vector<std::vector<std::string>>& vSentences, const std::unordered_set<std::string>& setNames,
                const std::set<std::string>& setSurname, CorpusStats& st) {
  std::unordered_map<std::string, std::pair<int, int>> mapAfterSurname;  // word -> (after a surname, all)
  for (const auto& s : vSentences)
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i].empty() || GbkCharCount(s[i]) > 2) continue;
      auto& c = mapAfterSurname[s[i]];
      ++c.second;
      if (i > 0 && setSurname.count(s[i - 1])) ++c.first;
    }
  auto IsGivenName = [&](const std::string& w) {
    auto it = mapAfterSurname.find(w);
    return it != mapAfterSurname.end() && it->second.first * 10 >= it->second.second * 7;
  };
  st.mapRoles.clear();
  st.mapRoleTrans.clear();
  st.nOtherTokens = 0;
  for (const auto& s : vSentences) {
    int prevRole = R_OTHER;
    for (size_t i = 0; i < s.size(); ++i) {
      if (i + 1 < s.size() && setSurname.count(s[i]) && GbkCharCount(s[i + 1]) <= 2 &&
          (setNames.count(s[i] + s[i + 1]) || IsGivenName(s[i + 1]))) {
        ++st.mapRoles[{s[i], R_SURNAME}];
        if (!s[i + 1].empty()) ++st.mapRoles[{s[i + 1], R_GIVEN}];
        ++st.mapRoleTrans[{prevRole, R_SURNAME}];
        ++st.mapRoleTrans[{R_SURNAME, R_GIVEN}];
        prevRole = R_GIVEN;
        ++i;
        continue;
      }
      ++st.mapRoleTrans[{prevRole, R_OTHER}];
      prevRole = R_OTHER;
      ++st.nOtherTokens;
    }
    ++st.mapRoleTrans[{prevRole, R_OTHER}];
  }
}

bool BuildSegmentData(const BuildContext& ctx) {
  CGbk gbk;
  if (!gbk.Ok()) {
    fprintf(stderr, "mkdata: iconv has no GBK\n");
    return false;
  }
  TagSet tags;
  if (!tags.Load(ctx)) return false;

  // ---- jieba dictionary
  std::vector<std::string> vLines;
  if (!ReadLines(kJiebaDict, vLines)) {
    fprintf(stderr, "mkdata: cannot read %s (package python3-jieba)\n", kJiebaDict);
    return false;
  }
  std::vector<JiebaWord> vJieba;
  vJieba.reserve(vLines.size());
  for (const std::string& l : vLines) {
    std::vector<std::string> f = SplitBlank(l);
    if (f.size() < 2) continue;
    JiebaWord w;
    if (!gbk.Convert(f[0], w.strGbk) || w.strGbk.empty()) continue;
    w.nFreq = std::max(1, atoi(f[1].c_str()));
    w.strTag = f.size() > 2 ? f[2] : "n";
    vJieba.push_back(std::move(w));
  }
  std::vector<std::string>().swap(vLines);

  // ---- corpus counts: the committed ones, or rebuilt from the corpus (parts 1 to 4)
  CorpusStats corpus;
  std::vector<std::vector<std::string>> vSentences;  // only when rebuilding
  const std::string strStatsDir = ctx.strSrc + "/segdata";
  if (RegenerateCorpusStats()) {
    if (!ReadCorpusSentences(ctx, gbk, vSentences)) return false;
    CountCorpus(vSentences, corpus);
  } else if (!LoadCorpusStats(strStatsDir, corpus)) {
    return false;
  }
  std::string strMarkerGbk[9], strFurtherGbk[6];
  for (int i = 0; i < 9; ++i) gbk.Convert(kMarkers[i], strMarkerGbk[i]);
  for (int i = 0; i < 6; ++i) gbk.Convert(kFurther[i], strFurtherGbk[i]);

  // ---- the word list, in a fixed order: markers, further words, GBK characters, ASCII, then words
  CPDAT core(PDAT_MODE_GBK);
  core.Reset();
  Built b;
  auto Add = [&](const std::string& w) {
    if (w.empty() || w.size() >= 100 || b.mapId.count(w)) return;
    // Digit runs are numbers ("未##数"): as words they would turn a number atom into a plain word
    // with a noun tag ("3/n") and let it join neighbouring dictionary words.
    if (MarkerOf(w) == M_NUMBER) return;
    std::string key = w;
    for (char& c : key)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (b.mapId.count(key)) {
      b.mapId[w] = b.mapId[key];
      return;
    }
    int h = core.AddWord(w.c_str());
    if (h < 0) return;
    if (h == (int)b.vWords.size()) b.vWords.push_back(key);
    b.mapId[w] = h;
    b.mapId[key] = h;
  };
  for (auto& m : strMarkerGbk) Add(m);
  for (auto& f : strFurtherGbk) Add(f);
  {
    iconv_t cd = iconv_open("UTF-32LE", "GBK");
    for (int lead = 0x81; lead <= 0xFE; ++lead)
      for (int trail = 0x40; trail <= 0xFE; ++trail) {
        if (trail == 0x7F) continue;
        char in[2] = {char(lead), char(trail)};
        char out[8];
        char* ps = in;
        char* pd = out;
        size_t nl = 2, nr = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &ps, &nl, &pd, &nr) == size_t(-1) || pd - out != 4) continue;
        Add(std::string(in, 2));
      }
    iconv_close(cd);
  }
  for (int c = 0x21; c < 0x7F; ++c) Add(std::string(1, char(c)));
  const std::map<std::string, int64_t>& mapCount = corpus.mapWords;
  // jieba tags many common words as names (文明, 卫星, 顾问 "nr"; 伊拉克 "nrt"). A name word found in
  // friso-dict's place or nation lists is a place; a two-character one that the corpus writes whole
  // at least 3 times and never as surname + given name is an ordinary noun (the corpus always splits
  // Chinese names).
  {
    std::set<std::string> setPlaceLists = FrisoList("lex-cn-place.lex", gbk);
    for (const char* f : {"lex-nation.lex", "lex-admin.lex"})
      for (const std::string& w : FrisoList(f, gbk)) setPlaceLists.insert(w);
    std::unordered_map<std::string, int64_t> mapNameSplit;
    for (const JiebaWord& w : vJieba)
      if (w.strTag.compare(0, 2, "nr") == 0 && GbkCharCount(w.strGbk) == 2) mapNameSplit.emplace(w.strGbk, 0);
    // A sentence end never completes a two-character word: the marker words are longer.
    for (const auto& [k, n] : corpus.mapPairs) {
      if (GbkCharCount(k.first) != 1) continue;
      auto it = mapNameSplit.find(k.first + k.second);
      if (it != mapNameSplit.end()) it->second += n;
    }
    for (JiebaWord& w : vJieba) {
      if (w.strTag.compare(0, 2, "nr") != 0) continue;
      if (setPlaceLists.count(w.strGbk)) {
        w.strTag = "ns";
        continue;
      }
      auto itSplit = mapNameSplit.find(w.strGbk);
      auto itWhole = mapCount.find(w.strGbk);
      if (itSplit != mapNameSplit.end() && itSplit->second == 0 && itWhole != mapCount.end() && itWhole->second >= 3)
        w.strTag = "n";
    }
  }
  if (RegenerateCorpusStats()) {
    std::unordered_set<std::string> setNames;
    for (const JiebaWord& w : vJieba)
      if (w.strTag == "nr") setNames.insert(w.strGbk);
    CountSplits(vSentences, vJieba, corpus);
    CountRoles(vSentences, setNames, FrisoList("lex-lname.lex", gbk), corpus);
    CorpusStats reread;
    if (!SaveCorpusStats(strStatsDir, corpus) || !LoadCorpusStats(strStatsDir, reread)) return false;
    if (!(reread == corpus)) {
      fprintf(stderr, "mkdata: the corpus counts read back from %s differ from those written\n", strStatsDir.c_str());
      return false;
    }
    fprintf(stderr, "mkdata: corpus counts written to %s\n", strStatsDir.c_str());
  }
  // A jieba word that the corpus never writes whole but splits at least twice (今天下午 as 今天 下午)
  // is left out: the corpus standard says it is two words. Person names stay: the corpus always
  // writes them as surname and given name, but the engine outputs a name as one word.
  std::unordered_map<std::string, int64_t> mapSplit;
  for (const JiebaWord& w : vJieba)
    if (GbkCharCount(w.strGbk) >= 2 && !mapCount.count(w.strGbk) && w.strTag.compare(0, 2, "nr") != 0) {
      auto it = corpus.mapSplits.find(w.strGbk);
      mapSplit.emplace(w.strGbk, it == corpus.mapSplits.end() ? 0 : it->second);
    }
  std::set<std::string> setWords;
  std::unordered_set<std::string> setDropped;
  for (const JiebaWord& w : vJieba) {
    auto it = mapSplit.find(w.strGbk);
    if (it != mapSplit.end() && it->second >= 2) setDropped.insert(w.strGbk);
    else setWords.insert(w.strGbk);
  }
  for (const auto& [w, n] : mapCount) setWords.insert(w);
  const std::set<std::string> setPlaces = FrisoList("lex-cn-place.lex", gbk);
  for (const std::string& w : setPlaces) setWords.insert(w);
  for (const std::string& w : setWords) Add(w);
  core.Build();
  const int nWords = core.GetCount();
  if (nWords != (int)b.vWords.size()) {
    fprintf(stderr, "mkdata: core dictionary numbering differs (%d, %d)\n", nWords, (int)b.vWords.size());
    return false;
  }

  // ---- unigram: corpus counts weighted, jieba frequencies scaled, at least 1 for a jieba word
  int64_t nCorpusTotal = 0, nJiebaTotal = 0;
  for (const auto& [w, n] : mapCount) nCorpusTotal += n;
  for (const JiebaWord& w : vJieba) nJiebaTotal += w.nFreq;
  const double dScale = nCorpusTotal > 0 ? kJiebaShare * kCorpusWeight * double(nCorpusTotal) / double(nJiebaTotal) : 1.0;
  std::vector<int64_t> vFreq(nWords, 0);
  for (const auto& [w, n] : mapCount) {
    int id = IdOf(b, w);
    if (id >= 0) vFreq[id] += n * kCorpusWeight;
  }
  std::vector<int64_t> vJiebaFreq(nWords, 0);
  for (const JiebaWord& w : vJieba) {
    int id = IdOf(b, w.strGbk);
    if (id < 0) continue;
    vJiebaFreq[id] += w.nFreq;
    vFreq[id] += std::max<int64_t>(1, llround(w.nFreq * dScale));
  }
  for (const std::string& w : setPlaces) {
    int id = IdOf(b, w);
    if (id >= 0 && vFreq[id] == 0) vFreq[id] = 1;
  }
  // Markers that the corpus does not show: from jieba's tag masses.
  std::map<std::string, int64_t> mapTagMass;
  for (const JiebaWord& w : vJieba) mapTagMass[w.strTag] += w.nFreq;
  auto MarkerFallback = [&](int m, int64_t n) {
    int id = IdOf(b, strMarkerGbk[m]);
    if (vFreq[id] == 0) vFreq[id] = std::max<int64_t>(1, llround(n * dScale));
  };
  MarkerFallback(M_PERSON, mapTagMass["nr"] + mapTagMass["nrfg"] + mapTagMass["nrt"]);
  MarkerFallback(M_PLACE, mapTagMass["ns"]);
  MarkerFallback(M_ORG, mapTagMass["nt"]);
  MarkerFallback(M_PROPER, mapTagMass["nz"]);
  MarkerFallback(M_TIME, mapTagMass["t"]);
  MarkerFallback(M_NUMBER, mapTagMass["m"]);
  MarkerFallback(M_STRING, mapTagMass["eng"] + mapTagMass["x"]);
  {
    const int64_t nSent = std::max<int64_t>(corpus.nSentences, 1000);
    int idB = IdOf(b, strMarkerGbk[M_BEGIN]), idE = IdOf(b, strMarkerGbk[M_END]);
    vFreq[idB] = std::max<int64_t>(vFreq[idB], nSent * kCorpusWeight);
    vFreq[idE] = std::max<int64_t>(vFreq[idE], nSent * kCorpusWeight);
  }
  int64_t nTotal = 0;
  for (int64_t f : vFreq) nTotal += f;
  if (nTotal > INT32_MAX) {
    fprintf(stderr, "mkdata: unigram total too large\n");
    return false;
  }
  CUnigram uni(nWords);
  uni.SetWordCount(nWords);
  for (int i = 0; i < nWords; ++i)
    if (vFreq[i] > 0) uni.Add(i, (int)vFreq[i]);

  // ---- word pairs from the corpus, sentence start and end included
  std::vector<CBigram::Triple> vPairs;
  {
    std::unordered_map<uint64_t, int> mapPair;
    for (const auto& [k, n] : corpus.mapPairs) {
      const int idFirst = IdOf(b, k.first), idSecond = IdOf(b, k.second);
      if (idFirst >= 0 && idSecond >= 0) mapPair[(uint64_t(idFirst) << 32) | uint32_t(idSecond)] += int(n * kCorpusWeight);
    }
    vPairs.reserve(mapPair.size());
    for (const auto& [k, n] : mapPair) vPairs.push_back({int32_t(k >> 32), int32_t(k & 0xffffffffu), n});
    std::sort(vPairs.begin(), vPairs.end(), [](const CBigram::Triple& x, const CBigram::Triple& y) {
      return x.nFirst != y.nFirst ? x.nFirst < y.nFirst : x.nSecond < y.nSecond;
    });
  }
  CBigram big;
  big.Build(vPairs, nWords);

  // ---- word tags: jieba's tag of each word with its frequency; punctuation and markers from the table
  std::vector<PosRecord> vPos;
  std::vector<int64_t> vTagFreq(256, 0);
  std::map<int, std::string> mapTagSource;  // our tag -> the jieba tag whose transitions it takes
  std::map<int, int64_t> mapTagSourceMass;
  auto AddPos = [&](int id, int tag, int64_t f, const std::string& strSource) {
    if (id < 0 || tag < 0 || tag > 254) return;
    const int n = (int)std::min<int64_t>(f, INT32_MAX / 4);
    vPos.push_back(PosRecord{(unsigned char)tag, {0, 0, 0}, n, id});
    vTagFreq[tag] += n;
    if (mapTagSourceMass[tag] < n || !mapTagSource.count(tag)) {
      if (!mapTagSource.count(tag) || mapTagSourceMass[tag] < n) mapTagSource[tag] = strSource;
      mapTagSourceMass[tag] = std::max<int64_t>(mapTagSourceMass[tag], n);
    }
  };
  // A word of the fixed table takes the table's tag alone (jieba writes 是 and 有 as plain "v").
  std::set<std::string> setFixedGbk;
  for (const auto& fixed : tags.Fixed()) {
    std::string g;
    if (gbk.Convert(fixed.first, g)) setFixedGbk.insert(g);
  }
  for (const JiebaWord& w : vJieba) {
    if (setFixedGbk.count(w.strGbk)) continue;
    int tag = tags.JiebaTag(w.strTag);
    AddPos(IdOf(b, w.strGbk), tag, w.nFreq, w.strTag);
  }
  // Words seen only in the corpus get no tag: the tagger gives them its default.
  const double dCorpusToJieba = nCorpusTotal > 0 ? double(nJiebaTotal) / double(nCorpusTotal) : 1.0;
  for (const auto& [word, tag] : tags.Fixed()) {
    std::string g;
    if (!gbk.Convert(word, g)) continue;
    int id = IdOf(b, g);
    if (id < 0) continue;
    auto it = mapCount.find(g);
    int64_t f = it != mapCount.end() ? llround(it->second * dCorpusToJieba) : 1000;
    AddPos(id, tag, std::max<int64_t>(f, 1), "x");
  }
  for (const std::string& w : setPlaces) {
    int id = IdOf(b, w);
    if (id >= 0 && vJiebaFreq[id] == 0) AddPos(id, tags.Index("ns"), 3, "ns");
  }
  CPOS pos;
  pos.Build(vPos, nWords);

  // ---- tag context from jieba's transitions, weighted by our tag masses
  std::map<std::string, std::map<std::string, double>> mapTrans;
  if (!JiebaTransitions(mapTrans)) {
    fprintf(stderr, "mkdata: cannot read jieba's tag transitions (%s)\n", kJiebaTrans);
    return false;
  }
  const int nTags = std::min(tags.Count(), 255);
  std::vector<int32_t> vCtxFreq(nTags, 0), vCtxPairs(size_t(nTags) * nTags, 0);
  {
    int64_t nMass = 0;
    for (int t = 0; t < nTags; ++t) nMass += vTagFreq[t];
    const double dCtxScale = nMass > 200000000 ? 200000000.0 / double(nMass) : 1.0;  // keep the total in int32
    std::map<std::string, double> mapSourceMass;
    for (int t = 0; t < nTags; ++t)
      if (vTagFreq[t] > 0) mapSourceMass[mapTagSource[t]] += double(vTagFreq[t]);
    for (int r = 0; r < nTags; ++r) {
      vCtxFreq[r] = (int32_t)llround(vTagFreq[r] * dCtxScale);
      if (vCtxFreq[r] == 0) continue;
      const auto& row = mapTrans[mapTagSource[r]];
      for (int c = 0; c < nTags; ++c) {
        if (vTagFreq[c] == 0) continue;
        auto it = row.find(mapTagSource[c]);
        if (it == row.end()) continue;
        const double dShare = double(vTagFreq[c]) / mapSourceMass[mapTagSource[c]];
        vCtxPairs[size_t(r) * nTags + c] = (int32_t)llround(vCtxFreq[r] * it->second * dShare);
      }
    }
  }
  int64_t nCtxTotal = 0;
  for (int32_t f : vCtxFreq) nCtxTotal += f;
  CContextStat ctxPos;
  ctxPos.Set(nTags, (int)std::max<int64_t>(nCtxTotal, 1), vCtxFreq, vCtxPairs);

  // ---- person roles
  CGbk& g = gbk;
  const std::set<std::string> setSurname = FrisoList("lex-lname.lex", g);
  const std::set<std::string> setGivenFirst = FrisoList("lex-dname-1.lex", g);
  const std::set<std::string> setGivenLast = FrisoList("lex-dname-2.lex", g);
  const std::set<std::string> setGivenSingle = FrisoList("lex-sname.lex", g);
  const std::set<std::string> setPrefix = FrisoList("lex-ln-adorn.lex", g);
  std::map<std::pair<int, int>, int64_t> mapRole;  // (word id, role) -> count
  int64_t aTrans[kRoleCount][kRoleCount] = {};
  auto RoleAdd = [&](const std::string& w, int role, int64_t n) {
    int id = IdOf(b, w);
    if (id >= 0 && n > 0) mapRole[{id, role}] += n;
  };
  for (const JiebaWord& w : vJieba) {
    if (w.strTag != "nr") continue;
    std::vector<std::string> ch = GbkChars(w.strGbk);
    if (ch.size() < 2 || ch.size() > 4) continue;
    size_t nSur = setSurname.count(ch[0]) ? 1 : (ch.size() >= 3 && setSurname.count(ch[0] + ch[1]) ? 2 : 0);
    if (nSur == 0 || ch.size() - nSur > 2) continue;
    const int64_t n = std::max<int64_t>(1, llround(w.nFreq * dScale));
    std::string strSur;
    for (size_t i = 0; i < nSur; ++i) strSur += ch[i];
    RoleAdd(strSur, R_SURNAME, n);
    aTrans[R_OTHER][R_SURNAME] += n;
    if (ch.size() - nSur == 1) {
      RoleAdd(ch[nSur], R_GIVEN, n);
      aTrans[R_SURNAME][R_GIVEN] += n;
      aTrans[R_GIVEN][R_OTHER] += n;
    } else {
      RoleAdd(ch[nSur], R_GIVEN_FIRST, n);
      RoleAdd(ch[nSur + 1], R_GIVEN_LAST, n);
      RoleAdd(ch[nSur] + ch[nSur + 1], R_GIVEN, n);
      aTrans[R_SURNAME][R_GIVEN_FIRST] += n;
      aTrans[R_GIVEN_FIRST][R_GIVEN_LAST] += n;
      aTrans[R_GIVEN_LAST][R_OTHER] += n;
    }
  }
  for (const std::string& c : setSurname) RoleAdd(c, R_SURNAME, 1);
  for (const std::string& c : setGivenFirst) RoleAdd(c, R_GIVEN_FIRST, 1);
  for (const std::string& c : setGivenLast) RoleAdd(c, R_GIVEN_LAST, 1);
  for (const std::string& c : setGivenSingle) RoleAdd(c, R_GIVEN, 1);
  for (const std::string& c : setPrefix) RoleAdd(c, R_PREFIX, 1);
  // The names and role transitions of the corpus (CountRoles).
  for (const auto& [k, n] : corpus.mapRoles) RoleAdd(k.first, k.second, n * kCorpusWeight);
  for (const auto& [k, n] : corpus.mapRoleTrans) {
    if (k.first < 0 || k.first >= kRoleCount || k.second < 0 || k.second >= kRoleCount) {
      fprintf(stderr, "mkdata: corpus role transition %d -> %d out of range\n", k.first, k.second);
      return false;
    }
    aTrans[k.first][k.second] += n * kCorpusWeight;
  }
  const int64_t nCorpusOther = corpus.nOtherTokens;
  if (nCorpusOther == 0) aTrans[R_OTHER][R_OTHER] += nTotal;  // jieba alone: most words are no name
  // A word with a name role keeps its ordinary use as role 22, weighed by its unigram frequency.
  std::vector<PosRecord> vRoles;
  std::set<int> setRoleWords;
  for (const auto& [k, n] : mapRole) {
    vRoles.push_back(PosRecord{(unsigned char)k.second, {0, 0, 0}, (int)std::min<int64_t>(n, INT32_MAX / 4), k.first});
    setRoleWords.insert(k.first);
  }
  for (int id : setRoleWords) {
    int64_t nNames = 0;
    for (auto it = mapRole.lower_bound({id, 0}); it != mapRole.end() && it->first.first == id; ++it) nNames += it->second;
    int64_t nOther = std::max<int64_t>(1, vFreq[id] - nNames);
    vRoles.push_back(PosRecord{(unsigned char)R_OTHER, {0, 0, 0}, (int)std::min<int64_t>(nOther, INT32_MAX / 4), id});
  }
  CPOS roles;
  roles.Build(vRoles, nWords);
  std::vector<int32_t> vRoleFreq(kRoleCount, 0), vRolePairs(kRoleCount * kRoleCount, 0);
  {
    int64_t nMass = 0;
    for (int r = 0; r < kRoleCount; ++r)
      for (int c = 0; c < kRoleCount; ++c) nMass += aTrans[r][c];
    const double d = nMass > 200000000 ? 200000000.0 / double(nMass) : 1.0;
    for (int r = 0; r < kRoleCount; ++r)
      for (int c = 0; c < kRoleCount; ++c) {
        vRolePairs[r * kRoleCount + c] = (int32_t)llround(aTrans[r][c] * d);
        vRoleFreq[r] += vRolePairs[r * kRoleCount + c];
      }
  }
  int64_t nRoleTotal = 0;
  for (int32_t f : vRoleFreq) nRoleTotal += f;
  CContextStat ctxRole;
  ctxRole.Set(kRoleCount, (int)std::max<int64_t>(nRoleTotal, 1), vRoleFreq, vRolePairs);
  // The automaton: surname + given name (one token), or surname + two given-name characters.
  const int nNr = tags.Index("nr");
  enum { S0, S_SUR, S_SUR_GIVEN, S_SUR_FIRST, S_SUR_FIRST_LAST, S_PREFIX, S_PREFIX_SUR, S_COUNT };
  std::vector<int32_t> vNext(S_COUNT * kRoleCount, -1);
  auto Edge = [&](int from, int role, int to) { vNext[from * kRoleCount + role] = to; };
  Edge(S0, R_SURNAME, S_SUR);
  Edge(S_SUR, R_GIVEN, S_SUR_GIVEN);
  Edge(S_SUR, R_GIVEN_FIRST, S_SUR_FIRST);
  Edge(S_SUR_FIRST, R_GIVEN_LAST, S_SUR_FIRST_LAST);
  Edge(S0, R_PREFIX, S_PREFIX);
  Edge(S_PREFIX, R_SURNAME, S_PREFIX_SUR);
  std::vector<int32_t> vFinal = {0, 0, 1, 0, 1, 0, 1};
  std::vector<int32_t> vOut(S_COUNT, nNr);
  CFSA fsa;
  fsa.Set(kRoleCount, S_COUNT, vFinal, vOut, vNext);

  // ---- Configure.xml and the files
  const std::string d = ctx.strOut + "/";
  // "Configure.xml" is a text source; it must name the tag set file that the tables step writes.
  std::string strConfig;
  if (!ReadWhole(ctx.strSrc + "/segdata/Configure.xml", strConfig) ||
      strConfig.find("<TagSet>" + tags.FileName() + "</TagSet>") == std::string::npos) {
    fprintf(stderr, "mkdata: %s/segdata/Configure.xml is missing or names another tag set than %s\n",
            ctx.strSrc.c_str(), tags.FileName().c_str());
    return false;
  }
  FILE* fp = fopen((d + "Configure.xml").c_str(), "wb");
  bool bOk = fp != nullptr && fwrite(strConfig.data(), 1, strConfig.size(), fp) == strConfig.size();
  if (fp) bOk = (fclose(fp) == 0) && bOk;
  bOk = bOk && core.Save((d + "CoreDict.pdat").c_str());
  bOk = bOk && uni.Save(d + "CoreDict.unig");
  bOk = bOk && big.Save(d + "BiWord.big");
  bOk = bOk && pos.Save(d + "CoreDict.pos");
  bOk = bOk && ctxPos.Save(d + "Vorda.ctx");
  bOk = bOk && roles.Save(d + "nr.role");
  bOk = bOk && ctxRole.Save(d + "nr.ctx");
  bOk = bOk && fsa.Save(d + "nr.fsa");
  // An empty field dictionary (its imports fill it) so that the switched-on dictionary loads.
  {
    CPDAT field(PDAT_MODE_GBK);
    field.Reset();
    field.Build();
    CWordList fieldPos(false, &field), fieldWords(true, &field);
    fieldPos.Reset();
    fieldPos.Build();
    fieldWords.Reset();
    fieldWords.Build();
    bOk = bOk && field.Save((d + "FieldDict.pdat").c_str()) && fieldPos.Save((d + "FieldDict.pos").c_str()) &&
          fieldWords.Save((d + "FieldDict.wordlist").c_str());
  }
  // The key black list: friso's stop words, words never worth a keyword.
  {
    std::set<std::string> setStop = FrisoList("lex-stopword.lex", gbk);
    CPDAT black(PDAT_MODE_GBK);
    black.Reset();
    for (const std::string& w : setStop) black.AddWord(w.c_str());
    black.Build();
    bOk = bOk && !setStop.empty() && black.Save((d + "KeyBlackList.pdat").c_str());
  }
  if (!bOk) {
    fprintf(stderr, "mkdata: cannot write the segmentation data into %s\n", ctx.strOut.c_str());
    return false;
  }
  fprintf(stderr,
          "mkdata: segmentation data: %d words (%zu jieba words left out as split by the corpus), %d word pairs, "
          "%d tagged entries, %zu corpus sentences\n",
          nWords, setDropped.size(), big.GetPairCount(), pos.GetEntryCount(), (size_t)corpus.nSentences);
  return true;
}

}  // namespace

MKDATA_STEP(40, "segdata", BuildSegmentData);
