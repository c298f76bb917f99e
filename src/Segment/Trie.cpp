#include "Segment/Trie.h"

#include <cstring>

#include "Segment/SegFileIO.h"

namespace {

const size_t kMaxLine = 1024;
const int kGrowth = 10000;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A byte of 0x80 or more with a byte after it forms a double byte; A-Z fold to lower case.
int NextCode(const char* p, size_t nLen, size_t& nPos) {
  unsigned char c = (unsigned char)p[nPos];
  if (c >= 0x80 && nPos + 1 < nLen) {
    int nCode = c * 256 + (unsigned char)p[nPos + 1];
    nPos += 2;
    return nCode;
  }
  ++nPos;
  if (c >= 'A' && c <= 'Z') c = (unsigned char)(c - 'A' + 'a');
  return c;
}

// The first blank-separated word of the text.
void FirstWord(const char* p, const char*& pStart, size_t& nLen) {
  while (*p && IsBlank(*p)) ++p;
  pStart = p;
  while (*p && !IsBlank(*p)) ++p;
  nLen = (size_t)(p - pStart);
}

}  // namespace

CTrie::CTrie() {
  m_vNodes.reserve(kGrowth);
  m_nCapacity = kGrowth;
}

CTrie::~CTrie() = default;

int CTrie::Append(int nCode) {
  if ((int)m_vNodes.size() >= m_nCapacity) {
    m_nCapacity += kGrowth;
    m_vNodes.reserve((size_t)m_nCapacity);
  }
  TrieNode node;
  std::memset(&node, 0, sizeof(node));
  node.nCode = nCode;
  node.nFirstChild = -1;
  node.nWord = -1;
  node.nNextSibling = -1;
  m_vNodes.push_back(node);
  return (int)m_vNodes.size() - 1;
}

int CTrie::FindChild(int nNode, int nCode) const {
  if (nNode == m_nRoot && !m_vRootChild.empty() && nCode >= 0 && nCode < kCodes) return m_vRootChild[nCode];
  for (int n = m_vNodes[nNode].nFirstChild; n >= 0; n = m_vNodes[n].nNextSibling)
    if (m_vNodes[n].nCode == nCode) return n;
  return -1;
}

int CTrie::FindNode(const char* pszWord, size_t nLen) const {
  if (m_nRoot < 0 || nLen == 0) return -1;
  int nNode = m_nRoot;
  size_t nPos = 0;
  while (nPos < nLen) {
    nNode = FindChild(nNode, NextCode(pszWord, nLen, nPos));
    if (nNode < 0) return -1;
  }
  return nNode;
}

int CTrie::AddLine(const char* pszLine, bool bWholeLine) {
  if (!pszLine) return 1;
  size_t nLineLen = std::strlen(pszLine);
  if (nLineLen >= kMaxLine) return 1;
  if (m_nRoot < 0) m_nRoot = Append(0);

  std::string strWord, strTag;
  if (bWholeLine) {
    strWord.assign(pszLine, nLineLen);
    while (!strWord.empty() && (strWord.back() == '\r' || strWord.back() == '\n')) strWord.pop_back();
  } else {
    const char* pStart;
    size_t nLen;
    FirstWord(pszLine, pStart, nLen);
    strWord.assign(pStart, nLen);
    const char* pTag;
    size_t nTagLen;
    FirstWord(pStart + nLen, pTag, nTagLen);
    strTag.assign(pTag, nTagLen);
  }
  if (strTag.size() >= (size_t)kTagSize) return 1;
  if (strTag.empty()) strTag = "n";
  if (strWord.empty()) return 1;

  int nNode = m_nRoot;
  size_t nPos = 0;
  bool bNew = false;
  while (nPos < strWord.size()) {
    int nCode = NextCode(strWord.data(), strWord.size(), nPos);
    int nChild = FindChild(nNode, nCode);
    if (nChild < 0) {
      nChild = Append(nCode);
      // Appended as the last sibling, or as the first child.
      TrieNode& parent = m_vNodes[nNode];
      if (parent.nFirstChild < 0) {
        parent.nFirstChild = nChild;
      } else {
        int n = parent.nFirstChild;
        while (m_vNodes[n].nNextSibling >= 0) n = m_vNodes[n].nNextSibling;
        m_vNodes[n].nNextSibling = nChild;
      }
      ++m_vNodes[nNode].nChildren;
      if (nNode == m_nRoot) IndexRootChild(nChild);
      bNew = nPos >= strWord.size();
    }
    nNode = nChild;
  }
  TrieNode& node = m_vNodes[nNode];
  if (bNew || node.nWord < 0 || node.nAdded == 0) node.nWord = m_nWordCounter++;
  std::memset(node.szTag, 0, sizeof(node.szTag));
  std::memcpy(node.szTag, strTag.data(), strTag.size());
  ++node.nAdded;
  return node.nAdded >= 2 ? 2 : 1;
}

int CTrie::AddAgain(const char* pszLine) {
  if (!pszLine || std::strlen(pszLine) >= kMaxLine) return 0;
  const char* pStart;
  size_t nLen;
  FirstWord(pszLine, pStart, nLen);
  const char* pTag;
  size_t nTagLen;
  FirstWord(pStart + nLen, pTag, nTagLen);
  const std::string strTag = nTagLen ? std::string(pTag, nTagLen) : std::string("n");
  if (nLen == 0 || strTag.size() >= (size_t)kTagSize) return 0;
  const int nNode = FindNode(pStart, nLen);
  if (nNode < 0) return 0;
  TrieNode& node = m_vNodes[nNode];
  if (node.nWord < 0 || __atomic_load_n(&node.nAdded, __ATOMIC_RELAXED) <= 0 || strTag != node.szTag) return 0;
  return __atomic_add_fetch(&node.nAdded, 1, __ATOMIC_RELAXED) >= 2 ? 2 : 1;
}

int CTrie::Find(const char* pszLine) const {
  if (!pszLine || std::strlen(pszLine) >= kMaxLine) return -1;
  const char* pStart;
  size_t nLen;
  FirstWord(pszLine, pStart, nLen);
  int nNode = FindNode(pStart, nLen);
  return nNode < 0 ? -1 : m_vNodes[nNode].nWord;
}

int CTrie::LongestMatch(const char* pszText, int* pnNumber, char* pszTag) const {
  if (pnNumber) *pnNumber = -1;
  if (!pszText || m_nRoot < 0) return 0;
  // Words are shorter than a line of AddLine (1024 bytes): no need to measure the whole text. The
  // first bytes are measured first (most walks end there), the rest when the walk gets that far.
  const size_t kMax = 1025, kFirst = 32;
  size_t nLen = strnlen(pszText, kFirst);
  bool bMeasured = nLen < kFirst;
  int nNode = m_nRoot, nBestLen = 0, nBest = -1;
  size_t nPos = 0;
  for (;;) {
    if (!bMeasured && nPos + 2 > nLen) {
      nLen = strnlen(pszText, kMax);
      bMeasured = true;
    }
    if (nPos >= nLen) break;
    nNode = FindChild(nNode, NextCode(pszText, nLen, nPos));
    if (nNode < 0) break;
    if (m_vNodes[nNode].nWord >= 0) {
      nBest = nNode;
      nBestLen = (int)nPos;
    }
  }
  if (nBest < 0) return 0;
  if (pnNumber) *pnNumber = m_vNodes[nBest].nWord;
  if (pszTag) std::memcpy(pszTag, m_vNodes[nBest].szTag, kTagSize);
  return nBestLen;
}

int CTrie::DeleteWord(const char* pszWord) {
  if (!pszWord) return -1;
  int nNode = FindNode(pszWord, std::strlen(pszWord));
  if (nNode < 0 || m_vNodes[nNode].nWord < 0) return -1;
  int nOld = m_vNodes[nNode].nWord;
  m_vNodes[nNode].nWord = -1;
  ++m_nWordCounter;
  return nOld;
}

bool CTrie::Load(const std::string& strPath) {
  std::vector<char> vBytes;
  if (!segio::ReadWhole(strPath, vBytes)) return false;
  segio::Reader r(vBytes);
  int32_t nCounter, nReserved, nRoot, nCount, nCapacity;
  if (!r.Int(nCounter) || !r.Int(nReserved) || !r.Int(nRoot) || !r.Int(nCount) || !r.Int(nCapacity)) return false;
  if (nCounter == 0) return false;
  std::vector<TrieNode> vNodes;
  if (!r.Array(vNodes, nCount)) return false;
  if (nRoot < -1 || nRoot >= nCount) return false;
  // Children and siblings always come after their node, so a walk can never loop.
  for (int i = 0; i < nCount; ++i) {
    TrieNode& node = vNodes[i];
    if (node.nFirstChild != -1 && (node.nFirstChild <= i || node.nFirstChild >= nCount)) return false;
    if (node.nNextSibling != -1 && (node.nNextSibling <= i || node.nNextSibling >= nCount)) return false;
    node.szTag[kTagSize - 1] = 0;
  }
  m_nWordCounter = nCounter;
  m_nReserved = 0;
  m_nRoot = nRoot;
  m_nCapacity = nCapacity > nCount ? nCapacity : nCount;
  vNodes.reserve((size_t)nCount + kGrowth);
  m_vNodes.swap(vNodes);
  m_vRootChild.clear();
  m_bNoRootIndex = false;
  if (m_nRoot >= 0)
    for (int n = m_vNodes[m_nRoot].nFirstChild; n >= 0; n = m_vNodes[n].nNextSibling) IndexRootChild(n);
  return true;
}

// The first child of the root with each code, so a look-up does not walk the root's long sibling list.
// A code outside the table (only a foreign file holds one) leaves the table off.
void CTrie::IndexRootChild(int nChild) {
  const int nCode = m_vNodes[nChild].nCode;
  if (nCode < 0 || nCode >= kCodes) {
    m_vRootChild.clear();
    m_bNoRootIndex = true;
    return;
  }
  if (m_bNoRootIndex) return;
  if (m_vRootChild.empty()) m_vRootChild.assign(kCodes, -1);
  if (m_vRootChild[nCode] < 0) m_vRootChild[nCode] = nChild;
}

bool CTrie::Save(const std::string& strPath) const {
  if (m_nWordCounter == 0) return false;
  segio::Writer w;
  w.Int(m_nWordCounter);
  w.Int(0);
  w.Int(m_nRoot);
  w.Int((int32_t)m_vNodes.size());
  w.Int(m_nCapacity);
  w.Array(m_vNodes);
  return w.Save(strPath);
}
