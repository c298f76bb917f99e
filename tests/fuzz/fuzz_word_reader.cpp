// The WordprocessingML reader on a package built from the input: the parts document.xml,
// styles.xml and numbering.xml, in this order, separated by NUL bytes.
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Docx/DocxParser.h"
#include "fuzz_common.h"

namespace {

// Packs the name and content pairs into a new archive in the order given. False means the archive
// could not be created; an entry that fails to open ends the loop, and the archive is still closed
// with the entries before it.
bool WriteZip(const std::string& strPath, const std::vector<std::pair<std::string, std::string>>& vEntries) {
  zipFile zf = zipOpen64(strPath.c_str(), APPEND_STATUS_CREATE);
  if (zf == nullptr) return false;
  for (const auto& e : vEntries) {
    // Zeroed, so no clock time enters the entry and equal inputs give equal packages.
    zip_fileinfo zi{};
    if (zipOpenNewFileInZip64(zf, e.first.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 1, 0) != ZIP_OK)
      break;
    zipWriteInFileInZip(zf, e.second.data(), static_cast<unsigned>(e.second.size()));
    zipCloseFileInZip(zf);
  }
  zipClose(zf, nullptr);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  const std::string strAll(reinterpret_cast<const char*>(pData), nSize);
  std::string vParts[3];
  size_t nPos = 0;
  // A part may be empty, so a position equal to the size still counts. For "a", NUL, "b" the
  // second round leaves nPos at 4 with size 3; the loop ends there, since substr would throw past
  // the end, and the third part stays empty.
  for (int i = 0; i < 3 && nPos <= strAll.size(); ++i) {
    // The last part runs to the end of the input, further NUL bytes included.
    size_t nEnd = i == 2 ? std::string::npos : strAll.find('\0', nPos);
    if (nEnd == std::string::npos) nEnd = strAll.size();
    vParts[i] = strAll.substr(nPos, nEnd - nPos);
    nPos = nEnd + 1;
  }
  const std::string strPackage = fuzz::WorkDir() + "/fuzz.docx";
  // The relationships are fixed, so whatever the input holds, the styles and numbering parts are
  // linked from the document.
  const std::string strRels =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"x\">"
      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
      "Target=\"styles.xml\"/>"
      "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering\" "
      "Target=\"numbering.xml\"/></Relationships>";
  if (!WriteZip(strPackage, {{"[Content_Types].xml", "<Types/>"},
                             {"word/document.xml", vParts[0]},
                             {"word/styles.xml", vParts[1]},
                             {"word/numbering.xml", vParts[2]},
                             {"word/_rels/document.xml.rels", strRels}}))
    return 0;
  CDocxParser doc;
  // Parsing follows only when the package was unpacked.
  if (doc.UnzipDocx(strPackage) == 1) doc.ParseDocumentXml(0, "");
  return 0;
}
