// Small data folders for the keyword scanner tests, written through the classes that read them.
#pragma once
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "CodeTrans/STLCodeTrans.h"
#include "foundation/IDMaps.h"
#include "foundation/PDAT.h"
#include "foundation/PinyinConv.h"
#include "foundation/StrTran.h"
#include "foundation/WordList.h"
#include "test_support.h"

namespace vxfix {

// GBK form of a UTF-8 literal.
inline std::string G(const char* pszUtf8) {
  std::string s;
  Utf8ToAnsi(pszUtf8, s);
  return s;
}
inline std::string U8(const std::string& strGbk) {
  std::string s;
  AnsiToUtf8(strGbk.c_str(), s);
  return s;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Pinyin files (character -> one syllable, GBK) in the folder.
inline bool WritePinyin(const std::string& strFolder, const Pairs& vUtf8) {
  CPDAT syl(PDAT_MODE_GBK), chars(PDAT_MODE_GBK);
  syl.Reset();
  chars.Reset();
  Pairs v;
  for (const auto& p : vUtf8) v.emplace_back(G(p.first.c_str()), p.second);
  for (const auto& p : v) {
    chars.AddWord(p.first.c_str());
    syl.AddWord(p.second.c_str());
  }
  syl.Build();
  chars.Build();
  CWordList sw(true, &syl), cw(true, &chars);
  CIDMaps map;
  sw.Reset();
  cw.Reset();
  map.Reset();
  for (const auto& p : v) {
    cw.AddWord(p.first.c_str());
    sw.AddWord(p.second.c_str());
    map.AddPair(chars.Search(p.first.c_str()), syl.Search(p.second.c_str()));
  }
  sw.Build();
  cw.Build();
  map.Build();
  const std::vector<std::string> n = CPinyinConv::FileNames();
  return syl.Save((strFolder + "/" + n[0]).c_str()) && sw.Save((strFolder + "/" + n[1]).c_str()) &&
         chars.Save((strFolder + "/" + n[2]).c_str()) && cw.Save((strFolder + "/" + n[3]).c_str()) &&
         map.Save((strFolder + "/" + n[4]).c_str());
}

inline bool WriteShapes(const std::string& strFolder, const Pairs& vUtf8) {
  Pairs v;
  for (const auto& p : vUtf8) v.emplace_back(G(p.first.c_str()), G(p.second.c_str()));
  CStrTran t(strFolder + "/", "Xing", "Zi");
  t.Build(v, false);
  return t.Save();
}

// The readings and shapes the scan tests use.
inline Pairs TestReadings() {
  return {{"人", "ren"}, {"工", "gong"}, {"智", "zhi"}, {"只", "zhi"}, {"能", "neng"}, {"中", "zhong"},
          {"国", "guo"}, {"忠", "zhong"}, {"果", "guo"}, {"苹", "ping"}, {"平", "ping"}, {"是", "shi"},
          {"的", "de"}, {"我", "wo"}, {"们", "men"}, {"手", "shou"}, {"机", "ji"}, {"数", "shu"},
          {"据", "ju"}, {"处", "chu"}, {"理", "li"}, {"合", "he"}, {"同", "tong"}, {"违", "wei"},
          {"约", "yue"}, {"赔", "pei"}, {"偿", "chang"}, {"行", "xing"}};
}
inline Pairs TestShapes() { return {{"國", "国"}, {"機", "机"}, {"據", "据"}, {"處", "处"}, {"約", "约"}}; }

inline void MakeDir(const std::string& s) { mkdir(s.c_str(), 0777); }

}  // namespace vxfix
