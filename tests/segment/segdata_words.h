// Word pieces of a text segmented with the built Data folder, for tests that compare segmentations.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "CVorda.h"

namespace segdata_test {

using Pieces = std::vector<std::pair<std::string, std::string>>;

// (word, tag) pieces of a UTF-8 text, blanks left out.
inline Pieces Words(CVorda& v, const std::string& s) {
  Pieces out;
  int n = 0;
  const result_t* r = v.ParagraphProcessA(s.c_str(), &n, true);
  for (int i = 0; r != nullptr && i < n; ++i) {
    if (r[i].offset < 0 || r[i].byteLength <= 0 || size_t(r[i].offset + r[i].byteLength) > s.size()) continue;
    std::string w = s.substr(r[i].offset, r[i].byteLength);
    if (w.find_first_not_of(" \t\r\n") == std::string::npos) continue;
    out.push_back({w, r[i].posName});
  }
  return out;
}

// The words joined by single blanks.
inline std::string Joined(const Pieces& v) {
  std::string s;
  for (const auto& w : v) s += (s.empty() ? "" : " ") + w.first;
  return s;
}

}  // namespace segdata_test
