#include <fstream>
#include <iostream>
#include <iterator>

#include "Command.h"

bool ReadSource(const std::string& strSource, std::string& strOut) {
  if (strSource.empty() || strSource == "-") {
    strOut.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    return true;
  }
  std::ifstream in(strSource, std::ios::binary);
  if (!in) return false;
  strOut.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}
