// Atoms of a sentence and its word lattice.
#include <algorithm>
#include <cstring>
#include <string>

#include "Segment/ModelFiles.h"
#include "foundation/PDAT.h"
#include "Segment/SegEngine.h"
#include "Segment/SegPipeline.h"
#include "foundation/TextUtil.h"
#include "Segment/Trie.h"

CSegContext::CSegContext(const CUnigram* pCore, const CUnigram* pEnglish) : pTrie(new CTrie()) {
  if (pCore && pCore->GetWordCount() > 0) nCoreRatio = (int)((int64_t)pCore->GetTotal() * 10 / pCore->GetWordCount());
  if (pEnglish && pEnglish->GetWordCount() > 0)
    nEnglishRatio = (int)((int64_t)pEnglish->GetTotal() * 10 / pEnglish->GetWordCount());
  vBuffers.assign(13, std::string(601, '\0'));
}

CSegContext::~CSegContext() { delete pTrie; }

namespace {

inline unsigned char U(char c) { return (unsigned char)c; }

// The character at p (within nLen bytes from p): its code and byte length. A lead byte without a
// second byte is read as that byte, so its class index is never negative.
inline int CharAt(const char* p, int nLeft, int& nCharLen) {
  if (nLeft <= 0) {
    nCharLen = 0;
    return -1;
  }
  if (U(p[0]) >= 0x80 && nLeft >= 2 && p[1] != '\0') {
    nCharLen = 2;
    return U(p[0]) * 256 + U(p[1]);
  }
  nCharLen = 1;
  return U(p[0]);
}

// Value of a short number (ASCII or full-width digits, or Chinese numerals); -1 when unreadable.
int ShortNumberValue(const char* p, int nLen) {
  static const char* const kDigits[] = {"\xC1\xE3", "\xD2\xBB", "\xB6\xFE", "\xC8\xFD", "\xCB\xC4",
                                        "\xCE\xE5", "\xC1\xF9", "\xC6\xDF", "\xB0\xCB", "\xBE\xC5"};  // 零一二...九
  int nTotal = 0, nCur = 0;
  bool bDigit = false;
  for (int i = 0; i < nLen;) {
    unsigned char c = U(p[i]);
    if (c >= '0' && c <= '9') {
      nCur = nCur * 10 + (c - '0');
      bDigit = true;
      ++i;
      continue;
    }
    if (i + 1 >= nLen) return -1;
    unsigned char c2 = U(p[i + 1]);
    int d = -1;
    if (c == 0xA3 && c2 >= 0xB0 && c2 <= 0xB9) d = c2 - 0xB0;
    for (int k = 0; k < 10 && d < 0; ++k)
      if (p[i] == kDigits[k][0] && p[i + 1] == kDigits[k][1]) d = k;
    if (c == 0xA9 && c2 == 0x96) d = 0;  // 〇
    if (c == 0xC1 && c2 == 0xBD) d = 2;  // 两
    if (c == 0xCA && c2 == 0xAE) {       // 十
      nTotal += (bDigit ? nCur : 1) * 10;
      nCur = 0;
      bDigit = false;
      i += 2;
      continue;
    }
    if (d < 0) return -1;
    nCur = nCur * 10 + d;
    bDigit = true;
    i += 2;
  }
  return nTotal + nCur;
}

const char* const kYueFen = "\xD4\xC2\xB7\xDD";  // 月份

// Whether a number atom can stand before the year character. The shared year test accepts
// full-width digits only as a lone ０ among the numeral characters, so "１９９７" (the way most Chinese
// prose writes years) would never join its year character; a run of full-width digits is judged
// like the same run written in ASCII digits.
bool IsYearAtom(const char* p, int nLen) {
  if (IsYearNumber(p, nLen)) return true;
  if (nLen < 2 || nLen % 2 != 0 || nLen > 16) return false;
  char szAscii[9];
  for (int i = 0; i < nLen; i += 2) {
    if (U(p[i]) != 0xA3 || U(p[i + 1]) < 0xB0 || U(p[i + 1]) > 0xB9) return false;
    szAscii[i / 2] = (char)('0' + (U(p[i + 1]) - 0xB0));
  }
  szAscii[nLen / 2] = '\0';
  return IsYearNumber(szAscii, nLen / 2);
}

}  // namespace

CPreProcess::CPreProcess(const CCharset* pCharset, const CPDAT* pCoreDict, CTrie* pUserDict)
    : m_pCharset(pCharset), m_pCoreDict(pCoreDict), m_pUserDict(pUserDict) {}

CPreProcess::~CPreProcess() = default;

int CPreProcess::Atomize(const char* pText, int nLen, int nStart) {
  const SegSettings& s = g_seg.settings;
  const SegMarkers& mk = g_seg.pModels->markers;
  const CPDAT* pEnglish = g_seg.pModels->pEnglishDict.get();
  m_vAtoms.clear();
  SegToken start;
  start.nId = mk.nSentenceStart;
  start.nStart = start.nEnd = nStart;
  start.nKind = SEG_KIND_START;
  m_vAtoms.push_back(start);

  auto ClassOf = [&](int nCode) -> int {
    int t = m_pCharset->GetType(nCode);
    return t < 0 ? 255 : t;
  };
  // Class of the character at byte offset q (0 at the end of the text).
  auto ClassAt = [&](int q, int* pnCode = nullptr, int* pnCharLen = nullptr) -> int {
    int nCharLen = 0;
    int nCode = CharAt(pText + q, nLen - q, nCharLen);
    if (pnCode) *pnCode = nCode;
    if (pnCharLen) *pnCharLen = nCharLen;
    return nCharLen ? ClassOf(nCode) : 0;
  };
  auto CharId = [&](int nCode) {
    if (nCode >= 'A' && nCode <= 'Z') nCode += 'a' - 'A';
    return m_pCoreDict->GetCharHandle(nCode);
  };
  auto FullWidthId = [&](char c, int nDefault) {
    char aWide[3];
    if (!ToFullWidthPunct(c, aWide)) return nDefault;
    int n = m_pCoreDict->SearchN(aWide, 2);
    return n >= 0 ? n : nDefault;
  };
  auto IsLetterNotO = [&](int q) {
    int nCode = 0;
    int t = ClassAt(q, &nCode);
    return t == 8 && nCode != 'O' && nCode != 'o';
  };

  bool bDouble = false, bSingle = false, bStop = false;
  int nPos = nStart;
  while (nPos < nLen && !bStop) {
    if (s.bUserDictPrior) {
      int nField = FieldDictMatchPrefix(pText + nPos, nullptr, nullptr);
      int nUser = UserDictLongestMatch(pText + nPos, nullptr, nullptr);
      int nWord = std::min(std::max(nField, nUser), nLen - nPos);
      if (nWord > 0) {
        SegToken a;
        a.nStart = nPos;
        a.nEnd = nPos + nWord;
        a.nKind = SEG_KIND_DICT;
        m_vAtoms.push_back(a);
        nPos += nWord;
        continue;
      }
    }
    int nCode = 0, nCharLen = 0;
    const int nClass = ClassAt(nPos, &nCode, &nCharLen);
    SegToken a;
    a.nStart = nPos;
    a.nEnd = nPos + nCharLen;
    a.nKind = (unsigned char)nClass;
    a.nId = CharId(nCode);
    int q = a.nEnd;  // end of the atom as it grows

    switch (nClass) {
      case 1:
      case 3:
        if (nCode == '"') {
          a.nId = bDouble ? mk.nRightDoubleQuote : mk.nLeftDoubleQuote;
          bDouble = !bDouble;
        } else if (nCode == '\'') {
          a.nId = bSingle ? mk.nRightSingleQuote : mk.nLeftSingleQuote;
          bSingle = !bSingle;
        } else if (nCode == 0xA1AD) {
          // Keeps its own id. A run of them is one mark (the ellipsis "……" is written with two), so the
          // run stays one atom, with the dictionary's id of the run when it has one.
          while (q + 1 < nLen && U(pText[q]) == 0xA1 && U(pText[q + 1]) == 0xAD) q += 2;
          if (q - a.nStart > 2) {
            int nRun = m_pCoreDict->SearchN(pText + a.nStart, q - a.nStart);
            if (nRun >= 0) a.nId = nRun;
          }
        } else if (nCode == '^' && q < nLen && pText[q] == '^') {
          const char* pClose = nullptr;
          for (int k = q + 1; k + 1 < nLen; ++k)
            if (pText[k] == '^' && pText[k + 1] == '^') {
              pClose = pText + k;
              break;
            }
          // An unclosed mark runs to the end of the text.
          q = pClose ? (int)(pClose - pText) + 2 : nLen;
          a.nKind = SEG_KIND_MARKED;
          a.nId = -1;
        } else if (nCode < 0x80) {
          a.nId = FullWidthId((char)nCode, a.nId);
        }
        break;
      case 2:
        if (m_vAtoms.size() >= 6) bStop = true;
        if (nCode < 0x80) a.nId = FullWidthId((char)nCode, a.nId);
        break;
      case 4: {
        int nJoined = 0, nl = 0;
        while (q < nLen && ClassAt(q, nullptr, &nl) == 4) {
          q += nl;
          ++nJoined;
        }
        if (nJoined) a.nId = mk.nDashes;
        break;
      }
      case 5:
      case 7:
      case 29: {
        if (nCode == '=') break;
        bool bString = false, bLetter = false;
        int nl = 0, nCodeNext = 0;
        while (q < nLen) {
          int t = ClassAt(q, &nCodeNext, &nl);
          bool bJoin = t == 3 || t == 5 || (t == 7 && nClass != 29) || (t == 29 && nClass != 7) ||
                       ((t == 10 || t == 11) && !bLetter) || (t == 8 && !s.bGranularitySmall);
          if (!bJoin) break;
          if (t == 11 && ClassAt(q + nl) == 12) break;  // 一 before its word partner goes back
          if (t == 8) {
            bLetter = true;
            if (nCodeNext != 'O' && nCodeNext != 'o') bString = true;
          }
          q += nl;
        }
        if (bString) {
          a.nKind = 8;
          a.nId = mk.nString;
        } else {
          a.nId = mk.nNumber;
        }
        break;
      }
      case 6:
        a.nId = mk.nNumber;
        break;
      case 8: {
        int nl = 0;
        while (q < nLen) {
          int t = ClassAt(q, nullptr, &nl);
          if (t == 3 || t == 8 || (!s.bGranularitySmall && (t == 5 || t == 7 || t == 29)))
            q += nl;
          else
            break;
        }
        if (q - nPos > 1 && pText[q - 1] == '.' && pEnglish) {
          int nEn = pEnglish->SearchN(pText + nPos, q - 1 - nPos);
          if (nEn > 0) --q;
        }
        a.nId = mk.nString;
        break;
      }
      case 9:
      case 10:
      case 11: {
        if (nClass == 11 && ClassAt(q) == 12) break;
        bool bNumber = !IsLetterNotO(q);
        int nLastClass = -1, nLastLen = 0;
        int nl = 0, nc = 0;
        while (q < nLen) {
          int t = ClassAt(q, &nc, &nl);
          bool bAllowed = t == 3 || t == 4 || t == 9 || t == 10 || t == 11 || t == 15 || t == 16 || t == 18 ||
                          nc == '0' || nc == 'O' || nc == 'o';
          if (!bAllowed) break;
          if (q + 4 <= nLen && m_pCoreDict->SearchN(pText + q, 4) >= 0) {
            bNumber = true;
            break;
          }
          q += nl;
          nLastClass = t;
          nLastLen = nl;
          int nl2 = 0;
          int t2 = ClassAt(q, nullptr, &nl2);
          if (t == 18) {
            if (t2 == 19) {
              q += nl2;
              nLastClass = 19;
              nLastLen = nl2;
            } else {
              q -= nl;
              nLastClass = -1;
              break;
            }
          } else if (t == 11) {
            if (t2 == 12) {
              q -= nl;
              nLastClass = -1;
              break;
            }
            if (t2 == 4) bNumber = false;
          } else {
            if (t == 3 || t2 == 4) bNumber = false;
          }
        }
        if ((nLastClass == 15 || nLastClass == 16) && q - nLastLen > nPos) q -= nLastLen;
        if (bNumber) {
          a.nId = mk.nNumber;
          a.nKind = 9;
        } else {
          a.nId = mk.nTime;
        }
        break;
      }
      case 13: {
        int nl = 0, nLast = -1, qLast = q;
        while (q < nLen) {
          int t = ClassAt(q, nullptr, &nl);
          if (t != 10 && t != 11 && t != 13) break;
          q += nl;
          nLast = t;
        }
        if (nLast == 10 || nLast == 11)
          a.nId = mk.nNumber;
        else
          q = qLast;
        break;
      }
      case 28:
        a.nId = mk.nSentenceEnd;
        if (nCode != ' ' && nCode != '\t') bStop = true;
        break;
      default:
        break;
    }
    a.nEnd = q;

    // Numbers followed by time units, and numbers after a prefix that takes them.
    bool bDropped = false;
    if (a.nId == mk.nNumber && mk.nNumber >= 0) {
      const SegToken& prev = m_vAtoms.back();
      if (m_vAtoms.size() > 1 && (prev.nKind == 17 || prev.nKind == 20)) {
        m_vAtoms.back().nEnd = a.nEnd;
        m_vAtoms.back().nId = a.nId;
        bDropped = true;
      } else {
        int nUnitLen = 0;
        int t = ClassAt(a.nEnd, nullptr, &nUnitLen);
        const int nLenAtom = a.nEnd - a.nStart;
        if (nUnitLen == 2 && (t == 16 || t == 18 || t == 21 || t == 22 || t == 25)) {
          int tAfter = ClassAt(a.nEnd + 2);
          int nValue = IsShortNumber(pText + a.nStart, nLenAtom) ? ShortNumberValue(pText + a.nStart, nLenAtom) : -1;
          bool bValue = nValue >= 0 && (t == 21 ? nValue <= 31 : nValue < 60);
          bool bExcept = (t == 25 && tAfter == 26) || (t == 18 && (tAfter == 26 || tAfter == 27));
          if (bValue && !bExcept) {
            a.nId = mk.nTime;
            a.nEnd += 2;
            if (a.nEnd + 2 <= nLen && std::memcmp(pText + a.nEnd - 2, kYueFen, 4) == 0) a.nEnd += 2;
          }
        } else if (nUnitLen == 2 && t == 23) {
          if (ClassAt(a.nEnd + 2) != 24 && IsYearAtom(pText + a.nStart, nLenAtom)) {
            a.nEnd += 2;
            a.nId = mk.nTime;
          }
        }
      }
    }
    if (!bDropped) {
      if ((a.nId == mk.nTime || a.nId == mk.nNumber) && a.nId >= 0) {
        int nWord = m_pCoreDict->SearchN(pText + a.nStart, a.nEnd - a.nStart);
        if (nWord >= 0) a.nId = nWord;
      }
      m_vAtoms.push_back(a);
    } else if (m_vAtoms.back().nId == mk.nNumber) {
      SegToken& b = m_vAtoms.back();
      int nWord = m_pCoreDict->SearchN(pText + b.nStart, b.nEnd - b.nStart);
      if (nWord >= 0) b.nId = nWord;
    }
    nPos = std::max(a.nEnd, nPos + 1);
  }
  SegToken end;
  end.nId = mk.nSentenceEnd;
  end.nStart = end.nEnd = nPos;
  end.nKind = SEG_KIND_END;
  m_vAtoms.push_back(end);
  return nPos;
}

int CPreProcess::Process(const char* pText, int nLen, int nStart) {
  int nNext = Atomize(pText, nLen, nStart);
  if (m_vAtoms.size() > 2) BuildLattice(pText);
  return nNext;
}

void CPreProcess::BuildLattice(const char* pText) {
  const SegMarkers& mk = g_seg.pModels->markers;
  const SegToken& first = m_vAtoms.front();
  const SegToken& last = m_vAtoms.back();
  m_nBase = first.nStart;
  m_nPositions = last.nStart - m_nBase + 2;
  if ((int)m_vLattice.size() < m_nPositions) m_vLattice.resize(m_nPositions);
  for (int i = 0; i < m_nPositions; ++i) m_vLattice[i].clear();
  m_vAtomEnd.assign(m_nPositions + 1, 0);
  for (const SegToken& a : m_vAtoms) m_vAtomEnd[a.nEnd - m_nBase] = 1;

  m_vLattice[0].push_back(first);
  // Every atom first, then the dictionary words that start at the open ones, all walked at once.
  m_vWalkTexts.clear();
  m_vWalkMinEnds.clear();
  m_vWalkAtoms.clear();
  for (size_t i = 1; i + 1 < m_vAtoms.size(); ++i) {
    const SegToken& a = m_vAtoms[i];
    m_vLattice[a.nStart - m_nBase + 1].push_back(a);
    bool bClosed = (a.nId == mk.nNumber && a.nKind != 9) || a.nId == mk.nTime || a.nId == mk.nString ||
                   (a.nKind >= 1 && a.nKind <= 4) || a.nKind == 28;
    if (bClosed) continue;
    m_vWalkTexts.push_back(pText + a.nStart);
    m_vWalkMinEnds.push_back(a.nEnd - a.nStart);
    m_vWalkAtoms.push_back((int)i);
  }
  m_vHits.clear();
  m_pCoreDict->MatchAllPrefixesMany(m_vWalkTexts.data(), m_vWalkMinEnds.data(), (int)m_vWalkTexts.size(), m_vHits);
  for (const CPDAT::PrefixHit& h : m_vHits) {
    const SegToken& a = m_vAtoms[(size_t)m_vWalkAtoms[(size_t)h.nText]];
    const int nEnd = a.nStart + h.nEnd;
    if (nEnd > last.nStart || !m_vAtomEnd[nEnd - m_nBase]) continue;
    SegToken w = a;
    w.nId = h.nHandle;
    w.nEnd = nEnd;
    m_vLattice[a.nStart - m_nBase + 1].push_back(w);
  }
  m_vLattice[m_nPositions - 1].push_back(last);
}
