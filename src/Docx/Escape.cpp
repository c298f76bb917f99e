#include "Docx/Escape.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

std::string XmlEscape(const std::string& strText) {
  if (strText.find_first_of("&<>\"") == std::string::npos) return strText;
  std::string strOut;
  strOut.reserve(strText.size() + 16);
  for (char c : strText) {
    switch (c) {
      case '&': strOut += "&amp;"; break;
      case '<': strOut += "&lt;"; break;
      case '>': strOut += "&gt;"; break;
      case '"': strOut += "&quot;"; break;
      default: strOut += c;
    }
  }
  return strOut;
}

namespace {
void AppendUtf8(std::string& strOut, unsigned long nCode) {
  if (nCode < 0x80) {
    strOut += (char)nCode;
  } else if (nCode < 0x800) {
    strOut += (char)(0xC0 | (nCode >> 6));
    strOut += (char)(0x80 | (nCode & 0x3F));
  } else if (nCode < 0x10000) {
    strOut += (char)(0xE0 | (nCode >> 12));
    strOut += (char)(0x80 | ((nCode >> 6) & 0x3F));
    strOut += (char)(0x80 | (nCode & 0x3F));
  } else {
    strOut += (char)(0xF0 | (nCode >> 18));
    strOut += (char)(0x80 | ((nCode >> 12) & 0x3F));
    strOut += (char)(0x80 | ((nCode >> 6) & 0x3F));
    strOut += (char)(0x80 | (nCode & 0x3F));
  }
}
}  // namespace

std::string XmlUnescape(const std::string& strText) {
  if (strText.find('&') == std::string::npos) return strText;
  static const struct { const char* psz; char c; } kNamed[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string strOut;
  strOut.reserve(strText.size());
  for (size_t i = 0; i < strText.size();) {
    if (strText[i] != '&') {
      strOut += strText[i++];
      continue;
    }
    bool bDone = false;
    for (const auto& e : kNamed) {
      size_t n = strlen(e.psz);
      if (strText.compare(i, n, e.psz) == 0) {
        strOut += e.c;
        i += n;
        bDone = true;
        break;
      }
    }
    if (!bDone && i + 2 < strText.size() && strText[i + 1] == '#') {
      size_t nSemi = strText.find(';', i);
      if (nSemi != std::string::npos && nSemi - i <= 10) {
        std::string strNum = strText.substr(i + 2, nSemi - i - 2);
        bool bHex = !strNum.empty() && (strNum[0] == 'x' || strNum[0] == 'X');
        char* pEnd = nullptr;
        const char* pNum = strNum.c_str() + (bHex ? 1 : 0);
        unsigned long nCode = strtoul(pNum, &pEnd, bHex ? 16 : 10);
        if (*pNum && pEnd && *pEnd == 0 && nCode > 0 && nCode < 0x110000) {
          AppendUtf8(strOut, nCode);
          i = nSemi + 1;
          bDone = true;
        }
      }
    }
    if (!bDone) strOut += strText[i++];
  }
  return strOut;
}

std::string JsonEscape(const std::string& strText) {
  std::string strOut;
  strOut.reserve(strText.size() + 8);
  for (unsigned char c : strText) {
    switch (c) {
      case '"': strOut += "\\\""; break;
      case '\\': strOut += "\\\\"; break;
      case '\n': strOut += "\\n"; break;
      case '\r': strOut += "\\r"; break;
      case '\t': strOut += "\\t"; break;
      default:
        if (c < 0x20) {
          char sz[8];
          snprintf(sz, sizeof(sz), "\\u%04x", c);
          strOut += sz;
        } else {
          strOut += (char)c;
        }
    }
  }
  return strOut;
}
