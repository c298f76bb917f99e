// Knowledge rules: text records, their JSON and tagged forms and the management calls.
#include "ZMT/ZMTRuleSet.h"

#include <json/json.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "foundation/LastError.h"
#include "foundation/PDAT.h"
#include "foundation/TextUtil.h"
#include "foundation/WordList.h"

const char* const g_aZMTActionNames[ZMT_ACTION_COUNT] = {
    "insert",          "update",          "delete",         "extract",        "convert",
    "tableextract",    "sectionextract",  "paragraphextract", "title_extract", "between_extract",
    "unit_extract",    "email_extract",   "country_extract", "format_extract", "generate_tuple",
    "generate_singlekey", "generate_date"};

const char* const g_aZMTFieldNames[ZMT_FIELD_COUNT] = {"text",   "SingleRow", "RowHead", "ColHead",
                                                       "RowColHead", "header", "footer", "title",
                                                       "title1", "title2",    "title3"};

const char* const g_aZMTBuiltinAttributes[ZMT_ATTR_BUILTIN_COUNT] = {"single_date", "tablename", "sum", "count",
                                                                     "max"};

namespace {

const char* const kFlagNames[KGSET_FLAG_COUNT] = {nullptr,  "attribute", "showname", "head",  "tail",
                                                  "relation", "keyword", "entity",   nullptr};

std::string Stripped(const std::string& s) {
  std::string out;
  RemoveBlanks(s.c_str(), out);
  return out;
}

// A member of the rule's JSON object as text: strings unchanged, numbers and booleans in their JSON
// spelling, anything else (missing, null, arrays, objects) empty.
std::string MemberText(const Json::Value& root, const char* pszName) {
  const Json::Value& v = root[pszName];
  if (v.isString()) return v.asString();
  if (v.isBool() || v.isNumeric()) return v.asString();
  return std::string();
}

int MemberInt(const Json::Value& root, const char* pszName) {
  const Json::Value& v = root[pszName];
  if (v.isInt()) return v.asInt();
  if (v.isNumeric()) {
    const double d = v.asDouble();
    if (d >= -2147483648.0 && d <= 2147483647.0) return static_cast<int>(d);
    return 0;
  }
  if (v.isString()) return std::atoi(v.asCString());
  return 0;
}

void SplitArguments(const std::string& strText, std::vector<std::string>& vecOut) {
  vecOut.clear();
  SplitByChars(strText.c_str(), ";", vecOut);
  std::vector<std::string> kept;
  for (std::string& s : vecOut)
    if (!s.empty()) kept.push_back(std::move(s));
  vecOut.swap(kept);
}

std::string KgsetText(const std::vector<KgsetEntry>& vec) {
  std::string out;
  for (size_t i = 0; i < vec.size(); ++i) {
    if (i > 0) out += ";";
    out += vec[i].strName;
    out += ":";
    for (int b = 0; b < KGSET_FLAG_COUNT; ++b)
      if (vec[i].aFlags[b] && kFlagNames[b]) {
        out += kFlagNames[b];
        out += ",";
      }
  }
  return out;
}

std::string Joined(const std::vector<std::string>& vec, const char* pszSep) {
  std::string out;
  for (size_t i = 0; i < vec.size(); ++i) {
    if (i > 0) out += pszSep;
    out += vec[i];
  }
  return out;
}

// The field as the compiled rule gives it back: an empty field and the table names in any case read as
// the table's name, so that a rule equals its own rebuilt text.
std::string CanonicalField(const std::string& strField) {
  if (strField.empty()) return g_aZMTFieldNames[ZMT_FIELD_TEXT];
  for (int i = 0; i < ZMT_FIELD_COUNT; ++i)
    if (strcasecmp(strField.c_str(), g_aZMTFieldNames[i]) == 0) return g_aZMTFieldNames[i];
  return strField;
}

int FindIn(const std::vector<ZMTRule>& vec, const ZMTRule& rule) {
  const std::string strField = CanonicalField(rule.strField);
  for (size_t i = 0; i < vec.size(); ++i)
    if (vec[i].expression.strText == rule.expression.strText && CanonicalField(vec[i].strField) == strField)
      return static_cast<int>(i);
  return -1;
}

std::string DuplicateMessage(const ZMTRule& rule, const ZMTRule& existing) {
  return "RuleNo" + rule.strNo + ":" + rule.expression.strText + " is already exists and cannot be added, see Rule" +
         existing.strNo;
}

}  // namespace

// ---------------------------------------------------------------- construction

ZMTCompiled::ZMTCompiled() = default;
ZMTCompiled::~ZMTCompiled() = default;

void ZMTCompiled::MakeEmpty() {
  pool.Init();
  strings.Init();
  pWordDict.reset(new CPDAT(PDAT_MODE_GBK));
  pWordDict->Reset();
  pWordDict->Build();
  pWordList.reset(new CWordList(false, nullptr));
  pWordList->Build();
  pAttrDict.reset(new CPDAT(PDAT_MODE_GBK));
  pAttrDict->Reset();
  CZMTRuleSet::InitAttributeIds(*this, false);
  pAttrDict->Build();
  pAttrNames.reset(new CWordList(false, nullptr));
  pAttrShowNames.reset(new CWordList(false, nullptr));
  for (int i = 0; i < ZMT_ATTR_BUILTIN_COUNT; ++i) {
    pAttrNames->AddEntry(g_aZMTBuiltinAttributes[i], aBuiltinIds[i]);
    pAttrShowNames->AddEntry(g_aZMTBuiltinAttributes[i], aBuiltinIds[i]);
  }
  pAttrNames->Build();
  pAttrShowNames->Build();
  vecIndex.assign(static_cast<size_t>(pWordDict->GetCount() + 1 + pAttrDict->GetCount()), {});
  vecRules.clear();
  vecPatterns.clear();
  mapKeptActions.clear();
  vecFieldWords.clear();
}

void CZMTRuleSet::InitAttributeIds(ZMTCompiled& c, bool bLookupOnly) {
  for (int i = 0; i < ZMT_ATTR_BUILTIN_COUNT; ++i)
    c.aBuiltinIds[i] = !c.pAttrDict ? -1
                       : bLookupOnly ? c.pAttrDict->Search(g_aZMTBuiltinAttributes[i])
                                     : c.pAttrDict->AddWord(g_aZMTBuiltinAttributes[i]);
}

CZMTRuleSet::CZMTRuleSet(const std::string& strDataFolder, int nId, const std::string& strEngineFolder)
    : m_strDataFolder(strDataFolder.empty() ? strEngineFolder : strDataFolder),
      m_strEngineFolder(strEngineFolder),
      m_nId(nId),
      m_pCompiled(new ZMTCompiled()) {
  m_pCompiled->MakeEmpty();
}

CZMTRuleSet::~CZMTRuleSet() = default;

const CPDAT& CZMTRuleSet::GetWordDict() const { return *m_pCompiled->pWordDict; }
const CWordList& CZMTRuleSet::GetWordList() const { return *m_pCompiled->pWordList; }
const CPDAT& CZMTRuleSet::GetAttrDict() const { return *m_pCompiled->pAttrDict; }
const CWordList& CZMTRuleSet::GetAttrNames() const { return *m_pCompiled->pAttrNames; }
const CWordList& CZMTRuleSet::GetAttrShowNames() const { return *m_pCompiled->pAttrShowNames; }

const std::vector<IndexEntry>& CZMTRuleSet::GetIndexList(int n) const {
  static const std::vector<IndexEntry> kEmpty;
  if (n < 0 || n >= GetIndexCount()) return kEmpty;
  return m_pCompiled->vecIndex[static_cast<size_t>(n)];
}

// ---------------------------------------------------------------- vocabularies

int CZMTRuleSet::KeepActionName(const std::string& strName) const {
  auto it = m_mapKeptActionIds.find(strName);
  if (it != m_mapKeptActionIds.end()) return it->second;
  const int32_t nId = ZMT_ACTION_COUNT + m_nKeptActionEnd;
  m_vecKeptActions.push_back(strName);
  m_mapKeptActionIds[strName] = nId;
  m_mapKeptActionNames[nId] = strName;
  m_nKeptActionEnd += static_cast<int32_t>(strName.size()) + 1;
  return nId;
}

void CZMTRuleSet::ResetKeptActions(const ZMTCompiled& c) {
  m_vecKeptActions.clear();
  m_mapKeptActionIds.clear();
  m_mapKeptActionNames.clear();
  m_nKeptActionEnd = 0;
  for (const auto& kv : c.mapKeptActions) {
    m_vecKeptActions.push_back(kv.second);
    m_mapKeptActionIds.emplace(kv.second, kv.first);
    m_mapKeptActionNames[kv.first] = kv.second;
    const int32_t nEnd = kv.first - ZMT_ACTION_COUNT + static_cast<int32_t>(kv.second.size()) + 1;
    if (nEnd > m_nKeptActionEnd) m_nKeptActionEnd = nEnd;
  }
}

int CZMTRuleSet::GetActionId(const char* pszName, bool bStrict) const {
  const char* p = pszName ? pszName : "";
  for (int i = 0; i < ZMT_ACTION_COUNT; ++i)
    if (strcasecmp(p, g_aZMTActionNames[i]) == 0) return i;
  if (bStrict) return -1;
  return KeepActionName(p);
}

std::string CZMTRuleSet::GetActionName(int nId) const {
  if (nId >= 0 && nId < ZMT_ACTION_COUNT) return g_aZMTActionNames[nId];
  auto it = m_mapKeptActionNames.find(nId);
  if (it != m_mapKeptActionNames.end()) return it->second;
  auto jt = m_pCompiled->mapKeptActions.find(nId);
  if (jt != m_pCompiled->mapKeptActions.end()) return jt->second;
  return std::string();
}

int CZMTRuleSet::GetFieldType(const char* pszField) const {
  const char* p = pszField ? pszField : "";
  if (!*p) return ZMT_FIELD_TEXT;
  for (int i = 0; i < ZMT_FIELD_COUNT; ++i)
    if (strcasecmp(p, g_aZMTFieldNames[i]) == 0) return i;
  std::string strName, strShow, strValue;
  SplitWordSpec(p, strName, strShow, strValue);
  const int nId = m_pCompiled->pAttrDict->Search(strName.c_str());
  return nId < 0 ? -1 : ZMT_FIELD_COUNT + nId;
}

void CZMTRuleSet::SplitWordSpec(const std::string& strWritten, std::string& strName, std::string& strShow,
                                std::string& strValue) {
  const size_t nBar = strWritten.find('|');
  strName = nBar == std::string::npos ? strWritten : strWritten.substr(0, nBar);
  strShow = nBar == std::string::npos ? strWritten : strWritten.substr(nBar + 1);
  strValue.clear();
  size_t nOpen, nClose;
  if (FindArgumentPattern(strShow, nOpen, nClose)) {
    strValue = strShow.substr(nOpen + 2, nClose - nOpen - 2);
    strShow.resize(nOpen);
  }
}

bool CZMTRuleSet::FindArgumentPattern(const std::string& strArg, size_t& nOpen, size_t& nClose) {
  nOpen = strArg.find(":{");
  if (nOpen == std::string::npos) return false;
  nClose = strArg.rfind('}');
  return nClose != std::string::npos && nClose >= nOpen + 2;
}

const char* CZMTRuleSet::GetSysInfo() {
  Json::Value root(Json::objectValue);
  Json::Value& actions = root["actions"] = Json::Value(Json::arrayValue);
  for (int i = 0; i < ZMT_ACTION_COUNT; ++i) actions.append(g_aZMTActionNames[i]);
  Json::Value& fields = root["fields"] = Json::Value(Json::arrayValue);
  for (int i = 0; i < ZMT_FIELD_COUNT; ++i) fields.append(g_aZMTFieldNames[i]);
  Json::StreamWriterBuilder builder;
  m_strReturned = Json::writeString(builder, root);
  return m_strReturned.c_str();
}

// ---------------------------------------------------------------- rule forms

int CZMTRuleSet::ParseKgset(const char* pszText, ZMTRule& rule) {
  std::string strText = Stripped(pszText ? pszText : "");
  std::vector<std::string> vecPieces;
  SplitByChars(strText.c_str(), ";", vecPieces);
  rule.vecKgset.clear();
  for (const std::string& piece : vecPieces) {
    const size_t nColon = piece.find(':');
    if (nColon == std::string::npos) continue;
    KgsetEntry e;
    e.strName = piece.substr(0, nColon);
    std::vector<std::string> vecParts;
    SplitByChars(piece.c_str() + nColon + 1, ", ", vecParts);
    for (const std::string& part : vecParts) {
      if (part.empty()) continue;
      switch (part[0]) {
        case 'A': case 'a': e.aFlags[KGSET_ATTRIBUTE] = 1; break;
        case 'S': case 's': e.aFlags[KGSET_SHOWNAME] = 1; break;
        case 'H': case 'h': e.aFlags[KGSET_HEAD] = 1; break;
        case 'T': case 't': e.aFlags[KGSET_TAIL] = 1; break;
        case 'R': case 'r': e.aFlags[KGSET_RELATION] = 1; break;
        case 'K': case 'k':
          e.aFlags[KGSET_KEYWORD] = 1;
          rule.vecKeyNames.push_back(e.strName);
          break;
        case 'E': case 'e': e.aFlags[KGSET_ENTITY] = 1; break;
        default: break;
      }
    }
    rule.vecKgset.push_back(std::move(e));
  }
  return 1;
}

int CZMTRuleSet::ParseRuleJson(const char* pszJson, ZMTRule& rule) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string strErrors;
  const char* p = pszJson ? pszJson : "";
  if (!reader->parse(p, p + std::strlen(p), &root, &strErrors) || !root.isObject()) {
    ReportError("Read ZMT Infor Error!");
    return -1;
  }
  rule = ZMTRule();
  rule.strNo = MemberText(root, "no");
  rule.strName = Stripped(MemberText(root, "name"));
  const std::string strRule = MemberText(root, "rule");
  rule.nCredit = MemberInt(root, "credit");
  rule.strActionName = MemberText(root, "action");
  rule.nAction = GetActionId(rule.strActionName.c_str(), false);
  if (rule.nAction < ZMT_ACTION_COUNT) rule.strActionName = g_aZMTActionNames[rule.nAction];
  rule.strField = Stripped(MemberText(root, "field"));
  SplitArguments(Stripped(MemberText(root, "argument")), rule.vecArguments);
  ParseKgset(MemberText(root, "kgset").c_str(), rule);
  if (ParseRuleExpression(strRule, rule.expression) < 0) return -1;
  return 1;
}

const char* CZMTRuleSet::ParseRuleXml(const char* pszItem, ZMTRule& rule, bool* pbParsed) {
  if (pbParsed) *pbParsed = false;
  if (!pszItem) return nullptr;
  const char* pEnd = std::strstr(pszItem, "</item>");
  if (!pEnd) {
    ReportError(std::string("Cannot locate </item>") + pszItem);
    return nullptr;
  }
  // The item is read from a copy: the host's text stays as it was.
  const std::string strItem(pszItem, static_cast<size_t>(pEnd - pszItem));
  const char* s = strItem.c_str();
  rule = ZMTRule();
  std::string v;
  GetTagText(s, "no", v);
  rule.strNo = v;
  rule.nCredit = GetTagInt(s, "credit");
  std::string strRule;
  GetTagText(s, "rule", strRule);
  strRule = Stripped(strRule);
  GetTagText(s, "action", v);
  rule.strActionName = Stripped(v);
  rule.nAction = GetActionId(rule.strActionName.c_str(), false);
  if (rule.nAction < ZMT_ACTION_COUNT) rule.strActionName = g_aZMTActionNames[rule.nAction];
  GetTagText(s, "name", v);
  rule.strName = Stripped(v);
  GetTagText(s, "field", v);
  rule.strField = Stripped(v);
  GetTagText(s, "argument", v);
  SplitArguments(Stripped(v), rule.vecArguments);
  GetTagText(s, "kgset", v);
  ParseKgset(v.c_str(), rule);
  const bool bParsed = ParseRuleExpression(strRule, rule.expression) > 0;
  if (pbParsed) *pbParsed = bParsed;
  return pEnd;
}

std::string CZMTRuleSet::RuleToJson(const ZMTRule& rule) const {
  Json::Value root(Json::objectValue);
  root["no"] = rule.strNo;
  root["name"] = rule.strName;
  root["rule"] = rule.expression.strText;
  root["field"] = rule.strField;
  root["credit"] = rule.nCredit;
  root["action"] = rule.strActionName.empty() ? GetActionName(rule.nAction) : rule.strActionName;
  std::string strArgs;
  for (const std::string& a : rule.vecArguments) strArgs += a + ";";
  root["argument"] = strArgs;
  root["kgset"] = KgsetText(rule.vecKgset);
  if (!rule.vecKgset.empty()) root["keyname"] = Joined(rule.vecKeyNames, ",");
  Json::StreamWriterBuilder builder;
  return Json::writeString(builder, root);
}

void CZMTRuleSet::RuleToXml(const ZMTRule& rule, std::string& strOut, int nCompiled) {
  strOut = "<item>\n<no>" + rule.strNo + "</no>\n<name>" + rule.strName + "</name>\n<rule>" +
           rule.expression.strText + "</rule>\n<credit>" + std::to_string(rule.nCredit) + "</credit>\n<action>" +
           (rule.strActionName.empty() ? GetActionName(rule.nAction) : rule.strActionName) + "</action>\n<field>" +
           rule.strField + "</field>\n<argument>";
  for (const std::string& a : rule.vecArguments) strOut += a + ";";
  strOut += "</argument>";
  if (nCompiled >= 0 && nCompiled < GetRuleCount()) {
    strOut += "<knowledge>";
    strOut += KnowledgeToText(m_pCompiled->vecRules[static_cast<size_t>(nCompiled)]);
    strOut += "</knowledge>";
  }
  strOut += "<kgset>" + KgsetText(rule.vecKgset) + "</kgset>\n";
  if (!rule.vecKgset.empty()) strOut += "<keyname>" + Joined(rule.vecKeyNames, ",") + "</keyname>";
  strOut += "</item>";
}

// ---------------------------------------------------------------- management

int CZMTRuleSet::FindRule(const ZMTRule& rule) const { return FindIn(m_vecRules, rule); }

bool CZMTRuleSet::CheckRecordPatterns(const ZMTRule& rule) const {
  // The argument values that matching tests as patterns: those of rules with a selected grid or a
  // table field. Other values are plain texts (an insert's text may be any text).
  bool bPatterns = false;
  for (const GridText& g : rule.expression.vecGrids)
    if (g.nSFlag) bPatterns = true;
  int nField = -1;
  for (int i = 0; i < ZMT_FIELD_COUNT; ++i)
    if (strcasecmp(rule.strField.c_str(), g_aZMTFieldNames[i]) == 0) nField = i;
  if (nField >= ZMT_FIELD_SINGLEROW && nField <= ZMT_FIELD_ROWCOLHEAD) bPatterns = true;
  if (nField >= ZMT_FIELD_TITLE && nField <= ZMT_FIELD_TITLE3) bPatterns = true;
  if (!bPatterns) return true;
  for (const std::string& a : rule.vecArguments) {
    std::string strName, strShow, strValue;
    if (a.find('|') == std::string::npos) {
      size_t nOpen, nClose;
      if (!FindArgumentPattern(a, nOpen, nClose)) continue;
      strValue = a.substr(nOpen + 2, nClose - nOpen - 2);
    } else {
      SplitWordSpec(a, strName, strShow, strValue);
    }
    if (strValue.empty()) continue;
    std::string strError;
    if (!CRulePattern::Compile(strValue, strError)) {
      ReportError("RuleNo" + rule.strNo + ": invalid regular expression " + strValue + " (" + strError + ")");
      return false;
    }
  }
  return true;
}

int CZMTRuleSet::AddRule(const char* pszJson) {
  ZMTRule rule;
  if (ParseRuleJson(pszJson, rule) < 0) return -1;
  if (!CheckRecordPatterns(rule)) return -1;
  const int nFound = FindRule(rule);
  if (nFound >= 0) {
    ReportError(DuplicateMessage(rule, m_vecRules[static_cast<size_t>(nFound)]));
    return -2;
  }
  std::vector<ZMTRule> vecNew = m_vecRules;
  vecNew.push_back(std::move(rule));
  if (CommitRecords(std::move(vecNew)) < 0) return -1;
  return static_cast<int>(m_vecRules.size()) - 1;
}

int CZMTRuleSet::DelRule(int nIndex) {
  if (nIndex < 0 || nIndex >= static_cast<int>(m_vecRules.size())) return -1;
  std::vector<ZMTRule> vecNew = m_vecRules;
  vecNew.erase(vecNew.begin() + nIndex);
  return CommitRecords(std::move(vecNew)) < 0 ? -1 : 1;
}

int CZMTRuleSet::EditRule(int nIndex, const char* pszJson) {
  if (nIndex < 0 || nIndex >= static_cast<int>(m_vecRules.size())) return -1;
  ZMTRule rule;
  if (ParseRuleJson(pszJson, rule) < 0) return -1;
  if (!CheckRecordPatterns(rule)) return -1;
  std::vector<ZMTRule> vecNew = m_vecRules;
  vecNew[static_cast<size_t>(nIndex)] = std::move(rule);
  return CommitRecords(std::move(vecNew)) < 0 ? -1 : nIndex;
}

const char* CZMTRuleSet::GetRuleInfo(int nIndex) {
  m_strReturned.clear();
  if (nIndex < 0 || nIndex >= GetRuleCount() || nIndex >= static_cast<int>(m_vecRules.size()))
    return m_strReturned.c_str();
  m_strReturned = RuleToJson(m_vecRules[static_cast<size_t>(nIndex)]);
  return m_strReturned.c_str();
}

const char* CZMTRuleSet::GetRuleListId() {
  Json::Value arr(Json::arrayValue);
  for (const ZMTRule& r : m_vecRules) {
    Json::Value o(Json::objectValue);
    o["no"] = r.strNo;
    o["name"] = r.strName;
    arr.append(o);
  }
  Json::StreamWriterBuilder builder;
  m_strReturned = Json::writeString(builder, arr);
  return m_strReturned.c_str();
}

int CZMTRuleSet::ImportRulesXml(const char* pszText, bool bReplace) {
  const char* p = pszText ? std::strstr(pszText, "<item>") : nullptr;
  std::vector<ZMTRule> vecNew;
  if (!bReplace) vecNew = m_vecRules;  // the records already match the compiled rules
  while (p) {
    ZMTRule rule;
    bool bParsed = false;
    const char* pEnd = ParseRuleXml(p, rule, &bParsed);
    if (!pEnd) break;
    p = std::strstr(pEnd, "<item>");
    if (!bParsed) continue;
    if (rule.nAction == ZMT_ACTION_GENERATE_SINGLEKEY &&
        !(rule.expression.vecGrids.size() == 1 && rule.expression.vecGrids[0].vecBlocks.size() == 1 &&
          rule.expression.vecGrids[0].vecBlocks[0].vecWords.size() == 1 && rule.vecArguments.size() == 2)) {
      ReportError("SingleKeyVal rule only include one key, and argument number must be 2.");
      continue;
    }
    if (rule.nAction == ZMT_ACTION_COUNTRY_EXTRACT && !m_bCountryDetect) {
      ReportError("ZMT-Configure.json must set CountryDetect on before execute country_extract ");
      continue;
    }
    if (!CheckRecordPatterns(rule)) continue;
    const int nFound = FindIn(vecNew, rule);
    if (nFound >= 0) {
      ReportError(DuplicateMessage(rule, vecNew[static_cast<size_t>(nFound)]));
      continue;
    }
    vecNew.push_back(std::move(rule));
  }
  return CommitRecords(std::move(vecNew));
}

void CZMTRuleSet::ReloadTextRules() { RebuildTexts(*m_pCompiled, m_vecRules); }

int CZMTRuleSet::CommitRecords(std::vector<ZMTRule>&& vecRules) {
  std::unique_ptr<ZMTCompiled> pNew(new ZMTCompiled());
  if (CompileInto(vecRules, *pNew) < 0) return -1;
  const int nSaved = SaveCompiled(*pNew, MakeFilePath("rule"));
  if (nSaved < 0) return nSaved;
  m_pCompiled = std::move(pNew);
  ResetKeptActions(*m_pCompiled);
  RebuildTexts(*m_pCompiled, m_vecRules);
  m_bChanged = false;
  Export();
  FeedFieldDictionary(*m_pCompiled);
  if (m_fnCompileHook) m_fnCompileHook(*this);
  return 1;
}
