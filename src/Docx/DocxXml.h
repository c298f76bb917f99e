// The plain tag scanner of the Word reader: bounded searches over a part held in one buffer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace docxxml {

// First occurrence of pWhat in [p, pEnd); null when absent.
const char* Find(const char* p, const char* pEnd, const char* pWhat);
// First "<tag" in [p, pEnd) followed by a blank, '>' or '/' (so "<w:p" never matches "<w:pPr").
const char* FindTag(const char* p, const char* pEnd, const char* pTag);
// Whether the element opened at p ("<tag ...") closes itself ("/>" before its '>').
bool IsSelfClosing(const char* p, const char* pEnd);
// Deepest nesting of elements of one tag that FindElementEnd follows (Word nests paragraphs only
// through text boxes and tables only a few levels deep).
constexpr int kMaxElementNesting = 256;
// End (one past the close tag) of the element opened at p, counting nested elements of the same
// tag; null when it is not closed before pEnd, or (with an error reported) when it nests deeper
// than kMaxElementNesting.
const char* FindElementEnd(const char* p, const char* pEnd, const char* pTag, const char* pCloseTag);
// Value of an attribute. "w:sz w:val" reads w:val of the first <w:sz> element; a single name such
// as "w:line" reads that attribute of the first element having it. False when absent.
bool GetAttr(const char* p, const char* pEnd, const char* pName, std::string& strValue);
// GetAttr read as an integer; nDefault when absent.
long long GetAttrInt(const char* p, const char* pEnd, const char* pName, long long nDefault);
// The whole file into a malloc'd, NUL-terminated buffer; false when it cannot be read.
bool ReadWholeFile(const std::string& strPath, char** ppBuffer, size_t& nSize);
// Blanks the content of every <mc:Fallback> in place: the package stores the same text box or
// picture again there for older readers.
void BlankFallbacks(char* pBuffer, size_t nSize);

}  // namespace docxxml

// Limits of a Word package that is unzipped (the settings of the unzipper).
struct DocxUnzipLimits {
  uint64_t nMaxEntries = 20000;
  uint64_t nMaxTotalBytes = 1024ull * 1024 * 1024;
};
DocxUnzipLimits GetDocxUnzipLimits();
void SetDocxUnzipLimits(const DocxUnzipLimits& limits);
// Extracts every entry of the package under the folder (created). 1, or -2 with strReason set when
// the package cannot be opened, has no entry or is refused.
int ExtractDocxPackage(const std::string& strPackage, const std::string& strFolder, std::string& strReason);
