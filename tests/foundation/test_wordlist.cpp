// Word lists: handles to texts, holes, scrambled files, record fills, exports and damaged files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/LastError.h"
#include "foundation/PDAT.h"
#include "foundation/QRVEncript.h"
#include "foundation/WordList.h"
#include "test_support.h"

namespace {

// GBK bytes: 中国 人民 北京
const std::string kZhongguo = "\xD6\xD0\xB9\xFA";
const std::string kRenmin = "\xC8\xCB\xC3\xF1";
const std::string kBeijing = "\xB1\xB1\xBE\xA9";

// Reads an int in host byte order. It is copied because the offset need not be aligned; off + 4
// must lie within the string.
int32_t IntAt(const std::string& s, size_t off) {
  int32_t v;
  memcpy(&v, s.data() + off, 4);
  return v;
}

// Handles follow the order of vWords, so the third word gets 2. Build comes after the last AddWord
// and before the dictionary is used. Lists below receive only the raw pointer, so the caller must
// keep the returned object alive while they use it.
std::unique_ptr<CPDAT> MakeDict(const std::vector<std::string>& vWords) {
  auto p = std::make_unique<CPDAT>(PDAT_MODE_GBK);
  p->Reset();
  for (const auto& w : vWords) p->AddWord(w.c_str());
  p->Build();
  return p;
}

}  // namespace

TEST(WordList, HolesReadAsEmptyText) {
  CWordList list(false, nullptr);
  list.AddEntry("zero", 0);
  list.AddEntry("two", 2);
  list.AddEntry("five", 5);
  list.AddEntry("ignored", -1);  // only logged
  list.AddEntry("too large", INT32_MAX);  // no int32 handle count holds it: only logged
  list.Build();
  // GetCount counts the accepted entries, GetHandleCount the highest handle plus one, here 5 + 1.
  // That addition would overflow for INT32_MAX.
  EXPECT_EQ(list.GetCount(), 3);
  EXPECT_EQ(list.GetHandleCount(), 6);
  EXPECT_STREQ(list.GetWord(0), "zero");
  EXPECT_STREQ(list.GetWord(2), "two");
  EXPECT_STREQ(list.GetWord(5), "five");
  // Holes, handles past the end and negative ones read as empty text, not as null.
  for (int h : {1, 3, 4, 6, -1, 1000}) EXPECT_STREQ(list.GetWord(h), "") << h;
  // a hole survives the file
  const std::string strPath = lumarik_test::MakeTempDir("wl") + "/holes.wordlist";
  ASSERT_TRUE(list.Save(strPath.c_str()));
  CWordList back(false, nullptr);
  ASSERT_TRUE(back.Load(strPath.c_str()));
  EXPECT_STREQ(back.GetWord(3), "");
  EXPECT_STREQ(back.GetWord(5), "five");
}

TEST(WordList, LaterEntryOfAHandleWins) {
  CWordList list;
  list.AddEntry("old", 1);
  list.AddEntry("new", 1);
  list.Build();
  EXPECT_STREQ(list.GetWord(1), "new");
  // The replaced entry still counts, although its text can no longer be reached.
  EXPECT_EQ(list.GetCount(), 2);
}

TEST(WordList, AddWordTakesTheDictionaryHandle) {
  auto dict = MakeDict({kZhongguo, kRenmin, kBeijing});
  CWordList list(false, dict.get());
  EXPECT_EQ(list.AddWord(kBeijing.c_str()), 2);
  // The three bytes EF BB BF in front are a UTF-8 byte order mark; the lookup must skip them to
  // find the word.
  EXPECT_EQ(list.AddWord(("\xEF\xBB\xBF" + kZhongguo).c_str()), 0);
  // A word the dictionary lacks returns -1 and adds no entry.
  EXPECT_EQ(list.AddWord("absent"), -1);
  list.Build();
  // The highest handle added is 2. 人民 has handle 1 in the dictionary but was not added here, so it
  // stays a hole.
  EXPECT_EQ(list.GetHandleCount(), 3);
  EXPECT_EQ(list.GetWord(0), kZhongguo);
  EXPECT_EQ(list.GetWord(2), kBeijing);
  EXPECT_STREQ(list.GetWord(1), "");
}

TEST(WordList, FileLayoutAndRoundTrip) {
  CWordList list;
  list.AddEntry("ab", 0);
  list.AddEntry(kRenmin.c_str(), 1);
  list.Build();
  const std::string strPath = lumarik_test::MakeTempDir("wl") + "/plain.wordlist";
  ASSERT_TRUE(list.Save(strPath.c_str()));
  const std::string f = lumarik_test::ReadFile(strPath);
  // The file holds the entry count, the handle count, one offset more than there are handles, the
  // text size and the texts with their NULs: 4 + 4 + 12 + 4 + 8 = 32 bytes.
  ASSERT_EQ(f.size(), 4u + 4 + 4 * 3 + 4 + 8);
  EXPECT_EQ(IntAt(f, 0), 2);
  EXPECT_EQ(IntAt(f, 4), 2);
  EXPECT_EQ(IntAt(f, 8), 0);
  // The second text starts after ab and its NUL, at 3. The extra offset that follows is 0, so it
  // cannot be taken as the end of the last text.
  EXPECT_EQ(IntAt(f, 12), 3);
  EXPECT_EQ(IntAt(f, 16), 0);
  EXPECT_EQ(IntAt(f, 20), 8);
  EXPECT_EQ(f.substr(24), std::string("ab\0", 3) + kRenmin + std::string(1, '\0'));
  CWordList back;
  ASSERT_TRUE(back.Load(strPath.c_str()));
  EXPECT_EQ(back.GetCount(), 2);
  EXPECT_STREQ(back.GetWord(0), "ab");
  EXPECT_EQ(back.GetWord(1), kRenmin);
}

TEST(WordList, ScrambledSaveRestoresEveryText) {
  ASSERT_EQ(strlen(kWordListScrambleKey), 136u);
  CWordList list(true, nullptr);
  std::vector<std::string> vTexts;
  // With their NULs the texts fill 2290 bytes, so the round trip runs far past the 136 bytes of
  // the key.
  for (int i = 0; i < 200; ++i) vTexts.push_back(kZhongguo + std::to_string(i) + kBeijing);
  for (int i = 0; i < 200; ++i) list.AddEntry(vTexts[static_cast<size_t>(i)].c_str(), i);
  list.Build();
  const std::string strDir = lumarik_test::MakeTempDir("wl");
  ASSERT_TRUE(list.Save((strDir + "/s.wordlist").c_str()));
  for (int i = 0; i < 200; ++i) ASSERT_EQ(list.GetWord(i), vTexts[static_cast<size_t>(i)]);  // memory stays plain
  const std::string f = lumarik_test::ReadFile(strDir + "/s.wordlist");
  // Three ints and 201 offsets come before the texts, which puts the block at byte 816. Its first
  // byte is the plain one combined by XOR with the first byte of the key.
  const size_t nBlock = 12 + 4 * 201;
  EXPECT_EQ(f.find(vTexts[0]), std::string::npos);
  EXPECT_EQ(static_cast<unsigned char>(f[nBlock]), static_cast<unsigned char>(kZhongguo[0] ^ kWordListScrambleKey[0]));

  CWordList back(true, nullptr);
  ASSERT_TRUE(back.Load((strDir + "/s.wordlist").c_str()));
  for (int i = 0; i < 200; ++i) EXPECT_EQ(back.GetWord(i), vTexts[static_cast<size_t>(i)]);
  CWordList plain(false, nullptr);  // the flag is not stored: the owner must know it
  ASSERT_TRUE(plain.Load((strDir + "/s.wordlist").c_str()));
  EXPECT_NE(std::string(plain.GetWord(0)), vTexts[0]);
}

TEST(WordList, FillFromRecordsAndExportExcept) {
  auto dict = MakeDict({kZhongguo, kRenmin, "ab", kBeijing});
  std::vector<WordTagEntry> vRecords = {{kRenmin, "n", 1, 0}, {"zz", "x", 1, 0}, {kZhongguo, "ns", 5, 0}, {"ab", "eng", 1, 0}};
  CWordList list;
  // zz is not in the dictionary, so 3 of the 4 records are stored. The last argument chooses what
  // is stored under the word's handle: the word itself, or its tag as in the second list.
  EXPECT_EQ(list.FillFromRecords(vRecords, dict.get(), false), 3);
  // The size follows the dictionary and not the highest handle filled, which is 2.
  EXPECT_EQ(list.GetHandleCount(), 4);
  EXPECT_EQ(list.GetWord(1), kRenmin);
  EXPECT_STREQ(list.GetWord(3), "");  // no record
  CWordList tags;
  EXPECT_EQ(tags.FillFromRecords(vRecords, dict.get(), true), 3);
  EXPECT_STREQ(tags.GetWord(0), "ns");

  const std::string strDir = lumarik_test::MakeTempDir("wl");
  // listed: 人民 (excepted), ab (ASCII: kept), 中 (2 bytes: kept), an absent word
  ASSERT_TRUE(lumarik_test::WriteFile(strDir + "/except.txt", kRenmin + " 3\nab\n\xD6\xD0\n" + kBeijing + kBeijing + "\n"));
  EXPECT_EQ(list.ExportExcept((strDir + "/out.txt").c_str(), dict.get(), (strDir + "/except.txt").c_str()), 0);
  // Handle 0 gives 中国, handle 1 is left out, handle 2 gives ab, and handle 3 has no text but still
  // writes an empty line. The 3 after 人民 in the exception file is not part of the word.
  EXPECT_EQ(lumarik_test::ReadFile(strDir + "/out.txt"), kZhongguo + "\r\nab\r\n\r\n");
  // Here 0 means success and 1 failure, the reverse of the bool that Save returns.
  EXPECT_EQ(list.ExportExcept((strDir + "/nodir/out.txt").c_str(), dict.get(), nullptr), 1);
}

TEST(WordList, EmptyListSavesAndLoads) {
  CWordList list;
  list.Build();
  const std::string strPath = lumarik_test::MakeTempDir("wl") + "/empty.wordlist";
  ASSERT_TRUE(list.Save(strPath.c_str()));
  // Even without handles one offset is written: two counts, that offset and a text size of 0 make
  // 4 * 4 = 16 bytes.
  EXPECT_EQ(lumarik_test::ReadFile(strPath).size(), 16u);
  // The scramble flag differs from the saved list's, which has no effect when there is no text.
  CWordList back(true, nullptr);
  ASSERT_TRUE(back.Load(strPath.c_str()));
  EXPECT_EQ(back.GetHandleCount(), 0);
  EXPECT_STREQ(back.GetWord(0), "");
}

TEST(WordList, DamagedFilesFailCleanly) {
  CWordList list;
  list.AddEntry("alpha", 0);
  list.AddEntry("beta", 1);
  list.Build();
  const std::string strDir = lumarik_test::MakeTempDir("wl");
  ASSERT_TRUE(list.Save((strDir + "/good.wordlist").c_str()));
  const std::string good = lumarik_test::ReadFile(strDir + "/good.wordlist");
  // Changes one int of a valid file, so a row fails for that field alone. Bytes 0 and 4 are the
  // counts, 8 and 12 the offsets of alpha and beta, and 20 is the text size.
  auto Patch = [&](size_t off, int32_t v) {
    std::string s = good;
    memcpy(&s[off], &v, 4);
    return s;
  };
  // The rows cut the file within each section or give a field a value out of range. A handle count
  // of 0x40000000 times 4 bytes is 2 to the power of 32, which would wrap to 0 in 32 bits.
  struct Case {
    const char* pszName;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"inside the head", good.substr(0, 6)},
      {"inside the offsets", good.substr(0, 14)},
      {"inside the text", good.substr(0, good.size() - 3)},
      {"trailing bytes", good + "x"},
      {"handle count too large", Patch(4, 0x40000000)},
      {"negative handle count", Patch(4, -2)},
      {"negative entry count", Patch(0, -1)},
      {"text size too large", Patch(20, 0x7FFFFFFF)},
      {"negative text size", Patch(20, -4)},
      {"offset beyond the text", Patch(12, 4096)},
      {"negative offset", Patch(8, -100)},
  };
  CWordList target;
  // Filled once and reused for all rows, so that a failed Load can be seen to leave the earlier
  // words in place.
  ASSERT_TRUE(target.Load((strDir + "/good.wordlist").c_str()));
  for (const auto& c : cases) {
    const std::string strPath = strDir + "/bad.wordlist";
    ASSERT_TRUE(lumarik_test::WriteFile(strPath, c.bytes));
    // All rows use the same path and expect the same message, so one left by the row before would
    // hide a Load that sets none.
    SetLastErrorText("");
    EXPECT_FALSE(target.Load(strPath.c_str())) << c.pszName;
    EXPECT_EQ(GetLastErrorCopy(), "Fail read file " + strPath) << c.pszName;
    EXPECT_STREQ(target.GetWord(1), "beta") << c.pszName;
  }
  EXPECT_FALSE(target.Load((strDir + "/absent.wordlist").c_str()));
}
