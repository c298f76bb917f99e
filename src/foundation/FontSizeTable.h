// Font size in half points <-> its Chinese name ("Data/Font/FontSize.dat").
#pragma once
#include <cstdio>
#include <cstdint>
#include <map>
#include <string>

class CFontSizeTable {
 public:
  // Replaces both maps from the text file: the number of distinct names, or -1.
  int Load(const std::string& strPath);
  // The name of a size; its decimal text when the size has no name.
  std::string NameOf(int32_t nSize) const;
  // The size of a name, or of a decimal text; 0 otherwise.
  int32_t NumberOf(const std::string& strName) const;

 private:
  std::map<int32_t, std::string> m_mapName;
  std::map<std::string, int32_t> m_mapSize;
};

// One line of a table text without its line end (CR LF or LF), cut at 1022 characters; false at the
// end of the file. Shared by the text imports of the two tables.
bool ReadTableLine(FILE* fp, std::string& strLine);
