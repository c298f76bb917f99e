// Tokenizing, line pieces and values of tagged and JSON-like texts.
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/TextUtil.h"

namespace {

// Drives functions that cut a text by writing a NUL into the caller's buffer and keeping the byte
// it replaced. Tokens holds one state for the whole walk: the first Tokenize call gets the text
// and the optional end, later calls pass null and go on from the state. Its buffer must equal the
// input again afterwards. Lines does the same walk for StrLine, but there the caller puts the byte
// back. The tag, attribute and JSON lookups only read, and return a position or null.
std::vector<std::string> Tokens(const std::string& strText, const char* pszDelims, bool bKeepNumbers,
                                size_t nEnd = std::string::npos) {
  std::string strBuf = strText;
  TokenizerState st;
  st.bKeepNumbers = bKeepNumbers;
  char* pEnd = nEnd == std::string::npos ? nullptr : &strBuf[0] + nEnd;
  std::vector<std::string> v;
  // Tokens are copied at once, because the cut byte is put back later and the pointer would then
  // read on into the following text.
  for (char* p = Tokenize(st, &strBuf[0], pEnd, pszDelims); p != nullptr; p = Tokenize(st, nullptr, nullptr, pszDelims))
    v.emplace_back(p);
  EXPECT_EQ(strBuf, strText) << "every cut byte is put back";
  return v;
}

using V = std::vector<std::string>;

TEST(TextSplit, Tokenize) {
  struct Case {
    const char* pszText;
    const char* pszDelims;
    bool bKeepNumbers;
    V vWant;
  };
  // With numbers kept, a delimiter right before a digit does not cut, so 1,000.5 stays whole. In
  // 2..3 the first dot is followed by another dot and cuts, and the second goes with it as part of
  // the same run.
  const Case cases[] = {
      {"price 1,000.5 yuan", " ,", true, {"price", "1,000.5", "yuan"}},
      {"a, b", " ,", true, {"a", "b"}},
      {"price 1,000.5 yuan", " ,", false, {"price", "1", "000.5", "yuan"}},
      {"1.5 and 2..3 or 4.", " .", true, {"1.5", "and", "2", "3", "or", "4"}},
      {"x,y,1", ",", true, {"x", "y,1"}},  // a comma stays before a digit
      {"  \t\r lead;trail ; ", ";", false, {"lead", "trail "}},  // blanks only skipped before a token
      {"", " ", false, {}},
      {";;;", ";", false, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Tokens(c.pszText, c.pszDelims, c.bKeepNumbers), c.vWant) << c.pszText;
  // A token that runs to a given end is cut there too (and the byte put back afterwards).
  EXPECT_EQ(Tokens("abc def ghi", " ", false, 7), (V{"abc", "def"}));
  // Byte 7 is the blank after def, but byte 6 is its last letter, so the token loses it.
  EXPECT_EQ(Tokens("abc def ghi", " ", false, 6), (V{"abc", "de"}));
}

TEST(TextSplit, TokenizeStateRecord) {
  char szText[] = "a, \tb;c";
  TokenizerState st;
  char* p = Tokenize(st, szText, nullptr, ",;");
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p, "a");
  EXPECT_FALSE(st.bAtEnd);
  // The comma now holds the NUL and survives only in cSaved. The run also takes in the blank and
  // the tab skipped before the next token.
  EXPECT_EQ(st.cSaved, ',');
  EXPECT_EQ(st.strDelimRun, ", \t");
  p = Tokenize(st, nullptr, nullptr, ",;");
  EXPECT_STREQ(p, "b");
  EXPECT_EQ(st.strDelimRun, ";");
  p = Tokenize(st, nullptr, nullptr, ",;");
  EXPECT_STREQ(p, "c");
  // The last token ends at the text's own NUL, so no byte was replaced and cSaved is 0. A further
  // call has to return null and not read on.
  EXPECT_TRUE(st.bAtEnd);
  EXPECT_EQ(st.cSaved, 0);
  EXPECT_EQ(Tokenize(st, nullptr, nullptr, ",;"), nullptr);
  TokenizerState stFresh;
  // A state that was never given a text has nothing to continue.
  EXPECT_EQ(Tokenize(stFresh, nullptr, nullptr, ","), nullptr);
}

TEST(TextSplit, SplitByChars) {
  struct Case {
    const char* pszText;
    const char* pszDelims;
    V vWant;
  };
  // Line breaks cut although only the semicolon is passed, and empty pieces are dropped: b, CR LF
  // and two semicolons lead straight to c.
  const Case cases[] = {
      {"a;b\r\n;;c\n", ";", {"a", "b", "c"}},
      {"x;\n;y", ";", {"x", "y"}},
      {"1,000", ",", {"1", "000"}},  // numbers are not kept together here
      {"", ";", {}},
  };
  for (const Case& c : cases) {
    V v{"stale"};
    EXPECT_EQ(SplitByChars(c.pszText, c.pszDelims, v), static_cast<int>(c.vWant.size()));
    EXPECT_EQ(v, c.vWant) << c.pszText;
  }
}

struct Piece {
  std::string strText;
  bool bMarked;
  bool operator==(const Piece& o) const { return strText == o.strText && bMarked == o.bMarked; }
};
// Lets gtest print the pieces of a failed comparison, with ^ before a marked one. It has to stay
// in the namespace of Piece to be found by argument lookup.
std::ostream& operator<<(std::ostream& os, const Piece& p) { return os << (p.bMarked ? "^" : "") << p.strText; }

// Copies the piece first, then restores the byte at pCut and goes on from that same byte, so
// StrLine itself must skip the line break or mark it finds there. A null pCut means the piece ran
// to the end of the text.
std::vector<Piece> Lines(const std::string& strText, bool bMarks) {
  std::string strBuf = strText;
  std::vector<Piece> v;
  char* p = &strBuf[0];
  // The limit turns a cut that does not move forward into a failed comparison instead of an
  // endless loop.
  for (int nGuard = 0; nGuard < 100; ++nGuard) {
    char* pCut = nullptr;
    char cSaved = 'z';
    bool bMarked = false;
    char* pPiece = StrLine(p, pCut, cSaved, bMarked, bMarks);
    if (pPiece == nullptr) break;
    v.push_back({pPiece, bMarked});
    if (pCut == nullptr) break;
    *pCut = cSaved;
    p = pCut;
  }
  return v;
}

TEST(TextSplit, StrLine) {
  struct Case {
    const char* pszText;
    bool bMarks;
    std::vector<Piece> vWant;
  };
  // Between two ^^ a line break does not cut, so marked and text stay one piece. Without the
  // closing pair the carets are ordinary text and the line break cuts again. Pieces that would be
  // empty do not appear.
  const Case cases[] = {
      {"  line1\r\nline2\n\n", false, {{"line1", false}, {"line2", false}}},
      {"a\rb", false, {{"a", false}, {"b", false}}},
      {"^^marked\ntext^^ rest", true, {{"marked\ntext", true}, {"rest", false}}},
      {"abc^^x^^def", true, {{"abc", false}, {"x", true}, {"def", false}}},
      {"abc^^x^^", true, {{"abc", false}, {"x", true}}},
      {"abc^^x\nnext", true, {{"abc^^x", false}, {"next", false}}},  // never closed
      {"a\nb^^c^^", true, {{"a", false}, {"b", false}, {"c", true}}},
      {"^^x^^", false, {{"^^x^^", false}}},
      {" \r\n\t", true, {}},
      {"", true, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Lines(c.pszText, c.bMarks), c.vWant) << c.pszText;

  char* pCut = nullptr;
  char cSaved = 0;
  bool bMarked = true;
  EXPECT_EQ(StrLine(nullptr, pCut, cSaved, bMarked, true), nullptr);
  char szText[] = "one\ntwo";
  EXPECT_STREQ(StrLine(szText, pCut, cSaved, bMarked, false), "one");
  // The line break is at byte 3 and has been overwritten with NUL, so the caller needs both pCut
  // and cSaved to undo the cut.
  EXPECT_EQ(pCut, szText + 3);
  EXPECT_EQ(cSaved, '\n');
}

TEST(TextSplit, TagAttributeAndJsonValues) {
  std::string strValue = "stale";
  const char* pszXml = "<a>1</a><b>two</b><n>42</n><open>tail";
  // The returned pointer stands on the closing tag, from where a caller can search on. A tag that
  // is never closed gives the rest of the text, and a missing one gives null and clears the old
  // value.
  const char* p = GetTagText(pszXml, "b", strValue);
  EXPECT_EQ(strValue, "two");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(strncmp(p, "</b>", 4), 0);
  EXPECT_NE(GetTagText(pszXml, "open", strValue), nullptr);
  EXPECT_EQ(strValue, "tail");
  EXPECT_EQ(GetTagText(pszXml, "missing", strValue), nullptr);
  EXPECT_EQ(strValue, "");
  EXPECT_EQ(GetTagInt(pszXml, "n"), 42);
  EXPECT_EQ(GetTagInt(pszXml, "missing"), 0);

  // Four bytes take three characters and the NUL: two fits exactly, tail is shortened, and both
  // return 1.
  char szBuf[4];
  EXPECT_EQ(GetTagTextBuf(pszXml, "b", szBuf, sizeof szBuf), 1);
  EXPECT_STREQ(szBuf, "two");
  EXPECT_EQ(GetTagTextBuf(pszXml, "open", szBuf, sizeof szBuf), 1);
  EXPECT_STREQ(szBuf, "tai");  // cut to the buffer
  EXPECT_EQ(GetTagTextBuf(pszXml, "missing", szBuf, sizeof szBuf), 0);
  EXPECT_STREQ(szBuf, "");
  EXPECT_EQ(GetTagTextBuf(pszXml, std::string(250, 'n').c_str(), szBuf, sizeof szBuf), 0);

  const char* pszTag = "<w:sz w:val=\"24\" w:x=\"open";
  p = GetAttrText(pszTag, "w:val", strValue);
  EXPECT_EQ(strValue, "24");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(*p, '"');
  EXPECT_NE(GetAttrText(pszTag, "w:x", strValue), nullptr);
  EXPECT_EQ(strValue, "open");
  // The attribute name starts at byte 6. A limit of 3 lies before it, while a limit of 6 still
  // accepts it, so the limit is the last allowed start.
  EXPECT_EQ(GetAttrText(pszTag, "w:val", strValue, pszTag + 3), nullptr);  // found after the limit
  EXPECT_EQ(strValue, "");
  EXPECT_NE(GetAttrText(pszTag, "w:val", strValue, pszTag + 6), nullptr);

  const char* pszJson = "{\"name\": \"Li Hua\", \"n\":\"5\", \"tail\":\"abc";
  p = GetJsonText(pszJson, "name", strValue);
  EXPECT_EQ(strValue, "Li Hua");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(*p, '"');
  // The number is read out of its quotes. A missing key gives 0, which cannot be told from a
  // stored 0.
  EXPECT_EQ(GetJsonInt(pszJson, "n"), 5);
  EXPECT_NE(GetJsonText(pszJson, "tail", strValue), nullptr);
  EXPECT_EQ(strValue, "abc");
  EXPECT_EQ(GetJsonText(pszJson, "none", strValue), nullptr);
  EXPECT_EQ(strValue, "");
  EXPECT_EQ(GetJsonInt(pszJson, "none"), 0);
}

}  // namespace
