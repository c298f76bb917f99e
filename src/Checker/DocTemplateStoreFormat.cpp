#include "Checker/DocTemplateStoreFormat.h"

#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <set>
#include <string>

#include "Checker/CheckResults.h"
#include "Checker/RuleCodes.h"
#include "Docx/DocxParser.h"
#include "foundation/FontSizeTable.h"
#include "foundation/LastError.h"
#include "foundation/PDAT.h"
#include "foundation/TextUtil.h"
#include "foundation/WordList.h"

namespace {

const std::pair<const char*, int32_t> kLevelNames[] = {
    {"TEXT", 0},
    {"TITLE1", 1},
    {"TITLE2", 2},
    {"TITLE3", 3},
    {"TITLE4", 4},
    {"CONTENT1", 13},
    {"CONTENT2", 26},
    {"CONTENT3", 39},
    {"FIRSTPAGES", -1},
    {"TABLE_COL", -101},
    {"TABLE_CAPTION", -102},
    {"FIGURE_CAPTION", -201},
    {"TXTBOX", -202},
    {"HEADER", -300},
    {"FOOTER", -400},
    {"ABSTRACT_CAPTION_CN", -503},
    {"ABSTRACT_TEXT_CN", -504},
    {"ABSTRACT_KEYWORD_CN", -505},
    {"ABSTRACT_CAPTION_EN", -506},
    {"ABSTRACT_TEXT_EN", -507},
    {"ABSTRACT_KEYWORD_EN", -508},
    {"REFERENCE_CAPTION", -509},
    {"REFERENCE_TEXT", -510},
    {"ACKNOWLEDGE_CAPTION", -511},
    {"FORMULA_INDEX", -512},
    {"AUTHOR", -513},
    {"MAJOR", -514},
    {"SUPERVISOR", -515},
};

// The text between "<name>" and "</name>" when the element starts before pLimit and is closed
// before it; false (value empty) otherwise.
bool Element(const char* pText, const char* pLimit, const char* pszName, std::string& strValue) {
  strValue.clear();
  std::string strOpen = std::string("<") + pszName + ">";
  std::string strClose = std::string("</") + pszName + ">";
  const char* p = strstr(pText, strOpen.c_str());
  if (p == nullptr || p >= pLimit) return false;
  p += strOpen.size();
  const char* q = strstr(p, strClose.c_str());
  if (q == nullptr || q > pLimit) return false;
  strValue.assign(p, q);
  return true;
}

template <typename K>
void ParseCounts(const std::string& strList, std::map<K, int32_t>& out, K (*key)(const std::string&)) {
  size_t nPos = 0;
  while (nPos <= strList.size()) {
    size_t nSemi = strList.find(';', nPos);
    std::string strPiece = strList.substr(nPos, nSemi == std::string::npos ? std::string::npos : nSemi - nPos);
    size_t nColon = strPiece.find(':');
    if (nColon != std::string::npos) out[key(strPiece.substr(0, nColon))] = atoi(strPiece.c_str() + nColon + 1);
    if (nSemi == std::string::npos) break;
    nPos = nSemi + 1;
  }
}

std::string KeyText(const std::string& s) { return s; }
int32_t KeyInt(const std::string& s) { return atoi(s.c_str()); }

// Most frequent key; ties go to the first in key order.
template <typename K>
K MostFrequent(const std::map<K, int32_t>& m) {
  K best{};
  int32_t nBest = -1;
  for (const auto& kv : m)
    if (kv.second > nBest) {
      best = kv.first;
      nBest = kv.second;
    }
  return best;
}

std::string SpacingText(int32_t nValue) {
  char sz[32];
  snprintf(sz, sizeof sz, "%g", nValue / 20.0);
  return sz;
}

// Latin names under which Word stores the common Chinese fonts; either name is the same font.
const std::pair<const char*, const char*> kFontAliases[] = {
    {"SimSun", "宋体"},      {"SimHei", "黑体"},       {"KaiTi", "楷体"},
    {"FangSong", "仿宋"},    {"Microsoft YaHei", "微软雅黑"}, {"NSimSun", "新宋体"},
    {"KaiTi_GB2312", "楷体_GB2312"}, {"FangSong_GB2312", "仿宋_GB2312"},
};

bool OneFontCounted(const std::map<std::string, int32_t>& fonts, const std::string& strFont) {
  if (fonts.count(strFont) != 0) return true;
  for (const auto& a : kFontAliases) {
    if (strFont == a.first && fonts.count(a.second) != 0) return true;
    if (strFont == a.second && fonts.count(a.first) != 0) return true;
  }
  return false;
}

// Converters write a font with its fallbacks ("黑体;SimHei") or glued to its Latin alias
// ("宋体SimSun"): the font named is each of these names.
bool FontCounted(const std::map<std::string, int32_t>& fonts, const std::string& strFont) {
  if (OneFontCounted(fonts, strFont)) return true;
  std::vector<std::string> vNames;
  std::string cur;
  for (char c : strFont + ";") {
    if (c != ';' && c != ',') {
      cur += c;
      continue;
    }
    const size_t b = cur.find_first_not_of(" \t"), e = cur.find_last_not_of(" \t");
    if (b != std::string::npos) vNames.push_back(cur.substr(b, e - b + 1));
    cur.clear();
  }
  const size_t nNames = vNames.size();
  for (size_t i = 0; i < nNames; ++i) {
    const std::string n = vNames[i];  // a copy: the list grows below
    size_t k = 0;
    while (k < n.size() && (unsigned char)n[k] >= 0x80) ++k;
    if (k > 0 && k < n.size()) {
      vNames.push_back(n.substr(0, k));
      vNames.push_back(n.substr(k));
    }
  }
  for (const std::string& n : vNames)
    if (n != strFont && OneFontCounted(fonts, n)) return true;
  return false;
}

// Required items match without regard to ASCII case (ABSTRACT is the item Abstract).
std::string FoldAscii(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
  return r;
}

bool IsCheckedLevel(int32_t nLevel) {
  switch (nLevel) {
    case LEVEL_TEXT:
    case LEVEL_TXTBOX:
    case LEVEL_FIGURE:
    case LEVEL_TABLE:
    case LEVEL_TABLE_COL:
    case -1:
    case -2:
    case -3:
      return false;
    default:
      return true;
  }
}

bool IsNumberedLevel(int32_t nLevel) {
  return (nLevel >= 1 && nLevel <= 4) || nLevel == LEVEL_TABLE_CAPTION || nLevel == LEVEL_FIGURE_CAPTION ||
         nLevel == LEVEL_SUPERVISOR || nLevel == LEVEL_AUTHOR || nLevel == LEVEL_FORMULA_INDEX ||
         nLevel == LEVEL_REFERENCE_TEXT;
}

// A formula's number is the part from its last "(".
std::string NumberingText(const ParaInfo& para) {
  if (para.level != LEVEL_FORMULA_INDEX) return para.text;
  size_t n = para.text.rfind('(');
  return n == std::string::npos ? para.text : para.text.substr(n);
}

bool IsBlankByte(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The numbering as the paragraph writes it (UTF-8): prefix, chapter part, separator, number and its
// closing character, with its offset and the byte position after it. A finding replaces only this
// much, so the title after it stays. False when the numbering is not found in the text.
bool WrittenNumbering(const ParaInfo& para, const NumberingItem& num, std::string& strWritten, int32_t& nOffset,
                      size_t& nAfter) {
  const std::string strGbk = NumUtf8ToGbk(para.text);
  size_t nFrom = 0;
  if (para.level == LEVEL_FORMULA_INDEX) {
    nFrom = strGbk.rfind('(');
    if (nFrom == std::string::npos) nFrom = 0;
  }
  std::string strNum = num.format.prefix + num.chapter + num.format.section_sep + num.number_text;
  const size_t nAt = strGbk.find(strNum, nFrom);
  if (strNum.empty() || nAt == std::string::npos) return false;
  const std::string& strPost = num.format.post;
  if (!strPost.empty() && strGbk.compare(nAt + strNum.size(), strPost.size(), strPost) == 0) strNum += strPost;
  strWritten = NumGbkToUtf8(strNum);
  // Counted the way the reviser finds a finding's place in the runs: blanks do not count.
  const std::string strBefore = NumGbkToUtf8(strGbk.substr(0, nAt));
  nOffset = 0;
  for (char c : strBefore)
    if (!IsBlankByte(c)) ++nOffset;
  nAfter = strBefore.size() + strWritten.size();
  return true;
}

}  // namespace

int32_t ParseLayoutNumbering(CNumUtility& util, const std::string& strText, NumberingItem& item,
                             int32_t nSectionType) {
  const int32_t nStyle = util.ParseNumbering(strText, item, nSectionType);
  if (nStyle == -1 || item.number_text.empty()) return nStyle;
  const std::string strGbk = NumUtf8ToGbk(strText);
  const size_t nAt = strGbk.find(item.format.prefix + item.chapter + item.format.section_sep + item.number_text);
  if (nAt == std::string::npos) return nStyle;
  const size_t nNext = nAt + item.format.prefix.size() + item.chapter.size() + item.format.section_sep.size() +
                       item.number_text.size();
  const unsigned char cNext = nNext < strGbk.size() ? (unsigned char)strGbk[nNext] : 0;
  const bool bRoman = nStyle == NUM_STYLE_ROMAN_UPPER || nStyle == NUM_STYLE_ROMAN_LOWER;
  const bool bLetterBefore =
      !item.format.prefix.empty() && isalpha((unsigned char)item.format.prefix.back()) != 0;
  bool bWord = bRoman && (bLetterBefore || (cNext < 0x80 && isalpha(cNext) != 0));
  // A Chinese numeral that starts a word (三维, 四级标题) rather than a numbering: no prefix, no
  // closing character, and another ideograph right after it.
  if (nStyle == NUM_STYLE_CHINESE && item.format.prefix.empty() && item.format.post.empty() && cNext >= 0x80)
    bWord = true;
  // A word before the numeral (进一步, 方法一, 标题1、) makes it part of the text, not a numbering.
  if (!IsLayoutNumbering(item)) bWord = true;
  bool bDate = false;
  if (nNext + 1 < strGbk.size()) {
    const std::string strNext = strGbk.substr(nNext, 2);
    bDate = strNext == "\xc4\xea" || strNext == "\xd4\xc2" || strNext == "\xc8\xd5";  // 年 月 日
  }
  if (!bWord && !bDate) return nStyle;
  const std::string strSample = item.format.sample;
  item.Reset();
  item.format.Reset();
  item.format.sample = strSample;
  return -1;
}

const LevelNameMap& TemplateLevelNames() {
  static const LevelNameMap m = [] {
    LevelNameMap r;
    for (const auto& kv : kLevelNames) r[kv.first] = kv.second;
    return r;
  }();
  return m;
}

const LevelCodeMap& TemplateLevelCodes() {
  static const LevelCodeMap m = [] {
    LevelCodeMap r;
    for (const auto& kv : kLevelNames) r[kv.second] = kv.first;
    return r;
  }();
  return m;
}

bool SameFormat(const SectionFormat& a, const SectionFormat& b) {
  return a.num_format == b.num_format && a.chapter_format == b.chapter_format && a.level == b.level &&
         a.section_sep == b.section_sep && a.post == b.post && a.prefix == b.prefix;
}

CTemplateFormat::CTemplateFormat() = default;
CTemplateFormat::~CTemplateFormat() = default;

void CTemplateFormat::Clear() {
  m_mapFormat.clear();
  m_vecRequired.clear();
  m_vecDistinct.clear();
  m_pRequiredDict.reset();
  m_pRequiredList.reset();
  m_pFound.clear();
}

void CTemplateFormat::AddRequired(const std::string& strItem) {
  if (!strItem.empty()) m_vecRequired.push_back(strItem);
}

void CTemplateFormat::BuildRequired() {
  m_pRequiredDict.reset();
  m_pRequiredList.reset();
  m_vecDistinct.clear();
  m_pFound.clear();
  if (m_vecRequired.empty()) return;
  m_pRequiredDict.reset(new CPDAT(PDAT_MODE_BYTES));
  m_pRequiredDict->Reset();
  for (const std::string& s : m_vecRequired) {
    int h = m_pRequiredDict->AddWord(FoldAscii(s).c_str());
    if (h >= 0 && (size_t)h >= m_vecDistinct.size()) m_vecDistinct.resize(h + 1);
    if (h >= 0) m_vecDistinct[h] = s;
  }
  m_pRequiredDict->Build();
  m_pRequiredList.reset(new CWordList(false, m_pRequiredDict.get()));
  for (const std::string& s : m_vecDistinct) m_pRequiredList->AddWord(s.c_str());
  m_pRequiredList->Build();
  m_pFound.assign(m_vecDistinct.size(), 0);
}

void CTemplateFormat::MarkRequired(const std::string& strText) {
  if (!m_pRequiredDict || m_pFound.empty()) return;
  auto scan = [&](const std::string& s) {
    for (size_t i = 0; i < s.size(); ++i) {
      int h = -1;
      if (m_pRequiredDict->MatchPrefix(s.c_str() + i, &h) > 0 && h >= 0 && (size_t)h < m_pFound.size())
        m_pFound[h] = 1;
    }
  };
  const std::string strFolded = FoldAscii(strText);
  scan(strFolded);
  // Headings such as "摘  要" spread their characters with blanks.
  std::string strTight;
  RemoveBlanks(strFolded.c_str(), strTight);
  if (strTight != strFolded) scan(strTight);
}

std::string CTemplateFormat::SizeName(int32_t nSize) const {
  const CFontSizeTable* p = m_pFontSizes;
  return p != nullptr ? p->NameOf(nSize) : std::to_string(nSize);
}

int CTemplateFormat::CheckParagraph(const ParaInfo& para, CCheckResults& results, CDocxParser* pDocx) {
  if (!IsCheckedLevel(para.level) || para.text.empty()) return 1;
  MarkRequired(para.text);

  auto it = m_mapFormat.find(para.level);
  if (it == m_mapFormat.end()) {
    char sz[128];
    snprintf(sz, sizeof sz, "LevelType %d not exists in template. Document format check using text template",
             para.level);
    LogNote(sz);
    // Body-text rules say nothing of what the template does not describe (running heads, page
    // numbers, a fourth heading level): such a paragraph is not judged.
    return 1;
  }
  const FormatItem& item = it->second;
  auto add = [&](const char* pszCode, int nField, const std::string& strOrg, const std::string& strNew,
                 int32_t nOffset = 0) {
    CheckRecord rec;
    rec.paraId = para.paraId;
    rec.offset = nOffset;
    rec.page_num = para.page_num;
    rec.errorno = pszCode;
    rec.field = nField;
    rec.revisetype = REVISE_UPDATE;
    rec.text = (pDocx != nullptr && pDocx->LocatePara(para.paraId) >= 0) ? pDocx->GetParaText(para.paraId) : para.text;
    rec.OrgStr = strOrg;
    rec.NewStr = strNew;
    results.AddCheck(rec);
  };

  if (para.line_space != 0 && para.level <= 4 && !item.line_space.empty() &&
      item.line_space.find(para.line_space) == item.line_space.end())
    add(RuleCode::kTemplateLineSpace, FIELD_LINE_SPACE, SpacingText(para.line_space),
        SpacingText(MostFrequent(item.line_space)));

  if (para.fontSize != 0 && !item.fontSize.empty() && item.fontSize.find(para.fontSize) == item.fontSize.end())
    add(RuleCode::kTemplateFontSize, FIELD_FONTSIZE, SizeName(para.fontSize),
        SizeName(MostFrequent(item.fontSize)));

  if (!para.font.empty() && !item.font.empty() && !FontCounted(item.font, para.font)) {
    const bool bAscii = (unsigned char)para.font[0] < 0x80;
    const std::string* pBest = nullptr;
    int32_t nBest = -1;
    for (const auto& kv : item.font) {
      if (kv.first.empty() || ((unsigned char)kv.first[0] < 0x80) != bAscii) continue;
      if (kv.second > nBest) {
        pBest = &kv.first;
        nBest = kv.second;
      }
    }
    if (pBest != nullptr) add(RuleCode::kTemplateFont, FIELD_FONT, para.font, *pBest);
  }

  if (item.section_format.num_format != -1) {
    CNumUtility util(true);
    NumberingItem num;
    ParseLayoutNumbering(util, NumberingText(para), num, para.level == LEVEL_FORMULA_INDEX ? 3 : -1);
    // An English caption or heading beside its Chinese one is not held to a Chinese numbering
    // format, nor the other way round.
    const bool bSameScript = IsMostlyLatin(NumUtf8ToGbk(para.text).c_str()) ==
                             IsMostlyLatin(NumUtf8ToGbk(item.section_format.sample).c_str());
    // A caption is numbered after its label ("表2-1"): a list number before a table's title line
    // ("2. Functions 功能列表") numbers no caption.
    const bool bUnlabelled = (para.level == LEVEL_TABLE_CAPTION || para.level == LEVEL_FIGURE_CAPTION) &&
                             num.format.prefix.empty();
    std::string strOrg;
    int32_t nOffset = 0;
    size_t nAfter = 0;
    if (num.number > 0 && bSameScript && !bUnlabelled && !SameFormat(num.format, item.section_format) &&
        WrittenNumbering(para, num, strOrg, nOffset, nAfter)) {
      // A numbering without chapter part gets no chapter separator either ("图1", not "图-1").
      SectionFormat like = item.section_format;
      if (num.chapter.empty()) like.section_sep.clear();
      std::string strNew = util.FormatLike(num, like);
      // The template's form closes with its own closing character ("第1章") for headings too.
      const std::string strPost = NumGbkToUtf8(like.post);
      if (!strPost.empty() && (strNew.size() < strPost.size() ||
                               strNew.compare(strNew.size() - strPost.size(), strPost.size(), strPost) != 0))
        strNew += strPost;
      // A closing character that goes leaves a blank between the number and the title.
      if (strPost.empty() && !num.format.post.empty() && nAfter < para.text.size() &&
          !IsBlankByte(para.text[nAfter]))
        strNew += ' ';
      add(RuleCode::kNumberingFormat, FIELD_TEXT, strOrg, strNew, nOffset);
    }
  }
  return 1;
}

namespace {

// A section's name as the rules' paper sections and the template's items write it: 中文摘要 and 摘要,
// 英文摘要 and Abstract, Key words and Keywords name one section.
std::string SectionKey(const std::string& strName) {
  std::string s;
  for (char c : strName)
    if (c != ' ' && c != '\t') s += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  static const char* const kSame[][2] = {{"中文摘要", "摘要"}, {"英文摘要", "abstract"}, {"中文关键词", "关键词"},
                                         {"英文关键词", "keywords"}, {"关键字", "关键词"}};
  for (const auto& m : kSame)
    if (s == m[0]) return m[1];
  return s;
}

}  // namespace

int CTemplateFormat::CheckRequiredItems(CCheckResults& results, uint32_t nParaId) {
  // A section the rules found missing is named once: by them.
  std::set<std::string> setNamed;
  for (const CheckRecord& r : results.m_vecCheck)
    if (r.errorno == RuleCode::kMissingItem && r.revisetype != REVISE_MESSAGE) setNamed.insert(SectionKey(r.NewStr));
  int nCount = 0;
  for (size_t h = 0; h < m_pFound.size() && h < m_vecDistinct.size(); ++h) {
    if (m_pFound[h] != 0 || m_vecDistinct[h].empty()) continue;
    if (setNamed.count(SectionKey(m_vecDistinct[h])) != 0) continue;
    CheckRecord rec;
    rec.paraId = nParaId;
    rec.offset = (int32_t)h;
    rec.errorno = RuleCode::kMissingItem;
    rec.field = FIELD_TEXT;
    rec.revisetype = REVISE_MESSAGE;
    rec.NewStr = m_vecDistinct[h];
    rec.page_num = 0;
    results.AddCheck(rec);
    ++nCount;
  }
  return nCount;
}

int ParseTemplateXml(CTemplateFormat& format, const char* pText, const char* pEnd, const LevelNameMap& names) {
  format.Clear();
  if (pText == nullptr) return 1;
  std::string strText(pText, pEnd != nullptr ? pEnd : pText + strlen(pText));
  const char* p = strText.c_str();
  while ((p = strstr(p, "<format>")) != nullptr) {
    const char* pBlock = p + 8;
    const char* pClose = strstr(pBlock, "</format>");
    const char* pLimit = pClose != nullptr ? pClose : strText.c_str() + strText.size();
    std::string v;
    int32_t nCode = 0;
    if (Element(pBlock, pLimit, "type", v)) {
      auto it = names.find(v);
      nCode = it != names.end() ? it->second : atoi(v.c_str());
    }
    FormatItem item;
    if (Element(pBlock, pLimit, "font", v)) ParseCounts<std::string>(v, item.font, KeyText);
    if (Element(pBlock, pLimit, "fontSize", v)) ParseCounts<int32_t>(v, item.fontSize, KeyInt);
    if (Element(pBlock, pLimit, "line_space", v)) ParseCounts<int32_t>(v, item.line_space, KeyInt);
    std::string strSection;
    if (Element(pBlock, pLimit, "section_format", strSection)) {
      const char* s = strSection.c_str();
      const char* e = s + strSection.size();
      SectionFormat& f = item.section_format;
      f.Reset();
      if (Element(s, e, "prefix", v)) f.prefix = NumUtf8ToGbk(v);
      f.chapter_format = Element(s, e, "chapter_format", v) ? atoi(v.c_str()) : -1;
      if (Element(s, e, "section_sep", v)) f.section_sep = NumUtf8ToGbk(v);
      f.num_format = Element(s, e, "num_format", v) ? atoi(v.c_str()) : -1;
      if (Element(s, e, "post", v)) f.post = NumUtf8ToGbk(v);
      f.level = Element(s, e, "level", v) ? atoi(v.c_str()) : 0;
      f.section_type = Element(s, e, "section_type", v) ? atoi(v.c_str()) : 0;
      if (Element(s, e, "sample", v)) f.sample = v;
    }
    format.m_mapFormat[nCode] = item;
    if (pClose == nullptr) break;
    p = pClose + 9;
  }
  p = strText.c_str();
  while ((p = strstr(p, "<item>")) != nullptr) {
    const char* q = strstr(p + 6, "</item>");
    if (q == nullptr) break;
    std::string strItem(p + 6, q), strTight;
    RemoveBlanks(strItem.c_str(), strTight);
    if (!strTight.empty()) format.AddRequired(strTight);
    p = q + 7;
  }
  format.BuildRequired();
  return 1;
}

void BuildTemplateXml(const CTemplateFormat& format, std::string& strOut, const LevelCodeMap& names) {
  char sz[64];
  strOut += "<DocTemplate><DocFormat>";
  for (const auto& kv : format.m_mapFormat) {
    const FormatItem& item = kv.second;
    strOut += "<format>\r\n<type>";
    auto it = names.find(kv.first);
    strOut += it != names.end() ? it->second : std::to_string(kv.first);
    strOut += "</type>\r\n<font>";
    for (const auto& f : item.font) strOut += f.first + ":" + std::to_string(f.second) + ";";
    strOut += "</font>\r\n<fontSize>";
    for (const auto& f : item.fontSize) {
      snprintf(sz, sizeof sz, "%d:%d;", f.first, f.second);
      strOut += sz;
    }
    strOut += "</fontSize>\r\n<line_space>";
    for (const auto& f : item.line_space) {
      snprintf(sz, sizeof sz, "%d:%d;", f.first, f.second);
      strOut += sz;
    }
    strOut += "</line_space>";
    const SectionFormat& s = item.section_format;
    if (s.num_format != -1) {
      strOut += "\r\n<section_format>\r\n\t<prefix>" + NumGbkToUtf8(s.prefix) + "</prefix>";
      if (s.chapter_format != -1) {
        snprintf(sz, sizeof sz, "\r\n\t<chapter_format>%d</chapter_format>", s.chapter_format);
        strOut += sz;
      }
      strOut += "\r\n\t<section_sep>" + NumGbkToUtf8(s.section_sep) + "</section_sep>";
      snprintf(sz, sizeof sz, "\r\n\t<num_format>%d</num_format>", s.num_format);
      strOut += sz;
      strOut += "\r\n\t<post>" + NumGbkToUtf8(s.post) + "</post>";
      snprintf(sz, sizeof sz, "\r\n\t<level>%d</level>", s.level);
      strOut += sz;
      snprintf(sz, sizeof sz, "\r\n\t<section_type>%d</section_type>", s.section_type);
      strOut += sz;
      strOut += "\r\n\t<sample>" + s.sample + "</sample>\r\n</section_format>\r\n";
    }
    strOut += "</format>\n";
  }
  strOut += "</DocFormat><Required>\r\n";
  for (const std::string& r : format.m_vecRequired) strOut += "<item>" + r + "</item>\r\n";
  strOut += "</Required>\r\n";
}

void AddParagraphStats(CTemplateFormat&, const ParaInfo& para, FormatItem& item, int32_t nWeight) {
  if (!para.font.empty()) item.font[para.font] += nWeight;
  if (para.fontSize > 0) item.fontSize[para.fontSize] += nWeight;
  if (para.line_space > 0) item.line_space[para.line_space] += nWeight;
  if (item.section_format.num_format != -1 || para.text.empty() || !IsNumberedLevel(para.level)) return;
  CNumUtility util(true);
  NumberingItem num;
  ParseLayoutNumbering(util, NumberingText(para), num, para.level == LEVEL_FORMULA_INDEX ? 3 : -1);
  if (num.number <= 0) return;
  SectionFormat& f = item.section_format;
  f.prefix = num.format.prefix;
  f.chapter_format = num.format.chapter_format;
  f.section_sep = num.format.section_sep;
  f.num_format = num.format.num_format;
  f.post = num.format.post;
  f.level = num.format.level;
  f.sample = num.format.sample;
  f.section_type = para.level;
}

int CTemplateFormat::BuildFromDocx(int nReportType, const std::string& strOrganization, const std::string& strArea,
                                   const std::string& strArgument, const std::string& strSamplePath,
                                   const LevelCodeMap& names, std::string& strOutput) {
  strOutput.clear();
  std::vector<ParaInfo> vParas;
  {
    std::unique_ptr<CDocxParser> pDoc(new CDocxParser());
    if (pDoc->UnzipDocx(strSamplePath) != 1) {
      ReportError("Fail read template doc file " + strSamplePath);
      return -1;
    }
    if (pDoc->ParseDocumentXml(nReportType, "") != 1) {
      ReportError("Fail read template doc file " + strSamplePath);
      return -1;
    }
    pDoc->ReadStyles();
    pDoc->CollectAllParagraphs(vParas);
  }
  for (const ParaInfo& para : vParas) {
    if (para.level == LEVEL_TABLE || para.level == LEVEL_FIGURE) continue;
    auto it = m_mapFormat.find(para.level);
    if (it == m_mapFormat.end()) it = m_mapFormat.emplace(para.level, FormatItem()).first;
    AddParagraphStats(*this, para, it->second, 1);
    size_t nK = para.text.find("KKK");
    if (nK != std::string::npos) {
      size_t nG = para.text.find("GGG", nK + 3);
      if (nG != std::string::npos) {
        std::string strTight;
        RemoveBlanks(para.text.substr(nK + 3, nG - nK - 3).c_str(), strTight);
        if (!strTight.empty()) m_vecRequired.push_back(strTight);
      }
    }
  }
  BuildTemplateXml(*this, strOutput, names);
  char sz[64];
  snprintf(sz, sizeof sz, "\r\n<DocType>%d</DocType>\r\n", nReportType);
  strOutput += sz;
  strOutput += "<Organization>" + strOrganization + "</Organization>\r\n";
  strOutput += "<Area>" + strArea + "</Area>\r\n";
  strOutput += "<Argument>" + strArgument + "</Argument>\r\n</DocTemplate>\r\n";
  return 1;
}
