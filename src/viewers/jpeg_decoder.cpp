#include "viewers/jpeg_decoder.h"

#include "viewers/byte_source.h"

#include "platform/files.h"

#include <algorithm>
#include <array>
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <new>

#include <jerror.h>
#include <jpeglib.h>

namespace pelda::viewers {

namespace {

constexpr size_t refill_size = 4096;
constexpr int max_scale_denominator = 8;
// Rows handed to libjpeg per call; it returns as many as one pass of its
// upsampler gives (one to four).
constexpr JDIMENSION rows_per_read = 16;

// libjpeg-turbo writes the picture's own pixel layout itself: four bytes
// a pixel whose 32-bit value is 0xXXRRGGBB, the X byte then cleared. Other
// libjpegs give three-byte RGB rows, rearranged here.
#ifdef JCS_EXTENSIONS
constexpr bool library_writes_pixels = true;
constexpr J_COLOR_SPACE pixel_color_space = std::endian::native == std::endian::little ? JCS_EXT_BGRX : JCS_EXT_XRGB;
constexpr int pixel_components = 4;
#else
constexpr bool library_writes_pixels = false;
constexpr J_COLOR_SPACE pixel_color_space = JCS_RGB;
constexpr int pixel_components = 3;
#endif

struct JpegDecoderSettings {
    size_t memory_limit_bytes = default_jpeg_memory_limit_bytes;
};

JpegDecoderSettings settings;

// libjpeg's error exit must not return; it jumps back to the decode, which
// then releases everything. Messages are never shown.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// Reads through a byte-source slot, or, with slot -1, from memory given
// whole at the start.
struct SourceManager {
    jpeg_source_mgr pub;
    int slot;
    std::array<JOCTET, refill_size> buffer;
};

// Everything one decode needs, outside the frame that calls setjmp so that
// a jump back skips no destructor.
struct JpegJob {
    jpeg_decompress_struct info;
    ErrorManager errors;
    SourceManager source;
    JpegPicture* picture;
};

[[noreturn]] void error_exit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void drop_message(j_common_ptr) {}
void drop_emit(j_common_ptr, int) {}
void init_source(j_decompress_ptr) {}
void term_source(j_decompress_ptr) {}

// Data that runs out abandons the decode: there is no partial picture.
boolean fill_input_buffer(j_decompress_ptr info)
{
    auto* src = reinterpret_cast<SourceManager*>(info->src);
    size_t got = src->slot < 0 ? 0 : read_byte_source(src->slot, src->buffer.data(), refill_size);
    if (got == 0)
        ERREXIT(info, JERR_INPUT_EOF);
    src->pub.next_input_byte = src->buffer.data();
    src->pub.bytes_in_buffer = got;
    return TRUE;
}

void skip_input_data(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    auto n = static_cast<size_t>(count);
    jpeg_source_mgr& src = *info->src;
    while (n > src.bytes_in_buffer) {
        n -= src.bytes_in_buffer;
        fill_input_buffer(info);
    }
    src.next_input_byte += n;
    src.bytes_in_buffer -= n;
}

void set_up(JpegJob& job, int slot, const uint8_t* data, size_t size)
{
    job.info.err = jpeg_std_error(&job.errors.pub);
    job.errors.pub.error_exit = error_exit;
    job.errors.pub.output_message = drop_message;
    job.errors.pub.emit_message = drop_emit;
    job.source.slot = slot;
    job.source.pub.init_source = init_source;
    job.source.pub.fill_input_buffer = fill_input_buffer;
    job.source.pub.skip_input_data = skip_input_data;
    job.source.pub.resync_to_restart = jpeg_resync_to_restart;
    job.source.pub.term_source = term_source;
    job.source.pub.next_input_byte = data;
    job.source.pub.bytes_in_buffer = size;
}

// Picks the smallest libjpeg scale at which the picture fits a mode.
bool choose_scale(jpeg_decompress_struct& info)
{
    unsigned denominator = 1;
    while (info.image_width > jpeg_max_side * denominator || info.image_height > jpeg_max_side * denominator) {
        denominator *= 2;
        if (denominator > max_scale_denominator)
            return false;
    }
    info.scale_num = 1;
    info.scale_denom = denominator;
    return true;
}

bool make_picture(JpegPicture& picture, const jpeg_decompress_struct& info)
{
    picture.width = static_cast<int>(info.output_width);
    picture.height = static_cast<int>(info.output_height);
    try {
        // Every pixel is written by the decode; nothing needs clearing first.
        picture.pixels.resize(static_cast<size_t>(info.output_width) * info.output_height);
    } catch (const std::bad_alloc&) {
        return false;
    }
    choose_jpeg_mode(picture.width, picture.height, picture.mode_width, picture.mode_height);
    return true;
}

// Rows libjpeg wrote straight into the picture: only the X byte is left to clear.
void clear_padding(uint32_t* pixels, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        pixels[i] &= 0x00FFFFFFu;
}

// Three-byte RGB rows from a libjpeg without pixel layouts of its own.
void store_rgb_rows(JpegPicture& picture, JSAMPARRAY rows, JDIMENSION count, JDIMENSION first_row)
{
    const size_t width = static_cast<size_t>(picture.width);
    for (JDIMENSION r = 0; r < count; ++r) {
        const JSAMPLE* in = rows[r];
        uint32_t* out = picture.pixels.data() + (first_row + r) * width;
        for (size_t x = 0; x < width; ++x, in += 3)
            out[x] = static_cast<uint32_t>(in[0]) << 16 | static_cast<uint32_t>(in[1]) << 8 | in[2];
    }
}

void read_rows(JpegJob& job)
{
    jpeg_decompress_struct& info = job.info;
    JpegPicture& picture = *job.picture;
    const size_t width = info.output_width;
    if constexpr (library_writes_pixels) {
        std::array<JSAMPROW, rows_per_read> rows{};
        while (info.output_scanline < info.output_height) {
            const JDIMENSION first = info.output_scanline;
            const JDIMENSION count = std::min(rows_per_read, info.output_height - first);
            for (JDIMENSION r = 0; r < count; ++r)
                rows[r] = reinterpret_cast<JSAMPROW>(picture.pixels.data() + (first + r) * width);
            const JDIMENSION got = jpeg_read_scanlines(&info, rows.data(), count);
            clear_padding(picture.pixels.data() + first * width, got * width);
        }
        return;
    }
    JSAMPARRAY rows = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                info.output_width * 3,
                                                static_cast<JDIMENSION>(info.rec_outbuf_height));
    while (info.output_scanline < info.output_height) {
        JDIMENSION first = info.output_scanline;
        JDIMENSION got = jpeg_read_scanlines(&info, rows, static_cast<JDIMENSION>(info.rec_outbuf_height));
        store_rgb_rows(picture, rows, got, first);
    }
}

// Runs libjpeg over the source. Locals here are all trivial: an error
// jumps back into this frame.
bool run_decode(JpegJob& job)
{
    jpeg_decompress_struct& info = job.info;
    if (setjmp(job.errors.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    info.src = &job.source.pub;
    info.mem->max_memory_to_use = static_cast<long>(settings.memory_limit_bytes);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = pixel_color_space; // grey-scale pictures too
    if (!choose_scale(info)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Everything from here on is read once; only the header needed to be re-readable.
    if (job.source.slot >= 0)
        set_direct_mode(job.source.slot);
    jpeg_start_decompress(&info);
    if (info.output_components != pixel_components || !make_picture(*job.picture, info)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    read_rows(job);
    jpeg_finish_decompress(&info);
    // What libjpeg read ahead belongs to whoever reads the source next.
    if (job.source.slot >= 0)
        push_back_bytes(job.source.slot, job.source.pub.next_input_byte, job.source.pub.bytes_in_buffer);
    jpeg_destroy_decompress(&info);
    return true;
}

bool starts_like_jpeg(int slot)
{
    uint8_t marker[2];
    return read_byte_source(slot, marker, 2) == 2 && marker[0] == 0xFF && marker[1] == 0xD8;
}

} // namespace

void choose_jpeg_mode(int width, int height, int& mode_width, int& mode_height)
{
    if (width <= 320) {
        mode_width = 320;
        mode_height = 200;
    } else if (width <= 640) {
        mode_width = 640;
        mode_height = 480;
    } else if (width <= 800) {
        mode_width = 800;
        mode_height = 600;
    } else {
        mode_width = width;
        mode_height = height;
    }
}

int decode_jpeg(const char* source_name, JpegPicture& picture)
{
    int slot = open_byte_source(source_name);
    if (slot < 0)
        return 0;
    bool jpeg = starts_like_jpeg(slot);
    rewind_byte_source(slot);
    if (!jpeg)
        return 0;
    auto job = std::make_unique<JpegJob>();
    job->picture = &picture;
    set_up(*job, slot, nullptr, 0);
    if (!run_decode(*job)) {
        picture = JpegPicture{};
        return 0;
    }
    rewind_byte_source(slot);
    return 1;
}

int decode_jpeg_memory(const uint8_t* data, size_t size, JpegPicture& picture)
{
    if (size < 2 || data[0] != 0xFF || data[1] != 0xD8)
        return 0;
    auto job = std::make_unique<JpegJob>();
    job->picture = &picture;
    set_up(*job, -1, data, size);
    if (!run_decode(*job)) {
        picture = JpegPicture{};
        return 0;
    }
    return 1;
}

int decode_jpeg_at(const issue::MediaLocation& where, JpegPicture& picture)
{
    if (where.in_issue_file) {
        const platform::MappedFile file(where.file_name.c_str());
        const auto size = static_cast<int64_t>(file.size());
        if (where.offset >= 0 && where.offset + 2 <= size && file.data()[where.offset] == 0xFF
            && file.data()[where.offset + 1] == 0xD8)
            return decode_jpeg_memory(file.data() + where.offset, static_cast<size_t>(size - where.offset), picture);
    }
    set_byte_source_start(where.offset);
    return decode_jpeg(where.file_name.c_str(), picture);
}

void set_jpeg_memory_limit(size_t bytes)
{
    settings.memory_limit_bytes = bytes;
}

} // namespace pelda::viewers
