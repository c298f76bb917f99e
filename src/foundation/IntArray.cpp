/*
 * Stores many short integer lists in one array, each list known by its half-open range. Append
 * adds a list and hands out its range; the copy and search methods take such a range back. Read
 * and Write move the array as a block inside a larger open file, starting at its current position.
 */
#include "foundation/IntArray.h"

#include <sys/stat.h>

#include <algorithm>

#include "foundation/FileBounds.h"

void CIntArray::Init() {
  m_vItems.clear();
  m_vItems.reserve(1024);
  m_nCount = 0;
}

void CIntArray::Free() {
  // Swapping with an empty vector releases the memory, which clear would keep.
  std::vector<int32_t>().swap(m_vItems);
  m_nCount = 0;
}

int CIntArray::Append(std::vector<int>& vValues, IntRange& range) {
  const int nAdd = static_cast<int>(vValues.size());
  // With 10 items stored, appending 3 gives the range 10 to 13; an empty list gives 10 to 10.
  range.nStart = m_nCount;
  if (nAdd > 0) {
    const size_t nNeed = static_cast<size_t>(m_nCount) + static_cast<size_t>(nAdd);
    // The spare room lets many short lists follow without a reallocation for each.
    if (m_vItems.capacity() < nNeed) m_vItems.reserve(nNeed + 1024);
    m_vItems.insert(m_vItems.end(), vValues.begin(), vValues.end());
    m_nCount = static_cast<int32_t>(m_vItems.size());
  }
  range.nEnd = m_nCount;
  std::vector<int>().swap(vValues);
  return nAdd;
}

int CIntArray::Get(int nIndex) const {
  if (nIndex < 0 || nIndex >= m_nCount) return -1;
  return m_vItems[static_cast<size_t>(nIndex)];
}

int CIntArray::CopyRange(const IntRange& range, std::vector<int>& vOut) const {
  vOut.clear();
  // The range is not clipped here as in the searches below: with 5 items, the range 3 to 6 gives
  // items 3 and 4 and then -1.
  for (int i = range.nStart; i < range.nEnd; ++i) vOut.push_back(Get(i));
  return static_cast<int>(vOut.size());
}

bool CIntArray::ContainsInRange(int nValue, const IntRange& range) const {
  const int nStart = std::max(range.nStart, 0);
  const int nEnd = std::min(range.nEnd, m_nCount);
  for (int i = nStart; i < nEnd; ++i)
    if (m_vItems[static_cast<size_t>(i)] == nValue) return true;
  return false;
}

bool CIntArray::IntersectsRange(const int* pSorted, int nCount, const IntRange& range) const {
  if (!pSorted || nCount <= 0) return false;
  int i = 0;
  int j = std::max(range.nStart, 0);
  const int nEnd = std::min(range.nEnd, m_nCount);
  // Walks both lists once, advancing the side with the smaller value; this finds a match only if
  // both are ascending.
  while (i < nCount && j < nEnd) {
    const int a = pSorted[i];
    const int b = m_vItems[static_cast<size_t>(j)];
    if (a == b) return true;
    if (a < b)
      ++i;
    else
      ++j;
  }
  return false;
}

bool CIntArray::Read(FILE* fp) {
  if (!fp) return false;
  int32_t nCount = 0;
  if (fread(&nCount, 4, 1, fp) != 1) return false;
  // Checked before allocating, so a damaged count cannot demand more memory than the file has data
  // for.
  if (nCount < 0 || static_cast<int64_t>(nCount) * 4 > lumarik_file::RemainingBytes(fp)) return false;
  std::vector<int32_t> vItems(static_cast<size_t>(nCount));
  if (nCount > 0 && fread(vItems.data(), 4, vItems.size(), fp) != vItems.size()) return false;
  m_vItems.swap(vItems);
  m_vItems.shrink_to_fit();
  m_nCount = nCount;
  return true;
}

bool CIntArray::Write(FILE* fp) const {
  if (!fp) return false;
  if (fwrite(&m_nCount, 4, 1, fp) != 1) return false;
  if (m_nCount > 0 && fwrite(m_vItems.data(), 4, static_cast<size_t>(m_nCount), fp) != static_cast<size_t>(m_nCount))
    return false;
  return true;
}
