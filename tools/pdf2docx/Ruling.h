// Ruled tables of PDF pages: the straight rules of a page's vector graphics and the tables they
// draw around pdftotext's words (full grids, and rule-only tables such as three-line tables).
#pragma once

#include <map>
#include <string>
#include <vector>

namespace ruling {

// Rules in points from the page's top left corner, as pdftotext's boxes are.
struct HRule {
  double y, x0, x1;
};
struct VRule {
  double x, y0, y1;
};
struct PageRules {
  std::vector<HRule> h;
  std::vector<VRule> v;
};

// The rules of every page (numbered from 1) of pdftocairo's SVG rendering: straight stroked
// segments and thin filled rectangles that are not white. False when the file cannot be read.
bool ReadSvgRules(const std::string& svgPath, std::map<int, PageRules>& out);

struct Word {
  double x0, y0, x1, y1;
};

struct Cell {
  std::vector<size_t> words;  // indexes into the page's words, in reading order
  int span = 1;               // grid columns it covers
  bool continued = false;     // continues the cell above it (merged vertically)
};
struct Table {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::vector<double> colX;  // column edges: columns + 1 of them
  std::vector<std::vector<Cell>> rows;
  // A grid too small to be a table by itself (one row, or text in one column): the part of a
  // table that a page break cut off, when a table on the next or the previous page goes on.
  bool part = false;
  // Drawn with horizontal rules only (a three-line table): the rows a rule runs under.
  bool rulesOnly = false;
  std::vector<bool> ruleBelow;
};

// The tables of one page with the words they hold; every word whose centre lies in a table
// belongs to it. A table has at least two rows and two columns with text, but for grids marked
// as parts.
std::vector<Table> FindTables(const PageRules& rules, const std::vector<Word>& words);

}  // namespace ruling
