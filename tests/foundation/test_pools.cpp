// Integer arrays, string pools and the scrambler.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/IntArray.h"
#include "foundation/QRVEncript.h"
#include "foundation/StrPool.h"
#include "test_support.h"

namespace {

// A file written by fn, read back through a second FILE*.
template <class Fn>
std::string WriteWith(const std::string& strPath, Fn fn) {
  FILE* fp = fopen(strPath.c_str(), "wb");
  EXPECT_NE(fp, nullptr);
  fn(fp);
  fclose(fp);
  return lumarik_test::ReadFile(strPath);
}

}  // namespace

TEST(IntArray, AppendRangesAndQueries) {
  CIntArray a;
  a.Init();
  std::vector<int> v = {1, 4, 9};
  IntRange r1;
  EXPECT_EQ(a.Append(v, r1), 3);
  EXPECT_TRUE(v.empty());
  EXPECT_EQ(r1.nStart, 0);
  EXPECT_EQ(r1.nEnd, 3);
  std::vector<int> empty;
  IntRange r0;
  EXPECT_EQ(a.Append(empty, r0), 0);
  EXPECT_EQ(r0.nStart, 3);
  EXPECT_EQ(r0.nEnd, 3);
  EXPECT_FALSE(a.ContainsInRange(1, r0));
  std::vector<int> w(2000, 7);
  IntRange r2;
  EXPECT_EQ(a.Append(w, r2), 2000);
  EXPECT_EQ(r2.nStart, 3);
  EXPECT_EQ(r2.nEnd, 2003);
  EXPECT_EQ(a.Get(1), 4);
  EXPECT_EQ(a.Get(2003), -1);
  EXPECT_EQ(a.Get(-1), -1);
  EXPECT_TRUE(a.ContainsInRange(9, r1));
  EXPECT_FALSE(a.ContainsInRange(7, r1));
  std::vector<int> out = {99};
  EXPECT_EQ(a.CopyRange(IntRange{1, 3}, out), 2);
  EXPECT_EQ(out, (std::vector<int>{4, 9}));
  EXPECT_EQ(a.CopyRange(IntRange{2002, 2005}, out), 3);
  EXPECT_EQ(out, (std::vector<int>{7, -1, -1}));
  const int s1[] = {2, 3, 9, 12};
  const int s2[] = {0, 5, 8};
  EXPECT_TRUE(a.IntersectsRange(s1, 4, r1));
  EXPECT_FALSE(a.IntersectsRange(s2, 3, r1));
  EXPECT_FALSE(a.IntersectsRange(s1, 0, r1));
  a.Free();
  EXPECT_EQ(a.GetCount(), 0);
}

TEST(IntArray, EmbeddedFormRoundTripAndDamage) {
  CIntArray a;
  a.Init();
  std::vector<int> v = {5, -1, 70000};
  IntRange r;
  a.Append(v, r);
  const std::string strDir = lumarik_test::MakeTempDir("pool");
  const std::string f = WriteWith(strDir + "/a.bin", [&](FILE* fp) {
    fputs("head", fp);
    ASSERT_TRUE(a.Write(fp));
  });
  ASSERT_EQ(f.size(), 4u + 4 + 12);
  FILE* fp = fopen((strDir + "/a.bin").c_str(), "rb");
  fseek(fp, 4, SEEK_SET);
  CIntArray b;
  ASSERT_TRUE(b.Read(fp));
  fclose(fp);
  EXPECT_EQ(b.GetCount(), 3);
  EXPECT_EQ(b.Get(2), 70000);

  struct Case {
    const char* pszName;
    std::string bytes;
  } cases[] = {
      {"no count", std::string("\x03\x00", 2)},
      {"count beyond the file", std::string("\x03\x00\x00\x00\x01\x00\x00\x00", 8)},
      {"huge count", std::string("\xFF\xFF\xFF\x7F", 4)},
      {"negative count", std::string("\xFF\xFF\xFF\xFF", 4)},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(lumarik_test::WriteFile(strDir + "/bad.bin", c.bytes));
    FILE* fb = fopen((strDir + "/bad.bin").c_str(), "rb");
    EXPECT_FALSE(b.Read(fb)) << c.pszName;
    fclose(fb);
    EXPECT_EQ(b.Get(2), 70000) << c.pszName;
  }
}

TEST(StrPool, AddGetAndEmbeddedForm) {
  CStrPool p;
  p.Init();
  EXPECT_EQ(p.Add("abc"), 0);
  EXPECT_EQ(p.Add(""), 4);
  const std::string big(20000, 'x');
  EXPECT_EQ(p.Add(big.c_str()), 5);
  EXPECT_EQ(p.Add("z"), 20006);
  EXPECT_STREQ(p.Get(0), "abc");
  EXPECT_STREQ(p.Get(4), "");
  EXPECT_EQ(p.Get(5), big);
  EXPECT_STREQ(p.Get(20006), "z");
  EXPECT_STREQ(p.Get(-1), "");
  EXPECT_STREQ(p.Get(p.GetUsed()), "");

  const std::string strDir = lumarik_test::MakeTempDir("pool");
  const std::string f = WriteWith(strDir + "/p.bin", [&](FILE* fp) { ASSERT_TRUE(p.Write(fp)); });
  ASSERT_EQ(f.size(), 8u + 20008);
  FILE* fp = fopen((strDir + "/p.bin").c_str(), "rb");
  CStrPool q;
  ASSERT_TRUE(q.Read(fp));
  fclose(fp);
  EXPECT_STREQ(q.Get(20006), "z");
  EXPECT_EQ(q.Add("next"), 20008);

  // a pool whose last text lost its NUL still reads as terminated texts
  ASSERT_TRUE(lumarik_test::WriteFile(strDir + "/open.bin", std::string("\x02\0\0\0\0\0\0\0ab", 10)));
  fp = fopen((strDir + "/open.bin").c_str(), "rb");
  ASSERT_TRUE(q.Read(fp));
  fclose(fp);
  EXPECT_STREQ(q.Get(0), "ab");

  for (const std::string& bad : {std::string("\x05\0\0", 3), std::string("\x40\0\0\0\0\0\0\0ab", 10),
                                 std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 8),
                                 std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8)}) {
    ASSERT_TRUE(lumarik_test::WriteFile(strDir + "/bad.bin", bad));
    fp = fopen((strDir + "/bad.bin").c_str(), "rb");
    EXPECT_FALSE(q.Read(fp));
    fclose(fp);
    EXPECT_STREQ(q.Get(0), "ab");
  }
}

TEST(QRVEncript, ScrambleTwiceRestores) {
  std::string buf = "some text \xD6\xD0\xB9\xFA with more bytes than the key has";
  const std::string orig = buf;
  CQRVEncript none("");
  EXPECT_FALSE(none.Scramble(&buf[0], static_cast<int64_t>(buf.size())));
  EXPECT_EQ(buf, orig);
  CQRVEncript key("k3y");
  ASSERT_TRUE(key.Scramble(&buf[0], static_cast<int64_t>(buf.size())));
  EXPECT_NE(buf, orig);
  EXPECT_EQ(buf[3], static_cast<char>(orig[3] ^ 'k'));  // the key repeats
  ASSERT_TRUE(key.Scramble(&buf[0], static_cast<int64_t>(buf.size())));
  EXPECT_EQ(buf, orig);
}

TEST(QRVEncript, WordListKeyIsAGbkTextOf78Characters) {
  ASSERT_EQ(strlen(kWordListScrambleKey), static_cast<size_t>(kWordListScrambleKeyLength));
  int nChars = 0;
  for (size_t i = 0; i < 136; ++nChars) i += (static_cast<unsigned char>(kWordListScrambleKey[i]) & 0x80) ? 2 : 1;
  EXPECT_EQ(nChars, 78);
}
