// Placeholder bodies until the check pipeline lands; every road answers as a failed import.
#include "ReportChecker.h"

#include "LastError.h"

CReportChecker::CReportChecker() = default;
CReportChecker::~CReportChecker() = default;

int CReportChecker::ImportFile(const std::string&, const std::string&, int, int) { return 0; }
int CReportChecker::ImportMemory(const std::string&, int, int) { return 0; }
const char* CReportChecker::ImportDoc(const std::string&, const std::string&) { return nullptr; }
int CReportChecker::LoadDocResult(const std::string&) { return 0; }
int CReportChecker::Check(int, int, const std::string&, bool) { return 1; }
const char* CReportChecker::ScanTextMem(const std::string&, int, int) { return nullptr; }
const char* CReportChecker::ExtractKnowledge(int, int) { return nullptr; }
const char* CReportChecker::GetCurTemplateInfo() { return nullptr; }
const char* CReportChecker::GetResult(int) { return nullptr; }
const char* CReportChecker::CopyResultText(int) { return nullptr; }
const char* CReportChecker::WriteResultFile(int) { return nullptr; }
int CReportChecker::ReCheckFormat(const std::string&, int) { return -1; }
const char* CReportChecker::ShowHtmlError(const std::string&) { return nullptr; }
const char* CReportChecker::ReviseReport(const std::string&) { return nullptr; }
