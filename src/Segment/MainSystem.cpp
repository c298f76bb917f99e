// One pipeline instance: conversions, line cuts, the stages per piece, records and output text.
#include "Segment/MainSystem.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <strings.h>
#include <unordered_map>

#include "CodeTrans/CodeTran.h"
#include "Segment/CallerText.h"
#include "Segment/Engine.h"
#include "Segment/English.h"
#include "foundation/LastError.h"
#include "Segment/ModelFiles.h"
#include "foundation/NumUtility.h"
#include "foundation/PDAT.h"
#include "CodeTrans/STLCodeTrans.h"
#include "Segment/SegEngine.h"
#include "foundation/TextUtil.h"
#include "Segment/TagIds.h"
#include "Segment/Trie.h"

namespace {

inline unsigned char U(char c) { return (unsigned char)c; }
inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Whether the GBK character that ends at nEnd is one of the characters of pszSet (GBK pairs).
bool LastCharIn(const char* pPiece, int nStart, int nEnd, const char* pszSet) {
  if (nEnd - nStart < 2) return false;
  const char* p = pPiece + nEnd - 2;
  for (const char* q = pszSet; q[0] && q[1]; q += 2)
    if (p[0] == q[0] && p[1] == q[1]) return true;
  return false;
}

const char* const kPlaceEnds = "\xCF\xE7\xD5\xF2\xB4\xE5\xD7\xAF\xC3\xED";                  // 乡镇村庄庙
const char* const kPlaceEndsRoad = "\xB4\xE5\xCF\xE7\xD5\xF2\xD7\xAF\xC3\xED\xC2\xB7";      // 村乡镇庄庙路

// Whether the bytes [nOffset, nOffset + nLength) touch one of the sorted runs.
bool InMarkedRun(const std::vector<std::pair<int, int>>& vRuns, int nOffset, int nLength) {
  auto it = std::upper_bound(vRuns.begin(), vRuns.end(), std::make_pair(nOffset, INT32_MAX));
  if (it != vRuns.begin() && std::prev(it)->second > nOffset) return true;
  return it != vRuns.end() && it->first < nOffset + std::max(nLength, 1);
}

}  // namespace

CMainSystem::CMainSystem(int nPOSMapSlot) : m_nPOSMapSlot(nPOSMapSlot >= 0 && nPOSMapSlot <= 3 ? nPOSMapSlot : 0) {
  m_vResult.reserve(2048);
  m_vLongResult.reserve(2048);
  m_vTokens.reserve(2048);
  m_strResult.reserve(10240);
  const SegModels* m = g_seg.pModels.get();
  if (!m || !m->pCharset || !m->pCoreDict || !m->pCoreUnigram || !m->pBigram) {
    m_bBuilt = false;
    std::lock_guard<std::mutex> lock(EngineMutex());
    LogError("Cannot build object CPreProcess.\n");
    return;
  }
  const SegSettings& s = g_seg.settings;
  const double dN = m->pCoreUnigram->GetWordCount();
  m_pContext.reset(new CSegContext(m->pCoreUnigram.get(), m->pEnglishUnigram.get()));
  // The user dictionary changes while instances run: every stage reads it through the engine's
  // guarded look-ups, never through a pointer of its own.
  m_pPreProcess.reset(new CPreProcess(m->pCharset.get(), m->pCoreDict.get(), nullptr));
  m_pSegment.reset(new CSegment(m->pCoreDict.get(), m->pCoreUnigram.get(), m->pBigram.get()));
  if (s.bTagger && m->pCorePOS && m->pPOSContext)
    m_pPOSTagger.reset(new CHMMTagger(m->pCorePOS.get(), m->pPOSContext.get(), dN, segtag::kNoun, m->markers.nDashes,
                                      m->markers.nPerson));
  if (s.bPerson && m->pRolePOS && m->pRoleContext)
    m_pRoleTagger.reset(
        new CHMMTagger(m->pRolePOS.get(), m->pRoleContext.get(), dN, segtag::kRoleDefault, m->markers.nDashes, -1));
  m_pEnglish.reset(new CEnglish());
  // The weights of the small frequencies most words have, one logarithm each once.
  const double dT = m->pCoreUnigram->GetTotal();
  m_vWeights.resize(4096);
  for (int f = 0; f < (int)m_vWeights.size(); ++f) m_vWeights[f] = Weight(f, dT, dN);
}

int CMainSystem::Weight(int f, double dT, double dN) { return (int)(-1000.0 * std::log((f + 0.05) / (dT + 0.05 * dN))); }

CMainSystem::~CMainSystem() = default;

bool CMainSystem::SetPOSMap(int nSlot) {
  if (nSlot < 0 || nSlot > 3) return false;
  m_nPOSMapSlot = nSlot;
  return true;
}

const CPOSmap* CMainSystem::Map() const {
  const SegModels* m = g_seg.pModels.get();
  if (!m) return nullptr;
  if (m->apPOSMap[m_nPOSMapSlot]) return m->apPOSMap[m_nPOSMapSlot].get();
  return m->apPOSMap[0].get();
}

// ---------------------------------------------------------------- conversions

std::string CMainSystem::ToInternal(const char* pszText) const {
  if (g_seg.nEncodingCode == -1) {
    const int nLen = (int)std::strlen(pszText);
    std::string strOut((size_t)nLen + 1, '\0');
    int nOut = 0;
    CodeTrans_ToAnsi(0, pszText, nLen, &strOut[0], &nOut);
    strOut.resize(nOut > 0 ? (size_t)nOut : 0);
    if (nOut <= 0) strOut = pszText;
    return strOut;
  }
  if (g_seg.pCodeTran) {
    std::string strOut;
    g_seg.pCodeTran->ToInternal(pszText, strOut);
    return strOut;
  }
  return pszText;
}

std::string CMainSystem::ToCaller(const std::string& strGbk) const {
  if (g_seg.nEncodingCode == -1) return NumGbkToUtf8(strGbk);
  if (g_seg.pCodeTran) {
    std::string strOut;
    g_seg.pCodeTran->ToExternal(strGbk.c_str(), strOut);
    return strOut;
  }
  return strGbk;
}

const char* CMainSystem::ParagraphProcess(const char* pszText, int nPOSTagged, bool bUserDict) {
  m_strOut.clear();
  if (!m_bBuilt || !pszText || !*pszText) return m_strOut.c_str();
  const size_t nLen = std::strlen(pszText);
  if (nLen <= 2 && (pszText[0] == '\t' || pszText[0] == '\n' || pszText[0] == '\r' || pszText[0] == ' ')) {
    m_strOut = pszText;
    return m_strOut.c_str();
  }
  if (const CCallerText* pCaller = g_seg.pCallerText.get()) {
    const std::string strCaller(pszText, nLen);
    const bool bInvalid = CallerToInternal(*pCaller, strCaller);
    ProcessText(m_strInternal, nPOSTagged != 0, bUserDict, true);
    // The output text from the caller's own bytes: what the pipeline copied from the text comes
    // from the same place of the caller's text, the rest (tags, blanks, brackets) as written.
    const std::string& strOut = m_bLong ? m_strLongResult : m_strResult;
    const std::vector<OutSpan>& vSpans = m_bLong ? m_vLongSpans : m_vSpans;
    const int nMax = (int)m_vMap.size() - 1;
    size_t nAt = 0;
    m_strOut.reserve(strOut.size() + strOut.size() / 2);
    for (const OutSpan& sp : vSpans) {
      if ((size_t)sp.nOut < nAt || sp.nSrc < 0 || sp.nLen < 0 || sp.nSrc + sp.nLen > nMax) continue;
      m_strOut.append(strOut, nAt, (size_t)sp.nOut - nAt);
      CCallerText::AppendCallerBytes(strCaller, m_vMap[sp.nSrc], m_vMap[sp.nSrc + sp.nLen], bInvalid, m_strOut);
      nAt = (size_t)(sp.nOut + sp.nLen);
    }
    if (nAt < strOut.size()) m_strOut.append(strOut, nAt, std::string::npos);
    DropBlanksAtLineStarts(m_strOut);
    return m_strOut.c_str();
  }
  std::string strGbk = ToInternal(pszText);
  ProcessText(strGbk, nPOSTagged != 0, bUserDict, true);
  const std::string& strOut = m_bLong ? m_strLongResult : m_strResult;
  if (g_seg.nEncodingCode == -1 || g_seg.pCodeTran)
    m_strOut = ToCaller(strOut);
  else
    m_strOut = strOut;
  return m_strOut.c_str();
}

// Lines of the output text begin with their first word, as the translator has always written them:
// blanks and tabs after a line end (and at the start) go; the line ends themselves stay.
void CMainSystem::DropBlanksAtLineStarts(std::string& s) {
  size_t nOut = 0;
  bool bLineStart = true;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (bLineStart && (c == ' ' || c == '\t')) continue;
    bLineStart = c == '\r' || c == '\n';
    s[nOut++] = c;
  }
  s.resize(nOut);
}

bool CMainSystem::CallerToInternal(const CCallerText& caller, const std::string& strCaller) {
  int nInvalid = -1;
  caller.ToInternal(strCaller, m_strInternal, m_vMap, nInvalid);
  if (nInvalid < 0) return false;
  std::lock_guard<std::mutex> lock(EngineMutex());
  ReportError("Text is not UTF-8, bytes read as U+FFFD from offset " + std::to_string(nInvalid));
  return true;
}

int CMainSystem::ParagraphProcessA(const char* pszText, std::string& strScratch, int nPOSTagged, bool bUserDict,
                                   bool bKeepInternalOffsets) {
  m_vResult.clear();
  m_vLongResult.clear();
  m_bLong = false;
  if (!m_bBuilt || !pszText || !*pszText) return 0;
  if (const CCallerText* pCaller = g_seg.pCallerText.get()) {
    CallerToInternal(*pCaller, std::string(pszText));
    ProcessText(m_strInternal, nPOSTagged != 0, bUserDict, false);
    if (!bKeepInternalOffsets) {
      // Every record straight onto the caller's bytes through the map of the conversion.
      std::vector<result_t>& v = m_bLong ? m_vLongResult : m_vResult;
      const int nMax = (int)m_vMap.size() - 1;
      for (result_t& r : v) {
        const int nFrom = std::min(std::max(r.offset, 0), nMax);
        const int nTo = std::min(std::max(r.offset + std::max(r.byteLength, 0), nFrom), nMax);
        r.offset = m_vMap[nFrom];
        r.byteLength = m_vMap[nTo] - m_vMap[nFrom];
      }
    }
    strScratch.clear();
    int n = 0;
    GetResults(&n);
    return n;
  }
  std::string strGbk = ToInternal(pszText);
  ProcessText(strGbk, nPOSTagged != 0, bUserDict, false);
  bool bConverted = g_seg.pCodeTran != nullptr || (g_seg.nEncodingCode == -1 && strGbk != pszText);
  if (bConverted && !bKeepInternalOffsets) MapOffsets(pszText, strGbk);
  strScratch.clear();
  int n = 0;
  GetResults(&n);
  return n;
}

// Moves every record from the GBK text onto the caller's text. A word found from the cursor on
// takes the found place; a word that cannot be found (a character GBK cannot hold) takes the gap
// up to the next word found, so every record stays inside the caller's text.
void CMainSystem::MapOffsets(const std::string& strCaller, const std::string& strGbk) {
  std::vector<result_t>& v = m_bLong ? m_vLongResult : m_vResult;
  size_t nCursor = strCaller.size() >= 3 && strCaller.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  std::vector<size_t> vPending;
  // The runs the translator wrote for characters without an equivalent: "^^", blanks, "^^" (a "^^"
  // of the caller's text never reaches the GBK text as such).
  std::vector<std::pair<int, int>> vMarked;
  for (size_t k = strGbk.find("^^"); k != std::string::npos;) {
    size_t nClose = strGbk.find("^^", k + 2);
    size_t nEnd = nClose == std::string::npos ? strGbk.size() : nClose + 2;
    vMarked.emplace_back((int)k, (int)nEnd);
    k = nEnd < strGbk.size() ? strGbk.find("^^", nEnd) : std::string::npos;
  }
  auto Settle = [&](size_t nUpTo) {
    for (size_t k = 0; k < vPending.size(); ++k) {
      result_t& r = v[vPending[k]];
      r.offset = (int32_t)(k == 0 ? nCursor : nUpTo);
      r.byteLength = k == 0 ? (int32_t)(nUpTo - nCursor) : 0;
    }
    if (!vPending.empty()) nCursor = nUpTo;
    vPending.clear();
  };
  size_t nPieceCursor = nCursor;  // finer pieces lie inside the word before them
  for (size_t i = 0; i < v.size(); ++i) {
    result_t& r = v[i];
    const bool bPiece = r.posIndex == -1 && std::strcmp(r.posName, "seg") == 0;
    if (bPiece) {
      if (r.offset >= 0 && r.byteLength > 0 && (size_t)r.offset + r.byteLength <= strGbk.size()) {
        std::string strExt = ToCaller(strGbk.substr(r.offset, r.byteLength));
        size_t nFound = strExt.empty() ? std::string::npos : strCaller.find(strExt, nPieceCursor);
        if (nFound != std::string::npos && nFound + strExt.size() <= nCursor) {
          r.offset = (int32_t)nFound;
          r.byteLength = (int32_t)strExt.size();
          nPieceCursor = nFound + strExt.size();
          continue;
        }
      }
      r.offset = (int32_t)std::min(nPieceCursor, nCursor);
      r.byteLength = 0;
      continue;
    }
    if (r.offset < 0 || r.byteLength < 0 || (size_t)r.offset + r.byteLength > strGbk.size()) {
      vPending.push_back(i);
      continue;
    }
    const std::string strWord = strGbk.substr(r.offset, r.byteLength);
    // Words in a marked run stand for characters GBK cannot hold: they take the gap before the
    // next word found.
    if (InMarkedRun(vMarked, r.offset, r.byteLength)) {
      vPending.push_back(i);
      continue;
    }
    size_t nFound = std::string::npos, nFoundLen = 0;
    if (strWord.size() == 1) {
      nFound = strCaller.find(strWord[0], nCursor);
      nFoundLen = 1;
    } else if (!strWord.empty()) {
      std::string strExt = ToCaller(strWord);
      if (!strExt.empty()) nFound = strCaller.find(strExt, nCursor);
      nFoundLen = strExt.size();
    }
    if (nFound == std::string::npos) {
      vPending.push_back(i);
      continue;
    }
    Settle(nFound);
    r.offset = (int32_t)nFound;
    r.byteLength = (int32_t)nFoundLen;
    nPieceCursor = nFound;
    nCursor = nFound + nFoundLen;
  }
  Settle(std::max(nCursor, strCaller.size()));
}

const result_t* CMainSystem::GetResults(int* pnCount) const {
  const std::vector<result_t>& v = m_bLong ? m_vLongResult : m_vResult;
  if (pnCount) *pnCount = (int)v.size();
  return v.data();
}

// ---------------------------------------------------------------- text and pieces

void CMainSystem::ProcessText(const std::string& strGbk, bool bPOS, bool bUserDict, bool bTextMode) {
  m_strKeptPlace.clear();
  m_strLongResult.clear();
  m_vLongResult.clear();
  m_vLongSpans.clear();
  if (strGbk.size() <= 100) {
    m_bLong = false;
    ProcessPiece(strGbk.c_str(), (int)strGbk.size(), bPOS, bUserDict);
    return;
  }
  m_bLong = true;
  if (!bTextMode && m_vLongResult.capacity() < strGbk.size() + 1024) m_vLongResult.reserve(strGbk.size() + 1024);
  std::vector<char> vBuf(strGbk.begin(), strGbk.end());
  vBuf.push_back('\0');
  char* pText = vBuf.data();
  char* pNext = pText;
  const std::string& strBoundary = g_seg.settings.strWordBoundary;
  while (pNext && *pNext) {
    char* pCut = nullptr;
    char cSaved = 0;
    bool bMarked = false;
    char* pLine = StrLine(pNext, pCut, cSaved, bMarked, false);
    if (!pLine) break;
    const int nLineOffset = (int)(pLine - pText);
    const int nLineLen = (int)std::strlen(pLine);
    if (nLineLen > 0) {
      ProcessPiece(pLine, nLineLen, bPOS, bUserDict);
      if (bTextMode) {
        for (OutSpan sp : m_vSpans) {
          sp.nOut += (int32_t)m_strLongResult.size();
          sp.nSrc += nLineOffset;
          m_vLongSpans.push_back(sp);
        }
        m_strLongResult += m_strResult;
      } else {
        for (result_t r : m_vResult) {
          r.offset += nLineOffset;
          m_vLongResult.push_back(r);
        }
      }
    }
    if (!pCut) break;
    *pCut = cSaved;
    if (bTextMode) {
      m_vLongSpans.push_back(OutSpan{(int32_t)m_strLongResult.size(), (int32_t)(pCut - pText), 1});
      m_strLongResult += cSaved;
      // The line ends after the cut come back too (the line feed of a carriage return and line feed,
      // empty lines); the blanks between them are left to the next line's cut.
      for (char* q = pCut + 1; *q == '\r' || *q == '\n' || *q == ' ' || *q == '\t'; ++q) {
        if (*q != '\r' && *q != '\n') continue;
        m_vLongSpans.push_back(OutSpan{(int32_t)m_strLongResult.size(), (int32_t)(q - pText), 1});
        m_strLongResult += *q;
        pCut = q;
      }
      m_strLongResult += strBoundary;
    } else {
      result_t r;
      std::memset(&r, 0, sizeof r);
      r.offset = (int32_t)(pCut - pText);
      r.byteLength = 1;
      r.posIndex = segtag::kNone;
      r.wordId = -1;
      m_vLongResult.push_back(r);
    }
    pNext = pCut + 1;
  }
}

void CMainSystem::ProcessPiece(const char* pPiece, int nLen, bool bPOS, bool bUserDict) {
  m_vResult.clear();
  m_strResult.clear();
  m_vSpans.clear();
  m_vTokens.clear();
  m_bEnglish = false;
  const bool bTagging = bPOS && g_seg.settings.bTagger;
  if (m_vResult.capacity() < (size_t)nLen) m_vResult.reserve(nLen + 1024);
  m_strResult.reserve((size_t)nLen * (bTagging ? 12 : 6));

  if (IsMostlyLatin(pPiece)) {
    m_bEnglish = true;
    m_pEnglish->Tokenize(pPiece, nLen, bTagging);
    m_strResult = m_pEnglish->MergeWithDictionaries(pPiece, nLen, bTagging, bUserDict);
    for (const CEnglish::Span& sp : m_pEnglish->Spans()) m_vSpans.push_back(OutSpan{sp.nOut, sp.nSrc, sp.nLen});
    for (const EnglishToken& t : m_pEnglish->Tokens())
      AddRecord(t.nStart, t.nLength, t.szPOS, t.nPOS, t.nId, t.bDictWord ? 1 : t.nShape, 0);
    return;
  }

  const SegModels* m = g_seg.pModels.get();
  int nPos = 0;
  while (nPos < nLen) {
    if (IsBlank(pPiece[nPos])) {
      SegToken b;
      b.nStart = nPos;
      while (nPos < nLen && IsBlank(pPiece[nPos])) ++nPos;
      b.nEnd = nPos;
      b.nKind = SEG_KIND_END;
      b.nTag = segtag::kBlank;
      m_vTokens.push_back(b);
      if (nPos >= nLen) break;
    }
    int nNext = m_pPreProcess->Process(pPiece, nLen, nPos);
    if (nNext <= nPos) nNext = nPos + 1;
    if (m_pPreProcess->Atoms().size() > 2) {
      int nPath = m_pSegment->BestPath(m_pPreProcess->Lattice(), m_pPreProcess->LatticeSize(), m_pPreProcess->Base());
      m_vPath.assign(m_pSegment->Result().begin(), m_pSegment->Result().end());
      if (nPath >= 2) {
        // The taggers' lexicon entries of the path's words start loading while the role tagger runs.
        for (int k = 0; k < nPath; ++k) {
          if (m_pPOSTagger && bTagging) m->pCorePOS->PrefetchIndex(m_vPath[k].nId);
          if (m_pRoleTagger) m->pRolePOS->PrefetchIndex(m_vPath[k].nId);
        }
        if (m_pRoleTagger) {
          m_pRoleTagger->Tag(m_vPath.data(), nPath);
          if (m->pRoleFSA) {
            m_vMerged.clear();
            m->pRoleFSA->MergeTokens(m_vPath.data(), nPath, m->markers.nPerson, &m_vMerged);
            m_vPath.resize(nPath);
          }
        }
        if (m_pPOSTagger && bTagging) m_pPOSTagger->Tag(m_vPath.data(), nPath);
        for (int k = 1; k + 1 < nPath; ++k) m_vTokens.push_back(m_vPath[k]);
      } else {
        // No path (a lattice without a way through): the atoms themselves.
        const std::vector<SegToken>& a = m_pPreProcess->Atoms();
        for (size_t k = 1; k + 1 < a.size(); ++k) m_vTokens.push_back(a[k]);
      }
    }
    nPos = nNext;
  }
  BuildResults(pPiece, nLen, bPOS, bUserDict);
}

void CMainSystem::AddRecord(int nOffset, int nLength, const char* pszPOS, int nPOS, int nId, int nKind, int nWeight) {
  result_t r;
  std::memset(&r, 0, sizeof r);
  r.offset = nOffset;
  r.byteLength = nLength;
  if (pszPOS) {
    std::strncpy(r.posName, pszPOS, sizeof(r.posName) - 1);
    r.posName[sizeof(r.posName) - 1] = 0;
  }
  r.posIndex = nPOS;
  r.wordId = nId;
  r.wordKind = nKind;
  r.wordWeight = nWeight;
  m_vResult.push_back(r);
}

void CMainSystem::LearnPlaces(const char* pPiece, size_t nFrom, int nRunEnd,
                              const std::function<void(const std::function<void()>&)>& fnWrite) {
  int nCut = nRunEnd;
  for (size_t k = nFrom; k < m_vTokens.size() && m_vTokens[k].nEnd < nRunEnd + 11; ++k) {
    const SegToken& t = m_vTokens[k];
    if (!LastCharIn(pPiece, t.nStart, t.nEnd, kPlaceEnds)) continue;
    const int d = t.nEnd - nCut;
    std::string strPlace;
    if (d >= 4) {
      strPlace.assign(pPiece + nCut, d);
    } else if (d == 2) {
      m_strKeptPlace.append(pPiece + t.nEnd - 2, 2);
      strPlace = m_strKeptPlace;
    } else {
      strPlace = m_strKeptPlace;
    }
    if (!strPlace.empty()) {
      const std::string strLine = strPlace + " ns";
      fnWrite([&] { UserDictAddGbkLine(strLine.c_str()); });
    }
    if (d != 1 && d != 3) nCut = t.nEnd;
  }
}

void CMainSystem::BuildResults(const char* pPiece, int nLen, bool bPOS, bool bUserDict) {
  using namespace segtag;
  const SegModels* m = g_seg.pModels.get();
  const SegMarkers& mk = m->markers;
  const SegSettings& s = g_seg.settings;
  const bool bTagging = bPOS && s.bTagger;
  const CPOSmap* pMap = Map();
  const double dT = m->pCoreUnigram->GetTotal(), dN = m->pCoreUnigram->GetWordCount();
  const char cDelim = s.strPOSDelimiter.empty() ? '/' : s.strPOSDelimiter[0];
  const char cBoundary = s.strWordBoundary.empty() ? ' ' : s.strWordBoundary[0];
  const bool bDicts = bUserDict && HasUserOrFieldDict();
  std::vector<SegToken>& tok = m_vTokens;
  const size_t nT = tok.size();
  int nLastPlaceEnd = -1;
  // One shared hold of the dictionaries for the whole piece; the rules that teach the user dictionary
  // let the writer in and take it again.
  std::unique_ptr<DictReadHold> pHold(bDicts ? new DictReadHold() : nullptr);
  auto Write = [&](const std::function<void()>& fnWrite) {
    if (pHold) pHold->Pause();
    fnWrite();
    if (pHold) pHold->Resume();
  };

  auto Len = [&](size_t k) { return tok[k].nEnd - tok[k].nStart; };
  auto First = [&](size_t k) { return pPiece[tok[k].nStart]; };
  auto Kind = [&](size_t k) { return (int)tok[k].nKind; };
  auto IsMarker = [&](int nId) {
    return nId >= 0 && (nId == mk.nNumber || nId == mk.nString || nId == mk.nPerson || nId == mk.nPlace ||
                        nId == mk.nOrganisation || nId == mk.nTime || nId == mk.nProper);
  };
  std::string strFieldPOS, strDictPOS, strPOS;

  for (size_t i = 0; i < nT;) {
    SegToken& t = tok[i];
    size_t n = 1;
    int nTag = t.nTag;
    int nId = t.nId;
    const int f = nId >= 0 ? m->pCoreUnigram->GetFreq(nId) : 0;
    const int nWeight = f >= 0 && f < (int)m_vWeights.size() ? m_vWeights[f] : Weight(f, dT, dN);
    int nKind = t.nKind == SEG_KIND_PERSON ? 2 : 0;
    bool bDict = false, bBracket = false;
    strDictPOS.clear();
    int nDictPOS = kNone;

    // User and field dictionary words.
    if (bDicts) {
      const int nTokLen = Len(i);
      const bool bPunct = IsPunct(t.nTag);
      strFieldPOS.clear();
      bool bCrossed = false;
      char aTag[CTrie::kTagSize] = {0};
      int nField = 0, nUser = 0;
      DictLongestMatchesHeld(pPiece + t.nStart, nField, &strFieldPOS, &bCrossed, nUser, aTag);
      if (nField < nTokLen || (nField == nTokLen && bPunct)) nField = 0;
      if (nUser == nTokLen && bPunct) nUser = 0;
      const bool bUser = nUser >= nField;
      const int nWord = bUser ? nUser : nField;
      if (nWord >= 2) {
        size_t k = i;
        while (k < nT && tok[k].nEnd < t.nStart + nWord) ++k;
        if (k < nT && tok[k].nEnd == t.nStart + nWord) {
          n = k - i + 1;
          bDict = true;
          if (bTagging) {
            strDictPOS = bUser ? std::string(aTag) : strFieldPOS.substr(0, 39);
            nDictPOS = pMap ? pMap->GetIndex(strDictPOS.c_str()) : kNone;
            if (nDictPOS == kNone) nTag = kNoun;
          }
          nId = -1;
          nKind = 1;
          bBracket = !bUser && bCrossed;
        }
      }
    }

    // Merge rules.
    if (nId == mk.nOne && mk.nOne >= 0 && i + 2 < nT && Len(i + 1) == 2 && Len(i + 2) == 2 &&
        std::memcmp(pPiece + tok[i + 1].nStart, pPiece + tok[i + 2].nStart, 2) == 0) {
      n = 3;
      nId = mk.nNumber;
      if (bTagging) nTag = kNumeral;
    } else if (IsTimeTag(nTag)) {
      size_t k = i + 1;
      while (k < nT && IsTimeTag(tok[k].nTag)) ++k;
      if (k - i >= 2) {
        n = std::max(n, k - i);
        nTag = kTime;
      }
    } else if (!bDict && IsPlace(nTag)) {
      size_t k = i + 1;
      while (k + 1 < nT && IsPlace(tok[k].nTag)) ++k;
      if (nTag == kOrganisation && k - i >= 2 && tok[k - 1].nTag == kPlace) --k;
      n = k - i;
      nTag = tok[k - 1].nTag;
      const int nRunEnd = tok[k - 1].nEnd;
      LearnPlaces(pPiece, k, nRunEnd, Write);
      nLastPlaceEnd = nRunEnd;
    } else if (nLastPlaceEnd < 0 || !IsPersonTag(nTag)) {
      if (IsPunct(nTag)) {
        nLastPlaceEnd = -1;
      } else if (First(i) == '@') {
        size_t k = i + 1;
        while (k + 1 < nT && k - i < 139) {
          char c = First(k);
          int K = Kind(k);
          if (c != '-' && c != '_' && (K == SEG_KIND_END || K == 1 || K == 2 || K == 4 || K == 28)) break;
          ++k;
        }
        if (k - i >= 2) {
          n = k - i;
          nTag = kPerson;
        }
      } else if (Kind(i) == 5 || Kind(i) == 7 || Kind(i) == 8 || Kind(i) == 29) {
        auto Digitish = [&](size_t k) { int K = Kind(k); return K == 5 || K == 7 || K == 8 || K == 29; };
        size_t k = i + 1;
        while (k < nT) {
          char c = First(k);
          if (Digitish(k) || c == '.' || c == '/' || c == '@' || c == '\\' || c == '_') {
            ++k;
            continue;
          }
          if (c == ':' && k + 1 < nT &&
              (First(k + 1) == '/' || First(k + 1) == '\\' || Kind(k + 1) == 7 || Kind(k + 1) == 8)) {
            ++k;
            continue;
          }
          break;
        }
        const char* pRun = pPiece + t.nStart;
        const size_t nRunLen = (size_t)(tok[k - 1].nEnd - t.nStart);
        if (k - i >= 3 && std::memchr(pRun, '.', nRunLen)) {
          bool bUrl = false;
          const size_t nUrlEnd = UrlRunEnd(pPiece, i, k, bUrl);
          nTag = !bUrl && std::memchr(pRun, '@', nRunLen) ? kEmail : kUrl;
          n = nUrlEnd - i;
        } else if (Kind(i) == 5 && (First(i) == '+' || First(i) == '-' || First(i) == '=')) {
          // a sign alone
        } else if (Kind(i) == 5 || Kind(i) == 7 || Kind(i) == 29) {
          // Brackets join only in pairs inside the run ("2(3)"): a closing mark that belongs to a bracket
          // before the number ("（见表1）") or an opening one after it ("2015《") stays a token of its own.
          k = i + 1;
          size_t nKeep = k;
          int nOpen = 0;
          while (k < nT) {
            int K = Kind(k);
            char c = First(k);
            if (tok[k].nTag == kOpenBracket || c == '(') {
              ++nOpen;
            } else if (tok[k].nTag == kCloseBracket || c == ')') {
              if (nOpen == 0) break;
              --nOpen;
            } else if (!(K == 5 || K == 7 || K == 29 || tok[k].nTag == kPercent || (c && std::strchr("+-. ", c)))) {
              break;
            }
            ++k;
            if (nOpen == 0) nKeep = k;
          }
          k = nKeep;
          while (k - 1 > i && IsBlank(First(k - 1))) --k;
          if (k - i > 1) n = std::max(n, k - i);
          for (size_t j = i + 1; j < i + n; ++j)
            if (IsBlank(First(j))) bBracket = true;
          int v = ClassifyDigitString(pPiece + t.nStart, (size_t)(tok[i + n - 1].nEnd - t.nStart));
          if (v > 0) nTag = v;
        }
      } else if (First(i) == '/' && i + 2 < nT && First(i + 1) == '/') {
        n = 2;
        nTag = kPathMark;
      } else if ((nTag == kPerson || nTag == kSurname) && Len(i) == 4 && i + 1 < nT && Len(i + 1) == 2 &&
                 IsGivenNameChar(tok[i + 1].nTag)) {
        n = std::max<size_t>(n, 2);
        nTag = kPerson;
        const std::string strLine = std::string(pPiece + t.nStart, 6) + " nr";
        Write([&] { AddUserWordIfAbsent(strLine.c_str()); });
      }
    } else {
      if (LastCharIn(pPiece, t.nStart, t.nEnd, kPlaceEndsRoad) && t.nStart < nLastPlaceEnd + 25) {
        nTag = kPlace;
        nLastPlaceEnd = t.nEnd;
        LearnPlaces(pPiece, i + 1, t.nEnd, Write);
      } else if (t.nStart < nLastPlaceEnd + 10) {
        nTag = kNoun;
      }
    }

    // The record and its output.
    if (i + n > nT) n = nT - i;
    const int nOffset = t.nStart;
    const int nEnd = i + n < nT ? tok[i + n].nStart : tok[i + n - 1].nEnd;
    const int nLength = std::max(nEnd, tok[i + n - 1].nEnd) - nOffset;
    if (IsMarker(nId)) nId = -1;
    strPOS.clear();
    int nPOSIndex = kNone;
    const int nTokKind = t.nKind;
    if (bBracket) m_strResult += '[';
    AppendSource(nOffset, nLength, pPiece);
    if (bBracket) m_strResult += ']';
    if (nTokKind == 28 || nTokKind == SEG_KIND_START || nTokKind == SEG_KIND_END) {
      nId = -1;
    } else if (bTagging) {
      if (bDict) {
        strPOS = strDictPOS;
        nPOSIndex = nDictPOS;
      } else {
        if (nTag == kLatin) {
          int nEnId = -1;
          int nEn = CEnglish::EnglishPOS(pPiece + nOffset, nLength, &nEnId);
          if (nEn != kNone) nTag = nEn;
        }
        strPOS = pMap ? pMap->GetName(nTag) : "n";
        nPOSIndex = nTag;
      }
      if (!bBracket) m_strResult += cDelim;
      m_strResult += strPOS;
    }
    // A carriage return and the line feed after it stay one line end.
    if (!(nLength == 1 && pPiece[nOffset] == '\r' && nOffset + 1 < nLen && pPiece[nOffset + 1] == '\n'))
      m_strResult += cBoundary;
    AddRecord(nOffset, nLength, strPOS.c_str(), nPOSIndex, nId, nKind, nWeight);

    // Finer pieces of a long word.
    if (s.bFinerSegCombined && nLength > 6) {
      const std::string strWord(pPiece + nOffset, nLength);
      std::vector<int> vHandles(nLength + 1, -1);
      std::string strPieces;
      int nHandles = m->pCoreDict->Segment(strWord.c_str(), vHandles.data(), (int)vHandles.size(), strPieces, true, 6);
      int nAt = 0, h = 0;
      size_t p = 0;
      while (p < strPieces.size()) {
        size_t q = strPieces.find('\t', p);
        if (q == std::string::npos) q = strPieces.size();
        const std::string strPiece = strPieces.substr(p, q - p);
        p = q + 1;
        if (strPiece.empty()) continue;
        if (nAt + (int)strPiece.size() <= nLength && std::memcmp(strPiece.data(), pPiece + nOffset + nAt, strPiece.size()) == 0)
          AppendSource(nOffset + nAt, (int)strPiece.size(), pPiece);
        else
          m_strResult += strPiece;
        if (bTagging) {
          m_strResult += cDelim;
          m_strResult += "seg";
        }
        m_strResult += cBoundary;
        int nPieceId = h < nHandles ? vHandles[h] : -1;
        ++h;
        AddRecord(nOffset + nAt, (int)strPiece.size(), "seg", -1, nPieceId, 0, 0);
        nAt += (int)strPiece.size();
      }
    }
    i += n;
  }
}

// A dotted run that is a URL with a scheme ("http://...", "www." needs none) goes on over the
// characters of its path, query and fragment; sentence marks at its end stay outside.
size_t CMainSystem::UrlRunEnd(const char* pPiece, size_t i, size_t k, bool& bUrl) const {
  const std::vector<SegToken>& tok = m_vTokens;
  bUrl = false;
  const char* pRun = pPiece + tok[i].nStart;
  const size_t nRunLen = (size_t)(tok[k - 1].nEnd - tok[i].nStart);
  const std::string strRun(pRun, nRunLen);
  if (strRun.find("://") == std::string::npos && !(nRunLen > 4 && strncasecmp(pRun, "www.", 4) == 0)) return k;
  bUrl = true;
  auto UrlToken = [&](size_t j) {
    for (int b = tok[j].nStart; b < tok[j].nEnd; ++b) {
      const unsigned char c = (unsigned char)pPiece[b];
      if (c >= 0x80 || !(std::isalnum(c) || std::strchr("-._~:/?#[]@!$&'()*+,;=%", c))) return false;
    }
    return tok[j].nEnd > tok[j].nStart;
  };
  size_t e = k;
  while (e < tok.size() && UrlToken(e)) ++e;
  while (e > k && std::strchr(".,;:!?)'", pPiece[tok[e - 1].nEnd - 1]) && tok[e - 1].nEnd - tok[e - 1].nStart == 1) --e;
  return e;
}

// ---------------------------------------------------------------- files and word lists

double CMainSystem::FileProcess(const char* pszSource, const char* pszDestination, int nPOSTagged) {
  printf("CMainSystem::FileProcess start!\n");
  FILE* fpIn = pszSource ? std::fopen(pszSource, "rb") : nullptr;
  if (!fpIn) {
    std::lock_guard<std::mutex> lock(EngineMutex());
    LogError("Error read file");
    LogError(pszSource ? pszSource : "");
    return 0;
  }
  FILE* fpOut = pszDestination ? std::fopen(pszDestination, "wb") : nullptr;
  if (!fpOut) {
    std::fclose(fpIn);
    std::lock_guard<std::mutex> lock(EngineMutex());
    LogError("Error Write file");
    LogError(pszDestination ? pszDestination : "");
    return 0;
  }
  std::fseek(fpIn, 0, SEEK_END);
  long nSize = std::ftell(fpIn);
  std::fseek(fpIn, 0, SEEK_SET);
  auto tStart = std::chrono::steady_clock::now();
  char aLine[4096];
  int nLine = 0;
  while (std::fgets(aLine, sizeof(aLine), fpIn)) {
    const char* pszOut = ParagraphProcess(aLine, nPOSTagged, true);
    if (pszOut) std::fputs(pszOut, fpOut);
    if (++nLine % 100 == 0) printf("Line %d\r", nLine);
  }
  std::fclose(fpIn);
  std::fclose(fpOut);
  double dMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - tStart).count();
  double dSeconds = dMs / 1000.0;
  if (dSeconds <= 0) dSeconds = 1e-6;
  double dSpeed = nSize / dSeconds / 1000.0;
  printf("Size=%ldBytes,Time=%6fs,Speed=%6fKB/s\n", nSize, dSeconds, dSpeed);
  return dSpeed;
}

int CMainSystem::GetWordList(const char* pszText, std::vector<std::string>& vWords, bool bContentWordsOnly) {
  std::string strScratch;
  int n = ParagraphProcessA(pszText, strScratch, 1, true, false);
  const result_t* p = GetResults(nullptr);
  const size_t nTextLen = pszText ? std::strlen(pszText) : 0;
  for (int i = 0; i < n; ++i) {
    const result_t& r = p[i];
    if (!r.posName[0]) continue;
    if (bContentWordsOnly && !std::strchr("anmv", r.posName[0]) && r.wordId > 0) continue;
    if (r.offset < 0 || r.byteLength < 0 || (size_t)r.offset + r.byteLength > nTextLen) continue;
    vWords.push_back(std::string(pszText + r.offset, r.byteLength) + "/" + r.posName);
  }
  return (int)vWords.size();
}

// Every word counted on its own (a word is never folded into a shorter one), most frequent first,
// ties in order of first appearance: "word/POS/count#" each.
const char* CMainSystem::WordFreqStat(const char* pszText, bool bContentWordsOnly) {
  m_strFreq.clear();
  std::vector<std::string> vWords;
  GetWordList(pszText, vWords, bContentWordsOnly);
  std::unordered_map<std::string, size_t> mapIndex;
  std::vector<std::pair<std::string, int>> vCounts;
  for (const std::string& w : vWords) {
    auto it = mapIndex.find(w);
    if (it == mapIndex.end()) {
      mapIndex.emplace(w, vCounts.size());
      vCounts.emplace_back(w, 1);
    } else {
      ++vCounts[it->second].second;
    }
  }
  std::stable_sort(vCounts.begin(), vCounts.end(),
                   [](const std::pair<std::string, int>& a, const std::pair<std::string, int>& b) { return a.second > b.second; });
  for (const auto& e : vCounts) m_strFreq += e.first + "/" + std::to_string(e.second) + "#";
  return m_strFreq.c_str();
}
