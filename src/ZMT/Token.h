// One segmented token of the text the rule agent scans.
#pragma once
#include <string>

struct Token {
  // Id of the word in the rule set's word dictionary; when the word is not in it, the id of the tag;
  // negative when neither is known.
  int id = -1;
  std::string word;  // UTF-8 as the engine returns it
  std::string tag;   // with its leading slash ("/n", "/wd"), or the markers "/LB" and "/LE"
  int offset = 0;    // byte offset in the scanned text, filled in by the proofreading pass
};
