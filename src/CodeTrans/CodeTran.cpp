// CCodeTran: conversion by dictionary, character by character (forward maximum matching).
#include "CodeTrans/CodeTran.h"

#include <cstring>
#include <new>

#include "foundation/IDMaps.h"
#include "foundation/LastError.h"
#include "foundation/PDAT.h"
#include "foundation/TextUtil.h"
#include "foundation/WordList.h"

// GBK AA A1 lies in the user-defined area, which no character of the converter's tables uses.
const char CCodeTran::kEscapedMarks[] = "\xAA\xA1";

namespace {

struct ModeFiles {
  const char* pszFirstDict;
  const char* pszFirstWords;
  const char* pszSecondDict;
  const char* pszSecondWords;
  const char* pszSecondToFirst;
  const char* pszFirstToSecond;
  bool bSecondUtf8;  // the second side is UTF-8 (else a double-byte code like the first side)
};

const ModeFiles kModeFiles[5] = {
    {"GBKA.pdat", "GBKA.wordlist", "UTF8.pdat", "UTF8.wordlist", "UTF2GBKA.map", "GBKA2UTF.map", true},
    {"GBK.pdat", "GBK.wordlist", "BIG5.pdat", "BIG5.wordlist", "BIG2GBK.map", "GBK2BIG.map", false},
    {"GBK.pdat", "GBK.wordlist", "GBKA.pdat", "GBKA.wordlist", "GBKA2GBK.map", "GBK2GBKA.map", false},
    {"jianti.pdat", "jianti.wordlist", "fanti.pdat", "fanti.wordlist", "fanti2jianti.map", "jianti2fanti.map", true},
    {"GBK.pdat", "GBK.wordlist", "UTF8.pdat", "UTF8.wordlist", "UTF2GBK.map", "GBK2UTF.map", true},
};

// Code of the one character at p (lead * 256 + trail for a double-byte code, the code point for
// UTF-8 of up to 3 bytes, the byte for ASCII) and its length; -1 when it is none of these.
int CharKey(const unsigned char* p, const unsigned char* pEnd, bool bUtf8, int& nLen) {
  const size_t nLeft = size_t(pEnd - p);
  nLen = 1;
  if (nLeft == 0) return -1;
  if (p[0] < 0x80) return p[0];
  if (bUtf8) {
    if ((p[0] & 0xE0) == 0xC0) {
      if (nLeft < 2 || (p[1] & 0xC0) != 0x80) return -1;
      nLen = 2;
      return ((p[0] & 0x1F) << 6) | (p[1] & 0x3F);
    }
    if ((p[0] & 0xF0) == 0xE0) {
      if (nLeft < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) return -1;
      nLen = 3;
      return ((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    }
    return -1;
  }
  if (p[0] >= 0x81 && p[0] <= 0xFE && nLeft >= 2 && p[1] >= 0x40 && p[1] <= 0xFE && p[1] != 0x7F) {
    nLen = 2;
    return (p[0] << 8) | p[1];
  }
  return -1;
}

// Bytes of the character at p that no dictionary word starts with.
int CharLength(const unsigned char* p, const unsigned char* pEnd, bool bUtf8) {
  const size_t nLeft = size_t(pEnd - p);
  if (p[0] < 0x80) return 1;
  if (bUtf8) {
    int n = (p[0] & 0xE0) == 0xC0 ? 2 : (p[0] & 0xF0) == 0xE0 ? 3 : (p[0] & 0xF8) == 0xF0 ? 4 : 1;
    if (size_t(n) > nLeft) return 1;
    for (int k = 1; k < n; ++k)
      if ((p[k] & 0xC0) != 0x80) return 1;
    return n;
  }
  if (p[0] >= 0x81 && p[0] <= 0xFE && nLeft >= 2 && p[1] >= 0x40 && p[1] <= 0xFE && p[1] != 0x7F) return 2;
  return 1;
}

// The first "^^" at a character start of the first-side (double-byte) text in [p, pEnd), or null.
const char* FindMarks(const char* p, const char* pEnd) {
  const unsigned char* q = reinterpret_cast<const unsigned char*>(p);
  const unsigned char* e = reinterpret_cast<const unsigned char*>(pEnd);
  while (q + 1 < e) {
    if (q[0] == '^' && q[1] == '^') return reinterpret_cast<const char*>(q);
    q += CharLength(q, e, false);
  }
  return nullptr;
}

}  // namespace

CCodeTran::CCodeTran(const std::string& strFolder, int nMode) {
  if (nMode < 1 || nMode > 5) return;
  const ModeFiles& f = kModeFiles[nMode - 1];
  auto fail = [this](const std::string& strPath) {
    LogError(strPath + " cannot load!");
    Release();
  };
  std::string strPath;
  try {
    strPath = JoinPath(strFolder, f.pszFirstDict);
    m_pFirstDict = new CPDAT(PDAT_MODE_BYTES);
    if (!m_pFirstDict->Load(strPath.c_str())) {
      fail(strPath);
      return;
    }
    strPath = JoinPath(strFolder, f.pszFirstWords);
    m_pFirstWords = new CWordList(false, m_pFirstDict);
    if (!m_pFirstWords->Load(strPath.c_str())) {
      fail(strPath);
      return;
    }
    strPath = JoinPath(strFolder, f.pszSecondDict);
    m_pSecondDict = new CPDAT(PDAT_MODE_BYTES);
    if (!m_pSecondDict->Load(strPath.c_str())) {
      fail(strPath);
      return;
    }
    strPath = JoinPath(strFolder, f.pszSecondWords);
    m_pSecondWords = new CWordList(false, m_pSecondDict);
    if (!m_pSecondWords->Load(strPath.c_str())) {
      fail(strPath);
      return;
    }
    strPath = JoinPath(strFolder, f.pszSecondToFirst);
    m_pSecondToFirst = new CIDMaps;
    if (!m_pSecondToFirst->Load(strPath.c_str())) {
      fail(strPath);
      return;
    }
    strPath = JoinPath(strFolder, f.pszFirstToSecond);
    m_pFirstToSecond = new CIDMaps;
    if (!m_pFirstToSecond->Load(strPath.c_str())) {
      fail(strPath);
      return;
    }
  } catch (const std::bad_alloc&) {
    {
      fail(strPath);
      return;
    }
  }
  m_nMode = nMode;
  m_nLoaded = 1;
  try {
    if (!BuildCharTable(m_pSecondDict, m_pSecondWords, m_pSecondToFirst, m_pFirstWords, f.bSecondUtf8, m_vInward))
      m_vInward.clear();
    if (!BuildCharTable(m_pFirstDict, m_pFirstWords, m_pFirstToSecond, m_pSecondWords, false, m_vOutward))
      m_vOutward.clear();
  } catch (const std::bad_alloc&) {
    m_vInward.clear();
    m_vOutward.clear();
  }
}

CCodeTran::~CCodeTran() { Release(); }

void CCodeTran::Release() {
  delete m_pFirstDict;
  delete m_pFirstWords;
  delete m_pSecondDict;
  delete m_pSecondWords;
  delete m_pSecondToFirst;
  delete m_pFirstToSecond;
  m_pFirstDict = m_pSecondDict = nullptr;
  m_pFirstWords = m_pSecondWords = nullptr;
  m_pSecondToFirst = m_pFirstToSecond = nullptr;
  m_nLoaded = 0;
}

const char* CCodeTran::ToInternal(const char* pszText, std::string& strOut) const {
  Convert(pszText, strOut, true);
  return strOut.c_str();
}

const char* CCodeTran::ToExternal(const char* pszText, std::string& strOut) const {
  Convert(pszText, strOut, false);
  return strOut.c_str();
}

void CCodeTran::Convert(const char* pszText, std::string& strOut, bool bInward) const {
  strOut.clear();
  if (!pszText || !*pszText || !m_nLoaded) return;
  const char* p = pszText;
  if ((m_nMode == 1 || m_nMode == 4 || m_nMode == 5) && strncmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;
  const char* const pEnd = p + strlen(p);
  strOut.reserve(size_t(pEnd - p) * 3 / 2 + 16);
  // Only converted text carries marks: a caller's "^^" was escaped on the way in.
  const bool bMarks = !bInward;
  // The end of the line is looked for again only once passed: a line of many marked pieces (every
  // character GBK lacks, such as emoji) was scanned to its end once per piece.
  const char* pLineEnd = nullptr;
  while (p < pEnd) {
    while (p < pEnd && (*p == '\t' || *p == '\n' || *p == '\r' || *p == ' ')) ++p;
    if (p >= pEnd) break;
    if (pLineEnd == nullptr || pLineEnd < p) {
      pLineEnd = p;
      while (pLineEnd < pEnd && *pLineEnd != '\r' && *pLineEnd != '\n') ++pLineEnd;
    }
    const char* pCut = pLineEnd;
    if (bMarks) {
      // marks are looked for at character starts only: a GBK trail byte may be '^'
      const char* pOpen = FindMarks(p, pLineEnd);
      if (pOpen) {
        const char* pClose = FindMarks(pOpen + 2, pEnd);
        if (pClose) {
          if (pOpen == p) {
            strOut.append(p + 2, pClose);  // a marked piece stays as it is, without its marks
            p = pClose + 2;
            continue;
          }
          pCut = pOpen;
        }
      }
    }
    ConvertLine(p, pCut, strOut, bInward);
    if (pCut < pEnd && (*pCut == '\r' || *pCut == '\n')) {
      strOut += *pCut;
      p = pCut + 1;
    } else {
      p = pCut;
    }
  }
}

void CCodeTran::ConvertLine(const char* pLine, const char* pEnd, std::string& strOut, bool bInward) const {
  if (!(bInward ? m_vInward : m_vOutward).empty()) {
    ConvertLineByTable(pLine, pEnd, strOut, bInward);
    return;
  }
  const CPDAT* pDict = bInward ? m_pSecondDict : m_pFirstDict;
  const CIDMaps* pMap = bInward ? m_pSecondToFirst : m_pFirstToSecond;
  const CWordList* pWords = bInward ? m_pFirstWords : m_pSecondWords;
  const bool bUtf8 = bInward && kModeFiles[m_nMode - 1].bSecondUtf8;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(pLine);
  const unsigned char* e = reinterpret_cast<const unsigned char*>(pEnd);
  bool bInRun = false;  // the output ends with the closing marks of a run of blanks
  std::vector<int> vHandles, vEnds;
  while (p < e) {
    if (bInward) {
      if (p[0] == '^' && p + 1 < e && p[1] == '^') {
        strOut += kEscapedMarks;
        bInRun = false;
        p += 2;
        continue;
      }
    } else if (p + 1 < e && p[0] == static_cast<unsigned char>(kEscapedMarks[0]) &&
               p[1] == static_cast<unsigned char>(kEscapedMarks[1])) {
      strOut += "^^";
      p += 2;
      continue;
    }
    // the longest word within the line, walked without folding blanks
    int nHandle = -1, nLen = 0;
    vHandles.clear();
    vEnds.clear();
    pDict->MatchAllPrefixes(reinterpret_cast<const char*>(p), vHandles, vEnds);
    for (size_t k = vEnds.size(); k-- > 0;)
      if (vEnds[k] <= e - p) {
        nLen = vEnds[k];
        nHandle = vHandles[k];
        break;
      }
    if (nLen > 0 && nHandle >= 0) {
      int nIds = 0;
      const int* pIds = pMap->GetIDs(nHandle, &nIds);
      if (nIds > 0) {
        const char* pszWord = pWords->GetWord(pIds[0]);
        if (pszWord && *pszWord) {
          strOut += pszWord;
          bInRun = false;
          p += nLen;
          continue;
        }
        LogError("Cannot find map info of " + std::string(reinterpret_cast<const char*>(p), size_t(nLen)));
      }
    }
    if (nLen <= 0) nLen = CharLength(p, e, bUtf8);
    bool bAscii = true;
    for (int k = 0; k < nLen; ++k)
      if (p[k] >= 0x80) bAscii = false;
    if (bAscii) {
      strOut.append(reinterpret_cast<const char*>(p), size_t(nLen));
      bInRun = false;
    } else if (!bInward) {
      strOut += ' ';
    } else if (bInRun) {
      strOut.resize(strOut.size() - 2);  // reopen the run
      strOut += " ^^";
    } else {
      strOut += "^^ ^^";
      bInRun = true;
    }
    p += nLen;
  }
}

bool CCodeTran::BuildCharTable(const CPDAT* pDict, const CWordList* pSourceWords, const CIDMaps* pMap,
                               const CWordList* pTargetWords, bool bUtf8, std::vector<CharEntry>& vTable) {
  const int nCount = pDict->GetCount();
  if (nCount <= 0 || pSourceWords->GetHandleCount() < nCount) return false;
  vTable.assign(0x10000, CharEntry{CHAR_ABSENT, 0, {}});
  for (int h = 0; h < nCount; ++h) {
    const char* pszWord = pSourceWords->GetWord(h);
    const size_t nWord = strlen(pszWord);
    const unsigned char* w = reinterpret_cast<const unsigned char*>(pszWord);
    int nLen = 0;
    const int nKey = CharKey(w, w + nWord, bUtf8, nLen);
    // one character, not a blank (the walk folds blanks), numbered h by the dictionary itself
    if (nKey < 0 || size_t(nLen) != nWord || nKey == ' ' || nKey == '\t' || nKey == '\r' || nKey == '\n')
      return false;
    if (pDict->SearchN(pszWord, int(nWord)) != h || vTable[size_t(nKey)].nKind != CHAR_ABSENT) return false;
    CharEntry& e = vTable[size_t(nKey)];
    e.nKind = CHAR_UNMAPPED;
    int nIds = 0;
    const int* pIds = pMap->GetIDs(h, &nIds);
    if (nIds <= 0) continue;
    const char* pszTarget = pTargetWords->GetWord(pIds[0]);
    const size_t nTarget = strlen(pszTarget);
    if (nTarget == 0) {
      e.nKind = CHAR_NO_WORD;
      continue;
    }
    if (nTarget > sizeof(e.szText)) return false;
    e.nKind = CHAR_MAPPED;
    e.nLen = uint8_t(nTarget);
    memcpy(e.szText, pszTarget, nTarget);
  }
  return true;
}

void CCodeTran::ConvertLineByTable(const char* pLine, const char* pEnd, std::string& strOut, bool bInward) const {
  const std::vector<CharEntry>& vTable = bInward ? m_vInward : m_vOutward;
  const bool bUtf8 = bInward && kModeFiles[m_nMode - 1].bSecondUtf8;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(pLine);
  const unsigned char* e = reinterpret_cast<const unsigned char*>(pEnd);
  // One character writes at most 6 bytes; the room is checked before each one.
  const size_t nStart = strOut.size();
  strOut.resize(nStart + size_t(e - p) * 2 + 16);
  char* o = &strOut[nStart];
  char* oEnd = &strOut[0] + strOut.size();
  bool bInRun = false;
  const unsigned char e0 = static_cast<unsigned char>(kEscapedMarks[0]);
  const unsigned char e1 = static_cast<unsigned char>(kEscapedMarks[1]);
  while (p < e) {
    if (oEnd - o < 8) {
      const size_t nUsed = size_t(o - strOut.data());
      strOut.resize(strOut.size() * 2);
      o = &strOut[0] + nUsed;
      oEnd = &strOut[0] + strOut.size();
    }
    const unsigned char c = p[0];
    if (c < 0x80 && c != '^') {
      const CharEntry& a = vTable[c];
      if (a.nKind == CHAR_ABSENT) {  // ASCII that no word starts with stays as it is
        *o++ = char(c);
        ++p;
        bInRun = false;
        continue;
      }
    }
    if (bInward) {
      if (c == '^' && p + 1 < e && p[1] == '^') {
        *o++ = kEscapedMarks[0];
        *o++ = kEscapedMarks[1];
        bInRun = false;
        p += 2;
        continue;
      }
    } else if (c == e0 && p + 1 < e && p[1] == e1) {
      *o++ = '^';
      *o++ = '^';
      p += 2;
      continue;
    }
    int nLen = 1;
    const int nKey = CharKey(p, e, bUtf8, nLen);
    const CharEntry* pEntry = nKey >= 0 ? &vTable[size_t(nKey)] : nullptr;
    if (pEntry && pEntry->nKind == CHAR_MAPPED) {
      memcpy(o, pEntry->szText, 6);
      o += pEntry->nLen;
      bInRun = false;
      p += nLen;
      continue;
    }
    if (pEntry && pEntry->nKind == CHAR_NO_WORD)
      LogError("Cannot find map info of " + std::string(reinterpret_cast<const char*>(p), size_t(nLen)));
    if (!pEntry || pEntry->nKind == CHAR_ABSENT) nLen = CharLength(p, e, bUtf8);
    if (p[0] < 0x80) {  // an ASCII piece (its bytes are all ASCII: one byte)
      *o++ = char(p[0]);
      bInRun = false;
    } else if (!bInward) {
      *o++ = ' ';
    } else if (bInRun) {
      o[-2] = ' ';  // reopen the run: " ^^" in place of the closing "^^"
      o[-1] = '^';
      *o++ = '^';
    } else {
      memcpy(o, "^^ ^^", 5);
      o += 5;
      bInRun = true;
    }
    p += nLen;
  }
  strOut.resize(size_t(o - strOut.data()));
}
