// The engine's tag set (data/segment/tagset.txt) and the tables that name our tags for jieba's tags,
// for punctuation and for the marker words (data/segdata).
#pragma once
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "step_segdata_util.h"

namespace segdata {

class TagSet {
 public:
  bool Load(const BuildContext& ctx) {
    std::vector<std::string> v;
    const std::string strSet = ctx.strSrc + "/segment/tagset.txt";
    if (!ReadLines(strSet, v)) {
      fprintf(stderr, "mkdata: cannot read %s\n", strSet.c_str());
      return false;
    }
    for (std::string l : v) {
      size_t k = l.find('#');
      if (k != std::string::npos) l.erase(k);
      std::vector<std::string> f = SplitBlank(l);
      if (f.size() < 2) continue;
      const int n = atoi(f[0].c_str());
      if (n != (int)m_vNames.size()) {
        fprintf(stderr, "mkdata: %s: index %d out of order\n", strSet.c_str(), n);
        return false;
      }
      m_vNames.push_back(f[1]);
      m_mapIndex.emplace(f[1], n);
    }
    return ReadNames(ctx.strSrc + "/segdata/jieba_tags.txt", m_mapJieba) &&
           ReadNames(ctx.strSrc + "/segdata/punct_tags.txt", m_mapFixedByWord, &m_vFixed);
  }
  int Count() const { return (int)m_vNames.size(); }
  // -1 when the tag set has no such name.
  int Index(const std::string& strName) const {
    auto it = m_mapIndex.find(strName);
    return it == m_mapIndex.end() ? -1 : it->second;
  }
  const std::string& Name(int n) const { return m_vNames[n]; }
  // Our tag for a jieba tag; "n" for one the table does not list.
  int JiebaTag(const std::string& strTag) const {
    auto it = m_mapJieba.find(strTag);
    return it == m_mapJieba.end() ? Index("n") : it->second;
  }
  // (UTF-8 word, tag) of punctuation and marker words, in table order.
  const std::vector<std::pair<std::string, int>>& Fixed() const { return m_vFixed; }
  std::string FileName() const { return "Vorda.map"; }

 private:
  // "key name name ...": the first name that the tag set holds.
  bool ReadNames(const std::string& strPath, std::map<std::string, int>& mapOut,
                 std::vector<std::pair<std::string, int>>* pvOrder = nullptr) {
    std::vector<std::string> v;
    if (!ReadLines(strPath, v)) {
      fprintf(stderr, "mkdata: cannot read %s\n", strPath.c_str());
      return false;
    }
    for (const std::string& l : v) {
      if (l.empty() || l[0] == '#') continue;
      std::vector<std::string> f = SplitBlank(l);
      if (f.size() < 2) continue;
      int n = -1;
      for (size_t i = 1; i < f.size() && n < 0; ++i) n = Index(f[i]);
      if (n < 0) {
        fprintf(stderr, "mkdata: %s: no tag of the tag set for %s\n", strPath.c_str(), f[0].c_str());
        return false;
      }
      mapOut[f[0]] = n;
      if (pvOrder) pvOrder->push_back({f[0], n});
    }
    return true;
  }

  std::vector<std::string> m_vNames;
  std::map<std::string, int> m_mapIndex;
  std::map<std::string, int> m_mapJieba;
  std::map<std::string, int> m_mapFixedByWord;
  std::vector<std::pair<std::string, int>> m_vFixed;
};

}  // namespace segdata
