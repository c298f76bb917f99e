// Full-width and punctuation normalising, blank handling and replacing.
#include <gtest/gtest.h>

#include "foundation/TextUtil.h"
#include "test_text_gbk.h"

using lumarik_test::Gbk;

namespace {

// Runs the text normalisers over GBK input built by Gbk or from byte escapes, and checks the
// changed text together with the returned flag or count where there is one. Functions that work in
// place get a fresh copy for each row. Rows that mix ASCII, two-byte characters and stray bytes
// fix how a pair is told from two single bytes.
TEST(TextNormalize, ToHalfWidth) {
  struct Case {
    std::string strIn;
    std::string strOut;
    bool bChanged;
  };
  const Case cases[] = {
      {Gbk("ＡＢ１２（）"), "AB12()", true},
      {Gbk("ｚ０９、。“”～﹫﹨"), "z09,.\"\"~@\\", true},
      {Gbk("中文：ｘ"), Gbk("中文") + ":x", true},
      {Gbk("中文abc"), Gbk("中文abc"), false},
      {Gbk("！"), Gbk("！"), false},  // only the table's characters change
      {"", "", false},
  };
  for (const Case& c : cases) {
    std::string str = c.strIn;
    EXPECT_EQ(ToHalfWidth(str), c.bChanged);
    EXPECT_EQ(str, c.strOut);
    std::string strBuf = c.strIn;
    // The char* overload needs a writable buffer with its own NUL. Text can shrink, 12 bytes of
    // wide characters to the 6 of AB12(), so the result is read back up to the first NUL and not
    // by the old size.
    strBuf.push_back('\0');
    EXPECT_EQ(ToHalfWidth(&strBuf[0]), c.bChanged);
    EXPECT_EQ(std::string(strBuf.c_str()), c.strOut);
  }
}

TEST(TextNormalize, ToFullWidthPunct) {
  const std::string strAscii = ".,;:?!%(){+}[]/=";
  const std::string strWide = Gbk("。，；：？！％（）｛＋｝［］／＝");
  // Character i pairs with bytes 2 * i and 2 * i + 1 of strWide: the semicolon has index 2, so its
  // wide form is at byte 4.
  for (size_t i = 0; i < strAscii.size(); ++i) {
    std::string strOut;
    EXPECT_TRUE(ToFullWidthPunct(strAscii[i], strOut));
    EXPECT_EQ(strOut, strWide.substr(2 * i, 2)) << strAscii[i];
  }
  // Room for one two-byte character and its NUL. A character without a wide form is copied as it
  // is, and the call returns false.
  char szBuf[3];
  EXPECT_FALSE(ToFullWidthPunct('a', szBuf));
  EXPECT_STREQ(szBuf, "a");
  std::string strOut;
  EXPECT_FALSE(ToFullWidthPunct('\0', strOut));
  EXPECT_EQ(strOut, "");
}

TEST(TextNormalize, NormalizeForMatch) {
  struct Case {
    std::string strIn;
    std::string strOut;
  };
  // In the wide row ＋ becomes a plain plus, ；, ［ and ｛ all become a semicolon, and （ keeps its two
  // bytes.
  const Case cases[] = {
      {"Hello, World 2", "hello world 2"},
      {"x_y# (z)\r\n+-;{}", "xyz\r\n+-;{}"},
      {"a  b", "a b"},  // a space stays only before a digit or letter
      {Gbk("ＡＢ１＋；［｛中（"), "ab1+;;;" + Gbk("中（")},
      {"\xD6", ""},  // a stray lead byte is dropped
  };
  for (const Case& c : cases) {
    std::string str = c.strIn;
    NormalizeForMatch(str);
    EXPECT_EQ(str, c.strOut) << c.strIn;
  }
}

TEST(TextNormalize, BlankHandling) {
  struct Case {
    std::string strIn;
    std::string strCollapsed;
    std::string strRemoved;
  };
  const Case cases[] = {
      // A blank stays next to a letter: after "s" one blank is kept, before "l" one too.
      {"two\t\nwords  \r\n", "two words", "two\t\nwords "},
      {"  lead", "lead", " lead"},
      {Gbk("中 文 ab cd\r\n"), Gbk("中 文 ab cd"), Gbk("中文 ab cd")},
      {"1 2 3", "1 2 3", "123"},
      {"\r\n", "", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    std::string str = c.strIn;
    CollapseBlanks(str);
    EXPECT_EQ(str, c.strCollapsed) << c.strIn;
    // Old content must be replaced, not added to: the last two rows expect an empty result.
    std::string strOut = "stale";
    RemoveBlanks(c.strIn.c_str(), strOut);
    EXPECT_EQ(strOut, c.strRemoved) << c.strIn;
  }
}

TEST(TextNormalize, TrimWideBlanks) {
  struct Case {
    std::string strIn;
    std::string strOut;
    bool bResult;
  };
  // Read from the front, x B0 A1 A1 is x, the pair B0 A1 and a lone A1, so a trim that looks only
  // at the last two bytes would cut a character in half. Text with nothing to trim still returns
  // true.
  const Case cases[] = {
      {Gbk("　 中文　\t") + "\xA3\xA0", Gbk("中文"), true},
      {Gbk("中　文"), Gbk("中　文"), true},
      {"\xB0\xA1\xA1\xA1", "\xB0\xA1", true},              // 啊 then a full-width space
      {"x\xB0\xA1\xA1", "x\xB0\xA1\xA1", true},             // A1 A1 here is no character
      {"   ", "", true},
      {"", "", false},
  };
  for (const Case& c : cases) {
    std::string str = c.strIn;
    EXPECT_EQ(TrimWideBlanks(str), c.bResult);
    EXPECT_EQ(str, c.strOut);
  }
}

TEST(TextNormalize, ReplaceAllAndIndent) {
  struct Case {
    std::string strText, strOld, strNew, strOut;
    int nCount;
  };
  // An empty search text must give 0 at once, since it would match at any position without end.
  const Case cases[] = {
      {"aaa", "a", "aa", "aaaaaa", 3},  // goes on after each inserted text
      {"abcabc", "bc", "", "aa", 2},
      {"abc", "", "x", "abc", 0},
      {"abc", "z", "x", "abc", 0},
  };
  for (const Case& c : cases) {
    std::string str = c.strText;
    EXPECT_EQ(ReplaceAll(str, c.strOld, c.strNew), c.nCount);
    EXPECT_EQ(str, c.strOut);
  }
  std::string str = "x";
  AppendLineIndent(str, 3, '\t');
  EXPECT_EQ(str, "x\r\n\t\t\t");
  // The line break does not depend on the count, so 0 still adds CR LF.
  AppendLineIndent(str, 0, ' ');
  EXPECT_EQ(str, "x\r\n\t\t\t\r\n");
}

}  // namespace
