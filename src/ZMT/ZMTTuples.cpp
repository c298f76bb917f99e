// The tuple pass after a scan, aggregate keys, knowledge-graph triples and the look-ups.
#include <algorithm>
#include <cstdlib>
#include <set>

#include "Docx/DocxParser.h"
#include "ZMT/ZMTAgent.h"
#include "ZMT/ZMTRuleSet.h"
#include "foundation/LastError.h"
#include "foundation/NumUtility.h"
#include "foundation/PDAT.h"
#include "foundation/WordList.h"

namespace {

// Upper bound on Distance, exclusive: a value 2047 away is still near, one 2048 away is not.
constexpr int64_t kNearWindow = 2048;

// Reads the k-th item of a half-open range. With the range 4 to 6, k = 1 reads pool slot 5, while
// k = 2 gives nDefault.
int RangeItem(const CIntArray& pool, const IntRange& r, int k, int nDefault) {
  if (k < 0 || r.nStart + k >= r.nEnd) return nDefault;
  return pool.Get(r.nStart + k);
}

// Leading decimal number; capped so that a long digit run cannot overflow.
int64_t LeadingNumber(const std::string& s) {
  int64_t n = 0;
  for (size_t i = 0; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    n = n * 10 + (s[i] - '0');
    // The check runs after the digit is added, so the digits that follow are dropped and n stays
    // far below the 64-bit limit. "2021年" gives 2021, and text that doesn't begin with a digit
    // gives 0.
    if (n > 1000000000000LL) break;
  }
  return n;
}

bool BeginsWithTuple(const std::string& s) {
  if (s.size() < 5) return false;
  for (size_t i = 0; i < 5; ++i)
    if (tolower(static_cast<unsigned char>(s[i])) != "tuple"[i]) return false;
  return true;
}

bool SameNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (tolower(static_cast<unsigned char>(a[i])) != tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Compares only ids and texts. Two tuples with the same values found at different places in the
// document count as equal.
bool TuplesEqual(const Tuple& a, const Tuple& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].id != b[i].id || a[i].key_value != b[i].key_value) return false;
  return true;
}

// Treats paragraph id plus offset as one position, so 100 + 5 against 90 + 20 is 5 apart. The cast
// to unsigned before widening turns a stored -1 into 4294967295 instead of a position below zero.
int64_t Distance(const KeyVal& q, int64_t P, int64_t O) {
  return std::llabs(static_cast<int64_t>(static_cast<uint32_t>(q.para_id)) +
                    static_cast<int64_t>(static_cast<uint32_t>(q.offset)) - P - O);
}

// Position of the first value of key id in t from nFrom, -1 when none.
int FindKeyValById(const Tuple& t, int id, size_t nFrom) {
  for (size_t i = nFrom; i < t.size(); ++i)
    if (t[i].id == id) return static_cast<int>(i);
  return -1;
}

// Key of a block item of a tuple-building rule: -1 - attribute id, or a word naming an attribute.
int BlockKey(const CZMTRuleSet& set, int nItem) {
  // Item -1 is attribute 0 and -4 is attribute 3. The shift by one leaves 0 and up free for word
  // numbers.
  if (nItem < 0) return -1 - nItem;
  return set.GetAttributeId(set.GetWordList().GetWord(nItem));
}

}  // namespace

// ---- triples ----

int CZMTAgent::FindTripleSubjects(const std::string& strName, const std::string& strValue,
                                  std::vector<std::string>& vecOut) const {
  vecOut.clear();
  // BuildTriples stores triples with an empty value, and an empty search text would match all of
  // those under the name.
  if (strValue.empty()) return 0;
  for (const Triple& t : m_vecTripleEAV)
    if ((strName == "*" || SameNoCase(t.b, strName)) && SameNoCase(t.c, strValue)) vecOut.push_back(t.a);
  return static_cast<int>(vecOut.size());
}

// Joins the values of the rule's key names into an entity name E, then lets the flags of each
// record decide which triples the tuple yields. Returns -1 for a rule number out of range, else 1,
// even when nothing was added.
int CZMTAgent::BuildTriples(const Tuple& T, int nRule) {
  if (nRule < 0 || nRule >= m_ruleSet.GetRuleCount()) return -1;
  const Knowledge& K = m_ruleSet.GetKnowledge(nRule);
  const CIntArray& pool = m_ruleSet.GetPool();
  std::string E, N;
  int l = -1;
  for (int i = K.keyNames.nStart; i < K.keyNames.nEnd; ++i) {
    const int id = -1 - pool.Get(i);
    std::string strName, strShow;
    m_ruleSet.GetAttribute(id, strName, strShow);
    const int w = FindKeyValById(T, id, 0);
    const std::string v = w >= 0 ? T[static_cast<size_t>(w)].key_value : std::string();
    if (!E.empty()) {
      E += ";";
      N += ";";
    }
    E += v;
    N += strName;
    // Remembers where the first non-empty key value sits in T; its paragraph becomes the "datasrc"
    // text below.
    if (l == -1 && !v.empty()) l = w;
  }
  if (!E.empty()) {
    m_vecTripleEAV.push_back({E, "entity_name", N});
    if (m_pDocx != nullptr && l != -1)
      m_vecTripleEAV.push_back({E, "datasrc", m_pDocx->GetParaText(static_cast<uint32_t>(T[static_cast<size_t>(l)].para_id))});
  }
  std::string strHead, strRelation, strTail, strShowValue;
  bool bShown = false;
  for (size_t j = 0; j < K.vecKgset.size(); ++j) {
    const KgsetRecord& e = K.vecKgset[j];
    std::string n, s;
    m_ruleSet.GetAttribute(e.nAttributeId, n, s);
    // The search starts at the record's own index, so records naming the same attribute can take
    // successive values: for records x, x and a tuple x1, x2, record 0 gets x1 and record 1 gets
    // x2.
    const int w = FindKeyValById(T, e.nAttributeId, j);
    const std::string v = w >= 0 ? T[static_cast<size_t>(w)].key_value : std::string();
    std::vector<std::string> vecSubjects;
    if (e.aFlags[KGSET_ENTITY] && w >= 0 && !v.empty()) m_vecEntity.push_back(T[static_cast<size_t>(w)]);
    // The value is traced back to a subject through the triples gathered so far, including those
    // added earlier in this call. Only a single match counts, since several would leave the head
    // ambiguous, and the first head found stays.
    if (e.aFlags[KGSET_HEAD] && strHead.empty() && FindTripleSubjects(n, v, vecSubjects) == 1) strHead = vecSubjects[0];
    if (e.aFlags[KGSET_TAIL] && strTail.empty() && FindTripleSubjects(n, v, vecSubjects) == 1) strTail = vecSubjects[0];
    if ((e.aFlags[KGSET_ATTRIBUTE] || e.aFlags[KGSET_KEYWORD]) && !E.empty()) m_vecTripleEAV.push_back({E, n + "|" + s, v});
    // With an entity name the relation links E straight to the value. Without one, only the
    // relation's name is kept, to join head and tail after the loop.
    if (e.aFlags[KGSET_RELATION]) {
      if (!E.empty()) {
        if (!v.empty()) m_vecTripleHRT.push_back({E, n + "|" + s, v});
      } else {
        strRelation += n + "|" + s;
      }
    }
    // The first flagged record decides, even when its value is empty; bShown keeps a later one
    // from replacing it.
    if (e.aFlags[KGSET_SHOWNAME] && !bShown) {
      strShowValue = v;
      bShown = true;
    }
  }
  if (!E.empty()) m_vecTripleEAV.push_back({E, "show_name", strShowValue});
  // strRelation is filled only while E is empty, so this triple arises only when no key name had a
  // value. All three parts must be present.
  if (!strHead.empty() && !strRelation.empty() && !strTail.empty())
    m_vecTripleHRT.push_back({strHead, strRelation, strTail});
  return 1;
}

// ---- tuple pass ----

void CZMTAgent::SplitTimeWords(const std::string& strText, std::vector<std::string>& vecOut) {
  // Reads pieces of the form word/tag and glues a number, and the month sign after it, to the time
  // word before. The pieces "2021年/t", "3/m", "月/n" yield the single entry "2021年3月".
  vecOut.clear();
  const std::string strSeg = SegmentTagged(strText);
  char cPrev = 0;
  size_t i = 0;
  while (i < strSeg.size()) {
    size_t j = strSeg.find(' ', i);
    if (j == std::string::npos) j = strSeg.size();
    const std::string strPiece = strSeg.substr(i, j - i);
    i = j + 1;
    // Searching from the right keeps a slash inside the word: "1/2/m" is the word "1/2" with tag
    // m.
    const size_t nSlash = strPiece.rfind('/');
    if (nSlash == std::string::npos) {
      cPrev = 0;
      continue;
    }
    const std::string strWord = strPiece.substr(0, nSlash);
    const char c = nSlash + 1 < strPiece.size() ? strPiece[nSlash + 1] : 0;
    if (c == 't') {
      vecOut.push_back(strWord);
    } else if (((c == 'm' && cPrev == 't') || (cPrev == 'm' && strWord == "月")) && !vecOut.empty()) {
      // back() needs an entry, and a number followed by 月 can come before any time word, hence the
      // test for an empty list in the condition.
      vecOut.back() += strWord;
    }
    cPrev = c;
  }
}

// Runs the tuple and date rules over the key values gathered by the scan. The order matters: the
// period dates must be ready before the rules run, because ExpandReportDates reads them.
void CZMTAgent::GenerateTuple() {
  LUMARIK_TRACE("Entering CZMTAgent::GenerateTuple");
  if (m_vecKeyVal.empty()) {
    LUMARIK_TRACE("Leaving CZMTAgent::GenerateTuple");
    return;
  }
  if (m_mapKeyIndex.empty()) BuildKeyIndex();
  const int nReportDate = m_ruleSet.GetAttributeId("report_date");
  // Looks up one period value by name and stores each time word in it as a report_date value that
  // keeps the source paragraph. The list ends up empty when the attribute is unknown or has no
  // value.
  auto during = [&](const char* pszKey, std::vector<KeyVal>& vecOut) {
    vecOut.clear();
    KeyVal kv;
    if (m_ruleSet.GetAttributeId(pszKey) < 0 || FindKeyValue(pszKey, kv) != 1) return;
    std::vector<std::string> vecWords;
    SplitTimeWords(kv.key_value, vecWords);
    for (const std::string& w : vecWords) vecOut.emplace_back(nReportDate, w, kv.para_id, 0, "", "");
  };
  during("report_during_end_data", m_vecDuringEndDate);
  during("report_during_data", m_vecDuringDate);
  // The key index holds its own copies of the values, so sorting here doesn't disturb it. Being
  // stable, the sort leaves values that compare equal in their scan order.
  std::stable_sort(m_vecKeyVal.begin(), m_vecKeyVal.end(), CompareKeyVal);
  const int nWords = m_ruleSet.GetWordDict().GetCount();  // the index's layout
  const CIntArray& pool = m_ruleSet.GetPool();
  for (size_t i = 0; i < m_vecKeyVal.size(); ++i) {
    if (m_vecKeyVal[i].id < 0) continue;
    // Skips last for one key value only; the next value starts with no rule excluded.
    std::set<int> skip;
    // Attribute lists follow the word lists in the index: with 100 words, attribute 4 uses list
    // 105.
    const std::vector<IndexEntry>& list = m_ruleSet.GetIndexList(nWords + 1 + m_vecKeyVal[i].id);
    for (const IndexEntry& entry : list) {
      if (entry.Knowledge_ID < 0 || entry.Knowledge_ID >= m_ruleSet.GetRuleCount()) continue;
      auto addSkips = [&]() {
        for (int s = entry.SkipList.nStart; s < entry.SkipList.nEnd; ++s) skip.insert(pool.Get(s));
      };
      // Skipping passes on. If rule 5 succeeds and skips 7, then 7 isn't run but its own skip list
      // is still added, so a rule 9 named there is skipped too when it comes later in the list.
      if (skip.count(entry.Knowledge_ID)) {
        addSkips();
        continue;
      }
      const int a = m_ruleSet.GetKnowledge(entry.Knowledge_ID).nAction;
      // The comparison depends on the order of the action constants: those from
      // ZMT_ACTION_GENERATE_DATE upward are run here. A rule that doesn't match adds no skips.
      if ((a == ZMT_ACTION_GENERATE_TUPLE || a >= ZMT_ACTION_GENERATE_DATE) && BuildTuples(i, entry)) addSkips();
    }
  }
  LUMARIK_TRACE("Leaving CZMTAgent::GenerateTuple");
}

// Matches one rule around an anchor value. Each grid names one key, and the nearest value of that
// key is taken from the index. True means that all grids were met, which lets GenerateTuple apply
// the rule's skip list.
bool CZMTAgent::BuildTuples(size_t nKeyVal, const IndexEntry& entry) {
  const int nRule = entry.Knowledge_ID;
  if (nKeyVal >= m_vecKeyVal.size() || nRule < 0 || nRule >= m_ruleSet.GetRuleCount()) return false;
  if (m_mapKeyIndex.empty()) BuildKeyIndex();
  const Knowledge& Q = m_ruleSet.GetKnowledge(nRule);
  const CIntArray& pool = m_ruleSet.GetPool();
  const KeyVal K = m_vecKeyVal[nKeyVal];
  const int64_t P = static_cast<uint32_t>(K.para_id), O = static_cast<uint32_t>(K.offset);
  ZMTResult info;
  FillRuleInfo(nRule, info);
  const std::string strText =
      Q.argumentIds.nEnd > Q.argumentIds.nStart ? m_ruleSet.GetWordText(pool.Get(Q.argumentIds.nStart), false) : "";
  const int nTableName = m_ruleSet.GetBuiltinAttributeId(ZMT_ATTR_TABLENAME);
  const int nSingleDate = m_ruleSet.GetBuiltinAttributeId(ZMT_ATTR_SINGLE_DATE);
  const std::string strMarker = strText + "||rule_no:" + info.strRuleNo;
  Tuple U;
  // bKeep stays true while each grid is taken exactly once; only then is U stored or expanded as a
  // whole at the end.
  bool bDates = false, bKeep = true;
  for (const Grid& G : Q.vecGrids) {
    if (G.vecBlocks.size() != 1) {
      ReportError("Block count must be 1 in " + m_ruleSet.GridToText(G, Q.nAction));
      return false;
    }
    const Block& B = G.vecBlocks[0];
    if (B.nEnd <= B.nStart) return false;
    const int a = BlockKey(m_ruleSet, pool.Get(B.nStart));
    const bool n = B.nNegated != 0;
    // The first repeat number, 1 when the grid has none. Zero makes the grid optional, and values
    // other than 1 take the separate path below.
    const int c = RangeItem(pool, G.repeats, 0, 1);
    // This key isn't searched for. It is met by the first date that an earlier date rule
    // generated, and only if that date lies in the anchor's paragraph. The test for a >= 0 keeps
    // two unresolved ids from matching each other.
    if (a == nSingleDate && a >= 0) {
      if (m_vecGeneratedDate.empty() || m_vecGeneratedDate[0].para_id != K.para_id) return false;
      bDates = true;
      continue;
    }
    const KeyVal* pCand = nullptr;
    int64_t nBest = 0;
    auto it = m_mapKeyIndex.find(a);
    if (it != m_mapKeyIndex.end())
      for (const KeyVal& q : it->second) {
        const int64_t d = Distance(q, P, O);
        // An anchor with offset -1 has no usable position, so the window isn't applied to it.
        if (K.offset != -1 && d >= kNearWindow) continue;
        // The strict comparison keeps the earlier candidate when two are equally near.
        if (pCand == nullptr || d < nBest) {
          pCand = &q;
          nBest = d;
        }
      }
    // A negated grid fails when a value is near. A plain grid fails when none is, unless its
    // repeat number is zero or less.
    if ((n && pCand != nullptr) || (!n && pCand == nullptr && c > 0)) return false;
    if (c == 1) {
      if (pCand != nullptr && !n) U.push_back(*pCand);
      continue;
    }
    // A grid with another repeat number emits its own tuple, made of the values collected so far
    // plus its candidate, and doesn't extend U. Grids A once, B twice and C twice give the tuples
    // A, B and A, C.
    bKeep = false;
    if (pCand != nullptr) {
      Tuple T;
      if (BeginsWithTuple(strText))
        T.emplace_back(nTableName, strMarker, pCand->para_id, pCand->offset, pCand->org_para_text, pCand->rule_used);
      if (bDates) T.push_back(m_vecGeneratedDate[0]);
      T.insert(T.end(), U.begin(), U.end());
      T.push_back(*pCand);
      m_vecTuple.push_back(std::move(T));
    }
  }
  if (bKeep) {
    // For a date rule the collected values are the bounds of a period, not a tuple to store.
    if (Q.nAction == ZMT_ACTION_GENERATE_DATE) {
      ExpandReportDates(U, nRule);
    } else if (!U.empty()) {
      // An empty tuple would only be noise in the outputs.
      if (BeginsWithTuple(strText)) {
        // The marker is copied from the first value so that it carries that value's position and
        // source; only id and text are replaced.
        KeyVal marker = U[0];
        marker.id = nTableName;
        marker.key_value = strMarker;
        U.insert(U.begin(), marker);
      }
      // Only the tuple stored last is compared, and only when both have at least two entries, so a
      // repeat further back is kept. BuildTriples must come before the move, which leaves U
      // without its contents.
      if (!(!m_vecTuple.empty() && m_vecTuple.back().size() >= 2 && U.size() >= 2 && TuplesEqual(U, m_vecTuple.back()))) {
        BuildTriples(U, nRule);
        m_vecTuple.push_back(std::move(U));
      }
    }
  }
  return true;
}

void CZMTAgent::ExpandReportDates(const Tuple& U, int nRule) {
  // Cleared before any check, so after a failed expansion BuildTuples finds no date and rejects
  // rules that need one.
  m_vecGeneratedDate.clear();
  if (nRule < 0 || nRule >= m_ruleSet.GetRuleCount()) return;
  const Knowledge& Q = m_ruleSet.GetKnowledge(nRule);
  const CIntArray& pool = m_ruleSet.GetPool();
  // The argument has to be an attribute reference, which is negative; a word number or a missing
  // argument is reported.
  const int nItem = Q.argumentIds.nEnd > Q.argumentIds.nStart ? pool.Get(Q.argumentIds.nStart) : 0;
  if (Q.argumentIds.nEnd <= Q.argumentIds.nStart || nItem >= 0) {
    ReportError(m_ruleSet.GetWordText(nItem, false) + " is invalid! ");
    return;
  }
  std::string strKey, strShow;
  m_ruleSet.GetAttribute(-1 - nItem, strKey, strShow);
  if (strKey == "report_during" || strKey == "report_during_end") {
    if (U.empty()) return;
    // Each date is taken by value, so the prepared list keeps its own paragraphs while the copy
    // moves to the paragraph of the first bound, where BuildTuples compares it with the anchor.
    for (KeyVal kv : strKey == "report_during" ? m_vecDuringDate : m_vecDuringEndDate) {
      kv.para_id = U[0].para_id;
      m_vecGeneratedDate.push_back(kv);
    }
  } else if (strKey == "report_date") {
    // Three values are needed: the start in U[0], a connecting value in U[1] and the end in U[2].
    if (U.size() <= 2) {
      ReportError(" Invalid format need [startDate to EndDate].");
      return;
    }
    const int64_t y1 = LeadingNumber(U[0].key_value), y2 = LeadingNumber(U[2].key_value);
    // Years drive a loop: only plausible four-digit ranges of at most two centuries.
    if (y1 >= 1000 && y1 < y2 && y2 <= 9999 && y2 - y1 <= 200) {
      // The end year is left out of the loop and added after it. From "2019年" to "2021年6月" this
      // gives "2019年" and "2020年", then "2021年6月" with its text unshortened.
      for (int64_t y = y1; y < y2; ++y) {
        KeyVal kv = U[0];
        kv.key_value = std::to_string(y) + "年";
        m_vecGeneratedDate.push_back(kv);
      }
      KeyVal last = U[0];
      last.key_value = U[2].key_value;
      m_vecGeneratedDate.push_back(last);
    } else {
      ReportError(U[0].key_value + " or " + U[2].key_value + " is invalid this year number");
    }
  }
}

// Computes one number over all values of the key in the rule's first block. The first argument
// selects the operation and the second names the key under which the result is appended to
// m_vecKeyVal. An operation that isn't recognised still appends "0".
void CZMTAgent::GenerateSingleKey(int nRule) {
  if (nRule < 0 || nRule >= m_ruleSet.GetRuleCount()) return;
  const Knowledge& Q = m_ruleSet.GetKnowledge(nRule);
  const CIntArray& pool = m_ruleSet.GetPool();
  if (Q.vecGrids.empty() || Q.vecGrids[0].vecBlocks.empty()) return;
  const Block& B = Q.vecGrids[0].vecBlocks[0];
  if (B.nEnd <= B.nStart) return;
  const int a = BlockKey(m_ruleSet, pool.Get(B.nStart));
  const int nArgs = Q.argumentIds.nEnd - Q.argumentIds.nStart;
  auto argKey = [&](int k) {
    if (k >= nArgs) return -1;
    const int item = pool.Get(Q.argumentIds.nStart + k);
    return item < 0 ? -1 - item : m_ruleSet.GetAttributeId(m_ruleSet.GetWordText(item, false).c_str());
  };
  const int nOp = argKey(0), nTarget = argKey(1);
  if (m_mapKeyIndex.empty()) BuildKeyIndex();
  // Gives the reference below something lasting to bind to when the key has no values.
  static const std::vector<KeyVal> kNone;
  auto it = m_mapKeyIndex.find(a);
  const std::vector<KeyVal>& vals = it == m_mapKeyIndex.end() ? kNone : it->second;
  int64_t n = 0;
  if (nOp >= 0 && nOp == m_ruleSet.GetBuiltinAttributeId(ZMT_ATTR_SUM)) {
    // Only the leading digits count: "12元" and "30元" add up to 42.
    for (const KeyVal& kv : vals) n += LeadingNumber(kv.key_value);
  } else if (nOp >= 0 && nOp == m_ruleSet.GetBuiltinAttributeId(ZMT_ATTR_COUNT)) {
    // Counts distinct texts, so a, b, a gives 2.
    std::set<std::string> seen;
    for (const KeyVal& kv : vals) seen.insert(kv.key_value);
    n = static_cast<int64_t>(seen.size());
  } else if (nOp >= 0 && nOp == m_ruleSet.GetBuiltinAttributeId(ZMT_ATTR_MAX)) {
    CNumUtility num(true);
    for (const KeyVal& kv : vals) {
      NumberingItem item;
      num.ParseNumbering(kv.key_value, item);
      n = std::max<int64_t>(n, item.number);
    }
    // When values exist but none parses to a number above zero, the highest number is taken as 1.
    if (n == 0 && !vals.empty()) n = 1;
  }
  ZMTResult info;
  FillRuleInfo(nRule, info);
  m_vecKeyVal.emplace_back(nTarget, std::to_string(n), 0, 0, "", info.strRuleNo);
}

// ---- look-ups ----

int CZMTAgent::FindKeyValuesById(int nKey, KeyVal& out, int nParaId, int nOffset) {
  if (m_mapKeyIndex.empty()) BuildKeyIndex();
  auto it = m_mapKeyIndex.find(nKey);
  if (it == m_mapKeyIndex.end()) return -1;
  // Ids and offsets compare unsigned, as the key values store them.
  const int64_t P = static_cast<uint32_t>(nParaId), O = static_cast<uint32_t>(nOffset);
  for (const KeyVal& q : it->second) {
    // Offset -1 accepts the first value anywhere. Otherwise the offset is compared on its own,
    // whatever the paragraph: from paragraph 10, offset 50, a value at 12, 60 is accepted and one
    // at 12, 40 is not.
    if (nOffset == -1 ||
        (Distance(q, P, O) < kNearWindow && static_cast<uint32_t>(q.offset) >= static_cast<uint32_t>(nOffset))) {
      out = q;
      return 1;
    }
  }
  return -1;
}

int CZMTAgent::FindKeyValue(const std::string& strName, KeyVal& out) {
  const int id = m_ruleSet.GetAttributeId(strName.c_str());
  if (id < 0) return -1;
  return FindKeyValuesById(id, out, -1, -1);
}

// An unknown name returns 1 with empty text; -1 means that the attribute exists but has no value.
int CZMTAgent::GetKeyValueText(const std::string& strName, std::string& strOut) {
  strOut.clear();
  const int id = m_ruleSet.GetAttributeId(strName.c_str());
  if (id < 0) return 1;
  KeyVal kv;
  if (FindKeyValuesById(id, kv, -1, -1) != 1) return -1;
  strOut = kv.key_value;
  return 1;
}

// Returns -1 for an unknown name and leaves vecOut untouched, since it is cleared only afterwards.
// A known name without values gives 0 and an empty list.
int CZMTAgent::GetKeyValueList(const std::string& strName, std::vector<KeyVal>& vecOut) {
  const int id = m_ruleSet.GetAttributeId(strName.c_str());
  if (id < 0) return -1;
  if (m_mapKeyIndex.empty()) BuildKeyIndex();
  vecOut.clear();
  auto it = m_mapKeyIndex.find(id);
  if (it != m_mapKeyIndex.end()) vecOut = it->second;
  return static_cast<int>(vecOut.size());
}

int CZMTAgent::FindNearestKeyValues(int nKey, std::vector<KeyVal>& vecOut, int nParaId, int nOffset, int nDirection,
                                    bool bNearestOnly) {
  vecOut.clear();
  if (m_mapKeyIndex.empty()) BuildKeyIndex();
  auto it = m_mapKeyIndex.find(nKey);
  if (it == m_mapKeyIndex.end()) return 0;
  // Ids and offsets compare unsigned, as the key values store them.
  const int64_t P = static_cast<uint32_t>(nParaId), O = static_cast<uint32_t>(nOffset);
  int64_t nBest = 0;
  for (const KeyVal& q : it->second) {
    const int64_t d = Distance(q, P, O);
    bool bCounts = nOffset == -1;
    if (!bCounts && d < kNearWindow) {
      const uint32_t qo = static_cast<uint32_t>(q.offset), o = static_cast<uint32_t>(nOffset);
      // Direction 0 takes values at or after the offset, 1 those at or before it, and other
      // numbers take both sides.
      bCounts = nDirection == 0 ? qo >= o : nDirection == 1 ? qo <= o : true;
    }
    if (!bCounts) continue;
    if (!bNearestOnly) {
      vecOut.push_back(q);
    } else if (vecOut.empty()) {
      vecOut.push_back(q);
      nBest = d;
    } else if (d < nBest) {
      // Slot 0 is overwritten, so the list never holds more than one value in this mode, and a tie
      // keeps the earlier one.
      vecOut[0] = q;
      nBest = d;
    }
  }
  return static_cast<int>(vecOut.size());
}
