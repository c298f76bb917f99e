// The document result (the whole model as XML or JSON) and the content structure (the headings),
// their writers and the reload of a saved result.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <json/json.h>

#include "Docx/DocxParser.h"
#include "Docx/Escape.h"
#include "Docx/JsonText.h"
#include "foundation/FileReader.h"
#include "foundation/LastError.h"
#include "foundation/TextUtil.h"

namespace {

std::string Hex8(uint32_t n) {
  char sz[16];
  snprintf(sz, sizeof(sz), "%08X", n);
  return sz;
}

const char* PlaceholderSuffix(const ParaInfo& para) {
  if (para.level == LEVEL_TABLE) return " Table";
  if (para.level == LEVEL_FIGURE) return " Figure ";
  return "";
}

// The caption paragraph of a placeholder, or null (no caption or not a placeholder).
const ParaInfo* CaptionOf(const CDocxParser& doc, const ParaInfo& para) {
  int nCaption = -1;
  if (para.level == LEVEL_TABLE && para.paraId < doc.m_vecTable.size()) {
    nCaption = doc.m_vecTable[para.paraId].caption;
  } else if (para.level == LEVEL_FIGURE && para.paraId < doc.m_vecFigure.size()) {
    nCaption = doc.m_vecFigure[para.paraId].caption;
  }
  if (nCaption < 0 || (size_t)nCaption >= doc.m_vecParagraph.size()) return nullptr;
  return &doc.m_vecParagraph[nCaption];
}

bool IsPlaceholder(const ParaInfo& para) { return para.level == LEVEL_TABLE || para.level == LEVEL_FIGURE; }

void AppendParaXml(std::string& s, const CDocxParser& doc, const ParaInfo& para) {
  std::string strText = para.text, strSeg = para.segment_text;
  if (IsPlaceholder(para)) {
    const ParaInfo* pCaption = CaptionOf(doc, para);
    strText = pCaption ? pCaption->text : "";
    strSeg = pCaption ? pCaption->segment_text : "";
  }
  char sz[256];
  s += "<para>\r\n";
  snprintf(sz, sizeof(sz), "<page_num>%d</page_num>\r\n", para.page_num);
  s += sz;
  snprintf(sz, sizeof(sz), "<paraId>%08X%s</paraId>\r\n", para.paraId, PlaceholderSuffix(para));
  s += sz;
  s += "<font>" + XmlEscape(para.font) + "</font>\r\n";
  snprintf(sz, sizeof(sz), "<fontSize>%d</fontSize>\r\n<line_space>%d</line_space>\r\n<numPtr>%d</numPtr>\r\n"
           "<level>%d</level>\r\n", para.fontSize, para.line_space, para.numPtr, para.level);
  s += sz;
  s += "<text>" + XmlEscape(strText) + "</text>\r\n";
  s += "<segment_text>" + XmlEscape(strSeg) + "</segment_text>\r\n";
  s += "</para>\r\n";
}

// Members in the byte order of their keys, as the reader of older results and jsoncpp's writer have them.
void AppendParaJson(JsonText& j, const CDocxParser& doc, const ParaInfo& para) {
  const std::string* pText = &para.text;
  const std::string* pSeg = &para.segment_text;
  if (IsPlaceholder(para)) {
    const ParaInfo* pCaption = CaptionOf(doc, para);
    bool bText = pCaption && !pCaption->text.empty();
    pText = bText ? &pCaption->text : nullptr;
    pSeg = bText ? &pCaption->segment_text : nullptr;
  }
  j.BeginObject();
  if (!para.font.empty()) j.Member("font", para.font);
  j.MemberInt("fontSize", para.fontSize);
  j.MemberInt("level", para.level);
  j.MemberInt("line_space", para.line_space);
  j.MemberInt("numPtr", para.numPtr);
  j.MemberInt("page_num", para.page_num);
  j.Member("paraId", Hex8(para.paraId) + PlaceholderSuffix(para));
  if (pSeg) j.Member("segment_txt", *pSeg);
  if (pText) j.Member("text", *pText);
  j.EndObject();
}

// The text between "<name>" and "</name>" of the range, unescaped.
std::string TagText(const std::string& strRange, const char* pszName) {
  std::string strValue;
  GetTagText(strRange.c_str(), pszName, strValue);
  return XmlUnescape(strValue);
}

bool ReadInt(const std::string& strRange, const char* pszName, int32_t& nOut) {
  std::string strValue;
  if (!GetTagText(strRange.c_str(), pszName, strValue)) return false;
  nOut = atoi(strValue.c_str());
  return true;
}

uint32_t ParseHex(const std::string& strText) {
  unsigned int n = 0;
  if (sscanf(strText.c_str(), "%X", &n) != 1) return 0;
  return n;
}

// One "<para>" ... "</para>" range read into a record.
ParaInfo ReadParaXml(const std::string& strRange) {
  ParaInfo para;
  para.paraId = ParseHex(TagText(strRange, "paraId"));
  ReadInt(strRange, "page_num", para.page_num);
  ReadInt(strRange, "fontSize", para.fontSize);
  ReadInt(strRange, "line_space", para.line_space);
  ReadInt(strRange, "numPtr", para.numPtr);
  ReadInt(strRange, "level", para.level);
  para.font = TagText(strRange, "font");
  para.text = TagText(strRange, "text");
  para.segment_text = TagText(strRange, "segment_text");
  return para;
}

// Every "<para>" ... "</para>" between nFrom and nTo.
std::vector<std::string> ParaRanges(const std::string& s, size_t nFrom, size_t nTo) {
  std::vector<std::string> v;
  while (nFrom < nTo) {
    size_t nStart = s.find("<para>", nFrom);
    if (nStart == std::string::npos || nStart >= nTo) break;
    size_t nEnd = s.find("</para>", nStart);
    if (nEnd == std::string::npos) nEnd = s.size();
    v.push_back(s.substr(nStart, nEnd + 7 - nStart));
    nFrom = nEnd + 7;
  }
  return v;
}

// Readers of a parsed file that may hold anything: a member of the wrong kind reads as missing.
const Json::Value& JMember(const Json::Value& v, const char* pszKey) {
  static const Json::Value kNull;
  if (!v.isObject()) return kNull;
  const Json::Value* p = v.find(pszKey, pszKey + strlen(pszKey));
  return p ? *p : kNull;
}

std::string JStr(const Json::Value& v, const char* pszKey) {
  const Json::Value& m = JMember(v, pszKey);
  return m.isString() ? m.asString() : std::string();
}

int32_t JInt(const Json::Value& v, const char* pszKey, int32_t nDefault) {
  const Json::Value& m = JMember(v, pszKey);
  return m.isInt() ? m.asInt() : nDefault;
}

int64_t JInt64(const Json::Value& v, const char* pszKey) {
  const Json::Value& m = JMember(v, pszKey);
  return m.isInt64() ? m.asInt64() : 0;
}

// The elements of an array member (none for anything else).
const Json::Value& JArray(const Json::Value& v, const char* pszKey) {
  static const Json::Value kEmpty(Json::arrayValue);
  const Json::Value& m = JMember(v, pszKey);
  return m.isArray() ? m : kEmpty;
}

ParaInfo ReadParaJson(const Json::Value& v) {
  ParaInfo para;
  if (!v.isObject()) return para;
  para.paraId = ParseHex(JStr(v, "paraId"));
  para.page_num = JInt(v, "page_num", 0);
  para.font = JStr(v, "font");
  para.fontSize = JInt(v, "fontSize", 0);
  para.line_space = JInt(v, "line_space", 0);
  para.numPtr = JInt(v, "numPtr", -1);
  para.level = JInt(v, "level", 0);
  para.text = JStr(v, "text");
  para.segment_text = JStr(v, "segment_txt");
  return para;
}

// Every index the model keeps points into m_vecParagraph, also after loading a damaged file.
bool IndexInList(int32_t n, const std::vector<ParaInfo>& v) { return n >= 0 && (size_t)n < v.size(); }

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0)
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  return NormalizePathLexically(a) == NormalizePathLexically(b);
}

bool WriteWhole(const std::string& strPath, const std::string& strText) {
  return !strPath.empty() && WriteOurOutput(strPath, strText);
}

}  // namespace

void CDocxParser::CountChars() {
  int64_t nSingle = 0, nMulti = 0;
  auto count = [&](const ParaInfo& para) {
    int nS = 0, nM = 0;
    CountTextChars(para.text.c_str(), nS, nM, true);
    nSingle += nS;
    nMulti += nM;
  };
  for (const ParaInfo& p : m_vecHeader) count(p);
  for (const ParaInfo& p : m_vecFooter) count(p);
  for (const ParaInfo& p : m_vecParagraph)
    if (!IsPlaceholder(p)) count(p);
  for (const TableInfo& t : m_vecTable)
    for (const TableRow& r : t.rows)
      for (const TableCell& c : r)
        for (const ParaInfo& p : c) count(p);
  SingleByteCharCount = nSingle;
  MultiByteCharCount = nMulti;
  CharCount = nSingle + nMulti;
}

const std::string& CDocxParser::BuildDocxXml() {
  CountChars();
  std::string s;
  char sz[256];
  s += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<Docx>\r\n";
  s += "<docxPath>" + XmlEscape(docxPath) + "</docxPath>\r\n";
  s += "<docxFile>" + XmlEscape(docxFile) + "</docxFile>\r\n";
  s += "<format>" + XmlEscape(format) + "</format>\r\n";
  s += "<url_prefix>" + XmlEscape(url_prefix) + "</url_prefix>\r\n";
  snprintf(sz, sizeof(sz), "<pages_count>%zd</pages_count>\r\n<pages_paraID>", m_vecPage.size());
  s += sz;
  for (uint32_t n : pages_paraID) s += Hex8(n) + " ";
  s += "</pages_paraID>\r\n<formular_index>";
  for (int32_t n : formular_index) s += std::to_string(n) + " ";
  s += "</formular_index>\r\n";
  snprintf(sz, sizeof(sz),
           "<SingleByteCharCount>%lld</SingleByteCharCount>\r\n<MultiByteCharCount>%lld</MultiByteCharCount>\r\n"
           "<CharCount>%lld</CharCount>\r\n",
           (long long)SingleByteCharCount, (long long)MultiByteCharCount, (long long)CharCount);
  s += sz;
  s += "<Headers>\r\n";
  for (const ParaInfo& p : m_vecHeader) AppendParaXml(s, *this, p);
  s += "</Headers>\r\n<Footers>";
  for (const ParaInfo& p : m_vecFooter) AppendParaXml(s, *this, p);
  s += "</Footers>\r\n";
  snprintf(sz, sizeof(sz), "<ContentStructs>\r\n<ContentCount>%zd</ContentCount>\r\n", ContentStructs.size());
  s += sz;
  for (int32_t i : ContentStructs) {
    if (i < 0 || (size_t)i >= m_vecParagraph.size()) continue;
    s += "<content>\r\n";
    AppendParaXml(s, *this, m_vecParagraph[i]);
    s += "</content>\r\n";
  }
  s += "</ContentStructs>\r\n";
  snprintf(sz, sizeof(sz), "<Paragraph>\r\n<ParaCount>%zd</ParaCount>\r\n", m_vecParagraph.size());
  s += sz;
  for (const ParaInfo& p : m_vecParagraph) AppendParaXml(s, *this, p);
  s += "</Paragraph>\r\n";
  snprintf(sz, sizeof(sz), "<Tables>\r\n<TableCount>%zd</TableCount>\r\n", m_vecTable.size());
  s += sz;
  for (const TableInfo& t : m_vecTable) {
    s += "<table>\r\n<tableCaption>\r\n";
    if (t.caption >= 0 && (size_t)t.caption < m_vecParagraph.size()) AppendParaXml(s, *this, m_vecParagraph[t.caption]);
    s += "</tableCaption>\r\n";
    snprintf(sz, sizeof(sz), "<paraIndex>%d</paraIndex>\r\n<tableRowCount>%zd</tableRowCount>\r\n", t.paraIndex,
             t.rows.size());
    s += sz;
    for (size_t r = 0; r < t.rows.size(); ++r) {
      snprintf(sz, sizeof(sz), "<Row>\r\n<index>%zd</index>\r\n", r + 1);
      s += sz;
      for (size_t c = 0; c < t.rows[r].size(); ++c) {
        snprintf(sz, sizeof(sz), "<Col>\r\n<index>%zd</index>\r\n", c + 1);
        s += sz;
        for (const ParaInfo& p : t.rows[r][c]) AppendParaXml(s, *this, p);
        s += "</Col>\r\n";
      }
      s += "</Row>\r\n";
    }
    s += "</table>\r\n";
  }
  s += "</Tables>\r\n";
  snprintf(sz, sizeof(sz), "<Figures>\r\n<FigureCount>%zd</FigureCount>\r\n", m_vecFigure.size());
  s += sz;
  for (const FigureInfo& f : m_vecFigure) {
    s += "<figure>\r\n<figureCaption>\r\n";
    if (f.caption >= 0 && (size_t)f.caption < m_vecParagraph.size()) AppendParaXml(s, *this, m_vecParagraph[f.caption]);
    s += "</figureCaption>\r\n";
    snprintf(sz, sizeof(sz), "<paraIndex>%d</paraIndex>\r\n", f.paraIndex);
    s += sz;
    s += "<figureFile>" + XmlEscape(f.figureFile) + "</figureFile>\r\n";
    s += "<figureID>" + XmlEscape(f.figureID) + "</figureID>\r\n";
    s += "</figure>\r\n";
  }
  s += "</Figures>\r\n</Docx>\r\n";
  m_sOutput.swap(s);
  return m_sOutput;
}

const std::string& CDocxParser::BuildDocxJson(bool bWithTablesAndFigures) {
  CountChars();
  JsonText j;
  j.Text().reserve(1024 + m_vecParagraph.size() * 320);
  auto paraList = [&](const char* pszKey, const std::vector<ParaInfo>& v) {
    j.Key(pszKey);
    j.BeginArray();
    for (const ParaInfo& p : v) AppendParaJson(j, *this, p);
    j.EndArray();
  };
  auto caption = [&](const char* pszKey, int32_t nCaption) {
    j.Key(pszKey);
    if (nCaption >= 0 && (size_t)nCaption < m_vecParagraph.size()) AppendParaJson(j, *this, m_vecParagraph[nCaption]);
    else j.Null();
  };
  j.BeginObject();
  j.MemberInt("CharCount", CharCount);
  j.MemberUInt("ContentCount", ContentStructs.size());
  j.Key("Contents");
  j.BeginArray();
  for (int32_t i : ContentStructs)
    if (i >= 0 && (size_t)i < m_vecParagraph.size()) AppendParaJson(j, *this, m_vecParagraph[i]);
  j.EndArray();
  if (bWithTablesAndFigures) {
    j.Key("Figures");
    j.BeginObject();
    j.MemberUInt("FigureCount", m_vecFigure.size());
    j.Key("Figures");
    j.BeginArray();
    for (const FigureInfo& f : m_vecFigure) {
      j.BeginObject();
      caption("figureCaption", f.caption);
      j.Member("figureFile", f.figureFile);
      j.Member("figureID", f.figureID);
      j.MemberInt("paraIndex", f.paraIndex);
      j.EndObject();
    }
    j.EndArray();
    j.EndObject();
  }
  paraList("Footers", m_vecFooter);
  paraList("Headers", m_vecHeader);
  j.MemberInt("MultiByteCharCount", MultiByteCharCount);
  j.MemberUInt("ParaCount", m_vecParagraph.size());
  paraList("Paras", m_vecParagraph);
  j.MemberInt("SingleByteCharCount", SingleByteCharCount);
  if (bWithTablesAndFigures) {
    j.Key("Tables");
    j.BeginObject();
    j.MemberUInt("TableCount", m_vecTable.size());
    j.Key("Tables");
    j.BeginArray();
    for (const TableInfo& t : m_vecTable) {
      j.BeginObject();
      j.Key("Rows");
      j.BeginArray();
      for (size_t r = 0; r < t.rows.size(); ++r) {
        j.BeginObject();
        j.Key("Cols");
        j.BeginArray();
        for (size_t c = 0; c < t.rows[r].size(); ++c) {
          j.BeginObject();
          paraList("Paras", t.rows[r][c]);
          j.MemberUInt("index", c + 1);
          j.EndObject();
        }
        j.EndArray();
        j.MemberUInt("index", r + 1);
        j.EndObject();
      }
      j.EndArray();
      j.MemberInt("paraIndex", t.paraIndex);
      caption("tableCaption", t.caption);
      j.MemberUInt("tableRowCount", t.rows.size());
      j.EndObject();
    }
    j.EndArray();
    j.EndObject();
  }
  j.Member("docxFile", docxFile);
  j.Member("docxPath", docxPath);
  j.Member("format", format);
  j.Key("formular_index");
  j.BeginArray();
  for (int32_t n : formular_index) j.Int(n);
  j.EndArray();
  j.MemberUInt("pages_count", m_vecPage.size());
  j.Key("pages_paraID");
  j.BeginArray();
  for (uint32_t n : pages_paraID) j.String(Hex8(n));
  j.EndArray();
  j.Member("url_prefix", url_prefix);
  j.EndObject();
  m_sOutput.swap(j.Text());
  return m_sOutput;
}

const std::string& CDocxParser::BuildDocStructsXml() {
  std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<DocStructs>\r\n";
  char sz[64];
  snprintf(sz, sizeof(sz), "<DocStruCount>%zd</DocStruCount>\r\n", DocStructs.size());
  s += sz;
  for (int32_t i : DocStructs) {
    if (i < 0 || (size_t)i >= m_vecParagraph.size()) continue;
    s += "<struct>\r\n";
    AppendParaXml(s, *this, m_vecParagraph[i]);
    s += "</struct>\r\n";
  }
  s += "</DocStructs>\r\n";
  m_sOutput.swap(s);
  return m_sOutput;
}

const std::string& CDocxParser::BuildDocStructsJson() {
  JsonText j;
  j.BeginObject();
  j.MemberUInt("DocStruCount", DocStructs.size());
  j.Key("struct");
  j.BeginArray();
  for (int32_t i : DocStructs)
    if (i >= 0 && (size_t)i < m_vecParagraph.size()) AppendParaJson(j, *this, m_vecParagraph[i]);
  j.EndArray();
  j.EndObject();
  m_sOutput.swap(j.Text());
  return m_sOutput;
}

namespace {
// Writes the text of m_sOutput to the path; m_sOutput becomes the path, or empty on failure.
const std::string& WriteOutput(CDocxParser& doc, const std::string& strPath) {
  if (!WriteWhole(strPath, doc.m_sOutput)) {
    ReportError("Fail write file " + strPath);
    doc.m_sOutput.clear();
    return doc.m_sOutput;
  }
  doc.m_sOutput = strPath;
  return doc.m_sOutput;
}
}  // namespace

const std::string& CDocxParser::GetContentXMLFile() {
  LUMARIK_TRACE("entering CDocxParser::GetContentXMLFile");
  BuildDocStructsXml();
  const std::string& strOut = WriteOutput(*this, OutputPath("_Content.xml"));
  LUMARIK_TRACE("Leaving CDocxParser::GetContentXMLFile");
  return strOut;
}

const std::string& CDocxParser::WriteContentJson() {
  BuildDocStructsJson();
  return WriteOutput(*this, OutputPath("_Content.json"));
}

const std::string& CDocxParser::WriteDocResult(int nResultFormat) {
  m_nResultFormat = nResultFormat;
  if (nResultFormat != 0) {
    WriteContentJson();
    BuildDocxJson(true);
    return WriteOutput(*this, OutputPath(".json"));
  }
  GetContentXMLFile();
  BuildDocxXml();
  return WriteOutput(*this, OutputPath(".xml"));
}

namespace {

// The saved folder and name must name the result that is being loaded; otherwise the load would
// read (and later write) files elsewhere.
bool CheckSavedNames(const std::string& strResultPath, const std::string& strDocxPath,
                     const std::string& strDocxFile, const char* pszExt) {
  std::string strStem = NormalizePathLexically(strDocxPath + "/../" + strDocxFile);
  std::string strExpected = strStem + pszExt;
  // The name the writer gives a result that would have replaced its input (data.json).
  if (!strDocxFile.empty() && strDocxFile.find_first_of("/\\") == std::string::npos &&
      (SameFile(strExpected, strResultPath) || SameFile(strStem + "_out" + pszExt, strResultPath)))
    return true;
  ReportError("Document result " + strResultPath + " names another document (" + strExpected + ")");
  return false;
}

}  // namespace

int CDocxParser::LoadDocResult(const std::string& strPath) {
  std::string s;
  if (ReadFileToString(strPath, s) <= 0) {
    ReportError("Fail read file " + strPath);
    return 0;
  }
  size_t nFirst = s.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
  bool bJson = nFirst != std::string::npos && s[nFirst] == '{';

  if (bJson) {
    Json::CharReaderBuilder builder;
    Json::Value root;
    std::string strErrors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(s.data(), s.data() + s.size(), &root, &strErrors) || !root.isObject()) {
      ReportError("Fail read file " + strPath + ": " + strErrors);
      return 0;
    }
    std::string strDocxPath = JStr(root, "docxPath");
    std::string strDocxFile = JStr(root, "docxFile");
    if (!CheckSavedNames(strPath, strDocxPath, strDocxFile, ".json")) return 0;
    docxPath = strDocxPath;
    docxFile = strDocxFile;
    format = JStr(root, "format");
    url_prefix = JStr(root, "url_prefix");
    pages_paraID.clear();
    for (const Json::Value& v : JArray(root, "pages_paraID")) {
      uint32_t n = v.isString() ? ParseHex(v.asString()) : 0;
      if (n) pages_paraID.push_back(n);
    }
    m_mapParaLocation.clear();
    formular_index.clear();
    for (const Json::Value& v : JArray(root, "formular_index"))
      if (v.isInt() && v.asInt() != 0) formular_index.push_back(v.asInt());
    SingleByteCharCount = JInt64(root, "SingleByteCharCount");
    MultiByteCharCount = JInt64(root, "MultiByteCharCount");
    CharCount = JInt64(root, "CharCount");
    m_vecHeader.clear();
    for (const Json::Value& v : JArray(root, "Headers")) m_vecHeader.push_back(ReadParaJson(v));
    m_vecFooter.clear();
    for (const Json::Value& v : JArray(root, "Footers")) m_vecFooter.push_back(ReadParaJson(v));
    ContentStructs.clear();
    DocStructs.clear();  // its indexes belong to the paragraphs that are replaced now
    m_vecParagraph.clear();
    for (const Json::Value& v : JArray(root, "Paras")) {
      ParaInfo para = ReadParaJson(v);
      // Only a paragraph that entered the list gets a place in the map.
      int32_t nIndex = (int32_t)m_vecParagraph.size();
      if (AddParagraph(para)) m_mapParaLocation.emplace(para.paraId, ParaLocation{-1, 0, 0, nIndex});
    }
    auto captionIndex = [&](const Json::Value& v) -> int32_t {
      if (!v.isObject()) return -1;
      auto it = m_mapParaLocation.find(ParseHex(JStr(v, "paraId")));
      return it == m_mapParaLocation.end() ? -1 : it->second.paraIndex;
    };
    m_vecFigure.clear();
    for (const Json::Value& v : JArray(JMember(root, "Figures"), "Figures")) {
      FigureInfo f;
      f.caption = captionIndex(JMember(v, "figureCaption"));
      f.paraIndex = JInt(v, "paraIndex", 0);
      if (!IndexInList(f.paraIndex, m_vecParagraph)) break;  // malformed: the list ends here
      f.figureFile = JStr(v, "figureFile");
      f.figureID = JStr(v, "figureID");
      m_vecFigure.push_back(f);
    }
    m_vecTable.clear();
    for (const Json::Value& v : JArray(JMember(root, "Tables"), "Tables")) {
      TableInfo t;
      t.caption = captionIndex(JMember(v, "tableCaption"));
      t.paraIndex = JInt(v, "paraIndex", 0);
      if (!IndexInList(t.paraIndex, m_vecParagraph)) break;
      int32_t nTable = (int32_t)m_vecTable.size();
      for (const Json::Value& jr : JArray(v, "Rows")) {
        TableRow row;
        for (const Json::Value& jc : JArray(jr, "Cols")) {
          TableCell cell;
          for (const Json::Value& jp : JArray(jc, "Paras")) {
            ParaInfo para = ReadParaJson(jp);
            m_mapParaLocation[para.paraId] =
                ParaLocation{nTable, (int32_t)t.rows.size(), (int32_t)row.size(), (int32_t)cell.size()};
            cell.push_back(para);
          }
          row.push_back(cell);
        }
        t.rows.push_back(row);
      }
      m_vecTable.push_back(t);
    }
  } else {
    std::string strDocxPath = TagText(s, "docxPath");
    std::string strDocxFile = TagText(s, "docxFile");
    if (!CheckSavedNames(strPath, strDocxPath, strDocxFile, ".xml")) return 0;
    docxPath = strDocxPath;
    docxFile = strDocxFile;
    format = TagText(s, "format");
    url_prefix = TagText(s, "url_prefix");
    pages_paraID.clear();
    for (const std::string& strPiece : [&] {
           std::vector<std::string> v;
           SplitByChars(TagText(s, "pages_paraID").c_str(), " ", v);
           return v;
         }()) {
      uint32_t n = ParseHex(strPiece);
      if (n) pages_paraID.push_back(n);
    }
    m_mapParaLocation.clear();
    formular_index.clear();
    {
      std::vector<std::string> v;
      SplitByChars(TagText(s, "formular_index").c_str(), " ", v);
      for (const std::string& strPiece : v) {
        int n = atoi(strPiece.c_str());
        if (n) formular_index.push_back(n);
      }
    }
    std::string strValue;
    if (GetTagText(s.c_str(), "SingleByteCharCount", strValue)) SingleByteCharCount = atoll(strValue.c_str());
    if (GetTagText(s.c_str(), "MultiByteCharCount", strValue)) MultiByteCharCount = atoll(strValue.c_str());
    if (GetTagText(s.c_str(), "CharCount", strValue)) CharCount = atoll(strValue.c_str());
    size_t nPos = s.find("<Headers>");
    if (nPos != std::string::npos) {
      m_vecHeader.clear();
      size_t nEnd = s.find("</Headers>", nPos);
      for (const std::string& r : ParaRanges(s, nPos, nEnd == std::string::npos ? s.size() : nEnd))
        m_vecHeader.push_back(ReadParaXml(r));
    }
    nPos = s.find("<Footers>");
    if (nPos != std::string::npos) {
      m_vecFooter.clear();
      size_t nEnd = s.find("</Footers>", nPos);
      for (const std::string& r : ParaRanges(s, nPos, nEnd == std::string::npos ? s.size() : nEnd))
        m_vecFooter.push_back(ReadParaXml(r));
    }
    ContentStructs.clear();
    DocStructs.clear();  // its indexes belong to the paragraphs that are replaced now
    m_vecParagraph.clear();
    nPos = s.find("<Paragraph>");
    if (nPos != std::string::npos) {
      size_t nEnd = s.find("</Paragraph>", nPos);
      for (const std::string& r : ParaRanges(s, nPos, nEnd == std::string::npos ? s.size() : nEnd)) {
        ParaInfo para = ReadParaXml(r);
        int32_t nIndex = (int32_t)m_vecParagraph.size();
        if (AddParagraph(para)) m_mapParaLocation.emplace(para.paraId, ParaLocation{-1, 0, 0, nIndex});
      }
    }
    auto captionIndex = [&](const std::string& strBlock) -> int32_t {
      if (strBlock.find("<para>") == std::string::npos) return -1;
      auto it = m_mapParaLocation.find(ParseHex(TagText(strBlock, "paraId")));
      return it == m_mapParaLocation.end() ? -1 : it->second.paraIndex;
    };
    m_vecFigure.clear();
    nPos = s.find("<Figures>");
    if (nPos != std::string::npos) {
      size_t nListEnd = s.find("</Figures>", nPos);
      if (nListEnd == std::string::npos) nListEnd = s.size();
      for (size_t p = s.find("<figure>", nPos); p != std::string::npos && p < nListEnd;
           p = s.find("<figure>", p)) {
        size_t e = s.find("</figure>", p);
        size_t c1 = s.find("<figureCaption>", p), c2 = s.find("</figureCaption>", p);
        if (e == std::string::npos || c1 == std::string::npos || c2 == std::string::npos) break;
        std::string strFigure = s.substr(p, e - p);
        FigureInfo f;
        f.caption = c2 < e ? captionIndex(s.substr(c1, c2 - c1)) : -1;
        ReadInt(strFigure, "paraIndex", f.paraIndex);
        if (!IndexInList(f.paraIndex, m_vecParagraph)) break;  // malformed: the list ends here
        f.figureFile = TagText(strFigure, "figureFile");
        f.figureID = TagText(strFigure, "figureID");
        m_vecFigure.push_back(f);
        p = e + 9;
      }
    }
    m_vecTable.clear();
    nPos = s.find("<Tables>");
    if (nPos != std::string::npos) {
      size_t nListEnd = s.find("</Tables>", nPos);
      if (nListEnd == std::string::npos) nListEnd = s.size();
      for (size_t p = s.find("<table>", nPos); p != std::string::npos && p < nListEnd; p = s.find("<table>", p)) {
        size_t e = s.find("</table>", p);
        size_t c1 = s.find("<tableCaption>", p), c2 = s.find("</tableCaption>", p);
        if (e == std::string::npos || c1 == std::string::npos || c2 == std::string::npos) break;
        TableInfo t;
        t.caption = c2 < e ? captionIndex(s.substr(c1, c2 - c1)) : -1;
        size_t nBody = c2 < e ? c2 : p;
        std::string strHead = s.substr(nBody, e - nBody);
        ReadInt(strHead.substr(0, strHead.find("<Row>")), "paraIndex", t.paraIndex);
        if (!IndexInList(t.paraIndex, m_vecParagraph)) break;
        int32_t nTable = (int32_t)m_vecTable.size();
        for (size_t r = s.find("<Row>", nBody); r != std::string::npos && r < e; r = s.find("<Row>", r)) {
          size_t re = s.find("</Row>", r);
          if (re == std::string::npos || re > e) re = e;
          TableRow row;
          for (size_t c = s.find("<Col>", r); c != std::string::npos && c < re; c = s.find("<Col>", c)) {
            size_t ce = s.find("</Col>", c);
            if (ce == std::string::npos || ce > re) ce = re;
            TableCell cell;
            for (const std::string& pr : ParaRanges(s, c, ce)) {
              ParaInfo para = ReadParaXml(pr);
              m_mapParaLocation[para.paraId] =
                  ParaLocation{nTable, (int32_t)t.rows.size(), (int32_t)row.size(), (int32_t)cell.size()};
              cell.push_back(para);
            }
            row.push_back(cell);
            c = ce + 6;
          }
          t.rows.push_back(row);
          r = re + 6;
        }
        m_vecTable.push_back(t);
        p = e + 8;
      }
    }
  }

  // The model is the saved one now: its names stand for the input.
  m_strInputPath.clear();
  // The HTML view beside the result.
  std::string strHtmlPath = ReadOutputPath(".htm");
  if (ReadFileToString(strHtmlPath, m_sHtml) <= 0) ReportError("Failed reading file " + strHtmlPath);
  // The view's writer puts the byte-order mark before the text; the text itself holds none.
  if (m_sHtml.compare(0, 3, "\xEF\xBB\xBF") == 0) m_sHtml.erase(0, 3);

  // The headings, from the content structure written with the result.
  std::string strContentPath = ReadOutputPath(bJson ? "_Content.json" : "_Content.xml");
  std::string c;
  if (ReadFileToString(strContentPath, c) <= 0) {
    ReportError("Fail read file " + strContentPath);
    return 0;
  }
  DocStructs.clear();
  auto addHeading = [&](uint32_t nParaId) {
    auto it = m_mapParaLocation.find(nParaId);
    if (it == m_mapParaLocation.end() || it->second.paraIndex < 0) {
      ReportError("Cannot find para_id " + Hex8(nParaId));
      return;
    }
    DocStructs.push_back(it->second.paraIndex);
  };
  if (bJson) {
    Json::CharReaderBuilder builder;
    Json::Value root;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string strErrors;
    if (reader->parse(c.data(), c.data() + c.size(), &root, &strErrors) && root.isObject())
      for (const Json::Value& v : JArray(root, "struct")) addHeading(ParseHex(JStr(v, "paraId")));
  } else {
    for (size_t p = c.find("<struct>"); p != std::string::npos; p = c.find("<struct>", p + 8)) {
      size_t e = c.find("</struct>", p);
      if (e == std::string::npos) break;
      addHeading(ParseHex(TagText(c.substr(p, e - p), "paraId")));
    }
  }
  return 1;
}
