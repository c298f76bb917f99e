// Engine start-up, its messages, the keys of "Configure.xml", and CVorda's instance slots.
#include <gtest/gtest.h>

#include <cstring>

#include "CVorda.h"
#include "Segment/Engine.h"
#include "foundation/LastError.h"
#include "Segment/SegEngine.h"
#include "Segment/VordaInternal.h"
#include "seg_fixture.h"

using lumarik_test::MakeTempDir;

namespace {

class SegEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_strRoot = MakeTempDir("segengine");
    m_strLogs = MakeTempDir("seglogs");
    segfix::PointLogsAt(m_strLogs);
  }
  void TearDown() override {
    EngineExit();
    g_bLog = true;
  }
  std::string Config(const std::string& strKeys) {
    return "<Configure><TagSet>Vorda.map</TagSet>" + strKeys + "</Configure>";
  }
  std::string m_strRoot, m_strLogs;
};

}  // namespace

TEST_F(SegEngineTest, StartsOnceAndStopsOnce) {
  const std::string d = segfix::WriteData(m_strRoot);
  ASSERT_EQ(1, EngineInit(m_strRoot.c_str(), 0));
  EXPECT_EQ(d, g_strEngineDataPath);
  EXPECT_EQ(1, EngineInit("/nonexistent", 1));  // running: nothing changes
  EXPECT_EQ(0, g_seg.nEncodingCode);
  EXPECT_EQ(d, g_strEngineDataPath);
  const SegModels& m = *g_seg.pModels;
  EXPECT_EQ(m.pCoreDict->Search(segfix::kMarkers[0]), m.markers.nSentenceStart);
  EXPECT_EQ(m.pCoreDict->Search(segfix::kMarkers[8]), m.markers.nProper);
  EXPECT_EQ(-1, m.markers.nDashes);  // looked up without testing
  EXPECT_TRUE(EngineExit());
  EXPECT_FALSE(EngineExit());
}

TEST_F(SegEngineTest, TranslatorStaysAcrossALaterStartUp) {
  const std::string d = segfix::WriteData(m_strRoot);
  EXPECT_EQ(0, EngineInit(m_strRoot.c_str(), 1));  // no translator files: no start-up
  EXPECT_FALSE(EngineIsRunning());
  segfix::WriteUtf8Translator(d);
  ASSERT_EQ(1, EngineInit(m_strRoot.c_str(), 1));
  EXPECT_EQ(1, EngineInit(m_strRoot.c_str(), 0));
  EXPECT_EQ(1, g_seg.nEncodingCode);
  ASSERT_NE(nullptr, g_seg.pCodeTran);
  // A UTF-8 user word is stored in GBK.
  EXPECT_EQ(1, EngineAddUserWord("\xE4\xB8\xAD\xE5\x9B\xBD ns"));
  EXPECT_EQ(4, UserDictLongestMatch(segfix::kZhongGuo, nullptr, nullptr));
  EXPECT_EQ(segfix::kZhongGuo, EngineToInternal("\xE4\xB8\xAD\xE5\x9B\xBD"));
  EXPECT_EQ("\xE4\xB8\xAD\xE5\x9B\xBD", EngineToExternal(segfix::kZhongGuo));
}

TEST_F(SegEngineTest, RequiredFilesMissingOneByOne) {
  struct Case {
    const char* pszFile;
    bool bLogOnly;  // the two-line error-log form instead of the last-error text
  };
  const Case aCases[] = {
      {"charset.type", false},  {"CoreDict.pdat", false},   {"CoreDict.unig", true},
      {"BiWord.big", false},    {"CoreDict.pos", false},    {"Vorda.ctx", false},
      {"Vorda.map", false},     {"PKU_First.map", true},    {"Vorda_First.map", false},
      {"PKU.map", false},       {"nr.role", false},         {"nr.ctx", false},
      {"nr.fsa", false},        {"English/English.pdat", false}, {"English/English.wordlist", false},
      {"English/English.ung", false}, {"English/English.pos", false}, {"English/Irrel2regular.map", false},
      {"English/ne.pdat", false}, {"English/ne.pos", false},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszFile);
    const std::string strRoot = MakeTempDir("segmissing");
    segfix::Options o;
    o.setOmit.insert(c.pszFile);
    const std::string d = segfix::WriteData(strRoot, o);
    const std::string strPath = d + "/" + c.pszFile;
    SetLastErrorText("before");
    EXPECT_EQ(0, EngineInit(strRoot.c_str(), 0));
    if (c.bLogOnly) {
      EXPECT_EQ("before", GetLastErrorCopy());
      EXPECT_NE(std::string::npos,
                segfix::ReadErrorLog(m_strLogs).find("\tCannot open file \n[")) ;
      EXPECT_NE(std::string::npos, segfix::ReadErrorLog(m_strLogs).find("\t" + strPath + "\n"));
    } else {
      EXPECT_EQ("Cannot open file " + strPath, GetLastErrorCopy());
    }
    EXPECT_FALSE(EngineExit());  // safe after a failed start-up
  }
  // A start-up after failures tries again.
  segfix::WriteData(m_strRoot);
  EXPECT_EQ(1, EngineInit(m_strRoot.c_str(), 0));
}

TEST_F(SegEngineTest, DamagedOrMissingStartFiles) {
  // No configure file.
  EXPECT_EQ(0, EngineInit(m_strRoot.c_str(), 0));
  EXPECT_EQ("Cannot Open Configure file " + m_strRoot + "/Data/Configure.xml", GetLastErrorCopy());
  // An empty one.
  segfix::Options o;
  const std::string d = segfix::WriteData(m_strRoot, o);
  lumarik_test::WriteFile(d + "/Configure.xml", "");
  EXPECT_EQ(0, EngineInit(m_strRoot.c_str(), 0));
  EXPECT_EQ("Cannot Open Configure file " + d + "/Configure.xml", GetLastErrorCopy());
  // A truncated bigram file.
  segfix::WriteData(m_strRoot, o);
  std::string strBig = lumarik_test::ReadFile(d + "/BiWord.big");
  lumarik_test::WriteFile(d + "/BiWord.big", strBig.substr(0, strBig.size() - 5));
  EXPECT_EQ(0, EngineInit(m_strRoot.c_str(), 0));
  EXPECT_EQ("Cannot open file " + d + "/BiWord.big", GetLastErrorCopy());
  // A missing encoding model with code -1.
  segfix::WriteData(m_strRoot, o);
  EXPECT_EQ(0, EngineInit(m_strRoot.c_str(), -1));
  EXPECT_EQ("Fail read encoding recognition file " + d + "/CodeTrans.model", GetLastErrorCopy());
}

TEST_F(SegEngineTest, MarkerWordsAreChecked) {
  segfix::Options o;
  o.bDropProperMarker = true;
  segfix::WriteData(m_strRoot, o);
  SetLastErrorText("before");
  EXPECT_EQ(0, EngineInit(m_strRoot.c_str(), 0));
  EXPECT_EQ("before", GetLastErrorCopy());  // the error log only
  EXPECT_NE(std::string::npos,
            segfix::ReadErrorLog(m_strLogs).find("\tThe Core Dictionary has been destroyed! \n"));
}

TEST_F(SegEngineTest, ConfigureKeys) {
  struct Case {
    const char* pszWhat;
    std::string strConfig;
    std::set<std::string> setOmit;
    int nResult;
    std::function<void()> check;
  };
  const std::string strNoTagger = "<Configure><Tagger>OFF</Tagger></Configure>";
  const std::vector<Case> vCases = {
      {"Tagger OFF needs no tagging files", strNoTagger,
       {"CoreDict.pos", "Vorda.ctx", "Vorda.map", "PKU_First.map", "Vorda_First.map", "PKU.map"}, 1,
       [] {
         EXPECT_FALSE(g_seg.settings.bTagger);
         EXPECT_TRUE(g_seg.settings.bPerson);
         EXPECT_EQ(nullptr, g_seg.pModels->pCorePOS);
       }},
      {"Person off needs no role files", Config("<Person>Off</Person>"), {"nr.role", "nr.ctx", "nr.fsa"}, 1,
       [] { EXPECT_FALSE(g_seg.settings.bPerson); }},
      {"Log off", Config("<Log>OFF</Log>"), {}, 1, [] { EXPECT_FALSE(g_bLog); }},
      {"FinerSegCombined true", Config("<FinerSegCombined>true</FinerSegCombined>"), {}, 1,
       [] { EXPECT_TRUE(g_seg.settings.bFinerSegCombined); }},
      {"FinerSegCombined false", Config("<FinerSegCombined>false</FinerSegCombined>"), {}, 1,
       [] { EXPECT_FALSE(g_seg.settings.bFinerSegCombined); }},
      {"defaults", Config(""), {}, 1,
       [] {
         const SegSettings& s = g_seg.settings;
         EXPECT_TRUE(g_bLog);
         EXPECT_EQ("/", s.strPOSDelimiter);
         EXPECT_EQ("  ", s.strWordBoundary);
         EXPECT_TRUE(s.bPerson && s.bTagger);
         EXPECT_FALSE(s.bUserDictPrior || s.bGranularitySmall || s.bUserDict || s.bFieldDict ||
                      s.bGranularityControl || s.bSentiment || s.bFinerSegCombined);
       }},
      {"switches", Config("<POSDelimiter>_x</POSDelimiter><WordBoundary>|</WordBoundary>"
                          "<UserDictPrior>ON</UserDictPrior><Granularity>Small</Granularity>"
                          "<Merge>on</Merge><POS>upper</POS>"),
       {}, 1,
       [] {
         const SegSettings& s = g_seg.settings;
         EXPECT_EQ("_x", s.strPOSDelimiter);
         EXPECT_EQ("|", s.strWordBoundary);
         EXPECT_TRUE(s.bUserDictPrior && s.bGranularitySmall && s.bMerge);
         EXPECT_EQ("upper", s.strPOS);
       }},
      {"optional files missing", Config("<UserDict>on</UserDict><FieldDict>on</FieldDict>"
                                        "<GranularityContorl>on</GranularityContorl><Sentiment>on</Sentiment>"),
       {}, 1,
       [this] {
         const std::string d = g_strEngineDataPath;
         std::string strNotes = segfix::ReadErrorLog(m_strLogs, ".log");
         // No user dictionary is the normal state: nothing is said about it.
         EXPECT_EQ(std::string::npos, strNotes.find("user dictionary")) << strNotes;
         EXPECT_NE(std::string::npos, strNotes.find("\tCannot open field dictionary " + d + "/FieldDict.pdat\n"));
         EXPECT_NE(std::string::npos,
                   strNotes.find("\tCannot open field dictionary POS data " + d + "/FieldDict.pos\n"));
         std::string strErrors = segfix::ReadErrorLog(m_strLogs);
         EXPECT_NE(std::string::npos,
                   strErrors.find("\tCannot open Granularity dictionary " + d + "/GranDict.pdat\n"));
         EXPECT_NE(std::string::npos,
                   strErrors.find("\tCannot open Granularity dictionary POS data " + d + "/GranDict.pos\n"));
         EXPECT_NE(std::string::npos, strErrors.find("\tCannot open file " + d + "/sentiment.ung\n"));
         EXPECT_EQ(nullptr, g_seg.dicts.pUserDict);
       }},
      {"no TagSet with tagging on", "<Configure></Configure>", {}, 0,
       [this] { EXPECT_EQ("Cannot open file " + m_strRoot + "/Data/", GetLastErrorCopy()); }},
  };
  for (const Case& c : vCases) {
    SCOPED_TRACE(c.pszWhat);
    segfix::Options o;
    o.strConfig = c.strConfig;
    o.setOmit = c.setOmit;
    segfix::WriteData(m_strRoot, o);
    for (const std::string& f : c.setOmit) std::remove((m_strRoot + "/Data/" + f).c_str());
    EXPECT_EQ(c.nResult, EngineInit(m_strRoot.c_str(), 0));
    c.check();
    EngineExit();
    g_bLog = true;
  }
}

TEST_F(SegEngineTest, SlotsAreTakenAndReused) {
  segfix::WriteData(m_strRoot);
  CVorda before;  // made while the engine is stopped: it never names a slot
  ASSERT_EQ(1, EngineInit(m_strRoot.c_str(), 0));
  EXPECT_EQ(kNoVordaSlot, before.GetHandle());
  EXPECT_STREQ("", before.ParagraphProcess("abc", 1));
  {
    std::vector<std::unique_ptr<CVorda>> v;
    for (int i = 0; i < 7; ++i) v.emplace_back(new CVorda());  // grows the table past 5 slots
    for (int i = 0; i < 7; ++i) EXPECT_EQ((uint32_t)i + 1, v[i]->GetHandle());
    v[2].reset();
    CVorda next;
    EXPECT_EQ(3u, next.GetHandle());
    EXPECT_TRUE(next.IsAvailable());
    EXPECT_STREQ("abc/n ", next.ParagraphProcess("abc", 1));
  }
  CVorda a;
  EXPECT_EQ(1u, a.GetHandle());
}

TEST_F(SegEngineTest, CopiesShareOneInstance) {
  segfix::WriteData(m_strRoot);
  ASSERT_EQ(1, EngineInit(m_strRoot.c_str(), 0));
  CVorda a;
  {
    CVorda b(a);
    EXPECT_EQ(a.GetHandle(), b.GetHandle());
    CVorda c;
    c = a;  // c's own instance is freed, c now names a's slot
    EXPECT_EQ(a.GetHandle(), c.GetHandle());
    CVorda d;
    EXPECT_EQ(2u, d.GetHandle());  // c's old slot
  }
  EXPECT_STREQ("still ", a.ParagraphProcess("still", 0));  // the copies did not free it
  CVorda e;
  EXPECT_EQ(2u, e.GetHandle());
  EXPECT_TRUE(EngineExit());
  // After the stop the host's objects answer with their not-running results.
  EXPECT_EQ(kNoVordaSlot, a.GetHandle());
  EXPECT_STREQ("", a.ParagraphProcess("x", 0));
  int nCount = 7;
  EXPECT_EQ(nullptr, a.ParagraphProcessA("x", &nCount, true));
  EXPECT_EQ(7, nCount);
  EXPECT_EQ(0, a.GetParagraphProcessAWordCount("x"));
  EXPECT_EQ(nullptr, a.WordFreqStat("x", false));
  EXPECT_EQ(0.0, a.FileProcess("/nonexistent", "/nonexistent", 0));
  // A new start-up gives slot 1 to a new object; the old ones still name nothing.
  ASSERT_EQ(1, EngineInit(m_strRoot.c_str(), 0));
  CVorda f;
  EXPECT_EQ(1u, f.GetHandle());
  EXPECT_EQ(kNoVordaSlot, a.GetHandle());
}

TEST_F(SegEngineTest, RecordsAndClaims) {
  segfix::WriteData(m_strRoot);
  ASSERT_EQ(1, EngineInit(m_strRoot.c_str(), 0));
  CVorda v;
  int n = v.GetParagraphProcessAWordCount("abc");
  ASSERT_EQ(1, n);
  result_t aOut[2];
  std::memset(aOut, 0x5A, sizeof(aOut));
  v.ParagraphProcessAW(n + 1, aOut);  // a different count copies nothing
  EXPECT_EQ(0x5A5A5A5A, aOut[0].offset);
  v.ParagraphProcessAW(n, aOut);
  EXPECT_EQ(0, aOut[0].offset);
  EXPECT_EQ(3, aOut[0].byteLength);
  EXPECT_EQ(0x5A5A5A5A, aOut[1].offset);
  int nCount = -1;
  const result_t* p = v.ParagraphProcessA("hello", &nCount, true);
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(1, nCount);
  EXPECT_EQ(5, p[0].byteLength);

  // The claim protocol: claim, refuse a second claim, release, and a release without a claim.
  EXPECT_TRUE(v.SetAvailable(false));
  EXPECT_FALSE(v.IsAvailable());
  EXPECT_FALSE(v.SetAvailable(false));
  EXPECT_TRUE(v.SetAvailable(true));
  EXPECT_TRUE(v.SetAvailable(true));
  EXPECT_TRUE(v.IsAvailable());  // busy stayed at 0
  EXPECT_TRUE(v.SetAvailable(false));
  EXPECT_TRUE(v.SetAvailable(true));

  // The pool lends instances and the registry keeps the returned texts.
  const char* pszOut = EngineParagraphProcess("pooled", 1);
  EXPECT_STREQ("pooled/n ", pszOut);
  EXPECT_EQ(1, PoolSize());
  EngineParagraphProcess("again", 1);
  EXPECT_EQ(1, PoolSize());  // the released instance is lent again
  CVorda* pClaimed = AcquirePooledInstance();
  CVorda* pSecond = AcquirePooledInstance();
  EXPECT_NE(pClaimed, pSecond);
  EXPECT_NE(pClaimed->GetHandle(), pSecond->GetHandle());
  pClaimed->SetAvailable(true);
  pSecond->SetAvailable(true);
  EXPECT_TRUE(EngineExit());
  EXPECT_STREQ("", EngineParagraphProcess("stopped", 1));
}
