/*
 * Walks a folder tree depth first and collects a record for each admitted file, then sorts the
 * records by time. SetRootDir fixes the start, and BrowseDir parses the pattern, calls WalkFolder
 * and sorts what it gathered. WalkFolder passes files to OnFile and sub-folders either to itself
 * or to a thread running BrowseRunThread, which calls it again. Each thread is joined at once, so
 * folders are still walked one after another. GetFileList wraps the whole sequence for callers
 * that only want paths.
 */
#include "foundation/BrowseDir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

#include "foundation/LastError.h"
#include "foundation/TextUtil.h"

namespace {

std::string CurrentFolder() {
  char sz[PATH_MAX];
  if (getcwd(sz, sizeof(sz)) == nullptr) return ".";
  return sz;
}

std::string Lower(std::string s) {
  for (char& c : s) c = (char)tolower((unsigned char)c);
  return s;
}

// Birth time where the kernel and file system report one, else the modification time.
bool FileTimes(const std::string& strPath, int64_t& nTime, int64_t& nSize) {
#ifdef STATX_BTIME
  struct statx sx;
  if (statx(AT_FDCWD, strPath.c_str(), 0, STATX_BTIME | STATX_MTIME | STATX_SIZE, &sx) == 0) {
    // A successful call may still lack the birth time; the returned mask tells whether it was
    // filled in. If the call itself fails, the plain stat below is tried.
    nTime = (sx.stx_mask & STATX_BTIME) ? (int64_t)sx.stx_btime.tv_sec : (int64_t)sx.stx_mtime.tv_sec;
    nSize = (int64_t)sx.stx_size;
    return true;
  }
#endif
  struct stat st;
  if (stat(strPath.c_str(), &st) != 0) return false;
  nTime = (int64_t)st.st_mtime;
  nSize = (int64_t)st.st_size;
  return true;
}

// A steady clock keeps the measured durations right when the system time is changed. Counting
// microseconds keeps the fraction: 1500 of them give 1.5.
double NowMs() {
  using namespace std::chrono;
  return (double)duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count() / 1000.0;
}

}  // namespace

// The root starts as the current folder, so BrowseDir can be called without SetRootDir.
CBrowseDir::CBrowseDir(int nMaxThreads) : m_nMaxThreads(nMaxThreads) {
  m_szStartFolder = CurrentFolder();
  m_szRoot = m_szStartFolder + "/";
  m_bRootValid = true;
}

CBrowseDir::~CBrowseDir() = default;

bool CBrowseDir::SetRootDir(const char* pszPath) {
  if (pszPath == nullptr || *pszPath == 0) {
    // Walking every drive of the machine is not offered: an empty folder is refused.
    m_bRootValid = false;
    m_szRoot.clear();
    ReportError("SetRootDir: empty folder refused");
    return false;
  }
  std::string strFull = pszPath;
  if (strFull[0] != '/') MakeFullPath(strFull, pszPath);
  for (char& c : strFull)
    if (c == '\\') c = '/';
  // Opening the folder proves that it exists, is a folder and can be read, before it is accepted
  // as root.
  DIR* pDir = opendir(strFull.c_str());
  if (pDir == nullptr) {
    m_bRootValid = false;
    m_szRoot.clear();
    ReportError("SetRootDir: cannot open folder " + strFull);
    return false;
  }
  closedir(pDir);
  // WalkFolder appends names directly to the folder text, so the slash has to be there.
  if (strFull.empty() || strFull.back() != '/') strFull += '/';
  m_szRoot = strFull;
  m_bRootValid = true;
  return true;
}

// The callback is used only together with non-zero user data. GetFileList passes neither, so its
// messages reach the console only when progress output is on.
void CBrowseDir::Progress(const std::string& strMessage) const {
  if (m_pfnProgress != nullptr && m_nUserData != 0) {
    m_pfnProgress(m_nUserData, strMessage.c_str());
  } else if (IsProgressOutputOn()) {
    std::printf("%s\n", strMessage.c_str());
    std::fflush(stdout);
  }
}

// Starts a fresh list on each call. The result is false when no usable root is set or when a
// thread for a folder directly below the root couldn't be created.
bool CBrowseDir::BrowseDir(const char* pszPattern, bool bListFiles, uint64_t nUserData,
                           BrowseProgressFn pfnProgress) {
  m_pfnProgress = pfnProgress;
  m_nUserData = nUserData;
  m_bListFiles = bListFiles;
  double dStart = NowMs();
  {
    std::lock_guard<std::mutex> lock(m_hMutex);
    m_vecFiles.clear();
  }
  m_strPattern = pszPattern != nullptr ? pszPattern : "";
  m_vecExtensions.clear();
  m_bAllExtensions = false;
  if (m_strPattern == "*") {
    m_bAllExtensions = true;
  } else {
    std::vector<std::string> vEntries;
    SplitByChars(m_strPattern.c_str(), ";", vEntries);
    for (std::string strEntry : vEntries) {
      size_t nDot = strEntry.rfind('.');
      // Keeps what follows the last dot: "*.PDF" becomes "pdf", "txt" stays as it is, and "*.*"
      // becomes "*", which admits everything.
      if (nDot != std::string::npos) strEntry = strEntry.substr(nDot + 1);
      strEntry = Lower(strEntry);
      if (strEntry == "*") m_bAllExtensions = true;
      if (!strEntry.empty()) m_vecExtensions.push_back(strEntry);
    }
    // ExtensionAdmitted uses a binary search, which needs sorted entries.
    std::sort(m_vecExtensions.begin(), m_vecExtensions.end());
  }
  bool bResult = m_bRootValid ? WalkFolder(m_szRoot) : false;

  char sz[256];
  double dSeconds = (NowMs() - dStart) / 1000.0;
  size_t nCount = m_vecFiles.size();
  snprintf(sz, sizeof(sz), "BrowseDir Get  %zd files,Time=%6fs,Speed=%6f\xE6\x96\x87\xE4\xBB\xB6\xE6\x95\xB0/s Started sort!",
           nCount, dSeconds, dSeconds > 0 ? nCount / dSeconds : 0.0);
  Progress(sz);
  double dSortStart = NowMs();
  // Equal times keep a stable, reproducible order (by path).
  std::sort(m_vecFiles.begin(), m_vecFiles.end(), [](const FileRecord& a, const FileRecord& b) {
    if (a.creation_time != b.creation_time) return a.creation_time < b.creation_time;
    return a.path < b.path;
  });
  dSeconds = (NowMs() - dSortStart) / 1000.0;
  snprintf(sz, sizeof(sz), "Sort ending  %zd files,Time=%6fs,Speed=%6f\xE6\x96\x87\xE4\xBB\xB6\xE6\x95\xB0/s Started sort!",
           nCount, dSeconds, dSeconds > 0 ? nCount / dSeconds : 0.0);
  Progress(sz);
  OnDone();
  return bResult;
}

// A name without a dot, such as "README", passes only when all extensions are admitted.
bool CBrowseDir::ExtensionAdmitted(const std::string& strName) const {
  if (m_bAllExtensions) return true;
  size_t nDot = strName.rfind('.');
  if (nDot == std::string::npos) return false;
  return std::binary_search(m_vecExtensions.begin(), m_vecExtensions.end(), Lower(strName.substr(nDot + 1)));
}

bool CBrowseDir::WalkFolder(const std::string& strFolder) {
  DIR* pDir = opendir(strFolder.c_str());
  // A folder that can't be opened is passed over and doesn't make the walk fail.
  if (pDir == nullptr) return true;
  // Names first, so no descriptor stays open while sub-folders are walked.
  std::vector<std::string> vNames;
  while (struct dirent* pEntry = readdir(pDir)) vNames.push_back(pEntry->d_name);
  closedir(pDir);
  std::sort(vNames.begin(), vNames.end());

  bool bResult = true;
  for (const std::string& strName : vNames) {
    // Drops "." and "..", without which the walk would never end, and also two-character names
    // such as ".a".
    if (strName.size() < 3 && strName[0] == '.') continue;
    // Names beginning with "~$" are the owner files that office programs keep beside an open
    // document.
    if (strName.size() >= 3 && strName[0] == '~' && strName[1] == '$') continue;
    std::string strPath = strFolder + strName;
    struct stat st;
    // lstat tells whether the entry is a link, then stat looks at its target, so a link to a file
    // is listed like a file. A link whose target is missing is skipped.
    if (lstat(strPath.c_str(), &st) != 0) continue;
    bool bLink = S_ISLNK(st.st_mode);
    if (bLink && stat(strPath.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (bLink) continue;  // links to folders are not followed (no loops, no escape from the root)
      std::string strSub = strPath + "/";
      bool bThread = false;
      if (m_bListFiles) {
        std::lock_guard<std::mutex> lock(m_hMutex);
        // As each thread is joined at once, the count equals the nesting depth of threads. With a
        // limit of 20, the first 20 levels of sub-folders each run in a new thread and deeper ones
        // are walked in place.
        bThread = m_nActiveThreads < m_nMaxThreads;
      }
      if (bThread) {
        try {
          std::thread worker(BrowseRunThread, this, strSub);
          worker.join();
          SetLastErrorText(strSub + " BrowseRunThread thread exec success!");
        } catch (const std::system_error&) {
          LogError(strSub + " BrowseRunThread thread create failed!");
          {
            std::lock_guard<std::mutex> lock(m_hMutex);
            // With both counts at 1 the check above is false, so the folders that follow are
            // walked in the current thread.
            m_nMaxThreads = 1;
            m_nActiveThreads = 1;
          }
          // The sub-folder is still walked, so the list loses nothing; false only tells that the
          // thread failed. Results from deeper levels aren't passed up.
          WalkFolder(strSub);
          bResult = false;
        }
      } else {
        WalkFolder(strSub);
        if (!m_bListFiles) {
          std::lock_guard<std::mutex> lock(m_hMutex);
          // In folder mode the record holds just the name, not the path. Its time is 0, so the
          // final sort orders these records by name.
          m_vecFiles.push_back(FileRecord{strName, 0, 0});
        }
      }
    } else if (m_bListFiles && S_ISREG(st.st_mode) && ExtensionAdmitted(strName)) {
      OnFile(strPath);
    }
  }
  return bResult;
}

// Counts itself as active for the length of the walk. The folder text is passed by value, so the
// thread owns its copy.
void BrowseRunThread(CBrowseDir* pWalker, std::string strFolder) {
  if (pWalker == nullptr || strFolder.empty()) return;
  {
    std::lock_guard<std::mutex> lock(pWalker->m_hMutex);
    ++pWalker->m_nActiveThreads;
  }
  pWalker->WalkFolder(strFolder);
  std::lock_guard<std::mutex> lock(pWalker->m_hMutex);
  if (pWalker->m_nActiveThreads > 0) --pWalker->m_nActiveThreads;
}

bool CBrowseDir::OnFile(const std::string& strPath) {
  int64_t nTime = 0, nSize = 0;
  if (!FileTimes(strPath, nTime, nSize)) {
    SetLastErrorText("Fail read file " + strPath);
    return false;
  }
  // A file that is too old is left out but isn't a failure, hence true.
  if (nTime < m_nMinTime) return true;
  size_t nCount = 0;
  int nActive = 0;
  {
    std::lock_guard<std::mutex> lock(m_hMutex);
    m_vecFiles.push_back(FileRecord{strPath, nTime, nSize});
    // Count and thread number are copied under the lock, so the progress callback below runs
    // without holding it.
    nCount = m_vecFiles.size();
    nActive = m_nActiveThreads;
  }
  if (nCount % 1000 == 0) {
    char sz[64];
    snprintf(sz, sizeof(sz), "ThreadCount=%d Scan ", nActive);
    char szCount[32];
    snprintf(szCount, sizeof(szCount), " %zd ", nCount);
    Progress(sz + strPath + "(" + m_szRoot + ")" + szCount);
  }
  return true;
}

// SetRootDir has already reported the failure when the early return is taken. With bListFiles
// false, vOut receives bare folder names.
bool GetFileList(const std::string& strFolder, std::vector<std::string>& vOut, const std::string& strPattern,
                 bool bListFiles) {
  CBrowseDir walker(20);
  if (!walker.SetRootDir(strFolder.c_str())) return true;
  walker.BrowseDir(strPattern.c_str(), bListFiles, 0, nullptr);
  for (const FileRecord& rec : walker.Files()) vOut.push_back(rec.path);
  return true;
}
