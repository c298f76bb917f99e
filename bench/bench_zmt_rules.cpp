// Rule engine I: the expression parser on long texts, and the compile and load of a rule set.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ZMT/RuleExpression.h"
#include "ZMT/ZMTRuleSet.h"

namespace {

// Repeats one block until nBytes is reached, so the result runs slightly over. Each block ends in
// "2+", and the closing "{[z]}" gives the last plus sign its right-hand side.
std::string Expression(size_t nBytes) {
  std::string s;
  while (s.size() < nBytes) s += "{[北京;大学^]]2+3+[-(/n)]}s+2+";
  return s + "{[z]}";
}

// mkdtemp fills in the template in place, so the array must be writable; the returned string
// copies the name before the array goes away.
std::string TempFolder() {
  char aTemplate[] = "/tmp/bench_zmt_XXXXXX";
  const char* p = mkdtemp(aTemplate);
  return p ? p : "/tmp";
}

// Each rule has a word of its own, while its second word and argument name recur: rule 123 gets
// 词123, w26 and a23.
std::string RulesXml(int nRules) {
  std::string xml;
  for (int i = 0; i < nRules; ++i)
    xml += "<item><no>" + std::to_string(i) + "</no><rule>{[/n]}{[词" + std::to_string(i) + ";w" +
           std::to_string(i % 97) + "]}s</rule><action>extract</action><argument>a" + std::to_string(i % 50) +
           ":{.+}</argument><kgset>a" + std::to_string(i % 50) + ":A,K</kgset></item>";
  return xml;
}

void BM_ParseExpression(benchmark::State& state) {
  const std::string s = Expression(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    RuleExpression e;
    benchmark::DoNotOptimize(ParseRuleExpression(s, e));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.size()));
}
// Sizes grow eightfold, so a steady byte rate across them means that parsing time grows in line
// with length.
BENCHMARK(BM_ParseExpression)->Arg(1 << 14)->Arg(1 << 17)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_CompileAndSave(benchmark::State& state) {
  const std::string dir = TempFolder();
  const std::string xml = RulesXml(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // A new set object for each pass keeps rules held in memory by the previous pass out of the
    // timing; the folder is shared by all passes.
    CZMTRuleSet set(dir, 0);
    benchmark::DoNotOptimize(set.ImportRulesXml(xml.c_str(), true));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_CompileAndSave)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_Load(benchmark::State& state) {
  const std::string dir = TempFolder();
  {
    // The inner scope destroys the importing set before timing starts, so each timed load begins
    // with a new object on the same folder and index.
    CZMTRuleSet set(dir, 0);
    set.ImportRulesXml(RulesXml(static_cast<int>(state.range(0))).c_str(), true);
  }
  for (auto _ : state) {
    CZMTRuleSet set(dir, 0);
    benchmark::DoNotOptimize(set.LoadById());
  }
  // Items are rules, so the reported rate is rules loaded per second and can be compared between
  // set sizes.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_Load)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
