// Built-in proofreading rules over the token list of one scanned text: misspellings, English words,
// dates, reduplicated words, Chinese punctuation and, through the sentence service, runs of single
// characters around rare word pairs.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "ZMT/SentenceClient.h"
#include "ZMT/Token.h"
#include "ZMT/ZMTResult.h"

class CPDAT;
class CBigram;
class CQueryExpand;

// What the rules read besides the tokens. One context serves one check (the request count is per check).
struct ProofContext {
  bool bPunctionCheck = true;                  // punctuation rules
  bool bSpellCheck = false;                    // word, date and reduplication rules and the service
  const CQueryExpand* pSpellErrorDict = nullptr;  // known misspellings -> corrections
  SentenceServiceConfig service;               // the service address and limits
  const CPDAT* pCoreDict = nullptr;            // the engine's "CoreDict.pdat" (GBK words)
  const CBigram* pWordPairs = nullptr;         // the engine's "BiWord.big"
  // The English dictionary's verdict on a word; empty: the segmentation engine's.
  std::function<bool(const char*)> fnEnglishWordIsValid;
  // The service instead of HTTP (tests); empty: GetSentenceRevisions.
  std::function<bool(const std::string&, std::vector<SentenceRevision>&)> fnGetRevisions;
  int nMaxRequests = 200;                      // service requests per check
  size_t nMaxSentenceBytes = 1024;             // a longer text is not sent
  size_t nMaxRevisionBytes = 256;              // a longer replacement from the service is dropped
  int nRequests = 0;                           // made so far in this check
};

// Receives each finding; the record is reset for the next one after the call.
using ProofResultSink = std::function<void(ZMTResult&)>;

class CProofRules {
 public:
  CProofRules(ProofContext& ctx, std::vector<Token>& vTokens, ProofResultSink fnAdd);
  // Runs the rules over the token list (token 0 the begin marker, the last one the end marker) and
  // fills in the tokens' offsets. nLevel is the paragraph's level (-512: a formula).
  void ApplyProofRules(int nParaId, int nLevel);
  // Asks the service about the run of tokens nFirst .. nEnd (nEnd the word that ended the run) whose
  // text is strRun at byte nOffset, and records its revisions as "1.5.1" findings.
  void CheckSpelling(const std::string& strRun, size_t nFirst, size_t nEnd, int nOffset, int nParaId);

 private:
  void Record(const char* pszAction, const char* pszLabel, const std::string& strValue,
              std::vector<std::string> vArgs, int nOffset);
  bool IsEnglishParagraph(int nLevel) const;
  // The Chinese punctuation rules read Chinese prose only: not contents lines, reference entries,
  // formulas, or lines without a Chinese character (code, English titles, addresses).
  bool PunctuationApplies(int nLevel) const;
  // Whether the text stops on a word after at least kCutParagraphChars characters.
  bool EndsCut() const;
  bool EnglishWordIsValid(const std::string& strWord) const;
  int PairFrequency(const std::string& strFirst, const std::string& strSecond) const;

  static constexpr size_t kCutParagraphChars = 40;
  ProofContext& m_ctx;
  std::vector<Token>& m_vecToken;
  ProofResultSink m_fnAdd;
  ZMTResult m_result;
  int m_nParaId = 0;
};

// Runs the rules and returns the findings in the order they were made.
std::vector<ZMTResult> ApplyProofRules(ProofContext& ctx, std::vector<Token>& vTokens, int nParaId, int nLevel);
