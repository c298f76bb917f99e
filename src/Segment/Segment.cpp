// The bigram best path through a sentence's word lattice.
#include <cmath>

#include "Segment/ModelFiles.h"
#include "Segment/SegPipeline.h"

CSegment::CSegment(const CPDAT* pCoreDict, const CUnigram* pUnigram, const CBigram* pBigram)
    : m_pCoreDict(pCoreDict), m_pUnigram(pUnigram), m_pBigram(pBigram) {
  if (pUnigram) {
    m_dTotal = pUnigram->GetTotal();
    m_dWordCount = pUnigram->GetWordCount();
  }
}

int CSegment::BestPath(std::vector<std::vector<SegToken>>& vLattice, int nPositions, int nBase) {
  m_vResult.clear();
  if (nPositions < 2) return 0;
  // Scores and back-pointers of all tokens back to back: position p owns [m_vOffset[p], m_vOffset[p + 1]).
  m_vOffset.resize((size_t)nPositions + 1);
  int nTokens = 0;
  for (int i = 0; i < nPositions; ++i) {
    m_vOffset[i] = nTokens;
    nTokens += (int)vLattice[i].size();
  }
  m_vOffset[nPositions] = nTokens;
  m_vScore.assign(nTokens, -HUGE_VAL);
  m_vBack.assign(nTokens, -1);
  m_vUni.resize(nTokens);
  // Every word and pair of the lattice is known before the search: their table entries load side by
  // side instead of one after the other. The pairs in the order the search reads them.
  for (int p = 0; p < nPositions; ++p)
    for (const SegToken& w : vLattice[p]) m_pUnigram->Prefetch(w.nId);
  m_vPairFirst.clear();
  m_vPairSecond.clear();
  for (int p = nPositions - 2; p >= 0; --p)
    for (const SegToken& w : vLattice[p]) {
      const int nNext = w.nEnd - nBase + 1;
      if (nNext <= p || nNext >= nPositions) continue;
      for (const SegToken& v : vLattice[nNext]) {
        m_vPairFirst.push_back(w.nId);
        m_vPairSecond.push_back(v.nId);
      }
    }
  m_vPairFreq.resize(m_vPairFirst.size());
  m_pBigram->GetFreqMany(m_vPairFirst.data(), m_vPairSecond.data(), (int)m_vPairFirst.size(), m_vPairFreq.data());
  const double dUniDen = m_dTotal + 0.5 * m_dWordCount;
  for (int i = 0; i < nPositions; ++i) {
    double* pUni = m_vUni.data() + m_vOffset[i];
    for (SegToken& t : vLattice[i]) {
      t.dFreq = m_pUnigram->GetFreq(t.nId);
      *pUni++ = (1 - m_dLambda) * (t.dFreq + 0.5) / dUniDen;
    }
  }
  if (vLattice[nPositions - 1].empty()) return 0;
  m_vScore[m_vOffset[nPositions - 1]] = 0;
  const int32_t* pBi = m_vPairFreq.data();

  for (int p = nPositions - 2; p >= 0; --p) {
    const std::vector<SegToken>& list = vLattice[p];
    for (size_t k = 0; k < list.size(); ++k) {
      const SegToken& w = list[k];
      const int nNext = w.nEnd - nBase + 1;
      if (nNext <= p || nNext >= nPositions) continue;
      const std::vector<SegToken>& next = vLattice[nNext];
      const int32_t* pPairFreq = pBi;
      pBi += next.size();
      const double* pNextScore = m_vScore.data() + m_vOffset[nNext];
      const double* pNextUni = m_vUni.data() + m_vOffset[nNext];
      const double dBiDen = w.dFreq + 0.00001 * m_dWordCount;
      const double dNoPair = m_dLambda * (0.0 + 0.00001) / dBiDen;
      bool bSet = false;
      double dBest = 0;
      int nBest = -1;
      for (size_t j = 0; j < next.size(); ++j) {
        if (pNextScore[j] == -HUGE_VAL) continue;
        const int nBi = pPairFreq[j];
        const double dP = pNextUni[j] + (nBi ? m_dLambda * (nBi + 0.00001) / dBiDen : dNoPair);
        double dCand = std::log(dP) + pNextScore[j];
        if (!bSet || dCand > dBest) {
          bSet = true;
          dBest = dCand;
          nBest = (int)j;
        }
      }
      if (bSet) {
        m_vScore[m_vOffset[p] + k] = dBest;
        m_vBack[m_vOffset[p] + k] = nBest;
      }
    }
  }

  if (vLattice[0].empty() || m_vScore[0] == -HUGE_VAL) return 0;
  int p = 0, k = 0;
  while (true) {
    const SegToken& t = vLattice[p][k];
    m_vResult.push_back(t);
    int nBack = m_vBack[m_vOffset[p] + k];
    if (nBack < 0) break;
    p = t.nEnd - nBase + 1;
    k = nBack;
  }
  return (int)m_vResult.size();
}
