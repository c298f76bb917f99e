// The text tables behind "charset.type" and the POS maps (data/segment/charset.txt and tagset.txt):
// read by the data builder, which writes the engine's files from them, and by the tests.
#pragma once
#include <string>
#include <vector>

class CCharset;

// One row of the tag set: its names in the four POS maps, in the maps' order of slots.
struct TagSetRow {
  std::string strTag;        // slot 0, the TagSet file
  std::string strFirst;      // slot 1, "Vorda_First.map"
  std::string strPKU;        // slot 2, "PKU.map"
  std::string strPKUFirst;   // slot 3, "PKU_First.map"
};

// Fills cs from the class table (codes no line names get class 0). False with the reason in strError.
bool ReadCharsetTable(const std::string& strPath, CCharset& cs, std::string& strError);
// The rows in index order; false when the file cannot be read or an index is out of order.
bool ReadTagSetTable(const std::string& strPath, std::vector<TagSetRow>& vRows, std::string& strError);
