// The exported dictionary imports and the place-name start-up, on a private copy of the built Data folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "API/ApiGlobals.h"
#include "CodeTrans/STLCodeTrans.h"
#include "LumarikAPI.h"
#include "Segment/Engine.h"
#include "foundation/CountryDetect.h"
#include "foundation/QueryExpand.h"
#include "test_support.h"

using namespace lumarik_test;

namespace {

// Logs go to a temp folder from the first test on: set at static initialisation, the log folder's own
// initialisation could come later and drop it.
class ProofLogs : public ::testing::Environment {
 public:
  void SetUp() override { LogToTempDir("proofapi"); }
};
::testing::Environment* const s_pLogs = ::testing::AddGlobalTestEnvironment(new ProofLogs);

std::vector<std::string> Expanded(CQueryExpand* p, const char* pszWord) {
  std::vector<std::string> v;
  if (p != nullptr) p->Expand(pszWord, v);
  return v;
}

TEST(ProofApi, ImportsRebuildTheDictionariesAndPlaceNamesLoadAtStartUp) {
  const std::string strRoot = MakePrivateDataRoot();
  const std::string strData = strRoot + "/Data";
  ASSERT_EQ(0, ::unlink((strData + "/ZMT-Configure.json").c_str()));
  WriteFile(strData + "/ZMT-Configure.json", R"({"CountryDetect":"on"})");
  const std::string strBuiltMap = ReadFile(DataRoot() + "/Data/SpellError.map");

  ASSERT_EQ(1, PRAXEL_Init(strRoot.c_str(), nullptr));
  ASSERT_TRUE(CountryDetect_IsLoaded());
  std::string strGbk;
  Utf8ToAnsi("海淀区", strGbk);
  std::vector<std::string> v1, v2;
  CountryDetect_Extract(strGbk.c_str(), v1, v2);
  ASSERT_EQ(1u, v1.size());
  std::string strCity;
  AnsiToUtf8(v1[0].c_str(), strCity);
  EXPECT_EQ("北京市", strCity);
  // the shipped dictionaries load at start-up
  EXPECT_EQ(std::vector<std::string>{"按部就班"}, Expanded(g_pSpellErrorDict, "按步就班"));
  EXPECT_FALSE(Expanded(g_pSimilarWordDict, "GB/T").empty());

  const std::string strErrors = strRoot + "/errors.txt", strSyn = strRoot + "/syn.txt";
  WriteFile(strErrors, "错捂 错误\n茄于 在于\n");
  WriteFile(strSyn, "建筑 建造 营造\n");
  EXPECT_EQ(2, PRAXEL_ImportSpellErrorDict(strErrors.c_str()));  // two words for the segmentation
  EXPECT_EQ(4, PRAXEL_ImportSimDict(strSyn.c_str()));
  // the engine learnt the miswritten words at once
  EXPECT_NE(std::string::npos, std::string(EngineParagraphProcess("这是错捂的", 1)).find("错捂/srclist"));
  for (auto fn : {PRAXEL_ImportSimDict, PRAXEL_ImportSpellErrorDict}) {
    EXPECT_EQ(0, fn((strRoot + "/absent.txt").c_str()));
    EXPECT_NE(std::string::npos, std::string(PRAXEL_GetLastErrorMsg()).find("absent.txt"));
  }
  EXPECT_EQ(1, PRAXEL_Exit());
  EXPECT_FALSE(CountryDetect_IsLoaded());

  // loaded again at the next start-up; a correction does not lead back to its misspelling
  ASSERT_EQ(1, PRAXEL_Init(strRoot.c_str(), nullptr));
  EXPECT_EQ(std::vector<std::string>{"错误"}, Expanded(g_pSpellErrorDict, "错捂"));
  EXPECT_TRUE(Expanded(g_pSpellErrorDict, "错误").empty());
  EXPECT_TRUE(Expanded(g_pSpellErrorDict, "按步就班").empty());
  EXPECT_EQ((std::vector<std::string>{"建造", "营造"}), Expanded(g_pSimilarWordDict, "建筑"));
  EXPECT_EQ(std::vector<std::string>{"建筑"}, Expanded(g_pSimilarWordDict, "营造"));
  EXPECT_EQ(1, PRAXEL_Exit());
  // the built Data folder behind the private copy is untouched
  EXPECT_EQ(strBuiltMap, ReadFile(DataRoot() + "/Data/SpellError.map"));
}

}  // namespace
