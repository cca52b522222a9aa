// Random streams into the LZHUF decoder, and our encoder's output back
// through it: no stream may crash it or make it read or write out of bounds,
// and whatever the encoder makes must decode to the text it was given.
// Streams of a few hundred bytes rarely decode the 32,450 symbols that
// rebuild the tree, so the input also drives the tree directly as a symbol
// sequence, long enough to rebuild it and go on with the rebuilt tree.

#include "common/lzhuf_encoder.h"
#include "issue/lzhuf.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int symbol_steps = 40000; // a rebuild comes after about 32450

// Every declared length is taken modulo this, so one input costs at most
// 64 KB of text and its memory stays small.
constexpr uint32_t max_declared_length = 1u << 16;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace pelda;
    std::vector<uint8_t> stream(data, data + size);
    if (stream.size() >= 4) {
        uint32_t length = 0;
        std::memcpy(&length, stream.data(), 4);
        length %= max_declared_length;
        std::memcpy(stream.data(), &length, 4);
    }
    std::string text;
    issue::LzhufError error = issue::decode_lzhuf_stream(stream, text, false);
    if (stream.size() < 4 ? error != issue::LzhufError::CannotReadLength : error != issue::LzhufError::None)
        std::abort();

    if (size > 0) {
        issue::LzhufTree tree;
        issue::start_tree(tree);
        for (int step = 0; step < symbol_steps; ++step) {
            size_t at = static_cast<size_t>(step) % size;
            int symbol = (data[at] + (step & 1) * 58) % issue::lzhuf_symbol_count;
            issue::update_tree(tree, symbol);
        }
    }

    // The input read as a text must survive our encoder and the decoder.
    std::string original(reinterpret_cast<const char*>(data), size);
    std::string packed = tools::lzhuf_encode(original);
    std::string unpacked;
    issue::decode_lzhuf_stream({reinterpret_cast<const uint8_t*>(packed.data()), packed.size()}, unpacked, false);
    if (unpacked != original)
        std::abort();
    return 0;
}
