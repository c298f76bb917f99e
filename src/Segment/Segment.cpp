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
  for (int i = 0; i < nPositions; ++i)
    for (SegToken& t : vLattice[i]) t.dFreq = m_pUnigram->GetFreq(t.nId);

  if ((int)m_vScore.size() < nPositions) {
    m_vScore.resize(nPositions);
    m_vBack.resize(nPositions);
  }
  for (int i = 0; i < nPositions; ++i) {
    m_vScore[i].assign(vLattice[i].size(), -HUGE_VAL);
    m_vBack[i].assign(vLattice[i].size(), -1);
  }
  if (vLattice[nPositions - 1].empty()) return 0;
  m_vScore[nPositions - 1][0] = 0;

  const double dUniDen = m_dTotal + 0.5 * m_dWordCount;
  for (int p = nPositions - 2; p >= 0; --p) {
    std::vector<SegToken>& list = vLattice[p];
    for (size_t k = 0; k < list.size(); ++k) {
      const SegToken& w = list[k];
      const int nNext = w.nEnd - nBase + 1;
      if (nNext <= p || nNext >= nPositions) continue;
      const std::vector<SegToken>& next = vLattice[nNext];
      const std::vector<double>& vNextScore = m_vScore[nNext];
      const double dBiDen = w.dFreq + 0.00001 * m_dWordCount;
      bool bSet = false;
      double dBest = 0;
      int nBest = -1;
      for (size_t j = 0; j < next.size(); ++j) {
        if (vNextScore[j] == -HUGE_VAL) continue;
        const SegToken& v = next[j];
        double dBi = m_pBigram->GetFreq(w.nId, v.nId);
        double dP = (1 - m_dLambda) * (v.dFreq + 0.5) / dUniDen + m_dLambda * (dBi + 0.00001) / dBiDen;
        double dCand = std::log(dP) + vNextScore[j];
        if (!bSet || dCand > dBest) {
          bSet = true;
          dBest = dCand;
          nBest = (int)j;
        }
      }
      if (bSet) {
        m_vScore[p][k] = dBest;
        m_vBack[p][k] = nBest;
      }
    }
  }

  if (vLattice[0].empty() || m_vScore[0][0] == -HUGE_VAL) return 0;
  int p = 0, k = 0;
  while (true) {
    const SegToken& t = vLattice[p][k];
    m_vResult.push_back(t);
    int nBack = m_vBack[p][k];
    if (nBack < 0) break;
    p = t.nEnd - nBase + 1;
    k = nBack;
  }
  return (int)m_vResult.size();
}
