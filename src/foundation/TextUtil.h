// Small text functions shared by every subsystem. Texts are NUL-terminated byte strings; in GBK a
// byte with its high bit set starts a two-byte character. "Blank" is space, tab, carriage return
// or line feed unless a function says otherwise. Nothing here keeps state between calls except
// the tokenizer state, which belongs to the caller.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// ---- Characters and counting ----

// Code of the character at nPos (first * 256 + second for a two-byte character whose second byte
// lies before nLen; else the byte, A-Z lower-cased); nPos moves past it.
int NextGbkChar(const char* pText, int& nPos, int nLen);
// Copies the first GBK character with a NUL into pOut (at least 3 bytes); its length, 0 at the end.
int GetGbkChar(const char* pText, char* pOut);
// Length 2 and nCode = first * 256 + second for a two-byte character; else length 1 and the byte
// as a signed value; at the end length 0 and nCode -1.
int GetGbkCode(const char* pText, int& nCode);
// Copies the first UTF-8 character with a NUL into pOut (at least 7 bytes); its length (0 at NUL).
int GetUtf8Char(const char* pText, char* pOut);
// Multi-byte characters go to nMulti, single non-blank bytes to nSingle; returns the sum.
int CountTextChars(const char* pText, int& nSingle, int& nMulti, bool bUtf8);
// One text per character (blanks included); the list is emptied first; the count.
int SplitToChars(const char* pText, std::vector<std::string>& vChars, bool bUtf8);
// Characters of the text (nLen bytes, 0 = whole text) found in the set: a two-byte character at
// an even byte offset of the set, a single byte anywhere in it.
int CountCharsInSet(const char* pSet, const char* pText, int nLen = 0);
// Bytes other than tab, carriage return, line feed and space.
int CountNonBlankChars(const char* pText);

// ---- Searching and comparing ----

// First occurrence of pWanted that starts on a GBK character boundary; null when pWanted is empty
// or absent. Never matches across a character boundary.
const char* GbkStrStr(const char* pText, const char* pWanted);
char* GbkStrStr(char* pText, const char* pWanted);
// Binary search comparing without (ASCII) case; -1 when absent.
int FindSortedString(const char* pText, const std::vector<std::string>& vSorted);
bool ContainsInt(int nValue, const std::vector<int>& vValues);
// Index of the first largest value; -1 for an empty list. The list is consumed.
int ArgMaxFloat(std::vector<float> vValues);
// Appends every a of vA (sorted) for which a + nOffset occurs in vB (sorted); vOut's size.
int IntersectWithOffset(const std::vector<int>& vA, const std::vector<int>& vB, int nOffset,
                        std::vector<int>& vOut);
// Whether byte position nPos lies inside a pair pOpen ... pClose.
bool IsInsidePair(const char* pText, const char* pOpen, const char* pClose, int nPos);
// Finds pWanted in pText from nOffset ignoring space, CR and LF. 0 on a full match (nStart/nEnd
// bound it in pText); -1 when absent; when pText runs out first, nOffset is lowered by the position
// reached and the number of wanted bytes matched is returned.
int FindIgnoringBlanks(const char* pText, const char* pWanted, int& nStart, int& nEnd, int& nOffset);
// Whether the texts match ignoring blanks, tags of pFirst ("<...>" within 15 bytes) and marks of
// pSecond ("[...]" within 15 bytes); nPos is the position reached in pSecond. nLimit -1: none.
bool MatchIgnoringMarkup(const char* pFirst, const char* pSecond, int& nPos, int nLimit = -1);

// ---- Splitting and reading values ----

struct TokenizerState {
  bool bKeepNumbers = false;  // keep 1.5 and 1,000 as one token
  bool bAtEnd = false;        // the last token ran to the end of the text
  char* pStart = nullptr;
  char* pEnd = nullptr;
  char cSaved = 0;            // the byte a NUL replaced at the end of the last token
  char* pPos = nullptr;
  std::string strDelimRun;    // delimiters and blanks that followed the last token
};

// Next token of pText (null: go on with the previous text) up to pEnd (null: the text's end),
// NUL-terminated in place; null when none is left.
char* Tokenize(TokenizerState& state, char* pText, char* pEnd, const char* pszDelims);
// The text split at any of the delimiter bytes; trailing CR/LF of each token removed, empty tokens
// dropped. The list is emptied first; the count.
int SplitByChars(const char* pText, const char* pszDelims, std::vector<std::string>& vOut);
// Next line (or "^^"-marked piece) of pText, cut in place: the byte at the cut is saved in cSaved
// and replaced by NUL; pCut is the cut position (null when the piece runs to the end). Returns the
// piece's start, null for an empty text. The caller puts cSaved back before the next call and
// goes on at pCut. With marks allowed, a piece that starts with "^^" and has a closing "^^" is
// the text between them (bMarked set; the closing marks are used up and pCut lies after them).
char* StrLine(char* pText, char*& pCut, char& cSaved, bool& bMarked, bool bMarksAllowed);
// Value between the first "<name>" and the next "</name>" (to the end when not closed); the
// position of the closing tag, or null (value empty).
const char* GetTagText(const char* pText, const char* pszName, std::string& strValue);
int GetTagInt(const char* pText, const char* pszName);
// GetTagText into pBuf (nBufSize bytes, value cut to fit); 1 when found, else 0 and "".
int GetTagTextBuf(const char* pText, const char* pszName, char* pBuf, size_t nBufSize);
// Value of name="..." ; null and "" when absent or found after pLimit; else the closing quote.
const char* GetAttrText(const char* pText, const char* pszName, std::string& strValue,
                        const char* pLimit = nullptr);
// Value in quotes after the first "\"name\":"; the closing quote, or null (value empty).
const char* GetJsonText(const char* pText, const char* pszName, std::string& strValue);
int GetJsonInt(const char* pText, const char* pszName);

// ---- Normalising (GBK) ----

// Full-width digits, letters and the punctuation table become ASCII; whether anything changed.
bool ToHalfWidth(char* pText);
bool ToHalfWidth(std::string& strText);
// GBK full-width form of . , ; : ? ! % ( ) { + } [ ] / = into pOut (at least 3 bytes); false (and
// the byte itself) for other bytes.
bool ToFullWidthPunct(char c, char* pOut);
bool ToFullWidthPunct(char c, std::string& strOut);
void NormalizeForMatch(char* pText);
void NormalizeForMatch(std::string& strText);
// Runs of blanks become one space; leading and trailing blanks dropped.
void CollapseBlanks(char* pText);
void CollapseBlanks(std::string& strText);
// strOut = pText without trailing CR/LF (one byte kept at least) and without blanks, except a
// blank next to an ASCII letter.
void RemoveBlanks(const char* pText, std::string& strOut);
// Removes leading and trailing blanks and full-width spaces; false only for an empty text.
bool TrimWideBlanks(char* pText);
bool TrimWideBlanks(std::string& strText);
// Replaces every occurrence of a non-empty strOld; the count.
int ReplaceAll(std::string& strText, const std::string& strOld, const std::string& strNew);
// Appends "\r\n" and nCount indent bytes.
void AppendLineIndent(std::string& strText, int nCount, char cIndent);

// ---- Number and language tests (GBK; nLen 0 = whole text) ----

bool IsNumberExpression(const char* pText, int nLen = 0);
bool IsShortNumber(const char* pText, int nLen = 0);
// Whether the text can stand before 年.
bool IsYearNumber(const char* pText, int nLen = 0);
bool IsMostlyLatin(const char* pText);
// UTF-8 text ending in ; . : ) or (longer than 3 bytes) in 。：！；）
bool EndsWithClausePunct(const std::string& strUtf8);

// ---- Paths, files, records ----

// Joins a folder and a name with '/' (no doubled separator; an empty folder gives the name).
std::string JoinPath(const std::string& strFolder, const std::string& strName);
// Extension: after the last "." of the file name (empty when none), without the dot. The rest is
// split at its last '/' (a backslash is part of a name): folder without trailing separators ("."
// when none), name.
void SplitPath(const std::string& strPath, std::string& strFolder, std::string& strName,
               std::string& strExt);
// Folder before the last separator and name after it; without one the current folder and the
// whole path. Returns strName.
const std::string& SplitFolderAndName(const std::string& strPath, std::string& strFolder,
                                      std::string& strName);
// strOut = the path's folder (the current folder when none) joined with its name.
void MakeFullPath(std::string& strOut, const std::string& strPath);
// Outputs written beside a user's document carry a mark (an extended attribute) so that a later
// check replaces only its own earlier outputs, never a file of the user's with the same name.
bool IsOurOutput(const std::string& strPath);
void MarkOurOutput(const std::string& strPath);
// Writes the bytes under a temporary name, marks them as ours and renames them into place.
bool WriteOurOutput(const std::string& strPath, const std::string& strBytes);
// A single file name: not empty, not "." or "..", no '/'.
bool NameStaysInFolder(const std::string& strName);
// Copies in chunks of nChunk bytes into a new destination; false (with error-log lines) when a
// file cannot be opened or written.
bool CopyFileChunks(const std::string& strSource, const std::string& strDest, int nChunk);
// Lines of an open file (1000-byte line buffer); rewound before and after.
int CountFileLines(FILE* fp);

struct MailAddress {
  std::string strUser;       // lower-case
  std::string strDomain;     // lower-case
  std::string strName;       // display name (GBK or other characters before the address)
  std::string strLatinName;  // ASCII name before the address
  std::string strRole;       // "recv", "copy_to", "secret_to" or "send"
};
// Addresses of a (GBK) mail header with their role; the list is emptied first; the count.
int ParseMailAddresses(const char* pHeader, std::vector<MailAddress>& vOut);
// Appends a 4-byte value (network order when set) to the malloc'd buffer pBuf, growing the
// capacity to nUsed + 1024 when fewer than 10 bytes are free; the new used size.
int AppendInt32(char*& pBuf, int nUsed, int& nCapacity, int32_t nValue, bool bNetworkOrder);
