// Helpers of the HTML view shared by the page writer and the revision marks.
#pragma once
#include <cstdint>
#include <string>

struct ParaInfo;

// Document texts and messages inside HTML (element content or a quoted attribute).
std::string HtmlEscapeText(const std::string& strText);
std::string HtmlEscapeAttr(const std::string& strText);
// A value inside a single-quoted script string that itself sits in a double-quoted attribute.
std::string JsStringEscape(const std::string& strText);
// A file name inside an href: bytes other than unreserved ASCII and UTF-8 are percent-encoded.
std::string UrlPathEscape(const std::string& strText);

// Position of the next paragraph anchor mark ("  name=\"0") at or after nFrom, or npos.
size_t FindHtmlAnchorMark(const std::string& strText, size_t nFrom);
// The hexadecimal paraId of the anchor mark at nMark (0 when unreadable).
uint32_t ReadHtmlAnchorValue(const std::string& strText, size_t nMark);
// Font and font size of a paragraph from the styles of its rendered element.
void ReadHtmlFont(const std::string& strHtml, size_t nStart, size_t nEnd, ParaInfo& para);
// The page navigation of page n of nPages ("" for a single page).
std::string BuildPageNavigation(const std::string& strFile, int n, int nPages);
