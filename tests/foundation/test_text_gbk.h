// UTF-8 to GBK for the text-utility tests, through an explicit iconv descriptor.
#pragma once
#include <iconv.h>

#include <stdexcept>
#include <string>

namespace lumarik_test {

inline std::string Gbk(const std::string& strUtf8) {
  iconv_t cd = iconv_open("GBK", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open GBK");
  std::string strIn = strUtf8;
  std::string strOut(strIn.size() * 2 + 8, '\0');
  char* pIn = &strIn[0];
  char* pOut = &strOut[0];
  size_t nIn = strIn.size(), nOut = strOut.size();
  size_t r = iconv(cd, &pIn, &nIn, &pOut, &nOut);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) throw std::runtime_error("iconv to GBK: " + strUtf8);
  strOut.resize(strOut.size() - nOut);
  return strOut;
}

}  // namespace lumarik_test
