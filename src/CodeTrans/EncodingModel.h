// The encoding-recognition model "CodeTrans.model" used by DetectEncoding (STLCodeTrans.h).
//
// Layout (little-endian): two tables of 0x6000 uint16 (kept, not consulted by the detection), an
// int32 node count n, then n nodes {int32 base, int32 check, int32 failure link, int32 value}.
// The automaton reads bytes from node 0: the cell base(s) + byte is taken when its check is s;
// otherwise a state other than 0 follows its failure link and reads the byte again.
// A cell's value packs four scores of 0..19 (stored as score + 9) in base 20, the last one above;
// kEncodingNeutralValue carries no score, and a value with bits at or above bit 20 ends the
// detection with the encoding code (value >> 20).
#pragma once
#include <cstdint>
#include <string>

constexpr int kEncodingTableUnits = 0x6000;
constexpr int kEncodingNodeOffset = 0x18004;
constexpr int32_t kEncodingNeutralValue = 75789;
constexpr int kEncodingExitShift = 20;

// 0, or -1 (no file or short first table), -2, -3, -4, -127; every failure frees what was loaded.
int LoadEncodingModel(const std::string& strPath);
void FreeEncodingModel();
bool IsEncodingModelLoaded();
