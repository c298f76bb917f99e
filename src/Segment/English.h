// Pieces of mostly Latin text: tokens at fixed delimiters, word ids from the English dictionary,
// word shapes and POS tags, user and field dictionary words, and the piece's output text.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct EnglishToken {
  int32_t nStart = 0;
  int32_t nLength = 0;
  char szPOS[40] = {0};
  int32_t nPOS = 255;
  int32_t nId = -1;
  int32_t nShape = 0;
  std::string strText;
  std::string strBase;
  int32_t nFlag = 1;
  bool bDictWord = false;  // a user or field dictionary word
  bool bUrl = false;       // a URL with its path, query and fragment
  bool bMarked = false;    // characters the internal encoding cannot hold
};

// Byte length of the URL that begins at p ("scheme://..." or "www."), 0 when none begins there; the
// characters of a URL up to a blank or any other byte, less sentence marks at its end.
int UrlLengthAt(const char* p, int nLen);

class CEnglish {
 public:
  CEnglish();
  // The token list of the piece (each token tagged).
  const std::vector<EnglishToken>& Tokenize(const char* pPiece, int nLen, bool bPOS);
  // Output text of the last piece; the dictionaries may join tokens (bUserDict).
  const std::string& MergeWithDictionaries(const char* pPiece, int nLen, bool bPOS, bool bUserDict);
  const std::vector<EnglishToken>& Tokens() const { return m_vTokens; }
  // Where the output text of the last piece copies the piece: output offset, piece offset, length.
  struct Span {
    int32_t nOut;
    int32_t nSrc;
    int32_t nLen;
  };
  const std::vector<Span>& Spans() const { return m_vSpans; }
  // POS index of a text (255 when the dictionary does not know it); the word id through pnId.
  static int EnglishPOS(const char* pText, int nLen, int* pnId);
  // False only for a word of letters that is not in the dictionary under any tried form.
  static bool EnglishWordIsValid(const char* pszWord);
  static int WordShape(const char* pText, int nLen, int* pnPOS);

 private:
  int TagWord(EnglishToken& t, bool bPOS);
  void AppendText(const EnglishToken& t) {
    m_vSpans.push_back(Span{(int32_t)m_strOutput.size(), t.nStart, (int32_t)t.strText.size()});
    m_strOutput += t.strText;
  }
  std::vector<EnglishToken> m_vTokens;
  std::string m_strOutput;
  std::vector<Span> m_vSpans;
};
