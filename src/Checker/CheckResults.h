// Check records and the collector of a worker: every finding of every check becomes a CheckRecord
// handed to CCheckResults::AddCheck; the collector sorts, de-duplicates, counts and scores them and
// writes and reads the result as XML ("_Check.xml") or JSON ("_Check.json").
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <json/json.h>

class CDocxParser;
class CErrorMsgTable;

enum CheckField { FIELD_FONT = 0, FIELD_FONTSIZE = 1, FIELD_TEXT = 2, FIELD_LEVEL = 3, FIELD_LINE_SPACE = 4, FIELD_CONTENT = 5 };
// Index into "IUDCM".
enum ReviseType { REVISE_INSERT = 0, REVISE_UPDATE = 1, REVISE_DELETE = 2, REVISE_REFERENCE = 3, REVISE_MESSAGE = 4 };

// paraId of a finding about the whole document.
constexpr uint32_t kDocumentParaId = 0xFFFFFFFFu;

struct CheckRecord {
  int32_t page_num = 0;
  uint32_t paraId = 0;
  int32_t offset = 0;
  std::string errorno;
  std::string errormsg;
  std::string text;
  int32_t field = FIELD_TEXT;
  std::string OrgStr;
  int32_t revisetype = REVISE_UPDATE;
  std::string NewStr;
  uint32_t new_paraId = 0;

  // Back to the initial values but errorno and text, so that a producer sets those once for
  // several findings.
  void Reset();
  // The neighbour test: paraId, field, offset, errorno and OrgStr (NewStr when OrgStr is empty).
  bool IsSameCheck(const CheckRecord& prev) const;
  bool operator==(const CheckRecord& o) const;

  void ToXml(std::string& strOut) const;
  void ToJson(Json::Value& out) const;
  // A "<check>" ... "</check>" range (its closing tag may be missing), or one "Errors" object.
  void Parse(const std::string& strXmlRange);
  void Parse(const Json::Value& v);
};

const char* FieldName(int nField);
int FieldFromName(const std::string& strName);

struct ErrorStat {
  int count = 0;
  float score = 0;
};

class CCheckResults {
 public:
  CCheckResults() = default;

  void AddCheck(CheckRecord& record);
  // Removes every record (a new check starts).
  void Clear();
  void Summarize();
  const std::string& ToXml(const std::string& strDocxPath, const std::string& strDocxFile, int nReportType,
                           const std::string& strUrlPrefix, CDocxParser* pDocx);
  const std::string& ToJson(const std::string& strDocxPath, const std::string& strDocxFile, int nReportType,
                            const std::string& strUrlPrefix, CDocxParser* pDocx);
  // 1 loaded, -1 failed (records untouched); a "json" extension (any case) reads the JSON form.
  int LoadResult(const std::string& strPath);
  int LoadJsonResult(const std::string& strPath);
  // Records whose errorno equals the code exactly; the order of the others is kept.
  int RemoveChecks(const std::string& strErrorNo);

  // The table of messages and scores; null: the process-wide table.
  void SetErrorTable(const CErrorMsgTable* pTable) { m_pErrorTable = pTable; }

  // Header values of the last result written or read.
  std::string docxPath, docxFile, url_prefix;
  int reportType = 0;
  std::vector<CheckRecord> m_vecCheck;
  std::string m_sOutput;
  std::map<std::string, ErrorStat> m_mapStat;
  std::map<uint32_t, int> m_mapChapter;
  CDocxParser* m_pDocx = nullptr;  // not owned
  int TotalCount = 0;
  bool m_bSummarised = false;

 private:
  // Keeps the header values of a result being written and summarises the records.
  void BeginResult(const std::string& strDocxPath, const std::string& strDocxFile, const std::string& strUrlPrefix,
                   CDocxParser* pDocx);
  const CErrorMsgTable* Table() const;
  std::string MessageOf(const std::string& strErrorNo) const;
  // Scores every code into m_mapStat; the total score.
  double Score();
  // Replaces the records from a parsed load, then summarises.
  void TakeLoaded(std::vector<CheckRecord>& vRecords);

  const CErrorMsgTable* m_pErrorTable = nullptr;
};
