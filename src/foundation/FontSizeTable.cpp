/*
 * Reads a text table of names and sizes into two maps, one for each direction of lookup. Load
 * skips the header line and takes the first two blank-separated fields of each later line as name
 * and size. NameOf and NumberOf fall back to decimal text, so an unnamed size survives the way to
 * text and back.
 */
#include "foundation/FontSizeTable.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "foundation/LastError.h"

namespace {

struct FileCloser {
  void operator()(FILE* fp) const {
    if (fp != nullptr) fclose(fp);
  }
};

// A whole decimal integer text (optional sign), as NameOf writes an unnamed size.
bool ParseDecimal(const std::string& str, int32_t& n) {
  if (str.empty()) return false;
  size_t i = (str[0] == '-' || str[0] == '+') ? 1 : 0;
  if (i == str.size()) return false;
  for (size_t j = i; j < str.size(); ++j)
    if (str[j] < '0' || str[j] > '9') return false;
  // strtoll signals overflow through errno, which must be cleared first because success does not
  // reset it.
  errno = 0;
  long long v = strtoll(str.c_str(), nullptr, 10);
  if (errno != 0 || v < INT32_MIN || v > INT32_MAX) return false;
  n = static_cast<int32_t>(v);
  return true;
}

}  // namespace

int CFontSizeTable::Load(const std::string& strPath) {
  std::unique_ptr<FILE, FileCloser> fp(fopen(strPath.c_str(), "rb"));
  if (!fp) {
    ReportError("Fail read file " + strPath);
    return -1;
  }
  // Cleared only after the file has opened, so a failed Load keeps the old table.
  m_mapName.clear();
  m_mapSize.clear();
  std::string strLine;
  ReadTableLine(fp.get(), strLine);  // header
  while (ReadTableLine(fp.get(), strLine)) {
    std::vector<std::string> vec;
    size_t i = 0;
    while (i < strLine.size() && vec.size() < 2) {
      while (i < strLine.size() && (strLine[i] == ' ' || strLine[i] == '\t')) ++i;
      size_t j = i;
      while (j < strLine.size() && strLine[j] != ' ' && strLine[j] != '\t') ++j;
      if (j > i) vec.push_back(strLine.substr(i, j - i));
      i = j;
    }
    int32_t nSize = 0;
    if (vec.size() < 2 || !ParseDecimal(vec[1], nSize)) continue;
    // Later lines win in each map separately. After "A 21" and "B 21", NameOf(21) gives B, while
    // NumberOf still gives 21 for both names.
    m_mapName[nSize] = vec[0];
    m_mapSize[vec[0]] = nSize;
  }
  return static_cast<int>(m_mapSize.size());
}

std::string CFontSizeTable::NameOf(int32_t nSize) const {
  auto it = m_mapName.find(nSize);
  return it != m_mapName.end() ? it->second : std::to_string(nSize);
}

int32_t CFontSizeTable::NumberOf(const std::string& strName) const {
  auto it = m_mapSize.find(strName);
  if (it != m_mapSize.end()) return it->second;
  int32_t n = 0;
  return ParseDecimal(strName, n) ? n : 0;
}

bool ReadTableLine(FILE* fp, std::string& strLine) {
  constexpr size_t kMaxLine = 1022;  // the rest of a longer line is dropped
  strLine.clear();
  int c;
  bool bAny = false;
  while ((c = fgetc(fp)) != EOF) {
    // Set even for a bare line feed, so an empty line returns true with empty text and does not
    // end the caller's loop.
    bAny = true;
    if (c == '\n') break;
    // Excess characters are still consumed, so the next call starts at the next line.
    if (strLine.size() < kMaxLine) strLine.push_back(static_cast<char>(c));
  }
  while (!strLine.empty() && strLine.back() == '\r') strLine.pop_back();
  return bAny;
}
