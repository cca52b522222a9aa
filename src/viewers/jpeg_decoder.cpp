#include "viewers/jpeg_decoder.h"

#include "viewers/byte_source.h"

#include <array>
#include <csetjmp>
#include <memory>
#include <cstdio>
#include <new>

#include <jerror.h>
#include <jpeglib.h>

namespace pelda::viewers {

namespace {

constexpr size_t refill_size = 4096;
constexpr int max_scale_denominator = 8;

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
    size_t got = read_byte_source(src->slot, src->buffer.data(), refill_size);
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

void set_up(JpegJob& job, int slot)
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
    job.source.pub.next_input_byte = nullptr;
    job.source.pub.bytes_in_buffer = 0;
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
        picture.pixels.assign(static_cast<size_t>(info.output_width) * info.output_height, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    choose_jpeg_mode(picture.width, picture.height, picture.mode_width, picture.mode_height);
    return true;
}

void store_rows(JpegPicture& picture, JSAMPARRAY rows, JDIMENSION count, JDIMENSION first_row)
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
    JSAMPARRAY rows = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                info.output_width * 3,
                                                static_cast<JDIMENSION>(info.rec_outbuf_height));
    while (info.output_scanline < info.output_height) {
        JDIMENSION first = info.output_scanline;
        JDIMENSION got = jpeg_read_scanlines(&info, rows, static_cast<JDIMENSION>(info.rec_outbuf_height));
        store_rows(*job.picture, rows, got, first);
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
    info.out_color_space = JCS_RGB; // grey-scale pictures too
    if (!choose_scale(info)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Everything from here on is read once; only the header needed to be re-readable.
    set_direct_mode(job.source.slot);
    jpeg_start_decompress(&info);
    if (info.output_components != 3 || !make_picture(*job.picture, info)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    read_rows(job);
    jpeg_finish_decompress(&info);
    // What libjpeg read ahead belongs to whoever reads the source next.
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
    set_up(*job, slot);
    if (!run_decode(*job)) {
        picture = JpegPicture{};
        return 0;
    }
    rewind_byte_source(slot);
    return 1;
}

void set_jpeg_memory_limit(size_t bytes)
{
    settings.memory_limit_bytes = bytes;
}

} // namespace pelda::viewers
