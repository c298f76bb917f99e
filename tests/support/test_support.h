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

bool WriteFile(const std::string& strPath, const std::string& strBytes);
std::string ReadFile(const std::string& strPath);
bool FileExists(const std::string& strPath);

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
