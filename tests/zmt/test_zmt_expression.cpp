// Rule expression parser: its edge cases and the faults it must not repeat.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "ZMT/RuleExpression.h"
#include "foundation/LastError.h"

namespace {

std::string Words(const BlockText& b) {
  std::string s;
  for (size_t i = 0; i < b.vecWords.size(); ++i) s += (i ? "|" : "") + b.vecWords[i];
  return s;
}

// A compact picture of a parse: grids as {blocks} with word|word(rep,gap), s flag and grid gap.
std::string Picture(const RuleExpression& e) {
  std::string s;
  for (size_t g = 0; g < e.vecGrids.size(); ++g) {
    const GridText& G = e.vecGrids[g];
    s += "{";
    for (size_t b = 0; b < G.vecBlocks.size(); ++b) {
      s += G.vecBlocks[b].nNegated ? "-" : "";
      s += Words(G.vecBlocks[b]) + "(" + std::to_string(G.vecRepeats[b]) + "," + std::to_string(G.vecGaps[b]) + ")";
    }
    s += "}";
    if (G.nSFlag) s += "s";
    s += std::to_string(e.vecGridGaps[g]);
  }
  return s;
}

struct ParseCase {
  const char* pszText;
  int nResult;
  const char* pszPicture;
};

}  // namespace

TEST(ZmtExpression, EdgeCasesOfThePart) {
  const ParseCase cases[] = {
      {"{[a;b]}", 1, "{a|b(1,1)}1"},
      {"{[a]2+1+[b]}s+3+{[c]}", 1, "{a(2,1)b(1,1)}s3{c(1,1)}1"},
      {"{[a]+3+[b]}", 1, "{a(1,3)b(1,1)}1"},
      {"{[-(x;y)]}", 1, "{-x|y(1,1)}1"},
      {"{a;b}", 1, "{a|b(1,-1)}1"},
      {"{[a^]b]}", 1, "{a]b(1,1)}1"},
      {"{[a^;b]}", 1, "{a^;b(1,1)}1"},
      {"{[a][b]}", 1, "{a(1,1)b(1,1)}1"},
      {"{[a]+[b]}", 1, "{a(1,1)b(1,1)}1"},
      {"{[a]}{[b]}", 1, "{a(1,1)}1{b(1,1)}1"},
      {"{[a]}+{[b]}", 1, "{a(1,1)}1{b(1,1)}1"},
      {"{[a]}s{[b]}", 1, "{a(1,1)}s1{b(1,1)}1"},
      {"{[a]0+[b]}", 1, "{a(0,1)b(1,1)}1"},
      {"{[/n;/LB]}", 1, "{/n|/LB(1,1)}1"},
      {"[a]", -1, ""},
      {"{[a]", -1, ""},
  };
  for (const ParseCase& c : cases) {
    RuleExpression e;
    EXPECT_EQ(c.nResult, ParseRuleExpression(c.pszText, e)) << c.pszText;
    if (c.nResult > 0) {
      EXPECT_EQ(c.pszPicture, Picture(e)) << c.pszText;
    }
  }
}

TEST(ZmtExpression, Messages) {
  RuleExpression e;
  EXPECT_EQ(-1, ParseRuleExpression("[a]", e));
  EXPECT_EQ("[处应该为区格的起始符合'{'", GetLastErrorCopy());
  EXPECT_EQ(-1, ParseRuleExpression("{[a]", e));
  EXPECT_EQ("{[后面缺乏区格的结束符合'}'", GetLastErrorCopy());
  EXPECT_EQ("{[a]", e.strText);
  // grids parsed before the error stay
  EXPECT_EQ(-1, ParseRuleExpression("{[a]}{[b]", e));
  ASSERT_EQ(1u, e.vecGrids.size());
}

TEST(ZmtExpression, LongMessageIsCutAtACharacterBoundary) {
  RuleExpression e;
  // a wrong first character is quoted whole
  EXPECT_EQ(-1, ParseRuleExpression("中{[a]}", e));
  EXPECT_EQ("中处应该为区格的起始符合'{'", GetLastErrorCopy());
  EXPECT_EQ(-1, ParseRuleExpression("{中", e));
  EXPECT_EQ("{中后面缺乏区格的结束符合'}'", GetLastErrorCopy());
  std::string s = "{[a]}";
  for (int i = 0; i < 600; ++i) s += "中";
  s += "{[b]";
  EXPECT_EQ(-1, ParseRuleExpression(s, e));
  const std::string msg = GetLastErrorCopy();
  const std::string tail = "后面缺乏区格的结束符合'}'";
  ASSERT_GT(msg.size(), tail.size());
  const std::string quoted = msg.substr(0, msg.size() - tail.size());
  EXPECT_LE(quoted.size(), 1023u);
  EXPECT_GE(quoted.size(), 1020u);
  EXPECT_EQ(0u, (quoted.size() - 5) % 3);  // whole three-byte characters only
}

TEST(ZmtExpression, Normalisation) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {" \t\r\n{[a]}", "{[a]}"},
      {"{[new   york]}", "{[new york]}"},
      {"{[a] + [b]}", "{[a]+[b]}"},
      {"{[a + b]}", "{[a +b]}"},
      {"{ [a]}", "{[a]}"},
      {"{[a\t\tb]}", "{[a b]}"},
  };
  for (const auto& c : cases) {
    RuleExpression e;
    ParseRuleExpression(c.in, e);
    EXPECT_EQ(c.out, e.strText) << c.in;
  }
  RuleExpression e;
  ASSERT_EQ(1, ParseRuleExpression("{[new   york]}", e));
  EXPECT_EQ("new york", e.vecGrids[0].vecBlocks[0].vecWords[0]);
}

// The faults of a close reading, built soundly.
TEST(ZmtExpression, FaultsBuiltSoundly) {
  const ParseCase cases[] = {
      // a repeat count without a later "+" goes on at the next "["
      {"{[a]2[b]}", 1, "{a(2,1)b(1,1)}1"},
      {"{[a]3[b]2[c]}", 1, "{a(3,1)b(2,1)c(1,1)}1"},
      // a "+" after the next block does not give this block a gap
      {"{[a]2[b]+5+[c]}", 1, "{a(2,1)b(1,5)c(1,1)}1"},
      // empty words are dropped
      {"{[a;]}", 1, "{a(1,1)}1"},
      {"{[;;a;;b;]}", 1, "{a|b(1,1)}1"},
      {"{[]}", 1, "{(1,1)}1"},
      // numbers are clamped
      {"{[a]99999999999999999999+99999999999+[b]}+88888888888888+{[c]}", 1, "{a(1000,1000)b(1,1)}1000{c(1,1)}1"},
      // escapes read left to right: in ^^] the "]" acts
      {"{[a^^]b]}", 1, "{a^(1,1)}1"},
      {"{[a^^^]b]}", 1, "{a^]b(1,1)}1"},
      {"{[a^^;b]}", 1, "{a^|b(1,1)}1"},
      {"{[-(a^^)b]}", 1, "{-a^(1,1)}1"},
      {"{[a]^^}", 1, "{a(1,1)}1"},
  };
  for (const ParseCase& c : cases) {
    RuleExpression e;
    EXPECT_EQ(c.nResult, ParseRuleExpression(c.pszText, e)) << c.pszText;
    if (c.nResult > 0) {
      EXPECT_EQ(c.pszPicture, Picture(e)) << c.pszText;
    }
  }
}

TEST(ZmtExpression, Unescape) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"a^]b", "a]b"}, {"^^", "^"}, {"^^^^", "^^"}, {"a^;b", "a^;b"}, {"a^", "a^"}, {"^{^}^[^]^(^)", "{}[]()"}};
  for (const auto& c : cases) {
    std::string s = c.in;
    UnescapeRuleText(s);
    EXPECT_EQ(c.out, s) << c.in;
  }
}

TEST(ZmtExpression, CutUtf8) {
  EXPECT_EQ("ab", CutUtf8("ab", 5));
  EXPECT_EQ("中", CutUtf8("中文", 4));
  EXPECT_EQ("中", CutUtf8("中文", 5));
  EXPECT_EQ("中文", CutUtf8("中文", 6));
  EXPECT_EQ("", CutUtf8("中", 2));
}

// The parser is a loop: a 1 MB expression of many grids, of one huge grid and of one huge block each
// parse in time linear in the length (no recursion, no rescans).
TEST(ZmtExpression, OneMegabyteParsesInLinearTime) {
  auto timed = [](const std::string& s, int nExpected, size_t* pnGrids) {
    RuleExpression e;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(nExpected, ParseRuleExpression(s, e));
    const auto t1 = std::chrono::steady_clock::now();
    if (pnGrids) *pnGrids = e.vecGrids.size();
    return std::chrono::duration<double>(t1 - t0).count();
  };
  auto build = [](const std::string& unit, size_t nBytes, const std::string& head, const std::string& tail) {
    std::string s = head;
    while (s.size() + unit.size() + tail.size() < nBytes) s += unit;
    return s + tail;
  };
  const size_t kMB = 1 << 20;
  const std::vector<std::string> shapes[] = {
      {"{[a;b]2+3+[c]}s+2+", "", "{[z]}"},
      {"[a]2[b]", "{", "}"},          // repeats without "+": each block looks only up to the next "["
      {"a;", "{[", "]}"},             // one block of many words
      {"^]", "{[", "]}"},             // escapes
      {"[x", "{", "}"},               // blocks without "]"
      {"x", "{", ""},                 // an unclosed grid: the error path
  };
  for (const auto& sh : shapes) {
    const int nExpected = sh[2].empty() ? -1 : 1;
    const std::string small = build(sh[0], kMB / 16, sh[1], sh[2]);
    const std::string big = build(sh[0], kMB, sh[1], sh[2]);
    size_t nGrids = 0;
    double tSmall = 1e9;
    for (int i = 0; i < 3; ++i) tSmall = std::min(tSmall, timed(small, nExpected, nullptr));
    double tBig = 1e9;
    for (int i = 0; i < 2; ++i) tBig = std::min(tBig, timed(big, nExpected, &nGrids));
    // 16 times the text: well under 16 * 8 times the time (a quadratic walk would take ~256 times)
    EXPECT_LT(tBig, 128 * tSmall + 0.05) << sh[0] << " small " << tSmall << " big " << tBig;
    EXPECT_LT(tBig, 5.0) << sh[0];
  }
}
