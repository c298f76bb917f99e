// Size checks shared by the binary data-file loaders.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "data files are little-endian");

namespace lumarik_file {

// Bytes from the current position to the end of the file (0 when unknown).
int64_t RemainingBytes(FILE* fp);
// Size of an open file, -1 when unknown.
int64_t FileSize(FILE* fp);
// Writes the text as a text-mode file would store it: every line feed as CR LF
// (an existing CR LF stays one). Returns false on a write error.
bool WriteTextMode(FILE* fp, const std::string& strText);

// A file written under a temporary name beside its path and renamed over it only when every
// write succeeded, so a failed save leaves the previous file whole.
class CReplaceFile {
 public:
  explicit CReplaceFile(const std::string& strPath);
  ~CReplaceFile();  // removes the temporary file unless committed
  CReplaceFile(const CReplaceFile&) = delete;
  CReplaceFile& operator=(const CReplaceFile&) = delete;
  FILE* Get() const { return m_fp; }
  // Closes and renames; false (and the previous file kept) when bWritten is false or a step fails.
  bool Commit(bool bWritten);

 private:
  std::string m_strPath;
  std::string m_strTemp;
  FILE* m_fp = nullptr;
};

}  // namespace lumarik_file
