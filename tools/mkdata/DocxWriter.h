// A small WordprocessingML writer: a plain description becomes a Word package.
//
// Description, one element a line, fields separated by tabs; "#" starts a comment:
//   p  <style>  <font>  <size>  <line>  <text>   a paragraph (style "1"-"3" heading, "-" body;
//                                                size in half points, line the w:line value, 0 none)
//   toc  <font>  <size>  <line>  <text>  <page>    a table-of-contents line (with its page reference)
//   table  <rows>  <cols>  <font>  <size>          a table of placeholder cells
//   figure                                         a paragraph holding one small image
// Other lines (such as the data builder's "template" lines) are left to the caller.
#pragma once
#include <string>

namespace docx_writer {

// Writes the package; false with a reason.
bool WritePackage(const std::string& strDescription, const std::string& strPath, std::string& strReason);

}  // namespace docx_writer
