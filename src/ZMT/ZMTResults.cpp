// Findings of matched rules and the key values made from them.
#include <algorithm>
#include <cstdio>

#include "ZMT/ZMTAgent.h"
#include "ZMT/ZMTRuleSet.h"

namespace {

uint32_t U(int32_t n) { return static_cast<uint32_t>(n); }

}  // namespace

void CZMTAgent::FillRuleInfo(int nRule, ZMTResult& result) const {
  if (nRule < 0 || nRule >= m_ruleSet.GetRuleCount()) return;
  if (m_vecRuleInfo.size() != static_cast<size_t>(m_ruleSet.GetRuleCount()))
    m_vecRuleInfo.assign(static_cast<size_t>(m_ruleSet.GetRuleCount()), RuleInfo());
  RuleInfo& info = m_vecRuleInfo[static_cast<size_t>(nRule)];
  if (!info.bFilled) {
    ZMTRule rule;
    m_ruleSet.RuleFromKnowledge(nRule, rule);
    info.strNo = rule.strNo;
    info.strAction = m_ruleSet.GetActionName(m_ruleSet.GetKnowledge(nRule).nAction);
    info.vecArgs = rule.vecArguments;
    info.nCredit = rule.nCredit;
    info.nFlag = rule.nFlag;
    info.bFilled = true;
  }
  result.strRuleNo = info.strNo;
  result.strAction = info.strAction;
  result.vecArgs = info.vecArgs;
  result.nCredit = info.nCredit;
  result.nFlag = info.nFlag;
}

namespace {
// The key id that an argument names ("name|show:{pattern}"), -1 when none.
int ArgumentKeyId(const CZMTRuleSet& set, const std::vector<std::string>& vecArgs, size_t n) {
  if (n >= vecArgs.size()) return -1;
  std::string strName, strShow, strValue;
  CZMTRuleSet::SplitWordSpec(vecArgs[n], strName, strShow, strValue);
  if (strName.empty()) return -1;
  const int id = set.GetAttributeId(strName.c_str());
  return id >= 0 ? id : -1;
}
}  // namespace

int CZMTAgent::AddResult(ZMTResult& R) {
  if (!m_vecZMTResult.empty()) {
    const ZMTResult& last = m_vecZMTResult.back();
    if (last.nParaId == R.nParaId && last.strRuleNo == R.strRuleNo && last.nOffset == R.nOffset) {
      if (last.vecValue.empty() && R.vecValue.empty()) return -1;
      if (!last.vecValue.empty() && !R.vecValue.empty() && last.vecValue[0] == R.vecValue[0]) return -1;
    }
  }
  // The action id, not the first letter: unit_extract also begins with "u".
  const int a = m_ruleSet.GetActionId(R.strAction.c_str(), true);
  if (a == ZMT_ACTION_UPDATE && !R.vecArgs.empty() && R.vecValue.size() == 1 && R.vecArgs[0] == R.vecValue[0])
    return -2;
  // The text as given: offsets are counted in it.
  R.strSentence = m_sOrgText;
  if (!R.vecValue.empty()) {
    for (const ZMTResult& e : m_vecZMTResult) {
      if (e.strRuleNo == R.strRuleNo && e.nParaId == R.nParaId && e.vecValue.size() == R.vecValue.size() &&
          e.vecValue[0] == R.vecValue[0] && !e.vecValueOffset.empty() && !R.vecValueOffset.empty() &&
          e.vecValueOffset[0] == R.vecValueOffset[0])
        return -3;
    }
  }
  m_vecZMTResult.push_back(R);
  // Check findings (proofreading, insert, update, delete) are no extracted values.
  if (R.Knowledge_ID < 0 || R.Knowledge_ID >= m_ruleSet.GetRuleCount() || a == ZMT_ACTION_INSERT ||
      a == ZMT_ACTION_UPDATE || a == ZMT_ACTION_DELETE)
    return static_cast<int>(m_vecZMTResult.size());
  auto paraOf = [&](size_t i) { return i < R.vecValueParaId.size() ? R.vecValueParaId[i] : R.nParaId; };
  auto offsetOf = [&](size_t i) { return i < R.vecValueOffset.size() ? R.vecValueOffset[i] : R.nOffset; };
  const size_t nArgs = R.vecArgs.size();
  if (a == ZMT_ACTION_TABLEEXTRACT && nArgs > 0 && R.vecValue.size() > nArgs) {
    Table table;
    for (size_t i = 0; i + nArgs <= R.vecValue.size(); i += nArgs) {
      std::vector<KeyVal> row;
      for (size_t j = 0; j < nArgs; ++j)
        row.emplace_back(ArgumentKeyId(m_ruleSet, R.vecArgs, j), R.vecValue[i + j], paraOf(i + j), offsetOf(i + j),
                         R.vecValue[i + j], R.strRuleNo);
      BuildTriples(row, R.Knowledge_ID);
      table.push_back(std::move(row));
    }
    m_vecTable.push_back(std::move(table));
  } else if (R.vecValue.size() == 1) {
    KeyVal kv(ArgumentKeyId(m_ruleSet, R.vecArgs, 0), R.vecValue[0], paraOf(0), offsetOf(0), m_sOrgText, R.strRuleNo);
    m_vecKeyVal.push_back(kv);
    if (R.Knowledge_ID >= 0 && R.Knowledge_ID < m_ruleSet.GetRuleCount() && !kv.key_value.empty()) {
      const Knowledge& K = m_ruleSet.GetKnowledge(R.Knowledge_ID);
      if (!K.vecKgset.empty() && K.vecKgset[0].aFlags[KGSET_ENTITY]) m_vecEntity.push_back(kv);
    }
  } else {
    Tuple tuple;
    for (size_t i = 0; i < R.vecValue.size(); ++i)
      tuple.emplace_back(ArgumentKeyId(m_ruleSet, R.vecArgs, i), R.vecValue[i], paraOf(i), offsetOf(i), m_sOrgText,
                         R.strRuleNo);
    BuildTriples(tuple, R.Knowledge_ID);
    m_vecTuple.push_back(std::move(tuple));
  }
  return static_cast<int>(m_vecZMTResult.size());
}

void CZMTAgent::SortKeyValues() {
  std::stable_sort(m_vecKeyVal.begin(), m_vecKeyVal.end(), CompareKeyVal);
  size_t i = 0;
  while (i + 1 < m_vecKeyVal.size()) {
    const KeyVal& cur = m_vecKeyVal[i];
    const KeyVal& next = m_vecKeyVal[i + 1];
    const uint64_t nCurEnd = static_cast<uint64_t>(U(cur.offset)) + cur.key_value.size();
    const uint64_t nNextEnd = static_cast<uint64_t>(U(next.offset)) + next.key_value.size();
    if (next.para_id == cur.para_id && next.id == cur.id && U(next.offset) >= U(cur.offset) &&
        U(next.offset) < nCurEnd && nNextEnd >= nCurEnd)
      m_vecKeyVal.erase(m_vecKeyVal.begin() + static_cast<long>(i) + 1);
    else
      ++i;
  }
}

void CZMTAgent::BuildKeyIndex() {
  m_mapKeyIndex.clear();
  for (const KeyVal& kv : m_vecKeyVal) m_mapKeyIndex[kv.id].push_back(kv);
  for (const Tuple& t : m_vecTuple)
    for (const KeyVal& kv : t) m_mapKeyIndex[kv.id].push_back(kv);
  for (auto& entry : m_mapKeyIndex) {
    std::vector<KeyVal>& list = entry.second;
    std::stable_sort(list.begin(), list.end(), CompareKeyVal);
    std::vector<KeyVal> kept;
    for (KeyVal& kv : list) {
      if (!kept.empty() && kept.back().para_id == kv.para_id && kept.back().offset == kv.offset) continue;
      kept.push_back(std::move(kv));
    }
    list = std::move(kept);
  }
}

Json::Value CZMTAgent::KeyValToJson(const KeyVal& kv) const {
  Json::Value o(Json::objectValue);
  char sz[16];
  std::snprintf(sz, sizeof sz, "%08X", U(kv.para_id));
  o["para_id"] = sz;
  o["id"] = kv.id;
  std::string strName, strShow;
  if (kv.id >= 0) m_ruleSet.GetAttribute(kv.id, strName, strShow);
  o["attribute"] = strName;
  o["name"] = strShow;
  o["key_value"] = kv.key_value;
  o["offset"] = U(kv.offset);
  o["org_para_text"] = kv.org_para_text;
  o["rule_used"] = kv.rule_used;
  return o;
}
