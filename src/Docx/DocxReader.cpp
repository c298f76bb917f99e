// WordprocessingML reader: the package is unzipped into its work folder and its parts are read
// with a plain tag scanner, by position, without building a tree.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "Docx/DocxParser.h"
#include "Docx/DocxXml.h"
#include "foundation/LastError.h"
#include "foundation/NumUtility.h"

using docxxml::Find;
using docxxml::FindTag;
using docxxml::GetAttr;
using docxxml::GetAttrInt;

namespace {

// Header and footer parts are read for their text only: their pictures (logos) are no figures of
// the document.
thread_local bool t_bNoFigures = false;
// Pieces of a paragraph after its text boxes take the paragraph's own properties, found once for
// all its pieces (searched again for each piece, a paragraph of many boxes was quadratic).
struct OuterProps {
  bool bOn = false;
  const char* pPPr = nullptr;    // the paragraph's <w:pPr>, null without one
  const char* pClose = nullptr;  // the first "</w:pPr>" after it in the paragraph
  const char* pGt = nullptr;     // the first '>' after it
};
thread_local OuterProps t_outer;

struct ScopedNoFigures {
  ScopedNoFigures() { t_bNoFigures = true; }
  ~ScopedNoFigures() { t_bNoFigures = false; }
};

// Caption styles of the package ("caption", "Table Caption", "Image Caption", 题注) and the
// paragraphs set in them: a caption without a number ("三线表示例", as a converted TeX source
// writes it) is still its table's or figure's caption.
thread_local std::set<std::string> t_setCaptionStyles;
thread_local std::set<uint32_t> t_setCaptionParas;

// Word's list numbering: the levels of each list definition, the definition of each list, the
// list of each paragraph style and the counters, for the labels of numbered paragraphs.
struct ListLevel {
  std::string style;       // the paragraph style linked to the level
  int start = 1;
  std::string numFmt = "decimal";
  std::string text;        // lvlText, "%1.%2"
  std::string suffix = "\t";
  bool bLegal = false;     // every level shown as a decimal number
};
// A paragraph style's own list settings (-1: not set, the style it is based on decides).
struct StyleList {
  int numId = -1;
  int ilvl = -1;
  std::string basedOn;
};
struct ListState {
  std::map<std::string, std::vector<ListLevel>> abstracts;  // by abstractNumId
  std::map<int, std::string> nums;                         // numId -> abstractNumId
  std::map<int, std::map<int, int>> restarts;              // numId -> level -> start it restarts at
  std::map<std::string, StyleList> styles;                 // by styleId
  std::map<std::string, std::vector<int>> counters;        // by abstractNumId: lists of one definition go on together
};
thread_local ListState t_lists;
// The label of a paragraph whose text comes after the text boxes anchored in it: the piece before
// them carries the paragraph's properties, the piece after them its text.
thread_local std::string t_strPendingLabel;

std::string ListNumber(int n, const std::string& fmt) {
  if (fmt == "none") return std::string();
  if (fmt.compare(0, 7, "chinese") == 0 || fmt.compare(0, 10, "ideograph") == 0 || fmt == "taiwaneseCounting" ||
      fmt == "japaneseCounting") {
    std::string strGbk;
    return NumGbkToUtf8(IntToChineseNum(n, strGbk));
  }
  if ((fmt == "upperLetter" || fmt == "lowerLetter") && n >= 1 && n <= 26)
    return std::string(1, static_cast<char>((fmt == "upperLetter" ? 'A' : 'a') + n - 1));
  if ((fmt == "upperRoman" || fmt == "lowerRoman") && n >= 1 && n < 40) {
    static const char* const kOnes[] = {"", "I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX"};
    std::string r = std::string(static_cast<size_t>(n / 10), 'X') + kOnes[n % 10];
    if (fmt == "lowerRoman")
      for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
  }
  char sz[16];
  std::snprintf(sz, sizeof(sz), fmt == "decimalZero" && n < 10 ? "0%d" : "%d", n);
  return sz;
}

// The list and level of a paragraph style, through the styles it is based on; the level may also
// come from the list definition's link to the style.
std::pair<int, int> StyleListOf(const std::string& strStyleId) {
  int nNumId = -1, nLevel = -1;
  std::string strId = strStyleId;
  for (int nDepth = 0; nDepth < 16 && (nNumId < 0 || nLevel < 0); ++nDepth) {
    auto st = t_lists.styles.find(strId);
    if (st == t_lists.styles.end()) break;
    if (nNumId < 0) nNumId = st->second.numId;
    if (nLevel < 0) nLevel = st->second.ilvl;
    strId = st->second.basedOn;
  }
  if (nNumId <= 0) return {-1, 0};
  if (nLevel < 0) {
    auto num = t_lists.nums.find(nNumId);
    auto abs = num == t_lists.nums.end() ? t_lists.abstracts.end() : t_lists.abstracts.find(num->second);
    if (abs != t_lists.abstracts.end())
      for (size_t k = 0; k < abs->second.size() && nLevel < 0; ++k)
        if (abs->second[k].style == strStyleId) nLevel = static_cast<int>(k);
  }
  return {nNumId, std::max(nLevel, 0)};
}

// The label of the next paragraph of the list at the level; counts it.
std::string NextListLabel(int nNumId, int nLevel) {
  auto num = t_lists.nums.find(nNumId);
  if (num == t_lists.nums.end() || nLevel < 0 || nLevel > 8) return std::string();
  auto abs = t_lists.abstracts.find(num->second);
  if (abs == t_lists.abstracts.end() || (size_t)nLevel >= abs->second.size()) return std::string();
  const std::vector<ListLevel>& levels = abs->second;
  // A list that restarts the numbering ("restart at 1") counts on its own from its start values.
  auto restart = t_lists.restarts.find(nNumId);
  const bool bOwn = restart != t_lists.restarts.end();
  std::vector<int>& counters = t_lists.counters[bOwn ? "#" + std::to_string(nNumId) : num->second];
  if (counters.size() < levels.size()) {
    counters.resize(levels.size(), 0);
    for (size_t k = 0; k < levels.size(); ++k) counters[k] = levels[k].start - 1;
    if (bOwn)
      for (const auto& kv : restart->second)
        if (kv.first >= 0 && (size_t)kv.first < counters.size()) counters[kv.first] = kv.second - 1;
  }
  ++counters[nLevel];
  for (size_t k = nLevel + 1; k < levels.size(); ++k) counters[k] = levels[k].start - 1;
  const ListLevel& lvl = levels[nLevel];
  std::string strLabel;
  for (size_t i = 0; i < lvl.text.size(); ++i) {
    const char c = lvl.text[i];
    if (c == '%' && i + 1 < lvl.text.size() && lvl.text[i + 1] >= '1' && lvl.text[i + 1] <= '9') {
      const size_t k = static_cast<size_t>(lvl.text[i + 1] - '1');
      ++i;
      if (k >= levels.size()) continue;
      const int n = std::max(counters[k], levels[k].start);
      strLabel += ListNumber(n, lvl.bLegal && k < (size_t)nLevel ? "decimal" : levels[k].numFmt);
    } else {
      strLabel += c;
    }
  }
  return strLabel.empty() ? strLabel : strLabel + lvl.suffix;
}

bool IsCaptionStyleName(const std::string& name) {
  std::string lower;
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("caption") != std::string::npos || name.find("\xe9\xa2\x98\xe6\xb3\xa8") != std::string::npos;
}

bool IsAsciiLead(const std::string& s) { return !s.empty() && static_cast<unsigned char>(s[0]) < 0x80; }

void TrimRight(std::string& s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.pop_back();
}

// Where each run tag was last found, so that the runs of a paragraph are found in one pass: a
// paragraph of many "<w:r" runs and no "<m:r" was scanned to its end once per run.
struct RunCache {
  const char* pFrom[2] = {nullptr, nullptr};   // the search started here
  const char* pFound[2] = {nullptr, nullptr};  // and found this (nullptr: none up to the end)
};

// The next run at or after p: the nearer of "<w:r" and "<m:r" followed by a blank or '>'. The
// positions asked for with one cache never go back.
const char* NextRun(const char* p, const char* pEnd, bool& bMath, RunCache& cache) {
  auto next = [&](int k, const char* tag) -> const char* {
    // A find from an earlier start is still the first at or after p unless it lies before p.
    if (cache.pFrom[k] != nullptr && cache.pFrom[k] <= p && (cache.pFound[k] == nullptr || cache.pFound[k] >= p))
      return cache.pFound[k];
    const char* q = p;
    while ((q = Find(q, pEnd, tag)) != nullptr) {
      char c = q + 4 < pEnd ? q[4] : 0;
      if (c == ' ' || c == '>') break;
      q += 4;
    }
    cache.pFrom[k] = p;
    cache.pFound[k] = q;
    return q;
  };
  const char* w = next(0, "<w:r");
  const char* m = next(1, "<m:r");
  if (w == nullptr && m == nullptr) return nullptr;
  bMath = m != nullptr && (w == nullptr || m < w);
  return bMath ? m : w;
}

// The first match at or after a position that only moves forward: a match found earlier stays the
// first until the position passes it, so each stretch of the range is searched once.
template <typename Search>
class NextFind {
 public:
  NextFind(const char* pEnd, Search search) : m_pEnd(pEnd), m_search(search) {}
  const char* At(const char* p) {
    if (!m_bSearched || (m_pFound != nullptr && m_pFound < p)) {
      m_pFound = m_search(p, m_pEnd);
      m_bSearched = true;
    }
    return m_pFound;
  }

 private:
  const char* m_pEnd;
  Search m_search;
  const char* m_pFound = nullptr;
  bool m_bSearched = false;
};

// Matches of a pattern in [pFrom, pEnd), one after the other without overlap, counted up to
// positions that only move forward.
class MatchCounter {
 public:
  MatchCounter(const char* pFrom, const char* pEnd, const char* pWhat)
      : m_pEnd(pEnd), m_pWhat(pWhat), m_nLen(std::strlen(pWhat)), m_pNext(Find(pFrom, pEnd, pWhat)) {}
  // The matches that end at or before p.
  int Before(const char* p) {
    while (m_pNext != nullptr && m_pNext + m_nLen <= p) {
      ++m_nCount;
      m_pNext = Find(m_pNext + m_nLen, m_pEnd, m_pWhat);
    }
    return m_nCount;
  }

 private:
  const char* m_pEnd;
  const char* m_pWhat;
  size_t m_nLen;
  const char* m_pNext;
  int m_nCount = 0;
};

std::string SplitName(const std::string& strPath, std::string& strFolder) {
  size_t slash = strPath.find_last_of('/');
  strFolder = slash == std::string::npos ? std::string(".") : strPath.substr(0, slash);
  if (strFolder.empty()) strFolder = "/";
  std::string name = slash == std::string::npos ? strPath : strPath.substr(slash + 1);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

}  // namespace

bool IsCaptionStyledPara(uint32_t nParaId) { return t_setCaptionParas.count(nParaId) != 0; }

const std::string& CDocxParser::ImportDocx(const std::string& strPath, const std::string& strUrlPrefix,
                                           int nDocType, int nResultFormat) {
  m_nResultFormat = nResultFormat;
  std::string strPackage = ConvertToDocx(strPath);
  m_sOutput.clear();
  if (strPackage.empty()) return m_sOutput;
  // A package that does not read: the rendering's failure, when it failed too, is the first cause.
  std::string strUnzipError;
  if (UnzipDocx(strPackage, &strUnzipError) != 1) {
    if (JoinRenderChild()) ReportError(strUnzipError);
    m_sOutput.clear();
    return m_sOutput;
  }
  if (ParseDocumentXml(nDocType, strUrlPrefix) != 1) {
    JoinRenderChild();
    m_sOutput.clear();
    return m_sOutput;
  }
  return WriteDocResult(nResultFormat);
}

int CDocxParser::UnzipDocx(const std::string& strPackagePath, std::string* pError) {
  ClearModel();
  // No paragraph is a reference entry until the paper sections are marked.
  m_nRefTextFirst = m_nRefTextLast = -1;
  std::string folder;
  docxFile = SplitName(strPackagePath, folder);
  docxPath = folder + "/" + docxFile + "_unzip";
  std::string reason;
  if (ExtractDocxPackage(strPackagePath, docxPath, reason) != 1) {
    const std::string strError = "Error unzip " + strPackagePath + " to path " + docxPath + ": " + reason;
    if (pError != nullptr)
      *pError = strError;
    else
      ReportError(strError);
    return -2;
  }
  return 1;
}

int CDocxParser::ReadRelationships() {
  std::string path = docxPath + "/word/_rels/document.xml.rels";
  char* buf = nullptr;
  size_t size = 0;
  if (!docxxml::ReadWholeFile(path, &buf, size)) {
    ReportError("Failed Read File " + path);
    return -1;
  }
  const char* end = buf + size;
  const char* p = buf;
  while ((p = Find(p, end, "<Relationship ")) != nullptr) {
    // The element's attributes end at its first '>' (or at the "/>" it is part of): a search for
    // "/>" alone ran to the end of the part for every element written with a close tag.
    const char* close = Find(p, end, ">");
    if (close == nullptr) break;
    if (close[-1] == '/') --close;
    std::string id, type, target;
    if (GetAttr(p, close, "Id", id)) {
      GetAttr(p, close, "Type", type);
      GetAttr(p, close, "Target", target);
      // The kind is the last segment of the type URI, so the Strict namespaces are read too.
      size_t slash = type.rfind('/');
      std::string kind = slash == std::string::npos ? type : type.substr(slash + 1);
      for (size_t k = 0; k < m_vecPartName.size(); ++k) {
        if (m_vecPartName[k] == kind) {
          RelInfo rel;
          rel.target = target;
          rel.kind = static_cast<int32_t>(k);
          m_mapRels[id] = rel;
          break;
        }
      }
    }
    p = close + 1;
  }
  std::free(buf);
  return 1;
}

int CDocxParser::GetStyleLevel(const std::string& strStyleId) {
  auto lv = m_mapStyleLevel.find(strStyleId);
  if (lv != m_mapStyleLevel.end()) return lv->second;
  auto st = m_mapStyle.find(strStyleId);
  if (st != m_mapStyle.end() && st->second.level > 0) return st->second.level;
  return 0;
}

void CDocxParser::ReadRunFormat(const char* pRunStart, const char* pRunEnd, ParaInfo& para,
                                const std::string& strStyleId, bool bStyle) {
  if (!para.font.empty() && !IsAsciiLead(para.font) && para.fontSize > 0) return;
  long long size = GetAttrInt(pRunStart, pRunEnd, "w:sz w:val", -1);
  if (size < 0 && !bStyle) size = GetAttrInt(pRunStart, pRunEnd, "w:szCs w:val", -1);
  para.fontSize = size > 0 ? static_cast<int32_t>(size) : 0;
  // Fonts come from w:rFonts only (w:lang has a w:eastAsia too).
  static const char* const kFontAttrs[] = {"w:rFonts w:eastAsia", "w:rFonts w:ascii", "w:rFonts w:hAnsi"};
  for (const char* attr : kFontAttrs) {
    if (!(para.font.empty() || IsAsciiLead(para.font))) break;
    std::string value;
    if (!GetAttr(pRunStart, pRunEnd, attr, value) || value.empty()) continue;
    // A font with its fallbacks ("黑体;SimHei") is the font it names first.
    const size_t nList = value.find_first_of(";,");
    if (nList != std::string::npos && nList > 0) value.erase(nList);
    if (para.font.empty() || (IsAsciiLead(para.font) && !IsAsciiLead(value))) para.font = value;
  }
  if (para.fontSize == 0) {
    auto st = m_mapStyle.find(strStyleId);
    if (st != m_mapStyle.end()) {
      const ParaInfo& s = st->second;
      para.fontSize = s.fontSize;
      if (para.font.empty()) para.font = s.font;
      if (para.level == 0 && s.level > 0) para.level = s.level;
      if (para.numPtr == 0 && s.numPtr > 0) para.numPtr = s.numPtr;
    }
  }
}

void CDocxParser::ReadStyles() {
  // A package without styles must not inherit those of the document read before it.
  t_setCaptionStyles.clear();
  t_setCaptionParas.clear();
  t_lists.styles.clear();
  m_mapStyleLevel.clear();
  m_vecStyle.clear();
  m_mapStyle.clear();
  std::string path = docxPath + "/word/styles.xml";
  char* buf = nullptr;
  size_t size = 0;
  if (!docxxml::ReadWholeFile(path, &buf, size)) {
    ReportError("Failed while reading file " + path);
    return;
  }
  const char* end = buf + size;
  const char* p = buf;
  while ((p = FindTag(p, end, "<w:style")) != nullptr) {
    const char* styleEnd = Find(p, end, "</w:style>");
    const char* tagEnd = Find(p, end, ">");
    if (styleEnd == nullptr || tagEnd == nullptr) break;
    std::string type;
    if (!GetAttr(p, tagEnd, "w:type", type) || type != "paragraph") {
      p = styleEnd;
      continue;
    }
    ParaInfo rec;
    rec.level = 0;
    rec.line_space = 0;
    rec.numPtr = -1;
    std::string styleId, name, basedOn, numId;
    GetAttr(p, tagEnd + 1, "w:styleId", styleId);
    GetAttr(p, styleEnd, "w:name w:val", name);
    GetAttr(p, styleEnd, "w:basedOn w:val", basedOn);
    if (GetAttr(p, styleEnd, "w:numId w:val", numId)) rec.numPtr = std::atoi(numId.c_str());
    StyleList& list = t_lists.styles[styleId];
    list.basedOn = basedOn;
    if (const char* pNumPr = FindTag(p, styleEnd, "<w:numPr")) {
      const char* pNumEnd = Find(pNumPr, styleEnd, "</w:numPr>");
      if (pNumEnd != nullptr) {
        list.numId = static_cast<int>(GetAttrInt(pNumPr, pNumEnd, "w:numId w:val", -1));
        list.ilvl = static_cast<int>(GetAttrInt(pNumPr, pNumEnd, "w:ilvl w:val", -1));
      }
    }
    if (IsCaptionStyleName(name) && !styleId.empty()) t_setCaptionStyles.insert(styleId);
    ReadRunFormat(p, styleEnd, rec, styleId, true);
    rec.line_space = static_cast<int32_t>(GetAttrInt(p, styleEnd, "w:line", 0));
    if (name.size() >= 8 && strncasecmp(name.c_str(), "heading ", 8) == 0) {
      rec.level = std::atoi(name.c_str() + 8);
    } else if (name.size() >= 5 && strncasecmp(name.c_str(), "Title", 5) == 0) {
      const char* a = Find(p, styleEnd, "w:aliases w:val=\"\xe6\xa0\x87\xe9\xa2\x98");  // "标题"
      if (a != nullptr) rec.level = std::atoi(a + std::strlen("w:aliases w:val=\"") + 6);
    }
    if (rec.level == 0) {
      std::string outline;
      if (GetAttr(p, styleEnd, "w:outlineLvl w:val", outline) && !outline.empty() && outline[0] <= '3') {
        rec.level = std::atoi(outline.c_str()) + 1;
      }
    }
    if (rec.fontSize == 0) {
      auto base = m_mapStyle.find(basedOn);
      if (base != m_mapStyle.end()) {
        const ParaInfo& b = base->second;
        rec.fontSize = b.fontSize;
        if (rec.font.empty()) rec.font = b.font;
        if (rec.level == 0 && b.level > 0) rec.level = b.level;
        if (rec.numPtr == 0 && b.numPtr > 0) rec.numPtr = b.numPtr;
      }
    }
    if (rec.level >= 1 && rec.level <= 3 && !styleId.empty()) m_mapStyleLevel[styleId] = rec.level;
    if (rec.fontSize > 0) {
      rec.text = styleId;
      m_vecStyle.push_back(rec);
      m_mapStyle[styleId] = rec;
    }
    p = styleEnd;
  }
  std::free(buf);
}

void CDocxParser::ReadNumbering() {
  t_lists.abstracts.clear();
  t_lists.nums.clear();
  t_lists.restarts.clear();
  t_lists.counters.clear();
  char* buf = nullptr;
  size_t size = 0;
  // Most documents have no lists: a missing part is no error.
  if (!docxxml::ReadWholeFile(docxPath + "/word/numbering.xml", &buf, size)) return;
  const char* end = buf + size;
  for (const char* p = buf; (p = FindTag(p, end, "<w:abstractNum")) != nullptr;) {
    const char* absEnd = Find(p, end, "</w:abstractNum>");
    if (absEnd == nullptr) break;
    std::string id;
    GetAttr(p, Find(p, absEnd, ">"), "w:abstractNumId", id);
    std::vector<ListLevel>& levels = t_lists.abstracts[id];
    for (const char* l = p; (l = FindTag(l, absEnd, "<w:lvl")) != nullptr;) {
      const char* lvlEnd = Find(l, absEnd, "</w:lvl>");
      if (lvlEnd == nullptr) break;
      const long long nLevel = GetAttrInt(l, Find(l, lvlEnd, ">"), "w:ilvl", -1);
      if (nLevel >= 0 && nLevel <= 8) {
        if (levels.size() <= (size_t)nLevel) levels.resize(nLevel + 1);
        ListLevel& lvl = levels[nLevel];
        lvl.start = static_cast<int>(GetAttrInt(l, lvlEnd, "w:start w:val", 1));
        GetAttr(l, lvlEnd, "w:pStyle w:val", lvl.style);
        GetAttr(l, lvlEnd, "w:numFmt w:val", lvl.numFmt);
        GetAttr(l, lvlEnd, "w:lvlText w:val", lvl.text);
        std::string suff;
        if (GetAttr(l, lvlEnd, "w:suff w:val", suff)) lvl.suffix = suff == "space" ? " " : suff == "nothing" ? "" : "\t";
        lvl.bLegal = Find(l, lvlEnd, "<w:isLgl") != nullptr;
      }
      l = lvlEnd;
    }
    p = absEnd;
  }
  for (const char* p = buf; (p = FindTag(p, end, "<w:num")) != nullptr;) {
    const char* numEnd = Find(p, end, "</w:num>");
    if (numEnd == nullptr) break;
    const long long nNumId = GetAttrInt(p, Find(p, numEnd, ">"), "w:numId", -1);
    std::string abs;
    if (nNumId > 0 && GetAttr(p, numEnd, "w:abstractNumId w:val", abs)) t_lists.nums[static_cast<int>(nNumId)] = abs;
    for (const char* o = p; (o = FindTag(o, numEnd, "<w:lvlOverride")) != nullptr;) {
      const char* oEnd = Find(o, numEnd, "</w:lvlOverride>");
      if (oEnd == nullptr) break;
      const long long nLevel = GetAttrInt(o, Find(o, oEnd, ">"), "w:ilvl", -1);
      const long long nStart = GetAttrInt(o, oEnd, "w:startOverride w:val", -1);
      if (nNumId > 0 && nLevel >= 0 && nLevel <= 8 && nStart >= 0)
        t_lists.restarts[static_cast<int>(nNumId)][static_cast<int>(nLevel)] = static_cast<int>(nStart);
      o = oEnd;
    }
    p = numEnd;
  }
  std::free(buf);
}

void CDocxParser::ParseHeadersFooters() {
  struct Kind {
    std::vector<ParaInfo>* list;
    int32_t level;
    const char* part;
  } kinds[] = {{&m_vecHeader, LEVEL_HEADER, "word/header"}, {&m_vecFooter, LEVEL_FOOTER, "word/footer"}};
  ScopedNoFigures noFigures;
  for (const Kind& k : kinds) {
    k.list->clear();
    for (size_t n = 1;; ++n) {
      char num[32];
      std::snprintf(num, sizeof(num), "%zu.xml", n);
      std::string path = docxPath + "/" + k.part + num;
      FreeDocBuffer();
      // The first number that cannot be read ends the kind, and is logged like any unread part.
      if (!docxxml::ReadWholeFile(path, &m_pDocBuffer, m_nDocBufferSize)) {
        ReportError("Failed Read File " + path);
        break;
      }
      const char* end = m_pDocBuffer + m_nDocBufferSize;
      const char* p = FindTag(m_pDocBuffer, end, "<w:p");
      if (p != nullptr) {
        ParaInfo rec;
        ParseParagraphRuns(p, end, rec, p - m_pDocBuffer, false);
        rec.level = k.level;
        rec.page_num = static_cast<int32_t>(n);
        if (!rec.text.empty() && (k.list->empty() || k.list->back().text != rec.text)) k.list->push_back(rec);
      }
      FreeDocBuffer();
    }
  }
}

void CDocxParser::ParseParagraphRuns(const char* pStart, const char* pEnd, ParaInfo& para, long long nParaId,
                                     bool bTextBox) {
  para.paraId = static_cast<uint32_t>(nParaId == -1 ? pStart - m_pDocBuffer : nParaId);
  // Paragraph properties come before the first run.
  bool bMath = false;
  RunCache runs;
  const char* firstRun = NextRun(pStart, pEnd, bMath, runs);
  const char* pPr = nullptr;
  const char* pPrEnd = nullptr;
  if (t_outer.bOn) {
    // What a search from the paragraph's properties up to the piece's end finds.
    pPr = t_outer.pPPr;
    if (pPr != nullptr && t_outer.pClose != nullptr && t_outer.pClose + 8 <= pEnd) pPrEnd = t_outer.pClose;
    if (pPr != nullptr && pPrEnd == nullptr && t_outer.pGt != nullptr && t_outer.pGt < pEnd) pPrEnd = t_outer.pGt;
  } else {
    pPr = FindTag(pStart, firstRun ? firstRun : pEnd, "<w:pPr");
    pPrEnd = pPr ? Find(pPr, pEnd, "</w:pPr>") : nullptr;
    if (pPr != nullptr && pPrEnd == nullptr) pPrEnd = Find(pPr, pEnd, ">");
  }
  std::string styleId;
  if (pPr != nullptr) {
    long long line = GetAttrInt(pPr, pPrEnd, "w:line", -1);
    if (line >= 0) para.line_space = static_cast<int32_t>(line);
    long long num = GetAttrInt(pPr, pPrEnd, "w:numId w:val", -2);
    if (num != -2) para.numPtr = static_cast<int32_t>(num);
    para.level = 0;
    if (GetAttr(pPr, pPrEnd, "w:pStyle w:val", styleId)) para.level = GetStyleLevel(styleId);
    if (!styleId.empty() && t_setCaptionStyles.count(styleId) != 0) t_setCaptionParas.insert(para.paraId);
    std::string outline;
    if (para.level == 0 && GetAttr(pPr, pPrEnd, "w:outlineLvl w:val", outline) && !outline.empty() &&
        outline[0] <= '3') {
      para.level = std::atoi(outline.c_str()) + 1;
    }
  }
  // The label of Word's list numbering, from the paragraph's own list or its style's, counted once
  // per body paragraph in document order.
  std::string strListLabel;
  if (!t_outer.bOn && !bTextBox) t_strPendingLabel.clear();
  if (!t_bNoFigures && !t_outer.bOn && !t_lists.nums.empty()) {
    int nNumId = -1, nLevel = 0;
    if (pPr != nullptr && Find(pPr, pPrEnd, "<w:numPr") != nullptr) {
      nNumId = static_cast<int>(GetAttrInt(pPr, pPrEnd, "w:numId w:val", -1));
      nLevel = static_cast<int>(GetAttrInt(pPr, pPrEnd, "w:ilvl w:val", 0));
      // A level of its own under its style's list.
      if (nNumId < 0) nNumId = StyleListOf(styleId).first;
    } else {
      std::tie(nNumId, nLevel) = StyleListOf(styleId);
    }
    if (nNumId > 0) strListLabel = NextListLabel(nNumId, nLevel);
  }
  if (bTextBox) para.level = LEVEL_TXTBOX;

  std::string text;
  const char* p = pStart;
  for (;;) {
    const char* rs = NextRun(p, pEnd, bMath, runs);
    if (rs == nullptr || rs >= pEnd) break;
    const char* re = Find(rs, pEnd, bMath ? "</m:r>" : "</w:r>");
    if (re == nullptr) break;
    re += 6;
    if (re > pEnd) break;
    if (Find(rs, re, "PAGEREF") != nullptr) {
      text += " . ";
      if (para.level == 0) para.level = LEVEL_CONTENT1;
    }
    std::string vert;
    GetAttr(rs, re, "w:vertAlign w:val", vert);
    // Every text element of the run in order, with its tabs where they stand: Word splits one run's
    // text around tabs and breaks, and taking only the first element lost the rest.
    const char* pszOpen = bMath ? "<m:t" : "<w:t";
    const char* pszClose = bMath ? "</m:t>" : "</w:t>";
    std::string runText;
    bool bHasText = false;
    // The next text element and the next tab are each searched again only once passed: a run of
    // many texts and no tab (or many tabs and one text) was scanned to its end once per element.
    NextFind nextText(re, [pszOpen](const char* a, const char* b) { return FindTag(a, b, pszOpen); });
    NextFind nextTab(re, [](const char* a, const char* b) { return Find(a, b, "<w:tab/>"); });
    for (const char* c = rs; c < re;) {
      const char* t = nextText.At(c);
      const char* tab = nextTab.At(c);
      if (tab != nullptr && (t == nullptr || tab < t)) {
        runText += "\t";
        c = tab + 8;
        continue;
      }
      if (t == nullptr) break;
      if (t[4] == '/') {  // <w:t/>
        c = t + 4;
        continue;
      }
      const char* tEnd = Find(t, re, pszClose);
      const char* gt = Find(t, re, ">");
      if (tEnd == nullptr || gt == nullptr || gt > tEnd) break;
      bHasText = true;
      runText.append(gt + 1, tEnd - gt - 1);
      c = tEnd + 6;
    }
    if (bHasText) ReadRunFormat(rs, re, para, styleId, false);
    if (!runText.empty()) {
      if (!vert.empty()) {
        text += "<" + vert + ">" + runText + "</" + vert + ">";
      } else {
        text += runText;
      }
    }
    // Pictures: VML image data or a DrawingML blip.
    const char* q = rs;
    NextFind nextVml(re, [](const char* a, const char* b) { return Find(a, b, "<v:imagedata"); });
    NextFind nextBlip(re, [](const char* a, const char* b) { return Find(a, b, "<a:blip "); });
    while (!t_bNoFigures) {
      const char* v = nextVml.At(q);
      const char* a = nextBlip.At(q);
      const char* img = (v && (!a || v < a)) ? v : a;
      if (img == nullptr) break;
      const char* imgEnd = Find(img, re, ">");
      if (imgEnd == nullptr) break;
      std::string rid;
      // A picture inserted as a link to its file ("r:link") is a picture of the page as well.
      if (!GetAttr(img, imgEnd, img == v ? "r:id" : "r:embed", rid) && (img == v || !GetAttr(img, imgEnd, "r:link", rid))) {
        q = imgEnd;
        continue;
      }
      if (!text.empty() || para.level < 0) {
        char buf[48];
        std::snprintf(buf, sizeof(buf), "(Figure %lld)", static_cast<long long>(m_vecFigure.size()));
        text += buf;
      }
      FigureInfo fig;
      fig.paraIndex = static_cast<int32_t>(m_vecParagraph.size());
      fig.paraId = para.paraId;
      fig.caption = -1;
      fig.figureID = rid;
      // The picture of an equation object (MathType, Microsoft or WPS equation editor) shows a
      // formula, not a figure that wants a caption.
      fig.bEquation = img == v && Find(rs, re, "<w:object") != nullptr && Find(rs, re, "ProgID=\"Equation") != nullptr;
      auto rel = m_mapRels.find(rid);
      if (rel != m_mapRels.end()) fig.figureFile = rel->second.target;
      ParaInfo holder = para;
      holder.text = text;
      holder.level = LEVEL_FIGURE;
      holder.paraId = static_cast<uint32_t>(m_vecFigure.size());
      m_vecFigure.push_back(fig);
      m_vecParagraph.push_back(holder);
      m_bCaptionDone = 0;
      q = imgEnd;
    }
    p = re;
  }
  TrimRight(text);
  para.text = text;
  if (!strListLabel.empty() && text.empty() && !bTextBox) t_strPendingLabel = strListLabel;
  if (t_outer.bOn && strListLabel.empty() && !text.empty()) std::swap(strListLabel, t_strPendingLabel);
  if (!strListLabel.empty() && !text.empty()) m_mapListLabel[para.paraId] = strListLabel;
  TestFormula(para);
  if (para.level == LEVEL_TXTBOX && (m_vecParagraph.empty() || m_vecParagraph.back().level != LEVEL_TXTBOX)) {
    FigureInfo fig;
    fig.paraIndex = static_cast<int32_t>(m_vecParagraph.size());
    fig.paraId = para.paraId;
    fig.caption = -1;
    ParaInfo holder = para;
    holder.level = LEVEL_FIGURE;
    holder.paraId = static_cast<uint32_t>(m_vecFigure.size());
    m_vecFigure.push_back(fig);
    m_vecParagraph.push_back(holder);
    m_bCaptionDone = 0;
  }
}

uint32_t CDocxParser::ParseParagraph(const char* pStart, const char* pEnd, long long nParaId, bool bTextBox) {
  ParaInfo para;
  ParseParagraphRuns(pStart, pEnd, para, nParaId, bTextBox);
  if (m_vecParagraph.empty() || m_vecParagraph.back().paraId != para.paraId) AddParagraph(para);
  TestFigureCaption(para);
  TestTableCaptionBelow();
  return para.paraId;
}

int CDocxParser::ParseTable(const char* pStart, const char* pEnd) {
  TableInfo table;
  const char* p = pStart + 6;
  while ((p = FindTag(p, pEnd, "<w:tr")) != nullptr) {
    const char* rowEnd = docxxml::FindElementEnd(p, pEnd, "<w:tr", "</w:tr>");
    if (rowEnd == nullptr) {
      ReportError(std::string(p, std::min<size_t>(599, pEnd - p)));
      return -1;
    }
    TableRow row;
    const char* c = p + 5;
    while ((c = FindTag(c, rowEnd, "<w:tc")) != nullptr) {
      const char* cellEnd = docxxml::FindElementEnd(c, rowEnd, "<w:tc", "</w:tc>");
      if (cellEnd == nullptr) {
        ReportError(std::string(c, std::min<size_t>(599, rowEnd - c)));
        return -2;
      }
      TableCell cell;
      const char* q = c;
      while ((q = FindTag(q, cellEnd, "<w:p")) != nullptr) {
        const char* paraEnd = docxxml::FindElementEnd(q, cellEnd, "<w:p", "</w:p>");
        if (paraEnd == nullptr) break;
        ParaInfo rec;
        ParseParagraphRuns(q, paraEnd, rec, -1, false);
        rec.level = LEVEL_TABLE_COL;
        cell.push_back(rec);
        q = paraEnd;
      }
      row.push_back(cell);
      c = cellEnd;
    }
    table.rows.push_back(row);
    p = rowEnd;
  }
  table.caption = FindTableCaption(table);
  if (table.caption >= 0) ++m_nCaptionsAbove;
  table.paraIndex = static_cast<int32_t>(m_vecParagraph.size());
  ParaInfo holder;
  holder.level = LEVEL_TABLE;
  holder.paraId = static_cast<uint32_t>(m_vecTable.size());
  m_vecTable.push_back(table);
  m_vecParagraph.push_back(holder);
  return 1;
}

int CDocxParser::ParseDocumentXml(int nDocType, const std::string& strUrlPrefix) {
  m_nDocType = nDocType;
  url_prefix = strUrlPrefix;
  ReadRelationships();
  ReadStyles();
  ReadNumbering();
  ParseHeadersFooters();
  std::string path = docxPath + "/word/document.xml";
  FreeDocBuffer();
  if (!docxxml::ReadWholeFile(path, &m_pDocBuffer, m_nDocBufferSize)) {
    ReportError("Failed Read File " + path);
    return -1;
  }
  const char* end = m_pDocBuffer + m_nDocBufferSize;
  const char* body = FindTag(m_pDocBuffer, end, "<w:body");
  if (body == nullptr) {
    FreeDocBuffer();
    ReportError("Format error in " + path);
    return -1;
  }
  docxxml::BlankFallbacks(m_pDocBuffer, m_nDocBufferSize);
  m_bCaptionDone = 1;
  m_nCaptionsAbove = m_nCaptionsBelow = 0;
  const long long total = static_cast<long long>(m_nDocBufferSize);
  const char* p = Find(body + 7, end, "<w:");
  long long nElements = 0;
  while (p != nullptr) {
    if ((nElements++ & 1023) == 0) {
      char line[64];
      std::snprintf(line, sizeof(line), "Struct parsing %lld/%lld", static_cast<long long>(p - m_pDocBuffer), total);
      ProgressLine(line);
    }
    char c4 = p + 4 < end ? p[4] : 0;
    if (std::strncmp(p, "<w:p", 4) == 0 && (c4 == ' ' || c4 == '>' || c4 == '/')) {
      const char* pe = docxxml::FindElementEnd(p, end, "<w:p", "</w:p>");
      if (pe == nullptr) break;
      // Inner paragraphs: those of text boxes anchored in this paragraph.
      struct Inner {
        const char* s;
        const char* e;
        bool box;
      };
      std::vector<Inner> inner;
      if (!docxxml::IsSelfClosing(p, end)) {
        const char* q = p + 4;
        // Whether an inner paragraph stands in a text box: the boxes opened and closed before it,
        // counted on from the inner paragraph before (counting from the start for each one made a
        // paragraph of many text boxes quadratic).
        MatchCounter opened(p, pe, "<w:txbxContent"), closed(p, pe, "</w:txbxContent>");
        while ((q = FindTag(q, pe, "<w:p")) != nullptr && q < pe) {
          const char* qe = docxxml::FindElementEnd(q, pe, "<w:p", "</w:p>");
          if (qe == nullptr) break;
          const int open = opened.Before(q) - closed.Before(q);
          inner.push_back({q, qe, open > 0});
          q = qe;
        }
      }
      const char* tbl = inner.size() >= 2 ? Find(p, pe, "<w:tbl>") : nullptr;
      if (tbl != nullptr) {
        p = tbl;
        continue;
      }
      if (inner.empty()) {
        ParseParagraph(p, pe, -1, false);
      } else {
        ParseParagraph(p, inner[0].s, -1, false);
        OuterProps outer;
        outer.pPPr = FindTag(p, inner[0].s, "<w:pPr");
        if (outer.pPPr != nullptr) {
          outer.pClose = Find(outer.pPPr, pe, "</w:pPr>");
          outer.pGt = Find(outer.pPPr, pe, ">");
        }
        for (size_t k = 0; k < inner.size(); ++k) {
          ParseParagraph(inner[k].s, inner[k].e, -1, inner[k].box);
          const char* gapEnd = k + 1 < inner.size() ? inner[k + 1].s : pe;
          // The text after a text box keeps its place: it is read as a piece of its own.
          if (gapEnd - inner[k].e > 20 || k + 1 == inner.size()) {
            t_outer = outer;
            t_outer.bOn = true;
            ParseParagraph(inner[k].e, gapEnd, -1, false);
            t_outer = OuterProps();
          }
        }
      }
      p = Find(pe, end, "<w:");
    } else if (std::strncmp(p, "<w:tbl", 6) == 0 && (p[6] == '>' || p[6] == ' ')) {
      const char* te = docxxml::FindElementEnd(p, end, "<w:tbl", "</w:tbl>");
      if (te == nullptr) break;
      ParseTable(p, te);
      p = Find(te, end, "<w:");
    } else {
      p = Find(p + 3, end, "<w:");
    }
  }
  if (IsProgressOutputOn()) std::fputs("\r\n", stdout);
  if (m_bOCR) MergeBrokenParagraphs();
  MapHtmlParagraphs(url_prefix);
  ClassifyParagraphs();
  // A document without heading styles (a converted PDF, headings typed in Normal) has its headings
  // found from their numbering, whatever its report type.
  if (DocStructs.empty()) DetectHeadings();
  FreeDocBuffer();
  return 1;
}
