#include "foundation/StrTran.h"

#include <cctype>
#include <cstring>

#include "foundation/IDMaps.h"
#include "foundation/LastError.h"
#include "foundation/TextUtil.h"
#include "foundation/WordList.h"

namespace {

int CharLen(const char* p) {
  if (*p == '\0') return 0;
  return (static_cast<unsigned char>(p[0]) >= 0x80 && p[1] != '\0') ? 2 : 1;
}

}  // namespace

void AddSpan(std::vector<SpanPair>& vSpans, int nTargetOffset, int nTargetLength, int nSourceOffset,
             int nSourceLength) {
  SpanPair s;
  s.target.nHandle = -1;
  s.target.nStart = nTargetOffset;
  s.target.nLength = nTargetLength;
  s.source.nHandle = -1;
  s.source.nStart = nSourceOffset;
  s.source.nLength = nSourceLength;
  vSpans.push_back(s);
}

CStrTran::CStrTran(const std::string& strFolder, const std::string& strSide1, const std::string& strSide2,
                   const std::string& strExtra)
    : m_strFolder(strFolder), m_strSide1(strSide1), m_strSide2(strSide2), m_strExtra(strExtra) {}

CStrTran::~CStrTran() { Free(); }

void CStrTran::Free() {
  delete m_pSide1;
  delete m_pSide2;
  delete m_pSide1Words;
  delete m_pSide2Words;
  delete m_pMap;
  m_pSide1 = m_pSide2 = nullptr;
  m_pSide1Words = m_pSide2Words = nullptr;
  m_pMap = nullptr;
}

std::vector<std::string> CStrTran::FilePaths(const std::string& strFolder) const {
  return {strFolder + m_strSide1 + ".pdat", strFolder + m_strSide1 + ".wordlist",
          strFolder + m_strSide2 + ".pdat", strFolder + m_strSide2 + ".wordlist",
          strFolder + m_strSide1 + "2" + m_strSide2 + ".map"};
}

bool CStrTran::Load() {
  Free();
  const std::vector<std::string> vPaths = FilePaths(m_strFolder);
  m_pSide1 = new CPDAT(PDAT_MODE_GBK);
  m_pSide1Words = new CWordList(true, m_pSide1);
  m_pSide2 = new CPDAT(PDAT_MODE_GBK);
  m_pSide2Words = new CWordList(true, m_pSide2);
  m_pMap = new CIDMaps();
  bool bAll = true;
  size_t nFailed = 0;
  auto Step = [&](bool bLoaded, size_t i) {
    if (bAll && !bLoaded) bAll = false, nFailed = i;
  };
  Step(m_pSide1->Load(vPaths[0].c_str()), 0);
  if (bAll) Step(m_pSide1Words->Load(vPaths[1].c_str()), 1);
  if (bAll) Step(m_pSide2->Load(vPaths[2].c_str()), 2);
  if (bAll) Step(m_pSide2Words->Load(vPaths[3].c_str()), 3);
  if (bAll) Step(m_pMap->Load(vPaths[4].c_str()), 4);
  if (!bAll) {
    LogError(vPaths[nFailed] + " cannot load!\n");
    Free();
    return false;
  }
  return true;
}

bool CStrTran::Save() const { return SaveTo(m_strFolder); }

bool CStrTran::SaveTo(const std::string& strFolder) const {
  if (!m_pSide1 || !m_pSide2 || !m_pMap) return false;
  const std::vector<std::string> vPaths = FilePaths(strFolder);
  auto Fail = [&](size_t i, const char* pszWhat) {
    LogError(vPaths[i] + pszWhat);
    return false;
  };
  if (!m_pSide1->Save(vPaths[0].c_str())) return Fail(0, " cannot Save!\n");
  if (m_pSide1Words && !m_pSide1Words->Save(vPaths[1].c_str())) return Fail(1, " cannot save!\n");
  if (!m_pSide2->Save(vPaths[2].c_str())) return Fail(2, " cannot save!\n");
  if (m_pSide2Words && !m_pSide2Words->Save(vPaths[3].c_str())) return Fail(3, " cannot Save!\n");
  if (!m_pMap->Save(vPaths[4].c_str())) return Fail(4, " cannot Save!\n");
  return true;
}

int CStrTran::Build(const std::vector<std::pair<std::string, std::string>>& vPairs, bool bSave) {
  Free();
  m_pSide1 = new CPDAT(PDAT_MODE_GBK);
  m_pSide2 = new CPDAT(PDAT_MODE_GBK);
  m_pSide1->Reset();
  m_pSide2->Reset();
  for (const auto& pr : vPairs) {
    m_pSide1->AddWord(pr.first.c_str());
    m_pSide2->AddWord(pr.second.c_str());
  }
  m_pSide1->Build();
  m_pSide2->Build();
  m_pSide1Words = new CWordList(true, m_pSide1);
  m_pSide2Words = new CWordList(true, m_pSide2);
  m_pMap = new CIDMaps();
  m_pSide1Words->Reset();
  m_pSide2Words->Reset();
  m_pMap->Reset();
  for (const auto& pr : vPairs) {
    m_pSide1Words->AddWord(pr.first.c_str());
    m_pSide2Words->AddWord(pr.second.c_str());
    m_pMap->AddPair(m_pSide1->Search(pr.first.c_str()), m_pSide2->Search(pr.second.c_str()));
  }
  m_pSide1Words->Build();
  m_pSide2Words->Build();
  m_pMap->Build();
  if (bSave) Save();
  return static_cast<int>(vPairs.size());
}

const char* CStrTran::TranslateText(const char* pszText, std::string& strOut, std::vector<SpanPair>& vSpans) const {
  strOut.clear();
  if (pszText == nullptr || *pszText == '\0' || !IsLoaded()) return nullptr;
  return Translate(pszText, strOut, vSpans) ? strOut.c_str() : nullptr;
}

std::string CStrTran::TranslateWord(int nSide1Handle) const {
  if (!IsLoaded() || !m_pSide2Words) return std::string();
  const int nTarget = m_pMap->GetMinID(nSide1Handle);
  return nTarget < 0 ? std::string() : std::string(m_pSide2Words->GetWord(nTarget));
}

int CStrTran::ExportPairs(std::vector<std::pair<std::string, std::string>>& vPairs) const {
  if (!IsLoaded()) return static_cast<int>(vPairs.size());
  return m_pMap->ExportPairs(vPairs, m_pSide1Words, m_pSide2Words);
}

bool CStrTran::Translate(const char* pszText, std::string& strOut, std::vector<SpanPair>& vSpans) const {
  strOut.clear();
  vSpans.clear();
  // A private copy; tabs become blanks so that no piece boundary moves.
  std::string strCopy(pszText);
  for (char& c : strCopy)
    if (c == '\t') c = ' ';
  char* pBase = &strCopy[0];
  char* p = pBase;
  bool bDone = false;
  while (p != nullptr && *p != '\0') {
    char* pCut = nullptr;
    char cSaved = 0;
    bool bMarked = false;
    char* pPiece = StrLine(p, pCut, cSaved, bMarked, true);
    if (pPiece == nullptr) break;
    const int nPieceOffset = static_cast<int>(pPiece - pBase);
    if (bMarked) {
      const int nLen = static_cast<int>(strlen(pPiece));
      AddSpan(vSpans, static_cast<int>(strOut.size()), nLen, nPieceOffset, nLen);
      strOut.append(pPiece, nLen);
    } else {
      int nIn = nPieceOffset;
      for (const char* q = pPiece; *q != '\0';) {
        int nHandle = -1;
        int nLen = m_pSide1->MatchPrefix(q, &nHandle);
        const int nTarget = (nLen > 0 && nHandle >= 0) ? m_pMap->GetMinID(nHandle) : -1;
        if (nTarget >= 0) {
          const char* pszWord = m_pSide2Words->GetWord(nTarget);
          const int nWordLen = static_cast<int>(strlen(pszWord));
          AddSpan(vSpans, static_cast<int>(strOut.size()), nWordLen, nIn, nLen);
          strOut.append(pszWord, nWordLen);
          strOut += m_strExtra;
          bDone = true;
        } else {
          nLen = CharLen(q);
          AddSpan(vSpans, static_cast<int>(strOut.size()), nLen, nIn, nLen);
          strOut.append(q, nLen);
        }
        q += nLen;
        nIn += nLen;
      }
    }
    if (pCut == nullptr) break;
    *pCut = cSaved;
    if (!bMarked && cSaved != '\0' && cSaved != '^') strOut += cSaved;
    p = (!bMarked && cSaved != '^') ? pCut + 1 : pCut;
  }
  if (!bDone) {
    strOut.clear();
    vSpans.clear();
  }
  return bDone;
}

bool ContainsWholeWord(const char* pszText, const char* pszWord) {
  if (pszText == nullptr || pszWord == nullptr || *pszWord == '\0') return false;
  std::string strLower(pszText);
  for (char& c : strLower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  const size_t nPos = strLower.find(pszWord);
  if (nPos == std::string::npos) return false;
  auto IsEdge = [](unsigned char c) { return c >= 0x80 || c == '\t' || c == '\r' || c == '\n' || c == ' '; };
  const size_t nEnd = nPos + strlen(pszWord);
  const bool bBefore = nPos == 0 || IsEdge(static_cast<unsigned char>(strLower[nPos - 1]));
  const bool bAfter = nEnd >= strLower.size() || IsEdge(static_cast<unsigned char>(strLower[nEnd]));
  return bBefore && bAfter;
}
