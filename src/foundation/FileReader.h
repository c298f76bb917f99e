// Whole-file readers: every data file, document part and result file is loaded through these.
#pragma once
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

// One reader object per call of ReadFileToBuffer/ReadFileToString. Its mutex, reader count and
// opening flag would let several threads share it; the library never shares one.
class CFileReader {
 public:
  CFileReader();
  ~CFileReader();
  CFileReader(const CFileReader&) = delete;
  CFileReader& operator=(const CFileReader&) = delete;

  // Places up to nLength bytes from nOffset (the whole file when nLength is 0 and bWholeFile is
  // set) into a new buffer (*ppBuffer, malloc'd, NUL-terminated, owned by the caller: free()).
  // A file that cannot be opened gives a 1-byte empty buffer and 0. Files of 2 GiB or more are
  // refused the same way.
  int Read(const std::string& strPath, char** ppBuffer, int nOffset, int nLength, bool bWholeFile);
  // The same into a text; NUL bytes of the file are dropped and not counted. 0 (and a reported
  // "Error read file " + path) for an unreadable or empty file.
  int ReadToString(const std::string& strPath, std::string& strOut, int nOffset, int nLength,
                   bool bWholeFile);
  // Closes the open file.
  void Close();

 private:
  std::string m_strPath;
  FILE* m_fpFileRead = nullptr;
  std::mutex m_mtx;
  int m_nReaders = 0;   // reads in progress on the open file (guarded by m_mtx)
  int m_nOpening = 0;   // a new file is being opened (guarded by m_mtx)
  int32_t m_nSize = 0;  // size of the open file
};

// Count of bytes read into *ppBuffer (malloc'd, NUL-terminated; the caller frees it with free(),
// also the 1-byte empty buffer of a failure).
int ReadFileToBuffer(const std::string& strPath, char** ppBuffer, int nOffset = 0, int nLength = 0,
                     bool bWholeFile = true);
// Count of bytes in strOut (NUL bytes of the file removed).
int ReadFileToString(const std::string& strPath, std::string& strOut, int nOffset = 0, int nLength = 0,
                     bool bWholeFile = true);
