/*
 * Measures open files, writes text with CR LF line ends, and replaces a file through a temporary
 * one. CReplaceFile opens the temporary file when constructed; the caller writes through Get and
 * finishes with Commit, otherwise the destructor discards it.
 */
#include "foundation/FileBounds.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace lumarik_file {

int64_t FileSize(FILE* fp) {
  if (!fp) return -1;
  struct stat st;
  if (fstat(fileno(fp), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

int64_t RemainingBytes(FILE* fp) {
  const int64_t nSize = FileSize(fp);
  if (nSize < 0) return 0;
  const long nPos = ftell(fp);
  if (nPos < 0 || nPos > nSize) return 0;
  return nSize - nPos;
}

bool WriteTextMode(FILE* fp, const std::string& strText) {
  std::string strOut;
  strOut.reserve(strText.size() + strText.size() / 16 + 2);
  for (size_t i = 0; i < strText.size(); ++i) {
    const char c = strText[i];
    // A line feed already preceded by CR gets no second one: "a\nb\r\n" becomes "a\r\nb\r\n".
    if (c == '\n' && (i == 0 || strText[i - 1] != '\r')) strOut.push_back('\r');
    strOut.push_back(c);
  }
  return strOut.empty() || fwrite(strOut.data(), 1, strOut.size(), fp) == strOut.size();
}

CReplaceFile::CReplaceFile(const std::string& strPath)
    : m_strPath(strPath), m_strTemp(strPath + ".part" + std::to_string(static_cast<long>(getpid()))) {
  m_fp = fopen(m_strTemp.c_str(), "wb");
}

CReplaceFile::~CReplaceFile() {
  if (m_fp) {
    fclose(m_fp);
    remove(m_strTemp.c_str());
  }
}

bool CReplaceFile::Commit(bool bWritten) {
  if (!m_fp) return false;
  // Closing flushes buffered data, so a full disk may show only here; the result must be known
  // before the rename.
  const bool bClosed = fclose(m_fp) == 0;
  m_fp = nullptr;
  if (!bWritten || !bClosed || rename(m_strTemp.c_str(), m_strPath.c_str()) != 0) {
    remove(m_strTemp.c_str());
    return false;
  }
  return true;
}

}  // namespace lumarik_file
