// Translation tables, the pinyin converter and the whole-word test.
#include <gtest/gtest.h>

#include "foundation/LastError.h"
#include "foundation/PinyinConv.h"
#include "foundation/StrTran.h"
#include "vexkel_fixture.h"

using vxfix::G;

namespace {

struct Table {
  std::string strDir = lumarik_test::MakeTempDir("strtran");
  CStrTran tran{strDir + "/", "a", "b"};
  Table() { tran.Build({{G("甲"), G("乙")}, {G("丙"), G("丁")}}); }
};

TEST(StrTranTest, TranslatesAndRecordsWhereEachPieceCameFrom) {
  Table t;
  std::string strOut;
  std::vector<SpanPair> vSpans;
  ASSERT_NE(t.tran.TranslateText((G("甲") + "x" + G("丙")).c_str(), strOut, vSpans), nullptr);
  EXPECT_EQ(strOut, G("乙") + "x" + G("丁"));
  ASSERT_EQ(vSpans.size(), 3u);
  EXPECT_EQ(vSpans[0].source.nStart, 0);
  EXPECT_EQ(vSpans[1].source.nStart, 2);
  EXPECT_EQ(vSpans[2].source.nStart, 3);
  EXPECT_EQ(vSpans[2].target.nStart, 3);
  EXPECT_EQ(vSpans[2].target.nLength, 2);
}

TEST(StrTranTest, PiecesLinesAndMarks) {
  Table t;
  struct Case {
    std::string strIn;
    bool bTranslated;
    std::string strOut;
  } cases[] = {
      {"xyz", false, ""},
      {G("甲") + "\n\n" + G("丙"), true, G("乙") + "\n" + G("丁")},
      {"^^" + G("甲") + "^^", false, ""},
      {"^^" + G("甲") + "^^" + G("丙"), true, G("甲") + G("丁")},
      // A tab inside the text is a blank: it moves no span.
      {G("甲") + "\t" + G("丙"), true, G("乙") + " " + G("丁")},
  };
  for (const Case& c : cases) {
    std::string strOut = "junk";
    std::vector<SpanPair> vSpans;
    const char* p = t.tran.TranslateText(c.strIn.c_str(), strOut, vSpans);
    EXPECT_EQ(p != nullptr, c.bTranslated) << vxfix::U8(c.strIn);
    EXPECT_EQ(strOut, c.strOut) << vxfix::U8(c.strIn);
  }
  std::string strOut;
  std::vector<SpanPair> vSpans;
  EXPECT_EQ(t.tran.TranslateText("", strOut, vSpans), nullptr);
  EXPECT_EQ(t.tran.TranslateText(nullptr, strOut, vSpans), nullptr);
}

TEST(StrTranTest, SavedTableLoadsAndExportsItsPairs) {
  Table t;
  CStrTran loaded(t.strDir + "/", "a", "b");
  ASSERT_TRUE(loaded.Load());
  EXPECT_EQ(loaded.TranslateWord(loaded.Side1Dict()->Search(G("丙").c_str())), G("丁"));
  EXPECT_EQ(loaded.TranslateWord(-1), "");
  std::vector<std::pair<std::string, std::string>> vPairs;
  EXPECT_EQ(loaded.ExportPairs(vPairs), 2);
  EXPECT_TRUE(lumarik_test::FileExists(t.strDir + "/a2b.map"));
}

TEST(StrTranTest, EmptyTableRoundTripsAndMissingFileFailsTheLoad) {
  const std::string strDir = lumarik_test::MakeTempDir("strtran_empty");
  CStrTran empty(strDir + "/", "py", "word");
  empty.Build({});
  CStrTran loaded(strDir + "/", "py", "word");
  ASSERT_TRUE(loaded.Load());
  std::string strOut;
  std::vector<SpanPair> vSpans;
  EXPECT_EQ(loaded.TranslateText("abc", strOut, vSpans), nullptr);
  remove((strDir + "/word.wordlist").c_str());
  EXPECT_FALSE(loaded.Load());
  EXPECT_FALSE(loaded.IsLoaded());
}

TEST(PinyinConvTest, SyllablesInitialsAndPositions) {
  const std::string strDir = lumarik_test::MakeTempDir("pinyin");
  ASSERT_TRUE(vxfix::WritePinyin(strDir, {{"中", "zhong"}, {"国", "guo"}}));
  CPinyinConv conv(strDir);
  ASSERT_EQ(conv.Load(), 1);
  std::string strPinyin, strInitials;
  std::vector<SpanPair> vSpans;
  conv.ToPinyin((G("中") + "A1" + G("国") + G("人")).c_str(), strPinyin, strInitials, vSpans);
  EXPECT_EQ(strPinyin, "zhongAguo");
  EXPECT_EQ(strInitials, "zAg");
  ASSERT_EQ(vSpans.size(), 3u);
  EXPECT_EQ(vSpans[2].target.nStart, 6);
  EXPECT_EQ(vSpans[2].source.nStart, 4);  // 国 after the letter and the digit
  EXPECT_EQ(vSpans[2].source.nLength, 2);
}

TEST(PinyinConvTest, MissingFileIsReported) {
  CPinyinConv conv(lumarik_test::MakeTempDir("pinyin_none"));
  EXPECT_EQ(conv.Load(), -1);
  EXPECT_NE(GetLastErrorCopy().find("Fail Open file "), std::string::npos);
  std::string a, b;
  EXPECT_STREQ(conv.ToPinyinText("abc", a, b), "");
}

TEST(ContainsWholeWordTest, Boundaries) {
  struct Case {
    const char* pszText;
    const char* pszWord;
    bool bWhole;
  } cases[] = {
      {"x ABC y", "abc", true}, {"xabcy", "abc", false}, {"abc", "abc", true},
      {"abc\tdef", "def", true}, {"abcd abc", "abc", false},  // only the first occurrence counts
      {nullptr, "abc", false},  {"abc", nullptr, false},
  };
  for (const Case& c : cases) EXPECT_EQ(ContainsWholeWord(c.pszText, c.pszWord), c.bWhole) << c.pszText;
  EXPECT_TRUE(ContainsWholeWord((G("中") + "abc" + G("国")).c_str(), "abc"));
}

}  // namespace

namespace {

// The tables the build writes into the Data folder.
TEST(BuiltTablesTest, PrimaryReadingsAndStandardShapes) {
  const std::string strData = lumarik_test::DataRoot() + "/Data";
  CPinyinConv conv(strData);
  ASSERT_EQ(conv.Load(), 1) << GetLastErrorCopy();
  struct Case {
    const char* pszText;
    const char* pszPinyin;
  } cases[] = {{"行", "xing"}, {"中国", "zhongguo"}, {"绿", "lv"}, {"人工智能", "rengongzhineng"}};
  for (const Case& c : cases) {
    std::string strPinyin, strInitials;
    EXPECT_STREQ(conv.ToPinyinText(G(c.pszText).c_str(), strPinyin, strInitials), c.pszPinyin) << c.pszText;
  }
  CStrTran shapes(strData + "/", "Xing", "Zi");
  ASSERT_TRUE(shapes.Load());
  std::string strOut;
  std::vector<SpanPair> vSpans;
  ASSERT_NE(shapes.TranslateText(G("中國輪").c_str(), strOut, vSpans), nullptr);
  EXPECT_EQ(strOut, G("中国轮"));
  // Standard shapes stay as they are.
  EXPECT_EQ(shapes.TranslateText(G("于是乾坤").c_str(), strOut, vSpans), nullptr);
}

}  // namespace
