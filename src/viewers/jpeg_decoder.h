#pragma once
// JPEG decoding through libjpeg, reading through the cached byte source,
// into 32-bit pixels 0x00RRGGBB. Grey-scale pictures come out as RGB like
// any other.

#include "issue/issue.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace pelda::viewers {

// An allocator whose resize leaves new elements unset: the decoder writes
// every pixel, so clearing them first would only cost time.
template <typename T>
struct UnsetOnResizeAllocator : std::allocator<T> {
    using std::allocator<T>::allocator;
    template <typename U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

using JpegPixels = std::vector<uint32_t, UnsetOnResizeAllocator<uint32_t>>;

// The largest picture side the graphics layer gives a mode to. A JPEG
// larger than this is decoded at 1/2, 1/4 or 1/8 of its size (libjpeg scales
// while decoding), the first that fits; one that still does not fit fails.
constexpr int jpeg_max_side = 4096;

struct JpegPicture {
    int width = 0;
    int height = 0;
    JpegPixels pixels; // 0x00RRGGBB, width x height, top row first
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

// The same from bytes in memory (a picture inside the issue file, mapped):
// the data must begin with FF D8, and ending before the picture does is a
// failure as it is for a file.
int decode_jpeg_memory(const uint8_t* data, size_t size, JpegPicture& picture);

// Decodes the picture a reference leads to, as the viewer does: one inside
// the issue file straight from the mapped file; a disk file of its own, or
// data that does not begin with FF D8 there (uuencoded), through the byte
// source (the start offset set here).
int decode_jpeg_at(const issue::MediaLocation& where, JpegPicture& picture);

// Memory libjpeg may use for one picture (progressive pictures keep all
// their coefficients); beyond it the decode fails.
void set_jpeg_memory_limit(size_t bytes);
constexpr size_t default_jpeg_memory_limit_bytes = size_t{512} << 20;

} // namespace pelda::viewers
