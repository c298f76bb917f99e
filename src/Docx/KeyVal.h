// One value extracted by the rule engine; also the record of the document's classification.
#pragma once
#include <cstdint>
#include <string>

struct KeyVal {
  int32_t para_id = 0;  // paraId of its paragraph (compared unsigned)
  int32_t offset = 0;   // byte offset in the paragraph's text (compared unsigned)
  int32_t id = 0;       // attribute id of its key in the rule set, -1 when none
  std::string key_value;
  std::string org_para_text;  // the text it was found in
  std::string rule_used;      // the no of the rule that made it

  KeyVal() = default;
  KeyVal(int32_t nId, const std::string& strValue, int32_t nParaId, int32_t nOffset,
         const std::string& strOrgText, const std::string& strRule)
      : para_id(nParaId), offset(nOffset), id(nId), key_value(strValue), org_para_text(strOrgText),
        rule_used(strRule) {}
};

// paraId, then offset (both unsigned), then the byte length of the value, all ascending.
inline bool CompareKeyVal(const KeyVal& a, const KeyVal& b) {
  if ((uint32_t)a.para_id != (uint32_t)b.para_id) return (uint32_t)a.para_id < (uint32_t)b.para_id;
  if ((uint32_t)a.offset != (uint32_t)b.offset) return (uint32_t)a.offset < (uint32_t)b.offset;
  return a.key_value.size() < b.key_value.size();
}
