// Word dictionary: words (GBK, or single-byte text in mode 1) to dense integer handles,
// compiled into a double-array trie and stored as a ".pdat" file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One cell of the double array; a free cell is -1, -1, -1.
struct PdatCell {
  int32_t nBase;    // >0 children at base + column; <0 word end, children at -base + column
  int32_t nCheck;   // parent cell index, -2 for the first level, -1 when free
  int32_t nHandle;  // the word's handle at a word end, else -1
};

// Text and frequency of one word added with kept text; record h belongs to handle h.
struct WordFreqRecord {
  std::string strText;
  int32_t nFreq = 1;
};

// One dictionary word found in a text by CPDAT::FindWords.
struct WordMatch {
  int32_t nHandle = -1;
  int32_t nStart = 0;   // byte offset in the scanned text
  int32_t nLength = 0;  // byte length
  double dWeight = 0.0;
};

// Dictionary modes.
enum PdatMode {
  PDAT_MODE_GBK = 0,         // GBK text, ASCII capitals folded to small letters
  PDAT_MODE_BYTES = 1,       // every byte is one character, no folding
  PDAT_MODE_GBK_NORMAL = 2,  // GBK text with full-width, bracket, quote and separator normalisation
};

// FindWords scan types.
enum PdatScanType {
  PDAT_SCAN_PLAIN = 0,
  PDAT_SCAN_KEYWORD = 1,      // passes over characters that are not digits, a-z or GB2312 hanzi
  PDAT_SCAN_NO_BOUNDARY = 2,  // no ASCII word-boundary test
};

// The object holds two 65,536-entry tables: create it on the heap.
//
// Lifecycle: construct, Reset, AddWord ..., Build, then look up and Save;
// or construct, Load, then look up. A built or loaded dictionary is read-only and may be
// read by any number of threads at once (GetFreqText excepted).
class CPDAT {
 public:
  explicit CPDAT(int nMode = PDAT_MODE_GBK);
  CPDAT(const CPDAT&) = delete;
  CPDAT& operator=(const CPDAT&) = delete;

  // ---- virtual operations, in slot order ----
  virtual int GetMaxIndex() const;
  // Byte length of the longest word at the head of the NUL-terminated text (0 when none);
  // its handle (or -1) and whether that match crossed a blank through the optional pointers.
  virtual int MatchPrefix(const char* pszText, int* pHandle = nullptr, bool* pCrossedBlank = nullptr) const;
  // Handle of the word equal to the first nLen bytes, or -1.
  virtual int SearchN(const char* pText, int nLen) const;
  // SearchN over a NUL-terminated text; -1 for a null text.
  virtual int Search(const char* pszText) const;
  // Loads a ".pdat" file, replacing what the object holds; false (last error "Fail read file ...")
  // when the file cannot be read or is damaged; the object then keeps its previous contents.
  virtual bool Load(const char* pszPath);
  virtual bool Save(const char* pszPath) const;
  // Builds the dictionary anew from a text word list; the number of words, 0 when a file cannot be opened.
  virtual int ImportWordList(const char* pszPath, CPDAT* pFilter = nullptr);
  virtual ~CPDAT();
  virtual bool Prepare();  // no effect; true
  virtual void Release();  // no effect

  // ---- other operations ----
  // Empties the build trie, the character counts and the records; word count 0, not built.
  void Reset();
  // The word's handle (new or existing); -1 when nothing was added. Only before Build.
  int AddWord(const char* pszWord, bool bKeepText = false);
  // Compiles the build trie into cells; does nothing when already built. Always true.
  bool Build();
  int GetCount() const { return m_nWordCount; }
  int GetMode() const { return m_nMode; }
  bool IsBuilt() const { return m_bBuilt; }
  // Handle of the one-character word of a character code (0..65535), -1 when none.
  int GetCharHandle(int nCode) const;

  // Every word ending along the head of the NUL-terminated text whose end offset is greater than
  // nMinEnd: its handle and end offset are appended at index nCount of the two arrays, which are
  // malloc'ed/realloc'ed here (grown by 5 entries when nCount reaches nCapacity; the caller frees
  // them with free()). Returns the end offset of the last word end passed (0 when none).
  int MatchAllPrefixes(const char* pszText, int*& pHandles, int*& pEnds, int& nCapacity, int& nCount,
                       int nMinEnd = 0) const;
  // The same into vectors (appended).
  int MatchAllPrefixes(const char* pszText, std::vector<int>& vHandles, std::vector<int>& vEnds,
                       int nMinEnd = 0) const;
  // MatchAllPrefixes of many texts at once (text i with its own nMinEnd): the words of text i are
  // appended to vHits as {i, handle, end}, those of one text in the order MatchAllPrefixes gives them.
  // The walks go one character at a time side by side, so their cells load together instead of one
  // after the other.
  struct PrefixHit {
    int32_t nText;
    int32_t nHandle;
    int32_t nEnd;
  };
  void MatchAllPrefixesMany(const char* const* ppTexts, const int* pMinEnds, int nTexts,
                            std::vector<PrefixHit>& vHits) const;

  // Appends the matches of a scan of the NUL-terminated text (nType: PdatScanType). Returns 0.
  int FindWords(const char* pszText, std::vector<WordMatch>& vMatches, int nType) const;

  // Forward maximum matching: the pieces of the text into strOut (replaced), each followed by
  // cDelimiter. With pHandles, the handle of each dictionary word (and -1 for other pieces when
  // bKeepUnknownHandles) is written, at most nHandleCap. nMaxLength > 0 limits a word's bytes.
  // Returns the number of handles written.
  int Segment(const char* pszText, int* pHandles, int nHandleCap, std::string& strOut,
              bool bKeepUnknownHandles = false, int nMaxLength = -1, char cDelimiter = '\t') const;

  // Word counting on an unbuilt dictionary: every record's frequency to 0, then every string added
  // with kept text. Returns the number of word records.
  int CountWords(const std::vector<std::string>& vWords);
  // "text/freq#" for the first n records by frequency (all when n = -1); valid until the next call.
  const char* GetFreqText(int n);
  const std::vector<WordFreqRecord>& GetRecords() const { return m_vRecords; }

  // Character stepping of the dictionary's mode at byte nPos of a text of nLen bytes:
  // the character code; its byte length through nCharLen (0 at the end).
  int NextChar(const char* pText, int nPos, int nLen, int& nCharLen) const;

 private:
  struct BuildNode {
    int32_t nCode;
    int32_t nChildCount;
    int32_t nFirstChild;  // children in order of first insertion, linked through nNextSibling
    int32_t nLastChild;
    int32_t nNextSibling;
    int32_t nCell;
    int32_t nParentCell;
    int32_t nHandle;
  };

  template <int MODE, bool bNul>
  int ExactWalk(const unsigned char* p, const unsigned char* pEnd) const;
  inline int ReadChar(const char* pText, int nPos, int nLen, int& nCharLen) const;
  int NormalChar(const char* pText, int nPos, int nLen, int& nCharLen) const;
  int InsertWord(const char* pszWord, bool bKeepText);
  int FindOrAddChild(int nNode, int nCode);
  void ClearBuildState();
  bool IsWordBoundary(const char* pText, int nLen, int nStart, int nEnd) const;
  // One step of the walk: the cell index reached from nPrev (-2 = root) by a character code, or -1.
  inline int Step(int nPrev, int nCode) const;
  // Walks the prefixes of a text that are words; fnWord(handle, end) sees those ending after
  // nMinEnd and returns false to stop. Returns the end of the longest word.
  template <class F>
  int WalkPrefixes(const char* pszText, int nMinEnd, F&& fnWord) const;
  inline bool IsWordEnd(int nIndex) const;
  inline bool IsLeaf(int nIndex) const;

  // build trie (node 0 is the root; empty once built)
  std::vector<BuildNode> m_vNodes;
  std::vector<uint64_t> m_vChildKeys;  // open-addressing table (parent node, code) -> child node
  std::vector<int32_t> m_vChildVals;
  size_t m_nChildUsed = 0;
  std::vector<int32_t> m_vRootChild;   // code -> first-level node, for the root's wide fan-out

  std::vector<PdatCell> m_vCells;
  int32_t m_nCapacity = 0;
  int32_t m_nMaxIndex = 0;
  int32_t m_nWordCount = 0;
  std::vector<int32_t> m_vColumn;     // 65,536 entries
  std::vector<int32_t> m_vCharCount;  // 65,536 entries
  int32_t m_nLowCode = 65536;
  int32_t m_nHighCode = 0;
  std::vector<WordFreqRecord> m_vRecords;
  int32_t m_nMode = PDAT_MODE_GBK;
  std::string m_strFreqText;
  bool m_bBuilt = false;
};
