#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "foundation/FileReader.h"
#include "foundation/LastError.h"
#include "test_support.h"

using namespace lumarik_test;

namespace {

class FileReaderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_strDir = LogToTempDir("reader");  // logs of this process go to the temp folder
  }
  static std::string s_strDir;
};
std::string FileReaderTest::s_strDir;

TEST_F(FileReaderTest, BufferAndTextCounts) {
  struct Case {
    const char* pszName;
    std::string strBytes;
    int nBufferCount;       // ReadFileToBuffer
    std::string strText;    // ReadFileToString
    int nTextCount;
  };
  const Case cases[] = {
      {"plain", "hello\r\nworld", 12, "hello\r\nworld", 12},
      {"nuls", std::string("ab\0cd\0\0e", 8), 8, "abcde", 5},
      {"leading_nul", std::string("\0xyz", 4), 4, "xyz", 3},
      {"one", "x", 1, "x", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    const std::string strPath = s_strDir + "/" + c.pszName;
    ASSERT_TRUE(WriteFile(strPath, c.strBytes));
    char* pBuf = nullptr;
    EXPECT_EQ(ReadFileToBuffer(strPath, &pBuf), c.nBufferCount);
    ASSERT_NE(pBuf, nullptr);
    EXPECT_EQ(std::string(pBuf, static_cast<size_t>(c.nBufferCount)), c.strBytes);
    EXPECT_EQ(pBuf[c.nBufferCount], '\0');
    free(pBuf);
    std::string strText = "old";
    EXPECT_EQ(ReadFileToString(strPath, strText), c.nTextCount);
    EXPECT_EQ(strText, c.strText);
  }
}

TEST_F(FileReaderTest, OffsetAndLength) {
  const std::string strPath = s_strDir + "/part";
  ASSERT_TRUE(WriteFile(strPath, "0123456789"));
  struct Case {
    int nOffset, nLength;
    bool bWhole;
    std::string strWant;
  };
  const Case cases[] = {
      {2, 3, false, "234"}, {0, 0, true, "0123456789"}, {7, 0, true, "789"},
      {8, 50, false, "89"}, {20, 5, false, ""},         {0, 0, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nOffset * 100 + c.nLength);
    char* pBuf = nullptr;
    int n = ReadFileToBuffer(strPath, &pBuf, c.nOffset, c.nLength, c.bWhole);
    ASSERT_NE(pBuf, nullptr);
    EXPECT_EQ(n, static_cast<int>(c.strWant.size()));
    EXPECT_EQ(std::string(pBuf), c.strWant);
    free(pBuf);
  }
}

TEST_F(FileReaderTest, MissingAndEmptyFilesAreReadFailures) {
  const std::string strMissing = s_strDir + "/no/such/file.txt";
  char* pBuf = nullptr;
  EXPECT_EQ(ReadFileToBuffer(strMissing, &pBuf), 0);
  ASSERT_NE(pBuf, nullptr);
  EXPECT_EQ(pBuf[0], '\0');
  free(pBuf);
  const std::string strNotes = ReadFile(s_strDir + "/" + TodayStamp() + ".log");
  EXPECT_NE(strNotes.find("]\tFailed open file  " + strMissing + "\n"), std::string::npos) << strNotes;

  SetLastErrorText("untouched");
  std::string strText = "old";
  EXPECT_EQ(ReadFileToString(strMissing, strText), 0);
  EXPECT_EQ(strText, "");
  EXPECT_EQ(GetLastErrorCopy(), "Error read file " + strMissing);

  const std::string strEmpty = s_strDir + "/empty";
  ASSERT_TRUE(WriteFile(strEmpty, ""));
  EXPECT_EQ(ReadFileToString(strEmpty, strText), 0);
  EXPECT_EQ(GetLastErrorCopy(), "Error read file " + strEmpty);
  const std::string strErrors = ReadFile(s_strDir + "/" + TodayStamp() + ".err");
  EXPECT_NE(strErrors.find("\tError read file " + strEmpty + "\n"), std::string::npos);
}

TEST_F(FileReaderTest, OneReaderServesSeveralFiles) {
  ASSERT_TRUE(WriteFile(s_strDir + "/r1", "first"));
  ASSERT_TRUE(WriteFile(s_strDir + "/r2", "second"));
  CFileReader reader;
  std::string str;
  EXPECT_EQ(reader.ReadToString(s_strDir + "/r1", str, 0, 0, true), 5);
  EXPECT_EQ(str, "first");
  EXPECT_EQ(reader.ReadToString(s_strDir + "/r2", str, 0, 0, true), 6);
  EXPECT_EQ(str, "second");
  EXPECT_EQ(reader.ReadToString(s_strDir + "/r1", str, 1, 3, false), 3);
  EXPECT_EQ(str, "irs");
}

// The size field is 32 bits: a file of 2 GiB (sparse here) is refused like an unreadable one.
TEST_F(FileReaderTest, FilesOfTwoGibibytesAreRefused) {
  const std::string strPath = s_strDir + "/huge";
  ASSERT_TRUE(WriteFile(strPath, ""));
  if (truncate(strPath.c_str(), 0x80000000LL) != 0) GTEST_SKIP() << "no sparse file";
  char* pBuf = nullptr;
  EXPECT_EQ(ReadFileToBuffer(strPath, &pBuf), 0);
  ASSERT_NE(pBuf, nullptr);
  EXPECT_EQ(pBuf[0], '\0');
  free(pBuf);
  std::string str;
  EXPECT_EQ(ReadFileToString(strPath, str), 0);
  EXPECT_EQ(GetLastErrorCopy(), "Error read file " + strPath);
  unlink(strPath.c_str());
}

}  // namespace
