// One converter and the encoding model shared by threads that convert and detect at once.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "CodeTrans/CodeTran.h"
#include "CodeTrans/EncodingModel.h"
#include "test_support.h"

// Reference results are computed on the main thread before a worker starts. Eight threads then
// repeat the same conversions and detections 300 times each, and every deviation raises an atomic
// counter that is checked at the end. Each worker writes to its own strings and buffer, so the
// threads share just the converter, the loaded model and the reference texts.
TEST(CodeTransThreads, SharedConverterAndModel) {
  const std::string strData = lumarik_test::DataRoot() + "/Data";
  CCodeTran tran(strData, 1);
  ASSERT_EQ(tran.IsLoaded(), 1);
  ASSERT_EQ(LoadEncodingModel(strData + "/CodeTrans.model"), 0);
  const std::string strText = "本报告介绍了系统的设计目标^^和\xE0\xB8\x81总体结构。Version 2\n第二行";
  std::string strGbk, strBack;
  tran.ToInternal(strText.c_str(), strGbk);
  tran.ToExternal(strGbk.c_str(), strBack);
  std::atomic<int> nBad{0};
  std::vector<std::thread> vThreads;
  for (int t = 0; t < 8; ++t) {
    vThreads.emplace_back([&] {
      std::string a, b;
      char out[256];
      for (int i = 0; i < 300; ++i) {
        tran.ToInternal(strText.c_str(), a);
        tran.ToExternal(a.c_str(), b);
        if (a != strGbk || b != strBack) ++nBad;
        if (DetectEncoding(strGbk.data(), int(strGbk.size())) != 2) ++nBad;
        if (CodeTrans_ToAnsi(0, strText.data(), int(strText.size()), out, nullptr) <= 0) ++nBad;
      }
    });
  }
  for (auto& th : vThreads) th.join();
  EXPECT_EQ(nBad.load(), 0);
  // Must stay after the joins: the workers' detection calls use this model.
  FreeEncodingModel();
}
