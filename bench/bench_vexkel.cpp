// Keyword scan throughput: 50,000 keywords over 10 MB of text in paragraphs, direct hits and the
// shape- and sound-variant road.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "CodeTrans/STLCodeTrans.h"
#include "foundation/LastError.h"
#include "foundation/TextUtil.h"
#include "Vexkel/Vexkel.h"

namespace fs = std::filesystem;

namespace {

const size_t kKeywords = 50000;
// Counted in UTF-8 bytes after conversion, so each of the two paragraph sets grows until it
// reaches 10,485,760 bytes.
const size_t kTextBytes = 10u << 20;
// Counted in GBK bytes and tested between rounds. Without keywords a round adds 12 characters and
// a comma, 26 bytes, so a paragraph stops after 24 rounds at 624 bytes, which is 936 bytes in
// UTF-8.
const size_t kParagraph = 600;

// Returns one two-byte GBK character. Squaring the uniform draw favours low indexes, so some
// characters are far more frequent than others: x = 0.5 gives index 938, row 9 and column 92,
// bytes B9 FD. The index stays within 0 to 3754, the last being D7 F9.
std::string Hanzi(std::mt19937& rng) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const double x = u(rng);
  const int nIndex = static_cast<int>(x * x * 3755);
  std::string s(2, '\0');
  s[0] = static_cast<char>(0xB0 + nIndex / 94);
  s[1] = static_cast<char>(0xA1 + nIndex % 94);
  return s;
}

// The steps of the constructor depend on each other: engine start, keyword import, then texts
// built from the same words. An early return leaves bOk false, which the benchmarks test before
// they scan.
struct Setup {
  std::string strRoot;
  std::vector<std::string> vDirect;    // paragraphs with keywords (UTF-8)
  std::vector<std::string> vPlain;     // paragraphs of the same kind without inserted keywords
  size_t nDirectBytes = 0, nPlainBytes = 0;
  bool bOk = false;

  Setup() {
    SetProgressOutput(false);
    strRoot = (fs::temp_directory_path() / "lumarik_bench_vexkel").string();
    // Clears what an earlier run left, so its keywords cannot add to this one's. The links made
    // below are removed as links; their targets stay.
    fs::remove_all(strRoot);
    fs::create_directories(fs::path(strRoot) / "Data");
    for (auto& e : fs::directory_iterator(fs::path(LUMARIK_TEST_DATA_ROOT) / "Data")) {
      const std::string n = e.path().filename().string();
      // The scratch root shares the test data through links but starts without these two entries,
      // so this run does not reach the test data's own copies through it.
      if (n != "Vexkel" && n != "KnowGraph.txt") fs::create_symlink(e.path(), fs::path(strRoot) / "Data" / n);
    }
    if (Vexkel_Init(strRoot.c_str(), 1) != 1) {
      fprintf(stderr, "bench_vexkel: start-up failed: %s\n", GetLastErrorCopy().c_str());
      return;
    }
    // The fixed seed repeats the same words and texts on each run with the same standard library.
    // One generator feeds every step, so reordering the draws changes all later data.
    std::mt19937 rng(20261226);
    std::uniform_int_distribution<int> len(2, 4);
    std::unordered_set<std::string> seen;
    std::vector<std::string> vWords;
    std::string strList;
    while (vWords.size() < kKeywords) {
      std::string w;
      for (int i = 0, n = len(rng); i < n; ++i) w += Hanzi(rng);
      // A repeated word is drawn again, so the list ends with exactly 50,000 distinct keywords.
      if (!seen.insert(w).second) continue;
      vWords.push_back(w);
      std::string u;
      AnsiToUtf8(w.c_str(), u);
      strList += u + " k" + std::to_string(vWords.size() % 40) + " 1 1\n";
    }
    const std::string strListPath = strRoot + "/keywords.txt";
    FILE* fp = fopen(strListPath.c_str(), "wb");
    fwrite(strList.data(), 1, strList.size(), fp);
    fclose(fp);
    if (Vexkel_ImportDict(strListPath.c_str(), 1, 0, 0) <= 0) {
      fprintf(stderr, "bench_vexkel: import failed: %s\n", GetLastErrorCopy().c_str());
      return;
    }
    std::uniform_int_distribution<size_t> pick(0, vWords.size() - 1);
    // Appends whole paragraphs until nBytes, taken after conversion to UTF-8, reaches the target.
    auto Make = [&](bool bKeywords, std::vector<std::string>& vOut, size_t& nBytes) {
      while (nBytes < kTextBytes) {
        std::string g;
        while (g.size() < kParagraph) {
          for (int i = 0; i < 12; ++i) g += Hanzi(rng);
          // One listed keyword follows each run of 12 random characters. The plain set skips this,
          // yet can still contain a keyword by chance.
          if (bKeywords) g += vWords[pick(rng)];
          g += "\xA3\xAC";  // full-width comma
        }
        std::string u;
        AnsiToUtf8(g.c_str(), u);
        nBytes += u.size();
        vOut.push_back(u);
      }
    };
    Make(true, vDirect, nDirectBytes);
    Make(false, vPlain, nPlainBytes);
    bOk = true;
  }
};

Setup& S() {
  static Setup s;
  return s;
}

void Run(benchmark::State& state, const std::vector<std::string>& vTexts, size_t nBytes, int nType) {
  if (!S().bOk) {
    state.SkipWithError("set-up failed");
    return;
  }
  // Counts paragraphs with a non-empty result, not single matches, and sums over all passes; the
  // counter below divides by the passes.
  size_t nHits = 0;
  for (auto _ : state) {
    for (const std::string& t : vTexts) {
      const char* p = Vexkel_ScanText(t.c_str(), nType, 0);
      if (p && *p) ++nHits;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * nBytes));
  state.counters["paragraphs_with_hits"] = static_cast<double>(nHits) / static_cast<double>(state.iterations());
  state.counters["paragraphs"] = static_cast<double>(vTexts.size());
}

// Paragraphs with keywords: the direct scan finds them (type 0).
void BM_ScanDirect(benchmark::State& state) { Run(state, S().vDirect, S().nDirectBytes, 0); }
// Paragraphs without keywords, type 0: direct scan, then the shape and the sound variants.
void BM_ScanDirectThenVariants(benchmark::State& state) { Run(state, S().vPlain, S().nPlainBytes, 0); }
// The check's pass, type 3: shape and sound variants only.
void BM_ScanVariantsOnly(benchmark::State& state) { Run(state, S().vDirect, S().nDirectBytes, 3); }

BENCHMARK(BM_ScanDirect)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ScanDirectThenVariants)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ScanVariantsOnly)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

namespace {

// The keyword dictionary's own pass over the normalised GBK text, without the confirmation.
void BM_KeywordMatchOnly(benchmark::State& state) {
  if (!S().bOk) {
    state.SkipWithError("set-up failed");
    return;
  }
  std::shared_ptr<CVexkelWorker> pWorker = GetVexkelWorker(0);
  auto pData = pWorker->Dict()->Pin();
  std::vector<std::string> vGbk;
  for (const std::string& u : S().vDirect) {
    // Conversion and normalisation happen before the timed loop, so only the dictionary search is
    // measured.
    std::string g = Utf8ToGbk(u);
    NormalizeForMatch(g);
    vGbk.push_back(g);
  }
  size_t nMatches = 0;
  for (auto _ : state) {
    for (const std::string& g : vGbk) {
      std::vector<WordMatch> v;
      pData->pKeyDict->FindWords(g.c_str(), v, PDAT_SCAN_KEYWORD);
      nMatches += v.size();
    }
  }
  // Uses the UTF-8 size although the search walks GBK, which keeps the rate comparable with the
  // full scans above.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * S().nDirectBytes));
  state.counters["matches"] = static_cast<double>(nMatches) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_KeywordMatchOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
