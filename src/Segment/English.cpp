#include "Segment/English.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <strings.h>

#include "foundation/IDMaps.h"
#include "Segment/ModelFiles.h"
#include "foundation/NumUtility.h"
#include "foundation/PDAT.h"
#include "Segment/SegEngine.h"
#include "Segment/TagIds.h"
#include "Segment/Trie.h"
#include "foundation/WordList.h"

namespace {

const char kDelims[] = " \t\r\n:\"&-=+()[]<>/?!#$*~`{};|,^";

inline bool IsDelim(char c) { return c != '\0' && std::strchr(kDelims, c) != nullptr; }
inline bool IsBlankDelim(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
inline bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
inline bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

const SegModels* Models() { return g_seg.pModels.get(); }

// A blank of the text itself, not one of a marked run ("^^", blanks, "^^").
bool HasBlankOutsideRuns(const std::string& s) {
  for (size_t k = 0; k < s.size(); ++k) {
    if (s[k] == '^' && k + 1 < s.size() && s[k + 1] == '^') {
      size_t e = k + 2;
      while (e < s.size() && s[e] == ' ') ++e;
      if (e > k + 2 && e + 1 < s.size() && s[e] == '^' && s[e + 1] == '^') {
        k = e + 1;
        continue;
      }
    }
    if (s[k] == ' ') return true;
  }
  return false;
}

bool StartsWithNoCase(const char* p, int nLen, const char* pszPrefix) {
  const int n = (int)std::strlen(pszPrefix);
  return nLen >= n && strncasecmp(p, pszPrefix, (size_t)n) == 0;
}

int Lookup(const char* p, int nLen) {
  const SegModels* m = Models();
  if (!m || !m->pEnglishDict || nLen <= 0) return -1;
  return m->pEnglishDict->SearchN(p, nLen);
}

// The best entry of a word id: the most frequent, or a later proper-noun entry for a text whose
// first byte is above 'Y'; 255 and frequency 0 when none.
void BestEntry(int nId, char cFirst, int& nTag, int& nFreq) {
  nTag = 255;
  nFreq = 0;
  const SegModels* m = Models();
  if (!m || !m->pEnglishPOS || nId < 0) return;
  int n = 0;
  const PosEntry* p = m->pEnglishPOS->GetTags(nId, &n);
  for (int i = 0; p && i < n; ++i) {
    bool bProper = (unsigned char)cFirst > 'Y' && (p[i].nTag == segtag::kPerson || p[i].nTag == segtag::kPlace ||
                                                  p[i].nTag == segtag::kOrganisation);
    if (i == 0 || p[i].nFreq > nFreq || bProper) {
      nTag = p[i].nTag;
      nFreq = p[i].nFreq;
    }
  }
}

// The regular form's better entry for a rare or untagged word: true with its id and entry.
bool RegularForm(int nId, int nFreq, int& nRegularId, int& nTag, int& nRegularFreq) {
  const SegModels* m = Models();
  if (!m || !m->pIrregularMap || nId < 0) return false;
  int n = 0;
  const int* pIds = m->pIrregularMap->GetIDs(nId, &n);
  if (!pIds || n <= 0) return false;
  int nT = 255, nF = 0;
  BestEntry(pIds[0], 'a', nT, nF);
  if (nT == 255 || nF <= nFreq) return false;
  nRegularId = pIds[0];
  nTag = nT;
  nRegularFreq = nF;
  return true;
}

const char* MapName(int nIndex) {
  const SegModels* m = Models();
  if (!m || !m->apPOSMap[0]) return "n";
  return m->apPOSMap[0]->GetName(nIndex);
}

int MapIndex(const char* pszName) {
  const SegModels* m = Models();
  if (!m || !m->apPOSMap[0]) return 255;
  return m->apPOSMap[0]->GetIndex(pszName);
}

void SetName(EnglishToken& t, const char* psz) {
  std::strncpy(t.szPOS, psz, sizeof(t.szPOS) - 1);
  t.szPOS[sizeof(t.szPOS) - 1] = 0;
}

}  // namespace

CEnglish::CEnglish() { m_vTokens.reserve(256); }

int UrlLengthAt(const char* p, int nLen) {
  int nHead = 0;
  for (const char* pszScheme : {"http://", "https://", "ftp://", "file://"})
    if (StartsWithNoCase(p, nLen, pszScheme)) nHead = (int)std::strlen(pszScheme);
  if (!nHead && StartsWithNoCase(p, nLen, "www.")) nHead = 4;
  if (!nHead) return 0;
  int j = nHead;
  while (j < nLen) {
    const unsigned char c = (unsigned char)p[j];
    if (c >= 0x80 || !(std::isalnum(c) || std::strchr("-._~:/?#[]@!$&'()*+,;=%", c))) break;
    ++j;
  }
  // Marks that end a sentence after a URL belong to the sentence.
  while (j > nHead && std::strchr(".,;:!?)'", p[j - 1])) --j;
  return j > nHead ? j : 0;
}

int CEnglish::WordShape(const char* p, int nLen, int* pnPOS) {
  int s = 0;
  for (int i = 0; i < nLen; ++i) {
    char c = p[i];
    bool bNumber = IsDigit(c) || (i == 0 && (c == '-' || c == '+')) ||
                   (s == 6 && (c == ',' || c == '.' || c == ':')) || (s == 6 && c == '%' && i == nLen - 1);
    if (IsUpper(c)) {
      if (i == 0)
        s = 1;
      else if (s == 0)
        s = 2;
      else if (s == 1 || s == 2)
        s = 3;
      else if (s == 6)
        s = 4;
    } else if (IsLower(c)) {
      if (s == 0)
        s = 7;
      else if (s == 6)
        s = 4;
    } else if (bNumber) {
      if (s == 0)
        s = 6;
      else if (s == 7)
        s = 4;
    } else if (c == ',' || c == '.' || c == ':') {
      if (s == 4 || s == 7) s = 7;
    }
  }
  if (nLen == 1 && (p[0] == '.' || p[0] == '!' || p[0] == '?')) s = 100;
  if ((nLen == 1 && p[0] == '\r') || (nLen > 0 && p[nLen - 1] == '\n')) {
    s = 100;
    if (pnPOS) *pnPOS = segtag::kBlank;
  }
  if (nLen == 1 && (p[0] == '"' || p[0] == ',' || p[0] == ':')) s = 8;
  if (s == 6 && pnPOS) *pnPOS = segtag::kNumeral;
  return s;
}

int CEnglish::TagWord(EnglishToken& t, bool bPOS) {
  t.nPOS = 255;
  t.nShape = WordShape(t.strText.data(), (int)t.strText.size(), &t.nPOS);
  if (t.bUrl) t.nPOS = segtag::kUrl;
  const char cFirst = t.strText.empty() ? 0 : t.strText[0];
  if (t.nId >= 0 && t.nPOS == 255) {
    int nTag = 255, nFreq = 0;
    BestEntry(t.nId, cFirst, nTag, nFreq);
    int nRegular = -1, nRTag = 255, nRFreq = 0;
    if ((nTag == 255 || nFreq <= 2) && RegularForm(t.nId, nFreq, nRegular, nRTag, nRFreq)) {
      nTag = nRTag;
      t.nId = nRegular;
      const SegModels* m = Models();
      if (m && m->pEnglishWords) {
        const char* pszBase = m->pEnglishWords->GetWord(nRegular);
        t.strBase = pszBase ? pszBase : "";
      }
    }
    t.nPOS = nTag;
  }
  if (t.nPOS == 255) {
    size_t nAt = t.strText.find('@');
    if (cFirst == '@')
      t.nPOS = segtag::kPerson;
    else if (nAt != std::string::npos && nAt + 1 < t.strText.size())
      t.nPOS = segtag::kEmail;
    else if (!IsDigit(cFirst))
      t.nPOS = segtag::kNoun;
    else {
      int v = ClassifyDigitString(t.strText.c_str());
      t.nPOS = v > 0 ? v : segtag::kNoun;
    }
  }
  if (t.nPOS == segtag::kNumeral) {
    int v = ClassifyDigitString(t.strText.c_str());
    if (v > 0) t.nPOS = v;
  }
  SetName(t, bPOS && g_seg.settings.bTagger ? MapName(t.nPOS) : "");
  if (t.szPOS[0] && t.szPOS[0] != 'w') {
    std::string strPOS;
    if (FieldDictSearch(t.strText.c_str(), &strPOS) >= 0 && !strPOS.empty()) {
      SetName(t, strPOS.c_str());
      int n = MapIndex(t.szPOS);
      if (n != 255) t.nPOS = n;
    }
  }
  m_vTokens.push_back(t);
  return t.nId;
}

const std::vector<EnglishToken>& CEnglish::Tokenize(const char* p, int nLen, bool bPOS) {
  m_vTokens.clear();
  auto Emit = [&](int nStart, int nLength, int nId) {
    EnglishToken t;
    t.nStart = nStart;
    t.nLength = nLength;
    t.strText.assign(p + nStart, nLength);
    t.nId = nId;
    TagWord(t, bPOS);
  };
  // A run of characters the internal encoding cannot hold ("^^", a blank for each, "^^") is one token.
  auto MarkedRun = [&](int k) {
    if (k + 4 >= nLen || p[k] != '^' || p[k + 1] != '^' || p[k + 2] != ' ') return 0;
    int e = k + 2;
    while (e < nLen && p[e] == ' ') ++e;
    return e + 1 < nLen && p[e] == '^' && p[e + 1] == '^' ? e + 2 - k : 0;
  };
  auto EmitMarked = [&](int k, int nRun) {
    EnglishToken t;
    t.nStart = k;
    t.nLength = nRun;
    t.strText.assign(p + k, nRun);
    t.bMarked = true;
    TagWord(t, bPOS);
  };
  int i = 0;
  // Leading delimiters (a line feed among them) are tokens of their own.
  while (i < nLen && IsDelim(p[i])) {
    if (const int nRun = MarkedRun(i)) {
      EmitMarked(i, nRun);
      i += nRun;
      continue;
    }
    if (p[i] != ' ' && p[i] != '\t' && p[i] != '\r') Emit(i, 1, Lookup(p + i, 1));
    ++i;
  }
  // A marked run inside a word stays in the word ("na\xEF ve" is one word, as the caller wrote it).
  auto InWord = [&](int k) { return k < nLen && (!IsDelim(p[k]) || (p[k] == '^' && MarkedRun(k))); };
  while (i < nLen) {
    if (const int nRun = MarkedRun(i)) {
      if (!InWord(i + nRun)) {
        EmitMarked(i, nRun);
        i += nRun;
        continue;
      }
    }
    if (IsDelim(p[i]) && !MarkedRun(i)) {
      // Every delimiter but blanks and line ends is kept as a token, so no character is lost.
      if (!IsBlankDelim(p[i])) Emit(i, 1, Lookup(p + i, 1));
      ++i;
      continue;
    }
    const int nUrl = UrlLengthAt(p + i, nLen - i);
    if (nUrl > 0) {
      EnglishToken t;
      t.nStart = i;
      t.nLength = nUrl;
      t.strText.assign(p + i, nUrl);
      t.bUrl = true;
      TagWord(t, bPOS);
      i += nUrl;
      continue;
    }
    int j = i;
    while (InWord(j)) j += IsDelim(p[j]) ? MarkedRun(j) : 1;
    int nLength = j - i;
    int nId = Lookup(p + i, nLength);
    int nCut = 0;
    if (nId < 0 && nLength > 1 && p[j - 1] == '.') {
      nCut = 1;
      nId = Lookup(p + i, nLength - 1);
    } else if (nId < 0 && nLength >= 3 && p[j - 2] == '\'' && p[j - 1] == 's') {
      nCut = 2;
      nId = Lookup(p + i, nLength - 2);
    }
    Emit(i, nLength - nCut, nId);
    // The cut "." or "'s" stays as a token of its own.
    if (nCut) Emit(j - nCut, nCut, Lookup(p + j - nCut, nCut));
    i = j;
  }
  return m_vTokens;
}

const std::string& CEnglish::MergeWithDictionaries(const char* p, int nLen, bool bPOS, bool bUserDict) {
  m_strOutput.clear();
  m_vSpans.clear();
  const bool bDicts = bUserDict && HasUserOrFieldDict();
  std::unique_ptr<DictReadHold> pHold(bDicts ? new DictReadHold() : nullptr);
  std::vector<EnglishToken> vOut;
  vOut.reserve(m_vTokens.size());
  std::string strText(p, nLen);
  for (size_t i = 0; i < m_vTokens.size(); ++i) {
    EnglishToken t = m_vTokens[i];
    if (t.nPOS != segtag::kBlank && bDicts) {
      std::string strFieldPOS;
      char aTag[CTrie::kTagSize] = {0};
      int nField = 0, nUser = 0;
      DictLongestMatchesHeld(strText.c_str() + t.nStart, nField, &strFieldPOS, nullptr, nUser, aTag);
      bool bField = nField >= nUser;
      int nWord = bField ? nField : nUser;
      if (nWord >= 2) {
        size_t k = i;
        while (k < m_vTokens.size() && m_vTokens[k].nStart + m_vTokens[k].nLength < t.nStart + nWord) ++k;
        if (k < m_vTokens.size() && m_vTokens[k].nStart + m_vTokens[k].nLength == t.nStart + nWord) {
          t.nLength = nWord;
          t.strText.assign(p + t.nStart, nWord);
          t.nId = -1;
          t.bDictWord = true;
          SetName(t, bField ? strFieldPOS.c_str() : aTag);
          t.nPOS = MapIndex(t.szPOS);
          if (t.nPOS == segtag::kNone) t.nPOS = segtag::kNoun;
          i = k;
        }
      }
    }
    if (t.nPOS == segtag::kBlank) {
      AppendText(t);
    } else {
      bool bBracket = !t.bMarked && HasBlankOutsideRuns(t.strText);
      if (bBracket) m_strOutput += '[';
      AppendText(t);
      if (bBracket) m_strOutput += ']';
      if (bPOS && t.szPOS[0]) {
        if (!bBracket) m_strOutput += '/';
        m_strOutput += t.szPOS;
      }
      m_strOutput += ' ';
    }
    vOut.push_back(t);
  }
  m_vTokens.swap(vOut);
  return m_strOutput;
}

int CEnglish::EnglishPOS(const char* pText, int nLen, int* pnId) {
  int nId = Lookup(pText, nLen);
  if (pnId) *pnId = nId;
  if (nId < 0) return 255;
  int nTag = 255, nFreq = 0;
  BestEntry(nId, nLen > 0 ? pText[0] : 0, nTag, nFreq);
  int nRegular = -1, nRTag = 255, nRFreq = 0;
  if ((nTag == 255 || nFreq <= 2) && RegularForm(nId, nFreq, nRegular, nRTag, nRFreq)) {
    nTag = nRTag;
    if (pnId) *pnId = nRegular;
  }
  return nTag;
}

bool CEnglish::EnglishWordIsValid(const char* pszWord) {
  if (!pszWord) return true;
  const SegModels* m = Models();
  if (!g_seg.bInitialised || !m || !m->pEnglishDict) return true;
  std::string w = pszWord;
  auto Known = [&](const std::string& s) { return !s.empty() && m->pEnglishDict->SearchN(s.data(), (int)s.size()) >= 0; };
  if (w.size() <= 1 || Known(w)) return true;
  for (char c : w)
    if (IsUpper(c) || IsDigit(c)) return true;
  size_t nDot = w.find('.');
  if (nDot != std::string::npos && nDot + 1 < w.size()) return true;
  bool bCut = false;
  size_t k = w.find('\'');
  if (k != std::string::npos) {
    w.erase(k);
    bCut = true;
  }
  k = w.find("\xE2\x80\x99");  // ’
  if (k != std::string::npos) {
    w.erase(k);
    bCut = true;
  }
  if (bCut && Known(w)) return true;
  auto EndsWith = [&](const char* psz) {
    size_t n = std::strlen(psz);
    return w.size() >= n && w.compare(w.size() - n, n, psz) == 0;
  };
  std::string strForm = w;
  if (w.size() > 3 && (EndsWith("ing") || EndsWith("ity"))) {
    strForm = w.substr(0, w.size() - 3);
    if (Known(strForm)) return true;
  }
  if (w.size() > 2 && (EndsWith("ed") || EndsWith("ly") || EndsWith("al") || EndsWith("er"))) {
    strForm = w.substr(0, w.size() - 2);
    if (Known(strForm)) return true;
  }
  if (w.size() > 2 && (EndsWith(".") || EndsWith("s") || EndsWith("d"))) {
    strForm = w.substr(0, w.size() - 1);
    if (Known(strForm)) return true;
  }
  if (Known(strForm + "e")) return true;
  for (char c : strForm)
    if (!IsUpper(c) && !IsLower(c)) return true;
  return false;
}
