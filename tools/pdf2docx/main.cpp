// pdf2docx 1 PATH FOLDER: a PDF (text layer), a PostScript file or a page image
// becomes FOLDER/NAME.docx with one paragraph per text block (a paragraph broken by a page
// break or a picture is one again, pieces of one line far apart are one line); block font sizes
// are kept, headings get the heading styles their numbering and size call for, and contents
// lines their page references. Text inside the ruled tables of the pages (their rules read from
// pdftocairo's drawing of them) becomes Word tables, and pictures side by side with their labels
// under them a table without rules. Page images and PDFs without text go through OCR.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <unistd.h>

#include "ConvKit.h"
#include "Ruling.h"

using namespace convkit;

namespace {

struct Para {
  std::string text;
  double sizePt = 12;
  // A picture of the page (its file in the work folder): a paragraph of its own.
  std::string image;
  // Geometry of the block for merging lines of one paragraph.
  int page = 0;
  double firstX = 0, lastX = 0, lastRight = 0, lastBottom = 0, top = 0, lineH = 0;
  double firstBottom = 0, lastTop = 0, boxLeft = 0, boxRight = 0;
  int lines = 0;
  // The page of its last line, when it runs over a page break (0: its page).
  int endPage = 0;
  // The right edge of the page's text column.
  double colRight = 0;
  // Another block stands beside its first / last line: a table row or a side note.
  bool firstBeside = false, lastBeside = false;
  // Word box heights (height, bytes) of words all in CJK, of words without CJK, and of mixed
  // words beginning with CJK or not (their box is that of their first font).
  std::vector<std::pair<double, size_t>> cjkH, otherH, mixedCjkH, mixedOtherH;
  // Pieces of one line far apart (a cover or form field and its value): a paragraph of its own.
  bool formRow = false;
  // Pieces of one line joined: they keep standing apart from the lines around them, as the pieces did.
  bool joinedRow = false;
  // A ruled table: its rows of cells and its column widths (points).
  struct Cell {
    std::string text;
    double sizePt = 12;
    int span = 1;            // grid columns
    bool continued = false;  // merged with the cell above
    std::string image;       // a picture in the cell (sub-figures side by side)
  };
  std::vector<std::vector<Cell>> rows;
  std::vector<double> colW;
  std::vector<double> cellRights;  // where the last line of each cell with text ends
  bool rulesOnly = false;          // drawn with horizontal rules only, under the rows marked
  std::vector<bool> ruleBelow;
  bool frameless = false;          // no rules at all: pictures laid out side by side
  bool IsTable() const { return !rows.empty(); }
};

bool IsCjk(uint32_t cp) {
  return (cp >= 0x2E80 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFF00 && cp <= 0xFFEF) ||
         (cp >= 0x3000 && cp <= 0x303F) || (cp >= 0x20000 && cp <= 0x2FFFF);
}
uint32_t FirstCp(const std::string& s) {
  size_t i = 0;
  return s.empty() ? 0 : NextCodePoint(s, i);
}
uint32_t LastCp(const std::string& s) {
  if (s.empty()) return 0;
  size_t i = s.size() - 1;
  while (i > 0 && ((unsigned char)s[i] & 0xc0) == 0x80) --i;
  return NextCodePoint(s, i);
}
// Joins two pieces of text: no blank between CJK characters.
void AppendPiece(std::string& out, const std::string& piece) {
  if (piece.empty()) return;
  if (!out.empty() && !(IsCjk(LastCp(out)) && IsCjk(FirstCp(piece))) && out.back() != ' ') out += ' ';
  out += piece;
}

// "12", "xii", "- 3 -", "第 3 页" and the like.
bool IsPageNumber(const std::string& t) {
  std::string core;
  for (char c : t)
    if (c != ' ' && c != '-') core += c;
  if (core.compare(0, 3, "第") == 0 && core.size() > 6 && core.compare(core.size() - 3, 3, "页") == 0)
    core = core.substr(3, core.size() - 6);
  if (core.empty() || core.size() > 8) return false;
  bool digits = true, roman = true;
  for (char c : core) {
    digits = digits && std::isdigit((unsigned char)c);
    roman = roman && std::strchr("ivxlcdmIVXLCDM", c) != nullptr;
  }
  return digits || roman;
}

bool HasLeaders(const std::string& t) {
  std::string core;
  for (char c : t)
    if (c != ' ') core += c;
  return core.find("....") != std::string::npos || core.find("⋅⋅⋅") != std::string::npos ||
         core.find("···") != std::string::npos || core.find("…") != std::string::npos;
}

double SnapSize(double pt) {
  static const double common[] = {7.5, 9, 10.5, 12, 14, 15, 16, 18, 20, 22, 24, 26, 28, 36, 42};
  double best = pt, bestDiff = 1e9;
  for (double c : common)
    if (std::fabs(c - pt) < bestDiff) {
      bestDiff = std::fabs(c - pt);
      best = c;
    }
  if (bestDiff <= pt * 0.08) return best;
  return std::round(pt * 2) / 2;
}

// The last character of the text after blanks and closing quotes and brackets.
uint32_t LastMark(const std::string& t) {
  static const std::set<uint32_t> kClosers = {'"', '\'', ')', ']', 0x201D, 0x2019, 0xFF09, 0x3011, 0x300B,
                                              0x300D, 0x300F, 0x3009, 0x3015, 0xFF3D};
  std::vector<uint32_t> cps;
  for (size_t i = 0; i < t.size();) cps.push_back(NextCodePoint(t, i));
  while (!cps.empty() && (cps.back() == ' ' || kClosers.count(cps.back()))) cps.pop_back();
  return cps.empty() ? 0 : cps.back();
}

// A sentence ends the text: a paragraph may end there.
bool EndsSentenceMark(const std::string& t) {
  static const std::set<uint32_t> kEnds = {'.', '!', '?', ';', ':', 0x3002, 0xFF01, 0xFF1F, 0xFF1B,
                                           0xFF1A, 0xFF0E, 0x2026, 0x22EF};
  return kEnds.count(LastMark(t)) > 0;
}

double WeightedMedian(std::vector<std::pair<double, size_t>> v) {
  std::sort(v.begin(), v.end());
  size_t total = 0, half = 0;
  for (auto& x : v) total += x.second;
  for (auto& x : v) {
    half += x.second;
    if (half * 2 >= total) return x.first;
  }
  return 0;
}

// Font sizes of the blocks. Word boxes of CJK fonts are as tall as the size; those of Latin
// fonts are shorter by a ratio of the font (about 0.9 in Word's Times, 1.0 in LaTeX's), taken
// from blocks that hold both. A word mixing both has the box of its first font, which is less
// sure: such words count only in blocks without others.
void SetSizes(std::vector<Para>& blocks) {
  std::vector<std::pair<double, size_t>> ratios;
  for (auto& p : blocks)
    if (!p.cjkH.empty() && !p.otherH.empty())
      ratios.emplace_back(WeightedMedian(p.otherH) / WeightedMedian(p.cjkH), 1);
  double ratio = ratios.size() >= 5 ? WeightedMedian(ratios) : 0.9;
  if (ratio < 0.7 || ratio > 1.1) ratio = 0.9;
  for (auto& p : blocks) {
    std::vector<std::pair<double, size_t>> all = p.cjkH;
    for (auto& h : p.otherH) all.emplace_back(h.first / ratio, h.second);
    if (all.empty()) {
      all = p.mixedCjkH;
      for (auto& h : p.mixedOtherH) all.emplace_back(h.first / ratio, h.second);
    }
    const double med = WeightedMedian(all);
    p.sizePt = SnapSize(med > 0 ? med : 12);
    p.cjkH.clear();
    p.otherH.clear();
    p.mixedCjkH.clear();
    p.mixedOtherH.clear();
  }
}

bool StartsWithText(const std::string& t, const char* p) { return t.compare(0, std::strlen(p), p) == 0; }

bool IsCaptionText(const std::string& text) {
  std::string t;
  for (char c : text)
    if (c != ' ') t += c;
  if (StartsWithText(t, "续表")) return true;
  for (const char* k : {"图", "表", "Figure", "Fig.", "Table", "FIGURE", "TABLE"}) {
    if (!StartsWithText(t, k)) continue;
    size_t at = std::strlen(k);
    if (at >= t.size()) return false;
    const uint32_t cp = NextCodePoint(t, at);
    return (cp >= '0' && cp <= '9') || (cp >= 0xFF10 && cp <= 0xFF19) || (cp >= 'A' && cp <= 'Z' && at < t.size());
  }
  return false;
}

void AddWordHeight(Para& p, const std::string& word, double h) {
  if (h <= 0 || word.empty()) return;
  size_t nCjk = 0, n = 0;
  for (size_t k = 0; k < word.size(); ++n) nCjk += IsCjk(NextCodePoint(word, k));
  if (nCjk == n) p.cjkH.emplace_back(h, word.size());
  else if (nCjk == 0) p.otherH.emplace_back(h, word.size());
  else (IsCjk(FirstCp(word)) ? p.mixedCjkH : p.mixedOtherH).emplace_back(h, word.size());
}

// Single-line blocks side by side on one line, as pdftotext splits a cover field ("姓   名    刘长江")
// or a date line ("年 月 日"), are one paragraph with a blank between the pieces. Captions stay
// apart (pictures side by side), and so does anything with another block in the gap.
void JoinLinePieces(std::vector<Para>& out, const std::function<bool(const Para&)>& inMargin) {
  std::map<int, std::vector<size_t>> onPage;
  for (size_t i = 0; i < out.size(); ++i) onPage[out[i].page].push_back(i);
  std::vector<bool> gone(out.size(), false);
  auto height = [](const Para& p) { return std::max(p.lastBottom - p.top, 1.0); };
  auto overlap = [&](const Para& a, const Para& b) {
    return std::min(a.lastBottom, b.lastBottom) - std::max(a.top, b.top);
  };
  for (auto& pg : onPage) {
    const std::vector<size_t>& ids = pg.second;
    if (ids.size() > 3000) continue;
    auto piece = [&](size_t i) {
      const Para& p = out[i];
      return !gone[i] && p.lines == 1 && p.image.empty() && !p.IsTable() && !inMargin(p) && !IsCaptionText(p.text);
    };
    for (size_t i : ids) {
      if (!piece(i)) continue;
      // The blocks level with it, and the pieces among them.
      std::vector<size_t> level, band;
      for (size_t j : ids) {
        if (gone[j] || overlap(out[i], out[j]) <= 0) continue;
        level.push_back(j);
        const double hi = height(out[i]), hj = height(out[j]);
        if (piece(j) && overlap(out[i], out[j]) >= 0.6 * std::min(hi, hj) && std::max(hi, hj) <= 1.6 * std::min(hi, hj))
          band.push_back(j);
      }
      if (band.size() < 2) continue;
      std::sort(band.begin(), band.end(), [&](size_t a, size_t b) { return out[a].boxLeft < out[b].boxLeft; });
      // The run of pieces around i with nothing else between them.
      auto joins = [&](size_t a, size_t b) {
        const Para& l = out[a];
        const Para& r = out[b];
        const double h = std::max(height(l), height(r));
        if (r.boxLeft < l.boxRight - 1 || r.boxLeft - l.boxRight > 10 * h) return false;
        for (size_t o : level) {
          if (o == a || o == b || gone[o]) continue;
          const Para& q = out[o];
          if (overlap(q, l) > 0.3 * h && q.boxRight > l.boxRight && q.boxLeft < r.boxLeft) return false;
        }
        return true;
      };
      size_t at = (size_t)(std::find(band.begin(), band.end(), i) - band.begin());
      size_t from = at, to = at;
      while (from > 0 && joins(band[from - 1], band[from])) --from;
      while (to + 1 < band.size() && joins(band[to], band[to + 1])) ++to;
      if (to == from) continue;
      // The row stands where its first piece in reading order stood.
      size_t keep = band[from];
      for (size_t k = from; k <= to; ++k) keep = std::min(keep, band[k]);
      Para row = out[band[from]];
      double widest = 0;
      for (size_t k = from + 1; k <= to; ++k) {
        const Para& q = out[band[k]];
        widest = std::max(widest, q.boxLeft - out[band[k - 1]].boxRight);
        row.text += " " + q.text;
        row.top = std::min(row.top, q.top);
        row.lastBottom = std::max(row.lastBottom, q.lastBottom);
        row.lastRight = q.lastRight;
        row.boxRight = q.boxRight;
        row.lineH = std::max(row.lineH, q.lineH);
        using Heights = std::vector<std::pair<double, size_t>> Para::*;
        for (Heights v : {&Para::cjkH, &Para::otherH, &Para::mixedCjkH, &Para::mixedOtherH})
          (row.*v).insert((row.*v).end(), (q.*v).begin(), (q.*v).end());
      }
      row.firstBottom = row.lastBottom;
      row.lastTop = row.top;
      row.formRow = widest > 2 * height(row);
      row.joinedRow = true;
      for (size_t k = from; k <= to; ++k) gone[band[k]] = true;
      out[keep] = row;
      gone[keep] = false;
      out[keep].lines = -1;  // not joined again from another of its pieces
    }
  }
  std::vector<Para> kept;
  for (size_t i = 0; i < out.size(); ++i)
    if (!gone[i]) {
      kept.push_back(out[i]);
      if (kept.back().lines < 0) kept.back().lines = 1;
    }
  out.swap(kept);
}

// Blocks of pdftotext's layout output, in reading order; words inside the ruled tables of a page
// (rules: per page, when the page's drawing could be read) make tables where their lines stood.
bool StartsNewItem(const std::string& text);

// b goes on a's text: a ends where b ends.
void JoinPara(Para& a, const Para& b) {
  AppendPiece(a.text, b.text);
  a.lastX = b.lastX;
  a.lastRight = b.lastRight;
  a.lastTop = b.lastTop;
  a.lastBottom = b.lastBottom;
  a.lineH = b.lineH;
  a.lines += b.lines;
  a.lastBeside = b.lastBeside;
}


// The labels that open the key-word lines and section captions of the front matter.
bool StartsWithSectionLabel(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  const std::string t = text.substr(i);
  for (const char* k : {"关键词", "关键字", "Keywords", "Key words", "KEY WORDS", "KEYWORDS", "Key Words"})
    if (StartsWithText(t, k)) return true;
  return false;
}

bool ReadBlocks(const std::string& xhtml, const std::map<int, ruling::PageRules>& rules, std::vector<Para>& out) {
  xmlDoc* d = xmlReadMemory(xhtml.data(), (int)xhtml.size(), "layout.html", nullptr,
                            XML_PARSE_NONET | XML_PARSE_HUGE | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!d) return false;
  int page = 0;
  std::map<int, double> heights;
  auto num = [](xmlNode* n, const char* a) {
    xmlChar* v = xmlGetProp(n, (const xmlChar*)a);
    double r = v ? std::atof((const char*)v) : 0;
    if (v) xmlFree(v);
    return r;
  };
  struct RawBlock {
    int page;
    std::vector<std::vector<size_t>> lines;  // the words of each line, indexes into the page's words
  };
  std::vector<RawBlock> blocks;
  std::map<int, std::vector<ruling::Word>> boxes;
  std::map<int, std::vector<std::string>> texts;
  std::function<void(xmlNode*)> walk = [&](xmlNode* n) {
    for (xmlNode* c = n; c; c = c->next) {
      if (c->type != XML_ELEMENT_NODE) continue;
      if (!std::strcmp((const char*)c->name, "page")) {
        ++page;
        heights[page] = num(c, "height");
      }
      if (!std::strcmp((const char*)c->name, "block")) {
        RawBlock b{page, {}};
        for (xmlNode* line = c->children; line; line = line->next) {
          if (line->type != XML_ELEMENT_NODE || std::strcmp((const char*)line->name, "line")) continue;
          std::vector<size_t> ws;
          for (xmlNode* w = line->children; w; w = w->next) {
            if (w->type != XML_ELEMENT_NODE || std::strcmp((const char*)w->name, "word")) continue;
            xmlChar* t = xmlNodeGetContent(w);
            std::string word = t ? (const char*)t : "";
            if (t) xmlFree(t);
            ws.push_back(boxes[page].size());
            boxes[page].push_back({num(w, "xMin"), num(w, "yMin"), num(w, "xMax"), num(w, "yMax")});
            texts[page].push_back(word);
          }
          if (!ws.empty()) b.lines.push_back(ws);
        }
        if (!b.lines.empty()) blocks.push_back(b);
        continue;
      }
      walk(c->children);
    }
  };
  walk(xmlDocGetRootElement(d));
  xmlFreeDoc(d);
  // The tables of each page, and the table each word is in (-1: none).
  std::map<int, std::vector<ruling::Table>> tables;
  std::map<int, std::vector<int>> owner;
  for (auto& pg : boxes) {
    auto r = rules.find(pg.first);
    if (r != rules.end()) tables[pg.first] = ruling::FindTables(r->second, pg.second);
  }
  // A part of a table stays one when it is the last thing on its page and a table (not another
  // such part: a framed code listing cut by the break is none) in the same columns is the first
  // on the next, or the other way round.
  auto alone = [&](int pg, const ruling::Table& t, bool above) {
    const double h = heights[pg];
    for (const ruling::Word& w : boxes[pg]) {
      const double cy = (w.y0 + w.y1) / 2;
      if (above ? (cy < t.y0 && cy > 0.1 * h) : (cy > t.y1 && cy < 0.9 * h)) return false;
    }
    return true;
  };
  auto sameColumns = [](const ruling::Table& a, const ruling::Table& b) {
    if (a.colX.size() != b.colX.size()) return false;
    for (size_t c = 0; c < a.colX.size(); ++c)
      if (std::fabs(a.colX[c] - b.colX[c]) > 3) return false;
    return true;
  };
  auto goesOn = [&](int pg, const ruling::Table& t, int other, bool after) {
    auto it = tables.find(other);
    if (it == tables.end() || !alone(pg, t, after)) return false;
    for (const ruling::Table& o : it->second)
      if (!o.part && sameColumns(t, o) && alone(other, o, !after)) return true;
    return false;
  };
  for (auto& pg : tables) {
    std::vector<ruling::Table> kept;
    const double h = heights[pg.first];
    for (const ruling::Table& t : pg.second) {
      // A running head or foot set as a table stays in the margin, where it is dropped.
      if (h > 0 && (t.y1 < 0.1 * h || t.y0 > 0.9 * h)) continue;
      if (!t.part || goesOn(pg.first, t, pg.first - 1, true) || goesOn(pg.first, t, pg.first + 1, false))
        kept.push_back(t);
    }
    pg.second.swap(kept);
  }
  for (auto& pg : boxes) {
    owner[pg.first].assign(pg.second.size(), -1);
    if (!tables.count(pg.first)) continue;
    for (size_t t = 0; t < tables[pg.first].size(); ++t)
      for (auto& row : tables[pg.first][t].rows)
        for (auto& cell : row)
          for (size_t w : cell.words) owner[pg.first][w] = (int)t;
  }
  // Cells as paragraphs of their own for their sizes: (table paragraph, row, cell).
  std::vector<Para> cellParas;
  std::vector<std::tuple<size_t, size_t, size_t>> cellAt;
  std::set<std::pair<int, int>> placed;
  for (const RawBlock& b : blocks) {
    const std::vector<ruling::Word>& bx = boxes[b.page];
    const std::vector<std::string>& tx = texts[b.page];
    Para p;
    auto flush = [&]() {
      if (!p.text.empty()) out.push_back(p);
      p = Para();
    };
    for (const auto& line : b.lines) {
      std::vector<size_t> free;
      std::vector<int> inTables;
      for (size_t w : line) {
        const int t = owner[b.page][w];
        if (t < 0) free.push_back(w);
        else if (std::find(inTables.begin(), inTables.end(), t) == inTables.end()) inTables.push_back(t);
      }
      // Text before and after a table is not one paragraph.
      if (!inTables.empty()) flush();
      for (int table : inTables) {
        if (placed.insert({b.page, table}).second) {
          const ruling::Table& t = tables[b.page][(size_t)table];
          Para tp;
          tp.page = b.page;
          tp.top = tp.firstBottom = t.y0;
          tp.lastTop = tp.lastBottom = t.y1;
          tp.boxLeft = tp.firstX = tp.lastX = t.x0;
          tp.boxRight = tp.lastRight = t.x1;
          tp.lineH = 12;
          tp.lines = (int)t.rows.size();
          tp.rulesOnly = t.rulesOnly;
          tp.ruleBelow = t.ruleBelow;
          for (size_t c = 0; c + 1 < t.colX.size(); ++c) tp.colW.push_back(t.colX[c + 1] - t.colX[c]);
          const size_t at = out.size();
          for (size_t r = 0; r < t.rows.size(); ++r) {
            tp.rows.emplace_back();
            for (size_t c = 0; c < t.rows[r].size(); ++c) {
              const ruling::Cell& cell = t.rows[r][c];
              Para::Cell pc;
              pc.span = cell.span;
              pc.continued = cell.continued;
              Para cp;
              for (size_t w : cell.words) {
                AppendPiece(pc.text, tx[w]);
                AddWordHeight(cp, tx[w], bx[w].y1 - bx[w].y0);
              }
              if (!cell.words.empty()) tp.cellRights.push_back(bx[cell.words.back()].x1);
              cp.text = pc.text;
              tp.rows.back().push_back(pc);
              cellParas.push_back(cp);
              cellAt.emplace_back(at, r, c);
            }
          }
          out.push_back(tp);
        }
      }
      if (free.empty()) continue;
      double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
      std::string lt;
      for (size_t w : free) {
        x0 = std::min(x0, bx[w].x0), y0 = std::min(y0, bx[w].y0);
        x1 = std::max(x1, bx[w].x1), y1 = std::max(y1, bx[w].y1);
        AddWordHeight(p, tx[w], bx[w].y1 - bx[w].y0);
        AppendPiece(lt, tx[w]);
      }
      if (p.lines++ == 0) {
        p.page = b.page;
        p.firstX = x0;
        p.top = y0;
        p.firstBottom = y1;
        p.boxLeft = x0;
        p.boxRight = x1;
      }
      p.boxLeft = std::min(p.boxLeft, x0);
      p.boxRight = std::max(p.boxRight, x1);
      p.lastX = x0;
      p.lastRight = x1;
      p.lastTop = y0;
      p.lastBottom = y1;
      p.lineH = y1 - y0;
      AppendPiece(p.text, lt);
    }
    flush();
  }
  auto inMargin = [&](const Para& p) {
    double h = heights[p.page];
    return !p.IsTable() && h > 0 && (p.top > 0.9 * h || p.lastBottom < 0.1 * h);
  };
  JoinLinePieces(out, inMargin);
  // Sizes: the cells' along with the blocks', then back into their tables.
  for (auto& cp : cellParas) cp.lines = 1;
  const size_t nBlocks = out.size();
  out.insert(out.end(), cellParas.begin(), cellParas.end());
  SetSizes(out);
  {
    // Tables in the order they were made.
    std::vector<size_t> order;
    for (size_t i = 0; i < nBlocks; ++i)
      if (out[i].IsTable()) order.push_back(i);
    std::map<size_t, size_t> rank;
    for (auto& ca : cellAt)
      if (!rank.count(std::get<0>(ca))) rank.emplace(std::get<0>(ca), rank.size());
    for (size_t k = 0; k < cellAt.size(); ++k) {
      const size_t t = order[rank[std::get<0>(cellAt[k])]];
      out[t].rows[std::get<1>(cellAt[k])][std::get<2>(cellAt[k])].sizePt = out[nBlocks + k].sizePt;
    }
  }
  out.resize(nBlocks);
  // pdftotext may read a column of one table on into the next table's cells (two tables of the
  // same columns with a line between): a table then came where its first word was read. It goes
  // before the first text block of its page that stands under it, in the table's width.
  for (size_t i = 0; i < out.size(); ++i) {
    if (!out[i].IsTable()) continue;
    const Para t = out[i];
    auto under = [&](const Para& q) {
      return q.page == t.page && !q.IsTable() && q.top >= t.lastBottom - 2 && q.boxLeft < t.boxRight &&
             q.boxRight > t.boxLeft;
    };
    auto above = [&](const Para& q) {
      return q.page == t.page && !q.IsTable() && q.lastBottom <= t.top + 2 && q.boxLeft < t.boxRight &&
             q.boxRight > t.boxLeft;
    };
    // Text under the table read before it, or text above it read after it.
    bool early = false, late = false;
    for (size_t k = 0; k < i; ++k) late = late || under(out[k]);
    for (size_t k = i + 1; k < out.size(); ++k) early = early || above(out[k]);
    if (!early || late) continue;
    size_t at = i + 1;
    while (at < out.size() && !under(out[at]) && (out[at].page == t.page || out[at].page == 0)) ++at;
    if (at == i + 1) continue;
    out.insert(out.begin() + (long)at, t);
    out.erase(out.begin() + (long)i);
    --i;
  }
  // Text blocks that continue the previous one's last full line join it.
  // Page numbers and running heads in the page margins are not body text.
  std::map<std::string, std::set<int>> marginPages;
  for (auto& p : out)
    if (inMargin(p)) marginPages[p.text].insert(p.page);
  std::vector<Para> kept;
  for (auto& p : out) {
    if (inMargin(p) && (IsPageNumber(p.text) || marginPages[p.text].size() >= 3)) continue;
    kept.push_back(p);
  }
  out.swap(kept);
  // The right edge of a page's text column: most lines reach it.
  std::map<int, std::vector<double>> rights;
  // A table's cells count as the short lines they hold.
  for (auto& p : out) {
    if (p.IsTable()) rights[p.page].insert(rights[p.page].end(), p.cellRights.begin(), p.cellRights.end());
    else rights[p.page].push_back(p.lastRight);
  }
  std::map<int, double> right;
  for (auto& r : rights) {
    std::sort(r.second.begin(), r.second.end());
    right[r.first] = r.second[r.second.size() * 3 / 4];
    // A page of a few lines (a cover, an abstract) has few full ones: its longest lines show the
    // column better than the quartile of mostly short ones.
    if (r.second.size() >= 2 && r.second.size() < 16) right[r.first] = std::max(right[r.first], r.second[r.second.size() - 2]);
  }
  // A page of short lines (lists, tables, code) says little of its column: the lines of all the
  // pages on the same side tell it.
  std::map<int, std::vector<double>> sideRights;
  for (auto& p : out)
    if (!p.IsTable()) sideRights[p.page % 2].push_back(p.lastRight);
  for (auto& r : right) {
    std::vector<double>& f = sideRights[r.first % 2];
    if (f.size() < 40) continue;
    std::sort(f.begin(), f.end());
    r.second = std::max(r.second, f[f.size() * 3 / 4]);
  }
  // Its left edge: where most lines start.
  std::map<int, std::map<long, int>> lefts;
  for (auto& p : out)
    if (!p.IsTable()) ++lefts[p.page][std::lround(p.lastX)];
  std::map<int, double> left;
  for (auto& l : lefts) {
    int best = 0;
    for (auto& x : l.second)
      if (x.second > best) {
        best = x.second;
        left[l.first] = (double)x.first;
      }
  }
  // The column's margin: the leftmost place where two or more lines start (indented first lines
  // may outnumber the lines that start at the margin).
  std::map<int, double> minLeft;
  for (auto& l : lefts) {
    minLeft[l.first] = left[l.first];
    for (auto& x : l.second)
      if (x.second >= 2) {
        minLeft[l.first] = std::min(minLeft[l.first], (double)x.first);
        break;
      }
  }
  std::map<int, double> maxRight;
  for (auto& p : out)
    if (!p.IsTable()) maxRight[p.page] = std::max(maxRight[p.page], p.lastRight);
  std::map<int, std::vector<size_t>> onPage;
  for (size_t i = 0; i < out.size(); ++i) {
    out[i].colRight = right[out[i].page];
    onPage[out[i].page].push_back(i);
  }
  // A block beside a line: the two overlap in height by half a line and not in width.
  for (auto& pg : onPage) {
    if (pg.second.size() > 4000) {
      for (size_t i : pg.second) out[i].firstBeside = out[i].lastBeside = true;
      continue;
    }
    for (size_t i : pg.second) {
      Para& q = out[i];
      for (size_t j : pg.second) {
        const Para& o = out[j];
        if (j == i || o.IsTable() || !(o.boxRight <= q.boxLeft || o.boxLeft >= q.boxRight)) continue;
        auto beside = [&](double y0, double y1) {
          return std::min(y1, o.lastBottom) - std::max(y0, o.top) > 0.5 * (y1 - y0);
        };
        q.firstBeside = q.firstBeside || beside(q.top, q.firstBottom);
        q.lastBeside = q.lastBeside || beside(q.lastTop, q.lastBottom);
      }
      if (q.joinedRow) q.firstBeside = q.lastBeside = true;
    }
  }
  std::vector<Para> merged;
  for (auto& p : out) {
    if (!merged.empty() && !p.IsTable() && !merged.back().IsTable() && !p.formRow && !merged.back().formRow) {
      Para& a = merged.back();
      double h = std::max(a.lineH, 1.0);
      bool sameSize = std::fabs(a.sizePt - p.sizePt) < 0.6;
      bool close = p.page == a.page && p.top >= a.lastBottom - 0.5 * h && p.top - a.lastBottom < 1.5 * h;
      bool fullLine = a.lastRight >= right[a.page] - 1.5 * h;
      // A line that starts with an opening bracket may stand out into the margin.
      bool notIndented = p.firstX <= std::max(a.lastX, std::min(left[a.page], a.firstX)) + 0.5 * h;
      // Table-of-contents lines end in leaders and page numbers: each stands alone,
      // with its page number when that came as a block of its own on the same line.
      bool leaders = HasLeaders(a.text) || HasLeaders(p.text);
      if (HasLeaders(a.text) && p.page == a.page && IsPageNumber(p.text) && p.top < a.lastBottom &&
          p.firstX > a.lastX) {
        a.text += " " + p.text;
        continue;
      }
      // A single line standing well right of the column (a formula number at the margin, a
      // centred label) is no paragraph's start that wraps onto the next line.
      bool standsRight = a.lines == 1 && a.firstX > left[a.page] + 4 * h && p.firstX < a.firstX - 4 * h;
      // A one-line block with a first-line indent that stops well short of the page's longest lines,
      // followed by another at the same indent: two paragraphs (a page of short paragraphs has
      // few full lines to tell its column's right edge).
      bool bothIndented = a.lines == 1 && a.firstX > minLeft[a.page] + 1.5 * h && p.firstX > a.firstX - 0.5 * h &&
                          p.firstX < a.firstX + 0.5 * h && a.lastRight < maxRight[a.page] - 3 * h;
      // A row of blocks after a sentence end starts a table.
      bool tableRow = p.firstBeside && EndsSentenceMark(a.text);
      // After a sentence end, a numbered item ("[2] …", "2. …") or a key-word line starts anew.
      bool newItem = EndsSentenceMark(a.text) && (StartsNewItem(p.text) || StartsWithSectionLabel(p.text));
      if (sameSize && close && fullLine && notIndented && !leaders && !tableRow && !newItem && !standsRight &&
          !bothIndented) {
        JoinPara(a, p);
        a.boxLeft = std::min(a.boxLeft, p.boxLeft);
        a.boxRight = std::max(a.boxRight, p.boxRight);
        continue;
      }
    }
    merged.push_back(p);
  }
  out.swap(merged);
  return true;
}

// Tesseract's text: blocks are separated by blank lines; blanks between CJK
// characters are its artefacts.
void ReadOcrText(const std::string& txt, std::vector<Para>& out) {
  std::string cur;
  auto flush = [&]() {
    if (!cur.empty()) {
      Para p;
      p.text = cur;
      out.push_back(p);
    }
    cur.clear();
  };
  size_t i = 0;
  while (i <= txt.size()) {
    size_t j = txt.find('\n', i);
    if (j == std::string::npos) j = txt.size();
    std::string line = txt.substr(i, j - i);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\f')) line.pop_back();
    size_t s = line.find_first_not_of(" \f");
    line = s == std::string::npos ? "" : line.substr(s);
    if (line.empty()) {
      flush();
    } else {
      std::string clean;
      for (size_t k = 0; k < line.size(); ++k) {
        if (line[k] == ' ' && !clean.empty()) {
          size_t n = k + 1;
          while (n < line.size() && line[n] == ' ') ++n;
          if (n < line.size() && IsCjk(LastCp(clean)) && IsCjk(FirstCp(line.substr(n)))) {
            k = n - 1;
            continue;
          }
        }
        clean += line[k];
      }
      AppendPiece(cur, clean);
    }
    i = j + 1;
  }
  flush();
}

// The text without blanks at either end.
std::string Trimmed(const std::string& t) {
  size_t b = t.find_first_not_of(' '), e = t.find_last_not_of(' ');
  return b == std::string::npos ? std::string() : t.substr(b, e - b + 1);
}


bool EndsWithText(const std::string& t, const char* p) {
  size_t n = std::strlen(p);
  return t.size() >= n && t.compare(t.size() - n, n, p) == 0;
}

// Digits or Chinese numerals from position i; the position after them.
size_t SkipNumeral(const std::string& t, size_t i) {
  static const char* const kNumerals[] = {"一", "二", "三", "四", "五", "六", "七", "八", "九", "十", "〇", "零"};
  for (;;) {
    while (i < t.size() && std::isdigit((unsigned char)t[i])) ++i;
    bool more = false;
    for (const char* n : kNumerals)
      if (t.compare(i, std::strlen(n), n) == 0) {
        i += std::strlen(n);
        more = true;
      }
    if (!more) return i;
  }
}

// "第3章", "第 三 章" and the like at the start: the position after the label, or 0.
size_t ChapterLabel(const std::string& t) {
  if (!StartsWithText(t, "第")) return 0;
  size_t i = 3;
  while (i < t.size() && t[i] == ' ') ++i;
  size_t j = SkipNumeral(t, i);
  if (j == i) return 0;
  while (j < t.size() && t[j] == ' ') ++j;
  return StartsWithText(t.substr(j), "章") ? j + 3 : 0;
}

// Dotted section numbers at the start ("2.1", "2.1.3"): the number of parts, or 0.
int SectionParts(const std::string& t, size_t& end) {
  size_t i = 0;
  int parts = 0;
  while (i < t.size() && std::isdigit((unsigned char)t[i])) {
    while (i < t.size() && std::isdigit((unsigned char)t[i])) ++i;
    ++parts;
    if (i + 1 < t.size() && t[i] == '.' && std::isdigit((unsigned char)t[i + 1])) {
      ++i;
      continue;
    }
    break;
  }
  end = i;
  return parts;
}

bool EndsSentence(const std::string& t) {
  for (const char* p : {"。", "，", "；", "：", "！", "？", ",", ";", ":", "!", "?", "、", "."})
    if (EndsWithText(t, p)) return true;
  return false;
}

// The heading level a block stands for (0: none): chapters "第N章" and the unnumbered front and
// back parts at level 1, "N.N" at 2, "N.N.N" at 3; a heading is short, no sentence, and not set
// smaller than the body text.
int HeadingLevelOf(const Para& p, double body) {
  const std::string t = Trimmed(p.text);
  if (t.empty() || t.size() > 90 || HasLeaders(t) || EndsSentence(t) || p.sizePt < body - 0.6) return 0;
  if (ChapterLabel(t) > 0) return 1;
  // "第一节 研究背景": the sections of a thesis whose chapters are "第N章".
  if (StartsWithText(t, "第")) {
    size_t i = 3;
    while (i < t.size() && t[i] == ' ') ++i;
    size_t j = SkipNumeral(t, i);
    const bool numbered = j > i;
    while (j < t.size() && t[j] == ' ') ++j;
    if (numbered && StartsWithText(t.substr(j), "节") && t.size() <= 60) return 2;
  }
  std::string tight;
  for (char c : t)
    if (c != ' ') tight += c;
  static const char* const kParts[] = {"摘要", "目录", "参考文献", "致谢", "结论", "Abstract", "ABSTRACT",
                                       "References", "REFERENCES", "Acknowledgements", "Acknowledgments"};
  for (const char* k : kParts)
    if (tight == k) return 1;
  if (StartsWithText(tight, "附录") && tight.size() <= 60) return 1;
  // "一、绪论" set as large as chapters are: a chapter numbered in Chinese numerals (sections so
  // numbered are set smaller).
  const size_t nChinese = SkipNumeral(t, 0);
  if (nChinese > 0 && !std::isdigit((unsigned char)t[0]) && StartsWithText(t.substr(nChinese), "、") &&
      p.sizePt > body + 2.5 && t.size() <= 60) {
    size_t at = nChinese + 3;
    while (at < t.size() && t[at] == ' ') ++at;
    const uint32_t cp = at < t.size() ? NextCodePoint(t, at) : 0;
    return cp >= 0x4E00 && cp <= 0x9FFF ? 1 : 0;
  }
  size_t end = 0;
  int parts = SectionParts(t, end);
  if (parts == 0 || parts > 3 || end >= t.size()) return 0;
  // The title follows the number: a word, not another digit, a unit, a symbol or a bracket.
  size_t k = end;
  // "1. 绪论": a chapter number with a stop, set large (checked below).
  if (parts == 1 && (t[k] == '.' || StartsWithText(t.substr(k), "．"))) {
    k += t[k] == '.' ? 1 : 3;
    if (k >= t.size() || (t[k] != ' ' && (unsigned char)t[k] < 0x80)) return 0;
  }
  while (k < t.size() && t[k] == ' ') ++k;
  if (StartsWithText(t.substr(k), "、")) k += 3;
  while (k < t.size() && t[k] == ' ') ++k;
  if (k >= t.size()) return 0;
  size_t at = k;
  const uint32_t cp = NextCodePoint(t, at);
  const bool word = (cp < 0x80 && std::isalpha((int)cp)) || (cp >= 0x4E00 && cp <= 0x9FFF) || cp == 0x201C;
  if (!word || (k == end && cp < 0x80)) return 0;
  // "1 绪论" set large; not a year, a unit or a symbol-list entry.
  if (parts == 1) return p.sizePt > body + 0.9 && end <= 2 && cp >= 0x4E00 ? 1 : 0;
  return parts;
}

// A chapter label or section number alone on its line ("第一章" / "绪论", "2.4" / "系统模块") joins
// the title on the next line.
void JoinSplitHeadings(std::vector<Para>& paras) {
  std::vector<Para> out;
  for (size_t i = 0; i < paras.size(); ++i) {
    Para p = paras[i];
    const std::string t = Trimmed(p.text);
    size_t end = 0;
    const bool labelOnly = (ChapterLabel(t) == t.size() && !t.empty()) || (SectionParts(t, end) >= 2 && end == t.size());
    // The title set in the label's size is the one it belongs to; pdftotext may give it first.
    auto nextIsTitle = [&]() {
      if (i + 1 >= paras.size() || paras[i + 1].page != p.page) return false;
      const std::string next = Trimmed(paras[i + 1].text);
      return std::fabs(paras[i + 1].sizePt - p.sizePt) < 0.6 && !next.empty() && next.size() <= 90 &&
             !EndsSentence(next) && !std::isdigit((unsigned char)next[0]);
    };
    // A title on the label's own line is its title, whichever comes first.
    const bool prevOnLine = !out.empty() && out.back().page == p.page && out.back().image.empty() &&
                            std::min(out.back().lastBottom, p.lastBottom) - std::max(out.back().top, p.top) >
                                0.5 * std::max(p.lineH, 1.0);
    if (labelOnly && !out.empty() && out.back().page == p.page && std::fabs(out.back().sizePt - p.sizePt) < 2.5 &&
        (prevOnLine || !nextIsTitle())) {
      const std::string prev = Trimmed(out.back().text);
      size_t e2 = 0;
      if (!prev.empty() && prev.size() <= 90 && !EndsSentence(prev) && ChapterLabel(prev) == 0 &&
          SectionParts(prev, e2) == 0) {
        out.back().text = t + " " + prev;
        continue;
      }
    }
    if (labelOnly && i + 1 < paras.size() && paras[i + 1].page == p.page) {
      const std::string next = Trimmed(paras[i + 1].text);
      if (!next.empty() && next.size() <= 200 && !EndsSentence(next)) {
        p.text = t + " " + next;
        p.sizePt = std::max(p.sizePt, paras[i + 1].sizePt);
        ++i;
      }
    }
    out.push_back(p);
  }
  paras.swap(out);
}

// The size most of the text is set in.
double BodySize(const std::vector<Para>& paras) {
  double body = 12;
  std::vector<std::pair<double, size_t>> sizes;
  for (auto& p : paras) {
    auto it = std::find_if(sizes.begin(), sizes.end(), [&](auto& x) { return x.first == p.sizePt; });
    if (it == sizes.end()) sizes.emplace_back(p.sizePt, p.text.size());
    else it->second += p.text.size();
  }
  size_t best = 0;
  for (auto& s : sizes)
    if (s.second > best) {
      best = s.second;
      body = s.first;
    }
  return body;
}

// A table as Word writes one: a grid of the columns, cells with their spans and vertical merges,
// one paragraph in each cell.
std::string TableXml(const Para& t, int& nPicture) {
  auto twips = [](double pt) { return std::to_string(std::max(1L, std::lround(pt * 20))); };
  auto border = [](const char* side, bool on) {
    return std::string("<w:") + side + (on ? " w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>" : " w:val=\"nil\"/>");
  };
  std::string x = "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/><w:tblBorders>";
  for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"})
    x += border(side, !t.frameless && (!t.rulesOnly || !std::strcmp(side, "top") || !std::strcmp(side, "bottom")));
  x += "</w:tblBorders><w:tblLook w:val=\"04A0\"/></w:tblPr><w:tblGrid>";
  for (double w : t.colW) x += "<w:gridCol w:w=\"" + twips(w) + "\"/>";
  x += "</w:tblGrid>";
  for (size_t r = 0; r < t.rows.size(); ++r) {
    x += "<w:tr>";
    size_t col = 0;
    for (const Para::Cell& c : t.rows[r]) {
      double w = 0;
      for (int k = 0; k < c.span && col + (size_t)k < t.colW.size(); ++k) w += t.colW[col + (size_t)k];
      col += (size_t)c.span;
      // A merged region starts where the next row continues it.
      bool restart = false;
      if (!c.continued && r + 1 < t.rows.size()) {
        size_t at = 0;
        for (const Para::Cell& d : t.rows[r + 1]) {
          if (at == col - (size_t)c.span && d.span == c.span && d.continued) restart = true;
          at += (size_t)d.span;
        }
      }
      x += "<w:tc><w:tcPr><w:tcW w:w=\"" + twips(w) + "\" w:type=\"dxa\"/>";
      if (c.span > 1) x += "<w:gridSpan w:val=\"" + std::to_string(c.span) + "\"/>";
      if (c.continued) x += "<w:vMerge/>";
      else if (restart) x += "<w:vMerge w:val=\"restart\"/>";
      if (t.rulesOnly && r + 1 < t.rows.size() && r < t.ruleBelow.size() && t.ruleBelow[r])
        x += "<w:tcBorders>" + border("bottom", true) + "</w:tcBorders>";
      const std::string hs = std::to_string((int)std::lround(c.sizePt * 2));
      x += "</w:tcPr><w:p><w:pPr><w:rPr><w:sz w:val=\"" + hs + "\"/></w:rPr></w:pPr>";
      if (!c.image.empty())
        x += "<w:r><w:drawing><a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
             "<a:blip r:embed=\"rIdPic" + std::to_string(++nPicture) + "\"/></a:graphic></w:drawing></w:r>";
      if (!c.text.empty() && !c.continued)
        x += "<w:r><w:rPr><w:sz w:val=\"" + hs + "\"/><w:szCs w:val=\"" + hs + "\"/></w:rPr><w:t xml:space=\"preserve\">" +
             XmlEscapeText(c.text) + "</w:t></w:r>";
      x += "</w:p></w:tc>";
    }
    x += "</w:tr>";
  }
  return x + "</w:tbl>";
}

std::string DocumentXml(const std::vector<Para>& paras) {
  const double body = BodySize(paras);
  std::string x =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>";
  int nPicture = 0;
  for (size_t k = 0; k < paras.size(); ++k) {
    const Para& p = paras[k];
    if (p.IsTable()) {
      x += TableXml(p, nPicture);
      // Word keeps a paragraph between two tables and after the last one.
      if (k + 1 == paras.size() || paras[k + 1].IsTable()) x += "<w:p/>";
      continue;
    }
    if (!p.image.empty()) {
      x += "<w:p><w:r><w:drawing><a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
           "<a:blip r:embed=\"rIdPic" + std::to_string(++nPicture) + "\"/></a:graphic></w:drawing></w:r></w:p>";
      continue;
    }
    int hs = (int)std::lround(p.sizePt * 2);
    const int level = HeadingLevelOf(p, body);
    x += "<w:p><w:pPr>";
    if (level > 0) x += "<w:pStyle w:val=\"Heading" + std::to_string(level) + "\"/>";
    if (p.sizePt > body + 0.9 || level > 0) x += "<w:keepNext/>";
    x += "<w:rPr><w:sz w:val=\"" + std::to_string(hs) + "\"/></w:rPr></w:pPr>";
    // A contents line keeps its page reference, as Word writes it.
    if (level == 0 && HasLeaders(p.text))
      x += "<w:r><w:instrText xml:space=\"preserve\"> PAGEREF _Toc \\h </w:instrText></w:r>";
    x += "<w:r><w:rPr>";
    if (p.sizePt > body + 0.9) x += "<w:b/>";
    x += "<w:sz w:val=\"" + std::to_string(hs) + "\"/><w:szCs w:val=\"" + std::to_string(hs) +
         "\"/></w:rPr><w:t xml:space=\"preserve\">" + XmlEscapeText(p.text) + "</w:t></w:r></w:p>";
  }
  x += "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" w:right=\"1800\" w:bottom=\"1440\" "
       "w:left=\"1800\" w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>";
  return x;
}

ZipEntries Package(const std::vector<Para>& paras) {
  ZipEntries e;
  // The pictures as media parts, in document order (rIdPic1, rIdPic2, ...).
  std::string picRels;
  int nPicture = 0;
  std::vector<std::string> images;
  for (const Para& p : paras) {
    if (!p.image.empty()) images.push_back(p.image);
    for (const auto& row : p.rows)
      for (const Para::Cell& c : row)
        if (!c.image.empty()) images.push_back(c.image);
  }
  for (const std::string& image : images) {
    std::string bytes;
    ReadWhole(image, bytes);
    std::string ext = ExtLower(image);
    const std::string name = "media/pic" + std::to_string(++nPicture) + "." + (ext.empty() ? "png" : ext);
    picRels += "<Relationship Id=\"rIdPic" + std::to_string(nPicture) +
               "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" Target=\"" + name +
               "\"/>";
    e.emplace_back("word/" + name, bytes);
  }
  e.emplace_back("[Content_Types].xml",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                 "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                 "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                 "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                 "<Default Extension=\"png\" ContentType=\"image/png\"/>"
                 "<Default Extension=\"jpg\" ContentType=\"image/jpeg\"/>"
                 "<Default Extension=\"ppm\" ContentType=\"image/x-portable-pixmap\"/>"
                 "<Override PartName=\"/word/document.xml\" "
                 "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
                 "<Override PartName=\"/word/styles.xml\" "
                 "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
                 "</Types>");
  e.emplace_back("_rels/.rels",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                 "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                 "<Relationship Id=\"rId1\" "
                 "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                 "Target=\"word/document.xml\"/></Relationships>");
  e.emplace_back("word/_rels/document.xml.rels",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                 "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                 "<Relationship Id=\"rId1\" "
                 "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
                 "Target=\"styles.xml\"/>" + picRels + "</Relationships>");
  e.emplace_back("word/styles.xml",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                 "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                 "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Times New Roman\" w:eastAsia=\"宋体\" "
                 "w:hAnsi=\"Times New Roman\"/><w:sz w:val=\"24\"/></w:rPr></w:rPrDefault></w:docDefaults>"
                 "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"
                 "<w:rPr><w:rFonts w:ascii=\"Times New Roman\" w:eastAsia=\"宋体\" w:hAnsi=\"Times New Roman\"/>"
                 "<w:sz w:val=\"24\"/></w:rPr></w:style>"
                 "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/>"
                 "<w:basedOn w:val=\"Normal\"/><w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr>"
                 "<w:rPr><w:b/><w:sz w:val=\"32\"/></w:rPr></w:style>"
                 "<w:style w:type=\"paragraph\" w:styleId=\"Heading2\"><w:name w:val=\"heading 2\"/>"
                 "<w:basedOn w:val=\"Normal\"/><w:pPr><w:outlineLvl w:val=\"1\"/></w:pPr>"
                 "<w:rPr><w:b/><w:sz w:val=\"28\"/></w:rPr></w:style>"
                 "<w:style w:type=\"paragraph\" w:styleId=\"Heading3\"><w:name w:val=\"heading 3\"/>"
                 "<w:basedOn w:val=\"Normal\"/><w:pPr><w:outlineLvl w:val=\"2\"/></w:pPr>"
                 "<w:rPr><w:b/><w:sz w:val=\"24\"/></w:rPr></w:style></w:styles>");
  e.emplace_back("word/document.xml", DocumentXml(paras));
  return e;
}

// A text layer whose fonts lack a Unicode map reads as symbol soup: most of its
// characters fall outside the scripts of a thesis.
bool Garbled(const std::vector<Para>& paras) {
  size_t likely = 0, total = 0;
  for (auto& p : paras) {
    size_t i = 0;
    while (i < p.text.size()) {
      uint32_t cp = NextCodePoint(p.text, i);
      if (cp == ' ') continue;
      ++total;
      if ((cp > 0x20 && cp < 0x7f) || (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0x3000 && cp <= 0x303F) ||
          (cp >= 0xFF00 && cp <= 0xFFEF) || (cp >= 0x2010 && cp <= 0x206F) || (cp >= 0x0391 && cp <= 0x03C9) ||
          cp == 0xB7 || cp == 0xD7)
        ++likely;
    }
  }
  return total > 0 && likely * 10 < total * 7;
}

// Where sub-figure labels start: "(a)" or "（b）" at the start or after a blank.
std::vector<size_t> SubLabelStarts(const std::string& t) {
  std::vector<size_t> at;
  for (size_t i = 0; i < t.size(); ++i) {
    if (i > 0 && t[i - 1] != ' ') continue;
    size_t k = i;
    if (t[k] == '(') ++k;
    else if (t.compare(k, 3, "（") == 0) k += 3;
    else continue;
    if (k + 1 < t.size() && t[k] >= 'a' && t[k] <= 'h' && (t[k + 1] == ')' || t.compare(k + 1, 3, "）") == 0))
      at.push_back(i);
  }
  return at;
}

// The pictures of the pages (pdftohtml writes them with their places) go between the text blocks
// where they stand; small ones (formula pieces, bullets) and those in the top margin (logos of
// running heads) are left out. Without pdftohtml the text stays as it is.
bool RenderPictures(const std::string& pdf, const std::string& tmp) {
  std::string prog = FindProgram({"/usr/bin/pdftohtml", "/usr/local/bin/pdftohtml"});
  if (prog.empty()) return false;
  RunResult r = RunChild({prog, "-xml", "-q", "-nodrm", "-zoom", "1", pdf, JoinPath(tmp, "pics")}, tmp, ChildTimeout(300));
  return r.started && !r.timedOut;
}

void AddPictures(const std::string& tmp, bool rendered, std::vector<Para>& paras) {
  if (!rendered || paras.empty()) return;
  const std::string base = JoinPath(tmp, "pics");
  std::string xml;
  if (!ReadWhole(base + ".xml", xml)) return;
  xmlDoc* d = xmlReadMemory(xml.data(), (int)xml.size(), "pics.xml", nullptr,
                            XML_PARSE_NONET | XML_PARSE_HUGE | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_RECOVER);
  if (!d) return;
  auto num = [](xmlNode* n, const char* a) {
    xmlChar* v = xmlGetProp(n, (const xmlChar*)a);
    double x = v ? std::atof((const char*)v) : 0;
    if (v) xmlFree(v);
    return x;
  };
  std::vector<Para> pics;
  for (xmlNode* page = xmlDocGetRootElement(d) ? xmlDocGetRootElement(d)->children : nullptr; page; page = page->next) {
    if (page->type != XML_ELEMENT_NODE || std::strcmp((const char*)page->name, "page")) continue;
    const int n = (int)num(page, "number");
    const double h = num(page, "height");
    for (xmlNode* c = page->children; c; c = c->next) {
      if (c->type != XML_ELEMENT_NODE || std::strcmp((const char*)c->name, "image")) continue;
      const double top = num(c, "top"), wd = num(c, "width"), ht = num(c, "height");
      if (wd < 60 || ht < 40 || (h > 0 && top < 0.08 * h)) continue;
      xmlChar* src = xmlGetProp(c, (const xmlChar*)"src");
      Para p;
      p.page = n;
      p.top = top;
      p.lastBottom = top + ht;
      p.boxLeft = p.firstX = num(c, "left");
      p.boxRight = p.boxLeft + wd;
      p.image = src ? (const char*)src : "";
      if (src) xmlFree(src);
      if (!p.image.empty() && p.image[0] != '/') p.image = JoinPath(tmp, p.image);
      if (FileExists(p.image)) pics.push_back(p);
    }
  }
  xmlFreeDoc(d);
  for (const Para& pic : pics) {
    size_t at = paras.size();
    for (size_t i = 0; i < paras.size(); ++i)
      if (paras[i].page > pic.page || (paras[i].page == pic.page && paras[i].image.empty() && paras[i].top > pic.top)) {
        at = i;
        break;
      }
    paras.insert(paras.begin() + (long)at, pic);
    // The caption set right below the picture follows it, even when the reading order put running
    // text of the page between them.
    for (size_t k = at + 1; k < paras.size() && paras[k].page == pic.page; ++k) {
      const std::string t = Trimmed(paras[k].text);
      const bool caption = StartsWithText(t, "图") || StartsWithText(t, "Figure") || StartsWithText(t, "Fig.");
      if (!caption || !paras[k].image.empty()) continue;
      // Sub-figure labels under the picture stay between it and the caption.
      bool labels = false;
      for (size_t m = at + 1; m < k; ++m) {
        const std::vector<size_t> starts = SubLabelStarts(Trimmed(paras[m].text));
        labels = labels || (!starts.empty() && starts[0] == 0 && paras[m].top >= pic.lastBottom - 5 &&
                            paras[m].top < paras[k].top);
      }
      if (paras[k].top >= pic.lastBottom - 5 && paras[k].top <= pic.lastBottom + 40 && k != at + 1 && !labels) {
        Para cap = paras[k];
        paras.erase(paras.begin() + (long)k);
        paras.insert(paras.begin() + (long)at + 1, cap);
      }
      break;
    }
  }
}


// Sub-figures: pictures side by side with a line of their labels ("(a) …  (b) …") under them and
// the figure's caption under that are one figure, as Word lays them out: a table without rules of
// the pictures and their labels, the caption after it.
void SubFigureTables(std::vector<Para>& paras) {
  auto isPicture = [](const Para& p) { return !p.image.empty(); };
  for (size_t i = 0; i + 2 < paras.size(); ++i) {
    if (!isPicture(paras[i])) continue;
    size_t j = i + 1;
    while (j < paras.size() && isPicture(paras[j]) && paras[j].page == paras[i].page &&
           std::fabs(paras[j].top - paras[i].top) < 0.5 * (paras[i].lastBottom - paras[i].top) &&
           paras[j].boxLeft > paras[j - 1].boxLeft + 0.3 * (paras[j - 1].boxRight - paras[j - 1].boxLeft))
      ++j;
    const size_t n = j - i;
    if (n < 2 || j + 1 >= paras.size()) continue;
    const Para& labels = paras[j];
    double bottom = 0;
    for (size_t k = i; k < j; ++k) bottom = std::max(bottom, paras[k].lastBottom);
    // The labels: one line of them, or one block for each on the same line.
    std::vector<std::string> texts;
    const std::string t = Trimmed(labels.text);
    const std::vector<size_t> at = SubLabelStarts(t);
    size_t after = j + 1;
    if (at.size() == n && at[0] == 0) {
      for (size_t k = 0; k < n; ++k) texts.push_back(Trimmed(t.substr(at[k], (k + 1 < n ? at[k + 1] : t.size()) - at[k])));
    } else {
      for (size_t k = j; k < paras.size() && k < j + n; ++k) {
        const std::string u = Trimmed(paras[k].text);
        const std::vector<size_t> one = SubLabelStarts(u);
        if (!paras[k].image.empty() || paras[k].IsTable() || paras[k].page != labels.page || paras[k].lines != 1 ||
            std::fabs(paras[k].top - labels.top) > 3 || one.size() != 1 || one[0] != 0)
          break;
        texts.push_back(u);
      }
      after = j + n;
    }
    // The labels right under the pictures, or at the head of the next page when the row of
    // pictures ends a page.
    const bool under = labels.page == paras[i].page ? labels.top >= bottom - 5 && labels.top <= bottom + 30
                                                     : labels.page == paras[i].page + 1;
    if (!labels.image.empty() || labels.IsTable() || !under || labels.lines != 1 || texts.size() != n ||
        after >= paras.size() || !IsCaptionText(paras[after].text))
      continue;
    Para table;
    table.page = paras[i].page;
    table.top = table.firstBottom = paras[i].top;
    table.lastTop = labels.lastTop;
    table.lastBottom = labels.lastBottom;
    table.boxLeft = table.firstX = table.lastX = paras[i].boxLeft;
    table.boxRight = table.lastRight = paras[j - 1].boxRight;
    table.lineH = labels.lineH;
    table.lines = 2;
    table.frameless = true;
    table.rows.resize(2);
    for (size_t k = 0; k < n; ++k) {
      Para::Cell pic, label;
      pic.image = paras[i + k].image;
      label.text = texts[k];
      label.sizePt = labels.sizePt;
      table.rows[0].push_back(pic);
      table.rows[1].push_back(label);
      table.colW.push_back(paras[i + k].boxRight - paras[i + k].boxLeft);
    }
    paras.erase(paras.begin() + (long)i, paras.begin() + (long)after);
    paras.insert(paras.begin() + (long)i, table);
  }
}

// The text begins as a new item does: a list number or bullet, a section or chapter number, a
// reference entry.
bool StartsNewItem(const std::string& text) {
  const std::string t = Trimmed(text);
  if (t.empty()) return false;
  if (ChapterLabel(t) > 0 || StartsWithText(t, "附录")) return true;
  if (StartsWithText(t, "第")) {
    const std::string after = t.substr(SkipNumeral(t, 3));
    if (after.size() < t.size() - 3 && (StartsWithText(after, "节") || StartsWithText(after, "部分"))) return true;
  }
  size_t i = 0;
  const uint32_t first = NextCodePoint(t, i);
  const std::string rest = t.substr(i);
  // Bullets, dashes and circled numbers.
  static const std::set<uint32_t> kBullets = {0x2022, 0x25CF, 0x25CB, 0x25C6, 0x25C7, 0x25A0, 0x25A1, 0x25AA,
                                              0x2013, 0x2014, 0x00B7, 0x30FB, 0x2605, 0x2606, 0x27A2, 0x25B6,
                                              '-', '*', '>'};
  if (kBullets.count(first) || (first >= 0x2460 && first <= 0x249B) || (first >= 0x2776 && first <= 0x2793))
    return true;
  auto isMark = [](const std::string& r) {
    for (const char* m : {"、", ".", "．", ")", "）", "]", "】"})
      if (StartsWithText(r, m)) return true;
    return false;
  };
  // "1、", "1.", "1)", "12 绪论", "2.1", and "一、".
  if (std::isdigit((unsigned char)t[0])) {
    size_t e = 0;
    while (e < t.size() && std::isdigit((unsigned char)t[e])) ++e;
    if (e < t.size() && isMark(t.substr(e))) return true;
    if (e <= 2 && e < t.size() && t[e] == ' ') return true;
    return false;
  }
  size_t n = SkipNumeral(t, 0);
  if (n > 0 && StartsWithText(t.substr(n), "、")) return true;
  // "(1)", "（一）", "[12]", "【1】".
  if (first == '(' || first == 0xFF08 || first == '[' || first == 0x3010) {
    size_t k = i;
    size_t m = SkipNumeral(t, k);
    if (m == k && m < t.size() && std::isalpha((unsigned char)t[m])) m = m + 1;
    if (m > k && m - k <= 6 && m < t.size() && isMark(t.substr(m))) return true;
  }
  // "a.", "b．", "A)" before a non-letter.
  if (first < 0x80 && std::isalpha((int)first) && isMark(rest)) {
    size_t k = i;
    NextCodePoint(t, k);
    if (k >= t.size() || !std::isalpha((unsigned char)t[k])) return true;
  }
  return false;
}

int EndPage(const Para& p) { return p.endPage ? p.endPage : p.page; }

// A paragraph that runs over a page break, or around a picture and its caption, comes as two
// blocks: the second joins the first when the first stops at a full line without a sentence
// end and the second goes on at the column's left edge in the same size, as no new item.
void JoinContinuations(std::vector<Para>& paras) {
  if (paras.empty()) return;
  const double body = BodySize(paras);
  // The left edge of the column on odd and even pages: where paragraphs' last lines start.
  std::map<int, std::map<long, int>> votes;
  for (auto& p : paras)
    if (p.image.empty() && p.page > 0 && p.lines >= 2 && std::fabs(p.sizePt - body) < 0.6)
      ++votes[p.page % 2][std::lround(p.lastX)];
  std::map<int, double> left;
  for (auto& v : votes) {
    int best = 0;
    for (auto& x : v.second)
      if (x.second > best) {
        best = x.second;
        left[v.first] = (double)x.first;
      }
  }
  if (left.empty()) return;
  auto leftOf = [&](int page) { return left.count(page % 2) ? left[page % 2] : left.begin()->second; };
  // Where the text of a page begins and ends, and where that is on most pages.
  std::map<int, double> textTop, textBottom, contentTop, contentBottom;
  for (auto& p : paras) {
    if (p.page <= 0) continue;
    auto lower = [](std::map<int, double>& m, int k, double v) { m[k] = m.count(k) ? std::min(m[k], v) : v; };
    auto upper = [](std::map<int, double>& m, int k, double v) { m[k] = m.count(k) ? std::max(m[k], v) : v; };
    lower(contentTop, p.page, p.top);
    upper(contentBottom, p.page, p.lastBottom);
    if (p.image.empty() && !IsCaptionText(p.text)) {
      lower(textTop, p.page, p.top);
      upper(textBottom, p.page, p.lastBottom);
    }
  }
  auto median = [](const std::map<int, double>& m) {
    std::vector<double> v;
    for (auto& x : m) v.push_back(x.second);
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  const double pageTop = median(contentTop), pageBottom = median(contentBottom);
  auto isText = [](const Para& p) { return p.image.empty() && !p.IsTable() && p.page > 0; };
  for (size_t i = 0; i < paras.size(); ++i) {
    for (;;) {
      Para& a = paras[i];
      if (!isText(a)) break;
      const double h = std::max(a.lineH, 1.0);
      const int aEnd = EndPage(a);
      const double aLeft = leftOf(aEnd);
      if (std::fabs(a.sizePt - body) >= 0.6 || EndsSentenceMark(a.text) || HasLeaders(a.text) ||
          HeadingLevelOf(a, body) > 0 || IsCaptionText(a.text) || a.lastBeside ||
          a.lastRight < a.colRight - 1.5 * h || a.lastX < aLeft - h || a.lastX > aLeft + 3 * h)
        break;
      // Pictures and captions between the two are passed over; they follow the joined paragraph.
      size_t k = i + 1;
      int pictures = 0;
      while (k < paras.size() && k <= i + 6 && (!paras[k].image.empty() || IsCaptionText(paras[k].text))) {
        pictures += !paras[k].image.empty();
        ++k;
      }
      if (k >= paras.size() || !isText(paras[k])) break;
      const Para& b = paras[k];
      const double bLeft = leftOf(b.page);
      if (std::fabs(b.sizePt - a.sizePt) >= 0.6 || HasLeaders(b.text) || HeadingLevelOf(b, body) > 0 ||
          StartsNewItem(b.text) || b.firstBeside || b.firstX > bLeft + 0.5 * h || b.firstX < bLeft - h)
        break;
      // A short line of its own without a sentence end is a title or a label.
      if (b.lines == 1 && b.lastRight < b.colRight - 1.5 * h && !EndsSentenceMark(b.text)) break;
      bool geometry = false;
      if (b.page == aEnd) {
        bool between = pictures > 0 && b.top > a.lastBottom;
        for (size_t m = i + 1; m < k && between; ++m)
          between = paras[m].page == aEnd && paras[m].top >= a.lastBottom - h && paras[m].lastBottom <= b.top + h;
        geometry = between;
      } else if (b.page == aEnd + 1 || (b.page == aEnd + 2 && pictures > 0)) {
        // The first stops at the foot of its page, the second starts at the head of the next.
        double reach = a.lastBottom, start = b.top;
        bool middleOk = true;
        for (size_t m = i + 1; m < k; ++m) {
          if (paras[m].page == aEnd) reach = std::max(reach, paras[m].lastBottom);
          if (paras[m].page == b.page) start = std::min(start, paras[m].top);
          if (paras[m].page < aEnd || paras[m].page > b.page) middleOk = false;
        }
        if (b.page == aEnd + 2) {
          bool pictureBetween = false;
          for (size_t m = i + 1; m < k; ++m) pictureBetween = pictureBetween || paras[m].page == aEnd + 1;
          middleOk = middleOk && pictureBetween && !textTop.count(aEnd + 1);
        }
        geometry = middleOk && textBottom[aEnd] <= a.lastBottom + 0.5 * h && textTop[b.page] >= b.top - 0.5 * h &&
                   reach >= pageBottom - 5 * h && start <= pageTop + 5 * h;
      }
      if (!geometry) break;
      JoinPara(a, b);
      a.colRight = b.colRight;
      a.endPage = EndPage(b);
      paras.erase(paras.begin() + (long)k);
    }
  }
}

// The rules of the pages' drawings, from pdftocairo's SVG rendering (none without pdftocairo).
// Longer documents are rendered in a few page ranges side by side.
void PageRules(const std::string& pdf, const std::string& tmp, int pages, std::map<int, ruling::PageRules>& rules) {
  std::string prog = FindProgram({"/usr/bin/pdftocairo", "/usr/local/bin/pdftocairo"});
  if (prog.empty() || pages <= 0) return;
  const int parts = std::min(4, std::max(1, pages / 8));
  std::vector<std::map<int, ruling::PageRules>> found((size_t)parts);
  std::vector<std::thread> workers;
  for (int k = 0; k < parts; ++k)
    workers.emplace_back([&, k]() {
      const int first = 1 + pages * k / parts, last = pages * (k + 1) / parts;
      const std::string svg = JoinPath(tmp, "pages" + std::to_string(k) + ".svg");
      RunResult r = RunChild({prog, "-svg", "-q", "-f", std::to_string(first), "-l", std::to_string(last), pdf, svg},
                             tmp, ChildTimeout(300));
      std::map<int, ruling::PageRules> got;
      if (r.started && !r.timedOut && r.exitCode == 0 && ruling::ReadSvgRules(svg, got))
        for (auto& pg : got) found[(size_t)k][first + pg.first - 1] = std::move(pg.second);
      std::remove(svg.c_str());
    });
  for (auto& w : workers) w.join();
  for (auto& f : found) rules.insert(f.begin(), f.end());
}

// A table that runs over a page break is one table: the part at the head of the next page follows
// the part on the page before with nothing between, in the same columns. A header row repeated
// on the new page is dropped.
void JoinSplitTables(std::vector<Para>& paras) {
  for (size_t i = 0; i + 1 < paras.size();) {
    Para& a = paras[i];
    const Para& b = paras[i + 1];
    bool same = a.IsTable() && b.IsTable() && b.page == EndPage(a) + 1 && a.rulesOnly == b.rulesOnly &&
                a.colW.size() == b.colW.size() &&
                std::fabs(a.boxLeft - b.boxLeft) <= 3 && std::fabs(a.boxRight - b.boxRight) <= 3;
    for (size_t c = 0; same && c < a.colW.size(); ++c) same = std::fabs(a.colW[c] - b.colW[c]) <= 3;
    if (!same) {
      ++i;
      continue;
    }
    auto rowText = [](const std::vector<Para::Cell>& row) {
      std::string t;
      for (auto& c : row) t += c.text + "\t";
      return t;
    };
    size_t from = rowText(b.rows[0]) == rowText(a.rows[0]) && b.rows.size() > 1 ? 1 : 0;
    std::vector<std::vector<Para::Cell>> rest(b.rows.begin() + (long)from, b.rows.end());
    // A cell merged down across the break continues on the new page with no text of its own.
    for (size_t c = 0; c < rest[0].size(); ++c) rest[0][c].continued = false;
    // A row broken by the page: the new page's first row is blank where the row before begins,
    // and that blank is no cell merged down over the rows below.
    std::vector<Para::Cell>& last = a.rows.back();
    std::vector<Para::Cell>& first = rest[0];
    bool sameCells = last.size() == first.size();
    for (size_t c = 0; sameCells && c < last.size(); ++c) sameCells = last[c].span == first[c].span;
    size_t lead = 0;
    while (sameCells && lead < last.size() && last[lead].text.empty()) ++lead;
    const bool mergedDown = rest.size() > 1 && rest[1].size() == first.size() && lead < first.size() &&
                            rest[1][lead].continued;
    if (sameCells && lead < last.size() && first[lead].text.empty() && !last[lead].continued && !mergedDown) {
      for (size_t c = 0; c < last.size(); ++c) AppendPiece(last[c].text, first[c].text);
      rest.erase(rest.begin());
    }
    if (a.rulesOnly) {
      a.ruleBelow.resize(a.rows.size(), false);
      a.ruleBelow.back() = false;  // the page's bottom rule, not the table's
      a.ruleBelow.insert(a.ruleBelow.end(), b.ruleBelow.end() - (long)rest.size(), b.ruleBelow.end());
    }
    a.rows.insert(a.rows.end(), rest.begin(), rest.end());
    a.endPage = b.page;
    a.lastBottom = b.lastBottom;
    paras.erase(paras.begin() + (long)i + 1);
  }
}

bool PdfText(const std::string& pdf, const std::string& tmp, std::vector<Para>& paras, std::string& err) {
  std::string prog = FindProgram({"/usr/bin/pdftotext", "/usr/local/bin/pdftotext"});
  if (prog.empty()) {
    err = "pdftotext is not installed (package poppler-utils)";
    return false;
  }
  std::string out = JoinPath(tmp, "layout.html");
  RunResult r = RunChild({prog, "-q", "-enc", "UTF-8", "-bbox-layout", pdf, out}, tmp, ChildTimeout(300));
  std::string xhtml;
  if (!r.started || r.timedOut || !ReadWhole(out, xhtml)) {
    err = "cannot read the text of " + pdf;
    return false;
  }
  // With a text layer, the drawings (for the tables) and the pictures are read side by side.
  std::map<int, ruling::PageRules> rules;
  bool rendered = false;
  const bool hasText = xhtml.find("<word") != std::string::npos;
  int pages = 0;
  for (size_t at = xhtml.find("<page "); at != std::string::npos; at = xhtml.find("<page ", at + 1)) ++pages;
  std::thread drawing, pictures;
  if (hasText) {
    drawing = std::thread([&]() { PageRules(pdf, tmp, pages, rules); });
    pictures = std::thread([&]() { rendered = RenderPictures(pdf, tmp); });
  }
  if (drawing.joinable()) drawing.join();
  const bool ok = ReadBlocks(xhtml, rules, paras);
  if (pictures.joinable()) pictures.join();
  if (!ok) {
    err = "cannot read the text of " + pdf;
    return false;
  }
  AddPictures(tmp, rendered, paras);
  SubFigureTables(paras);
  JoinSplitTables(paras);
  JoinContinuations(paras);
  return true;
}

std::string Tesseract() { return FindProgram({"/usr/bin/tesseract", "/usr/local/bin/tesseract"}); }

bool OcrImage(const std::string& image, const std::string& tmp, int n, std::vector<Para>& paras, std::string& err) {
  std::string prog = Tesseract();
  if (prog.empty()) {
    err = "OCR is not installed (packages tesseract-ocr and tesseract-ocr-chi-sim)";
    return false;
  }
  std::string base = JoinPath(tmp, "ocr" + std::to_string(n));
  // One thread: tesseract's OpenMP workers spin against each other and against parallel checks, which
  // made one page take minutes on a busy machine instead of seconds.
  RunResult r =
      RunChild({prog, image, base, "-l", "chi_sim+eng", "--psm", "3"}, tmp, ChildTimeout(300), "", {"OMP_THREAD_LIMIT=1"});
  std::string txt;
  if (!r.started || r.timedOut || !ReadWhole(base + ".txt", txt)) {
    err = "OCR failed on " + image + " (is the simplified-Chinese data tesseract-ocr-chi-sim installed?)";
    return false;
  }
  ReadOcrText(txt, paras);
  return true;
}

// A PDF without a text layer: its pages are rendered and read by OCR.
bool OcrPdf(const std::string& pdf, const std::string& tmp, std::vector<Para>& paras, std::string& err) {
  if (Tesseract().empty()) {
    err = pdf + " has no text layer and OCR is not installed (packages tesseract-ocr, tesseract-ocr-chi-sim)";
    return false;
  }
  std::string ppm = FindProgram({"/usr/bin/pdftoppm"});
  if (ppm.empty()) {
    err = "pdftoppm is not installed (package poppler-utils)";
    return false;
  }
  std::string pages = JoinPath(tmp, "page");
  RunResult r = RunChild({ppm, "-r", "300", "-gray", "-png", pdf, pages}, tmp, ChildTimeout(600));
  if (!r.started || r.timedOut) {
    err = "cannot render the pages of " + pdf;
    return false;
  }
  for (int n = 1; n < 100000; ++n) {
    std::string f;
    for (int w = 1; w <= 6 && f.empty(); ++w) {
      char b[32];
      std::snprintf(b, sizeof b, "-%0*d.png", w, n);
      if (FileExists(pages + b)) f = pages + b;
    }
    if (f.empty()) break;
    if (!OcrImage(f, tmp, n, paras, err)) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  SetProgramName("pdf2docx");
  // The text, the drawings and the pictures are read on threads side by side: libxml2 sets up its
  // globals once here, before any of them runs.
  xmlInitParser();
  std::string path, folder;
  if (int nExit = CheckPathFolderArgs(argc, argv, "1", "pdf2docx 1 PATH FOLDER", path, folder)) return nExit;
  std::string ext = ExtLower(path);
  std::string docx = JoinPath(folder, StemOf(path) + ".docx");
  std::string err;
  if (!MayWriteConverted(docx, BaseName(path), err)) {
    Fail(err);
    return 1;
  }
  std::string tmp = MakeTempDir("pdf2docx");
  if (tmp.empty()) {
    Fail("cannot make a temporary folder");
    return 1;
  }
  std::vector<Para> paras;
  bool ok = false;
  if (ext == "pdf" || ext == "ps" || ext == "eps") {
    std::string pdf = path;
    ok = true;
    if (ext != "pdf") {
      std::string gs = FindProgram({"/usr/bin/gs", "/usr/local/bin/gs"});
      pdf = JoinPath(tmp, "converted.pdf");
      if (gs.empty()) {
        err = "ghostscript is not installed (package ghostscript)";
        ok = false;
      } else {
        RunResult r = RunChild({gs, "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dQUIET", "-sDEVICE=pdfwrite",
                                "-sOutputFile=" + pdf, "--", path},
                               tmp, ChildTimeout(300));
        if (!r.started || r.timedOut || !FileExists(pdf)) {
          err = "ghostscript could not read " + path;
          ok = false;
        }
      }
    }
    if (ok) ok = PdfText(pdf, tmp, paras, err);
    if (ok && Garbled(paras)) {
      if (Tesseract().empty()) {
        ok = false;
        err = "the text of " + path + " cannot be read (its fonts carry no Unicode map) and OCR is not installed";
      } else {
        Fail("the text layer of " + path + " cannot be read; reading its pages by OCR");
        paras.clear();
      }
    }
    if (ok && paras.empty()) ok = OcrPdf(pdf, tmp, paras, err);
  } else if (ext == "jpg" || ext == "jpeg" || ext == "tif" || ext == "tiff" || ext == "png" || ext == "bmp") {
    // Tesseract reads the picture from a plain name in the work folder.
    std::string copy = JoinPath(tmp, "page." + ext);
    ok = CopyFile(path, copy);
    if (!ok) err = "cannot read " + path;
    if (ok) ok = OcrImage(copy, tmp, 0, paras, err);
  } else {
    err = path + " is not a PDF, PostScript or page image";
  }
  if (ok && paras.empty()) {
    ok = false;
    err = "no text found in " + path;
  }
  if (ok) {
    JoinSplitHeadings(paras);
    ZipEntries pkg = Package(paras);
    AddSourceMarker(pkg, BaseName(path));
    std::string staged = JoinPath(tmp, "out.docx");
    ok = WriteZip(staged, pkg, err);
    if (ok) {
      std::string part = docx + ".part" + std::to_string(getpid());
      ok = CopyFile(staged, part) && std::rename(part.c_str(), docx.c_str()) == 0;
      if (!ok) {
        std::remove(part.c_str());
        err = "cannot write " + docx;
      }
    }
  }
  RemoveTree(tmp);
  if (!ok) {
    Fail(err);
    return 1;
  }
  return 0;
}
