/*
 * Turns audit rule texts into a compact compiled form, keeps the two in step and stores them. A
 * change builds a new text list and hands it to Commit, which compiles the whole list into a fresh
 * AuditCompiled, swaps both in together and, if asked, writes the file. Compiled rules share one
 * string table, addressed by byte offset, and one integer pool of field ids and argument offsets,
 * so a rule's numbers mean something only beside the AuditCompiled they came from. Loading checks
 * the binary file, turns it back into texts and commits those. The knowledge rule set supplies the
 * attribute ids, so it is imported, saved and loaded before the audit rules.
 */
#include "ZMT/AuditStore.h"

#include <json/json.h>
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "ZMT/ZMTRuleSet.h"
#include "foundation/FileBounds.h"
#include "foundation/FileReader.h"
#include "foundation/LastError.h"
#include "foundation/PDAT.h"
#include "foundation/TextUtil.h"

namespace {

// The position is part of the meaning: word i has the id kAuditSameTuple - i, and ResolveField and
// GetFieldText both count on it.
const char* const kScopeWords[] = {"same_tuple", "same_col", "same_para", "same_section"};
// The position is the command code that goes into the tokens and the saved file, so reordering the
// words would change what stored rules mean.
const char* const kCommandWords[AUDIT_COMMAND_COUNT] = {
    "audit_not_null",    "audit_unique",      "audit_num_check",         "audit_num_chinese", "audit_unique_tuple",
    "audit_standard_id", "audit_standard_argument", "audit_date",         "audit_person_id"};
const char* const kOperatorWords[] = {"in", "not_in", "substr", "not_substr", "sum", "integer"};  // codes 9..14
const char* const kLogicWords[] = {"and", "or", "not"};                                            // 1000..1002
// ">=" and "<=" must stay two places after ">" and "<": the tokenizer turns 101 into 103 and 102
// into 104 by adding 2.
const char* const kComparisons[] = {"=", ">", "<", ">=", "<=", "!="};                              // 100..105
const char kOperatorChars[] = "+-*/()[]";                                                          // codes 1..8
const char kDelimiters[] = "+-*/()><!=[] \t;";
const char kDefaultNotNullCode[] = "12.1";

// Where a record's fixed part ends: nine int32, then the tokens.
constexpr int64_t kRecordBytes = 9 * 4;

// Empty pieces in the middle go as well, so "a;;b;" gives the two pieces a and b.
std::vector<std::string> SplitPieces(const std::string& strText) {
  std::vector<std::string> v;
  SplitByChars(strText.c_str(), ";", v);
  v.erase(std::remove(v.begin(), v.end(), std::string()), v.end());  // a trailing ";" adds nothing
  return v;
}

std::string NoBlanks(const std::string& s) {
  std::string out;
  RemoveBlanks(s.c_str(), out);
  return out;
}

// strchr also finds the terminating NUL of the list, so a NUL character has to be excluded first.
bool IsDelimiter(char c) { return c != '\0' && strchr(kDelimiters, c) != nullptr; }

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// Numbers are stored in the machine's own byte order, and ReadInt reads them back the same way.
bool WriteInt(FILE* fp, int32_t v) { return fwrite(&v, 4, 1, fp) == 1; }

bool ReadInt(FILE* fp, int32_t& v) { return fread(&v, 4, 1, fp) == 1; }

std::string JsonText(const Json::Value& v) {
  Json::StreamWriterBuilder b;
  return Json::writeString(b, v);
}

}  // namespace

// Returns the byte offset of the text, which is what tokens and the pool store. Equal texts are
// not shared: each call appends a new copy. Callers that give up on a rule cut the table back to
// its earlier size.
int32_t AuditCompiled::Intern(const std::string& s) {
  const int32_t n = static_cast<int32_t>(strings.size());
  strings.append(s.c_str());  // a NUL inside a text ends it, as it would in the table
  strings += '\0';
  return n;
}

// The pointer leads into the table itself, so a later Intern may invalidate it. An offset outside
// the table reads as an empty text.
const char* AuditCompiled::Text(int32_t nOffset) const {
  if (nOffset < 0 || static_cast<size_t>(nOffset) >= strings.size()) return "";
  return strings.c_str() + nOffset;
}

// On text that is not a JSON object the caller's rule stays as it was. Missing members become
// empty texts and a credit of 0, so a rule without an expression passes here and is refused later
// by the tokenizer.
bool ParseAuditRuleJson(const std::string& strJson, AuditRuleText& rule) {
  Json::CharReaderBuilder b;
  Json::Value root;
  std::string strErr;
  std::istringstream in(strJson);
  if (!Json::parseFromStream(b, in, &root, &strErr) || !root.isObject()) {
    LogError("Read ZMT Infor Error!");
    return false;
  }
  // A member of the wrong type reads as missing: the reader's getters would throw.
  auto text = [&](const char* pszName) {
    const Json::Value& v = root[pszName];
    return v.isString() ? v.asString() : std::string();
  };
  rule = AuditRuleText();
  rule.no = text("no");
  rule.name = text("name");
  rule.rule = text("rule");
  // The JSON member is "arguments", while the tagged import form reads "argument".
  rule.argument = text("arguments");
  rule.field = text("field");
  const Json::Value& credit = root["credit"];
  rule.credit = credit.isInt() ? credit.asInt() : 0;
  return true;
}

// Writes the same member names that ParseAuditRuleJson reads, so the output can be edited and
// handed back to EditAuditRule.
std::string AuditRuleToJson(const AuditRuleText& rule) {
  Json::Value v(Json::objectValue);
  v["no"] = rule.no;
  v["name"] = rule.name;
  v["rule"] = rule.rule;
  v["arguments"] = rule.argument;
  v["field"] = rule.field;
  v["credit"] = rule.credit;
  return JsonText(v);
}

// A smaller precedence number binds tighter: "*" and "/" have 3, "+" and "-" 4, the order
// comparisons 6, "=" and "!=" 7, then not, and, or with 8 to 10. So "a + b * 2 = c and d > 1"
// groups as "((a + (b * 2)) = c) and (d > 1)". Brackets and the word operators such as in and sum
// share 1. The rule set is held by reference and must outlive the store.
CAuditStore::CAuditStore(CZMTRuleSet& ruleSet) : m_ruleSet(ruleSet), m_pCompiled(new AuditCompiled()) {
  for (int c = 5; c <= 14; ++c) m_mapPrecedence[c] = 1;
  m_mapPrecedence[3] = m_mapPrecedence[4] = 3;
  m_mapPrecedence[1] = m_mapPrecedence[2] = 4;
  for (int c = 101; c <= 104; ++c) m_mapPrecedence[c] = 6;
  m_mapPrecedence[100] = m_mapPrecedence[105] = 7;
  m_mapPrecedence[1002] = 8;
  m_mapPrecedence[1000] = 9;
  m_mapPrecedence[1001] = 10;
  // A knowledge compile may add attributes (the field index must cover them) or rename them: the rules
  // are compiled again from their texts, which name their fields.
  m_ruleSet.SetCompileHook([this](CZMTRuleSet&) {
    std::unique_ptr<AuditCompiled> p;
    // The new form replaces the old one only when every rule compiles; otherwise the previous
    // compiled rules stay in use.
    if (CompileAll(m_vecTexts, p) == 1) m_pCompiled = std::move(p);
  });
}

// The hook captured this store's address, so it has to be taken off before the store goes away.
CAuditStore::~CAuditStore() { m_ruleSet.SetCompileHook(nullptr); }

int CAuditStore::AttributeCount() const { return m_ruleSet.GetAttrDict().GetCount(); }

// A code without an entry gets 100, which is looser than every operator in the table.
int CAuditStore::GetPrecedence(int nCode) const {
  auto it = m_mapPrecedence.find(nCode);
  return it == m_mapPrecedence.end() ? 100 : it->second;
}

std::string CAuditStore::GetCommandName(int nCode) {
  return nCode >= 0 && nCode < AUDIT_COMMAND_COUNT ? kCommandWords[nCode] : "";
}

// Accepts "name" or "name|show name": the part before '|' is looked up as an attribute first, so
// an attribute wins over a scope word of the same name. Scope words are compared whole and without
// regard to case. -1 means neither, so callers that want attributes alone test for >= 0.
int CAuditStore::ResolveField(const std::string& strName) const {
  const std::string strBare = strName.substr(0, strName.find('|'));
  if (!strBare.empty()) {
    int n = m_ruleSet.GetAttributeId(strBare.c_str());
    if (n >= 0) return n;
  }
  for (int i = 0; i < 4; ++i)
    if (strcasecmp(strName.c_str(), kScopeWords[i]) == 0) return kAuditSameTuple - i;
  return -1;
}

// The reverse of ResolveField: gives text that resolves again to the same kind of id, and "" for
// an id outside both ranges.
std::string CAuditStore::GetFieldText(int nFieldId) const {
  if (nFieldId <= kAuditSameTuple && nFieldId >= kAuditSameSection) return kScopeWords[kAuditSameTuple - nFieldId];
  if (nFieldId < 0 || nFieldId >= AttributeCount()) return "";
  // The bare name: a show name may hold the list's own delimiters.
  std::string strName, strShow;
  m_ruleSet.GetAttribute(nFieldId, strName, strShow);
  return strName;
}

// Literals are looked up in the store's current compiled rules, so a literal token from another
// AuditCompiled must not come through here; AuditRuleToText reads those from its own table. A code
// outside its type's range gives "".
std::string CAuditStore::TokenText(const AuditToken& t) const {
  switch (t.type) {
    case AUDIT_TOKEN_COMMAND: return GetCommandName(t.code);
    case AUDIT_TOKEN_FIELD: return t.code >= 0 ? GetFieldText(t.code) : "";
    case AUDIT_TOKEN_OPERATOR:
      if (t.code >= 1 && t.code <= 8) return std::string(1, kOperatorChars[t.code - 1]);
      if (t.code >= 9 && t.code <= 14) return kOperatorWords[t.code - 9];
      return "";
    case AUDIT_TOKEN_COMPARISON: return t.code >= 100 && t.code <= 105 ? kComparisons[t.code - 100] : "";
    case AUDIT_TOKEN_LOGIC: return t.code >= 1000 && t.code <= 1002 ? kLogicWords[t.code - 1000] : "";
    case AUDIT_TOKEN_LITERAL: return m_pCompiled->Text(t.code);
    default: return "";
  }
}

bool CAuditStore::LiteralNeedsQuotes(const std::string& strText) const {
  // Quoted where the bare word would read as something else: a field, a word of the language, or pieces.
  if (strText.empty() || ResolveField(strText) >= 0) return true;
  // Without quotes a literal such as 2024-01-31 would be read back as three numbers with two minus
  // operators between them.
  for (char c : strText)
    if (c == '"' || IsDelimiter(c)) return true;
  for (const char* w : kLogicWords)
    if (strcasecmp(w, strText.c_str()) == 0) return true;
  for (const char* w : kOperatorWords)
    if (strcasecmp(w, strText.c_str()) == 0) return true;
  for (const char* w : kCommandWords)
    if (strcasecmp(w, strText.c_str()) == 0) return true;
  return false;
}

std::string CAuditStore::LiteralText(const std::string& strText) const {
  return LiteralNeedsQuotes(strText) ? Quoted(strText) : strText;
}

// Every token is followed by a blank, the last one too. The rule must belong to the current
// compiled rules, as TokenText reads its literals from there.
std::string CAuditStore::RuleText(const AuditRule& rule) const {
  std::string s;
  for (const AuditToken& t : rule.tokens) {
    s += t.type == AUDIT_TOKEN_LITERAL ? LiteralText(TokenText(t)) : TokenText(t);
    s += ' ';
  }
  return s;
}

// The index counts compiled rules, not the rule texts. A not-null rule has a text but no compiled
// rule, so with the texts [not-null, A], rule A is text 1 and compiled rule 0.
std::string CAuditStore::GetAuditRuleArguments(int nCompiled) const {
  const AuditCompiled& c = *m_pCompiled;
  if (nCompiled < 0 || static_cast<size_t>(nCompiled) >= c.rules.size()) return "";
  const AuditRule& r = c.rules[static_cast<size_t>(nCompiled)];
  std::string s;
  for (int32_t i = r.argStart; i < r.argEnd; ++i) {
    if (i > r.argStart) s += ';';
    s += c.Text(c.pool[static_cast<size_t>(i)]);
  }
  return s;
}

// Collects characters into a word until a delimiter, classifies the word, then adds the
// delimiter's own token if it has one; blanks, tabs and ';' only separate. Literals are interned
// into c while scanning, even if the rule is refused at the end, so the caller has to restore the
// string table on false.
bool CAuditStore::TokenizeAuditRule(const std::string& strExpression, AuditCompiled& c,
                                    std::vector<AuditToken>& vecOut) const {
  vecOut.clear();
  // The order of the tests settles clashes: logic words, then word operators, then attributes,
  // then commands, and what is left is a literal. An attribute named like a command therefore
  // hides the command, while one named "sum" is read as the operator.
  auto word = [&](const std::string& w) {
    if (w.empty()) return;
    for (int i = 0; i < 3; ++i)
      if (strcasecmp(w.c_str(), kLogicWords[i]) == 0) return vecOut.push_back({AUDIT_TOKEN_LOGIC, 1000 + i});
    for (int i = 0; i < 6; ++i)
      if (strcasecmp(w.c_str(), kOperatorWords[i]) == 0) return vecOut.push_back({AUDIT_TOKEN_OPERATOR, 9 + i});
    int nField = ResolveField(w);
    // A scope word is not accepted as an operand here; its id is below zero, so it falls through
    // and ends as a literal.
    if (nField >= 0) return vecOut.push_back({AUDIT_TOKEN_FIELD, nField});
    for (int i = 0; i < AUDIT_COMMAND_COUNT; ++i)
      if (strcasecmp(w.c_str(), kCommandWords[i]) == 0) return vecOut.push_back({AUDIT_TOKEN_COMMAND, i});
    // The quotes stay on until this point, so a quoted "and" did not match the logic word above.
    // For the same reason "" still counts as a word and yields an empty literal instead of being
    // skipped.
    std::string lit = w;
    if (!lit.empty() && lit.front() == '"') lit.erase(0, 1);
    if (!lit.empty() && lit.back() == '"') lit.pop_back();
    vecOut.push_back({AUDIT_TOKEN_LITERAL, c.Intern(lit)});
  };
  const std::string& s = strExpression;
  size_t i = 0;
  std::string cur;
  while (i < s.size()) {
    char ch = s[i];
    if (ch == '"') {
      // A quoted literal runs to its closing quote, delimiters and all.
      size_t e = s.find('"', i + 1);
      // An unclosed quote takes the rest of the expression. Ending on the last character keeps the
      // substr length right even when the quote is itself the last character.
      if (e == std::string::npos) e = s.size() - 1;
      // The quoted part joins the current word, and the closing quote does not end it; the next
      // delimiter or the end of the text does.
      cur += s.substr(i, e - i + 1);
      i = e + 1;
      continue;
    }
    if (!IsDelimiter(ch)) {
      cur += ch;
      ++i;
      continue;
    }
    word(cur);
    cur.clear();
    if (strchr(kOperatorChars, ch)) {
      // The code is the position in kOperatorChars plus one, so '+' is 1 and '(' is 5.
      vecOut.push_back({AUDIT_TOKEN_OPERATOR, static_cast<int32_t>(strchr(kOperatorChars, ch) - kOperatorChars) + 1});
    } else if (ch == '>') {
      vecOut.push_back({AUDIT_TOKEN_COMPARISON, 101});
    } else if (ch == '<') {
      vecOut.push_back({AUDIT_TOKEN_COMPARISON, 102});
    } else if (ch == '=') {
      // For "a >= 3" the '>' has already pushed 101, and the '=' turns it into 103 instead of
      // adding a token. Blanks push nothing, so "> =" is joined in the same way.
      if (!vecOut.empty() && vecOut.back().type == AUDIT_TOKEN_COMPARISON &&
          (vecOut.back().code == 101 || vecOut.back().code == 102))
        vecOut.back().code += 2;  // ">=" and "<="
      else
        vecOut.push_back({AUDIT_TOKEN_COMPARISON, 100});
    } else if (ch == '!' && i + 1 < s.size() && s[i + 1] == '=') {
      vecOut.push_back({AUDIT_TOKEN_COMPARISON, 105});
      // Steps over the '=' of "!=", which would otherwise be read again as a separate "="
      // comparison.
      ++i;
    }
    ++i;
  }
  // The last word usually has no delimiter after it, so it is classified here.
  word(cur);
  if (vecOut.empty()) {
    ReportError("Empty audit rule expression");
    return false;
  }
  for (size_t k = 0; k < vecOut.size(); ++k) {
    // A command stands alone; one after other tokens would be evaluated as nothing at every check.
    if (vecOut[k].type == AUDIT_TOKEN_COMMAND && vecOut.size() > 1) {
      ReportError("Only One ZMT audit command is permitted. See " + strExpression);
      return false;
    }
  }
  return true;
}

// A name that resolves to nothing is reported and left out; the rest of the list is kept and the
// rule still compiles. Scope ids are kept beside attribute ids.
void CAuditStore::ParseFieldList(const std::string& strField, std::vector<int32_t>& vecOut) const {
  vecOut.clear();
  for (const std::string& piece : SplitPieces(strField)) {
    int n = ResolveField(piece);
    if (n == -1) {
      ReportError(piece + " is not valid field name or reserved words, ");
      continue;
    }
    vecOut.push_back(n);
  }
}

// Compares the tokens and the field ids in order; number, name, credit and arguments do not count.
// The new rule's fields must already be in the pool, but the rule itself not yet in c.rules, or it
// would find itself.
int CAuditStore::FindSameAuditRule(const AuditCompiled& c, const AuditRule& rule) const {
  for (size_t i = 0; i < c.rules.size(); ++i) {
    const AuditRule& o = c.rules[i];
    if (o.tokens != rule.tokens || o.fieldEnd - o.fieldStart != rule.fieldEnd - rule.fieldStart) continue;
    if (std::equal(c.pool.begin() + o.fieldStart, c.pool.begin() + o.fieldEnd, c.pool.begin() + rule.fieldStart))
      return static_cast<int>(i);
  }
  return -1;
}

// Enters the rule under the attributes of its field list and under the first attribute of its
// expression. "contract_fee + tax_fee = total_fee" with an empty field list is thus found through
// contract_fee and not through the other two. Scope ids are below zero and cannot index the
// vector, so they are passed over.
void CAuditStore::IndexAuditRule(AuditCompiled& c, const AuditRule& rule, int32_t nIndex) const {
  std::vector<int32_t> ids;
  for (int32_t i = rule.fieldStart; i < rule.fieldEnd; ++i)
    if (c.pool[static_cast<size_t>(i)] >= 0) ids.push_back(c.pool[static_cast<size_t>(i)]);
  for (const AuditToken& t : rule.tokens)
    if (t.type == AUDIT_TOKEN_FIELD) {
      ids.push_back(t.code);
      break;
    }
  std::vector<int32_t> seen;
  for (int32_t id : ids) {
    // Listed once per attribute, or the agent would run it twice.
    if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
    seen.push_back(id);
    if (static_cast<size_t>(id) >= c.fieldIndex.size()) c.fieldIndex.resize(static_cast<size_t>(id) + 1);
    c.fieldIndex[static_cast<size_t>(id)].push_back(nIndex);
  }
}

// Adds one rule to c and returns 1, or returns -1 with the pool and the string table back at their
// former sizes. The fields and then the arguments go into the pool as half-open ranges: with 10
// entries already there, two fields and one argument give fields [10, 12) and arguments [12, 13).
int CAuditStore::CompileAuditRule(const AuditRuleText& text, AuditCompiled& c) const {
  AuditRule rule;
  std::vector<AuditToken> tokens;
  const size_t nStringsBefore = c.strings.size();
  if (!TokenizeAuditRule(text.rule, c, tokens)) {
    c.strings.resize(nStringsBefore);
    return -1;
  }
  std::vector<int32_t> fields;
  ParseFieldList(text.field, fields);
  std::vector<std::string> args = SplitPieces(text.argument);
  const bool bNotNull = tokens.size() == 1 && tokens[0].type == AUDIT_TOKEN_COMMAND && tokens[0].code == AUDIT_NOT_NULL;
  // A not-null rule makes no AuditRule. It only adds pairs to two parallel lists, so its number,
  // name and credit are not kept in the compiled form and the literals table goes back to its old
  // size.
  if (bNotNull) {
    c.strings.resize(nStringsBefore);
    for (size_t i = 0; i < fields.size(); ++i) {
      // The first rule that names a field decides its code; later ones do not change it.
      if (std::find(c.notNullFields.begin(), c.notNullFields.end(), fields[i]) != c.notNullFields.end()) continue;
      c.notNullFields.push_back(fields[i]);
      // Codes pair with fields by position: fields "a;b;c" with arguments "12.3;12.4" give c the
      // default 12.1.
      c.notNullCodes.push_back(i < args.size() ? args[i] : kDefaultNotNullCode);
    }
    return 1;
  }
  rule.tokens = std::move(tokens);
  rule.no = c.Intern(text.no);
  rule.name = c.Intern(text.name);
  rule.credit = text.credit;
  rule.fieldStart = static_cast<int32_t>(c.pool.size());
  c.pool.insert(c.pool.end(), fields.begin(), fields.end());
  rule.fieldEnd = static_cast<int32_t>(c.pool.size());
  int nSame = FindSameAuditRule(c, rule);
  if (nSame >= 0) {
    ReportError("RuleNo" + text.no + ":" + text.name + " is already exists and cannot be added, see Rule " +
                c.Text(c.rules[static_cast<size_t>(nSame)].no));
    // The message above reads the string table, so the table and the pool are cut back only after
    // it is built.
    c.pool.resize(static_cast<size_t>(rule.fieldStart));
    c.strings.resize(nStringsBefore);
    return -1;
  }
  rule.argStart = static_cast<int32_t>(c.pool.size());
  for (const std::string& a : args) c.pool.push_back(c.Intern(a));
  rule.argEnd = static_cast<int32_t>(c.pool.size());
  // The place the rule will take once it is pushed below; the index entries and the rule list must
  // agree on it.
  const int32_t nIndex = static_cast<int32_t>(c.rules.size());
  IndexAuditRule(c, rule, nIndex);
  c.rules.push_back(std::move(rule));
  return 1;
}

// Compiles into a separate object and hands it over only when the whole list succeeds; one refused
// rule fails the list and leaves pOut alone. Offsets start afresh each time, so numbers taken from
// an earlier compile do not carry over.
int CAuditStore::CompileAll(const std::vector<AuditRuleText>& vecTexts, std::unique_ptr<AuditCompiled>& pOut) const {
  std::unique_ptr<AuditCompiled> p(new AuditCompiled());
  p->fieldIndex.resize(static_cast<size_t>(AttributeCount()));
  for (const AuditRuleText& t : vecTexts)
    if (CompileAuditRule(t, *p) != 1) return -1;
  if (p->fieldIndex.size() < static_cast<size_t>(AttributeCount())) p->fieldIndex.resize(AttributeCount());
  pOut = std::move(p);
  return 1;
}

// Compiles before touching any member, so a refused list changes nothing. The members are swapped
// before saving because SaveAuditRules writes from them; if saving fails, the old texts and
// compiled rules are put back as a pair. Without bSave the change stays in memory, with m_bChanged
// set, until RebuildAuditRules or another save writes it.
int CAuditStore::Commit(std::vector<AuditRuleText>&& vecTexts, bool bSave) {
  std::unique_ptr<AuditCompiled> p;
  if (CompileAll(vecTexts, p) != 1) return -1;
  std::vector<AuditRuleText> vecOld = std::move(m_vecTexts);
  std::unique_ptr<AuditCompiled> pOld = std::move(m_pCompiled);
  m_vecTexts = std::move(vecTexts);
  m_pCompiled = std::move(p);
  m_bChanged = true;
  // After a failed save m_bChanged stays set, so a later RebuildAuditRules tries to write again.
  if (bSave && SaveAuditRules() != 1) {
    m_vecTexts = std::move(vecOld);
    m_pCompiled = std::move(pOld);
    return -1;
  }
  return 1;
}

// Returns the new number of rules, not the index of the added one: adding to 3 rules returns 4,
// and the rule's index is 3. -1 means that parsing, compiling or saving failed and the list is as
// before.
int CAuditStore::AddAuditRuleJson(const std::string& strJson) {
  AuditRuleText t;
  if (!ParseAuditRuleJson(strJson, t)) return -1;
  std::vector<AuditRuleText> v = m_vecTexts;
  v.push_back(t);
  // A refused rule is not kept: it would be refused again at every rebuild.
  if (Commit(std::move(v), true) != 1) return -1;
  return static_cast<int>(m_vecTexts.size());
}

// Adds in memory without saving and returns 1 or -1, so that an import of many rules writes the
// file once at its end. Each call still recompiles the whole list.
int CAuditStore::AddAuditRuleXml(const std::string& strTagged) {
  AuditRuleText t;
  const char* p = strTagged.c_str();
  GetTagText(p, "no", t.no);
  t.credit = GetTagInt(p, "credit");
  std::string s;
  GetTagText(p, "name", s);
  t.name = NoBlanks(s);
  GetTagText(p, "rule", s);
  t.rule = NoBlanks(s);
  GetTagText(p, "field", s);
  t.field = NoBlanks(s);
  GetTagText(p, "argument", s);
  t.argument = NoBlanks(s);
  std::vector<AuditRuleText> v = m_vecTexts;
  v.push_back(t);
  return Commit(std::move(v), false);
}

// The index counts rule texts, as in GetAuditRuleListId. The rules after the deleted one move down
// by one, so indices a caller holds must be read again.
int CAuditStore::DelAuditRule(int nIndex) {
  if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_vecTexts.size()) {
    ReportError("No audit rule " + std::to_string(nIndex));
    return -1;
  }
  std::vector<AuditRuleText> v = m_vecTexts;
  v.erase(v.begin() + nIndex);
  return Commit(std::move(v), true);
}

// Replaces the text as a whole: members missing from the JSON become empty rather than keeping
// their former values. Returns the same index, or -1 with the old rule still in place.
int CAuditStore::EditAuditRule(int nIndex, const std::string& strJson) {
  if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_vecTexts.size()) {
    ReportError("No audit rule " + std::to_string(nIndex));
    return -1;
  }
  AuditRuleText t;
  if (!ParseAuditRuleJson(strJson, t)) return -1;
  std::vector<AuditRuleText> v = m_vecTexts;
  v[static_cast<size_t>(nIndex)] = t;
  return Commit(std::move(v), true) == 1 ? nIndex : -1;
}

std::string CAuditStore::GetAuditRuleInfo(int nIndex) const {
  if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_vecTexts.size()) return "";
  return AuditRuleToJson(m_vecTexts[static_cast<size_t>(nIndex)]);
}

std::string CAuditStore::GetAuditRuleListId() const {
  Json::Value arr(Json::arrayValue);
  for (const AuditRuleText& t : m_vecTexts) {
    Json::Value o(Json::objectValue);
    o["no"] = t.no;
    o["name"] = t.name;
    arr.append(o);
  }
  return JsonText(arr);
}

// Lists the vocabulary a rule may use: scope words, commands, operators, logic words and the
// current attributes with both their names.
std::string CAuditStore::GetAuditSysInfo() const {
  Json::Value v(Json::objectValue);
  for (const char* w : kScopeWords) v["FieldName"].append(w);
  for (const char* w : kCommandWords) v["RuleCmd"].append(w);
  for (const char* w : kOperatorWords) v["OperatorStr"].append(w);
  for (const char* w : kLogicWords) v["LogicStr"].append(w);
  // Set beforehand so that a rule set without attributes gives an empty array instead of a missing
  // member.
  v["attributes"] = Json::Value(Json::arrayValue);
  for (int i = 0; i < AttributeCount(); ++i) {
    std::string strName, strShow;
    m_ruleSet.GetAttribute(i, strName, strShow);
    Json::Value o(Json::objectValue);
    o["name"] = strName;
    o["cname"] = strShow;
    v["attributes"].append(o);
  }
  return JsonText(v);
}

// Returns 0 when nothing is waiting to be written, 1 after compiling and saving, and -1 on
// failure.
int CAuditStore::RebuildAuditRules() {
  if (!m_bChanged) return 0;
  std::vector<AuditRuleText> v = m_vecTexts;
  return Commit(std::move(v), true);
}

int CAuditStore::ImportRulesFile(const std::string& strPath, bool bReplace) {
  std::string strText;
  if (ReadFileToString(strPath, strText) < 0) {
    ReportError("Failed read file " + strPath);
    return -1;
  }
  return ImportRules(strText, bReplace);
}

// The knowledge rules go in first, because audit rules name attributes that this import may
// define. A text without "<audits>" returns -2 after that first step has already been done, and
// the audit rules are not touched.
int CAuditStore::ImportRules(const std::string& strText, bool bReplace) {
  const size_t nAudits = strText.find("<audits>");
  int r = m_ruleSet.ImportRulesXml(strText.c_str(), bReplace);
  if (r != 1) return r;
  if (nAudits == std::string::npos) return -2;
  std::vector<AuditRuleText> v = bReplace ? std::vector<AuditRuleText>() : m_vecTexts;
  std::vector<AuditRuleText> vecOld = m_vecTexts;
  m_vecTexts = v;
  // "<audit>" cannot match the opening "<audits>", whose seventh character is 's' and not '>'.
  for (size_t p = strText.find("<audit>", nAudits); p != std::string::npos; p = strText.find("<audit>", p)) {
    size_t e = strText.find("</audit>", p);
    // A missing end tag stops the loop; rules accepted before it are kept and saved.
    if (e == std::string::npos) {
      ReportError("Cannot locate </audit>" + strText.substr(p));
      break;
    }
    AddAuditRuleXml(strText.substr(p, e + 8 - p));  // a refused rule is left out with its message
    // "</audit>" has 8 characters, so the search goes on right behind it.
    p = e + 8;
  }
  m_bChanged = true;
  int nSaved = SaveAuditRules();
  if (nSaved != 1) {
    m_vecTexts = vecOld;
    // The compiled rules were replaced during the loop, so they are built again from the texts
    // just put back.
    std::unique_ptr<AuditCompiled> pOld;
    if (CompileAll(m_vecTexts, pOld) == 1) m_pCompiled = std::move(pOld);
  }
  return nSaved;
}

int CAuditStore::SaveAuditRules() {
  int r = m_ruleSet.SaveById();
  if (r < 0) return r;
  return WriteAuditFile(m_ruleSet.MakeFilePath("audit"));
}

// The knowledge rules must be loaded first: ReadAuditFile checks attribute ids against the current
// attribute count and takes the field names from it.
int CAuditStore::LoadAuditRules() {
  int r = m_ruleSet.LoadById();
  if (r < 0) return r;
  return ReadAuditFile(m_ruleSet.MakeFilePath("audit"));
}

// The layout is the rule count, the rule records with their tokens, the pool, the string table,
// one rule list per attribute, and four numbers for the not-null ranges. ReadAuditFile reads the
// same order, so the two have to change together. Once one write fails, the ok chain skips the
// remaining ones.
int CAuditStore::WriteAuditFile(const std::string& strPath) {
  const AuditCompiled& c = *m_pCompiled;
  // The not-null pairs go into a copy of the pool, so that saving twice does not grow it.
  std::vector<int32_t> pool = c.pool;
  std::string strings = c.strings;
  AuditCompiled tmp;
  // Moves the copied table into a scratch object, so that Intern can append the not-null codes
  // without changing the live rules.
  tmp.strings.swap(strings);
  const int32_t nFieldsStart = static_cast<int32_t>(pool.size());
  // Fields first, then their codes: with 13 pool entries and two pairs the fields take [13, 15)
  // and the codes [15, 17).
  pool.insert(pool.end(), c.notNullFields.begin(), c.notNullFields.end());
  const int32_t nFieldsEnd = static_cast<int32_t>(pool.size());
  for (const std::string& code : c.notNullCodes) pool.push_back(tmp.Intern(code));
  const int32_t nCodesEnd = static_cast<int32_t>(pool.size());

  lumarik_file::CReplaceFile out(strPath);
  FILE* fp = out.Get();
  if (fp == nullptr) {
    ReportError("Cannot write file " + strPath);
    return -1;
  }
  bool ok = WriteInt(fp, static_cast<int32_t>(c.rules.size()));
  for (const AuditRule& r : c.rules) {
    ok = ok && WriteInt(fp, r.no) && WriteInt(fp, r.credit) && WriteInt(fp, r.name) && WriteInt(fp, r.reserved) &&
         WriteInt(fp, r.argStart) && WriteInt(fp, r.argEnd) && WriteInt(fp, r.fieldStart) && WriteInt(fp, r.fieldEnd) &&
         WriteInt(fp, static_cast<int32_t>(r.tokens.size()));
    for (const AuditToken& t : r.tokens) ok = ok && WriteInt(fp, t.type) && WriteInt(fp, t.code);
  }
  ok = ok && WriteInt(fp, static_cast<int32_t>(pool.size())) &&
       (pool.empty() || fwrite(pool.data(), 4, pool.size(), fp) == pool.size());
  // The string table's size is the one 64-bit number in the file; the other counts are int32.
  int64_t nSize = static_cast<int64_t>(tmp.strings.size());
  ok = ok && fwrite(&nSize, 8, 1, fp) == 1 &&
       (tmp.strings.empty() || fwrite(tmp.strings.data(), 1, tmp.strings.size(), fp) == tmp.strings.size());
  const int nAttrs = AttributeCount();
  ok = ok && WriteInt(fp, nAttrs);
  for (int i = 0; i < nAttrs; ++i) {
    static const std::vector<int32_t> kNone;
    // An attribute beyond the end of the index gets an empty list, so the number of lists equals
    // the count written just before.
    const std::vector<int32_t>& list = static_cast<size_t>(i) < c.fieldIndex.size() ? c.fieldIndex[i] : kNone;
    ok = ok && WriteInt(fp, static_cast<int32_t>(list.size())) &&
         (list.empty() || fwrite(list.data(), 4, list.size(), fp) == list.size());
  }
  // nFieldsEnd is written twice because the codes begin where the fields end.
  ok = ok && WriteInt(fp, nFieldsStart) && WriteInt(fp, nFieldsEnd) && WriteInt(fp, nFieldsEnd) && WriteInt(fp, nCodesEnd);
  if (!out.Commit(ok)) {
    ReportError("Cannot write file " + strPath);
    return -1;
  }
  m_bChanged = false;
  const std::string strExport = m_ruleSet.MakeFilePath("audit_export.txt");
  if (m_ruleSet.Export() < 0) return 1;  // the export texts are for people; the rules are saved
  ExportAuditText(strExport);
  return 1;
}

// Works in three steps: read the file into a local AuditCompiled, check every number that will be
// used as an offset or id, then rebuild the texts and commit them. Until that commit the store's
// rules are unchanged, so a damaged file leaves the previous ones in place.
int CAuditStore::ReadAuditFile(const std::string& strPath) {
  FILE* fp = fopen(strPath.c_str(), "rb");
  if (fp == nullptr) {
    ReportError("Cannot read file " + strPath);
    return -1;
  }
  auto damaged = [&](const char* pszWhy) {
    fclose(fp);
    ReportError("Fail read file " + strPath + ": " + pszWhy);
    return -1;
  };
  AuditCompiled c;
  int32_t n = 0;
  // Counts are held against the bytes left before memory is reserved for them. A record needs at
  // least 36 bytes, so 360 remaining bytes allow at most 10 rules.
  if (!ReadInt(fp, n) || n < 0 || n > lumarik_file::RemainingBytes(fp) / kRecordBytes) return damaged("rule count");
  c.rules.resize(static_cast<size_t>(n));
  for (AuditRule& r : c.rules) {
    int32_t nTokens = 0;
    if (!(ReadInt(fp, r.no) && ReadInt(fp, r.credit) && ReadInt(fp, r.name) && ReadInt(fp, r.reserved) &&
          ReadInt(fp, r.argStart) && ReadInt(fp, r.argEnd) && ReadInt(fp, r.fieldStart) && ReadInt(fp, r.fieldEnd) &&
          ReadInt(fp, nTokens)))
      return damaged("rule record");
    // A token takes 8 bytes, two int32.
    if (nTokens < 0 || nTokens > lumarik_file::RemainingBytes(fp) / 8) return damaged("token count");
    r.tokens.resize(static_cast<size_t>(nTokens));
    for (AuditToken& t : r.tokens)
      if (!ReadInt(fp, t.type) || !ReadInt(fp, t.code)) return damaged("token");
  }
  int32_t nPool = 0;
  if (!ReadInt(fp, nPool) || nPool < 0 || nPool > lumarik_file::RemainingBytes(fp) / 4) return damaged("pool");
  c.pool.resize(static_cast<size_t>(nPool));
  if (nPool > 0 && fread(c.pool.data(), 4, c.pool.size(), fp) != c.pool.size()) return damaged("pool");
  int64_t nStrings = 0;
  if (fread(&nStrings, 8, 1, fp) != 1 || nStrings < 0 || nStrings > lumarik_file::RemainingBytes(fp))
    return damaged("string table");
  c.strings.resize(static_cast<size_t>(nStrings));
  if (nStrings > 0 && fread(&c.strings[0], 1, c.strings.size(), fp) != c.strings.size()) return damaged("string table");
  // With a NUL as the last byte, a text starting at any valid offset ends inside the table.
  if (!c.strings.empty() && c.strings.back() != '\0') return damaged("string table");
  int32_t nLists = 0;
  const int nAttrs = AttributeCount();
  // The stored lists are checked and then dropped, as Commit builds the index again. Fewer lists
  // than attributes are accepted, more are not.
  if (!ReadInt(fp, nLists) || nLists < 0 || nLists > nAttrs) return damaged("field index");
  for (int32_t i = 0; i < nLists; ++i) {
    int32_t k = 0;
    if (!ReadInt(fp, k) || k < 0 || k > lumarik_file::RemainingBytes(fp) / 4) return damaged("field index");
    std::vector<int32_t> list(static_cast<size_t>(k));
    if (k > 0 && fread(list.data(), 4, list.size(), fp) != list.size()) return damaged("field index");
    for (int32_t x : list)
      if (x < 0 || x >= n) return damaged("field index");
  }
  int32_t aRanges[4];
  for (int32_t& v : aRanges)
    if (!ReadInt(fp, v)) return damaged("not-null ranges");
  if (fgetc(fp) != EOF) return damaged("bytes after the end");
  // The file is closed here, so the checks below report and return themselves; damaged() would
  // close it a second time.
  fclose(fp);

  // Every offset, range and id against what was read.
  auto range = [&](int32_t a, int32_t b) { return a >= 0 && a <= b && b <= nPool; };
  auto text = [&](int32_t off) { return off >= 0 && off < static_cast<int64_t>(c.strings.size()); };
  auto field = [&](int32_t id) { return (id >= 0 && id < nAttrs) || (id <= kAuditSameTuple && id >= kAuditSameSection); };
  for (const AuditRule& r : c.rules) {
    if (!text(r.no) || !text(r.name) || !range(r.argStart, r.argEnd) || !range(r.fieldStart, r.fieldEnd)) {
      ReportError("Fail read file " + strPath + ": rule ranges");
      return -1;
    }
    // Both ranges lie in the same pool but hold different things: arguments are string offsets,
    // fields are ids.
    for (int32_t i = r.argStart; i < r.argEnd; ++i)
      if (!text(c.pool[static_cast<size_t>(i)])) return ReportError("Fail read file " + strPath + ": argument"), -1;
    for (int32_t i = r.fieldStart; i < r.fieldEnd; ++i)
      if (!field(c.pool[static_cast<size_t>(i)])) return ReportError("Fail read file " + strPath + ": field"), -1;
    for (const AuditToken& t : r.tokens) {
      // A field token must be a real attribute; scope ids are accepted in the field list alone.
      bool ok = (t.type == AUDIT_TOKEN_COMMAND && t.code >= 0 && t.code < AUDIT_COMMAND_COUNT) ||
                (t.type == AUDIT_TOKEN_FIELD && t.code >= 0 && t.code < nAttrs) ||
                (t.type == AUDIT_TOKEN_OPERATOR && t.code >= 1 && t.code <= 14) ||
                (t.type == AUDIT_TOKEN_COMPARISON && t.code >= 100 && t.code <= 105) ||
                (t.type == AUDIT_TOKEN_LOGIC && t.code >= 1000 && t.code <= 1002) ||
                (t.type == AUDIT_TOKEN_LITERAL && text(t.code));
      if (!ok) return ReportError("Fail read file " + strPath + ": token"), -1;
    }
  }
  // There may be fewer codes than fields, since a field without one gets the default, but not
  // more.
  if (!range(aRanges[0], aRanges[1]) || !range(aRanges[2], aRanges[3]) ||
      aRanges[3] - aRanges[2] > aRanges[1] - aRanges[0]) {
    ReportError("Fail read file " + strPath + ": not-null ranges");
    return -1;
  }

  // The texts are rebuilt from the file; the not-null pairs become one rule that can be listed, edited
  // and deleted like any other.
  std::vector<AuditRuleText> vecTexts;
  for (const AuditRule& r : c.rules) {
    AuditRuleText t;
    AuditRuleToText(c, r, t);
    vecTexts.push_back(t);
  }
  if (aRanges[1] > aRanges[0]) {
    AuditRuleText t;
    t.no = "not_null";
    t.name = "audit_not_null";
    t.rule = "audit_not_null";
    for (int32_t i = aRanges[0]; i < aRanges[1]; ++i) {
      int32_t id = c.pool[static_cast<size_t>(i)];
      // The not-null fields belong to no rule record, so the loop above has not checked their ids.
      if (!field(id)) return ReportError("Fail read file " + strPath + ": not-null field"), -1;
      t.field += GetFieldText(id) + ";";
      // The code at the same distance into its own range: with fields [13, 15) and codes [15, 17),
      // the field at 14 has its code at 16.
      const int32_t k = aRanges[2] + (i - aRanges[0]);
      std::string code = k < aRanges[3] && text(c.pool[static_cast<size_t>(k)]) ? c.Text(c.pool[static_cast<size_t>(k)])
                                                                                : kDefaultNotNullCode;
      t.argument += code + ";";
    }
    vecTexts.push_back(t);
  }
  // Compiling from the texts gives fresh offsets and a fresh index. Nothing is written, as the
  // rules have just come from the file, and for the same reason the changed mark is cleared
  // afterwards.
  if (Commit(std::move(vecTexts), false) != 1) return -1;
  m_bChanged = false;
  return 1;
}

// Writes a compiled rule back as text that compiles again; the ';' after the last field or
// argument is harmless because SplitPieces drops empty pieces. Literals come from the given c, as
// ReadAuditFile calls this before its rules become the current ones.
void CAuditStore::AuditRuleToText(const AuditCompiled& c, const AuditRule& r, AuditRuleText& out) const {
  out = AuditRuleText();
  out.no = c.Text(r.no);
  out.name = c.Text(r.name);
  out.credit = r.credit;
  for (const AuditToken& t : r.tokens) {
    std::string s = t.type == AUDIT_TOKEN_LITERAL ? LiteralText(c.Text(t.code)) : TokenText(t);
    out.rule += s + " ";
  }
  for (int32_t i = r.argStart; i < r.argEnd; ++i) out.argument += std::string(c.Text(c.pool[i])) + ";";
  for (int32_t i = r.fieldStart; i < r.fieldEnd; ++i) out.field += GetFieldText(c.pool[i]) + ";";
}

// A readable listing that this code does not read back: the rules, the not-null fields with their
// codes, and the rules indexed under each attribute. DF is the number of rules in that attribute's
// list, and attributes with an empty list are left out.
int CAuditStore::ExportAuditText(const std::string& strPath) const {
  const AuditCompiled& c = *m_pCompiled;
  std::string s = "AuditRuleCount=" + std::to_string(c.rules.size()) + "\n";
  for (size_t i = 0; i < c.rules.size(); ++i) {
    AuditRuleText t;
    AuditRuleToText(c, c.rules[i], t);
    s += "Index=" + std::to_string(i) + ": No=" + t.no + "\tName=" + t.name + "\tRule=" + t.rule +
         "\tCredit=" + std::to_string(t.credit) + "\tField=" + t.field + "\tArgument=" + t.argument + "\r\n";
  }
  s += "NotNull Fields are as following:\n";
  for (size_t i = 0; i < c.notNullFields.size(); ++i)
    s += GetFieldText(c.notNullFields[i]) + "||" + (i < c.notNullCodes.size() ? c.notNullCodes[i] : kDefaultNotNullCode) + ";";
  s += "\nIndex data are listed as follows:\n";
  for (size_t id = 0; id < c.fieldIndex.size(); ++id) {
    if (c.fieldIndex[id].empty()) continue;
    std::string strName, strShow;
    m_ruleSet.GetAttribute(static_cast<int>(id), strName, strShow);
    s += "\nField=" + std::to_string(id) + "(" + strName + "|" + strShow + ")\tDF=" +
         std::to_string(c.fieldIndex[id].size()) + "\tInverted List are:";
    for (int32_t r : c.fieldIndex[id]) s += std::to_string(r) + ";";
  }
  lumarik_file::CReplaceFile out(strPath);
  // If the file could not be opened, the write is skipped and Commit still runs with false, so
  // both failures end in the same message.
  bool ok = out.Get() != nullptr && fwrite(s.data(), 1, s.size(), out.Get()) == s.size();
  if (!out.Commit(ok)) {
    ReportError("Cannot write file " + strPath);
    return -1;
  }
  return 1;
}
