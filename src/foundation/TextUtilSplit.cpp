// Tokenizing, line pieces and values of tagged and JSON-like texts.
#include <cstdlib>
#include <cstring>

#include "foundation/TextUtil.h"

namespace {

// strchr also finds the terminating NUL of pszDelims, so without the first test the end of the
// text would count as a delimiter.
inline bool IsDelim(char c, const char* pszDelims) { return c != '\0' && strchr(pszDelims, c) != nullptr; }

}  // namespace

// Cuts the text in place and returns pointers into it, so the buffer must be writable. A non-null
// pText starts a new text, a null one goes on from st. Use or copy a token before the next call,
// which may put back the byte under its NUL.
char* Tokenize(TokenizerState& st, char* pText, char* pEnd, const char* pszDelims) {
  if (pszDelims == nullptr) pszDelims = "";
  if (pText != nullptr) {
    st.pStart = pText;
    st.pPos = pText;
    st.cSaved = 0;
    st.pEnd = pEnd != nullptr ? pEnd : pText + strlen(pText);
    st.bAtEnd = false;
    st.strDelimRun.clear();
  }
  if (st.pPos == nullptr) return nullptr;
  if (st.pPos >= st.pEnd) {
    // A token cut at a given end: its byte goes back once the text is used up.
    if (st.cSaved != 0 && st.pPos == st.pEnd) *st.pPos = st.cSaved;
    st.cSaved = 0;
    return nullptr;
  }

  // The previous token's stopping byte goes back where the NUL was put.
  char* p = st.pPos;
  if (st.cSaved != 0) *p = st.cSaved;
  st.cSaved = 0;

  while (p < st.pEnd && (*p == ' ' || *p == '\t' || *p == '\r' || IsDelim(*p, pszDelims))) ++p;
  if (p >= st.pEnd) {
    st.pPos = st.pEnd;
    st.bAtEnd = true;
    st.strDelimRun.clear();
    return nullptr;
  }

  // Blanks are skipped only in front of a token; inside one they stay unless they are delimiters.
  // "a b, c" cut at "," gives "a b" and "c".
  char* pToken = p;
  while (p < st.pEnd && *p != '\0') {
    if (IsDelim(*p, pszDelims)) {
      bool bKeep = false;
      // With delimiters ".," the text "3.14,x" gives "3.14": the dot has "1" after it and stays,
      // the comma has "x" after it and cuts. A dot needs no digit after it, so "a.b" stays whole
      // too.
      if (st.bKeepNumbers && p + 1 < st.pEnd && p[1] != '\0' && !IsDelim(p[1], pszDelims)) {
        if (*p == '.' && p[1] != '.') bKeep = true;
        if (*p == ',' && p[1] >= '0' && p[1] <= '9') bKeep = true;
      }
      if (!bKeep) break;
    }
    ++p;
  }

  st.strDelimRun.clear();
  if (p < st.pEnd) {
    st.cSaved = *p;
    *p = '\0';
    st.bAtEnd = false;
    if (st.cSaved != 0) st.strDelimRun += st.cSaved;
    // Looks ahead without moving p, so the run is only reported: "a, ;b" cut at ",;" leaves ", ;"
    // here.
    for (char* q = p + 1; q < st.pEnd && (*q == ' ' || *q == '\t' || *q == '\r' || IsDelim(*q, pszDelims));
         ++q)
      st.strDelimRun += *q;
  } else {
    st.bAtEnd = true;
    st.cSaved = 0;
    // With a given end inside a longer text the token still ends in a NUL; the byte is put back
    // by the next call.
    if (*p != '\0') {
      st.cSaved = *p;
      *p = '\0';
    }
  }
  // The position stays on the cut so the next call can put the saved byte back; the delimiter
  // run after it is skipped then.
  st.pPos = p;
  // The token is empty only when p stands on a NUL before st.pEnd. The position stays there, so
  // later calls on this text return null as well.
  return p > pToken ? pToken : nullptr;
}

// Tokenizes a copy, so pText is left as it was. Numbers are not kept together: "3.14" cut at "."
// gives "3" and "14". A token of line ends alone is dropped.
int SplitByChars(const char* pText, const char* pszDelims, std::vector<std::string>& vOut) {
  vOut.clear();
  if (pText == nullptr) return 0;
  std::string strCopy(pText);
  TokenizerState st;
  st.bKeepNumbers = false;
  for (char* pTok = Tokenize(st, &strCopy[0], nullptr, pszDelims); pTok != nullptr;
       pTok = Tokenize(st, nullptr, nullptr, pszDelims)) {
    std::string strTok(pTok);
    while (!strTok.empty() && (strTok.back() == '\r' || strTok.back() == '\n')) strTok.pop_back();
    if (!strTok.empty()) vOut.push_back(strTok);
  }
  return static_cast<int>(vOut.size());
}

// Returns the next non-blank line or "^^" piece, ended by a NUL written into the text. pCut and
// cSaved tell where that NUL went and which byte it replaced; a null pCut means that the piece
// reaches the end of the text.
char* StrLine(char* pText, char*& pCut, char& cSaved, bool& bMarked, bool bMarksAllowed) {
  pCut = nullptr;
  cSaved = 0;
  bMarked = false;
  if (pText == nullptr) return nullptr;
  char* p = pText;
  while (*p == '\t' || *p == '\n' || *p == '\r' || *p == ' ') ++p;
  if (*p == '\0') return nullptr;

  char* pLineEnd = strpbrk(p, "\r\n");
  char* pStart = p;
  char* pCutAt = pLineEnd;
  if (bMarksAllowed) {
    char* pOpen = strstr(p, "^^");
    // Opening marks count only on the current line, but the closing ones may come later, so a
    // marked piece can span lines. "^^ab^^cd" gives "ab" with the cut on "c"; "ab^^cd^^" gives
    // "ab" unmarked with the cut on the first "^".
    if (pOpen != nullptr && (pLineEnd == nullptr || pOpen < pLineEnd)) {
      char* pClose = strstr(pOpen + 2, "^^");
      if (pClose != nullptr) {
        if (pOpen == p) {
          // A marked piece: the text between the marks; the closing marks are used up.
          bMarked = true;
          pStart = p + 2;
          *pClose = '\0';
          pCutAt = pClose + 2;
          if (*pCutAt == '\0') return pStart;
        } else {
          pCutAt = pOpen;
        }
      }
    }
  }
  if (pCutAt != nullptr) {
    cSaved = *pCutAt;
    *pCutAt = '\0';
    pCut = pCutAt;
  }
  return pStart;
}

// Finds the exact "<name>" and returns the position of its closing tag, from which a search can go
// on. Null means that there is no such tag, so an empty value can be told from a missing one.
const char* GetTagText(const char* pText, const char* pszName, std::string& strValue) {
  strValue.clear();
  if (pText == nullptr || pszName == nullptr) return nullptr;
  const std::string strOpen = std::string("<") + pszName + ">";
  const std::string strClose = std::string("</") + pszName + ">";
  const char* pOpen = strstr(pText, strOpen.c_str());
  if (pOpen == nullptr) return nullptr;
  const char* pValue = pOpen + strOpen.size();
  const char* pClose = strstr(pValue, strClose.c_str());
  // Without a closing tag the value is the rest of the text, and the result points at its NUL.
  if (pClose == nullptr) {
    strValue.assign(pValue);
    return pValue + strValue.size();
  }
  strValue.assign(pValue, static_cast<size_t>(pClose - pValue));
  return pClose;
}

// A missing tag, an empty value and a value without a leading number all give 0.
int GetTagInt(const char* pText, const char* pszName) {
  std::string strValue;
  if (GetTagText(pText, pszName, strValue) == nullptr) return 0;
  return atoi(strValue.c_str());
}

int GetTagTextBuf(const char* pText, const char* pszName, char* pBuf, size_t nBufSize) {
  if (pBuf == nullptr || nBufSize == 0) return 0;
  pBuf[0] = '\0';
  if (pszName == nullptr || strlen(pszName) >= 250) return 0;
  std::string strValue;
  if (GetTagText(pText, pszName, strValue) == nullptr) return 0;
  // Leaves room for the NUL: "abcdef" in a buffer of 4 bytes becomes "abc", and the result is
  // still 1.
  size_t n = strValue.size() < nBufSize - 1 ? strValue.size() : nBufSize - 1;
  memcpy(pBuf, strValue.data(), n);
  pBuf[n] = '\0';
  return 1;
}

const char* GetAttrText(const char* pText, const char* pszName, std::string& strValue,
                        const char* pLimit) {
  strValue.clear();
  if (pText == nullptr || pszName == nullptr) return nullptr;
  const std::string strKey = std::string(pszName) + "=\"";
  const char* pFound = strstr(pText, strKey.c_str());
  // pLimit bounds only where the attribute begins; its value may run past it.
  if (pFound == nullptr || (pLimit != nullptr && pFound > pLimit)) return nullptr;
  const char* pValue = pFound + strKey.size();
  const char* pQuote = strchr(pValue, '"');
  if (pQuote == nullptr) {
    strValue.assign(pValue);
    return pValue + strValue.size();
  }
  strValue.assign(pValue, static_cast<size_t>(pQuote - pValue));
  return pQuote;
}

// The value is the text between the next two quotes after the key and its colon, so blanks before
// the opening quote do no harm. The bytes are taken as they stand, with no escapes decoded.
const char* GetJsonText(const char* pText, const char* pszName, std::string& strValue) {
  strValue.clear();
  if (pText == nullptr || pszName == nullptr) return nullptr;
  const std::string strKey = std::string("\"") + pszName + "\":";
  const char* pFound = strstr(pText, strKey.c_str());
  if (pFound == nullptr) return nullptr;
  const char* pOpen = strchr(pFound + strKey.size(), '"');
  if (pOpen == nullptr) return nullptr;
  const char* pValue = pOpen + 1;
  const char* pQuote = strchr(pValue, '"');
  if (pQuote == nullptr) {
    strValue.assign(pValue);
    return pValue + strValue.size();
  }
  strValue.assign(pValue, static_cast<size_t>(pQuote - pValue));
  return pQuote;
}

// Reads a number written as a quoted string: "12" gives 12. When nothing is found strValue stays
// empty and the result is 0.
int GetJsonInt(const char* pText, const char* pszName) {
  std::string strValue;
  GetJsonText(pText, pszName, strValue);
  return atoi(strValue.c_str());
}
