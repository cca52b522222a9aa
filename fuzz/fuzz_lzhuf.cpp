// Random streams into the LZHUF decoder, and our encoder's output back
// through it: no stream may crash it or make it read or write out of bounds,
// and whatever the encoder makes must decode to the text it was given.
// Streams of a few hundred bytes rarely decode the 32,768 symbols that
// rebuild the tree, so the input also drives the tree directly as a symbol
// sequence across a rebuild and on with the rebuilt tree.

#include "common/lzhuf_encoder.h"
#include "issue/lzhuf.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using pelda::issue::LzhufTree;

// Every declared length is taken modulo this. Past the end of an input of
// at most a few KB every bit reads as zero, and decoding more text out of
// zeros finds nothing new, only slows every input down.
constexpr uint32_t max_declared_length = 1u << 13;

// Getting to a rebuild takes 32,768 updates of the tree, far too many to
// make for every input. They are made once, for a few trees of different
// shapes that stop this many updates short of the rebuild; each input goes
// on from a copy of one of them, across the rebuild and as far again.
constexpr int updates_before_rebuild = 512;

int shaped_symbol(int shape, uint32_t step)
{
    switch (shape) {
    case 0: return static_cast<int>(step % pelda::issue::lzhuf_symbol_count); // every symbol alike
    case 1: return 'e';                                                      // one symbol only
    case 2: return static_cast<int>("the quick brown fox jumps over a lazy dog "[step % 42]); // text
    default: // few symbols often, many rarely
        uint32_t x = step * 2654435761u;
        return static_cast<int>((x >> 16) % (x & 0x100 ? 314 : 8));
    }
}

const LzhufTree& tree_near_rebuild(int shape)
{
    static const std::array<LzhufTree, 4> trees = [] {
        std::array<LzhufTree, 4> made;
        for (int s = 0; s < 4; ++s) {
            LzhufTree& tree = made[static_cast<size_t>(s)];
            pelda::issue::start_tree(tree);
            for (uint32_t step = 0; tree.frequency[pelda::issue::lzhuf_root] <
                                    pelda::issue::lzhuf_frequency_limit - updates_before_rebuild;
                 ++step)
                pelda::issue::update_tree(tree, shaped_symbol(s, step));
        }
        return made;
    }();
    return trees[static_cast<size_t>(shape)];
}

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
        issue::LzhufTree tree = tree_near_rebuild(data[0] % 4);
        for (int step = 0; step < 2 * updates_before_rebuild; ++step) {
            size_t at = static_cast<size_t>(step) % size;
            int symbol = (data[at] + (step & 1) * 58) % issue::lzhuf_symbol_count;
            issue::update_tree(tree, symbol);
        }
        // Nodes stay in order of frequency, which the decoder relies on.
        for (int n = 0; n < issue::lzhuf_root; ++n)
            if (tree.frequency[static_cast<size_t>(n)] > tree.frequency[static_cast<size_t>(n) + 1])
                std::abort();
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
