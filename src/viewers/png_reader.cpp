/*
 * Decodes a PNG stream from an open file into a PngRecord, chunk by chunk. read_png clears the
 * record and allocates a decode context; read_chunks checks the signature, then loops: read a
 * chunk header, dispatch on its type, skip whatever the handler left unread, and read the four CRC
 * bytes, until IEND. Handlers take chunk data through read_piece, which fills the context's chunk
 * buffer and counts down the chunk's remaining bytes. refill_stream lets the image-data consumer
 * run from one IDAT into the next; on meeting any other chunk it leaves that header pending, so
 * read_chunks dispatches it without reading it again.
 */
#include "viewers/png_internal.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace pelda::viewers {

// Order matches the slots of PngRecord::texts.
const char* const png_text_keywords[png_text_slots] = {"Author", "Copyright", "Software", "Source", "Title"};

// Any code not listed, including an unlisted positive one, falls to "unknown code".
const char* png_code_text(int code)
{
    switch (code) {
    case png_ok: return "picture decoded";
    case png_deflate_corrupt: return "corrupt deflate data";
    case png_deflate_incomplete: return "the image data ends before the deflate stream";
    case png_deflate_out_of_memory: return "no memory for the deflate decoder";
    case png_out_of_memory: return "memory exhausted";
    case png_short_read: return "a read came up short";
    case png_extra_file_failed: return "the extra-chunk file cannot be written";
    case png_malformed: return "not a PNG stream, or a malformed chunk";
    case png_final_check_failed: return "the picture is incomplete at IEND";
    case png_no_image_data: return "IEND without image data";
    case png_bad_zlib_header: return "unacceptable zlib header";
    case png_record_not_allocated: return "the PNG record cannot be allocated";
    case png_cannot_open: return "the file cannot be opened";
    case png_mode_refused: return "the graphics mode is refused";
    default: return "unknown code";
    }
}

namespace png {

namespace {

constexpr uint8_t signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
constexpr size_t macbinary_header_size = 128;
constexpr size_t chunk_header_size = 8;
constexpr size_t crc_size = 4;
constexpr size_t ihdr_size = 13;

// Each of the four chunk type bytes must pass this, or the chunk is malformed.
bool is_letter(uint8_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Reads bytes outside any chunk (signature, chunk header, CRC).
bool read_raw(PngDecodeContext& ctx, uint8_t* into, size_t count)
{
    // A short read sets file_ended, which refill_stream checks before it reads past the end of a
    // chunk.
    if (std::fread(into, 1, count, ctx.file) == count)
        return true;
    ctx.file_ended = true;
    return false;
}

// The buffer holds 136 bytes: when the first 8 are not the signature, 128 more are read behind
// them, so the signature is compared at offset 128, just after a 128-byte header.
int check_signature(PngDecodeContext& ctx)
{
    uint8_t bytes[macbinary_header_size + sizeof signature];
    if (!read_raw(ctx, bytes, sizeof signature))
        return png_malformed;
    if (std::memcmp(bytes, signature, sizeof signature) == 0)
        return png_ok;
    // A MacBinary header of 128 bytes may come first.
    if (!read_raw(ctx, bytes + sizeof signature, macbinary_header_size))
        return png_malformed;
    if (std::memcmp(bytes + macbinary_header_size, signature, sizeof signature) != 0)
        return png_malformed;
    return png_ok;
}

// The type is loaded big-endian, so its last character lands in the low byte; the buffer is
// emptied so no data of the previous chunk is taken as this one's.
int read_chunk_header(PngDecodeContext& ctx)
{
    uint8_t header[chunk_header_size];
    if (!read_raw(ctx, header, sizeof header))
        return png_short_read;
    for (int i = 4; i < 8; ++i)
        if (!is_letter(header[i]))
            return png_malformed;
    ctx.length = platform::load_be32(header);
    ctx.type = platform::load_be32(header + 4);
    ctx.remaining = ctx.length;
    ctx.next = ctx.available = 0;
    return png_ok;
}

// Skips the data a handler left unread, until the file gives no more.
void skip_rest(PngDecodeContext& ctx)
{
    // A read of zero bytes, with the file ended, stops the loop even while bytes remain; the CRC
    // read that follows then fails.
    while (ctx.remaining > 0 && read_piece(ctx, chunk_buffer_size) > 0) {
    }
    ctx.available = 0;
}

int process_IHDR(PngDecodeContext& ctx)
{
    // Once the rows are decoded, the size and layout must not change under them.
    if (ctx.length < ihdr_size || ctx.image_data_seen)
        return png_malformed;
    // Exactly 13 bytes are read; any longer chunk's extra bytes are left to skip_rest.
    if (int r = read_fixed(ctx, ihdr_size); r != png_ok)
        return r;
    const uint8_t* d = ctx.chunk_buffer.data();
    PngRecord& rec = *ctx.record;
    rec.width = platform::load_be32(d);
    rec.height = platform::load_be32(d + 4);
    int depth = d[8], colour_type = d[9];
    // Compression and filter methods must be 0, interlace 0 or 1.
    if (d[10] != 0 || d[11] != 0 || d[12] > 1)
        return png_malformed;
    if (rec.width > png_max_side || rec.height > png_max_side)
        return png_malformed;
    // Colour types 1, 5 and 7 do not exist; their samples would not fit the row layout.
    if (colour_type == 1 || colour_type == 5 || colour_type > 6)
        return png_malformed;
    if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16)
        return png_malformed;
    // Depths below 8 pass only for grey (0) and indexed (3).
    if (depth < 8 && (colour_type == 2 || colour_type == 4 || colour_type == 6))
        return png_malformed;
    rec.interlace = d[12];
    rec.bit_depth = depth;
    // Colour type 6 gives colour 1, palette 0, alpha 1, channels 4; type 3 gives colour 1, palette
    // 1, channels 1; type 4 gives colour 0, alpha 1, channels 2.
    rec.colour = (colour_type >> 1) & 1;
    rec.palette_flag = colour_type & 1;
    rec.alpha = (colour_type >> 2) & 1;
    rec.channels = (rec.colour && !rec.palette_flag ? 3 : 1) + rec.alpha;
    return png_ok;
}

int process_PLTE(PngDecodeContext& ctx)
{
    PngRecord& rec = *ctx.record;
    // Palettes of non-indexed pictures and every PLTE after the first are ignored.
    if (!rec.palette_flag || rec.palette_count > 0)
        return png_ok;
    // A length of 770 gives 256 entries, its last 2 bytes skipped later; a length of 2 gives 0 and
    // is malformed.
    int count = static_cast<int>(std::min<uint32_t>(ctx.length / 3, 256));
    if (count == 0)
        return png_malformed;
    size_t bytes = static_cast<size_t>(count) * 3;
    if (read_piece(ctx, bytes) < bytes)
        return png_short_read;
    std::memcpy(rec.palette.data(), ctx.chunk_buffer.data(), bytes);
    rec.palette_count = count;
    return png_ok;
}

// Tests the lowercase bit of the type's fourth character.
bool is_safe_to_copy(uint32_t type)
{
    return (type & 0x20) != 0;
}

// Unknown chunks are copied to the extra file only when safe to copy; other unknown ones, and
// bKGD, hIST and tIME, are passed over and skipped by read_chunks.
int dispatch(PngDecodeContext& ctx)
{
    switch (ctx.type) {
    case chunk_type("IHDR"): return process_IHDR(ctx);
    case chunk_type("PLTE"): return process_PLTE(ctx);
    case chunk_type("IDAT"): return process_IDAT(ctx);
    case chunk_type("IEND"): return png_ok;
    case chunk_type("tRNS"): return process_tRNS(ctx);
    case chunk_type("gAMA"): return process_gAMA(ctx);
    case chunk_type("cHRM"): return process_cHRM(ctx);
    case chunk_type("pHYs"): return process_pHYs(ctx);
    case chunk_type("oFFs"): return process_oFFs(ctx);
    case chunk_type("sCAL"): return process_sCAL(ctx);
    case chunk_type("tEXt"): return process_text(ctx, false);
    case chunk_type("zTXt"): return process_text(ctx, true);
    case chunk_type("sBIT"): return write_extra_chunk(ctx, 0);
    case chunk_type("bKGD"):
    case chunk_type("hIST"):
    case chunk_type("tIME"): return png_ok;
    default: return is_safe_to_copy(ctx.type) ? write_extra_chunk(ctx, 0) : png_ok;
    }
}

// An indexed picture needs 1 to 256 palette entries; every picture needs decoded pixels.
int final_check(const PngRecord& rec)
{
    bool ok = rec.width != 0 && rec.height != 0 && rec.channels >= 1 && rec.channels <= 4 &&
              (!rec.palette_flag || (rec.palette_count >= 1 && rec.palette_count <= 256)) &&
              !rec.pixels.empty();
    return ok ? png_ok : png_final_check_failed;
}

int read_chunks(PngDecodeContext& ctx)
{
    if (int r = check_signature(ctx); r != png_ok)
        return r;
    for (;;) {
        // refill_stream has already read this header.
        if (ctx.header_pending)
            ctx.header_pending = false;
        else if (int r = read_chunk_header(ctx); r != png_ok)
            return r;
        if (int r = dispatch(ctx); r != png_ok)
            return r;
        if (ctx.header_pending)
            continue; // the image data ran into the next chunk, whose header is now current
        uint32_t type = ctx.type;
        // Leaves the file at the chunk's CRC.
        skip_rest(ctx);
        uint8_t crc[crc_size];
        if (!read_raw(ctx, crc, sizeof crc))
            return png_short_read;
        // IEND ends the loop; without any IDAT before it, the picture is refused.
        if (type == chunk_type("IEND"))
            return ctx.image_data_seen ? final_check(*ctx.record) : png_no_image_data;
    }
}

} // namespace

size_t read_piece(PngDecodeContext& ctx, size_t count)
{
    // With 10 bytes left in the chunk, a request for more reads only 10; nothing is read past the
    // chunk.
    count = std::min({count, chunk_buffer_size, static_cast<size_t>(ctx.remaining)});
    size_t got = count == 0 ? 0 : std::fread(ctx.chunk_buffer.data(), 1, count, ctx.file);
    if (got < count)
        ctx.file_ended = true;
    // Data always lands at the start of the buffer, so next goes back to 0.
    ctx.remaining -= static_cast<uint32_t>(got);
    ctx.next = 0;
    ctx.available = got;
    return got;
}

int read_fixed(PngDecodeContext& ctx, size_t count)
{
    return read_piece(ctx, count) == count ? png_ok : png_short_read;
}

// Returns png_ok while buffered bytes exist, reading the rest of the current chunk as needed; at
// its end, with follow_idat, it steps over the CRC into the next chunk, and returns
// stream_exhausted at the first chunk that is not IDAT.
int refill_stream(PngDecodeContext& ctx, bool follow_idat)
{
    for (;;) {
        if (ctx.available > 0)
            return png_ok;
        if (ctx.remaining > 0) {
            // Zero bytes while the chunk still has bytes left means the file ended.
            if (read_piece(ctx, chunk_buffer_size) == 0)
                return png_short_read;
            continue;
        }
        if (!follow_idat || ctx.header_pending)
            return stream_exhausted;
        // A chunk cut short by the end of the file leaves no CRC to read.
        if (ctx.file_ended)
            return png_short_read;
        uint8_t crc[crc_size];
        if (!read_raw(ctx, crc, sizeof crc))
            return png_short_read;
        if (int r = read_chunk_header(ctx); r != png_ok)
            return r;
        if (ctx.type != chunk_type("IDAT")) {
            // read_chunks dispatches this header next instead of reading a new one.
            ctx.header_pending = true;
            return stream_exhausted;
        }
    }
}

} // namespace png

int read_png(std::FILE* file, PngRecord& record)
{
    // The record is cleared before anything is read, so a failed decode leaves no earlier picture
    // in it.
    record = PngRecord{};
    std::unique_ptr<png::PngDecodeContext> ctx(new (std::nothrow) png::PngDecodeContext);
    if (!ctx)
        return png_out_of_memory;
    ctx->file = file;
    ctx->record = &record;
    // The file is not closed here; the context is freed on return.
    return png::read_chunks(*ctx);
}

} // namespace pelda::viewers
