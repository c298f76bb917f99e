// Shared helpers of the segmentation data steps: source paths, text reading and GBK conversion.
#pragma once
#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Builder.h"

namespace segdata {

// Installed sources (Debian packages).
constexpr const char* kJiebaDict = "/usr/lib/python3/dist-packages/jieba/dict.txt";
constexpr const char* kJiebaTrans = "/usr/lib/python3/dist-packages/jieba/posseg/prob_trans.py";
constexpr const char* kJiebaStart = "/usr/lib/python3/dist-packages/jieba/posseg/prob_start.py";
constexpr const char* kFrisoDir = "/usr/share/friso/dict/UTF-8";
constexpr const char* kWordsFile = "/usr/share/dict/american-english";
constexpr const char* kWordNetDir = "/usr/share/wordnet";

// ../shared beside the source tree (the text sources are <tree>/data); empty when absent or when
// LUMARIK_HIDE_SHARED is set (a build that must not depend on it).
inline std::string SharedDir(const BuildContext& ctx) {
  namespace fs = std::filesystem;
  const char* pszHide = getenv("LUMARIK_HIDE_SHARED");
  if (pszHide && *pszHide && std::string(pszHide) != "0") return "";
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(ctx.strSrc), ec).lexically_normal();
  if (p.filename().empty()) p = p.parent_path();
  fs::path shared = p.parent_path().parent_path() / "shared";
  if (fs::is_directory(shared, ec)) return shared.string();
  return "";
}

inline bool ReadLines(const std::string& strPath, std::vector<std::string>& vOut) {
  std::ifstream in(strPath, std::ios::binary);
  if (!in) return false;
  std::string s;
  while (std::getline(in, s)) {
    if (!s.empty() && s.back() == '\r') s.pop_back();
    vOut.push_back(s);
  }
  return true;
}

inline bool ReadWhole(const std::string& strPath, std::string& strOut) {
  std::ifstream in(strPath, std::ios::binary);
  if (!in) return false;
  strOut.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// Text from one encoding to another through iconv, false when a character has no form in the target.
class CRecode {
 public:
  CRecode(const char* pszTo, const char* pszFrom) : m_cd(iconv_open(pszTo, pszFrom)) {}
  ~CRecode() {
    if (m_cd != reinterpret_cast<iconv_t>(-1)) iconv_close(m_cd);
  }
  CRecode(const CRecode&) = delete;
  CRecode& operator=(const CRecode&) = delete;
  bool Ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
  bool Convert(const std::string& strIn, std::string& strOut) {
    strOut.clear();
    if (strIn.empty()) return true;
    bool bAscii = true;
    for (unsigned char c : strIn)
      if (c >= 0x80) { bAscii = false; break; }
    if (bAscii) {
      strOut = strIn;
      return true;
    }
    m_vBuf.resize(strIn.size() * 2 + 8);
    char* pSrc = const_cast<char*>(strIn.data());
    char* pDst = m_vBuf.data();
    size_t nLeft = strIn.size(), nRoom = m_vBuf.size();
    iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(m_cd, &pSrc, &nLeft, &pDst, &nRoom) == size_t(-1) || nLeft != 0) return false;
    strOut.assign(m_vBuf.data(), size_t(pDst - m_vBuf.data()));
    return true;
  }

 private:
  iconv_t m_cd;
  std::vector<char> m_vBuf;
};

// UTF-8 to GBK.
class CGbk : public CRecode {
 public:
  CGbk() : CRecode("GBK", "UTF-8") {}
};

// GBK to UTF-8 (GBK takes at most 3 UTF-8 bytes for 2, inside the buffer's room).
class CGbkToUtf8 : public CRecode {
 public:
  CGbkToUtf8() : CRecode("UTF-8", "GBK") {}
};

// Splits on blanks and tabs.
inline std::vector<std::string> SplitBlank(const std::string& s) {
  std::vector<std::string> v;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    size_t j = i;
    while (j < s.size() && s[j] != ' ' && s[j] != '\t') ++j;
    if (j > i) v.push_back(s.substr(i, j - i));
    i = j;
  }
  return v;
}

// Number of characters of a GBK text (a byte of 0x80 or more with a byte after it is one character).
inline int GbkCharCount(const std::string& s) {
  int n = 0;
  for (size_t i = 0; i < s.size(); ++n) i += ((unsigned char)s[i] >= 0x80 && i + 1 < s.size()) ? 2 : 1;
  return n;
}

inline std::vector<std::string> GbkChars(const std::string& s) {
  std::vector<std::string> v;
  for (size_t i = 0; i < s.size();) {
    size_t n = ((unsigned char)s[i] >= 0x80 && i + 1 < s.size()) ? 2 : 1;
    v.push_back(s.substr(i, n));
    i += n;
  }
  return v;
}

}  // namespace segdata
