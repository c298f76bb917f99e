// The document model: construction, clearing, the one entry of body paragraphs, output paths.
#include "Docx/DocxParser.h"

#include <sys/stat.h>

#include <cstdlib>
#include <mutex>

#include "foundation/LastError.h"
#include "foundation/TextUtil.h"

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
  m_mapListLabel.clear();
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
  // Only '/' separates: "..\\x" is a name, never a step out of the folder.
  const std::string& strIn = strPath;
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
  // A file of the user's under an output's name (or a link) is never replaced: only an earlier
  // output of ours, marked when it was written, is.
  struct stat st;
  const bool bForeign = !bHit && lstat(strPath.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || !IsOurOutput(strPath));
  if (!bHit && !bForeign) return strPath;
  size_t nSlash = strPath.find_last_of('/');
  size_t nDot = strPath.rfind('.');
  std::string strOut = (nDot == std::string::npos || (nSlash != std::string::npos && nDot < nSlash))
                           ? strPath + "_out"
                           : strPath.substr(0, nDot) + "_out" + strPath.substr(nDot);
  // The "_out" name is this program's own (a file system without extended attributes never
  // keeps the mark), so only a link or folder there stops the write.
  struct stat stOut;
  if (lstat(strOut.c_str(), &stOut) == 0 && !S_ISREG(stOut.st_mode)) {
    ReportError(strPath + " and " + strOut + " are not outputs of this program; neither is replaced");
    return std::string();
  }
  if (bForeign) ReportNote(strPath + " is not an output of this program and is left as it is; writing " + strOut);
  return strOut;
}

std::string CDocxParser::ReadOutputPath(const std::string& strSuffix) const {
  const std::string strOut = OutputPath(strSuffix);
  struct stat st;
  if (!strOut.empty() && stat(strOut.c_str(), &st) == 0) return strOut;
  if (!NameStaysInFolder(docxFile + strSuffix)) return strOut;
  const std::string strPlain = NormalizePathLexically(docxPath + "/../" + docxFile + strSuffix);
  return stat(strPlain.c_str(), &st) == 0 ? strPlain : strOut;
}

std::string CDocxParser::OutputPath(const std::string& strSuffix) const {
  // Outputs stay beside the input: the name part may not reach into another folder.
  if (!NameStaysInFolder(docxFile + strSuffix)) {
    ReportError("Output name " + docxFile + strSuffix + " would leave the folder of " + docxPath);
    return std::string();
  }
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
