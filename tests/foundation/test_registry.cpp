#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/BufferRegistry.h"

namespace {

char* HeapText(int n) {
  std::string s = "text" + std::to_string(n);
  char* p = static_cast<char*>(malloc(s.size() + 1));
  memcpy(p, s.c_str(), s.size() + 1);
  return p;
}

// Counts after n additions: above 20000 texts the next addition first frees the oldest 10000.
TEST(BufferRegistry, TrimRuleKeepsTheNewestTexts) {
  struct Case {
    int nAdds;
    size_t nCount;
    int nOldestKept;  // number of the oldest text still held
  };
  const Case cases[] = {
      {20000, 20000, 0}, {20001, 20001, 0}, {20002, 10002, 10000}, {30001, 20001, 10000}, {30002, 10002, 20000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nAdds);
    CBufferRegistry reg;
    std::vector<char*> vTexts;
    for (int i = 0; i < c.nAdds; ++i) vTexts.push_back(reg.Add(HeapText(i)));
    EXPECT_EQ(reg.Count(), c.nCount);
    // Texts newer than the last trim are still readable (ASan would flag a freed one).
    EXPECT_STREQ(vTexts[static_cast<size_t>(c.nOldestKept)], ("text" + std::to_string(c.nOldestKept)).c_str());
    EXPECT_STREQ(vTexts.back(), ("text" + std::to_string(c.nAdds - 1)).c_str());
  }
}

TEST(BufferRegistry, TrimWithoutAllOnlyAboveTheLimit) {
  CBufferRegistry reg;
  for (int i = 0; i < 100; ++i) reg.AddCopy("x");
  reg.Trim(false);
  EXPECT_EQ(reg.Count(), 100u);
  reg.Trim(true);
  EXPECT_EQ(reg.Count(), 0u);
  EXPECT_STREQ(reg.AddCopy("again"), "again");
  EXPECT_EQ(reg.Count(), 1u);
}

TEST(BufferRegistry, AddCopyOwnsACopyAndNullIsNotRegistered) {
  CBufferRegistry reg;
  std::string strSource = "result text";
  char* p = reg.AddCopy(strSource);
  ASSERT_NE(p, nullptr);
  EXPECT_NE(p, strSource.c_str());
  strSource[0] = 'X';
  EXPECT_STREQ(p, "result text");
  EXPECT_STREQ(reg.AddCopy(std::string()), "");
  EXPECT_EQ(reg.Add(nullptr), nullptr);
  EXPECT_EQ(reg.AddCopy(static_cast<const char*>(nullptr)), nullptr);
  EXPECT_EQ(reg.Count(), 2u);
}

// Leak checking (ASan) tells whether Release frees what earlier trims left behind.
TEST(BufferRegistry, ReleaseFreesEverythingAlsoAfterTrims) {
  CBufferRegistry reg;
  for (int i = 0; i < 25000; ++i) reg.Add(HeapText(i));
  EXPECT_EQ(reg.Count(), 15000u);
  reg.Release();
  EXPECT_EQ(reg.Count(), 0u);
  reg.Add(HeapText(1));  // freed by the destructor
}

TEST(BufferRegistry, ProcessWideRegistryIsMadeOnFirstNeedAndFreedOnce) {
  ASSERT_EQ(g_pBufferRegistry, nullptr);
  CBufferRegistry* p = GetBufferRegistry();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(g_pBufferRegistry, p);
  EXPECT_EQ(GetBufferRegistry(), p);
  p->AddCopy("kept until freed");
  FreeBufferRegistry();
  EXPECT_EQ(g_pBufferRegistry, nullptr);
  FreeBufferRegistry();  // the second of EngineExit/ZMT_Exit/Vexkel_Exit finds nothing
  EXPECT_EQ(g_pBufferRegistry, nullptr);
}

}  // namespace
