// Small Word packages built in the test: a document body wrapped into a minimal package.
#pragma once
#include <zip.h>

#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

namespace word_test {

using Entries = std::vector<std::pair<std::string, std::string>>;

inline bool WriteZip(const std::string& strPath, const Entries& entries) {
  zipFile zf = zipOpen64(strPath.c_str(), APPEND_STATUS_CREATE);
  if (zf == nullptr) return false;
  for (const auto& e : entries) {
    zip_fileinfo zi {};
    if (zipOpenNewFileInZip64(zf, e.first.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0) != ZIP_OK)
      return false;
    zipWriteInFileInZip(zf, e.second.data(), static_cast<unsigned>(e.second.size()));
    zipCloseFileInZip(zf);
  }
  zipClose(zf, nullptr);
  return true;
}

inline std::string Document(const std::string& strBody) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>" +
         strBody + "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr></w:body></w:document>";
}

inline std::string Styles(const std::string& strStyles) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:styles xmlns:w=\"x\">" + strStyles + "</w:styles>";
}

inline std::string Rels(const std::string& strRels) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"x\">" + strRels + "</Relationships>";
}

// A paragraph with one run.
inline std::string P(const std::string& strText, const std::string& strPPr = "", const std::string& strRPr = "") {
  return "<w:p><w:pPr>" + strPPr + "</w:pPr><w:r><w:rPr>" + strRPr + "</w:rPr><w:t>" + strText +
         "</w:t></w:r></w:p>";
}

inline std::string Pkg(const std::string& strDir, const std::string& strName, const Entries& entries) {
  std::string path = strDir + "/" + strName;
  return WriteZip(path, entries) ? path : std::string();
}

}  // namespace word_test
