#pragma once
// An LZHUF encoder, for making old-format issues of any content: LZSS over
// the 4096-byte window (matches of 3..60 bytes) with literals and match
// lengths coded by the adaptive Huffman tree and positions by the standard
// position tables. The reader only decodes; this is its counterpart for
// fixtures and tools. Its tree code is written apart from the decoder's on
// purpose, so that a round trip checks one against the other.

#include <cstddef>
#include <string>

namespace pelda::tools {

struct LzhufEncodeStats {
    size_t symbols = 0; // literals and matches coded
    size_t matches = 0;
};

// The whole stream: the 4-byte little-endian text length, then the coded
// bits, most significant first, the last byte padded with zero bits.
std::string lzhuf_encode(const std::string& text, LzhufEncodeStats* stats = nullptr);

} // namespace pelda::tools
