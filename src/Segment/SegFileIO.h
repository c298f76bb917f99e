// Bounded reading and plain writing of the engine's little-endian model files.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace segio {

// Reads the whole file ("rb"); false when it cannot be opened or read.
bool ReadWhole(const std::string& strPath, std::vector<char>& vBytes);
// Writes the bytes ("wb"); false when the file cannot be written whole.
bool WriteWhole(const std::string& strPath, const std::vector<char>& vBytes);

// A cursor over a file's bytes; every read checks what is left.
class Reader {
 public:
  explicit Reader(const std::vector<char>& vBytes) : m_p(vBytes.data()), m_nLeft(vBytes.size()) {}
  bool Int(int32_t& n) { return Raw(&n, 4); }
  bool Byte(unsigned char& n) { return Raw(&n, 1); }
  bool Raw(void* pOut, size_t nBytes) {
    if (nBytes > m_nLeft) return false;
    if (nBytes) std::memcpy(pOut, m_p, nBytes);
    m_p += nBytes;
    m_nLeft -= nBytes;
    return true;
  }
  // Reads nCount items of nItem bytes each into v, refusing counts the file cannot hold.
  template <class T, class A>
  bool Array(std::vector<T, A>& v, int64_t nCount) {
    if (nCount < 0 || (uint64_t)nCount > m_nLeft / sizeof(T)) return false;
    v.resize((size_t)nCount);
    return Raw(v.data(), (size_t)nCount * sizeof(T));
  }
  size_t Left() const { return m_nLeft; }

 private:
  const char* m_p;
  size_t m_nLeft;
};

class Writer {
 public:
  void Int(int32_t n) { Raw(&n, 4); }
  void Byte(unsigned char n) { Raw(&n, 1); }
  void Raw(const void* p, size_t n) {
    const char* pc = static_cast<const char*>(p);
    m_v.insert(m_v.end(), pc, pc + n);
  }
  template <class T, class A>
  void Array(const std::vector<T, A>& v) {
    Raw(v.data(), v.size() * sizeof(T));
  }
  bool Save(const std::string& strPath) const { return WriteWhole(strPath, m_v); }

 private:
  std::vector<char> m_v;
};

}  // namespace segio
