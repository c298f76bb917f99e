// One record of a tagged word import (word, tag, weight, flag).
#pragma once
#include <cstdint>
#include <string>

struct WordTagEntry {
  std::string strWord;
  std::string strTag;
  int32_t nWeight = 0;
  int32_t nFlag = 0;
};
