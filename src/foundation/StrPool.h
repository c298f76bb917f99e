// Pool of NUL-terminated texts addressed by byte offset, embedded in binary data files.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

class CStrPool {
 public:
  CStrPool() = default;
  void Init();  // capacity 10,240 bytes, used 0
  void Free();
  int64_t Add(const char* pszText);     // offset of the text
  const char* Get(int64_t nOffset) const;  // an empty text for an offset outside the pool
  // Embedded form: int64 used size, then the bytes. Read fails (false, pool unchanged) on a size
  // that the rest of the file cannot hold.
  bool Read(FILE* fp);
  bool Write(FILE* fp) const;

  int64_t GetUsed() const { return m_nUsed; }
  const char* GetBuffer() const { return m_vBuf.data(); }

 private:
  std::vector<char> m_vBuf;  // always followed by a NUL guard
  int64_t m_nUsed = 0;
};
