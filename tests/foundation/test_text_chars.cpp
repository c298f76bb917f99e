// Character stepping, counting and searching on GBK and UTF-8 texts.
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/TextUtil.h"
#include "test_text_gbk.h"

using lumarik_test::Gbk;

namespace {

TEST(TextChars, NextGbkChar) {
  const std::string s = Gbk("中") + "Ab" + std::string("\xD6", 1);
  const int nLen = static_cast<int>(s.size());
  int nPos = 0;
  EXPECT_EQ(NextGbkChar(s.c_str(), nPos, nLen), 0xD6D0);
  EXPECT_EQ(nPos, 2);
  EXPECT_EQ(NextGbkChar(s.c_str(), nPos, nLen), 'a');  // capitals lower-cased
  EXPECT_EQ(NextGbkChar(s.c_str(), nPos, nLen), 'b');
  EXPECT_EQ(NextGbkChar(s.c_str(), nPos, nLen), 0xD6);  // lead byte without its second byte
  EXPECT_EQ(nPos, nLen);
  nPos = 0;
  EXPECT_EQ(NextGbkChar(s.c_str(), nPos, 1), 0xD6);  // second byte outside the length
}

TEST(TextChars, GetGbkCharAndCode) {
  struct Case {
    std::string strText;
    int nLen;
    std::string strChar;
    int nCode;
  };
  const Case cases[] = {
      {Gbk("中文"), 2, Gbk("中"), 0xD6D0},
      {"A", 1, "A", 'A'},
      {"\xD6", 1, "\xD6", static_cast<signed char>('\xD6')},  // a lone lead byte is one signed byte
      {"", 0, "", -1},
  };
  for (const Case& c : cases) {
    char szBuf[8];
    EXPECT_EQ(GetGbkChar(c.strText.c_str(), szBuf), c.nLen);
    EXPECT_EQ(std::string(szBuf), c.strChar);
    int nCode = 0;
    EXPECT_EQ(GetGbkCode(c.strText.c_str(), nCode), c.nLen);
    EXPECT_EQ(nCode, c.nCode);
  }
}

TEST(TextChars, GetUtf8Char) {
  struct Case {
    std::string strText;
    int nLen;
  };
  const Case cases[] = {
      {"a", 1}, {"é", 2}, {"中", 3}, {"😀", 4}, {"\xF8\x88\x80\x80\x80", 5}, {"\xFC\x84\x80\x80\x80\x80", 6},
      {"\xE4\xB8", 2},  // cut to the bytes present
      {"", 0},
  };
  for (const Case& c : cases) {
    char szBuf[8];
    EXPECT_EQ(GetUtf8Char(c.strText.c_str(), szBuf), c.nLen) << c.strText;
    EXPECT_EQ(std::string(szBuf), c.strText.substr(0, static_cast<size_t>(c.nLen)));
  }
}

TEST(TextChars, CountAndSplitCharacters) {
  struct Case {
    std::string strText;
    bool bUtf8;
    int nSingle, nMulti;
    int nPieces;
  };
  const Case cases[] = {
      {"ab 中文\t1", true, 3, 2, 7},
      {Gbk("ab 中文\t1"), false, 3, 2, 7},
      {"\r\n  ", true, 0, 0, 4},
      {"", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    int nSingle = -1, nMulti = -1;
    EXPECT_EQ(CountTextChars(c.strText.c_str(), nSingle, nMulti, c.bUtf8), c.nSingle + c.nMulti);
    EXPECT_EQ(nSingle, c.nSingle);
    EXPECT_EQ(nMulti, c.nMulti);
    std::vector<std::string> v{"stale"};
    EXPECT_EQ(SplitToChars(c.strText.c_str(), v, c.bUtf8), c.nPieces);
    std::string strJoined;
    for (auto& s : v) strJoined += s;
    EXPECT_EQ(strJoined, c.strText);
  }
  std::vector<std::string> v;
  SplitToChars(Gbk("中a文").c_str(), v, false);
  EXPECT_EQ(v, (std::vector<std::string>{Gbk("中"), "a", Gbk("文")}));
}

TEST(TextChars, CountCharsInSetAndNonBlank) {
  const std::string strSet = Gbk("一二三") + "x";
  struct Case {
    std::string strText;
    int nLen;
    int nWant;
  };
  const Case cases[] = {
      {Gbk("一四三x"), 0, 3},
      {Gbk("一四三x"), 2, 1},
      // The pair of 二's second byte and 三's first byte is not at an even offset of the set.
      {std::string(Gbk("二").substr(1) + Gbk("三").substr(0, 1)), 0, 0},
      {"yz", 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CountCharsInSet(strSet.c_str(), c.strText.c_str(), c.nLen), c.nWant);
  EXPECT_EQ(CountNonBlankChars(" a\tb\r\nc "), 3);
  EXPECT_EQ(CountNonBlankChars(""), 0);
}

TEST(TextChars, GbkStrStrOnCharacterBoundaries) {
  // "\xB0\xD6" + 小 holds the bytes of 中 (D6 D0) across the two characters.
  const std::string strStraddle = std::string("\xB0\xD6") + Gbk("小");
  struct Case {
    std::string strText;
    std::string strWanted;
    int nWant;  // offset, -1 none
  };
  const Case cases[] = {
      {Gbk("a中"), Gbk("中"), 1},  // after an odd number of ASCII bytes
      {Gbk("abc中文"), Gbk("文"), 5},
      {strStraddle, Gbk("中"), -1},
      {strStraddle + Gbk("中"), Gbk("中"), 4},  // found later, on a boundary
      {Gbk("中文"), "", -1},
      {Gbk("中文"), "\xD6", -1},  // a match may not end inside a character
      {"plain text", "text", 6},
      {"", "x", -1},
  };
  for (const Case& c : cases) {
    const char* p = GbkStrStr(c.strText.c_str(), c.strWanted.c_str());
    EXPECT_EQ(p == nullptr ? -1 : static_cast<int>(p - c.strText.c_str()), c.nWant);
  }
}

TEST(TextChars, ListHelpers) {
  const std::vector<std::string> vSorted{"alpha", "Beta", "delta", "gamma"};
  EXPECT_EQ(FindSortedString("BETA", vSorted), 1);
  EXPECT_EQ(FindSortedString("gamma", vSorted), 3);
  EXPECT_EQ(FindSortedString("omega", vSorted), -1);
  EXPECT_EQ(FindSortedString("x", {}), -1);

  EXPECT_TRUE(ContainsInt(3, {1, 3}));
  EXPECT_FALSE(ContainsInt(2, {1, 3}));

  EXPECT_EQ(ArgMaxFloat({1.0f, 5.0f, 2.0f, 5.0f}), 1);
  EXPECT_EQ(ArgMaxFloat({-3.0f}), 0);
  EXPECT_EQ(ArgMaxFloat({}), -1);

  std::vector<int> vOut{99};
  EXPECT_EQ(IntersectWithOffset({1, 4, 6, 9}, {2, 3, 7, 10, 12}, 1, vOut), 4);
  EXPECT_EQ(vOut, (std::vector<int>{99, 1, 6, 9}));
  vOut.clear();
  EXPECT_EQ(IntersectWithOffset({5, 8}, {1, 4}, -4, vOut), 2);
  EXPECT_EQ(vOut, (std::vector<int>{5, 8}));
}

TEST(TextChars, IsInsidePair) {
  const char* psz = "a(bc)d(e)";
  struct Case {
    int nPos;
    bool bWant;
  };
  const Case cases[] = {{0, false}, {1, true}, {2, true}, {4, true}, {5, false}, {7, true}, {9, false}};
  for (const Case& c : cases) EXPECT_EQ(IsInsidePair(psz, "(", ")", c.nPos), c.bWant) << c.nPos;
  EXPECT_FALSE(IsInsidePair("a(b", "(", ")", 2));  // never closed
  EXPECT_TRUE(IsInsidePair("<b>x</b>", "<b>", "</b>", 3));
}

TEST(TextChars, FindIgnoringBlanks) {
  struct Case {
    const char* pszText;
    const char* pszWanted;
    int nOffset;
    int nResult, nStart, nEnd, nOffsetAfter;
  };
  const Case cases[] = {
      {"say hel lo\r\nworld", " hello world", 0, 0, 4, 17, 0},
      {"hxhello", "hello", 0, 0, 2, 7, 0},
      {"hello hello", "hello", 3, 0, 6, 11, 3},
      {"abc", "x", 0, -1, 0, 0, 0},
      {"ab he", "hello", -5, 2, 3, 5, -5},  // text runs out after "he": offset lowered by 5
      {"tab\there", "b here", 0, -1, 0, 0, 0},  // a tab is not a blank here
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszText);
    int nStart = 0, nEnd = 0, nOffset = c.nOffset;
    EXPECT_EQ(FindIgnoringBlanks(c.pszText, c.pszWanted, nStart, nEnd, nOffset), c.nResult);
    if (c.nResult >= 0) {
      EXPECT_EQ(nStart, c.nStart);
      EXPECT_EQ(nEnd, c.nEnd);
      EXPECT_EQ(nOffset, c.nOffsetAfter);
    }
  }
}

TEST(TextChars, MatchIgnoringMarkup) {
  struct Case {
    const char* pszFirst;
    const char* pszSecond;
    int nLimit;
    bool bWant;
  };
  const Case cases[] = {
      {"<w:r>ab c</w:r>", "a b[1]c", -1, true},   // tags, blanks and marks skipped
      {"abcdef", "abc", -1, true},                 // second used up
      {"xyz", "abc", -1, false},                   // differs at once
      {"abcdeX", "abcdeY", -1, true},              // more than 3 ASCII bytes matched
      {"abcX", "abcY", -1, false},                 // only 3
      {"abXdef", "abYdefg", 2, true},              // the limit ends the walk
      {"zzhello", "say zzhel", 5, true},          // FindIgnoringBlanks: partial match of 5 >= limit
      {"zzhello", "say zzhel", 6, false},
      {"zzhello", "q zz hello!", -1, true},        // full match found further on
      {"<tag-longer-than-fifteen>a", "a", -1, false},
      {"", "abc", -1, false},
  };
  for (const Case& c : cases) {
    int nPos = -1;
    EXPECT_EQ(MatchIgnoringMarkup(c.pszFirst, c.pszSecond, nPos, c.nLimit), c.bWant)
        << c.pszFirst << " / " << c.pszSecond << " limit " << c.nLimit;
  }
}

}  // namespace
