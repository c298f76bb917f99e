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
struct ParaInfo;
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
  // Scans the document (headers, footers, body, then each table: caption, then cells), then the rules
  // on other rules' values, and writes the knowledge outputs beside it (output format 0 XML, else
  // JSON). In debug mode the debug JSON goes beside the document. 0.
  int ScanDoc(CDocxParser* pDocx, int nOutputFormat, bool bDebug);
  // Rules whose field names a key read that key's values; generate_singlekey rules run.
  void ScanRules();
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
  std::string KeyValToXml(const KeyVal& kv) const;  // texts XML-escaped
  Json::Value TuplesToJson() const;
  Json::Value TablesToJson() const;
  // The key values, entities, tuples and tables as one JSON text (kept while the agent lives).
  const std::string& GetResultJson();

  // ---- tuple pass, aggregate keys, triples ----
  void GenerateTuple();
  bool BuildTuples(size_t nKeyVal, const IndexEntry& entry);
  void ExpandReportDates(const Tuple& tuple, int nRule);
  void GenerateSingleKey(int nRule);
  void SplitTimeWords(const std::string& strText, std::vector<std::string>& vecOut);
  int BuildTriples(const Tuple& tuple, int nRule);
  int FindTripleSubjects(const std::string& strName, const std::string& strValue, std::vector<std::string>& vecOut) const;

  // ---- look-ups (the key index is built first when empty) ----
  int FindKeyValuesById(int nKey, KeyVal& out, int nParaId, int nOffset);
  int FindKeyValue(const std::string& strName, KeyVal& out);
  int GetKeyValueText(const std::string& strName, std::string& strOut);
  int GetKeyValueList(const std::string& strName, std::vector<KeyVal>& vecOut);
  int FindNearestKeyValues(int nKey, std::vector<KeyVal>& vecOut, int nParaId, int nOffset, int nDirection,
                           bool bNearestOnly);

  // ---- table helpers ----
  int CollectHeaderTexts(bool bRowWise, size_t k, std::vector<std::string>& vecOut) const;
  static void MergeHeaderTexts(std::vector<std::string>& vecHeaders, const std::vector<std::string>& vecNext);
  std::string GetTableCellText(size_t nTable, size_t nRow, size_t nCol) const;
  int IsOrganizationName(const std::string& strName);

  // ---- knowledge output files: stem + suffix, each through a temporary name; "" writes none ----
  void OutputKeyValXml(const std::string& strStem);
  void OutputTupleXml(const std::string& strStem);
  void OutputTableXml(const std::string& strStem);
  void OutputArgumentXml(const std::string& strStem);
  void OutputKeyValJson(const std::string& strStem);
  void OutputTupleJson(const std::string& strStem);
  void OutputTableJson(const std::string& strStem);
  void OutputArgumentJson(const std::string& strStem);
  void OutputKgJson(const std::string& strStem);
  void OutputTupleTxt(const std::string& strStem);
  // Every file of an output format (0 XML, else JSON) in the documented order.
  void OutputKnowledge(const std::string& strStem, int nFormat);
  const std::string& GetKgJson() const { return m_sKgJson; }
  const std::string& GetKeyValJson() const { return m_sKeyValJson; }
  const std::string& GetEntityJson() const { return m_sEntityJson; }
  const std::string& GetTupleJson() const { return m_sTupleJson; }

  // The document the actions read (not owned) and the scan's cursors.
  void SetDocument(CDocxParser* pDocx) { m_pDocx = pDocx; }
  void SetCursors(uint64_t nTable, uint64_t nRow, uint64_t nCol, uint64_t nCellPara, uint64_t nBodyPara) {
    m_nTable = nTable, m_nRow = nRow, m_nCol = nCol, m_nCellPara = nCellPara, m_nBodyPara = nBodyPara;
  }
  uint64_t TableCursor() const { return m_nTable; }
  uint64_t RowCursor() const { return m_nRow; }
  uint64_t ColCursor() const { return m_nCol; }
  // Names EmailExtract learned during this agent's life (kept in memory only, never saved).
  const std::vector<std::string>& LearnedUserWords() const { return m_vecLearnedWord; }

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
  const std::vector<ArgumentRecord>& Arguments() const { return m_vecArgument; }
  const std::vector<Triple>& TriplesEAV() const { return m_vecTripleEAV; }
  const std::vector<Triple>& TriplesHRT() const { return m_vecTripleHRT; }
  const std::vector<KeyVal>& GeneratedDates() const { return m_vecGeneratedDate; }
  const std::vector<Token>& Tokens() const { return m_vecToken; }
  const std::string& CurrentText() const { return m_sCurText; }
  const Json::Value& DebugJson() const { return m_jsonDebug; }
  // Byte offset in the caller's text of a byte offset in the blank-free text.
  int CallerOffset(int nBlankFree) const;
  // Whether the text as given had blanks right before token i.
  bool BlankBefore(size_t i) const;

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
  // Extraction actions and table rules; -1 when nothing was found.
  int ConvertAction(int nRule, int nParaId);
  // The paragraphs an action reads: the current cell's from m_nCellPara for a cell paragraph,
  // else the body list from m_nBodyPara.
  std::vector<const ParaInfo*> ActionParagraphs(int nParaId, int nLevel) const;
  // The tagged segmentation of a text (the segmenter set, else the pooled engine).
  std::string SegmentTagged(const std::string& strText) const;
  // Writes one file through a temporary name; false (last-error text set) when it fails.
  bool WriteOutput(const std::string& strPath, const std::string& strText) const;
  void WriteKeyValJsonFile(std::vector<KeyVal>& vecList, const std::string& strPath, std::string& strKept,
                           Json::Value& object);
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
  std::vector<ArgumentRecord> m_vecArgument;
  std::vector<Triple> m_vecTripleEAV, m_vecTripleHRT;
  std::vector<KeyVal> m_vecDuringDate, m_vecDuringEndDate, m_vecGeneratedDate;
  std::vector<std::string> m_vecLearnedWord;
  std::string m_sResultJson, m_sKgJson, m_sKeyValJson, m_sEntityJson, m_sTupleJson;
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
