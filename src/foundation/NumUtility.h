// Numbering analysis of headings, captions, formulas and reference entries, numbering formats
// and the Chinese numeral converters.
//
// Every numbering text inside CNumUtility is GBK. In UTF-8 mode the caller's text is converted on
// entry; `sample` is given back in UTF-8, and FormatLike returns UTF-8. The other strings of an
// item (prefix, post, separator, chapter, number_text, corrected) stay GBK.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Numbering style codes (GetCharNumber, num_format, chapter_format).
enum NumStyle : int32_t {
  NUM_STYLE_NONE = -1,
  NUM_STYLE_ARABIC = 0,       // 0-9
  NUM_STYLE_FULLWIDTH = 1,    // full-width digits
  NUM_STYLE_CHINESE = 2,      // Chinese numerals
  NUM_STYLE_FINANCIAL = 3,    // Chinese numerals with financial digits (written only)
  NUM_STYLE_ROMAN_UPPER = 6,  // I V X
  NUM_STYLE_ROMAN_LOWER = 7,  // i v x
  NUM_STYLE_PAREN = 9,        // parenthesised numbers 1-20
  NUM_STYLE_CIRCLED = 10,     // circled numbers 1-10
  NUM_STYLE_PAREN_IDEO = 11,  // parenthesised ideographs 1-10
  NUM_STYLE_FW_UPPER = 12,    // full-width capital letters
  NUM_STYLE_FW_LOWER = 13,    // full-width small letters
  NUM_STYLE_STEM = 14,        // the ten celestial stems (FormatNumber writes nothing)
};

// Kinds of sequences for CNumUtility::CheckSequence besides the heading levels 1-4.
enum NumSequenceKind : int32_t {
  NUM_KIND_FIGURE = -200,
  NUM_KIND_TABLE = -100,
  NUM_KIND_FORMULA = -512,
  NUM_KIND_REFERENCE = -510,
};

// What the sequence check found wrong with an item; the checker turns it into its rule code.
enum NumFinding : int32_t {
  NUM_FINDING_NONE = 0,
  NUM_FINDING_STYLE = 1,    // numbering style, prefix or chapter part differs from the sequence's
  NUM_FINDING_MISSING = 2,  // an item without number between numbered ones
  NUM_FINDING_CHAPTER = 3,  // the chapter part does not match its chapter
};

// The format of one numbering; also the "section_format" element of a layout template.
struct SectionFormat {
  std::string prefix;          // text before the first numbering character
  int32_t chapter_format = -1; // style of the chapter part's first character, -1 none
  std::string section_sep;     // separator between chapter part and number
  int32_t num_format = -1;     // style of the numbering, -1 none
  std::string post;            // the character closing the numbering
  int32_t level = 1;           // numeric parts (captions and formulas: of the chapter part)
  int32_t section_type = 0;    // 0 heading, 1 figure caption, 2 table caption, 3 formula
  std::string sample;          // the analysed text, trimmed, in the caller's encoding

  void Reset();
};

// One analysed numbering of a sequence.
struct NumberingItem {
  SectionFormat format;
  std::string number_text;  // the number as written, chapter part split off
  int32_t number = 0;       // its value
  int32_t para_id = 0;      // the caller's paraId
  std::string chapter;      // chapter part, such as 3 of 3.2
  int32_t expected = 0;     // number the item should have; 0 none; -138 marked missing
  int32_t counted = 0;      // number the sequence counts the item as (the written one after a gap); 0 none
  std::string corrected;    // corrected numbering text, empty when correct
  NumFinding finding = NUM_FINDING_NONE;

  // Empties the strings and zeroes number, para_id and expected; finding stays.
  void Reset();
  // Equal num_format, chapter_format, level, section_sep, prefix and post.
  static bool SameStyle(const NumberingItem& a, const NumberingItem& b);
};

class CNumUtility {
 public:
  explicit CNumUtility(bool bUtf8 = true);
  virtual ~CNumUtility();

  // Analyses the numbering at the start of the text into the item (reset first).
  // Returns the style code, or -1 when there is no numbering. Section type -1: the prefix decides.
  int32_t ParseNumbering(const std::string& strText, NumberingItem& item, int32_t nSectionType = -1);
  // Stores the paraId in the item and appends a copy.
  void AddItem(NumberingItem& item, int32_t nParaId);
  // Checks the sequence (kind: heading level 1-4 or a NumSequenceKind); start <= 0 disables the
  // start test; chapter text (GBK) empty for none. Returns 1.
  int32_t CheckSequence(int32_t nKind, int32_t nStart, const std::string& strChapter = std::string());
  // Most frequent style, prefix, post, chapter part and separator of the items.
  void GroupItems();
  void Clear();

  // The value in the style, GBK, kept in m_sFormatted until the next call.
  const std::string& FormatNumber(int64_t nValue, int32_t nStyle);
  // Builds the item's corrected text; -1 / nullptr leaves the item's own part.
  const std::string& BuildItemText(NumberingItem& item, int32_t nValue = -1, const char* pszPrefix = nullptr,
                                   const char* pszChapter = nullptr, int32_t nStyle = -1,
                                   const char* pszPost = nullptr);
  // The item's number written in another format, UTF-8, kept in the item's corrected text.
  const std::string& FormatLike(NumberingItem& item, const SectionFormat& format);
  static bool SameStyle(const NumberingItem& a, const NumberingItem& b) { return NumberingItem::SameStyle(a, b); }
  // Style code of one character (GBK, one or two bytes at p, nLen bytes available); value out.
  static int32_t GetCharNumber(const char* p, size_t nLen, int32_t& nValue);

  int32_t m_nStyle = -1;
  std::string m_sPrefix;
  std::string m_sPost;
  std::string m_sChapter;
  std::string m_sSeparator;
  int32_t m_bUtf8 = 1;
  std::string m_sFormatted;
  std::vector<NumberingItem> m_vecItems;

 private:
  std::string m_sItemText;  // scratch for FormatLike
};

// Value of one Chinese numeral character (GBK, two bytes at p); -2 when it is none.
int32_t ChineseDigitValue(const char* p);
// The value as Chinese numerals (GBK) into strText, also returned; financial digits on request.
const std::string& IntToChineseNum(int64_t nValue, std::string& strText, bool bFinancial = false);
// A Chinese numeric expression read as an integer; -1 (with a logged message) when unreadable.
int64_t ChineseNumToInt(const std::string& strText, bool bUtf8);
// A Chinese money amount ("三百元五角") as a decimal text ("300.50") into strResult, also returned.
const std::string& ChineseMoneyToNumber(const std::string& strText, std::string& strResult, bool bUtf8);
// The number at the start of the text; divided by 100 when the text holds "%".
float ParseNumberText(const char* pszText);
// 52 date or year, 100 telephone number, 101 identity number, -1 other. Length 0: up to the end.
int32_t ClassifyDigitString(const char* pszText, size_t nLen = 0);

// Whether a parsed item is a numbering of a heading, caption or formula rather than a word that
// holds a numeral ("进一步", "方法一", "Node是一", "标题1、"): its prefix (GBK) is empty, an opening
// bracket, a label (第, 图, 表, 附录, 式, Figure, Table, Chapter ...) or one letter.
bool IsLayoutNumbering(const NumberingItem& item);

// GBK <-> UTF-8 through one iconv descriptor per call; invalid input is kept byte for byte.
std::string NumUtf8ToGbk(const std::string& strText);
std::string NumGbkToUtf8(const std::string& strText);
