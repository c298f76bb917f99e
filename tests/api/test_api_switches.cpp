// The switches of "ZMT-Configure.json": defaults, case, and switches that stay on once a file turned them on.
#include <gtest/gtest.h>

#include <ctime>

#include "API/ApiGlobals.h"
#include "foundation/LastError.h"
#include "LumarikAPI.h"
#include "api_support.h"
#include "test_support.h"

using namespace lumarik_test;
using namespace api_test;

namespace {

// Loads small switch files and compares six process-wide switches as one value. The switches live
// in globals that shut-down and later loads do not simply reset, so the order of tests matters:
// the defaults are checked before any file has been read. Later tests call LoadCheckSwitches
// directly, without a start-up.
LogsInTempFolder s_logs;

struct Switches {
  bool bPunction, bFormat, bOCR, bFilter, bSpell, bCountry;
  bool operator==(const Switches& o) const {
    return bPunction == o.bPunction && bFormat == o.bFormat && bOCR == o.bOCR && bFilter == o.bFilter &&
           bSpell == o.bSpell && bCountry == o.bCountry;
  }
};
// Lets a failed comparison print the switches by name instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Switches& s) {
  return os << "Punction " << s.bPunction << " Format " << s.bFormat << " OCR " << s.bOCR << " Filter " << s.bFilter
            << " Spell " << s.bSpell << " Country " << s.bCountry;
}
// The order must match the fields of Switches, as the expected lists below do; all are bool, so a
// swap would still compile.
Switches Now() {
  return {g_bPunctionCheck, g_bFormatCheck, g_bOCR, g_bFilterCheck, g_bSpellCheck, g_bCountryDetect};
}

// Runs first: the process still has the switches it loaded with.
TEST(Switches, MissingFileLeavesTheDefaultsAndStartUpGoesOn) {
  DataRootOptions opt;
  opt.bConfig = false;
  const std::string strRoot = MakeDataRoot(opt);
  ASSERT_EQ(PRAXEL_Init(strRoot.c_str(), nullptr), 1) << PRAXEL_GetLastErrorMsg();
  EXPECT_EQ(Now(), (Switches{true, true, false, false, false, false}));
  time_t t = time(nullptr);
  struct tm tmNow;
  localtime_r(&t, &tmNow);
  char sz[16];
  strftime(sz, sizeof sz, "%Y%m%d", &tmNow);
  EXPECT_NE(ReadFile(g_strLogFolder + "/" + sz + ".err")
                .find("\tFailed reading file " + strRoot + "/Data/ZMT-Configure.json\n"),
            std::string::npos);
  EXPECT_EQ(PRAXEL_Exit(), 1);
}

TEST(Switches, OnceOnStayOnWhilePunctionAndFormatFollowEveryFile) {
  const std::string strDir = MakeTempDir("sw");
  const std::string strPath = strDir + "/ZMT-Configure.json";
  // The steps build on each other. The second turns OCR on and the third says "off", yet OCR stays
  // true, while PunctionCheck drops to false. A missing key turns PunctionCheck and FormatCheck
  // back on, and so does a value other than "off", such as the plain false in the fifth step.
  struct Step {
    const char* pszJson;
    Switches expected;
  } steps[] = {
      {R"({"PunctionCheck":"Off","FormatCheck":"OFF","OCR":"off","FilterCheck":"off"})",
       {false, false, false, false, false, false}},
      {R"({"FilterCheck":"On","OCR":"ON"})", {true, true, true, true, false, false}},
      {R"({"FilterCheck":"off","OCR":"off","PunctionCheck":"off"})", {false, true, true, true, false, false}},
      {R"({"CountryDetect":"on","SpellCheck":"on","SpellCheckIP":"10.0.0.7:8080"})",
       {true, true, true, true, true, true}},
      {R"({"SpellCheck":"off","CountryDetect":"no","FormatCheck":false})", {true, true, true, true, true, true}},
      {R"([1, 2])", {true, true, true, true, true, true}},  // not an object: every key reads as empty
  };
  for (auto& s : steps) {
    SCOPED_TRACE(s.pszJson);
    ASSERT_TRUE(WriteFile(strPath, s.pszJson));
    EXPECT_TRUE(LoadCheckSwitches(strPath));
    EXPECT_EQ(Now(), s.expected);
  }
  // The last two files carry no address, so the earlier one must have been kept.
  EXPECT_EQ(g_strSpellCheckIP, "10.0.0.7:8080");
}

TEST(Switches, UnreadableFilesLeaveTheSwitchesAlone) {
  const std::string strDir = MakeTempDir("sw");
  ASSERT_TRUE(WriteFile(strDir + "/a.json", R"({"PunctionCheck":"off","FormatCheck":"off"})"));
  ASSERT_TRUE(LoadCheckSwitches(strDir + "/a.json"));
  // Both switches are off here, so a failed load that fell back to the defaults would be noticed.
  const Switches before = Now();
  // The closing brace is missing, but the key before it says "on": a partly applied file would
  // switch FormatCheck.
  ASSERT_TRUE(WriteFile(strDir + "/broken.json", "{\"FormatCheck\": \"on\""));
  for (const std::string& strPath : {strDir + "/broken.json", strDir + "/none.json"}) {
    SCOPED_TRACE(strPath);
    EXPECT_FALSE(LoadCheckSwitches(strPath));
    EXPECT_EQ(GetLastErrorCopy(), "Failed reading file " + strPath);
    EXPECT_EQ(Now(), before);
  }
}

}  // namespace
