// The knowledge rule set of one report type: text records, their compiled
// form (dictionaries, integer pool, string table, inverted index) and the files "ZMT_%d.rule" with
// their five companions.
//
// The compiled state is one object that a compile or a load builds aside and swaps in only when it is
// whole, so a failed compile, save or load leaves the previous rules in place. A rule set always has
// built dictionaries (empty at construction) and an empty set saves and loads.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ZMT/RulePattern.h"
#include "ZMT/ZMTRule.h"
#include "foundation/IntArray.h"
#include "foundation/StrPool.h"

class CPDAT;
class CWordList;

// Everything a compile or a load makes; read-only once swapped in.
struct ZMTCompiled {
  ZMTCompiled();
  ~ZMTCompiled();
  CIntArray pool;
  CStrPool strings;
  std::unique_ptr<CPDAT> pWordDict;
  std::unique_ptr<CWordList> pWordList;
  std::unique_ptr<CPDAT> pAttrDict;
  std::unique_ptr<CWordList> pAttrNames;
  std::unique_ptr<CWordList> pAttrShowNames;
  std::vector<std::vector<IndexEntry>> vecIndex;  // word count + 1 + attribute count lists
  std::vector<Knowledge> vecRules;
  int32_t aBuiltinIds[ZMT_ATTR_BUILTIN_COUNT] = {-1, -1, -1, -1, -1};
  std::map<int32_t, std::string> mapKeptActions;  // kept action id -> name
  // per rule, per argument position: the compiled pattern of the argument value (null when none)
  std::vector<std::vector<std::shared_ptr<CRulePattern>>> vecPatterns;
  // block words for the segmentation engine's field dictionary (not tags, in order, distinct)
  std::vector<std::string> vecFieldWords;
  // Empty dictionaries and lists, built.
  void MakeEmpty();
};

class CZMTRuleSet {
 public:
  // strDataFolder: the folder of the rule files ("" takes strEngineFolder). strEngineFolder: the
  // segmentation engine's folder, where the compile writes its temporary word list ("" uses the
  // data folder).
  CZMTRuleSet(const std::string& strDataFolder, int nId, const std::string& strEngineFolder = "");
  ~CZMTRuleSet();
  CZMTRuleSet(const CZMTRuleSet&) = delete;
  CZMTRuleSet& operator=(const CZMTRuleSet&) = delete;

  // ---- management ----
  // The new index; -2 for a duplicate (message names the existing rule); -1 for an unreadable text, an
  // invalid expression or pattern, or a failed compile or save (the previous state is restored).
  int AddRule(const char* pszJson);
  int DelRule(int nIndex);                        // 1, or -1
  int EditRule(int nIndex, const char* pszJson);  // the index, or -1
  const char* GetRuleInfo(int nIndex);            // "" for an index outside the compiled rules
  const char* GetRuleListId();
  const char* GetSysInfo();
  // The save's result (1, or a negative code); nothing changes when the compile or the save fails.
  int ImportRulesXml(const char* pszText, bool bReplace);
  int FindRule(const ZMTRule& rule) const;
  int ParseRuleJson(const char* pszJson, ZMTRule& rule);
  // The position of the item's "</item>" (the host's text is not changed), or null; *pbParsed tells
  // whether the expression parsed.
  const char* ParseRuleXml(const char* pszItem, ZMTRule& rule, bool* pbParsed);
  int ParseKgset(const char* pszText, ZMTRule& rule);
  std::string RuleToJson(const ZMTRule& rule) const;
  void RuleToXml(const ZMTRule& rule, std::string& strOut, int nCompiled);
  // Id among the 17 names (no case); otherwise -1 when strict, else the id of a kept name.
  int GetActionId(const char* pszName, bool bStrict) const;
  std::string GetActionName(int nId) const;
  // Field type of a field text: 0..10, 0 for an empty text, 11 + attribute id of a known attribute,
  // -1 for an attribute name the compiled set does not know.
  int GetFieldType(const char* pszField) const;
  // The pattern of an argument written "...:{pattern}": it runs to the argument's last "}", so that a
  // pattern may hold braces of its own ("{.{2,12}}"). false without one.
  static bool FindArgumentPattern(const std::string& strArg, size_t& nOpen, size_t& nClose);
  static void SplitWordSpec(const std::string& strWritten, std::string& strName, std::string& strShow,
                            std::string& strValue);
  void ReloadTextRules();
  const std::vector<ZMTRule>& GetTextRules() const { return m_vecRules; }

  // ---- compile, index, files ----
  // Compiles the text records when changed: 1 (also when nothing was to do), -1 when a record cannot
  // be compiled (the previous compiled state stays).
  int Compile();
  int Load(const std::string& strPath);  // 1, -1 unreadable, -2 damaged (-3 word list)
  int LoadById();
  int Save(const std::string& strPath);  // 1, -1 rule file, -2/-3 companions
  int SaveById();
  std::string MakeFilePath(const std::string& strExtension) const;
  int ExportText(const std::string& strPath);
  int Export();
  void RuleFromKnowledge(int nCompiled, ZMTRule& rule) const;
  // Called after every compile and load that swapped in new compiled rules (the audit store rebuilds).
  void SetCompileHook(std::function<void(CZMTRuleSet&)> fn) { m_fnCompileHook = std::move(fn); }
  // The CountryDetect switch that the import checks (the interface layer owns it).
  void SetCountryDetect(bool bOn) { m_bCountryDetect = bOn; }
  bool IsCountryDetect() const { return m_bCountryDetect; }
  bool IsChanged() const { return m_bChanged; }

  // ---- look-ups for the rule agent; texts returned by value, so readers on several threads are safe
  std::string GetWordText(int nPoolItem, bool bWithShowName) const;
  void GetAttribute(int nAttributeId, std::string& strName, std::string& strShow) const;
  int GetAttributeId(const char* pszName) const;
  // The string-table text of a non-negative item; false for a negative one.
  bool GetArgument(int nPoolItem, std::string& strOut) const;
  int BlockWords(const Block& block, std::vector<std::string>& vecOut) const;
  std::string BlockToText(const Block& block, int nAction) const;
  std::string GridToText(const Grid& grid, int nAction) const;
  std::string KnowledgeToText(const Knowledge& k) const;
  int GetWordId(const char* pszWord) const;  // -1 when not a rule word
  // The compiled pattern of a rule's argument value at a position, null when none.
  const CRulePattern* GetArgumentPattern(int nRule, int nPosition) const;

  // the compiled members
  const ZMTCompiled& GetCompiled() const { return *m_pCompiled; }
  const CPDAT& GetWordDict() const;
  const CWordList& GetWordList() const;
  const CPDAT& GetAttrDict() const;
  const CWordList& GetAttrNames() const;
  const CWordList& GetAttrShowNames() const;
  const CIntArray& GetPool() const { return m_pCompiled->pool; }
  const CStrPool& GetStrings() const { return m_pCompiled->strings; }
  int GetIndexCount() const { return static_cast<int>(m_pCompiled->vecIndex.size()); }
  const std::vector<IndexEntry>& GetIndexList(int n) const;
  int GetRuleCount() const { return static_cast<int>(m_pCompiled->vecRules.size()); }
  const Knowledge& GetKnowledge(int n) const { return m_pCompiled->vecRules.at(static_cast<size_t>(n)); }
  int GetBuiltinAttributeId(ZMTBuiltinAttribute a) const { return m_pCompiled->aBuiltinIds[a]; }
  int GetId() const { return m_nId; }
  const std::string& GetDataFolder() const { return m_strDataFolder; }

  // Index helpers (public for the tests).
  static bool Subsumes(const ZMTCompiled& c, int a, int b);
  static void CollectWordIds(const ZMTCompiled& c, int k, std::vector<int>& vecOut);
  static void BuildIndex(ZMTCompiled& c);
  static void BuildSkipLists(ZMTCompiled& c, std::vector<IndexEntry>& vecList);
  // The ids of single_date, tablename, sum, count and max: added to an unbuilt attribute dictionary
  // (ids 0 to 4 in a new one), or with bLookupOnly looked up in a built one (-1 when absent).
  static void InitAttributeIds(ZMTCompiled& c, bool bLookupOnly);

 private:
  int CompileInto(const std::vector<ZMTRule>& vecRules, ZMTCompiled& out) const;
  int CompilePatterns(ZMTCompiled& c, std::string* pstrError) const;
  int SaveCompiled(const ZMTCompiled& c, const std::string& strPath) const;
  int LoadCompiled(const std::string& strPath, ZMTCompiled& c) const;
  void RebuildTexts(const ZMTCompiled& c, std::vector<ZMTRule>& vecOut) const;
  void RuleFrom(const ZMTCompiled& c, int nCompiled, ZMTRule& rule) const;
  std::string WordText(const ZMTCompiled& c, int nItem, bool bWithShowName) const;
  std::string BlockTextOf(const ZMTCompiled& c, const Block& block, int nAction) const;
  std::string GridTextOf(const ZMTCompiled& c, const Grid& grid, int nAction) const;
  // Compile the records, save them and swap them in; on any failure restore and return -1.
  int CommitRecords(std::vector<ZMTRule>&& vecRules);
  void FeedFieldDictionary(const ZMTCompiled& c) const;
  bool CheckRecordPatterns(const ZMTRule& rule) const;

  std::vector<ZMTRule> m_vecRules;
  bool m_bChanged = false;
  std::string m_strReturned;
  std::string m_strDataFolder;
  std::string m_strEngineFolder;
  int m_nId = 0;
  bool m_bCountryDetect = false;
  std::unique_ptr<ZMTCompiled> m_pCompiled;
  std::function<void(CZMTRuleSet&)> m_fnCompileHook;
  // kept action names, in first-seen order; id = 17 + running offset (the layout the compile gives
  // the string table's first texts)
  // (a name read by GetActionId is kept there: mutable, as that look-up is const for its callers)
  mutable std::vector<std::string> m_vecKeptActions;
  mutable std::map<std::string, int32_t> m_mapKeptActionIds;
  mutable std::map<int32_t, std::string> m_mapKeptActionNames;
  mutable int32_t m_nKeptActionEnd = 0;
  int KeepActionName(const std::string& strName) const;
  void ResetKeptActions(const ZMTCompiled& c);
};
