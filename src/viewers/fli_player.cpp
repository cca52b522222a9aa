/*
 * Plays an FLI or FLC animation held in memory, one frame per call, into the 8-bit bitmap and
 * 6-bit palette kept in the FliAnimation. open_memory_fli checks the header, notes where the first
 * frame lies, zeroes the bitmap and palette, and rewinds. next_fli_frame uses locate_frame to step
 * over FLC prefix blocks to a frame whose size fits the data, and decode_frame hands each chunk a
 * Reader bounded to that chunk. The chunk decoders write through put_pixel, so coordinates outside
 * the bitmap are dropped. Delta chunks change the previous picture, so frames must be decoded in
 * order from the restart.
 */
#include "viewers/fli_player.h"

#include "platform/bytes.h"

#include <algorithm>
#include <cstring>

namespace pelda::viewers {

namespace {

using platform::load_le16;
using platform::load_le32;

// File layout (all fields little-endian).
constexpr size_t header_size = 128;
constexpr size_t frame_header_size = 16;
constexpr size_t chunk_header_size = 6;
constexpr uint16_t fli_magic = 0xAF11;
constexpr uint16_t flc_magic = 0xAF12;
constexpr uint16_t frame_magic = 0xF1FA;
constexpr uint16_t prefix_magic = 0xF100; // FLC settings block before the first frame
constexpr size_t flc_first_frame_field = 80;
constexpr int fli_default_width = 320;
constexpr int fli_default_height = 200;

enum ChunkType : uint16_t {
    colour_256 = 4,
    delta_flc = 7, // SS2: word-oriented line deltas
    colour_64 = 11,
    delta_fli = 12, // LC: byte-oriented line deltas
    black = 13,
    byte_run = 15, // BRUN: the whole frame, run-length coded
    literal = 16,  // COPY: the whole frame, uncompressed
};

// A bounded cursor over a chunk's data: running out is an error.
struct Reader {
    const uint8_t* p;
    const uint8_t* end;
    bool failed = false;

    // A shortfall sets failed and moves p to end, so every later read also fails and yields 0; the
    // decoders can then test failed once per loop instead of after each read.
    bool has(size_t n)
    {
        if (static_cast<size_t>(end - p) >= n)
            return true;
        failed = true;
        p = end;
        return false;
    }
    uint8_t byte() { return has(1) ? *p++ : 0; }
    int8_t signed_byte() { return static_cast<int8_t>(byte()); }
    uint16_t word()
    {
        if (!has(2))
            return 0;
        uint16_t v = load_le16(p);
        p += 2;
        return v;
    }
};

// Writes into the frame buffer; what falls outside it is dropped.
void put_pixel(FliBitmap& b, long x, long y, uint8_t value)
{
    if (x >= 0 && y >= 0 && x < b.width && y < b.height)
        b.pixels[static_cast<size_t>(y) * static_cast<size_t>(b.width) + static_cast<size_t>(x)] = value;
}

// Each packet gives a skip byte added to the running index and a count byte, where 0 means 256.
// For example, skip 10 and count 2 fill entries 10 and 11, and a following packet with skip 0
// starts at 12. Entries past 255 are read but not stored. 256-level values lose their low two
// bits, and 64-level values keep only their low six.
void decode_colours(Reader& in, FliPalette& palette, bool six_bit)
{
    int packets = in.word();
    size_t index = 0;
    for (int i = 0; i < packets && !in.failed; ++i) {
        index += in.byte();
        int count = in.byte();
        if (count == 0)
            count = 256;
        // Only whole red, green and blue triples are read.
        for (int c = 0; c < count && in.has(3); ++c, ++index) {
            for (size_t k = 0; k < 3; ++k) {
                uint8_t v = in.byte();
                if (index < 256)
                    palette[3 * index + k] = static_cast<uint8_t>(six_bit ? (v & 63) : (v >> 2));
            }
        }
    }
}

// Each line ends when x reaches the width. A positive count repeats one byte: count 3 with value 7
// gives three pixels of 7. A negative count copies the next -count bytes. A run that passes the
// width is clipped by put_pixel, and the next line starts again at x 0.
void decode_byte_run(Reader& in, FliBitmap& b)
{
    for (int y = 0; y < b.height && !in.failed; ++y) {
        in.byte(); // the packet count byte is unreliable for wide frames; the width ends the line
        for (long x = 0; x < b.width && !in.failed;) {
            int count = in.signed_byte();
            if (count >= 0) {
                uint8_t v = in.byte();
                for (int i = 0; i < count; ++i)
                    put_pixel(b, x++, y, v);
            } else {
                for (int i = 0; i < -count && in.has(1); ++i)
                    put_pixel(b, x++, y, in.byte());
            }
            // A zero count leaves x where it was, so the loop over the line would never end.
            if (count == 0 && !in.failed)
                in.failed = true; // an empty run never finishes the line
        }
    }
}

// Two words give the first line to change and the number of lines. Each packet has a skip byte and
// a signed count: a positive count copies that many bytes, and any other count repeats one byte
// -count times. A zero count consumes its byte and draws nothing.
void decode_delta_fli(Reader& in, FliBitmap& b)
{
    long y = in.word();
    int lines = in.word();
    for (int l = 0; l < lines && !in.failed; ++l, ++y) {
        int packets = in.byte();
        long x = 0;
        for (int k = 0; k < packets && !in.failed; ++k) {
            x += in.byte();
            int count = in.signed_byte();
            if (count > 0) {
                for (int i = 0; i < count && in.has(1); ++i)
                    put_pixel(b, x++, y, in.byte());
            } else {
                uint8_t v = in.byte();
                for (int i = 0; i < -count; ++i)
                    put_pixel(b, x++, y, v);
            }
        }
    }
}

// The opcode words before a line's packets: line skips and a last pixel.
// Returns the packet count, or -1 when the data is damaged.
int delta_flc_line_start(Reader& in, FliBitmap& b, long& y)
{
    // Reads opcode words until one has both top bits clear, which is the packet count. 0xC000
    // words hold a negative skip, so 0xFFFE (-2) moves y down two lines. 0x8000 words put their
    // low byte in the last column of the line. Top bits 01 mean damaged data.
    for (;;) {
        uint16_t w = in.word();
        if (in.failed)
            return -1;
        switch (w & 0xC000) {
        case 0x0000: return w;
        case 0xC000: y -= static_cast<int16_t>(w); break; // a negative count of lines to skip
        case 0x8000: put_pixel(b, b.width - 1, y, static_cast<uint8_t>(w)); break;
        default: return -1;
        }
    }
}

// The line count covers only lines that have packets; opcode skips move y past the others. Skips
// are in pixels and counts are in two-pixel words, low byte first. A negative count repeats one
// word.
void decode_delta_flc(Reader& in, FliBitmap& b)
{
    int lines = in.word();
    long y = 0;
    for (int l = 0; l < lines && !in.failed; ++l, ++y) {
        int packets = delta_flc_line_start(in, b, y);
        if (packets < 0) {
            in.failed = true;
            return;
        }
        long x = 0;
        for (int k = 0; k < packets && !in.failed; ++k) {
            x += in.byte();
            int count = in.signed_byte();
            if (count > 0) {
                // Both bytes of a word must be present before either is drawn.
                for (int i = 0; i < count && in.has(2); ++i) {
                    put_pixel(b, x++, y, in.byte());
                    put_pixel(b, x++, y, in.byte());
                }
            } else {
                uint8_t low = in.byte(), high = in.byte();
                for (int i = 0; i < -count; ++i) {
                    put_pixel(b, x++, y, low);
                    put_pixel(b, x++, y, high);
                }
            }
        }
    }
}

// Data shorter than the whole frame sets failed through has and leaves the bitmap unchanged.
void decode_literal(Reader& in, FliBitmap& b)
{
    if (!in.has(b.pixels.size()))
        return;
    std::memcpy(b.pixels.data(), in.p, b.pixels.size());
    in.p += b.pixels.size();
}

// The Reader is taken by value and bounded to this chunk. A decoder that reads less than the chunk
// holds cannot shift the next one, because decode_frame advances by the chunk's own size.
bool decode_chunk(FliAnimation& player, uint16_t type, Reader in)
{
    switch (type) {
    case colour_256: decode_colours(in, player.palette, false); break;
    case colour_64: decode_colours(in, player.palette, true); break;
    case byte_run: decode_byte_run(in, player.bitmap); break;
    case delta_fli: decode_delta_fli(in, player.bitmap); break;
    case delta_flc: decode_delta_flc(in, player.bitmap); break;
    case black: std::fill(player.bitmap.pixels.begin(), player.bitmap.pixels.end(), uint8_t{0}); break;
    case literal: decode_literal(in, player.bitmap); break;
    default: break; // postage stamps and chunks of later formats carry nothing to show
    }
    return !in.failed;
}

// The frame header holds its size at offset 0 and its chunk count at offset 6. at never passes
// size, because every chunk is checked to fit in what is left. For example, in a 100-byte frame a
// 90-byte chunk at 16 fails, since only 84 bytes remain.
bool decode_frame(FliAnimation& player, const uint8_t* frame, size_t size)
{
    int chunks = load_le16(frame + 6);
    size_t at = frame_header_size;
    for (int i = 0; i < chunks; ++i) {
        if (size - at < chunk_header_size)
            return false;
        uint32_t chunk_size = load_le32(frame + at);
        if (chunk_size < chunk_header_size || chunk_size > size - at)
            return false;
        Reader in{frame + at + chunk_header_size, frame + at + chunk_size};
        if (!decode_chunk(player, load_le16(frame + at + 4), in))
            return false;
        at += chunk_size;
    }
    return true;
}

// The frame at the current position, after any FLC prefix block; false
// when its header or size does not fit the data.
bool locate_frame(FliAnimation& player, const uint8_t*& frame, size_t& size)
{
    // Only prefix blocks are passed over here. The frame itself is passed by next_fli_frame, and
    // only after it decodes.
    for (;;) {
        size_t left = player.size - player.position;
        if (left < frame_header_size)
            return false;
        frame = player.data + player.position;
        size = load_le32(frame);
        if (size < frame_header_size || size > left)
            return false;
        if (load_le16(frame + 4) != prefix_magic)
            return load_le16(frame + 4) == frame_magic;
        player.position += size;
    }
}

// The first frame may be a delta, so it is drawn over black. The palette is kept.
void restart(FliAnimation& player)
{
    player.position = player.first_frame;
    player.frame = 0;
    std::fill(player.bitmap.pixels.begin(), player.bitmap.pixels.end(), uint8_t{0});
}

// The size is checked against available, so every later read is bounded by h.size. A width and
// height of 0 both mean 320 by 200.
bool read_header(const uint8_t* data, size_t available, FliHeader& h)
{
    if (available < header_size)
        return false;
    h.size = load_le32(data);
    h.magic = load_le16(data + 4);
    h.frames = load_le16(data + 6);
    h.width = load_le16(data + 8);
    h.height = load_le16(data + 10);
    h.speed = load_le16(data + 16);
    if (h.magic != fli_magic && h.magic != flc_magic)
        return false;
    // The size field covers the whole animation; more than there is means it is cut short.
    if (h.size < header_size || h.size > available || h.frames == 0)
        return false;
    if (h.width == 0 && h.height == 0) {
        h.width = fli_default_width;
        h.height = fli_default_height;
    }
    return h.width > 0 && h.height > 0 && h.width <= fli_max_side && h.height <= fli_max_side;
}

// An FLC keeps its first frame's offset at byte 80. A value outside the header-to-end range falls
// back to just after the header.
size_t first_frame_offset(const uint8_t* data, const FliHeader& h)
{
    if (h.magic != flc_magic)
        return header_size;
    uint32_t offset = load_le32(data + flc_first_frame_field);
    return offset >= header_size && offset < h.size ? offset : header_size;
}

} // namespace

// Any previous animation is reset first, so a failure leaves the player closed. Only the data
// pointer is kept, not a copy of the bytes.
int open_memory_fli(FliAnimation& player, const uint8_t* data, size_t available)
{
    close_fli(player);
    FliHeader h;
    if (data == nullptr || !read_header(data, available, h))
        return fli_error;
    player.data = data;
    player.size = h.size;
    player.header = h;
    player.first_frame = first_frame_offset(data, h);
    player.bitmap.width = h.width;
    player.bitmap.height = h.height;
    player.bitmap.pixels.assign(static_cast<size_t>(h.width) * h.height, 0);
    player.palette.fill(0);
    player.open = true;
    restart(player);
    return fli_ok;
}

// A failure returns fli_error without moving position or the frame count. Chunks decoded before
// the failure have already changed the bitmap or palette.
int next_fli_frame(FliAnimation& player, bool loop)
{
    if (!player.open)
        return fli_not_open;
    if (player.frame >= player.header.frames) {
        if (!loop)
            return fli_eof;
        restart(player);
    }
    const uint8_t* frame = nullptr;
    size_t size = 0;
    if (!locate_frame(player, frame, size) || !decode_frame(player, frame, size))
        return fli_error;
    player.position += size;
    ++player.frame;
    return fli_ok;
}

// Resets every field and frees the bitmap. The animation data is only forgotten, not freed.
void close_fli(FliAnimation& player)
{
    player = FliAnimation{};
}

const FliBitmap& fli_bitmap(const FliAnimation& player)
{
    return player.bitmap;
}

const FliPalette& fli_palette(const FliAnimation& player)
{
    return player.palette;
}

const FliHeader& fli_header(const FliAnimation& player)
{
    return player.header;
}

int fli_frame(const FliAnimation& player)
{
    return player.frame;
}

} // namespace pelda::viewers
