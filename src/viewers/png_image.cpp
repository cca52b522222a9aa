// The image data: the zlib stream over the IDAT chunks, the scanline
// filters, sample expansion and Adam7 placement.

#include "viewers/png_internal.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <zlib.h>

namespace pelda::viewers::png {

namespace {

// Adam7 passes (the PNG standard, section 8.2).
struct Adam7Pass {
    uint32_t start_row, start_column, row_step, column_step;
};
constexpr Adam7Pass adam7[7] = {
    {0, 0, 8, 8}, {0, 4, 8, 8}, {4, 0, 8, 4}, {0, 2, 4, 4}, {2, 0, 4, 2}, {0, 1, 2, 2}, {1, 0, 2, 1},
};
constexpr Adam7Pass whole_picture = {0, 0, 1, 1};

constexpr size_t zlib_trailer_size = 4;
constexpr int deflate_method = 8;
constexpr int max_window_bits = 15;

const Adam7Pass& pass_of(const PngRecord& rec, int pass)
{
    return rec.interlace ? adam7[pass] : whole_picture;
}

// Pixels of one row of a pass: 0 when the pass has no column in the picture.
uint32_t pass_columns(const PngRecord& rec, const Adam7Pass& p)
{
    if (rec.width <= p.start_column)
        return 0;
    return (rec.width - p.start_column - 1) / p.column_step + 1;
}

bool pass_has_pixels(const PngRecord& rec, const Adam7Pass& p)
{
    return rec.width > p.start_column && rec.height > p.start_row;
}

size_t row_length(const PngRecord& rec, const Adam7Pass& p)
{
    size_t n = pass_columns(rec, p);
    if (rec.bit_depth >= 8)
        return n * static_cast<size_t>(rec.channels) * static_cast<size_t>(rec.bit_depth / 8);
    return (n * static_cast<size_t>(rec.bit_depth) + 7) / 8;
}

// ---- filters (the PNG standard, section 9) -------------------------------------

// Bytes of inflate output the row window holds at least.
constexpr size_t window_bytes = 64 * 1024;

uint8_t paeth(int a, int b, int c)
{
    int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    if (pa <= pb && pa <= pc)
        return static_cast<uint8_t>(a);
    return static_cast<uint8_t>(pb <= pc ? b : c);
}

// Calls step(k) for the channels k = 0 .. bpp - 1 with k a constant, so
// that per-channel values in a std::array live in registers.
template <size_t bpp, typename Step, size_t... k>
void each_channel(Step step, std::index_sequence<k...>)
{
    (step(std::integral_constant<size_t, k>{}), ...);
}

// The left-hand filters for whole pixels of `bpp` bytes: each byte waits
// only on the same channel of the pixel to its left, which stays in a
// register instead of being read back from the row.
template <size_t bpp>
void unfilter_from_left(uint8_t filter, const uint8_t* __restrict in, uint8_t* __restrict out,
                        const uint8_t* __restrict prior, size_t length)
{
    std::array<unsigned, bpp> a{};
    for (size_t i = 0; i < length; i += bpp) {
        each_channel<bpp>(
            [&](auto k) {
                const unsigned predicted = filter == 1 ? a[k] : (a[k] + prior[i + k]) >> 1;
                a[k] = (in[i + k] + predicted) & 0xFFu;
                out[i + k] = static_cast<uint8_t>(a[k]);
            },
            std::make_index_sequence<bpp>{});
    }
}

// Reverses the filter of the row `in` (length bytes) against the row
// before it, `prior`, into `out`; the three never overlap.
void unfilter_row(uint8_t filter, const uint8_t* __restrict in, uint8_t* __restrict out,
                  const uint8_t* __restrict prior, size_t length, size_t bpp)
{
    if (filter == 1 || filter == 3) {
        switch (bpp) {
        case 1: unfilter_from_left<1>(filter, in, out, prior, length); return;
        case 2: unfilter_from_left<2>(filter, in, out, prior, length); return;
        case 3: unfilter_from_left<3>(filter, in, out, prior, length); return;
        case 4: unfilter_from_left<4>(filter, in, out, prior, length); return;
        default: break;
        }
    }
    const size_t head = std::min(bpp, length);
    switch (filter) {
    case 1:
        std::memcpy(out, in, head);
        for (size_t i = bpp; i < length; ++i)
            out[i] = static_cast<uint8_t>(in[i] + out[i - bpp]);
        break;
    case 2:
        for (size_t i = 0; i < length; ++i)
            out[i] = static_cast<uint8_t>(in[i] + prior[i]);
        break;
    case 3:
        for (size_t i = 0; i < head; ++i)
            out[i] = static_cast<uint8_t>(in[i] + (prior[i] >> 1));
        for (size_t i = bpp; i < length; ++i)
            out[i] = static_cast<uint8_t>(in[i] + ((out[i - bpp] + prior[i]) >> 1));
        break;
    case 4:
        for (size_t i = 0; i < head; ++i)
            out[i] = static_cast<uint8_t>(in[i] + prior[i]);
        for (size_t i = bpp; i < length; ++i)
            out[i] = static_cast<uint8_t>(in[i] + paeth(out[i - bpp], prior[i], prior[i - bpp]));
        break;
    default:
        std::memcpy(out, in, length); // 0, and unknown types are taken as no filter
        break;
    }
}

// ---- placing rows --------------------------------------------------------------

// Samples below 8 bits become one byte each: grey scaled to 0..255 (1 bit
// gives 0 and 255, 2 bits multiples of 85, 4 bits multiples of 17), indices kept.
void place_packed_row(PngRecord& rec, const uint8_t* row, const Adam7Pass& p, uint32_t y)
{
    const int depth = rec.bit_depth;
    const int mask = (1 << depth) - 1;
    const int scale = rec.palette_flag ? 1 : 255 / mask;
    uint8_t* out = rec.pixels.data() + static_cast<size_t>(y) * rec.width;
    uint32_t columns = pass_columns(rec, p);
    for (uint32_t i = 0; i < columns; ++i) {
        size_t bit = static_cast<size_t>(i) * static_cast<size_t>(depth);
        int shift = 8 - depth - static_cast<int>(bit & 7);
        int v = (row[bit >> 3] >> shift) & mask;
        out[p.start_column + i * p.column_step] = static_cast<uint8_t>(v * scale);
    }
}

void place_row(PngRecord& rec, const uint8_t* row, const Adam7Pass& p, uint32_t y)
{
    if (rec.bit_depth < 8) {
        place_packed_row(rec, row, p, y);
        return;
    }
    const size_t bytes = static_cast<size_t>(rec.pixel_bytes());
    uint8_t* out = rec.pixels.data() + static_cast<size_t>(y) * rec.width * bytes;
    if (p.column_step == 1) {
        std::memcpy(out, row, rec.width * bytes);
        return;
    }
    uint32_t columns = pass_columns(rec, p);
    for (uint32_t i = 0; i < columns; ++i)
        std::memcpy(out + (p.start_column + i * p.column_step) * bytes, row + i * bytes, bytes);
}

// ---- the row machine -----------------------------------------------------------

void start_pass(PngDecodeContext& ctx, int pass)
{
    RowMachine& m = ctx.rows;
    const Adam7Pass& p = pass_of(*ctx.record, pass);
    m.pass = pass;
    m.row = p.start_row;
    m.row_length = row_length(*ctx.record, p);
    std::fill_n(m.previous.begin(), m.row_length, uint8_t{0});
    m.prior = m.previous.data();
}

// Moves on after a finished row: the next row of the pass, else the next
// pass with pixels in the picture, else the picture is complete.
void advance(PngDecodeContext& ctx)
{
    RowMachine& m = ctx.rows;
    const PngRecord& rec = *ctx.record;
    m.row += pass_of(rec, m.pass).row_step;
    if (m.row < rec.height)
        return;
    if (rec.interlace) {
        for (int next = m.pass + 1; next < 7; ++next) {
            if (pass_has_pixels(rec, adam7[next])) {
                start_pass(ctx, next);
                return;
            }
        }
    }
    m.done = true;
}

// `raw` is a complete row in the window, filter byte first. Without
// interlace and with whole bytes per sample the row is unfiltered straight
// into the picture; otherwise into a row of its own, then placed.
void finish_row(PngDecodeContext& ctx, const uint8_t* raw)
{
    RowMachine& m = ctx.rows;
    PngRecord& rec = *ctx.record;
    const size_t bpp = static_cast<size_t>(m.filter_bpp);
    if (m.direct) {
        uint8_t* out = rec.pixels.data() + static_cast<size_t>(m.row) * m.row_length;
        unfilter_row(raw[0], raw + 1, out, m.prior, m.row_length, bpp);
        m.prior = out;
    } else {
        unfilter_row(raw[0], raw + 1, m.current.data(), m.previous.data(), m.row_length, bpp);
        place_row(rec, m.current.data(), pass_of(rec, m.pass), m.row);
        m.current.swap(m.previous);
        m.prior = m.previous.data();
    }
    advance(ctx);
}

// Makes room at the end of the window by moving the unfinished row to its start.
void compact_window(RowMachine& m)
{
    std::memmove(m.window.data(), m.window.data() + m.taken, m.filled - m.taken);
    m.filled -= m.taken;
    m.taken = 0;
}

// Inflate writes into the window after what it holds; each row it completes
// is unfiltered and placed.
std::span<uint8_t> image_output(PngDecodeContext& ctx, size_t written)
{
    RowMachine& m = ctx.rows;
    m.filled += written;
    while (!m.done && m.filled - m.taken >= m.row_length + 1) {
        uint8_t* raw = m.window.data() + m.taken;
        m.taken += m.row_length + 1;
        finish_row(ctx, raw);
    }
    if (m.done)
        return {ctx.discard.data(), ctx.discard.size()};
    if (m.window.size() - m.filled < m.row_length + 1)
        compact_window(m);
    return {m.window.data() + m.filled, m.window.size() - m.filled};
}

int start_rows(PngDecodeContext& ctx)
{
    PngRecord& rec = *ctx.record;
    RowMachine& m = ctx.rows;
    m.filter_bpp = std::max(1, rec.bit_depth / 8) * rec.channels;
    m.direct = !rec.interlace && rec.bit_depth >= 8;
    const size_t full = row_length(rec, whole_picture) + 1;
    const size_t picture = static_cast<size_t>(rec.width) * rec.height * static_cast<size_t>(rec.pixel_bytes());
    try {
        m.window.assign(std::max(window_bytes, 2 * full), 0);
        m.current.assign(full, 0);
        m.previous.assign(full, 0);
        rec.pixels.assign(picture, 0);
    } catch (const std::bad_alloc&) {
        return png_out_of_memory;
    }
    m.filled = m.taken = 0;
    m.done = false;
    start_pass(ctx, 0);
    return png_ok;
}

// ---- the zlib stream -----------------------------------------------------------

int take_byte(PngDecodeContext& ctx, bool follow_idat, uint8_t& value)
{
    if (int r = refill_stream(ctx, follow_idat); r != png_ok)
        return r;
    value = ctx.chunk_buffer[ctx.next++];
    --ctx.available;
    return png_ok;
}

// RFC 1950, 2.2: the window must be at most 32768 bytes, the check bits must
// make CMF x 256 + FLG a multiple of 31, the method must be deflate and no
// preset dictionary may be announced.
int read_zlib_header(PngDecodeContext& ctx, bool follow_idat, int& window_bits)
{
    uint8_t cmf = 0, flg = 0;
    if (int r = take_byte(ctx, follow_idat, cmf); r != png_ok)
        return r == stream_exhausted ? png_bad_zlib_header : r;
    if (int r = take_byte(ctx, follow_idat, flg); r != png_ok)
        return r == stream_exhausted ? png_bad_zlib_header : r;
    window_bits = (cmf >> 4) + 8;
    if (window_bits > max_window_bits || (cmf * 256 + flg) % 31 != 0 || (cmf & 15) != deflate_method ||
        (flg & 0x20) != 0)
        return png_bad_zlib_header;
    return png_ok;
}

// The Adler-32 trailer is read so the stream is consumed, but a mismatch
// changes nothing; a trailer missing before the next chunk is no error.
int skip_zlib_trailer(PngDecodeContext& ctx, bool follow_idat)
{
    for (size_t i = 0; i < zlib_trailer_size; ++i) {
        uint8_t ignored;
        int r = take_byte(ctx, follow_idat, ignored);
        if (r == stream_exhausted)
            return png_ok;
        if (r != png_ok)
            return r;
    }
    return png_ok;
}

int deflate_code(int zlib_result)
{
    switch (zlib_result) {
    case Z_MEM_ERROR: return png_deflate_out_of_memory;
    case Z_BUF_ERROR: return png_deflate_incomplete;
    default: return png_deflate_corrupt;
    }
}

struct Inflater {
    z_stream stream{};
    bool open = false;
    ~Inflater()
    {
        if (open)
            inflateEnd(&stream);
    }
};

int run_inflate(PngDecodeContext& ctx, bool follow_idat, z_stream& s, OutputSpace output)
{
    std::span<uint8_t> out = output(ctx, 0);
    for (;;) {
        if (ctx.available == 0) {
            int r = refill_stream(ctx, follow_idat);
            if (r == stream_exhausted)
                return png_deflate_incomplete;
            if (r != png_ok)
                return r;
        }
        s.next_in = ctx.chunk_buffer.data() + ctx.next;
        s.avail_in = static_cast<uInt>(ctx.available);
        s.next_out = out.data();
        s.avail_out = static_cast<uInt>(out.size());
        int z = inflate(&s, Z_NO_FLUSH);
        size_t consumed = ctx.available - s.avail_in;
        ctx.next += consumed;
        ctx.available -= consumed;
        size_t written = out.size() - s.avail_out;
        if (written > 0 || z == Z_STREAM_END)
            out = output(ctx, written);
        if (z == Z_STREAM_END)
            return png_ok;
        if (z == Z_BUF_ERROR && ctx.available == 0)
            continue; // it only needs more input
        if (z != Z_OK)
            return deflate_code(z);
    }
}

} // namespace

int decode_zlib_stream(PngDecodeContext& ctx, bool follow_idat, OutputSpace output)
{
    int window_bits = 0;
    if (int r = read_zlib_header(ctx, follow_idat, window_bits); r != png_ok)
        return r;
    Inflater inflater;
    int z = inflateInit2(&inflater.stream, -window_bits);
    if (z != Z_OK)
        return z == Z_MEM_ERROR ? png_out_of_memory : png_bad_zlib_header;
    inflater.open = true;
    if (int r = run_inflate(ctx, follow_idat, inflater.stream, output); r != png_ok)
        return r;
    return skip_zlib_trailer(ctx, follow_idat);
}

int process_IDAT(PngDecodeContext& ctx)
{
    PngRecord& rec = *ctx.record;
    // The image data comes once; IDAT chunks after a finished stream are skipped.
    if (ctx.image_data_seen)
        return png_ok;
    if (rec.bit_depth == 0)
        return png_malformed; // image data before any IHDR
    // An indexed picture without a palette is decoded as greyscale.
    if (rec.palette_flag && rec.palette_count == 0)
        rec.palette_flag = rec.colour = 0;
    ctx.image_data_seen = true;
    // An empty picture has no rows to decode; the final check refuses it.
    if (rec.width == 0 || rec.height == 0)
        return png_ok;
    if (int r = start_rows(ctx); r != png_ok)
        return r;
    int r = decode_zlib_stream(ctx, true, image_output);
    std::vector<uint8_t>().swap(ctx.rows.window);
    std::vector<uint8_t>().swap(ctx.rows.current);
    std::vector<uint8_t>().swap(ctx.rows.previous);
    ctx.rows.prior = nullptr;
    ctx.image_data_done = true;
    return r;
}

} // namespace pelda::viewers::png
