/*
 * Loads a byte range of a file into a malloc'd buffer or a string. A reader keeps its file open
 * with path and size, so another Read of the same path only seeks, while a different path replaces
 * the open file. ReadToString is built on Read and reports an empty result as an error. The two
 * free functions use a reader for one call and close it before they return.
 */
#include "foundation/FileReader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "foundation/LastError.h"

namespace {

constexpr int64_t kMaxFileSize = 0x7FFFFFFF;  // the size field is 32 bits

void Sleep2ms() { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }

// Gives failing reads a result that can be used as text and freed like a full one; null only when
// malloc itself fails.
char* EmptyBuffer() {
  char* p = static_cast<char*>(malloc(1));
  if (p != nullptr) p[0] = '\0';
  return p;
}

}  // namespace

CFileReader::CFileReader() = default;

CFileReader::~CFileReader() { Close(); }

void CFileReader::Close() {
  // May run more than once: after an explicit Close the destructor finds a null file and only
  // resets the fields again.
  std::lock_guard<std::mutex> lock(m_mtx);
  if (m_fpFileRead != nullptr) fclose(m_fpFileRead);
  m_fpFileRead = nullptr;
  m_strPath.clear();
  m_nSize = 0;
}

int CFileReader::Read(const std::string& strPath, char** ppBuffer, int nOffset, int nLength,
                      bool bWholeFile) {
  if (ppBuffer == nullptr) return 0;
  *ppBuffer = nullptr;

  auto opening = [this] {
    std::lock_guard<std::mutex> lock(m_mtx);
    return m_nOpening != 0;
  };
  while (opening()) Sleep2ms();

  bool bSamePath;
  {
    std::lock_guard<std::mutex> lock(m_mtx);
    // File names are case-sensitive here, so the open file is reused only for the same name.
    bSamePath = m_fpFileRead != nullptr && m_strPath == strPath;
  }
  if (!bSamePath) {
    auto busy = [this] {
      std::lock_guard<std::mutex> lock(m_mtx);
      return m_nReaders > 0;
    };
    while (busy()) Sleep2ms();

    FILE* fp = fopen(strPath.c_str(), "rb");
    if (fp == nullptr) {
      {
        std::lock_guard<std::mutex> lock(m_mtx);
        m_nOpening = 0;
      }
      LogNote("Failed open file  " + strPath);
      *ppBuffer = EmptyBuffer();
      return 0;
    }
    struct stat st;
    bool bStat = fstat(fileno(fp), &st) == 0;
    // Checked before the size is narrowed to int32_t, which could not hold a larger value.
    if (bStat && static_cast<int64_t>(st.st_size) > kMaxFileSize) {
      // Beyond the 32-bit size field: refused like a file that cannot be read.
      fclose(fp);
      LogNote("Failed open file  " + strPath);
      *ppBuffer = EmptyBuffer();
      return 0;
    }
    std::lock_guard<std::mutex> lock(m_mtx);
    m_nOpening = 1;
    // The previous file is closed only now, after the new one has opened and passed the size
    // check, so a failed open leaves the earlier file and its path in place.
    if (m_fpFileRead != nullptr) fclose(m_fpFileRead);
    m_fpFileRead = fp;
    // With no size known, 0 is stored; the clamp below then cuts every request to nothing and Read
    // returns 0 with an empty text.
    if (!bStat) {
      LogError("_fstat( _fileno(m_fpFileRead) failed");
      LogError(strPath);
      m_nSize = 0;
    } else {
      m_nSize = static_cast<int32_t>(st.st_size);
    }
    m_strPath = strPath;
    m_nOpening = 0;
  }

  int32_t nSize;
  {
    std::lock_guard<std::mutex> lock(m_mtx);
    nSize = m_nSize;
  }
  if (nOffset < 0) nOffset = 0;
  if (nLength < 0) nLength = 0;
  // The offset is not taken off here but by the clamp: for a file of 100 bytes and offset 30, the
  // length becomes 100 and is then cut to 70. An offset past the end leaves 0.
  if (nLength == 0 && bWholeFile) nLength = nSize;
  // Never allocate beyond what the file can give.
  int64_t nAvail = static_cast<int64_t>(nSize) - nOffset;
  if (nAvail < 0) nAvail = 0;
  if (nLength > nAvail) nLength = static_cast<int>(nAvail);

  char* pBuf = static_cast<char*>(malloc(static_cast<size_t>(nLength) + 1));
  if (pBuf == nullptr) {
    *ppBuffer = EmptyBuffer();
    return 0;
  }
  pBuf[0] = '\0';
  *ppBuffer = pBuf;

  // Held from the seek through the read, because both use the one file position of the shared
  // handle.
  std::lock_guard<std::mutex> lock(m_mtx);
  if (m_fpFileRead == nullptr) return 0;
  ++m_nReaders;
  size_t nRead = 0;
  if (fseek(m_fpFileRead, nOffset, SEEK_SET) == 0 && nLength > 0)
    nRead = fread(pBuf, 1, static_cast<size_t>(nLength), m_fpFileRead);
  --m_nReaders;
  // Ends the text after the bytes really read, which may be fewer than asked for.
  pBuf[nRead] = '\0';
  return static_cast<int>(nRead);
}

int CFileReader::ReadToString(const std::string& strPath, std::string& strOut, int nOffset,
                              int nLength, bool bWholeFile) {
  char* pBuf = nullptr;
  int nCount = Read(strPath, &pBuf, nOffset, nLength, bWholeFile);
  if (nCount <= 0) {
    free(pBuf);
    strOut.clear();
    ReportError("Error read file " + strPath);
    return 0;
  }
  strOut.assign(pBuf, static_cast<size_t>(nCount));
  free(pBuf);
  // Compacts in place; the write position never passes the read position. The bytes 'A', 0, 'B', 0
  // become "AB", and 2 is returned instead of 4.
  if (strOut.find('\0') != std::string::npos) {
    size_t nKeep = 0;
    for (char c : strOut)
      if (c != '\0') strOut[nKeep++] = c;
    strOut.resize(nKeep);
  }
  return static_cast<int>(strOut.size());
}

int ReadFileToBuffer(const std::string& strPath, char** ppBuffer, int nOffset, int nLength,
                     bool bWholeFile) {
  CFileReader reader;
  int n = reader.Read(strPath, ppBuffer, nOffset, nLength, bWholeFile);
  reader.Close();
  return n;
}

int ReadFileToString(const std::string& strPath, std::string& strOut, int nOffset, int nLength,
                     bool bWholeFile) {
  CFileReader reader;
  int n = reader.ReadToString(strPath, strOut, nOffset, nLength, bWholeFile);
  reader.Close();
  return n;
}
