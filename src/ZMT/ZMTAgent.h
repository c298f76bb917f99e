// The knowledge-rule agent of one call: scans texts against a rule set, matches the rules found
// through the token index, and keeps the findings and the values they carry.
#pragma once
#include <json/json.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Docx/KeyVal.h"
#include "ZMT/Token.h"
#include "ZMT/ZMTResult.h"
#include "ZMT/ZMTRule.h"

class CZMTRuleSet;
class CDocxParser;
class CBufferRegistry;
struct ProofContext;

using Tuple = std::vector<KeyVal>;
using Table = std::vector<std::vector<KeyVal>>;

class CZMTAgent {
 public:
  // The rule set must stay unchanged while the agent lives (the caller holds it for reading).
  explicit CZMTAgent(const CZMTRuleSet& ruleSet);
  ~CZMTAgent();
  CZMTAgent(const CZMTAgent&) = delete;
  CZMTAgent& operator=(const CZMTAgent&) = delete;

  // Scans one text; the result of the last match that reported one, -1 when none did. Offsets of
  // findings are byte offsets in the text given (plus nBaseOffset).
  int ScanText(const std::string& strText, int nParaId, int nLevel, int nFieldFilter, int nRuleFilter,
               int nBaseOffset);
  // Every line of the text as paragraph 0, 1, ...; the debug JSON text (valid while the agent lives).
  const char* ScanTextMem(const std::string& strText, int nRuleFilter);
  void ClearResults();

  // ---- matching ----
  int MatchRule(const IndexEntry& entry, int nToken, ZMTResult& result, Json::Value& debug);
  int MatchFirstBlock(const IndexEntry& entry, int nToken, Json::Value& debug);
  int MatchKnowledge(int nRule, int nStart, ZMTResult& result, Json::Value& debug);
  int MatchGrid(int nRule, int nGrid, int& nPos, int& nLimit, ZMTResult& result, Json::Value& debug);
  bool MatchBlock(const Block& block, int nToken, Json::Value& debug);
  bool CheckRuleBlock(int nRule, Json::Value& debug);
  struct CellGridAssignment {
    std::string strText;
    int nGrid = -1;
  };
  int MatchCellGrid(int nRule, const std::vector<std::string>& vecHeaders, std::vector<CellGridAssignment>& vecOut);

  // ---- results ----
  int AddResult(ZMTResult& result);
  void FillRuleInfo(int nRule, ZMTResult& result) const;
  void SortKeyValues();
  void BuildKeyIndex();
  Json::Value KeyValToJson(const KeyVal& kv) const;

  // The proofreading pass runs after the rule loop when a context is given and one of its switches is on.
  void SetProofContext(ProofContext* pContext) { m_pProofContext = pContext; }
  void SetDebug(bool bOn) { m_bDebug = bOn; }
  // The tagged segmentation of a blank-free text ("word/tag word/tag"); the pooled engine unless set.
  void SetSegmenter(std::function<std::string(const std::string&)> fn) { m_fnSegment = std::move(fn); }
  // Writes "Match_Debug.txt" into this folder after ScanTextMem (empty: no file).
  void SetDebugFolder(const std::string& strFolder) { m_strDebugFolder = strFolder; }

  const std::vector<ZMTResult>& Results() const { return m_vecZMTResult; }
  const std::vector<KeyVal>& KeyValues() const { return m_vecKeyVal; }
  const std::vector<KeyVal>& Entities() const { return m_vecEntity; }
  const std::vector<Tuple>& Tuples() const { return m_vecTuple; }
  const std::vector<Table>& Tables() const { return m_vecTable; }
  const std::map<int, std::vector<KeyVal>>& KeyIndex() const { return m_mapKeyIndex; }
  const std::vector<Token>& Tokens() const { return m_vecToken; }
  const std::string& CurrentText() const { return m_sCurText; }
  const Json::Value& DebugJson() const { return m_jsonDebug; }
  // Byte offset in the caller's text of a byte offset in the blank-free text.
  int CallerOffset(int nBlankFree) const;

 private:
  // The tokens of the blank-free text; each token's start in it.
  void BuildTokens(const std::string& strSegmented, Json::Value& debug);
  int TagSkipLength(size_t i) const;  // tokens of an HTML tag starting at i (0 when none)
  // Caller offset of token i (HTML tags before it not counted).
  int TokenOffset(size_t i) const;
  int DispatchEntry(const IndexEntry& entry, const Knowledge& rule, size_t nToken, int nOffset, int nParaId,
                    int nLevel, int nBaseOffset, Json::Value& debug, bool& bEmailSeen, bool& bStopToken,
                    bool& bReports);
  int RuleSpan(int nRule);
  void AddMessage(Json::Value& debug, const std::string& strText) const;
  void AddMessage(Json::Value& debug, const char* pszText) const;
  // Extraction actions and table rules: their own issue. Each returns -1 (nothing found).
  int ConvertAction(const Knowledge& rule, int nParaId);
  int ParagraphExtract(ZMTResult& result, int nLevel);
  int UnitExtract(const std::string& strText, ZMTResult& result, size_t nToken, int nOffset);
  int BetweenExtract(const std::string& strText, ZMTResult& result, size_t nToken, int nLevel, int nOffset);
  int EmailExtract(const std::string& strText, ZMTResult& result, int nOffset);
  int CountryExtract(const std::string& strText, ZMTResult& result, int nOffset);
  int MatchRowColHeadTable(const Knowledge& rule);
  int MatchSingleRowTable(ZMTResult& result);
  int MatchHeaderTable(ZMTResult& result);
  int SectionExtract(ZMTResult& result);

  const CZMTRuleSet& m_ruleSet;
  std::string m_sDebugText;
  Json::Value m_jsonDebug;
  std::map<int, std::vector<KeyVal>> m_mapKeyIndex;
  int m_nIndexedToken = 0;
  std::vector<Token> m_vecToken;
  std::vector<int> m_vecTokenPos;   // start of each token in m_sCurText
  std::vector<int> m_vecSkipBefore; // caller bytes of HTML tags skipped before each token
  uint64_t m_nTable = 0, m_nRow = 0, m_nCol = 0, m_nCellPara = 0, m_nBodyPara = 0;
  IndexEntry m_curEntry;
  bool m_bDebug = false;
  int m_nCurAction = -1;
  std::string m_sCurText;           // the scanned text without blanks and line ends
  std::string m_sOrgText;           // the text as given
  std::vector<int32_t> m_vecByteMap; // blank-free byte -> byte of the text as given (one more for the end)
  std::unique_ptr<CBufferRegistry> m_pRegistry;
  std::vector<ZMTResult> m_vecZMTResult;
  std::vector<KeyVal> m_vecKeyVal;
  std::vector<KeyVal> m_vecEntity;
  std::vector<Tuple> m_vecTuple;
  std::vector<Table> m_vecTable;
  CDocxParser* m_pDocx = nullptr;
  ProofContext* m_pProofContext = nullptr;
  std::string m_strDebugFolder;
  struct RuleInfo {
    bool bFilled = false;
    std::string strNo, strAction;
    std::vector<std::string> vecArgs;
    int32_t nCredit = 0, nFlag = 0;
  };
  mutable std::vector<RuleInfo> m_vecRuleInfo;  // per rule, filled on first match
  std::vector<std::string> m_vecTagWord;  // per word id: its text when it is a tag word
  std::vector<int> m_vecRuleSpan;   // longest token span per rule, -1 until computed
  std::function<std::string(const std::string&)> m_fnSegment;
  int m_nScanDepth = 0;             // nested scans keep the caller's tokens and text
};

// Value texts are capped at this many bytes (cut at a character boundary).
constexpr size_t kMaxMatchedValueBytes = 4096;
// Debug messages kept per scanned text; a long text against many rules would otherwise make a debug
// text of gigabytes.
constexpr Json::ArrayIndex kMaxDebugMessages = 20000;
