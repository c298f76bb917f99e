// Escaping of document texts where the library writes XML, HTML or JSON, and its undoing where the
// library reads its own files back.
#pragma once
#include <string>

// & < > and the double quote become entities.
std::string XmlEscape(const std::string& strText);
// Undoes XmlEscape (also "&apos;" and numeric character references).
std::string XmlUnescape(const std::string& strText);
// The content of a JSON string: quote, backslash and control bytes escaped.
std::string JsonEscape(const std::string& strText);
