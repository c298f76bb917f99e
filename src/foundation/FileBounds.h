// Size checks shared by the binary data-file loaders.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "data files are little-endian");

namespace lumarik_file {

// Bytes from the current position to the end of the file (0 when unknown).
int64_t RemainingBytes(FILE* fp);
// Size of an open file, -1 when unknown.
int64_t FileSize(FILE* fp);
// Writes the text as a text-mode file would store it: every line feed as CR LF
// (an existing CR LF stays one). Returns false on a write error.
bool WriteTextMode(FILE* fp, const std::string& strText);

}  // namespace lumarik_file
