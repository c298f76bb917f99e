// The default rules of the built Data folder on the shared documents: every paragraph and cell of a
// document is scanned, and the sections, cover values and report units that the expectation files
// (tests/zmt/expect, written by reading each document) list must be found; a thesis section that the
// document lacks must not be, so the paper sections give exactly the missing ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Docx/DocxParser.h"
#include "Docx/PaperSections.h"
#include "Segment/Engine.h"
#include "ZMT/ZMTAgent.h"
#include "ZMT/ZMTRuleSet.h"
#include "foundation/LastError.h"
#include "test_support.h"
#include "agent_keys.h"

namespace fs = std::filesystem;

namespace {

struct Expectation {
  int nType = 0;
  std::map<std::string, std::string> mapSections;  // key -> caption start
  std::vector<std::string> vecMissing;
  std::vector<std::string> vecCover;  // keys
  bool bUnit = false, bDate = false;
};

Expectation ReadExpectation(const fs::path& path) {
  Expectation e;
  std::ifstream in(path);
  std::string strLine;
  while (std::getline(in, strLine)) {
    if (strLine.empty() || strLine[0] == '#') continue;
    std::vector<std::string> v;
    std::stringstream ss(strLine);
    for (std::string f; std::getline(ss, f, '\t');) v.push_back(f);
    if (v[0] == "type" && v.size() > 1) e.nType = std::stoi(v[1]);
    if (v[0] == "section" && v.size() > 2) e.mapSections[v[1]] = v[2];
    if (v[0] == "missing" && v.size() > 1) e.vecMissing.push_back(v[1]);
    if (v[0] == "cover" && v.size() > 1) e.vecCover.push_back(v[1]);
    if (v[0] == "unit") e.bUnit = true;
    if (v[0] == "date") e.bDate = true;
  }
  return e;
}

std::string NoBlanks(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') out += c;
  return out;
}

// The first key values of one document's scan, seen as the paper sections see them.
using ScanKeys = zmt_test::AgentKeys;

using zmt_test::ScanDocument;

class DefaultRulesReal : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (lumarik_test::SharedTestData().empty()) return;
    ASSERT_EQ(1, EngineInit(lumarik_test::DataRoot().c_str(), 1)) << GetLastErrorCopy();
    SetDocEngineFolder(lumarik_test::DataRoot() + "/Data");  // the import's sibling programs
  }
  static void TearDownTestSuite() {
    SetDocEngineFolder("");
    EngineExit();
  }
};

}  // namespace

TEST_F(DefaultRulesReal, SectionsCoversAndUnitsOfTheSharedDocuments) {
  LUMARIK_SKIP_WITHOUT_SHARED();
  const fs::path expectDir = fs::path(LUMARIK_SOURCE_DIR) / "tests" / "zmt" / "expect";
  std::vector<fs::path> vecFiles;
  for (const auto& entry : fs::directory_iterator(expectDir))
    if (entry.path().extension() == ".sections") vecFiles.push_back(entry.path());
  std::sort(vecFiles.begin(), vecFiles.end());
  ASSERT_FALSE(vecFiles.empty());
  std::map<int, std::unique_ptr<CZMTRuleSet>> mapRules;
  for (const fs::path& file : vecFiles) {
    const std::string strDoc = file.stem().string();  // "name.docx"
    // The library reads Word packages itself; other formats need the sibling converters.
    if (fs::path(strDoc).extension() != ".docx") continue;
    const Expectation e = ReadExpectation(file);
    std::unique_ptr<CZMTRuleSet>& pSet = mapRules[e.nType];
    if (!pSet) {
      pSet.reset(new CZMTRuleSet(lumarik_test::DataRoot() + "/Data", e.nType));
      ASSERT_EQ(1, pSet->LoadById()) << e.nType << ": " << GetLastErrorCopy();
    }
    const std::string dir = lumarik_test::MakeTempDir("real");
    fs::copy_file(fs::path(lumarik_test::SharedTestData()) / strDoc, fs::path(dir) / strDoc);
    CDocxParser doc;
    ASSERT_EQ(1, doc.ImportFile(dir + "/" + strDoc, "", e.nType, 1)) << strDoc << ": " << GetLastErrorCopy();
    CZMTAgent agent(*pSet);
    ScanDocument(doc, agent);
    const ScanKeys keys(*pSet, agent);

    for (const auto& kv : e.mapSections) {
      KeyVal v;
      std::string strShow;
      ASSERT_EQ(1, keys.FindFirstKeyValue(kv.first, &v, &strShow)) << strDoc << ": " << kv.first;
      const std::string strText = NoBlanks(doc.GetParaText(static_cast<uint32_t>(v.para_id)));
      EXPECT_EQ(0u, strText.find(kv.second)) << strDoc << ": " << kv.first << " found in " << strText;
    }
    for (const std::string& strKey : e.vecCover) {
      KeyVal v;
      std::string strShow;
      EXPECT_EQ(1, keys.FindFirstKeyValue(strKey, &v, &strShow)) << strDoc << ": " << strKey;
    }
    for (const std::string& strKey : e.vecMissing) {
      KeyVal v;
      std::string strShow;
      EXPECT_EQ(0, keys.FindFirstKeyValue(strKey, &v, &strShow))
          << strDoc << ": " << strKey << " found in " << doc.GetParaText(static_cast<uint32_t>(v.para_id));
    }
    if (e.bUnit) {
      KeyVal v;
      std::string strShow;
      EXPECT_EQ(1, keys.FindFirstKeyValue("zmt_organization", &v, &strShow)) << strDoc;
    }
    if (e.bDate) {
      KeyVal v;
      std::string strShow;
      EXPECT_EQ(1, keys.FindFirstKeyValue("report_date", &v, &strShow)) << strDoc;
    }
    // A thesis gets a missing section exactly for what it lacks.
    if (e.nType == 6 || e.nType == 7) {
      std::vector<PaperSectionMissing> vecMissing;
      doc.LocatePaperSections(keys, &vecMissing);
      std::vector<std::string> vecGot;
      for (const PaperSectionMissing& m : vecMissing) vecGot.push_back(m.strKey);
      EXPECT_EQ(e.vecMissing, vecGot) << strDoc;
    }
  }
}
