// UTF-8 callers' texts in and out of the engine's internal encoding with a byte map between the two,
// so records and output text are cut from the caller's own bytes: a character the internal encoding
// cannot hold goes in as the translator's blank run and comes back as itself.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CCodeTran;

class CCallerText {
 public:
  // The internal form of every character, read once from the translator (UTF-8 callers, mode 1);
  // null when the translator's answers are not one character for one character.
  static std::unique_ptr<CCallerText> Build(const CCodeTran& tran);

  // The caller's text in internal form, each internal byte's caller offset in vMap (one more entry
  // for the end), and the offset of the first byte that is not UTF-8 (-1 when all are). A leading
  // byte-order mark is left out; runs of characters without an internal form become "^^", one blank
  // per character and "^^", as the translator writes them.
  void ToInternal(const std::string& strCaller, std::string& strInternal, std::vector<int32_t>& vMap,
                  int& nFirstInvalid) const;
  // Appends caller bytes [nFrom, nTo) to strOut, with U+FFFD for each byte that is not UTF-8.
  static void AppendCallerBytes(const std::string& strCaller, int nFrom, int nTo, bool bHasInvalid,
                                std::string& strOut);

 private:
  struct Entry {
    uint8_t nLen;  // 0: no internal form
    char aBytes[3];
  };
  std::vector<Entry> m_vTable;  // by code point 0..0xFFFF
};

// The byte length of the valid UTF-8 character at p (code point in nCode), 0 when the bytes there
// are not one.
int Utf8CharAt(const unsigned char* p, const unsigned char* pEnd, uint32_t& nCode);
