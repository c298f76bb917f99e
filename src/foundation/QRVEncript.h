// Repeating-key XOR scrambler of data-file texts (obfuscation, not protection).
#pragma once
#include <cstdint>
#include <string>

// The key of every scrambled word list: a GBK text of 136 bytes (78 characters).
extern const char kWordListScrambleKey[];
constexpr int kWordListScrambleKeyLength = 136;

class CQRVEncript {
 public:
  explicit CQRVEncript(const char* pszKey);
  CQRVEncript(const char* pKey, int nKeyLen);
  virtual ~CQRVEncript();
  // Byte i XORed with key byte i mod key length; twice restores. False, buffer unchanged, for an empty key.
  bool Scramble(void* pBuf, int64_t nLen) const;
  int GetKeyLength() const { return static_cast<int>(m_strKey.size()); }

 private:
  std::string m_strKey;
};
