// The keyword scanner's character tables: the pinyin converter's files and the variant-shape
// table Xing -> Zi, from the derived texts of data/vexkel (see data/vexkel/NOTICE).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Builder.h"
#include "CodeTrans/STLCodeTrans.h"
#include "foundation/IDMaps.h"
#include "foundation/LastError.h"
#include "foundation/PDAT.h"
#include "foundation/PinyinConv.h"
#include "foundation/StrTran.h"
#include "foundation/WordList.h"

namespace fs = std::filesystem;

namespace {

// Lines "a TAB b" in UTF-8, as GBK pairs; false when the file cannot be read.
bool ReadPairs(const fs::path& path, std::vector<std::pair<std::string, std::string>>& vPairs) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    fprintf(stderr, "mkdata: cannot read %s\n", path.c_str());
    return false;
  }
  std::string strLine;
  while (std::getline(in, strLine)) {
    const size_t nTab = strLine.find('\t');
    if (nTab == std::string::npos) continue;
    std::string a, b;
    Utf8ToAnsi(strLine.substr(0, nTab).c_str(), a);
    Utf8ToAnsi(strLine.substr(nTab + 1).c_str(), b);
    if (a.size() != 2 || b.empty() || b.find('?') != std::string::npos) continue;
    vPairs.emplace_back(a, b);
  }
  return true;
}

bool BuildPinyin(const fs::path& src, const fs::path& out) {
  std::vector<std::pair<std::string, std::string>> vPairs;
  if (!ReadPairs(src / "pinyin.txt", vPairs)) return false;
  CPDAT syllables(PDAT_MODE_GBK), chars(PDAT_MODE_GBK);
  syllables.Reset();
  chars.Reset();
  for (const auto& p : vPairs) {
    chars.AddWord(p.first.c_str());
    syllables.AddWord(p.second.c_str());
  }
  syllables.Build();
  chars.Build();
  CWordList syllableWords(true, &syllables), charWords(true, &chars);
  CIDMaps map;
  syllableWords.Reset();
  charWords.Reset();
  map.Reset();
  for (const auto& p : vPairs) {
    charWords.AddWord(p.first.c_str());
    syllableWords.AddWord(p.second.c_str());
    map.AddPair(chars.Search(p.first.c_str()), syllables.Search(p.second.c_str()));
  }
  syllableWords.Build();
  charWords.Build();
  map.Build();
  const std::vector<std::string> vNames = CPinyinConv::FileNames();
  const bool bOk = syllables.Save((out / vNames[0]).c_str()) && syllableWords.Save((out / vNames[1]).c_str()) &&
                   chars.Save((out / vNames[2]).c_str()) && charWords.Save((out / vNames[3]).c_str()) &&
                   map.Save((out / vNames[4]).c_str());
  if (!bOk) {
    fprintf(stderr, "mkdata: cannot write the pinyin files in %s\n", out.c_str());
    return false;
  }
  // Read back: 中国 must give zhongguo.
  CPinyinConv conv(out.string());
  std::string strPinyin, strInitials;
  if (conv.Load() != 1 || std::string(conv.ToPinyinText("\xD6\xD0\xB9\xFA", strPinyin, strInitials)) != "zhongguo") {
    fprintf(stderr, "mkdata: the pinyin files in %s do not read back\n", out.c_str());
    return false;
  }
  return true;
}

bool BuildShapes(const fs::path& src, const fs::path& out) {
  std::vector<std::pair<std::string, std::string>> vPairs;
  if (!ReadPairs(src / "xing2zi.txt", vPairs)) return false;
  CStrTran table(out.string() + "/", "Xing", "Zi");
  table.Build(vPairs, false);
  if (!table.Save()) {
    fprintf(stderr, "mkdata: cannot write the Xing2Zi table in %s\n", out.c_str());
    return false;
  }
  CStrTran check(out.string() + "/", "Xing", "Zi");
  if (!check.Load()) {
    fprintf(stderr, "mkdata: the Xing2Zi table in %s does not read back\n", out.c_str());
    return false;
  }
  return true;
}

bool BuildVexkel(const BuildContext& ctx) {
  const fs::path src = fs::path(ctx.strSrc) / "vexkel";
  const fs::path out = fs::path(ctx.strOut);
  std::error_code ec;
  fs::create_directories(out, ec);
  return BuildPinyin(src, out) && BuildShapes(src, out);
}

}  // namespace

MKDATA_STEP(60, "vexkel", BuildVexkel);
