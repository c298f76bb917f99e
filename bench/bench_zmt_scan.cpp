// Rule engine II: one long paragraph against rules indexed by a part-of-speech tag. The tag's index
// list is met at every noun, and the rules' first blocks are rare words before it, so the backward
// search of the first block decides the cost.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "ZMT/ZMTAgent.h"
#include "ZMT/ZMTRuleSet.h"

namespace {

std::string TempFolder() {
  char aTemplate[] = "/tmp/bench_zmt_scan_XXXXXX";
  const char* p = mkdtemp(aTemplate);
  return p ? p : "/tmp";
}

std::string RuleJson(int i) {
  const std::string n = std::to_string(i);
  return "{\"no\":\"" + n + "\",\"name\":\"r" + n + "\",\"rule\":\"{[标记" + n + "]}+3+{[/n][/v]}s\"," +
         "\"action\":\"extract\",\"argument\":\"k" + std::to_string(i % 10) + "\"}";
}

// nTokens tokens: nouns, verbs and particles in turn, with a rule word every 1,000 tokens.
void MakeParagraph(int nTokens, std::string& strText, std::string& strSegmented) {
  static const char* const kWords[][2] = {{"数据", "/n"}, {"分析", "/v"}, {"的", "/u"}, {"结果", "/n"}, {"。", "/wj"}};
  for (int i = 0; i < nTokens; ++i) {
    std::string w, t;
    if (i % 1000 == 999) {
      w = "标记" + std::to_string((i / 1000) % 50);
      t = "/n";
    } else {
      w = kWords[i % 5][0];
      t = kWords[i % 5][1];
    }
    strText += w;
    if (!strSegmented.empty()) strSegmented += ' ';
    strSegmented += w + t;
  }
}

void BM_ScanTagIndexed(benchmark::State& state) {
  const std::string strFolder = TempFolder();
  CZMTRuleSet set(strFolder, 1);
  for (int i = 0; i < 50; ++i)
    if (set.AddRule(RuleJson(i).c_str()) < 0) state.SkipWithError("rule refused");
  std::string strText, strSegmented;
  MakeParagraph(static_cast<int>(state.range(0)), strText, strSegmented);
  size_t nFindings = 0;
  for (auto _ : state) {
    CZMTAgent agent(set);
    agent.SetSegmenter([&](const std::string&) { return strSegmented; });
    benchmark::DoNotOptimize(agent.ScanText(strText, 0, 0, -1, -1, 0));
    nFindings = agent.Results().size();
  }
  state.counters["tokens"] = static_cast<double>(state.range(0));
  state.counters["findings"] = static_cast<double>(nFindings);
  std::system(("rm -rf '" + strFolder + "'").c_str());
}
BENCHMARK(BM_ScanTagIndexed)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
