// Helpers of the rule-agent tests: a rule set built from rule texts and a segmenter over a small
// vocabulary, so that matching is tested on known tokens.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "ZMT/ZMTAgent.h"
#include "ZMT/ZMTRuleSet.h"
#include "test_support.h"
#include "zmt_fixture.h"

namespace zmt_test {

// Longest vocabulary word first; other bytes become one character tagged "/x", runs of ASCII letters
// or digits one word tagged "/en".
class VocabSegmenter {
 public:
  explicit VocabSegmenter(std::vector<std::pair<std::string, std::string>> vocab) : m_vocab(std::move(vocab)) {}
  std::string operator()(const std::string& s) const {
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
      size_t nBest = 0;
      std::string strTag;
      for (const auto& w : m_vocab)
        if (w.first.size() > nBest && s.compare(i, w.first.size(), w.first) == 0) {
          nBest = w.first.size();
          strTag = w.second;
        }
      if (s[i] == ' ') {  // the engine splits at blanks
        ++i;
        continue;
      }
      if (nBest == 0) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (isalnum(c)) {
          while (i + nBest < s.size() && isalnum(static_cast<unsigned char>(s[i + nBest]))) ++nBest;
          strTag = "/en";
        } else {
          nBest = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
          strTag = "/x";
        }
      }
      if (!out.empty()) out += ' ';
      out += s.substr(i, nBest) + strTag;
      i += nBest;
    }
    return out;
  }

 private:
  std::vector<std::pair<std::string, std::string>> m_vocab;
};

// A rule set in a temp folder with the given rules (JSON texts); the test fails when one is refused.
struct AgentFixture {
  explicit AgentFixture(const std::vector<std::string>& vecRules,
                        std::vector<std::pair<std::string, std::string>> vocab = {})
      : set(lumarik_test::MakeTempDir("agent"), 1), seg(std::move(vocab)) {
    for (const std::string& r : vecRules) {
      const int n = set.AddRule(r.c_str());
      EXPECT_GE(n, 0) << r << " " << GetLastErrorCopy();
    }
  }
  // A fresh agent with the segmenter, debug messages on.
  std::unique_ptr<CZMTAgent> Agent(bool bDebug = true) {
    std::unique_ptr<CZMTAgent> p(new CZMTAgent(set));
    p->SetSegmenter(seg);
    p->SetDebug(bDebug);
    return p;
  }
  CZMTRuleSet set;
  VocabSegmenter seg;
};

// The values of the agent's findings, one text per finding ("v1|v2").
inline std::vector<std::string> FoundValues(const CZMTAgent& agent) {
  std::vector<std::string> out;
  for (const ZMTResult& r : agent.Results()) {
    std::string s;
    for (size_t i = 0; i < r.vecValue.size(); ++i) s += (i ? "|" : "") + r.vecValue[i];
    out.push_back(s);
  }
  return out;
}

// Every "process" message of the agent's debug object, joined by new lines.
inline std::string ProcessMessages(const CZMTAgent& agent) {
  std::string s;
  const Json::Value& d = agent.DebugJson()["debug"];
  for (const Json::Value& text : d)
    for (const Json::Value& m : text["process"]) s += m.asString() + "\n";
  return s;
}

}  // namespace zmt_test
