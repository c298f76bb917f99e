// Layout check of one reference-list entry after the national bibliographic standard (GB/T 7714):
// document-type code, number of sections, journal data, year or date, page range.
#pragma once

class CDocxParser;
class CCheckResults;
struct ParaInfo;

// 1 when the entry passes; -1 after adding its one finding ("14.1" to "14.9").
int CheckReferenceEntry(const ParaInfo& para, CDocxParser& doc, CCheckResults& results);
