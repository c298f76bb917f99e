// The user-dictionary trie: lines, tags, repeats, folding, deletion and its file.
#include <gtest/gtest.h>

#include <cstring>

#include "Segment/Trie.h"
#include "test_support.h"

using lumarik_test::MakeTempDir;
using lumarik_test::ReadFile;
using lumarik_test::WriteFile;

namespace {
std::string TagOf(const CTrie& t, const char* pszText, int* pnLen = nullptr) {
  char aTag[CTrie::kTagSize] = {0};
  int nNumber = -1;
  int nLen = t.LongestMatch(pszText, &nNumber, aTag);
  if (pnLen) *pnLen = nLen;
  return aTag;
}
}  // namespace

TEST(SegTrie, AddLineCases) {
  struct Step {
    const char* pszLine;
    bool bWhole;
    int nResult;
    const char* pszLookup;  // text for LongestMatch after the step
    int nMatchLen;
    const char* pszTag;
  };
  const Step aSteps[] = {
      {"Word", false, 1, "word", 4, "n"},                  // no tag stores "n", and the word folds
      {"Word", false, 2, "word", 4, "n"},                  // the same line again
      {"word  v\r\n", false, 2, "WORDS", 4, "v"},          // a repeat takes the new tag
      {"\xD6\xD0\xB9\xFA ns", false, 1, "\xD6\xD0\xB9\xFA\xC8\xCB", 4, "ns"},  // GBK word
      {"\xD6\xD0 nr", false, 1, "\xD6\xD0\xB9\xFA\xC8\xCB", 4, "ns"},  // the longest match wins
      {"abc", false, 1, "ABC", 3, "n"},                    // LongestMatch over "ABC" finds "abc"
      {"new york\n", true, 1, "new yorker", 8, "n"},       // whole line: blanks belong to the word
  };
  CTrie t;
  for (const Step& s : aSteps) {
    SCOPED_TRACE(s.pszLine);
    EXPECT_EQ(s.nResult, t.AddLine(s.pszLine, s.bWhole));
    int nLen = 0;
    EXPECT_EQ(s.pszTag, TagOf(t, s.pszLookup, &nLen));
    EXPECT_EQ(s.nMatchLen, nLen);
  }
  EXPECT_EQ(0, t.Find("word v"));
  EXPECT_EQ(-1, t.Find("wor"));
}

TEST(SegTrie, IgnoredLines) {
  CTrie t;
  std::string strLong(1024, 'a');
  EXPECT_EQ(1, t.AddLine(strLong.c_str()));
  EXPECT_EQ(-1, t.Find("a"));
  EXPECT_EQ(0, t.LongestMatch(strLong.c_str(), nullptr));
  std::string strLongTag = "word " + std::string(40, 't');
  EXPECT_EQ(1, t.AddLine(strLongTag.c_str()));
  EXPECT_EQ(-1, t.Find("word"));
  std::string strTag39 = "word " + std::string(39, 't');
  EXPECT_EQ(1, t.AddLine(strTag39.c_str()));
  EXPECT_EQ(std::string(39, 't'), TagOf(t, "word"));
}

TEST(SegTrie, DeleteAndReAdd) {
  CTrie t;
  t.AddLine("alpha n");
  t.AddLine("beta v");
  int nCounter = t.GetWordCounter();
  EXPECT_EQ(1, t.DeleteWord("beta"));
  EXPECT_EQ(nCounter + 1, t.GetWordCounter());
  EXPECT_EQ(-1, t.DeleteWord("beta"));
  EXPECT_EQ(-1, t.DeleteWord("gamma"));
  EXPECT_EQ(-1, t.Find("beta"));
  int nNumber = 0;
  EXPECT_EQ(0, t.LongestMatch("betamax", &nNumber));
  EXPECT_EQ(-1, nNumber);
  EXPECT_EQ(2, t.AddLine("beta v"));  // added once before
  EXPECT_GE(t.Find("beta"), 0);
}

TEST(SegTrie, FileRoundTripAndRefusals) {
  const std::string d = MakeTempDir("segtrie");
  CTrie empty;
  EXPECT_FALSE(empty.Save(d + "/empty.pdat"));  // no word ever added

  CTrie t;
  t.AddLine("\xD6\xD0\xB9\xFA ns");
  t.AddLine("abc v");
  ASSERT_TRUE(t.Save(d + "/u.pdat"));
  std::string strFile = ReadFile(d + "/u.pdat");
  ASSERT_EQ(20u + 64u * t.GetNodeCount(), strFile.size());
  CTrie r;
  ASSERT_TRUE(r.Load(d + "/u.pdat"));
  EXPECT_EQ(t.Find("abc"), r.Find("abc"));
  EXPECT_EQ("ns", TagOf(r, "\xD6\xD0\xB9\xFA"));
  EXPECT_EQ(2, r.AddLine("abc v"));

  struct Damage {
    const char* pszWhat;
    size_t nOffset;  // where an int32 is overwritten
    int32_t nValue;
  };
  const Damage aDamage[] = {
      {"word counter 0", 0, 0},
      {"node count beyond the file", 12, 1000},
      {"negative node count", 12, -1},
      {"root out of range", 8, 99},
      {"child pointing back", 20 + 8, 0},
      {"sibling pointing at itself", 20 + 64 + 56, 1},
  };
  for (const Damage& dmg : aDamage) {
    SCOPED_TRACE(dmg.pszWhat);
    std::string s = strFile;
    std::memcpy(&s[dmg.nOffset], &dmg.nValue, 4);
    ASSERT_TRUE(WriteFile(d + "/bad.pdat", s));
    CTrie b;
    EXPECT_FALSE(b.Load(d + "/bad.pdat"));
  }
  EXPECT_FALSE(CTrie().Load(d + "/missing.pdat"));
  ASSERT_TRUE(WriteFile(d + "/short.pdat", strFile.substr(0, 30)));
  EXPECT_FALSE(CTrie().Load(d + "/short.pdat"));
}

// AddAgain counts a repeat of a numbered word with the same tag, as AddLine would, and leaves every
// other line to AddLine; the file then holds the same counts either way.
TEST(SegTrie, AddAgainCountsOnlyPlainRepeats) {
  CTrie a, b;
  for (CTrie* t : {&a, &b}) {
    t->AddLine("\xD5\xC5\xB4\xE5 ns");  // a learned place
    t->AddLine("other v");
  }
  EXPECT_EQ(0, a.AddAgain("missing ns"));                // not there: AddLine's work
  EXPECT_EQ(0, a.AddAgain("other n"));                   // another tag: AddLine's work
  EXPECT_EQ(0, a.AddAgain((std::string(1024, 'a') + " ns").c_str()));
  EXPECT_EQ(2, a.AddAgain("\xD5\xC5\xB4\xE5 ns"));
  EXPECT_EQ(2, b.AddLine("\xD5\xC5\xB4\xE5 ns"));
  const int nNumber = a.Find("other");
  EXPECT_GE(nNumber, 0);
  EXPECT_EQ(nNumber, a.DeleteWord("other"));
  EXPECT_EQ(0, a.AddAgain("other v"));  // deleted: AddLine numbers it anew
  b.DeleteWord("other");
  EXPECT_EQ(a.AddLine("other v"), b.AddLine("other v"));
  const std::string strDir = MakeTempDir("segtrieagain");
  ASSERT_TRUE(a.Save(strDir + "/a.pdat"));
  ASSERT_TRUE(b.Save(strDir + "/b.pdat"));
  EXPECT_EQ(ReadFile(strDir + "/b.pdat"), ReadFile(strDir + "/a.pdat"));
}
