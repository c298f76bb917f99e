// The reviser through the exports: a check leaves marked pages, the saved findings give new pages
// and a revised Word file, and a forged result is refused.
#include <gtest/gtest.h>

#include <filesystem>

#include "../api/api_support.h"
#include "../docx/word_fixture.h"
#include "foundation/LastError.h"
#include "LumarikAPI.h"

using namespace lumarik_test;
namespace fs = std::filesystem;

// The output starts with a newline so that a search for a whole line, such as
// "\nword/document.xml\n", also matches the first line printed. If the command can't be started
// the result is just that newline, and its exit status isn't reported.
std::string RunCommandOutput(const std::string& cmd) {
  std::string out = "\n";
  FILE* fp = popen(cmd.c_str(), "r");
  if (!fp) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), fp)) > 0) out.append(buf, n);
  pclose(fp);
  return out;
}

class ReviseApi : public ::testing::Test {
 protected:
  // ASSERT in SetUp keeps the test body from running when initialisation fails, while TearDown
  // still calls PRAXEL_Exit. The instance is created only after PRAXEL_Init has succeeded.
  void SetUp() override {
    SetProgressOutput(false);
    root = api_test::MakeDataRoot();
    ASSERT_EQ(PRAXEL_Init(root.c_str(), nullptr), 1) << GetLastErrorCopy();
    handle = PRAXEL_NewInstance();
  }
  void TearDown() override { PRAXEL_Exit(); }
  api_test::LogsInTempFolder logs;
  std::string root;
  int handle = -1;
};

TEST_F(ReviseApi, TextCheckLeavesItsPage) {
  std::string dir = MakeTempDir("revapi");
  WriteFile(dir + "/note.txt", "first <line>\nsecond line\n");
  ASSERT_NE(PRAXEL_CheckReportF((dir + "/note.txt").c_str(), "", "", 0, 1, false, handle), nullptr);
  std::string page = ReadFile(dir + "/note_0.htm");
  EXPECT_NE(page.find("css/error correction result5.css"), std::string::npos);
  // The page is HTML, so the angle brackets of the source text must arrive as entities or a
  // browser would take them for a tag.
  EXPECT_NE(page.find("first &lt;line&gt;"), std::string::npos);
}

TEST_F(ReviseApi, ThesisPagesShowAndRevise) {
  LUMARIK_SKIP_WITHOUT_SHARED();
  std::string dir = MakeTempDir("revapi");
  fs::copy_file(SharedTestData() + "/hust_ssm_thesis.docx", dir + "/thesis.docx");
  ASSERT_NE(PRAXEL_CheckReportF((dir + "/thesis.docx").c_str(), "", "", 6, 1, false, handle), nullptr)
      << GetLastErrorCopy();
  // The check itself succeeds without a converter and merely leaves no pages, so the skip comes
  // after the assertion on its result.
  if (!FileExists(dir + "/thesis_0.htm")) GTEST_SKIP() << "no Word rendering (converter absent)";
  std::string result = dir + "/thesis_Check.json";
  ASSERT_TRUE(FileExists(result));
  std::string pages;
  // Pages are numbered from 0 without gaps, and the loop ends at the first number that has no
  // file.
  for (int i = 0; FileExists(dir + "/thesis_" + std::to_string(i) + ".htm"); ++i)
    pages += ReadFile(dir + "/thesis_" + std::to_string(i) + ".htm");
  // A result without any errorno has nothing to mark, so the insertion mark is demanded only when
  // findings were saved.
  bool bFindings = ReadFile(result).find("\"errorno\"") != std::string::npos;
  if (bFindings) EXPECT_NE(pages.find("<span class=msoIns><ins name=\""), std::string::npos);

  // With the page deleted, its presence after the next call proves that it was written again from
  // the saved findings.
  fs::remove(dir + "/thesis_0.htm");
  // This export returns null on success and an error text on failure, while PRAXEL_ReviseReportF
  // below signals failure with an empty string.
  EXPECT_EQ(PRAXEL_ShowHtmlError(result.c_str(), handle), nullptr) << GetLastErrorCopy();
  EXPECT_TRUE(FileExists(dir + "/thesis_0.htm"));

  std::string revised = PRAXEL_ReviseReportF(result.c_str(), handle);
  ASSERT_FALSE(revised.empty()) << GetLastErrorCopy();
  // rfind with position 0 matches only at the start, so this tests the folder and the name up to
  // the stamp.
  EXPECT_EQ(revised.rfind(dir + "/thesis_Revised_", 0), 0u);
  EXPECT_TRUE(FileExists(revised));

  // The same result moved to another folder names files that are not beside it.
  std::string other = MakeTempDir("revapi_other");
  // Only the JSON moves. The work folder it names stays in the first folder, which is what makes
  // this copy count as forged.
  fs::copy_file(result, other + "/thesis_Check.json");
  std::string forged = other + "/thesis_Check.json";
  const char* pszError = PRAXEL_ShowHtmlError(forged.c_str(), handle);
  ASSERT_NE(pszError, nullptr);
  EXPECT_NE(std::string(pszError).find("names files elsewhere"), std::string::npos);
  EXPECT_STREQ(PRAXEL_ReviseReportF(forged.c_str(), handle), "");
  // A refusal must come before any writing, so no page may appear beside the moved result.
  EXPECT_FALSE(FileExists(other + "/thesis_0.htm"));
}

// The document's path in any form a user types it: the revised package is named beside the input,
// holds its entries under names relative to the work folder, and opens in python3-docx.
TEST_F(ReviseApi, RevisedPackageOpensWhateverThePathForm) {
  const std::string py = FileExists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  const bool bDocx = system((py + " -c 'import docx' >/dev/null 2>&1").c_str()) == 0;
  const std::string root = MakeTempDir("revforms");
  const word_test::Entries pkg = {
      {"[Content_Types].xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
       "content-types\"><Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package."
       "relationships+xml\"/><Default Extension=\"xml\" ContentType=\"application/xml\"/><Override PartName=\"/"
       "word/document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml."
       "document.main+xml\"/></Types>"},
      {"_rels/.rels",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/"
       "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
       "officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>"},
      {"word/document.xml", word_test::Document(word_test::P("1 绪论", "<w:outlineLvl w:val=\"0\"/>") +
                                                word_test::P("正文的第一段。") +
                                                word_test::P("2 方法", "<w:outlineLvl w:val=\"0\"/>"))},
  };
  // The result path is spelled in the same form as the input and, like it, is resolved from cwd.
  struct Form {
    const char* what;
    std::string folder, cwd, input, result;
  } forms[] = {
      {"./a.docx", root + "/dot", root + "/dot", "./a.docx", "./a_Check.json"},
      {"a.docx", root + "/bare", root + "/bare", "a.docx", "a_Check.json"},
      {"../x/a.docx", root + "/x", root + "/y", "../x/a.docx", "../x/a_Check.json"},
      {"absolute", root + "/abs", root + "/y", root + "/abs/a.docx", root + "/abs/a_Check.json"},
  };
  // Two forms run from y, but neither uses it as its document folder, so the loop would not create
  // it.
  fs::create_directories(root + "/y");
  for (const Form& f : forms) {
    fs::create_directories(f.folder);
    ASSERT_TRUE(word_test::WriteZip(f.folder + "/a.docx", pkg));
    // Check and revision run from the same directory, because relative paths saved by the first
    // must still resolve in the second.
    ScopedChdir cd(f.cwd);
    ASSERT_NE(PRAXEL_CheckReportF(f.input.c_str(), "", "", 1, 1, false, handle), nullptr)
        << f.what << ": " << GetLastErrorCopy();
    std::string revised = PRAXEL_ReviseReportF(f.result.c_str(), handle);
    ASSERT_FALSE(revised.empty()) << f.what << ": " << GetLastErrorCopy();
    // A relative result is joined to the directory it was made from: "../x/a_Revised_..." becomes
    // root/y/../x/a_Revised_....
    std::string full = revised[0] == '/' ? revised : f.cwd + "/" + revised;
    // canonical removes the dots and resolves links on both sides, so root/y/../x compares equal
    // to root/x.
    EXPECT_EQ(fs::canonical(full).parent_path(), fs::canonical(f.folder)) << f.what << ": " << revised;
    std::string names = RunCommandOutput("unzip -Z1 '" + full + "'");
    EXPECT_NE(names.find("\nword/document.xml\n"), std::string::npos) << f.what << ": " << names;
    // Neither the work folder's suffix nor a step upwards may leak into an entry name, or Word
    // would not find the parts where the relationships point.
    EXPECT_EQ(names.find("_unzip"), std::string::npos) << f.what << ": " << names;
    EXPECT_EQ(names.find(".."), std::string::npos) << f.what << ": " << names;
    if (bDocx) {
      // Joining the paragraphs with a bar checks their text, their number in this stretch and
      // their order in a single search.
      std::string text = RunCommandOutput(py + " -c 'import docx,sys; print(\"|\".join(p.text for p in "
                                          "docx.Document(sys.argv[1]).paragraphs))' '" + full + "' 2>&1");
      EXPECT_NE(text.find("1 绪论|正文的第一段。|2 方法"), std::string::npos) << f.what << ": " << text;
    }
  }
  // The skip comes last so that the checks on location and entry names count even on a machine
  // without python3-docx.
  if (!bDocx) GTEST_SKIP() << "python3-docx absent: packages listed, not opened";
}
