// Reloading a saved document result and check result: the first byte picks JSON or XML; the rest
// is the file, and also its content-structure file beside it.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "Checker/CheckResults.h"
#include "Docx/DocxParser.h"
#include "fuzz_common.h"

namespace {
void Write(const std::string& strPath, const std::string& strBytes) {
  std::ofstream out(strPath, std::ios::binary);
  out.write(strBytes.data(), static_cast<std::streamsize>(strBytes.size()));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  if (nSize == 0) return 0;
  const bool bJson = (pData[0] & 1) != 0;
  const std::string strBody(reinterpret_cast<const char*>(pData) + 1, nSize - 1);
  const std::string strStem = fuzz::WorkDir() + "/r";
  Write(strStem + (bJson ? ".json" : ".xml"), strBody);
  Write(strStem + (bJson ? "_Content.json" : "_Content.xml"), strBody);
  Write(strStem + (bJson ? "_Check.json" : "_Check.xml"), strBody);
  CDocxParser doc;
  doc.LoadDocResult(strStem + (bJson ? ".json" : ".xml"));
  CCheckResults results;
  results.LoadResult(strStem + (bJson ? "_Check.json" : "_Check.xml"));
  return 0;
}
