// Layout check of one reference-list entry after the national bibliographic standard (GB/T 7714):
// document-type code, publication data, year or date, page range.
#pragma once

#include <cstdint>
#include <vector>

class CDocxParser;
class CCheckResults;
struct ParaInfo;

// One entry of a reference list: paragraph indexes first..last, the lines after the first continuing
// it (an entry wrapped into several paragraphs).
struct RefEntryParas {
  int32_t first = 0;
  int32_t last = 0;
};

// The entries among paragraphs nFirst..nLast of vParas. In a numbered list ("[1]", "1.", "(1)" or list
// numbering) a paragraph without a number continues the entry before it; notes ("注：...", a remark in
// parentheses, prose) are no entries.
std::vector<RefEntryParas> GroupReferenceEntries(const std::vector<ParaInfo>& vParas, int32_t nFirst,
                                                 int32_t nLast);

// 1 when the entry passes (or is a template's instruction rather than an entry); -1 after adding its
// one finding ("14.1" to "14.9"), on its first paragraph unless a full-width fault sits in a later one.
int CheckReferenceEntry(const std::vector<const ParaInfo*>& vParts, CDocxParser& doc, CCheckResults& results);
int CheckReferenceEntry(const ParaInfo& para, CDocxParser& doc, CCheckResults& results);
