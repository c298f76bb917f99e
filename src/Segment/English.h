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
};

class CEnglish {
 public:
  CEnglish();
  // The token list of the piece (each token tagged).
  const std::vector<EnglishToken>& Tokenize(const char* pPiece, int nLen, bool bPOS);
  // Output text of the last piece; the dictionaries may join tokens (bUserDict).
  const std::string& MergeWithDictionaries(const char* pPiece, int nLen, bool bPOS, bool bUserDict);
  const std::vector<EnglishToken>& Tokens() const { return m_vTokens; }
  // POS index of a text (255 when the dictionary does not know it); the word id through pnId.
  static int EnglishPOS(const char* pText, int nLen, int* pnId);
  // False only for a word of letters that is not in the dictionary under any tried form.
  static bool EnglishWordIsValid(const char* pszWord);
  static int WordShape(const char* pText, int nLen, int* pnPOS);

 private:
  int TagWord(EnglishToken& t, bool bPOS);
  std::vector<EnglishToken> m_vTokens;
  std::string m_strOutput;
};
