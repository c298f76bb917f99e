#include "ZMT/AuditCommands.h"

#include <strings.h>

#include <algorithm>
#include <climits>
#include <mutex>

#include "foundation/CIDChecker.h"
#include "foundation/DateText.h"
#include "foundation/LastError.h"
#include "foundation/NumUtility.h"
#include "foundation/QueryExpand.h"

namespace {

const char kShiXing[] = "\xE8\xAF\x95\xE8\xA1\x8C";                  // 试行: a trial edition
const char kJianCheng[] = "\xE7\xAE\x80\xE7\xA7\xB0";                // 简称: a short name, no number
const char kDi[] = "\xE7\xAC\xAC";                                   // 第
const char kFuHe[] = "\xE7\xAC\xA6\xE5\x90\x88";                     // 符合
const char kBuFuHe[] = "\xE4\xB8\x8D\xE7\xAC\xA6\xE5\x90\x88";       // 不符合

// The notes of all checks share one log.
std::mutex g_mtxNotes;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

AuditFinding On(const KeyVal& v, const char* pszCode) {
  AuditFinding f;
  f.code = pszCode;
  f.oldText = v.key_value;
  f.paraId = v.para_id;
  f.offset = v.offset;
  return f;
}

// Leading decimal integer after blanks, saturated.
long long LeadingInt(const std::string& s) {
  size_t i = s.find_first_not_of(" \t");
  if (i == std::string::npos) return 0;
  bool bNeg = s[i] == '-';
  if (s[i] == '-' || s[i] == '+') ++i;
  long long n = 0;
  for (; i < s.size() && IsDigit(s[i]); ++i)
    if (n < INT_MAX) n = n * 10 + (s[i] - '0');
  return bNeg ? -n : n;
}

bool AttributeInMap(int32_t nId, const std::vector<uint8_t>& done) {
  if (nId >= 0 && static_cast<size_t>(nId) < done.size()) return true;
  ReportError("Audit attribute " + std::to_string(nId) + " is outside the rule set's " +
              std::to_string(done.size()) + " attributes");
  return false;
}

// Adds a finding unless the rule has reached the cap; counts the ones left out.
class CappedOut {
 public:
  explicit CappedOut(std::vector<AuditFinding>& out) : m_out(out) {}
  ~CappedOut() {
    if (m_nLeftOut > 0)
      ReportNote("An audit rule found more than " + std::to_string(kAuditFindingCap) + " differences; " +
                 std::to_string(m_nLeftOut) + " were not recorded");
  }
  void Add(AuditFinding&& f) {
    if (m_nAdded < kAuditFindingCap) {
      m_out.push_back(std::move(f));
      ++m_nAdded;
    } else {
      ++m_nLeftOut;
    }
  }
  int Added() const { return static_cast<int>(m_nAdded); }

 private:
  std::vector<AuditFinding>& m_out;
  size_t m_nAdded = 0;
  size_t m_nLeftOut = 0;
};

std::string SearchDocNumber(const SearchDocument& doc) { return GetDocField(doc, "Safety_Tiaowenhao"); }

}  // namespace

// ---- key-value lists ----

int FindKeyValIndex(const std::vector<KeyVal>& vec, int32_t nId, int nStart) {
  for (size_t i = nStart < 0 ? 0 : static_cast<size_t>(nStart); i < vec.size(); ++i)
    if (vec[i].id == nId) return static_cast<int>(i);
  return -1;
}

int FindKeyValById(const std::vector<KeyVal>& vec, int32_t nId, std::string& strText, int nStart) {
  int i = FindKeyValIndex(vec, nId, nStart);
  strText = i >= 0 ? vec[static_cast<size_t>(i)].key_value : std::string();
  return i;
}

bool TuplesEqual(const std::vector<KeyVal>& a, const std::vector<KeyVal>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].id != b[i].id || a[i].key_value != b[i].key_value) return false;
  return true;
}

bool CompareTableRows(const std::vector<KeyVal>& a, const std::vector<KeyVal>& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    if (a[i].id != b[i].id) return a[i].id < b[i].id;
    int c = a[i].key_value.compare(b[i].key_value);
    if (c != 0) return c < 0;
  }
  return false;
}

int BuildTableMatchVector(std::vector<SearchDocument>& docs, std::vector<float>& scores, const std::string& strField,
                          const std::string& strSought, bool bFilter) {
  if (docs.empty()) return -1;
  if (scores.size() != docs.size()) scores.assign(docs.size(), 0.0f);
  for (size_t i = docs.size(); i-- > 0;) {
    const std::string strText = GetDocField(docs[i], strField);
    const float s = NgramSimilarity(strSought.c_str(), strText.c_str(), true);
    scores[i] += s;
    if (bFilter && s < 1.0f) {
      docs.erase(docs.begin() + static_cast<std::ptrdiff_t>(i));
      scores.erase(scores.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  if (bFilter && !docs.empty()) {
    const float fBest = *std::max_element(scores.begin(), scores.end());
    for (size_t i = docs.size(); i-- > 0;)
      if (scores[i] < fBest - 0.1f) {
        docs.erase(docs.begin() + static_cast<std::ptrdiff_t>(i));
        scores.erase(scores.begin() + static_cast<std::ptrdiff_t>(i));
      }
  }
  return static_cast<int>(docs.size());
}

// ---- the search servers of one check ----

CAuditSearchSession::CAuditSearchSession(const std::string& strConfigPath) : m_strConfigPath(strConfigPath) {}

CAuditSearchSession::CAuditSearchSession(const SearchAgentConfig& config) : m_config(config), m_nConfig(1) {}

bool CAuditSearchSession::Configured() {
  if (m_nConfig == 0) {
    m_nConfig = LoadSearchAgentConfig(m_strConfigPath, m_config) ? 1 : -1;
    if (m_nConfig < 0) ReportError("Failed reading file " + m_strConfigPath);
  }
  return m_nConfig == 1;
}

bool CAuditSearchSession::Query(Server server, const std::string& strQuery, int nSecondWord, std::string& strReply) {
  strReply.clear();
  if (!Configured() || m_bDown[server]) return false;
  if (strQuery.size() > kMaxSearchQuery) {
    ReportError("Search query of " + std::to_string(strQuery.size()) + " bytes refused");
    return false;
  }
  const SearchServer& s = server == CLAUSE ? m_config.clause : m_config.argument;
  ++m_nSent[server];
  if (QuerySearchServer(strQuery, 0, nSecondWord, s, strReply)) return true;
  // A dead server would stall the check look-up by look-up.
  m_bDown[server] = true;
  ReportError("Cannot connect server @" + s.host);
  return false;
}

void CAuditSearchSession::Note(const std::string& strNote) {
  std::lock_guard<std::mutex> lock(g_mtxNotes);
  if (m_sink)
    m_sink(strNote);
  else
    LogNote(strNote);
}

// ---- the commands ----

bool AuditNotNull(const std::vector<KeyVal>& values, const std::string& strShowName, const std::string& strCode,
                  AuditFinding& out) {
  const bool bOneEmpty = values.size() == 1 && values[0].key_value.empty();
  if (!values.empty() && !bOneEmpty) return false;
  out = AuditFinding();
  out.code = strCode.empty() ? audit_codes::kNotNull : strCode;
  out.newText = strShowName;
  out.paraId = bOneEmpty ? values[0].para_id : -1;
  out.offset = bOneEmpty ? values[0].offset : 0;
  return true;
}

int AuditUnique(const KeyVal& value, const std::vector<KeyVal>& values, std::vector<uint8_t>& done,
                std::vector<AuditFinding>& out) {
  if (!AttributeInMap(value.id, done)) return -1;
  if (done[static_cast<size_t>(value.id)] || values.size() < 2) return 0;
  const KeyVal& ref = values[0];
  CappedOut capped(out);
  for (const KeyVal& v : values) {
    if (v.key_value == ref.key_value) continue;
    AuditFinding f = On(v, audit_codes::kUnique);
    f.revision = AUDIT_REVISION_C;
    f.targetParaId = ref.para_id;
    f.newText = ref.key_value;
    capped.Add(std::move(f));
  }
  done[static_cast<size_t>(value.id)] = 1;
  return capped.Added();
}

int AuditNumCheck(const KeyVal& value, std::vector<AuditFinding>& out) {
  const std::string& s = value.key_value;
  if (s.empty() || IsDigit(s[0])) return 0;
  const int64_t n = ChineseNumToInt(s, true);
  if (n <= 0) return 0;
  AuditFinding f = On(value, audit_codes::kNumCheck);
  f.newText = std::to_string(n);
  out.push_back(std::move(f));
  return 1;
}

int AuditNumChinese(const std::vector<KeyVal>& capitals, const std::vector<KeyVal>& figures,
                    std::vector<AuditFinding>& out) {
  if (capitals.empty() || figures.empty()) return 0;
  std::string strConverted;
  ChineseMoneyToNumber(capitals[0].key_value, strConverted, true);
  int64_t nCapital = 0, nFigure = 0;
  // Cents, exactly: a float loses them beyond seven digits.
  if (!ParseMoneyCents(strConverted, nCapital) || nCapital < 0) {
    ReportError("Cannot read the capital amount " + capitals[0].key_value);
    return -1;
  }
  if (!ParseMoneyCents(figures[0].key_value, nFigure)) {
    ReportError("Cannot read the amount " + figures[0].key_value);
    return -1;
  }
  if (nCapital == nFigure) return 0;
  AuditFinding f = On(figures[0], audit_codes::kNumChinese);
  f.newText = strConverted;
  f.targetParaId = capitals[0].para_id;
  out.push_back(std::move(f));
  return 1;
}

int AuditUniqueTuple(const KeyVal& value, const std::vector<int32_t>& ruleFields,
                     const std::vector<std::vector<KeyVal>>& groups, std::vector<uint8_t>& done,
                     std::vector<AuditFinding>& out) {
  std::vector<int32_t> fields;
  for (int32_t id : ruleFields)
    if (id >= 0) fields.push_back(id);
  if (fields.size() < 2) {
    ReportError("Tuple Unique check elements is less than 2");
    return -1;
  }
  if (!AttributeInMap(value.id, done)) return -1;
  if (done[static_cast<size_t>(value.id)]) return 0;
  for (int32_t id : fields)
    if (static_cast<size_t>(id) < done.size()) done[static_cast<size_t>(id)] = 1;  // never a scope id

  std::vector<std::vector<KeyVal>> rows;
  for (const std::vector<KeyVal>& g : groups) {
    std::vector<KeyVal> row;
    for (int32_t id : fields) {
      int i = FindKeyValIndex(g, id);
      if (i >= 0) row.push_back(g[static_cast<size_t>(i)]);
    }
    if (!row.empty()) rows.push_back(std::move(row));
  }
  std::stable_sort(rows.begin(), rows.end(), CompareTableRows);

  CappedOut capped(out);
  for (size_t j = 0; j < rows.size(); ++j) {
    const std::vector<KeyVal>& a = rows[j];
    for (size_t k = j + 1; k < rows.size(); ++k) {
      const std::vector<KeyVal>& b = rows[k];
      if (b[0].id != a[0].id || b[0].key_value != a[0].key_value) break;
      const size_t n = std::min(a.size(), b.size());
      for (size_t d = 1; d < n; ++d) {
        // Rows with a missing field are shifted: values of different attributes are not compared.
        if (a[d].id != b[d].id || a[d].key_value == b[d].key_value) continue;
        AuditFinding f = On(b[d], audit_codes::kUnique);
        f.revision = AUDIT_REVISION_C;
        f.targetParaId = a[d].para_id;
        f.newText = a[d].key_value;
        f.message = a[0].key_value + " " + a[d].key_value;
        capped.Add(std::move(f));
      }
    }
  }
  return capped.Added();
}

int AuditStandardId(const KeyVal& value, const std::vector<KeyVal>& group, const StandardIdAttrs& attrs,
                    CAuditSearchSession& session, std::vector<AuditFinding>& out) {
  const int nNumber = FindKeyValIndex(group, attrs.number);
  if (nNumber < 0) return 0;
  const KeyVal& number = group[static_cast<size_t>(nNumber)];
  const std::string& strCited = number.key_value;
  if (strCited.empty() || IsDigit(strCited[0]) || strCited.find(kShiXing) != std::string::npos ||
      strCited.find(kJianCheng) != std::string::npos)
    return 0;
  const int nDate = FindKeyValIndex(group, attrs.date);

  std::string strTitle = value.key_value;
  ParseTitleCitation(strTitle);
  static const std::string kQuery = "[field] Safety_Tiaowen [whole] ";
  std::string strReply;
  if (!session.Query(CAuditSearchSession::CLAUSE, kQuery + SanitizeSearchTerm(strTitle), 10, strReply)) return -1;
  std::vector<SearchDocument> docs;
  int nTotal = 0;
  if (ParseSearchResult(strReply, docs, nTotal, true) < 1) {
    if (!session.Query(CAuditSearchSession::CLAUSE, kQuery + SanitizeSearchTerm(value.key_value), 10, strReply))
      return -1;
    if (ParseSearchResult(strReply, docs, nTotal, true) < 1 || docs.empty()) {
      session.Note(value.key_value + " not exists in our big data.");
      return 0;
    }
  }

  CitationRef cited;
  ParseCitation(strCited, cited);
  const SearchDocument* pMatch = nullptr;
  bool bBest = false;
  CitationRef best;
  std::string strBest;  // the candidate's own number text: the normalised one drops "/T" and blanks
  for (const SearchDocument& doc : docs) {
    const std::string strNumber = SearchDocNumber(doc);
    if (strNumber.empty()) continue;  // no number, no candidate
    if (strcasecmp(strNumber.c_str(), strCited.c_str()) == 0) {
      pMatch = &doc;
      break;
    }
    CitationRef ref;
    ParseCitation(strNumber, ref);
    if (!bBest || ref.year >= best.year) {
      best = ref;
      strBest = strNumber;
      bBest = true;
    }
    if (SameCitation(cited, ref, session.Related())) {
      pMatch = &doc;
      break;
    }
  }

  if (pMatch != nullptr) {
    if (LeadingInt(GetDocField(*pMatch, "Memo")) == 3) {
      AuditFinding f = On(number, audit_codes::kStdWithdrawn);
      f.revision = AUDIT_REVISION_D;
      out.push_back(std::move(f));
      return 1;
    }
    if (nDate < 0) return 0;
    const KeyVal& date = group[static_cast<size_t>(nDate)];
    const std::string strDocDate = GetDocField(*pMatch, "safety_date");
    const time_t tDoc = ParseDateText(strDocDate);
    const time_t tCited = ParseDateText(date.key_value);
    if (tDoc <= 0 || tCited <= 0) return 0;  // a date that does not read compares with nothing
    if (tCited < tDoc) {
      AuditFinding f = On(date, audit_codes::kStdOlderDate);
      FormatDateChinese(tDoc, f.newText, true);
      out.push_back(std::move(f));
      return 1;
    }
    if (tCited > tDoc) session.Note(value.key_value + " maybe have new time is " + date.key_value);
    return 0;
  }
  if (!bBest) return 0;  // nothing to offer: the citation is left as it is
  if (best.year < cited.year) {
    session.Note(value.key_value + " should have a new id " + strBest);
    return 0;
  }
  AuditFinding f = On(number, audit_codes::kStdNumber);
  f.newText = strBest;
  out.push_back(std::move(f));
  return 1;
}

int AuditStandardArgument(const KeyVal& value, const std::vector<KeyVal>& group, const StandardArgumentInput& in,
                          CAuditSearchSession& session, std::vector<AuditFinding>& out) {
  size_t nWithText = 0;
  for (const KeyVal& v : group)
    if (!v.key_value.empty()) ++nWithText;
  if (nWithText < 2) return 0;
  const int nAudited = FindKeyValIndex(group, value.id);
  const KeyVal& audited = nAudited >= 0 ? group[static_cast<size_t>(nAudited)] : value;
  const int nStandard = FindKeyValIndex(group, in.standard);
  const int nReal = FindKeyValIndex(group, in.realval);
  const int nValid = FindKeyValIndex(group, in.isValid);
  if (!in.scan) {
    ReportError("Argument ZMT Manager services is not exists.");
    return -1;
  }
  const KeyVal& standard = nStandard >= 0 ? group[static_cast<size_t>(nStandard)] : value;
  StandardClause clause;
  if (!in.scan(nStandard >= 0 ? standard.key_value : std::string(), standard.para_id, clause)) {
    ReportError("Cannot scan the standard text " + standard.key_value);
    return -1;
  }
  std::string strSection = clause.section;
  if (strSection.compare(0, sizeof kDi - 1, kDi) == 0) strSection.erase(0, sizeof kDi - 1);
  const std::string& strDistance = clause.distance.key_value;

  int nFound = 0;
  if (!clause.building.empty() && !strDistance.empty()) {
    const std::string strQuery = "[field] file_name [and] " + SanitizeSearchTerm(clause.tiaowen) +
                                 " [field] section_no [whole] " + SanitizeSearchTerm(strSection);
    std::string strReply;
    if (!session.Query(CAuditSearchSession::ARGUMENT, strQuery, -1, strReply)) return -1;
    std::vector<SearchDocument> docs;
    int nTotal = 0;
    if (ParseSearchResult(strReply, docs, nTotal, true) < 1 || docs.empty()) {
      if (nStandard < 0) return 0;
      out.push_back(On(standard, audit_codes::kArgUnknown));
      return 1;
    }
    std::vector<float> scores;
    // An empty text says nothing about a row: filtering by it would remove every document.
    const struct {
      const char* field;
      const std::string& sought;
      bool filter;
    } passes[] = {{"row_name", clause.building, true},
                  {"col_name", clause.device, true},
                  {"col_name", in.level, false},
                  {"col_name", in.recycle, false}};
    for (const auto& pass : passes)
      if (!pass.sought.empty()) BuildTableMatchVector(docs, scores, pass.field, pass.sought, pass.filter);
    if (!docs.empty()) {
      const size_t nBest = static_cast<size_t>(std::max_element(scores.begin(), scores.end()) - scores.begin());
      const std::string strValue = GetDocField(docs[nBest], "value");
      if (strValue != strDistance) {
        AuditFinding f = On(clause.distance, audit_codes::kArgValue);
        f.oldText = strDistance + clause.unit;
        f.newText = strValue;
        f.text = clause.distance.org_para_text;
        out.push_back(std::move(f));
        ++nFound;
      }
    }
  }

  if (audited.key_value.empty()) return nFound;
  if (!strDistance.empty() && strDistance != audited.key_value) {
    AuditFinding f = On(audited, audit_codes::kArgRequired);
    f.newText = strDistance;
    f.text = audited.org_para_text;
    out.push_back(std::move(f));
    return nFound + 1;
  }
  if (nValid < 0 || nReal < 0) return nFound;
  double dAudited = 0, dReal = 0;
  // Values that are no numbers compare with nothing.
  if (!ParseAuditNumber(audited.key_value, dAudited) || !ParseAuditNumber(group[static_cast<size_t>(nReal)].key_value, dReal))
    return nFound;
  const KeyVal& valid = group[static_cast<size_t>(nValid)];
  const double d = dAudited - dReal;
  const char* pszVerdict = nullptr;
  if (d >= 0.009 && valid.key_value.find(kBuFuHe) == std::string::npos) pszVerdict = kBuFuHe;
  if (d <= -0.009 && valid.key_value != kFuHe) pszVerdict = kFuHe;
  if (pszVerdict == nullptr) return nFound;
  AuditFinding f = On(valid, audit_codes::kArgValid);
  f.newText = pszVerdict;
  f.text = valid.org_para_text;
  out.push_back(std::move(f));
  return nFound + 1;
}

int AuditDate(const KeyVal& value, std::vector<AuditFinding>& out) {
  if (IsValidDateText(value.key_value, true)) return 0;
  out.push_back(On(value, audit_codes::kDate));
  return 1;
}

int AuditPersonId(const KeyVal& value, std::vector<AuditFinding>& out) {
  CCIDChecker checker;
  if (checker.Check(value.key_value) >= 0) return 0;
  out.push_back(On(value, audit_codes::kPersonId));
  return 1;
}
