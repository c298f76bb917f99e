// Segmentation speed: 1 MB of Chinese prose, single-threaded with and without POS tagging, and the
// pooled engine on 1 to 8 threads. Runs on the built Data folder; the prose is part 5 of the shared
// People's Daily corpus with its word blanks and tags removed (a repeated paragraph without it).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CVorda.h"
#include "Segment/Engine.h"
#include "foundation/LastError.h"

namespace {

const size_t kTextBytes = 1000000;

std::vector<std::string> LoadProse() {
  std::vector<std::string> vLines;
  const std::string strCorpus =
      std::string(LUMARIK_TEST_DATA_ROOT) + "/../../shared/corpus/pd1998_janfeb/pd1998_janfeb_part5.txt";
  std::ifstream in(strCorpus);
  std::string strLine;
  size_t nBytes = 0;
  while (nBytes < kTextBytes && std::getline(in, strLine)) {
    std::string s;
    for (size_t i = 0; i < strLine.size(); ++i)
      if (strLine[i] != ' ') s += strLine[i];
    if (s.empty()) continue;
    nBytes += s.size();
    vLines.push_back(s);
  }
  const std::string kParagraph =
      "在这一年中，中国的改革开放和现代化建设继续向前迈进。国民经济保持了“高增长、低通胀”的良好发展态势。"
      "农业生产再次获得好的收成，企业改革继续深化，人民生活进一步改善。对外经济技术合作与交流不断扩大。";
  while (nBytes < kTextBytes) {
    vLines.push_back(kParagraph);
    nBytes += kParagraph.size();
  }
  return vLines;
}

struct Engine {
  std::vector<std::string> vLines;
  size_t nBytes = 0;
  bool bOk = false;
  Engine() {
    bOk = EngineInit(LUMARIK_TEST_DATA_ROOT, 1) == 1;
    if (!bOk) fprintf(stderr, "bench_segment: the engine did not start: %s\n", GetLastErrorCopy().c_str());
    vLines = LoadProse();
    for (const std::string& s : vLines) nBytes += s.size();
  }
  ~Engine() { EngineExit(); }
};

Engine& TheEngine() {
  static Engine e;
  return e;
}

void BM_SegmentSingleThread(benchmark::State& state) {
  Engine& e = TheEngine();
  if (!e.bOk) {
    state.SkipWithError("engine did not start");
    return;
  }
  CVorda v;
  const int nPOS = (int)state.range(0);
  size_t nOut = 0;
  for (auto _ : state) {
    for (const std::string& s : e.vLines) nOut += std::char_traits<char>::length(v.ParagraphProcess(s.c_str(), nPOS));
  }
  benchmark::DoNotOptimize(nOut);
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)e.nBytes);
}
BENCHMARK(BM_SegmentSingleThread)->ArgName("pos")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each thread borrows a pooled instance per line, as the rule engine does; the returned texts are
// not kept in the process-wide registry here, so memory stays flat over the run.
void BM_PooledEngine(benchmark::State& state) {
  Engine& e = TheEngine();
  if (!e.bOk) {
    state.SkipWithError("engine did not start");
    return;
  }
  size_t nOut = 0;
  for (auto _ : state) {
    for (const std::string& s : e.vLines) {
      CVorda* p = AcquirePooledInstance();
      nOut += std::char_traits<char>::length(p->ParagraphProcess(s.c_str(), 1));
      p->SetAvailable(true);
    }
  }
  benchmark::DoNotOptimize(nOut);
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)e.nBytes);
}
BENCHMARK(BM_PooledEngine)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
