// The layout checks of a document: heading, caption, formula and reference numbering, the table of
// contents, the placement of tables and figures, and the template chosen for the document's
// report type and classification. One object serves the process; each check keeps its document,
// results, report type and heading list in the call (CFormatCheckPass), so checks on different
// handles may run at once.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Checker/DocTemplateStore.h"

class CDocxParser;
class CCheckResults;
class CFontSizeTable;

struct HeadingNumber {
  int32_t level = 0;
  int32_t number = 0;
  uint32_t paraId = 0;
  std::string numbering;  // GBK: "3" for a chapter, "3.2" or "3.2.1" for a sub-heading
};

class CDocFormatChecker {
 public:
  // Creates the template store on strDataFolder + "/Data/template/".
  explicit CDocFormatChecker(const std::string& strDataFolder);
  ~CDocFormatChecker();
  CDocFormatChecker(const CDocFormatChecker&) = delete;
  CDocFormatChecker& operator=(const CDocFormatChecker&) = delete;

  // 1 template applied; 2 report type 3 (no template); -2 no template could be chosen.
  int Check(CDocxParser* pDocx, CCheckResults* pResults, int nReportType);
  // Drops the findings a template pass makes, applies the template of the index and summarises; 1.
  int ReCheck(CDocxParser* pDocx, CCheckResults* pResults, int nTemplateIndex);
  // The template checks of one format on a document; 1.
  int ApplyTemplate(CDocxParser* pDocx, CCheckResults* pResults, CTemplateFormat& format);

  // Template exports. The texts stay valid for the calling thread until its next such call.
  int ImportTemplate(int nDocType, const std::string& strOrganization, const std::string& strArea,
                     const std::string& strArgument, const std::string& strSamplePath);
  int EditTemplate(int nIndex, int nDocType, const std::string& strOrganization, const std::string& strArea,
                   const std::string& strArgument, const std::string& strSamplePath);
  int DeleteTemplate(int nIndex);
  int FindTemplate(int nDocType, const std::string& strOrganization, const std::string& strArea,
                   const std::string& strArgument);
  const char* GetTemplate(int nIndex);
  int GetTemplateCount();
  const char* GetTemplateList(int nDocType, const std::string& strOrganization);

  CDocTemplateStore& Store() { return *m_pTemplateStore; }
  // Font-size names of "1.1.2"; null: the process-wide table.
  void SetFontSizeTable(const CFontSizeTable* p) { m_pFontSizes = p; }

  // Codes whose records a template pass makes; a re-check removes them before it runs.
  static bool IsTemplateFinding(const std::string& strErrorNo);

 private:
  std::unique_ptr<CDocTemplateStore> m_pTemplateStore;
  std::string m_sDataPath;
  const CFontSizeTable* m_pFontSizes = nullptr;
};

// Resolves the sample path of a template import (unchanged when it exists).
std::string ResolveTemplateSample(const std::string& strPath);
