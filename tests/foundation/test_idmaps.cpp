// Id maps: grouping, look-ups, dumps, files and damaged files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/IDMaps.h"
#include "foundation/LastError.h"
#include "foundation/WordList.h"
#include "test_support.h"

namespace {

int32_t IntAt(const std::string& s, size_t off) {
  int32_t v;
  memcpy(&v, s.data() + off, 4);
  return v;
}

std::vector<int> Ids(const CIDMaps& map, int h) {
  int n = -1;
  const int* p = map.GetIDs(h, &n);
  EXPECT_EQ(p == nullptr, n == 0);
  return p ? std::vector<int>(p, p + n) : std::vector<int>();
}

void BuildExample(CIDMaps& map) {
  map.Reset();
  map.AddPair(3, 7);
  map.AddPair(3, 7);
  map.AddPair(3, 5);
  map.AddPair(1, 2);
  map.AddPair(-1, 4);  // ignored
  map.AddPair(2, -2);  // ignored
  map.AddPair(INT32_MAX, 1);  // no int32 index size holds it: ignored
  map.Build();
}

}  // namespace

TEST(IDMaps, BuildGroupsSortsAndDropsRepeats) {
  CIDMaps map;
  BuildExample(map);
  EXPECT_EQ(map.GetDataSize(), 4);
  EXPECT_EQ(map.GetIndexSize(), 4);
  EXPECT_EQ(map.GetData(), (std::vector<int32_t>{2, 5, 7, -1}));
  EXPECT_EQ(Ids(map, 1), (std::vector<int>{2}));
  EXPECT_EQ(Ids(map, 3), (std::vector<int>{5, 7}));
  for (int h : {0, 2, 4, -1}) EXPECT_TRUE(Ids(map, h).empty()) << h;
  EXPECT_EQ(map.GetMinID(3), 5);
  EXPECT_EQ(map.GetMinID(0), -1);

  const std::string strPath = lumarik_test::MakeTempDir("map") + "/ex.map";
  ASSERT_TRUE(map.Save(strPath.c_str()));
  const std::string f = lumarik_test::ReadFile(strPath);
  ASSERT_EQ(f.size(), 8u + 4 * 4 + 8 * 4);
  const int32_t expected[] = {4, 4, 2, 5, 7, -1, -1, -1, 0, 0, -1, -1, 1, 2};
  for (size_t i = 0; i < sizeof expected / sizeof expected[0]; ++i) EXPECT_EQ(IntAt(f, 4 * i), expected[i]) << i;
  CIDMaps back;
  ASSERT_TRUE(back.Load(strPath.c_str()));
  EXPECT_EQ(Ids(back, 3), (std::vector<int>{5, 7}));
  EXPECT_EQ(back.GetMinID(1), 2);
}

TEST(IDMaps, TargetMinusOneIsStored) {
  CIDMaps map;
  map.Reset();
  map.AddPair(0, -1);
  map.AddPair(0, 9);
  map.Build();
  EXPECT_EQ(Ids(map, 0), (std::vector<int>{-1, 9}));
}

TEST(IDMaps, ManyPairsSortInOrder) {
  CIDMaps map;
  map.Reset();
  for (int64_t i = 0; i < 50000; ++i) map.AddPair(static_cast<int>((i * 7919) % 1000), static_cast<int>((i * 104729) % 37));
  map.Build();
  for (int h = 0; h < 1000; ++h) {
    const std::vector<int> v = Ids(map, h);
    ASSERT_FALSE(v.empty());
    for (size_t k = 1; k < v.size(); ++k) ASSERT_LT(v[k - 1], v[k]);
  }
}

TEST(IDMaps, ExportPairsAndDump) {
  CWordList src, dst;
  src.AddEntry("one", 1);
  src.AddEntry("three", 3);
  src.Build();
  for (int h : {2, 5, 7}) dst.AddEntry(("t" + std::to_string(h)).c_str(), h);
  dst.Build();
  CIDMaps map;
  BuildExample(map);
  std::vector<std::pair<std::string, std::string>> v;
  EXPECT_EQ(map.ExportPairs(v, &src, &dst), 3);
  EXPECT_EQ(v[0], (std::pair<std::string, std::string>("one", "t2")));
  EXPECT_EQ(v[2], (std::pair<std::string, std::string>("three", "t7")));
  const std::string strPath = lumarik_test::MakeTempDir("map") + "/dump.txt";
  ASSERT_TRUE(map.Dump(strPath.c_str(), &src, &dst, true));
  EXPECT_EQ(lumarik_test::ReadFile(strPath),
            "Data Size=4,Index Size=4\r\n"
            "Handle=1(one),Start=0\tEnd=0 count=1\r\n data=2(t2) \r\n"
            "Handle=3(three),Start=1\tEnd=2 count=2\r\n data=5(t5) 7(t7) \r\n");
}

TEST(IDMaps, EmptyMapSavesAndLoads) {
  CIDMaps map;
  map.Reset();
  map.Build();
  const std::string strPath = lumarik_test::MakeTempDir("map") + "/empty.map";
  ASSERT_TRUE(map.Save(strPath.c_str()));
  EXPECT_EQ(lumarik_test::ReadFile(strPath).size(), 8u);
  CIDMaps back;
  ASSERT_TRUE(back.Load(strPath.c_str()));
  EXPECT_TRUE(Ids(back, 0).empty());
}

TEST(IDMaps, DamagedFilesFailCleanly) {
  CIDMaps map;
  BuildExample(map);
  const std::string strDir = lumarik_test::MakeTempDir("map");
  ASSERT_TRUE(map.Save((strDir + "/good.map").c_str()));
  const std::string good = lumarik_test::ReadFile(strDir + "/good.map");
  auto Patch = [&](size_t off, int32_t v) {
    std::string s = good;
    memcpy(&s[off], &v, 4);
    return s;
  };
  struct Case {
    const char* pszName;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"inside the head", good.substr(0, 5)},
      {"inside the data", good.substr(0, 14)},
      {"inside the index", good.substr(0, good.size() - 4)},
      {"trailing bytes", good + "xx"},
      {"data size too large", Patch(0, 0x7FFFFFFF)},
      {"index size too large", Patch(4, 0x20000000)},
      {"negative data size", Patch(0, -1)},
      {"index beyond the data", Patch(8 + 16 + 8 * 3 + 4, 4)},
      {"index start after end", Patch(8 + 16 + 8 * 3, 3)},
      {"negative index start", Patch(8 + 16 + 8 * 1, -7)},
  };
  CIDMaps target;
  ASSERT_TRUE(target.Load((strDir + "/good.map").c_str()));
  for (const auto& c : cases) {
    const std::string strPath = strDir + "/bad.map";
    ASSERT_TRUE(lumarik_test::WriteFile(strPath, c.bytes));
    SetLastErrorText("");
    EXPECT_FALSE(target.Load(strPath.c_str())) << c.pszName;
    EXPECT_EQ(GetLastErrorCopy(), "Fail read file " + strPath) << c.pszName;
    EXPECT_EQ(Ids(target, 3), (std::vector<int>{5, 7})) << c.pszName;
  }
  EXPECT_FALSE(target.Load((strDir + "/absent.map").c_str()));
}
