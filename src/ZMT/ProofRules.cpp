#include "ZMT/ProofRules.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "CodeTrans/STLCodeTrans.h"
#include "Docx/DocxParser.h"
#include "Segment/English.h"
#include "Segment/ModelFiles.h"
#include "foundation/CIDChecker.h"
#include "foundation/PDAT.h"
#include "foundation/QueryExpand.h"

namespace {

struct OpenMark {
  size_t nIndex;
  int nOffset;
};

bool OneOf(const std::string& s, std::initializer_list<const char*> list) {
  for (const char* p : list)
    if (s == p) return true;
  return false;
}
char TagChar(const Token& t, size_t n) { return t.tag.size() > n ? t.tag[n] : '\0'; }
bool IsPunct(const Token& t) { return t.tag.size() >= 2 && t.tag[1] == 'w'; }
bool IsQuote(const Token& t) { return t.tag.compare(0, 3, "/wy") == 0; }
// Marks that clash with a comma or full stop next to them; a dash, bracket, quote, ellipsis or sign
// ("*", "#") does not.
bool IsSentenceMark(const Token& t) { return OneOf(t.tag, {"/wd", "/wj", "/wn", "/wf", "/wm", "/wt", "/ww"}); }
unsigned char FirstByte(const std::string& s) { return s.empty() ? 0 : static_cast<unsigned char>(s[0]); }
bool IsAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The partner of an opening mark that the pairing rule knows, or null.
const char* PartnerOf(const std::string& strOpen) {
  static const char* const kPairs[][2] = {{"“", "”"}, {"‘", "’"}, {"(", ")"}, {"（", "）"}, {"《", "》"}};
  for (const auto& p : kPairs)
    if (strOpen == p[0]) return p[1];
  return nullptr;
}

// Whether strClose closes strOpen. A bracket opened half-width and closed full-width ("(……）") is still
// closed: the reader sees the pair, whatever the widths.
bool Closes(const std::string& strOpen, const std::string& strClose) {
  const char* pszPartner = PartnerOf(strOpen);
  if (pszPartner == nullptr || strClose == pszPartner) return true;
  return (strOpen == "(" || strOpen == "（") && (strClose == ")" || strClose == "）");
}

// Braces are no brackets of prose: they come with code and formulas ("@article{key,", "{x|x>0}").
bool IsBrace(const Token& t) { return t.word == "{" || t.word == "}"; }

// The token at i follows an ellipsis written as dots ("提出...。"): the dots are no full stop.
bool AfterDotEllipsis(const std::vector<Token>& v, size_t i) {
  return i >= 3 && v[i - 1].word == "." && v[i - 2].word == ".";
}

// The service's text goes into results, result files and HTML marks: only whole UTF-8 characters, no
// control bytes, and no markup (angle brackets become their full-width forms). False when unusable.
bool SanitizeServiceText(const std::string& strIn, size_t nMax, std::string& strOut) {
  strOut.clear();
  if (strIn.size() > nMax) return false;
  size_t i = 0;
  while (i < strIn.size()) {
    const unsigned char c = static_cast<unsigned char>(strIn[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > strIn.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(strIn[i + k]) & 0xC0) != 0x80) return false;
    if (n == 1 && (c < 0x20 || c == 0x7F)) return false;
    if (c == '<')
      strOut += "＜";
    else if (c == '>')
      strOut += "＞";
    else
      strOut.append(strIn, i, n);
    i += n;
  }
  return true;
}

}  // namespace

CProofRules::CProofRules(ProofContext& ctx, std::vector<Token>& vTokens, ProofResultSink fnAdd)
    : m_ctx(ctx), m_vecToken(vTokens), m_fnAdd(std::move(fnAdd)) {}

void CProofRules::Record(const char* pszAction, const char* pszLabel, const std::string& strValue,
                         std::vector<std::string> vArgs, int nOffset) {
  m_result.strAction = pszAction;
  m_result.strRuleNo = pszLabel;
  m_result.vecValue.assign(1, strValue);
  m_result.vecArgs = std::move(vArgs);
  m_result.nOffset = nOffset;
  if (m_fnAdd) m_fnAdd(m_result);
  m_result.Reset(m_nParaId);
}

bool CProofRules::IsEnglishParagraph(int nLevel) const {
  const size_t n = m_vecToken.size();
  if (n <= 3 || nLevel == -512) return false;
  const unsigned char c1 = FirstByte(m_vecToken[1].word);
  return c1 >= 1 && c1 <= 127 && FirstByte(m_vecToken[n / 2].word) <= 127 && FirstByte(m_vecToken[n - 2].word) <= 127;
}

namespace {
// A character of the CJK blocks at byte i of a UTF-8 text.
bool HanAt(const std::string& s, size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0xE3 || c > 0xE9 || i + 2 >= s.size()) return false;
  const unsigned cp = (c & 0x0Fu) << 12 | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6 |
                      (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
  return cp >= 0x3400 && cp <= 0x9FFF;
}

bool StartsWithHan(const std::string& s) { return HanAt(s, 0); }
bool EndsWithHan(const std::string& s) { return s.size() >= 3 && HanAt(s, s.size() - 3); }

// Chinese prose takes full-width marks: the full-width form of an ASCII sentence mark, null for any
// other word.
const char* FullWidthOf(const std::string& strWord) {
  if (strWord.size() != 1) return nullptr;
  switch (strWord[0]) {
    case ',': return "，";
    case '.': return "。";
    case ';': return "；";
    case ':': return "：";
    case '?': return "？";
    case '!': return "！";
    default: return nullptr;
  }
}

// "[J]", "[M]", "[EB/OL]", "［D］" ...: the document-type mark of a reference entry.
bool HasDocumentTypeMark(const std::string& s) {
  static const char* const kOpen[] = {"[", "\xef\xbc\xbb"};
  static const char* const kClose[] = {"]", "\xef\xbc\xbd"};
  for (int k = 0; k < 2; ++k)
    for (size_t at = s.find(kOpen[k]); at != std::string::npos; at = s.find(kOpen[k], at + 1)) {
      size_t i = at + std::strlen(kOpen[k]);
      size_t nLetters = 0;
      while (i < s.size() && s[i] >= 'A' && s[i] <= 'Z') ++i, ++nLetters;
      if (nLetters == 0 || nLetters > 2) continue;
      if (s.compare(i, 3, "/OL") == 0) i += 3;
      if (s.compare(i, std::strlen(kClose[k]), kClose[k]) == 0) return true;
    }
  return false;
}
// Text set as a reference entry, which writes its parts with ASCII marks whatever its language:
// a leading "[n]", a type mark of any kind ("[M/CD]", "[D或R]"), or a year after a comma that ends
// a part (", 1980:", ",2016.").
bool LooksLikeEntry(const std::string& s) {
  size_t i = s.find_first_not_of(' ');
  if (i != std::string::npos && (s.compare(i, 1, "[") == 0 || s.compare(i, 3, "\xef\xbc\xbb") == 0)) {
    size_t k = i + (s[i] == '[' ? 1 : 3);
    const size_t nDigits = k;
    while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) ++k;
    if (k > nDigits && (s.compare(k, 1, "]") == 0 || s.compare(k, 3, "\xef\xbc\xbd") == 0)) return true;
  }
  for (size_t at = s.find('['); at != std::string::npos; at = s.find('[', at + 1)) {
    size_t k = at + 1;
    auto letters = [&](size_t nMost) {
      size_t m = 0;
      while (k < s.size() && s[k] >= 'A' && s[k] <= 'Z' && m < nMost) ++k, ++m;
      return m;
    };
    if (letters(2) == 0) continue;
    if (s.compare(k, 1, "/") == 0) {
      ++k;
      if (letters(3) == 0) continue;
    } else if (s.compare(k, 3, "\xe6\x88\x96") == 0) {  // 或
      k += 3;
      if (letters(2) == 0) continue;
    }
    if (s.compare(k, 1, "]") == 0) return true;
  }
  for (size_t at = s.find(','); at != std::string::npos; at = s.find(',', at + 1)) {
    size_t k = at + 1;
    while (k < s.size() && s[k] == ' ') ++k;
    if (k + 4 > s.size() || !(s.compare(k, 2, "19") == 0 || s.compare(k, 2, "20") == 0)) continue;
    if (!std::isdigit(static_cast<unsigned char>(s[k + 2])) || !std::isdigit(static_cast<unsigned char>(s[k + 3])))
      continue;
    if (k + 4 == s.size() || std::strchr(",:.(", s[k + 4]) != nullptr) return true;
  }
  return false;
}
}  // namespace

bool CProofRules::PunctuationApplies(int nLevel) const {
  if ((nLevel >= LEVEL_CONTENT1 && nLevel <= LEVEL_CONTENT3) || nLevel == LEVEL_REFERENCE_TEXT ||
      nLevel == LEVEL_FORMULA_INDEX)
    return false;
  std::string strText;
  bool bHan = false;
  size_t nDots = 0, nMostDots = 0;
  for (size_t i = 1; i < m_vecToken.size(); ++i) {
    const std::string& w = m_vecToken[i].word;
    strText += w;
    if (!IsPunct(m_vecToken[i]))
      for (size_t k = 0; k < w.size() && !bHan; ++k) bHan = HanAt(w, k);
    // Leader dots of a contents line, however the engine cut them.
    const bool bDot = !w.empty() && (w.find_first_not_of('.') == std::string::npos || w == "\xef\xbc\x8e" ||
                                     w == "\xc2\xb7" || w == "\xe2\x80\xa6");
    nDots = bDot ? nDots + (w.size() >= 3 && w[0] == '.' ? w.size() : 1) : 0;
    nMostDots = std::max(nMostDots, nDots);
  }
  return bHan && nMostDots < 4 && !HasDocumentTypeMark(strText);
}

bool CProofRules::EnglishWordIsValid(const std::string& strWord) const {
  if (m_ctx.fnEnglishWordIsValid) return m_ctx.fnEnglishWordIsValid(strWord.c_str());
  return CEnglish::EnglishWordIsValid(strWord.c_str());
}

int CProofRules::PairFrequency(const std::string& strFirst, const std::string& strSecond) const {
  if (m_ctx.pCoreDict == nullptr || m_ctx.pWordPairs == nullptr) return 0;
  std::string strA, strB;
  Utf8ToAnsi(strFirst.c_str(), strA);
  Utf8ToAnsi(strSecond.c_str(), strB);
  // A word the core dictionary lacks has no pair statistics: handle -1 is never an index.
  const int a = strA.empty() ? -1 : m_ctx.pCoreDict->Search(strA.c_str());
  const int b = strB.empty() ? -1 : m_ctx.pCoreDict->Search(strB.c_str());
  if (a < 0 || b < 0) return 0;
  return m_ctx.pWordPairs->GetFreq(a, b);
}

namespace {
// A word that ends with the closing partner of an opening mark, the partner not being the whole word.
bool ClosesGlued(const std::string& strOpen, const std::string& strWord) {
  static const char* const kPairs[][2] = {{"(", ")"}, {"\xef\xbc\x88", "\xef\xbc\x89"}, {"[", "]"},
                                          {"\xe3\x80\x90", "\xe3\x80\x91"}, {"\xe3\x80\x8a", "\xe3\x80\x8b"}};
  for (const auto& pair : kPairs) {
    if (strOpen != pair[0]) continue;
    const size_t n = std::strlen(pair[1]);
    return strWord.size() > n && strWord.compare(strWord.size() - n, n, pair[1]) == 0;
  }
  return false;
}
}  // namespace

void CProofRules::ApplyProofRules(int nParaId, int nLevel) {
  m_nParaId = nParaId;
  m_result.Reset(nParaId);
  std::vector<Token>& v = m_vecToken;
  const size_t n = v.size();
  if (n < 2) return;
  int nRunning = 0;
  for (size_t i = 1; i < n; ++i) {
    v[i].offset = nRunning;
    nRunning += static_cast<int>(v[i].word.size());
  }
  const bool bSpell = m_ctx.bSpellCheck;
  const bool bPunct = m_ctx.bPunctionCheck && PunctuationApplies(nLevel);
  const bool bEnglish = bSpell && IsEnglishParagraph(nLevel);
  bool bAsciiMarks = bPunct;  // ASCII sentence marks in Chinese prose are findings
  if (bAsciiMarks) {
    std::string strText;
    for (size_t k = 1; k < n; ++k) strText += v[k].word;
    bAsciiMarks = !LooksLikeEntry(strText);
  }
  std::vector<OpenMark> vStack;
  size_t nLastPunct = 0;  // 0: none handled yet (token 0 is the begin marker)
  std::string strRun;
  size_t nRunFirst = 0;  // 0: no run
  int nRunOffset = 0;

  size_t i = 1;
  while (i < n) {
    size_t nStep = 1;
    const Token& t = v[i];
    const Token& prev = v[i - 1];
    const Token* pNext = i + 1 < n ? &v[i + 1] : nullptr;
    bool bFound = false;
    if (bSpell && t.tag == "/srclist") {
      std::vector<std::string> vFix;
      if (m_ctx.pSpellErrorDict != nullptr && m_ctx.pSpellErrorDict->Expand(t.word.c_str(), vFix) > 0 &&
          !vFix.empty())
        Record("update", "1.5.2", t.word, {vFix[0], "1.5.2"}, t.offset);
    } else {
      if (bSpell) {
        const unsigned char c = FirstByte(t.word);
        auto numOrPunct = [](const Token* p) { return p != nullptr && (TagChar(*p, 1) == 'm' || TagChar(*p, 1) == 'w'); };
        if (bEnglish && t.word.size() >= 3 && IsAsciiLetter(c) && !numOrPunct(&prev) && !numOrPunct(pNext) &&
            !EnglishWordIsValid(t.word)) {
          Record("update", "1.5.5", t.word, {"??", "1.5.5"}, t.offset);
          bFound = true;
        } else if (TagChar(t, 1) == 't' && c >= '0' && c <= '9' && !IsValidDateText(t.word, true)) {
          Record("update", "99.1", t.word, {"??", "99.1"}, t.offset);
          bFound = true;
        } else if (pNext != nullptr && t.word.size() > 3 && pNext->word == t.word) {
          nStep = 2;
          Record("update", "reduplicate rule 1.5.3", t.word + (IsAsciiLetter(c) ? " " : "") + pNext->word,
                 {t.word, "1.5.3"}, t.offset);
          bFound = true;
        }
      }
      if (!bFound && bPunct && IsPunct(t)) {
        auto finding993 = [&]() {
          Record("update", "punctuation rule 99.3", t.word, {"??", "99.3"}, t.offset);
          bFound = true;
        };
        const char cMark = TagChar(t, 2);
        // A label that opens its paragraph ("注.", "证明.") keeps its dot.
        const char* pszFull = bAsciiMarks && !(t.word == "." && i == 2) ? FullWidthOf(t.word) : nullptr;
        if (pszFull != nullptr && EndsWithHan(prev.word) &&
            (i + 2 >= n || StartsWithHan(pNext->word) || pNext->tag == "/wyy" || pNext->tag == "/wky")) {
          Record("update", "punctuation rule 99.3", t.word, {pszFull, "99.3"}, t.offset);
          bFound = true;
        } else if (cMark == 'd') {
          if (IsSentenceMark(prev) && prev.word != "·" && !AfterDotEllipsis(v, i)) {
            finding993();
          } else if (pNext != nullptr && IsSentenceMark(*pNext) &&
                     std::strchr("|<.", FirstByte(pNext->word)) == nullptr && pNext->word != "·") {
            finding993();
            nStep = 2;
          }
        } else if (cMark == 'j') {
          // "..." written with full stops is an ellipsis; a dot before a letter or digit belongs to a name
          // (".png", "./run")
          const bool bNameDot = t.word == "." && pNext != nullptr &&
                                (std::isalnum(FirstByte(pNext->word)) || FirstByte(pNext->word) == '/');
          if (IsSentenceMark(prev) && !(t.word == "." && prev.word == ".") && !bNameDot && !AfterDotEllipsis(v, i))
            finding993();
        } else if (cMark == 'n') {
          if (pNext != nullptr && prev.tag.size() >= 2 && prev.tag[1] != 'm' &&
              OneOf(pNext->word, {"及", "和", "与", "或"})) {
            Record("delete", "punctuation rule 99.4", t.word, {"99.4"}, t.offset);
            bFound = true;
          }
        } else if (cMark == 'p') {
          if (prev.word == "即" || prev.word == "就是") finding993();
        } else if (cMark == 's') {
          const char cPrev = TagChar(prev, 2);
          // An ellipsis may close a quotation or a bracket ("……；……”").
          const bool bCloses = pNext != nullptr && OneOf(pNext->tag, {"/wyy", "/wky"});
          if (IsPunct(prev) && cPrev != 's' && cPrev != 'd' && pNext != nullptr && pNext->tag.size() >= 3 &&
              !bCloses &&
              ((IsPunct(*pNext) && TagChar(*pNext, 2) != 's' && TagChar(*pNext, 2) != 'd') ||
               pNext->tag.compare(1, std::string::npos, "udeng") == 0))
            finding993();
        } else if (cMark == 'w') {
          // Two questions in a row ("去北京？还是上海？") take one question mark; marks side by side
          // ("这么简单？？？", an unresolved reference "公式(??)") are one mark repeated.
          if (nLastPunct > 0 && nLastPunct + 1 < i && v[nLastPunct].tag == "/ww")
            Record("update", "punctuation rule 99.3", v[nLastPunct].word, {"，", "99.3"}, v[nLastPunct].offset);
        } else if ((t.tag == "/wkz" || t.tag == "/wyz") && !IsBrace(t)) {
          if (!(IsQuote(prev) && pNext != nullptr && IsQuote(*pNext))) vStack.push_back({i, t.offset});
        } else if ((t.tag == "/wky" || t.tag == "/wyy") && !IsBrace(t)) {
          if (!(IsQuote(prev) && pNext != nullptr && IsQuote(*pNext))) {
            while (!vStack.empty()) {
              const OpenMark top = vStack.back();
              vStack.pop_back();
              const Token& open = v[top.nIndex];
              const bool bSameKind = TagChar(open, 2) == TagChar(t, 2);
              if (bSameKind && !Closes(open.word, t.word)) {
                Record("update", "punctuation rule 99.5", open.word, {"??", "99.5"}, top.nOffset);
                continue;
              }
              break;
            }
          }
        }
        if (!bFound && (cMark == 'd' || cMark == 'n') && i + 2 == n) finding993();
        nLastPunct = i;
      } else if (bPunct && !IsPunct(t) && !vStack.empty() && ClosesGlued(v[vStack.back().nIndex].word, t.word)) {
        // The segmenter glues a closing mark to the number before it ("1）", "3]"): it closes its partner.
        vStack.pop_back();
      }
    }
    if (bSpell) {
      const bool bExtends = t.tag.size() >= 2 && t.tag[1] != 'w' && !t.word.empty() &&
                            (FirstByte(t.word) <= 127 || t.word.size() == 3);
      if (bExtends) {
        if (nRunFirst == 0) {
          nRunFirst = i;
          nRunOffset = t.offset;
        }
        strRun += t.word;
      } else {
        strRun += t.word;
        if (nRunFirst > 0 && nRunFirst + 1 < i) CheckSpelling(strRun, nRunFirst, i, nRunOffset, nParaId);
        strRun.clear();
        nRunFirst = 0;
      }
    }
    i += nStep;
  }
  if (bPunct && !EndsCut())
    for (const OpenMark& m : vStack) Record("update", "punctuation rule 99.5", v[m.nIndex].word, {"??", "99.5"}, m.nOffset);
}

bool CProofRules::EndsCut() const {
  // A paragraph of prose that stops on a word, without a mark, was broken off (a hard break in the
  // middle of a sentence, a PDF line or page): its brackets and quotes may close in the next one.
  const std::vector<Token>& v = m_vecToken;
  if (v.size() < 3 || IsPunct(v[v.size() - 2])) return false;
  size_t nChars = 0;
  for (size_t i = 1; i + 1 < v.size(); ++i)
    for (unsigned char c : v[i].word) nChars += (c & 0xC0) != 0x80;
  return nChars >= kCutParagraphChars;
}

void CProofRules::CheckSpelling(const std::string& strRun, size_t nFirst, size_t nEnd, int nOffset, int nParaId) {
  const std::vector<Token>& v = m_vecToken;
  if (nFirst == 0 || nFirst + 1 >= v.size() || nEnd >= v.size() || nFirst >= nEnd) return;
  m_nParaId = nParaId;
  if (PairFrequency(v[nFirst].word, v[nFirst + 1].word) > 4) return;  // a common pair
  std::string strText = strRun;
  size_t nContext = 0;
  if (nFirst >= 2) {
    const std::string& strBefore = v[nFirst - 1].word;
    strText = strBefore + strRun;
    nOffset -= static_cast<int>(strBefore.size());
    nContext = strBefore.size();
  }
  if (strText.size() > m_ctx.nMaxSentenceBytes || m_ctx.nRequests >= m_ctx.nMaxRequests) return;
  ++m_ctx.nRequests;
  std::vector<SentenceRevision> vRevisions;
  const bool bGot = m_ctx.fnGetRevisions ? m_ctx.fnGetRevisions(strText, vRevisions)
                                         : GetSentenceRevisions(m_ctx.service, strText, vRevisions);
  if (!bGot) return;
  const size_t nLast = v[nEnd].word.size();
  const size_t nLimit = strText.size() >= nLast ? strText.size() - nLast : 0;
  size_t nSearch = 0;
  for (const SentenceRevision& r : vRevisions) {
    if (r.org.empty() || r.org == r.revise) continue;
    std::string strRevise;
    if (!SanitizeServiceText(r.revise, m_ctx.nMaxRevisionBytes, strRevise)) continue;
    const size_t nPos = strText.find(r.org, nSearch);
    if (nPos == std::string::npos || (nContext > 0 && nPos < nContext) || nPos > nLimit) continue;
    const int nAt = nOffset + static_cast<int>(nPos);
    m_result.vecValueParaId.assign(1, nParaId);
    m_result.vecValueOffset.assign(1, nAt);
    Record("update", "1.5.1", r.org, {strRevise, "1.5.1"}, nAt);
    nSearch = nPos + r.org.size();
  }
}

std::vector<ZMTResult> ApplyProofRules(ProofContext& ctx, std::vector<Token>& vTokens, int nParaId, int nLevel) {
  std::vector<ZMTResult> vOut;
  CProofRules rules(ctx, vTokens, [&vOut](ZMTResult& r) { vOut.push_back(r); });
  rules.ApplyProofRules(nParaId, nLevel);
  return vOut;
}
