// Paths, file copying and line counting, mail-header addresses and byte buffers.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "foundation/LastError.h"
#include "foundation/TextUtil.h"
#include "test_support.h"
#include "test_text_gbk.h"

using namespace lumarik_test;

namespace {

// Checks the path, file, mail-header and buffer helpers against literal results. Expected full
// paths are built from the current directory at run time, where an empty string stands for a
// failed getcwd. The copy test writes real files, copies them and reads them back, then looks for
// the failures in the day's .err log; LogToTempDir has to run before them, because the log is
// expected in the directory it returns.
std::string Cwd() {
  char sz[4096];
  return getcwd(sz, sizeof sz) ? sz : "";
}

TEST(TextPath, SplitPath) {
  struct Case {
    const char* pszPath;
    const char* pszFolder;
    const char* pszName;
    const char* pszExt;
  };
  // The last slash ends the folder and the last dot after it starts the extension, so
  // report.final.docx gives report.final and docx. A doubled slash leaves no trace in the folder,
  // but /top keeps its slash, as the root must differ from the dot that stands for no folder.
  const Case cases[] = {
      {"/data/in/report.final.docx", "/data/in", "report.final", "docx"},
      // Only '/' separates: a backslash is part of the name, so "..\\x" names a file in its folder.
      {"C:\\work\\a.txt", ".", "C:\\work\\a", "txt"},
      {"mixed\\dir/sub\\f.htm", "mixed\\dir", "sub\\f", "htm"},
      {"docs/..\\victim.txt", "docs", "..\\victim", "txt"},
      {"dir//name.x", "dir", "name", "x"},
      {"plain.txt", ".", "plain", "txt"},
      {"noext", ".", "noext", ""},
      {"v1.2/README", "v1.2", "README", ""},  // a dot in a folder is no extension
      {"a.b/c", "a.b", "c", ""},
      {"/top", "/", "top", ""},
      {"", ".", "", ""},
  };
  for (const Case& c : cases) {
    // The outputs start as x, so a part that is left unset shows up where an empty one is wanted,
    // such as the extension of noext.
    std::string strFolder = "x", strName = "x", strExt = "x";
    SplitPath(c.pszPath, strFolder, strName, strExt);
    EXPECT_EQ(strFolder, c.pszFolder) << c.pszPath;
    EXPECT_EQ(strName, c.pszName) << c.pszPath;
    EXPECT_EQ(strExt, c.pszExt) << c.pszPath;
  }
}

TEST(TextPath, JoinAndFullPaths) {
  struct Case {
    const char* pszFolder;
    const char* pszName;
    const char* pszWant;
  };
  // One slash joins the parts whether the folder ends with it or the name starts with it. An empty
  // folder adds none, or x would turn into a path from the root.
  const Case cases[] = {
      {"Data", "CoreDict.pdat", "Data/CoreDict.pdat"}, {"Data/", "x", "Data/x"}, {"Data\\", "x", "Data\\/x"},
      {"/", "etc", "/etc"},                             {"", "x", "x"},          {"a", "/b", "a/b"},
  };
  for (const Case& c : cases) EXPECT_EQ(JoinPath(c.pszFolder, c.pszName), c.pszWant);

  std::string strFolder, strName;
  EXPECT_EQ(SplitFolderAndName("a/b\\c.txt", strFolder, strName), "b\\c.txt");
  EXPECT_EQ(strFolder, "a");
  EXPECT_EQ(SplitFolderAndName("c.txt", strFolder, strName), "c.txt");
  // Without a slash the folder is the current directory, not the dot that SplitPath gives.
  EXPECT_EQ(strFolder, Cwd());

  std::string strFull;
  MakeFullPath(strFull, "c.txt");
  EXPECT_EQ(strFull, Cwd() + "/c.txt");
  MakeFullPath(strFull, "a\\c.txt");
  EXPECT_EQ(strFull, Cwd() + "/a\\c.txt");
  // A leading slash marks a full path, which is taken over without the current directory.
  MakeFullPath(strFull, "/c.txt");
  EXPECT_EQ(strFull, "/c.txt");
}

TEST(TextPath, CopyFileChunksAndCountLines) {
  const std::string strDir = LogToTempDir("copy");
  std::string strBytes;
  for (int i = 0; i < 300; ++i) strBytes += "line " + std::to_string(i) + "\n";
  // The explicit length keeps the NUL, where a plain literal would end. The copy has to carry it
  // and the bytes after it.
  strBytes += std::string("\0tail", 5);
  ASSERT_TRUE(WriteFile(strDir + "/src", strBytes));
  // The source has 2595 bytes: a chunk of 7 leaves a last piece of 5, 4096 takes it all in one
  // read, and 0 must still copy the whole file.
  for (int nChunk : {1, 7, 4096, 0}) {
    // The target exists before each copy, so bytes left over from it would show in the comparison.
    ASSERT_TRUE(WriteFile(strDir + "/dst", "old longer content that must go away"));
    EXPECT_TRUE(CopyFileChunks(strDir + "/src", strDir + "/dst", nChunk)) << nChunk;
    EXPECT_EQ(ReadFile(strDir + "/dst"), strBytes) << nChunk;
  }
  EXPECT_FALSE(CopyFileChunks(strDir + "/missing", strDir + "/dst2", 10));
  // A missing source must be noticed before the target is created, or an empty dst2 would stay
  // behind.
  EXPECT_FALSE(FileExists(strDir + "/dst2"));
  EXPECT_FALSE(CopyFileChunks(strDir + "/src", strDir + "/no/such/dst", 10));
  const std::string strLog = ReadFile(strDir + "/" + TodayStamp() + ".err");
  EXPECT_NE(strLog.find("\tError read file\n"), std::string::npos);
  EXPECT_NE(strLog.find("\t" + strDir + "/missing\n"), std::string::npos);
  EXPECT_NE(strLog.find("\tError write file\n"), std::string::npos);
  EXPECT_NE(strLog.find("\t" + strDir + "/no/such/dst\n"), std::string::npos);

  struct Case {
    std::string strBytes;
    int nLines;
  };
  // A last line without a break counts too. The long line has 2501 bytes with its break and is
  // read as 999, 999 and 503, so it counts as 3.
  const Case cases[] = {
      {"", 0}, {"one", 1}, {"a\nb\n", 2}, {"a\nb", 2}, {std::string(2500, 'x') + "\n", 3},  // 999 bytes a read
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteFile(strDir + "/lines", c.strBytes));
    FILE* fp = fopen((strDir + "/lines").c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    // Moves the position off the start where the file has a byte; the wanted counts are still
    // those of the whole file.
    fgetc(fp);
    EXPECT_EQ(CountFileLines(fp), c.nLines);
    EXPECT_EQ(ftell(fp), 0);  // rewound after counting
    fclose(fp);
  }
}

TEST(TextPath, ParseMailAddresses) {
  // Holds plain pointers, so it can take literals but not the temporary string Gbk returns. GBK
  // display names are compared by index after the loop.
  struct Want {
    const char *pszUser, *pszDomain, *pszName, *pszLatin, *pszRole;
  };
  struct Case {
    std::string strHeader;
    std::vector<Want> vWant;
  };
  // The label at the start sets the role of each address in its header: 抄送 gives copy_to, 收件人
  // recv, 密送 secret_to, 发件人 and From send. User and domain come out in lower case, while the Latin
  // name keeps its capitals.
  const Case cases[] = {
      {Gbk("抄送：张三 <ZhangS@Example.COM>; Li Si <lisi@b.cn>"),
       {{"zhangs", "example.com", "", "", "copy_to"}, {"lisi", "b.cn", "", "Li Si", "copy_to"}}},
      {Gbk("收件人：王五<w.wu@x-y.org>,赵六 <z_6@q.com>"),
       {{"w.wu", "x-y.org", "", "", "recv"}, {"z_6", "q.com", "", "", "recv"}}},
      {Gbk("密送: a@x.com, Li Si <c@d.com>"),
       {{"a", "x.com", "", "", "secret_to"}, {"c", "d.com", "", "Li Si", "secret_to"}}},
      // A quoted address before the real one is read once; the real one is skipped.
      {Gbk("发件人：\"li@x.com\" <li@x.com>"), {{"li", "x.com", "", "", "send"}}},
      {"From: Tom Lee, <tom@a.b>", {{"tom", "a.b", "", "Tom Lee", "send"}}},
      {"no address here", {}},
      {std::string("\x81\x40") + "abc", {}},  // 0x40 as a second byte is no at sign
      // Second bytes 0x61 ('a') and 0x4B ('K') belong to their characters, not to the user part
      // or the Latin name.
      {Gbk("收件人：") + "\x81\x61" + "bc@x.com, \x95\x4B <k@y.cn>",
       {{"bc", "x.com", "", "", "recv"}, {"k", "y.cn", "", "", "recv"}}},
  };
  // Display names: the GBK characters before the address.
  const std::string strZhang = Gbk("张三"), strWang = Gbk("王五"), strZhao = Gbk("赵六");
  for (const Case& c : cases) {
    // Starts with one element, so a parser that appends without clearing returns one too many.
    std::vector<MailAddress> v(1);
    EXPECT_EQ(ParseMailAddresses(c.strHeader.c_str(), v), static_cast<int>(c.vWant.size()));
    // Stops here on a wrong size, because the loop below uses the same index for both vectors.
    ASSERT_EQ(v.size(), c.vWant.size()) << c.strHeader;
    for (size_t i = 0; i < v.size(); ++i) {
      SCOPED_TRACE(c.strHeader + " #" + std::to_string(i));
      EXPECT_EQ(v[i].strUser, c.vWant[i].pszUser);
      EXPECT_EQ(v[i].strDomain, c.vWant[i].pszDomain);
      EXPECT_EQ(v[i].strLatinName, c.vWant[i].pszLatin);
      EXPECT_EQ(v[i].strRole, c.vWant[i].pszRole);
    }
  }
  std::vector<MailAddress> v;
  // The indexes 0, 1 and 7 tie these checks to the order of the rows, so a row put in before them
  // shifts the numbers.
  ParseMailAddresses(cases[0].strHeader.c_str(), v);
  EXPECT_EQ(v[0].strName, strZhang);
  EXPECT_EQ(v[1].strName, "");
  ParseMailAddresses(cases[1].strHeader.c_str(), v);
  EXPECT_EQ(v[0].strName, strWang);
  EXPECT_EQ(v[1].strName, strZhao);
  ParseMailAddresses(cases[7].strHeader.c_str(), v);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].strName, "\x81\x61");
  EXPECT_EQ(v[1].strName, "\x95\x4B");
}

TEST(TextPath, AppendInt32) {
  // Null with capacity 0 is a valid start: the first call allocates and passes pointer and
  // capacity back through its arguments. The caller keeps the returned used count and releases the
  // buffer with free.
  char* pBuf = nullptr;
  int nCap = 0, nUsed = 0;
  nUsed = AppendInt32(pBuf, nUsed, nCap, 0x01020304, true);
  EXPECT_EQ(nUsed, 4);
  EXPECT_EQ(nCap, 1024);
  EXPECT_EQ(std::string(pBuf, 4), "\x01\x02\x03\x04");
  nUsed = AppendInt32(pBuf, nUsed, nCap, 0x01020304, false);
  int32_t n;
  // With false the value is in the host's byte order, so it is copied back as an int and not
  // compared byte by byte like the first one.
  memcpy(&n, pBuf + 4, 4);
  EXPECT_EQ(n, 0x01020304);
  for (int i = 0; i < 300; ++i) nUsed = AppendInt32(pBuf, nUsed, nCap, i, true);
  // The 8 bytes from before and 300 values of 4 give 1208. The buffer grows after 252 of them, at
  // 8 + 1008 = 1016, and so before its 1024 bytes are full.
  EXPECT_EQ(nUsed, 8 + 1200);
  EXPECT_EQ(nCap, 1016 + 1024);  // grown once, at 1016 used
  uint32_t u;
  // The last value starts at byte 1204, beyond the first 1024, so it also shows that writing goes
  // on correctly after the growth.
  memcpy(&u, pBuf + 8 + 4 * 299, 4);
  EXPECT_EQ(ntohl(u), 299u);
  free(pBuf);
}

}  // namespace
