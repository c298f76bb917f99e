#include "Segment/SegFileIO.h"

namespace segio {

bool ReadWhole(const std::string& strPath, std::vector<char>& vBytes) {
  vBytes.clear();
  FILE* fp = std::fopen(strPath.c_str(), "rb");
  if (!fp) return false;
  bool bOk = true;
  char aBuf[65536];
  size_t n;
  while ((n = std::fread(aBuf, 1, sizeof(aBuf), fp)) > 0) vBytes.insert(vBytes.end(), aBuf, aBuf + n);
  if (std::ferror(fp)) bOk = false;
  std::fclose(fp);
  return bOk;
}

bool WriteWhole(const std::string& strPath, const std::vector<char>& vBytes) {
  FILE* fp = std::fopen(strPath.c_str(), "wb");
  if (!fp) return false;
  bool bOk = vBytes.empty() || std::fwrite(vBytes.data(), 1, vBytes.size(), fp) == vBytes.size();
  if (std::fclose(fp) != 0) bOk = false;
  return bOk;
}

}  // namespace segio
