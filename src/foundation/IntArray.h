// Growable int array addressed by half-open ranges, embedded in binary data files.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

// Items nStart .. nEnd - 1.
struct IntRange {
  int32_t nStart = 0;
  int32_t nEnd = 0;
};

class CIntArray {
 public:
  CIntArray() = default;
  void Init();  // capacity 1,024, count 0
  void Free();
  // Appends the values, gives their range, empties and releases the vector; the number appended.
  int Append(std::vector<int>& vValues, IntRange& range);
  int Get(int nIndex) const;  // -1 out of range
  // The range's items (-1 for an index outside the array); their number.
  int CopyRange(const IntRange& range, std::vector<int>& vOut) const;
  bool ContainsInRange(int nValue, const IntRange& range) const;
  // Whether the ascending values share a value with the range's ascending items.
  bool IntersectsRange(const int* pSorted, int nCount, const IntRange& range) const;
  // Embedded form: int32 count, then the items. Read fails (false, array unchanged) on a count
  // that the rest of the file cannot hold.
  bool Read(FILE* fp);
  bool Write(FILE* fp) const;

  int GetCount() const { return m_nCount; }
  const int32_t* GetItems() const { return m_vItems.data(); }

 private:
  std::vector<int32_t> m_vItems;
  int32_t m_nCount = 0;
};
