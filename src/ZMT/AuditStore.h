// The audit rules of one report type: their texts, the compiled rules (tokens, fields, arguments) with the
// field index and the not-null fields, and the file "ZMT_%d.audit" with its text export. Field names are
// the attribute names of the type's knowledge rule set.
//
// The texts are what the management calls change; the compiled state is always rebuilt from them (after a
// load the texts are first rebuilt from the file), built aside and swapped in only when whole.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CZMTRuleSet;

struct AuditRuleText {
  std::string no;
  std::string name;
  std::string rule;
  std::string argument;
  std::string field;
  int32_t credit = 0;
};

enum AuditTokenType {
  AUDIT_TOKEN_COMMAND = 1,
  AUDIT_TOKEN_FIELD = 2,
  AUDIT_TOKEN_OPERATOR = 3,
  AUDIT_TOKEN_COMPARISON = 4,
  AUDIT_TOKEN_LOGIC = 5,
  AUDIT_TOKEN_LITERAL = 6,
};

enum AuditCommand {
  AUDIT_NOT_NULL = 0,
  AUDIT_UNIQUE,
  AUDIT_NUM_CHECK,
  AUDIT_NUM_CHINESE,
  AUDIT_UNIQUE_TUPLE,
  AUDIT_STANDARD_ID,
  AUDIT_STANDARD_ARGUMENT,
  AUDIT_DATE,
  AUDIT_PERSON_ID,
  AUDIT_COMMAND_COUNT
};

// Field ids of the scope words; attribute ids are 0 or more.
constexpr int32_t kAuditSameTuple = -100;
constexpr int32_t kAuditSameCol = -101;
constexpr int32_t kAuditSamePara = -102;
constexpr int32_t kAuditSameSection = -103;

struct AuditToken {
  int32_t type = 0;
  int32_t code = 0;
  bool operator==(const AuditToken& o) const { return type == o.type && code == o.code; }
};

struct AuditRule {
  int32_t no = 0;    // string-table offsets
  int32_t credit = 0;
  int32_t name = 0;
  int32_t argStart = 0, argEnd = 0;      // pool range of argument offsets
  int32_t fieldStart = 0, fieldEnd = 0;  // pool range of field ids
  std::vector<AuditToken> tokens;
  int32_t reserved = 0;
};

// One compiled state; read-only once swapped in.
struct AuditCompiled {
  std::vector<AuditRule> rules;
  std::vector<int32_t> pool;
  std::string strings;                         // NUL-terminated texts addressed by offset
  std::vector<std::vector<int32_t>> fieldIndex;  // one list per attribute id
  std::vector<int32_t> notNullFields;          // in order, each field once
  std::vector<std::string> notNullCodes;       // the code at the same position
  int32_t Intern(const std::string& s);
  const char* Text(int32_t nOffset) const;
};

bool ParseAuditRuleJson(const std::string& strJson, AuditRuleText& rule);
std::string AuditRuleToJson(const AuditRuleText& rule);

class CAuditStore {
 public:
  // The store reads field names from the rule set and rebuilds itself after every knowledge compile.
  explicit CAuditStore(CZMTRuleSet& ruleSet);
  ~CAuditStore();
  CAuditStore(const CAuditStore&) = delete;
  CAuditStore& operator=(const CAuditStore&) = delete;

  // ---- management; every change is saved, and a failed compile or save leaves the previous rules ----
  int AddAuditRuleJson(const std::string& strJson);  // the number of rule texts, or -1 (refused, unreadable)
  int AddAuditRuleXml(const std::string& strTagged);  // 1, or -1 (not saved: the caller saves)
  int DelAuditRule(int nIndex);                       // 1, or -1
  int EditAuditRule(int nIndex, const std::string& strJson);  // the index, or -1
  std::string GetAuditRuleInfo(int nIndex) const;     // "" outside the rule texts
  std::string GetAuditRuleListId() const;
  std::string GetAuditSysInfo() const;
  int ImportRulesFile(const std::string& strPath, bool bReplace);
  // Knowledge items and an "<audits>" part: the knowledge rules' import result when not 1; -2 without
  // "<audits>"; else the save's result.
  int ImportRules(const std::string& strText, bool bReplace);
  int LoadAuditRules();
  int SaveAuditRules();
  int RebuildAuditRules();  // 0 when nothing changed, 1 rebuilt, -1 a rule no longer compiles
  const std::vector<AuditRuleText>& GetRuleTexts() const { return m_vecTexts; }

  // ---- for the audit agent ----
  const AuditCompiled& Compiled() const { return *m_pCompiled; }
  int GetPrecedence(int nCode) const;
  std::string TokenText(const AuditToken& token) const;
  std::string RuleText(const AuditRule& rule) const;
  // A literal as a rule text writes it: bare, or quoted where the bare word would read as something else.
  std::string LiteralText(const std::string& strText) const;
  bool LiteralNeedsQuotes(const std::string& strText) const;
  std::string GetAuditRuleArguments(int nCompiled) const;
  int ResolveField(const std::string& strName) const;
  std::string GetFieldText(int nFieldId) const;
  static std::string GetCommandName(int nCode);
  // Tokens of an expression; false (reason in the last-error text) for an empty expression or a command
  // that is not alone.
  bool TokenizeAuditRule(const std::string& strExpression, AuditCompiled& c, std::vector<AuditToken>& vecOut) const;
  void ParseFieldList(const std::string& strField, std::vector<int32_t>& vecOut) const;

  // The file and its export (paths from the rule set).
  int ReadAuditFile(const std::string& strPath);
  int WriteAuditFile(const std::string& strPath);
  int ExportAuditText(const std::string& strPath) const;

 private:
  int CompileAuditRule(const AuditRuleText& text, AuditCompiled& c) const;
  int FindSameAuditRule(const AuditCompiled& c, const AuditRule& rule) const;
  void IndexAuditRule(AuditCompiled& c, const AuditRule& rule, int32_t nIndex) const;
  // Compiles every text into a new state; -1 (state unchanged) when one is refused.
  int CompileAll(const std::vector<AuditRuleText>& vecTexts, std::unique_ptr<AuditCompiled>& pOut) const;
  // Swaps in new texts when they compile and save; restores the old ones otherwise.
  int Commit(std::vector<AuditRuleText>&& vecTexts, bool bSave);
  void AuditRuleToText(const AuditCompiled& c, const AuditRule& rule, AuditRuleText& out) const;
  int AttributeCount() const;

  CZMTRuleSet& m_ruleSet;
  std::vector<AuditRuleText> m_vecTexts;
  std::unique_ptr<AuditCompiled> m_pCompiled;
  std::map<int, int> m_mapPrecedence;
  bool m_bChanged = false;
};
