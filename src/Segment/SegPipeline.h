// The stages of one pipeline instance: atoms and the word lattice (CPreProcess), the bigram best
// path (CSegment) and the hidden-Markov taggers (CHMMTagger). Each instance owns its stages; the
// models they read are the engine's shared, read-only ones.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/PDAT.h"

class CCharset;
class CTrie;
class CUnigram;
class CBigram;
class CPOS;
class CContextStat;
struct PosEntry;

// Token kinds besides the character classes 1 to 29.
enum SegKind : unsigned char {
  SEG_KIND_START = 'x',    // sentence start
  SEG_KIND_END = 'y',      // sentence end or blank run
  SEG_KIND_DICT = 'e',     // user or field dictionary word
  SEG_KIND_MARKED = 'c',   // "^^" marked piece
  SEG_KIND_PERSON = 'f',   // person name
  SEG_KIND_NONE = 255,
};

// One token of the pipeline (32 bytes).
struct SegToken {
  int32_t nId = -1;
  int32_t nStart = -1;
  int32_t nEnd = -1;
  double dFreq = 0;
  unsigned char nKind = SEG_KIND_NONE;
  unsigned char nTag = 255;
};

// Per-instance context: made with the instance, read by no stage.
struct CSegContext {
  explicit CSegContext(const CUnigram* pCoreUnigram, const CUnigram* pEnglishUnigram);
  ~CSegContext();
  CTrie* pTrie = nullptr;
  int nCoreRatio = 0;
  int nEnglishRatio = 0;
  std::vector<std::string> vBuffers;  // 13 texts of 601 bytes
};

// Atoms of one sentence and its word lattice.
class CPreProcess {
 public:
  CPreProcess(const CCharset* pCharset, const CPDAT* pCoreDict, CTrie* pUserDict);
  ~CPreProcess();
  // Cuts the sentence that begins at nStart into atoms; the offset where the next sentence begins.
  int Atomize(const char* pText, int nLen, int nStart);
  // Atomize, then the lattice of the sentence.
  int Process(const char* pText, int nLen, int nStart);
  void SetUserDict(CTrie* pUserDict) { m_pUserDict = pUserDict; }

  const std::vector<SegToken>& Atoms() const { return m_vAtoms; }
  // List i holds the tokens that start at byte m_nBase + i - 1 (list 0: the sentence start).
  std::vector<std::vector<SegToken>>& Lattice() { return m_vLattice; }
  int LatticeSize() const { return m_nPositions; }
  int Base() const { return m_nBase; }

 private:
  void BuildLattice(const char* pText);

  std::vector<SegToken> m_vAtoms;
  std::vector<std::vector<SegToken>> m_vLattice;
  int m_nPositions = 0;
  int m_nBase = 0;
  const CCharset* m_pCharset;
  const CPDAT* m_pCoreDict;
  CTrie* m_pUserDict;
  std::vector<unsigned char> m_vAtomEnd;
  std::vector<const char*> m_vWalkTexts;
  std::vector<int> m_vWalkMinEnds, m_vWalkAtoms;
  std::vector<CPDAT::PrefixHit> m_vHits;
};

// The bigram best path through the lattice.
class CSegment {
 public:
  CSegment(const CPDAT* pCoreDict, const CUnigram* pUnigram, const CBigram* pBigram);
  // Number of tokens on the path (start and end tokens included), left in Result().
  int BestPath(std::vector<std::vector<SegToken>>& vLattice, int nPositions, int nBase);
  const std::vector<SegToken>& Result() const { return m_vResult; }

 private:
  const CPDAT* m_pCoreDict;
  const CUnigram* m_pUnigram;
  const CBigram* m_pBigram;
  double m_dLambda = 0.95;
  double m_dTotal = 0;
  double m_dWordCount = 0;
  std::vector<SegToken> m_vResult;
  std::vector<int> m_vOffset;
  std::vector<double> m_vScore;
  std::vector<int> m_vBack;
  std::vector<double> m_vUni;  // the unigram term of each token as the second word of a pair
  std::vector<int32_t> m_vPairFirst, m_vPairSecond, m_vPairFreq;  // the pairs' ids and frequencies
};

// Viterbi tagger over a lexicon and tag statistics (POS tags or person roles).
class CHMMTagger {
 public:
  CHMMTagger(const CPOS* pLexicon, const CContextStat* pContext, double dWordCount, int nDefaultTag,
             int nDashesId, int nPersonId);
  // Writes each token's tag; a person token takes its kind as tag and becomes kind 'f'. Returns 0.
  int Tag(SegToken* pTokens, int nCount);

 private:
  // A candidate tag with ln(frequency + 0.02) of its lexicon entry.
  struct Cand {
    int nTag;
    double dLogFreq;
  };
  // The candidates of all tokens back to back; token i owns [m_vFirst[i], m_vFirst[i + 1]).
  std::vector<Cand> m_vCands;
  std::vector<int> m_vFirst;
  std::vector<double> m_vScore;  // parallel to m_vCands
  std::vector<int> m_vBack;
  Cand m_default;
  std::vector<Cand> m_vPunct;
  double m_aLogTagDen[256];      // ln(0.02 N + f(tag)) of every tag byte
  const CPOS* m_pLexicon;
  const CContextStat* m_pContext;
  double m_dWordCount;
  int m_nDefaultTag;
  int m_nPersonId;
};

