#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdint>
#include <cstring>
#include <sstream>

#include "foundation/ErrorMsgTable.h"
#include "foundation/FontSizeTable.h"
#include "foundation/LastError.h"
#include "test_support.h"

using namespace lumarik_test;

namespace {

// Failures write logs into the current folder; keep them out of the build tree.
struct InTempFolder {
  InTempFolder() : dir(MakeTempDir("tables")), cd(dir) {}
  std::string dir;
  ScopedChdir cd;
} s_folder;

std::string Scrambled(std::string str) {
  for (size_t i = 0; i < str.size(); ++i) str[i] = static_cast<char>(str[i] ^ CErrorMsgTable::kScrambleKey[i % 8]);
  return str;
}
std::string U64(uint64_t n) { return std::string(reinterpret_cast<const char*>(&n), 8); }
std::string F32(float f) { return std::string(reinterpret_cast<const char*>(&f), 4); }
std::string Text(const std::string& str) { return U64(str.size()) + Scrambled(str); }

std::string Temp(const std::string& strName) { return s_folder.dir + "/" + strName; }

TEST(ErrorMsgTable, ReadsTheFileLayoutFieldByField) {
  // Two texts longer than the key show that the key position restarts at every field.
  std::string strFile = U64(2) + Text("1.3.10") + Text("编号有误") + Text("14.2") + Text("参考文献信息不完整") +
                        U64(1) + Text("1.3.10") + F32(0.5f) + F32(4.0f);
  ASSERT_TRUE(WriteFile(Temp("layout.dat"), strFile));
  CErrorMsgTable table;
  ASSERT_EQ(table.Load(Temp("layout.dat")), 1);
  EXPECT_STREQ(table.GetMessage("1.3.10"), "编号有误");
  EXPECT_STREQ(table.GetMessage("14.2"), "参考文献信息不完整");
  float fMax = -1;
  EXPECT_EQ(table.GetScores("1.3.10", fMax), 0.5f);
  EXPECT_EQ(fMax, 4.0f);
  EXPECT_EQ(table.GetScores("14.2", fMax), 0.0f);
  EXPECT_EQ(fMax, 0.0f);

  // Saving writes the same bytes back: entries in code order, each text scrambled on its own.
  ASSERT_EQ(table.Save(Temp("layout2.dat")), 2);
  EXPECT_EQ(ReadFile(Temp("layout2.dat")), strFile);
}

TEST(ErrorMsgTable, EmptyTableLoadsAndEveryLookupFails) {
  ASSERT_TRUE(WriteFile(Temp("empty.dat"), U64(0) + U64(0)));
  CErrorMsgTable table;
  ASSERT_EQ(table.Load(Temp("empty.dat")), 1);
  EXPECT_STREQ(table.GetMessage("1.1.1"), "Wrong text id 1.1.1");
  EXPECT_EQ(GetLastErrorCopy(), "Wrong text id 1.1.1");
  float fMax = -1;
  EXPECT_EQ(table.GetScores("1.1.1", fMax), 0.0f);
  EXPECT_EQ(fMax, 0.0f);
  EXPECT_EQ(std::string(table.ToJson()), "[]");
}

TEST(ErrorMsgTable, LoadAddsToWhatIsHeldAndTheLaterValueWins) {
  ASSERT_TRUE(WriteFile(Temp("a.dat"), U64(2) + Text("1.6") + Text("旧") + Text("2.1") + Text("甲") + U64(0)));
  ASSERT_TRUE(WriteFile(Temp("b.dat"), U64(2) + Text("1.6") + Text("新") + Text("1.6") + Text("更新") + U64(0)));
  CErrorMsgTable table;
  ASSERT_EQ(table.Load(Temp("a.dat")), 1);
  ASSERT_EQ(table.Load(Temp("b.dat")), 1);
  EXPECT_STREQ(table.GetMessage("1.6"), "更新");
  EXPECT_STREQ(table.GetMessage("2.1"), "甲");
}

TEST(ErrorMsgTable, DamagedFilesAreRefusedAndChangeNothing) {
  const std::string strGood = U64(1) + Text("1.6") + Text("目录") + U64(1) + Text("1.6") + F32(2) + F32(2);
  struct Case {
    const char* pszName;
    std::string strBytes;
  } cases[] = {
      {"empty file", ""},
      {"cut inside the first count", strGood.substr(0, 5)},
      {"cut inside a text", strGood.substr(0, 8 + 8 + 1)},
      {"cut inside the scores", strGood.substr(0, strGood.size() - 3)},
      {"message count beyond the file", U64(1u << 30) + strGood.substr(8)},
      {"huge text length", U64(1) + U64(~0ull) + "x"},
      {"text longer than 1023 bytes", U64(1) + Text(std::string(1024, 'a')) + Text("m") + U64(0)},
      {"score count beyond the file", U64(0) + U64(5) + Text("1.6") + F32(1) + F32(1)},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.pszName);
    ASSERT_TRUE(WriteFile(Temp("bad.dat"), c.strBytes));
    CErrorMsgTable table;
    ASSERT_TRUE(WriteFile(Temp("good.dat"), strGood));
    ASSERT_EQ(table.Load(Temp("good.dat")), 1);
    EXPECT_EQ(table.Load(Temp("bad.dat")), -1);
    EXPECT_EQ(GetLastErrorCopy(), "Fail read file " + Temp("bad.dat"));
    EXPECT_EQ(table.Messages().size(), 1u);
    EXPECT_EQ(table.Scores().size(), 1u);
  }
  // A text of exactly 1023 bytes is within the limit.
  ASSERT_TRUE(WriteFile(Temp("edge.dat"), U64(1) + Text(std::string(1023, 'a')) + Text("m") + U64(0)));
  CErrorMsgTable table;
  EXPECT_EQ(table.Load(Temp("edge.dat")), 1);
}

TEST(ErrorMsgTable, UnreadableAndUnwritablePathsReportTheirPath) {
  CErrorMsgTable table;
  const std::string strMissing = Temp("no/such.dat");
  EXPECT_EQ(table.Load(strMissing), -1);
  EXPECT_EQ(GetLastErrorCopy(), "Fail read file " + strMissing);
  EXPECT_EQ(table.Import(strMissing), -1);
  EXPECT_EQ(GetLastErrorCopy(), "Fail read file " + strMissing);
  EXPECT_EQ(table.Save(strMissing), -1);
  EXPECT_EQ(GetLastErrorCopy(), "Fail write file " + strMissing);
}

TEST(ErrorMsgTable, ImportReadsTheTextFormat) {
  ASSERT_TRUE(WriteFile(Temp("msg.txt"),
                        "errorno message each max\r\n"
                        "1.1.1\t字体有误\t0.5\t5\r\n"
                        "\r\n"
                        "   \t\r\n"
                        "1.6  目录未更新   2 2\n"
                        "99.1 日期无效\n"  // missing scores read as 0
                        "3.1\n"
                        "14.2\t文献不全\t1\t4"));  // last line without line end
  CErrorMsgTable table;
  EXPECT_EQ(table.Import(Temp("msg.txt")), 5);
  EXPECT_STREQ(table.GetMessage("1.1.1"), "字体有误");
  EXPECT_STREQ(table.GetMessage("1.6"), "目录未更新");
  EXPECT_STREQ(table.GetMessage("3.1"), "");
  EXPECT_STREQ(table.GetMessage("14.2"), "文献不全");
  EXPECT_STREQ(table.GetMessage("errorno"), "Wrong text id errorno");
  float fMax = -1;
  EXPECT_EQ(table.GetScores("1.1.1", fMax), 0.5f);
  EXPECT_EQ(fMax, 5.0f);
  EXPECT_EQ(table.GetScores("99.1", fMax), 0.0f);
  EXPECT_EQ(fMax, 0.0f);
  EXPECT_EQ(table.GetScores("14.2", fMax), 1.0f);
  EXPECT_EQ(fMax, 4.0f);
}

TEST(ErrorMsgTable, ImportReplacesMessagesButKeepsScoresOfAbsentCodes) {
  ASSERT_TRUE(WriteFile(Temp("first.txt"), "h\n1.6 旧 2 2\n2.1 甲 1 5\n"));
  ASSERT_TRUE(WriteFile(Temp("second.txt"), "h\n2.1 乙 0.5 3\n"));
  CErrorMsgTable table;
  ASSERT_EQ(table.Import(Temp("first.txt")), 2);
  ASSERT_EQ(table.Import(Temp("second.txt")), 1);
  EXPECT_STREQ(table.GetMessage("1.6"), "Wrong text id 1.6");
  float fMax = 0;
  EXPECT_EQ(table.GetScores("1.6", fMax), 2.0f);  // kept from the first import
  EXPECT_EQ(table.GetScores("2.1", fMax), 0.5f);
  EXPECT_EQ(fMax, 3.0f);
}

TEST(ErrorMsgTable, LongLinesAreCutAndTheirRestDropped) {
  std::string strLong = "1.6 " + std::string(1100, 'm') + " 1 1\n";
  ASSERT_TRUE(WriteFile(Temp("long.txt"), "h\n" + strLong + "2.1 甲 1 5\n"));
  CErrorMsgTable table;
  EXPECT_EQ(table.Import(Temp("long.txt")), 2);
  EXPECT_EQ(strlen(table.GetMessage("1.6")), 1022u - 4u);
  EXPECT_STREQ(table.GetMessage("2.1"), "甲");
}

TEST(ErrorMsgTable, SaveThenLoadGivesTheSameMaps) {
  ASSERT_TRUE(WriteFile(Temp("rt.txt"), "h\n1.3.10 章号不符 1 5\n1.3.9 标题过长 0.5 2\n100.1 全文问题\n"));
  CErrorMsgTable table;
  ASSERT_EQ(table.Import(Temp("rt.txt")), 3);
  ASSERT_EQ(table.Save(Temp("rt.dat")), 3);
  CErrorMsgTable loaded;
  ASSERT_EQ(loaded.Load(Temp("rt.dat")), 1);
  EXPECT_EQ(loaded.Messages(), table.Messages());
  ASSERT_EQ(loaded.Scores().size(), table.Scores().size());
  for (auto& kv : table.Scores()) {
    float fMax = -1;
    EXPECT_EQ(loaded.GetScores(kv.first, fMax), kv.second.each_score) << kv.first;
    EXPECT_EQ(fMax, kv.second.max_score) << kv.first;
  }
  EXPECT_FALSE(FileExists(Temp("rt.dat.tmp")));
}

TEST(ErrorMsgTable, ToJsonListsMessagesInCodeOrderWithKeysInNameOrder) {
  ASSERT_TRUE(WriteFile(Temp("json.txt"), "h\n2.1 甲 1 5\n1.3.10 乙 0.5 2\n1000 丙\n"));
  CErrorMsgTable table;
  ASSERT_EQ(table.Import(Temp("json.txt")), 3);
  const std::string strJson = table.ToJson();
  Json::Value root;
  Json::CharReaderBuilder rb;
  std::string strErr;
  std::istringstream in(strJson);
  ASSERT_TRUE(Json::parseFromStream(rb, in, &root, &strErr)) << strErr;
  ASSERT_TRUE(root.isArray());
  ASSERT_EQ(root.size(), 3u);
  // Byte order of the codes: "1.3.10" < "1000" < "2.1".
  EXPECT_EQ(root[0]["id"].asString(), "1.3.10");
  EXPECT_EQ(root[0]["msg"].asString(), "乙");
  EXPECT_EQ(root[0]["each_score"].asDouble(), 0.5);
  EXPECT_EQ(root[0]["max_score"].asDouble(), 2.0);
  EXPECT_EQ(root[1]["id"].asString(), "1000");
  EXPECT_EQ(root[1]["each_score"].asDouble(), 0.0);
  EXPECT_EQ(root[2]["id"].asString(), "2.1");
  const size_t nEach = strJson.find("\"each_score\""), nId = strJson.find("\"id\""),
               nMax = strJson.find("\"max_score\""), nMsg = strJson.find("\"msg\"");
  EXPECT_LT(nEach, nId);
  EXPECT_LT(nId, nMax);
  EXPECT_LT(nMax, nMsg);
}

TEST(FontSizeTable, NamesAndSizesBothWays) {
  ASSERT_TRUE(WriteFile(Temp("font.txt"), "名称 半磅\r\n小四\t24\r\n五号 21\r\n\r\n坏行\r\n重名 30\r\n重名 32\r\n别名 21\r\n"));
  CFontSizeTable table;
  EXPECT_EQ(table.Load(Temp("font.txt")), 4);  // 小四, 五号, 重名, 别名
  EXPECT_EQ(table.NameOf(24), "小四");
  EXPECT_EQ(table.NumberOf("小四"), 24);
  EXPECT_EQ(table.NumberOf("重名"), 32);   // a name read twice keeps its later size
  EXPECT_EQ(table.NameOf(21), "别名");     // a size read twice keeps its later name
  EXPECT_EQ(table.NameOf(25), "25");
  EXPECT_EQ(table.NumberOf("25"), 25);     // the text NameOf gives reads back
  EXPECT_EQ(table.NumberOf("特大"), 0);
  EXPECT_EQ(table.NumberOf("12pt"), 0);
  EXPECT_EQ(table.NumberOf(""), 0);
}

TEST(FontSizeTable, LoadEmptiesTheMapsFirstAndReportsAMissingFile) {
  ASSERT_TRUE(WriteFile(Temp("f1.txt"), "h\n小四 24\n"));
  ASSERT_TRUE(WriteFile(Temp("f2.txt"), "h\n五号 21\n"));
  CFontSizeTable table;
  ASSERT_EQ(table.Load(Temp("f1.txt")), 1);
  ASSERT_EQ(table.Load(Temp("f2.txt")), 1);
  EXPECT_EQ(table.NumberOf("小四"), 0);
  EXPECT_EQ(table.Load(Temp("none.txt")), -1);
  EXPECT_EQ(GetLastErrorCopy(), "Fail read file " + Temp("none.txt"));
}

// The tables the build writes into the default Data folder.
TEST(DefaultTables, EveryRuleCodeHasAMessageAndBinaryExactScores) {
  CErrorMsgTable table;
  ASSERT_EQ(table.Load(DataRoot() + "/Data/Error/ErrorMessage.dat"), 1);
  const char* codes[] = {"1.1.1", "1.1.2", "1.1.3", "1.1.4", "1.2.4", "1.3.1", "1.3.3", "1.3.5", "1.3.6",
                         "1.3.7", "1.3.8", "1.3.9", "1.3.10", "1.3.11", "1.3.12", "1.3.13", "1.3.14", "1.3.15", "1.5.1",
                         "1.5.2", "1.5.3", "1.5.4", "1.5.5", "1.6", "2.1", "2.2", "2.3", "2.4", "2.5", "2.6",
                         "2.7", "2.8", "2.9", "2.10", "2.11", "2.12", "3.1", "11.1", "12.1", "14.1", "14.2",
                         "14.3", "14.4", "14.5", "14.6", "14.7", "14.8", "14.9", "99.1", "99.2", "99.3", "99.4",
                         "99.5", "99.6", "99.7", "100.1", "100.2", "1000"};
  EXPECT_EQ(table.Messages().size(), sizeof codes / sizeof codes[0]);
  for (const char* psz : codes) {
    SCOPED_TRACE(psz);
    ASSERT_EQ(table.Messages().count(psz), 1u);
    const std::string strMsg = table.Messages().at(psz);
    EXPECT_FALSE(strMsg.empty());
    EXPECT_EQ(strMsg.find(' '), std::string::npos);
    float fMax = 0;
    float fEach = table.GetScores(psz, fMax);
    EXPECT_EQ(fEach * 2, static_cast<float>(static_cast<int>(fEach * 2)));  // multiples of 0.5
    EXPECT_LE(fEach, fMax);
  }
  EXPECT_STREQ(table.GetMessage("100.1"), "全文问题");
  EXPECT_STREQ(table.GetMessage("100.2"), "宋体");

  CFontSizeTable fonts;
  EXPECT_EQ(fonts.Load(DataRoot() + "/Data/Font/FontSize.dat"), 16);
  EXPECT_EQ(fonts.NameOf(84), "初号");
  EXPECT_EQ(fonts.NameOf(24), "小四");
  EXPECT_EQ(fonts.NumberOf("八号"), 10);
}

}  // namespace
