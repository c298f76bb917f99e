// Built-in proofreading rules: punctuation, words, dates and reduplication on hand-made token lists, the
// runs sent to the sentence service, and whole texts segmented by the engine on the built Data folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CodeTrans/STLCodeTrans.h"
#include "Segment/Engine.h"
#include "Segment/ModelFiles.h"
#include "Segment/SegEngine.h"
#include "ZMT/ProofRules.h"
#include "foundation/PDAT.h"
#include "foundation/QueryExpand.h"
#include "loopback_server.h"
#include "test_support.h"

using prooftest::CLoopbackServer;

namespace {

// "word/tag word/tag ..." between the begin and end markers.
std::vector<Token> Tokens(const std::string& strSegmented) {
  std::vector<Token> v(1);
  v[0].tag = "/LB";
  std::istringstream in(strSegmented);
  std::string strPiece;
  while (in >> strPiece) {
    const size_t nSlash = strPiece.rfind('/');
    Token t;
    t.word = nSlash == std::string::npos || nSlash == 0 ? strPiece : strPiece.substr(0, nSlash);
    t.tag = nSlash == std::string::npos || nSlash == 0 ? "" : strPiece.substr(nSlash);
    v.push_back(t);
  }
  Token e;
  e.tag = "/LE";
  v.push_back(e);
  return v;
}

// One finding as "code@offset:value->first argument" (code: the last argument).
std::string Brief(const ZMTResult& r) {
  std::string s = (r.vecArgs.empty() ? std::string("?") : r.vecArgs.back()) + "@" + std::to_string(r.nOffset) + ":" +
                  (r.vecValue.empty() ? std::string() : r.vecValue[0]);
  if (r.strAction == "update") s += "->" + r.vecArgs[0];
  if (r.strAction == "delete") s += " deleted";
  return s;
}

std::vector<std::string> Briefs(const std::vector<ZMTResult>& v) {
  std::vector<std::string> out;
  for (const ZMTResult& r : v) out.push_back(Brief(r));
  return out;
}

ProofContext PunctuationOnly() {
  ProofContext ctx;
  ctx.bPunctionCheck = true;
  ctx.bSpellCheck = false;
  return ctx;
}

// Spelling rules on; the service answers nothing unless a test says otherwise; English words are
// those of a tiny list.
ProofContext SpellingOnly(std::vector<std::string>* pAsked = nullptr) {
  ProofContext ctx;
  ctx.bPunctionCheck = false;
  ctx.bSpellCheck = true;
  ctx.fnEnglishWordIsValid = [](const char* p) {
    for (const char* w : {"The", "the", "that", "test", "and", "more", "here", "words", "is", "a"})
      if (std::string(p) == w) return true;
    return false;
  };
  ctx.fnGetRevisions = [pAsked](const std::string& s, std::vector<SentenceRevision>& v) {
    if (pAsked) pAsked->push_back(s);
    v.clear();
    return false;
  };
  return ctx;
}

using Found = std::vector<std::string>;

TEST(ProofRules, PunctuationRules) {
  const struct {
    const char* pszTokens;
    Found vFound;
  } kCases[] = {
      // two commas: one finding on the first, the second is skipped
      {"甲/n ，/wd ，/wd 乙/n", {"99.3@3:，->??"}},
      {"甲/n ，/wd 乙/n", {}},
      // a comma or enumeration comma ending the text
      {"甲/n ，/wd", {"99.3@3:，->??"}},
      {"甲/n 、/wn", {"99.3@3:、->??"}},
      {"甲/n 。/wj 。/wj", {"99.3@6:。->??"}},
      {"“/wyz 甲/n ”/wyy 。/wj", {}},
      // ellipsis after a full stop and before 等
      {"完成/v 。/wj …/ws 等/udeng", {"99.3@9:…->??"}},
      {"完成/v …/ws 等/udeng", {}},
      // enumeration comma before 和: deleted; after a numeral: kept
      {"甲/n 、/wn 和/c 乙/n", {"99.4@3:、 deleted"}},
      {"1/m 、/wn 和/c 乙/n", {}},
      {"即/d ——/wp 乙/n", {"99.3@3:——->??"}},
      // question marks: the first of two handled in a row becomes a comma
      {"甲/n ？/ww 乙/n", {}},
      {"甲/n ？/ww 乙/n ？/ww", {"99.3@3:？->，"}},
      // marks side by side are one mark repeated, or a reference the field could not resolve; the comma
      // after them still clashes
      {"简单/a ？/ww ？/ww ？/ww ，/wd 是/vshi", {"99.3@15:，->??"}},
      {"公式/n (/wkz ?/ww ?/ww )/wky 中/f", {}},
      // pairs: kinds differ (no finding), partner differs (finding), left open (finding)
      {"“/wyz 甲/n ）/wky", {}},
      {"（/wkz 甲/n 》/wky", {"99.5@0:（->??"}},
      {"《/wkz 甲/n （/wkz 乙/n 》/wky", {"99.5@6:（->??"}},
      {"甲/n 《/wkz 乙/n", {"99.5@3:《->??"}},
      {"（/wkz 甲/n ）/wky", {}},
      {"【/wkz 甲/n 》/wky", {}},
      // a bracket opened in one width and closed in the other is closed
      {"(/wkz 三级/m 标题/n ，/wd 黑体/n ）/wky", {}},
      {"如/v TEXLive/x （/wkz MacTEX/x 为/p 针对/p MacOS/x )/wky ，/wd 用于/v", {}},
      // braces are code or formulas, no brackets of prose
      {"索引/nr 第一行/m @article/nr {/wkz lamport1986document/x ,/wd 中/f", {}},
      // a mark between two quotation marks is left alone
      {"“/wyz （/wkz ”/wyy", {}},
  };
  for (const auto& c : kCases) {
    ProofContext ctx = PunctuationOnly();
    std::vector<Token> v = Tokens(c.pszTokens);
    EXPECT_EQ(c.vFound, Briefs(ApplyProofRules(ctx, v, 7, 0))) << c.pszTokens;
  }
}

// Where the Chinese punctuation rules do not apply, and marks that do not clash with a comma.
TEST(ProofRules, PunctuationRulesReadChineseProseOnly) {
  const int kReference = -510, kContents = 13;
  const struct {
    const char* pszTokens;
    int level;
    Found vFound;
  } kCases[] = {
      // signs and placeholders are no punctuation that clashes
      {"*/wp */wp 年/m ，/wd */wp */wp 大学/n", 0, {}},
      {"甲/n ，/wd #/wp 乙/n", 0, {}},
      {"甲/n ，/wd ；/wf 乙/n", 0, {"99.3@3:，->??"}},
      // leader dots of a contents line, an ellipsis written with full stops
      {"1.1/m 项目/n 背景/n ./wj ./wj ./wj ./wj ./wj 12/m", 0, {}},
      {"第1章/m 绪论/n ......../wj 1/m", 0, {}},
      {"等等/u ./wj ./wj ./wj 乙/n 。/wj", 0, {}},
      // an ellipsis written with dots before a full stop or a comma, as 「……」 before one
      {"首次/m 提出/v ./wj ./wj ./wj 。/wj 其中/r", 0, {}},
      {"关于/p ./wj ./wj ./wj ，/wd 是/vshi", 0, {}},
      // a dot that begins a file name is no full stop
      {"格式/n 有/v ：/wm ./wj jpg/x ,/wd ./wj png/x 。/wj", 0, {}},
      {"甲/n ，/wd ./wj 乙/n", 0, {"99.3@6:.->??"}},
      {"运行/v ，/wd ./wj //x run/x", 0, {}},
      // an ellipsis that closes a quotation
      {"“/wyz 第1章/m ……/ws ；/wf ……/ws ”/wyy", 0, {}},
      // reference entries: by their document-type mark, or by their level
      {"[/wkz 1/m ]/wky 刘青山/nr ,/wd 卢汉清/nr ./wj 综述/v [/wkz J/x ]/wky ./wj 学报/n ,/wd", 0, {}},
      {"甲/n ，/wd", kReference, {}},
      {"甲/n ，/wd", kContents, {}},
      {"甲/n ，/wd", 0, {"99.3@3:，->??"}},
      // code and other lines without a Chinese character
      {"@RequestMapping/x (/wkz \"/wyz /select/x \"/wyz", 0, {}},
      {"publicclassItemBasedCF/x {/wkz", 0, {}},
  };
  for (const auto& c : kCases) {
    ProofContext ctx = PunctuationOnly();
    std::vector<Token> v = Tokens(c.pszTokens);
    EXPECT_EQ(c.vFound, Briefs(ApplyProofRules(ctx, v, 7, c.level))) << c.pszTokens;
  }
}

// A long paragraph that stops on a word was broken off: its quotation may close in the next paragraph.
// One that ends with a mark, or a short line (a heading), has its open marks found.
TEST(ProofRules, OpenMarksOfABrokenOffParagraph) {
  const std::string kQuoted =
      "指出/v ：/wm “/wyz 人/n 与/c 智能/n 机器/n 互动/v 的/ude1 时代/n 正在/d 到来/v ，/wd 从/p 人脸/n 识别/v "
      "领域/n 切入/v ，/wd 平台/n 机制/n 将/d 发挥/v 巨大/a 作用/n 。/wj 智能/n 机器/n 不断/d 向/p 人类/n 学习/v "
      "，/wd 会/v 带来/v 更多/a ";
  const struct {
    std::string tokens;
    Found vFound;
  } kCases[] = {
      {kQuoted + "便/a", {}},
      {kQuoted + "便利/a 。/wj", {"99.5@9:“->??"}},
      {"关于/p “/wyz 双一流/n 建设/v", {"99.5@6:“->??"}},
  };
  for (const auto& c : kCases) {
    ProofContext ctx = PunctuationOnly();
    std::vector<Token> v = Tokens(c.tokens);
    EXPECT_EQ(c.vFound, Briefs(ApplyProofRules(ctx, v, 7, 0))) << c.tokens;
  }
}

TEST(ProofRules, FindingsCarryTheParagraphAndTheRuleLabels) {
  ProofContext ctx = PunctuationOnly();
  ctx.bSpellCheck = true;
  ctx.fnGetRevisions = SpellingOnly().fnGetRevisions;
  std::vector<Token> v = Tokens("研究/v 研究/v 、/wn 和/c");
  const std::vector<ZMTResult> r = ApplyProofRules(ctx, v, 0x2A, 0);
  ASSERT_EQ(2u, r.size());
  EXPECT_EQ("update", r[0].strAction);
  EXPECT_EQ("reduplicate rule 1.5.3", r[0].strRuleNo);
  EXPECT_EQ(std::vector<std::string>{"研究研究"}, r[0].vecValue);
  EXPECT_EQ((std::vector<std::string>{"研究", "1.5.3"}), r[0].vecArgs);
  EXPECT_EQ("delete", r[1].strAction);
  EXPECT_EQ("punctuation rule 99.4", r[1].strRuleNo);
  EXPECT_EQ(std::vector<std::string>{"99.4"}, r[1].vecArgs);
  for (const ZMTResult& x : r) {
    EXPECT_EQ(-1, x.Knowledge_ID);
    EXPECT_EQ(0x2A, x.nParaId);
  }
  // the pass fills in the token offsets
  EXPECT_EQ(12, v[3].offset);
  EXPECT_EQ(15, v[4].offset);
}

TEST(ProofRules, WordDateAndReduplicationRules) {
  const struct {
    const char* pszTokens;
    int nLevel;
    Found vFound;
  } kCases[] = {
      {"that/x that/x", 0, {"1.5.3@0:that that->that"}},
      {"the/x the/x", 0, {}},
      {"研究/v 研究/v 问题/n", 0, {"1.5.3@0:研究研究->研究"}},
      {"于/p 2019年2月30日/t 完成/v", 0, {"99.1@3:2019年2月30日->??"}},
      {"于/p 2020年2月29日/t 完成/v", 0, {}},
      {"于/p 2019年13月/t", 0, {"99.1@3:2019年13月->??"}},
      {"去年/t 完成/v", 0, {}},
      // English: a refused word; one next to a number is passed over and the rest still examined
      {"The/x smple/x test/x 3/m wrds/x and/x more/x txt/x here/x", 0,
       {"1.5.5@3:smple->??", "1.5.5@24:txt->??"}},
      {"The/x smple/x test/x and/x more/x", -512, {}},  // a formula
      // a misspelling without a correction gives nothing, and the rest is still examined
      {"错子/srclist 研究/v 研究/v", 0, {"1.5.3@6:研究研究->研究"}},
  };
  for (const auto& c : kCases) {
    ProofContext ctx = SpellingOnly();
    std::vector<Token> v = Tokens(c.pszTokens);
    EXPECT_EQ(c.vFound, Briefs(ApplyProofRules(ctx, v, 0, c.nLevel))) << c.pszTokens;
  }
  // switched off, neither family finds anything
  ProofContext off;
  off.bPunctionCheck = false;
  off.bSpellCheck = false;
  std::vector<Token> v = Tokens("研究/v 研究/v ，/wd ，/wd （/wkz");
  EXPECT_TRUE(ApplyProofRules(off, v, 0, 0).empty());
}

TEST(ProofRules, KnownMisspellingsGiveTheirCorrection) {
  const std::string strDir = lumarik_test::MakeTempDir("spell");
  lumarik_test::WriteFile(strDir + "/errors.txt", "按步就班 按部就班\n");
  CQueryExpand dict(strDir, "SpellError");
  ASSERT_GT(dict.Import(nullptr, (strDir + "/errors.txt").c_str()), 0);
  CQueryExpand loaded(strDir, "SpellError");
  ProofContext ctx = SpellingOnly();
  ctx.pSpellErrorDict = &loaded;
  // the relation runs from the miswritten form only: the correction, tagged too, gives nothing back
  std::vector<Token> v = Tokens("他/r 按步就班/srclist 工作/v 按部就班/srclist");
  EXPECT_EQ(Found{"1.5.2@3:按步就班->按部就班"}, Briefs(ApplyProofRules(ctx, v, 0, 0)));
  // without the switch the tag means nothing
  ctx.bSpellCheck = false;
  EXPECT_TRUE(ApplyProofRules(ctx, v, 0, 0).empty());
}

// The service stand-in: answers every text with the revisions, and keeps the texts it was asked.
ProofContext WithRevisions(std::vector<SentenceRevision> vRevisions, std::vector<std::string>* pAsked) {
  ProofContext ctx = SpellingOnly();
  ctx.fnGetRevisions = [vRevisions, pAsked](const std::string& s, std::vector<SentenceRevision>& v) {
    pAsked->push_back(s);
    v = vRevisions;
    return true;
  };
  return ctx;
}

TEST(ProofRules, RunsOfSingleCharactersGoToTheService) {
  std::vector<std::string> vAsked;
  {
    // run 我们在湖边 ended by 散步; revisions outside the text, empty or unchanged are not used
    ProofContext ctx = WithRevisions(
        {{"湖边", "河边", 0, 0}, {"", "x", 0, 0}, {"在", "在", 0, 0}, {"不在", "x", 0, 0}, {"散步", "<b>走</b>", 0, 0}},
        &vAsked);
    std::vector<Token> v = Tokens("我/r 们/k 在/p 湖/n 边/f 散步/v 。/wj");
    const std::vector<ZMTResult> r = ApplyProofRules(ctx, v, 5, 0);
    EXPECT_EQ((std::vector<std::string>{"我们在湖边散步"}), vAsked);
    // the service's markup does not reach the results
    EXPECT_EQ((Found{"1.5.1@9:湖边->河边", "1.5.1@15:散步->＜b＞走＜/b＞"}), Briefs(r));
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(std::vector<int32_t>{5}, r[0].vecValueParaId);
    EXPECT_EQ(std::vector<int32_t>{9}, r[0].vecValueOffset);
    EXPECT_EQ("1.5.1", r[0].strRuleNo);
  }
  vAsked.clear();
  {
    // the word before the run is sent as context; a revision inside it is not used
    ProofContext ctx = WithRevisions({{"今天", "明天", 0, 0}, {"去", "区", 0, 0}}, &vAsked);
    std::vector<Token> v = Tokens("今天/t 我/r 们/k 去/v 公园/n");
    EXPECT_EQ(Found{"1.5.1@12:去->区"}, Briefs(ApplyProofRules(ctx, v, 0, 0)));
    EXPECT_EQ((std::vector<std::string>{"今天我们去公园"}), vAsked);
  }
  vAsked.clear();
  {
    // a run of one token, or one broken by punctuation, is not sent
    ProofContext ctx = WithRevisions({{"我", "你", 0, 0}}, &vAsked);
    std::vector<Token> v = Tokens("我/r 散步/v 们/k ，/wd 在/p 。/wj");
    EXPECT_TRUE(ApplyProofRules(ctx, v, 0, 0).empty());
    EXPECT_TRUE(vAsked.empty());
  }
  vAsked.clear();
  {
    // at most the budget of requests per check, and no text over the size limit
    ProofContext ctx = WithRevisions({}, &vAsked);
    ctx.nMaxRequests = 2;
    std::string strLong;
    for (int i = 0; i < 400; ++i) strLong += "字/n ";
    std::vector<Token> vLong = Tokens(strLong + "完成/v");
    ApplyProofRules(ctx, vLong, 0, 0);
    EXPECT_TRUE(vAsked.empty());
    for (int k = 0; k < 3; ++k) {
      std::vector<Token> v = Tokens("我/r 们/k 在/p 湖/n 边/f 散步/v");
      ApplyProofRules(ctx, v, k, 0);
    }
    EXPECT_EQ(2u, vAsked.size());
  }
}

// Segmentation by the real engine on a private copy of the built Data folder whose field dictionary
// holds the spelling-error words, as PRAXEL_ImportSpellErrorDict leaves it.
class ProofRulesEngine : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    s_strRoot = lumarik_test::MakePrivateDataRoot();
    ASSERT_EQ(1, EngineInit(s_strRoot.c_str(), 1));
    ASSERT_GT(EngineImportFieldDict((lumarik_test::DataRoot() + "/Data/SpellError_userdict.txt").c_str(), 0), 0);
    s_pSpell = new CQueryExpand(lumarik_test::DataRoot() + "/Data", "SpellError");
    ASSERT_TRUE(s_pSpell->IsLoaded());
  }
  static void TearDownTestSuite() {
    EngineExit();
    delete s_pSpell;
    s_pSpell = nullptr;
  }
  static std::vector<Token> Segment(const std::string& strText) { return Tokens(EngineParagraphProcess(strText.c_str(), 1)); }
  static ProofContext Context() {
    ProofContext ctx;
    ctx.bPunctionCheck = true;
    ctx.bSpellCheck = true;
    ctx.pSpellErrorDict = s_pSpell;
    ctx.pCoreDict = g_seg.pModels->pCoreDict.get();
    ctx.pWordPairs = g_seg.pModels->pBigram.get();
    ctx.service.strAddress = "127.0.0.1:1";  // no service: runs are asked and get nothing
    ctx.service.nConnectTimeoutMs = 200;
    return ctx;
  }
  static std::string s_strRoot;
  static CQueryExpand* s_pSpell;
};
std::string ProofRulesEngine::s_strRoot;
CQueryExpand* ProofRulesEngine::s_pSpell = nullptr;

// Frequency of a pair of UTF-8 words in the engine's word-pair table (0 for an unknown word).
int PairFreq(const std::string& a, const std::string& b) {
  std::string ga, gb;
  Utf8ToAnsi(a.c_str(), ga);
  Utf8ToAnsi(b.c_str(), gb);
  const int x = g_seg.pModels->pCoreDict->Search(ga.c_str()), y = g_seg.pModels->pCoreDict->Search(gb.c_str());
  return x < 0 || y < 0 ? 0 : g_seg.pModels->pBigram->GetFreq(x, y);
}

std::string Joined(const std::vector<Token>& v) {
  std::string s;
  for (const Token& t : v) s += t.word + t.tag + " ";
  return s;
}

// The 1.5.2 findings of a text as "wrong->right", in text order. The shipped list is matched against
// the engine's words and its head words join the field dictionary: a listed form that correct text
// holds across a word boundary ("以经济", "对像素") must stay split there.
std::vector<std::string> Misspellings(const std::string& strText) {
  ProofContext ctx = ProofRulesEngine::Context();
  ctx.bPunctionCheck = false;
  ctx.fnGetRevisions = [](const std::string&, std::vector<SentenceRevision>&) { return false; };
  std::vector<Token> v = ProofRulesEngine::Segment(strText);
  std::vector<std::string> vOut;
  for (const ZMTResult& r : ApplyProofRules(ctx, v, 0, 0))
    if (!r.vecArgs.empty() && r.vecArgs.back() == "1.5.2") vOut.push_back(r.vecValue[0] + "->" + r.vecArgs[0]);
  return vOut;
}

bool Listed(const char* pszWord) {
  std::vector<std::string> v;
  return ProofRulesEngine::s_pSpell->Expand(pszWord, v) > 0 && !v.empty();
}

TEST_F(ProofRulesEngine, ListedFormsAcrossWordBoundariesAreNotReported) {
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

TEST_F(ProofRulesEngine, TheSameFormsWrittenAloneAreReported) {
  EXPECT_EQ((std::vector<std::string>{"以经->已经", "对像->对象", "现像->现象", "自已->自己", "做为->作为"}),
            Misspellings("本文以经完成设计，对像是学生，现像普遍，他自已说，做为组长。"));
  EXPECT_EQ((std::vector<std::string>{"根椐->根据", "分辩率->分辨率", "毋容置疑->毋庸置疑"}),
            Misspellings("根椐实验数据，该方法的分辩率较高，毋容置疑。"));
}

TEST_F(ProofRulesEngine, SegmentedTextsGiveTheirFindingsAtTheRightOffsets) {
  const struct {
    const char* pszText;
    Found vFound;
  } kCases[] = {
      {"我们们认为这个方法很好。", {"1.5.2@0:我们们->我们"}},
      {"实验结果（见表1", {"99.5@12:（->??"}},
      {"该项目于2019年13月完成。", {"99.1@12:2019年13月->??"}},
      {"这种做法是按步就班的。", {"1.5.2@15:按步就班->按部就班"}},
      {"我们提出了新的方法。", {}},
      {"本文使用BERT模型进行实验，结果表明效果良好。", {}},
      // all at once, each at its own offset
      {"我们们于2019年13月按步就班地完成了实验（见表1",
       {"1.5.2@0:我们们->我们", "99.1@12:2019年13月->??", "1.5.2@24:按步就班->按部就班", "99.5@54:（->??"}},
      {"This paper presents a novle method for word segmentation.", {"1.5.5@18:novle->??"}},
      // ASCII sentence marks in Chinese prose, and the names, numbers and Latin words that keep theirs
      {"本文研究了图像识别方法,实验表明该方法有效.", {"99.3@33:,->，", "99.3@61:.->。"}},
      {"这是问题吗?我们认为是的!", {"99.3@15:?->？", "99.3@34:!->！"}},
      {"主要贡献:第一是提出了新模型;第二是实验。", {"99.3@12::->：", "99.3@40:;->；"}},
      {"本文使用Python,Java等语言，文件保存为数据.txt格式，版本为1.0,见图3.1。", {}},
      // reference entries write their parts with ASCII marks, as does a label that opens its paragraph
      {"[1]人脸信息采集系统:中国,2013SR008567.", {}},
      {"林江涛.支气管哮喘的诊断与治疗[M/CD].北京:中华医学电子音像出版社,2004.", {}},
      {"国震旦亚界.天津:天津科学技术出版社,1980:56-114.", {}},
      {"注.这是一个注。", {}},
  };
  for (const auto& c : kCases) {
    ProofContext ctx = Context();
    std::vector<Token> v = Segment(c.pszText);
    EXPECT_EQ(c.vFound, Briefs(ApplyProofRules(ctx, v, 1, 0))) << c.pszText << "\n  " << Joined(v);
  }
}

TEST_F(ProofRulesEngine, ServiceRevisionBecomesAFinding) {
  CLoopbackServer server([](CLoopbackServer&, int nFd, const prooftest::HttpRequest&) {
    CLoopbackServer::Send(nFd, CLoopbackServer::Reply(prooftest::RevisionsJson({{"湖边", "河边"}})));
  });
  ProofContext ctx = Context();
  ctx.service.strAddress = server.Address();
  // 湖 边: a pair the word-pair table hardly holds, so the run is asked about
  ASSERT_LE(PairFreq("湖", "边"), 4);
  std::vector<Token> v = Tokens("他们/r 湖/n 边/f 散/v 步/n 。/wj");
  const std::vector<ZMTResult> r = ApplyProofRules(ctx, v, 3, 0);
  EXPECT_EQ(1u, server.Requests().size());
  EXPECT_EQ(Found{"1.5.1@6:湖边->河边"}, Briefs(r));

  // a run that begins with a common pair is not sent
  ASSERT_GT(PairFreq("我", "在"), 4);
  std::vector<Token> vCommon = Tokens("我/r 在/p 湖/n 边/f 散/v 步/n 。/wj");
  EXPECT_TRUE(ApplyProofRules(ctx, vCommon, 0, 0).empty());
  EXPECT_EQ(1u, server.Requests().size());
  // a word the core dictionary lacks counts as a rare pair
  std::vector<Token> vUnknown = Tokens("他们/r ï¿½/x 边/f 散/v 步/n 。/wj");
  ApplyProofRules(ctx, vUnknown, 0, 0);
  EXPECT_EQ(2u, server.Requests().size());
}

TEST_F(ProofRulesEngine, StalledServiceDoesNotHoldTheCheck) {
  CLoopbackServer server([](CLoopbackServer& s, int, const prooftest::HttpRequest&) { s.Stall(); });
  ProofContext ctx = Context();
  ctx.service = SentenceServiceConfig();
  ctx.service.strAddress = server.Address();
  std::vector<Token> v = Tokens("他们/r 湖/n 边/f 散/v 步/n 。/wj");
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(ApplyProofRules(ctx, v, 0, 0).empty());
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 6.0);
  EXPECT_EQ(1u, server.Requests().size());
}

}  // namespace

namespace {
// Every miswritten form of the shipped list is found in running text: an entry that the segmentation
// never yields whole can never be reported.
TEST_F(ProofRulesEngine, EveryListedMisspellingIsFoundInASentence) {
  const std::string strList = lumarik_test::ReadFile(std::string(LUMARIK_SOURCE_DIR) + "/data/proof/SpellError.txt");
  ASSERT_FALSE(strList.empty());
  std::istringstream in(strList);
  std::string strWrong, strRight;
  int nMissed = 0, nAll = 0;
  while (in >> strWrong >> strRight) {
    ++nAll;
    ProofContext ctx = Context();
    ctx.bPunctionCheck = false;
    std::vector<Token> v = Segment("他说" + strWrong + "。");
    const Found f = Briefs(ApplyProofRules(ctx, v, 0, 0));
    if (std::find(f.begin(), f.end(), "1.5.2@6:" + strWrong + "->" + strRight) == f.end()) {
      ++nMissed;
      ADD_FAILURE() << strWrong << ": " << Joined(v);
    }
  }
  EXPECT_EQ(0, nMissed) << "of " << nAll;
  EXPECT_GT(nAll, 400);  // the whole list was read
}
}  // namespace

namespace {
// Edited newspaper text (the measuring part of the People's Daily corpus) holds hardly any misspelling:
// a list entry that matches inside correct text across word boundaries would show up here.
TEST_F(ProofRulesEngine, EditedTextGivesAlmostNoMisspellings) {
  std::ifstream in(std::string(LUMARIK_SHARED_DIR) + "/corpus/pd1998_janfeb/pd1998_janfeb_part5.txt");
  if (!in) GTEST_SKIP() << "../shared/corpus absent";
  std::string strLine;
  int nLines = 0;
  Found vFound;
  while (std::getline(in, strLine) && nLines < 5000) {
    std::string s;
    for (char c : strLine)
      if (c != ' ') s += c;
    if (s.empty()) continue;
    ++nLines;
    ProofContext ctx = Context();
    ctx.bPunctionCheck = false;
    ctx.fnGetRevisions = [](const std::string&, std::vector<SentenceRevision>&) { return false; };
    std::vector<Token> v = Segment(s);
    for (const ZMTResult& r : ApplyProofRules(ctx, v, 0, 0))
      if (r.vecArgs.back() == "1.5.2") vFound.push_back(r.vecValue[0]);
  }
  // the 1998 text still writes a few forms the list corrects (签定, 明火执杖)
  EXPECT_LE(vFound.size(), static_cast<size_t>(nLines / 1000 + 1)) << ::testing::PrintToString(vFound);
}
}  // namespace
