// The proofreading data: the similar-word dictionary "expand" and the spelling-error dictionary
// "SpellError" (imported the way PRAXEL_ImportSimDict and PRAXEL_ImportSpellErrorDict import them), and
// the place-name hierarchy "location.*" from data/places/places.txt.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Builder.h"
#include "CodeTrans/STLCodeTrans.h"
#include "Segment/Engine.h"
#include "Segment/ModelFiles.h"
#include "foundation/IDMaps.h"
#include "foundation/LastError.h"
#include "foundation/PDAT.h"
#include "foundation/QueryExpand.h"
#include "foundation/WordList.h"

namespace fs = std::filesystem;

namespace {

bool ReadText(const fs::path& path, std::string& strOut) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  strOut = ss.str();
  return true;
}

// bRelated: the groups relate their head word to the others only (misspelling -> correction);
// otherwise they are synonyms, related both ways.
bool ImportGroups(const fs::path& out, const char* pszName, const std::vector<fs::path>& vSources, bool bRelated) {
  // The dictionary imports one file of each kind: the groups of all sources are joined first.
  std::string strAll;
  for (const fs::path& p : vSources) {
    std::string s;
    if (!ReadText(p, s)) {
      fprintf(stderr, "mkdata: cannot read %s\n", p.c_str());
      return false;
    }
    if (!s.empty() && s.back() != '\n') s += '\n';
    strAll += s;
  }
  const fs::path joined = out / (std::string(".") + pszName + "_groups.txt");
  {
    std::ofstream o(joined, std::ios::binary);
    o << strAll;
    if (!o) {
      fprintf(stderr, "mkdata: cannot write %s\n", joined.c_str());
      return false;
    }
  }
  CQueryExpand dict(out.string(), pszName);
  // the import's report lines are for hosts; the build log keeps mkdata's own lines
  const bool bProgress = IsProgressOutputOn();
  SetProgressOutput(false);
  const int nPairs = bRelated ? dict.Import(nullptr, joined.c_str()) : dict.Import(joined.c_str(), nullptr);
  SetProgressOutput(bProgress);
  std::error_code ec;
  fs::remove(joined, ec);
  if (nPairs <= 0) {
    fprintf(stderr, "mkdata: import of %s failed: %s\n", pszName, GetLastErrorCopy().c_str());
    return false;
  }
  CQueryExpand check(out.string(), pszName);
  if (!check.IsLoaded()) {
    fprintf(stderr, "mkdata: %s does not load back\n", pszName);
    return false;
  }
  return true;
}

struct PlaceLine {
  std::string strName;  // GBK
  int nLevel = 0;
  std::string strParent;  // GBK, empty for none
};

bool BuildPlaces(const fs::path& src, const fs::path& out) {
  std::string strText;
  if (!ReadText(src, strText)) {
    fprintf(stderr, "mkdata: cannot read %s\n", src.c_str());
    return false;
  }
  std::vector<PlaceLine> vPlaces;
  std::istringstream in(strText);
  std::string strLine;
  int nLine = 0;
  while (std::getline(in, strLine)) {
    ++nLine;
    if (!strLine.empty() && strLine.back() == '\r') strLine.pop_back();
    if (strLine.empty() || strLine[0] == '#') continue;
    std::vector<std::string> f;
    std::istringstream ls(strLine);
    std::string s;
    while (std::getline(ls, s, '\t')) f.push_back(s);
    if (f.size() < 2 || f[0].empty() || (f[1] != "0" && f[1] != "1" && f[1] != "2")) {
      fprintf(stderr, "mkdata: %s:%d: not \"name TAB level TAB parent\"\n", src.c_str(), nLine);
      return false;
    }
    PlaceLine p;
    Utf8ToAnsi(f[0].c_str(), p.strName);
    p.nLevel = f[1][0] - '0';
    if (f.size() > 2 && !f[2].empty()) Utf8ToAnsi(f[2].c_str(), p.strParent);
    vPlaces.push_back(p);
  }
  CPDAT dict(PDAT_MODE_GBK);
  dict.Reset();
  for (const PlaceLine& p : vPlaces) dict.AddWord(p.strName.c_str());
  dict.Build();
  const int nCount = dict.GetCount();
  CWordList words(false, &dict);
  CIDMaps map;
  map.Reset();
  CUnigram levels(nCount);
  levels.SetWordCount(nCount);
  std::vector<char> vSeen(static_cast<size_t>(nCount), 0);
  for (const PlaceLine& p : vPlaces) {
    const int nId = words.AddWord(p.strName.c_str());
    if (nId < 0 || nId >= nCount || vSeen[static_cast<size_t>(nId)]) {
      fprintf(stderr, "mkdata: %s: a place is listed twice\n", src.c_str());
      return false;
    }
    vSeen[static_cast<size_t>(nId)] = 1;
    levels.Add(nId, p.nLevel);
    if (p.strParent.empty()) continue;
    const int nParent = dict.Search(p.strParent.c_str());
    if (nParent < 0 || nParent == nId) {
      std::string strUtf8;
      AnsiToUtf8(p.strParent.c_str(), strUtf8);
      fprintf(stderr, "mkdata: %s: parent %s is no other place\n", src.c_str(), strUtf8.c_str());
      return false;
    }
    map.AddPair(nId, nParent);
  }
  words.Build();
  map.Build();
  const bool bOk = dict.Save((out / "location.pdat").c_str()) && words.Save((out / "location.wordlist").c_str()) &&
                   map.Save((out / "location.map").c_str()) && levels.Save((out / "location.ung").string());
  if (!bOk) fprintf(stderr, "mkdata: cannot write the place-name files in %s\n", out.c_str());
  return bOk;
}

// The spelling list's head words enter the engine's field dictionary of the Data folder being built, as
// PRAXEL_ImportSpellErrorDict does: without them the segmenter splits a misspelling and no finding can
// name it. The engine runs on a temporary root whose "Data" links to the folder; the rules step has
// fed its words before, and the import keeps them.
bool FeedSpellingWords(const fs::path& out) {
  const fs::path list = out / "SpellError_userdict.txt";
  if (!fs::exists(list)) {
    fprintf(stderr, "mkdata: %s is missing\n", list.c_str());
    return false;
  }
  if (EngineIsRunning()) {
    fprintf(stderr, "mkdata: the segmentation engine already runs on another folder\n");
    return false;
  }
  std::string strTemplate = (fs::temp_directory_path() / "mkdata_proof.XXXXXX").string();
  std::vector<char> aName(strTemplate.begin(), strTemplate.end());
  aName.push_back('\0');
  if (!mkdtemp(aName.data())) {
    fprintf(stderr, "mkdata: cannot make a temporary folder\n");
    return false;
  }
  const fs::path root = aName.data();
  std::error_code ec;
  fs::create_directory_symlink(fs::absolute(out), root / "Data", ec);
  bool bOk = !ec && EngineInit(root.c_str(), 1) == 1;
  if (bOk) {
    const bool bProgress = IsProgressOutputOn();
    SetProgressOutput(false);
    bOk = EngineImportFieldDict(list.c_str(), 0) > 0;
    SetProgressOutput(bProgress);
    EngineExit();
  }
  if (!bOk) fprintf(stderr, "mkdata: the spelling words do not enter the field dictionary: %s\n", GetLastErrorCopy().c_str());
  fs::remove(root / "Data", ec);  // the link only
  fs::remove(root, ec);
  return bOk;
}

bool BuildProof(const BuildContext& ctx) {
  const fs::path out(ctx.strOut);
  const fs::path proof = fs::path(ctx.strSrc) / "proof";
  std::error_code ec;
  fs::create_directories(out, ec);
  return ImportGroups(out, "expand", {proof / "expand_prefix.txt", proof / "expand_friso.txt"}, false) &&
         ImportGroups(out, "SpellError", {proof / "SpellError.txt"}, true) && FeedSpellingWords(out) &&
         BuildPlaces(fs::path(ctx.strSrc) / "places" / "places.txt", out);
}

}  // namespace

MKDATA_STEP(50, "proof", BuildProof);
