#pragma once
// JPEG decoding through libjpeg, reading through the cached byte source,
// into 32-bit pixels 0x00RRGGBB. Grey-scale pictures come out as RGB like
// any other.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pelda::viewers {

// The largest picture side the graphics layer gives a mode to. A JPEG
// larger than this is decoded at 1/2, 1/4 or 1/8 of its size (libjpeg scales
// while decoding), the first that fits; one that still does not fit fails.
constexpr int jpeg_max_side = 4096;

struct JpegPicture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels; // 0x00RRGGBB, width x height, top row first
    // The graphics mode for the picture, by its width: up to 320 gives
    // 320x200, up to 640 640x480, up to 800 800x600, wider a mode of the
    // picture's own size.
    int mode_width = 0;
    int mode_height = 0;
};

// The width rule above.
void choose_jpeg_mode(int width, int height, int& mode_width, int& mode_height);

// Decodes the source named (the byte source's start offset set before).
// Returns 1 on success and 0 on failure: the source does not open, does not
// begin with FF D8, libjpeg reports an error, or the data ends early.
int decode_jpeg(const char* source_name, JpegPicture& picture);

// Memory libjpeg may use for one picture (progressive pictures keep all
// their coefficients); beyond it the decode fails.
void set_jpeg_memory_limit(size_t bytes);
constexpr size_t default_jpeg_memory_limit_bytes = size_t{512} << 20;

} // namespace pelda::viewers
