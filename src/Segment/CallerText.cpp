/*
 * Builds a table of internal forms by sending the code points below 0x10000 through the translator
 * in one call, then converts texts from that table without calling the translator again.
 * ToInternal decodes with Utf8CharAt, copies the table bytes and notes for each internal byte
 * where it came from. A caller can then turn a span of internal text into two offsets through that
 * map and hand them to AppendCallerBytes, which copies the original bytes. The table is not
 * changed after Build, and ToInternal writes only to its arguments.
 */
#include "Segment/CallerText.h"

#include <cstring>

#include "CodeTrans/CodeTran.h"

// nCode may already hold a partial value when 0 is returned, so use it only with a non-zero
// length. E4 B8 AD runs 0x4, 0x138, 0x4E2D and returns 3.
int Utf8CharAt(const unsigned char* p, const unsigned char* pEnd, uint32_t& nCode) {
  const ptrdiff_t nLeft = pEnd - p;
  if (nLeft <= 0) return 0;
  const unsigned char c = p[0];
  if (c < 0x80) {
    nCode = c;
    return 1;
  }
  int nLen;
  uint32_t nMin;
  // Lead bytes C0 and C1 are left out because they could only spell values below 0x80, which have
  // a one-byte form.
  if (c >= 0xC2 && c <= 0xDF) {
    nLen = 2;
    nCode = c & 0x1F;
    nMin = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    nLen = 3;
    nCode = c & 0x0F;
    nMin = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    nLen = 4;
    nCode = c & 0x07;
    nMin = 0x10000;
  } else {
    return 0;
  }
  if (nLeft < nLen) return 0;
  for (int i = 1; i < nLen; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    nCode = nCode << 6 | (p[i] & 0x3F);
  }
  // Refuses overlong forms (E0 80 80 decodes to 0, below the minimum 0x800), surrogates, and
  // values past the end of Unicode such as F4 90 80 80.
  if (nCode < nMin || nCode > 0x10FFFF || (nCode >= 0xD800 && nCode <= 0xDFFF)) return 0;
  return nLen;
}

namespace {

// Writes at most three bytes, so n must stay below 0x10000, as the loop in Build ensures.
void AppendUtf8(uint32_t n, std::string& s) {
  if (n < 0x80) {
    s += (char)n;
  } else if (n < 0x800) {
    s += (char)(0xC0 | n >> 6);
    s += (char)(0x80 | (n & 0x3F));
  } else {
    s += (char)(0xE0 | n >> 12);
    s += (char)(0x80 | (n >> 6 & 0x3F));
    s += (char)(0x80 | (n & 0x3F));
  }
}

bool IsLineBlank(uint32_t n) { return n == ' ' || n == '\t' || n == '\r' || n == '\n'; }

}  // namespace

std::unique_ptr<CCallerText> CCallerText::Build(const CCodeTran& tran) {
  if (!tran.IsLoaded() || tran.GetMode() != CODETRAN_GBKA_UTF8) return nullptr;
  // Every code point on a line of its own, converted in one call: the translator's own answers.
  std::string strAll;
  std::vector<uint32_t> vCodes;
  strAll.reserve(65536 * 4);
  for (uint32_t n = 1; n < 0x10000; ++n) {
    // Surrogates have no UTF-8 form, a newline would break the pairing of lines with code points,
    // and '^' belongs to the marks. The blanks and '^' get their entries by hand below.
    if ((n >= 0xD800 && n <= 0xDFFF) || IsLineBlank(n) || n == '^') continue;
    AppendUtf8(n, strAll);
    strAll += '\n';
    vCodes.push_back(n);
  }
  std::string strOut;
  tran.ToInternal(strAll.c_str(), strOut);
  std::unique_ptr<CCallerText> p(new CCallerText());
  p->m_vTable.assign(0x10000, Entry{0, {0, 0, 0}});
  size_t nAt = 0;
  for (uint32_t n : vCodes) {
    const size_t nEnd = strOut.find('\n', nAt);
    if (nEnd == std::string::npos) return nullptr;
    const std::string strChar = strOut.substr(nAt, nEnd - nAt);
    nAt = nEnd + 1;
    if (strChar == "^^ ^^") continue;  // no internal form
    // One odd answer drops the whole table, since the byte map depends on one character giving one
    // character. Over three bytes would also overrun aBytes.
    if (strChar.empty() || strChar.size() > 3 || strChar.find("^^") != std::string::npos) return nullptr;
    Entry& e = p->m_vTable[n];
    e.nLen = (uint8_t)strChar.size();
    std::memcpy(e.aBytes, strChar.data(), strChar.size());
  }
  // Text left over means that lines and code points did not pair up, so no entry can be relied on.
  if (nAt != strOut.size()) return nullptr;
  for (uint32_t n : {(uint32_t)' ', (uint32_t)'\t', (uint32_t)'\r', (uint32_t)'\n', (uint32_t)'^'}) {
    p->m_vTable[n].nLen = 1;
    p->m_vTable[n].aBytes[0] = (char)n;
  }
  return p;
}

void CCallerText::ToInternal(const std::string& strCaller, std::string& strInternal, std::vector<int32_t>& vMap,
                             int& nFirstInvalid) const {
  strInternal.clear();
  vMap.clear();
  nFirstInvalid = -1;
  const unsigned char* const pBegin = reinterpret_cast<const unsigned char*>(strCaller.data());
  const unsigned char* const pEnd = pBegin + strCaller.size();
  const unsigned char* p = pBegin;
  // Only p moves past the byte-order mark; offsets still count from pBegin, so the first character
  // after it maps to 3.
  if (strCaller.compare(0, 3, "\xEF\xBB\xBF") == 0) p += 3;
  strInternal.reserve(strCaller.size() + 16);
  vMap.reserve(strCaller.size() + 17);
  bool bInRun = false;  // the internal text ends with the closing marks of a blank run
  while (p < pEnd) {
    const int32_t nAt = (int32_t)(p - pBegin);
    // Two carets typed by the caller would read as the marks of a blank run, so an escaped form
    // goes in. The two map entries must match the byte length of that constant.
    if (p[0] == '^' && p + 1 < pEnd && p[1] == '^') {
      strInternal += CCodeTran::kEscapedMarks;
      vMap.push_back(nAt);
      vMap.push_back(nAt + 1);
      p += 2;
      bInRun = false;
      continue;
    }
    uint32_t nCode = 0;
    int nLen = Utf8CharAt(p, pEnd, nCode);
    // Four-byte characters lie outside the table, so they take the blank-run path like characters
    // whose entry is empty.
    const Entry* e = nLen > 0 && nCode < 0x10000 ? &m_vTable[nCode] : nullptr;
    if (e && e->nLen) {
      for (int i = 0; i < e->nLen; ++i) {
        strInternal += e->aBytes[i];
        vMap.push_back(nAt);
      }
      p += nLen;
      bInRun = false;
      continue;
    }
    if (nLen == 0) {
      nLen = 1;  // a byte that is not UTF-8 stands alone
      if (nFirstInvalid < 0) nFirstInvalid = nAt;
    }
    // For two such characters in a row the text goes from "^^ ^^" to "^^  ^^": one pair of marks
    // around two blanks, not two runs side by side.
    if (bInRun) {
      // Reopen the run: the closing marks move one blank on.
      strInternal[strInternal.size() - 2] = ' ';
      strInternal[strInternal.size() - 1] = '^';
      strInternal += '^';
      vMap[vMap.size() - 2] = nAt;
      vMap.push_back(nAt);
    } else {
      strInternal += "^^ ^^";
      for (int i = 0; i < 5; ++i) vMap.push_back(nAt);
      bInRun = true;
    }
    p += nLen;
  }
  // The extra entry lets the end of the internal text be mapped like any other position.
  vMap.push_back((int32_t)strCaller.size());
}

void CCallerText::AppendCallerBytes(const std::string& strCaller, int nFrom, int nTo, bool bHasInvalid,
                                    std::string& strOut) {
  // Offsets outside the text are clamped, and an empty or reversed range adds nothing.
  if (nFrom < 0) nFrom = 0;
  if (nTo > (int)strCaller.size()) nTo = (int)strCaller.size();
  if (nTo <= nFrom) return;
  if (!bHasInvalid) {
    strOut.append(strCaller, (size_t)nFrom, (size_t)(nTo - nFrom));
    return;
  }
  const unsigned char* p = reinterpret_cast<const unsigned char*>(strCaller.data()) + nFrom;
  const unsigned char* const pEnd = reinterpret_cast<const unsigned char*>(strCaller.data()) + nTo;
  while (p < pEnd) {
    uint32_t nCode = 0;
    int nLen = Utf8CharAt(p, pEnd, nCode);
    // A character cut off by nTo also counts as invalid: the first two bytes of a three-byte
    // character give two U+FFFD.
    if (nLen == 0) {
      strOut += "\xEF\xBF\xBD";
      ++p;
    } else {
      strOut.append(reinterpret_cast<const char*>(p), (size_t)nLen);
      p += nLen;
    }
  }
}
