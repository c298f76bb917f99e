/*
 * Evaluates one compiled audit rule against a value and turns a failed rule into a finding, and
 * parses the figures that audits compare. EvalExpression runs a throwaway Evaluator: Run looks up
 * the rule, Walk feeds its infix tokens to an operand stack and an operator stack, and Finish
 * reduces what is left to one number, where zero means the rule failed. Any step that cannot go on
 * records a status through Stop and returns false, which ends the walk without a finding.
 * ParseAuditNumber gives doubles for the expressions, ParseMoneyCents exact cents; both split
 * their text with SplitNumber.
 */
#include "ZMT/AuditEval.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/LastError.h"
#include "foundation/NumUtility.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits are kept as text so that each parser can choose its own precision: a double for
// expressions, an integer count of cents for money.
struct NumberParts {
  bool negative = false;
  std::string whole;  // integer digits, separators dropped
  std::string frac;   // fraction digits
};

// The number at the start of a text; a ',' counts as a thousands separator only before exactly three digits.
bool SplitNumber(const std::string& s, NumberParts& out) {
  out = NumberParts();
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) out.negative = s[i++] == '-';
  // "1,234,567" gives 1234567. In "1,2345" four digits follow the comma, so reading stops there
  // and the number is 1.
  while (i < s.size()) {
    if (IsDigit(s[i])) {
      out.whole += s[i++];
    } else if (s[i] == ',' && !out.whole.empty() && i + 3 < s.size() && IsDigit(s[i + 1]) && IsDigit(s[i + 2]) &&
               IsDigit(s[i + 3]) && (i + 4 >= s.size() || !IsDigit(s[i + 4]))) {
      ++i;
    } else {
      break;
    }
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) out.frac += s[i++];
  }
  // Text after the number is ignored, and a text without a single digit fails, so a lone sign or
  // point is no number.
  return !out.whole.empty() || !out.frac.empty();
}

// A text that the evaluator pushes as a number: a digit first, or a sign before a digit or a point.
bool LooksNumeric(const std::string& s) {
  // Stricter than SplitNumber, which skips leading blanks: " 12" stays text here and is not pushed
  // as a number.
  if (s.empty()) return false;
  size_t p = s[0] == '+' || s[0] == '-' ? 1 : 0;
  if (p >= s.size()) return false;
  return IsDigit(s[p]) || (s[p] == '.' && p + 1 < s.size() && IsDigit(s[p + 1]));
}

// Two decimals, the form in which results are shown as replacement text. snprintf cuts a huge
// value to the buffer instead of overrunning it.
std::string Format2(double v) {
  char buf[64];
  snprintf(buf, sizeof buf, "%.2lf", v);
  return buf;
}

bool IsToken(const AuditToken& t, int nType, int nCode) { return t.type == nType && t.code == nCode; }
bool IsOpenBracket(const AuditToken& t) { return IsToken(t, AUDIT_TOKEN_OPERATOR, 5) || IsToken(t, AUDIT_TOKEN_OPERATOR, 7); }

// One evaluation of one rule. It keeps references to the store, the value, the scope and the value
// source, so these must outlive it, and its stacks are never reset, so each evaluation needs a new
// object.
class Evaluator {
 public:
  Evaluator(const CAuditStore& store, int nRule, const KeyVal& value, const AuditEvalScope& scope,
            const IAuditValues& values)
      : m_store(store), m_c(store.Compiled()), m_nRule(nRule), m_value(value), m_scope(scope), m_values(values),
        m_kvCurrent(value) {}

  // The index is checked before anything is read from the rule table. Finish runs only when Walk
  // got through every token, so a stopped rule keeps the status and message of the step that
  // stopped it.
  AuditEvalResult Run() {
    if (m_nRule < 0 || static_cast<size_t>(m_nRule) >= m_c.rules.size()) {
      Stop(AUDIT_EVAL_BAD_RULE, "No audit rule " + std::to_string(m_nRule));
      return m_result;
    }
    const AuditRule& rule = m_c.rules[static_cast<size_t>(m_nRule)];
    m_strRule = m_store.RuleText(rule);
    // True only when the rule's field list is exactly one entry and that entry is the same-tuple
    // marker; FieldValue then looks in the group first.
    m_bSameTupleOnly = rule.fieldEnd - rule.fieldStart == 1 && rule.fieldStart >= 0 &&
                       static_cast<size_t>(rule.fieldStart) < m_c.pool.size() &&
                       m_c.pool[static_cast<size_t>(rule.fieldStart)] == kAuditSameTuple;
    if (Walk(rule.tokens)) Finish();
    if (m_scope.debug)
      fprintf(stderr, "Audit %s: %s-> %s\n", m_c.Text(rule.no), m_strRule.c_str(),
              m_result.status == AUDIT_EVAL_DONE ? Format2(m_result.value).c_str() : m_result.message.c_str());
    return m_result;
  }

 private:
  struct Value {
    int kind;  // 2 number, 3 truth value
    double v;
  };

  // Returns false so that callers can stop and leave in one statement. An empty message sets the
  // status without reporting an error.
  bool Stop(int nStatus, const std::string& strMsg) {
    m_result.status = nStatus;
    m_result.message = strMsg;
    if (!strMsg.empty()) ReportError(strMsg);
    return false;
  }

  // Shunting-yard pass over the infix tokens. Inclusion, Sum and Integer take i by reference
  // because they consume their own arguments; they leave it on the last token used and the loop
  // steps past it. An unknown token is reported and skipped, and the walk goes on.
  bool Walk(const std::vector<AuditToken>& toks) {
    const size_t n = toks.size();
    for (size_t i = 0; i < n; ++i) {
      const AuditToken& t = toks[i];
      // Saved before the reset, so it tells whether the token directly before this one pushed a
      // number; Inclusion needs that to know whose number is on top of the stack.
      const bool bAfterNumber = m_bLastPushedNumber;
      m_bLastPushedNumber = false;
      switch (t.type) {
        case AUDIT_TOKEN_LITERAL:
        case AUDIT_TOKEN_FIELD:
          if (!Operand(t)) return false;
          break;
        case AUDIT_TOKEN_OPERATOR:
          if (t.code >= 9 && t.code <= 12) {
            if (!Inclusion(toks, i, bAfterNumber)) return false;
          } else if (t.code == 13) {
            if (!Sum(toks, i)) return false;
          } else if (t.code == 14) {
            if (!Integer(toks, i)) return false;
          } else if (t.code >= 1 && t.code <= 8) {
            if (!Operator(t)) return false;
          } else {
            ReportError("Invalid expression at " + m_store.TokenText(t));
          }
          break;
        case AUDIT_TOKEN_COMPARISON:
        case AUDIT_TOKEN_LOGIC:
          if ((t.type == AUDIT_TOKEN_COMPARISON && t.code >= 100 && t.code <= 105) ||
              (t.type == AUDIT_TOKEN_LOGIC && t.code >= 1000 && t.code <= 1002)) {
            if (!Operator(t)) return false;
          } else {
            ReportError("Invalid expression at " + m_store.TokenText(t));
          }
          break;
        default:  // a command, or a token of no kind: skipped
          ReportError("Invalid expression at " + m_store.TokenText(t));
          break;
      }
    }
    return true;
  }

  // The field's value: the group's under "same_tuple", the value under audit's own, else the document's first.
  bool FieldValue(int32_t nId, KeyVal& kv) const {
    // A group without the field is no failure: the search goes on with the value under audit and
    // then the document.
    if (m_bSameTupleOnly && m_scope.group != nullptr)
      for (const KeyVal& g : *m_scope.group)
        if (g.id == nId) {
          kv = g;
          return true;
        }
    if (m_value.id == nId) {
      kv = m_value;
      return true;
    }
    return m_values.FirstDocumentValue(nId, kv);
  }

  bool Operand(const AuditToken& t) {
    m_strOperand.clear();
    std::string strText;
    if (t.type == AUDIT_TOKEN_LITERAL) {
      strText = m_c.Text(t.code);
      m_bFromKeyValue = false;
    } else {
      KeyVal kv;
      if (!FieldValue(t.code, kv)) return Stop(AUDIT_EVAL_NO_VALUE, "Invalid value at " + m_store.TokenText(t));
      strText = kv.key_value;
      // The last field read is where a finding will be placed, so the order of fields in a rule
      // decides which value gets marked.
      m_kvCurrent = kv;
      m_bFromKeyValue = true;
    }
    if (strText.empty()) return Stop(AUDIT_EVAL_NO_VALUE, "Invalid value at " + m_store.TokenText(t));
    m_strOperand = strText;
    double v = 0;
    // Text that is not a number pushes nothing and stays only in m_strOperand, where an inclusion
    // operator can use it. In arithmetic or a comparison it leaves an operand short.
    if (LooksNumeric(strText) && ParseAuditNumber(strText, v)) {
      m_vals.push_back({2, v});
      m_bLastPushedNumber = true;
    }
    return true;
  }

  bool Operator(const AuditToken& t) {
    if (IsOpenBracket(t)) {
      m_ops.push_back(t);
      return true;
    }
    if (IsToken(t, AUDIT_TOKEN_OPERATOR, 6) || IsToken(t, AUDIT_TOKEN_OPERATOR, 8)) {
      while (!m_ops.empty() && !IsOpenBracket(m_ops.back()))
        if (!Reduce()) return false;
      // An opening bracket's code is one below its closing one (5 and 6, 7 and 8), so "(" closed
      // by "]" stops here as well.
      if (m_ops.empty() || m_ops.back().code != t.code - 1)
        return Stop(AUDIT_EVAL_SYNTAX, "Left bracket '(' or '[' connot matched @ " + m_strRule);
      m_ops.pop_back();
      return true;
    }
    // A lower precedence number binds tighter. Equal ones are reduced first, which makes operators
    // group from the left: 8 - 3 - 2 becomes (8 - 3) - 2 = 3, not 7.
    const int nPrec = m_store.GetPrecedence(t.code);
    while (!m_ops.empty() && !IsOpenBracket(m_ops.back()) && m_store.GetPrecedence(m_ops.back().code) <= nPrec)
      if (!Reduce()) return false;
    m_ops.push_back(t);
    return true;
  }

  // Applies the top operator to the top of the value stack. The right operand was pushed last, so
  // it comes off first; swapping the two would reverse subtraction, division and the ordered
  // comparisons. Callers make sure the stack is not empty and its top is no opening bracket.
  bool Reduce() {
    const AuditToken op = m_ops.back();
    m_ops.pop_back();
    if (op.type == AUDIT_TOKEN_OPERATOR && op.code >= 1 && op.code <= 4) {
      if (m_vals.size() < 2) return Stop(AUDIT_EVAL_SYNTAX, "Arithmetic computation needs two values @ " + m_strRule);
      const double r = m_vals.back().v;
      m_vals.pop_back();
      const double l = m_vals.back().v;
      m_vals.pop_back();
      // A zero divisor would give inf or NaN, every comparison would fail and a false "1000" would follow.
      if (op.code == 4 && r == 0) return Stop(AUDIT_EVAL_ARITHMETIC, "Division by zero @ " + m_strRule);
      const double x = op.code == 1 ? l + r : op.code == 2 ? l - r : op.code == 3 ? l * r : l / r;
      if (!std::isfinite(x)) return Stop(AUDIT_EVAL_ARITHMETIC, "Arithmetic overflow @ " + m_strRule);
      m_vals.push_back({2, x});
      return true;
    }
    if (op.type == AUDIT_TOKEN_COMPARISON) {
      if (m_vals.size() < 2) return Stop(AUDIT_EVAL_SYNTAX, "Logic computation operand is not enough " + m_strRule);
      const double r = m_vals.back().v;
      m_vals.pop_back();
      const double l = m_vals.back().v;
      m_vals.pop_back();
      // Amounts count as equal when they differ by less than 0.009, which absorbs rounding in
      // doubles yet still sees one cent: 100.00 against 100.005 is equal, 100.01 against 100.00 is
      // greater. The six cases share this bound, so exactly one of less, equal and greater holds.
      const double d = l - r;
      bool b = false;
      switch (op.code) {
        case 100: b = d > -0.009 && d < 0.009; break;
        case 101: b = d >= 0.009; break;
        case 102: b = d <= -0.009; break;
        case 103: b = d > -0.009; break;
        case 104: b = d < 0.009; break;
        default: b = d <= -0.009 || d >= 0.009; break;
      }
      // The expected figure is the side opposite the value that gets marked. With fields 100 == 90
      // the last operand is a field, so the finding lies on 90 and proposes "100.00"; with a field
      // 90 == literal 100 the literal on the right is proposed.
      if (!b) m_strNewStr = Format2(m_bFromKeyValue ? l : r);
      m_vals.push_back({3, b ? 1.0 : 0.0});
      return true;
    }
    if (op.type == AUDIT_TOKEN_LOGIC) {
      if (op.code == 1002) {
        if (m_vals.empty()) return Stop(AUDIT_EVAL_SYNTAX, "Logic computation operand is not enough " + m_strRule);
        // Negation takes one operand and replaces it in place, unlike the other logic operators,
        // which take two.
        m_vals.back() = {3, m_vals.back().v == 0 ? 1.0 : 0.0};
        return true;
      }
      if (m_vals.size() < 2) return Stop(AUDIT_EVAL_SYNTAX, "Logic computation operand is not enough " + m_strRule);
      const bool r = m_vals.back().v != 0;
      m_vals.pop_back();
      const bool l = m_vals.back().v != 0;
      m_vals.pop_back();
      m_vals.push_back({3, (op.code == 1000 ? l && r : l || r) ? 1.0 : 0.0});
      return true;
    }
    return Stop(AUDIT_EVAL_SYNTAX, "Left bracket '(' or '[' connot matched @ " + m_strRule);
  }

  // Handles "operand in [list]" in one go and pushes a truth value, without using the operator
  // stack. Codes 9 and 10 compare whole texts ignoring ASCII case, 11 and 12 look for an item
  // inside the operand, case-sensitively; 9 and 11 want a match, 10 and 12 want none. An empty
  // list therefore fails 9 and 11 and satisfies 10 and 12.
  bool Inclusion(const std::vector<AuditToken>& toks, size_t& i, bool bAfterNumber) {
    const int nCode = toks[i].code;
    if (i + 1 >= toks.size() || !IsToken(toks[i + 1], AUDIT_TOKEN_OPERATOR, 7))
      return Stop(AUDIT_EVAL_SYNTAX, "There is no '[' in incuding operator");
    size_t j = i + 2;
    std::vector<std::string> items;
    for (; j < toks.size() && toks[j].type == AUDIT_TOKEN_LITERAL; ++j) items.push_back(m_c.Text(toks[j].code));
    if (j < toks.size() && !IsToken(toks[j], AUDIT_TOKEN_OPERATOR, 8))
      return Stop(AUDIT_EVAL_SYNTAX, "There is no ']' in incuding operator");
    // A numeric operand was pushed; the list takes it as text, or it would stay and fail the rule.
    if (bAfterNumber && !m_vals.empty()) m_vals.pop_back();
    bool bAny = false;
    for (const std::string& item : items) {
      bool b = nCode <= 10 ? strcasecmp(m_strOperand.c_str(), item.c_str()) == 0
                           : m_strOperand.find(item) != std::string::npos;
      if (b) {
        bAny = true;
        break;
      }
    }
    const bool bHolds = (nCode == 9 || nCode == 11) ? bAny : !bAny;
    m_vals.push_back({3, bHolds ? 1.0 : 0.0});
    i = j;  // the "]" (or the end)
    return true;
  }

  // "(" field ")" after sum or integer; the field's id, or -1 with the message given.
  bool FieldArgument(const std::vector<AuditToken>& toks, size_t i, const char* pszOp, int32_t& nId) {
    if (i + 1 >= toks.size() || !IsToken(toks[i + 1], AUDIT_TOKEN_OPERATOR, 5))
      return Stop(AUDIT_EVAL_SYNTAX, std::string("There is no '(' in ") + pszOp + " operator");
    if (i + 2 >= toks.size() || toks[i + 2].type != AUDIT_TOKEN_FIELD)
      return Stop(AUDIT_EVAL_SYNTAX, std::string("There is no 'fieldname' in ") + pszOp + " operator");
    if (i + 3 < toks.size() && !IsToken(toks[i + 3], AUDIT_TOKEN_OPERATOR, 6))
      return Stop(AUDIT_EVAL_SYNTAX, std::string("There is no ')' in ") + pszOp + " operator");
    nId = toks[i + 2].code;
    return true;
  }

  // Reads the document's first value of the field, even under a same-tuple rule, and leaves
  // m_kvCurrent alone, so a finding stays on the field operand read before it or on the audited
  // value.
  bool Integer(const std::vector<AuditToken>& toks, size_t& i) {
    int32_t nId = -1;
    if (!FieldArgument(toks, i, "integer", nId)) return false;
    KeyVal kv;
    if (!m_values.FirstDocumentValue(nId, kv) || kv.key_value.empty())
      return Stop(AUDIT_EVAL_NO_VALUE, "There is no 'fieldname' in integer operator");
    double v = 0;
    if (!(LooksNumeric(kv.key_value) && ParseAuditNumber(kv.key_value, v))) {
      // Not figures: a Chinese numeral; one that does not read stops instead of counting as -1.
      int64_t n = ChineseNumToInt(kv.key_value, true);
      if (n < 0) return Stop(AUDIT_EVAL_NO_VALUE, "Invalid value at " + kv.key_value);
      v = static_cast<double>(n);
    }
    m_vals.push_back({2, v});
    i += 3;
    return true;
  }

  // Adds up one column of the table, so it needs scope 3 with both the row and the table.
  bool Sum(const std::vector<AuditToken>& toks, size_t& i) {
    if (m_scope.scope != 3 || m_scope.group == nullptr || m_scope.table == nullptr)
      return Stop(AUDIT_EVAL_SYNTAX, "sum operator must be process table " + m_strOperand);
    int32_t nId = -1;
    if (!FieldArgument(toks, i, "sum", nId)) return false;
    std::vector<uint8_t>* pDone = m_scope.sumDone;
    const bool bMapped = pDone != nullptr && nId >= 0 && static_cast<size_t>(nId) < pDone->size();
    // The column was already summed in this check: the rule ends quietly, with a status but no
    // message, so that one wrong total is not reported again for every row.
    if (bMapped && (*pDone)[static_cast<size_t>(nId)]) return Stop(AUDIT_EVAL_SUM_DONE, "");
    const std::vector<KeyVal>& row = *m_scope.group;
    // The column's position comes from the current row and is used for every other row, which
    // relies on all rows having their fields in the same order.
    size_t p = 0;
    while (p < row.size() && row[p].id != nId) ++p;
    if (p == row.size()) return Stop(AUDIT_EVAL_NO_VALUE, "There is no 'fieldname' in sum operator");
    if (bMapped) (*pDone)[static_cast<size_t>(nId)] = 1;
    double dSum = 0;
    for (const std::vector<KeyVal>& r : *m_scope.table) {
      if (r.size() <= p || r[p].key_value.empty()) continue;  // a cut table's last row can be shorter
      double v = 0;
      if (ParseAuditNumber(r[p].key_value, v)) dSum += v;
    }
    if (!std::isfinite(dSum)) return Stop(AUDIT_EVAL_ARITHMETIC, "Arithmetic overflow @ " + m_strRule);
    m_vals.push_back({2, dSum});
    m_strNewStr = Format2(dSum);
    i += 3;
    return true;
  }

  // Applies the operators still waiting; an opening bracket among them was never closed. Exactly
  // one value must remain, since more or none means operands and operators did not match up.
  void Finish() {
    while (!m_ops.empty()) {
      if (IsOpenBracket(m_ops.back())) {
        Stop(AUDIT_EVAL_SYNTAX, "Left bracket '(' or '[' connot matched @ " + m_strRule);
        return;
      }
      if (!Reduce()) return;
    }
    if (m_vals.size() != 1) {
      Stop(AUDIT_EVAL_SYNTAX, "Cannot get the final result. Invalid expression at " + m_strRule);
      return;
    }
    m_result.status = AUDIT_EVAL_DONE;
    m_result.value = m_vals.back().v;
    // Anything but zero counts as the rule being met, so a rule that ends in a plain number passes
    // unless that number is 0.
    if (m_result.value != 0.0) return;
    AuditFinding& f = m_result.finding;
    m_result.hasFinding = true;
    f.code = audit_codes::kExpression;
    f.oldText = m_kvCurrent.key_value;
    f.newText = m_strNewStr;
    f.paraId = m_kvCurrent.para_id;
    f.offset = m_kvCurrent.offset;
    if (m_scope.scope == 3) f.text = f.oldText;
    f.message = m_store.GetAuditRuleArguments(m_nRule);
  }

  const CAuditStore& m_store;
  const AuditCompiled& m_c;
  const int m_nRule;
  const KeyVal& m_value;
  const AuditEvalScope& m_scope;
  const IAuditValues& m_values;
  AuditEvalResult m_result;
  std::string m_strRule;
  bool m_bSameTupleOnly = false;
  // Starts as the value under audit, so a rule that reads no field still has a place for its
  // finding.
  KeyVal m_kvCurrent;
  bool m_bFromKeyValue = false;
  bool m_bLastPushedNumber = false;
  std::string m_strOperand;
  std::string m_strNewStr;
  std::vector<Value> m_vals;
  std::vector<AuditToken> m_ops;
};

}  // namespace

AuditEvalResult EvalExpression(const CAuditStore& store, int nRuleIndex, const KeyVal& value,
                               const AuditEvalScope& scope, const IAuditValues& values) {
  return Evaluator(store, nRuleIndex, value, scope, values).Run();
}

// Reads the leading number as a double; a "%" anywhere in the text divides it by 100, so "12.5%"
// gives 0.125. On failure, including a number too large for a double, dValue is left untouched.
bool ParseAuditNumber(const std::string& strText, double& dValue) {
  NumberParts parts;
  if (!SplitNumber(strText, parts)) return false;
  std::string s = (parts.whole.empty() ? "0" : parts.whole) + "." + parts.frac + "0";
  double v = strtod(s.c_str(), nullptr);
  if (parts.negative) v = -v;
  if (strText.find('%') != std::string::npos) v /= 100;
  if (!std::isfinite(v)) return false;
  dValue = v;
  return true;
}

// Works on digits alone, with no double in between, so large amounts stay exact to the cent.
// Leading zeros are dropped before the length check and do not use up its 16 digits.
bool ParseMoneyCents(const std::string& strText, int64_t& nCents) {
  NumberParts parts;
  if (!SplitNumber(strText, parts)) return false;
  size_t k = parts.whole.find_first_not_of('0');
  const std::string whole = k == std::string::npos ? std::string() : parts.whole.substr(k);
  if (whole.size() > 16) return false;  // 10^16 yuan in cents still fits an int64
  int64_t n = 0;
  for (char c : whole) n = n * 10 + (c - '0');
  // The padding guarantees three digits to read; the third one rounds. "1,234.565" gives 123400 +
  // 56, then one more for the 5: 123457. The sign is applied afterwards, so negative amounts round
  // away from zero too.
  const std::string frac = parts.frac + "000";
  n = n * 100 + (frac[0] - '0') * 10 + (frac[1] - '0');
  if (frac[2] >= '5') ++n;
  nCents = parts.negative ? -n : n;
  return true;
}

// The carriage return without a line feed lets each progress line overwrite the one before.
void AuditTableProgress(size_t nRow, size_t nRows, bool bDebug) {
  if (bDebug) fprintf(stderr, "Tuple %zu/%zu\r", nRow, nRows);
}
