#include "test_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "foundation/LastError.h"

namespace fs = std::filesystem;

namespace lumarik_test {

namespace {
std::vector<std::string>& TempDirs() {
  static auto* s_pVec = new std::vector<std::string>;  // outlives the cleaner below
  return *s_pVec;
}
std::mutex& TempMutex() {
  static auto* s_pMtx = new std::mutex;
  return *s_pMtx;
}
struct Cleaner {
  ~Cleaner() {
    if (getenv("LUMARIK_KEEP_TEMP")) return;
    std::error_code ec;
    for (auto& d : TempDirs()) fs::remove_all(d, ec);
  }
} s_cleaner;
}  // namespace

std::string DataRoot() { return LUMARIK_TEST_DATA_ROOT; }

std::string SharedTestData() {
  std::string p = std::string(LUMARIK_SHARED_DIR) + "/testdata";
  return fs::is_directory(p) ? fs::canonical(p).string() : std::string();
}

std::string SharedCorpus() {
  std::string p = std::string(LUMARIK_SHARED_DIR) + "/corpus";
  return fs::is_directory(p) ? fs::canonical(p).string() : std::string();
}

std::string MakeTempDir(const std::string& strTag) {
  std::string tmpl = (fs::temp_directory_path() / ("lumarik_" + strTag + "_XXXXXX")).string();
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) return std::string();
  std::string d(buf.data());
  std::lock_guard<std::mutex> lock(TempMutex());
  TempDirs().push_back(d);
  return d;
}

std::string MakePrivateDataRoot() {
  const std::string strRoot = MakeTempDir("dataroot");
  if (strRoot.empty()) return strRoot;
  const fs::path data = fs::path(strRoot) / "Data";
  std::error_code ec;
  fs::create_directory(data, ec);
  for (const auto& entry : fs::directory_iterator(fs::path(DataRoot()) / "Data", ec)) {
    const fs::path name = entry.path().filename();
    if (name == "KnowGraph.txt") continue;
    fs::create_symlink(entry.path(), data / name, ec);
  }
  return strRoot;
}

bool WriteFile(const std::string& strPath, const std::string& strBytes) {
  std::ofstream out(strPath, std::ios::binary);
  out.write(strBytes.data(), static_cast<std::streamsize>(strBytes.size()));
  return static_cast<bool>(out);
}

std::string ReadFile(const std::string& strPath) {
  std::ifstream in(strPath, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool FileExists(const std::string& strPath) {
  struct stat st;
  return stat(strPath.c_str(), &st) == 0;
}

std::string TodayStamp() {
  time_t t = time(nullptr);
  struct tm tmNow;
  localtime_r(&t, &tmNow);
  char sz[16];
  strftime(sz, sizeof sz, "%Y%m%d", &tmNow);
  return sz;
}

std::string LogToTempDir(const std::string& strTag) {
  std::string strDir = MakeTempDir(strTag);
  std::lock_guard<std::mutex> lock(g_mtxLastError);
  g_strLogFolder = strDir;
  return strDir;
}

ScopedChdir::ScopedChdir(const std::string& strDir) {
  char buf[4096];
  if (getcwd(buf, sizeof buf)) m_strOld = buf;
  if (chdir(strDir.c_str()) != 0) m_strOld.clear();
}

ScopedChdir::~ScopedChdir() {
  if (!m_strOld.empty() && chdir(m_strOld.c_str()) != 0) {
  }
}

}  // namespace lumarik_test
