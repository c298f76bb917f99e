// Registry of the heap texts handed to the host: a returned pointer stays valid until its
// registry is released or until 10000 further texts were added to the same registry.
#pragma once
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

class CBufferRegistry {
 public:
  CBufferRegistry();
  ~CBufferRegistry();  // Release()
  CBufferRegistry(const CBufferRegistry&) = delete;
  CBufferRegistry& operator=(const CBufferRegistry&) = delete;

  // Takes ownership of a malloc'd NUL-terminated text and returns it. Null is returned unchanged
  // and not registered.
  char* Add(char* pText);
  // A new malloc'd copy of the text (with its NUL), owned by the registry. Null gives null.
  char* AddCopy(const char* pszText);
  char* AddCopy(const std::string& strText);
  // bAll: free every text. Otherwise, above 20000 entries, free the oldest 10000.
  void Trim(bool bAll);
  // Frees every registered text; the registry stays usable (empty).
  void Release();
  // Number of entries held.
  size_t Count();

 private:
  void TrimLocked(bool bAll);

  std::mutex m_mtx;
  std::deque<char*> m_lstTexts;  // oldest first
  int m_nBusy = 0;               // trims in progress
};

// The process-wide registry; null until first needed.
extern CBufferRegistry* g_pBufferRegistry;
// Makes g_pBufferRegistry on first need (thread-safe) and returns it.
CBufferRegistry* GetBufferRegistry();
// Releases and deletes g_pBufferRegistry and sets it to null; a second call does nothing.
void FreeBufferRegistry();
