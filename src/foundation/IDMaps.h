// Id map: handle -> sorted list of handles (one to many); file ".map".
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CWordList;

// Built (Reset, AddPair ..., Build, Save) or loaded (Load). A loaded map is only read.
class CIDMaps {
 public:
  CIDMaps();
  virtual ~CIDMaps();
  CIDMaps(const CIDMaps&) = delete;
  CIDMaps& operator=(const CIDMaps&) = delete;

  int Reset();  // 1
  // Ignored when nSource < 0 or nTarget < -1.
  void AddPair(int nSource, int nTarget);
  // Groups the targets by source, ascending and without repeats; prints "Build map success!".
  void Build();
  // The handle's targets inside the data and their number; null and 0 when none.
  const int* GetIDs(int nHandle, int* pCount) const;
  int GetMinID(int nHandle) const;  // -1 when none
  // Appends (source word, target word) for every source with targets; the vector's size.
  int ExportPairs(std::vector<std::pair<std::string, std::string>>& vPairs, const CWordList* pSource,
                  const CWordList* pTarget) const;
  // Text dump of the map with the words of both lists (either may be null).
  bool Dump(const char* pszPath, const CWordList* pSource, const CWordList* pTarget, bool bNonEmptyOnly) const;
  bool Load(const char* pszPath);
  bool Save(const char* pszPath) const;

  int GetDataSize() const { return m_nDataSize; }
  int GetIndexSize() const { return m_nIndexSize; }
  const std::vector<int32_t>& GetData() const { return m_vData; }

 private:
  struct Pair {
    int32_t nTarget;
    int32_t nSource;
  };
  std::vector<Pair> m_vPairs;
  std::vector<int32_t> m_vData;
  std::vector<int32_t> m_vIndex;  // 2 per source: first, last (inclusive)
  int32_t m_nDataSize = 0;
  int32_t m_nIndexSize = 0;
};
