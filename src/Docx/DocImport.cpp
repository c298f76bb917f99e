// Import by file type: the road is chosen by the extension; Word packages, PDF files, page images,
// TeX sources, spreadsheets and presentations go through the sibling converters, web pages lose
// their tags, text is read one paragraph per line, and a saved document result is reloaded.
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unzip.h>

#include <json/json.h>

#include <map>
#include <memory>

#include "Docx/DocxParser.h"
#include "Docx/Escape.h"
#include "Docx/PaperSections.h"
#include "foundation/FileReader.h"
#include "foundation/LastError.h"
#include "CodeTrans/STLCodeTrans.h"
#include "foundation/Spawn.h"
#include "foundation/TextUtil.h"

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = (char)tolower((unsigned char)c);
  return s;
}

bool StartsWith(const std::string& s, const char* p) { return s.compare(0, strlen(p), p) == 0; }

// Writes the bytes as a file written in text mode stores them: every lone line feed as CR LF.
bool WriteTextMode(const std::string& strPath, const std::string& strText) {
  if (strPath.empty()) return false;
  std::string strOut;
  strOut.reserve(strText.size() + strText.size() / 16);
  for (size_t i = 0; i < strText.size(); ++i) {
    if (strText[i] == '\n' && (i == 0 || strText[i - 1] != '\r')) strOut += '\r';
    strOut += strText[i];
  }
  return WriteOurOutput(strPath, strOut);
}

// Converter notes on stdout share the progress switch, so a host printing results there can silence them.
void NoteBefore(const std::string& strNote) {
  if (IsProgressOutputOn()) {
    printf("%s\r\n", strNote.c_str());
    fflush(stdout);
  }
  LogNote(strNote);
}

void NoteAfter(const std::string& strNote, bool bStdout) {
  if (bStdout && IsProgressOutputOn()) {
    printf("%s\r\n", strNote.c_str());
    fflush(stdout);
  }
  LogNote(strNote);
}

std::string SiblingProgram(const char* pszRelative) {
  return AbsolutePath(JoinPath(DocEngineFolder(), std::string(pszRelative) + kProgramSuffix));
}

std::string FolderOf(const std::string& strPath) {
  size_t n = strPath.find_last_of('/');
  return n == std::string::npos ? "." : (n == 0 ? "/" : strPath.substr(0, n));
}

// Runs a sibling in its own folder (or, with bKeepFolder, in the caller's), arguments apart.
// A converter that did not finish cleanly may have left an unrelated file under the expected
// output name (it refuses to replace a user's own package), so its failure fails the road.
bool RunSibling(const std::string& strProgram, const std::vector<std::string>& vArgs, bool bKeepFolder,
                const std::string& strInput) {
  int nExit = -1;
  int nOutcome = SpawnAndWait(strProgram, vArgs, bKeepFolder ? std::string() : FolderOf(strProgram), &nExit);
  if (nOutcome == SPAWN_FINISHED && nExit == 0) return true;
  ReportError("Cannot convert file " + strInput);
  return false;
}

bool RunWordConverter(const std::string& strPath) {
  std::string strAbs = AbsolutePath(strPath);
  NoteBefore("Start doc format conversion for file " + strAbs);
  bool bOk = RunSibling(SiblingProgram("Tolvane/Brimvex"), {"hx", strAbs}, false, strAbs);
  NoteAfter("Ending doc format conversion to docx for file " + strAbs, false);
  return bOk;
}

bool RunPdfConverter(const std::string& strPath, const std::string& strFolder) {
  std::string strAbs = AbsolutePath(strPath);
  NoteBefore("Start doc format conversion for file " + strAbs);
  bool bOk = RunSibling(SiblingProgram("pdf2docx/pdf2docx"), {"1", strAbs, AbsolutePath(strFolder)}, false, strAbs);
  NoteAfter("Ending doc format conversion to txt for file " + strAbs, true);
  return bOk;
}

bool RunTexConverter(const std::string& strPath) {
  std::string strAbs = AbsolutePath(strPath);
  std::string strProgram = SiblingProgram("Tolvane/latex/pandoc");
  std::vector<std::string> vArgs = {"-s", strAbs, "-o", strAbs + ".docx"};
  std::string strLine = strProgram;
  for (const std::string& a : vArgs) strLine += " " + a;
  NoteBefore("Start latex2docx conversion for file " + strLine);
  bool bOk = RunSibling(strProgram, vArgs, true, strAbs);
  NoteAfter("Ending latex2docx conversion to txt for file " + strAbs, true);
  return bOk;
}

bool RunTextExtractor(const std::string& strPath, const std::string& strFolder) {
  std::string strAbs = AbsolutePath(strPath);
  NoteBefore("Start doc format conversion for file " + strAbs);
  bool bOk = RunSibling(SiblingProgram("Tolvane/Tolvane"), {"-f", strAbs, AbsolutePath(strFolder)}, false, strAbs);
  NoteAfter("Ending doc format conversion to txt for file " + strAbs, true);
  return bOk;
}

bool IsValidUtf8(const std::string& s) {
  size_t i = 0, n = s.size();
  while (i < n) {
    unsigned char c = (unsigned char)s[i];
    int nMore = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (nMore < 0 || i + nMore >= n) return false;
    for (int k = 1; k <= nMore; ++k)
      if (((unsigned char)s[i + k] >> 6) != 2) return false;
    i += nMore + 1;
  }
  return true;
}

std::string Utf16LeToUtf8(const char* p, size_t nBytes) {
  std::vector<uint16_t> vUnits(nBytes / 2);
  for (size_t i = 0; i < vUnits.size(); ++i)
    vUnits[i] = (uint16_t)((unsigned char)p[2 * i] | ((unsigned char)p[2 * i + 1] << 8));
  char* pOut = nullptr;
  int nLen = Utf16ToUtf8(vUnits.data(), (int)vUnits.size(), &pOut);
  std::string s = pOut && nLen > 0 ? std::string(pOut, nLen) : std::string();
  free(pOut);
  return s;
}

std::string Utf16BeToUtf8(const char* p, size_t nBytes) {
  std::string strSwapped(p, nBytes & ~(size_t)1);
  for (size_t i = 0; i + 1 < strSwapped.size(); i += 2) std::swap(strSwapped[i], strSwapped[i + 1]);
  return Utf16LeToUtf8(strSwapped.data(), strSwapped.size());
}

// The text in UTF-8. UTF-16 is recognised by its byte-order mark or, without one, by the side on
// which its NUL bytes fall; NUL bytes are dropped only once the encoding is known. Other texts go
// through the encoding model; a text the model cannot place is kept when it is valid UTF-8.
std::string TextToUtf8(const std::string& strRaw) {
  if (strRaw.empty()) return strRaw;
  const unsigned char* u = (const unsigned char*)strRaw.data();
  size_t n = strRaw.size();
  if (n >= 3 && u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF) {
    std::string s = strRaw.substr(3);
    s.erase(std::remove(s.begin(), s.end(), '\0'), s.end());
    return s;
  }
  if (n >= 2 && u[0] == 0xFF && u[1] == 0xFE) return Utf16LeToUtf8(strRaw.data() + 2, n - 2);
  if (n >= 2 && u[0] == 0xFE && u[1] == 0xFF) return Utf16BeToUtf8(strRaw.data() + 2, n - 2);
  size_t nEvenNul = 0, nOddNul = 0;
  for (size_t i = 0; i < n; ++i)
    if (u[i] == 0) (i & 1 ? nOddNul : nEvenNul)++;
  if (nOddNul + nEvenNul > 0) {
    // In UTF-16LE the high bytes of ASCII characters (line ends at least) are NULs at odd offsets;
    // characters such as U+4E00 put theirs at even offsets, but fewer.
    if (nOddNul > nEvenNul) return Utf16LeToUtf8(strRaw.data(), n);
    if (nEvenNul > nOddNul) return Utf16BeToUtf8(strRaw.data(), n);
  }
  std::string strClean = strRaw;
  strClean.erase(std::remove(strClean.begin(), strClean.end(), '\0'), strClean.end());
  if (strClean.empty()) return strClean;
  std::vector<char> vOut(strClean.size() * 4 + 1);
  int nRoom = 0;
  int nLen = CodeTrans_ToUtf8(ENCODING_DETECT, strClean.data(), (int)strClean.size(), vOut.data(), &nRoom);
  std::string strOut = nLen > 0 ? std::string(vOut.data(), nLen) : std::string();
  if (strOut.empty() && IsValidUtf8(strClean)) strOut = strClean;
  if (strOut.size() >= 3 && strOut.compare(0, 3, "\xEF\xBB\xBF") == 0) strOut.erase(0, 3);
  return strOut;
}

// Whether a Word package is in the Strict form of Office Open XML: its relationships and
// namespaces lie under purl.oclc.org, which the Word converter's own reading does not take.
bool IsStrictPackage(const std::string& strPath) {
  unzFile zf = unzOpen64(strPath.c_str());
  if (zf == nullptr) return false;
  bool bStrict = false;
  for (const char* pszPart : {"_rels/.rels", "word/document.xml"}) {
    if (bStrict || unzLocateFile(zf, pszPart, 0) != UNZ_OK || unzOpenCurrentFile(zf) != UNZ_OK) continue;
    char buf[4096];  // the namespaces stand in the first bytes
    const int n = unzReadCurrentFile(zf, buf, sizeof(buf));
    unzCloseCurrentFile(zf);
    bStrict = n > 0 && std::string(buf, (size_t)n).find("purl.oclc.org/ooxml/") != std::string::npos;
  }
  unzClose(zf);
  return bStrict;
}

// Markdown drafts: "# 1 绪论", "### 2.1.1 ..." are headings of the level of their marks.
thread_local bool t_bMarkdown = false;

int MarkdownLevel(std::string& strText) {
  size_t n = 0;
  while (n < strText.size() && strText[n] == '#') ++n;
  if (n == 0 || n > 6 || n >= strText.size() || (strText[n] != ' ' && strText[n] != '\t')) return 0;
  size_t b = strText.find_first_not_of(" \t", n);
  size_t e = strText.find_last_not_of(" \t#");
  if (b == std::string::npos || e == std::string::npos || e < b) return 0;
  strText = strText.substr(b, e - b + 1);
  return n > 4 ? 4 : (int)n;
}

std::atomic<unsigned> g_nMemSequence{0};

// "lumarikMem" + local time "%Y%m%d%H%M%S", with the process id and a sequence number of the
// process so that texts imported in the same second (on any handle, by any process) never share
// their files.
std::string MemoryName() {
  time_t t = time(nullptr);
  struct tm tmLocal;
  localtime_r(&t, &tmLocal);
  char sz[64];
  strftime(sz, sizeof(sz), "lumarikMem%Y%m%d%H%M%S", &tmLocal);
  return std::string(sz) + "_" + std::to_string((long)getpid()) + "_" + std::to_string(++g_nMemSequence);
}

// The outputs a text from memory may leave under its name.
const char* const kMemorySuffixes[] = {"_0.htm", ".htm", "_Content.xml", "_Content.json",
                                       ".xml",   ".json", "_Check.xml", "_Check.json"};

// The key values a check saved beside its result, as the paper sections read them: the first value of
// each key in the order the rule agent keeps them (paragraph, offset, length); keys without a saved
// value are not looked for.
class CSavedKeyLookup : public IPaperKeyLookup {
 public:
  void Add(const std::string& strKey, const KeyVal& kv) {
    if (strKey.empty()) return;
    auto it = m_mapFirst.find(strKey);
    if (it == m_mapFirst.end() || CompareKeyVal(kv, it->second)) m_mapFirst[strKey] = kv;
  }
  bool Empty() const { return m_mapFirst.empty(); }
  int FindFirstKeyValue(const std::string& strKey, KeyVal* pValue, std::string* pShowName) const override {
    auto it = m_mapFirst.find(strKey);
    if (it == m_mapFirst.end()) return -1;
    if (pValue != nullptr) *pValue = it->second;
    if (pShowName != nullptr) *pShowName = strKey;
    return 1;
  }

 private:
  std::map<std::string, KeyVal> m_mapFirst;
};

int32_t HexId(const std::string& strText) { return (int32_t)strtoul(strText.c_str(), nullptr, 16); }

std::string TagValue(const std::string& strBlock, const char* pszName) {
  std::string strValue;
  GetTagText(strBlock.c_str(), pszName, strValue);
  return strValue;
}

// The saved key values: {"KeyVals": [{"attribute", "para_id", "offset", "key_value"}...]} or
// <KeyVal><para_id/>...<attribute/>...<key_value/><offset/></KeyVal> blocks. False when unreadable.
bool ReadSavedKeyValues(const std::string& strPath, CSavedKeyLookup& keys) {
  std::string s;
  if (ReadFileToString(strPath, s) <= 0) return false;
  const size_t nFirst = s.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
  if (nFirst != std::string::npos && s[nFirst] == '{') {
    Json::CharReaderBuilder builder;
    Json::Value root;
    std::string strErrors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(s.data(), s.data() + s.size(), &root, &strErrors) || !root.isObject()) return false;
    const Json::Value& list = root["KeyVals"];
    if (!list.isArray()) return false;
    for (const Json::Value& v : list) {
      if (!v.isObject()) continue;
      KeyVal kv;
      kv.para_id = v["para_id"].isString() ? HexId(v["para_id"].asString()) : 0;
      kv.offset = v["offset"].isInt() ? v["offset"].asInt() : 0;
      kv.key_value = v["key_value"].isString() ? v["key_value"].asString() : std::string();
      keys.Add(v["attribute"].isString() ? v["attribute"].asString() : std::string(), kv);
    }
    return true;
  }
  for (size_t p = s.find("<KeyVal>"); p != std::string::npos; p = s.find("<KeyVal>", p + 8)) {
    const size_t e = s.find("</KeyVal>", p);
    if (e == std::string::npos) break;
    const std::string strBlock = s.substr(p, e - p);
    KeyVal kv;
    kv.para_id = HexId(TagValue(strBlock, "para_id"));
    kv.offset = atoi(TagValue(strBlock, "offset").c_str());
    kv.key_value = XmlUnescape(TagValue(strBlock, "key_value"));
    keys.Add(TagValue(strBlock, "attribute"), kv);
  }
  return true;
}

}  // namespace

int CDocxParser::RestorePaperSections(int nDocType) {
  m_nDocType = nDocType;
  m_nRefTextFirst = m_nRefTextLast = -1;
  if (nDocType != 6 && nDocType != 7) return 0;
  // The check wrote its key values in its own format: of the two, those of the last check.
  std::string strPath;
  time_t nNewest = 0;
  for (const char* pszSuffix : {"_keyVal.json", "_keyVal.xml"}) {
    const std::string strTry = ReadOutputPath(pszSuffix);
    struct stat st;
    if (stat(strTry.c_str(), &st) == 0 && (strPath.empty() || st.st_mtime > nNewest)) {
      strPath = strTry;
      nNewest = st.st_mtime;
    }
  }
  CSavedKeyLookup keys;
  if (strPath.empty() || !ReadSavedKeyValues(strPath, keys) || keys.Empty()) return 0;
  LocatePaperSections(keys, nullptr);
  return 1;
}

int CDocxParser::ImportFile(const std::string& strPathIn, const std::string& strUrlPrefix, int nDocType,
                            int nResultFormat) {
  LUMARIK_TRACE("Entering ImportFile");
  const uint64_t nErrorsBefore = ErrorSequence();
  std::string strPath;
  ResolveLocalPath(strPathIn.c_str(), strPath);
  m_strInputPath = strPath;
  std::string strFolder, strName, strExt;
  SplitPath(strPath, strFolder, strName, strExt);
  format = strExt;
  m_nResultFormat = nResultFormat;
  std::string strLower = Lower(strExt);

  if (strLower == "pdf" || strLower == "jpg" || strLower == "tif" || strLower == "png" || strLower == "bmp" ||
      strLower == "ps") {
    if (!RunPdfConverter(strPath, strFolder)) return -1;
    strPath = JoinPath(strFolder, strName + ".docx");
    strLower = "docx";
  } else if (strLower == "tex") {
    if (!RunTexConverter(strPath)) return -1;
    strPath += ".docx";
    strLower = "docx";
  }

  std::string strTextPath = strPath;
  if (StartsWith(strLower, "doc") || StartsWith(strLower, "wps")) {
    if (ImportDocx(strPath, strUrlPrefix, nDocType, nResultFormat).empty()) {
      ReportError(WithReason("Cannot open file " + strPath, nErrorsBefore));
      return -1;
    }
    LUMARIK_TRACE("Leaving ImportFile");
    return 1;
  }
  if (strLower == "xml") {
    // The reference entries of the document read before are no entries of this one.
    m_nRefTextFirst = m_nRefTextLast = -1;
    if (!LoadDocResult(strPath)) {
      ReportError(WithReason("Cannot open file " + strPath, nErrorsBefore));
      return -2;
    }
    LUMARIK_TRACE("Leaving ImportFile");
    return 1;
  }
  if (StartsWith(strLower, "xls") || StartsWith(strLower, "ppt")) {
    if (!RunTextExtractor(strPath, strFolder)) return -1;
    strTextPath = JoinPath(strFolder, strName + ".txt");
  } else if (StartsWith(strLower, "htm")) {
    std::string strPage;
    if (ReadFileToString(strPath, strPage) <= 0) {
      ReportError(WithReason("Cannot open file " + strPath, nErrorsBefore));
      return -3;
    }
    std::string strCharset;
    const char* pCharset = strcasestr(strPage.c_str(), "charset=");
    if (pCharset) {
      pCharset += 8;
      while (*pCharset == '"' || *pCharset == '\'') ++pCharset;
      if (strncasecmp(pCharset, "gb", 2) == 0) {
        std::string strUtf8;
        AnsiToUtf8(strPage.data(), strPage.size(), strUtf8);
        strPage.swap(strUtf8);
      }
    }
    std::string strText = HtmlToText(strPage);
    strTextPath = AvoidInput(JoinPath(strFolder, strName + ".txt"));
    if (!WriteTextMode(strTextPath, strText)) {
      ReportError("Cannot write file " + strTextPath);
      return -4;
    }
  }
  t_bMarkdown = strLower == "md" || strLower == "markdown";
  ImportText(strTextPath, nDocType);
  t_bMarkdown = false;
  WriteDocResult(m_nResultFormat);
  LUMARIK_TRACE("Leaving ImportFile");
  return 1;
}

std::string CDocxParser::ConvertToDocx(const std::string& strPath) {
  m_pRenderChild.reset();  // a rendering of an earlier import is waited for first
  std::string strFolder, strName, strExt;
  SplitPath(strPath, strFolder, strName, strExt);
  docxPath = strFolder;
  docxFile = strName;
  std::string strLower = Lower(strExt);
  if (!StartsWith(strLower, "doc") && !StartsWith(strLower, "wps")) {
    ReportError(strPath + " is invalid docx file.");
    return std::string();
  }
  if ((strLower == "docx" || strLower == "docm") && IsStrictPackage(strPath)) {
    // A Strict package takes the road of a .doc: the Word converter rewrites it as a transitional one.
    std::string strStem = strName + "_strict";
    struct stat st;
    for (int k = 2; stat(JoinPath(strFolder, strStem + ".doc").c_str(), &st) == 0 && k < 100; ++k)
      strStem = strName + "_strict" + std::to_string(k);
    const std::string strCopy = JoinPath(strFolder, strStem + ".doc");
    if (stat(strCopy.c_str(), &st) == 0 || !CopyFileChunks(strPath, strCopy, 1 << 20)) {
      ReportError("Cannot write file " + strCopy);
      return std::string();
    }
    const bool bOk = RunWordConverter(strCopy);
    std::remove(strCopy.c_str());
    if (!bOk) return std::string();
    m_sOutput = JoinPath(strFolder, strStem + ".docx");
    return m_sOutput;
  }
  if (strExt == "docx") {
    // NAME.docx itself is only rendered, never rewritten: the rendering runs while the package is read
    // and checked, and is joined before its pages are mapped.
    std::string strAbs = AbsolutePath(strPath);
    NoteBefore("Start doc format conversion for file " + strAbs);
    auto pChild = std::make_shared<CChildProcess>();
    std::string strProgram = SiblingProgram("Tolvane/Brimvex");
    if (!pChild->Start(strProgram, {"hx", strAbs}, FolderOf(strProgram))) {
      ReportError("Cannot convert file " + strAbs);
      return std::string();
    }
    m_pRenderChild = pChild;
    m_strRenderInput = strAbs;
    m_sOutput = JoinPath(strFolder, strName + ".docx");
    return m_sOutput;
  }
  if (!RunWordConverter(strPath)) return std::string();
  m_sOutput = JoinPath(strFolder, strName + ".docx");
  return m_sOutput;
}

bool CDocxParser::JoinRenderChild() {
  if (!m_pRenderChild) return true;
  int nExit = -1;
  const int nOutcome = m_pRenderChild->Wait(&nExit);
  m_pRenderChild.reset();
  NoteAfter("Ending doc format conversion to docx for file " + m_strRenderInput, false);
  if (nOutcome == SPAWN_FINISHED && nExit == 0) return true;
  ReportError("Cannot convert file " + m_strRenderInput);
  return false;
}

void CDocxParser::RemoveMemoryFiles() {
  if (!m_strInputPath.empty() || !format.empty() || docxFile.compare(0, 10, "lumarikMem") != 0) return;
  if (!NameStaysInFolder(docxFile)) return;
  for (const char* pszSuffix : kMemorySuffixes) {
    const std::string strPath = NormalizePathLexically(docxPath + "/../" + docxFile + pszSuffix);
    // Only what this import wrote: its outputs are marked.
    if (IsOurOutput(strPath)) remove(strPath.c_str());
  }
}

int CDocxParser::ImportText(const std::string& strPath, int nDocType) {
  LUMARIK_TRACE("Entering ImportText");
  std::string strFolder, strName;
  SplitFolderAndName(strPath, strFolder, strName);
  size_t nDot = strName.rfind('.');
  docxFile = nDot == std::string::npos ? strName : strName.substr(0, nDot);
  docxPath = JoinPath(strFolder, docxFile);
  // Read as bytes: a UTF-16 text holds NUL bytes that only the decoding may drop.
  char* pBuffer = nullptr;
  int nCount = ReadFileToBuffer(strPath, &pBuffer);
  std::string strRaw = nCount > 0 ? std::string(pBuffer, nCount) : std::string();
  free(pBuffer);
  ImportMemory(strRaw, nDocType, m_nResultFormat, true);
  LUMARIK_TRACE("Leaving ImportText");
  return 1;
}

int CDocxParser::ImportMemory(const std::string& strText, int nDocType, int nResultFormat, bool bFromFile) {
  LUMARIK_TRACE("Entering ImportMemory");
  m_nDocType = nDocType;
  m_nResultFormat = nResultFormat;
  ClearModel();
  // A text carries none of a Word document's parts; nothing of an earlier import may linger.
  m_vecHeader.clear();
  m_vecFooter.clear();
  m_vecStyle.clear();
  m_mapStyle.clear();
  m_mapStyleLevel.clear();
  m_vecPage.clear();
  pages_paraID.clear();
  m_sHtmlHead.clear();
  formular_index.clear();
  m_vecChapterNo.clear();
  m_vecChapterStart.clear();
  m_nRefTextFirst = m_nRefTextLast = -1;
  url_prefix.clear();
  if (!bFromFile) {
    docxFile = MemoryName();
    docxPath = JoinPath(DocEngineFolder(), docxFile);
    format.clear();
    m_strInputPath.clear();
  }

  std::string strUtf8 = TextToUtf8(strText);

  LUMARIK_TRACE("Entering StrLine");
  if (!strUtf8.empty()) {
    char* pBase = &strUtf8[0];
    char* pPos = pBase;
    while (pPos) {
      char* pCut = nullptr;
      char cSaved = 0;
      bool bMarked = false;
      char* pPiece = StrLine(pPos, pCut, cSaved, bMarked, false);
      if (!pPiece) break;
      ParaInfo para;
      para.text = pPiece;
      para.paraId = (uint32_t)(pPiece - pBase);
      if (!para.text.empty()) {
        m_mapParaLocation.emplace(para.paraId, ParaLocation{-1, 0, 0, (int32_t)m_vecParagraph.size()});
        m_vecParagraph.push_back(para);
      }
      if (!pCut) break;
      *pCut = cSaved;
      pPos = pCut;
    }
  }

  bool bMarked = false;
  if (t_bMarkdown) {
    DocStructs.clear();
    for (size_t i = 0; i < m_vecParagraph.size(); ++i) {
      const int nLevel = MarkdownLevel(m_vecParagraph[i].text);
      if (nLevel == 0) continue;
      m_vecParagraph[i].level = nLevel;
      DocStructs.push_back((int32_t)i);
      bMarked = true;
    }
  }
  // Headings of a text come from their numbering, whatever the report type.
  if (!bMarked) DetectHeadings();

  std::string strHtmlFile = OutputPath("_0.htm");
  LUMARIK_TRACE("Entering fopen sHtmlFile");
  char sz[160];
  snprintf(sz, sizeof(sz), "fp==%d m_vecParagraph.size()=%zd", 1, m_vecParagraph.size());
  LUMARIK_TRACE(sz);
  LUMARIK_TRACE(strHtmlFile);
  m_sHtml =
      "<html>\r\n<head>\r\n<meta http-equiv=Content-Type content=\"text/html; charset=utf-8\">\r\n</head>\r\n"
      "<body lang=ZH-CN style='tab-interval:21.0pt;text-justify-trim:punctuation'>\r\n";
  for (size_t i = 0; i < m_vecParagraph.size(); ++i) {
    const ParaInfo& para = m_vecParagraph[i];
    if (IsTraceDetailOn()) {
      snprintf(sz, sizeof(sz), "i==%zd m_vecParagraph[i].level=%d", i, para.level);
      LUMARIK_TRACE_DETAIL(sz);
    }
    if (para.level >= 1 && para.level <= 3) {
      snprintf(sz, sizeof(sz), "<h%d   name=\"%08X\" ><a name=\"%08X\"></a>", para.level, para.paraId, para.paraId);
      m_sHtml += sz + XmlEscape(para.text);
      snprintf(sz, sizeof(sz), "</h%d>\r\n", para.level);
      m_sHtml += sz;
    } else {
      snprintf(sz, sizeof(sz), "<p   name=\"%08X\" ><a name=\"%08X\"></a>", para.paraId, para.paraId);
      m_sHtml += sz + XmlEscape(para.text) + "</p>\r\n";
    }
  }
  m_sHtml += "</body>\r\n</html>\r\n";
  LUMARIK_TRACE("fprintf");
  if (!WriteTextMode(strHtmlFile, m_sHtml)) LogError("Fail write file " + strHtmlFile);
  LUMARIK_TRACE("fclose(fp)");
  GetContentXMLFile();

  m_sOutput = docxFile;
  LUMARIK_TRACE("Leaving ImportText");
  return 1;
}
