// Every character of a UTF-8 caller's text comes back: in both output texts (blanks aside) and in the
// word records, characters the engine's encoding cannot hold as themselves, bytes that are not UTF-8
// as U+FFFD (reported once), line ends as line ends, URLs as one word.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "CVorda.h"
#include "Segment/Engine.h"
#include "foundation/LastError.h"
#include "seg_rich_fixture.h"

namespace {

const char kReplacement[] = "\xEF\xBF\xBD";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string NoBlanks(const std::string& s) {
  std::string r;
  for (char c : s)
    if (!IsBlank(c)) r += c;
  return r;
}

// An output text without blanks and without the brackets the engine puts around words that hold
// blanks (the texts here hold no brackets of their own).
std::string OutputWords(const std::string& s) {
  std::string r;
  for (char c : NoBlanks(s))
    if (c != '[' && c != ']') r += c;
  return r;
}

// The caller's text as the engine gives it back: bytes that are not UTF-8 as U+FFFD, and a whole
// text without its leading byte-order mark.
std::string AsReturned(const std::string& s, bool bWholeText = false) {
  std::string r;
  size_t i = bWholeText && s.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (i < s.size()) {
    const unsigned char c = (unsigned char)s[i];
    size_t n = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    bool bOk = n > 0 && i + n <= s.size();
    for (size_t k = 1; bOk && k < n; ++k) bOk = ((unsigned char)s[i + k] & 0xC0) == 0x80;
    if (bOk && n == 3) {
      const unsigned char c1 = (unsigned char)s[i + 1];
      bOk = !(c == 0xE0 && c1 < 0xA0) && !(c == 0xED && c1 >= 0xA0);
    }
    if (bOk && n == 4) {
      const unsigned char c1 = (unsigned char)s[i + 1];
      bOk = !(c == 0xF0 && c1 < 0x90) && !(c == 0xF4 && c1 >= 0x90);
    }
    if (!bOk) {
      r += kReplacement;
      ++i;
    } else {
      r.append(s, i, n);
      i += n;
    }
  }
  return r;
}

class SegRoundTripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_strRoot = lumarik_test::MakeTempDir("segrt");
    segfix::PointLogsAt(m_strRoot);
    segrich::WriteData(m_strRoot, segrich::Options());
    ASSERT_EQ(1, EngineInit(m_strRoot.c_str(), 1)) << GetLastErrorCopy();
  }
  void TearDown() override { EngineExit(); }

  // The record words, cut from the caller's text, each with its POS name.
  std::vector<std::pair<std::string, std::string>> Records(CVorda& v, const std::string& strText) {
    int n = 0;
    const result_t* p = v.ParagraphProcessA(strText.c_str(), &n, true);
    std::vector<std::pair<std::string, std::string>> vOut;
    for (int i = 0; p && i < n; ++i) {
      EXPECT_GE(p[i].offset, 0);
      EXPECT_LE((size_t)p[i].offset + p[i].byteLength, strText.size());
      vOut.emplace_back(strText.substr(p[i].offset, p[i].byteLength), p[i].posName);
    }
    return vOut;
  }
  std::string m_strRoot;
};

// Words of a tagged output text in order, with the records of the same text: each record's word (as
// returned) and its tag, with blanks, brackets and the tag delimiter between them and nothing else.
::testing::AssertionResult TaggedOutputFollowsRecords(const std::string& strOut,
                                                      const std::vector<std::pair<std::string, std::string>>& vRecords) {
  size_t k = 0;
  auto SkipBlanks = [&] {
    while (k < strOut.size() && (IsBlank(strOut[k]) || strOut[k] == '[')) ++k;
  };
  for (const auto& r : vRecords) {
    const std::string strWord = AsReturned(r.first);
    if (NoBlanks(strWord).empty()) continue;
    SkipBlanks();
    if (strOut.compare(k, strWord.size(), strWord) != 0)
      return ::testing::AssertionFailure() << "word '" << strWord << "' not at " << k << " of: " << strOut;
    k += strWord.size();
    if (r.second.empty()) continue;
    if (k < strOut.size() && (strOut[k] == ']' || strOut[k] == '/')) ++k;
    if (strOut.compare(k, r.second.size(), r.second) != 0)
      return ::testing::AssertionFailure() << "tag '" << r.second << "' not at " << k << " of: " << strOut;
    k += r.second.size();
  }
  SkipBlanks();
  if (k != strOut.size()) return ::testing::AssertionFailure() << "left over at " << k << ": " << strOut;
  return ::testing::AssertionSuccess();
}

TEST_F(SegRoundTripTest, CharactersOutsideTheEngineEncodingComeBackAsThemselves) {
  CVorda v;
  const struct {
    const char* pszText;
    std::vector<std::string> vWords;  // words that stand alone in the untagged output
  } kCases[] = {
      {"我😀你𠀀好", {"😀", "𠀀"}},
      {"한국어와 中国", {"한국어와"}},
      {"Cafe\xCC\x81 naïve", {"naïve"}},  // a combining mark, a letter GBK cannot hold
      {"中\xEF\xBB\xBF国\xE2\x80\x8B人", {"\xEF\xBB\xBF", "\xE2\x80\x8B"}},  // U+FEFF and U+200B
  };
  for (const auto& c : kCases) {
    const std::string strText = c.pszText;
    const std::string strOut = v.ParagraphProcess(c.pszText, 0);
    EXPECT_EQ(NoBlanks(strText), NoBlanks(strOut)) << strOut;
    for (const std::string& w : c.vWords)
      EXPECT_NE(std::string::npos, (" " + strOut).find(" " + w + " ")) << w << " in: " << strOut;
    const std::string strTagged = v.ParagraphProcess(c.pszText, 1);
    EXPECT_TRUE(TaggedOutputFollowsRecords(strTagged, Records(v, strText)));
  }
  // A leading byte-order mark is no word: the first record starts after it.
  int n = 0;
  const result_t* p = v.ParagraphProcessA("\xEF\xBB\xBF我爱中国", &n, true);
  ASSERT_GT(n, 0);
  EXPECT_EQ(3, p[0].offset);
}

TEST_F(SegRoundTripTest, BytesThatAreNotUtf8BecomeReplacementCharactersReportedOnce) {
  CVorda v;
  SetLastErrorText("");
  const std::string strText = "ab\xFF\xFE中国\xC3 人民\xE4\xB8";  // stray bytes, a cut lead byte at the end
  const std::string strOut = v.ParagraphProcess(strText.c_str(), 0);
  EXPECT_EQ(NoBlanks(AsReturned(strText, true)), NoBlanks(strOut)) << strOut;
  EXPECT_NE(std::string::npos, GetLastErrorCopy().find("not UTF-8")) << GetLastErrorCopy();
  const std::string strLog = segfix::ReadErrorLog(m_strRoot);
  size_t nLines = 0;
  for (size_t k = strLog.find("not UTF-8"); k != std::string::npos; k = strLog.find("not UTF-8", k + 1)) ++nLines;
  EXPECT_EQ(1u, nLines) << strLog;
  // The records cover the bad bytes too, and a GBK text handed over as UTF-8 gives UTF-8 back.
  std::string strJoined;
  for (const auto& r : Records(v, strText)) strJoined += r.first;
  EXPECT_EQ(NoBlanks(strText), NoBlanks(strJoined));
  const std::string strGbk = segrich::G("我爱中国");
  EXPECT_EQ(NoBlanks(AsReturned(strGbk)), NoBlanks(v.ParagraphProcess(strGbk.c_str(), 0)));
}

TEST_F(SegRoundTripTest, LineEndsComeBackAsLineEnds) {
  CVorda v;
  std::string strLong;  // over 100 bytes: cut into lines
  for (int i = 0; i < 12; ++i) strLong += "我爱中国";
  const struct {
    std::string strText;
    size_t nLineEnds;  // "\r\n" for CRLF texts, "\n" for LF texts
    bool bCrLf;
  } kCases[] = {
      {"你好\r\n世界\r\n", 2, true},
      {"你好\n世界\n", 2, false},
      {strLong + "\r\n" + strLong + "\r\n" + strLong, 2, true},
      {strLong + "\n" + strLong + "\n\n" + strLong, 3, false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(NoBlanks(c.strText), NoBlanks(v.ParagraphProcess(c.strText.c_str(), 0)));
    for (int nPOS = 0; nPOS < 2; ++nPOS) {
      const std::string strOut = v.ParagraphProcess(c.strText.c_str(), nPOS);
      const std::string strEnd = c.bCrLf ? "\r\n" : "\n";
      size_t nFound = 0;
      for (size_t k = strOut.find(strEnd); k != std::string::npos; k = strOut.find(strEnd, k + strEnd.size()))
        ++nFound;
      EXPECT_EQ(c.nLineEnds, nFound) << strOut;
    }
  }
}

TEST_F(SegRoundTripTest, UrlsWithQueryAndFragmentAreOneWord) {
  CVorda v;
  const std::string kUrl = "https://www.example.com/path?a=1&b=2#top";
  const char* const kTexts[] = {
      "见https://www.example.com/path?a=1&b=2#top。",
      "see https://www.example.com/path?a=1&b=2#top, ok",
      "中国 https://www.example.com/path?a=1&b=2#top 人民",
  };
  for (const char* pszText : kTexts) {
    bool bFound = false;
    for (const auto& r : Records(v, pszText))
      if (r.first == kUrl) {
        bFound = true;
        EXPECT_EQ("xu", r.second) << pszText;
      }
    EXPECT_TRUE(bFound) << pszText << " -> " << v.ParagraphProcess(pszText, 1);
    EXPECT_NE(std::string::npos, std::string(v.ParagraphProcess(pszText, 1)).find(kUrl + "/xu")) << pszText;
  }
}

// Random mixed texts: both output texts give the text back (blanks aside), the tagged one word by
// word with the records, and the records cover every byte that is not a blank, in order.
TEST_F(SegRoundTripTest, RandomMixedTextsComeBackWhole) {
  CVorda v;
  const std::vector<std::string> vParts = {
      "中", "国", "人", "民", "我", "爱", "的", "，", "。", "三", "十", "年", "月", "张", "村", "“", "”", "一",
      "a", "b", "Z", "word", "0", "7", "12", ".", "@", "-", "/", ":", "?", "=", "&", "#", "'", "\"", "^^", "(",
      " ", "  ", "\t", "\r\n", "\n", "\r",                             // blanks and line ends
      "😀", "𠀀", "한", "é", "e\xCC\x81", "\xEF\xBB\xBF", "\xE2\x80\x8B", "€",  // outside GBK or combining
      "\x01", "\x1B", "\x7F",                                          // controls
      "\xFF", "\x80", "\xC3", "\xE4\xB8", "\xED\xA0\x80",               // not UTF-8
      "http://x.cn/a?b=1#c",
  };
  std::mt19937 rng(20261226);
  for (int nCase = 0; nCase < 300; ++nCase) {
    std::string strText;
    const int nParts = 1 + (int)(rng() % (nCase % 4 == 0 ? 160 : 40));
    for (int i = 0; i < nParts; ++i) strText += vParts[rng() % vParts.size()];
    const std::string strWant = NoBlanks(AsReturned(strText, true));
    const std::string strPlain = v.ParagraphProcess(strText.c_str(), 0);
    ASSERT_EQ(strWant, OutputWords(strPlain)) << "case " << nCase << ": " << strText << "\n-> " << strPlain;
    // Words the pipeline learns from the text are in place before the two calls compared.
    Records(v, strText);
    Records(v, strText);
    const std::string strTagged = v.ParagraphProcess(strText.c_str(), 1);
    const auto vRecords = Records(v, strText);
    ASSERT_TRUE(TaggedOutputFollowsRecords(strTagged, vRecords)) << "case " << nCase << ": " << strText;
    std::string strJoined;
    for (const auto& r : vRecords) strJoined += AsReturned(r.first);
    ASSERT_EQ(strWant, NoBlanks(strJoined)) << "case " << nCase << ": " << strText;
  }
}

}  // namespace
