#include "Numbering.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "XmlUtil.h"

namespace brimvex {

// A number of the package clamped to int: "99999999999" or junk must not overflow.
static int ClampedInt(const std::string& v) {
  const long long n = std::strtoll(v.c_str(), nullptr, 10);
  return n > INT_MAX ? INT_MAX : n < INT_MIN ? INT_MIN : (int)n;
}

static std::string Roman(int n, bool upper) {
  if (n <= 0 || n >= 4000) return std::to_string(n);
  static const int v[] = {1000, 900, 500, 400, 100, 90, 50, 40, 10, 9, 5, 4, 1};
  static const char* s[] = {"M", "CM", "D", "CD", "C", "XC", "L", "XL", "X", "IX", "V", "IV", "I"};
  std::string r;
  for (int i = 0; i < 13; ++i)
    while (n >= v[i]) {
      r += s[i];
      n -= v[i];
    }
  if (!upper)
    for (auto& c : r) c = (char)(c - 'A' + 'a');
  return r;
}

static std::string Letters(int n, bool upper) {
  // Word repeats the letter: a..z, aa..zz, aaa...
  // Beyond zz... of 30 letters the number is shown in digits: a start of INT_MAX would make a
  // label of 82 million letters.
  if (n <= 0 || n > 26 * 30) return std::to_string(n);
  int reps = (n - 1) / 26 + 1;
  char c = (char)((upper ? 'A' : 'a') + (n - 1) % 26);
  return std::string((size_t)reps, c);
}

static const char* const kCnDigit[] = {"〇", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
static const char* const kCnLegal[] = {"零", "壹", "贰", "叁", "肆", "伍", "陆", "柒", "捌", "玖"};

// 十, 十一, 二十, 一百零一, ... as Chinese counting with units.
static std::string CnUnits(int n, const char* const* digits, const char* ten, const char* hundred,
                           const char* thousand, const char* zero, bool shortTen) {
  if (n <= 0) return std::to_string(n);
  if (n >= 10000) return std::to_string(n);
  const char* units[] = {"", ten, hundred, thousand};
  int d[4] = {n / 1000, (n / 100) % 10, (n / 10) % 10, n % 10};
  std::string r;
  bool pendingZero = false, started = false;
  for (int i = 0; i < 4; ++i) {
    int unit = 3 - i;
    if (d[i] == 0) {
      if (started) pendingZero = true;
      continue;
    }
    if (pendingZero) {
      r += zero;
      pendingZero = false;
    }
    if (!(shortTen && unit == 1 && d[i] == 1 && !started)) r += digits[d[i]];
    r += units[unit];
    started = true;
  }
  return r;
}

std::string FormatNumber(int n, const std::string& f) {
  if (f == "decimal" || f.empty() || f == "ordinal" || f == "cardinalText" || f == "ordinalText")
    return std::to_string(n);
  if (f == "decimalZero") return (n < 10 && n >= 0 ? "0" : "") + std::to_string(n);
  if (f == "upperRoman") return Roman(n, true);
  if (f == "lowerRoman") return Roman(n, false);
  if (f == "upperLetter") return Letters(n, true);
  if (f == "lowerLetter") return Letters(n, false);
  if (f == "none") return "";
  if (f == "chineseCountingThousand" || f == "taiwaneseCountingThousand" || f == "japaneseCounting")
    return CnUnits(n, kCnDigit, "十", "百", "千", "零", true);
  if (f == "chineseLegalSimplified") return CnUnits(n, kCnLegal, "拾", "佰", "仟", "零", false);
  if (f == "ideographLegalTraditional") return CnUnits(n, kCnLegal, "拾", "佰", "仟", "零", false);
  if (f == "chineseCounting" || f == "ideographDigital" || f == "taiwaneseCounting" ||
      f == "taiwaneseDigital" || f == "japaneseDigitalTenThousand") {
    // Digit by digit: 10 is 一〇.
    if (n < 0) return std::to_string(n);
    std::string ds = std::to_string(n), r;
    for (char c : ds) r += kCnDigit[c - '0'];
    return r;
  }
  if (f == "ideographTraditional") {
    static const char* const g[] = {"甲", "乙", "丙", "丁", "戊", "己", "庚", "辛", "壬", "癸"};
    return (n >= 1 && n <= 10) ? g[n - 1] : std::to_string(n);
  }
  if (f == "ideographZodiac") {
    static const char* const z[] = {"子", "丑", "寅", "卯", "辰", "巳", "午", "未", "申", "酉", "戌", "亥"};
    return (n >= 1 && n <= 12) ? z[n - 1] : std::to_string(n);
  }
  if (f == "decimalEnclosedCircle" || f == "decimalEnclosedCircleChinese") {
    if (n >= 1 && n <= 20) {
      std::string r;
      uint32_t cp = 0x2460 + (uint32_t)(n - 1);
      r += (char)(0xe0 | (cp >> 12));
      r += (char)(0x80 | ((cp >> 6) & 0x3f));
      r += (char)(0x80 | (cp & 0x3f));
      return r;
    }
    return std::to_string(n);
  }
  if (f == "decimalEnclosedParen") return "(" + std::to_string(n) + ")";
  if (f == "decimalEnclosedFullstop") return std::to_string(n) + ".";
  if (f == "decimalFullWidth" || f == "decimalFullWidth2") {
    std::string ds = std::to_string(n), r;
    for (char c : ds) {
      uint32_t cp = 0xFF10 + (uint32_t)(c - '0');
      r += (char)(0xe0 | (cp >> 12));
      r += (char)(0x80 | ((cp >> 6) & 0x3f));
      r += (char)(0x80 | (cp & 0x3f));
    }
    return r;
  }
  return std::to_string(n);
}

static void ReadLevel(XmlNode* l, NumLevel& L) {
  L.defined = true;
  for (XmlNode* c = l->children; c; c = c->next) {
    if (!IsW(c)) continue;
    std::string v = WVal(c);
    if (Name(c, "start")) L.start = ClampedInt(v);
    else if (Name(c, "numFmt")) L.fmt = v.empty() ? "decimal" : v;
    else if (Name(c, "lvlText")) L.text = v;
    else if (Name(c, "isLgl")) L.legal = OnOff(c);
    else if (Name(c, "lvlRestart")) L.restart = ClampedInt(v);
    else if (Name(c, "suff")) L.suffix = v;
    else if (Name(c, "pStyle")) L.pStyle = v;
  }
}

void Numbering::Load(XmlDoc* doc) {
  XmlNode* root = doc ? doc->root : nullptr;
  if (!root) return;
  for (XmlNode* n = root->children; n; n = n->next) {
    if (!IsW(n)) continue;
    if (Name(n, "abstractNum")) {
      int id = std::atoi(WAttr(n, "abstractNumId").c_str());
      AbstractNum a;
      for (XmlNode* c = n->children; c; c = c->next) {
        if (!IsW(c)) continue;
        if (Name(c, "lvl")) {
          int il = std::atoi(WAttr(c, "ilvl").c_str());
          if (il >= 0 && il < 9) ReadLevel(c, a.lvl[(size_t)il]);
        } else if (Name(c, "numStyleLink")) {
          a.numStyleLink = WVal(c);
        } else if (Name(c, "styleLink")) {
          a.styleLink = WVal(c);
        }
      }
      m_abs[id] = a;
    } else if (Name(n, "num")) {
      int id = std::atoi(WAttr(n, "numId").c_str());
      NumInstance ni;
      for (XmlNode* c = n->children; c; c = c->next) {
        if (!IsW(c)) continue;
        if (Name(c, "abstractNumId")) ni.abstractId = std::atoi(WVal(c).c_str());
        if (Name(c, "lvlOverride")) {
          int il = std::atoi(WAttr(c, "ilvl").c_str());
          if (il < 0 || il >= 9) continue;
          for (XmlNode* d = c->children; d; d = d->next) {
            if (!IsW(d)) continue;
            if (Name(d, "startOverride")) ni.startOverride[(size_t)il] = ClampedInt(WVal(d));
            if (Name(d, "lvl")) ReadLevel(d, ni.lvlOverride[(size_t)il]);
          }
        }
      }
      m_num[id] = ni;
    }
  }
}

const AbstractNum* Numbering::AbstractOf(int numId, int* absId) const {
  auto it = m_num.find(numId);
  if (it == m_num.end()) return nullptr;
  int a = it->second.abstractId;
  for (int hop = 0; hop < 4; ++hop) {
    auto ai = m_abs.find(a);
    if (ai == m_abs.end()) return nullptr;
    // A list style's abstract numbering only points at the style's own list.
    if (!ai->second.numStyleLink.empty()) {
      auto sn = m_styleNum.find(ai->second.numStyleLink);
      if (sn == m_styleNum.end()) break;
      auto ni = m_num.find(sn->second);
      if (ni == m_num.end() || ni->second.abstractId == a) break;
      a = ni->second.abstractId;
      continue;
    }
    if (absId) *absId = a;
    return &ai->second;
  }
  auto ai = m_abs.find(a);
  if (ai == m_abs.end()) return nullptr;
  if (absId) *absId = a;
  return &ai->second;
}

NumLevel Numbering::LevelOf(int numId, int ilvl) const {
  NumLevel L;
  const AbstractNum* a = AbstractOf(numId, nullptr);
  if (a) L = a->lvl[(size_t)ilvl];
  auto it = m_num.find(numId);
  if (it != m_num.end()) {
    if (it->second.lvlOverride[(size_t)ilvl].defined) L = it->second.lvlOverride[(size_t)ilvl];
    if (it->second.startOverride[(size_t)ilvl] >= 0) L.start = it->second.startOverride[(size_t)ilvl];
  }
  return L;
}

int Numbering::LevelOfStyle(int numId, const std::string& styleId) const {
  const AbstractNum* a = AbstractOf(numId, nullptr);
  if (!a || styleId.empty()) return -1;
  for (int i = 0; i < 9; ++i)
    if (a->lvl[(size_t)i].pStyle == styleId) return i;
  return -1;
}

std::string Numbering::Next(int numId, int ilvl) {
  if (ilvl < 0 || ilvl > 8) ilvl = 0;
  int absId = -1;
  const AbstractNum* a = AbstractOf(numId, &absId);
  if (!a) return "";
  Counter& c = m_counter[absId];
  auto inst = m_num.find(numId);
  if (!m_seenNum.count(numId)) {
    m_seenNum.insert(numId);
    // An instance that overrides a start value begins its list afresh there.
    for (int l = 0; l < 9; ++l)
      if (inst->second.startOverride[(size_t)l] >= 0)
        c.used[(size_t)l] = false;
  }
  std::array<NumLevel, 9> lv;
  for (int l = 0; l < 9; ++l) lv[(size_t)l] = LevelOf(numId, l);
  const NumLevel& me = lv[(size_t)ilvl];
  if (!c.used[(size_t)ilvl]) {
    c.val[(size_t)ilvl] = me.start;
    c.used[(size_t)ilvl] = true;
  } else if (c.val[(size_t)ilvl] < INT_MAX) {
    c.val[(size_t)ilvl]++;  // saturates at INT_MAX
  }
  for (int l = ilvl + 1; l < 9; ++l) {
    int rs = lv[(size_t)l].restart;
    if (rs == 0) continue;
    if (rs < 0 || ilvl < rs) c.used[(size_t)l] = false;
  }
  if (me.fmt == "none" && me.text.find('%') == std::string::npos && me.text.empty()) return "";
  std::string out;
  if (me.fmt == "bullet") {
    // Symbol-font bullets live in the private use area; show a plain bullet.
    size_t i = 0;
    bool plain = !me.text.empty();
    std::string t = me.text;
    while (i < t.size()) {
      uint32_t cp = 0;
      unsigned char ch = (unsigned char)t[i];
      if (ch < 0x80) {
        cp = ch;
        ++i;
      } else if ((ch >> 5) == 6 && i + 1 < t.size()) {
        cp = ((ch & 0x1fu) << 6) | (t[i + 1] & 0x3f);
        i += 2;
      } else if ((ch >> 4) == 14 && i + 2 < t.size()) {
        cp = ((ch & 0x0fu) << 12) | ((t[i + 1] & 0x3f) << 6) | (t[i + 2] & 0x3f);
        i += 3;
      } else {
        plain = false;
        break;
      }
      if (cp >= 0xE000 && cp <= 0xF8FF) plain = false;
    }
    out = plain ? t : "●";
  } else {
    const std::string& t = me.text;
    for (size_t i = 0; i < t.size(); ++i) {
      if (t[i] == '%' && i + 1 < t.size() && t[i + 1] >= '1' && t[i + 1] <= '9') {
        int l = t[i + 1] - '1';
        int v = c.used[(size_t)l] ? c.val[(size_t)l] : lv[(size_t)l].start;
        if (l > ilvl && !c.used[(size_t)l]) v = lv[(size_t)l].start;
        // Legal numbering shows every level in Arabic digits.
        std::string f = lv[(size_t)l].fmt;
        if (me.legal && f != "decimalZero") f = "decimal";
        out += FormatNumber(v, f);
        ++i;
      } else {
        out += t[i];
      }
    }
  }
  if (out.empty()) return "";
  if (me.suffix == "nothing") return out;
  return out + " ";
}

}  // namespace brimvex
