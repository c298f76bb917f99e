// The match expression of a knowledge rule: grids {...} of blocks [...] of alternative words.
// The parser is a single forward walk over a copy of the text (no recursion), linear in its length.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One [...]: its alternative words (a word beginning with "/" names a part-of-speech tag).
struct BlockText {
  std::vector<std::string> vecWords;
  int32_t nNegated = 0;  // 1 when the block begins with "-"
};

// One {...}: its blocks with one repeat count and one gap per block.
struct GridText {
  std::vector<BlockText> vecBlocks;
  std::vector<int32_t> vecRepeats;  // 1 when none written
  std::vector<int32_t> vecGaps;     // 1 when none written; -1 for a grid without "["
  int32_t nSFlag = 0;               // 1 when the grid is followed by "s"
};

struct RuleExpression {
  std::string strText;               // the normalised expression, kept when parsing fails
  std::vector<GridText> vecGrids;
  std::vector<int32_t> vecGridGaps;  // one per grid, 1 when none written
};

// Repeat counts, gaps and grid gaps are clamped to 0 .. kRuleNumberMax.
constexpr int32_t kRuleNumberMax = 1000;

// 1, or -1 with the parser's message (Chinese) in the last-error text. The output's text is
// set in both cases and grids parsed before an error stay.
int ParseRuleExpression(const std::string& strExpression, RuleExpression& expr);
// The text inside one {...}. Always 1.
int ParseRuleGrid(const std::string& strInside, GridText& grid);
// The text of one block (between "[" and "]"). Always 1. Empty words are dropped.
int ParseRuleBlock(const std::string& strBlock, BlockText& block);
// Removes the "^" before each of {}[]()^, reading escapes left to right.
void UnescapeRuleText(std::string& strText);
// The expression's normalisation step alone.
std::string NormalizeRuleText(const std::string& strExpression);
// The first nMaxBytes bytes of a UTF-8 text at most, cut at a character boundary.
std::string CutUtf8(const std::string& strText, size_t nMaxBytes);
