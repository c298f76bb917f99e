#include "ZMT/QuickLz.h"

#include <cstdint>
#include <vector>

namespace {

constexpr size_t kHashValues = 4096;
constexpr size_t kNoPosition = SIZE_MAX;
// The encoder leaves the last bytes of every block as literals; from there on control bits are not read.
constexpr size_t kLiteralTail = 11;

uint32_t Le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Level 1 hashes the three bytes at a position.
size_t HashAt(const std::string& out, size_t nPos) {
  uint32_t v = static_cast<unsigned char>(out[nPos]) | static_cast<unsigned char>(out[nPos + 1]) << 8 |
               static_cast<unsigned char>(out[nPos + 2]) << 16;
  return ((v >> 12) ^ v) & (kHashValues - 1);
}

}  // namespace

bool QuickLzHeader(const unsigned char* pBlock, size_t nLength, size_t& nCompressed, size_t& nDecompressed,
                   size_t& nHeader) {
  if (pBlock == nullptr || nLength < 3) return false;
  nHeader = (pBlock[0] & 2) ? 9 : 3;
  if (nLength < nHeader) return false;
  if (nHeader == 9) {
    nCompressed = Le32(pBlock + 1);
    nDecompressed = Le32(pBlock + 5);
  } else {
    nCompressed = pBlock[1];
    nDecompressed = pBlock[2];
  }
  return true;
}

size_t QuickLzDecompressedSize(const unsigned char* pBlock, size_t nLength) {
  size_t c = 0, d = 0, h = 0;
  return QuickLzHeader(pBlock, nLength, c, d, h) ? d : 0;
}

int QuickLzDecompress(const unsigned char* pBlock, size_t nLength, size_t nMaxOut, std::string& strOut,
                      std::string& strErr) {
  strOut.clear();
  size_t nCompressed = 0, nSize = 0, nHeader = 0;
  if (!QuickLzHeader(pBlock, nLength, nCompressed, nSize, nHeader)) {
    strErr = "reply shorter than its block header";
    return -1;
  }
  if (nCompressed != nLength) {
    strErr = "block size " + std::to_string(nCompressed) + " differs from the reply's " + std::to_string(nLength);
    return -1;
  }
  if (nSize > nMaxOut) {
    strErr = "block decompresses to " + std::to_string(nSize) + " bytes, more than " + std::to_string(nMaxOut);
    return -1;
  }
  if ((pBlock[0] & 1) == 0) {
    if (nCompressed != nSize + nHeader) return 0;
    strOut.assign(reinterpret_cast<const char*>(pBlock + nHeader), nSize);
    return 1;
  }
  if (nSize == 0) return 1;

  strOut.assign(nSize, '\0');
  std::vector<size_t> table(kHashValues, kNoPosition);
  size_t src = nHeader, dst = 0;
  uint32_t cword = 1;
  // Positions below this one are in the table (one past the last hashed position).
  size_t nHashedTo = 0;
  auto hashUpTo = [&](size_t nLast) {  // hashes every position up to nLast inclusive
    for (; nHashedTo <= nLast; ++nHashedTo) table[HashAt(strOut, nHashedTo)] = nHashedTo;
  };
  auto damaged = [&](const char* pszWhy) {
    strErr = std::string("damaged block: ") + pszWhy + " at byte " + std::to_string(src);
    strOut.clear();
    return -1;
  };

  for (;;) {
    if (cword == 1) {
      if (nLength - src < 4) return damaged("control word cut off");
      cword = Le32(pBlock + src);
      src += 4;
    }
    if (cword & 1) {
      cword >>= 1;
      if (nLength - src < 2) return damaged("match cut off");
      uint32_t token = pBlock[src] | static_cast<uint32_t>(pBlock[src + 1]) << 8;
      size_t nHash = (token >> 4) & 0xfff;
      size_t nLen;
      if (token & 0xf) {
        nLen = (token & 0xf) + 2;
        src += 2;
      } else {
        if (nLength - src < 3) return damaged("match cut off");
        nLen = pBlock[src + 2];
        src += 3;
      }
      size_t nFrom = table[nHash];
      if (nFrom == kNoPosition || nFrom >= dst) return damaged("match refers to nothing written");
      if (nLen < 3 || nLen > nSize - dst) return damaged("match length out of range");
      for (size_t i = 0; i < nLen; ++i) strOut[dst + i] = strOut[nFrom + i];  // may overlap forward
      dst += nLen;
      hashUpTo(dst - nLen);
      nHashedTo = dst;  // the match's own positions are not hashed
    } else if (dst + kLiteralTail < nSize) {
      if (src >= nLength) return damaged("literal cut off");
      strOut[dst++] = static_cast<char>(pBlock[src++]);
      cword >>= 1;
      if (dst >= 3) hashUpTo(dst - 3);
    } else {
      // The tail: literals only; control words are skipped unread.
      while (dst < nSize) {
        if (cword == 1) {
          if (nLength - src < 4) return damaged("control word cut off");
          src += 4;
          cword = 1u << 31;
        }
        if (src >= nLength) return damaged("literal cut off");
        strOut[dst++] = static_cast<char>(pBlock[src++]);
        cword >>= 1;
      }
      return 1;
    }
    if (dst == nSize) return 1;
  }
}
