#include "ZMT/ZMTAgent.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "CVorda.h"
#include "CodeTrans/STLCodeTrans.h"
#include "Segment/Engine.h"
#include "ZMT/ProofRules.h"
#include "ZMT/ZMTRuleSet.h"
#include "foundation/BufferRegistry.h"
#include "foundation/FileBounds.h"
#include "foundation/LastError.h"
#include "foundation/TextUtil.h"
#include "foundation/WordList.h"

namespace {

bool IsBlankByte(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The segmented text of a pooled engine instance, copied before the instance goes back: nothing stays
// in the process-wide registry.
std::string Segment(const std::string& strText) {
  if (strText.empty() || !EngineIsRunning()) return std::string();
  CVorda* pVorda = AcquirePooledInstance();
  if (pVorda == nullptr) return std::string();
  std::string strOut;
  try {
    const char* psz = pVorda->ParagraphProcess(strText.c_str(), 1);
    if (psz != nullptr) strOut = psz;
  } catch (...) {
    strOut.clear();
  }
  pVorda->SetAvailable(true);
  return strOut;
}

// The word and tag of a piece "word/tag" (split at its last "/").
void SplitPiece(const std::string& strPiece, std::string& strWord, std::string& strTag) {
  const size_t n = strPiece.rfind('/');
  if (n == std::string::npos) {
    strWord = strPiece;
    strTag.clear();
  } else {
    strWord = strPiece.substr(0, n);
    strTag = strPiece.substr(n);
  }
}

// The text a compound stands for in the scanned text: its inner words without their tags and blanks.
std::string CompoundSurface(const std::string& strWord) {
  std::string strOut;
  size_t i = 0;
  while (i < strWord.size()) {
    size_t j = strWord.find(' ', i);
    if (j == std::string::npos) j = strWord.size();
    std::string strInnerWord, strInnerTag;
    SplitPiece(strWord.substr(i, j - i), strInnerWord, strInnerTag);
    strOut += strInnerWord;
    i = j + 1;
  }
  return strOut;
}

}  // namespace

CZMTAgent::CZMTAgent(const CZMTRuleSet& ruleSet)
    : m_ruleSet(ruleSet), m_jsonDebug(Json::objectValue), m_pRegistry(new CBufferRegistry()) {
  // Tag words ("/n") match by prefix; their texts are looked up once per agent, not per token.
  const CWordList& words = ruleSet.GetWordList();
  m_vecTagWord.resize(static_cast<size_t>(std::max(words.GetCount(), 0)));
  for (size_t i = 0; i < m_vecTagWord.size(); ++i) {
    const char* psz = words.GetWord(static_cast<int>(i));
    if (psz != nullptr && psz[0] == '/') m_vecTagWord[i] = psz;
  }
}

CZMTAgent::~CZMTAgent() {
  if (m_pRegistry) m_pRegistry->Release();
}

void CZMTAgent::ClearResults() {
  m_vecZMTResult.clear();
  m_vecKeyVal.clear();
  m_vecTuple.clear();
  m_vecTable.clear();
  m_vecEntity.clear();
  m_vecArgument.clear();
  m_vecTripleEAV.clear();
  m_vecTripleHRT.clear();
  m_vecDuringDate.clear();
  m_vecDuringEndDate.clear();
  m_vecGeneratedDate.clear();
  m_mapKeyIndex.clear();
  m_sDebugText.clear();
  m_jsonDebug = Json::Value(Json::objectValue);
}

void CZMTAgent::AddMessage(Json::Value& debug, const std::string& strText) const {
  if (m_bDebug) AddMessage(debug, strText.c_str());
}

void CZMTAgent::AddMessage(Json::Value& debug, const char* pszText) const {
  if (!m_bDebug) return;
  Json::Value& process = debug["process"];
  const Json::ArrayIndex n = process.isArray() ? process.size() : 0;
  if (n < kMaxDebugMessages)
    process.append(pszText);
  else if (n == kMaxDebugMessages)
    process.append("... further messages of this text left out");
}

int CZMTAgent::CallerOffset(int nBlankFree) const {
  if (m_vecByteMap.empty()) return nBlankFree;
  if (nBlankFree < 0) return 0;
  const size_t n = static_cast<size_t>(nBlankFree);
  return n < m_vecByteMap.size() ? m_vecByteMap[n] : m_vecByteMap.back();
}

int CZMTAgent::TokenOffset(size_t i) const {
  if (i >= m_vecTokenPos.size()) return CallerOffset(static_cast<int>(m_sCurText.size()));
  return CallerOffset(m_vecTokenPos[i]) - m_vecSkipBefore[i];
}

bool CZMTAgent::BlankBefore(size_t i) const {
  if (i >= m_vecTokenPos.size()) return false;
  const size_t n = static_cast<size_t>(m_vecTokenPos[i]);
  if (n == 0 || n > m_sCurText.size()) return false;
  // A blank kept between Latin words, or blanks the scan removed.
  if (IsBlankByte(m_sCurText[n - 1])) return true;
  return n < m_vecByteMap.size() && m_vecByteMap[n] - m_vecByteMap[n - 1] > 1;
}

int CZMTAgent::TagSkipLength(size_t i) const {
  // "<", an optional "/", a token tagged "/x", ">"
  const size_t n = m_vecToken.size();
  if (i >= n || m_vecToken[i].word != "<") return 0;
  size_t j = i + 1;
  if (j < n && m_vecToken[j].word == "/") ++j;
  if (j >= n || m_vecToken[j].tag != "/x") return 0;
  ++j;
  if (j >= n || m_vecToken[j].word != ">") return 0;
  return static_cast<int>(j + 1 - i);
}

void CZMTAgent::BuildTokens(const std::string& strSegmented, Json::Value& debug) {
  (void)debug;
  m_vecToken.clear();
  m_vecTokenPos.clear();
  m_vecSkipBefore.clear();
  std::vector<std::string> vecSurface;
  auto push = [&](const std::string& strWord, const std::string& strTag, const std::string& strSurface) {
    Token t;
    t.word = strWord;
    t.tag = strTag;
    t.id = m_ruleSet.GetWordId(strWord.c_str());
    if (t.id < 0) t.id = m_ruleSet.GetWordId(strTag.c_str());
    m_vecToken.push_back(std::move(t));
    vecSurface.push_back(strSurface);
  };
  push("", "/LB", "");
  std::vector<std::string> vecPieces;
  {
    size_t i = 0;
    while (i < strSegmented.size()) {
      size_t j = strSegmented.find(' ', i);
      if (j == std::string::npos) j = strSegmented.size();
      if (j > i) vecPieces.push_back(strSegmented.substr(i, j - i));
      i = j + 1;
    }
  }
  for (size_t k = 0; k < vecPieces.size(); ++k) {
    std::string strPiece = vecPieces[k];
    bool bCompound = false;
    if (strPiece.size() > 1 && strPiece[0] == '[' && strPiece[1] != '/') {
      bCompound = true;
      strPiece.erase(0, 1);
      for (;;) {
        const size_t nClose = strPiece.rfind(']');
        if (nClose != std::string::npos && !(nClose + 1 < strPiece.size() && strPiece[nClose + 1] == '/')) {
          strPiece[nClose] = '/';
          break;
        }
        if (k + 1 >= vecPieces.size()) break;
        strPiece += " " + vecPieces[++k];
      }
    }
    std::string strWord, strTag;
    SplitPiece(strPiece, strWord, strTag);
    push(strWord, strTag, bCompound ? CompoundSurface(strWord) : strWord);
  }
  push("", "/LE", "");
  // Each token's start in the blank-free text; a word that is not found there (the engine changed it)
  // starts where the previous one ended.
  size_t nCursor = 0;
  for (size_t i = 0; i < m_vecToken.size(); ++i) {
    const std::string& s = vecSurface[i];
    size_t nPos = nCursor;
    if (!s.empty() && m_sCurText.compare(nCursor, s.size(), s) != 0) {
      const size_t nFound = m_sCurText.find(s, nCursor);
      if (nFound != std::string::npos && nFound - nCursor <= 16) nPos = nFound;
    }
    if (i + 1 == m_vecToken.size()) nPos = m_sCurText.size();
    m_vecTokenPos.push_back(static_cast<int>(std::min(nPos, m_sCurText.size())));
    nCursor = std::min(nPos + s.size(), m_sCurText.size());
  }
  // HTML tags do not count in the offsets.
  m_vecSkipBefore.assign(m_vecToken.size(), 0);
  int nSkipped = 0;
  for (size_t i = 0; i < m_vecToken.size();) {
    const int n = TagSkipLength(i);
    if (n > 0) {
      const size_t nEnd = i + static_cast<size_t>(n);
      const int nBytes = CallerOffset(nEnd < m_vecTokenPos.size() ? m_vecTokenPos[nEnd] : static_cast<int>(m_sCurText.size())) -
                         CallerOffset(m_vecTokenPos[i]);
      for (size_t j = i; j < nEnd; ++j) m_vecSkipBefore[j] = nSkipped;
      nSkipped += nBytes;
      i = nEnd;
      continue;
    }
    m_vecSkipBefore[i] = nSkipped;
    ++i;
  }
  if (IsTraceDetailOn()) {
    for (size_t i = 0; i < m_vecToken.size(); ++i) {
      std::string strAnsi;
      Utf8ToAnsi(m_vecToken[i].word.c_str(), strAnsi);
      std::fprintf(stderr, "No:%zd\tId=%d\tWord=%s(Ansi=%s)\tpos=%s\n", i + 1, m_vecToken[i].id,
                   m_vecToken[i].word.c_str(), strAnsi.c_str(), m_vecToken[i].tag.c_str());
    }
  }
}

int CZMTAgent::ScanText(const std::string& strText, int nParaId, int nLevel, int nFieldFilter, int nRuleFilter,
                        int nBaseOffset) {
  // A nested scan (a table rule scanning cell texts) leaves the caller's tokens and text in place.
  struct Saved {
    std::vector<Token> vecToken;
    std::vector<int> vecPos, vecSkip;
    std::string strCur, strOrg;
    std::vector<int32_t> vecMap;
    int nIndexed;
  } saved;
  const bool bNested = m_nScanDepth > 0;
  if (bNested) {
    saved.vecToken = std::move(m_vecToken);
    saved.vecPos = std::move(m_vecTokenPos);
    saved.vecSkip = std::move(m_vecSkipBefore);
    saved.strCur = std::move(m_sCurText);
    saved.strOrg = std::move(m_sOrgText);
    saved.vecMap = std::move(m_vecByteMap);
    saved.nIndexed = m_nIndexedToken;
  }
  ++m_nScanDepth;

  Json::Value debug(Json::objectValue);
  if (m_bDebug) debug["original"] = strText;

  // The blank-free text with the position of each of its bytes in the text as given. Ideographic
  // spaces are blanks too ("姓　　名"): each becomes three ASCII ones, so that positions stay.
  m_sOrgText = strText;
  std::string strBlanked = strText;
  for (size_t p = strBlanked.find("\xE3\x80\x80"); p != std::string::npos; p = strBlanked.find("\xE3\x80\x80", p + 3))
    strBlanked.replace(p, 3, "   ");
  RemoveBlanks(strBlanked.c_str(), m_sCurText);
  m_vecByteMap.assign(m_sCurText.size() + 1, static_cast<int32_t>(strText.size()));
  {
    size_t i = 0;
    for (size_t j = 0; j < m_sCurText.size(); ++j) {
      while (i < strBlanked.size() && strBlanked[i] != m_sCurText[j] && IsBlankByte(strBlanked[i])) ++i;
      m_vecByteMap[j] = static_cast<int32_t>(std::min(i, strText.size()));
      if (i < strText.size()) ++i;
    }
    if (!m_sCurText.empty()) m_vecByteMap[m_sCurText.size()] = static_cast<int32_t>(std::min(i, strText.size()));
  }
  const std::string strSegmented = m_fnSegment ? m_fnSegment(m_sCurText) : Segment(m_sCurText);
  if (m_bDebug) debug["segment"] = strSegmented;
  BuildTokens(strSegmented, debug);

  const int nRuleCount = m_ruleSet.GetRuleCount();
  bool bEmailSeen = false;
  int nLast = -1;
  for (size_t t = 0; t < m_vecToken.size(); ++t) {
    // Token 0 ("/LB") is looked up too: rules may anchor at the start of a text.
    if (const int nTag = TagSkipLength(t)) {
      t += static_cast<size_t>(nTag) - 1;
      continue;
    }
    const int nId = m_vecToken[t].id;
    if (nId < 0) continue;
    const std::vector<IndexEntry>& list = m_ruleSet.GetIndexList(nId);
    const int nOffset = TokenOffset(t);
    for (const IndexEntry& entry : list) {
      if (entry.Knowledge_ID < 0 || entry.Knowledge_ID >= nRuleCount) continue;
      const Knowledge& rule = m_ruleSet.GetKnowledge(entry.Knowledge_ID);
      const int nField = rule.nFieldType;
      if (nFieldFilter == -1 ? (nField < 0 || nField > ZMT_FIELD_TITLE3) : nField != nFieldFilter) continue;
      if (nLevel == -300 ? nField != ZMT_FIELD_HEADER
                         : nLevel == -400 ? nField != ZMT_FIELD_FOOTER
                                          : (nField == ZMT_FIELD_HEADER || nField == ZMT_FIELD_FOOTER))
        continue;
      if (nRuleFilter != -1 && entry.Knowledge_ID != nRuleFilter) continue;
      bool bStop = false, bReports = false;
      const int n = DispatchEntry(entry, rule, t, nOffset, nParaId, nLevel, nBaseOffset, debug, bEmailSeen, bStop,
                                  bReports);
      if (bReports) nLast = n;
      if (bStop) break;
      if (t >= m_vecToken.size()) break;
    }
  }

  // Only top-level scans: a nested scan (a table rule rescanning cells) reads a text proofread already.
  if (m_pProofContext != nullptr && m_nScanDepth == 1 &&
      (m_pProofContext->bPunctionCheck || m_pProofContext->bSpellCheck)) {
    std::vector<ZMTResult> vecProof = ApplyProofRules(*m_pProofContext, m_vecToken, nParaId, nLevel);
    for (ZMTResult& r : vecProof) {
      // The rules count in the blank-free text; findings count in the text as given.
      r.nOffset = CallerOffset(r.nOffset);
      for (int32_t& n : r.vecValueOffset) n = CallerOffset(n);
      AddResult(r);
    }
  }

  if (m_bDebug) {
    if (!m_jsonDebug.isMember("debug")) m_jsonDebug["debug"] = Json::Value(Json::arrayValue);
    m_jsonDebug["debug"].append(debug);
  }

  --m_nScanDepth;
  if (bNested) {
    m_vecToken = std::move(saved.vecToken);
    m_vecTokenPos = std::move(saved.vecPos);
    m_vecSkipBefore = std::move(saved.vecSkip);
    m_sCurText = std::move(saved.strCur);
    m_sOrgText = std::move(saved.strOrg);
    m_vecByteMap = std::move(saved.vecMap);
    m_nIndexedToken = saved.nIndexed;
  }
  return nLast;
}

int CZMTAgent::DispatchEntry(const IndexEntry& entry, const Knowledge& rule, size_t nToken, int nOffset, int nParaId,
                             int nLevel, int nBaseOffset, Json::Value& debug, bool& bEmailSeen, bool& bStopToken,
                             bool& bReports) {
  ZMTResult result;
  result.Knowledge_ID = entry.Knowledge_ID;
  result.nParaId = nParaId;
  result.nOffset = nBaseOffset;
  const int nField = rule.nFieldType;
  switch (rule.nAction) {
    case ZMT_ACTION_CONVERT:
      // Only entries of the first grid: CheckRuleBlock tests the later grids, so a word of one of
      // them alone must not fire the rule.
      if (entry.Grid_ID > 0) return -1;
      ConvertAction(entry.Knowledge_ID, nParaId);
      return -1;
    case ZMT_ACTION_PARAGRAPHEXTRACT:
      m_curEntry = entry;
      if (entry.Grid_ID > 0) return -1;
      bReports = true;
      return ParagraphExtract(result, nLevel);
    case ZMT_ACTION_UNIT_EXTRACT:
      m_curEntry = entry;
      if (entry.Grid_ID > 0) return -1;
      bReports = true;
      return UnitExtract(m_sOrgText, result, nToken, nOffset);
    case ZMT_ACTION_BETWEEN_EXTRACT:
      m_curEntry = entry;
      if (entry.Grid_ID > 0) return -1;
      bReports = true;
      return BetweenExtract(m_sOrgText, result, nToken, nLevel, nOffset);
    case ZMT_ACTION_EMAIL_EXTRACT:
      if (bEmailSeen) return -1;
      bEmailSeen = true;
      EmailExtract(m_sOrgText, result, nOffset);
      return -1;
    case ZMT_ACTION_COUNTRY_EXTRACT:
      CountryExtract(m_sOrgText, result, nOffset);
      return -1;
    default:
      break;
  }
  const bool bTableOrTitle = (nField >= ZMT_FIELD_SINGLEROW && nField <= ZMT_FIELD_ROWCOLHEAD) ||
                             (nField >= ZMT_FIELD_TITLE && nField <= ZMT_FIELD_TITLE3);
  if (bTableOrTitle) {
    if (nLevel == -102 && nField == ZMT_FIELD_ROWCOLHEAD) {
      m_curEntry = entry;
      bReports = true;
      return MatchRowColHeadTable(rule);
    }
    if (nLevel == -101) {
      m_curEntry = entry;
      bReports = true;
      return nField == ZMT_FIELD_SINGLEROW ? MatchSingleRowTable(result) : MatchHeaderTable(result);
    }
    const bool bTitleAction = rule.nAction == ZMT_ACTION_SECTIONEXTRACT || rule.nAction == ZMT_ACTION_TITLE_EXTRACT;
    const bool bLevelFits = (nField == ZMT_FIELD_TITLE && nLevel >= 1 && nLevel <= 12) ||
                            (nField == ZMT_FIELD_TITLE1 && nLevel == 1) || (nField == ZMT_FIELD_TITLE2 && nLevel == 2) ||
                            (nField == ZMT_FIELD_TITLE3 && nLevel == 3);
    if (!bTitleAction || !bLevelFits) return -1;
    m_curEntry = entry;
    if (entry.Grid_ID > 0) {
      bStopToken = true;
      return -1;
    }
    bReports = true;
    return SectionExtract(result);
  }
  m_curEntry = entry;
  if (m_bDebug)
    AddMessage(debug, "Match from word " + m_vecToken[nToken].word + " offset=" + std::to_string(nOffset) + " ");
  bReports = true;
  const int r = MatchRule(entry, static_cast<int>(nToken), result, debug);
  if (r > 0) {
    result.nOffset = nOffset + nBaseOffset;
    AddResult(result);
  }
  return r;
}

const char* CZMTAgent::ScanTextMem(const std::string& strText, int nRuleFilter) {
  m_bDebug = true;
  ClearResults();
  std::string strCopy = strText;
  strCopy.push_back('\0');
  char* p = &strCopy[0];
  int nPara = 0;
  while (p != nullptr && *p != '\0') {
    char* pCut = nullptr;
    char cSaved = 0;
    bool bMarked = false;
    char* pPiece = StrLine(p, pCut, cSaved, bMarked, false);
    if (pPiece == nullptr) break;
    const std::string strPiece = pPiece;
    if (pCut != nullptr) *pCut = cSaved;
    ScanText(strPiece, nPara++, 0, -1, nRuleFilter, 0);
    if (pCut == nullptr) break;
    p = pCut;
  }
  SortKeyValues();
  // The knowledge outputs without a stem: their texts go into the debug object only.
  OutputKeyValJson("");
  OutputTupleJson("");
  OutputTableJson("");
  Json::StreamWriterBuilder builder;
  m_sDebugText = Json::writeString(builder, m_jsonDebug);
  if (!m_strDebugFolder.empty()) {
    std::string strPath = m_strDebugFolder;
    if (strPath.back() != '/' && strPath.back() != '\\') strPath += "/";
    strPath += "Match_Debug.txt";
    lumarik_file::CReplaceFile file(strPath);
    bool bWritten = file.Get() != nullptr && lumarik_file::WriteTextMode(file.Get(), m_sDebugText + "\n");
    file.Commit(bWritten);  // a debug file that cannot be written changes nothing
  }
  return m_sDebugText.c_str();
}

std::string CZMTAgent::SegmentTagged(const std::string& strText) const {
  return m_fnSegment ? m_fnSegment(strText) : Segment(strText);
}
