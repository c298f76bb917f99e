// Mode-1 conversion (UTF-8 <-> GBK) of 1 MB of Chinese text against iconv.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <memory>
#include <string>

#include "CodeTrans/CodeTran.h"

namespace {

const char* const kSentences[] = {
    "本报告介绍了系统的设计目标、总体结构和主要模块的实现方法。",
    "实验结果表明，新算法在准确率和速度两方面都明显优于原有方法（见表3）。",
    "第三章讨论数据采集过程中遇到的问题，并给出相应的解决办法。",
    "我们在校园网内部署了测试环境，连续运行30天，没有出现故障。\n",
    "论文的创新点在于把统计模型与规则相结合，提高了分词的稳定性。",
    "参考文献应当按照正文中出现的顺序编号，并列出作者、题名和年份。\n",
};

const std::string& Utf8Text() {
  static const std::string s = [] {
    std::string t;
    // Whole sentences are added until at least 1 MiB is reached, so the text cannot end inside a
    // character. The 6 must match the number of entries in kSentences.
    for (size_t i = 0; t.size() < (1u << 20); ++i) t += kSentences[i % 6];
    return t;
  }();
  return s;
}

std::string IconvAll(const std::string& s, const char* pszTo, const char* pszFrom) {
  iconv_t cd = iconv_open(pszTo, pszFrom);
  // Twice the input holds either direction: a Chinese character shrinks from 3 bytes to 2 towards
  // GBK and grows from 2 to 3 towards UTF-8. iconv lowers nOut by what it writes, and the leftover
  // is cut off at the end.
  std::string out(s.size() * 2 + 16, '\0');
  char* pIn = const_cast<char*>(s.data());
  char* pOut = &out[0];
  size_t nIn = s.size(), nOut = out.size();
  iconv(cd, &pIn, &nIn, &pOut, &nOut);
  iconv_close(cd);
  out.resize(out.size() - nOut);
  return out;
}

const CCodeTran& Tran() {
  static std::unique_ptr<CCodeTran> p(new CCodeTran(std::string(LUMARIK_TEST_DATA_ROOT) + "/Data", 1));
  return *p;
}

void BM_ToInternal(benchmark::State& st) {
  const std::string& s = Utf8Text();
  std::string out;
  // Calling Tran() here has the converter constructed before timing begins. After SkipWithError
  // the loop runs no iterations, so no return is needed.
  if (!Tran().IsLoaded()) st.SkipWithError("no Data folder");
  for (auto _ : st) benchmark::DoNotOptimize(Tran().ToInternal(s.c_str(), out));
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(s.size()));
}

void BM_IconvUtf8ToGbk(benchmark::State& st) {
  const std::string& s = Utf8Text();
  for (auto _ : st) benchmark::DoNotOptimize(IconvAll(s, "GBK", "UTF-8"));
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(s.size()));
}

void BM_ToExternal(benchmark::State& st) {
  const std::string g = IconvAll(Utf8Text(), "GBK", "UTF-8");
  std::string out;
  if (!Tran().IsLoaded()) st.SkipWithError("no Data folder");
  for (auto _ : st) benchmark::DoNotOptimize(Tran().ToExternal(g.c_str(), out));
  // Bytes of GBK input are counted here, bytes of UTF-8 in BM_ToInternal, so the same characters
  // give different totals in the two directions.
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(g.size()));
}

void BM_IconvGbkToUtf8(benchmark::State& st) {
  const std::string g = IconvAll(Utf8Text(), "GBK", "UTF-8");
  for (auto _ : st) benchmark::DoNotOptimize(IconvAll(g, "UTF-8", "GBK"));
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(g.size()));
}

}  // namespace

BENCHMARK(BM_ToInternal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IconvUtf8ToGbk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToExternal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IconvGbkToUtf8)->Unit(benchmark::kMillisecond);
