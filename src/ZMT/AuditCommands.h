// The value-level checks of the nine audit commands, over plain values: the audit agent collects the values
// (key values, tuples, table rows) and turns the findings into check records.
//
// What the agent passes:
// - values and groups are KeyVal copies; a "group" is the tuple or table row that holds the value under
//   check (empty in scope 1); attribute ids are those of the report type's rule set, resolved by the agent
//   from the names the commands name ("Safety_Tiaowenhao", "contract_fee" ...); -1 for a name the rule set
//   does not know (then nothing matches);
// - "done" maps: one byte per attribute id (the rule set's attribute count), zeroed by the agent at the start
//   of each check: one for audit_unique, one for audit_unique_tuple;
// - one CAuditSearchSession per check (the servers' addresses, the connection state, the notes);
// - findings with an empty text take the document's text of their paraId (the agent reads it).
// Each command returns the number of findings added, 0 when it records nothing, -1 when it stopped with a
// message (last-error text and error log).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Docx/KeyVal.h"
#include "ZMT/AuditEval.h"
#include "ZMT/Citation.h"
#include "ZMT/SearchClient.h"

// Findings of one rule beyond this many are not recorded (a note says how many were left out).
constexpr size_t kAuditFindingCap = 1000;

// ---- key-value lists ----
// Index of the first value with the attribute at or after nStart, -1 when none.
int FindKeyValIndex(const std::vector<KeyVal>& vec, int32_t nId, int nStart = 0);
// As FindKeyValIndex, copying that value's text (empty when none).
int FindKeyValById(const std::vector<KeyVal>& vec, int32_t nId, std::string& strText, int nStart = 0);
// Same length and, position by position, the same attribute and text.
bool TuplesEqual(const std::vector<KeyVal>& a, const std::vector<KeyVal>& b);
// Whether row a sorts before row b: position by position up to the shorter row, the lower attribute id, then
// the text in byte order.
bool CompareTableRows(const std::vector<KeyVal>& a, const std::vector<KeyVal>& b);
// Adds the n-gram similarity of strSought against each document's field to its score (scores start at 0 when
// empty); with bFilter a document below 1 is removed, then every one more than 0.1 below the best. The
// number of documents left, -1 when there were none.
int BuildTableMatchVector(std::vector<SearchDocument>& docs, std::vector<float>& scores, const std::string& strField,
                          const std::string& strSought, bool bFilter);

// ---- the search servers of one check ----
class CAuditSearchSession {
 public:
  enum Server { CLAUSE = 0, ARGUMENT = 1 };
  using NoteSink = std::function<void(const std::string&)>;

  // "SearchAgent.xml" read on first use; a file that cannot be read stops every look-up ("Failed reading
  // file " once).
  explicit CAuditSearchSession(const std::string& strConfigPath);
  // The servers given.
  explicit CAuditSearchSession(const SearchAgentConfig& config);

  // Notes for the knowledge log (the agent's sink); without one they go to the information log.
  void SetNoteSink(NoteSink sink) { m_sink = std::move(sink); }
  // The related-word test of standard prefixes (the default related-word dictionary); none: equal only.
  void SetPrefixRelation(PrefixRelation related) { m_related = std::move(related); }
  const PrefixRelation& Related() const { return m_related; }

  // One look-up. After the first failure of a server ("Cannot connect server @" and its host, once) the
  // later look-ups of this check to that server fail at once.
  bool Query(Server server, const std::string& strQuery, int nSecondWord, std::string& strReply);
  void Note(const std::string& strNote);
  // Look-ups sent to a server (tests).
  int Sent(Server server) const { return m_nSent[server]; }

 private:
  bool Configured();

  std::string m_strConfigPath;
  SearchAgentConfig m_config;
  int m_nConfig = 0;  // 0 not read, 1 read, -1 unreadable
  bool m_bDown[2] = {false, false};
  int m_nSent[2] = {0, 0};
  NoteSink m_sink;
  PrefixRelation m_related;
};

// ---- the commands ----
// audit_not_null for one not-null field: values = every value of its attribute in the document. A finding when
// there is none, or exactly one whose text is empty (NewStr the show name, code "12.1" when strCode is empty).
bool AuditNotNull(const std::vector<KeyVal>& values, const std::string& strShowName, const std::string& strCode,
                  AuditFinding& out);

// audit_unique: values = every value of the value's attribute in the document, in document order. The first
// of them is the reference; every value whose text differs is a "3.1" finding (revision C).
int AuditUnique(const KeyVal& value, const std::vector<KeyVal>& values, std::vector<uint8_t>& done,
                std::vector<AuditFinding>& out);

// audit_num_check: a value that is not figures but a Chinese numeral is a "1.2.4" finding with the figures.
int AuditNumCheck(const KeyVal& value, std::vector<AuditFinding>& out);

// audit_num_chinese: the first capital amount ("contract_feebig") against the first figure ("contract_fee"),
// compared in exact cents; a "11.1" finding on the figure.
int AuditNumChinese(const std::vector<KeyVal>& capitals, const std::vector<KeyVal>& figures,
                    std::vector<AuditFinding>& out);

// audit_unique_tuple (scopes 2 and 3): ruleFields = the rule's field ids (scope ids among them are ignored);
// groups = every tuple of the agent, then every row of every result table.
int AuditUniqueTuple(const KeyVal& value, const std::vector<int32_t>& ruleFields,
                     const std::vector<std::vector<KeyVal>>& groups, std::vector<uint8_t>& done,
                     std::vector<AuditFinding>& out);

// audit_standard_id (scopes 2 and 3): the value is the cited title, the group holds the cited number and date.
struct StandardIdAttrs {
  int32_t number = -1;  // "Safety_Tiaowenhao"
  int32_t date = -1;    // "Safety_Date"
};
int AuditStandardId(const KeyVal& value, const std::vector<KeyVal>& group, const StandardIdAttrs& attrs,
                    CAuditSearchSession& session, std::vector<AuditFinding>& out);

// audit_standard_argument: the value is a required value; the group also holds the standard's text, the real
// value and the verdict.
struct StandardClause {
  std::string tiaowen;     // "safety_tiaowen": the clause's title
  std::string tiaowenhao;  // "safety_tiaowenhao"
  std::string section;     // "safety_section"
  std::string device;      // "safety_device"
  std::string building;    // "safety_building"
  KeyVal distance;         // "safety_distance" (a finding may be on it)
  std::string unit;        // "safety_unit"
};
// SEAM for the agent: scans the standard's text as one paragraph (paraId given) with the knowledge rules of
// report type 8, proofreading and the sentence service off, and fills the first value of each attribute of
// the clause. false when it cannot scan. An empty function means report type 8 has no processor.
using StandardTextScan = std::function<bool(const std::string& strText, int32_t nParaId, StandardClause& clause)>;
struct StandardArgumentInput {
  int32_t standard = -1;  // "safety_standard"
  int32_t realval = -1;   // "safety_realval"
  int32_t isValid = -1;   // "safety_IsValid"
  std::string level;      // text of the check's first "safety_level" value
  std::string recycle;    // text of the check's first "safety_recycle" value
  StandardTextScan scan;
};
int AuditStandardArgument(const KeyVal& value, const std::vector<KeyVal>& group, const StandardArgumentInput& in,
                          CAuditSearchSession& session, std::vector<AuditFinding>& out);

// audit_date: a value that is no valid written date is a "99.1" finding.
int AuditDate(const KeyVal& value, std::vector<AuditFinding>& out);
// audit_person_id: a value that fails the identity-number check is a "99.2" finding.
int AuditPersonId(const KeyVal& value, std::vector<AuditFinding>& out);
