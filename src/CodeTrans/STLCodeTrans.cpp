// Plain conversions, buffer converters, path helpers, HtmlToText and GetLastErrorText.
#include "CodeTrans/STLCodeTrans.h"

#include <errno.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "foundation/BufferRegistry.h"
#include "foundation/LastError.h"

namespace {

constexpr const char kLocalCodePage[] = "GBK";

// Length of the complete UTF-8 sequence at p (1 to 4 bytes, lead and continuation bytes checked),
// or 0 when none starts there.
int Utf8SequenceLength(const unsigned char* p, size_t nLeft) {
  if (nLeft == 0) return 0;
  const unsigned char c = p[0];
  int n = 0;
  if (c < 0x80) return 1;
  // Bit patterns alone decide here, so an overlong form such as C0 80 counts as a sequence of 2.
  // Utf8SequenceAt below is the strict test.
  if ((c & 0xE0) == 0xC0) n = 2;
  else if ((c & 0xF0) == 0xE0) n = 3;
  else if ((c & 0xF8) == 0xF0) n = 4;
  else return 0;
  if (size_t(n) > nLeft) return 0;
  for (int k = 1; k < n; ++k)
    if ((p[k] & 0xC0) != 0x80) return 0;
  return n;
}

// Tells BadInputLength how the source is divided into characters; it has to agree with the pszFrom
// given to IconvConvert.
enum class InputKind { Gbk, Utf8, Utf16 };

// Bytes of input to pass over after iconv refused the character at p.
size_t BadInputLength(InputKind kind, const unsigned char* p, size_t nLeft) {
  switch (kind) {
    case InputKind::Utf8: {
      // A well-formed character that the target lacks is passed over whole and gives one
      // replacement. A broken byte is passed over alone, so a good character right after it is
      // still read.
      int n = Utf8SequenceLength(p, nLeft);
      return n > 0 ? size_t(n) : 1;
    }
    case InputKind::Utf16: {
      // A surrogate pair is one character and goes as 4 bytes; otherwise one unit goes, or the odd
      // byte left at the end.
      if (nLeft >= 4) {
        const unsigned u = p[0] | (p[1] << 8);
        const unsigned u2 = p[2] | (p[3] << 8);
        if (u >= 0xD800 && u < 0xDC00 && u2 >= 0xDC00 && u2 < 0xE000) return 4;
      }
      return nLeft >= 2 ? 2 : nLeft;
    }
    case InputKind::Gbk:
    default:
      // Both bytes of a pair go together; otherwise a trail byte in the ASCII range, such as 0x5C,
      // would be read as a character of its own.
      if (p[0] >= 0x81 && p[0] <= 0xFE && nLeft >= 2 && p[1] >= 0x40 && p[1] != 0x7F && p[1] <= 0xFE) return 2;
      return 1;
  }
}

// Converts through a descriptor opened for this call. What the target cannot hold, and input that
// is not of the source encoding, becomes strReplacement.
bool IconvConvert(const char* pszTo, const char* pszFrom, InputKind kind, const char* pIn, size_t nIn,
                  std::string& strOut, const std::string& strReplacement) {
  // The output is emptied before the input is read, so pIn must not point into strOut. False means
  // that the descriptor could not be opened; the callers here ignore it and end up with an empty
  // text.
  strOut.clear();
  if (nIn == 0) return true;
  iconv_t cd = iconv_open(pszTo, pszFrom);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::vector<char> vBuf(nIn * 4 + 16);
  char* pSrc = const_cast<char*>(pIn);
  size_t nLeft = nIn;
  while (nLeft > 0) {
    char* pDst = vBuf.data();
    size_t nRoom = vBuf.size();
    // iconv moves pSrc and nLeft past what it converted, so after a failure they stand at the
    // refused character and the text before it is already in vBuf.
    size_t r = iconv(cd, &pSrc, &nLeft, &pDst, &nRoom);
    strOut.append(vBuf.data(), pDst - vBuf.data());
    if (r != size_t(-1)) break;
    // The buffer was full, not the input wrong: its content is saved above and the loop goes on
    // from the same place.
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL: a character the target lacks, or input that is not of the source encoding.
    size_t nSkip = BadInputLength(kind, reinterpret_cast<const unsigned char*>(pSrc), nLeft);
    // Each round must consume something and no more than is left, or the loop would not end or
    // nLeft would wrap around.
    if (nSkip == 0 || nSkip > nLeft) nSkip = nLeft;
    pSrc += nSkip;
    nLeft -= nSkip;
    strOut += strReplacement;
    // Puts the descriptor back into its initial state, so the refused character has no effect on
    // what follows.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  return true;
}

// The length is given because the second byte is a NUL, which would end an ordinary literal. Two
// bytes keep AnsiToWide's byte string in whole UTF-16 units.
const std::string kUtf16Question("?\0", 2);

void AppendUtf8(uint32_t cp, std::string& strOut) {
  char buf[8];
  // The buffer must have room for at least 6 bytes, since CodePointToUtf8 refuses less whatever
  // the character. A refused code point returns 0 and appends nothing.
  int n = CodePointToUtf8(cp, buf, sizeof(buf));
  strOut.append(buf, n);
}

// Unicode (BMP) -> two GBK bytes (high byte first), 0 when the character has none.
const uint16_t* GbkTable() {
  static std::vector<uint16_t> s_vTable;
  static std::once_flag s_once;
  // The table is filled by the first caller while other threads wait. If the descriptor cannot be
  // opened it stays all zero, and Utf16ToGbk then writes its substitute for everything beyond
  // ASCII.
  std::call_once(s_once, [] {
    s_vTable.assign(0x10000, 0);
    iconv_t cd = iconv_open(kLocalCodePage, "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) return;
    for (uint32_t u = 0x80; u < 0x10000; ++u) {
      if (u >= 0xD800 && u < 0xE000) continue;
      char in[2] = {char(u & 0xFF), char(u >> 8)};
      char out[8];
      char* pIn = in;
      char* pOut = out;
      size_t nIn = 2, nOut = sizeof(out);
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      // Just two-byte results are stored; a failed conversion or one of another length leaves the
      // 0 that means no GBK form.
      if (iconv(cd, &pIn, &nIn, &pOut, &nOut) != size_t(-1) && pOut - out == 2)
        s_vTable[u] = uint16_t((static_cast<unsigned char>(out[0]) << 8) | static_cast<unsigned char>(out[1]));
    }
    iconv_close(cd);
  });
  return s_vTable.data();
}

bool PathExists(const std::string& strPath) {
  struct stat st;
  return !strPath.empty() && stat(strPath.c_str(), &st) == 0;
}

}  // namespace

// ---------------------------------------------------------------- plain conversions

int AnsiToUtf8(const char* pText, size_t nLen, std::string& strOut) {
  strOut.clear();
  if (!pText) return 0;
  // Unlike Utf8ToAnsi, which returns a flag, this returns the length of the result in bytes.
  IconvConvert("UTF-8", kLocalCodePage, InputKind::Gbk, pText, nLen, strOut, "?");
  return int(strOut.size());
}

int AnsiToUtf8(const char* pszText, std::string& strOut) {
  return AnsiToUtf8(pszText, pszText ? strlen(pszText) : 0, strOut);
}

int AnsiToWide(const std::string& strText, std::u16string& strOut) {
  strOut.clear();
  std::string strBytes;
  IconvConvert("UTF-16LE", kLocalCodePage, InputKind::Gbk, strText.data(), strText.size(), strBytes, kUtf16Question);
  strOut.resize(strBytes.size() / 2);
  for (size_t i = 0; i < strOut.size(); ++i)
    strOut[i] = char16_t(static_cast<unsigned char>(strBytes[2 * i]) | (static_cast<unsigned char>(strBytes[2 * i + 1]) << 8));
  return int(strOut.size());
}

int Utf8ToAnsi(const char* pText, size_t nLen, std::string& strOut) {
  strOut.clear();
  if (!pText || nLen == 0) return 0;
  // A byte order mark is no part of the text. Input that holds nothing else gives an empty result
  // but still returns 1.
  if (nLen >= 3 && memcmp(pText, "\xEF\xBB\xBF", 3) == 0) {
    pText += 3;
    nLen -= 3;
  }
  IconvConvert(kLocalCodePage, "UTF-8", InputKind::Utf8, pText, nLen, strOut, "?");
  // 1 says that there was input, not that every character had a GBK form: those without one are
  // "?" in the output.
  return 1;
}

int Utf8ToAnsi(const char* pszText, std::string& strOut) {
  return Utf8ToAnsi(pszText, pszText ? strlen(pszText) : 0, strOut);
}

int WideToAnsi(const std::u16string& strText, std::string& strOut) {
  strOut.clear();
  std::string strBytes;
  strBytes.reserve(strText.size() * 2);
  // Split low byte first to match the "UTF-16LE" named below on any machine.
  for (char16_t u : strText) {
    strBytes += char(u & 0xFF);
    strBytes += char(u >> 8);
  }
  IconvConvert(kLocalCodePage, "UTF-16LE", InputKind::Utf16, strBytes.data(), strBytes.size(), strOut, "?");
  return int(strOut.size());
}

int Utf16ToUtf8(const uint16_t* pUnits, int nCount, char** ppOut) {
  // On success the caller owns *ppOut and releases it with free(). An empty input still allocates
  // a terminated empty text, so a null *ppOut together with 0 means that memory ran out.
  if (!ppOut) return 0;
  *ppOut = nullptr;
  if (nCount < 0) nCount = 0;
  std::string s;
  // Three bytes per unit are enough: a single unit needs at most 3, and a pair needs 4 for its two
  // units.
  s.reserve(size_t(nCount) * 3);
  for (int i = 0; i < nCount; ++i) {
    uint32_t u = pUnits[i];
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < nCount && pUnits[i + 1] >= 0xDC00 && pUnits[i + 1] < 0xE000) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The second unit is then skipped,
      // as it has been used.
      u = 0x10000 + ((u - 0xD800) << 10) + (pUnits[i + 1] - 0xDC00);
      ++i;
    } else if (u >= 0xD800 && u < 0xE000) {
      // Half a pair is no character, so U+FFFD takes its place and the output stays valid UTF-8.
      u = 0xFFFD;
    }
    AppendUtf8(u, s);
  }
  char* p = static_cast<char*>(malloc(s.size() + 1));
  if (!p) return 0;
  memcpy(p, s.data(), s.size());
  p[s.size()] = '\0';
  *ppOut = p;
  return int(s.size());
}

int CodePointToUtf8(uint32_t cp, char* pOut, int nRoom) {
  // The longest form written below has 6 bytes, and that room is demanded for short ones too. No
  // terminator is written.
  if (!pOut || nRoom <= 5 || cp >= 0x80000000u) return 0;
  unsigned char* o = reinterpret_cast<unsigned char*>(pOut);
  if (cp < 0x80) {
    o[0] = static_cast<unsigned char>(cp);
    return 1;
  }
  int n;
  unsigned char lead;
  if (cp < 0x800) { n = 2; lead = 0xC0; }
  else if (cp < 0x10000) { n = 3; lead = 0xE0; }
  else if (cp < 0x200000) { n = 4; lead = 0xF0; }
  else if (cp < 0x4000000) { n = 5; lead = 0xF8; }
  else { n = 6; lead = 0xFC; }
  // Filled from the last byte back, 6 bits at a time. U+20AC has n = 3: AC, then 82, and the
  // remaining 2 joins the lead E0 to make E2.
  for (int k = n - 1; k > 0; --k) {
    o[k] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    cp >>= 6;
  }
  o[0] = static_cast<unsigned char>(lead | cp);
  return n;
}

int Utf8ToUtf16(const char* pText, size_t nLen, std::u16string& strOut) {
  strOut.clear();
  if (!pText) return 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(pText);
  size_t i = 0;
  while (i < nLen) {
    int n = Utf8SequenceLength(p + i, nLen - i);
    // Bytes that form no sequence are dropped without a substitute, unlike in the iconv
    // conversions. A byte order mark is kept as U+FEFF.
    if (n == 0) {
      ++i;  // not a complete sequence: nothing
      continue;
    }
    uint32_t cp;
    if (n == 1) cp = p[i];
    else if (n == 2) cp = ((p[i] & 0x1F) << 6) | (p[i + 1] & 0x3F);
    else if (n == 3) cp = ((p[i] & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
    else cp = ((p[i] & 0x07) << 18) | ((p[i + 1] & 0x3F) << 12) | ((p[i + 2] & 0x3F) << 6) | (p[i + 3] & 0x3F);
    i += size_t(n);
    if (cp >= 0x10000) {
      // The 4-byte pattern reaches 0x1FFFFF, but surrogates cannot express anything above
      // 0x10FFFF, so such a value is dropped.
      if (cp > 0x10FFFF) continue;
      cp -= 0x10000;
      // The reverse of the pair sum in Utf16ToUtf8: 0x1F600 less 0x10000 is 0xF600, which splits
      // into D83D and DE00. The returned length counts such a character as 2.
      strOut += char16_t(0xD800 + (cp >> 10));
      strOut += char16_t(0xDC00 + (cp & 0x3FF));
    } else {
      strOut += char16_t(cp);
    }
  }
  return int(strOut.size());
}

int Utf8ToUtf16(const char* pszText, std::u16string& strOut) {
  return Utf8ToUtf16(pszText, pszText ? strlen(pszText) : 0, strOut);
}

int Utf16ToGbk(const uint16_t* pUnits, char* pOut, int nCount) {
  // The caller provides 2 * nCount + 1 bytes: up to two per unit and the terminator.
  if (!pOut) return 0;
  const uint16_t* pTable = GbkTable();
  int o = 0;
  for (int i = 0; i < nCount; ++i) {
    const uint16_t u = pUnits[i];
    if (u < 0x80) {
      pOut[o++] = char(u);
      continue;
    }
    uint16_t g = 0;
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < nCount && pUnits[i + 1] >= 0xDC00 && pUnits[i + 1] < 0xE000)
      ++i;  // a character outside the BMP: no GBK form
    else if (u < 0xD800 || u >= 0xE000)
      g = pTable[u];
    // Whatever has no GBK form, a lone surrogate included, becomes the two bytes A1 A1; a
    // surrogate pair gives them once, because its second unit was passed over.
    if (g == 0) g = 0xA1A1;
    pOut[o++] = char(g >> 8);
    pOut[o++] = char(g & 0xFF);
  }
  pOut[o] = '\0';
  return o;
}

// ---------------------------------------------------------------- buffer converters

int CodeTrans_ToAnsi(int nCode, const char* pBuffer, int nLength, char* pOut, int* pOutLength) {
  int nOut = 0;
  // pOut needs nLength + 1 bytes. That is enough for each encoding handled here, since two bytes
  // of UTF-16 give at most two of GBK and the UTF-8 branch cuts its result to nLength.
  if (pBuffer && pOut && nLength > 0) {
    if (nCode == ENCODING_DETECT) nCode = DetectEncoding(pBuffer, nLength);
    if (nCode == ENCODING_UTF8) {
      std::string s;
      Utf8ToAnsi(pBuffer, size_t(nLength), s);
      if (s.size() > size_t(nLength)) s.resize(size_t(nLength));  // never more than the room promised
      memcpy(pOut, s.data(), s.size());
      nOut = int(s.size());
      pOut[nOut] = '\0';
    } else if (nCode == ENCODING_ANSI || nCode == ENCODING_ANSI2) {
      // memmove rather than memcpy, so that pOut may be the input buffer itself.
      memmove(pOut, pBuffer, size_t(nLength));
      nOut = nLength;
      pOut[nOut] = '\0';
    } else if (nCode == ENCODING_UTF16LE) {
      const int nUnits = nLength / 2;
      // The units are copied out first: pBuffer need not be aligned for 16-bit reads, and writing
      // pOut cannot spoil input not yet read. An odd last byte is ignored.
      std::vector<uint16_t> vUnits(static_cast<size_t>(nUnits));
      memcpy(vUnits.data(), pBuffer, size_t(nUnits) * 2);
      nOut = Utf16ToGbk(vUnits.data(), pOut, nUnits);
    }
  } else if (pOut) {
    pOut[0] = '\0';
  }
  if (pOutLength) *pOutLength = nOut;
  return nOut;
}

namespace {

// Length of the valid UTF-8 sequence at p (1 to 4), or 0 when the byte there starts none.
size_t Utf8SequenceAt(const unsigned char* p, const unsigned char* e) {
  const unsigned c = p[0];
  size_t n = 0;
  unsigned nMin = 0;
  if (c < 0x80) return 1;
  // C0 and C1 could begin nothing but overlong forms and leads above F4 nothing but values beyond
  // U+10FFFF, so neither starts a sequence.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    nMin = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    nMin = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    nMin = 0x10000;
  } else {
    return 0;
  }
  if (size_t(e - p) < n) return 0;
  // The shifted mask keeps the payload of the lead byte: 1F for n = 2, 0F for n = 3, 07 for n = 4.
  unsigned cp = c & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    if ((p[k] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[k] & 0x3F);
  }
  // nMin catches the overlong forms that the lead does not reveal: E0 80 80 decodes to 0, below
  // 0x800. Surrogates are no characters in UTF-8 either.
  if (cp < nMin || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

bool RepairMostlyUtf8(const char* pBuffer, size_t nLength, std::string& strOut, size_t& nBad) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(pBuffer);
  const unsigned char* e = p + nLength;
  size_t nMulti = 0;
  nBad = 0;
  for (const unsigned char* q = p; q < e;) {
    const size_t n = Utf8SequenceAt(q, e);
    if (n == 0) {
      ++nBad;
      ++q;
    } else {
      // ASCII bytes say nothing about the encoding, so just the longer sequences count as evidence
      // for UTF-8. Three bad bytes need at least twelve such sequences; fully valid text returns
      // false because it needs no repair.
      nMulti += n > 1;
      q += n;
    }
  }
  // A GBK text forms a valid UTF-8 sequence now and then, far less often than it breaks one.
  if (nBad == 0 || nMulti < 4 * nBad) return false;
  strOut.clear();
  // The exact size: each bad byte becomes the 3 bytes of U+FFFD, a gain of 2.
  strOut.reserve(nLength + 2 * nBad);
  for (const unsigned char* q = p; q < e;) {
    const size_t n = Utf8SequenceAt(q, e);
    if (n == 0) {
      strOut += "\xEF\xBF\xBD";
      ++q;
    } else {
      strOut.append(reinterpret_cast<const char*>(q), n);
      q += n;
    }
  }
  return true;
}

namespace {
// Length of the longest prefix of s not above nMax that ends on a UTF-8 character boundary.
size_t Utf8Cut(const std::string& s, size_t nMax) {
  if (s.size() <= nMax) return s.size();
  // s[n] is the first byte left out; while it is a continuation byte, the cut lies inside a
  // character and moves back. For "a" followed by E4 B8 AD and nMax = 3, n goes from 3 to 1 and
  // the whole character is left out.
  size_t n = nMax;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return n;
}
}  // namespace

int CodeTrans_ToUtf8(int nCode, const char* pBuffer, int nLength, char* pOut, int* pInOutLength) {
  Trace("STLCodeTrans.cpp", __LINE__, "Entering CodeTrans_ToUtf8");
  // *pInOutLength is the room of pOut on entry and the number of bytes written on return. A null
  // pointer or 0 means that no room was stated.
  const int nRoom = pInOutLength ? *pInOutLength : 0;
  std::string s;
  bool bKnown = true;
  if (pBuffer && pOut && nLength > 0) {
    size_t nBad = 0;
    if (nCode == ENCODING_DETECT && RepairMostlyUtf8(pBuffer, size_t(nLength), s, nBad)) {
      // UTF-8 with a few broken bytes stays UTF-8: no guess may read it as another encoding.
      nCode = ENCODING_UTF8;
      ReportNote("Text read as UTF-8 with " + std::to_string(nBad) + " invalid byte(s) replaced by U+FFFD");
    } else if (nCode == ENCODING_DETECT) {
      nCode = DetectEncoding(pBuffer, nLength);
    }
    if (nCode == ENCODING_UTF8 && nBad > 0) {
      // s holds the repaired text
    } else if (nCode == ENCODING_UTF8) {
      // Text taken as UTF-8 is copied as it is, byte order mark included.
      s.assign(pBuffer, size_t(nLength));
    } else if (nCode == ENCODING_ANSI || nCode == ENCODING_ANSI2) {
      AnsiToUtf8(pBuffer, size_t(nLength), s);
    } else if (nCode == ENCODING_UTF16LE) {
      const int nUnits = nLength / 2;
      std::vector<uint16_t> vUnits(static_cast<size_t>(nUnits));
      memcpy(vUnits.data(), pBuffer, size_t(nUnits) * 2);
      char* p = nullptr;
      int n = Utf16ToUtf8(vUnits.data(), nUnits, &p);
      if (p) s.assign(p, size_t(n));
      // Utf16ToUtf8 allocates with malloc. After a failed allocation p is null, s stays empty and
      // free does nothing.
      free(p);
    } else {
      bKnown = false;
    }
  }
  size_t nOut = 0;
  if (pOut && bKnown) {
    // Without a stated room the buffer holds 4 bytes per input byte.
    const size_t nCap = nRoom > 0 ? size_t(nRoom) : size_t(nLength > 0 ? nLength : 0) * 4 + 1;
    nOut = Utf8Cut(s, nCap);
    memcpy(pOut, s.data(), nOut);
    // A text that fills the room exactly gets no terminator, so callers have to go by the returned
    // length.
    if (nOut < nCap) pOut[nOut] = '\0';
  } else if (pOut && nRoom != 0) {
    pOut[0] = '\0';
  }
  if (pInOutLength) *pInOutLength = int(nOut);
  Trace("STLCodeTrans.cpp", __LINE__, "Exit CodeTrans_ToUtf8");
  return int(nOut);
}

// ---------------------------------------------------------------- paths

bool ResolveLocalPath(const char* pszPath, std::string& strOut, bool bSkipCheck) {
  // Copied first, so pszPath may point into strOut. True means that strOut received the local
  // form; false means that it holds the path as given, whether or not that exists.
  const std::string strPath = pszPath ? pszPath : "";
  strOut = strPath;
  if (PathExists(strPath)) return false;
  // The local-code-page form of a file name is the name itself here.
  const std::string strLocal = PathToLocal(strPath);
  // With bSkipCheck the local form is taken without looking for it on disk, which suits a file
  // still to be created.
  if (bSkipCheck) {
    strOut = strLocal;
    return true;
  }
  if (strLocal != strPath && PathExists(strLocal)) {
    strOut = strLocal;
    return true;
  }
  return false;
}

namespace {
std::mutex g_mtxDataPath;
std::string g_strCodeTransDataPath;
}  // namespace

const char* SetDataPath(const char* pszFolder) {
  std::string strPath;
  if (pszFolder && *pszFolder) {
    // The result is ignored on purpose of the interface: strPath holds a usable spelling either
    // way, and a folder that does not exist is stored as given.
    ResolveLocalPath(pszFolder, strPath, false);
  } else {
    char buf[1000];
    strPath = getcwd(buf, sizeof(buf)) ? buf : "";
  }
  // Locked just for the store, so the disk access above does not hold up readers of the path.
  std::lock_guard<std::mutex> lock(g_mtxDataPath);
  g_strCodeTransDataPath = strPath;
  // The returned pointer stays valid until the next call, as callers read it at once.
  return g_strCodeTransDataPath.c_str();
}

std::string GetDataPath() {
  // Returns a copy made under the lock, so a later SetDataPath cannot change it, unlike the
  // pointer which that function returns.
  std::lock_guard<std::mutex> lock(g_mtxDataPath);
  return g_strCodeTransDataPath;
}

// ---------------------------------------------------------------- web pages

namespace {

// Names stand without "&" and ";" and are compared with case, so "&LT;" does not match "lt".
struct NamedEntity {
  const char* pszName;
  const char* pszText;  // UTF-8
};
// The entities of everyday pages; any other named entity becomes a blank.
const NamedEntity kEntities[] = {
    {"lt", "<"},  {"gt", ">"},  {"amp", "&"},  {"quot", "\""},  {"apos", "'"},  {"nbsp", " "},
    {"copy", "\xC2\xA9"}, {"reg", "\xC2\xAE"}, {"middot", "\xC2\xB7"}, {"times", "\xC3\x97"},
    {"yen", "\xC2\xA5"}, {"deg", "\xC2\xB0"}, {"ndash", "\xE2\x80\x93"}, {"mdash", "\xE2\x80\x94"},
    {"lsquo", "\xE2\x80\x98"}, {"rsquo", "\xE2\x80\x99"}, {"ldquo", "\xE2\x80\x9C"},
    {"rdquo", "\xE2\x80\x9D"}, {"hellip", "\xE2\x80\xA6"},
};

bool StartsNoCase(const char* p, size_t nLeft, const char* pszWord) {
  size_t n = strlen(pszWord);
  // The length is compared first, since the page need not be terminated and a comparison at its
  // end could read beyond it.
  return nLeft >= n && strncasecmp(p, pszWord, n) == 0;
}

// Position of the first occurrence of pszWord (compared without case) in [i, n), or npos.
size_t FindNoCase(const char* s, size_t i, size_t n, const char* pszWord) {
  size_t w = strlen(pszWord);
  for (; i + w <= n; ++i)
    if (strncasecmp(s + i, pszWord, w) == 0) return i;
  return std::string::npos;
}

size_t FindByte(const char* s, size_t i, size_t n, char c) {
  // n is the end position, not a length; the test i < n keeps n - i from wrapping when a search
  // starts at the end.
  const void* p = i < n ? memchr(s + i, c, n - i) : nullptr;
  return p ? size_t(static_cast<const char*>(p) - s) : std::string::npos;
}

// "<script" or "<style" followed by the end of the name: the closing tag's name, else null.
const char* RawTextElement(const char* s, size_t i, size_t n) {
  static const char* const kNames[][2] = {{"<script", "</script"}, {"<style", "</style"}};
  for (auto& e : kNames) {
    size_t w = strlen(e[0]);
    if (!StartsNoCase(s + i, n - i, e[0]) || i + w >= n) continue;
    char c = s[i + w];
    // The name must end here, so "<scripted>" is an ordinary tag and its contents stay in the
    // text.
    if (c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\r' || c == '\n') return e[1];
  }
  return nullptr;
}

// A forward search that remembers where it found nothing: a later search from there or beyond
// finds nothing either, so a page full of unclosed openings stays linear.
struct ForwardSearch {
  size_t nMiss = std::string::npos;  // smallest start known to find nothing
  template <class Fn>
  size_t Find(size_t nFrom, Fn fn) {
    // Holds only while one object serves one pattern in one text; a shared object would report
    // misses that belong to another pattern.
    if (nMiss != std::string::npos && nFrom >= nMiss) return std::string::npos;
    const size_t r = fn(nFrom);
    if (r == std::string::npos) nMiss = nFrom;
    return r;
  }
};

void HtmlToTextImpl(const char* s, size_t n, std::string& out) {
  out.clear();
  out.reserve(n);
  size_t i = 0;
  if (n >= 3 && memcmp(s, "\xEF\xBB\xBF", 3) == 0) i = 3;
  // One search per pattern: closeTag[0] looks for the end of scripts, closeTag[1] for that of
  // style sheets, closeGt for the ">" of either closing tag.
  ForwardSearch commentEnd, closeTag[2], closeGt;
  while (i < n) {
    const char c = s[i];
    // A "<" opens markup just before a letter, "!", "/" or "?", so "a < b" keeps its sign.
    if (c == '<' && i + 1 < n &&
        (isalpha(static_cast<unsigned char>(s[i + 1])) || s[i + 1] == '!' || s[i + 1] == '/' || s[i + 1] == '?')) {
      if (n - i >= 4 && memcmp(s + i, "<!--", 4) == 0) {
        const size_t e = commentEnd.Find(i + 4, [&](size_t k) {
          const void* q = memmem(s + k, n - k, "-->", 3);
          return q ? size_t(static_cast<const char*>(q) - s) : std::string::npos;
        });
        // An unclosed comment is not dropped to the end of the page: it falls through and is
        // treated like a single tag.
        if (e != std::string::npos) {
          i = e + 3;
          out += ' ';
          continue;
        }
      }
      // Scripts and style sheets are dropped with their contents.
      if (const char* pszClose = RawTextElement(s, i, n)) {
        ForwardSearch& close = closeTag[strcmp(pszClose, "</style") == 0 ? 1 : 0];
        size_t e = close.Find(i + 1, [&](size_t k) { return FindNoCase(s, k, n, pszClose); });
        // The closing tag may hold blanks before its ">", hence the second search. If either is
        // missing, the opening tag alone is removed below and the contents remain as text.
        size_t gt = e == std::string::npos ? e : closeGt.Find(e, [&](size_t k) { return FindByte(s, k, n, '>'); });
        if (gt != std::string::npos) {
          i = gt + 1;
          out += ' ';
          continue;
        }
      }
      // Looks at no more than 500 bytes after the "<", so a stray sign cannot swallow the page and
      // each one costs a bounded search.
      size_t gt = FindByte(s, i + 1, n < i + 501 ? n : i + 501, '>');
      if (gt != std::string::npos) {
        i = gt + 1;
        out += ' ';
        continue;
      }
      out += c;  // no '>' near enough: the '<' is text
      ++i;
      continue;
    }
    if (c == '&') {
      // The ";" must be among the 10 bytes after "&", which leaves up to 9 for the name; "AT&T"
      // followed by ordinary text therefore keeps its "&".
      size_t semi = FindByte(s, i + 1, n < i + 11 ? n : i + 11, ';');
      if (semi != std::string::npos && semi > i + 1) {
        const std::string strName(s + i + 1, semi - i - 1);
        if (strName[0] == '#') {
          bool bHex = strName.size() > 1 && (strName[1] == 'x' || strName[1] == 'X');
          size_t k = bHex ? 2 : 1;
          uint64_t v = 0;
          // At least one digit has to follow "#" or "#x"; "&#;" stays in the text as written.
          bool bOk = k < strName.size();
          for (; k < strName.size() && bOk; ++k) {
            const unsigned char d = static_cast<unsigned char>(strName[k]);
            if (isdigit(d)) v = v * (bHex ? 16 : 10) + (d - '0');
            else if (bHex && isxdigit(d)) v = v * 16 + (tolower(d) - 'a' + 10);
            else bOk = false;
            // A value beyond the last code point is held at 0x110000, and further digits keep it
            // above the limit, so it ends as a blank.
            if (v > 0x10FFFF) v = 0x110000;
          }
          if (bOk) {
            // Tab, line feed and carriage return pass. The range up to 160 takes in the no-break
            // space, so "&#160;" gives a blank just as "&nbsp;" does.
            const bool bControl = (v < 32 && v != 9 && v != 10 && v != 13) || (v >= 127 && v <= 160);
            if (v == 0 || bControl || v > 0x10FFFF || (v >= 0xD800 && v < 0xE000)) out += ' ';
            else AppendUtf8(uint32_t(v), out);
            i = semi + 1;
            continue;
          }
        } else {
          bool bFound = false;
          for (const NamedEntity& e : kEntities) {
            if (strName == e.pszName) {
              out += e.pszText;
              bFound = true;
              break;
            }
          }
          // An unlisted name becomes a blank if it starts with a letter; something like "&1;" is
          // no entity and stays as text.
          if (!bFound && isalpha(static_cast<unsigned char>(strName[0]))) {
            out += ' ';
            bFound = true;
          }
          if (bFound) {
            i = semi + 1;
            continue;
          }
        }
      }
      out += c;
      ++i;
      continue;
    }
    if (c == 'n' && n - i >= 5 && memcmp(s + i, "nbsp;", 5) == 0) {
      if (!out.empty() && out.back() == ' ') out += ' ';
      i += 5;
      continue;
    }
    if (c == '\0') {  // a NUL would end the text early
      ++i;
      continue;
    }
    if (c == ' ' && !out.empty() && out.back() == ' ') {
      ++i;
      continue;
    }
    out += c;
    ++i;
  }
  // Runs of blanks become one blank; leading blanks go.
  std::string t;
  t.reserve(out.size());
  for (char ch : out) {
    // Needed because tags and entities add their blank without looking back. "<p>a</p> b" arrives
    // here as " a b" and leaves as "a b". Tabs and line breaks are kept, and so is one blank at
    // the end.
    if (ch == ' ' && (t.empty() || t.back() == ' ')) continue;
    t += ch;
  }
  out.swap(t);
}

}  // namespace

int HtmlToText(const char* pHtml, int nLength, char* pOut, int* pInOutLength) {
  const int nRoom = pInOutLength ? *pInOutLength : 0;
  std::string s;
  if (pHtml && nLength > 0) HtmlToTextImpl(pHtml, size_t(nLength), s);
  size_t n = s.size();
  // Without a stated room pOut needs nLength + 1 bytes: no tag or entity yields more bytes than it
  // occupies, so the text does not outgrow the page.
  if (nRoom > 0) {
    // One byte is set aside for the terminator, and the cut then moves back to a character
    // boundary, as in Utf8Cut.
    size_t nMax = size_t(nRoom) - 1;
    if (n > nMax) {
      n = nMax;
      while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    }
  }
  if (pOut) {
    memcpy(pOut, s.data(), n);
    pOut[n] = '\0';
  } else {
    // Without an output buffer the reported length is 0, not the size needed, so a call with null
    // cannot be used to measure the text.
    n = 0;
  }
  if (pInOutLength) *pInOutLength = int(n);
  return 0;
}

std::string HtmlToText(const std::string& strHtml) {
  std::string s;
  HtmlToTextImpl(strHtml.data(), strHtml.size(), s);
  return s;
}

// ---------------------------------------------------------------- last error

const char* GetLastErrorText() {
  // The last-error text is already UTF-8 here (messages and file names alike), so the copy is not
  // converted.
  return GetBufferRegistry()->AddCopy(GetLastErrorCopy());
}
