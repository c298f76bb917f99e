// Eight threads check different texts on eight workers (and, when the library starts, on eight
// handles) at once; each result equals the one the same check gives alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include <json/json.h>

#include "Checker/CheckEnv.h"
#include "Checker/CheckResults.h"
#include "Docx/DocxParser.h"
#include "foundation/ErrorMsgTable.h"
#include "LumarikAPI.h"
#include "Checker/ReportChecker.h"
#include "test_support.h"

using lumarik_test::MakeTempDir;
using lumarik_test::ReadFile;
using lumarik_test::WriteFile;

namespace {

constexpr int kThreads = 8;

std::string TextOf(int i) {
  std::string s = "第" + std::to_string(i) + "号报告\n";
  for (int k = 0; k <= i; ++k) s += std::to_string(k + 1) + " 第" + std::to_string(k) + "节 a bad fin\n";
  return s;
}

// The result without the generated name of a memory text.
std::string Normalised(const std::string& strJson) {
  Json::Value root;
  if (!Json::Reader().parse(strJson, root)) return "unparsable: " + strJson;
  root.removeMember("docxPath");
  root.removeMember("docxFile");
  return Json::StyledWriter().write(root);
}

struct Outcome {
  std::string strMemory;  // normalised JSON of the memory check
  std::string strFile;    // JSON of the file check
  std::string strXmlPath;
};

Outcome RunWorker(int i, const std::string& strDir, const CheckEnv& env) {
  Outcome out;
  CReportChecker w(env);
  w.ImportMemory(TextOf(i), 0, 1);
  w.Check(0, 1, "", false);
  for (const ParaInfo& p : w.Document().m_vecParagraph) w.AddKeywordFindings(p, "(Check t)good-->bad##fine-->fin$");
  out.strMemory = Normalised(w.CopyResultText(1));
  std::string strPath = strDir + "/r" + std::to_string(i) + ".txt";
  w.ImportFile(strPath, "", 0, 1);
  w.Check(0, 1, "", false);
  for (const ParaInfo& p : w.Document().m_vecParagraph) w.AddKeywordFindings(p, "(Check t)good-->bad$");
  const char* psz = w.WriteResultFile(1);
  out.strFile = psz ? psz : "";
  psz = w.WriteResultFile(0);
  out.strXmlPath = psz ? psz : "";
  return out;
}

TEST(CheckerHandlesMt, EightWorkersAtOnce) {
  std::string strDir = MakeTempDir("mt");
  SetDocEngineFolder(strDir);
  CErrorMsgTable table;
  ASSERT_TRUE(WriteFile(strDir + "/msg.txt", "h\n1.5.2 用词错误 0.5 20\n"));
  ASSERT_GT(table.Import(strDir + "/msg.txt"), 0);
  CheckEnv env;
  env.pErrorMsgTable = &table;
  for (int i = 0; i < kThreads; ++i) ASSERT_TRUE(WriteFile(strDir + "/r" + std::to_string(i) + ".txt", TextOf(i)));

  std::vector<Outcome> vAlone;
  for (int i = 0; i < kThreads; ++i) vAlone.push_back(RunWorker(i, strDir, env));
  std::vector<Outcome> vTogether(kThreads);
  std::vector<std::thread> vThreads;
  for (int i = 0; i < kThreads; ++i) vThreads.emplace_back([&, i] { vTogether[i] = RunWorker(i, strDir, env); });
  for (auto& t : vThreads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(vTogether[i].strMemory, vAlone[i].strMemory) << i;
    EXPECT_EQ(vTogether[i].strFile, vAlone[i].strFile) << i;
    // One finding per line: the title line has no "bad" either, which still gives a finding at 0.
    EXPECT_NE(vTogether[i].strFile.find("\"TotalCount\" : " + std::to_string(i + 2)), std::string::npos) << i;
    EXPECT_EQ(vTogether[i].strXmlPath, strDir + "/r" + std::to_string(i) + "_Check.xml");
  }
  SetDocEngineFolder("");
}

TEST(CheckerHandlesMt, EightHandlesThroughTheInterface) {
  // A private data root: the texts' outputs must not land in the built Data folder.
  const std::string strRoot = lumarik_test::MakePrivateDataRoot();
  if (PRAXEL_Init(strRoot.c_str(), nullptr) != 1) {
    PRAXEL_Exit();
    GTEST_SKIP() << "the library does not start from " << strRoot << ": "
                 << PRAXEL_GetLastErrorMsg();
  }
  std::vector<int> vHandles;
  for (int i = 0; i < kThreads; ++i) vHandles.push_back(PRAXEL_NewInstance());
  std::vector<std::string> vAlone(kThreads), vTogether(kThreads);
  for (int i = 0; i < kThreads; ++i) {
    const char* psz = PRAXEL_CheckReportM(TextOf(i).c_str(), "", "", 0, 1, false, vHandles[i]);
    vAlone[i] = Normalised(psz ? psz : "");
  }
  std::vector<std::thread> vThreads;
  for (int i = 0; i < kThreads; ++i)
    vThreads.emplace_back([&, i] {
      const char* psz = PRAXEL_CheckReportM(TextOf(i).c_str(), "", "", 0, 1, false, vHandles[i]);
      vTogether[i] = Normalised(psz ? psz : "");
      const char* pszAgain = PRAXEL_GetResult(0, vHandles[i]);
      if (pszAgain == nullptr || Normalised(pszAgain) != vTogether[i]) vTogether[i] += " (GetResult differs)";
    });
  for (auto& t : vThreads) t.join();
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(vTogether[i], vAlone[i]) << i;
  PRAXEL_Exit();
  // Every call removes the work files of its text, so none is left (and none was shared, or the
  // results above would differ).
  int nOutputs = 0;
  for (const auto& e : std::filesystem::directory_iterator(strRoot + "/Data"))
    nOutputs += e.path().filename().string().rfind("lumarikMem", 0) == 0 && !e.is_symlink();
  EXPECT_EQ(nOutputs, 0);
}

}  // namespace
