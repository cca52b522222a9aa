#include "common/lzhuf_encoder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace pelda::tools {

namespace {

constexpr int window = 4096;
constexpr int lookahead = 60;
constexpr int min_match = 3;
constexpr int symbol_count = 314;
constexpr int node_count = 2 * symbol_count - 1;
constexpr int root = node_count - 1;
constexpr int leaf_mark = node_count; // a leaf's link down is leaf_mark + symbol
constexpr unsigned frequency_limit = 0x8000;
constexpr int max_chain = 256; // candidates tried per position

// The adaptive Huffman model, kept exactly as the decoder keeps it: nodes in
// ascending frequency, sibling pairs at (down[n], down[n] + 1).
struct HuffmanModel {
    std::vector<unsigned> freq;
    std::vector<int> up;   // parent of a node; up[leaf_mark + s] is the leaf of s
    std::vector<int> down; // first child of an inner node, leaf_mark + s for a leaf
};

void link_children(HuffmanModel& m, int node)
{
    int first = m.down[static_cast<size_t>(node)];
    m.up[static_cast<size_t>(first)] = node;
    if (first < leaf_mark)
        m.up[static_cast<size_t>(first) + 1] = node;
}

void model_start(HuffmanModel& m)
{
    m.freq.assign(node_count + 1, 0);
    m.up.assign(node_count + symbol_count, 0);
    m.down.assign(node_count, 0);
    for (int s = 0; s < symbol_count; ++s) {
        m.freq[static_cast<size_t>(s)] = 1;
        m.down[static_cast<size_t>(s)] = leaf_mark + s;
    }
    for (int node = symbol_count, pair = 0; node < node_count; ++node, pair += 2) {
        m.freq[static_cast<size_t>(node)] = m.freq[static_cast<size_t>(pair)] + m.freq[static_cast<size_t>(pair) + 1];
        m.down[static_cast<size_t>(node)] = pair;
    }
    for (int node = 0; node < node_count; ++node)
        link_children(m, node);
    m.freq[node_count] = 0xFFFF; // stops the search for a swap partner
    m.up[root] = 0;
}

void model_rebuild(HuffmanModel& m)
{
    std::vector<unsigned> freq;
    std::vector<int> down;
    for (size_t n = 0; n < node_count; ++n) {
        if (m.down[n] >= leaf_mark) {
            freq.push_back((m.freq[n] + 1) / 2);
            down.push_back(m.down[n]);
        }
    }
    // Each new inner node goes after every node of lower or equal frequency.
    for (size_t pair = 0; freq.size() < node_count; pair += 2) {
        unsigned f = freq[pair] + freq[pair + 1];
        auto at = std::upper_bound(freq.begin(), freq.end(), f) - freq.begin();
        freq.insert(freq.begin() + at, f);
        down.insert(down.begin() + at, static_cast<int>(pair));
    }
    std::copy(freq.begin(), freq.end(), m.freq.begin());
    m.down = down;
    for (int node = 0; node < node_count; ++node)
        link_children(m, node);
}

void model_update(HuffmanModel& m, int symbol)
{
    if (m.freq[root] == frequency_limit)
        model_rebuild(m);
    // The leaf may itself stand at node 0, so the first step comes before
    // the test; the root's parent, 0, ends the walk.
    int node = m.up[static_cast<size_t>(leaf_mark + symbol)];
    do {
        auto n = static_cast<size_t>(node);
        unsigned raised = m.freq[n] + 1;
        m.freq[n] = raised;
        if (raised > m.freq[n + 1]) {
            // Swap with the last node still below the raised frequency, so
            // the order by frequency holds.
            size_t last = n + 1;
            while (raised > m.freq[last + 1])
                ++last;
            m.freq[n] = m.freq[last];
            m.freq[last] = raised;
            std::swap(m.down[n], m.down[last]);
            link_children(m, node);
            link_children(m, static_cast<int>(last));
            node = static_cast<int>(last);
        }
        node = m.up[static_cast<size_t>(node)];
    } while (node != 0);
}

struct BitWriter {
    std::string out;
    unsigned pending = 0;
    int pending_bits = 0;

    void put(unsigned bit)
    {
        pending = (pending << 1) | (bit & 1);
        if (++pending_bits == 8) {
            out += static_cast<char>(pending);
            pending = 0;
            pending_bits = 0;
        }
    }
    void put_bits(unsigned value, int count)
    {
        for (int k = count - 1; k >= 0; --k)
            put(value >> k);
    }
    void finish()
    {
        while (pending_bits != 0)
            put(0);
    }
};

void encode_symbol(HuffmanModel& m, BitWriter& w, int symbol)
{
    std::vector<unsigned> path; // from the leaf up
    int node = m.up[static_cast<size_t>(leaf_mark + symbol)];
    while (node != root) {
        int parent = m.up[static_cast<size_t>(node)];
        path.push_back(m.down[static_cast<size_t>(parent)] == node ? 0u : 1u);
        node = parent;
    }
    for (auto it = path.rbegin(); it != path.rend(); ++it)
        w.put(*it);
    model_update(m, symbol);
}

// The upper six bits of a position are sent as a prefix code: value u takes
// 2^(8 - length) consecutive entries of the decoder's 256-entry tables, and
// its code is the top `length` bits of the first of them.
struct PositionCode {
    std::array<unsigned, 64> code{};
    std::array<int, 64> length{};
};

PositionCode make_position_code()
{
    const int values_per_length[][2] = {{1, 3}, {3, 4}, {8, 5}, {12, 6}, {24, 7}, {16, 8}};
    PositionCode pc;
    unsigned first_entry = 0;
    size_t u = 0;
    for (const auto& group : values_per_length) {
        for (int v = 0; v < group[0]; ++v, ++u) {
            pc.length[u] = group[1];
            pc.code[u] = first_entry >> (8 - group[1]);
            first_entry += 1u << (8 - group[1]);
        }
    }
    return pc;
}

void encode_position(BitWriter& w, unsigned position)
{
    static const PositionCode pc = make_position_code();
    unsigned upper = position >> 6;
    w.put_bits(pc.code[upper], pc.length[upper]);
    w.put_bits(position & 0x3F, 6);
}

// Finds matches in the text preceded by the window's starting content, as
// the decoder's ring sees it just before the first byte: 60 zeros, then
// 4036 spaces.
struct MatchFinder {
    std::string data;
    std::vector<int32_t> head = std::vector<int32_t>(1 << 16, -1);
    std::vector<int32_t> previous;

    explicit MatchFinder(const std::string& text)
        : data(std::string(lookahead, '\0') + std::string(window - lookahead, ' ') + text),
          previous(data.size(), -1)
    {
    }

    size_t hash(size_t at) const
    {
        auto b = [&](size_t k) { return static_cast<uint32_t>(static_cast<uint8_t>(data[at + k])); };
        return ((b(0) << 8) ^ (b(1) << 4) ^ b(2) ^ (b(0) >> 3)) & 0xFFFF;
    }
    void insert(size_t at)
    {
        if (at + min_match > data.size())
            return;
        size_t h = hash(at);
        previous[at] = head[h];
        head[h] = static_cast<int32_t>(at);
    }
    // The longest match for `at` within the window: its length and distance.
    std::pair<size_t, size_t> longest(size_t at) const
    {
        size_t limit = std::min<size_t>(lookahead, data.size() - at);
        size_t best_length = 0;
        size_t best_distance = 0;
        if (limit < min_match)
            return {0, 0};
        int32_t candidate = head[hash(at)];
        for (int tries = 0; candidate >= 0 && tries < max_chain; ++tries) {
            auto c = static_cast<size_t>(candidate);
            if (at - c > window)
                break;
            size_t length = 0;
            while (length < limit && data[c + length] == data[at + length])
                ++length;
            if (length > best_length) {
                best_length = length;
                best_distance = at - c;
                if (length == limit)
                    break;
            }
            candidate = previous[c];
        }
        return {best_length, best_distance};
    }
};

void put_length(std::string& out, size_t length)
{
    auto v = static_cast<uint32_t>(length);
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

} // namespace

std::string lzhuf_encode(const std::string& text, LzhufEncodeStats* stats)
{
    LzhufEncodeStats counted;
    HuffmanModel model;
    model_start(model);
    BitWriter w;
    put_length(w.out, text.size());
    MatchFinder finder(text);
    for (size_t at = 0; at < window; ++at)
        finder.insert(at);
    for (size_t at = window; at < finder.data.size();) {
        auto [length, distance] = finder.longest(at);
        size_t step = 1;
        if (length >= min_match) {
            encode_symbol(model, w, static_cast<int>(255 - 2 + length));
            encode_position(w, static_cast<unsigned>(distance - 1));
            step = length;
            ++counted.matches;
        } else {
            encode_symbol(model, w, static_cast<uint8_t>(finder.data[at]));
        }
        ++counted.symbols;
        for (size_t k = 0; k < step; ++k)
            finder.insert(at + k);
        at += step;
    }
    w.finish();
    if (stats != nullptr)
        *stats = counted;
    return w.out;
}

} // namespace pelda::tools
