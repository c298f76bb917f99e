// Directory walker: lists the files under a folder tree with their creation time and size,
// filtered by extension and sorted by creation time. The walk never changes the process's current
// folder and never follows a link to a folder.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct FileRecord {
  std::string path;
  int64_t creation_time = 0;  // seconds since 1970: birth time where the file system has one, else mtime
  int64_t size = 0;
};

// Progress callback: user data, message text.
using BrowseProgressFn = void (*)(uint64_t nUserData, const char* pszMessage);

class CBrowseDir {
 public:
  explicit CBrowseDir(int nMaxThreads);
  virtual ~CBrowseDir();
  CBrowseDir(const CBrowseDir&) = delete;
  CBrowseDir& operator=(const CBrowseDir&) = delete;

  // The root becomes the full path of the folder (with a trailing '/'). False when the folder is
  // empty (no walk over the whole machine) or cannot be opened; the root is then unusable and a
  // walk lists nothing.
  bool SetRootDir(const char* pszPath);
  // Pattern: "*", or extensions separated by ';' ("*.doc;*.PDF;txt", "*.*" admits every file).
  bool BrowseDir(const char* pszPattern, bool bListFiles, uint64_t nUserData, BrowseProgressFn pfnProgress);
  // Takes one file into the list; false when its status cannot be read.
  virtual bool OnFile(const std::string& strPath);
  virtual void OnDone() {}

  const std::vector<FileRecord>& Files() const { return m_vecFiles; }
  const std::string& Root() const { return m_szRoot; }

  // Files created before it are not listed.
  int64_t m_nMinTime = 0;

 private:
  friend void BrowseRunThread(CBrowseDir* pWalker, std::string strFolder);
  bool WalkFolder(const std::string& strFolder);
  bool ExtensionAdmitted(const std::string& strName) const;
  void Progress(const std::string& strMessage) const;

  std::string m_szRoot;         // with a trailing '/'; empty when no usable root was set
  std::string m_szStartFolder;  // kept for reports only: the walk never changes folders
  std::vector<FileRecord> m_vecFiles;
  std::string m_strPattern;
  BrowseProgressFn m_pfnProgress = nullptr;
  uint64_t m_nUserData = 0;
  bool m_bListFiles = true;
  int m_nMaxThreads = 1;
  int m_nActiveThreads = 0;
  mutable std::mutex m_hMutex;  // guards m_vecFiles and the thread counts
  std::vector<std::string> m_vecExtensions;
  bool m_bAllExtensions = false;
  bool m_bRootValid = false;
};

// The walker's thread body for one sub-folder.
void BrowseRunThread(CBrowseDir* pWalker, std::string strFolder);

// Appends the paths under the folder, sorted by creation time, to vOut. An empty folder text or
// a folder that cannot be opened adds nothing (the failure is in the last-error text). True.
bool GetFileList(const std::string& strFolder, std::vector<std::string>& vOut, const std::string& strPattern,
                 bool bListFiles);
