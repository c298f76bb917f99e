// Helpers of the rule-set tests.
#pragma once
#include <json/json.h>

#include <string>

#include "ZMT/ZMTRuleSet.h"
#include "foundation/LastError.h"
#include "test_support.h"

namespace zmt_test {

// The JSON form of a rule.
inline std::string RuleJson(const std::string& strNo, const std::string& strRule, const std::string& strAction,
                            const std::string& strField = "", const std::string& strArgument = "",
                            const std::string& strKgset = "", const std::string& strName = "", int nCredit = 0) {
  Json::Value v(Json::objectValue);
  v["no"] = strNo;
  v["rule"] = strRule;
  v["action"] = strAction;
  v["field"] = strField;
  v["argument"] = strArgument;
  v["kgset"] = strKgset;
  v["name"] = strName.empty() ? "rule" + strNo : strName;
  v["credit"] = nCredit;
  Json::StreamWriterBuilder b;
  return Json::writeString(b, v);
}

inline Json::Value ParseJson(const std::string& s) {
  Json::CharReaderBuilder b;
  Json::Value v;
  std::string err;
  std::unique_ptr<Json::CharReader> r(b.newCharReader());
  r->parse(s.data(), s.data() + s.size(), &v, &err);
  return v;
}

// Every text that the management calls give of a rule set, joined.
inline std::string AllTexts(CZMTRuleSet& set) {
  std::string s = set.GetRuleListId();
  for (int i = 0; i < set.GetRuleCount(); ++i) s += std::string("\n#") + set.GetRuleInfo(i);
  return s;
}

// A small rule set of every rule form.
inline void AddSmallSet(CZMTRuleSet& set) {
  const std::string rules[] = {
      RuleJson("1.1", "{[北京]}{[大学]}", "extract", "text", "school|学校;", "school:A,K;", "北京的大学"),
      RuleJson("1.2", "{[大学]}", "extract", "", "unit:{[0-9]+}", "", "大学"),
      RuleJson("2.1", "{[指导教师]}+{[/nr]}s", "extract", "", "supervisor|导师:{.+}", "supervisor:A,S;x:E", "导师"),
      RuleJson("2.2", "{[-(不)]}{[合格]}", "insert", "", "3:{abc};note", "", "insert one", 5),
      RuleJson("3.1", "{[price;cost]2+3+[/m]}", "myaction", "price|unit price", "", "price:R,T,H", "kept"),
      RuleJson("3.2", "{[supervisor]}s{[school]}", "generate_tuple", "", "sum;count", "", "tuple"),
      RuleJson("3.3", "{[a^]b;c]}", "update", "header", "x:{y}", "", "escaped"),
  };
  for (const std::string& r : rules) ASSERT_GE(set.AddRule(r.c_str()), 0) << r << " " << GetLastErrorCopy();
}

}  // namespace zmt_test
