// The imported document: paragraphs in document order, tables, figures, headers, footers, styles,
// structure lists, the HTML view cut into pages and the document's classification. Every input,
// whatever its file type, ends as one CDocxParser. The members are public: the checking subsystems
// read the model directly; only the import roads and the classification change it.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <memory>
#include <vector>

#include "Docx/KeyVal.h"
#include "foundation/Spawn.h"

class IPaperKeyLookup;
struct PaperSectionMissing;

// Structure-type codes (the level of a paragraph).
enum LevelType {
  LEVEL_TEXT = 0,
  LEVEL_TITLE1 = 1,
  LEVEL_TITLE2 = 2,
  LEVEL_TITLE3 = 3,
  LEVEL_TITLE4 = 4,
  LEVEL_CONTENT1 = 13,
  LEVEL_CONTENT2 = 26,
  LEVEL_CONTENT3 = 39,
  LEVEL_FIRSTPAGES = -1,
  LEVEL_TABLE = -100,
  LEVEL_TABLE_COL = -101,
  LEVEL_TABLE_CAPTION = -102,
  LEVEL_FIGURE = -200,
  LEVEL_FIGURE_CAPTION = -201,
  LEVEL_TXTBOX = -202,
  LEVEL_HEADER = -300,
  LEVEL_FOOTER = -400,
  LEVEL_APPENDIX_TITLE = -500,
  LEVEL_ABSTRACT_CAPTION_CN = -503,
  LEVEL_ABSTRACT_TEXT_CN = -504,
  LEVEL_ABSTRACT_KEYWORD_CN = -505,
  LEVEL_ABSTRACT_CAPTION_EN = -506,
  LEVEL_ABSTRACT_TEXT_EN = -507,
  LEVEL_ABSTRACT_KEYWORD_EN = -508,
  LEVEL_REFERENCE_CAPTION = -509,
  LEVEL_REFERENCE_TEXT = -510,
  LEVEL_ACKNOWLEDGE_CAPTION = -511,
  LEVEL_FORMULA_INDEX = -512,
  LEVEL_AUTHOR = -513,
  LEVEL_MAJOR = -514,
  LEVEL_SUPERVISOR = -515,
  LEVEL_UNKNOWN = 1000,  // answer of a level query for an unknown paraId
};

// One paragraph (a copy is deep).
struct ParaInfo {
  uint32_t paraId = 0;
  std::string font;          // east-Asian name preferred
  int32_t fontSize = 0;      // half points; 0 when not given
  std::string text;          // UTF-8
  std::string segment_text;  // only carried through the document result
  int32_t level = 0;         // LevelType
  int32_t line_space = 0;    // "w:line" as stored; 0 none
  int32_t numPtr = -1;       // "w:numId w:val"; -1 none
  int32_t page_num = 0;      // HTML page; header/footer: number of its part
};

// One table cell: its paragraphs (level TABLE_COL).
using TableCell = std::vector<ParaInfo>;
using TableRow = std::vector<TableCell>;

struct TableInfo {
  int32_t paraIndex = 0;  // index of its placeholder (level -100) in m_vecParagraph
  int32_t caption = -1;   // index of its TABLE_CAPTION paragraph, -1 none
  std::vector<TableRow> rows;
};

// An image, or a text box taken as a figure.
struct FigureInfo {
  int32_t paraIndex = 0;  // index of its placeholder (level -200) in m_vecParagraph
  uint32_t paraId = 0;    // paraId of the paragraph that holds the image
  int32_t caption = -1;   // index of its FIGURE_CAPTION paragraph, -1 none
  std::string figureID;   // relationship id ("r:id" or "r:embed")
  std::string figureFile; // relationship target; empty for a text box
  bool bEquation = false;  // the picture of an equation object (not kept in the document result)
};

// Where a paraId lives: tableIndex -1 for a paragraph of m_vecParagraph.
struct ParaLocation {
  int32_t tableIndex = -1;
  int32_t row = 0;
  int32_t col = 0;
  int32_t paraIndex = 0;  // in m_vecParagraph, or in the cell's paragraph list
};

// A relationship of "word/document.xml": target and part kind (index into m_vecPartName).
struct RelInfo {
  std::string target;
  int32_t kind = 0;
};

class CDocxParser {
 public:
  CDocxParser();
  ~CDocxParser();
  CDocxParser(const CDocxParser&) = delete;
  CDocxParser& operator=(const CDocxParser&) = delete;

  // ---- Model ----
  // Empties relationships, DocStructs, ContentStructs, figures, paragraphs, tables and the paraId
  // map, and nothing else.
  void ClearModel();
  // The one way a parsed body paragraph enters m_vecParagraph; true when it was appended.
  bool AddParagraph(const ParaInfo& para);
  // Frees m_pDocBuffer.
  void FreeDocBuffer();

  // ---- Import by file type ----
  // 1 success; -1 Word road failed, -2 saved document result failed, -3 web page unreadable,
  // -4 its text unwritable.
  void SetOCR(bool bOn) { m_bOCR = bOn; }
  int ImportFile(const std::string& strPath, const std::string& strUrlPrefix, int nDocType,
                 int nResultFormat);
  // Path of the written document result, empty on failure.
  const std::string& ImportDocx(const std::string& strPath, const std::string& strUrlPrefix, int nDocType,
                                int nResultFormat);
  // Path of the Word package the converter leaves, empty when none.
  std::string ConvertToDocx(const std::string& strPath);
  int ImportText(const std::string& strPath, int nDocType);
  // The text may hold NUL bytes (UTF-16); 1 always.
  int ImportMemory(const std::string& strText, int nDocType, int nResultFormat, bool bFromFile);
  // After a call on a text from memory: removes the files its import and check wrote under its
  // memory name in the data folder; nothing for a file's import.
  void RemoveMemoryFiles();

  // ---- WordprocessingML reader ----
  // The package into NAME_unzip; with pError the failure is given back instead of reported.
  int UnzipDocx(const std::string& strPackagePath, std::string* pError = nullptr);
  int ParseDocumentXml(int nDocType, const std::string& strUrlPrefix);
  int ReadRelationships();
  void ReadStyles();
  // The list definitions of word/numbering.xml, for the labels of numbered paragraphs.
  void ReadNumbering();
  void ParseHeadersFooters();
  // One paragraph or piece between pStart and pEnd of m_pDocBuffer; nParaId -1: its offset.
  uint32_t ParseParagraph(const char* pStart, const char* pEnd, long long nParaId, bool bTextBox);
  void ParseParagraphRuns(const char* pStart, const char* pEnd, ParaInfo& para, long long nParaId,
                          bool bTextBox);
  void ReadRunFormat(const char* pRunStart, const char* pRunEnd, ParaInfo& para,
                     const std::string& strStyleId, bool bStyle);
  int GetStyleLevel(const std::string& strStyleId);
  // 1, or -1 / -2 when a row / cell is malformed (the table is dropped).
  int ParseTable(const char* pStart, const char* pEnd);

  // ---- Classification and captions ----
  void ClassifyParagraphs();
  int DetectHeadings();
  void MergeBrokenParagraphs();
  // Formula test of a paragraph read from a Word part (level 0 may become FORMULA_INDEX).
  void TestFormula(ParaInfo& para);
  // Caption of a table at its end (before its paragraphs enter the list); index or -1.
  int FindTableCaption(TableInfo& table);
  // Figure-caption test after a body paragraph was offered to the list.
  void TestFigureCaption(const ParaInfo& para);
  // The paragraph just added, right under a table without caption, is that table's caption when it
  // is a short "表N …" line.
  void TestTableCaptionBelow();

  // ---- Document result and content structure ----
  const std::string& WriteDocResult(int nResultFormat);
  const std::string& GetContentXMLFile();
  const std::string& WriteContentJson();
  const std::string& BuildDocxXml();
  const std::string& BuildDocxJson(bool bWithTablesAndFigures = true);
  const std::string& BuildDocStructsXml();
  const std::string& BuildDocStructsJson();
  // A saved document result (XML, or the JSON form this library writes); non-zero on success.
  int LoadDocResult(const std::string& strPath);
  // After LoadDocResult: the report type, and for theses (6, 7) the paper sections and reference
  // entries marked again from the key values the check saved beside the result, as the check marked
  // them (the document result is written before they are found). 1 when saved key values were read,
  // else 0 with no reference entry.
  int RestorePaperSections(int nDocType);
  // Counts the characters of every text paragraph into the three counters.
  void CountChars();

  // ---- HTML view and pages ----
  int MapHtmlParagraphs(const std::string& strUrlPrefix);
  int GenerateHtml(const std::string& strUrlPrefix);
  const std::string& WriteHtmlPages();
  const std::string& WriteHtmlPage(int nPage);
  const std::string& WriteHtmlView();
  void BuildHtmlView();
  void CutPages(const std::string& strBody);

  // ---- Paragraph queries ----
  std::string GetParaText(uint32_t nParaId);
  int GetParaLevel(uint32_t nParaId);
  int LocatePara(uint32_t nParaId, ParaLocation* pLoc = nullptr);
  int GetPageIndex(uint32_t nParaId);
  int GetRangeIndex(uint32_t nParaId);
  uint32_t GetRangeStart(uint32_t nParaId);
  void GetClassification(const char* pszUnused, std::string& strOrganization, std::string& strArea,
                         std::string& strArgument);
  const std::string& GetClassificationJson();
  void ClearClassification();
  void CollectAllParagraphs(std::vector<ParaInfo>& vOut);

  // ---- Paper sections (theses) ----
  // Marks the sections that the key values locate in body paragraphs and the texts after them; the
  // sections the look-up defines but did not find go to *pMissing (null: not collected). 1.
  int LocatePaperSections(const IPaperKeyLookup& keys, std::vector<PaperSectionMissing>* pMissing);

  // ---- Paths of outputs ----
  // docxPath + "/../" + docxFile + strSuffix, normalised lexically; never the input itself nor a
  // file that is not an earlier output of ours (such a name gets "_out" before its extension).
  std::string OutputPath(const std::string& strSuffix) const;
  // The same rule for any output path. The input is the path of the current import or, for a
  // reloaded model, docxPath + "/../" + docxFile + "." + format.
  std::string AvoidInput(const std::string& strPath) const;
  // Where an earlier output is read: the output path when it exists, else the plain name.
  std::string ReadOutputPath(const std::string& strSuffix) const;

  // ---- Members ----
  std::vector<int32_t> m_vecChapterNo;
  std::vector<uint32_t> m_vecChapterStart;
  std::string m_sHtml;
  std::string m_sHtmlHead;
  std::vector<std::string> m_vecPage;
  std::vector<uint32_t> pages_paraID;
  KeyVal organization, argument, area;
  int32_t m_nDocType = 0;
  // The process switch "OCR": lines of recognised pages are merged back into paragraphs.
  bool m_bOCR = false;
  std::vector<ParaInfo> m_vecHeader, m_vecFooter;
  std::string docxFile;
  std::string docxPath;
  std::shared_ptr<CChildProcess> m_pRenderChild;  // the rendering of this import, while it runs
  std::string m_strRenderInput;
  // Waits for the rendering child, if one runs; false (reported) when it failed.
  bool JoinRenderChild();
  std::string m_sOutput;
  int32_t m_bCaptionDone = 1;
  // Table captions found above and under their tables so far: the document's own habit decides
  // whom a caption between two tables belongs to.
  int32_t m_nCaptionsAbove = 0, m_nCaptionsBelow = 0;
  std::map<std::string, RelInfo> m_mapRels;
  std::vector<std::string> m_vecPartName;
  std::map<uint32_t, ParaLocation> m_mapParaLocation;
  std::vector<int32_t> DocStructs;
  std::vector<int32_t> ContentStructs;
  std::vector<ParaInfo> m_vecParagraph;
  std::vector<ParaInfo> m_vecStyle;
  std::map<std::string, ParaInfo> m_mapStyle;
  std::vector<TableInfo> m_vecTable;
  std::vector<FigureInfo> m_vecFigure;
  std::string format;
  std::string url_prefix;
  int32_t m_nRefTextFirst = -1, m_nRefTextLast = -1;  // reference entries; -1: none marked
  std::vector<int32_t> formular_index;
  int64_t MultiByteCharCount = 0, SingleByteCharCount = 0, CharCount = 0;
  char* m_pDocBuffer = nullptr;  // malloc'd; the part being parsed
  size_t m_nDocBufferSize = 0;
  int32_t m_nHtmlParaCursor = 0, m_nHtmlTableCursor = 0;
  int32_t m_nResultFormat = 0;
  std::map<std::string, int32_t> m_mapStyleLevel;
  // The labels Word's list numbering shows before paragraphs ("第1章", "1.1"), by paraId: they are
  // no text of the runs. Not kept in the document result.
  std::map<uint32_t, std::string> m_mapListLabel;

  // The input of the current import (resolved path); outputs never replace it. Empty after a
  // memory import and after a reload (the reloaded names stand for the input then).
  std::string m_strInputPath;
};

// Lexical normalisation of a path: "." pieces and "name/.." pairs removed, '\' read as '/'.
std::string NormalizePathLexically(const std::string& strPath);
// Folder of the sibling programs and of memory-imported texts (the engine folder "Data").
std::string DocEngineFolder();
// Overrides the engine folder for this process (empty: back to the engine's own folder).
void SetDocEngineFolder(const std::string& strFolder);
// The folder start-up found (empty at shut-down); an explicit SetDocEngineFolder wins over it.
void SetDocDefaultEngineFolder(const std::string& strFolder);
