// Real theses and reports: a template built from one sample, the others checked against it; the
// findings a person agrees with (and those that must not appear) are kept in expect/format_real.tsv.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "Checker/CheckResults.h"
#include "Checker/DocFormatChecker.h"
#include "Docx/DocxParser.h"
#include "foundation/FontSizeTable.h"
#include "foundation/LastError.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> v;
  std::string cur;
  for (char c : line) {
    if (c == '\t') {
      v.push_back(cur);
      cur.clear();
    } else if (c != '\r') {
      cur += c;
    }
  }
  v.push_back(cur);
  return v;
}

TEST(FormatReal, ExpectationsOfRealDocuments) {
  LUMARIK_SKIP_WITHOUT_SHARED();
  const std::string shared = lumarik_test::SharedTestData();
  const std::string dir = lumarik_test::MakeTempDir("fmtreal");
  // Work on copies: the Word reader unzips beside its input.
  auto copy = [&](const std::string& name) {
    const std::string to = dir + "/" + name;
    if (!fs::exists(to)) fs::copy_file(fs::path(shared) / name, to);
    return to;
  };
  CFontSizeTable sizes;
  sizes.Load(lumarik_test::DataRoot() + "/Data/Font/FontSize.dat");
  CDocFormatChecker checker(dir);
  checker.SetFontSizeTable(&sizes);
  ASSERT_EQ(checker.ImportTemplate(7, "*", "*", "*", copy("dlnu_2023_thesis_template.docx")), 0) << GetLastErrorCopy();

  std::ifstream in(std::string(LUMARIK_SOURCE_DIR) + "/tests/checker/expect/format_real.tsv");
  ASSERT_TRUE(in.good());
  std::map<std::string, std::vector<CheckRecord>> findings;
  std::string line;
  int nExpectations = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f = Split(line);
    ASSERT_GE(f.size(), 3u) << line;
    if (!findings.count(f[0])) {
      CDocxParser doc;
      CCheckResults results;
      ASSERT_EQ(doc.UnzipDocx(copy(f[0])), 1) << f[0];
      ASSERT_EQ(doc.ParseDocumentXml(7, ""), 1) << f[0];
      checker.Check(&doc, &results, 7);
      findings[f[0]] = results.m_vecCheck;
    }
    auto matches = [&](const CheckRecord& r) {
      return r.errorno == f[2] && (f.size() < 4 || f[3].empty() || r.text.rfind(f[3], 0) == 0) &&
             (f.size() < 5 || f[4].empty() || r.OrgStr == f[4]) && (f.size() < 6 || f[5].empty() || r.NewStr == f[5]);
    };
    int n = 0;
    std::string seen;
    for (const CheckRecord& r : findings[f[0]])
      if (matches(r)) {
        ++n;
        seen += "\n  " + r.OrgStr + " -> " + r.NewStr + " in " + r.text.substr(0, 60);
      }
    if (f[1] == "has")
      EXPECT_GT(n, 0) << line;
    else
      EXPECT_EQ(n, 0) << line << seen;
    ++nExpectations;
  }
  EXPECT_GT(nExpectations, 0);
}

}  // namespace
