#pragma once
// The old body format: LZHUF, that is LZSS over a 4096-byte window whose
// literals, match lengths and upper position bits are coded with an adaptive
// Huffman tree, the low six position bits sent plain.
//
// Stream layout, from the body offset of the issue file:
//   0   4    text length, 32-bit little-endian signed
//   4   ...  the coded bits, most significant bit of each byte first;
//            past the end of the file every bit reads as zero

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace pelda::issue {

constexpr int lzhuf_window_size = 4096;
constexpr int lzhuf_lookahead = 60;    // the longest match
constexpr int lzhuf_threshold = 2;     // matches code lengths 3..60
constexpr int lzhuf_symbol_count = 314; // 256 literals + 58 match lengths
constexpr int lzhuf_tree_size = 627;   // 2 x symbols - 1
constexpr int lzhuf_root = lzhuf_tree_size - 1;
constexpr uint16_t lzhuf_frequency_limit = 0x8000; // the root's frequency that rebuilds the tree

// The adaptive Huffman tree. Nodes are kept in ascending order of
// frequency; an inner node's children are child[n] and child[n] + 1, a leaf
// holds tree_size + symbol in child[].
struct LzhufTree {
    std::array<uint16_t, lzhuf_tree_size + 1> frequency{}; // the last entry is a 0xFFFF guard
    std::array<int16_t, lzhuf_tree_size + lzhuf_symbol_count> parent{}; // [tree_size + s]: leaf of s
    std::array<int16_t, lzhuf_tree_size> child{};
};

void start_tree(LzhufTree& tree);
void update_tree(LzhufTree& tree, int symbol);
void rebuild_tree(LzhufTree& tree);

// Every way a decode can fail; lzhuf_error_text gives the message text.
enum class LzhufError : uint8_t {
    None,
    CannotOpen,       // the issue file does not open
    CannotSeekMedia,  // the media base field cannot be reached
    CannotSeekBody,   // the body cannot be reached
    CannotReadLength, // fewer than four bytes where the text length stands
    OutOfMemory,      // the declared length cannot be held
};
const char* lzhuf_error_text(LzhufError error);

// Decodes a whole stream held in memory (length field included) into
// `text`, drawing the progress squares on the console when asked.
LzhufError decode_lzhuf_stream(std::span<const uint8_t> stream, std::string& text, bool draw_progress);

// Reads the media base of an old-format issue file and unpacks its body into
// the issue text, with the progress bar. On failure it prints the decoder's
// message and ends the program with exit code 1.
int load_lzhuf_body(const char* file_name, int32_t body_offset);

} // namespace pelda::issue
