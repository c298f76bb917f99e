#include "foundation/QRVEncript.h"

#include <cstring>

// Our own value; files scrambled with one key are readable only with the same key.
const char kWordListScrambleKey[] =
    "\xBA\xF4\xB7\xD8\xC3\xE3\x4C\xC9\xAA\xBD\xAD\xC8\xEE\x75\xB2\xED\xCD\xD5\xCC\xA2\x6D\xCA\xF2\xD4"
    "\xAE\xB4\xE8\x61\xBA\xAC\xCF\xE7\xBB\xE5\x72\xD1\xE5\xD1\xE4\xB8\xEC\x69\xB7\xBD\xB9\xAA\xC2\xBD"
    "\x6B\xB0\xA2\xB0\xE5\xBE\xB3\x2D\xC0\xBF\xB2\xD8\xC1\xF1\x57\xD5\xBC\xD5\xB1\xD0\xFC\x6F\xCF\xA5"
    "\xB9\xFC\xCE\xE3\x72\xD3\xC5\xC0\xD9\xC2\xE8\x64\xB8\xBE\xC3\xEF\xB5\xC8\x4C\xB6\xC9\xC6\xEF\xB1"
    "\xF3\x69\xC7\xA2\xBD\xD2\xD7\xB2\x73\xCF\xB9\xB0\xC7\xB9\xDC\x74\xCB\xEE\xD2\xDE\xBC\xDE\x2D\xB7"
    "\xAA\xB1\xBF\xC1\xB9\x32\xBE\xFA\xD5\xD1\xD1\xB2\x36\xCB\xD6\x6B";
static_assert(sizeof(kWordListScrambleKey) == kWordListScrambleKeyLength + 1, "word-list key is 136 bytes");

CQRVEncript::CQRVEncript(const char* pszKey) : m_strKey(pszKey ? pszKey : "") {}

CQRVEncript::CQRVEncript(const char* pKey, int nKeyLen)
    : m_strKey(pKey && nKeyLen > 0 ? std::string(pKey, static_cast<size_t>(nKeyLen)) : std::string()) {}

CQRVEncript::~CQRVEncript() = default;

bool CQRVEncript::Scramble(void* pBuf, int64_t nLen) const {
  if (m_strKey.empty()) return false;
  if (!pBuf || nLen <= 0) return true;
  unsigned char* p = static_cast<unsigned char*>(pBuf);
  const size_t nKey = m_strKey.size();
  size_t k = 0;
  for (int64_t i = 0; i < nLen; ++i) {
    p[i] ^= static_cast<unsigned char>(m_strKey[k]);
    if (++k == nKey) k = 0;
  }
  return true;
}
