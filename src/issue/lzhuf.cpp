#include "issue/lzhuf.h"

#include "issue/issue.h"
#include "platform/bytes.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/lifecycle.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

namespace pelda::issue {

namespace {

constexpr int leaf_base = lzhuf_tree_size; // child[] of a leaf holds leaf_base + symbol
constexpr int ring_mask = lzhuf_window_size - 1;
constexpr int ring_start = lzhuf_window_size - lzhuf_lookahead; // the first write position
constexpr size_t progress_step_bytes = 1024;
constexpr int progress_first_column = 14; // the ten dots of the bar stand at columns 14..23
constexpr int progress_last_column = 23;
constexpr size_t file_chunk_bytes = 64 * 1024;

// The standard LZHUF position tables, indexed by the first byte of a coded
// position: the six upper position bits, and the length of their code. Each
// value u takes 2^(8 - length) consecutive entries.
struct PositionTables {
    std::array<uint8_t, 256> upper{};
    std::array<uint8_t, 256> code_length{};
};

constexpr PositionTables make_position_tables()
{
    struct Group {
        int values;
        int code_length;
    };
    constexpr Group groups[] = {{1, 3}, {3, 4}, {8, 5}, {12, 6}, {24, 7}, {16, 8}};
    PositionTables t;
    int entry = 0;
    int upper = 0;
    for (const Group& g : groups) {
        for (int v = 0; v < g.values; ++v, ++upper) {
            for (int k = 0; k < 1 << (8 - g.code_length); ++k, ++entry) {
                t.upper[static_cast<size_t>(entry)] = static_cast<uint8_t>(upper);
                t.code_length[static_cast<size_t>(entry)] = static_cast<uint8_t>(g.code_length);
            }
        }
    }
    return t;
}

constexpr PositionTables position_tables = make_position_tables();
static_assert(position_tables.upper[31] == 0x00 && position_tables.upper[32] == 0x01);
static_assert(position_tables.upper[255] == 0x3F && position_tables.code_length[255] == 8);

// Where the coded bytes come from: a range in memory, refilled from a file
// when one is given. Past the end every byte reads as zero.
struct LzhufByteSource {
    const uint8_t* next = nullptr;
    const uint8_t* end = nullptr;
    std::FILE* file = nullptr;
    std::vector<uint8_t> chunk;
};

bool refill(LzhufByteSource& source)
{
    if (source.file == nullptr)
        return false;
    source.chunk.resize(file_chunk_bytes);
    size_t got = std::fread(source.chunk.data(), 1, source.chunk.size(), source.file);
    source.next = source.chunk.data();
    source.end = source.next + got;
    if (got == 0)
        source.file = nullptr; // the end of the file: zeros from now on
    return got > 0;
}

// One byte of the stream, or -1 at its end.
int next_source_byte(LzhufByteSource& source)
{
    if (source.next == source.end && !refill(source))
        return -1;
    return *source.next++;
}

// Bits are taken from the top of the buffer; it is topped up a byte at a
// time, which yields the same bit order as the 32-bit reader of the format.
struct LzhufBitInput {
    LzhufByteSource* source = nullptr;
    uint64_t bits = 0;
    int count = 0;
};

void top_up(LzhufBitInput& in)
{
    while (in.count <= 56) {
        int byte = next_source_byte(*in.source);
        if (byte > 0)
            in.bits |= static_cast<uint64_t>(byte) << (56 - in.count);
        in.count += 8;
    }
}

inline int next_bit(LzhufBitInput& in)
{
    if (in.count == 0)
        top_up(in);
    int bit = static_cast<int>(in.bits >> 63);
    in.bits <<= 1;
    --in.count;
    return bit;
}

inline int next_byte(LzhufBitInput& in)
{
    if (in.count < 8)
        top_up(in);
    int byte = static_cast<int>(in.bits >> 56);
    in.bits <<= 8;
    in.count -= 8;
    return byte;
}

struct LzhufDecodeContext {
    LzhufTree tree;
    std::array<uint8_t, lzhuf_window_size> ring{};
    int r = ring_start;
    LzhufBitInput input;
    bool draw_progress = false;
    uint64_t progress_sum = 0; // ten per output byte
    size_t next_mark = 0;
    int last_column = 0; // of the last square drawn
};

int decode_symbol(LzhufDecodeContext& d)
{
    // Inner nodes only ever link to nodes below the root, so n + bit stays
    // inside the child array (see update_tree).
    int n = d.tree.child[lzhuf_root];
    while (n < leaf_base)
        n = d.tree.child[static_cast<size_t>(n + next_bit(d.input))];
    int symbol = n - leaf_base;
    update_tree(d.tree, symbol);
    return symbol;
}

int decode_position(LzhufDecodeContext& d)
{
    int b = next_byte(d.input);
    int upper = position_tables.upper[static_cast<size_t>(b)] << 6;
    int length = position_tables.code_length[static_cast<size_t>(b)];
    for (int k = 0; k < length - 2; ++k)
        b = 2 * b + next_bit(d.input);
    return upper | (b & 0x3F);
}

// The square for the current count, once per column. A short text reaches
// the end of the bar within one step; keeping its square on the last dot
// leaves the closing bracket standing. Off a terminal the cursor cannot move,
// so each square is printed once, in order, after the bar.
void draw_progress_square(LzhufDecodeContext& d, size_t length)
{
    auto column = static_cast<int>(std::min<uint64_t>(d.progress_sum / length + progress_first_column,
                                                       progress_last_column));
    if (column <= d.last_column)
        return;
    d.last_column = column;
    platform::console_move_to_column(column);
    platform::console_print("\xFE");
    platform::console_flush();
}

void put_byte(LzhufDecodeContext& d, std::string& text, size_t& count, uint8_t byte)
{
    text[count++] = static_cast<char>(byte);
    d.ring[static_cast<size_t>(d.r)] = byte;
    d.r = (d.r + 1) & ring_mask;
    d.progress_sum += 10;
}

void decode_text(LzhufDecodeContext& d, std::string& text)
{
    const size_t length = text.size();
    size_t count = 0;
    while (count < length) {
        int c = decode_symbol(d);
        if (c < 256) {
            put_byte(d, text, count, static_cast<uint8_t>(c));
        } else {
            int source = (d.r - decode_position(d) - 1) & ring_mask;
            int match_length = c - 255 + lzhuf_threshold;
            for (int k = 0; k < match_length && count < length; ++k)
                put_byte(d, text, count, d.ring[static_cast<size_t>((source + k) & ring_mask)]);
        }
        if (d.draw_progress && count > d.next_mark) {
            draw_progress_square(d, length);
            d.next_mark += progress_step_bytes;
        }
    }
    if (d.draw_progress)
        platform::console_print("\n");
}

bool read_length(LzhufByteSource& source, int32_t& length)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        int byte = next_source_byte(source);
        if (byte < 0)
            return false;
        v |= static_cast<uint32_t>(byte) << (8 * i);
    }
    length = static_cast<int32_t>(v);
    return true;
}

bool allocate_text(std::string& text, int32_t length)
{
    if (length < 0)
        return false;
    try {
        text.assign(static_cast<size_t>(length), '\0');
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

LzhufError decode_from(LzhufByteSource& source, std::string& text, bool draw_progress)
{
    text.clear();
    int32_t length = 0;
    if (!read_length(source, length))
        return LzhufError::CannotReadLength;
    if (length == 0)
        return LzhufError::None; // the progress line stays open: nothing was decoded
    if (!allocate_text(text, length))
        return LzhufError::OutOfMemory;

    LzhufDecodeContext d;
    start_tree(d.tree);
    std::fill(d.ring.begin(), d.ring.begin() + ring_start, uint8_t{' '});
    d.input.source = &source;
    d.draw_progress = draw_progress;
    decode_text(d, text);
    return LzhufError::None;
}

[[noreturn]] void fail_decompression(LzhufError error)
{
    platform::console_print("\n \x10 Chyba pri dekompresi clanku: %s!\n", lzhuf_error_text(error));
    platform::end_program(1);
}

int32_t read_media_base(std::FILE* f)
{
    uint8_t bytes[4] = {};
    // A file too short to hold the field reads as one without media.
    if (std::fread(bytes, 1, sizeof bytes, f) != sizeof bytes)
        return 0;
    return static_cast<int32_t>(platform::load_le32(bytes));
}

} // namespace

void start_tree(LzhufTree& tree)
{
    for (int s = 0; s < lzhuf_symbol_count; ++s) {
        tree.frequency[static_cast<size_t>(s)] = 1;
        tree.child[static_cast<size_t>(s)] = static_cast<int16_t>(s + leaf_base);
        tree.parent[static_cast<size_t>(s + leaf_base)] = static_cast<int16_t>(s);
    }
    int i = 0;
    for (int j = lzhuf_symbol_count; j < lzhuf_tree_size; ++j, i += 2) {
        auto uj = static_cast<size_t>(j);
        auto ui = static_cast<size_t>(i);
        tree.frequency[uj] = static_cast<uint16_t>(tree.frequency[ui] + tree.frequency[ui + 1]);
        tree.child[uj] = static_cast<int16_t>(i);
        tree.parent[ui] = tree.parent[ui + 1] = static_cast<int16_t>(j);
    }
    tree.frequency[lzhuf_tree_size] = 0xFFFF;
    tree.parent[lzhuf_root] = 0;
}

void rebuild_tree(LzhufTree& tree)
{
    auto& freq = tree.frequency;
    auto& child = tree.child;
    // The leaves, in node order, move to the front with halved frequencies.
    size_t j = 0;
    for (size_t i = 0; i < lzhuf_tree_size; ++i) {
        if (child[i] >= leaf_base) {
            freq[j] = static_cast<uint16_t>((freq[i] + 1) / 2);
            child[j] = child[i];
            ++j;
        }
    }
    // Inner nodes are inserted in frequency order. Frequencies stay sorted,
    // and f >= frequency[i] with i < j, so k never drops below i.
    for (size_t i = 0; j < lzhuf_tree_size; i += 2, ++j) {
        auto f = static_cast<uint16_t>(freq[i] + freq[i + 1]);
        size_t k = j - 1;
        while (f < freq[k])
            --k;
        ++k;
        std::copy_backward(freq.begin() + static_cast<long>(k), freq.begin() + static_cast<long>(j),
                           freq.begin() + static_cast<long>(j) + 1);
        std::copy_backward(child.begin() + static_cast<long>(k), child.begin() + static_cast<long>(j),
                           child.begin() + static_cast<long>(j) + 1);
        freq[k] = f;
        child[k] = static_cast<int16_t>(i);
    }
    for (size_t n = 0; n < lzhuf_tree_size; ++n) {
        auto c = static_cast<size_t>(child[n]);
        tree.parent[c] = static_cast<int16_t>(n);
        if (c < leaf_base)
            tree.parent[c + 1] = static_cast<int16_t>(n);
    }
}

void update_tree(LzhufTree& tree, int symbol)
{
    auto& freq = tree.frequency;
    auto& child = tree.child;
    auto& parent = tree.parent;
    if (freq[lzhuf_root] == lzhuf_frequency_limit)
        rebuild_tree(tree);
    // Frequencies never pass the limit (0x8000), so the 0xFFFF guard after
    // the root stops the search for l inside the tree.
    auto n = static_cast<size_t>(parent[static_cast<size_t>(symbol + leaf_base)]);
    do {
        auto k = static_cast<uint16_t>(freq[n] + 1);
        freq[n] = k;
        if (k > freq[n + 1]) {
            size_t l = n + 1;
            while (k > freq[l + 1])
                ++l;
            freq[n] = freq[l];
            freq[l] = k;
            auto i = static_cast<size_t>(child[n]);
            parent[i] = static_cast<int16_t>(l);
            if (i < leaf_base)
                parent[i + 1] = static_cast<int16_t>(l);
            auto m = static_cast<size_t>(child[l]);
            child[l] = static_cast<int16_t>(i);
            parent[m] = static_cast<int16_t>(n);
            if (m < leaf_base)
                parent[m + 1] = static_cast<int16_t>(n);
            child[n] = static_cast<int16_t>(m);
            n = l;
        }
        n = static_cast<size_t>(parent[n]);
    } while (n != 0);
}

const char* lzhuf_error_text(LzhufError error)
{
    switch (error) {
    case LzhufError::None: return "";
    case LzhufError::CannotOpen: return "Nemohu najit vstupni soubor";
    case LzhufError::CannotSeekMedia: return "Nemohu najit obrazky";
    case LzhufError::CannotSeekBody: return "Nemohu najit zacatek LZH kodu";
    case LzhufError::CannotReadLength: return "Nemohu cist ze vstupniho souboru";
    case LzhufError::OutOfMemory: return "Nedostatek pameti";
    }
    return "";
}

LzhufError decode_lzhuf_stream(std::span<const uint8_t> stream, std::string& text, bool draw_progress)
{
    LzhufByteSource source;
    source.next = stream.data();
    source.end = stream.data() + stream.size();
    return decode_from(source, text, draw_progress);
}

int load_lzhuf_body(const char* file_name, int32_t body_start)
{
    state.text.bytes.clear();
    seek_text(0);
    platform::FileHandle file = platform::open_file(file_name, "rb");
    if (!file)
        fail_decompression(LzhufError::CannotOpen);
    std::FILE* f = file.get();
    if (std::fseek(f, media_base_offset, SEEK_SET) != 0)
        fail_decompression(LzhufError::CannotSeekMedia);
    state.media_base = read_media_base(f);
    if (body_start < 0 || std::fseek(f, body_start, SEEK_SET) != 0)
        fail_decompression(LzhufError::CannotSeekBody);

    platform::console_print(" \x10 Nahravam [\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9]");
    platform::console_flush();
    LzhufByteSource source;
    source.file = f;
    LzhufError error = decode_from(source, state.text.bytes, true);
    if (error != LzhufError::None)
        fail_decompression(error);
    return 0;
}

} // namespace pelda::issue
