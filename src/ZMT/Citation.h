// Numbers of cited standards and official documents (GB/T 50001-2017, 国发〔2016〕12号) in a form that can be
// compared, and the title of a cited standard.
#pragma once
#include <functional>
#include <string>

struct CitationRef {
  int year = 0;            // after the dash, or after the bracket of a document number
  int number = 0;          // the serial number
  std::string prefix;      // the issuer's letters or words
  std::string normalised;  // the normalised text with a dash, else the text as given
};

// Whether the second prefix is listed among the words related to the first (the related-word dictionary);
// empty: only equal prefixes match.
using PrefixRelation = std::function<bool(const std::string& strFirst, const std::string& strSecond)>;

void ParseCitation(const std::string& strText, CitationRef& ref);
bool SameCitation(const CitationRef& a, const CitationRef& b, const PrefixRelation& related = PrefixRelation());
// The text between "《" and "》" replaces the text (either mark missing: from the start or to the end).
void ParseTitleCitation(std::string& strText);
