// Hidden-Markov tagging of POS tags and person roles, and the automaton that joins person names.
#include <cmath>

#include "Segment/ModelFiles.h"
#include "Segment/SegPipeline.h"

CHMMTagger::CHMMTagger(const CPOS* pLexicon, const CContextStat* pContext, double dWordCount, int nDefaultTag,
                       int nDashesId, int nPersonId)
    : m_pLexicon(pLexicon), m_pContext(pContext), m_dWordCount(dWordCount), m_nDefaultTag(nDefaultTag),
      m_nPersonId(nPersonId) {
  m_default.nTag = nDefaultTag;
  m_default.nFreq = 0;
  int n = 0;
  const PosEntry* p = pLexicon ? pLexicon->GetTags(nDashesId, &n) : nullptr;
  for (int i = 0; p && i < n; ++i) m_vPunct.push_back(Cand{p[i].nTag, p[i].nFreq});
}

int CHMMTagger::Tag(SegToken* pTokens, int nCount) {
  if (nCount < 1 || !m_pLexicon || !m_pContext) return 0;
  if ((int)m_vCands.size() < nCount) {
    m_vCands.resize(nCount);
    m_vScore.resize(nCount);
    m_vBack.resize(nCount);
  }
  for (int i = 0; i < nCount; ++i) {
    std::vector<Cand>& c = m_vCands[i];
    c.clear();
    int n = 0;
    const PosEntry* p = m_pLexicon->GetTags(pTokens[i].nId, &n);
    for (int k = 0; p && k < n; ++k) c.push_back(Cand{p[k].nTag, p[k].nFreq});
    if (c.empty()) {
      unsigned char nKind = pTokens[i].nKind;
      if (i > 0 && nKind >= 1 && nKind <= 4 && !m_vPunct.empty())
        c.push_back(m_vPunct.front());
      else
        c.push_back(m_default);
    }
    m_vScore[i].assign(c.size(), 0.0);
    m_vBack[i].assign(c.size(), 0);
  }
  const double dSmooth = 0.02 * m_dWordCount;
  for (int i = 1; i < nCount; ++i) {
    const std::vector<Cand>& cur = m_vCands[i];
    const std::vector<Cand>& prev = m_vCands[i - 1];
    for (size_t j = 0; j < cur.size(); ++j) {
      double dBest = 0;
      int nBest = 0;
      for (size_t k = 0; k < prev.size(); ++k) {
        double d = std::log(m_pContext->GetProb(prev[k].nTag, cur[j].nTag)) + m_vScore[i - 1][k];
        if (k == 0 || d > dBest) {
          dBest = d;
          nBest = (int)k;
        }
      }
      dBest += std::log(cur[j].nFreq + 0.02) - std::log(dSmooth + m_pContext->GetTagFreq(cur[j].nTag));
      m_vScore[i][j] = dBest;
      m_vBack[i][j] = nBest;
    }
  }
  int k = 0;
  for (int i = nCount - 1; i >= 0; --i) {
    SegToken& t = pTokens[i];
    if (t.nId == m_nPersonId && m_nPersonId >= 0) {
      t.nTag = t.nKind;
      t.nKind = SEG_KIND_PERSON;
    } else {
      t.nTag = (unsigned char)m_vCands[i][k].nTag;
    }
    k = m_vBack[i][k];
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
