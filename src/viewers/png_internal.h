#pragma once
// The PNG reader's own state, shared by its files: the chunk I/O and main
// loop (png_reader.cpp), the image data (png_image.cpp) and the ancillary
// chunks (png_chunks.cpp). Nothing outside the reader includes this.

#include "viewers/png_reader.h"

#include "platform/bytes.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pelda::viewers::png {

constexpr size_t chunk_buffer_size = 32768;
// A decompressed text is kept up to this many bytes; the rest is dropped.
constexpr size_t text_capacity = 409600;

// A chunk type is four ASCII letters read as one big-endian 32-bit value.
constexpr uint32_t chunk_type(const char (&name)[5])
{
    return static_cast<uint32_t>(static_cast<uint8_t>(name[0])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(name[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(name[2])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(name[3]));
}

// refill_stream's answer when a compressed stream has no more bytes.
constexpr int stream_exhausted = 100;

// Inflate writes the rows, each its filter byte first, into a window of
// several rows, so that zlib spends most of its time in its fast loop;
// every row is unfiltered and placed as soon as it is complete.
struct RowMachine {
    std::vector<uint8_t> window;
    size_t filled = 0;     // bytes of `window` written by inflate
    size_t taken = 0;      // bytes of `window` already unfiltered and placed
    // Unfiltered rows of an interlaced picture or one of packed samples:
    // the row being placed and the one before it (zeros at a pass's start).
    std::vector<uint8_t> current, previous;
    const uint8_t* prior = nullptr; // the row before, unfiltered: in the picture, or `previous`
    size_t row_length = 0; // bytes of one row of the current pass, filter byte excluded
    int filter_bpp = 1;    // bytes between a sample and the one it is predicted from
    int pass = 0;          // Adam7 pass 0..6, 0 without interlace
    uint32_t row = 0;      // picture row the current row belongs to
    bool direct = false;   // rows are unfiltered straight into the picture (no interlace, 8 bits and more)
    bool done = false;     // every row of the picture has arrived
};

struct PngDecodeContext {
    std::FILE* file = nullptr;
    PngRecord* record = nullptr;

    std::array<uint8_t, chunk_buffer_size> chunk_buffer{};
    size_t next = 0;      // read position in chunk_buffer
    size_t available = 0; // bytes from `next` not yet taken

    uint32_t type = 0;      // the current chunk
    uint32_t length = 0;
    uint32_t remaining = 0; // data bytes of the current chunk not yet read from the file
    bool file_ended = false;
    // A compressed stream that ran past its IDAT chunks has already read the
    // next chunk's header; the main loop takes it from here.
    bool header_pending = false;

    bool image_data_seen = false;
    bool image_data_done = false;
    RowMachine rows;
    std::string text;        // output of a compressed text, text_capacity long while it is filled
    size_t text_length = 0;  // bytes of `text` written so far
    std::array<uint8_t, 4096> discard{}; // output nobody needs (data after the last row, text overflow)
};

// Reads up to `count` (at most chunk_buffer_size) bytes of the current
// chunk's data into the chunk buffer; returns the count read.
size_t read_piece(PngDecodeContext& ctx, size_t count);

// Reads exactly `count` bytes of data, or fails with png_short_read.
int read_fixed(PngDecodeContext& ctx, size_t count);

// Makes the next bytes of a compressed stream available in the chunk
// buffer: the rest of the current chunk, then (with `follow_idat`) the data
// of the IDAT chunks that follow. Returns 0, stream_exhausted or a reader code.
int refill_stream(PngDecodeContext& ctx, bool follow_idat);

// Where inflate output goes. Called with the count of bytes written into
// the span it gave last time (0 on the first call); returns the next span.
using OutputSpace = std::span<uint8_t> (*)(PngDecodeContext& ctx, size_t written);

// A zlib stream (RFC 1950) from the byte source: header, deflate data
// (RFC 1951) within the announced window, and the trailer, which is read
// but never compared. Returns 0 or a reader or deflate code.
int decode_zlib_stream(PngDecodeContext& ctx, bool follow_idat, OutputSpace output);

// Chunk handlers: each returns 0 or a reader code.
int process_IDAT(PngDecodeContext& ctx);
int process_tRNS(PngDecodeContext& ctx);
int process_gAMA(PngDecodeContext& ctx);
int process_cHRM(PngDecodeContext& ctx);
int process_pHYs(PngDecodeContext& ctx);
int process_oFFs(PngDecodeContext& ctx);
int process_sCAL(PngDecodeContext& ctx);
int process_text(PngDecodeContext& ctx, bool compressed);

// Appends the current chunk to the extra-chunk file. `already_read` bytes
// of its data lie at the start of the chunk buffer.
int write_extra_chunk(PngDecodeContext& ctx, size_t already_read);

} // namespace pelda::viewers::png
