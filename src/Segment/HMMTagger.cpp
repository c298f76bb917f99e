// Hidden-Markov tagging of POS tags and person roles, and the automaton that joins person names.
#include <algorithm>
#include <cmath>

#include "Segment/ModelFiles.h"
#include "Segment/SegPipeline.h"

namespace {

// ln(f + 0.02) of the lexicon frequencies, from a table for the small ones that most entries have.
const int kLogTable = 4096;

const double* LogTable() {
  static const double* s_p = [] {
    double* p = new double[kLogTable];
    for (int f = 0; f < kLogTable; ++f) p[f] = std::log(f + 0.02);
    return p;
  }();
  return s_p;
}

inline double LogFreq(int nFreq) {
  return nFreq >= 0 && nFreq < kLogTable ? LogTable()[nFreq] : std::log(nFreq + 0.02);
}

}  // namespace

CHMMTagger::CHMMTagger(const CPOS* pLexicon, const CContextStat* pContext, double dWordCount, int nDefaultTag,
                       int nDashesId, int nPersonId)
    : m_pLexicon(pLexicon), m_pContext(pContext), m_dWordCount(dWordCount), m_nDefaultTag(nDefaultTag),
      m_nPersonId(nPersonId) {
  m_default.nTag = nDefaultTag;
  m_default.dLogFreq = std::log(0 + 0.02);
  int n = 0;
  const PosEntry* p = pLexicon ? pLexicon->GetTags(nDashesId, &n) : nullptr;
  for (int i = 0; p && i < n; ++i) m_vPunct.push_back(Cand{p[i].nTag, LogFreq(p[i].nFreq)});
  const double dSmooth = 0.02 * m_dWordCount;
  for (int t = 0; t < 256; ++t) m_aLogTagDen[t] = std::log(dSmooth + (pContext ? pContext->GetTagFreq(t) : 0));
}

int CHMMTagger::Tag(SegToken* pTokens, int nCount) {
  if (nCount < 1 || !m_pLexicon || !m_pContext) return 0;
  m_vFirst.resize((size_t)nCount + 1);
  for (int i = 0; i < nCount; ++i) m_pLexicon->PrefetchEntries(pTokens[i].nId);
  const double* pLog = LogTable();
  size_t nAt = 0;
  for (int i = 0; i < nCount; ++i) {
    m_vFirst[i] = (int)nAt;
    int n = 0;
    const PosEntry* p = m_pLexicon->GetTags(pTokens[i].nId, &n);
    if (m_vCands.size() < nAt + (size_t)std::max(n, 1)) m_vCands.resize((nAt + (size_t)std::max(n, 1)) * 2);
    Cand* pOut = m_vCands.data() + nAt;
    if (p) {
      // Written field by field: a candidate made aside and copied whole waits on its own stores.
      for (int k = 0; k < n; ++k) {
        const int nFreq = p[k].nFreq;
        pOut[k].nTag = p[k].nTag;
        pOut[k].dLogFreq = nFreq >= 0 && nFreq < kLogTable ? pLog[nFreq] : std::log(nFreq + 0.02);
      }
      nAt += (size_t)n;
    } else {
      unsigned char nKind = pTokens[i].nKind;
      if (i > 0 && nKind >= 1 && nKind <= 4 && !m_vPunct.empty())
        *pOut = m_vPunct.front();
      else
        *pOut = m_default;
      ++nAt;
    }
  }
  m_vFirst[nCount] = (int)nAt;
  if (m_vScore.size() < nAt) m_vScore.resize(nAt);
  if (m_vBack.size() < nAt) m_vBack.resize(nAt);
  const Cand* c = m_vCands.data();
  double* pScore = m_vScore.data();
  int* pBack = m_vBack.data();
  for (int j = 0; j < m_vFirst[1]; ++j) {
    pScore[j] = 0.0;
    pBack[j] = 0;
  }
  const int nTags = m_pContext->GetTagCount();
  const double* pLogProb = m_pContext->GetLogProbTable();
  const double dFloor = m_pContext->GetLogFloor();
  for (int i = 1; i < nCount; ++i) {
    const int nPrev = m_vFirst[i - 1], nCur = m_vFirst[i], nEnd = m_vFirst[i + 1];
    for (int j = nCur; j < nEnd; ++j) {
      const int nTo = c[j].nTag;
      double dBest = 0;
      int nBest = 0;
      if (nTo >= 0 && nTo < nTags) {
        for (int k = nPrev; k < nCur; ++k) {
          const int nFrom = c[k].nTag;
          double d = (nFrom >= 0 && nFrom < nTags ? pLogProb[(size_t)nFrom * nTags + nTo] : dFloor) + pScore[k];
          if (k == nPrev || d > dBest) {
            dBest = d;
            nBest = k - nPrev;
          }
        }
      } else {
        for (int k = nPrev; k < nCur; ++k) {
          double d = dFloor + pScore[k];
          if (k == nPrev || d > dBest) {
            dBest = d;
            nBest = k - nPrev;
          }
        }
      }
      dBest += c[j].dLogFreq - m_aLogTagDen[nTo & 0xFF];
      pScore[j] = dBest;
      pBack[j] = nBest;
    }
  }
  int k = 0;
  for (int i = nCount - 1; i >= 0; --i) {
    SegToken& t = pTokens[i];
    const int nAt = m_vFirst[i] + k;
    if (t.nId == m_nPersonId && m_nPersonId >= 0) {
      t.nTag = t.nKind;
      t.nKind = SEG_KIND_PERSON;
    } else {
      t.nTag = (unsigned char)c[nAt].nTag;
    }
    k = pBack[nAt];
  }
  return 0;
}

int CFSA::MergeTokens(SegToken* pTokens, int& nCount, int nMergedId, std::vector<int>* pvMerged) const {
  int nState = 0, nScanStart = 0, nLastAccepted = -1, nOutput = 0, nRemoved = 0;
  int i = 0;
  while (i <= nCount) {
    int nNext = -1;
    if (i < nCount) {
      int nSymbol = pTokens[i].nTag;
      if (nState == 0) {
        nScanStart = i;
        nLastAccepted = -1;
      }
      if (nSymbol < m_nSymbols) nNext = GetNext(nState, nSymbol);
      if (nNext >= 0) {
        nState = nNext;
        if (IsFinal(nState)) {
          nLastAccepted = i;
          nOutput = GetOutput(nState);
        }
        ++i;
        continue;
      }
    }
    // No transition, or the end of the list.
    if (nState != 0 && nLastAccepted > nScanStart) {
      SegToken& first = pTokens[nScanStart];
      first.nEnd = pTokens[nLastAccepted].nEnd;
      first.nId = nMergedId;
      first.nKind = (unsigned char)nOutput;
      const int nGone = nLastAccepted - nScanStart;
      for (int k = nLastAccepted + 1; k < nCount; ++k) pTokens[k - nGone] = pTokens[k];
      nCount -= nGone;
      nRemoved += nGone;
      if (pvMerged) pvMerged->push_back(nScanStart);
      i = nScanStart + 1;
    } else if (i < nCount && nState == 0) {
      ++i;
    } else if (i < nCount) {
      // A broken run without a name: the scan goes on after the breaking token.
      ++i;
    } else {
      break;
    }
    nState = 0;
    nLastAccepted = -1;
    if (i >= nCount) {
      if (i == nCount) break;
    }
  }
  return nRemoved;
}
