// Plain conversions between the local code page (GBK, code page 936), UTF-8 and UTF-16, encoding
// detection over "CodeTrans.model", the buffer converters built on it, path helpers, HtmlToText and
// GetLastErrorText.
//
// Text conversions go through an iconv descriptor opened for each call (no locale is touched).
// File names are UTF-8 bytes on this platform: the path helpers below never convert them.
#pragma once
#include <cstdint>
#include <string>

// Encoding codes: results of DetectEncoding and arguments of the buffer converters.
enum EncodingCode {
  ENCODING_DETECT = 0,  // undetermined: detect
  ENCODING_UTF8 = 1,
  ENCODING_ANSI = 2,    // the local code page (GBK)
  ENCODING_ANSI2 = 3,   // the local code page (GBK)
  ENCODING_UTF16LE = 8,
};

// The data folder that SetDataPath last resolved (empty before it).
std::string GetDataPath();

// ---- plain conversions ----

// Local-code-page text to UTF-8 (replaces strOut); the UTF-8 length. Bytes that are no GBK
// character become '?'.
int AnsiToUtf8(const char* pszText, std::string& strOut);
int AnsiToUtf8(const char* pText, size_t nLen, std::string& strOut);
// UTF-16 of local-code-page text; the number of code units.
int AnsiToWide(const std::string& strText, std::u16string& strOut);
// UTF-8 text (a leading byte-order mark skipped) to the local code page; 1, or 0 for an empty
// text. Characters without a GBK form and bytes that are not UTF-8 become '?'.
int Utf8ToAnsi(const char* pszText, std::string& strOut);
int Utf8ToAnsi(const char* pText, size_t nLen, std::string& strOut);
// The local-code-page form of UTF-16 text; its length.
int WideToAnsi(const std::u16string& strText, std::string& strOut);
// UTF-8 of nCount code units (surrogate pairs give one 4-byte character; a lone surrogate gives
// U+FFFD) in a new NUL-terminated buffer that the caller frees with free(); the length.
int Utf16ToUtf8(const uint16_t* pUnits, int nCount, char** ppOut);
// The classic UTF-8 form of a code point below 2^31 (1 to 6 bytes); 0 when pOut is null, nRoom
// is 5 or less, or the code point is too large.
int CodePointToUtf8(uint32_t nCodePoint, char* pOut, int nRoom);
// UTF-16 of UTF-8 text (4-byte sequences become surrogate pairs; other bytes of 0x80 or more that
// start no complete sequence produce nothing); the number of code units.
int Utf8ToUtf16(const char* pszText, std::u16string& strOut);
int Utf8ToUtf16(const char* pText, size_t nLen, std::u16string& strOut);
// GBK of nCount code units into pOut, which must hold 2 * nCount + 1 bytes: a unit below 128 is
// its byte, another character its two GBK bytes, or A1 A1 (the full-width blank) when it has none
// (a surrogate pair is one character). The output ends with a NUL; returns its length.
int Utf16ToGbk(const uint16_t* pUnits, char* pOut, int nCount);

// Path helpers of the platform: the conversions of a file name between UTF-8 and the local code
// page are the identity.
inline std::string PathToLocal(const std::string& strPath) { return strPath; }
inline std::string PathFromLocal(const std::string& strPath) { return strPath; }

// ---- detection and buffer converters ----

// Encoding code of the buffer: 1 for a UTF-8 byte-order mark, else the model's verdict
// (0 when no model is loaded).
int DetectEncoding(const char* pBuffer, int nLength);
// A text that is UTF-8 but for a few invalid bytes (far more valid multi-byte characters than
// broken bytes): strOut is the text with every invalid byte replaced by U+FFFD, nBad their number.
// False, strOut unchanged, when the text is valid UTF-8 or not mostly UTF-8.
bool RepairMostlyUtf8(const char* pBuffer, size_t nLength, std::string& strOut, size_t& nBad);

// Converts a buffer of nLength bytes in encoding nCode (0: detect) to the local code page.
// pOut must hold nLength + 1 bytes. Code 8 reads nLength / 2 code units. *pOutLength receives the
// number of bytes produced (0 for an unknown code), which is also returned.
int CodeTrans_ToAnsi(int nCode, const char* pBuffer, int nLength, char* pOut, int* pOutLength);
// Converts a buffer of nLength bytes in encoding nCode (0: detect) to UTF-8. *pInOutLength gives
// the room of pOut (0: pOut holds 4 bytes per input byte) and receives the length written, which
// is also returned. A cut falls on a character boundary; pOut ends with a NUL when there is room.
int CodeTrans_ToUtf8(int nCode, const char* pBuffer, int nLength, char* pOut, int* pInOutLength);

// ---- paths ----

// A path that exists is used unchanged (false). Otherwise its local-code-page form, which on this
// platform is the path itself, is taken only with bSkipCheck (true); without it the path stays
// unchanged (false).
bool ResolveLocalPath(const char* pszPath, std::string& strOut, bool bSkipCheck = false);
// Sets the data path to the folder (or to the current folder when it is null or empty) and
// returns it.
const char* SetDataPath(const char* pszFolder);

// ---- web pages and the last error ----

// Strips a web page down to its text into pOut. *pInOutLength gives the room of pOut (0: it holds
// nLength + 1 bytes) and receives the text's length. Returns 0.
int HtmlToText(const char* pHtml, int nLength, char* pOut, int* pInOutLength);
std::string HtmlToText(const std::string& strHtml);

// A copy of the last-error text registered in g_pBufferRegistry (made when there is none).
const char* GetLastErrorText();
