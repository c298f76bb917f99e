// The user dictionary (words added and removed while the engine runs) and the field dictionary import.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Segment/Engine.h"
#include "foundation/LastError.h"
#include "Segment/SegEngine.h"
#include "Segment/Trie.h"
#include "seg_fixture.h"

using lumarik_test::FileExists;
using lumarik_test::MakeTempDir;
using lumarik_test::ReadFile;
using lumarik_test::WriteFile;

namespace {

class SegDictTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_strRoot = MakeTempDir("segdict");
    m_strLogs = MakeTempDir("segdictlogs");
    segfix::PointLogsAt(m_strLogs);
    m_strData = segfix::WriteData(m_strRoot);
  }
  void TearDown() override { EngineExit(); }
  void Start(const std::string& strConfig = "") {
    if (!strConfig.empty()) WriteFile(m_strData + "/Configure.xml", strConfig);
    ASSERT_EQ(1, EngineInit(m_strRoot.c_str(), 0));
  }
  std::string Import(const std::string& strText) {
    const std::string p = m_strRoot + "/import" + std::to_string(++m_nImports) + ".txt";
    WriteFile(p, strText);
    return p;
  }
  std::string m_strRoot, m_strLogs, m_strData;
  int m_nImports = 0;
};

}  // namespace

TEST_F(SegDictTest, UserWordsAddDeleteAndSave) {
  EXPECT_EQ(0, EngineAddUserWord("word n"));  // not running
  EXPECT_EQ(-1, EngineDeleteUserWord("word"));
  Start();
  EXPECT_FALSE(EngineSaveUserDict());  // no user word yet
  EXPECT_EQ(-1, EngineAddUserWord(""));
  EXPECT_EQ(-1, EngineDeleteUserWord(nullptr));
  EXPECT_EQ(1, EngineAddUserWord("alpha v"));  // no writer was left behind by the empty line
  EXPECT_EQ(2, EngineAddUserWord("alpha v"));
  EXPECT_EQ(1, EngineAddUserWord("beta"));
  char aTag[CTrie::kTagSize];
  int nNumber = -1;
  EXPECT_EQ(4, UserDictLongestMatch("betamax", &nNumber, aTag));
  EXPECT_STREQ("n", aTag);
  EXPECT_EQ(0, AddUserWordIfAbsent("alpha nr"));
  EXPECT_EQ(1, AddUserWordIfAbsent("gamma nr"));
  const int nAlpha = g_seg.dicts.pUserDict->Find("alpha");
  EXPECT_EQ(nAlpha, EngineDeleteUserWord("alpha\r\n\t "));
  EXPECT_EQ(-1, EngineDeleteUserWord("alpha"));

  ASSERT_TRUE(EngineSaveUserDict());
  EXPECT_FALSE(FileExists(m_strData + "/UserDict.pdat.tmp"));
  CTrie saved;
  ASSERT_TRUE(saved.Load(m_strData + "/UserDict.pdat"));
  EXPECT_GE(saved.Find("gamma"), 0);
  EXPECT_EQ(-1, saved.Find("alpha"));

  // Loaded again at the next start-up when switched on.
  EngineExit();
  Start("<Configure><TagSet>Vorda.map</TagSet><UserDict>on</UserDict></Configure>");
  EXPECT_EQ(4, UserDictLongestMatch("beta", &nNumber, nullptr));
}

// Having no user dictionary is the normal state and says nothing; a file that is there but cannot be
// read is noted.
TEST_F(SegDictTest, OnlyAnUnreadableUserDictionaryIsNoted) {
  const std::string strConfig = "<Configure><TagSet>Vorda.map</TagSet><UserDict>on</UserDict></Configure>";
  Start(strConfig);
  EXPECT_EQ(std::string::npos, segfix::ReadErrorLog(m_strLogs, ".log").find("user dictionary"));
  EngineExit();
  WriteFile(m_strData + "/UserDict.pdat", "damaged");
  Start(strConfig);
  EXPECT_NE(std::string::npos, segfix::ReadErrorLog(m_strLogs, ".log").find("Cannot open user dictionary "));
}

TEST_F(SegDictTest, FailedUserDictSaveKeepsTheWords) {
  Start();
  EXPECT_EQ(1, EngineAddUserWord("alpha v"));
  ASSERT_EQ(0, ::mkdir((m_strData + "/UserDict.pdat").c_str(), 0755));  // the file cannot be replaced
  EXPECT_FALSE(EngineSaveUserDict());
  EXPECT_NE(std::string::npos, segfix::ReadErrorLog(m_strLogs).find(
                                   "\tCannot Save user dictionary  \n[")); 
  EXPECT_NE(std::string::npos, segfix::ReadErrorLog(m_strLogs).find("\t" + m_strData + "/UserDict.pdat\n"));
  EXPECT_EQ(2, EngineAddUserWord("alpha v"));  // still in memory
}

TEST_F(SegDictTest, FieldDictImport) {
  Start();
  EXPECT_EQ(0, EngineImportFieldDict((m_strRoot + "/missing.txt").c_str(), 0));
  EXPECT_NE(std::string::npos,
            segfix::ReadErrorLog(m_strLogs).find("\tFailed Open file " + m_strRoot + "/missing.txt\n"));

  const std::string strCore = segfix::kLe;  // a core word whose first tag is 85
  const std::string p = Import(
      "\xEF\xBB\xBF" "alpha nz\r\n"
      "[new   york] ns\n"
      "[two words]\n"
      "   \n"
      "plain\n" +
      strCore + " u\n" + segfix::kZhongGuo + " ns\n");
  EXPECT_EQ(5, EngineImportFieldDict(p.c_str(), 0));
  struct Want {
    const char* pszWord;
    const char* pszPOS;  // null: absent
  };
  const Want aWant[] = {
      {"alpha", "nz"}, {"new york", "ns"}, {"two words", "n"}, {"plain", "n"},
      {segfix::kZhongGuo, "ns"}, {segfix::kLe, nullptr}, {"\xEF\xBB\xBF" "plain", "n"},
  };
  for (const Want& w : aWant) {
    SCOPED_TRACE(w.pszWord);
    std::string strPOS;
    int nHandle = FieldDictSearch(w.pszWord, &strPOS);
    if (!w.pszPOS) {
      EXPECT_EQ(-1, nHandle);
      continue;
    }
    ASSERT_GE(nHandle, 0);
    EXPECT_EQ(w.pszPOS, strPOS);
  }
  for (const char* f : {"FieldDict.pdat", "FieldDict.pos", "FieldDict.wordlist"}) {
    EXPECT_TRUE(FileExists(m_strData + "/" + f)) << f;
    EXPECT_FALSE(FileExists(m_strData + "/" + f + ".tmp")) << f;
  }
  EXPECT_EQ(std::string::npos, ReadFile(m_strData + "/FieldDict.wordlist").find("alpha"));  // scrambled
  EXPECT_NE(std::string::npos, ReadFile(m_strData + "/FieldDict.pos").find("nz"));          // plain

  // A second import carries the earlier entries over, also with the field dictionary switched off,
  // and counts only its own lines; a repeated word takes the new tag.
  EngineExit();
  Start("<Configure><TagSet>Vorda.map</TagSet></Configure>");
  EXPECT_EQ(-1, FieldDictSearch("alpha", nullptr));  // not loaded
  EXPECT_EQ(2, EngineImportFieldDict(Import("beta v\nplain a\n").c_str(), 0));
  std::string strPOS;
  EXPECT_GE(FieldDictSearch("alpha", &strPOS), 0);
  EXPECT_EQ("nz", strPOS);
  EXPECT_GE(FieldDictSearch("beta", &strPOS), 0);
  EXPECT_EQ("v", strPOS);
  EXPECT_GE(FieldDictSearch("plain", &strPOS), 0);
  EXPECT_EQ("a", strPOS);
  EXPECT_GE(FieldDictMatchPrefix("new yorker", nullptr, &strPOS), 8);

  // A non-zero mode starts afresh.
  EXPECT_EQ(1, EngineImportFieldDict(Import("gamma\n").c_str(), 1));
  EXPECT_EQ(-1, FieldDictSearch("alpha", nullptr));
  EXPECT_GE(FieldDictSearch("gamma", nullptr), 0);
}

TEST_F(SegDictTest, FailedFieldDictSaveLeavesThePreviousFiles) {
  Start();
  ASSERT_EQ(1, EngineImportFieldDict(Import("alpha nz\n").c_str(), 0));
  const std::string strOldPdat = ReadFile(m_strData + "/FieldDict.pdat");
  ASSERT_EQ(0, ::mkdir((m_strData + "/FieldDict.wordlist.tmp").c_str(), 0755));  // the last file cannot be written
  EXPECT_EQ(0, EngineImportFieldDict(Import("beta v\n").c_str(), 0));
  EXPECT_NE(std::string::npos, segfix::ReadErrorLog(m_strLogs).find("\t" + m_strData + "/FieldDict.wordlist\n"));
  EXPECT_EQ(strOldPdat, ReadFile(m_strData + "/FieldDict.pdat"));
  EXPECT_FALSE(FileExists(m_strData + "/FieldDict.pdat.tmp"));
  EXPECT_GE(FieldDictSearch("alpha", nullptr), 0);  // the previous dictionary stays in use
  EXPECT_EQ(-1, FieldDictSearch("beta", nullptr));
}
