// A small engine Data folder written through the engine's own model classes.
#pragma once
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundation/IDMaps.h"
#include "foundation/LastError.h"
#include "Segment/ModelFiles.h"
#include "foundation/PDAT.h"
#include "foundation/WordList.h"
#include "test_support.h"

namespace segfix {

// GBK words of the fixture.
const char* const kMarkers[9] = {
    "\xCA\xBC\x23\x23\xCA\xBC", "\xC4\xA9\x23\x23\xC4\xA9", "\xCE\xB4\x23\x23\xB4\xAE",
    "\xCE\xB4\x23\x23\xC8\xCB", "\xCE\xB4\x23\x23\xB5\xD8", "\xCE\xB4\x23\x23\xCD\xC5",
    "\xCE\xB4\x23\x23\xCA\xB1", "\xCE\xB4\x23\x23\xCA\xFD", "\xCE\xB4\x23\x23\xD7\xA8"};
const char* const kZhongGuo = "\xD6\xD0\xB9\xFA";      // 中国
const char* const kRen = "\xC8\xCB";                   // 人
const char* const kLe = "\xC1\xCB";                    // 了 (core word tagged 85)

struct Options {
  std::string strConfig;            // the whole "Configure.xml"; empty gives the default
  std::set<std::string> setOmit;    // files (relative to Data) not written
  bool bDropProperMarker = false;   // the core dictionary lacks 未##专
};

inline std::string DefaultConfig() {
  return "<Configure><TagSet>Vorda.map</TagSet><Person>on</Person><Tagger>on</Tagger></Configure>";
}

inline std::vector<std::string> CoreWords(bool bDropProper) {
  std::vector<std::string> v;
  for (int i = 0; i < 9; ++i)
    if (!(bDropProper && i == 8)) v.push_back(kMarkers[i]);
  v.push_back(kZhongGuo);
  v.push_back(kRen);
  v.push_back(kLe);
  return v;
}

inline bool Keep(const Options& o, const std::string& strName) { return !o.setOmit.count(strName); }

// Writes <root>/Data with every file of the engine; returns the Data folder.
inline std::string WriteData(const std::string& strRoot, const Options& o = Options()) {
  const std::string d = strRoot + "/Data";
  ::mkdir(d.c_str(), 0755);
  ::mkdir((d + "/English").c_str(), 0755);
  auto P = [&](const std::string& n) { return d + "/" + n; };
  if (Keep(o, "Configure.xml")) lumarik_test::WriteFile(P("Configure.xml"), o.strConfig.empty() ? DefaultConfig() : o.strConfig);

  CCharset cs;
  for (int c = '0'; c <= '9'; ++c) cs.SetType(c, 5);
  for (int c = 'a'; c <= 'z'; ++c) cs.SetType(c, 8);
  if (Keep(o, "charset.type")) cs.Save(P("charset.type"));

  std::vector<std::string> vWords = CoreWords(o.bDropProperMarker);
  CPDAT core(PDAT_MODE_GBK);
  core.Reset();
  for (const std::string& w : vWords) core.AddWord(w.c_str());
  core.Build();
  if (Keep(o, "CoreDict.pdat")) core.Save(P("CoreDict.pdat").c_str());
  const int nWords = core.GetCount();

  CUnigram uni(nWords);
  uni.SetWordCount(nWords);
  for (int i = 0; i < nWords; ++i) uni.Add(i, 10 + i);
  if (Keep(o, "CoreDict.unig")) uni.Save(P("CoreDict.unig"));

  CBigram big;
  big.Build({{0, 9, 3}, {9, 10, 2}}, nWords);
  if (Keep(o, "BiWord.big")) big.Save(P("BiWord.big"));

  CPOS pos;
  std::vector<PosRecord> vRec;
  for (int i = 0; i < nWords; ++i) vRec.push_back(PosRecord{(unsigned char)(i == nWords - 1 ? 85 : 21), {0, 0, 0}, 5, i});
  pos.Build(vRec, nWords);
  if (Keep(o, "CoreDict.pos")) pos.Save(P("CoreDict.pos"));

  CContextStat ctx;
  ctx.Set(3, 30, {10, 10, 10}, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  if (Keep(o, "Vorda.ctx")) ctx.Save(P("Vorda.ctx"));
  if (Keep(o, "nr.ctx")) ctx.Save(P("nr.ctx"));

  CPOSmap map;
  for (const char* n : {"n", "v", "a", "nr", "ns"}) map.Add(n);
  for (const char* f : {"Vorda.map", "PKU_First.map", "Vorda_First.map", "PKU.map"})
    if (Keep(o, f)) map.Save(P(f));

  if (Keep(o, "nr.role")) pos.Save(P("nr.role"));
  CFSA fsa;
  fsa.Set(2, 2, {0, 1}, {0, 7}, {1, -1, -1, 1});
  if (Keep(o, "nr.fsa")) fsa.Save(P("nr.fsa"));

  CPDAT eng(PDAT_MODE_GBK);
  eng.Reset();
  eng.AddWord("the");
  eng.AddWord("went");
  eng.AddWord("go");
  eng.Build();
  if (Keep(o, "English/English.pdat")) eng.Save(P("English/English.pdat").c_str());
  if (Keep(o, "English/ne.pdat")) eng.Save(P("English/ne.pdat").c_str());
  CWordList engWords(false, &eng);
  engWords.Reset();
  for (const char* w : {"the", "went", "go"}) engWords.AddWord(w);
  engWords.Build();
  if (Keep(o, "English/English.wordlist")) engWords.Save(P("English/English.wordlist").c_str());
  CUnigram engUni(3);
  engUni.SetWordCount(3);
  engUni.Add(0, 100);
  if (Keep(o, "English/English.ung")) engUni.Save(P("English/English.ung"));
  CPOS engPos;
  engPos.Build({PosRecord{21, {0, 0, 0}, 9, 0}}, 3);
  if (Keep(o, "English/English.pos")) engPos.Save(P("English/English.pos"));
  if (Keep(o, "English/ne.pos")) engPos.Save(P("English/ne.pos"));
  CIDMaps irr;
  irr.Reset();
  irr.AddPair(1, 2);
  irr.Build();
  if (Keep(o, "English/Irrel2regular.map")) irr.Save(P("English/Irrel2regular.map").c_str());
  return d;
}

// The six files of a UTF-8 translator (mode 1) that knows the characters 中, 国 and 人.
inline void WriteUtf8Translator(const std::string& strData) {
  const char* aGbk[3] = {"\xD6\xD0", "\xB9\xFA", "\xC8\xCB"};
  const char* aUtf8[3] = {"\xE4\xB8\xAD", "\xE5\x9B\xBD", "\xE4\xBA\xBA"};
  CPDAT first(PDAT_MODE_BYTES), second(PDAT_MODE_BYTES);
  first.Reset();
  second.Reset();
  for (int i = 0; i < 3; ++i) {
    first.AddWord(aGbk[i]);
    second.AddWord(aUtf8[i]);
  }
  first.Build();
  second.Build();
  first.Save((strData + "/GBKA.pdat").c_str());
  second.Save((strData + "/UTF8.pdat").c_str());
  CWordList firstWords(false, &first), secondWords(false, &second);
  firstWords.Reset();
  secondWords.Reset();
  for (int i = 0; i < 3; ++i) {
    firstWords.AddWord(aGbk[i]);
    secondWords.AddWord(aUtf8[i]);
  }
  firstWords.Build();
  secondWords.Build();
  firstWords.Save((strData + "/GBKA.wordlist").c_str());
  secondWords.Save((strData + "/UTF8.wordlist").c_str());
  CIDMaps in, out;
  in.Reset();
  out.Reset();
  for (int i = 0; i < 3; ++i) {
    in.AddPair(i, i);
    out.AddPair(i, i);
  }
  in.Build();
  out.Build();
  in.Save((strData + "/UTF2GBKA.map").c_str());
  out.Save((strData + "/GBKA2UTF.map").c_str());
}

// The day's error log in the given folder (the tests point the logs there).
inline std::string ReadErrorLog(const std::string& strFolder, const char* pszExt = ".err") {
  time_t t = time(nullptr);
  struct tm tmNow;
  localtime_r(&t, &tmNow);
  char aDay[16];
  strftime(aDay, sizeof aDay, "%Y%m%d", &tmNow);
  return lumarik_test::ReadFile(strFolder + "/" + aDay + pszExt);
}

inline void PointLogsAt(const std::string& strFolder) {
  std::lock_guard<std::mutex> lock(g_mtxLastError);
  g_strLogFolder = strFolder;
}

}  // namespace segfix
