// Bounded tag searches of the Word reader.
#include "Docx/DocxXml.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/LastError.h"

namespace docxxml {

const char* Find(const char* p, const char* pEnd, const char* pWhat) {
  if (p == nullptr || pEnd == nullptr || p >= pEnd) return nullptr;
  size_t n = std::strlen(pWhat);
  if (n == 0 || static_cast<size_t>(pEnd - p) < n) return nullptr;
  const void* r = memmem(p, pEnd - p, pWhat, n);
  return static_cast<const char*>(r);
}

static bool EndsTagName(char c) { return c == ' ' || c == '>' || c == '/' || c == '\t' || c == '\r' || c == '\n'; }

const char* FindTag(const char* p, const char* pEnd, const char* pTag) {
  size_t n = std::strlen(pTag);
  while ((p = Find(p, pEnd, pTag)) != nullptr) {
    if (p + n < pEnd && EndsTagName(p[n])) return p;
    p += n;
  }
  return nullptr;
}

bool IsSelfClosing(const char* p, const char* pEnd) {
  const char* q = p + 1;
  char quote = 0;
  for (; q < pEnd; ++q) {
    if (quote) {
      if (*q == quote) quote = 0;
    } else if (*q == '"' || *q == '\'') {
      quote = *q;
    } else if (*q == '>') {
      return q > p && q[-1] == '/';
    } else if (*q == '<') {
      return false;
    }
  }
  return false;
}

const char* FindElementEnd(const char* p, const char* pEnd, const char* pTag, const char* pCloseTag) {
  if (IsSelfClosing(p, pEnd)) {
    const char* q = Find(p, pEnd, ">");
    return q ? q + 1 : nullptr;
  }
  size_t nTag = std::strlen(pTag), nClose = std::strlen(pCloseTag);
  int depth = 1;
  // Both next positions are kept and each is searched again only once passed, so the element is
  // read in one pass however many elements it holds.
  const char* pOpen = FindTag(p + nTag, pEnd, pTag);
  const char* pClose = Find(p + nTag, pEnd, pCloseTag);
  while (pClose != nullptr) {
    if (pOpen != nullptr && pOpen < pClose) {
      if (!IsSelfClosing(pOpen, pEnd) && ++depth > kMaxElementNesting) {
        ReportError(std::string("Word part refused: ") + (pTag + 1) + " elements nested deeper than " +
                    std::to_string(kMaxElementNesting) + " levels");
        return nullptr;
      }
      pOpen = FindTag(pOpen + nTag, pEnd, pTag);
      continue;
    }
    if (--depth == 0) return pClose + nClose;
    pClose = Find(pClose + nClose, pEnd, pCloseTag);
  }
  return nullptr;
}

bool GetAttr(const char* p, const char* pEnd, const char* pName, std::string& strValue) {
  strValue.clear();
  if (p == nullptr || pEnd == nullptr || p >= pEnd) return false;
  const char* pSpace = std::strchr(pName, ' ');
  std::string attr;
  const char* pFrom = p;
  const char* pLimit = pEnd;
  if (pSpace != nullptr) {
    std::string tag = "<" + std::string(pName, pSpace - pName);
    const char* e = FindTag(p, pEnd, tag.c_str());
    if (e == nullptr) return false;
    const char* close = Find(e, pEnd, ">");
    if (close == nullptr) return false;
    pFrom = e + tag.size();
    pLimit = close;
    attr = std::string(" ") + (pSpace + 1) + "=";
  } else {
    attr = std::string(" ") + pName + "=";
  }
  const char* a = pFrom;
  for (;;) {
    a = Find(a, pLimit, attr.c_str());
    if (a == nullptr) {
      // Attributes may also follow a line break or a tab.
      return false;
    }
    const char* v = a + attr.size();
    if (v < pLimit && (*v == '"' || *v == '\'')) {
      char quote = *v++;
      const char* end = v;
      while (end < pEnd && *end != quote) ++end;
      if (end >= pEnd) return false;
      strValue.assign(v, end - v);
      return true;
    }
    a = v;
  }
}

long long GetAttrInt(const char* p, const char* pEnd, const char* pName, long long nDefault) {
  std::string v;
  if (!GetAttr(p, pEnd, pName, v)) return nDefault;
  return std::strtoll(v.c_str(), nullptr, 10);
}

bool ReadWholeFile(const std::string& strPath, char** ppBuffer, size_t& nSize) {
  *ppBuffer = nullptr;
  nSize = 0;
  FILE* fp = std::fopen(strPath.c_str(), "rb");
  if (fp == nullptr) return false;
  if (std::fseek(fp, 0, SEEK_END) != 0) {
    std::fclose(fp);
    return false;
  }
  long n = std::ftell(fp);
  if (n < 0 || std::fseek(fp, 0, SEEK_SET) != 0) {
    std::fclose(fp);
    return false;
  }
  char* buf = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
  if (buf == nullptr) {
    std::fclose(fp);
    return false;
  }
  size_t got = std::fread(buf, 1, static_cast<size_t>(n), fp);
  std::fclose(fp);
  buf[got] = 0;
  *ppBuffer = buf;
  nSize = got;
  return true;
}

void BlankFallbacks(char* pBuffer, size_t nSize) {
  const char* pEnd = pBuffer + nSize;
  const char* p = pBuffer;
  while ((p = FindTag(p, pEnd, "<mc:Fallback")) != nullptr) {
    const char* e = FindElementEnd(p, pEnd, "<mc:Fallback", "</mc:Fallback>");
    if (e == nullptr) break;
    std::memset(const_cast<char*>(p), ' ', e - p);
    p = e;
  }
}

}  // namespace docxxml
