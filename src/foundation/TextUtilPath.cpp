// Paths, file copying and line counting, mail-header addresses and byte buffers.
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/GbkTables.h"
#include "foundation/LastError.h"
#include "foundation/TextUtil.h"

namespace {

inline unsigned char U(char c) { return static_cast<unsigned char>(c); }
// On this platform only '/' separates: a backslash is an ordinary byte of a file name, so a
// name such as "..\\x.txt" stays in its folder.
inline bool IsSep(char c) { return c == '/'; }
inline bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
inline char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

size_t LastSep(const std::string& str) { return str.find_last_of('/'); }

const char kOutputMark[] = "user.lumarik.output";

std::string CurrentFolder() {
  char szBuf[4096];
  if (getcwd(szBuf, sizeof szBuf) == nullptr) return ".";
  return szBuf;
}

}  // namespace

std::string JoinPath(const std::string& strFolder, const std::string& strName) {
  if (strFolder.empty()) return strName;
  size_t nFolder = strFolder.size();
  while (nFolder > 1 && IsSep(strFolder[nFolder - 1])) --nFolder;
  std::string strOut = strFolder.substr(0, nFolder);
  size_t nName = 0;
  while (nName < strName.size() && IsSep(strName[nName])) ++nName;
  if (strOut != "/") strOut += '/';
  strOut.append(strName, nName, std::string::npos);
  return strOut;
}

void SplitPath(const std::string& strPath, std::string& strFolder, std::string& strName,
               std::string& strExt) {
  // The extension is looked for in the file name only, so a dotted folder gives none.
  size_t nSep = LastSep(strPath);
  size_t nNameStart = nSep == std::string::npos ? 0 : nSep + 1;
  size_t nDot = strPath.rfind('.');
  std::string strRest = strPath;
  strExt.clear();
  if (nDot != std::string::npos && nDot >= nNameStart) {
    strExt = strPath.substr(nDot + 1);
    strRest = strPath.substr(0, nDot);
  }
  nSep = LastSep(strRest);
  if (nSep == std::string::npos) {
    strFolder = ".";
    strName = strRest;
    return;
  }
  strName = strRest.substr(nSep + 1);
  size_t nEnd = nSep;
  while (nEnd > 0 && IsSep(strRest[nEnd - 1])) --nEnd;
  strFolder = nEnd == 0 ? strRest.substr(0, 1) : strRest.substr(0, nEnd);
}

const std::string& SplitFolderAndName(const std::string& strPath, std::string& strFolder,
                                      std::string& strName) {
  size_t nSep = LastSep(strPath);
  if (nSep == std::string::npos) {
    strFolder = CurrentFolder();
    strName = strPath;
  } else {
    strFolder = strPath.substr(0, nSep);
    strName = strPath.substr(nSep + 1);
  }
  return strName;
}

void MakeFullPath(std::string& strOut, const std::string& strPath) {
  std::string strFolder, strName;
  SplitFolderAndName(strPath, strFolder, strName);
  strOut = strFolder + "/" + strName;
}

bool IsOurOutput(const std::string& strPath) {
  char c;
  return getxattr(strPath.c_str(), kOutputMark, &c, sizeof c) >= 0;
}

void MarkOurOutput(const std::string& strPath) {
  // A file system without extended attributes leaves the file unmarked: the next check then
  // writes beside it under the "_out" name.
  static const char kValue[] = "1";
  setxattr(strPath.c_str(), kOutputMark, kValue, 1, 0);
}

bool WriteOurOutput(const std::string& strPath, const std::string& strBytes) {
  static std::atomic<unsigned> s_nTemp{0};
  const std::string strTemp = strPath + ".part" + std::to_string((long)getpid()) + "_" + std::to_string(++s_nTemp);
  FILE* fp = fopen(strTemp.c_str(), "wb");
  if (fp == nullptr) return false;
  bool bOk = fwrite(strBytes.data(), 1, strBytes.size(), fp) == strBytes.size();
  bOk = fclose(fp) == 0 && bOk;
  if (bOk) MarkOurOutput(strTemp);
  // The name appears whole and already marked, or not at all.
  if (bOk && rename(strTemp.c_str(), strPath.c_str()) == 0) return true;
  remove(strTemp.c_str());
  return false;
}

bool NameStaysInFolder(const std::string& strName) {
  return !strName.empty() && strName != "." && strName != ".." && strName.find('/') == std::string::npos;
}

bool CopyFileChunks(const std::string& strSource, const std::string& strDest, int nChunk) {
  FILE* fpIn = fopen(strSource.c_str(), "rb");
  if (fpIn == nullptr) {
    LogError("Error read file");
    LogError(strSource);
    return false;
  }
  FILE* fpOut = fopen(strDest.c_str(), "wb");
  if (fpOut == nullptr) {
    fclose(fpIn);
    LogError("Error write file");
    LogError(strDest);
    return false;
  }
  if (nChunk <= 0) nChunk = 65536;
  std::string strBuf(static_cast<size_t>(nChunk), '\0');
  bool bWriteOk = true;
  size_t n;
  while ((n = fread(&strBuf[0], 1, strBuf.size(), fpIn)) > 0) {
    if (fwrite(strBuf.data(), 1, n, fpOut) != n) {
      bWriteOk = false;
      break;
    }
  }
  const bool bReadOk = ferror(fpIn) == 0;
  fclose(fpIn);
  if (fclose(fpOut) != 0) bWriteOk = false;
  if (!bReadOk) {
    LogError("Error read file");
    LogError(strSource);
  } else if (!bWriteOk) {
    LogError("Error write file");
    LogError(strDest);
  }
  const bool bOk = bReadOk && bWriteOk;
  return bOk;
}

int CountFileLines(FILE* fp) {
  if (fp == nullptr) return 0;
  rewind(fp);
  char szLine[1000];
  int n = 0;
  while (fgets(szLine, sizeof szLine, fp) != nullptr) ++n;
  rewind(fp);
  return n;
}

int ParseMailAddresses(const char* pHeader, std::vector<MailAddress>& vOut) {
  vOut.clear();
  if (pHeader == nullptr) return 0;
  // An at sign counts only on a character boundary (0x40 is also a GBK second byte).
  const char* pFirstAt = GbkStrStr(pHeader, "@");
  if (pFirstAt == nullptr) return 0;

  // One role for every address, from the label before the first address.
  const std::string strLabel(pHeader, static_cast<size_t>(pFirstAt - pHeader));
  const char* pszRole = "send";
  if (GbkStrStr(strLabel.c_str(), gbk_tables::kGbkShou) != nullptr)
    pszRole = "recv";
  else if (GbkStrStr(strLabel.c_str(), gbk_tables::kGbkChao) != nullptr)
    pszRole = "copy_to";
  else if (GbkStrStr(strLabel.c_str(), gbk_tables::kGbkMi) != nullptr)
    pszRole = "secret_to";

  auto addrByte = [](char c) { return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '-' || c == '.' || c == '_'; };
  auto latinByte = [](char c) {
    return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '"' || c == ',' || c == ' ' || c == '-' || c == '.' ||
           c == '_' || c == '\t';
  };
  auto trimLatin = [](std::string& str) {
    const char* pszTrim = ", -\t";
    size_t nBegin = str.find_first_not_of(pszTrim);
    if (nBegin == std::string::npos) {
      str.clear();
      return;
    }
    str = str.substr(nBegin, str.find_last_not_of(pszTrim) - nBegin + 1);
  };

  // Names are looked for back to the end of the previous address only, never inside it.
  const char* pLow = pHeader;
  for (const char* pAt = pFirstAt; pAt != nullptr;) {
    MailAddress addr;
    addr.strRole = pszRole;
    const char* q = pAt + 1;
    while (*q != '\0' && addrByte(*q)) addr.strDomain += Lower(*q++);
    const char* pNext = q;
    if (*pNext == '"') {
      const char* pGt = strchr(pNext, '>');
      pNext = pGt != nullptr ? pGt : pNext + strlen(pNext);
    }
    while (*pNext != '\0' && strchr(">;,\r\n \t", *pNext) != nullptr) ++pNext;

    // Going back, a byte is taken only when it is a whole character: the second byte of a GBK
    // pair may be an ASCII letter or digit, and must not be read as part of the address.
    std::vector<bool> vTrail(static_cast<size_t>(pAt - pLow), false);
    for (const char* s = pLow; s < pAt && *s != '\0';) {
      if ((U(*s) & 0x80) != 0 && s[1] != '\0') {
        if (s + 1 < pAt) vTrail[static_cast<size_t>(s + 1 - pLow)] = true;
        s += 2;
      } else {
        ++s;
      }
    }
    auto before = [&](const char* p) -> char {  // the byte before p when it is a character, else 0
      return p > pLow && !vTrail[static_cast<size_t>(p - 1 - pLow)] ? p[-1] : '\0';
    };
    const char* b = pAt;
    while (before(b) != '\0' && addrByte(before(b))) --b;
    for (const char* u = b; u < pAt; ++u) addr.strUser += Lower(*u);
    while (before(b) == '<' || before(b) == '"' || before(b) == ' ' || before(b) == '\t') --b;
    const char* pLatinEnd = b;
    while (before(b) != '\0' && latinByte(before(b))) --b;
    addr.strLatinName.assign(b, static_cast<size_t>(pLatinEnd - b));
    trimLatin(addr.strLatinName);
    while (before(b) == '"' || before(b) == ' ' || before(b) == '\t') --b;

    // The display name starts after the last stop before it; stops are found on character
    // boundaries by a forward walk from the lower bound.
    const char* pNameStart = pLow;
    for (const char* s = pLow; s < b && *s != '\0';) {
      if ((U(*s) & 0x80) != 0 && s[1] != '\0') {
        bool bStop = false;
        for (const char* t = gbk_tables::kGbkMailNameStops; t[0] != '\0'; t += 2)
          if (t[0] == s[0] && t[1] == s[1]) bStop = true;
        s += 2;
        if (bStop && s <= b) pNameStart = s;
      } else {
        char c = *s++;
        if (c == ':' || c == ';' || c == ',') pNameStart = s;
      }
    }
    if (pNameStart < b) addr.strName.assign(pNameStart, static_cast<size_t>(b - pNameStart));
    vOut.push_back(addr);
    pLow = pNext;
    pAt = GbkStrStr(pNext, "@");
  }
  return static_cast<int>(vOut.size());
}

int AppendInt32(char*& pBuf, int nUsed, int& nCapacity, int32_t nValue, bool bNetworkOrder) {
  if (nUsed < 0) nUsed = 0;
  if (pBuf == nullptr || nCapacity - nUsed < 10) {
    int nNew = nUsed + 1024;
    char* p = static_cast<char*>(realloc(pBuf, static_cast<size_t>(nNew)));
    if (p == nullptr) return nUsed;
    pBuf = p;
    nCapacity = nNew;
  }
  uint32_t u = static_cast<uint32_t>(nValue);
  unsigned char b[4];
  if (bNetworkOrder) {
    b[0] = static_cast<unsigned char>(u >> 24);
    b[1] = static_cast<unsigned char>(u >> 16);
    b[2] = static_cast<unsigned char>(u >> 8);
    b[3] = static_cast<unsigned char>(u);
  } else {
    memcpy(b, &u, 4);
  }
  memcpy(pBuf + nUsed, b, 4);
  return nUsed + 4;
}
