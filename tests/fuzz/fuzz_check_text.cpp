// PRAXEL_CheckReportM on any text: the first byte picks the report type and the output format.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_common.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartLibrary();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  if (nSize == 0) return 0;
  const int nHandle = fuzz::StartLibrary();
  const int nType = pData[0] % 9;
  const int nFormat = (pData[0] & 0x80) ? 0 : 1;
  const std::string strText(reinterpret_cast<const char*>(pData) + 1, nSize - 1);
  PRAXEL_CheckReportM(strText.c_str(), "", "", nType, nFormat, false, nHandle);
  return 0;
}
