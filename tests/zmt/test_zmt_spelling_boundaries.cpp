// The shipped misspelling list is matched against the engine's words, and its head words join the field
// dictionary: a listed form that correct text holds across a word boundary ("以经济", "对像素") must
// stay split there, while the same form written on its own is reported with its correction.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Segment/Engine.h"
#include "Segment/ModelFiles.h"
#include "Segment/SegEngine.h"
#include "ZMT/ProofRules.h"
#include "foundation/QueryExpand.h"
#include "test_support.h"

namespace {

class SpellingListInText : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_strRoot = lumarik_test::MakePrivateDataRoot();
    ASSERT_EQ(1, EngineInit(s_strRoot.c_str(), 1));
    ASSERT_GT(EngineImportFieldDict((lumarik_test::DataRoot() + "/Data/SpellError_userdict.txt").c_str(), 0), 0);
    s_pList = new CQueryExpand(lumarik_test::DataRoot() + "/Data", "SpellError");
    ASSERT_TRUE(s_pList->IsLoaded());
  }
  static void TearDownTestSuite() {
    EngineExit();
    delete s_pList;
    s_pList = nullptr;
  }

  // The 1.5.2 findings of a text as "wrong->right", in text order.
  static std::vector<std::string> Misspellings(const std::string& strText) {
    std::vector<Token> v(1);
    v[0].tag = "/LB";
    std::istringstream in(EngineParagraphProcess(strText.c_str(), 1));
    std::string strPiece;
    while (in >> strPiece) {
      const size_t nSlash = strPiece.rfind('/');
      Token t;
      t.word = nSlash == std::string::npos || nSlash == 0 ? strPiece : strPiece.substr(0, nSlash);
      t.tag = nSlash == std::string::npos || nSlash == 0 ? "" : strPiece.substr(nSlash);
      v.push_back(t);
    }
    v.emplace_back();
    v.back().tag = "/LE";
    ProofContext ctx;
    ctx.bPunctionCheck = false;
    ctx.bSpellCheck = true;
    ctx.pSpellErrorDict = s_pList;
    ctx.pCoreDict = g_seg.pModels->pCoreDict.get();
    ctx.pWordPairs = g_seg.pModels->pBigram.get();
    ctx.fnGetRevisions = [](const std::string&, std::vector<SentenceRevision>&) { return false; };
    std::vector<std::string> vOut;
    for (const ZMTResult& r : ApplyProofRules(ctx, v, 0, 0))
      if (!r.vecArgs.empty() && r.vecArgs.back() == "1.5.2") vOut.push_back(r.vecValue[0] + "->" + r.vecArgs[0]);
    return vOut;
  }

  static bool Listed(const char* pszWord) {
    std::vector<std::string> v;
    return s_pList->Expand(pszWord, v) > 0 && !v.empty();
  }

  static std::string s_strRoot;
  static CQueryExpand* s_pList;
};
std::string SpellingListInText::s_strRoot;
CQueryExpand* SpellingListInText::s_pList = nullptr;

TEST_F(SpellingListInText, ListedFormsAcrossWordBoundariesAreNotReported) {
  const struct {
    const char* pszListed;  // the list entry the correct text holds
    const char* pszText;
  } kCases[] = {
      {"以经", "社会主义初级阶段以经济建设为中心。"},
      {"以经", "本文以经典算法为基础。"},
      {"己经", "他们购买门店自己经营。"},
      {"既使", "该方法既使用了缓存又使用了索引。"},
      {"既刻", "该方法既刻画了结构又刻画了行为。"},
      {"对像", "算法对像素进行插值。"},
      {"景像", "背景像素被置为零。"},
      {"差矩", "类别之间的协方差矩阵。"},
      {"自已", "讲起这段故事仍不能自已。"},
      {"知已", "由此可知已有方法的不足。"},
      {"和协", "通过和平谈判和协商解决争端。"},
      {"习贯", "我们学习贯彻会议精神。"},
      {"描准", "按照要求扫描准确的图像。"},
      {"问提", "这个问题提出以后引起了讨论。"},
      {"业积", "企业积极开展合作。"},
  };
  for (const auto& c : kCases) {
    ASSERT_TRUE(Listed(c.pszListed)) << c.pszListed << " is no longer listed: the case shows nothing";
    EXPECT_EQ(std::vector<std::string>{}, Misspellings(c.pszText)) << c.pszText;
  }
}

TEST_F(SpellingListInText, TheSameFormsWrittenAloneAreReported) {
  EXPECT_EQ((std::vector<std::string>{"以经->已经", "对像->对象", "现像->现象", "自已->自己", "做为->作为"}),
            Misspellings("本文以经完成设计，对像是学生，现像普遍，他自已说，做为组长。"));
  EXPECT_EQ((std::vector<std::string>{"根椐->根据", "分辩率->分辨率", "毋容置疑->毋庸置疑"}),
            Misspellings("根椐实验数据，该方法的分辩率较高，毋容置疑。"));
}

}  // namespace
