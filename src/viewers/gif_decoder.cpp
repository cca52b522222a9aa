#include "viewers/gif_decoder.h"

#include "platform/bytes.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace pelda::viewers {

namespace {

constexpr int max_code_count = 4096; // 12-bit codes
constexpr int max_code_width = 12;
constexpr int input_buffer_size = 16384;
constexpr uint8_t image_introducer = 0x2C;
// Strings are written eight bytes at a time; buffers they are written into
// have this much room after their last byte.
constexpr size_t copy_slack = 16;
// Characters of a string kept in one table block.
constexpr unsigned block_characters = 8;
constexpr uint8_t extension_introducer = 0x21;

// The logical screen descriptor and the image descriptor as they lie in the
// stream (16-bit fields little-endian).
constexpr int header_size = 6;
constexpr int screen_descriptor_size = 7;
constexpr int image_descriptor_size = 9;

// Interlaced rows come in four passes: (start row, step).
constexpr int pass_start[4] = {0, 4, 2, 1};
constexpr int pass_step[4] = {8, 8, 4, 2};

// Where the stream's bytes come from: a window of memory, refilled from a
// file when there is one.
struct GifInput {
    std::FILE* file = nullptr;
    const uint8_t* next = nullptr;
    const uint8_t* end = nullptr;
    std::array<uint8_t, input_buffer_size> buffer{};
};

// The row being filled and where it goes.
struct RowCursor {
    std::vector<uint8_t> pixels; // one row of colour indices
    int width = 0;
    int height = 0;
    int x = 0;
    int row = 0;
    int pass = 0;
    bool interlaced = false;
};

// The LZW string table in blocks of up to eight characters: for each code,
// the last 1 to 8 characters of its string (`tail`, little-endian, the
// unused bytes 0) and the code whose string is all the characters before
// those (`block_prefix`). A string is written from its end, eight
// characters a step, and a new entry costs a constant few stores however
// long its string is.
struct LzwTable {
    std::array<uint64_t, max_code_count> tail;
    std::array<uint16_t, max_code_count> block_prefix;
    std::array<uint16_t, max_code_count> length;
    std::array<uint8_t, max_code_count> first;
};

// All the state of one decode, owned by the call, so that two pictures can
// be decoded at once. The table needs no clearing: a code is read only
// after its entry was written.
struct GifDecodeContext {
    GifInput input;
    LzwTable table;
    std::array<uint8_t, max_code_count + copy_slack> stack{};
    std::array<uint8_t, 256> block{}; // a sub-block that straddles two input refills
    RowCursor cursor;
    const GifSink* sink = nullptr;
};

// Codes are packed least significant bit first into one bit string that
// runs on across bytes and sub-blocks.
struct BitReader {
    uint64_t bits = 0;
    int count = 0;
    const uint8_t* next = nullptr; // the rest of the current sub-block
    const uint8_t* end = nullptr;
};

// ---- input -----------------------------------------------------------------

bool refill(GifInput& in)
{
    if (in.file == nullptr)
        return false;
    size_t got = std::fread(in.buffer.data(), 1, in.buffer.size(), in.file);
    in.next = in.buffer.data();
    in.end = in.next + got;
    return got > 0;
}

bool read_byte(GifInput& in, uint8_t& value)
{
    if (in.next == in.end && !refill(in))
        return false;
    value = *in.next++;
    return true;
}

size_t read_bytes(GifInput& in, uint8_t* into, size_t count)
{
    size_t done = 0;
    while (done < count) {
        if (in.next == in.end && !refill(in))
            break;
        size_t n = std::min(count - done, static_cast<size_t>(in.end - in.next));
        std::memcpy(into + done, in.next, n);
        in.next += n;
        done += n;
    }
    return done;
}

// Reads 2^(n+1) colour table entries into the palette from entry 0.
bool read_colour_table(GifInput& in, uint8_t flags, RgbPalette& palette)
{
    size_t bytes = 3u << ((flags & 7) + 1);
    return read_bytes(in, palette.data(), bytes) == bytes;
}

// Skips data sub-blocks up to the terminator (or the end of the file).
void skip_sub_blocks(GifInput& in)
{
    uint8_t length;
    while (read_byte(in, length) && length != 0) {
        for (int i = 0; i < length; ++i) {
            uint8_t ignored;
            if (!read_byte(in, ignored))
                return;
        }
    }
}

// ---- rows ------------------------------------------------------------------

// Moves to the next row of the image. Interlaced images visit their rows in
// four passes; a pass without rows inside the image is skipped, and rows
// after the fourth pass are never drawn (the cursor parks at the height).
void advance_row(RowCursor& c)
{
    if (c.row >= c.height)
        return;
    if (!c.interlaced) {
        ++c.row;
        return;
    }
    c.row += pass_step[c.pass];
    while (c.row >= c.height) {
        if (++c.pass >= 4) {
            c.row = c.height;
            return;
        }
        c.row = pass_start[c.pass];
    }
}

void finish_row(GifDecodeContext& ctx)
{
    RowCursor& c = ctx.cursor;
    if (c.row < c.height && ctx.sink->row != nullptr)
        ctx.sink->row(ctx.sink->user, c.row, c.pixels.data(), c.width);
    c.x = 0;
    advance_row(c);
}

// Emits `count` pixels that lie in order in `pixels`, across row ends.
void emit_pixels(GifDecodeContext& ctx, const uint8_t* pixels, int count)
{
    RowCursor& c = ctx.cursor;
    while (count > 0) {
        int n = std::min(count, c.width - c.x);
        std::memcpy(c.pixels.data() + c.x, pixels, static_cast<size_t>(n));
        c.x += n;
        pixels += n;
        count -= n;
        if (c.x == c.width)
            finish_row(ctx);
    }
}

// Writes code c's string, `length` characters, at `to`, from its last
// block back to its first; up to 7 bytes after the string are overwritten.
void write_string(const LzwTable& table, unsigned c, unsigned length, uint8_t* to)
{
    uint8_t* at = to + length - (((length - 1) & (block_characters - 1)) + 1);
    for (;;) {
        const uint64_t characters = table.tail[c];
        std::memcpy(at, &characters, sizeof characters);
        if (at == to)
            return;
        c = table.block_prefix[c];
        at -= block_characters;
    }
}

// ---- LZW -------------------------------------------------------------------

// Makes the next data sub-block current. A terminator, the end of the file
// or a sub-block shorter than its length byte means the data ended before
// the end code.
bool next_sub_block(GifDecodeContext& ctx, BitReader& r)
{
    GifInput& in = ctx.input;
    uint8_t length;
    if (!read_byte(in, length) || length == 0)
        return false;
    if (in.end - in.next >= length) {
        r.next = in.next;
        in.next += length;
    } else {
        if (read_bytes(in, ctx.block.data(), length) != length)
            return false;
        r.next = ctx.block.data();
    }
    r.end = r.next + length;
    return true;
}

// Makes at least `width` bits available. A new sub-block is read only when
// a code needs its bits: data after the end code is never asked for.
bool need_bits(GifDecodeContext& ctx, BitReader& r, int width)
{
    while (r.count < width) {
        if (r.end - r.next >= 8) {
            int take = (63 - r.count) >> 3;
            uint64_t mask = (uint64_t{1} << (8 * take)) - 1;
            r.bits |= (platform::load_le64(r.next) & mask) << r.count;
            r.next += take;
            r.count += 8 * take;
        } else if (r.next != r.end) {
            r.bits |= static_cast<uint64_t>(*r.next++) << r.count;
            r.count += 8;
        } else if (!next_sub_block(ctx, r)) {
            return false;
        }
    }
    return true;
}

// The single-character strings.
void start_table(LzwTable& table, unsigned clear_code)
{
    for (unsigned i = 0; i < clear_code; ++i) {
        table.tail[i] = i;
        table.block_prefix[i] = 0;
        table.length[i] = 1;
        table.first[i] = static_cast<uint8_t>(i);
    }
}

// The entry for the string of `previous` followed by `character`.
void add_entry(LzwTable& table, unsigned next, unsigned previous, uint8_t character)
{
    const unsigned length = table.length[previous];
    const unsigned used = length % block_characters; // characters in previous's last block; 0 when it is full
    if (used != 0) {
        table.tail[next] = table.tail[previous] | uint64_t{character} << (8 * used);
        table.block_prefix[next] = table.block_prefix[previous];
    } else {
        table.tail[next] = character;
        table.block_prefix[next] = static_cast<uint16_t>(previous);
    }
    table.length[next] = static_cast<uint16_t>(length + 1);
    table.first[next] = table.first[previous];
}

// Writes code `source`'s string (`length` characters), then `extra` when
// `with_extra` is set, across row ends: through the stack.
void emit_across_rows(GifDecodeContext& ctx, unsigned source, unsigned length, bool with_extra, uint8_t extra)
{
    uint8_t* out = ctx.stack.data();
    write_string(ctx.table, source, length, out);
    if (with_extra)
        out[length] = extra;
    emit_pixels(ctx, out, static_cast<int>(length + (with_extra ? 1 : 0)));
}

GifResult decode_lzw(GifDecodeContext& ctx, int min_code_size)
{
    if (min_code_size < 2 || min_code_size > 8)
        return GifResult::BadCodeSize;
    const unsigned clear = 1u << min_code_size;
    const unsigned end = clear + 1;
    const unsigned first_width = static_cast<unsigned>(min_code_size) + 1;
    unsigned next = clear + 2;
    unsigned width = first_width;
    unsigned mask = (1u << width) - 1;
    int previous = -1;
    LzwTable& table = ctx.table;
    start_table(table, clear);
    RowCursor& cursor = ctx.cursor;
    // The row and the position in it live here while strings fit in the
    // row; the cursor takes them back at a row's end or across one.
    uint8_t* const row = cursor.pixels.data();
    const unsigned row_width = static_cast<unsigned>(cursor.width);
    unsigned x = 0;
    BitReader r;

    for (;;) {
        if (r.count < static_cast<int>(width) && !need_bits(ctx, r, static_cast<int>(width)))
            return GifResult::DataEnded;
        const unsigned code = static_cast<unsigned>(r.bits) & mask;
        r.bits >>= width;
        r.count -= static_cast<int>(width);

        unsigned source = code, length;
        bool with_first = false;
        uint8_t first_char;
        if (code < clear) {
            first_char = static_cast<uint8_t>(code);
            length = 1;
        } else if (code == end) {
            return GifResult::Done;
        } else if (code == clear) {
            next = clear + 2;
            width = first_width;
            mask = (1u << width) - 1;
            previous = -1;
            continue;
        } else if (code < next) {
            first_char = table.first[code];
            length = table.length[code];
        } else if (code == next) {
            // A string not yet in the table: the previous one plus its own first character.
            if (previous < 0)
                return GifResult::NextCodeAfterClear;
            source = static_cast<unsigned>(previous);
            first_char = table.first[source];
            length = table.length[source];
            with_first = true;
        } else {
            return GifResult::CodeBeyondNext;
        }
        if (row_width > 0) {
            const unsigned total = length + (with_first ? 1 : 0);
            if (x + total <= row_width) {
                write_string(table, source, length, row + x);
                if (with_first)
                    row[x + length] = first_char;
                x += total;
                if (x == row_width) {
                    finish_row(ctx);
                    x = 0;
                }
            } else {
                cursor.x = static_cast<int>(x);
                emit_across_rows(ctx, source, length, with_first, first_char);
                x = static_cast<unsigned>(cursor.x);
            }
        }
        if (next < max_code_count && previous >= 0) {
            add_entry(table, next, static_cast<unsigned>(previous), first_char);
            if (++next > mask && width < max_code_width) {
                ++width;
                mask = (mask << 1) | 1;
            }
        }
        previous = static_cast<int>(code);
    }
}

// ---- stream ----------------------------------------------------------------

GifResult read_image(GifDecodeContext& ctx, RgbPalette& palette, bool has_global_table)
{
    GifInput& in = ctx.input;
    uint8_t descriptor[image_descriptor_size];
    // A descriptor cut short leaves zeros, as a short read of the fields would.
    std::memset(descriptor, 0, sizeof descriptor);
    read_bytes(in, descriptor, sizeof descriptor);
    GifImageInfo info;
    info.width = platform::load_le16(descriptor + 4);
    info.height = platform::load_le16(descriptor + 6);
    uint8_t flags = descriptor[8];
    info.interlaced = (flags & 0x40) != 0;
    info.has_colour_table = has_global_table || (flags & 0x80) != 0;
    if ((flags & 0x80) != 0 && !read_colour_table(in, flags, palette))
        return GifResult::ShortColourTable;

    uint8_t min_code_size;
    if (!read_byte(in, min_code_size))
        return GifResult::MissingCodeSize;

    RowCursor& c = ctx.cursor;
    try {
        c.pixels.assign(static_cast<size_t>(info.width) + copy_slack, 0);
    } catch (const std::bad_alloc&) {
        return GifResult::Refused;
    }
    c.width = info.width;
    c.height = info.height;
    c.interlaced = info.interlaced;
    c.x = c.row = c.pass = 0;
    if (ctx.sink->image != nullptr && !ctx.sink->image(ctx.sink->user, info, palette))
        return GifResult::Refused;
    return decode_lzw(ctx, min_code_size);
}

GifResult read_stream(GifDecodeContext& ctx, RgbPalette& palette)
{
    GifInput& in = ctx.input;
    uint8_t start[header_size + screen_descriptor_size];
    std::memset(start, 0, sizeof start);
    read_bytes(in, start, sizeof start);
    const uint8_t* screen = start + header_size;
    if (ctx.sink->screen != nullptr &&
        !ctx.sink->screen(ctx.sink->user, platform::load_le16(screen), platform::load_le16(screen + 2)))
        return GifResult::Refused;
    bool global_table = (screen[4] & 0x80) != 0;
    if (global_table && !read_colour_table(in, screen[4], palette))
        return GifResult::ShortColourTable;

    uint8_t introducer;
    while (read_byte(in, introducer)) {
        if (introducer == 0x00)
            continue;
        if (introducer == extension_introducer) {
            uint8_t label;
            if (read_byte(in, label))
                skip_sub_blocks(in);
            continue;
        }
        if (introducer == image_introducer)
            return read_image(ctx, palette, global_table);
        break; // the trailer, or anything that is not a block
    }
    return GifResult::NoImage;
}

// The context is too large for the stack (about 74 KB); a picture whose
// context cannot be had is refused like one whose row cannot.
std::unique_ptr<GifDecodeContext> new_context(const GifSink& sink)
{
    std::unique_ptr<GifDecodeContext> ctx;
    try {
        ctx = std::make_unique<GifDecodeContext>();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    ctx->sink = &sink;
    return ctx;
}

} // namespace

const char* gif_result_text(GifResult result)
{
    switch (result) {
    case GifResult::Done: return "decoded";
    case GifResult::NoImage: return "no image in the stream";
    case GifResult::ShortColourTable: return "colour table shorter than announced";
    case GifResult::MissingCodeSize: return "minimum code size missing";
    case GifResult::Refused: return "picture refused";
    case GifResult::BadCodeSize: return "minimum code size outside 2..8";
    case GifResult::DataEnded: return "image data ended before the end code";
    case GifResult::CodeBeyondNext: return "code greater than the next free code";
    case GifResult::NextCodeAfterClear: return "next free code right after a clear code";
    }
    return "unknown";
}

GifResult decode_gif_file(std::FILE* file, const GifSink& sink, RgbPalette& palette)
{
    std::unique_ptr<GifDecodeContext> ctx = new_context(sink);
    if (!ctx)
        return GifResult::Refused;
    ctx->input.file = file;
    return read_stream(*ctx, palette);
}

GifResult decode_gif_memory(const uint8_t* data, size_t size, const GifSink& sink, RgbPalette& palette)
{
    std::unique_ptr<GifDecodeContext> ctx = new_context(sink);
    if (!ctx)
        return GifResult::Refused;
    ctx->input.next = data;
    ctx->input.end = data + size;
    return read_stream(*ctx, palette);
}

} // namespace pelda::viewers
