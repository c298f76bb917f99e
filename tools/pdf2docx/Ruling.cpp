#include "Ruling.h"

#include <libxml/xmlreader.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <numeric>

namespace ruling {

namespace {

// ---- the rules of the SVG rendering ------------------------------------------

struct Affine {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// m applied after n.
Affine Mul(const Affine& m, const Affine& n) {
  return {m.a * n.a + m.c * n.b, m.b * n.a + m.d * n.b, m.a * n.c + m.c * n.d,
          m.b * n.c + m.d * n.d, m.a * n.e + m.c * n.f + m.e, m.b * n.e + m.d * n.f + m.f};
}

std::vector<double> Numbers(const char* s) {
  std::vector<double> out;
  while (*s) {
    if (std::isdigit((unsigned char)*s) || *s == '-' || *s == '+' || *s == '.') {
      char* end = nullptr;
      const double v = std::strtod(s, &end);
      if (end == s) {
        ++s;
        continue;
      }
      out.push_back(v);
      s = end;
    } else {
      ++s;
    }
  }
  return out;
}

Affine ParseTransform(const std::string& t) {
  Affine m;
  size_t i = 0;
  while (i < t.size()) {
    const size_t open = t.find('(', i);
    if (open == std::string::npos) break;
    const size_t close = t.find(')', open);
    if (close == std::string::npos) break;
    size_t s = i;
    while (s < open && !std::isalpha((unsigned char)t[s])) ++s;
    const std::string name = t.substr(s, open - s);
    const std::vector<double> v = Numbers(t.substr(open + 1, close - open - 1).c_str());
    Affine n;
    if (name.find("matrix") == 0 && v.size() == 6) n = {v[0], v[1], v[2], v[3], v[4], v[5]};
    else if (name.find("translate") == 0 && !v.empty()) n = {1, 0, 0, 1, v[0], v.size() > 1 ? v[1] : 0};
    else if (name.find("scale") == 0 && !v.empty()) n = {v[0], 0, 0, v.size() > 1 ? v[1] : v[0], 0, 0};
    else if (name.find("rotate") == 0 && v.size() == 1) {
      const double r = v[0] * 3.14159265358979323846 / 180;
      n = {std::cos(r), std::sin(r), -std::sin(r), std::cos(r), 0, 0};
    }
    m = Mul(m, n);
    i = close + 1;
  }
  return m;
}

// A paint that shows on white paper: not "none", not transparent, not (nearly) white.
bool Shows(const std::string& paint) {
  if (paint.empty() || paint == "none" || paint == "transparent" || paint == "white") return false;
  double r = 0, g = 0, b = 0;
  if (paint.compare(0, 4, "rgb(") == 0) {
    std::vector<double> v = Numbers(paint.c_str() + 4);
    if (v.size() < 3) return true;
    const double scale = paint.find('%') != std::string::npos ? 100.0 : 255.0;
    r = v[0] / scale, g = v[1] / scale, b = v[2] / scale;
  } else if (paint[0] == '#' && (paint.size() == 7 || paint.size() == 4)) {
    auto hex = [&](size_t at, size_t n) { return std::strtol(paint.substr(at, n).c_str(), nullptr, 16) / (n == 1 ? 15.0 : 255.0); };
    const size_t n = paint.size() == 7 ? 2 : 1;
    r = hex(1, n), g = hex(1 + n, n), b = hex(1 + 2 * n, n);
  } else {
    return true;  // a named colour other than white
  }
  return (r + g + b) / 3 < 0.92;
}

struct Gfx {
  Affine m;
  std::string fill = "black", stroke = "none";
  double strokeWidth = 1, fillOpacity = 1, strokeOpacity = 1;
};

void ApplyStyle(xmlTextReaderPtr r, Gfx& g) {
  auto set = [&](const std::string& k, const std::string& v) {
    if (k == "fill") g.fill = v;
    else if (k == "stroke") g.stroke = v;
    else if (k == "stroke-width") g.strokeWidth = std::atof(v.c_str());
    else if (k == "fill-opacity") g.fillOpacity = std::atof(v.c_str());
    else if (k == "stroke-opacity") g.strokeOpacity = std::atof(v.c_str());
    else if (k == "opacity") g.fillOpacity = g.strokeOpacity = std::atof(v.c_str());
  };
  auto trim = [](std::string s) {
    const size_t b = s.find_first_not_of(" \t\n"), e = s.find_last_not_of(" \t\n");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
  };
  for (const char* k : {"fill", "stroke", "stroke-width", "fill-opacity", "stroke-opacity", "opacity"}) {
    xmlChar* v = xmlTextReaderGetAttribute(r, (const xmlChar*)k);
    if (v) {
      set(k, trim((const char*)v));
      xmlFree(v);
    }
  }
  xmlChar* st = xmlTextReaderGetAttribute(r, (const xmlChar*)"style");
  if (st) {
    std::string s = (const char*)st;
    xmlFree(st);
    size_t i = 0;
    while (i < s.size()) {
      size_t e = s.find(';', i);
      if (e == std::string::npos) e = s.size();
      const std::string kv = s.substr(i, e - i);
      const size_t colon = kv.find(':');
      if (colon != std::string::npos) set(trim(kv.substr(0, colon)), trim(kv.substr(colon + 1)));
      i = e + 1;
    }
  }
  xmlChar* tr = xmlTextReaderGetAttribute(r, (const xmlChar*)"transform");
  if (tr) {
    g.m = Mul(g.m, ParseTransform((const char*)tr));
    xmlFree(tr);
  }
}

struct Sub {
  std::vector<std::pair<double, double>> pts;
  bool curve = false;
};

// The subpaths of path data, curves reduced to their end points (such subpaths draw no rules).
std::vector<Sub> ParsePath(const char* d) {
  std::vector<Sub> subs;
  char cmd = 0;
  double cx = 0, cy = 0, sx = 0, sy = 0;
  const char* s = d;
  auto number = [&](double& v) {
    while (*s == ' ' || *s == ',' || *s == '\n' || *s == '\t' || *s == '\r') ++s;
    char* end = nullptr;
    v = std::strtod(s, &end);
    if (end == s) return false;
    s = end;
    return true;
  };
  auto point = [&](double x, double y) {
    if (subs.empty()) subs.push_back({{{cx, cy}}, false});
    subs.back().pts.emplace_back(x, y);
    cx = x, cy = y;
  };
  while (*s) {
    while (*s == ' ' || *s == ',' || *s == '\n' || *s == '\t' || *s == '\r') ++s;
    if (!*s) break;
    if (std::isalpha((unsigned char)*s)) cmd = *s++;
    const bool rel = std::islower((unsigned char)cmd) != 0;
    const double ox = rel ? cx : 0, oy = rel ? cy : 0;
    double v[7];
    auto take = [&](int n) {
      for (int k = 0; k < n; ++k)
        if (!number(v[k])) return false;
      return true;
    };
    switch (std::toupper((unsigned char)cmd)) {
      case 'M':
        if (!take(2)) return subs;
        cx = ox + v[0], cy = oy + v[1];
        sx = cx, sy = cy;
        subs.push_back({{{cx, cy}}, false});
        cmd = rel ? 'l' : 'L';
        break;
      case 'L':
        if (!take(2)) return subs;
        point(ox + v[0], oy + v[1]);
        break;
      case 'H':
        if (!take(1)) return subs;
        point(ox + v[0], cy);
        break;
      case 'V':
        if (!take(1)) return subs;
        point(cx, oy + v[0]);
        break;
      case 'C':
      case 'S':
      case 'Q':
      case 'T':
      case 'A': {
        const char u = (char)std::toupper((unsigned char)cmd);
        const int n = u == 'C' ? 6 : u == 'A' ? 7 : u == 'T' ? 2 : 4;
        if (!take(n)) return subs;
        point(ox + v[n - 2], oy + v[n - 1]);
        subs.back().curve = true;
        break;
      }
      case 'Z':
        if (!subs.empty()) point(sx, sy);
        cmd = 0;
        break;
      default:
        return subs;  // not path data we know
    }
  }
  return subs;
}

void AddRules(const std::vector<Sub>& subs, const Gfx& g, PageRules& pr) {
  const double scale = std::sqrt(std::fabs(g.m.a * g.m.d - g.m.b * g.m.c));
  const bool stroked = Shows(g.stroke) && g.strokeOpacity > 0.05 && g.strokeWidth * scale <= 3.5;
  const bool filled = Shows(g.fill) && g.fillOpacity > 0.05;
  // A page drawn in hundreds of thousands of strokes (a plot, a map) holds no table we could tell.
  if ((!stroked && !filled) || pr.h.size() + pr.v.size() > 100000) return;
  for (const Sub& s : subs) {
    if (s.curve || s.pts.size() < 2) continue;
    std::vector<std::pair<double, double>> p;
    for (auto& q : s.pts) p.emplace_back(g.m.a * q.first + g.m.c * q.second + g.m.e, g.m.b * q.first + g.m.d * q.second + g.m.f);
    if (stroked) {
      for (size_t i = 0; i + 1 < p.size(); ++i) {
        const double dx = p[i + 1].first - p[i].first, dy = p[i + 1].second - p[i].second;
        if (std::fabs(dy) <= 0.5 && std::fabs(dx) >= 1)
          pr.h.push_back({(p[i].second + p[i + 1].second) / 2, std::min(p[i].first, p[i + 1].first),
                          std::max(p[i].first, p[i + 1].first)});
        else if (std::fabs(dx) <= 0.5 && std::fabs(dy) >= 1)
          pr.v.push_back({(p[i].first + p[i + 1].first) / 2, std::min(p[i].second, p[i + 1].second),
                          std::max(p[i].second, p[i + 1].second)});
      }
    }
    if (filled) {
      // A thin axis-parallel rectangle is a rule; larger ones are shading.
      std::vector<std::pair<double, double>> q;
      for (auto& x : p)
        if (q.empty() || std::fabs(q.back().first - x.first) > 0.01 || std::fabs(q.back().second - x.second) > 0.01)
          q.push_back(x);
      if (q.size() == 5 && std::fabs(q.front().first - q.back().first) < 0.01 &&
          std::fabs(q.front().second - q.back().second) < 0.01)
        q.pop_back();
      if (q.size() != 4) continue;
      bool axis = true;
      for (size_t i = 0; i < 4; ++i) {
        const auto& a = q[i];
        const auto& b = q[(i + 1) % 4];
        axis = axis && (std::fabs(a.first - b.first) < 0.05 || std::fabs(a.second - b.second) < 0.05);
      }
      if (!axis) continue;
      double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
      for (auto& x : q) {
        x0 = std::min(x0, x.first), x1 = std::max(x1, x.first);
        y0 = std::min(y0, x.second), y1 = std::max(y1, x.second);
      }
      const double w = x1 - x0, h = y1 - y0;
      if (h <= 3 && w >= 2 * h && w >= 1) pr.h.push_back({(y0 + y1) / 2, x0, x1});
      else if (w <= 3 && h >= 2 * w && h >= 1) pr.v.push_back({(x0 + x1) / 2, y0, y1});
    }
  }
}

// ---- tables -------------------------------------------------------------------

struct Seg {
  double pos, a, b;  // the rule's y (x) and its x (y) extent
};

// Pieces of one rule (cell borders, junctions) become one rule.
std::vector<Seg> Merge(std::vector<Seg> v, double minLength) {
  std::sort(v.begin(), v.end(), [](const Seg& l, const Seg& r) { return l.pos < r.pos; });
  std::vector<Seg> out;
  for (size_t i = 0; i < v.size();) {
    size_t j = i;
    double sum = 0;
    while (j < v.size() && v[j].pos - v[i].pos <= 1.2) sum += v[j++].pos;
    const double pos = sum / (double)(j - i);
    std::vector<Seg> g(v.begin() + (long)i, v.begin() + (long)j);
    std::sort(g.begin(), g.end(), [](const Seg& l, const Seg& r) { return l.a < r.a; });
    Seg cur = {pos, g[0].a, g[0].b};
    for (size_t k = 1; k <= g.size(); ++k) {
      if (k < g.size() && g[k].a <= cur.b + 2.5) {
        cur.b = std::max(cur.b, g[k].b);
        continue;
      }
      if (cur.b - cur.a >= minLength) out.push_back(cur);
      if (k < g.size()) cur = {pos, g[k].a, g[k].b};
    }
    i = j;
  }
  return out;
}

std::vector<double> Cluster(std::vector<double> v, double tol) {
  std::sort(v.begin(), v.end());
  std::vector<double> out;
  for (size_t i = 0; i < v.size();) {
    size_t j = i;
    double sum = 0;
    while (j < v.size() && v[j] - v[i] <= tol) sum += v[j++];
    out.push_back(sum / (double)(j - i));
    i = j;
  }
  return out;
}

// The share of [a, b] that rules at pos cover.
double Cover(const std::vector<Seg>& rules, double pos, double a, double b) {
  if (b <= a) return 0;
  std::vector<std::pair<double, double>> iv;
  for (const Seg& s : rules)
    if (std::fabs(s.pos - pos) <= 3 && s.b > a && s.a < b) iv.emplace_back(std::max(a, s.a), std::min(b, s.b));
  std::sort(iv.begin(), iv.end());
  double covered = 0, end = a;
  for (auto& x : iv) {
    if (x.second <= end) continue;
    covered += x.second - std::max(end, x.first);
    end = x.second;
  }
  return covered / (b - a);
}

double CenterX(const Word& w) { return (w.x0 + w.x1) / 2; }
double CenterY(const Word& w) { return (w.y0 + w.y1) / 2; }

// Words in lines from the top, each line from the left.
std::vector<std::vector<size_t>> Lines(std::vector<size_t> ids, const std::vector<Word>& words) {
  std::sort(ids.begin(), ids.end(), [&](size_t l, size_t r) { return CenterY(words[l]) < CenterY(words[r]); });
  std::vector<std::vector<size_t>> lines;
  double start = 0, h = 0;
  for (size_t id : ids) {
    const Word& w = words[id];
    if (lines.empty() || CenterY(w) - start > 0.5 * std::max(1.0, std::min(h, w.y1 - w.y0))) {
      lines.emplace_back();
      start = CenterY(w);
      h = w.y1 - w.y0;
    }
    lines.back().push_back(id);
  }
  for (auto& l : lines) std::sort(l.begin(), l.end(), [&](size_t a, size_t b) { return words[a].x0 < words[b].x0; });
  return lines;
}

void OrderCell(Cell& c, const std::vector<Word>& words) {
  std::vector<size_t> ordered;
  for (auto& l : Lines(c.words, words)) ordered.insert(ordered.end(), l.begin(), l.end());
  c.words.swap(ordered);
}

// Rows with text, columns with text and filled cells make a table; a frame or a few rules around
// one block of text do not.
bool Holds(const Table& t) {
  size_t rowsWithText = 0, regions = 0, filled = 0;
  std::vector<bool> colText(t.colX.size(), false);
  for (auto& row : t.rows) {
    bool any = false;
    int c = 0;
    for (auto& cell : row) {
      if (!cell.continued) ++regions;
      if (!cell.words.empty()) {
        any = true;
        ++filled;
        colText[(size_t)c] = true;
      }
      c += cell.span;
    }
    rowsWithText += any;
  }
  const size_t cols = (size_t)std::count(colText.begin(), colText.end(), true);
  return rowsWithText >= 2 && cols >= 2 && filled >= 3 && filled * 10 >= regions * 3;
}

double MedianHeight(const std::vector<size_t>& ids, const std::vector<Word>& words) {
  std::vector<double> h;
  for (size_t id : ids) h.push_back(words[id].y1 - words[id].y0);
  if (h.empty()) return 10;
  std::sort(h.begin(), h.end());
  return h[h.size() / 2];
}

// A grid: column edges from the vertical rules, row edges from the horizontal ones; a missing
// piece of rule inside merges the cells on either side.
bool GridTable(const std::vector<Seg>& hs, const std::vector<Seg>& vs, const std::vector<Word>& words,
               std::vector<bool>& taken, Table& t) {
  std::vector<double> xs, ys;
  double hx0 = 1e9, hx1 = -1e9, vy0 = 1e9, vy1 = -1e9;
  for (auto& v : vs) {
    xs.push_back(v.pos);
    vy0 = std::min(vy0, v.a), vy1 = std::max(vy1, v.b);
  }
  for (auto& h : hs) {
    ys.push_back(h.pos);
    hx0 = std::min(hx0, h.a), hx1 = std::max(hx1, h.b);
  }
  std::vector<double> X = Cluster(xs, 3), Y = Cluster(ys, 3);
  if (hx0 < X.front() - 3) X.insert(X.begin(), hx0);
  if (hx1 > X.back() + 3) X.push_back(hx1);
  if (vy0 < Y.front() - 3) Y.insert(Y.begin(), vy0);
  if (vy1 > Y.back() + 3) Y.push_back(vy1);
  if (X.size() < 3 || Y.size() < 2 || X.size() > 60 || Y.size() > 400) return false;
  // Closed at the top and at the bottom.
  if (Cover(hs, Y.front(), X.front(), X.back()) < 0.9 || Cover(hs, Y.back(), X.front(), X.back()) < 0.9) return false;
  const size_t R = Y.size() - 1, C = X.size() - 1;
  t.x0 = X.front(), t.x1 = X.back(), t.y0 = Y.front(), t.y1 = Y.back();
  t.colX = X;
  t.rows.assign(R, {});
  std::vector<std::vector<int>> cellOf(R, std::vector<int>(C, -1));  // grid cell -> cell index in its row
  std::vector<std::vector<int>> startOf(R);
  for (size_t r = 0; r < R; ++r) {
    for (size_t c = 0; c < C;) {
      size_t e = c + 1;
      while (e < C && Cover(vs, X[e], Y[r], Y[r + 1]) < 0.5) ++e;
      Cell cell;
      cell.span = (int)(e - c);
      for (size_t k = c; k < e; ++k) cellOf[r][k] = (int)t.rows[r].size();
      startOf[r].push_back((int)c);
      t.rows[r].push_back(cell);
      c = e;
    }
  }
  for (size_t r = 1; r < R; ++r)
    for (size_t i = 0; i < t.rows[r].size(); ++i) {
      const int c = startOf[r][i];
      const int span = t.rows[r][i].span;
      const int above = cellOf[r - 1][(size_t)c];
      if (startOf[r - 1][(size_t)above] == c && t.rows[r - 1][(size_t)above].span == span &&
          Cover(hs, Y[r], X[(size_t)c], X[(size_t)(c + span)]) < 0.5)
        t.rows[r][i].continued = true;
    }
  std::vector<std::pair<size_t, size_t>> placed(words.size(), {SIZE_MAX, 0});
  for (size_t w = 0; w < words.size(); ++w) {
    if (taken[w]) continue;
    const double cx = CenterX(words[w]), cy = CenterY(words[w]);
    if (cx <= t.x0 || cx >= t.x1 || cy <= t.y0 || cy >= t.y1) continue;
    const size_t r = (size_t)(std::upper_bound(Y.begin(), Y.end(), cy) - Y.begin()) - 1;
    const size_t c = (size_t)(std::upper_bound(X.begin(), X.end(), cx) - X.begin()) - 1;
    if (r >= R || c >= C) continue;
    size_t rr = r;
    size_t i = (size_t)cellOf[r][c];
    while (rr > 0 && t.rows[rr][i].continued) {
      i = (size_t)cellOf[rr - 1][(size_t)startOf[rr][i]];
      --rr;
    }
    placed[w] = {rr, i};
  }
  for (size_t w = 0; w < words.size(); ++w)
    if (placed[w].first != SIZE_MAX) t.rows[placed[w].first][placed[w].second].words.push_back(w);
  if (!Holds(t)) {
    size_t filled = 0;
    for (auto& row : t.rows)
      for (auto& cell : row) filled += !cell.words.empty();
    if (filled == 0) return false;
    t.part = true;
  }
  for (size_t w = 0; w < words.size(); ++w)
    if (placed[w].first != SIZE_MAX) taken[w] = true;
  for (auto& row : t.rows)
    for (auto& cell : row) OrderCell(cell, words);
  return true;
}

// Gaps of at least 0.65 line heights split a line into pieces: the cells of a table row.
std::vector<std::pair<double, double>> Pieces(const std::vector<size_t>& line, const std::vector<Word>& words) {
  std::vector<std::pair<double, double>> out;
  const double h = MedianHeight(line, words);
  for (size_t id : line) {
    const Word& w = words[id];
    if (!out.empty() && w.x0 - out.back().second < 0.65 * h) out.back().second = std::max(out.back().second, w.x1);
    else out.emplace_back(w.x0, w.x1);
  }
  return out;
}

// Rules without vertical ones (three-line tables and the like): rules of one extent whose gaps
// hold rows of separate pieces of text, nothing sticking out at the sides; columns from where
// the words of the body rows stand.
void RuleOnlyTables(std::vector<Seg> hs, const std::vector<Word>& words, std::vector<bool>& taken,
                    std::vector<Table>& out) {
  std::sort(hs.begin(), hs.end(), [](const Seg& l, const Seg& r) { return l.pos < r.pos; });
  std::vector<bool> used(hs.size(), false);
  for (size_t i = 0; i < hs.size(); ++i) {
    if (used[i] || hs[i].b - hs[i].a < 60) continue;
    std::vector<Seg> g = {hs[i]};
    used[i] = true;
    for (size_t j = i + 1; j < hs.size(); ++j)
      if (!used[j] && std::fabs(hs[j].a - hs[i].a) <= 3 && std::fabs(hs[j].b - hs[i].b) <= 3 && hs[j].pos - g.back().pos > 3) {
        g.push_back(hs[j]);
        used[j] = true;
      }
    if (g.size() < 3) continue;
    const double x0 = hs[i].a, x1 = hs[i].b;
    // The words of each gap, and whether the gap reads as table rows.
    std::vector<std::vector<size_t>> gapWords(g.size() - 1);
    std::vector<bool> tabular(g.size() - 1, false);
    for (size_t k = 0; k + 1 < g.size(); ++k) {
      bool outside = false;
      for (size_t w = 0; w < words.size(); ++w) {
        const double cy = CenterY(words[w]);
        if (taken[w] || cy <= g[k].pos || cy >= g[k + 1].pos) continue;
        if (words[w].x0 < x0 - 3 || words[w].x1 > x1 + 3) outside = true;
        else gapWords[k].push_back(w);
      }
      if (outside || gapWords[k].empty()) continue;
      size_t split = 0, lines = 0;
      for (auto& l : Lines(gapWords[k], words)) {
        ++lines;
        split += Pieces(l, words).size() >= 2;
      }
      tabular[k] = split * 2 >= lines;
    }
    for (size_t k = 0; k + 1 < g.size();) {
      size_t e = k;
      while (e + 1 < g.size() && tabular[e]) ++e;
      if (e - k < 2) {
        k = std::max(e, k + 1);
        continue;
      }
      // Gaps k..e-1, the first the header.
      std::vector<std::pair<double, double>> spans;
      std::vector<size_t> body;
      for (size_t m = k + 1; m < e; ++m) body.insert(body.end(), gapWords[m].begin(), gapWords[m].end());
      for (auto& l : Lines(body, words))
        for (auto& p : Pieces(l, words)) spans.push_back(p);
      std::sort(spans.begin(), spans.end());
      std::vector<double> edges = {x0};
      double end = -1e9;
      const double h = MedianHeight(body, words);
      for (auto& s : spans) {
        if (end > -1e9 && s.first - end >= 0.65 * h) edges.push_back((s.first + end) / 2);
        end = std::max(end, s.second);
      }
      edges.push_back(x1);
      Table t;
      t.x0 = x0, t.x1 = x1, t.y0 = g[k].pos, t.y1 = g[e].pos;
      t.colX = edges;
      t.rulesOnly = true;
      const size_t C = edges.size() - 1;
      for (size_t m = k; m < e; ++m) {
        for (auto& l : Lines(gapWords[m], words)) {
          std::vector<Cell> row(C);
          for (size_t id : l) {
            const size_t at = (size_t)(std::upper_bound(edges.begin(), edges.end(), CenterX(words[id])) - edges.begin());
            const size_t c = std::min(C - 1, at == 0 ? 0 : at - 1);
            row[c].words.push_back(id);
          }
          t.rows.push_back(row);
          t.ruleBelow.push_back(false);
        }
        if (!t.ruleBelow.empty()) t.ruleBelow.back() = true;
      }
      if (C >= 2 && Holds(t)) {
        for (auto& row : t.rows)
          for (auto& cell : row)
            for (size_t id : cell.words) taken[id] = true;
        out.push_back(t);
      }
      k = e;
    }
  }
}

}  // namespace

bool ReadSvgRules(const std::string& svgPath, std::map<int, PageRules>& out) {
  xmlTextReaderPtr r = xmlReaderForFile(svgPath.c_str(), nullptr,
                                        XML_PARSE_NONET | XML_PARSE_HUGE | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!r) return false;
  std::vector<Gfx> stack(1);
  int page = 0;
  int ret = xmlTextReaderRead(r);
  while (ret == 1) {
    if (xmlTextReaderNodeType(r) != XML_READER_TYPE_ELEMENT) {
      ret = xmlTextReaderRead(r);
      continue;
    }
    const char* name = (const char*)xmlTextReaderConstLocalName(r);
    const std::string n = name ? name : "";
    // Glyphs, pictures, clips and patterns are drawn elsewhere or not as themselves.
    if (n == "defs" || n == "symbol" || n == "clipPath" || n == "mask" || n == "pattern" || n == "marker" ||
        n == "image" || n == "text") {
      ret = xmlTextReaderNext(r);
      continue;
    }
    const int depth = xmlTextReaderDepth(r);
    if (depth < 0 || depth > 10000) break;
    stack.resize((size_t)depth + 1);
    Gfx g = stack[(size_t)depth];
    ApplyStyle(r, g);
    stack.push_back(g);
    if (n == "page") ++page;
    PageRules& pr = out[std::max(page, 1)];
    auto attr = [&](const char* a) {
      xmlChar* v = xmlTextReaderGetAttribute(r, (const xmlChar*)a);
      std::string s = v ? (const char*)v : "";
      if (v) xmlFree(v);
      return s;
    };
    if (n == "path") {
      const std::string d = attr("d");
      if (!d.empty()) AddRules(ParsePath(d.c_str()), g, pr);
    } else if (n == "rect") {
      const double x = std::atof(attr("x").c_str()), y = std::atof(attr("y").c_str());
      const double w = std::atof(attr("width").c_str()), h = std::atof(attr("height").c_str());
      AddRules({{{{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}, {x, y}}, false}}, g, pr);
    } else if (n == "line") {
      AddRules({{{{std::atof(attr("x1").c_str()), std::atof(attr("y1").c_str())},
                  {std::atof(attr("x2").c_str()), std::atof(attr("y2").c_str())}},
                 false}},
               g, pr);
    }
    ret = xmlTextReaderRead(r);
  }
  xmlFreeTextReader(r);
  return ret == 0;
}

std::vector<Table> FindTables(const PageRules& rules, const std::vector<Word>& words) {
  std::vector<Table> out;
  std::vector<Seg> hin, vin;
  for (auto& h : rules.h) hin.push_back({h.y, h.x0, h.x1});
  for (auto& v : rules.v) vin.push_back({v.x, v.y0, v.y1});
  std::vector<Seg> hs = Merge(hin, 12), vs = Merge(vin, 6);
  if (hs.size() < 2 || hs.size() * vs.size() > 4000000) return out;
  // Rules that touch belong to one drawing.
  std::vector<size_t> parent(hs.size() + vs.size());
  std::iota(parent.begin(), parent.end(), 0);
  std::function<size_t(size_t)> root = [&](size_t x) { return parent[x] == x ? x : parent[x] = root(parent[x]); };
  for (size_t i = 0; i < hs.size(); ++i)
    for (size_t j = 0; j < vs.size(); ++j)
      if (vs[j].pos >= hs[i].a - 2.5 && vs[j].pos <= hs[i].b + 2.5 && hs[i].pos >= vs[j].a - 2.5 && hs[i].pos <= vs[j].b + 2.5)
        parent[root(i)] = root(hs.size() + j);
  std::map<size_t, std::pair<std::vector<Seg>, std::vector<Seg>>> parts;
  for (size_t i = 0; i < hs.size(); ++i) parts[root(i)].first.push_back(hs[i]);
  for (size_t j = 0; j < vs.size(); ++j) parts[root(hs.size() + j)].second.push_back(vs[j]);
  std::vector<bool> taken(words.size(), false);
  std::vector<Seg> loose;
  for (auto& p : parts) {
    if (p.second.second.empty()) {
      loose.insert(loose.end(), p.second.first.begin(), p.second.first.end());
      continue;
    }
    if (p.second.first.size() < 2) continue;
    Table t;
    if (GridTable(p.second.first, p.second.second, words, taken, t)) out.push_back(t);
  }
  RuleOnlyTables(loose, words, taken, out);
  std::sort(out.begin(), out.end(), [](const Table& a, const Table& b) { return a.y0 < b.y0; });
  return out;
}

}  // namespace ruling
