// Evaluation of a compiled audit expression (contract_fee + tax_fee = total_fee, a in [x;y], sum(f) = g) over
// the values the knowledge rules extracted, and the "1000" finding of an expression that does not hold.
// The audit agent supplies the document's values through IAuditValues and the scope through AuditEvalScope.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Docx/KeyVal.h"
#include "ZMT/AuditStore.h"

// Rule codes of the audit findings.
namespace audit_codes {
constexpr char kNotNull[] = "12.1";       // default of audit_not_null
constexpr char kUnique[] = "3.1";         // audit_unique, audit_unique_tuple
constexpr char kNumCheck[] = "1.2.4";     // audit_num_check
constexpr char kNumChinese[] = "11.1";    // audit_num_chinese
constexpr char kStdOlderDate[] = "2.1";   // audit_standard_id: a newer edition date
constexpr char kStdWithdrawn[] = "2.2";   // audit_standard_id: withdrawn
constexpr char kStdNumber[] = "2.8";      // audit_standard_id: another number
constexpr char kArgUnknown[] = "2.9";     // audit_standard_argument: the clause is unknown
constexpr char kArgValue[] = "2.10";      // audit_standard_argument: the clause's value differs
constexpr char kArgRequired[] = "2.11";   // audit_standard_argument: the required value differs
constexpr char kArgValid[] = "2.12";      // audit_standard_argument: the verdict is wrong
constexpr char kDate[] = "99.1";          // audit_date
constexpr char kPersonId[] = "99.2";      // audit_person_id
constexpr char kExpression[] = "1000";    // an expression that does not hold
}  // namespace audit_codes

// Revision types of a finding.
enum AuditRevision { AUDIT_REVISION_I = 0, AUDIT_REVISION_U = 1, AUDIT_REVISION_D = 2, AUDIT_REVISION_C = 3 };

// One finding, for the agent to turn into a check record.
struct AuditFinding {
  std::string code;          // errorno
  std::string oldText;       // OrgStr
  std::string newText;       // NewStr
  int32_t paraId = 0;
  int32_t offset = 0;
  int revision = AUDIT_REVISION_U;
  int32_t targetParaId = -1;  // new_paraId: the paragraph of the value compared with (-1 none)
  std::string text;           // the record's text; "" means the document's text of paraId (the agent reads it)
  std::string message;        // errormsg
};

// The document's values as the evaluator reads them.
class IAuditValues {
 public:
  virtual ~IAuditValues() = default;
  // The first value of the attribute among all values of the document (no position filter); false when the
  // document has none.
  virtual bool FirstDocumentValue(int32_t nAttrId, KeyVal& out) const = 0;
};

struct AuditEvalScope {
  int scope = 1;                                            // 1 single value, 2 tuple, 3 table row
  const std::vector<KeyVal>* group = nullptr;               // the tuple or row under check; null in scope 1
  const std::vector<std::vector<KeyVal>>* table = nullptr;  // scope 3: every row of the current table
  std::vector<uint8_t>* sumDone = nullptr;  // scope 3: one byte per attribute id, this table's sums already made
  bool debug = false;                       // evaluation lines on the standard error stream
};

enum AuditEvalStatus {
  AUDIT_EVAL_DONE = 1,         // ran to the end
  AUDIT_EVAL_BAD_RULE = -1,    // no such compiled rule, or a command
  AUDIT_EVAL_NO_VALUE = -2,    // an operand without a value
  AUDIT_EVAL_SYNTAX = -3,      // brackets, lists, operands missing
  AUDIT_EVAL_ARITHMETIC = -4,  // division by zero, overflow
  AUDIT_EVAL_SUM_DONE = -5,    // this table's sum was already evaluated: no message, no finding
};

struct AuditEvalResult {
  int status = AUDIT_EVAL_BAD_RULE;
  double value = 0;          // the final value (status 1)
  bool hasFinding = false;   // the final value is exactly 0: a "1000" finding
  AuditFinding finding;
  std::string message;       // why it stopped (also in the last-error text and the error log)
};

// Evaluates compiled rule nRuleIndex of the store for the value under audit. Operands: a literal's text; a
// field: with the field list exactly "same_tuple" its first value in the group, else the value under audit
// when the attribute is its own, else the document's first value of the attribute, else the evaluation stops
// ("Invalid value at "). A final value of 0 fills the "1000" finding (text set in scope 3 only).
AuditEvalResult EvalExpression(const CAuditStore& store, int nRuleIndex, const KeyVal& value,
                               const AuditEvalScope& scope, const IAuditValues& values);

// The number at the start of a text: blanks skipped, an optional sign, digits with thousands separators ','
// between them dropped ("1,200,000.00"), a fraction; a '%' anywhere divides by 100. false when the text does
// not begin with a number.
bool ParseAuditNumber(const std::string& strText, double& dValue);
// A money amount at the start of a text in exact cents (no floating point); a third decimal rounds half up.
// false when the text does not begin with a number or the amount does not fit.
bool ParseMoneyCents(const std::string& strText, int64_t& nCents);

// "Tuple %zd/%zd\r" of the table pass: only in debug mode, and on the standard error stream.
void AuditTableProgress(size_t nRow, size_t nRows, bool bDebug);
