// CCodeTran over the built Data folder: every GBK character both ways, unmapped characters and
// their marked runs, escaping of the caller's "^^", the other modes, and damaged files.
#include <gtest/gtest.h>
#include <iconv.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CodeTrans/CodeTran.h"
#include "foundation/IDMaps.h"
#include "foundation/PDAT.h"
#include "foundation/WordList.h"
#include "bounded_run.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

std::string DataFolder() { return lumarik_test::DataRoot() + "/Data"; }

std::string Iconv(const std::string& s, const char* pszTo, const char* pszFrom) {
  iconv_t cd = iconv_open(pszTo, pszFrom);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string();
  std::string out(s.size() * 4 + 8, '\0');
  char* pIn = const_cast<char*>(s.data());
  char* pOut = &out[0];
  size_t nIn = s.size(), nOut = out.size();
  size_t r = iconv(cd, &pIn, &nIn, &pOut, &nOut);
  iconv_close(cd);
  if (r == size_t(-1)) return std::string("<iconv failed>");
  out.resize(out.size() - nOut);
  return out;
}
std::string Gbk(const std::string& strUtf8) { return Iconv(strUtf8, "GBK", "UTF-8"); }

class ConvertTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_pTran = new CCodeTran(DataFolder(), 1); }
  static void TearDownTestSuite() {
    delete s_pTran;
    s_pTran = nullptr;
  }
  static std::string In(const std::string& s) {
    std::string out;
    s_pTran->ToInternal(s.c_str(), out);
    return out;
  }
  static std::string Out(const std::string& s) {
    std::string out;
    s_pTran->ToExternal(s.c_str(), out);
    return out;
  }
  static CCodeTran* s_pTran;
};
CCodeTran* ConvertTest::s_pTran = nullptr;

TEST_F(ConvertTest, EveryGbkCharacterBothWays) {
  ASSERT_EQ(s_pTran->IsLoaded(), 1);
  std::string strUtf8;
  int nChars = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      const std::string u = Iconv(std::string{char(lead), char(trail)}, "UTF-8", "GBK");
      if (u.empty() || u[0] == '<') continue;
      strUtf8 += u;
      if (++nChars % 64 == 0) strUtf8 += '\n';
    }
  }
  ASSERT_GT(nChars, 21000);
  const std::string strGbk = In(strUtf8);
  EXPECT_EQ(strGbk, Gbk(strUtf8));
  EXPECT_EQ(Out(strGbk), strUtf8);
}

TEST_F(ConvertTest, TextsInward) {
  struct Case {
    const char* pszName;
    std::string strIn;
    std::string strExpected;
  };
  const std::string zh = Gbk("中"), wen = Gbk("文");
  const Case cases[] = {
      {"ascii", "abc 12.5%", "abc 12.5%"},
      {"mixed", "GB 中文 ok", "GB " + zh + wen + " ok"},
      {"byte-order mark", "\xEF\xBB\xBF中文", zh + wen},
      {"one unmapped", "a\xE0\xB8\x81" "b", "a^^ ^^b"},           // Thai ko kai has no GBK form
      {"two unmapped", "\xE0\xB8\x81\xE0\xB8\x82", "^^  ^^"},     // one run of two blanks
      {"unmapped between", "中\xE0\xB8\x81文", zh + "^^ ^^" + wen},
      {"outside the BMP", "a\xF0\x9F\x98\x80" "b", "a^^ ^^b"},     // one character, one blank
      {"broken UTF-8", "a\xE4\xB8" "b", "a^^  ^^b"},
      {"two runs", "\xE0\xB8\x81" "x" "\xE0\xB8\x81", "^^ ^^x^^ ^^"},
      {"lines", "中\n  文", zh + "\n" + wen},
      {"empty", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(In(c.strIn), c.strExpected) << c.pszName;
  std::string out = "x";
  EXPECT_STREQ(s_pTran->ToInternal(nullptr, out), "");
}

TEST_F(ConvertTest, TextsOutward) {
  const std::string zh = Gbk("中");
  EXPECT_EQ(Out("a^^  ^^b"), "a  b");   // marked blanks lose their marks
  EXPECT_EQ(Out("^^ ^^" + zh), " 中");
  EXPECT_EQ(Out(zh + "\xAA\xA2" "x"), "中 x");  // a code no character has: one blank
  EXPECT_EQ(Out("ab\xC1"), "ab ");
  // a GBK character whose trail byte is '^' (0x5E) next to marks is no mark itself
  const std::string strCaret = Gbk("\xE4\xB9\x9B");  // GBK 81 5E
  ASSERT_EQ(strCaret, "\x81\x5E");
  EXPECT_EQ(Out(strCaret + "^^ ^^"), "\xE4\xB9\x9B ");
  EXPECT_EQ(Out(In("\xE4\xB9\x9B\xE0\xB8\x81" "x")), "\xE4\xB9\x9B x");
  EXPECT_EQ(Out(In("\xE4\xB9\x9B^\xE0\xB8\x81")), "\xE4\xB9\x9B^ ");
}

// A "^^" in the caller's text is kept as text, however it meets the marks of unmapped characters.
TEST_F(ConvertTest, CallersMarksAreEscaped) {
  const char* const texts[] = {"x^^y", "^^中^^", "^^^", "^", "a^b", "\xE0\xB8\x81^^\xE0\xB8\x81", "中^^\n^^文"};
  for (const char* p : texts) {
    const std::string strIn = In(p);
    EXPECT_EQ(strIn.find("^^" + Gbk("中") + "^^"), std::string::npos) << p;
    const std::string strBack = Out(strIn);
    std::string strExpected = p;
    // unmapped characters come back as blanks
    for (size_t k; (k = strExpected.find("\xE0\xB8\x81")) != std::string::npos;) strExpected.replace(k, 3, " ");
    EXPECT_EQ(strBack, strExpected) << p;
  }
  EXPECT_EQ(In("x^^y"), std::string("x") + CCodeTran::kEscapedMarks + "y");
}

// 80,000 emoji (no GBK code): every one becomes a marked piece, and each piece used to scan the
// rest of its line again on the way back.
TEST_F(ConvertTest, ManyUnmappedCharactersConvertInBoundedTime) {
  std::string strEmoji;
  for (int i = 0; i < 80000; ++i) strEmoji += i % 2 ? "\xF0\x9F\x98\x80" : "\xF0\x9F\x8E\x89中";
  std::string strBack;
  lumarik_test::RunBounded("converting 80,000 emoji", 240, [&] { strBack = Out(In(strEmoji)); });
  // Each emoji comes back as a blank; the Chinese characters between them stay.
  size_t nKept = 0;
  for (size_t k = strBack.find("中"); k != std::string::npos; k = strBack.find("中", k + 1)) ++nKept;
  EXPECT_EQ(nKept, 40000u);
  EXPECT_EQ(strBack.find("\xF0"), std::string::npos);
}

TEST(ConvertModes, OtherModes) {
  struct Case {
    int nMode;
    std::string strExternal;  // what ToInternal reads and ToExternal writes
    std::string strInternal;
  };
  const std::string gbk = Gbk("中国发展");
  const Case cases[] = {
      {5, "中国发展", gbk},
      {3, gbk, gbk},
      {2, Iconv("中文", "BIG5", "UTF-8"), Gbk("中文")},
      {4, "發展中國", Gbk("发展中国")},  // traditional UTF-8 outside, simplified GBK inside
  };
  for (const Case& c : cases) {
    CCodeTran tran(DataFolder(), c.nMode);
    ASSERT_EQ(tran.IsLoaded(), 1) << c.nMode;
    std::string strIn, strOut;
    EXPECT_EQ(tran.ToInternal(c.strExternal.c_str(), strIn), c.strInternal) << c.nMode;
    EXPECT_EQ(tran.ToExternal(c.strInternal.c_str(), strOut), c.strExternal) << c.nMode;
  }
  // A simplified character without a BIG5 form becomes a blank on its way out.
  CCodeTran big5(DataFolder(), 2);
  std::string s;
  EXPECT_STREQ(big5.ToExternal(Gbk("国").c_str(), s), " ");
  for (int nMode : {0, 6, -1}) EXPECT_EQ(CCodeTran(DataFolder(), nMode).IsLoaded(), 0) << nMode;
}

// A dictionary with a word of two characters: the converter walks it by longest match.
TEST(ConvertModes, LongestMatchOfLongerWords) {
  const std::string strDir = lumarik_test::MakeTempDir("words");
  auto side = [&](const std::string& strName, const std::vector<std::string>& vWords) {
    CPDAT dict(PDAT_MODE_BYTES);
    dict.Reset();
    for (const std::string& w : vWords) dict.AddWord(w.c_str());
    dict.Build();
    ASSERT_TRUE(dict.Save((strDir + "/" + strName + ".pdat").c_str()));
    CWordList list(false, &dict);
    list.Reset();
    for (size_t i = 0; i < vWords.size(); ++i) list.AddEntry(vWords[i].c_str(), int(i));
    list.Build();
    ASSERT_TRUE(list.Save((strDir + "/" + strName + ".wordlist").c_str()));
  };
  auto map = [&](const std::string& strName, const std::vector<std::pair<int, int>>& vPairs) {
    CIDMaps m;
    m.Reset();
    for (auto& pr : vPairs) m.AddPair(pr.first, pr.second);
    m.Build();
    ASSERT_TRUE(m.Save((strDir + "/" + strName).c_str()));
  };
  side("UTF8", {"中", "文", "中文", "\xE0\xB8\x81", " "});
  side("GBKA", {Gbk("中"), Gbk("文"), Gbk("汉语"), " "});
  map("UTF2GBKA.map", {{0, 0}, {1, 1}, {2, 2}, {4, 3}});     // the Thai letter has no target
  map("GBKA2UTF.map", {{0, 0}, {1, 1}, {2, 2}, {3, 4}});
  CCodeTran tran(strDir, 1);
  ASSERT_EQ(tran.IsLoaded(), 1);
  struct Case {
    std::string strIn, strInternal, strBack;
  };
  const Case cases[] = {
      {"中文中", Gbk("汉语") + Gbk("中"), "中文中"},
      {"x\xE0\xB8\x81\xE0\xB8\x82y", "x^^  ^^y", "x  y"},
      {"a^^中", "a\xAA\xA1" + Gbk("中"), "a^^中"},
      {"文\n中", Gbk("文") + "\n" + Gbk("中"), "文\n中"},
      {"a\tb 中", "a\tb " + Gbk("中"), "a\tb 中"},  // a tab is no blank word: the walk folds nothing
  };
  for (const Case& c : cases) {
    std::string strIn, strOut;
    EXPECT_EQ(std::string(tran.ToInternal(c.strIn.c_str(), strIn)), c.strInternal) << c.strIn;
    EXPECT_EQ(std::string(tran.ToExternal(strIn.c_str(), strOut)), c.strBack) << c.strIn;
  }
}

// Damaged or missing files leave the converter unloaded; wild map targets convert to blanks.
TEST(ConvertFiles, DamagedFilesFailCleanly) {
  const char* const kFiles[] = {"GBKA.pdat", "GBKA.wordlist", "UTF8.pdat", "UTF8.wordlist", "UTF2GBKA.map",
                                "GBKA2UTF.map"};
  const std::string strTemp = lumarik_test::MakeTempDir("codetran");
  lumarik_test::ScopedChdir chdir(strTemp);  // the error log lands here
  struct Case {
    const char* pszName;
    const char* pszFile;
    int nCut;          // bytes to cut off the end, or -1
    size_t nPatchAt;   // offset of an int32 to overwrite, or 0
    int32_t nPatch;
    int nLoaded;
  };
  const Case cases[] = {
      {"intact", nullptr, -1, 0, 0, 1},
      {"missing map", "GBKA2UTF.map", -2, 0, 0, 0},
      {"short map", "UTF2GBKA.map", 6, 0, 0, 0},
      {"map index past its data", "UTF2GBKA.map", -1, 0, 1000000000, 0},
      {"short dictionary", "UTF8.pdat", 100, 0, 0, 0},
      {"dictionary cell count too large", "UTF8.pdat", -1, 262144, 0x7FFFFFF0, 0},
      {"short word list", "GBKA.wordlist", 10, 0, 0, 0},
      {"word offset past the text", "GBKA.wordlist", -1, 8, 0x7FFFFFF0, 0},
  };
  for (const Case& c : cases) {
    const std::string strDir = strTemp + "/" + std::to_string(&c - cases);
    fs::create_directories(strDir);
    for (const char* f : kFiles) fs::copy_file(DataFolder() + "/" + f, strDir + "/" + f);
    if (c.pszFile) {
      const std::string strPath = strDir + "/" + c.pszFile;
      std::string bytes = lumarik_test::ReadFile(strPath);
      if (c.nCut == -2) fs::remove(strPath);
      else if (c.nCut >= 0) bytes.resize(bytes.size() - size_t(c.nCut));
      else memcpy(&bytes[c.nPatchAt], &c.nPatch, 4);
      if (c.nCut != -2) {
        ASSERT_TRUE(lumarik_test::WriteFile(strPath, bytes));
      }
    }
    CCodeTran tran(strDir, 1);
    EXPECT_EQ(tran.IsLoaded(), c.nLoaded) << c.pszName;
    std::string s;
    EXPECT_STREQ(tran.ToInternal("中", s), c.nLoaded ? Gbk("中").c_str() : "") << c.pszName;
  }
  // A well-formed map whose targets lie outside the word list: blanks, not a crash.
  const std::string strDir = strTemp + "/wild";
  fs::create_directories(strDir);
  for (const char* f : kFiles) fs::copy_file(DataFolder() + "/" + f, strDir + "/" + f);
  std::string bytes = lumarik_test::ReadFile(strDir + "/UTF2GBKA.map");
  int32_t nData = 0;
  memcpy(&nData, bytes.data(), 4);
  for (int32_t i = 0; i < nData; ++i) {
    const int32_t v = (i % 2) ? -7 : 0x7FFFFFF0;
    memcpy(&bytes[8 + 4 * size_t(i)], &v, 4);
  }
  ASSERT_TRUE(lumarik_test::WriteFile(strDir + "/UTF2GBKA.map", bytes));
  CCodeTran wild(strDir, 1);
  ASSERT_EQ(wild.IsLoaded(), 1);
  std::string s;
  EXPECT_EQ(std::string(wild.ToInternal("中文a", s)), "^^  ^^a");
}

}  // namespace
