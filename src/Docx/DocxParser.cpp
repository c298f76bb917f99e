// The document model: construction, clearing, the one entry of body paragraphs, output paths.
#include "Docx/DocxParser.h"

#include <cstdlib>
#include <mutex>

#include "foundation/LastError.h"

CDocxParser::CDocxParser()
    : m_vecPartName{"comments", "endnotes", "fontTable", "footer",   "footnotes", "header",
                    "image",    "numbering", "oleObject", "settings", "styles"} {}

CDocxParser::~CDocxParser() { FreeDocBuffer(); }

void CDocxParser::FreeDocBuffer() {
  free(m_pDocBuffer);
  m_pDocBuffer = nullptr;
  m_nDocBufferSize = 0;
}

void CDocxParser::ClearModel() {
  m_mapRels.clear();
  DocStructs.clear();
  ContentStructs.clear();
  m_vecFigure.clear();
  m_vecParagraph.clear();
  m_vecTable.clear();
  m_mapParaLocation.clear();
}

bool CDocxParser::AddParagraph(const ParaInfo& para) {
  if (para.text.empty() && para.level >= 0) return false;
  bool bPlaceholder = para.level == LEVEL_TABLE || para.level == LEVEL_FIGURE;
  if (!m_vecParagraph.empty() && !bPlaceholder && para.paraId < m_vecParagraph.back().paraId) {
    ReportError("Critical problem while adding previous id in " + para.text);
    return false;
  }
  m_vecParagraph.push_back(para);
  return true;
}

std::string NormalizePathLexically(const std::string& strPath) {
  if (strPath.empty()) return strPath;
  std::string strIn = strPath;
  for (char& c : strIn)
    if (c == '\\') c = '/';
  bool bAbsolute = strIn[0] == '/';
  std::vector<std::string> vParts;
  size_t nPos = 0;
  while (nPos <= strIn.size()) {
    size_t nNext = strIn.find('/', nPos);
    if (nNext == std::string::npos) nNext = strIn.size();
    std::string strPart = strIn.substr(nPos, nNext - nPos);
    nPos = nNext + 1;
    if (strPart.empty() || strPart == ".") continue;
    if (strPart == "..") {
      if (!vParts.empty() && vParts.back() != "..") {
        vParts.pop_back();
      } else if (!bAbsolute) {
        vParts.push_back(strPart);
      }
      continue;
    }
    vParts.push_back(strPart);
  }
  std::string strOut = bAbsolute ? "/" : "";
  for (size_t i = 0; i < vParts.size(); ++i) {
    if (i) strOut += '/';
    strOut += vParts[i];
  }
  if (strOut.empty()) strOut = ".";
  return strOut;
}

std::string CDocxParser::AvoidInput(const std::string& strPath) const {
  std::string strNorm = NormalizePathLexically(strPath);
  bool bHit = false;
  if (!m_strInputPath.empty()) {
    bHit = strNorm == NormalizePathLexically(m_strInputPath);
  } else if (!format.empty() && !docxFile.empty()) {
    // A reloaded model knows its input only by its folder, name and extension; the reload must
    // find the outputs where the import wrote them.
    bHit = strNorm == NormalizePathLexically(docxPath + "/../" + docxFile + "." + format);
  }
  if (!bHit) return strPath;
  size_t nSlash = strPath.find_last_of("/\\");
  size_t nDot = strPath.rfind('.');
  if (nDot == std::string::npos || (nSlash != std::string::npos && nDot < nSlash)) return strPath + "_out";
  return strPath.substr(0, nDot) + "_out" + strPath.substr(nDot);
}

std::string CDocxParser::OutputPath(const std::string& strSuffix) const {
  return AvoidInput(NormalizePathLexically(docxPath + "/../" + docxFile + strSuffix));
}

namespace {
std::mutex g_mtxEngineFolder;
std::string g_strDocEngineFolder;
std::string g_strDocDefaultEngineFolder;
}  // namespace

// Start-up hands over the engine folder; an explicit setting (tools, tests) wins, and before
// any start-up the current folder's "Data" serves.
std::string DocEngineFolder() {
  std::lock_guard<std::mutex> lock(g_mtxEngineFolder);
  if (!g_strDocEngineFolder.empty()) return g_strDocEngineFolder;
  return g_strDocDefaultEngineFolder.empty() ? std::string("Data") : g_strDocDefaultEngineFolder;
}

void SetDocDefaultEngineFolder(const std::string& strFolder) {
  std::lock_guard<std::mutex> lock(g_mtxEngineFolder);
  g_strDocDefaultEngineFolder = strFolder;
}

void SetDocEngineFolder(const std::string& strFolder) {
  std::lock_guard<std::mutex> lock(g_mtxEngineFolder);
  g_strDocEngineFolder = strFolder;
}
