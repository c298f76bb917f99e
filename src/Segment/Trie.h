// A word-and-tag trie over a node array: the engine's user dictionary ("UserDict.pdat").
// Look-ups never write into the trie, so any number of readers may share it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One node, 64 bytes in the file.
struct TrieNode {
  int32_t nCode;        // GBK double byte as high x 256 + low, or a single byte (A-Z folded); 0 for the root
  int32_t nChildren;
  int32_t nFirstChild;  // -1 none
  int32_t nWord;        // word number, -1 when no word ends here
  char szTag[40];
  int32_t nNextSibling; // -1 none
  int32_t nAdded;       // times the word was added
};
static_assert(sizeof(TrieNode) == 64, "TrieNode is 64 bytes");

class CTrie {
 public:
  static const int kTagSize = 40;

  CTrie();
  virtual ~CTrie();

  // 2 when the word has now been added twice or more, else 1 (also for ignored lines).
  int AddLine(const char* pszLine, bool bWholeLine = false);
  // AddLine for a line whose word is there already, numbered and with the same tag: only its count
  // of additions grows (atomically, so readers sharing the trie may do it at once). The result of
  // AddLine, or 0 when the line needs AddLine itself.
  int AddAgain(const char* pszLine);
  // Word number of the line's first blank-separated word, or -1.
  int Find(const char* pszLine) const;
  // Byte length of the longest word at the start of the text (0 none); its number (-1 none) and,
  // when pszTag is given (kTagSize bytes), its tag.
  int LongestMatch(const char* pszText, int* pnNumber, char* pszTag = nullptr) const;
  // The word's old number (the node loses it), or -1.
  int DeleteWord(const char* pszWord);

  bool Load(const std::string& strPath);
  // Refuses a trie whose word counter is 0.
  bool Save(const std::string& strPath) const;

  int GetWordCounter() const { return m_nWordCounter; }
  int GetNodeCount() const { return (int)m_vNodes.size(); }

 private:
  int FindNode(const char* pszWord, size_t nLen) const;
  int FindChild(int nNode, int nCode) const;
  int Append(int nCode);
  void IndexRootChild(int nChild);

  static const int kCodes = 65536;

  int32_t m_nWordCounter = 0;
  int32_t m_nReserved = 0;
  std::vector<TrieNode> m_vNodes;
  int32_t m_nCapacity = 0;
  int32_t m_nRoot = -1;
  std::vector<int32_t> m_vRootChild;  // first root child of each code; empty until the root has one
  bool m_bNoRootIndex = false;
};
