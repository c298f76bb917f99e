// Helpers shared by the tests.
#pragma once
#include <string>

namespace lumarik_test {

// The folder holding the default "Data" folder that the build wrote.
std::string DataRoot();
// The shared test documents, or "" when the folder is absent (tests then skip).
std::string SharedTestData();
std::string SharedCorpus();

// A fresh empty folder under the system temp folder, removed at process exit.
std::string MakeTempDir(const std::string& strTag = "t");

// A temp folder to start the library from: its "Data" is a real folder with a link to every entry of
// the built Data folder but "KnowGraph.txt" (start-up opens that one for appending), so the outputs
// of texts checked from memory land in the temp folder and the built Data folder stays untouched.
std::string MakePrivateDataRoot();

bool WriteFile(const std::string& strPath, const std::string& strBytes);
std::string ReadFile(const std::string& strPath);
bool FileExists(const std::string& strPath);

// Today's local date as "%Y%m%d": the name of the day's ".err" and ".log" files.
std::string TodayStamp();
// A fresh temp folder (as MakeTempDir) that receives this process's ".err" and ".log" lines from now on.
std::string LogToTempDir(const std::string& strTag = "log");

// Runs with the current folder changed, restoring it afterwards.
class ScopedChdir {
 public:
  explicit ScopedChdir(const std::string& strDir);
  ~ScopedChdir();
  ScopedChdir(const ScopedChdir&) = delete;
  ScopedChdir& operator=(const ScopedChdir&) = delete;

 private:
  std::string m_strOld;
};

}  // namespace lumarik_test

#define LUMARIK_SKIP_WITHOUT_SHARED()                                                     \
  do {                                                                                    \
    if (lumarik_test::SharedTestData().empty()) GTEST_SKIP() << "../shared/testdata absent"; \
  } while (0)
