// Output text, word records, merge rules, word frequencies and English pieces through CVorda, with
// UTF-8 callers (encoding code 1).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "CVorda.h"
#include "Segment/Engine.h"
#include "Segment/English.h"
#include "foundation/LastError.h"
#include "Segment/SegEngine.h"
#include "seg_rich_fixture.h"

using segrich::G;

namespace {

class SegResultsTest : public ::testing::Test {
 protected:
  void Start(const std::string& strConfig = "", int nCode = 1) {
    m_strRoot = lumarik_test::MakeTempDir("segres");
    segfix::PointLogsAt(m_strRoot);
    segrich::Options o;
    o.strConfig = strConfig;
    segrich::WriteData(m_strRoot, o);
    ASSERT_EQ(1, EngineInit(m_strRoot.c_str(), nCode)) << GetLastErrorCopy();
  }
  void TearDown() override { EngineExit(); }

  // The records as "word/pos" joined by blanks (word from the caller's text).
  std::string Records(CVorda& v, const std::string& strText) {
    int n = 0;
    const result_t* p = v.ParagraphProcessA(strText.c_str(), &n, true);
    std::string s;
    for (int i = 0; p && i < n; ++i) {
      if (!s.empty()) s += " ";
      s += strText.substr(p[i].offset, p[i].byteLength) + "/" + p[i].posName;
    }
    return s;
  }
  std::string m_strRoot;
};

TEST_F(SegResultsTest, OutputTextOfPiecesAndLines) {
  Start();
  CVorda v;
  EXPECT_STREQ("\r\n", v.ParagraphProcess("\r\n", 1));
  EXPECT_STREQ("我 爱 中国 ", v.ParagraphProcess("我爱中国", 0));  // one blank within a piece
  EXPECT_STREQ("我/rr 爱/v 中国/ns ", v.ParagraphProcess("我爱中国", 1));
}

TEST_F(SegResultsTest, LongTextsAreCutIntoLines) {
  Start("", 0);  // GBK callers: the output is the engine's own text
  CVorda v;
  // Over 100 bytes: two lines; the carriage return and its line feed stay one line end, followed by the
  // whole word boundary.
  std::string strText;
  for (int i = 0; i < 30; ++i) strText += G("我");
  strText += "\r\n";
  for (int i = 0; i < 20; ++i) strText += G("爱");
  ASSERT_EQ(102u, strText.size());
  const std::string strOut = v.ParagraphProcess(strText.c_str(), 0);
  std::string strWant;
  for (int i = 0; i < 30; ++i) strWant += G("我") + " ";
  strWant += "\r\n  ";
  for (int i = 0; i < 20; ++i) strWant += G("爱") + " ";
  EXPECT_EQ(strWant, strOut);
  // Records of the long text: the cut character is a record of its own.
  int n = 0;
  const result_t* p = v.ParagraphProcessA(strText.c_str(), &n, true);
  ASSERT_EQ(51, n);
  EXPECT_EQ(60, p[30].offset);
  EXPECT_EQ(1, p[30].byteLength);
  EXPECT_EQ(-1, p[30].wordId);
  EXPECT_EQ(62, p[31].offset);  // after the skipped line feed
  // Marked pieces reach the pipeline as they are with GBK callers.
  EXPECT_EQ(G("我") + "/rr ^^abc^^/n ", v.ParagraphProcess((G("我") + "^^abc^^").c_str(), 1));
}

TEST_F(SegResultsTest, RecordsOfBlanksMarkersAndWeights) {
  Start();
  CVorda v;
  int n = 0;
  const result_t* p = v.ParagraphProcessA("我 中国", &n, true);
  ASSERT_EQ(3, n);
  EXPECT_EQ(3, p[1].offset);
  EXPECT_EQ(1, p[1].byteLength);
  EXPECT_EQ(-1, p[1].wordId);  // a blank run: no id, no POS
  EXPECT_STREQ("", p[1].posName);
  EXPECT_EQ(4, p[2].offset);
  EXPECT_EQ(6, p[2].byteLength);
  EXPECT_STREQ("ns", p[2].posName);
  EXPECT_EQ(segrich::TagIndex("ns"), p[2].posIndex);
  EXPECT_EQ(0, p[2].wordKind);
  // weight = int(-1000 ln((f + 0.05) / (T + 0.05 N))) with f of 中国 (500)
  const CUnigram& uni = *g_seg.pModels->pCoreUnigram;
  EXPECT_EQ(500, uni.GetFreq(p[2].wordId));
  const int nWant = (int)(-1000.0 * std::log((500 + 0.05) / (uni.GetTotal() + 0.05 * uni.GetWordCount())));
  EXPECT_EQ(nWant, p[2].wordWeight);
  // Number and time words have no id in the records.
  p = v.ParagraphProcessA("59分", &n, true);
  ASSERT_EQ(1, n);
  EXPECT_EQ(-1, p[0].wordId);
  EXPECT_STREQ("t", p[0].posName);
  // A byte-order mark: the first record starts after it.
  p = v.ParagraphProcessA("\xEF\xBB\xBF我爱", &n, true);
  ASSERT_GE(n, 1);
  EXPECT_EQ(3, p[0].offset);
  // The pair of calls for a known record count.
  const int nCount = v.GetParagraphProcessAWordCount("我爱中国");
  ASSERT_EQ(3, nCount);
  std::vector<result_t> vOut(nCount);
  v.ParagraphProcessAW(nCount, vOut.data());
  EXPECT_EQ(6, vOut[2].offset);
}

TEST_F(SegResultsTest, FinerPiecesFollowLongWords) {
  Start("<Configure><TagSet>Vorda.map</TagSet><FinerSegCombined>True</FinerSegCombined></Configure>");
  CVorda v;
  EXPECT_STREQ("中华人民共和国/ns 中华/seg 人民/seg 共和国/seg 成/n ", v.ParagraphProcess("中华人民共和国成", 1));
  int n = 0;
  const result_t* p = v.ParagraphProcessA("中华人民共和国", &n, true);
  ASSERT_EQ(4, n);
  EXPECT_STREQ("seg", p[3].posName);
  EXPECT_EQ(12, p[3].offset);
  EXPECT_EQ(9, p[3].byteLength);
  EXPECT_EQ(-1, p[3].posIndex);
}

struct MergeCase {
  const char* pszText;
  const char* pszWant;  // a part of the tagged output
};

TEST_F(SegResultsTest, MergeRulesJoinTokens) {
  Start();
  CVorda v;
  const MergeCase kCases[] = {
      {"我的邮箱是ab@cd.com。", " ab@cd.com/xe "},
      {"网址是http://a.cn/x。", " http://a.cn/x/xu "},
      {"电话010-62345678。", " 010-62345678/xt "},
      {"在1949年10月1日", " 1949年10月1日/t "},
      {"一个个", "一个个/m "},
      {"我看@张三 的", " @张三/nr "},
      {"张三看", "张三/nr "},
      {"欧阳修看", "欧阳修/nr "},
      {"我，。", "，/wd 。/wj "},
  };
  for (const MergeCase& c : kCases) {
    std::string strOut = std::string(" ") + v.ParagraphProcess(c.pszText, 1);
    EXPECT_NE(std::string::npos, strOut.find(c.pszWant)) << c.pszText << " -> " << strOut;
  }
  // A merged person record is of word kind 2; the learned name is a user word now.
  int n = 0;
  const result_t* p = v.ParagraphProcessA("张三看", &n, true);
  ASSERT_GE(n, 1);
  EXPECT_EQ(2, p[0].wordKind);
  EXPECT_GT(UserDictLongestMatch(G("欧阳修").c_str(), nullptr, nullptr), 0);
  // A place followed by a village teaches the place word.
  v.ParagraphProcess("北京张村", 1);
  char aTag[CTrie::kTagSize] = {0};
  EXPECT_EQ(4, UserDictLongestMatch(G("张村").c_str(), nullptr, aTag));
  EXPECT_STREQ("ns", aTag);
}

TEST_F(SegResultsTest, UserWordsAreRecordsOfKindOne) {
  Start();
  CVorda v;
  ASSERT_EQ(1, EngineAddUserWord("人民中 nz"));
  int n = 0;
  const result_t* p = v.ParagraphProcessA("我人民中国", &n, true);
  ASSERT_GE(n, 2);
  EXPECT_EQ(3, p[1].offset);
  EXPECT_EQ(6, p[1].byteLength) << "the user word ends inside a token: no join";
  EXPECT_EQ(1, EngineAddUserWord("人民 xyzz"));
  p = v.ParagraphProcessA("我人民", &n, true);
  ASSERT_EQ(2, n);
  EXPECT_EQ(1, p[1].wordKind);
  EXPECT_EQ(-1, p[1].wordId);
  EXPECT_STREQ("xyzz", p[1].posName);
  EXPECT_EQ(255, p[1].posIndex);  // a name outside the map
  p = v.ParagraphProcessA("我人民", &n, false);  // without the dictionaries
  EXPECT_EQ(0, p[1].wordKind);
}

TEST_F(SegResultsTest, WordFrequenciesCountEveryWord) {
  Start();
  CVorda v;
  EXPECT_STREQ("工人/n/2#和/c/1#人/n/1#，/wd/1#", v.WordFreqStat("工人和人，工人", false));
  EXPECT_STREQ("工人/n/2#人/n/1#", v.WordFreqStat("工人和人，工人", true));
}

TEST_F(SegResultsTest, EnglishPiecesKeepEveryCharacter) {
  Start();
  CVorda v;
  EXPECT_STREQ("the/rz dog/n 's/n back/d ./n ", v.ParagraphProcess("the dog's back.", 1));
  EXPECT_STREQ("walk/v ab/n -/m 12/m ", v.ParagraphProcess("walk ab-12", 1));
  int n = 0;
  const result_t* p = v.ParagraphProcessA("the went a@b.c @bob", &n, true);
  ASSERT_EQ(4, n);
  EXPECT_EQ(g_seg.pModels->pEnglishDict->Search("go"), p[1].wordId);  // a rare form takes its regular form
  EXPECT_STREQ("xe", p[2].posName);
  EXPECT_STREQ("nr", p[3].posName);
  EXPECT_EQ(7, p[0].wordKind);  // word shape
  EXPECT_EQ(0, p[0].wordWeight);
}

TEST_F(SegResultsTest, EnglishShapesAndSpelling) {
  Start();
  struct ShapeCase {
    const char* pszText;
    int nShape;
    int nPOS;
  };
  const ShapeCase kShapes[] = {
      {"Hello", 1, 255}, {"HELLO", 3, 255}, {"hello", 7, 255}, {"iPhone", 7, 255}, {"123", 6, 18},
      {"-5.5%", 6, 18},  {"ab12", 4, 255},  {"12ab", 4, 255},  {".", 100, 255},   {"?", 100, 255},
      {"\r", 100, 1},    {"ab\n", 100, 1},  {"\"", 8, 255},    {",", 8, 255},     {"'", 0, 255},
      {"3:30", 6, 18},   {"ab.", 7, 255},
  };
  for (const ShapeCase& c : kShapes) {
    int nPOS = 255;
    EXPECT_EQ(c.nShape, CEnglish::WordShape(c.pszText, (int)std::strlen(c.pszText), &nPOS)) << c.pszText;
    EXPECT_EQ(c.nPOS, nPOS) << c.pszText;
  }
  struct ValidCase {
    const char* pszWord;
    bool bValid;
  };
  const ValidCase kWords[] = {
      {"walked", true},  {"created", true}, {"plays", true},     {"playing", true}, {"dog's", true},
      {"qzxv", false},   {"walkz", false},  {"well-known", true}, {"Paris", true},  {"x", true},
      {"abc.def", true}, {"b2b", true},     {"dog", true},       {"creat", true},    {"dogly", true},
  };
  for (const ValidCase& c : kWords) EXPECT_EQ(c.bValid, CEnglish::EnglishWordIsValid(c.pszWord)) << c.pszWord;
}

std::string Dump(const result_t* p, int n, const std::string& strText) {
  std::string s;
  for (int i = 0; i < n; ++i)
    s += std::to_string(p[i].offset) + "+" + std::to_string(p[i].byteLength) + "[" +
         strText.substr(p[i].offset, p[i].byteLength) + "] ";
  char a[8];
  s += "\nhex:";
  for (size_t k = 100; k < strText.size() && k < 125; ++k) {
    snprintf(a, sizeof a, " %02X", (unsigned char)strText[k]);
    s += a;
  }
  return s;
}

// For random texts the records lie in the caller's text, in order, without overlap, and cover every
// byte that is not a blank.
TEST_F(SegResultsTest, RecordsCoverTheTextInOrder) {
  Start();
  CVorda v;
  const std::vector<std::string> vChinese = {"中", "国", "人", "民", "我", "爱", "的", "了", "，", "。", "三", "十",
                                             "年", "月", "日", "分", "钟", "张", "村", "北", "京", "“", "”", "一"};
  const std::vector<std::string> vOther = {"a", "b", "Z", "0", "7", ".", "@", "-", "/", ":", "'", "\"", "^^",
                                           " ", "  ", "\t", "\r\n", "\n", "😀", "€", "é", "%", "(", ")"};
  std::mt19937 rng(12345);
  for (int nCase = 0; nCase < 400; ++nCase) {
    const int nMix = nCase % 3;  // 0 Chinese, 1 English, 2 mixed
    const int nParts = 1 + (int)(rng() % 120);
    std::string strText;
    for (int i = 0; i < nParts; ++i) {
      bool bChinese = nMix == 0 ? rng() % 10 < 8 : nMix == 1 ? rng() % 10 < 1 : rng() % 2 == 0;
      if (nMix == 1 && rng() % 3 != 0) {
        strText += "word"[rng() % 4];
        continue;
      }
      strText += bChinese ? vChinese[rng() % vChinese.size()] : vOther[rng() % vOther.size()];
    }
    int n = 0;
    const result_t* p = v.ParagraphProcessA(strText.c_str(), &n, true);
    ASSERT_TRUE(p != nullptr || n == 0);
    std::vector<bool> vCovered(strText.size(), false);
    int nEnd = 0;
    for (int i = 0; i < n; ++i) {
      ASSERT_GE(p[i].offset, nEnd) << "case " << nCase << " record " << i << ": " << strText;
      ASSERT_GE(p[i].byteLength, 0);
      ASSERT_LE((size_t)p[i].offset + p[i].byteLength, strText.size()) << strText;
      for (int k = 0; k < p[i].byteLength; ++k) vCovered[p[i].offset + k] = true;
      nEnd = p[i].offset + p[i].byteLength;
    }
    for (size_t k = 0; k < strText.size(); ++k) {
      char c = strText[k];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
      ASSERT_TRUE(vCovered[k]) << "case " << nCase << " byte " << k << " of: " << strText << "\n" << Dump(p, n, strText);
    }
    ASSERT_NE(nullptr, v.ParagraphProcess(strText.c_str(), nCase % 2));
  }
}

}  // namespace

namespace {

TEST_F(SegResultsTest, FileProcessSegmentsLineByLine) {
  Start();
  CVorda v;
  const std::string strIn = m_strRoot + "/in.txt", strOut = m_strRoot + "/out.txt";
  ASSERT_TRUE(lumarik_test::WriteFile(strIn, "我爱中国\n中国人民\n"));
  std::string strWant = v.ParagraphProcess("我爱中国\n", 1);
  strWant += v.ParagraphProcess("中国人民\n", 1);
  EXPECT_GT(v.FileProcess(strIn.c_str(), strOut.c_str(), 1), 0.0);
  EXPECT_EQ(strWant, lumarik_test::ReadFile(strOut));
  EXPECT_EQ(0.0, v.FileProcess((m_strRoot + "/missing.txt").c_str(), strOut.c_str(), 1));
  const std::string strLog = segfix::ReadErrorLog(m_strRoot);
  EXPECT_NE(std::string::npos, strLog.find("Error read file")) << strLog;
  EXPECT_EQ(0.0, v.FileProcess(strIn.c_str(), (m_strRoot + "/no/such/dir/out.txt").c_str(), 1));
  EXPECT_NE(std::string::npos, segfix::ReadErrorLog(m_strRoot).find("Error Write file"));
}

}  // namespace
