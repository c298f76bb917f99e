// A layout template in memory: per structure type the fonts, sizes and line spacings a sample used
// and the numbering of its first numbered paragraph, plus the required items. Parsed from and
// written to the template XML that the store keeps; learned from a sample document; applied to
// the paragraphs of a checked document.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/NumUtility.h"

class CDocxParser;
class CCheckResults;
class CPDAT;
class CWordList;
class CFontSizeTable;
struct ParaInfo;

using LevelNameMap = std::map<std::string, int32_t>;  // name -> LevelType code
using LevelCodeMap = std::map<int32_t, std::string>;  // LevelType code -> name

// The 28 names of the structure types, both ways.
const LevelNameMap& TemplateLevelNames();
const LevelCodeMap& TemplateLevelCodes();

struct FormatItem {
  std::map<int32_t, int32_t> line_space;  // w:line value -> paragraphs
  std::map<int32_t, int32_t> fontSize;    // half points -> paragraphs
  std::map<std::string, int32_t> font;    // UTF-8 name -> paragraphs
  SectionFormat section_format;           // GBK prefix/sep/post; num_format -1 when none

  FormatItem() { section_format.num_format = -1; }
};

// Equal num_format, chapter_format, level, section_sep, post and prefix.
bool SameFormat(const SectionFormat& a, const SectionFormat& b);

class CTemplateFormat {
 public:
  CTemplateFormat();
  ~CTemplateFormat();
  CTemplateFormat(const CTemplateFormat&) = delete;
  CTemplateFormat& operator=(const CTemplateFormat&) = delete;

  void Clear();
  bool IsEmpty() const { return m_mapFormat.empty(); }

  // Adds a required item (blanks already removed); builds nothing yet.
  void AddRequired(const std::string& strItem);
  // Builds the required-item dictionary and word list and zeroes the found flags.
  void BuildRequired();

  // 1 always; records "1.1.1" to "1.1.4" and marks required items seen.
  int CheckParagraph(const ParaInfo& para, CCheckResults& results, CDocxParser* pDocx = nullptr);
  // "12.1" for every required item not seen; the number of records.
  int CheckRequiredItems(CCheckResults& results, uint32_t nParaId);

  // Learns the template from a Word package; 1, or -1 when it cannot be opened (output empty).
  int BuildFromDocx(int nReportType, const std::string& strOrganization, const std::string& strArea,
                    const std::string& strArgument, const std::string& strSamplePath, const LevelCodeMap& names,
                    std::string& strOutput);

  // Font-size names for "1.1.2"; null: the process-wide table (or decimal texts without one).
  void SetFontSizeTable(const CFontSizeTable* p) { m_pFontSizes = p; }

  std::map<int32_t, FormatItem> m_mapFormat;
  std::vector<std::string> m_vecRequired;
  std::unique_ptr<CPDAT> m_pRequiredDict;
  std::unique_ptr<CWordList> m_pRequiredList;
  std::vector<uint8_t> m_pFound;

 private:
  void MarkRequired(const std::string& strText);
  std::string SizeName(int32_t nSize) const;
  std::vector<std::string> m_vecDistinct;  // required items by handle
  const CFontSizeTable* m_pFontSizes = nullptr;
};

// CNumUtility::ParseNumbering for the layout checks, which also refuses what only looks like a
// numbering in running text: a Roman letter inside a Latin word ("Design", "Introduction") and a
// number followed by 年, 月 or 日 (a date on a title page). The item then holds no numbering.
int32_t ParseLayoutNumbering(CNumUtility& util, const std::string& strText, NumberingItem& item,
                             int32_t nSectionType);

// Fills the format from a template XML text (pEnd: its end). 1 always.
int ParseTemplateXml(CTemplateFormat& format, const char* pText, const char* pEnd, const LevelNameMap& names);
// Writes "<DocTemplate><DocFormat>" ... "</Required>\r\n".
void BuildTemplateXml(const CTemplateFormat& format, std::string& strOut, const LevelCodeMap& names);
// Adds one sample paragraph to a format item.
void AddParagraphStats(CTemplateFormat& format, const ParaInfo& para, FormatItem& item, int32_t nWeight);
