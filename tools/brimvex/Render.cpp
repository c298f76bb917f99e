#include "Render.h"

#include <iconv.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include "Numbering.h"
#include "XmlUtil.h"

namespace brimvex {
namespace {

using convkit::XmlEscape;
using convkit::XmlEscapeText;

struct RunFmt {
  std::string eastAsia, ascii;
  double sizePt = 0;
  bool bold = false, italic = false, underline = false, vanish = false;
  std::string vert;
};

struct Style {
  std::string type, name, basedOn;
  XmlNode* pPr = nullptr;
  XmlNode* rPr = nullptr;
};

struct ThemeFonts {
  std::string majorLatin, majorEa, minorLatin, minorEa;
};

std::string Lower(std::string s) {
  for (auto& c : s) c = (char)std::tolower((unsigned char)c);
  return s;
}

// Keeps a font name usable inside a single-quoted style attribute.
std::string CleanFont(const std::string& f) {
  std::string r;
  for (char c : f)
    if (c != '\'' && c != '"' && c != ';' && c != '<' && c != '>' && c != '&') r += c;
  return r;
}

// A page uses a handful of sizes, each thousands of times: each is formatted once.
std::string Pt(double v) {
  static std::unordered_map<uint64_t, std::string> known;  // by bits: NaN finds itself too
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  auto it = known.find(bits);
  if (it != known.end()) return it->second;
  char b[32];
  std::snprintf(b, sizeof b, "%.1fpt", v);
  return known.emplace(bits, b).first->second;
}

bool g_keepPartsAtExit = false;

class Renderer {
 public:
  Renderer(const convkit::ZipEntries& pkg, const std::string& stem) : m_pkg(pkg), m_stem(stem) {}
  ~Renderer() {
    if (g_keepPartsAtExit)  // the process ends next: the system frees the trees at once
      for (auto& d : m_docs) d.release();
    m_docs.clear();
  }

  bool Run(std::string& html, std::vector<std::pair<std::string, std::string>>* media, std::string& err);

 private:
  XmlDoc* Load(const std::string& part) {
    const std::string* s = convkit::FindEntry(m_pkg, part);
    if (!s) return nullptr;
    std::unique_ptr<XmlDoc> d = ParseXml(*s);
    if (!d) return nullptr;
    m_docs.push_back(std::move(d));
    return m_docs.back().get();
  }
  void LoadTheme();
  void LoadStyles();
  void LoadRels();
  void ApplyRPr(const XmlNode* rPr, RunFmt& f) const;
  void StyleRunFmt(const std::string& styleId, RunFmt& f, int depth = 0) const;
  const XmlNode* StylePPrChild(const std::string& styleId, const char* name, int depth = 0) const;
  std::string ThemeFont(const std::string& key) const;

  void Block(XmlNode* n, bool inCell);
  void Paragraph(XmlNode* p, bool inCell);
  void Table(XmlNode* t);
  void Inline(XmlNode* n, const std::string& pStyle, std::string& out, bool& any);
  void RunNode(XmlNode* r, const std::string& pStyle, std::string& out, bool& any);
  std::string OpenSpan(const RunFmt& f) const;
  std::string Image(XmlNode* r);
  RunFmt ParaFirstFmt(XmlNode* p, const std::string& pStyle) const;
  // The run format a paragraph style gives before any run's own properties (styles do not change
  // while the body is rendered).
  const RunFmt& StyleBaseFmt(const std::string& pStyle) const;
  mutable std::unordered_map<std::string, RunFmt> m_baseFmt;

  // Nesting followed while rendering (tables in cells, content controls, hyperlinks): a package
  // nested deeper is refused instead of being followed until the stack runs out.
  static constexpr int kMaxDepth = 200;
  int m_depth = 0;
  bool m_tooDeep = false;
  struct DepthGuard {
    Renderer& r;
    bool ok;
    explicit DepthGuard(Renderer& x) : r(x), ok(++x.m_depth <= kMaxDepth) {
      if (!ok) r.m_tooDeep = true;
    }
    ~DepthGuard() { --r.m_depth; }
  };

  const convkit::ZipEntries& m_pkg;
  std::string m_stem;
  std::vector<std::unique_ptr<XmlDoc>> m_docs;
  std::map<std::string, Style> m_styles;
  std::string m_defaultPara;
  const XmlNode* m_docDefaultRPr = nullptr;
  ThemeFonts m_theme;
  std::map<std::string, std::string> m_rels;  // id -> target
  Numbering m_num;
  std::string m_body;
  int m_section = 1;
  std::set<std::string> m_usedClasses;
  std::vector<std::pair<std::string, std::string>> m_media;  // file name in .files, package part
  std::map<std::string, std::string> m_mediaByPart;
  std::set<std::string> m_usedMediaNames;
  bool m_textboxPicture = false;
};

void Renderer::LoadTheme() {
  XmlDoc* d = Load("word/theme/theme1.xml");
  if (!d) return;
  std::function<void(XmlNode*, int)> walk = [&](XmlNode* n, int which) {
    for (XmlNode* c = n; c; c = c->next) {
      if (c->type != kXmlElement) continue;
      int w = which;
      if (Name(c, "majorFont")) w = 1;
      if (Name(c, "minorFont")) w = 2;
      if (w) {
        std::string* latin = w == 1 ? &m_theme.majorLatin : &m_theme.minorLatin;
        std::string* ea = w == 1 ? &m_theme.majorEa : &m_theme.minorEa;
        if (Name(c, "latin") && latin->empty()) *latin = PlainAttr(c, "typeface");
        if (Name(c, "ea") && ea->empty()) *ea = PlainAttr(c, "typeface");
        if (Name(c, "font") && PlainAttr(c, "script") == "Hans") *ea = PlainAttr(c, "typeface");
      }
      walk(c->children, w);
    }
  };
  walk(d->root, 0);
}

std::string Renderer::ThemeFont(const std::string& key) const {
  bool major = key.compare(0, 5, "major") == 0;
  bool ea = key.find("EastAsia") != std::string::npos;
  if (major) return ea ? m_theme.majorEa : m_theme.majorLatin;
  return ea ? m_theme.minorEa : m_theme.minorLatin;
}

void Renderer::LoadStyles() {
  XmlDoc* d = Load("word/styles.xml");
  XmlNode* root = d ? d->root : nullptr;
  if (!root) return;
  std::map<std::string, int> styleNum;
  for (XmlNode* n = root->children; n; n = n->next) {
    if (IsWName(n, "docDefaults")) {
      if (XmlNode* rd = WChild(n, "rPrDefault")) m_docDefaultRPr = WChild(rd, "rPr");
    }
    if (!IsWName(n, "style")) continue;
    Style s;
    s.type = WAttr(n, "type");
    std::string id = WAttr(n, "styleId");
    if (XmlNode* nm = WChild(n, "name")) s.name = WVal(nm);
    if (XmlNode* b = WChild(n, "basedOn")) s.basedOn = WVal(b);
    s.pPr = WChild(n, "pPr");
    s.rPr = WChild(n, "rPr");
    if (s.type == "paragraph" && WAttr(n, "default") == "1") m_defaultPara = id;
    if (s.pPr)
      if (XmlNode* np = WChild(s.pPr, "numPr"))
        if (XmlNode* ni = WChild(np, "numId")) styleNum[id] = std::atoi(WVal(ni).c_str());
    m_styles[id] = s;
  }
  m_num.SetStyleNumIds(styleNum);
}

void Renderer::LoadRels() {
  XmlDoc* d = Load("word/_rels/document.xml.rels");
  XmlNode* root = d ? d->root : nullptr;
  if (!root) return;
  for (XmlNode* n = root->children; n; n = n->next)
    if (Name(n, "Relationship")) m_rels[PlainAttr(n, "Id")] = PlainAttr(n, "Target");
}

void Renderer::ApplyRPr(const XmlNode* rPr, RunFmt& f) const {
  if (!rPr) return;
  for (XmlNode* c = rPr->children; c; c = c->next) {
    if (!IsW(c)) continue;
    if (Name(c, "rFonts")) {
      std::string ea = WAttr(c, "eastAsia"), as = WAttr(c, "ascii"), ha = WAttr(c, "hAnsi");
      std::string eat = WAttr(c, "eastAsiaTheme"), ast = WAttr(c, "asciiTheme");
      if (!ea.empty()) f.eastAsia = ea;
      else if (!eat.empty() && !ThemeFont(eat).empty()) f.eastAsia = ThemeFont(eat);
      if (!as.empty()) f.ascii = as;
      else if (!ha.empty()) f.ascii = ha;
      else if (!ast.empty() && !ThemeFont(ast).empty()) f.ascii = ThemeFont(ast);
    } else if (Name(c, "sz")) {
      double v = std::atof(WVal(c).c_str());
      if (v > 0) f.sizePt = v / 2.0;
    } else if (Name(c, "b")) {
      f.bold = OnOff(c);
    } else if (Name(c, "i")) {
      f.italic = OnOff(c);
    } else if (Name(c, "u")) {
      f.underline = OnOff(c);
    } else if (Name(c, "vanish")) {
      f.vanish = OnOff(c);
    } else if (Name(c, "vertAlign")) {
      f.vert = WVal(c);
    }
  }
}

void Renderer::StyleRunFmt(const std::string& id, RunFmt& f, int depth) const {
  auto it = m_styles.find(id);
  if (it == m_styles.end() || depth > 20) return;
  if (!it->second.basedOn.empty() && it->second.basedOn != id) StyleRunFmt(it->second.basedOn, f, depth + 1);
  ApplyRPr(it->second.rPr, f);
}

const XmlNode* Renderer::StylePPrChild(const std::string& id, const char* name, int depth) const {
  auto it = m_styles.find(id);
  if (it == m_styles.end() || depth > 20) return nullptr;
  if (XmlNode* c = WChild(it->second.pPr, name)) return c;
  if (it->second.basedOn.empty() || it->second.basedOn == id) return nullptr;
  return StylePPrChild(it->second.basedOn, name, depth + 1);
}

// The East Asian font names the run, as Word's page does; the mapper reads it.
std::string Renderer::OpenSpan(const RunFmt& f) const {
  std::string font = !f.eastAsia.empty() ? f.eastAsia : f.ascii;
  std::string s = "<span style='";
  if (!font.empty()) s += "font-family:" + CleanFont(font) + ";";
  s += "font-size:" + Pt(f.sizePt > 0 ? f.sizePt : 10.5);
  s += "'>";
  return s;
}

std::string Renderer::Image(XmlNode* r) {
  // The first picture reference inside the run, in document order.
  std::string rid;
  double wpx = 0, hpx = 0;
  bool textbox = false;
  std::function<void(XmlNode*)> find = [&](XmlNode* n) {
    for (XmlNode* c = n; c && rid.empty(); c = c->next) {
      if (c->type != kXmlElement) continue;
      if (Name(c, "extent") && wpx == 0) {
        wpx = std::atof(PlainAttr(c, "cx").c_str()) / 9525.0;
        hpx = std::atof(PlainAttr(c, "cy").c_str()) / 9525.0;
      }
      if (Name(c, "blip")) rid = NsAttr(c, "embed", kR);
      else if (Name(c, "imagedata")) rid = NsAttr(c, "id", kR);
      else if (Name(c, "txbxContent")) textbox = true;
      if (rid.empty() && !Name(c, "txbxContent")) find(c->children);
    }
  };
  find(r->children);
  std::string size;
  if (wpx >= 1 && hpx >= 1) size = " width=" + std::to_string((int)std::lround(wpx)) + " height=" +
                                   std::to_string((int)std::lround(hpx));
  if (!rid.empty()) {
    auto it = m_rels.find(rid);
    std::string target = it == m_rels.end() ? "" : it->second;
    std::string part = target.compare(0, 1, "/") == 0 ? target.substr(1) : "word/" + target;
    // "../media/x.png" and the like, resolved inside the package.
    {
      std::vector<std::string> parts;
      size_t i = 0;
      while (i <= part.size()) {
        size_t j = part.find('/', i);
        if (j == std::string::npos) j = part.size();
        std::string seg = part.substr(i, j - i);
        if (seg == "..") {
          if (!parts.empty()) parts.pop_back();
        } else if (!seg.empty() && seg != ".") {
          parts.push_back(seg);
        }
        i = j + 1;
      }
      part.clear();
      for (auto& seg : parts) part += (part.empty() ? "" : "/") + seg;
    }
    std::string file;
    auto known = m_mediaByPart.find(part);
    if (known != m_mediaByPart.end()) {
      file = known->second;
    } else if (convkit::FindEntry(m_pkg, part)) {
      std::string base = convkit::BaseName(part);
      std::string clean;
      for (char c : base)
        clean += (std::isalnum((unsigned char)c) || c == '.' || c == '_' || c == '-') ? c : '_';
      if (clean.empty() || clean[0] == '.') clean = "image" + clean;
      // Two parts with one file name keep apart.
      for (int n = 2; m_usedMediaNames.count(clean); ++n) clean = std::to_string(n) + "_" + clean;
      m_usedMediaNames.insert(clean);
      file = clean;
      m_media.emplace_back(file, part);
      m_mediaByPart[part] = file;
    }
    if (file.empty()) file = "missing";
    return "<img" + size + " src=\"" + XmlEscape(m_stem) + ".files/" + XmlEscape(file) + "\" alt=\"\">";
  }
  if (textbox) {
    // Word shows a text box through a picture of it; its paragraphs are not body text.
    m_textboxPicture = true;
    return "<img" + size + " src=\"" + XmlEscape(m_stem) + ".files/textbox.png\" alt=\"text box\">";
  }
  return "";
}

const RunFmt& Renderer::StyleBaseFmt(const std::string& pStyle) const {
  const std::string& key = pStyle.empty() ? m_defaultPara : pStyle;
  auto it = m_baseFmt.find(key);
  if (it != m_baseFmt.end()) return it->second;
  RunFmt f;
  ApplyRPr(m_docDefaultRPr, f);
  StyleRunFmt(key, f);
  return m_baseFmt.emplace(key, f).first->second;
}

RunFmt Renderer::ParaFirstFmt(XmlNode* p, const std::string& pStyle) const {
  RunFmt f = StyleBaseFmt(pStyle);
  // The paragraph mark's format stands for the number of a list paragraph.
  if (XmlNode* pPr = WChild(p, "pPr")) ApplyRPr(WChild(pPr, "rPr"), f);
  return f;
}

void Renderer::RunNode(XmlNode* r, const std::string& pStyle, std::string& out, bool& any) {
  RunFmt f = StyleBaseFmt(pStyle);
  XmlNode* rPr = WChild(r, "rPr");
  if (rPr)
    if (XmlNode* rs = WChild(rPr, "rStyle")) StyleRunFmt(WVal(rs), f);
  ApplyRPr(rPr, f);
  std::string content;
  bool hasText = false;
  for (XmlNode* c = r->children; c; c = c->next) {
    if (!IsW(c) && !(c->type == kXmlElement && Name(c, "AlternateContent"))) continue;
    if (IsWName(c, "t")) {
      std::string t = NodeText(c);
      if (!t.empty()) {
        content += XmlEscapeText(t);
        hasText = true;
      }
    } else if (IsWName(c, "tab") || IsWName(c, "ptab")) {
      content += "<span style='mso-tab-count:1'>&nbsp;&nbsp; </span>";
    } else if (IsWName(c, "br") || IsWName(c, "cr")) {
      if (WAttr(c, "type") == "page")
        content += "<br clear=all style='page-break-before:always'>";
      else
        content += "<br>";
    } else if (IsWName(c, "noBreakHyphen")) {
      content += "-";
      hasText = true;
    } else if (IsWName(c, "drawing") || IsWName(c, "pict") || IsWName(c, "object") || Name(c, "AlternateContent")) {
      // handled below, once per run
    }
  }
  std::string img = Image(r);
  if (!hasText && img.empty() && content.empty()) return;
  if (hasText && !f.vert.empty()) {
    if (f.vert == "superscript") content = "<sup>" + content + "</sup>";
    else if (f.vert == "subscript") content = "<sub>" + content + "</sub>";
  }
  std::string s = OpenSpan(f) + img + content + "</span>";
  // Hidden text stays in the page, as Word keeps it, so the page reads like the package.
  if (f.vanish) s.insert(s.find("'>"), ";display:none");
  if (f.underline) s = "<u>" + s + "</u>";
  if (f.italic) s = "<i>" + s + "</i>";
  if (f.bold) s = "<b>" + s + "</b>";
  out += s;
  any = any || hasText || !img.empty();
}

void Renderer::Inline(XmlNode* n, const std::string& pStyle, std::string& out, bool& any) {
  DepthGuard guard(*this);
  if (!guard.ok) return;
  for (XmlNode* c = n->children; c; c = c->next) {
    if (c->type != kXmlElement) continue;
    if (IsWName(c, "r")) {
      RunNode(c, pStyle, out, any);
    } else if (IsWName(c, "hyperlink")) {
      std::string id = NsAttr(c, "id", kR);
      auto it = m_rels.find(id);
      std::string href = it == m_rels.end() ? "" : it->second;
      std::string lh = Lower(href);
      bool web = lh.compare(0, 7, "http://") == 0 || lh.compare(0, 8, "https://") == 0 || lh.compare(0, 7, "mailto:") == 0;
      std::string anchor = WAttr(c, "anchor");
      if (web) out += "<a href=\"" + XmlEscape(href) + "\">";
      else if (!anchor.empty()) out += "<a href=\"#" + XmlEscape(anchor) + "\">";
      Inline(c, pStyle, out, any);
      if (web || !anchor.empty()) out += "</a>";
    } else if (IsWName(c, "del") || IsWName(c, "moveFrom") || IsWName(c, "pPr") || IsWName(c, "commentRangeStart")) {
      // deleted text is not shown
    } else if (IsWName(c, "sdt")) {
      if (XmlNode* sc = WChild(c, "sdtContent")) Inline(sc, pStyle, out, any);
    } else if (IsW(c) && (Name(c, "ins") || Name(c, "moveTo") || Name(c, "smartTag") || Name(c, "fldSimple") ||
                          Name(c, "customXml") || Name(c, "dir") || Name(c, "bdo"))) {
      Inline(c, pStyle, out, any);
    } else if (Name(c, "oMath") || Name(c, "oMathPara")) {
      // Formulas show their text runs in order.
      std::string t;
      std::function<void(XmlNode*)> walk = [&](XmlNode* m) {
        for (XmlNode* k = m; k; k = k->next) {
          if (k->type != kXmlElement) continue;
          if (Name(k, "t")) t += NodeText(k);
          else walk(k->children);
        }
      };
      walk(c->children);
      if (!t.empty()) {
        RunFmt f = ParaFirstFmt(n, pStyle);
        f.ascii = "Cambria Math";
        f.eastAsia.clear();
        out += OpenSpan(f) + XmlEscapeText(t) + "</span>";
        any = true;
      }
    } else if (Name(c, "AlternateContent")) {
      if (XmlNode* ch = c->children) {
        for (XmlNode* k = ch; k; k = k->next)
          if (Name(k, "Choice")) {
            Inline(k, pStyle, out, any);
            break;
          }
      }
    }
  }
}

void Renderer::Paragraph(XmlNode* p, bool inCell) {
  XmlNode* pPr = WChild(p, "pPr");
  std::string pStyle;
  if (XmlNode* ps = WChild(pPr, "pStyle")) pStyle = WVal(ps);
  std::string styleKey = pStyle.empty() ? m_defaultPara : pStyle;
  // Element: built-in heading styles become <hN>, others <p>.
  int hLevel = 0;
  {
    std::string id = styleKey;
    for (int hop = 0; hop < 10 && !id.empty() && !hLevel; ++hop) {
      auto it = m_styles.find(id);
      if (it == m_styles.end()) break;
      std::string nm = Lower(it->second.name);
      if (nm.size() == 9 && nm.compare(0, 8, "heading ") == 0 && nm[8] >= '1' && nm[8] <= '9') hLevel = nm[8] - '0';
      if (it->second.basedOn == id) break;
      id = it->second.basedOn;
    }
  }
  std::string cls = "MsoNormal";
  if (!pStyle.empty() && pStyle != m_defaultPara) {
    std::string c;
    for (char ch : pStyle)
      if (std::isalnum((unsigned char)ch)) c += ch;
    if (!c.empty()) cls = c;
  }
  if (hLevel) cls.clear();
  if (!cls.empty()) m_usedClasses.insert(cls);

  // Paragraph layout.
  std::string style;
  auto prop = [&](const char* name) -> const XmlNode* {
    if (XmlNode* c = WChild(pPr, name)) return c;
    return StylePPrChild(styleKey, name);
  };
  if (const XmlNode* jc = prop("jc")) {
    std::string v = WVal(jc);
    if (v == "center") style += "text-align:center;";
    else if (v == "right" || v == "end") style += "text-align:right;";
    else if (v == "both" || v == "distribute") style += "text-align:justify;text-justify:inter-ideograph;";
  }
  if (const XmlNode* ind = prop("ind")) {
    std::string fl = WAttr(ind, "firstLine"), hg = WAttr(ind, "hanging"), lf = WAttr(ind, "left");
    if (lf.empty()) lf = WAttr(ind, "start");
    if (!lf.empty() && std::atof(lf.c_str()) != 0) style += "margin-left:" + Pt(std::atof(lf.c_str()) / 20) + ";";
    if (!fl.empty() && std::atof(fl.c_str()) != 0) style += "text-indent:" + Pt(std::atof(fl.c_str()) / 20) + ";";
    else if (!hg.empty() && std::atof(hg.c_str()) != 0) style += "text-indent:-" + Pt(std::atof(hg.c_str()) / 20) + ";";
  }
  if (const XmlNode* sp = prop("spacing")) {
    std::string line = WAttr(sp, "line"), rule = WAttr(sp, "lineRule");
    if (!line.empty() && std::atof(line.c_str()) > 0) {
      if (rule.empty() || rule == "auto")
        style += "line-height:" + std::to_string((int)std::lround(std::atof(line.c_str()) / 2.4)) + "%;";
      else
        style += "line-height:" + Pt(std::atof(line.c_str()) / 20) + ";";
    }
  }

  // Automatic number.
  std::string label;
  {
    int numId = -1, ilvl = -1;
    if (XmlNode* np = WChild(pPr, "numPr")) {
      if (XmlNode* ni = WChild(np, "numId")) numId = std::atoi(WVal(ni).c_str());
      if (XmlNode* il = WChild(np, "ilvl")) ilvl = std::atoi(WVal(il).c_str());
    }
    if (numId < 0) {
      if (const XmlNode* np = StylePPrChild(styleKey, "numPr")) {
        if (XmlNode* ni = WChild(np, "numId")) numId = std::atoi(WVal(ni).c_str());
        if (ilvl < 0)
          if (XmlNode* il = WChild(np, "ilvl")) ilvl = std::atoi(WVal(il).c_str());
      }
    }
    if (numId > 0 && m_num.Has(numId)) {
      if (ilvl < 0) ilvl = m_num.LevelOfStyle(numId, styleKey);
      if (ilvl < 0) ilvl = 0;
      label = m_num.Next(numId, ilvl);
    }
  }

  std::string inner;
  bool any = false;
  Inline(p, pStyle, inner, any);
  RunFmt first = ParaFirstFmt(p, pStyle);
  // The first span carries the paragraph's font: take it from the first text run.
  std::string html;
  std::string tag = hLevel ? "h" + std::to_string(hLevel) : "p";
  html += "<" + tag;
  if (!cls.empty()) html += " class=" + cls;
  if (!style.empty()) {
    style.pop_back();
    html += " style='" + style + "'";
  }
  html += ">";
  if (!label.empty()) {
    RunFmt lf = first;
    // The number takes the font of the text it stands before.
    size_t ff = inner.find("font-family:");
    if (ff != std::string::npos) {
      size_t e = inner.find_first_of(";'", ff);
      lf.eastAsia = inner.substr(ff + 12, e - ff - 12);
      lf.ascii.clear();
    }
    html += OpenSpan(lf) + XmlEscapeText(label) + "</span>";
  }
  if (inner.empty() && label.empty()) {
    html += OpenSpan(first) + "<o:p>&nbsp;</o:p></span>";
  } else {
    html += inner;
  }
  html += "</" + tag + ">\r\n";
  m_body += html;

  // A paragraph that carries section properties ends its section.
  if (!inCell && pPr && WChild(pPr, "sectPr")) {
    m_body += "\r\n</div>\r\n\r\n<span style='font-size:10.5pt;font-family:\"Times New Roman\"'><br clear=all "
              "style='page-break-before:always;mso-break-type:section-break'>\r\n</span>\r\n\r\n";
    ++m_section;
    m_body += "<div class=WordSection" + std::to_string(m_section) + ">\r\n\r\n";
  }
}

void Renderer::Table(XmlNode* t) {
  m_body += "<table class=MsoTableGrid border=1 cellspacing=0 cellpadding=0 style='border-collapse:collapse;border:none'>\r\n";
  for (XmlNode* tr = t->children; tr; tr = tr->next) {
    std::vector<XmlNode*> rows;
    if (IsWName(tr, "tr")) rows.push_back(tr);
    else if (IsWName(tr, "sdt") || IsWName(tr, "customXml")) {
      XmlNode* sc = IsWName(tr, "sdt") ? WChild(tr, "sdtContent") : tr;
      for (XmlNode* k = sc ? sc->children : nullptr; k; k = k->next)
        if (IsWName(k, "tr")) rows.push_back(k);
    }
    for (XmlNode* row : rows) {
      m_body += " <tr>\r\n";
      std::vector<XmlNode*> cells;
      for (XmlNode* tc = row->children; tc; tc = tc->next) {
        if (IsWName(tc, "tc")) cells.push_back(tc);
        else if (IsWName(tc, "sdt"))
          if (XmlNode* sc = WChild(tc, "sdtContent"))
            for (XmlNode* k = sc->children; k; k = k->next)
              if (IsWName(k, "tc")) cells.push_back(k);
      }
      for (XmlNode* tc : cells) {
        std::string attrs;
        if (XmlNode* tcPr = WChild(tc, "tcPr")) {
          if (XmlNode* w = WChild(tcPr, "tcW")) {
            double tw = std::atof(WAttr(w, "w").c_str());
            if (WAttr(w, "type") == "dxa" && tw > 0) attrs += " width=" + std::to_string((int)std::lround(tw / 15));
          }
          if (XmlNode* gs = WChild(tcPr, "gridSpan")) {
            int n = std::atoi(WVal(gs).c_str());
            if (n > 1) attrs += " colspan=" + std::to_string(n);
          }
        }
        m_body += "  <td" + attrs + " valign=top style='border:solid windowtext 1.0pt;padding:0cm 5.4pt 0cm 5.4pt'>\r\n";
        size_t before = m_body.size();
        for (XmlNode* k = tc->children; k; k = k->next) Block(k, true);
        if (m_body.find("<p ", before) == std::string::npos)
          m_body += "  <p class=MsoNormal><span style='font-size:10.5pt'><o:p>&nbsp;</o:p></span></p>\r\n";
        m_body += "  </td>\r\n";
      }
      m_body += " </tr>\r\n";
    }
  }
  m_body += "</table>\r\n\r\n";
}

void Renderer::Block(XmlNode* n, bool inCell) {
  if (n->type != kXmlElement) return;
  DepthGuard guard(*this);
  if (!guard.ok) return;
  if (IsWName(n, "p")) {
    Paragraph(n, inCell);
  } else if (IsWName(n, "tbl")) {
    Table(n);
  } else if (IsWName(n, "sdt")) {
    if (XmlNode* sc = WChild(n, "sdtContent"))
      for (XmlNode* k = sc->children; k; k = k->next) Block(k, inCell);
  } else if (IsW(n) && (Name(n, "customXml") || Name(n, "ins") || Name(n, "moveTo"))) {
    for (XmlNode* k = n->children; k; k = k->next) Block(k, inCell);
  } else if (Name(n, "AlternateContent")) {
    for (XmlNode* k = n->children; k; k = k->next)
      if (Name(k, "Choice")) {
        for (XmlNode* j = k->children; j; j = j->next) Block(j, inCell);
        break;
      }
  }
}

bool Renderer::Run(std::string& html, std::vector<std::pair<std::string, std::string>>* media, std::string& err) {
  XmlDoc* doc = Load("word/document.xml");
  XmlNode* root = doc ? doc->root : nullptr;
  XmlNode* body = root ? WChild(root, "body") : nullptr;
  if (!body) {
    // Missing and damaged are told apart: the user has to act differently on each.
    if (convkit::FindEntry(m_pkg, "word/document.xml") == nullptr)
      err = "the package has no word/document.xml";
    else if (doc == nullptr)
      err = "word/document.xml of the package is not well-formed XML";
    else
      err = "word/document.xml of the package has no document body";
    return false;
  }
  LoadTheme();
  LoadStyles();
  LoadRels();
  if (XmlDoc* nd = Load("word/numbering.xml")) m_num.Load(nd);

  m_body = "<div class=WordSection1>\r\n\r\n";
  for (XmlNode* n = body->children; n; n = n->next) Block(n, false);
  if (m_tooDeep) {
    err = "the document nests tables, content controls or links deeper than " + std::to_string(kMaxDepth) +
          " levels";
    return false;
  }
  m_body += "\r\n</div>\r\n\r\n";

  RunFmt def;
  ApplyRPr(m_docDefaultRPr, def);
  StyleRunFmt(m_defaultPara, def);
  std::string defFont = CleanFont(!def.eastAsia.empty() ? def.eastAsia : (def.ascii.empty() ? "宋体" : def.ascii));
  std::string defSize = Pt(def.sizePt > 0 ? def.sizePt : 10.5);

  std::string head =
      "<html xmlns:v=\"urn:schemas-microsoft-com:vml\"\r\nxmlns:o=\"urn:schemas-microsoft-com:office:office\"\r\n"
      "xmlns:w=\"urn:schemas-microsoft-com:office:word\"\r\n"
      "xmlns:m=\"http://schemas.microsoft.com/office/2004/12/omml\"\r\n"
      "xmlns=\"http://www.w3.org/TR/REC-html40\">\r\n\r\n<head>\r\n"
      "<meta http-equiv=Content-Type content=\"text/html; charset=gb2312\">\r\n"
      "<meta name=ProgId content=Word.Document>\r\n<meta name=Generator content=\"Brimvex\">\r\n"
      "<title>" +
      XmlEscape(m_stem) +
      "</title>\r\n<style>\r\n<!--\r\n /* Style Definitions */\r\n"
      " p.MsoNormal, li.MsoNormal, div.MsoNormal\r\n\t{margin:0cm;\r\n\ttext-align:justify;\r\n"
      "\ttext-justify:inter-ideograph;\r\n\tfont-size:" +
      defSize + ";\r\n\tfont-family:" + defFont + ";}\r\n";
  for (int h = 1; h <= 9; ++h)
    head += "h" + std::to_string(h) + "\r\n\t{margin:0cm;\r\n\tfont-weight:bold;}\r\n";
  for (const auto& c : m_usedClasses)
    if (c != "MsoNormal") head += "p." + c + ", li." + c + ", div." + c + "\r\n\t{margin:0cm;}\r\n";
  head +=
      "span.MsoHyperlink\r\n\t{color:blue;\r\n\ttext-decoration:underline;}\r\n"
      "span.SpellE\r\n\t{mso-style-name:\"\";}\r\n"
      "span.GramE\r\n\t{mso-style-name:\"\";}\r\n";
  for (int s = 1; s <= m_section; ++s)
    head += "div.WordSection" + std::to_string(s) + "\r\n\t{page:WordSection" + std::to_string(s) + ";}\r\n";
  head +=
      "-->\r\n</style>\r\n</head>\r\n\r\n<body lang=ZH-CN style='tab-interval:21.0pt;"
      "text-justify-trim:punctuation'>\r\n\r\n";
  html = head + m_body + "</body>\r\n\r\n</html>\r\n";
  if (media) {
    *media = m_media;
    if (m_textboxPicture) media->emplace_back("textbox.png", "");
  }
  return true;
}

// A 1x1 transparent picture stands for text boxes.
const unsigned char kBlankPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00,
    0x0d, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x60, 0x00, 0x02, 0x00, 0x00, 0x05, 0x00, 0x01, 0xe9, 0xfa,
    0xdc, 0xd8, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// The page in GBK as convkit::Utf8ToGbkHtml writes it, one converter call per distinct character
// instead of one per character: a thesis repeats a few thousand characters over and over.
std::string GbkPage(const std::string& s) {
  iconv_t cd = iconv_open("GBK", "UTF-8");
  if (cd == (iconv_t)-1) return s;
  std::string out;
  out.reserve(s.size());
  std::unordered_map<uint32_t, std::string> known;
  size_t i = 0;
  while (i < s.size()) {
    size_t j = i;
    while (j < s.size() && (unsigned char)s[j] < 0x80) ++j;
    out.append(s, i, j - i);
    i = j;
    if (i >= s.size()) break;
    uint32_t cp = convkit::NextCodePoint(s, i);
    auto it = known.find(cp);
    if (it == known.end()) {
      std::string one, gbk;
      convkit::AppendUtf8(one, cp);
      char* in = &one[0];
      size_t inLeft = one.size();
      char buf[8];
      char* o = buf;
      size_t oLeft = sizeof buf;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      if (cp != 0xFFFD && iconv(cd, &in, &inLeft, &o, &oLeft) != (size_t)-1 && inLeft == 0)
        gbk.assign(buf, sizeof buf - oLeft);
      else
        gbk = "&#" + std::to_string(cp) + ";";
      it = known.emplace(cp, std::move(gbk)).first;
    }
    out += it->second;
  }
  iconv_close(cd);
  return out;
}

}  // namespace

void KeepPartsAtExit() { g_keepPartsAtExit = true; }

bool RenderHtmlText(const convkit::ZipEntries& pkg, const std::string& stem, std::string& html,
                    std::vector<std::pair<std::string, std::string>>* media, std::string& err) {
  Renderer r(pkg, stem);
  return r.Run(html, media, err);
}

bool RenderHtml(const convkit::ZipEntries& pkg, const std::string& folder, const std::string& stem, std::string& err) {
  std::string html;
  std::vector<std::pair<std::string, std::string>> media;
  if (!RenderHtmlText(pkg, stem, html, &media, err)) return false;
  if (!media.empty()) {
    std::string dir = convkit::JoinPath(folder, stem + ".files");
    mkdir(dir.c_str(), 0755);
    for (auto& m : media) {
      std::string data;
      if (m.second.empty()) {
        data.assign((const char*)kBlankPng, sizeof kBlankPng);
      } else if (const std::string* d = convkit::FindEntry(pkg, m.second)) {
        data = *d;
      }
      if (!convkit::WriteReplace(convkit::JoinPath(dir, m.first), data)) {
        err = "cannot write " + convkit::JoinPath(dir, m.first);
        return false;
      }
    }
  }
  // The library reads the rendering where it writes its own outputs: NAME.htm when that is absent
  // or an earlier output, else NAME_out.htm; a file of the user's is never replaced.
  const char kMark[] = "user.lumarik.output";
  auto foreign = [&](const std::string& p) {
    struct stat st;
    char c;
    return lstat(p.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || getxattr(p.c_str(), kMark, &c, 1) < 0);
  };
  std::string path = convkit::JoinPath(folder, stem + ".htm");
  if (foreign(path)) {
    const std::string other = convkit::JoinPath(folder, stem + "_out.htm");
    struct stat st;
    if (lstat(other.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      err = path + " and " + other + " are not outputs of this program; neither is replaced";
      return false;
    }
    fprintf(stderr, "Brimvex: %s is not an output of this program and is left as it is; writing %s\n", path.c_str(),
            other.c_str());
    path = other;
  }
  const std::string tmp = path + ".tmp" + std::to_string(getpid());
  bool ok = convkit::WriteWhole(tmp, GbkPage(html));
  if (ok) setxattr(tmp.c_str(), kMark, "1", 1, 0);
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    unlink(tmp.c_str());
    err = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace brimvex
