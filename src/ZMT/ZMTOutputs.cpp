// The result JSON and the knowledge output files written beside a document.
#include <algorithm>
#include <cstdio>

#include "Docx/DocxParser.h"
#include "Docx/Escape.h"
#include "ZMT/ZMTAgent.h"
#include "ZMT/ZMTRuleSet.h"
#include "foundation/FileBounds.h"
#include "foundation/LastError.h"

namespace {

const char kXmlDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

std::string Hex8(int32_t n) {
  char sz[16];
  std::snprintf(sz, sizeof sz, "%08X", static_cast<uint32_t>(n));
  return sz;
}

std::string Styled(const Json::Value& v) {
  Json::StreamWriterBuilder b;
  b["indentation"] = "\t";
  b["emitUTF8"] = true;  // the texts as they are, in UTF-8
  return Json::writeString(b, v);
}

std::string ArgumentRecordToXml(const ArgumentRecord& a) {
  auto el = [](const char* name, const std::string& v) {
    return std::string("<") + name + ">" + XmlEscape(v) + "</" + name + ">\r\n";
  };
  return el("file_name", a.file_name) + el("section_no", a.section_no) + el("section_name", a.section_name) +
         el("row_name", a.row_name) + el("col_name", a.col_name) + el("value", a.value);
}

Json::Value ArgumentRecordToJson(const ArgumentRecord& a) {
  Json::Value o(Json::objectValue);
  o["file_name"] = a.file_name;
  o["section_no"] = a.section_no;
  o["section_name"] = a.section_name;
  o["row_name"] = a.row_name;
  o["col_name"] = a.col_name;
  o["value"] = a.value;
  return o;
}

Json::Value TriplesToJson(const std::vector<Triple>& v, const char* a, const char* b, const char* c) {
  if (v.empty()) return Json::Value(Json::nullValue);
  Json::Value arr(Json::arrayValue);
  for (const Triple& t : v) {
    Json::Value o(Json::objectValue);
    o[a] = t.a;
    o[b] = t.b;
    o[c] = t.c;
    arr.append(o);
  }
  return arr;
}

}  // namespace

std::string CZMTAgent::KeyValToXml(const KeyVal& kv) const {
  std::string strName, strShow;
  m_ruleSet.GetAttribute(kv.id, strName, strShow);
  std::string s = "<KeyVal>\n\t<para_id>" + Hex8(kv.para_id) + "</para_id>\n<key_name>";
  s += "<id>" + std::to_string(kv.id) + "</id><attribute>" + XmlEscape(strName) + "</attribute><name>" +
       XmlEscape(strShow) + "</name>";
  s += "</key_name>\n<key_value>" + XmlEscape(kv.key_value) + "</key_value>\n";
  s += "<offset>" + std::to_string(kv.offset) + "</offset>";
  s += "<org_para_text>" + XmlEscape(kv.org_para_text) + "</org_para_text>\n";
  s += "<rule_used>" + XmlEscape(kv.rule_used) + "</rule_used>\n</KeyVal>\n";
  return s;
}

Json::Value CZMTAgent::TuplesToJson() const {
  if (m_vecTuple.empty()) return Json::Value(Json::nullValue);
  Json::Value arr(Json::arrayValue);
  for (size_t i = 0; i < m_vecTuple.size(); ++i) {
    Json::Value o(Json::objectValue);
    o["Index"] = static_cast<Json::UInt64>(i + 1);
    o["Tuple"] = Json::Value(Json::arrayValue);
    for (const KeyVal& kv : m_vecTuple[i]) o["Tuple"].append(KeyValToJson(kv));
    arr.append(o);
  }
  return arr;
}

Json::Value CZMTAgent::TablesToJson() const {
  if (m_vecTable.empty()) return Json::Value(Json::nullValue);
  Json::Value arr(Json::arrayValue);
  for (size_t i = 0; i < m_vecTable.size(); ++i) {
    Json::Value o(Json::objectValue);
    o["Index"] = static_cast<Json::UInt64>(i + 1);
    o["rows"] = Json::Value(Json::arrayValue);
    for (size_t j = 0; j < m_vecTable[i].size(); ++j) {
      Json::Value row(Json::objectValue);
      row["RowIndex"] = static_cast<Json::UInt64>(j + 1);
      row["Cols"] = Json::Value(Json::arrayValue);
      for (const KeyVal& kv : m_vecTable[i][j]) row["Cols"].append(KeyValToJson(kv));
      o["rows"].append(row);
    }
    arr.append(o);
  }
  return arr;
}

bool CZMTAgent::WriteOutput(const std::string& strPath, const std::string& strText) const {
  lumarik_file::CReplaceFile file(strPath);
  const bool bWritten = file.Get() != nullptr && lumarik_file::WriteTextMode(file.Get(), strText);
  if (!file.Commit(bWritten)) {
    ReportError("Failed writing file " + strPath);
    return false;
  }
  return true;
}

void CZMTAgent::WriteKeyValJsonFile(std::vector<KeyVal>& vecList, const std::string& strPath, std::string& strKept,
                                    Json::Value& object) {
  if (vecList.empty()) return;
  std::stable_sort(vecList.begin(), vecList.end(), CompareKeyVal);
  Json::Value o(Json::objectValue);
  o["KeyVals"] = Json::Value(Json::arrayValue);
  for (const KeyVal& kv : vecList) o["KeyVals"].append(KeyValToJson(kv));
  const std::string strText = Styled(o);
  if (!strPath.empty() && !WriteOutput(strPath, strText)) return;
  object = o;
  strKept = strText;
}

const std::string& CZMTAgent::GetResultJson() {
  Json::Value root(Json::objectValue), keyVals, entities;
  WriteKeyValJsonFile(m_vecKeyVal, "", m_sKeyValJson, keyVals);
  WriteKeyValJsonFile(m_vecEntity, "", m_sEntityJson, entities);
  if (!keyVals.isNull()) root["SingleKey_result"] = keyVals;
  if (!entities.isNull()) root["NamedEntity_result"] = entities;
  root["Tuples"] = TuplesToJson();
  root["Tables"] = TablesToJson();
  m_sResultJson = Styled(root);
  return m_sResultJson;
}

// ---- XML files ----

void CZMTAgent::OutputKeyValXml(const std::string& strStem) {
  if (m_vecKeyVal.empty() || strStem.empty()) return;
  std::stable_sort(m_vecKeyVal.begin(), m_vecKeyVal.end(), CompareKeyVal);
  std::string s = std::string(kXmlDeclaration) + "<KeyVals>\n";
  for (const KeyVal& kv : m_vecKeyVal) s += KeyValToXml(kv) + "\n";
  s += "</KeyVals>\n";
  WriteOutput(strStem + "_keyVal.xml", s);
}

void CZMTAgent::OutputTupleXml(const std::string& strStem) {
  if (m_vecTuple.empty() || strStem.empty()) return;
  std::string s = std::string(kXmlDeclaration) + "<Tuples>\n";
  for (size_t i = 0; i < m_vecTuple.size(); ++i) {
    s += "<Tuple>\n<Index>" + std::to_string(i + 1) + "</Index>\n";
    for (const KeyVal& kv : m_vecTuple[i]) s += KeyValToXml(kv);
    s += "</Tuple>\n";
  }
  s += "</Tuples>\n";
  WriteOutput(strStem + "_tuple.xml", s);
  OutputTupleTxt(strStem);
}

void CZMTAgent::OutputTableXml(const std::string& strStem) {
  if (m_vecTable.empty() || strStem.empty()) return;
  std::string s = std::string(kXmlDeclaration) + "<Tables>\n";
  for (size_t i = 0; i < m_vecTable.size(); ++i) {
    s += "<Table>\n<Index>" + std::to_string(i + 1) + "</Index>\n";
    for (size_t j = 0; j < m_vecTable[i].size(); ++j) {
      s += "<Row><RowIndex>" + std::to_string(j + 1) + "</RowIndex>\n";
      for (const KeyVal& kv : m_vecTable[i][j]) s += KeyValToXml(kv) + "\n";
      s += "</Row>\n";
    }
    s += "</Table>\n";
  }
  s += "</Tables>\n";
  WriteOutput(strStem + "_table.xml", s);
}

void CZMTAgent::OutputArgumentXml(const std::string& strStem) {
  if (m_vecArgument.empty() || strStem.empty()) return;
  std::string s = "<arguments>\n";
  for (const ArgumentRecord& a : m_vecArgument) s += "<RECORD>\r\n" + ArgumentRecordToXml(a) + "</RECORD>\r\n";
  s += "</arguments>\n";
  WriteOutput(strStem + "_argument.xml", s);
}

// ---- JSON files ----

void CZMTAgent::OutputKeyValJson(const std::string& strStem) {
  LUMARIK_TRACE("Entering OutputKeyValJson");
  Json::Value keyVals, entities;
  WriteKeyValJsonFile(m_vecKeyVal, strStem.empty() ? "" : strStem + "_keyVal.json", m_sKeyValJson, keyVals);
  if (m_bDebug && !keyVals.isNull()) m_jsonDebug["SingleKey_result"] = keyVals;
  WriteKeyValJsonFile(m_vecEntity, strStem.empty() ? "" : strStem + "_entity.json", m_sEntityJson, entities);
  if (m_bDebug && !entities.isNull()) m_jsonDebug["NamedEntity_result"] = entities;
  LUMARIK_TRACE("Leaving OutputKeyValJson");
}

void CZMTAgent::OutputTupleJson(const std::string& strStem) {
  const Json::Value arr = TuplesToJson();
  const std::string strText = Styled(arr);
  if (!strStem.empty() && !WriteOutput(strStem + "_tuple.json", strText)) return;
  m_sTupleJson = strText;
  if (m_bDebug && !arr.isNull()) m_jsonDebug["tuple_result"] = arr;
  if (!strStem.empty()) OutputTupleTxt(strStem);
}

void CZMTAgent::OutputTableJson(const std::string& strStem) {
  Json::Value o(Json::objectValue);
  o["Tables"] = TablesToJson();
  if (!strStem.empty() && !WriteOutput(strStem + "_table.json", Styled(o))) return;
  if (m_bDebug) m_jsonDebug["table_result"] = o;
}

void CZMTAgent::OutputArgumentJson(const std::string& strStem) {
  if (m_vecArgument.empty()) return;
  Json::Value arr(Json::arrayValue);
  for (const ArgumentRecord& a : m_vecArgument) arr.append(ArgumentRecordToJson(a));
  if (!strStem.empty() && !WriteOutput(strStem + "_argument.json", Styled(arr))) return;
  if (m_bDebug) m_jsonDebug["argument_result"] = arr;
}

void CZMTAgent::OutputKgJson(const std::string& strStem) {
  if (m_vecTripleEAV.empty() && m_vecTripleHRT.empty()) return;
  Json::Value o(Json::objectValue);
  o["entity_attribute"] = TriplesToJson(m_vecTripleEAV, "entity", "attribute", "val");
  o["relation"] = TriplesToJson(m_vecTripleHRT, "head", "relation", "tail");
  const std::string strText = Styled(o);
  if (!strStem.empty() && !WriteOutput(strStem + "_kg.json", strText)) return;
  m_sKgJson = strText;
}

void CZMTAgent::OutputTupleTxt(const std::string& strStem) {
  if (m_vecTuple.empty() || strStem.empty()) return;
  std::string s;
  int64_t nPrev = -1;
  for (const Tuple& t : m_vecTuple) {
    if (m_pDocx != nullptr && !t.empty() && static_cast<int64_t>(static_cast<uint32_t>(t[0].para_id)) != nPrev) {
      nPrev = static_cast<uint32_t>(t[0].para_id);
      s += "\r\n\r\nOffset:" + Hex8(t[0].para_id) + "\nOriginal Text is: " +
           m_pDocx->GetParaText(static_cast<uint32_t>(t[0].para_id)) + " \r\n";
    }
    for (const KeyVal& kv : t) {
      std::string strName, strShow;
      m_ruleSet.GetAttribute(kv.id, strName, strShow);
      s += "[" + strShow + "]:" + kv.key_value + "\t";
    }
    s += "\n";
  }
  WriteOutput(strStem + "_tuple.txt", s);
}

void CZMTAgent::OutputKnowledge(const std::string& strStem, int nFormat) {
  if (nFormat == 0) {
    OutputKeyValXml(strStem);
    OutputTupleXml(strStem);
    OutputTableXml(strStem);
    OutputArgumentXml(strStem);
  } else {
    OutputKeyValJson(strStem);
    OutputTupleJson(strStem);
    OutputTableJson(strStem);
    OutputArgumentJson(strStem);
  }
  OutputKgJson(strStem);
}
