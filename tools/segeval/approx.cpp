/*
 * Splits a UTF-8 line into words by a best-path search over dictionary candidates. ApproxLoad
 * fills the shared dictionary, frequency tables and marker handles, so it must succeed before
 * ApproxSegment is called. ApproxSegment works on a GBK copy of the line: it cuts atoms, adds
 * dictionary words that start at open atoms, scores the lattice from right to left, then follows
 * the stored choices from left to right.
 */
#include "approx.h"

#include <iconv.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Segment/ModelFiles.h"
#include "foundation/PDAT.h"

namespace {
std::unique_ptr<CPDAT> g_pCore;
CUnigram g_uni;
CBigram g_big;
int g_nStart, g_nEnd, g_nNum, g_nStr, g_nTime;

std::string Conv(const char* to, const char* from, const std::string& s) {
  iconv_t cd = iconv_open(to, from);
  std::string out(s.size() * 3 + 8, '\0');
  char* pi = const_cast<char*>(s.data());
  char* po = &out[0];
  size_t ni = s.size(), no = out.size();
  while (ni > 0) {
    if (iconv(cd, &pi, &ni, &po, &no) == size_t(-1)) {  // unconvertible: a "?" instead
      // Skips the lead byte and then its 10xxxxxx continuation bytes, so a four-byte UTF-8
      // character gives one "?" and not four.
      ++pi, --ni;
      while (ni > 0 && ((unsigned char)*pi & 0xC0) == 0x80) ++pi, --ni;
      *po++ = '?', --no;
    }
  }
  iconv_close(cd);
  out.resize(out.size() - no);
  return out;
}

// start and end are byte offsets into the GBK text, end exclusive; id is a dictionary handle.
struct Tok {
  int id, start, end;
};

bool IsDigit(const unsigned char* p, int n) {
  return (n == 1 && p[0] >= '0' && p[0] <= '9') || (n == 2 && p[0] == 0xA3 && p[1] >= 0xB0 && p[1] <= 0xB9);
}
bool IsLetter(const unsigned char* p, int n) {
  return (n == 1 && isalpha(p[0])) || (n == 2 && p[0] == 0xA3 && ((p[1] >= 0xC1 && p[1] <= 0xDA) || (p[1] >= 0xE1 && p[1] <= 0xFA)));
}
bool IsGlue(const unsigned char* p, int n) {  // ．％：，／ . % : , /
  if (n == 1) return p[0] == '.' || p[0] == '%' || p[0] == ':' || p[0] == '/';
  return n == 2 && p[0] == 0xA3 && (p[1] == 0xAE || p[1] == 0xA5 || p[1] == 0xBA || p[1] == 0xAF);
}
}  // namespace

bool ApproxLoad(const std::string& strRoot) {
  const std::string d = strRoot + "/Data/";
  g_pCore.reset(new CPDAT(PDAT_MODE_GBK));
  if (!g_pCore->Load((d + "CoreDict.pdat").c_str()) || !g_uni.Load(d + "CoreDict.unig") || !g_big.Load(d + "BiWord.big"))
    return false;
  g_nStart = g_pCore->Search(Conv("GBK", "UTF-8", "始##始").c_str());
  g_nEnd = g_pCore->Search(Conv("GBK", "UTF-8", "末##末").c_str());
  g_nNum = g_pCore->Search(Conv("GBK", "UTF-8", "未##数").c_str());
  g_nStr = g_pCore->Search(Conv("GBK", "UTF-8", "未##串").c_str());
  g_nTime = g_pCore->Search(Conv("GBK", "UTF-8", "未##时").c_str());
  return true;
}

std::string ApproxSegment(const std::string& strLine) {
  const std::string s = Conv("GBK", "UTF-8", strLine);
  const unsigned char* p = (const unsigned char*)s.data();
  const int n = (int)s.size();
  // Atoms.
  std::vector<Tok> atoms;
  std::vector<bool> closed;
  for (int i = 0; i < n;) {
    int len = (p[i] >= 0x80 && i + 1 < n) ? 2 : 1;
    Tok t{-1, i, i + len};
    bool bClosed = false;
    if (IsDigit(p + i, len) || IsLetter(p + i, len)) {
      bool bLetter = false;
      int j = i;
      while (j < n) {
        int l = (p[j] >= 0x80 && j + 1 < n) ? 2 : 1;
        if (IsDigit(p + j, l)) {
        } else if (IsLetter(p + j, l)) {
          // One letter turns the whole run into a string: "3.14" gets g_nNum, "3G" gets g_nStr.
          bLetter = true;
        } else if (!(IsGlue(p + j, l) && j > i)) {
          break;
        }
        j += l;
      }
      t.id = bLetter ? g_nStr : g_nNum;
      static const std::string s_units = Conv("GBK", "UTF-8", "年月日时分秒");
      if (!bLetter && j + 1 < n && p[j] >= 0x80) {
        // Each unit is two GBK bytes, hence the step of 2. "2008年" stops at j = 4, takes the unit
        // to j = 6 and becomes g_nTime.
        for (size_t u = 0; u + 1 < s_units.size(); u += 2)
          if (s_units.compare(u, 2, s.data() + j, 2) == 0) {
            j += 2;
            t.id = g_nTime;
            break;
          }
      }
      t.end = j;
      // A run that is itself a dictionary entry keeps its own handle instead of the class marker.
      const int w = g_pCore->SearchN(s.data() + i, j - i);
      if (w >= 0) t.id = w;
      bClosed = true;
    } else if (p[i] == ' ' || p[i] == '\t') {
      i += 1;
      continue;
    } else {
      int code = len == 2 ? p[i] * 256 + p[i + 1] : p[i];
      t.id = g_pCore->GetCharHandle(code);
    }
    atoms.push_back(t);
    closed.push_back(bClosed);
    i = t.end;
  }
  if (atoms.empty()) return "";
  // Lattice: per atom index, tokens starting there (with the atom index they end after).
  const int na = (int)atoms.size();
  // Maps a byte offset to the atom ending there; -1 rejects words that would stop inside a
  // character or a closed run.
  std::vector<int> endAtom(n + 1, -1);
  for (int a = 0; a < na; ++a) endAtom[atoms[a].end] = a;
  struct Node {
    int id, endAtom;
  };
  // Column 0 holds the start marker, a + 1 the words starting at atom a, na + 1 the end marker.
  // Node.endAtom counts from one in the same way.
  std::vector<std::vector<Node>> lat(na + 2);
  lat[0].push_back({g_nStart, 0});
  for (int a = 0; a < na; ++a) {
    lat[a + 1].push_back({atoms[a].id, a + 1});
    if (closed[a]) continue;
    std::vector<int> h, e;
    g_pCore->MatchAllPrefixes(s.c_str() + atoms[a].start, h, e);
    for (size_t k = 0; k < h.size(); ++k) {
      int end = atoms[a].start + e[k];
      if (end <= atoms[a].end || end > n || endAtom[end] < 0) continue;
      // With two-byte atoms, a four-byte match at atom 0 ends at offset 4, so endAtom[4] = 1 is
      // stored as 2 and the next word comes from column 3.
      lat[a + 1].push_back({h[k], endAtom[end] + 1});
    }
  }
  lat[na + 1].push_back({g_nEnd, na + 1});
  const double T = g_uni.GetTotal(), N = g_uni.GetWordCount(), lambda = 0.95;
  std::vector<std::vector<double>> score(na + 2);
  std::vector<std::vector<int>> back(na + 2);
  score[na + 1] = {0};
  back[na + 1] = {-1};
  // Successors lie in higher columns, so going down finds their scores ready.
  for (int pos = na; pos >= 0; --pos) {
    score[pos].assign(lat[pos].size(), 0);
    back[pos].assign(lat[pos].size(), -1);
    for (size_t k = 0; k < lat[pos].size(); ++k) {
      const Node& w = lat[pos][k];
      const int next = w.endAtom + 1 - (pos == 0 ? 0 : 0);
      const int q = pos == 0 ? 1 : w.endAtom + 1;
      (void)next;
      const double Fw = g_uni.GetFreq(w.id);
      bool bFirst = true;
      for (size_t m = 0; m < lat[q].size(); ++m) {
        const Node& v = lat[q][m];
        const double Fv = g_uni.GetFreq(v.id);
        const double B = g_big.GetFreq(w.id, v.id);
        // The small constants keep the logarithm finite for unseen pairs. With T = 950, N = 100,
        // Fv = 9, Fw = 10, P is about 0.475 for B = 5 and 0.0005 for B = 0.
        const double P = (1 - lambda) * (Fv + 0.5) / (T + 0.5 * N) + lambda * (B + 0.00001) / (Fw + 0.00001 * N);
        const double c = std::log(P) + score[q][m];
        // bFirst is needed because log sums are normally below the initial 0. Ties keep the
        // earlier candidate.
        if (bFirst || c > score[pos][k]) {
          score[pos][k] = c;
          back[pos][k] = (int)m;
          bFirst = false;
        }
      }
    }
  }
  std::string out;
  int pos = 0, k = 0;
  while (true) {
    const int q = pos == 0 ? 1 : lat[pos][k].endAtom + 1;
    const int m = back[pos][k];
    // Stops before the end marker, which has no text.
    if (m < 0 || q > na) break;
    const Node& v = lat[q][m];
    const int b = atoms[q - 1].start, e = atoms[v.endAtom - 1].end;
    if (!out.empty()) out += ' ';
    out += Conv("UTF-8", "GBK", s.substr(b, e - b));
    pos = q;
    k = m;
  }
  return out;
}
