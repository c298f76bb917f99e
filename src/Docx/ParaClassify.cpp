// Paragraph classification: front matter, headings, table of contents, formula lines, captions of
// tables and figures, headings of plain texts and the joining of broken scanned lines.
#include <cctype>
#include <cstring>
#include <map>

#include "Docx/DocxParser.h"
#include "foundation/NumUtility.h"

namespace {

const char kTuUtf8[] = "图";
const char kBiaoUtf8[] = "表";
const char kZhangGbk[] = "\xd5\xc2";  // chapter
const char kFuGbk[] = "\xb8\xbd";     // appendix

bool EndsWith(const std::string& s, const char* pTail) {
  size_t n = std::strlen(pTail);
  return s.size() >= n && s.compare(s.size() - n, n, pTail) == 0;
}

// ";" ":" "." ")" or, in a text longer than 3 bytes, one of the full-width clause closers.
bool EndsWithClause(const std::string& s) {
  if (s.empty()) return false;
  char c = s.back();
  if (c == ';' || c == ':' || c == '.' || c == ')') return true;
  if (s.size() <= 3) return false;
  for (const char* t : {"。", "：", "！", "；", "）"}) {
    if (EndsWith(s, t)) return true;
  }
  return false;
}

// Whether the label found at pos starts a caption: near either end of the text once leading blanks
// and tabs are set aside, or closing a longer label right before its number ("运行截图 1").
bool CaptionLabelAt(const std::string& s, size_t pos, const char* pszLabel) {
  size_t nLead = 0;
  while (nLead < s.size() && (s[nLead] == ' ' || s[nLead] == '\t')) ++nLead;
  if (pos < nLead) return false;
  if (pos - nLead < 7 || s.size() - pos < 7) return true;
  size_t k = pos + std::strlen(pszLabel);
  while (k < s.size() && s[k] == ' ') ++k;
  return pos - nLead < 13 && k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]));
}

// A numbered line that reads as a heading: a label or no prefix ("第3章", "3.1", "三、"), plain
// digits or numerals, not in brackets or closed by one (list items), short, and not a sentence.
bool HeadingLike(const std::string& strText, const NumberingItem& item) {
  // A note in brackets after the title ("五、主要参考文献：（不少于10篇）") is not part of it.
  std::string text = strText;
  for (const char* b : {"（", "("}) {
    const size_t n = text.find(b);
    if (n != std::string::npos && n > 0 && (EndsWith(text, "）") || EndsWith(text, ")"))) text.erase(n);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  if (text.empty()) return false;
  const int32_t nStyle = item.format.num_format;
  if (nStyle != NUM_STYLE_ARABIC && nStyle != NUM_STYLE_FULLWIDTH && nStyle != NUM_STYLE_CHINESE) return false;
  // Captions (图 1, 表 2) are no headings.
  if (!IsLayoutNumbering(item) || item.format.level == -1 || item.format.section_type != 0) return false;
  const std::string strPost = NumGbkToUtf8(item.format.post);
  // A Chinese numeral that starts a word (一步一步, 三维) has no closing mark and no blank after it.
  if (nStyle == NUM_STYLE_CHINESE && strPost.empty() && item.format.prefix.empty()) {
    const size_t n = NumGbkToUtf8(item.number_text).size();
    const size_t lead = text.find_first_not_of(" \t");
    if (lead == std::string::npos || lead + n >= text.size() || (text[lead + n] != ' ' && text[lead + n] != '\t'))
      return false;
  }
  if (strPost == ")" || strPost == "\xef\xbc\x89" || strPost == "]" || strPost == "\xe3\x80\x91") return false;
  // A number that runs into a Latin letter ("3D重建", "5G网络", "4K图像") is a word, not a numbering.
  if (nStyle == NUM_STYLE_ARABIC && item.format.prefix.empty() && strPost.empty()) {
    const std::string strNum = NumGbkToUtf8(item.chapter + item.format.section_sep + item.number_text);
    const size_t lead = text.find_first_not_of(" \t");
    const size_t after = lead == std::string::npos ? std::string::npos : lead + strNum.size();
    if (after < text.size() && text.compare(lead, strNum.size(), strNum) == 0 &&
        std::isalpha(static_cast<unsigned char>(text[after])))
      return false;
  }
  if (text.size() > 120) return false;
  for (const char* t : {"。", "；", "，", ",", ";", "！", "!", "？", "?", "…"}) {
    if (EndsWith(text, t)) return false;
  }
  // Contents lines run into leaders and a page number, or a tab and a page number.
  for (const char* t : {"....", "⋅ ⋅", "⋅⋅", "··", "…"}) {
    if (text.find(t) != std::string::npos) return false;
  }
  const size_t nTab = text.rfind('\t');
  if (nTab != std::string::npos && nTab + 1 < text.size()) {
    const std::string strPage = text.substr(text.find_first_not_of(" \t", nTab));
    if (strPage.find_first_not_of("0123456789ivxlcdmIVXLCDM") == std::string::npos) return false;
  }
  // "1.硬件环境：" introduces a list; "二、研究内容：" heads a section.
  if (nStyle == NUM_STYLE_ARABIC && item.format.level == 1 && (EndsWith(text, "：") || EndsWith(text, ":")))
    return false;
  // "1.We measured." and "2. 选择设备." are sentences too.
  return !(text.back() == '.' && text.size() > 4);
}

bool SameFrontStyle(const ParaInfo& a, const ParaInfo& b) {
  bool space = a.line_space == b.line_space || a.line_space == 0 || b.line_space == 0;
  bool size = a.fontSize == b.fontSize || a.fontSize == 0 || b.fontSize == 0;
  bool font = a.font == b.font || a.font.empty() || b.font.empty();
  return space && size && font;
}

}  // namespace

// Whether the reader saw the paragraph set in a caption style (DocxReader.cpp).
bool IsCaptionStyledPara(uint32_t nParaId);

void CDocxParser::TestFormula(ParaInfo& para) {
  const std::string& t = para.text;
  if (para.level != 0 || t.size() <= 3) return;
  // The number in full-width brackets, "（2-1）", as a Chinese input method types it, counts as well
  // (both brackets are three bytes then).
  const size_t nBracket = EndsWith(t, "）") ? 3 : t.back() == ')' ? 1 : 0;
  if (nBracket == 0 || !std::isdigit(static_cast<unsigned char>(t[t.size() - nBracket - 1]))) return;
  const size_t open = nBracket == 3 ? t.rfind("（") : t.rfind('(');
  if (open == std::string::npos || t.size() - open >= 9 + nBracket) return;
  const size_t nDigit = open + nBracket;
  if (nDigit >= t.size() - nBracket || !std::isdigit(static_cast<unsigned char>(t[nDigit]))) return;
  if (open != 0 && t[open - 1] != ' ' && t[open - 1] != '\t') return;
  para.level = LEVEL_FORMULA_INDEX;
}

void CDocxParser::TestTableCaptionBelow() {
  const size_t n = m_vecParagraph.size();
  if (n < 2 || m_vecParagraph[n - 2].level != LEVEL_TABLE) return;
  const uint32_t nTable = m_vecParagraph[n - 2].paraId;
  if (nTable >= m_vecTable.size() || m_vecTable[nTable].caption != -1) return;
  ParaInfo& para = m_vecParagraph[n - 1];
  const std::string& t = para.text;
  const size_t nLead = t.find_first_not_of(" \t");
  if (para.level != 0 || nLead == std::string::npos || t.size() - nLead > 120) return;
  size_t k = nLead;
  if (t.compare(k, 3, kBiaoUtf8) == 0) {
    k += 3;
  } else if (t.compare(k, 5, "Table") == 0) {
    k += 5;
  } else {
    return;
  }
  while (k < t.size() && t[k] == ' ') ++k;
  if (k >= t.size() || !std::isdigit(static_cast<unsigned char>(t[k]))) return;
  // "表2-1列出了……。" is a sentence about the table.
  for (const char* pszEnd : {"。", "；", "，", ".", ";", ","})
    if (EndsWith(t, pszEnd)) return;
  para.level = LEVEL_TABLE_CAPTION;
  m_vecTable[nTable].caption = static_cast<int32_t>(n - 1);
  ++m_nCaptionsBelow;
}

int CDocxParser::FindTableCaption(TableInfo& table) {
  if (table.rows.size() > 1 && table.rows[0].size() == 1 && table.rows[0][0].size() == 1 &&
      table.rows[0][0][0].text.find(kBiaoUtf8) != std::string::npos) {
    ParaInfo caption = table.rows[0][0][0];
    caption.level = LEVEL_TABLE_CAPTION;
    m_vecParagraph.push_back(caption);
    return static_cast<int>(m_vecParagraph.size()) - 1;
  }
  if (m_vecParagraph.empty()) return -1;
  ParaInfo& last = m_vecParagraph.back();
  // A caption between two tables was taken as the first one's, under it. Captions stand above their
  // tables unless the document has so far set them under: then it stays the first one's.
  const size_t nParas = m_vecParagraph.size();
  if (last.level == LEVEL_TABLE_CAPTION && nParas >= 2 && m_vecParagraph[nParas - 2].level == LEVEL_TABLE) {
    const uint32_t nBefore = m_vecParagraph[nParas - 2].paraId;
    if (nBefore < m_vecTable.size() && m_vecTable[nBefore].caption == static_cast<int32_t>(nParas - 1)) {
      if (m_nCaptionsBelow > m_nCaptionsAbove + 1) return -1;
      m_vecTable[nBefore].caption = -1;
      --m_nCaptionsBelow;
      return static_cast<int32_t>(nParas - 1);
    }
  }
  // A bilingual caption: the English line under the Chinese one translates it; the Chinese one is
  // the table's caption and the English line stays text.
  auto chineseAbove = [this](const ParaInfo& english) -> ParaInfo* {
    const size_t nEnglish = english.text.find_first_not_of(" \t");
    if (nEnglish == std::string::npos || english.text.compare(nEnglish, 3, "Tab") != 0 || m_vecParagraph.size() < 2)
      return nullptr;
    ParaInfo& before = m_vecParagraph[m_vecParagraph.size() - 2];
    const size_t nLead = before.text.find_first_not_of(" \t");
    if (before.level == 0 && nLead != std::string::npos && before.text.compare(nLead, 3, kBiaoUtf8) == 0 &&
        before.text.size() > nLead + 3 && std::isdigit(static_cast<unsigned char>(before.text[nLead + 3])))
      return &before;
    return nullptr;
  };
  if (last.level == 0 && !last.text.empty() && IsCaptionStyledPara(last.paraId) &&
      last.text.find(kTuUtf8) == std::string::npos) {
    if (ParaInfo* pChinese = chineseAbove(last)) {
      pChinese->level = LEVEL_TABLE_CAPTION;
      return static_cast<int>(m_vecParagraph.size()) - 2;
    }
    last.level = LEVEL_TABLE_CAPTION;
    return static_cast<int>(m_vecParagraph.size()) - 1;
  }
  size_t pos = last.text.find(kBiaoUtf8);
  const char* pszLabel = kBiaoUtf8;
  // "Tab. 1.1" is the short English label.
  if (pos == std::string::npos) {
    pos = last.text.find("Tab");
    pszLabel = "Tab";
  }
  if (pos == std::string::npos) return -1;
  if (!(last.level == 0 || last.level >= 3)) return -1;
  if (!CaptionLabelAt(last.text, pos, pszLabel)) return -1;
  if (ParaInfo* pChinese = chineseAbove(last)) {
    pChinese->level = LEVEL_TABLE_CAPTION;
    return static_cast<int>(m_vecParagraph.size()) - 2;
  }
  last.level = LEVEL_TABLE_CAPTION;
  return static_cast<int>(m_vecParagraph.size()) - 1;
}

void CDocxParser::TestFigureCaption(const ParaInfo& para) {
  if (m_vecFigure.empty() || m_bCaptionDone || para.text.empty() || m_vecParagraph.empty()) return;
  FigureInfo& f = m_vecFigure.back();
  const int n = static_cast<int>(m_vecParagraph.size());
  size_t pos = para.text.find(kTuUtf8);
  const char* pszLabel = kTuUtf8;
  // An English caption ("Figure 2-1", "Fig. 2.1") opens its paragraph; the "(Figure N)" marks of
  // pictures in running text are no captions.
  if (pos == std::string::npos) {
    const size_t nLead = para.text.find_first_not_of(" \t");
    if (nLead != std::string::npos && para.text.compare(nLead, 3, "Fig") == 0) {
      const size_t nWord = para.text.compare(nLead, 6, "Figure") == 0 ? 6 : para.text.compare(nLead, 4, "Fig.") == 0 ? 4 : 0;
      const size_t nAfter = nLead + nWord;
      if (nWord > 0 && nAfter < para.text.size() &&
          (para.text[nAfter] == ' ' || std::isdigit(static_cast<unsigned char>(para.text[nAfter])))) {
        pos = nLead;
        pszLabel = "Fig";
      }
    }
  }
  bool bTu = pos != std::string::npos;
  if (!bTu && !(para.numPtr > 0 && para.level == 0 && para.paraId < f.paraId)) return;
  // A heading that names a figure ("3.1.5 Data flow diagram ...") stays a heading.
  if (para.level >= LEVEL_TITLE1 && para.level <= LEVEL_TITLE4) return;
  const bool bPlaced = bTu && CaptionLabelAt(para.text, pos, pszLabel);
  // The running text that holds the picture ("... 如下图所示。") is no caption and does not use up
  // the try: the caption comes right after it.
  if (bTu && !bPlaced && para.paraId == f.paraId) return;
  m_bCaptionDone = 1;
  if (bTu && !bPlaced) return;
  bool bBoxBefore = n > 2 && m_vecParagraph[n - 2].level == LEVEL_TXTBOX;
  const bool bAfterAnchor = n > 2 && m_vecParagraph[n - 2].paraId == f.paraId && m_vecParagraph[n - 2].level >= 0;
  // A caption right under a table that lays out pictures (sub-figures with their labels) names
  // the pictures of that table.
  int nTableFrom = n - 2;
  bool bTableBefore = n > 2 && m_vecParagraph[n - 2].level == LEVEL_TABLE && f.paraIndex < n - 2;
  while (bTableBefore && nTableFrom > 0 && m_vecParagraph[nTableFrom - 1].level == LEVEL_FIGURE) --nTableFrom;
  bTableBefore = bTableBefore && f.paraIndex >= nTableFrom;
  if (!bBoxBefore && !bTableBefore && n - f.paraIndex >= (bAfterAnchor ? 4 : 3)) return;
  m_vecParagraph[n - 1].level = LEVEL_FIGURE_CAPTION;
  // A caption in a text box names the pictures of that box, not an uncaptioned one before it.
  int nBoxFrom = n - 2;
  while (bBoxBefore && nBoxFrom > 0 && (m_vecParagraph[nBoxFrom - 1].level == LEVEL_TXTBOX ||
                                        m_vecParagraph[nBoxFrom - 1].level == LEVEL_FIGURE))
    --nBoxFrom;
  for (int k = static_cast<int>(m_vecFigure.size()) - 1; k >= 0; --k) {
    FigureInfo& g = m_vecFigure[k];
    if (g.caption != -1) break;
    // The pictures of one paragraph (a group of sub-figures) share the caption, however many.
    if (!bBoxBefore && !bTableBefore && g.paraIndex <= n - 5 && g.paraId != f.paraId) break;
    if (bBoxBefore && g.paraIndex < nBoxFrom) break;
    if (bTableBefore && g.paraIndex < nTableFrom) break;
    g.caption = n - 1;
  }
}

void CDocxParser::ClassifyParagraphs() {
  formular_index.clear();
  bool bFront = true;
  int minLevel = 1000;
  std::vector<ParaInfo> frontStyles;
  const size_t count = m_vecParagraph.size();
  for (size_t j = 0; j < count; ++j) {
    ParaInfo& para = m_vecParagraph[j];
    if (m_mapParaLocation.find(para.paraId) == m_mapParaLocation.end()) {
      ParaLocation loc;
      loc.paraIndex = static_cast<int32_t>(j);
      m_mapParaLocation[para.paraId] = loc;
    }
    if (para.level > 0) bFront = false;
    if (bFront && para.level == 0) {
      if (frontStyles.size() < 3) {
        size_t k = 0;
        while (k < frontStyles.size() && !SameFrontStyle(para, frontStyles[k])) ++k;
        if (k == frontStyles.size()) frontStyles.push_back(para);
        para.level = -1 - static_cast<int32_t>(k);
      }
    }
    if (para.level > 0 && !para.text.empty()) {
      if (ContentStructs.empty() && j + 1 < count && para.level > 4 && m_vecParagraph[j + 1].level > 4 &&
          !m_vecParagraph[j + 1].text.empty()) {
        size_t k = j;
        for (; k < count && m_vecParagraph[k].level > 4 && !m_vecParagraph[k].text.empty(); ++k) {
          m_vecParagraph[k].level = LEVEL_CONTENT1;
          if (m_mapParaLocation.find(m_vecParagraph[k].paraId) == m_mapParaLocation.end()) {
            ParaLocation loc;
            loc.paraIndex = static_cast<int32_t>(k);
            m_mapParaLocation[m_vecParagraph[k].paraId] = loc;
          }
          ContentStructs.push_back(static_cast<int32_t>(k));
        }
        j = k - 1;
        continue;
      }
      if (para.level <= 4) {
        DocStructs.push_back(static_cast<int32_t>(j));
        if (para.level < minLevel) minLevel = para.level;
      } else {
        para.level = 0;
      }
    }
    if (para.level == LEVEL_FORMULA_INDEX) formular_index.push_back(static_cast<int32_t>(j));
  }
  for (size_t t = 0; t < m_vecTable.size(); ++t) {
    const TableInfo& table = m_vecTable[t];
    // A caption copied from the table's first row keeps its own place and type.
    uint32_t captionId = 0;
    bool bCaption = table.caption >= 0 && static_cast<size_t>(table.caption) < count;
    if (bCaption) captionId = m_vecParagraph[table.caption].paraId;
    for (size_t r = 0; r < table.rows.size(); ++r) {
      for (size_t c = 0; c < table.rows[r].size(); ++c) {
        for (size_t p = 0; p < table.rows[r][c].size(); ++p) {
          uint32_t id = table.rows[r][c][p].paraId;
          if (bCaption && id == captionId) continue;
          ParaLocation loc;
          loc.tableIndex = static_cast<int32_t>(t);
          loc.row = static_cast<int32_t>(r);
          loc.col = static_cast<int32_t>(c);
          loc.paraIndex = static_cast<int32_t>(p);
          m_mapParaLocation[id] = loc;
        }
      }
    }
  }
  if (minLevel >= 2 && minLevel < 1000) {
    for (int32_t idx : DocStructs) m_vecParagraph[idx].level -= minLevel - 1;
  }
}

int CDocxParser::DetectHeadings() {
  DocStructs.clear();
  std::map<int32_t, NumberingItem> styles;
  int32_t prevLevel = 0;
  bool bChapter = false;
  bool bAppendix = false;
  CNumUtility util(true);
  NumberingItem item;
  for (size_t i = 0; i < m_vecParagraph.size(); ++i) {
    ParaInfo& para = m_vecParagraph[i];
    int32_t lv = para.level;
    if (lv == LEVEL_TABLE || lv == LEVEL_FIGURE || lv == LEVEL_FIGURE_CAPTION) continue;
    if (lv >= LEVEL_CONTENT1 && lv <= LEVEL_CONTENT3) continue;
    if (para.text.empty()) continue;
    util.ParseNumbering(para.text, item, -1);
    if (item.number < 1 || item.number > 100 || item.format.num_format == -1) continue;
    // Other report types take only what reads as a heading, not list items and sentences.
    if (m_nDocType != 3 && m_nDocType != 4 && !HeadingLike(para.text, item)) continue;
    if (m_nDocType == 4 && !bChapter) {
      if (item.number != 1) continue;
      if (item.format.post != kZhangGbk) continue;
      for (size_t k = i; k-- > 0;) {
        size_t len = m_vecParagraph[k].text.size();
        if (len >= 12 && len <= 120) {
          if (len >= 13 && len <= 119) {
            m_vecParagraph[k].level = 1;
            DocStructs.push_back(static_cast<int32_t>(k));
            bChapter = true;
            prevLevel = 1;
          }
          break;
        }
      }
    }
    if (!bAppendix && item.format.prefix.compare(0, 2, kFuGbk) == 0) bAppendix = true;
    if (m_nDocType == 3) {
      char last = para.text.back();
      if (last == ',' || last == ';' || last == '.' || last == ')') continue;
    }
    int32_t level = 0;
    if (prevLevel == 0) {
      level = 1;
      styles[1] = item;
    } else {
      for (const auto& kv : styles) {
        if (NumberingItem::SameStyle(kv.second, item)) {
          level = kv.first;
          break;
        }
      }
      if (level == 0) {
        level = prevLevel + 1;
        styles[level] = item;
      }
    }
    para.level = bAppendix ? LEVEL_APPENDIX_TITLE : level;
    DocStructs.push_back(static_cast<int32_t>(i));
    prevLevel = level;
  }
  // Without headings every paragraph looked like front matter; after the first heading found it is
  // body text again.
  if (m_nDocType != 3 && m_nDocType != 4 && !DocStructs.empty()) {
    for (size_t i = static_cast<size_t>(DocStructs[0]); i < m_vecParagraph.size(); ++i)
      if (m_vecParagraph[i].level <= -1 && m_vecParagraph[i].level >= -3) m_vecParagraph[i].level = LEVEL_TEXT;
  }
  return static_cast<int>(DocStructs.size());
}

void CDocxParser::MergeBrokenParagraphs() {
  CNumUtility util(true);
  NumberingItem item;
  auto shiftBehind = [this](int32_t removed) {
    for (TableInfo& t : m_vecTable) {
      if (t.paraIndex > removed) --t.paraIndex;
      if (t.caption > removed) --t.caption;
    }
    for (FigureInfo& f : m_vecFigure) {
      if (f.paraIndex > removed) --f.paraIndex;
      if (f.caption > removed) --f.caption;
    }
  };
  for (size_t i = 0; i + 1 < m_vecParagraph.size();) {
    ParaInfo& p = m_vecParagraph[i];
    const ParaInfo& next = m_vecParagraph[i + 1];
    bool bJoin = (p.level == 0 || p.level == LEVEL_TXTBOX) && next.level == p.level && !EndsWithClause(p.text);
    if (bJoin && p.text.size() < 120) {
      util.ParseNumbering(p.text, item, -1);
      if (item.number >= 1 && item.number <= 99 && item.format.prefix.size() <= 3) bJoin = false;
    }
    if (!bJoin) {
      ++i;
      continue;
    }
    p.text += next.text;
    m_vecParagraph.erase(m_vecParagraph.begin() + static_cast<long>(i) + 1);
    shiftBehind(static_cast<int32_t>(i) + 1);
  }
  for (TableInfo& t : m_vecTable) {
    for (TableRow& row : t.rows) {
      for (TableCell& cell : row) {
        for (size_t i = 0; i + 1 < cell.size();) {
          const std::string& s = cell[i].text;
          bool bShortWide = s.size() < 4 && !s.empty() && static_cast<unsigned char>(s.back()) >= 0x80;
          if (s.empty() || (!bShortWide && EndsWithClause(s) ) ||
              (!bShortWide && (EndsWith(s, "。") || EndsWith(s, "：") || EndsWith(s, "！") || EndsWith(s, "；") ||
                               EndsWith(s, "）")))) {
            ++i;
            continue;
          }
          cell[i].text += cell[i + 1].text;
          cell.erase(cell.begin() + static_cast<long>(i) + 1);
        }
      }
    }
  }
}
