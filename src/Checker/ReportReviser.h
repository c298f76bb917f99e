// The reviser: writes the findings of a check into the HTML pages of the document as revision
// marks (insertions, deletions, hints, links, the document-level block), or applies them to the
// document part of the work folder and packs it as a revised Word file.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Checker/CheckResults.h"
#include "Docx/KeyVal.h"

class CDocxParser;
class CErrorMsgTable;
class CFontSizeTable;

// A piece of a paragraph's text in the page HTML or the document XML.
struct TextRun {
  std::string text;     // Word mode: wrapped in "<val>" ... "</val>" for a vertical alignment
  size_t position = 0;  // first byte of the run's text in the page or the part
  int wrapper = 0;      // bytes of both alignment tags, 0 when unwrapped
};

// The address written into every mark's "cite" attribute (a setting with our own default).
extern const char* const kDefaultRevisionAuthor;
void SetRevisionAuthor(const std::string& strAddress);
std::string GetRevisionAuthor();

class CReportReviser {
 public:
  CReportReviser() = default;

  // 1, or -1 when the document has no HTML pages.
  int MarkHtml(CDocxParser* pDocument, CCheckResults* pResults, const std::vector<KeyVal>& vValues);
  // The revised Word file of a saved result; empty when nothing was written.
  const std::string& ReviseDocx(const std::string& strResultPath);
  const std::string& ZipRevisedDocx();

  // 1 applied or nothing to do, 2 document-level block written, -2 paragraph not found.
  int ApplyRecord(std::string& strText, CheckRecord record, bool bHtml);
  int LocateParagraph(const std::string& strText, uint32_t nParaId, size_t& nStart, size_t& nEnd, bool bHtml);
  void SplitRuns(const std::string& strText, size_t nStart, size_t nEnd, std::vector<TextRun>& vRuns, bool bHtml);
  int FindStartRun(const std::vector<TextRun>& vRuns, int& nOffset);
  int LocateTextInRuns(const std::string& strText, size_t nStart, size_t nEnd, const std::string& strWanted,
                       int nOffset, std::vector<TextRun>& vRuns, int& nFirst, size_t& nFirstOffset, int& nLast,
                       size_t& nLastOffset, bool bHtml);
  int ReviseText(std::string& strText, size_t nStart, size_t& nEnd, const CheckRecord& record, bool bHtml);
  size_t WriteInsMark(std::string& strText, size_t nPosition, const CheckRecord& record);
  size_t WriteDelMark(std::string& strText, size_t& nStart, size_t nEnd, const CheckRecord& record);
  int AppendDocumentMessages(std::string& strText, bool bHtml);
  // New text with its alignment tags rewritten for the mode and everything else escaped for it.
  void ConvertVertAlignTags(std::string& strText, bool bHtml);
  int AddSearchRuleLink(const KeyVal& value);

  // Tables used for messages and font sizes; null: messages give their code alone, sizes are not revised.
  void SetTables(const CErrorMsgTable* pMessages, const CFontSizeTable* pFontSizes) {
    m_pMessages = pMessages;
    m_pFontSizes = pFontSizes;
  }
  const std::string& OutputPath() const { return m_strOutput; }

  // Name of the untouched copy of the document part kept in the work folder (not packed).
  static const char* const kOriginalPartName;

 private:
  std::string Message(const std::string& strCode) const;
  std::string Hint(const CheckRecord& record) const;
  void ResetDeletionRange() { m_bHaveDeletion = false; }
  int ReviseWordMarkup(std::string& strText, size_t nStart, size_t& nEnd, const CheckRecord& record);

  std::string m_strOutput;
  CDocxParser* m_pDocument = nullptr;        // not owned
  CCheckResults* m_pResults = nullptr;       // borrowed, or m_pOwnResults
  std::unique_ptr<CCheckResults> m_pOwnResults;
  bool m_bHaveDeletion = false;
  size_t m_nDeletionStart = 0, m_nDeletionEnd = 0;
  int m_nCurrent = 0;
  std::string m_strDocxPath, m_strDocxFile;  // of the result being revised
  const CErrorMsgTable* m_pMessages = nullptr;
  const CFontSizeTable* m_pFontSizes = nullptr;
};

// Whether a finding's NewStr is a message rather than a replacement text.
bool IsMessageRecord(const CheckRecord& record);
// Whether a path read from a result names the work folder beside that result.
bool ResultWorkFolderIsBeside(const std::string& strResultPath, const std::string& strDocxPath,
                              const std::string& strDocxFile);
