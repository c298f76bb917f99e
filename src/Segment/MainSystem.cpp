// Until the segmentation pipeline lands, an instance returns the whole text as one token.
#include "MainSystem.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "LastError.h"

CMainSystem::CMainSystem(int nPOSMapSlot) : m_nPOSMapSlot(nPOSMapSlot >= 0 && nPOSMapSlot <= 3 ? nPOSMapSlot : 0) {
  m_vResult.reserve(2048);
  m_strResult.reserve(10240);
}

CMainSystem::~CMainSystem() = default;

bool CMainSystem::SetPOSMap(int nSlot) {
  if (nSlot < 0 || nSlot > 3) return false;
  m_nPOSMapSlot = nSlot;
  return true;
}

const char* CMainSystem::ParagraphProcess(const char* pszText, int nPOSTagged, bool bUserDict) {
  m_strResult.assign(pszText ? pszText : "");
  return m_strResult.c_str();
}

int CMainSystem::ParagraphProcessA(const char* pszText, std::string& strScratch, int nPOSTagged, bool bUserDict,
                                   bool bKeepInternalOffsets) {
  m_vResult.clear();
  if (!pszText || !*pszText) return 0;
  result_t rec;
  std::memset(&rec, 0, sizeof(rec));
  rec.offset = 0;
  rec.byteLength = (int32_t)std::strlen(pszText);
  rec.posIndex = 255;
  rec.wordId = -1;
  m_vResult.push_back(rec);
  return (int)m_vResult.size();
}

const result_t* CMainSystem::GetResults(int* pnCount) const {
  if (pnCount) *pnCount = (int)m_vResult.size();
  return m_vResult.data();
}

double CMainSystem::FileProcess(const char* pszSource, const char* pszDestination, int nPOSTagged) {
  FILE* fpIn = pszSource ? std::fopen(pszSource, "rb") : nullptr;
  if (!fpIn) {
    ReportError(std::string("Error read file ") + (pszSource ? pszSource : ""));
    return 0;
  }
  FILE* fpOut = pszDestination ? std::fopen(pszDestination, "wb") : nullptr;
  if (!fpOut) {
    std::fclose(fpIn);
    ReportError(std::string("Error Write file ") + (pszDestination ? pszDestination : ""));
    return 0;
  }
  auto tStart = std::chrono::steady_clock::now();
  long nSize = 0;
  char aLine[4096];
  while (std::fgets(aLine, sizeof(aLine), fpIn)) {
    nSize += (long)std::strlen(aLine);
    const char* pszOut = ParagraphProcess(aLine, nPOSTagged, true);
    if (pszOut) std::fputs(pszOut, fpOut);
  }
  std::fclose(fpIn);
  std::fclose(fpOut);
  double dSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
  if (dSeconds <= 0) dSeconds = 1e-6;
  return nSize / dSeconds / 1000.0;
}

int CMainSystem::GetWordList(const char* pszText, std::vector<std::string>& vWords, bool bContentWordsOnly) {
  return (int)vWords.size();
}

const char* CMainSystem::WordFreqStat(const char* pszText, bool bContentWordsOnly) {
  m_strLongResult.clear();
  return m_strLongResult.c_str();
}
