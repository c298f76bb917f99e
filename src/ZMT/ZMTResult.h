// The finding of one matched rule or built-in proofreading rule.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ZMTResult {
  int32_t Knowledge_ID = -1;             // index of the compiled rule; -1 for the proofreading rules
  std::string strRuleNo;                 // the rule's no (a label for the proofreading rules)
  std::string strAction;                 // action name, "update" or "delete" for the proofreading rules
  std::vector<std::string> vecArgs;      // an update carries the replacement first and the code last
  int32_t nCredit = 0;
  int32_t nFlag = 0;
  std::vector<int32_t> vecValueParaId;   // may be shorter than the values: a missing one is nParaId
  std::vector<int32_t> vecValueOffset;   // may be shorter than the values: a missing one is nOffset
  std::vector<std::string> vecValue;     // the values found; the first is the text in the document
  int32_t nParaId = 0;                   // the paragraph scanned
  int32_t nOffset = 0;                   // byte offset of the finding in the scanned text
  std::string strSentence;               // the text scanned, without blanks (set when the agent keeps it)

  // Ready for the next finding of the same paragraph.
  void Reset(int32_t nParagraphId) {
    Knowledge_ID = -1;
    nCredit = 0;
    nOffset = 0;
    strRuleNo.clear();
    strAction.clear();
    vecArgs.clear();
    vecValueParaId.clear();
    vecValueOffset.clear();
    vecValue.clear();
    nParaId = nParagraphId;
  }
};

// One cell of a parameter table.
struct ArgumentRecord {
  std::string file_name, section_no, section_name, row_name, col_name, value;
};

// Entity, attribute, val in the entity-attribute list; head, relation, tail in the relation list.
struct Triple {
  std::string a, b, c;
};
