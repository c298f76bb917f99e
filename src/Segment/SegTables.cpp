#include "Segment/SegTables.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "Segment/ModelFiles.h"
#include "foundation/NumUtility.h"

namespace {

// A GBK code from one item: "0xHHHH" or one UTF-8 character; -1 when it is neither.
int ItemCode(const std::string& strItem) {
  if (strItem.size() > 2 && strItem[0] == '0' && (strItem[1] == 'x' || strItem[1] == 'X')) {
    char* pEnd = nullptr;
    long n = std::strtol(strItem.c_str() + 2, &pEnd, 16);
    if (*pEnd || n < 0 || n > 0xFFFF) return -1;
    return (int)n;
  }
  std::string strGbk = NumUtf8ToGbk(strItem);
  if (strGbk.size() == 1 && (unsigned char)strGbk[0] < 0x80) return (unsigned char)strGbk[0];
  if (strGbk.size() == 2 && (unsigned char)strGbk[0] >= 0x81)
    return (unsigned char)strGbk[0] * 256 + (unsigned char)strGbk[1];
  return -1;
}

bool ReadLines(const std::string& strPath, std::vector<std::string>& vLines, std::string& strError) {
  std::ifstream in(strPath, std::ios::binary);
  if (!in) {
    strError = "cannot read " + strPath;
    return false;
  }
  std::string strLine;
  while (std::getline(in, strLine)) {
    if (!strLine.empty() && strLine.back() == '\r') strLine.pop_back();
    vLines.push_back(strLine);
  }
  return true;
}

// The blank-separated words of a line up to a "#" that opens a word.
std::vector<std::string> Words(const std::string& strLine) {
  std::vector<std::string> v;
  std::istringstream ss(strLine);
  std::string w;
  while (ss >> w) {
    if (w[0] == '#') break;
    v.push_back(w);
  }
  return v;
}

}  // namespace

bool ReadCharsetTable(const std::string& strPath, CCharset& cs, std::string& strError) {
  std::vector<std::string> vLines;
  if (!ReadLines(strPath, vLines, strError)) return false;
  for (int c = 0; c < 65536; ++c) cs.SetType(c, 0);
  for (size_t i = 0; i < vLines.size(); ++i) {
    std::vector<std::string> v = Words(vLines[i]);
    if (v.empty()) continue;
    const std::string strWhere = strPath + ":" + std::to_string(i + 1) + ": ";
    char* pEnd = nullptr;
    long nClass = std::strtol(v[0].c_str(), &pEnd, 10);
    if (*pEnd || nClass < 0 || nClass > 29) {
      strError = strWhere + "bad class " + v[0];
      return false;
    }
    for (size_t k = 1; k < v.size(); ++k) {
      const std::string& strItem = v[k];
      size_t nDots = strItem.find("..");
      int nFirst, nLast;
      if (nDots != std::string::npos && nDots > 0) {
        nFirst = ItemCode(strItem.substr(0, nDots));
        nLast = ItemCode(strItem.substr(nDots + 2));
      } else {
        nFirst = nLast = ItemCode(strItem);
      }
      if (nFirst < 0 || nLast < nFirst) {
        strError = strWhere + "bad item " + strItem;
        return false;
      }
      for (int c = nFirst; c <= nLast; ++c) cs.SetType(c, (unsigned char)nClass);
    }
  }
  return true;
}

bool ReadTagSetTable(const std::string& strPath, std::vector<TagSetRow>& vRows, std::string& strError) {
  std::vector<std::string> vLines;
  if (!ReadLines(strPath, vLines, strError)) return false;
  vRows.clear();
  for (size_t i = 0; i < vLines.size(); ++i) {
    std::vector<std::string> v = Words(vLines[i]);
    if (v.empty()) continue;
    const std::string strWhere = strPath + ":" + std::to_string(i + 1) + ": ";
    if (v.size() < 5 || std::atoi(v[0].c_str()) != (int)vRows.size()) {
      strError = strWhere + "expected index " + std::to_string(vRows.size()) + " and four names";
      return false;
    }
    for (size_t k = 1; k < 5; ++k)
      if (v[k].size() > 15) {
        strError = strWhere + "name longer than 15 bytes";
        return false;
      }
    vRows.push_back(TagSetRow{v[1], v[2], v[3], v[4]});
  }
  if (vRows.empty() || vRows.size() > 255) {
    strError = strPath + ": needs 1 to 255 tags";
    return false;
  }
  return true;
}
