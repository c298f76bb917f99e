// Paper sections of theses: the keys the knowledge rules extract for them, the look-up through which the
// document model reads those values (the model cannot see the rule engine), and the missing sections.
#pragma once
#include <cstdint>
#include <string>

#include "Docx/KeyVal.h"

// The look-up of one check's key values, given by the rule agent's owner.
class IPaperKeyLookup {
 public:
  virtual ~IPaperKeyLookup() = default;
  // -1 when the report type's rule set does not define the key (the section is not looked for);
  // 0 when it defines it but found no value; 1 with the first value in *pValue. *pShowName is the show
  // name the rule set gives the key (for the first two results too when the key is defined).
  virtual int FindFirstKeyValue(const std::string& strKey, KeyVal* pValue, std::string* pShowName) const = 0;
};

// A searched section that the rules did not find: the caller makes its "12.1" record. Cover values
// (author, major, supervisor) are missing only in a document that has a cover: a line naming the kind
// of thesis in its front, or two of the three values found.
struct PaperSectionMissing {
  int32_t code = 0;       // the section's level code (-503 ...)
  std::string strKey;     // "paper_abstract_cn" ...
  std::string strShowName;
};

// The searched sections in the order they are looked for: level code and key.
struct PaperSectionKey {
  int32_t code;
  const char* pszKey;
};
extern const PaperSectionKey kPaperSearchedSections[9];
