// Matching one compiled rule around an indexed token.
#include <algorithm>
#include <cstring>

#include "ZMT/RuleExpression.h"
#include "ZMT/ZMTAgent.h"
#include "ZMT/ZMTRuleSet.h"
#include "foundation/WordList.h"

namespace {

// Item k of a pool range, or the default when the range is shorter.
int RangeItem(const CIntArray& pool, const IntRange& r, int k, int nDefault) {
  if (k < 0 || r.nStart + k >= r.nEnd) return nDefault;
  return pool.Get(r.nStart + k);
}

bool IsAscii(unsigned char c) { return c != 0 && c < 128; }

}  // namespace

int CZMTAgent::RuleSpan(int nRule) {
  if (m_vecRuleSpan.size() != static_cast<size_t>(m_ruleSet.GetRuleCount()))
    m_vecRuleSpan.assign(static_cast<size_t>(m_ruleSet.GetRuleCount()), -1);
  int& nSpan = m_vecRuleSpan[static_cast<size_t>(nRule)];
  if (nSpan >= 0) return nSpan;
  // Every token a match can cover: each block's repeats and skipped tokens, each grid gap.
  const Knowledge& K = m_ruleSet.GetKnowledge(nRule);
  const CIntArray& pool = m_ruleSet.GetPool();
  int64_t n = 1;
  for (size_t g = 0; g < K.vecGrids.size(); ++g) {
    const Grid& G = K.vecGrids[g];
    for (size_t b = 0; b < G.vecBlocks.size(); ++b) {
      n += std::max(RangeItem(pool, G.repeats, static_cast<int>(b), 1), 1);
      n += std::max(RangeItem(pool, G.gaps, static_cast<int>(b), 1), 1);
    }
    n += std::max(RangeItem(pool, K.gridGaps, static_cast<int>(g), 1), 1);
  }
  nSpan = static_cast<int>(std::min<int64_t>(n, 1 << 30));
  return nSpan;
}

int CZMTAgent::MatchRule(const IndexEntry& entry, int nToken, ZMTResult& result, Json::Value& debug) {
  m_nIndexedToken = nToken;
  const int s = MatchFirstBlock(entry, nToken, debug);
  if (s < 0) return s;
  const Knowledge& K = m_ruleSet.GetKnowledge(entry.Knowledge_ID);
  m_nCurAction = K.nAction;
  const int r = MatchKnowledge(entry.Knowledge_ID, s, result, debug);
  if (r > 0) {
    FillRuleInfo(entry.Knowledge_ID, result);
    result.Knowledge_ID = entry.Knowledge_ID;
  }
  return r;
}

int CZMTAgent::MatchFirstBlock(const IndexEntry& entry, int nToken, Json::Value& debug) {
  const Knowledge& K = m_ruleSet.GetKnowledge(entry.Knowledge_ID);
  if (K.vecGrids.empty() || K.vecGrids[0].vecBlocks.empty()) return -1;
  int n = nToken;
  if (entry.Grid_ID > 0 || entry.Block_ID > 0) n = n - 1;
  // The first block lies at most the rule's longest span before the indexed token.
  const int nLow = std::max(0, n - RuleSpan(entry.Knowledge_ID));
  const Block& first = K.vecGrids[0].vecBlocks[0];
  for (int i = std::min(n, static_cast<int>(m_vecToken.size()) - 1); i >= nLow; --i)
    if (MatchBlock(first, i, debug)) return i;
  if (m_bDebug) AddMessage(debug, "Try to match first block failed! with " + m_ruleSet.BlockToText(first, K.nAction));
  return -1;
}

int CZMTAgent::MatchKnowledge(int nRule, int nStart, ZMTResult& result, Json::Value& debug) {
  const Knowledge& K = m_ruleSet.GetKnowledge(nRule);
  const CIntArray& pool = m_ruleSet.GetPool();
  if (m_bDebug) AddMessage(debug, " Try to match knowledge " + m_ruleSet.KnowledgeToText(K));
  const int nGrids = static_cast<int>(K.vecGrids.size());
  const int nTokens = static_cast<int>(m_vecToken.size());
  int p = nStart, L = m_nIndexedToken, i = 0, f = 0, r = -1;
  while (i < nGrids && p < nTokens) {
    int nPos = p, nLimit = L;
    r = MatchGrid(nRule, i, nPos, nLimit, result, debug);
    if (r < 0 && i == 0) {
      AddMessage(debug, " Knowledge Match Failed! ");
      return -1;
    }
    if (r < 0) {
      ++f;
      if (f >= RangeItem(pool, K.gridGaps, i - 1, 1)) {
        AddMessage(debug, " Knowledge Match Failed! ");
        return -1;
      }
      p = nPos + 1;
      L = nLimit;
      continue;
    }
    p = r;
    L = r + RangeItem(pool, K.gridGaps, i, 1);
    ++i;
    f = 0;  // each grid has its own attempts
  }
  if (i < nGrids) {
    AddMessage(debug, " Knowledge Match Failed! ");
    return -1;
  }
  if (r >= m_nIndexedToken) {
    if (m_bDebug) AddMessage(debug, m_ruleSet.KnowledgeToText(K) + " Knowledge Match Success! ");
    return r;
  }
  AddMessage(debug, " Knowledge Match Failed! Indexed Token not covered in match! ");
  return -1;
}

int CZMTAgent::MatchGrid(int nRule, int nGrid, int& nPos, int& nLimit, ZMTResult& result, Json::Value& debug) {
  const Knowledge& K = m_ruleSet.GetKnowledge(nRule);
  const Grid& G = K.vecGrids[static_cast<size_t>(nGrid)];
  const CIntArray& pool = m_ruleSet.GetPool();
  const int nBlocks = static_cast<int>(G.vecBlocks.size());
  const int nRepeats = G.repeats.nEnd - G.repeats.nStart;
  auto rep = [&](int k) { return RangeItem(pool, G.repeats, k, 1); };
  auto gap = [&](int k) { return RangeItem(pool, G.gaps, k, 1); };
  int& L = nLimit;
  if (nRepeats > 0 && rep(0) != 0) L = L + rep(0) - 1;
  if (m_bDebug) AddMessage(debug, "Trying to match grid " + m_ruleSet.GridToText(G, K.nAction));
  const int nTokens = static_cast<int>(m_vecToken.size());
  int k = 0, nLastMatched = -1, g = 0, m = 0, v = -1, p = nPos;
  while (k < nBlocks) {
    if (p >= nTokens || (L >= 0 && p > L)) break;
    const bool ok = MatchBlock(G.vecBlocks[static_cast<size_t>(k)], p, debug);
    if (!ok && rep(k) == 0) {  // optional and absent
      ++k;
      m = 0;
      continue;
    }
    if (nGrid == 0 && nLastMatched < 0) {
      if (!ok) {
        ++p;
        continue;
      }
    } else if (!ok) {
      ++g;
      if (k != nLastMatched) {
        AddMessage(debug, "Match Grid Failed! ");
        return -1;
      }
      if (g < gap(k)) {
        ++p;
        continue;
      }
      goto leave;
    }
    if (nLastMatched < 0) {
      nPos = p;
      v = p;
    }
    nLastMatched = k;
    g = 0;
    ++m;
    ++p;
    if (m < rep(k)) continue;
  leave:
    L = p + gap(k);
    ++k;
    m = 0;  // each block counts its own repeats
    g = 0;
    if (k < nRepeats) L = L + rep(k);
  }
  if (k < nBlocks) {
    AddMessage(debug, "\t\tMatch Grid Failed! ");
    return -1;
  }
  if (G.nSFlag) {
    if (v < 0) v = p;
    std::string strValue;
    for (int t = v; t < p; ++t) {
      const std::string& w = m_vecToken[static_cast<size_t>(t)].word;
      // The scan removed the blanks: two ASCII words get one back where the text had one ("GB 50016"),
      // never inside a figure or a code ("1,200,000.00", "GB/T").
      if (!strValue.empty() && !w.empty() && IsAscii(static_cast<unsigned char>(strValue.back())) &&
          IsAscii(static_cast<unsigned char>(w[0])) && BlankBefore(static_cast<size_t>(t)))
        strValue += ' ';
      strValue += w;
      if (strValue.size() > kMaxMatchedValueBytes) break;
    }
    if (strValue.size() > kMaxMatchedValueBytes) strValue = CutUtf8(strValue, kMaxMatchedValueBytes);
    const int nOffset = TokenOffset(static_cast<size_t>(v)) + result.nOffset;
    // Patterns are the store's precompiled ones; a limit or an error counts as no match.
    const CRulePattern* pPattern = m_ruleSet.GetArgumentPattern(nRule, static_cast<int>(result.vecValue.size()));
    if (pPattern != nullptr && pPattern->MatchWhole(strValue) != 1) {
      if (m_bDebug)
        AddMessage(debug, pPattern->GetText() + " regex_match failed!\r\n" + m_ruleSet.GridToText(G, K.nAction) +
                              " Match Grid Failed!\r\n");
      return -1;
    }
    result.vecValue.push_back(strValue);
    result.vecValueOffset.push_back(nOffset);
    if (m_bDebug) AddMessage(debug, strValue + "\tvalue selected!");
  }
  AddMessage(debug, " \tMatch Grid Success!");
  return p;
}

bool CZMTAgent::MatchBlock(const Block& block, int nToken, Json::Value& debug) {
  if (nToken < 0 || nToken >= static_cast<int>(m_vecToken.size())) return false;
  const Token& tok = m_vecToken[static_cast<size_t>(nToken)];
  const CIntArray& pool = m_ruleSet.GetPool();
  if (m_bDebug)
    AddMessage(debug, "In Block " + m_ruleSet.BlockToText(block, m_nCurAction) + " try to match " + tok.word + tok.tag);
  bool bMatched = false;
  for (int i = block.nStart; i < block.nEnd && !bMatched; ++i) {
    const int w = pool.Get(i);
    if (w == tok.id && w >= 0) {
      bMatched = true;
      break;
    }
    if (w < 0 || static_cast<size_t>(w) >= m_vecTagWord.size()) continue;
    const std::string& strTag = m_vecTagWord[static_cast<size_t>(w)];
    if (!strTag.empty() && tok.tag.compare(0, strTag.size(), strTag) == 0) bMatched = true;
  }
  if (bMatched) AddMessage(debug, "Matched!");
  if (block.nNegated) {
    AddMessage(debug, bMatched ? "Block Matched Failed! Matched Result Reverse because of not!"
                               : "Block Matched Success! Matched Result Reverse because of not! ");
    return !bMatched;
  }
  AddMessage(debug, bMatched ? "Block Matched Success!" : "Block Matched Failed!");
  return bMatched;
}

bool CZMTAgent::CheckRuleBlock(int nRule, Json::Value& debug) {
  if (nRule < 0 || nRule >= m_ruleSet.GetRuleCount()) return false;
  const Knowledge& K = m_ruleSet.GetKnowledge(nRule);
  for (size_t g = 1; g < K.vecGrids.size(); ++g) {
    if (m_vecToken.empty()) return false;
    const Grid& G = K.vecGrids[g];
    if (G.vecBlocks.size() != 1) return false;
    bool bFound = false;
    for (size_t t = 0; t < m_vecToken.size() && !bFound; ++t)
      bFound = MatchBlock(G.vecBlocks[0], static_cast<int>(t), debug);
    if (!bFound) return false;
  }
  return true;
}

int CZMTAgent::MatchCellGrid(int nRule, const std::vector<std::string>& vecHeaders,
                             std::vector<CellGridAssignment>& vecOut) {
  if (nRule < 0 || nRule >= m_ruleSet.GetRuleCount()) return 0;
  const Knowledge& K = m_ruleSet.GetKnowledge(nRule);
  const CIntArray& pool = m_ruleSet.GetPool();
  const CWordList& words = m_ruleSet.GetWordList();
  std::vector<bool> vecAssigned(K.vecGrids.size(), false);
  int nCount = 0;
  for (const std::string& h : vecHeaders) {
    CellGridAssignment a;
    const int id = m_ruleSet.GetWordId(h.c_str());
    for (size_t j = 0; j < K.vecGrids.size(); ++j) {
      if (vecAssigned[j] || K.vecGrids[j].vecBlocks.empty()) continue;
      const Block& B = K.vecGrids[j].vecBlocks[0];
      bool bFits = false;
      for (int i = B.nStart; i < B.nEnd && !bFits; ++i) {
        const int w = pool.Get(i);
        if (id >= 0) {
          bFits = w == id;
        } else if (w >= 0) {
          const char* psz = words.GetWord(w);
          bFits = psz != nullptr && *psz != '\0' && h.find(psz) != std::string::npos;
        }
      }
      if (bFits) {
        vecAssigned[j] = true;
        a.nGrid = static_cast<int>(j);
        ++nCount;
        break;
      }
    }
    vecOut.push_back(a);
  }
  return nCount;
}
