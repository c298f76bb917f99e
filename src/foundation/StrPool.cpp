#include "foundation/StrPool.h"

#include <cstring>

#include "foundation/FileBounds.h"

void CStrPool::Init() {
  m_vBuf.assign(10240, '\0');
  m_nUsed = 0;
}

void CStrPool::Free() {
  std::vector<char>().swap(m_vBuf);
  m_nUsed = 0;
}

int64_t CStrPool::Add(const char* pszText) {
  if (!pszText) pszText = "";
  const int64_t nLen = static_cast<int64_t>(strlen(pszText));
  // one byte beyond the text's NUL stays free as a guard
  if (m_nUsed + nLen + 1 >= static_cast<int64_t>(m_vBuf.size())) m_vBuf.resize(static_cast<size_t>(m_nUsed + nLen + 1024));
  const int64_t nOffset = m_nUsed;
  memcpy(m_vBuf.data() + nOffset, pszText, static_cast<size_t>(nLen) + 1);
  m_nUsed += nLen + 1;
  m_vBuf[static_cast<size_t>(m_nUsed)] = '\0';
  return nOffset;
}

const char* CStrPool::Get(int64_t nOffset) const {
  if (nOffset < 0 || nOffset >= m_nUsed) return "";
  return m_vBuf.data() + nOffset;
}

bool CStrPool::Read(FILE* fp) {
  if (!fp) return false;
  int64_t nUsed = 0;
  if (fread(&nUsed, 8, 1, fp) != 1) return false;
  if (nUsed < 0 || nUsed > lumarik_file::RemainingBytes(fp)) return false;
  std::vector<char> vBuf(static_cast<size_t>(nUsed + 1024), '\0');
  if (nUsed > 0 && fread(vBuf.data(), 1, static_cast<size_t>(nUsed), fp) != static_cast<size_t>(nUsed)) return false;
  m_vBuf.swap(vBuf);
  m_nUsed = nUsed;
  return true;
}

bool CStrPool::Write(FILE* fp) const {
  if (!fp) return false;
  if (fwrite(&m_nUsed, 8, 1, fp) != 1) return false;
  if (m_nUsed > 0 && fwrite(m_vBuf.data(), 1, static_cast<size_t>(m_nUsed), fp) != static_cast<size_t>(m_nUsed))
    return false;
  return true;
}
