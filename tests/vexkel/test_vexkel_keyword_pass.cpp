// Variant hits of a paragraph's scan become correction records only where they lie in the paragraph.
#include <gtest/gtest.h>

#include "Checker/KeywordPass.h"
#include "Docx/DocxParser.h"

namespace {

TEST(KeywordPassTest, HitsBecomeRecordsAtTheirPlace) {
  ParaInfo para;
  para.paraId = 0x1A;
  para.text = "我爱忠国，也爱人工只能。";
  auto Hit = [](const char* pszKeyword, int nOffset, int nLength) {
    VexkelRuleHit h;
    h.bSound = true;
    h.strKeyword = pszKeyword;
    h.nOffset = nOffset;
    h.nLength = nLength;
    return h;
  };
  const std::vector<VexkelRuleHit> vHits = {
      Hit("中国", 6, 6),        // 忠国
      Hit("人工智能", 21, 12),  // 人工只能
      Hit("人工智能", -1, 0),   // not placed
      Hit("中国", 30, 12),      // beyond the text
      Hit("我爱", 0, 6),        // the text is the keyword already
  };
  std::vector<CheckRecord> vOut;
  KeywordHitsToRecords(para, para.text, vHits, vOut);
  ASSERT_EQ(vOut.size(), 2u);
  EXPECT_EQ(vOut[0].OrgStr, "忠国");
  EXPECT_EQ(vOut[0].NewStr, "中国");
  EXPECT_EQ(vOut[0].offset, 6);
  EXPECT_EQ(vOut[0].errorno, "1.5.2");
  EXPECT_EQ(vOut[0].revisetype, REVISE_UPDATE);
  EXPECT_EQ(vOut[0].paraId, 0x1Au);
  EXPECT_EQ(vOut[1].OrgStr, "人工只能");
  EXPECT_EQ(vOut[1].offset, 21);
}

}  // namespace
