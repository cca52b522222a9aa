// Ancillary chunks: what the record keeps of them, and the extra-chunk file
// that collects the chunks the reader does not interpret.

#include "viewers/png_internal.h"

#include "platform/files.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace pelda::viewers::png {

namespace {

constexpr size_t max_keyword_compare = 80;

// Reads the fixed part of a chunk that must be longer than `minimum_exclusive`.
int read_fields(PngDecodeContext& ctx, uint32_t minimum_exclusive, size_t count)
{
    if (ctx.length <= minimum_exclusive)
        return png_malformed;
    return read_fixed(ctx, count);
}

// A decimal floating-point number as the PNG sCAL chunk writes it; the
// program's locale must not change what a point means.
double parse_scale(const char* text)
{
    while (*text == ' ' || *text == '+')
        ++text;
    double value = 0;
#ifdef __EMSCRIPTEN__
    // The web edition's C++ library reads no floating point with from_chars;
    // its C library has no locales, so strtod's point is always '.'.
    value = std::strtod(text, nullptr);
#else
    std::from_chars(text, text + std::strlen(text), value);
#endif
    return value;
}

// The slot of a known keyword at the start of `piece`, or -1. The keyword
// must end with its NUL inside the piece.
int keyword_slot(const uint8_t* piece, size_t size)
{
    for (int slot = 0; slot < png_text_slots; ++slot) {
        size_t n = std::strlen(png_text_keywords[slot]);
        if (n < max_keyword_compare && size > n && std::memcmp(piece, png_text_keywords[slot], n) == 0 &&
            piece[n] == 0)
            return slot;
    }
    return -1;
}

std::span<uint8_t> text_output(PngDecodeContext& ctx, size_t written)
{
    if (ctx.text_length < text_capacity)
        ctx.text_length += written;
    if (ctx.text_length >= text_capacity)
        return {ctx.discard.data(), ctx.discard.size()}; // longer texts are cut at the capacity
    return {reinterpret_cast<uint8_t*>(ctx.text.data()) + ctx.text_length, text_capacity - ctx.text_length};
}

int read_plain_text(PngDecodeContext& ctx, size_t start, std::string& text)
{
    try {
        text.assign(reinterpret_cast<const char*>(ctx.chunk_buffer.data()) + start, ctx.available - start);
        while (ctx.remaining > 0 && read_piece(ctx, chunk_buffer_size) > 0)
            text.append(reinterpret_cast<const char*>(ctx.chunk_buffer.data()), ctx.available);
    } catch (const std::bad_alloc&) {
        return png_out_of_memory;
    }
    ctx.available = 0;
    return png_ok;
}

// The text of a zTXt chunk is whatever its zlib stream gives: a corrupt
// stream does not stop the picture, it only leaves the text short.
int read_compressed_text(PngDecodeContext& ctx, size_t start, std::string& text)
{
    try {
        ctx.text.assign(text_capacity, '\0');
    } catch (const std::bad_alloc&) {
        return png_out_of_memory;
    }
    ctx.text_length = 0;
    ctx.next = start;
    ctx.available -= start;
    int r = decode_zlib_stream(ctx, false, text_output);
    if (r == png_out_of_memory)
        return r;
    ctx.text.resize(std::min(ctx.text_length, text_capacity));
    text.swap(ctx.text);
    std::string().swap(ctx.text);
    return png_ok;
}

// Appends `size` bytes to the extra file and the running CRC.
bool put(std::FILE* f, const uint8_t* bytes, size_t size, uLong& crc)
{
    crc = crc32(crc, bytes, static_cast<uInt>(size));
    return std::fwrite(bytes, 1, size, f) == size;
}

// Writes the chunk's data: the piece already read, then the rest of it.
int put_chunk_data(PngDecodeContext& ctx, std::FILE* f, size_t already_read, uLong& crc)
{
    if (!put(f, ctx.chunk_buffer.data(), already_read, crc))
        return png_extra_file_failed;
    while (ctx.remaining > 0) {
        size_t got = read_piece(ctx, chunk_buffer_size);
        if (got == 0)
            return png_short_read;
        if (!put(f, ctx.chunk_buffer.data(), got, crc))
            return png_extra_file_failed;
    }
    ctx.available = 0;
    return png_ok;
}

int put_chunk(PngDecodeContext& ctx, std::FILE* f, size_t already_read)
{
    uint8_t header[8];
    for (int i = 0; i < 4; ++i) {
        header[i] = static_cast<uint8_t>(ctx.length >> (24 - 8 * i));
        header[4 + i] = static_cast<uint8_t>(ctx.type >> (24 - 8 * i));
    }
    uLong crc = crc32(0, nullptr, 0);
    if (std::fwrite(header, 1, 4, f) != 4 || !put(f, header + 4, 4, crc))
        return png_extra_file_failed;
    if (int r = put_chunk_data(ctx, f, already_read, crc); r != png_ok)
        return r;
    uint8_t crc_bytes[4];
    for (int i = 0; i < 4; ++i)
        crc_bytes[i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    return std::fwrite(crc_bytes, 1, 4, f) == 4 ? png_ok : png_extra_file_failed;
}

} // namespace

int process_tRNS(PngDecodeContext& ctx)
{
    PngRecord& rec = *ctx.record;
    rec.transparency = -1;
    if (rec.palette_flag) {
        size_t got = read_piece(ctx, chunk_buffer_size);
        size_t alphas = std::min<size_t>(got, 256);
        std::memcpy(rec.palette_alpha.data(), ctx.chunk_buffer.data(), alphas);
        for (size_t i = got; i < static_cast<size_t>(rec.palette_count); ++i)
            rec.palette_alpha[i] = 255;
        return png_ok;
    }
    if (rec.colour) {
        if (int r = read_fields(ctx, 5, 6); r != png_ok)
            return r;
        for (size_t i = 0; i < 3; ++i)
            rec.transparent[i] = platform::load_be16(ctx.chunk_buffer.data() + 2 * i);
        return png_ok;
    }
    if (int r = read_fields(ctx, 1, 2); r != png_ok)
        return r;
    rec.transparent[0] = platform::load_be16(ctx.chunk_buffer.data());
    return png_ok;
}

int process_gAMA(PngDecodeContext& ctx)
{
    if (int r = read_fields(ctx, 3, 4); r != png_ok)
        return r;
    ctx.record->gamma = platform::load_be32(ctx.chunk_buffer.data()) / 100000.0;
    return png_ok;
}

int process_cHRM(PngDecodeContext& ctx)
{
    if (int r = read_fields(ctx, 31, 32); r != png_ok)
        return r;
    for (size_t i = 0; i < 8; ++i)
        ctx.record->chromaticities[i] = platform::load_be32(ctx.chunk_buffer.data() + 4 * i);
    return png_ok;
}

int process_pHYs(PngDecodeContext& ctx)
{
    if (int r = read_fields(ctx, 8, 9); r != png_ok)
        return r;
    const uint8_t* d = ctx.chunk_buffer.data();
    ctx.record->pixels_per_unit_x = platform::load_be32(d);
    ctx.record->pixels_per_unit_y = platform::load_be32(d + 4);
    ctx.record->physical_unit = d[8];
    return png_ok;
}

int process_oFFs(PngDecodeContext& ctx)
{
    if (int r = read_fields(ctx, 8, 9); r != png_ok)
        return r;
    const uint8_t* d = ctx.chunk_buffer.data();
    ctx.record->offset_x = static_cast<int32_t>(platform::load_be32(d));
    ctx.record->offset_y = static_cast<int32_t>(platform::load_be32(d + 4));
    ctx.record->offset_unit = d[8];
    return png_ok;
}

int process_sCAL(PngDecodeContext& ctx)
{
    size_t got = std::min(read_piece(ctx, chunk_buffer_size), chunk_buffer_size - 1);
    // Two NULs after the text: the height text is empty when the width text ends the chunk.
    char text[chunk_buffer_size + 1] = {};
    std::memcpy(text, ctx.chunk_buffer.data(), got);
    PngRecord& rec = *ctx.record;
    rec.scale_unit = static_cast<uint8_t>(text[0]);
    if (got == 0)
        return png_ok;
    const char* width = text + 1;
    rec.scale_width = parse_scale(width);
    rec.scale_height = parse_scale(width + std::strlen(width) + 1);
    return png_ok;
}

int process_text(PngDecodeContext& ctx, bool compressed)
{
    size_t got = read_piece(ctx, chunk_buffer_size);
    const uint8_t* piece = ctx.chunk_buffer.data();
    int slot = keyword_slot(piece, got);
    if (slot < 0)
        return write_extra_chunk(ctx, got);
    size_t start = std::strlen(png_text_keywords[slot]) + 1;
    std::string text;
    int r;
    if (!compressed) {
        r = read_plain_text(ctx, start, text);
    } else {
        // The compression method byte follows the keyword; only 0 (zlib) exists.
        if (got <= start || piece[start] != 0)
            return png_malformed;
        r = read_compressed_text(ctx, start + 1, text);
    }
    if (r != png_ok)
        return r;
    try {
        ctx.record->texts[static_cast<size_t>(slot)] = std::move(text);
    } catch (const std::bad_alloc&) {
        return png_out_of_memory;
    }
    return png_ok;
}

int write_extra_chunk(PngDecodeContext& ctx, size_t already_read)
{
    PngRecord& rec = *ctx.record;
    if (!rec.extra_file_name)
        rec.extra_file_name = png_extra_file_name;
    platform::FileHandle f = platform::open_file(png_extra_file_name, "ab");
    if (!f)
        return png_extra_file_failed;
    struct stat before {};
    bool sized = fstat(fileno(f.get()), &before) == 0;
    int r = put_chunk(ctx, f.get(), already_read);
    if (std::fflush(f.get()) != 0 && r == png_ok)
        r = png_extra_file_failed;
    // A chunk cut short would make every chunk after it unreadable: take it out again.
    if (r != png_ok && sized && ftruncate(fileno(f.get()), before.st_size) != 0)
        r = png_extra_file_failed;
    if (!platform::close_file(f) && r == png_ok)
        r = png_extra_file_failed;
    return r;
}

} // namespace pelda::viewers::png
