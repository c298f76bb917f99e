// PRAXEL_CheckReportDir over 64 copies of a shared thesis .docx with 1, 2, 4, 8 and 15 worker threads:
// documents per second (items_per_second) and, from those, the speed-up over one thread.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/LastError.h"
#include "LumarikAPI.h"

namespace fs = std::filesystem;

namespace {

const int kCopies = 64;

std::string SharedThesis() {
  const char* psz = getenv("LUMARIK_SHARED_TESTDATA");
  fs::path dir = psz ? fs::path(psz) : fs::path(__FILE__).parent_path().parent_path().parent_path() / "shared" / "testdata";
  return (dir / "hust_ssm_thesis.docx").string();
}

// ok turns true only after the thesis was found, the temp folder made, all 64 copies written and
// PRAXEL_Init returned 1. folder stays empty until mkdtemp succeeds, which tells the destructor
// whether there is anything to delete.
struct Batch {
  std::string folder;
  bool ok = false;
  Batch() {
    SetProgressOutput(false);
    if (!fs::exists(SharedThesis())) return;
    char szTemplate[] = "/tmp/lumarik_bench_batch_XXXXXX";
    if (!mkdtemp(szTemplate)) return;
    folder = szTemplate;
    for (int i = 0; i < kCopies; ++i)
      fs::copy_file(SharedThesis(), folder + "/thesis" + std::to_string(i) + ".docx");
    ok = PRAXEL_Init(LUMARIK_TEST_DATA_ROOT, nullptr) == 1;
  }
  ~Batch() {
    PRAXEL_Exit();
    std::error_code ec;
    if (!folder.empty()) fs::remove_all(folder, ec);
  }
};

// Built on the first call and shared by all five thread counts, so copying and start-up happen
// once, before the timed loop.
Batch& TheBatch() {
  static Batch batch;
  return batch;
}

void BM_CheckReportDir(benchmark::State& state) {
  Batch& b = TheBatch();
  if (!b.ok) {
    state.SkipWithError("shared thesis or start-up missing");
    return;
  }
  for (auto _ : state) {
    int n = PRAXEL_CheckReportDir(b.folder.c_str(), "", 6, 1, (int)state.range(0));
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * kCopies);
  state.counters["threads"] = (double)state.range(0);
}

}  // namespace

// UseRealTime rates by the wall clock, since CPU time of the calling thread would miss work done
// on other threads. Two iterations of 64 copies make 128 items per thread count.
BENCHMARK(BM_CheckReportDir)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(15)->Iterations(2)->UseRealTime()->Unit(benchmark::kSecond);
