// The statistics that the segmentation data takes from the segmented People's Daily corpus, kept as
// text under data/segdata ("corpus_*") so that the Data folder builds from the tree alone. They are
// regenerated from ../shared/corpus (parts 1 to 4; part 5 is the measuring split) on request.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "step_segdata_util.h"

namespace segdata {

// All words are GBK; the marker words (始##始 for a sentence start, 末##末 for its end, 未##数 ...) are GBK too.
struct CorpusStats {
  int64_t nSentences = 0;
  int64_t nOtherTokens = 0;                                      // tokens that start no person name
  std::map<std::string, int64_t> mapWords;                       // token -> count
  std::map<std::pair<std::string, std::string>, int64_t> mapPairs;  // neighbours in a sentence -> count
  std::map<std::string, int64_t> mapSplits;                      // jieba word -> times written as 2-4 tokens
  std::map<std::pair<std::string, int>, int64_t> mapRoles;       // (token, person role) -> count
  std::map<std::pair<int, int>, int64_t> mapRoleTrans;           // (role, next role) -> count

  bool operator==(const CorpusStats& o) const {
    return nSentences == o.nSentences && nOtherTokens == o.nOtherTokens && mapWords == o.mapWords &&
           mapPairs == o.mapPairs && mapSplits == o.mapSplits && mapRoles == o.mapRoles &&
           mapRoleTrans == o.mapRoleTrans;
  }
};

// The files under strDir (data/segdata). Load fails with a message when one is missing or malformed.
bool SaveCorpusStats(const std::string& strDir, const CorpusStats& stats);
bool LoadCorpusStats(const std::string& strDir, CorpusStats& stats);

// Set when mkdata is to rebuild the corpus statistics from ../shared/corpus before it uses them.
bool RegenerateCorpusStats();

}  // namespace segdata
