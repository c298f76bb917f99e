// Wraps PCRE2 so that a pattern is compiled once and then tested as often as needed. Compile hands
// the compiled code to the object, whose destructor frees it; MatchWhole reads that code and keeps
// its working memory local to the call.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "ZMT/RulePattern.h"

#include <pcre2.h>

namespace {
constexpr uint32_t kMatchLimit = 1000000;  // backtracking steps per match
constexpr uint32_t kDepthLimit = 10000;    // nested backtracking depth (heap, not the stack)
}  // namespace

std::shared_ptr<CRulePattern> CRulePattern::Compile(const std::string& strPattern, std::string& strError) {
  int nError = 0;
  PCRE2_SIZE nOffset = 0;
  // The pattern itself must be valid UTF-8, while the invalid-UTF option lets a later text with
  // broken bytes be matched instead of refused.
  pcre2_code* pCode = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(strPattern.data()), strPattern.size(),
                                    PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &nError, &nOffset, nullptr);
  if (!pCode) {
    PCRE2_UCHAR aBuf[256];
    pcre2_get_error_message(nError, aBuf, sizeof aBuf);
    strError = reinterpret_cast<const char*>(aBuf);
    strError += " at offset " + std::to_string(static_cast<unsigned long long>(nOffset));
    return nullptr;
  }
  std::shared_ptr<CRulePattern> p(new CRulePattern());
  p->m_pCode = pCode;
  p->m_strText = strPattern;
  return p;
}

CRulePattern::~CRulePattern() {
  if (m_pCode) pcre2_code_free(m_pCode);
}

int CRulePattern::MatchWhole(const std::string& strText) const {
  if (!m_pCode) return -1;
  pcre2_match_data* pData = pcre2_match_data_create_from_pattern(m_pCode, nullptr);
  pcre2_match_context* pContext = pcre2_match_context_create(nullptr);
  if (!pData || !pContext) {
    if (pData) pcre2_match_data_free(pData);
    if (pContext) pcre2_match_context_free(pContext);
    return -1;
  }
  pcre2_set_match_limit(pContext, kMatchLimit);
  pcre2_set_depth_limit(pContext, kDepthLimit);
  // The end anchor takes part in backtracking: "a|ab" matches all of "ab" through its second
  // branch, while neither branch covers "abc".
  const int rc = pcre2_match(m_pCode, reinterpret_cast<PCRE2_SPTR>(strText.data()), strText.size(), 0,
                             PCRE2_ANCHORED | PCRE2_ENDANCHORED, pData, pContext);
  pcre2_match_data_free(pData);
  pcre2_match_context_free(pContext);
  if (rc >= 0) return 1;
  return rc == PCRE2_ERROR_NOMATCH ? 0 : -1;
}
