// Encoding detection over "CodeTrans.model": texts made with iconv in UTF-8, GBK and UTF-16LE,
// pure ASCII, and damaged model files.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CodeTrans/EncodingModel.h"
#include "CodeTrans/STLCodeTrans.h"
#include "foundation/LastError.h"
#include "test_support.h"

namespace {

// Feeds texts of known encoding to the detector and checks the integer code it returns. UTF-8
// sentences are cut into samples, mixed with ASCII, converted with iconv and then detected or
// converted back. The loaded model is shared state behind the detection calls, so the fixture
// loads it before each of its tests and frees it afterwards, while the model file tests load
// altered copies themselves. The last test reruns the data builder and compares its output with
// the data files byte for byte.
std::string ModelPath() { return lumarik_test::DataRoot() + "/Data/CodeTrans.model"; }

// Returns an empty string when the converter can't be opened or a character has no form in the
// target encoding; MakeSamples relies on that to filter lines. iconv lowers nOut by the bytes it
// writes, so the buffer size minus nOut is the length of the result.
std::string Iconv(const std::string& s, const char* pszTo) {
  iconv_t cd = iconv_open(pszTo, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string();
  std::string out(s.size() * 4 + 8, '\0');
  char* pIn = const_cast<char*>(s.data());
  char* pOut = &out[0];
  size_t nIn = s.size(), nOut = out.size();
  size_t r = iconv(cd, &pIn, &nIn, &pOut, &nOut);
  iconv_close(cd);
  if (r == size_t(-1)) return std::string();
  out.resize(out.size() - nOut);
  return out;
}

// Our own sentences, in UTF-8; every character has a GBK form.
const char* const kSentences[] = {
    "本报告介绍了系统的设计目标、总体结构和主要模块的实现方法。",
    "实验结果表明，新算法在准确率和速度两方面都明显优于原有方法。",
    "第三章讨论数据采集过程中遇到的问题，并给出相应的解决办法。",
    "我们在校园网内部署了测试环境，连续运行三十天，没有出现故障。",
    "论文的创新点在于把统计模型与规则相结合，提高了分词的稳定性。",
    "参考文献应当按照正文中出现的顺序编号，并列出作者、题名和年份。",
    "图表的标题放在图的下方、表的上方，编号按章连续排列。",
    "经费预算包括设备费、材料费、测试化验加工费和差旅费等项目。",
    "课题组成员分工明确，定期召开讨论会，及时总结阶段性成果。",
    "春天来了，河边的柳树发出嫩绿的新芽，孩子们在草地上放风筝。",
    "这座城市有着悠久的历史，古老的街道两旁是各具特色的小店。",
    "中华人民共和国成立以来，国民经济和社会发展取得了巨大成就。",
};

// MakeSamples picks entries with k % 7, so that modulus has to follow the number of entries here;
// with fewer entries it would read past the end.
const char* const kAscii[] = {
    "Version 2.1 (2023-05-06): ", "see Table 3 and Fig. 4", " n=128, p<0.05 ", "http://example.org/a?b=1 ",
    "ISBN 978-7-04-012345-6", " [12] ", "CPU 3.2GHz, RAM 16GB. ",
};

// Needs a non-empty s, because the start is wrapped modulo the character count. A range that
// overruns the end slides back: with 10 characters, start 27 and count 5, the start wraps to 7,
// then moves to 5, and characters 5 to 9 are returned. A count above the total returns the whole
// text.
std::string Utf8Chars(const std::string& s, size_t nStart, size_t nCount) {
  // the UTF-8 text of nCount characters from character nStart
  std::vector<size_t> vPos;
  for (size_t i = 0; i < s.size(); ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) vPos.push_back(i);
  // The end offset acts as one more character start, so a range that reaches the last character
  // needs no special case.
  vPos.push_back(s.size());
  const size_t nChars = vPos.size() - 1;
  nStart %= nChars;
  if (nStart + nCount > nChars) nStart = nChars > nCount ? nChars - nCount : 0;
  size_t e = std::min(nStart + nCount, nChars);
  return s.substr(vPos[nStart], vPos[e] - vPos[nStart]);
}

struct Sample {
  std::string strUtf8;
  int nChars;  // Chinese characters in it
};

// Builds 16 lengths times 3 variants per round, 48 samples by default. The variants are plain
// text, ASCII in front and ASCII in the middle.
std::vector<Sample> MakeSamples(int kRounds = 1) {
  std::string strAll;
  for (const char* p : kSentences) strAll += p;
  // Lines of the shared corpus, when present, widen the vocabulary.
  const std::string strCorpus = lumarik_test::SharedCorpus();
  if (!strCorpus.empty()) {
    std::ifstream in(strCorpus + "/pd1998_janfeb/pd1998_janfeb_part5.txt");
    std::string line;
    // If the file can't be opened, getline fails at once and the built-in sentences alone are
    // used.
    for (int n = 0; n < 200 && std::getline(in, line); ++n) {
      std::string t;
      for (char c : line)
        if (c != ' ') t += c;
      // A line is taken only if all of it converts to GBK; otherwise a later sample could convert
      // to an empty string and fail the detection test.
      if (!Iconv(t, "GBK").empty()) strAll += t;
    }
  }
  const int kLengths[] = {2, 3, 4, 6, 8, 10, 12, 16, 20, 30, 45, 60, 100, 200, 400, 800};
  std::vector<Sample> v;
  int k = 0;
  for (int nLen : kLengths) {
    for (int rep = 0; rep < 3 * kRounds; ++rep, ++k) {
      std::string s = Utf8Chars(strAll, size_t(k) * 37, size_t(nLen));
      if (rep % 3 == 1) s = kAscii[k % 7] + s;                     // ASCII before
      if (rep % 3 == 2) {  // ASCII in the middle
        // The middle is a byte position and may fall inside a character, so the cut moves back
        // over continuation bytes (10xxxxxx) to a character start.
        size_t nCut = s.size() / 2;
        while (nCut > 0 && (static_cast<unsigned char>(s[nCut]) & 0xC0) == 0x80) --nCut;
        s = s.substr(0, nCut) + kAscii[k % 7] + s.substr(nCut);
      }
      // nLen is the requested length. The built-in sentences alone hold fewer than 400 characters,
      // so without the corpus the 400 and 800 samples are shorter than recorded; both still count
      // as long.
      v.push_back({s, nLen});
    }
  }
  return v;
}

class DetectTest : public ::testing::Test {
 protected:
  // A failed load is a fatal failure in SetUp, so the test body is skipped, but TearDown still
  // runs.
  void SetUp() override { ASSERT_EQ(LoadEncodingModel(ModelPath()), 0) << ModelPath(); }
  void TearDown() override { FreeEncodingModel(); }
};

TEST_F(DetectTest, TellsUtf8GbkAndUtf16Apart) {
  // The variable multiplies the number of samples for longer runs. A value that atoi reads as 0
  // yields no samples and fails the size check below.
  const char* pszRounds = getenv("CODETRANS_DETECT_ROUNDS");
  const std::vector<Sample> vSamples = MakeSamples(pszRounds ? atoi(pszRounds) : 1);
  ASSERT_GE(vSamples.size(), 40u);
  struct Tally {
    const char* pszName;
    int nTotal = 0, nRight = 0, nLongTotal = 0, nLongRight = 0, nWrongEncoding = 0;
  } tally[3] = {{"UTF-8"}, {"GBK"}, {"UTF-16LE"}};
  for (const Sample& s : vSamples) {
    const std::string texts[3] = {s.strUtf8, Iconv(s.strUtf8, "GBK"), Iconv(s.strUtf8, "UTF-16LE")};
    for (int e = 0; e < 3; ++e) {
      ASSERT_FALSE(texts[e].empty());
      const int r = DetectEncoding(texts[e].data(), int(texts[e].size()));
      // Code 1 counts as right for UTF-8, 2 or 3 for GBK and 8 for UTF-16LE. A 0 is neither right
      // nor another encoding, so it lowers the hit rate without raising nWrongEncoding.
      const bool bRight = e == 0 ? r == 1 : e == 1 ? (r == 2 || r == 3) : r == 8;
      const bool bOther = !bRight && r != 0;
      Tally& t = tally[e];
      ++t.nTotal;
      t.nRight += bRight;
      t.nWrongEncoding += bOther;
      // Only samples of 10 or more characters can fail the test by being misread. The shorter
      // ones, 15 of the 48 in a round, just enter the printed statistics.
      if (s.nChars >= 10) {
        ++t.nLongTotal;
        t.nLongRight += bRight;
        EXPECT_TRUE(bRight) << t.pszName << " read as " << r << ": " << s.strUtf8;
      }
    }
  }
  for (const Tally& t : tally) {
    printf("%-9s all %d/%d (%.1f%%), 10+ characters %d/%d (%.1f%%), read as another encoding %d\n", t.pszName,
           t.nRight, t.nTotal, 100.0 * t.nRight / t.nTotal, t.nLongRight, t.nLongTotal,
           100.0 * t.nLongRight / t.nLongTotal, t.nWrongEncoding);
    EXPECT_GE(t.nTotal, 40);
  }
}

TEST_F(DetectTest, AsciiAndByteOrderMark) {
  // Pure ASCII is expected to give 2, one of the codes accepted for GBK above, and not a code of
  // its own.
  for (const char* p : kAscii) EXPECT_EQ(DetectEncoding(p, int(strlen(p))), 2) << p;
  const std::string strLong(5000, 'x');
  EXPECT_EQ(DetectEncoding(strLong.data(), int(strLong.size())), 2);
  // The mark alone decides, even before GBK bytes.
  const std::string strBom = "\xEF\xBB\xBF" + Iconv(kSentences[0], "GBK");
  EXPECT_EQ(DetectEncoding(strBom.data(), int(strBom.size())), 1);
  // A byte FF occurs only in UTF-16 here: the early exit gives 8.
  const std::string strFF = Iconv("\xEF\xBC\x8C", "UTF-16LE");  // full-width comma: 0C FF
  EXPECT_EQ(DetectEncoding(strFF.data(), int(strFF.size())), 8);
  EXPECT_EQ(DetectEncoding(nullptr, 10), 0);
  EXPECT_EQ(DetectEncoding("abc", 0), 0);
}

// A UTF-8 text with a stray byte (FF alone was taken for UTF-16) or a GBK fragment stays UTF-8:
// the broken bytes become U+FFFD, and the text says so once. A GBK text is still read as GBK.
TEST_F(DetectTest, MostlyUtf8TextsStayUtf8) {
  std::string strAll;
  for (const char* p : kSentences) strAll += p;
  const std::string strGbkWord = Iconv("数据", "GBK");  // 4 bytes, none a valid UTF-8 sequence
  struct Case {
    const char* name;
    std::string in, out;
    const char* note;
  } cases[] = {
      {"stray FF", std::string(kSentences[0]) + "\xFF" + kSentences[1],
       std::string(kSentences[0]) + "\xEF\xBF\xBD" + kSentences[1], "1 invalid byte"},
      {"GBK fragment", strAll + strGbkWord + strAll, strAll + "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" + strAll,
       "4 invalid byte"},
      {"GBK text", Iconv(strAll, "GBK"), strAll, nullptr},
      {"valid UTF-8", strAll, strAll, nullptr},
  };
  for (const Case& c : cases) {
    // Clears the message of the previous case, so that a note found below comes from this
    // conversion.
    SetLastErrorText("");
    // Four output bytes per input byte leave room for the worst growth here, one invalid byte
    // turning into the three bytes of U+FFFD.
    std::vector<char> vOut(c.in.size() * 4 + 1);
    int nRoom = 0;
    const int n = CodeTrans_ToUtf8(0, c.in.data(), int(c.in.size()), vOut.data(), &nRoom);
    // A zero or negative result becomes an empty string, which fails the comparison instead of
    // being cast to a huge length.
    EXPECT_EQ(std::string(vOut.data(), size_t(n > 0 ? n : 0)), c.out) << c.name;
    if (c.note != nullptr)
      EXPECT_NE(GetLastErrorCopy().find(c.note), std::string::npos) << c.name << ": " << GetLastErrorCopy();
    else
      EXPECT_EQ(GetLastErrorCopy().find("U+FFFD"), std::string::npos) << c.name;
  }
}

// A model cut or bent at each field fails with its own code and leaves no model behind.
TEST(DetectModelFile, DamagedModelsFailCleanly) {
  const std::string strModel = lumarik_test::ReadFile(ModelPath());
  ASSERT_GT(strModel.size(), size_t(kEncodingNodeOffset));
  const std::string strDir = lumarik_test::MakeTempDir("model");
  struct Case {
    const char* pszName;
    std::string strBytes;
    int nExpected;
  };
  std::string strNegative = strModel;
  const int32_t nMinus = -5;
  memcpy(&strNegative[0x18000], &nMinus, 4);
  std::string strHuge = strModel;
  const int32_t nHuge = 0x7FFFFFFF;
  memcpy(&strHuge[0x18000], &nHuge, 4);
  // The expected codes follow the order of the fields: -1 for the first table, -2 for the second
  // at 0xC000, -3 for the node count at 0x18000 and -4 for the nodes. The cut at 0x18002 leaves
  // two of the count's four bytes.
  const Case cases[] = {
      {"missing", "", -1},
      {"short first table", strModel.substr(0, 0x100), -1},
      {"short second table", strModel.substr(0, 0xC000 + 10), -2},
      {"no node count", strModel.substr(0, 0x18002), -3},
      {"short node array", strModel.substr(0, strModel.size() - 8), -4},
      {"negative node count", strNegative, -4},
      {"huge node count", strHuge, -4},
  };
  for (const Case& c : cases) {
    const std::string strPath = strDir + "/m.model";
    // All cases share one path, so the old file goes first; the "missing" case then really finds
    // none.
    std::remove(strPath.c_str());
    if (std::string(c.pszName) != "missing") {
      ASSERT_TRUE(lumarik_test::WriteFile(strPath, c.strBytes));
    }
    EXPECT_EQ(LoadEncodingModel(strPath), c.nExpected) << c.pszName;
    EXPECT_FALSE(IsEncodingModelLoaded()) << c.pszName;
    EXPECT_EQ(DetectEncoding("abc", 3), 0) << c.pszName;
  }
}

// Links and bases that point anywhere, or fail in a circle, neither crash nor hang.
TEST(DetectModelFile, WildNodesStayInBounds) {
  std::string strModel = lumarik_test::ReadFile(ModelPath());
  ASSERT_GT(strModel.size(), size_t(kEncodingNodeOffset));
  // The fixed seed makes the damage identical in each run, so a failure can be repeated.
  uint32_t nState = 12345;
  for (size_t off = kEncodingNodeOffset; off + 16 <= strModel.size(); off += 16) {
    for (int k = 0; k < 3; ++k) {
      nState = nState * 1103515245u + 12345u;
      if ((nState >> 16) % 7 == 0) {
        // The signed remainder keeps its sign, so values run from -69999 to 69999 and include
        // negative links.
        int32_t v = int32_t(nState) % 70000;
        memcpy(&strModel[off + 4 * k], &v, 4);
      }
    }
  }
  // node 1 + 'a' fails to itself
  const int32_t nSelf = 1 + 'a';
  // Done after the random damage, which could otherwise overwrite it. The node is 98, and the
  // field at byte 8 of its 16-byte record now holds 98 itself; the runs of 'a' in the text below
  // are there to reach it.
  memcpy(&strModel[kEncodingNodeOffset + 16 * nSelf + 8], &nSelf, 4);
  const std::string strPath = lumarik_test::MakeTempDir("wild") + "/w.model";
  ASSERT_TRUE(lumarik_test::WriteFile(strPath, strModel));
  // The file size and node count are unchanged, so the load has to succeed and the bent nodes get
  // as far as detection.
  ASSERT_EQ(LoadEncodingModel(strPath), 0);
  const std::string strText = Iconv(std::string(kSentences[3]) + "aaaa bbb", "UTF-16LE") + "aaaaaaaa";
  const int r = DetectEncoding(strText.data(), int(strText.size()));
  // Which encoding is reported doesn't matter here; returning at all is the point.
  EXPECT_GE(r, 0);
  FreeEncodingModel();
}

}  // namespace

namespace {

// The data builder writes the same bytes for the same inputs.
TEST(CodeTransData, BuilderIsReproducible) {
  const std::string strBuilder = lumarik_test::DataRoot() + "/tools/mkdata/mkdata";
  if (!lumarik_test::FileExists(strBuilder)) GTEST_SKIP() << "no data builder at " << strBuilder;
  const std::string strOut = lumarik_test::MakeTempDir("mkdata");
  // LUMARIK_SOURCE_DIR must be a string literal, as it is joined to its neighbours at compile
  // time. The single quotes keep paths with spaces whole.
  const std::string strCmd =
      "'" + strBuilder + "' --src '" LUMARIK_SOURCE_DIR "/data' --out '" + strOut + "' --only codetrans >/dev/null";
  ASSERT_EQ(std::system(strCmd.c_str()), 0);
  const char* const kFiles[] = {"CodeTrans.model", "GBKA.pdat", "GBKA.wordlist", "UTF8.pdat", "UTF8.wordlist",
                                "UTF2GBKA.map", "GBKA2UTF.map", "BIG5.pdat", "GBK2BIG.map", "fanti2jianti.map",
                                "jianti2fanti.map", "GBK2GBKA.map"};
  for (const char* f : kFiles) {
    const std::string strNew = lumarik_test::ReadFile(strOut + "/" + f);
    // Without this check, two empty strings would pass as equal files.
    EXPECT_FALSE(strNew.empty()) << f;
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing whole binary files, as EXPECT_EQ
    // would.
    EXPECT_TRUE(strNew == lumarik_test::ReadFile(lumarik_test::DataRoot() + "/Data/" + f)) << f;
  }
}

}  // namespace
