// Word dictionary: build of 350,000 GBK words and look-ups, beside std::unordered_map.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/PDAT.h"

namespace {

const size_t kWords = 350000;

// A GB2312 hanzi; low indices are drawn far more often, as in real text.
std::string Hanzi(std::mt19937& rng) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const double x = u(rng);
  // Cubing pulls the draw towards 0: x = 0.5 gives index 469, so half the draws fall in the first
  // eighth of the table. The largest index is 3754.
  const int nIndex = static_cast<int>(x * x * x * 3755);  // level-1 hanzi, skewed
  std::string s(2, '\0');
  // Each lead byte covers 94 trail bytes. Index 3754 is 39 * 94 + 88, which gives the bytes 0xD7
  // 0xF9.
  s[0] = static_cast<char>(0xB0 + nIndex / 94);
  s[1] = static_cast<char>(0xA1 + nIndex % 94);
  return s;
}

struct Corpus {
  std::vector<std::string> vWords;  // distinct, in insertion order
  std::vector<std::string> vProbes;  // half hits, half misses
  std::string strText;               // long GBK text of words and other characters
  std::unique_ptr<CPDAT> pDict;
  std::unordered_map<std::string, int> mapWords;
  size_t nMaxWordLen = 0;

  Corpus() {
    // A fixed seed repeats the same sequence, so runs work on the same words and text.
    std::mt19937 rng(20261226);
    std::uniform_int_distribution<int> len(2, 4);
    std::unordered_set<std::string> seen;
    while (vWords.size() < kWords) {
      std::string w;
      const int n = len(rng);
      for (int i = 0; i < n; ++i) w += Hanzi(rng);
      // insert reports false for a repeat, which is then drawn again; a word's position in vWords
      // can therefore serve as its value in mapWords.
      if (seen.insert(w).second) vWords.push_back(w);
    }
    for (size_t i = 0; i < 10000; ++i) {
      if (i % 2 == 0) {
        // The step of 7919 shares no factor with 350,000, so the 5,000 even probes are distinct
        // words spread over the whole list: i = 2 takes word 15838, i = 4 word 31676.
        vProbes.push_back(vWords[(i * 7919) % vWords.size()]);
      } else {
        std::string w;
        for (int k = 0; k < 3; ++k) w += Hanzi(rng);
        vProbes.push_back(w);
      }
    }
    std::uniform_int_distribution<size_t> pick(0, vWords.size() - 1);
    while (strText.size() < 200000) {
      strText += vWords[pick(rng)];
      strText += Hanzi(rng);
      // About every eighth word is followed by ASCII, so scans meet both one-byte and two-byte
      // characters.
      if (rng() % 8 == 0) strText += "ab1,";
    }
    pDict = std::make_unique<CPDAT>(PDAT_MODE_GBK);
    // Words go in between Reset and Build, and searches come after Build. The map gets the same
    // words in the same loop, so both sides are filled from one set.
    pDict->Reset();
    for (size_t i = 0; i < vWords.size(); ++i) {
      pDict->AddWord(vWords[i].c_str());
      mapWords.emplace(vWords[i], static_cast<int>(i));
      // In bytes: words have 2 to 4 hanzi of 2 bytes, so this is at most 8. The hash-map loops
      // halve it to get characters.
      nMaxWordLen = std::max(nMaxWordLen, vWords[i].size());
    }
    pDict->Build();
  }
};

const Corpus& GetCorpus() {
  static const Corpus c;
  return c;
}

void BM_PdatBuild350k(benchmark::State& state) {
  // Fetched before the loop, so building the corpus is not timed. The timed part covers
  // construction, all insertions, Build and the destruction of d.
  const Corpus& c = GetCorpus();
  for (auto _ : state) {
    auto d = std::make_unique<CPDAT>(PDAT_MODE_GBK);
    d->Reset();
    for (const std::string& w : c.vWords) d->AddWord(w.c_str());
    d->Build();
    benchmark::DoNotOptimize(d->GetMaxIndex());
    state.counters["cells"] = d->GetMaxIndex() + 1;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c.vWords.size()));
}
BENCHMARK(BM_PdatBuild350k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PdatSearch(benchmark::State& state) {
  const Corpus& c = GetCorpus();
  for (auto _ : state) {
    int64_t nSum = 0;
    // Summing the results and handing the sum to DoNotOptimize keeps the look-ups from being
    // removed as unused.
    for (const std::string& p : c.vProbes) nSum += c.pDict->Search(p.c_str());
    benchmark::DoNotOptimize(nSum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c.vProbes.size()));
}
BENCHMARK(BM_PdatSearch);

void BM_HashMapSearch(benchmark::State& state) {
  const Corpus& c = GetCorpus();
  for (auto _ : state) {
    int64_t nSum = 0;
    for (const std::string& p : c.vProbes) {
      auto it = c.mapWords.find(p);
      nSum += it == c.mapWords.end() ? -1 : it->second;
    }
    benchmark::DoNotOptimize(nSum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c.vProbes.size()));
}
BENCHMARK(BM_HashMapSearch);

// Every word starting at every character of the text (the segmentation engine's word lattice).
void BM_PdatMatchAllPrefixes(benchmark::State& state) {
  const Corpus& c = GetCorpus();
  std::vector<int> vHandles, vEnds;
  const char* p = c.strText.c_str();
  for (auto _ : state) {
    int64_t nFound = 0;
    for (size_t i = 0; i < c.strText.size();) {
      vHandles.clear();
      vEnds.clear();
      c.pDict->MatchAllPrefixes(p + i, vHandles, vEnds);
      nFound += static_cast<int64_t>(vHandles.size());
      // The high bit marks the first byte of a two-byte GBK character. Stepping one byte instead
      // would start matches in the middle of a hanzi.
      i += (static_cast<unsigned char>(p[i]) & 0x80) ? 2 : 1;
    }
    benchmark::DoNotOptimize(nFound);
    state.counters["found"] = static_cast<double>(nFound);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c.strText.size()));
}
BENCHMARK(BM_PdatMatchAllPrefixes)->Unit(benchmark::kMillisecond);

void BM_HashMapAllPrefixes(benchmark::State& state) {
  const Corpus& c = GetCorpus();
  std::vector<int> vHandles, vEnds;
  std::string strKey;
  const char* p = c.strText.c_str();
  for (auto _ : state) {
    int64_t nFound = 0;
    for (size_t i = 0; i < c.strText.size();) {
      vHandles.clear();
      vEnds.clear();
      size_t j = i;
      // Grows the candidate by one character per turn, up to four, and looks each one up, where
      // the dictionary is asked in a single call. For four hanzi the keys are 2, 4, 6 and 8 bytes
      // long.
      for (size_t n = 0; n < c.nMaxWordLen / 2 && j < c.strText.size(); ++n) {
        j += (static_cast<unsigned char>(p[j]) & 0x80) ? 2 : 1;
        strKey.assign(p + i, j - i);
        auto it = c.mapWords.find(strKey);
        if (it != c.mapWords.end()) {
          vHandles.push_back(it->second);
          vEnds.push_back(static_cast<int>(j - i));
        }
      }
      nFound += static_cast<int64_t>(vHandles.size());
      i += (static_cast<unsigned char>(p[i]) & 0x80) ? 2 : 1;
    }
    benchmark::DoNotOptimize(nFound);
    // Comparable with found in BM_PdatMatchAllPrefixes; a difference would mean that the two sides
    // did not do the same work.
    state.counters["found"] = static_cast<double>(nFound);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c.strText.size()));
}
BENCHMARK(BM_HashMapAllPrefixes)->Unit(benchmark::kMillisecond);

void BM_PdatFindWordsKeyword(benchmark::State& state) {
  const Corpus& c = GetCorpus();
  std::vector<WordMatch> vMatches;
  for (auto _ : state) {
    // Clearing keeps the capacity, so later iterations reuse the memory of the first.
    vMatches.clear();
    c.pDict->FindWords(c.strText.c_str(), vMatches, PDAT_SCAN_KEYWORD);
    benchmark::DoNotOptimize(vMatches.data());
    state.counters["found"] = static_cast<double>(vMatches.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c.strText.size()));
}
BENCHMARK(BM_PdatFindWordsKeyword)->Unit(benchmark::kMillisecond);

// The same keyword scan through the hash map: the longest word at every character start.
void BM_HashMapFindWords(benchmark::State& state) {
  const Corpus& c = GetCorpus();
  std::vector<WordMatch> vMatches;
  std::string strKey;
  const char* p = c.strText.c_str();
  for (auto _ : state) {
    vMatches.clear();
    for (size_t i = 0; i < c.strText.size();) {
      size_t j = i, nBest = 0;
      int nHandle = -1;
      for (size_t n = 0; n < c.nMaxWordLen / 2 && j < c.strText.size(); ++n) {
        j += (static_cast<unsigned char>(p[j]) & 0x80) ? 2 : 1;
        strKey.assign(p + i, j - i);
        auto it = c.mapWords.find(strKey);
        if (it != c.mapWords.end()) {
          // Later turns try longer candidates, so overwriting leaves the longest word.
          nBest = j - i;
          nHandle = it->second;
        }
      }
      if (nHandle >= 0) vMatches.push_back(WordMatch{nHandle, static_cast<int32_t>(i), static_cast<int32_t>(nBest), 0.0});
      // Moves one character on even after a match, so words that overlap are reported too.
      i += (static_cast<unsigned char>(p[i]) & 0x80) ? 2 : 1;
    }
    benchmark::DoNotOptimize(vMatches.data());
    state.counters["found"] = static_cast<double>(vMatches.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c.strText.size()));
}
BENCHMARK(BM_HashMapFindWords)->Unit(benchmark::kMillisecond);

}  // namespace
