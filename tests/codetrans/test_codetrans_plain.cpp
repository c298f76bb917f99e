// Plain conversions, buffer converters, path helpers, HtmlToText and GetLastErrorText.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/BufferRegistry.h"
#include "CodeTrans/EncodingModel.h"
#include "foundation/LastError.h"
#include "CodeTrans/STLCodeTrans.h"
#include "test_support.h"

namespace {

// GBK bytes of 中文 and of the full-width blank
const std::string kGbkZhongWen = "\xD6\xD0\xCE\xC4";
// The literal relies on the source being read and stored as UTF-8: six bytes here against four in
// the GBK constant. Tests below compare return values with both lengths.
const std::string kUtf8ZhongWen = "中文";

TEST(PlainConversions, CodePointToUtf8) {
  struct Case {
    uint32_t cp;
    std::string bytes;
  };
  // One value for each sequence length from one to six bytes. 0x200000 is the first that needs
  // five, and 0x7FFFFFFF the last that fits in six.
  const Case cases[] = {
      {0x41, "A"},
      {0xA9, "\xC2\xA9"},
      {0x4E2D, "\xE4\xB8\xAD"},
      {0x1F600, "\xF0\x9F\x98\x80"},
      {0x200000, "\xF8\x88\x80\x80\x80"},
      {0x7FFFFFFF, "\xFD\xBF\xBF\xBF\xBF\xBF"},
  };
  for (const Case& c : cases) {
    char buf[8] = {};
    const int n = CodePointToUtf8(c.cp, buf, sizeof(buf));
    // The string is built from the returned count, so a wrong length fails as well as a wrong
    // byte.
    EXPECT_EQ(std::string(buf, size_t(n)), c.bytes) << std::hex << c.cp;
  }
  char buf[8] = {};
  // The room is judged before the code point: 'A' needs a single byte, yet a room of 5 is refused
  // and the buffer keeps its zero.
  EXPECT_EQ(CodePointToUtf8(0x41, buf, 5), 0);  // room for 5 bytes or fewer: nothing
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(CodePointToUtf8(0x41, nullptr, 8), 0);
  // 0x80000000 is one past the largest value that the six-byte form can hold.
  EXPECT_EQ(CodePointToUtf8(0x80000000u, buf, 8), 0);
}

TEST(PlainConversions, Utf16BothWaysKeepsCharactersOutsideTheBmp) {
  // Characters of 1, 2, 3, 4 and 1 bytes. Only the four-byte one needs a surrogate pair, so the
  // five characters give 6 units, which is the count returned.
  const std::string s = "a\xC2\xA9中\xF0\x9F\x98\x80z";
  std::u16string w;
  EXPECT_EQ(Utf8ToUtf16(s.c_str(), w), 6);
  EXPECT_EQ(w, (std::u16string{u'a', 0xA9, 0x4E2D, 0xD83D, 0xDE00, u'z'}));
  char* p = nullptr;
  const int n = Utf16ToUtf8(reinterpret_cast<const uint16_t*>(w.data()), int(w.size()), &p);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string(p, size_t(n)), s);
  // The result is a malloc'ed block owned by the caller. It is released here because the next call
  // stores a new pointer in p.
  free(p);
  // Bytes that start no complete sequence give nothing; a lone surrogate becomes U+FFFD.
  EXPECT_EQ(Utf8ToUtf16("a\xFF\xE4\xB8" "b\x80", w), 2);
  EXPECT_EQ(w, u"ab");
  const uint16_t lone[] = {0xD800, 'x'};
  Utf16ToUtf8(lone, 2, &p);
  EXPECT_STREQ(p, "\xEF\xBF\xBDx");
  free(p);
}

TEST(PlainConversions, LocalCodePageIsGbk) {
  std::string s;
  EXPECT_EQ(AnsiToUtf8(kGbkZhongWen.c_str(), s), int(kUtf8ZhongWen.size()));
  EXPECT_EQ(s, kUtf8ZhongWen);
  // The return value is not a length here: it is 1 for converted text and 0 for empty input, while
  // AnsiToUtf8 above returns the UTF-8 byte count.
  EXPECT_EQ(Utf8ToAnsi(("\xEF\xBB\xBF" + kUtf8ZhongWen).c_str(), s), 1);  // the mark is skipped
  EXPECT_EQ(s, kGbkZhongWen);
  EXPECT_EQ(Utf8ToAnsi("", s), 0);
  // A character without a GBK form costs one '?' however many bytes it had, four and three here.
  // The literal is split before "b" because b is a hex digit and would be taken into the \x81
  // escape.
  Utf8ToAnsi("a\xF0\x9F\x98\x80\xE0\xB8\x81" "b", s);  // no GBK forms
  EXPECT_EQ(s, "a??b");
  AnsiToUtf8("x\xFFy", s);
  EXPECT_EQ(s, "x?y");
  std::u16string w;
  // The wide calls count in units of their output: two UTF-16 units here, three GBK bytes for the
  // mixed string below.
  EXPECT_EQ(AnsiToWide(kGbkZhongWen, w), 2);
  EXPECT_EQ(w, u"中文");
  EXPECT_EQ(WideToAnsi(u"A中", s), 3);
  EXPECT_EQ(s, "A\xD6\xD0");

  const uint16_t units[] = {'A', 0x4E2D, 0x0E01, 0xD83D, 0xDE00, 'z'};
  // Two GBK bytes for each unit and one for the NUL, which the std::string built from out depends
  // on.
  char out[2 * 6 + 1];
  // This converter writes the full-width blank A1 A1 where Utf8ToAnsi writes '?'. A surrogate pair
  // gives one blank, not two, so the bytes are 1 + 2 + 2 + 2 + 1 = 8.
  EXPECT_EQ(Utf16ToGbk(units, out, 6), 8);
  EXPECT_EQ(std::string(out), "A\xD6\xD0\xA1\xA1\xA1\xA1z");
}

class BufferConverters : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed ASSERT in SetUp keeps the test body from running, so no converter is tried without
    // its model.
    ASSERT_EQ(LoadEncodingModel(lumarik_test::DataRoot() + "/Data/CodeTrans.model"), 0);
  }
  void TearDown() override { FreeEncodingModel(); }
};

TEST_F(BufferConverters, ToAnsi) {
  const std::string strUtf16("\x2D\x4E\x87\x65", 4);  // 中文 in UTF-16LE
  struct Case {
    int nCode;
    std::string strIn;
    std::string strOut;
  };
  // Code 0 names no encoding, so the converter must find it from the bytes, and the sample is a
  // whole sentence. Code 5 yields an empty result.
  const Case cases[] = {
      {1, kUtf8ZhongWen, kGbkZhongWen},
      {2, kGbkZhongWen, kGbkZhongWen},
      {3, "abc", "abc"},
      {8, strUtf16, kGbkZhongWen},                      // the length is in bytes
      {8, strUtf16 + "x", kGbkZhongWen},                // an odd byte is left over
      {0, "本报告介绍了系统的设计目标和总体结构", "\xB1\xBE\xB1\xA8\xB8\xE6\xBD\xE9\xC9\xDC\xC1\xCB\xCF\xB5\xCD\xB3\xB5\xC4\xC9\xE8\xBC\xC6\xC4\xBF\xB1\xEA\xBA\xCD\xD7\xDC\xCC\xE5\xBD\xE1\xB9\xB9"},
      {5, "abc", ""},
  };
  for (const Case& c : cases) {
    // The '#' filling makes bytes that were not written visible. Room for the input length plus
    // one is enough, as none of these results is longer than its input.
    std::vector<char> out(c.strIn.size() + 1, '#');
    int nOut = -1;
    const int r = CodeTrans_ToAnsi(c.nCode, c.strIn.data(), int(c.strIn.size()), out.data(), &nOut);
    EXPECT_EQ(r, nOut) << c.nCode;
    EXPECT_EQ(std::string(out.data(), size_t(nOut)), c.strOut) << c.nCode;
  }
}

TEST_F(BufferConverters, ToUtf8) {
  std::vector<char> out(64, '#');
  // The count works both ways: on entry it is the room, with 0 setting no limit, and on return the
  // bytes written. It is therefore set again before each call whose room matters.
  int n = 0;
  EXPECT_EQ(CodeTrans_ToUtf8(2, kGbkZhongWen.data(), 4, out.data(), &n), 6);
  EXPECT_EQ(std::string(out.data()), kUtf8ZhongWen);
  n = 5;  // room for one character and a half: the cut falls between characters
  EXPECT_EQ(CodeTrans_ToUtf8(2, kGbkZhongWen.data(), 4, out.data(), &n), 3);
  EXPECT_EQ(std::string(out.data(), 3), "中");
  n = 0;
  // The units 4E2D, D83D and DE00 give 3 + 4 = 7 bytes. The input holds a zero byte, so its length
  // has to be passed and cannot be measured with strlen.
  EXPECT_EQ(CodeTrans_ToUtf8(8, "\x2D\x4E\x3D\xD8\x00\xDE", 6, out.data(), &n), 7);
  EXPECT_EQ(std::string(out.data()), "中\xF0\x9F\x98\x80");
  n = 2;
  // Both bytes of the room go to text, with none kept back for a NUL, so this result could not be
  // read as a C string.
  EXPECT_EQ(CodeTrans_ToUtf8(1, "abcdef", 6, out.data(), &n), 2);
  n = 0;
  EXPECT_EQ(CodeTrans_ToUtf8(0, kGbkZhongWen.data(), 4, out.data(), &n), 6);
  EXPECT_EQ(CodeTrans_ToUtf8(9, "abc", 3, out.data(), &n), 0);
}

TEST(Paths, ResolveLocalPathAndSetDataPath) {
  const std::string strDir = lumarik_test::MakeTempDir("paths");
  std::string out;
  // The path is written to out even when the call returns false, so the return value does not tell
  // whether out was filled.
  EXPECT_FALSE(ResolveLocalPath(strDir.c_str(), out, false));
  EXPECT_EQ(out, strDir);
  const std::string strMissing = strDir + "/缺少.txt";
  EXPECT_FALSE(ResolveLocalPath(strMissing.c_str(), out, false));
  EXPECT_EQ(out, strMissing);
  EXPECT_TRUE(ResolveLocalPath(strMissing.c_str(), out, true));
  EXPECT_EQ(out, strMissing);  // the local form of a file name is the name itself

  EXPECT_EQ(std::string(SetDataPath(strDir.c_str())), strDir);
  EXPECT_EQ(GetDataPath(), strDir);
  {
    lumarik_test::ScopedChdir chdir(strDir);
    char buf[1000];
    // The expected value comes from getcwd and not from strDir, since getcwd gives the path with
    // symbolic links resolved and the two may differ.
    ASSERT_NE(getcwd(buf, sizeof(buf)), nullptr);
    EXPECT_EQ(std::string(SetDataPath("")), buf);
    EXPECT_EQ(std::string(SetDataPath(nullptr)), buf);
  }
}

TEST(Html, HtmlToText) {
  struct Case {
    const char* pszName;
    std::string strHtml;
    std::string strText;
  };
  // Each removed tag or comment leaves a blank, and runs of blanks shrink to one. Leading blanks
  // vanish but a trailing one stays, hence "x " and "a b ".
  const Case cases[] = {
      {"tag between letters", "a<b>c", "a c"},
      {"lt gt", "1 &lt; 2 &gt; 0", "1 < 2 > 0"},
      {"common entities", "&amp;&quot;&apos;x&nbsp;y", "&\"'x y"},
      {"numeric entities", "&#20013;&#x6587;&#65;&#150;", "中文A "},
      {"unknown entity", "a&zzz;b", "a b"},
      {"ampersand alone", "a & b &c", "a & b &c"},
      {"percent stays", "增长15%10月 %41", "增长15%10月 %41"},
      {"unclosed tag", "a <b" + std::string(600, 'x'), "a <b" + std::string(600, 'x')},
      {"comment", "a<!-- <b>x</b> -->b", "a b"},
      {"unclosed comments", "a<!--b<!--c", "a<!--b<!--c"},
      {"unclosed script, closed style", "<script>a<script>b<style>c</style>d", "a b d"},
      {"script with attributes", "a<script type=\"text/javascript\">var s = '<p>x</p>';</script>b", "a b"},
      {"script in capitals", "a<SCRIPT>alert(1)</Script >b", "a b"},
      {"style", "<style>p { color: red }</style>text", "text"},
      {"not a tag", "1<2 and 3 < 4", "1<2 and 3 < 4"},
      {"blanks collapse", "  <p>a</p>   <p>b</p>  ", "a b "},
      {"line ends stay", "a\n\nb", "a\n\nb"},
      {"byte-order mark", "\xEF\xBB\xBF<p>x</p>", "x "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HtmlToText(c.strHtml), c.strText) << c.pszName;
    // The buffer form must agree with the string form. It reports success as 0 and the length
    // through n, where 0 on entry sets no limit.
    std::vector<char> out(c.strHtml.size() + 1);
    int n = 0;
    EXPECT_EQ(HtmlToText(c.strHtml.data(), int(c.strHtml.size()), out.data(), &n), 0);
    EXPECT_EQ(std::string(out.data(), size_t(n)), c.strText) << c.pszName;
  }
  // A given room cuts the text between characters and keeps the NUL.
  const std::string strHtml = "<p>中文</p>";
  // The full text is two characters and the blank of the closing tag, 7 bytes. With one of the 6
  // bytes kept for the NUL, 5 remain, which hold one three-byte character but not two.
  char small[6];
  int n = sizeof(small);
  HtmlToText(strHtml.data(), int(strHtml.size()), small, &n);
  EXPECT_EQ(n, 3);
  EXPECT_STREQ(small, "中");
}

TEST(LastErrorText, RegisteredCopy) {
  lumarik_test::ScopedChdir chdir(lumarik_test::MakeTempDir("lasterr"));  // the error log lands here
  ReportError("Cannot open file /tmp/报告.docx");
  const char* p = GetLastErrorText();
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p, "Cannot open file /tmp/报告.docx");
  ReportError("second");
  EXPECT_STREQ(p, "Cannot open file /tmp/报告.docx");  // the copy stays
  EXPECT_STREQ(GetLastErrorText(), "second");
  EXPECT_NE(g_pBufferRegistry, nullptr);
  // Called only after the last use of p and of the other returned text.
  FreeBufferRegistry();
}

}  // namespace
