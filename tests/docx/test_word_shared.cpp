// The shared real documents: their outline, captions, tables and formulas against expectations
// written from the documents themselves (tests/docx/expect/<name>.txt).
#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "Docx/DocxParser.h"
#include "foundation/LastError.h"
#include "test_support.h"

namespace {

struct Outline {
  std::vector<std::string> headings;  // "H<level> <text>"
  int tables = 0;
  int tableCaptions = 0;
  int figures = 0;
  int figureCaptions = 0;
  int formulas = 0;
  int contents = 0;
};

// Headings are compared by level and their first characters.
std::string Cut(const std::string& s, size_t nChars) {
  size_t i = 0, n = 0;
  while (i < s.size() && n < nChars) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    ++n;
  }
  std::string r = s.substr(0, i);
  while (!r.empty() && (r.back() == ' ' || r.back() == '\t')) r.pop_back();
  return r;
}

bool ImportShared(const std::string& name, CDocxParser& doc, Outline& out) {
  std::string dir = lumarik_test::MakeTempDir("shared");
  std::string src = lumarik_test::SharedTestData() + "/" + name;
  std::string dst = dir + "/" + name;
  if (!lumarik_test::WriteFile(dst, lumarik_test::ReadFile(src))) return false;
  if (doc.UnzipDocx(dst) != 1) return false;
  if (doc.ParseDocumentXml(0, "") != 1) return false;
  for (int32_t i : doc.DocStructs) {
    const ParaInfo& p = doc.m_vecParagraph[i];
    out.headings.push_back("H" + std::to_string(p.level) + " " + Cut(p.text, 12));
  }
  out.tables = static_cast<int>(doc.m_vecTable.size());
  for (const auto& t : doc.m_vecTable) out.tableCaptions += t.caption >= 0;
  out.figures = static_cast<int>(doc.m_vecFigure.size());
  for (const auto& p : doc.m_vecParagraph) out.figureCaptions += p.level == LEVEL_FIGURE_CAPTION;
  out.formulas = static_cast<int>(doc.formular_index.size());
  out.contents = static_cast<int>(doc.ContentStructs.size());
  return true;
}

std::vector<std::string> SharedDocx() {
  std::vector<std::string> v;
  std::string root = lumarik_test::SharedTestData();
  if (root.empty()) return v;
  DIR* d = opendir(root.c_str());
  if (d == nullptr) return v;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n.size() > 5 && n.compare(n.size() - 5, 5, ".docx") == 0) v.push_back(n);
  }
  closedir(d);
  std::sort(v.begin(), v.end());
  return v;
}

// Expectation file: "key value" lines (tables, table_captions, figure_captions, formulas,
// contents) and one "H<level> <text>" line per heading in order.
struct Expect {
  std::map<std::string, int> counts;
  std::vector<std::string> headings;
};

bool ReadExpect(const std::string& path, Expect& e) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == 'H' && line.size() > 1 && std::isdigit(static_cast<unsigned char>(line[1]))) {
      e.headings.push_back(line);
      continue;
    }
    std::istringstream ss(line);
    std::string key;
    int v = 0;
    if (ss >> key >> v) e.counts[key] = v;
  }
  return true;
}

TEST(WordShared, OutlinesMatchTheDocuments) {
  LUMARIK_SKIP_WITHOUT_SHARED();
  SetProgressOutput(false);
  const bool bDump = std::getenv("LUMARIK_WORD_DUMP") != nullptr;
  for (const std::string& name : SharedDocx()) {
    SCOPED_TRACE(name);
    CDocxParser doc;
    Outline o;
    ASSERT_TRUE(ImportShared(name, doc, o)) << GetLastErrorCopy();
    if (bDump) {
      std::printf("=== %s\ntables %d\ntable_captions %d\nfigures %d\nfigure_captions %d\nformulas %d\ncontents %d\n",
                  name.c_str(), o.tables, o.tableCaptions, o.figures, o.figureCaptions, o.formulas, o.contents);
      for (const auto& h : o.headings) std::printf("%s\n", h.c_str());
    }
    std::string base = name.substr(0, name.size() - 5);
    Expect e;
    std::string path = std::string(LUMARIK_SOURCE_DIR) + "/tests/docx/expect/" + base + ".txt";
    if (!ReadExpect(path, e)) {
      ADD_FAILURE() << "no expectation file " << path;
      continue;
    }
    EXPECT_EQ(o.headings, e.headings);
    const std::map<std::string, int> got = {{"tables", o.tables},           {"table_captions", o.tableCaptions},
                                            {"figure_captions", o.figureCaptions}, {"formulas", o.formulas},
                                            {"contents", o.contents}};
    for (const auto& kv : e.counts) {
      if (kv.first.compare(0, 5, "seen_") == 0) {
        // What a reader sees, reported beside what was found.
        std::printf("%s: %s %d, found %d\n", name.c_str(), kv.first.c_str() + 5, kv.second,
                    got.count(kv.first.substr(5)) ? got.at(kv.first.substr(5)) : -1);
        continue;
      }
      auto g = got.find(kv.first);
      ASSERT_NE(g, got.end()) << kv.first;
      EXPECT_EQ(g->second, kv.second) << kv.first;
    }
  }
}

}  // namespace
