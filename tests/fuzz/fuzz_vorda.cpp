// The exported segmenter on any text, with and without part-of-speech tags.
#include <cstddef>
#include <cstdint>
#include <string>

#include "CVorda.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartLibrary();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  if (nSize == 0) return 0;
  fuzz::StartLibrary();
  const std::string strText(reinterpret_cast<const char*>(pData) + 1, nSize - 1);
  CVorda vorda;
  vorda.ParagraphProcess(strText.c_str(), pData[0] & 1);
  return 0;
}
