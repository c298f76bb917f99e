// Eight threads check documents with templates at once: template choice and queries share the
// store, each check keeps its own state.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Checker/CheckResults.h"
#include "Checker/DocFormatChecker.h"
#include "Docx/DocxParser.h"
#include "format_fixture.h"
#include "template_fixture.h"
#include "test_support.h"

namespace {

TEST(FormatChecksMt, EightThreadsWithTemplates) {
  const std::string dir = lumarik_test::MakeTempDir("fmtmt");
  CDocFormatChecker checker(dir);
  const std::string sample = template_test::MakeSample(dir, "s.docx", template_test::ThesisLines());
  ASSERT_EQ(checker.ImportTemplate(7, "*", "*", "*", sample), 0);
  ASSERT_EQ(checker.ImportTemplate(6, "A", "*", "*", sample), 1);

  const std::vector<format_test::Line> lines = {{"1 绪论", 1}, {"1.1 背景", 2}, {"1.3 意义", 2}, {"3 结论", 1}};
  std::atomic<int> nBad{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 30; ++i) {
        CDocxParser doc;
        CCheckResults results;
        format_test::Build(doc, lines);
        doc.m_nDocType = (t % 2) ? 7 : 6;
        if (checker.Check(&doc, &results, doc.m_nDocType) != 1) ++nBad;
        // 1.3 under chapter 1 and chapter 3 after 1: exactly these numbering findings, whatever the others do.
        if (format_test::WithCode(results, "1.3.5").size() != 2) ++nBad;
        if (doc.m_vecChapterNo != std::vector<int32_t>({1, 2})) ++nBad;
        if (checker.FindTemplate(6, (t % 3) ? "A" : "B", "", "") != ((t % 3) ? 1 : -1)) ++nBad;
        const std::string s = checker.GetTemplate(t % 2);
        if (s.find("zmt_format") == std::string::npos) ++nBad;
        if (std::string(checker.GetTemplateList(7, "*")).find("ArguCount") == std::string::npos) ++nBad;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(nBad.load(), 0);
}

}  // namespace
