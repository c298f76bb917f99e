// A marked result page opened in headless Chromium: the marks are in the DOM, the page script
// built its mark list, and a screenshot is kept under the build tree for a person to look at.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "Checker/CheckResults.h"
#include "Docx/DocxParser.h"
#include "foundation/LastError.h"
#include "Checker/ReportReviser.h"
#include "test_support.h"

using namespace lumarik_test;
namespace fs = std::filesystem;

namespace {

// An empty result means neither path exists, and the tests then skip instead of failing.
std::string Chromium() {
  for (const char* p : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
    if (FileExists(p)) return p;
  return "";
}

// Collects standard output until end of file. The exit status is dropped and a failed popen also
// gives an empty string, so callers must judge by the output or by the files left behind.
std::string RunCommand(const std::string& cmd) {
  std::string out;
  FILE* fp = popen(cmd.c_str(), "r");
  if (!fp) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), fp)) > 0) out.append(buf, n);
  // This waits for the command to end, so a file it writes, such as the screenshot, can be checked
  // as soon as the call returns.
  pclose(fp);
  return out;
}

CheckRecord Rec(uint32_t id, int offset, int type, const std::string& org, const std::string& nw, const char* code,
                const char* msg) {
  CheckRecord r;
  r.paraId = id;
  r.offset = offset;
  r.field = FIELD_TEXT;
  r.revisetype = type;
  r.OrgStr = org;
  r.NewStr = nw;
  r.errorno = code;
  r.errormsg = msg;
  return r;
}

}  // namespace

TEST(HtmlBrowser, MarkedPageShowsMarksHintsAndNavigation) {
  std::string strChromium = Chromium();
  if (strChromium.empty()) GTEST_SKIP() << "chromium absent";
  SetProgressOutput(false);
  std::string dir = MakeTempDir("browser");
  // Each line becomes a paragraph of the model, so indexes 1 and 2 below are the two English
  // lines.
  std::string text =
      "\xE5\xAE\x9E\xE9\xAA\x8C\xE6\x8A\xA5\xE5\x91\x8A\n"                                 // 实验报告
      "The results of the the experiment are shown in Table 1.\n"
      "Water boils at 100 degrees at sea level, the area is 5 m2.\n"
      "\xE6\x9C\xAC\xE6\x96\x87\xE7\xA0\x94\xE7\xA9\xB6\xE4\xBA\x86\xE6\xB8\xA9\xE5\xBA\xA6\xE7\x9A\x84\xE5\xBD\xB1"
      "\xE5\x93\x8D\xE3\x80\x82\n";                                                          // 本文研究了温度的影响。
  WriteFile(dir + "/report.txt", text);
  CDocxParser doc;
  ASSERT_EQ(doc.ImportFile(dir + "/report.txt", "", 0, 1), 1);
  doc.BuildHtmlView();
  ASSERT_EQ(doc.m_vecPage.size(), 1u);
  // The ids come from the import, so they are read back from the model instead of being written
  // into the records.
  uint32_t p1 = doc.m_vecParagraph[1].paraId, p2 = doc.m_vecParagraph[2].paraId;
  CCheckResults results;
  // One record or more for each of delete, update and insert, plus a message tied to the document
  // rather than to a paragraph. Two carry markup on purpose: the superscript tags in a new text
  // must turn into real HTML, while the tag in a message must be shown as plain text.
  results.m_vecCheck = {
      Rec(p1, 23, REVISE_DELETE, "the ", "", "99.1", "Repeated word"),
      Rec(p1, 4, REVISE_UPDATE, "results", "result", "1.5.1", "Wrong form"),
      Rec(p2, 54, REVISE_UPDATE, "m2", "m<superscript>2</superscript>", "1.5.1", "Unit written <plain>"),
      Rec(p2, 0, REVISE_INSERT, "Water", "Pure ", "1.5.4", "Missing word"),
      Rec(kDocumentParaId, 0, REVISE_MESSAGE, "", "The abstract is missing.", "12.1", "Missing item"),
  };
  CReportReviser reviser;
  // The key "100 degrees" starts at offset 15 of its paragraph: "Water " takes 6 characters,
  // "boils " 6 and "at " 3. It comes out as the searchRule link checked below.
  ASSERT_EQ(reviser.MarkHtml(&doc, &results, {KeyVal(1, "100 degrees", (int32_t)p2, 15, "", "r")}), 1);
  std::string page = doc.WriteHtmlPages();
  ASSERT_EQ(page, dir + "/report_0.htm");
  // Copies the contents of the html folder, not the folder itself, next to the page. It has to
  // happen before the browser starts, or the page script would not be there to build the list.
  fs::copy(fs::path(LUMARIK_SOURCE_DIR) / "data" / "html", dir, fs::copy_options::recursive);
  ASSERT_TRUE(FileExists(dir + "/css/error correction result5.css"));

  std::string profile = MakeTempDir("chromeprofile");
  // Both browser runs share this prefix and profile, one after the other. The timeout ends a hung
  // browser after 120 seconds, so the test cannot block for good.
  std::string common = "timeout 120 " + strChromium + " --headless --no-sandbox --disable-gpu --no-first-run "
                       "--disable-extensions --user-data-dir='" + profile + "' ";
  // The dump is the DOM after scripts have run, not the file as written, and the virtual time
  // budget lets timers elapse first. Browser messages are discarded so that only markup is
  // searched.
  std::string dom = RunCommand(common + "--virtual-time-budget=3000 --dump-dom 'file://" + page + "' 2>/dev/null");
  ASSERT_FALSE(dom.empty());
  EXPECT_NE(dom.find("<span class=\"msoIns\"><ins name=\""), std::string::npos) << dom.substr(0, 2000);
  EXPECT_NE(dom.find("<span class=\"msoDel\"><del name=\""), std::string::npos);
  EXPECT_NE(dom.find(">result</ins>"), std::string::npos);
  EXPECT_NE(dom.find(">m<sup>2</sup></ins>"), std::string::npos);
  EXPECT_NE(dom.find("Unit written &lt;plain&gt;"), std::string::npos);
  // The escaped form alone would not rule out a second, raw copy of the message elsewhere in the
  // page.
  EXPECT_EQ(dom.find("<plain>"), std::string::npos);
  EXPECT_NE(dom.find("The abstract is missing."), std::string::npos);
  // The page script ran: its list holds the marks of every kind.
  EXPECT_NE(dom.find("id=\"left_nav\""), std::string::npos);
  EXPECT_NE(dom.find("data-kind=\"ins\""), std::string::npos);
  EXPECT_NE(dom.find("data-kind=\"del\""), std::string::npos);
  EXPECT_NE(dom.find("data-kind=\"hint\""), std::string::npos);
  EXPECT_NE(dom.find("onclick=\"searchRule('100 degrees')\""), std::string::npos);

  std::string art = DataRoot() + "/artifacts";
  // The result is ignored because the folder may exist already; if it cannot be made, the check
  // for the image fails.
  mkdir(art.c_str(), 0755);
  std::string png = art + "/html_marks.png";
  // An image left by an earlier run would otherwise satisfy the check below.
  remove(png.c_str());
  RunCommand(common + "--window-size=1280,800 --hide-scrollbars --virtual-time-budget=3000 --screenshot='" + png +
      "' 'file://" + page + "' 2>/dev/null");
  EXPECT_TRUE(FileExists(png));
}

// Every style sheet and script that a result page links is shipped: once the assets are beside the
// page (what `lumarik assets` copies), no request of the page fails.
TEST(HtmlBrowser, PageRequestsOnlyShippedFiles) {
  std::string strChromium = Chromium();
  if (strChromium.empty()) GTEST_SKIP() << "chromium absent";
  const std::string py = FileExists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  SetProgressOutput(false);
  std::string dir = MakeTempDir("assets");
  WriteFile(dir + "/note.txt", "\xE5\xAE\x9E\xE9\xAA\x8C\xE6\x8A\xA5\xE5\x91\x8A\nSecond line.\n");
  CDocxParser doc;
  ASSERT_EQ(doc.ImportFile(dir + "/note.txt", "", 0, 1), 1);
  doc.BuildHtmlView();
  CCheckResults results;
  CReportReviser reviser;
  // With no records and no keys the marking still has to succeed and leave a page that can be
  // written.
  ASSERT_EQ(reviser.MarkHtml(&doc, &results, {}), 1);
  std::string page = doc.WriteHtmlPages();
  ASSERT_FALSE(page.empty());
  auto failed = [&](const std::string& tag) {
    // Error output is merged in, so when the script breaks, its message appears in the failure
    // text. Each call asks for its own profile folder.
    std::string out = RunCommand("timeout 120 " + py + " '" LUMARIK_SOURCE_DIR "/tests/docx/failed_requests.py' '" +
                                 strChromium + "' '" + MakeTempDir(tag) + "' 'file://" + page + "' 2>&1");
    return out;
  };
  // Without the assets the page's links fail: the count sees them.
  std::string before = failed("chromeprofile");
  ASSERT_FALSE(before.empty());
  // The count is expected at the start of the output. atoi gives 0 for text without a leading
  // number, so a script error fails here too.
  EXPECT_GT(atoi(before.c_str()), 0) << before;
  fs::copy(fs::path(LUMARIK_SOURCE_DIR) / "data" / "html", dir, fs::copy_options::recursive);
  std::string after = failed("chromeprofile");
  // Compared as text, not with atoi, which would also read an error message as 0. The newline
  // makes sure the whole first line is the zero.
  EXPECT_EQ(after.substr(0, 2), "0\n") << after;
}
