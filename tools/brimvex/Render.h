// The HTML rendering of a Word package, laid out like Word's own web page export.
#pragma once
#include <string>

#include "ConvKit.h"

namespace brimvex {

// Renders the package into folder/stem.htm (GBK, charset=gb2312) and extracts
// its pictures into folder/stem.files/. Returns false with a message in err.
bool RenderHtml(const convkit::ZipEntries& pkg, const std::string& folder, const std::string& stem, std::string& err);

// For a program that ends right after rendering: the parsed parts are left to the system.
void KeepPartsAtExit();

// The rendering as UTF-8 text, without writing anything (pictures are only named).
bool RenderHtmlText(const convkit::ZipEntries& pkg, const std::string& stem, std::string& html,
                    std::vector<std::pair<std::string, std::string>>* media, std::string& err);

}  // namespace brimvex
