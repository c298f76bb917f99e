#include "Checker/CheckResults.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "Docx/DocxParser.h"
#include "foundation/ErrorMsgTable.h"
#include "Docx/Escape.h"
#include "Docx/JsonText.h"
#include "foundation/FileReader.h"
#include "foundation/LastError.h"

namespace {

const char kReviseLetters[] = "IUDCM";
const char* const kFieldNames[] = {"font", "fontSize", "text", "level", "line_space", "content"};

std::string Hex8(uint32_t n) {
  char sz[16];
  snprintf(sz, sizeof(sz), "%08X", n);
  return sz;
}

uint32_t ParseHex(const std::string& s) {
  unsigned int n = 0;
  return sscanf(s.c_str(), "%X", &n) == 1 ? n : 0;
}

// The value of "<name>...</name>" when both tags lie inside the range; false otherwise.
bool RangeTag(const std::string& strRange, const char* pszName, std::string& strValue) {
  strValue.clear();
  std::string strOpen = std::string("<") + pszName + ">";
  std::string strClose = std::string("</") + pszName + ">";
  size_t nOpen = strRange.find(strOpen);
  if (nOpen == std::string::npos) return false;
  size_t nStart = nOpen + strOpen.size();
  size_t nClose = strRange.find(strClose, nStart);
  if (nClose == std::string::npos) return false;
  strValue = XmlUnescape(strRange.substr(nStart, nClose - nStart));
  return true;
}

std::string RangeText(const std::string& strRange, const char* pszName) {
  std::string s;
  RangeTag(strRange, pszName, s);
  return s;
}

int ReviseFromLetter(const std::string& s) {
  if (s.empty()) return REVISE_UPDATE;
  const char* p = strchr(kReviseLetters, s[0]);
  return (p && s[0]) ? (int)(p - kReviseLetters) : REVISE_UPDATE;
}

std::string ReviseLetter(int n) {
  if (n < 0 || n > 4) n = REVISE_UPDATE;
  return std::string(1, kReviseLetters[n]);
}

}  // namespace

const char* FieldName(int nField) {
  if (nField < 0 || nField > 5) nField = FIELD_TEXT;
  return kFieldNames[nField];
}

int FieldFromName(const std::string& s) {
  if (s.empty()) return FIELD_TEXT;
  switch (s[0]) {
    case 'c': return FIELD_CONTENT;
    case 'f': return s.size() <= 4 ? FIELD_FONT : FIELD_FONTSIZE;
    case 'l': return (s.size() > 1 && s[1] == 'e') ? FIELD_LEVEL : FIELD_LINE_SPACE;
    default: return FIELD_TEXT;
  }
}

// ---- CheckRecord ----

void CheckRecord::Reset() {
  page_num = 0;
  paraId = 0;
  offset = 0;
  new_paraId = 0;
  field = FIELD_TEXT;
  revisetype = REVISE_UPDATE;
  errormsg.clear();
  OrgStr.clear();
  NewStr.clear();
}

bool CheckRecord::IsSameCheck(const CheckRecord& prev) const {
  if (paraId != prev.paraId || field != prev.field || offset != prev.offset || errorno != prev.errorno) return false;
  return OrgStr.empty() ? NewStr == prev.NewStr : OrgStr == prev.OrgStr;
}

bool CheckRecord::operator==(const CheckRecord& o) const {
  return page_num == o.page_num && paraId == o.paraId && offset == o.offset && errorno == o.errorno &&
         errormsg == o.errormsg && text == o.text && field == o.field && OrgStr == o.OrgStr &&
         revisetype == o.revisetype && NewStr == o.NewStr && new_paraId == o.new_paraId;
}

void CheckRecord::ToXml(std::string& s) const {
  char sz[96];
  s += "<check>\r\n";
  snprintf(sz, sizeof(sz), "<paraId>%08X</paraId>\r\n<page_num>%d</page_num>\r\n", paraId, page_num);
  s += sz;
  if (revisetype == REVISE_REFERENCE && new_paraId != 0) {
    snprintf(sz, sizeof(sz), "<new_paraId>%08X</new_paraId>\r\n", new_paraId);
    s += sz;
  }
  s += "<errorno>" + XmlEscape(errorno) + "</errorno>\r\n";
  s += "<errormsg>" + XmlEscape(errormsg) + "</errormsg>\r\n";
  s += std::string("<field>") + FieldName(field) + "</field>\r\n";
  s += "<text>" + XmlEscape(text) + "</text>\r\n";
  snprintf(sz, sizeof(sz), "<revisetype>%c</revisetype>\r\n<offset>%d</offset>\r\n",
           ReviseLetter(revisetype)[0], offset);
  s += sz;
  s += "<OrgStr>" + XmlEscape(OrgStr) + "</OrgStr>\r\n";
  s += "<NewStr>" + XmlEscape(NewStr) + "</NewStr>\r\n";
  s += "</check>\r\n";
}

void CheckRecord::ToJson(Json::Value& v) const {
  v = Json::Value(Json::objectValue);
  v["paraId"] = Hex8(paraId);
  v["page_num"] = page_num;
  v["new_paraId"] = (revisetype == REVISE_REFERENCE && new_paraId != 0) ? Hex8(new_paraId) : std::string();
  v["errorno"] = errorno;
  v["errormsg"] = errormsg;
  v["field"] = FieldName(field);
  v["text"] = text;
  v["revisetype"] = ReviseLetter(revisetype);
  v["offset"] = (Json::UInt)(uint32_t)offset;
  v["OrgStr"] = OrgStr;
  v["NewStr"] = NewStr;
}

void CheckRecord::Parse(const std::string& r) {
  *this = CheckRecord();
  std::string s;
  if (RangeTag(r, "paraId", s)) paraId = ParseHex(s);
  if (RangeTag(r, "new_paraId", s)) new_paraId = ParseHex(s);
  if (RangeTag(r, "page_num", s)) page_num = atoi(s.c_str());
  if (RangeTag(r, "offset", s)) offset = (int32_t)strtoll(s.c_str(), nullptr, 10);
  errorno = RangeText(r, "errorno");
  errormsg = RangeText(r, "errormsg");
  text = RangeText(r, "text");
  OrgStr = RangeText(r, "OrgStr");
  NewStr = RangeText(r, "NewStr");
  field = FieldFromName(RangeText(r, "field"));
  revisetype = ReviseFromLetter(RangeText(r, "revisetype"));
}

void CheckRecord::Parse(const Json::Value& v) {
  *this = CheckRecord();
  if (!v.isObject()) return;
  auto text_of = [&](const char* k) { return v[k].isString() ? v[k].asString() : std::string(); };
  paraId = ParseHex(text_of("paraId"));
  new_paraId = ParseHex(text_of("new_paraId"));
  if (v["page_num"].isInt()) page_num = v["page_num"].asInt();
  if (v["offset"].isInt64()) offset = (int32_t)v["offset"].asInt64();
  errorno = text_of("errorno");
  errormsg = text_of("errormsg");
  text = text_of("text");
  OrgStr = text_of("OrgStr");
  NewStr = text_of("NewStr");
  field = FieldFromName(text_of("field"));
  revisetype = ReviseFromLetter(text_of("revisetype"));
}

// ---- CCheckResults ----

const CErrorMsgTable* CCheckResults::Table() const { return m_pErrorTable; }

std::string CCheckResults::MessageOf(const std::string& strErrorNo) const {
  const CErrorMsgTable* pTable = Table();
  if (!pTable) return std::string();
  auto it = pTable->Messages().find(strErrorNo);
  if (it != pTable->Messages().end()) return it->second;
  pTable->GetMessage(strErrorNo);  // reports the unknown code
  return "Wrong text id " + strErrorNo;
}

void CCheckResults::AddCheck(CheckRecord& record) {
  size_t nEnd = record.OrgStr.find_last_not_of(" \r\t\n");
  record.OrgStr.erase(nEnd == std::string::npos ? 0 : nEnd + 1);
  bool bDrop = (record.OrgStr.empty() && record.field == FIELD_FONT) ||
               (record.revisetype == REVISE_UPDATE && !record.NewStr.empty() && record.NewStr == record.OrgStr);
  if (bDrop) return;  // the producer's record stays as it was
  if (record.errormsg.empty()) record.errormsg = MessageOf(record.errorno);
  m_vecCheck.push_back(record);
  m_bSummarised = false;
  record.Reset();
}

void CCheckResults::Clear() {
  m_vecCheck.clear();
  m_mapStat.clear();
  m_mapChapter.clear();
  TotalCount = 0;
  m_bSummarised = false;
}

void CCheckResults::Summarize() {
  TotalCount = 0;
  if (!m_bSummarised) {
    std::stable_sort(m_vecCheck.begin(), m_vecCheck.end(), [](const CheckRecord& a, const CheckRecord& b) {
      if (a.paraId != b.paraId) return a.paraId < b.paraId;
      return (uint32_t)a.offset < (uint32_t)b.offset;
    });
  }
  m_mapStat.clear();
  m_mapChapter.clear();
  // A record that is the same finding as the one before it goes; another NewStr for the same
  // OrgStr is the same finding too.
  std::vector<CheckRecord> vKept;
  vKept.reserve(m_vecCheck.size());
  for (size_t i = 0; i < m_vecCheck.size(); ++i) {
    if (i > 0 && m_vecCheck[i].IsSameCheck(m_vecCheck[i - 1])) continue;
    vKept.push_back(m_vecCheck[i]);
  }
  m_vecCheck.swap(vKept);
  for (const CheckRecord& rec : m_vecCheck) {
    m_mapStat[rec.errorno].count++;
    if (m_pDocx) {
      uint32_t nChapter = m_pDocx->GetRangeStart(rec.paraId);
      if (nChapter) m_mapChapter[nChapter]++;
    }
    ++TotalCount;
  }
  m_bSummarised = true;
}

double CCheckResults::Score() {
  const CErrorMsgTable* pTable = Table();
  double dSum = 0;
  for (auto& kv : m_mapStat) {
    float fMax = 0, fEach = pTable ? pTable->GetScores(kv.first, fMax) : 0.0f;
    float fScore = kv.second.count * fEach;
    if (fScore > fMax) fScore = fMax;
    kv.second.score = fScore;
    dSum += fScore;
  }
  double dTotal = 100.0 - dSum;
  return dTotal < 0 ? 0 : dTotal;
}

void CCheckResults::BeginResult(const std::string& strDocxPath, const std::string& strDocxFile,
                                const std::string& strUrlPrefix, CDocxParser* pDocx) {
  docxPath = strDocxPath;
  docxFile = strDocxFile;
  url_prefix = strUrlPrefix;
  m_pDocx = pDocx;
  Summarize();
}

const std::string& CCheckResults::ToXml(const std::string& strDocxPath, const std::string& strDocxFile,
                                        int nReportType, const std::string& strUrlPrefix, CDocxParser* pDocx) {
  BeginResult(strDocxPath, strDocxFile, strUrlPrefix, pDocx);
  const CErrorMsgTable* pTable = Table();
  double dTotal = Score();
  char sz[160];
  std::string s = "<CheckResults>\r\n";
  s += "<docxPath>" + XmlEscape(strDocxPath) + "</docxPath>\r\n";
  s += "<docxFile>" + XmlEscape(strDocxFile) + "</docxFile>\r\n";
  snprintf(sz, sizeof(sz), "<reportType>%d</reportType>\r\n", nReportType);
  s += sz;
  s += "<url_prefix>" + XmlEscape(strUrlPrefix) + "</url_prefix>\r\n";
  s += "<template_organization>" + XmlEscape(pDocx ? pDocx->organization.key_value : "") + "</template_organization>\r\n";
  s += "<template_area>" + XmlEscape(pDocx ? pDocx->area.key_value : "") + "</template_area>\r\n";
  s += "<template_argu>" + XmlEscape(pDocx ? pDocx->argument.key_value : "") + "</template_argu>\r\n";
  snprintf(sz, sizeof(sz), "<Statistics>\r\n<TotalCount>%d</TotalCount>\r\n<ErrorTypeCount>%zd</ErrorTypeCount>\r\n",
           TotalCount, m_mapStat.size());
  s += sz;
  for (const auto& kv : m_mapStat) {
    float fMax = 0, fEach = pTable ? pTable->GetScores(kv.first, fMax) : 0.0f;
    s += "<record>\r\n<errorno>" + XmlEscape(kv.first) + "</errorno>\r\n";
    s += "<errormsg>" + XmlEscape(MessageOf(kv.first)) + "</errormsg>\r\n";
    snprintf(sz, sizeof(sz),
             "<count>%d</count>\r\n<each_score>%.2f</each_score>\r\n<max_score>%.2f</max_score>\r\n"
             "<score>%.2f</score>\r\n</record>\r\n",
             kv.second.count, fEach, fMax, kv.second.score);
    s += sz;
  }
  snprintf(sz, sizeof(sz), "<TotalScore>%.2lf</TotalScore>\r\n</Statistics>\r\n", dTotal);
  s += sz;
  snprintf(sz, sizeof(sz), "<ChapterStat>\r\n<ChapterCount>%zd</ChapterCount>\r\n", m_mapChapter.size());
  s += sz;
  for (const auto& kv : m_mapChapter) {
    snprintf(sz, sizeof(sz), "<chapter>\r\n<paraId>%08X</paraId>\r\n", kv.first);
    s += sz;
    s += "<text>" + XmlEscape(pDocx ? pDocx->GetParaText(kv.first) : "") + "</text>\r\n";
    snprintf(sz, sizeof(sz), "<error_count>%d</error_count>\r\n</chapter>\r\n", kv.second);
    s += sz;
  }
  s += "</ChapterStat>\r\n<Errors>\r\n";
  for (const CheckRecord& rec : m_vecCheck) rec.ToXml(s);
  s += "</Errors>\r\n</CheckResults>\r\n";
  m_sOutput.swap(s);
  return m_sOutput;
}

namespace {

// A record's members in the byte order of their keys (jsoncpp's order, which CheckRecord::ToJson's tree has).
void AppendRecordJson(JsonText& j, const CheckRecord& rec) {
  j.BeginObject();
  j.Member("NewStr", rec.NewStr);
  j.Member("OrgStr", rec.OrgStr);
  j.Member("errormsg", rec.errormsg);
  j.Member("errorno", rec.errorno);
  j.Key("field");
  const char* pszField = FieldName(rec.field);
  j.String(pszField, strlen(pszField));
  j.Member("new_paraId",
           (rec.revisetype == REVISE_REFERENCE && rec.new_paraId != 0) ? Hex8(rec.new_paraId) : std::string());
  j.MemberUInt("offset", (uint32_t)rec.offset);
  j.MemberInt("page_num", rec.page_num);
  j.Member("paraId", Hex8(rec.paraId));
  j.Member("revisetype", ReviseLetter(rec.revisetype));
  j.Member("text", rec.text);
  j.EndObject();
}

}  // namespace

const std::string& CCheckResults::ToJson(const std::string& strDocxPath, const std::string& strDocxFile,
                                         int nReportType, const std::string& strUrlPrefix, CDocxParser* pDocx) {
  BeginResult(strDocxPath, strDocxFile, strUrlPrefix, pDocx);
  const CErrorMsgTable* pTable = Table();
  double dTotal = Score();
  JsonText j;
  j.Text().reserve(1024 + m_vecCheck.size() * 400);
  j.BeginObject();
  j.Key("ChapterStat");
  j.BeginObject();
  j.MemberUInt("ChapterCount", m_mapChapter.size());
  // An empty list is null, as a tree that was never appended to.
  j.Key("chapter");
  if (m_mapChapter.empty()) j.Null();
  else j.BeginArray();
  for (const auto& kv : m_mapChapter) {
    j.BeginObject();
    j.MemberInt("error_count", kv.second);
    j.Member("paraId", Hex8(kv.first));
    j.Member("text", pDocx ? pDocx->GetParaText(kv.first) : std::string());
    j.EndObject();
  }
  if (!m_mapChapter.empty()) j.EndArray();
  j.EndObject();
  j.Key("Errors");
  if (m_vecCheck.empty()) j.Null();
  else j.BeginArray();
  for (const CheckRecord& rec : m_vecCheck) AppendRecordJson(j, rec);
  if (!m_vecCheck.empty()) j.EndArray();
  j.Key("Statistics");
  j.BeginObject();
  j.MemberUInt("ErrorTypeCount", m_mapStat.size());
  j.MemberInt("TotalCount", TotalCount);
  j.Key("TotalScore");
  j.Double(dTotal);
  j.Key("records");
  if (m_mapStat.empty()) j.Null();
  else j.BeginArray();
  for (const auto& kv : m_mapStat) {
    float fMax = 0, fEach = pTable ? pTable->GetScores(kv.first, fMax) : 0.0f;
    j.BeginObject();
    j.MemberInt("count", kv.second.count);
    j.Key("each_score");
    j.Double((double)fEach);
    j.Member("errormsg", MessageOf(kv.first));
    j.Member("errorno", kv.first);
    j.Key("max_score");
    j.Double((double)fMax);
    j.Key("score");
    j.Double((double)kv.second.score);
    j.EndObject();
  }
  if (!m_mapStat.empty()) j.EndArray();
  j.EndObject();
  j.Member("docxFile", strDocxFile);
  j.Member("docxPath", strDocxPath);
  j.MemberInt("reportType", nReportType);
  j.Member("template_area", pDocx ? pDocx->area.key_value : std::string());
  j.Member("template_argu", pDocx ? pDocx->argument.key_value : std::string());
  j.Member("template_organization", pDocx ? pDocx->organization.key_value : std::string());
  j.Member("url_prefix", strUrlPrefix);
  j.EndObject();
  m_sOutput.swap(j.Text());
  return m_sOutput;
}

void CCheckResults::TakeLoaded(std::vector<CheckRecord>& vRecords) {
  m_vecCheck.swap(vRecords);
  m_pDocx = nullptr;  // a loaded result has no document attached until the next build
  m_bSummarised = false;
  Summarize();
}

int CCheckResults::LoadResult(const std::string& strPath) {
  size_t nDot = strPath.rfind('.');
  size_t nSlash = strPath.find_last_of("/\\");
  if (nDot != std::string::npos && (nSlash == std::string::npos || nDot > nSlash)) {
    std::string strExt = strPath.substr(nDot + 1);
    for (char& c : strExt) c = (char)tolower((unsigned char)c);
    if (strExt == "json") return LoadJsonResult(strPath);
  }
  std::string s;
  if (ReadFileToString(strPath, s) <= 0) {
    ReportError("Failed Read file " + strPath);
    return -1;
  }
  std::string strValue;
  auto head = [&](const char* pszName) {
    std::string strOpen = std::string("<") + pszName + ">", strClose = std::string("</") + pszName + ">";
    size_t nOpen = s.find(strOpen);
    if (nOpen == std::string::npos) return std::string();
    size_t nStart = nOpen + strOpen.size();
    size_t nClose = s.find(strClose, nStart);
    return XmlUnescape(s.substr(nStart, nClose == std::string::npos ? std::string::npos : nClose - nStart));
  };
  docxPath = head("docxPath");
  docxFile = head("docxFile");
  url_prefix = head("url_prefix");
  reportType = atoi(head("reportType").c_str());
  std::vector<CheckRecord> vRecords;
  for (size_t p = s.find("<check>"); p != std::string::npos; p = s.find("<check>", p + 7)) {
    size_t e = s.find("</check>", p);
    CheckRecord rec;
    rec.Parse(s.substr(p, e == std::string::npos ? std::string::npos : e - p));
    vRecords.push_back(std::move(rec));
    if (e == std::string::npos) break;
  }
  TakeLoaded(vRecords);
  return 1;
}

int CCheckResults::LoadJsonResult(const std::string& strPath) {
  std::string s;
  if (ReadFileToString(strPath, s) <= 0) {
    ReportError("Failed Read file " + strPath);
    return -1;
  }
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string strErrors;
  if (!reader->parse(s.data(), s.data() + s.size(), &root, &strErrors) || !root.isObject()) {
    ReportError("Failed Read file " + strPath + ": " + strErrors);
    return -1;
  }
  if (!root.isMember("Errors")) return -1;
  const Json::Value& errors = root["Errors"];
  if (!errors.isNull() && !errors.isArray()) return -1;
  auto text_of = [&](const char* k) { return root[k].isString() ? root[k].asString() : std::string(); };
  docxPath = text_of("docxPath");
  docxFile = text_of("docxFile");
  url_prefix = text_of("url_prefix");
  reportType = root["reportType"].isInt() ? root["reportType"].asInt() : 0;
  std::vector<CheckRecord> vRecords;
  for (const Json::Value& v : errors) {
    CheckRecord rec;
    rec.Parse(v);
    vRecords.push_back(std::move(rec));
  }
  TakeLoaded(vRecords);
  return 1;
}

int CCheckResults::RemoveChecks(const std::string& strErrorNo) {
  size_t nBefore = m_vecCheck.size();
  m_vecCheck.erase(std::remove_if(m_vecCheck.begin(), m_vecCheck.end(),
                                  [&](const CheckRecord& r) { return r.errorno == strErrorNo; }),
                   m_vecCheck.end());
  return (int)(nBefore - m_vecCheck.size());
}
