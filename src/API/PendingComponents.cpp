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

// ---- Related-word dictionaries: nothing loaded ----
CQueryExpand::CQueryExpand(const std::string& strFolder, const std::string& strName)
    : m_strFolder(strFolder), m_strName(strName.empty() ? "expand" : strName) {}
int CQueryExpand::Import(const char*, const char*) {
  NotAvailable("Related-word dictionary import");
  return 0;
}
std::string CQueryExpand::GetPathStem() const { return m_strFolder + "/" + m_strName; }

// ---- Place names ----
bool CountryDetect_Init(const char*) {
  NotAvailable("Place-name detection");
  return false;
}
void CountryDetect_Exit() {}
