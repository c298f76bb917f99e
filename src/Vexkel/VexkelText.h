// Text conversions of the keyword scanner that keep, for every output byte, where its character
// came from, so that a hit found in a converted and normalised text maps back to the caller's text.
#pragma once
#include <string>
#include <vector>

// Per output byte: the byte range [start, end) of its character in the source.
struct OffsetMap {
  std::vector<int> vStart;
  std::vector<int> vEnd;
  void Clear() {
    vStart.clear();
    vEnd.clear();
  }
  void Push(int nStart, int nEnd) {
    vStart.push_back(nStart);
    vEnd.push_back(nEnd);
  }
  // The source range of output bytes [nOffset, nOffset + nLength); false when outside the map.
  bool Map(int nOffset, int nLength, int& nSourceStart, int& nSourceEnd) const;
};

// UTF-8 to GBK; a character without a GBK form becomes '?'.
void Utf8ToGbkMapped(const std::string& strUtf8, std::string& strGbk, OffsetMap& map);
// GBK to UTF-8; a byte pair that is no GBK character becomes '?'.
void GbkToUtf8Mapped(const std::string& strGbk, std::string& strUtf8, OffsetMap& map);
std::string GbkToUtf8(const std::string& strGbk);
std::string Utf8ToGbk(const std::string& strUtf8);
// Whether every byte pair of the text is a GBK character.
bool IsValidGbk(const std::string& strText);
// NormalizeForMatch, character by character, with the source range of every output byte.
void NormalizeMapped(const std::string& strText, std::string& strOut, OffsetMap& map);
// map2 after map1: for every byte of the second output, the range in the first source.
void ComposeMaps(const OffsetMap& inner, const OffsetMap& outer, OffsetMap& out);
