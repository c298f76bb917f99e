// A plain level-1 encoder for the tests: literals and matches chosen greedily, written the way the format
// lays them out. It keeps the decoder's view of the hash table so that every match it writes can be decoded.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace quicklz_test {

inline uint32_t Hash3(const std::string& s, size_t p) {
  uint32_t v = static_cast<unsigned char>(s[p]) | static_cast<unsigned char>(s[p + 1]) << 8 |
               static_cast<unsigned char>(s[p + 2]) << 16;
  return ((v >> 12) ^ v) & 0xfff;
}

inline void PutLe32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

inline std::string Compress(const std::string& in) {
  const size_t n = in.size();
  std::string body;
  std::vector<size_t> table(4096, SIZE_MAX);
  size_t hashed = 0;  // next position to hash
  auto hashUpTo = [&](size_t last) {
    for (; hashed <= last; ++hashed) table[Hash3(in, hashed)] = hashed;
  };
  size_t cwordAt = 0;
  uint32_t bits = 0;
  int count = 0;
  body.append(4, '\0');
  auto item = [&](bool match) {
    if (count == 31) {
      PutLe32(body, cwordAt, bits | 1u << 31);
      cwordAt = body.size();
      body.append(4, '\0');
      bits = 0;
      count = 0;
    }
    if (match) bits |= 1u << count;
    ++count;
  };
  size_t i = 0;
  while (i < n) {
    size_t len = 0, from = SIZE_MAX;
    if (i + 11 < n && i + 2 < n) {
      from = table[Hash3(in, i)];
      if (from != SIZE_MAX && from < i)
        while (len < 255 && i + len < n && in[from + len] == in[i + len]) ++len;
    }
    if (len >= 3) {
      item(true);
      uint32_t h = Hash3(in, i);
      if (len <= 17) {
        uint32_t token = h << 4 | static_cast<uint32_t>(len - 2);
        body += static_cast<char>(token);
        body += static_cast<char>(token >> 8);
      } else {
        uint32_t token = h << 4;
        body += static_cast<char>(token);
        body += static_cast<char>(token >> 8);
        body += static_cast<char>(len);
      }
      hashUpTo(i);
      i += len;
      hashed = i;
    } else {
      item(false);
      body += in[i++];
      if (i + 11 <= n && i >= 3) hashUpTo(i - 3);
    }
  }
  PutLe32(body, cwordAt, bits | 1u << 31);
  std::string out;
  const bool bLong = body.size() + 3 > 255 || n > 255;
  const size_t header = bLong ? 9 : 3;
  out.resize(header);
  out += body;
  out[0] = static_cast<char>(0x45 | (bLong ? 2 : 0));  // compressed, level 1
  if (bLong) {
    PutLe32(out, 1, static_cast<uint32_t>(out.size()));
    PutLe32(out, 5, static_cast<uint32_t>(n));
  } else {
    out[1] = static_cast<char>(out.size());
    out[2] = static_cast<char>(n);
  }
  return out;
}

inline std::string Stored(const std::string& in) {
  std::string out(9, '\0');
  out[0] = 0x46;  // stored, 9-byte header, level 1
  PutLe32(out, 1, static_cast<uint32_t>(in.size() + 9));
  PutLe32(out, 5, static_cast<uint32_t>(in.size()));
  return out + in;
}

}  // namespace quicklz_test
