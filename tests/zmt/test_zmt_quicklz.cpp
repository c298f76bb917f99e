// The reply blocks of the search servers: hand-made blocks of the format, round trips through a plain
// encoder, and damaged blocks that must fail without reading or writing out of bounds.
#include <gtest/gtest.h>

#include <random>

#include "ZMT/QuickLz.h"
#include "quicklz_encoder.h"

namespace {

std::string Bytes(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s += static_cast<char>(b);
  return s;
}

int Decode(const std::string& block, std::string& out, size_t nMax = 1 << 20) {
  std::string err;
  return QuickLzDecompress(reinterpret_cast<const unsigned char*>(block.data()), block.size(), nMax, out, err);
}

// Written by hand from the format, not by the test encoder.
TEST(QuickLz, HandMadeBlocks) {
  struct Case {
    const char* pszName;
    std::string block;
    int result;
    std::string text;
  } cases[] = {
      // Stored, 3-byte header: flags, compressed size (header included), size.
      {"stored", Bytes({0x44, 8, 5, 'h', 'e', 'l', 'l', 'o'}), 1, "hello"},
      // Stored whose sizes disagree: an empty text, not a failure.
      {"stored, wrong size", Bytes({0x44, 8, 4, 'h', 'e', 'l', 'l', 'o'}), 0, ""},
      // Compressed, literals only: one control word (sentinel bit 31, no match bits), then the bytes.
      {"literals", Bytes({0x45, 3 + 4 + 12, 12, 0, 0, 0, 0x80, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k',
                          'l'}),
       1, "abcdefghijkl"},
      // "abcd", then a match of 8 bytes from the position that "abc" hashes to ((0x636261 >> 12 ^ 0x636261) &
      // 0xfff = 0x457: token 0x4576, length 6 + 2), then ten literals. The fifth item is the match: bit 4.
      {"match", Bytes({0x45, 23, 22, 0x10, 0, 0, 0x80, 'a', 'b', 'c', 'd', 0x76, 0x45, '0', '1', '2', '3', '4', '5',
                       '6', '7', '8', '9'}),
       1, "abcdabcdabcd0123456789"},
      // The same with the three-byte match form (length in the third byte).
      {"long match", Bytes({0x45, 24, 22, 0x10, 0, 0, 0x80, 'a', 'b', 'c', 'd', 0x70, 0x45, 8, '0', '1', '2', '3', '4',
                            '5', '6', '7', '8', '9'}),
       1, "abcdabcdabcd0123456789"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    std::string out;
    EXPECT_EQ(Decode(c.block, out), c.result);
    EXPECT_EQ(out, c.text);
  }
}

TEST(QuickLz, RoundTripsThroughThePlainEncoder) {
  std::mt19937 rng(7);
  std::vector<std::string> inputs = {"", "x", "0123456789a", std::string(1000, 'a')};
  std::string words[] = {"<Document>", "<Memo>", "GB 50016-2014", "建筑设计防火规范", "</Memo>", " ", "\n"};
  for (int n = 0; n < 50; ++n) {
    std::string s;
    int len = static_cast<int>(rng() % 4000);
    while (static_cast<int>(s.size()) < len) {
      if (rng() % 3 == 0) s += static_cast<char>(rng());
      else s += words[rng() % 7];
    }
    inputs.push_back(s);
  }
  for (const std::string& in : inputs) {
    std::string block = quicklz_test::Compress(in), out;
    ASSERT_EQ(Decode(block, out), 1) << in.size();
    EXPECT_EQ(out, in);
    if (in.size() > 200) {
      EXPECT_LT(block.size(), in.size());  // matches were used
    }
    ASSERT_EQ(Decode(quicklz_test::Stored(in), out), 1);
    EXPECT_EQ(out, in);
  }
}

TEST(QuickLz, DamagedBlocksFailCleanly) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += "第" + std::to_string(i % 17) + "条 ";
  const std::string block = quicklz_test::Compress(text);
  std::string out;
  // Every cut: the size no longer matches the header, or the data runs out.
  for (size_t n = 0; n < block.size(); ++n) EXPECT_EQ(Decode(block.substr(0, n), out), -1) << n;
  // Every single-byte change decodes or fails, never beyond the declared size.
  for (size_t i = 9; i < block.size(); ++i) {
    std::string bad = block;
    bad[i] = static_cast<char>(bad[i] ^ 0x5A);
    int r = Decode(bad, out);
    EXPECT_TRUE(r == 1 || r == -1);
    EXPECT_LE(out.size(), text.size());
  }
  // A header that declares more than the caller accepts.
  EXPECT_EQ(Decode(block, out, text.size() - 1), -1);
  // A match before anything was written refers to nothing.
  EXPECT_EQ(Decode(Bytes({0x45, 20, 14, 0x01, 0, 0, 0x80, 0x76, 0x45, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j',
                          'k'}),
                   out),
            -1);
}

}  // namespace
