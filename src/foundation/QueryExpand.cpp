#include "foundation/QueryExpand.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "foundation/FileBounds.h"
#include "foundation/IDMaps.h"
#include "foundation/LastError.h"
#include "foundation/PDAT.h"
#include "foundation/TextUtil.h"
#include "foundation/WordList.h"

namespace {

// Longer lines are no word groups; reading them in pieces would make garbage words of their halves.
const size_t kMaxGroupLine = 1024;

// The import's report goes to the standard output unless the host silenced progress output.
template <class... A>
void Report(const char* pszFormat, A... args) {
  if (IsProgressOutputOn()) printf(pszFormat, args...);
}

bool ReadWhole(const char* pszPath, std::string& strOut) {
  std::ifstream in(pszPath, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  strOut = ss.str();
  return !in.bad();
}

void SplitWords(const std::string& strLine, std::vector<std::string>& vWords) {
  vWords.clear();
  size_t i = 0;
  while (i < strLine.size()) {
    while (i < strLine.size() && (strLine[i] == ' ' || strLine[i] == '\t')) ++i;
    size_t j = i;
    while (j < strLine.size() && strLine[j] != ' ' && strLine[j] != '\t') ++j;
    if (j > i) vWords.push_back(strLine.substr(i, j - i));
    i = j;
  }
}

// Reads the groups of one word-group file; bBothWays adds the reverse relations too.
void CollectGroups(const std::string& strText, bool bBothWays, std::string& strUserDict, int& nLines,
                   std::vector<std::pair<std::string, std::string>>& vPairs) {
  size_t nPos = 0;
  if (strText.compare(0, 3, "\xEF\xBB\xBF") == 0) nPos = 3;
  std::vector<std::string> vWords;
  while (nPos < strText.size()) {
    size_t nEnd = strText.find('\n', nPos);
    if (nEnd == std::string::npos) nEnd = strText.size();
    std::string strLine = strText.substr(nPos, nEnd - nPos);
    nPos = nEnd + 1;
    while (!strLine.empty() && (strLine.back() == '\r' || strLine.back() == '\n')) strLine.pop_back();
    if (strLine.size() > kMaxGroupLine) {
      LogNote("Word group line longer than 1024 bytes skipped: " + strLine.substr(0, 40));
      continue;
    }
    SplitWords(strLine, vWords);
    if (vWords.size() < 2) continue;
    if (nLines % 100 == 0) Report("%d\r", nLines);
    ++nLines;
    strUserDict += vWords[0] + " srclist\n";
    for (size_t k = 1; k < vWords.size(); ++k) {
      vPairs.emplace_back(vWords[0], vWords[k]);
      if (bBothWays) vPairs.emplace_back(vWords[k], vWords[0]);
    }
  }
}

// Temporary name beside a file; renamed over it once every file of a rebuild is written.
std::string TempName(const std::string& strPath) {
  return strPath + ".tmp" + std::to_string(static_cast<long>(getpid()));
}

bool RenameOver(const std::string& strTemp, const std::string& strPath) {
  return std::rename(strTemp.c_str(), strPath.c_str()) == 0;
}

}  // namespace

CQueryExpand::CQueryExpand(const std::string& strFolder, const std::string& strName)
    : m_strFolder(strFolder), m_strName(strName.empty() ? "expand" : strName) {
  const std::string strStem = GetPathStem();
  m_strPdatPath = strStem + ".pdat";
  m_strWordListPath = strStem + ".wordlist";
  m_strMapPath = strStem + ".map";
  Load();
}

CQueryExpand::~CQueryExpand() {
  std::lock_guard<std::mutex> lock(m_mtx);
  m_pMap.reset();
  m_pWords.reset();
  m_pDict.reset();
}

std::string CQueryExpand::GetPathStem() const { return JoinPath(m_strFolder, m_strName); }

const std::string& CQueryExpand::GetPathStem(std::string& strOut) const {
  strOut = GetPathStem();
  return strOut;
}

bool CQueryExpand::Load() {
  std::lock_guard<std::mutex> lock(m_mtx);
  m_bLoaded = false;
  std::string strFailed;
  // Each object replaces the one held before once its own file was read; a failed step ends the load.
  std::unique_ptr<CPDAT> pDict(new CPDAT(PDAT_MODE_GBK));
  if (!pDict->Load(m_strPdatPath.c_str())) strFailed = m_strPdatPath;
  else m_pDict = std::move(pDict);
  if (strFailed.empty()) {
    std::unique_ptr<CWordList> pWords(new CWordList(false, nullptr));
    if (!pWords->Load(m_strWordListPath.c_str())) strFailed = m_strWordListPath;
    else m_pWords = std::move(pWords);
  }
  if (strFailed.empty()) {
    std::unique_ptr<CIDMaps> pMap(new CIDMaps);
    bool bRead = pMap->Load(m_strMapPath.c_str());
    // The map's handles must be words of this dictionary: a map of another build would point anywhere.
    const int nWords = m_pDict->GetCount();
    if (bRead && (pMap->GetIndexSize() > nWords || m_pWords->GetHandleCount() < nWords)) bRead = false;
    for (int h = 0; bRead && h < pMap->GetIndexSize(); ++h) {
      int nCount = 0;
      const int* pIds = pMap->GetIDs(h, &nCount);
      for (int k = 0; pIds != nullptr && k < nCount; ++k)
        if (pIds[k] < 0 || pIds[k] >= nWords) bRead = false;
    }
    if (!bRead) strFailed = m_strMapPath;
    else m_pMap = std::move(pMap);
  }
  if (!strFailed.empty()) {
    char szMsg[1200];
    snprintf(szMsg, sizeof szMsg, "Fail read file %s in QueryExpand", strFailed.c_str());
    LogError(szMsg);
    return false;
  }
  m_bLoaded = true;
  return true;
}

int CQueryExpand::Expand(const char* pszWord, std::vector<std::string>& vOut) const {
  if (!m_bLoaded || pszWord == nullptr || *pszWord == '\0') return 0;
  const int h = m_pDict->Search(pszWord);
  if (h < 0) return 0;
  vOut.clear();
  int nCount = 0;
  const int* pIds = m_pMap->GetIDs(h, &nCount);
  for (int k = 0; pIds != nullptr && k < nCount; ++k) vOut.emplace_back(m_pWords->GetWord(pIds[k]));
  return static_cast<int>(vOut.size());
}

bool CQueryExpand::IsRelated(const char* pszWord, const char* pszOther) const {
  if (!m_bLoaded || pszWord == nullptr || pszOther == nullptr) return false;
  const int h = m_pDict->Search(pszWord);
  const int g = m_pDict->Search(pszOther);
  if (h < 0 || g < 0) return false;
  int nCount = 0;
  const int* pIds = m_pMap->GetIDs(h, &nCount);
  for (int k = 0; pIds != nullptr && k < nCount; ++k)
    if (pIds[k] == g) return true;
  return false;
}

int CQueryExpand::Import(const char* pszSynonymPath, const char* pszRelatedPath) {
  const std::string strSyn = pszSynonymPath ? pszSynonymPath : "";
  const std::string strRel = pszRelatedPath ? pszRelatedPath : "";
  Report("参数如下：\n");
  Report("同义词表：%s\n", strSyn.c_str());
  Report("关联词表文件：%s\n", strRel.c_str());
  Report("词典PDAT文件名：%s\n", m_strPdatPath.c_str());
  Report("WordList文件名：%s\n", m_strWordListPath.c_str());
  Report("IDMaps文件名：%s\n", m_strMapPath.c_str());

  std::string strSynText, strRelText;
  for (const auto& [strPath, pText] : {std::make_pair(strSyn, &strSynText), std::make_pair(strRel, &strRelText)}) {
    if (strPath.empty()) continue;
    if (!ReadWhole(strPath.c_str(), *pText)) {
      Report("Error read %s\n", strPath.c_str());
      ReportError("Cannot open file " + strPath);
      return 0;
    }
  }
  if (strSyn.empty() && strRel.empty()) {
    ReportError("No word-group file given to import");
    return 0;
  }

  std::string strUserDict;
  int nLines = 0;
  std::vector<std::pair<std::string, std::string>> vPairs;
  CollectGroups(strSynText, true, strUserDict, nLines, vPairs);
  CollectGroups(strRelText, false, strUserDict, nLines, vPairs);

  const std::string strUserDictPath = GetPathStem() + "_userdict.txt";
  {
    lumarik_file::CReplaceFile file(strUserDictPath);
    const bool bWritten = file.Get() != nullptr && lumarik_file::WriteTextMode(file.Get(), strUserDict);
    if (!file.Commit(bWritten)) {
      ReportError("Failed in writing file " + strUserDictPath);
      return 0;
    }
  }
  if (Rebuild(vPairs) != 1) return 0;
  return static_cast<int>(vPairs.size());
}

int CQueryExpand::Rebuild(const std::vector<std::pair<std::string, std::string>>& vPairs) {
  CPDAT dict(PDAT_MODE_GBK);
  dict.Reset();
  for (const auto& p : vPairs) {
    if (!p.first.empty()) dict.AddWord(p.first.c_str());
    if (!p.second.empty()) dict.AddWord(p.second.c_str());
  }
  dict.Build();

  CWordList words(false, &dict);
  CIDMaps map;
  map.Reset();
  for (const auto& p : vPairs) {
    if (p.first.empty() || p.second.empty()) continue;
    words.AddWord(p.first.c_str());
    words.AddWord(p.second.c_str());
    const int a = dict.Search(p.first.c_str());
    const int b = dict.Search(p.second.c_str());
    if (a >= 0 && b >= 0 && a != b) map.AddPair(a, b);
  }
  words.Build();
  map.Build();

  // All five files go under temporary names first; only when each was written do they replace the old.
  const std::string strWordExport = m_strWordListPath + ".export";
  const std::string strMapExport = m_strMapPath + ".export";
  const std::string aPaths[5] = {m_strPdatPath, m_strWordListPath, strWordExport, m_strMapPath, strMapExport};
  std::string aTemps[5];
  for (int i = 0; i < 5; ++i) aTemps[i] = TempName(aPaths[i]);
  int nFailed = -1;
  if (!dict.Save(aTemps[0].c_str())) nFailed = 0;
  if (nFailed < 0 && !words.Save(aTemps[1].c_str())) nFailed = 1;
  if (nFailed < 0 && words.ExportExcept(aTemps[2].c_str(), &dict, nullptr) != 0) nFailed = 2;
  if (nFailed < 0 && !map.Save(aTemps[3].c_str())) nFailed = 3;
  if (nFailed < 0 && !map.Dump(aTemps[4].c_str(), &words, &words, false)) nFailed = 4;
  for (int i = 0; nFailed < 0 && i < 5; ++i)
    if (!RenameOver(aTemps[i], aPaths[i])) nFailed = i;
  if (nFailed >= 0) {
    for (const std::string& s : aTemps) std::remove(s.c_str());
    Report("Error write file %s\n", aPaths[nFailed].c_str());
    ReportError("Fail write file " + aPaths[nFailed]);
    return 0;
  }
  return 1;
}

float NgramSimilarity(const char* pszText1, const char* pszText2, bool bUtf8) {
  std::vector<std::string> v1, v2;
  SplitToChars(pszText1 ? pszText1 : "", v1, bUtf8);
  SplitToChars(pszText2 ? pszText2 : "", v2, bUtf8);
  if (v2.empty()) return 0.0f;
  auto fold = [](std::vector<std::string>& v) {
    for (std::string& s : v)
      if (s.size() == 1) s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
  };
  fold(v1);
  fold(v2);
  auto occurs = [&](size_t k, size_t n) {
    for (size_t j = 0; j + n <= v2.size(); ++j) {
      size_t m = 0;
      while (m < n && v1[k + m] == v2[j + m]) ++m;
      if (m == n) return true;
    }
    return false;
  };
  int nSum = 0;
  for (size_t n = 1; n <= 4; ++n) {
    int nCount = 0;
    for (size_t k = 0; k + n <= v1.size(); ++k)
      if (occurs(k, n)) ++nCount;
    nSum += nCount;
    if (nCount == 0) break;
  }
  return static_cast<float>(nSum) + 1.0f / static_cast<float>(v2.size());
}
