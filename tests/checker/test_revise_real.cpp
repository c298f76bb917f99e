// Real theses checked and revised through the exports: a numbering finding replaces only the
// numbering, so every title it touches is still in the revised Word file.
#include <gtest/gtest.h>
#include <json/json.h>
#include <unzip.h>

#include <filesystem>
#include <map>
#include <memory>

#include "../api/api_support.h"
#include "LumarikAPI.h"
#include "foundation/LastError.h"

using namespace lumarik_test;
namespace fs = std::filesystem;

namespace {

std::string ZipEntry(const std::string& path, const char* pszName) {
  std::string data;
  unzFile uf = unzOpen64(path.c_str());
  if (!uf) return data;
  if (unzLocateFile(uf, pszName, 1) == UNZ_OK && unzOpenCurrentFile(uf) == UNZ_OK) {
    char buf[65536];
    int n;
    while ((n = unzReadCurrentFile(uf, buf, sizeof buf)) > 0) data.append(buf, (size_t)n);
    unzCloseCurrentFile(uf);
  }
  unzClose(uf);
  return data;
}

std::string Unescape(std::string s) {
  for (auto& [from, to] : std::vector<std::pair<std::string, std::string>>{{"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}})
    for (size_t n = 0; (n = s.find(from, n)) != std::string::npos; n += to.size()) s.replace(n, from.size(), to);
  return s;
}

std::string NoBlanks(const std::string& s) {
  std::string r;
  for (char c : s)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') r += c;
  return r;
}

// The texts of the part's paragraphs, blanks removed, one a line.
std::string PartTexts(const std::string& xml) {
  std::string out;
  for (size_t p = xml.find("<w:p"); p != std::string::npos; p = xml.find("<w:p", p + 4)) {
    const char c = p + 4 < xml.size() ? xml[p + 4] : 0;
    if (c != ' ' && c != '>') continue;
    const size_t e = xml.find("</w:p>", p);
    if (e == std::string::npos) break;
    std::string text;
    for (size_t t = xml.find("<w:t", p); t != std::string::npos && t < e; t = xml.find("<w:t", t + 4)) {
      const char d = xml[t + 4];
      if (d != ' ' && d != '>') continue;
      const size_t a = xml.find('>', t) + 1, b = xml.find('<', a);
      if (xml[a - 2] != '/') text += xml.substr(a, b - a);
    }
    out += NoBlanks(Unescape(text)) + "\n";
  }
  return out;
}

}  // namespace

TEST(ReviseReal, NumberingFindingsKeepTheTitles) {
  LUMARIK_SKIP_WITHOUT_SHARED();
  SetProgressOutput(false);
  api_test::LogsInTempFolder logs;
  const std::string root = api_test::MakeDataRoot();
  ASSERT_EQ(PRAXEL_Init(root.c_str(), nullptr), 1) << GetLastErrorCopy();
  const int handle = PRAXEL_NewInstance();
  size_t nTitles = 0;
  for (const char* pszName : {"hust_ssm_thesis", "pku_template", "sjtu_template", "dlnu_2023_thesis_template"}) {
    const std::string dir = MakeTempDir("revreal");
    const std::string input = dir + "/" + pszName + ".docx";
    fs::copy_file(SharedTestData() + "/" + pszName + ".docx", input);
    const char* pszJson = PRAXEL_CheckReportF(input.c_str(), "", "", 6, 1, false, handle);
    ASSERT_NE(pszJson, nullptr) << pszName << ": " << GetLastErrorCopy();
    Json::Value result;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    const std::string json = pszJson;
    ASSERT_TRUE(reader->parse(json.data(), json.data() + json.size(), &result, nullptr)) << pszName;
    const std::string revised = PRAXEL_ReviseReportF((dir + "/" + pszName + "_Check.json").c_str(), handle);
    ASSERT_FALSE(revised.empty()) << pszName << ": " << GetLastErrorCopy();
    const std::string before = PartTexts(ZipEntry(input, "word/document.xml"));
    const std::string after = PartTexts(ZipEntry(revised, "word/document.xml"));
    ASSERT_FALSE(after.empty()) << pszName;
    // Per paragraph the widest numbering finding: what is left of the text is its title.
    std::map<std::string, Json::Value> widest;
    for (const Json::Value& e : result["Errors"]) {
      const std::string code = e["errorno"].asString();
      if ((code != "1.1.4" && code.rfind("1.3.", 0) != 0) || e["field"].asString() != "text" ||
          e["revisetype"].asString() != "U")
        continue;
      const std::string org = e["OrgStr"].asString(), text = e["text"].asString();
      // A line that is its number alone (a formula number set off by blanks) has no title to keep.
      EXPECT_TRUE(org.empty() || NoBlanks(org) != NoBlanks(text) || NoBlanks(text).size() < 12)
          << pszName << ": the finding takes the whole paragraph: " << text;
      Json::Value& w = widest[e["paraId"].asString()];
      if (w.isNull() || w["OrgStr"].asString().size() < org.size()) w = e;
    }
    for (const auto& kv : widest) {
      std::string text = kv.second["text"].asString();
      const std::string org = kv.second["OrgStr"].asString();
      size_t n = text.find(org, (size_t)kv.second["offset"].asUInt());
      if (n == std::string::npos) n = text.find(org);
      if (n != std::string::npos) text.erase(n, org.size());
      for (size_t f; (f = text.find("(Figure ")) != std::string::npos;) text.erase(f, text.find(')', f) - f + 1);
      const std::string title = NoBlanks(Unescape(text));
      if (title.empty() || before.find(title) == std::string::npos) continue;  // not plain text in the part
      ++nTitles;
      EXPECT_NE(after.find(title), std::string::npos) << pszName << ": title lost: " << kv.second["text"].asString();
    }
  }
  EXPECT_GT(nTitles, 0u);
  PRAXEL_Exit();
}
