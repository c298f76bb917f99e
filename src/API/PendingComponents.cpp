#include "API/PendingComponents.h"

#include <unistd.h>

#include "Segment/Engine.h"
#include "foundation/LastError.h"

namespace {
// Calls into a component that this build does not hold yet fail with a clear text rather than silently.
void NotAvailable(const char* pszWhat) { ReportError(std::string(pszWhat) + " is not available in this build"); }
}  // namespace

// ---- Keyword scanner: not running ----
int Vexkel_Init(const char*, int) {
  NotAvailable("Keyword scanner");
  return 0;
}
void Vexkel_Exit() {}
int Vexkel_ImportDict(const char*, int, int, int) {
  ReportError("Vexkel not init!");
  return 0;
}
const char* Vexkel_GetLastErrorMsg() { return GetLastErrorThreadCopy(); }
