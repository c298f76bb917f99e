#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

#include "foundation/BrowseDir.h"
#include "foundation/LastError.h"
#include "test_support.h"

using namespace lumarik_test;

namespace {

std::vector<std::string> Names(const std::vector<std::string>& vPaths, const std::string& strRoot) {
  std::vector<std::string> v;
  for (const std::string& s : vPaths) v.push_back(s.substr(strRoot.size() + 1));
  std::sort(v.begin(), v.end());
  return v;
}

std::string Cwd() {
  char sz[PATH_MAX];
  return getcwd(sz, sizeof(sz)) ? sz : "";
}

}  // namespace

TEST(BrowseDir, PatternsFilterByExtensionWithoutCase) {
  std::string d = MakeTempDir("bd");
  mkdir((d + "/sub").c_str(), 0755);
  for (const char* n : {"a.doc", "b.PDF", "c.TXT", "d.docx", "noext", "~$lock.doc", "sub/e.txt", "sub/f.Doc"})
    WriteFile(d + "/" + n, "x");
  struct Case {
    const char* pattern;
    std::vector<std::string> expect;
  } cases[] = {
      {"*.doc;*.PDF;txt", {"a.doc", "b.PDF", "c.TXT", "sub/e.txt", "sub/f.Doc"}},
      {"*.*", {"a.doc", "b.PDF", "c.TXT", "d.docx", "noext", "sub/e.txt", "sub/f.Doc"}},
      {"*", {"a.doc", "b.PDF", "c.TXT", "d.docx", "noext", "sub/e.txt", "sub/f.Doc"}},
      {";;docx;", {"d.docx"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> v;
    EXPECT_TRUE(GetFileList(d, v, c.pattern, true));
    EXPECT_EQ(Names(v, d), c.expect) << c.pattern;
  }
}

TEST(BrowseDir, NeverChangesCurrentFolderNorFollowsFolderLinks) {
  std::string d = MakeTempDir("bd");
  std::string outside = MakeTempDir("bdo");
  WriteFile(outside + "/secret.txt", "x");
  WriteFile(d + "/in.txt", "x");
  ASSERT_EQ(0, symlink(outside.c_str(), (d + "/link").c_str()));
  ASSERT_EQ(0, symlink((d + "/in.txt").c_str(), (d + "/filelink.txt").c_str()));
  ASSERT_EQ(0, symlink(d.c_str(), (d + "/loop").c_str()));
  std::string strBefore = Cwd();
  std::vector<std::string> v;
  GetFileList(d, v, "*.*", true);
  EXPECT_EQ(Cwd(), strBefore);
  EXPECT_EQ(Names(v, d), (std::vector<std::string>{"filelink.txt", "in.txt"}));
}

TEST(BrowseDir, UnusableRootsGiveEmptyList) {
  std::string d = MakeTempDir("bd");
  WriteFile(d + "/a.txt", "x");
  ScopedChdir cd(d);  // a failed root must not fall back to the current folder
  for (const char* root : {"", "/nonexistent/folder/xyz", "a.txt"}) {
    std::vector<std::string> v;
    EXPECT_TRUE(GetFileList(root, v, "*.*", true));
    EXPECT_TRUE(v.empty()) << root;
  }
  CBrowseDir walker(4);
  EXPECT_FALSE(walker.SetRootDir(""));
  EXPECT_FALSE(walker.BrowseDir("*.*", true, 0, nullptr));
  EXPECT_TRUE(walker.Files().empty());
}

namespace {
std::vector<std::string> g_vMessages;
void Collect(uint64_t, const char* psz) { g_vMessages.push_back(psz); }
}  // namespace

TEST(BrowseDir, ProgressEveryThousandFilesAndSortedByTime) {
  std::string d = MakeTempDir("bd");
  mkdir((d + "/s").c_str(), 0755);
  for (int i = 0; i < 2001; ++i) WriteFile(d + (i % 2 ? "/s/" : "/") + std::to_string(i) + ".txt", "");
  CBrowseDir walker(3);
  ASSERT_TRUE(walker.SetRootDir(d.c_str()));
  g_vMessages.clear();
  EXPECT_TRUE(walker.BrowseDir("txt", true, 7, Collect));
  ASSERT_EQ(walker.Files().size(), 2001u);
  int nScan = 0;
  for (const std::string& m : g_vMessages) nScan += m.rfind("ThreadCount=", 0) == 0;
  EXPECT_EQ(nScan, 2);
  EXPECT_TRUE(std::is_sorted(walker.Files().begin(), walker.Files().end(),
                             [](const FileRecord& a, const FileRecord& b) { return a.creation_time < b.creation_time; }));
  EXPECT_EQ(walker.Root(), d + "/");
}

TEST(BrowseDir, MinTimeAndFolderListing) {
  std::string d = MakeTempDir("bd");
  mkdir((d + "/one").c_str(), 0755);
  mkdir((d + "/one/two").c_str(), 0755);
  WriteFile(d + "/one/x.txt", "abc");
  CBrowseDir folders(0);
  ASSERT_TRUE(folders.SetRootDir(d.c_str()));
  folders.BrowseDir("*.*", false, 0, nullptr);
  std::vector<std::string> v;
  for (const FileRecord& r : folders.Files()) v.push_back(r.path);
  std::sort(v.begin(), v.end());
  EXPECT_EQ(v, (std::vector<std::string>{"one", "two"}));

  CBrowseDir later(2);
  later.m_nMinTime = INT64_MAX;
  ASSERT_TRUE(later.SetRootDir(d.c_str()));
  later.BrowseDir("*.*", true, 0, nullptr);
  EXPECT_TRUE(later.Files().empty());

  CBrowseDir all(2);
  ASSERT_TRUE(all.SetRootDir((d + "/./one/").c_str()));
  all.BrowseDir("*.*", true, 0, nullptr);
  ASSERT_EQ(all.Files().size(), 1u);
  EXPECT_EQ(all.Files()[0].size, 3);
  EXPECT_GT(all.Files()[0].creation_time, 0);
}
