#include "foundation/BufferRegistry.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kTrimAbove = 20000;  // a registry holding more than this ...
constexpr size_t kTrimCount = 10000;  // ... frees this many of its oldest texts

std::mutex s_mtxGlobal;  // guards making and freeing g_pBufferRegistry

}  // namespace

CBufferRegistry* g_pBufferRegistry = nullptr;

CBufferRegistry::CBufferRegistry() = default;

CBufferRegistry::~CBufferRegistry() { Release(); }

// Checking the size and freeing happen under one lock, so two threads adding at once can never
// both drop a batch, and no text is freed twice or left behind.
void CBufferRegistry::TrimLocked(bool bAll) {
  size_t nFree;
  if (bAll) {
    nFree = m_lstTexts.size();
  } else {
    if (m_nBusy > 0 || m_lstTexts.size() <= kTrimAbove) return;
    nFree = kTrimCount;
  }
  ++m_nBusy;
  for (size_t i = 0; i < nFree; ++i) {
    free(m_lstTexts[i]);
    m_lstTexts[i] = nullptr;
  }
  m_lstTexts.erase(m_lstTexts.begin(), m_lstTexts.begin() + static_cast<std::ptrdiff_t>(nFree));
  --m_nBusy;
}

void CBufferRegistry::Trim(bool bAll) {
  std::lock_guard<std::mutex> lock(m_mtx);
  TrimLocked(bAll);
}

char* CBufferRegistry::Add(char* pText) {
  if (pText == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(m_mtx);
  TrimLocked(false);
  m_lstTexts.push_back(pText);
  return pText;
}

char* CBufferRegistry::AddCopy(const char* pszText) {
  if (pszText == nullptr) return nullptr;
  size_t n = strlen(pszText);
  char* p = static_cast<char*>(malloc(n + 1));
  if (p == nullptr) return nullptr;
  memcpy(p, pszText, n + 1);
  return Add(p);
}

char* CBufferRegistry::AddCopy(const std::string& strText) { return AddCopy(strText.c_str()); }

void CBufferRegistry::Release() {
  std::lock_guard<std::mutex> lock(m_mtx);
  for (char* p : m_lstTexts) free(p);
  m_lstTexts.clear();
  m_lstTexts.shrink_to_fit();
}

size_t CBufferRegistry::Count() {
  std::lock_guard<std::mutex> lock(m_mtx);
  return m_lstTexts.size();
}

CBufferRegistry* GetBufferRegistry() {
  std::lock_guard<std::mutex> lock(s_mtxGlobal);
  if (g_pBufferRegistry == nullptr) g_pBufferRegistry = new CBufferRegistry();
  return g_pBufferRegistry;
}

void FreeBufferRegistry() {
  CBufferRegistry* p;
  {
    std::lock_guard<std::mutex> lock(s_mtxGlobal);
    p = g_pBufferRegistry;
    g_pBufferRegistry = nullptr;
  }
  delete p;
}
