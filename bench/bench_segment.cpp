// Segmentation speed on 0.5 MB of Chinese prose: one CVorda with and without POS tagging, one CVorda
// per thread on 1 to 8 threads, the pooled engine, and, in the same run, cppjieba's dictionary (MP) and
// mixed (MP + HMM) segmenters on the same lines when the shared peers folder is there. The prose is
// part 5 of the shared People's Daily corpus with its word blanks and brackets removed (a repeated
// paragraph without it).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "CVorda.h"
#include "Segment/Engine.h"
#include "foundation/LastError.h"

#ifdef LUMARIK_PEER_CPPJIEBA
#include "cppjieba/MPSegment.hpp"
#include "cppjieba/MixSegment.hpp"
#endif

namespace {

const size_t kTextBytes = 500000;

std::vector<std::string> LoadProse() {
  std::vector<std::string> vLines;
  const std::string strCorpus =
      std::string(LUMARIK_TEST_DATA_ROOT) + "/../../shared/corpus/pd1998_janfeb/pd1998_janfeb_part5.txt";
  std::ifstream in(strCorpus);
  std::string strLine;
  size_t nBytes = 0;
  while (nBytes < kTextBytes && std::getline(in, strLine)) {
    std::string s;
    for (char c : strLine)
      if (c != ' ' && c != '[' && c != ']' && c != '\r') s += c;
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

// One CVorda of the thread's own over all lines; tagged with pos 1.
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
BENCHMARK(BM_SegmentSingleThread)->ArgName("pos")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->MinTime(2.0);

// One CVorda per thread, tagged: the figure to set against one thread.
void BM_SegmentPerThread(benchmark::State& state) {
  Engine& e = TheEngine();
  if (!e.bOk) {
    state.SkipWithError("engine did not start");
    return;
  }
  CVorda v;
  size_t nOut = 0;
  for (auto _ : state) {
    for (const std::string& s : e.vLines) nOut += std::char_traits<char>::length(v.ParagraphProcess(s.c_str(), 1));
  }
  benchmark::DoNotOptimize(nOut);
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)e.nBytes);
}
BENCHMARK(BM_SegmentPerThread)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->Unit(benchmark::kMillisecond)
    ->UseRealTime()->MinTime(2.0);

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
BENCHMARK(BM_PooledEngine)->Threads(1)->Threads(8)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef LUMARIK_PEER_CPPJIEBA
// The peer with the word list its own dictionary derives from (Debian's python3-jieba) and its HMM
// model; loaded once, outside the timed loop.
struct Peer {
  std::unique_ptr<cppjieba::DictTrie> pDict;
  std::unique_ptr<cppjieba::HMMModel> pModel;
  std::string strMissing;
  Peer() {
    const std::string strDict = "/usr/lib/python3/dist-packages/jieba/dict.txt";
    const std::string strModel = std::string(LUMARIK_PEER_CPPJIEBA) + "/dict/hmm_model.utf8";
    for (const std::string& s : {strDict, strModel})
      if (!std::ifstream(s)) strMissing = s;
    if (!strMissing.empty()) return;
    pDict.reset(new cppjieba::DictTrie(strDict, ""));
    pModel.reset(new cppjieba::HMMModel(strModel));
  }
};

Peer& ThePeer() {
  static Peer p;
  return p;
}

template <class Seg>
void PeerLoop(benchmark::State& state, const Seg& seg) {
  Engine& e = TheEngine();
  std::vector<std::string> vWords;
  size_t nOut = 0;
  for (auto _ : state) {
    for (const std::string& s : e.vLines) {
      seg.Cut(s, vWords);
      nOut += vWords.size();
    }
  }
  benchmark::DoNotOptimize(nOut);
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)e.nBytes);
}

void BM_CppjiebaMP(benchmark::State& state) {
  Peer& p = ThePeer();
  if (!p.strMissing.empty()) {
    state.SkipWithError(("peer file missing: " + p.strMissing).c_str());
    return;
  }
  cppjieba::MPSegment seg(p.pDict.get());
  PeerLoop(state, seg);
}
BENCHMARK(BM_CppjiebaMP)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_CppjiebaMix(benchmark::State& state) {
  Peer& p = ThePeer();
  if (!p.strMissing.empty()) {
    state.SkipWithError(("peer file missing: " + p.strMissing).c_str());
    return;
  }
  cppjieba::MixSegment seg(p.pDict.get(), p.pModel.get());
  PeerLoop(state, seg);
}
BENCHMARK(BM_CppjiebaMix)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
#endif

}  // namespace
