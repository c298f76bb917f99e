// HTML view and pages. Placeholder bodies until the page writer lands: no pages are written.
#include "DocxParser.h"
#include "LastError.h"

int CDocxParser::MapHtmlParagraphs(const std::string&) {
  ReportError("Failed Read File " + OutputPath(".htm") + ": the HTML view is not available");
  return -1;
}
int CDocxParser::GenerateHtml(const std::string& strUrlPrefix) {
  url_prefix = strUrlPrefix;
  return 1;
}
const std::string& CDocxParser::WriteHtmlPages() {
  m_sOutput.clear();
  return m_sOutput;
}
const std::string& CDocxParser::WriteHtmlPage(int) {
  m_sOutput.clear();
  return m_sOutput;
}
const std::string& CDocxParser::WriteHtmlView() {
  m_sOutput.clear();
  return m_sOutput;
}
void CDocxParser::BuildHtmlView() {}
void CDocxParser::CutPages(const std::string&) {}
