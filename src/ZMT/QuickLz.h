// Decoder of the compressed reply blocks of the search servers (QuickLZ 1.5 format, level 1).
#pragma once
#include <cstddef>
#include <string>

// The sizes a block's header declares; false when the block is shorter than its header.
bool QuickLzHeader(const unsigned char* pBlock, size_t nLength, size_t& nCompressed, size_t& nDecompressed,
                   size_t& nHeader);
// The decompressed size the header declares, 0 for a block shorter than its header.
size_t QuickLzDecompressedSize(const unsigned char* pBlock, size_t nLength);
// Decodes one whole block of nLength bytes into strOut. The block must be exactly as long as its header
// says, and decode to at most nMaxOut bytes. 1 decoded; 0 a stored block whose sizes disagree (strOut
// empty); -1 damaged (strErr says why). Never reads past the block nor writes past the declared size.
int QuickLzDecompress(const unsigned char* pBlock, size_t nLength, size_t nMaxOut, std::string& strOut,
                      std::string& strErr);
