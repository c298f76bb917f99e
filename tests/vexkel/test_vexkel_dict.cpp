// Keyword dictionary sets: import lines, merging, overwrite, optional tables and failed saves.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <memory>

#include "foundation/LastError.h"
#include "foundation/PinyinConv.h"
#include "Vexkel/VexkelDict.h"
#include "vexkel_fixture.h"

using vxfix::G;

namespace {

struct SetDir {
  std::string strData = lumarik_test::MakeTempDir("vxdict");
  std::string strLog = lumarik_test::LogToTempDir("vxdict_log");
  CPinyinConv pinyin{strData};
  VexkelImportTools tools;
  SetDir() {
    vxfix::WritePinyin(strData, vxfix::TestReadings());
    pinyin.Load();
    tools.pPinyin = &pinyin;
  }
  std::string File(const std::string& strName, const std::string& strBody) {
    const std::string p = strData + "/" + strName;
    lumarik_test::WriteFile(p, strBody);
    return p;
  }
  std::string ErrLog() { return lumarik_test::ReadFile(strLog + "/" + lumarik_test::TodayStamp() + ".err"); }
  std::string NoteLog() { return lumarik_test::ReadFile(strLog + "/" + lumarik_test::TodayStamp() + ".log"); }
};

// (class, weight) entries of a keyword, or none when it is no keyword.
std::vector<std::pair<std::string, int>> Entries(const CVexkelDict& d, const std::string& strKeyword) {
  std::vector<std::pair<std::string, int>> v;
  auto p = d.Pin();
  if (!p) return v;
  const int h = p->pKeyDict->Search(strKeyword.c_str());
  if (h < 0) {
    v.emplace_back("<none>", 0);
    return v;
  }
  int n = 0;
  const PosEntry* e = p->pKeyClasses->GetTags(h, &n);
  for (int i = 0; i < n; ++i) v.emplace_back(p->pClassWords->GetWord(e[i].nTag), e[i].nFreq);
  return v;
}

using E = std::vector<std::pair<std::string, int>>;

TEST(VexkelDictTest, LineFieldsDefaultsAndBrackets) {
  SetDir s;
  CVexkelDict d(s.strData, 0);
  EXPECT_FALSE(d.IsLoaded());
  const std::string strBody = "\xEF\xBB\xBF" "abc\r\nXYZ x 3 1\n[new  york] city 2\n" + G("人") + "\nq\n" +
                              G("人工智能") + " ai 2 1\n\x81\x20zz\n\n";
  EXPECT_EQ(d.Import(s.File("k.txt", strBody), false, false, s.tools), 4);
  EXPECT_EQ(Entries(d, "abc"), (E{{"filter", 1}}));
  EXPECT_EQ(Entries(d, "xyz"), (E{{"x", 3}}));
  EXPECT_EQ(Entries(d, "new york"), (E{{"city", 1}}));
  EXPECT_EQ(Entries(d, G("人")), (E{{"<none>", 0}}));
  EXPECT_NE(s.NoteLog().find(" Not Imported (too short)!"), std::string::npos);
  EXPECT_NE(s.NoteLog().find(" Not Imported (not GBK)!"), std::string::npos);
  // The pinyin flag adds the keyword's pinyin form.
  auto p = d.Pin();
  ASSERT_TRUE(p && p->pPinyinTable);
  EXPECT_EQ(p->pPinyinTable->TranslateWord(p->pPinyinTable->Side1Dict()->Search("rengongzhineng")), G("人工智能"));
  EXPECT_EQ(p->pPinyinTable->Side1Dict()->Search("rgzn"), -1);  // initials only with pinyinBoth
  // The saved set loads as it was.
  CVexkelDict again(s.strData, 0);
  EXPECT_EQ(Entries(again, "xyz"), (E{{"x", 3}}));
  EXPECT_TRUE(again.Pin()->pPinyinTable != nullptr);
}

TEST(VexkelDictTest, MergeOverwriteAndRepeatedImports) {
  SetDir s;
  CVexkelDict d(s.strData, 2);
  const std::string strFirst = s.File("a.txt", "alpha a 2\n" + G("甲乙") + "+" + G("丙丁") + " r 7\n");
  ASSERT_EQ(d.Import(strFirst, true, false, s.tools), 2);
  // Rule words are keywords without class entries.
  EXPECT_EQ(Entries(d, G("甲乙")), E{});
  ASSERT_EQ(d.Import(strFirst, true, false, s.tools), 2);
  // The same file twice: the same entries, and still none for the rule words.
  EXPECT_EQ(Entries(d, "alpha"), (E{{"a", 2}}));
  EXPECT_EQ(Entries(d, G("甲乙")), E{});
  EXPECT_EQ(d.Pin()->pComplex->RuleCount(), 1);
  ASSERT_EQ(d.Import(s.File("b.txt", "beta b 1\n"), false, false, s.tools), 1);
  EXPECT_EQ(Entries(d, "alpha"), (E{{"a", 2}}));
  EXPECT_EQ(Entries(d, "beta"), (E{{"b", 1}}));
  EXPECT_EQ(d.Pin()->pComplex->RuleCount(), 1);
  ASSERT_EQ(d.Import(s.File("b.txt", "beta b 1\n"), false, true, s.tools), 1);
  EXPECT_EQ(Entries(d, "alpha"), (E{{"<none>", 0}}));
  EXPECT_EQ(d.Pin()->pComplex->RuleCount(), 0);
  EXPECT_TRUE(lumarik_test::FileExists(s.strData + "/Vexkel/Filter2_key.pos"));
  // A set without pinyin forms and rules keeps its empty tables through a reload.
  CVexkelDict reread(s.strData, 2);
  ASSERT_TRUE(reread.IsLoaded());
  ASSERT_NE(reread.Pin()->pPinyinTable, nullptr);
  ASSERT_NE(reread.Pin()->pComplex, nullptr);
  EXPECT_EQ(reread.Pin()->pComplex->RuleCount(), 0);
  EXPECT_EQ(Entries(reread, "beta"), (E{{"b", 1}}));
}

TEST(VexkelDictTest, TheClassBeyondTheLastOneByteIdIsRefused) {
  SetDir s;
  std::string strBody;
  for (int i = 0; i < 256; ++i) strBody += "kw" + std::to_string(i) + " c" + std::to_string(i) + "\n";
  CVexkelDict d(s.strData, 0);
  EXPECT_EQ(d.Import(s.File("many.txt", strBody), false, false, s.tools), 255);
  EXPECT_EQ(Entries(d, "kw254"), (E{{"c254", 1}}));
  EXPECT_EQ(Entries(d, "kw255"), (E{{"<none>", 0}}));
  EXPECT_NE(s.ErrLog().find("Class count cannot over 255"), std::string::npos);
}

TEST(VexkelDictTest, OptionalTablesAndMissingRequiredFiles) {
  SetDir s;
  {
    CVexkelDict d(s.strData, 0);
    ASSERT_EQ(d.Import(s.File("a.txt", "alpha\n"), false, false, s.tools), 1);
  }
  const std::string strPrefix = s.strData + "/Vexkel/Filter0_";
  remove((strPrefix + "ComplexFilter.dat").c_str());
  remove((strPrefix + "py2word.map").c_str());
  {
    CVexkelDict d(s.strData, 0);
    ASSERT_TRUE(d.IsLoaded());
    EXPECT_EQ(d.Pin()->pComplex, nullptr);
    EXPECT_EQ(d.Pin()->pPinyinTable, nullptr);
    EXPECT_EQ(Entries(d, "alpha"), (E{{"filter", 1}}));
  }
  remove((strPrefix + "key.pos").c_str());
  CVexkelDict d(s.strData, 0);
  EXPECT_FALSE(d.IsLoaded());
  EXPECT_NE(s.ErrLog().find("Cannot open key dictionary pos file " + strPrefix + "key.pos"), std::string::npos);
}

TEST(VexkelDictTest, FailedImportsLeaveTheSetAsItWas) {
  SetDir s;
  CVexkelDict d(s.strData, 0);
  ASSERT_EQ(d.Import(s.File("a.txt", "alpha\n"), false, false, s.tools), 1);
  EXPECT_EQ(d.Import(s.strData + "/absent.txt", false, false, s.tools), 0);
  EXPECT_EQ(d.Import(s.strData, false, true, s.tools), 0);  // a folder
  EXPECT_EQ(Entries(d, "alpha"), (E{{"filter", 1}}));
  EXPECT_NE(s.ErrLog().find("Failed Open file "), std::string::npos);
  // One of the set's files cannot be written: nothing changes, on disk or in memory.
  const std::string strBlocker = s.strData + "/Vexkel/.staging_Filter0_key.pos";
  vxfix::MakeDir(strBlocker);
  EXPECT_EQ(d.Import(s.File("b.txt", "beta\n"), false, false, s.tools), 0);
  EXPECT_NE(s.ErrLog().find("Cannot Save user dictionary  "), std::string::npos);
  EXPECT_EQ(Entries(d, "beta"), (E{{"<none>", 0}}));
  EXPECT_EQ(Entries(d, "alpha"), (E{{"filter", 1}}));
  CVexkelDict reread(s.strData, 0);
  EXPECT_EQ(Entries(reread, "alpha"), (E{{"filter", 1}}));
  EXPECT_EQ(Entries(reread, "beta"), (E{{"<none>", 0}}));
  EXPECT_FALSE(lumarik_test::FileExists(s.strData + "/Vexkel/.staging_Filter0_key.pdat"));
  rmdir(strBlocker.c_str());
}

}  // namespace
