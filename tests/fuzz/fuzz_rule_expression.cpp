// The knowledge-rule expression parser and the audit store's reading of an audit file, on any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "ZMT/AuditStore.h"
#include "ZMT/RuleExpression.h"
#include "ZMT/ZMTRuleSet.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::WorkDir();  // logs go to the private folder
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  if (nSize == 0) return 0;
  const std::string strInput(reinterpret_cast<const char*>(pData) + 1, nSize - 1);
  if ((pData[0] & 1) == 0) {
    RuleExpression expr;
    ParseRuleExpression(strInput, expr);
    return 0;
  }
  // The rest as an audit file of an empty rule set.
  static CZMTRuleSet s_set(fuzz::WorkDir(), 6, fuzz::WorkDir());
  const std::string strPath = fuzz::WorkDir() + "/ZMT_6.audit";
  FILE* fp = fopen(strPath.c_str(), "wb");
  if (fp == nullptr) return 0;
  fwrite(strInput.data(), 1, strInput.size(), fp);
  fclose(fp);
  CAuditStore store(s_set);
  store.ReadAuditFile(strPath);
  return 0;
}
