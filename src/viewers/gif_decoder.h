#pragma once
// The GIF data stream reader and its LZW decoder. The decoder never holds
// the whole picture: each row is handed to the caller the moment its last
// pixel is decoded, so memory use is one row plus the fixed tables.
//
// Only the first image of a stream is decoded. Extensions are skipped
// without looking inside them (no transparency, no delays, no texts).

#include <array>
#include <cstdint>
#include <cstdio>

namespace pelda::viewers {

// 256 entries of red, green, blue, 8 bits each, entry 0 first.
using RgbPalette = std::array<uint8_t, 768>;

enum class GifResult {
    Done,              // the first image was decoded up to its end code
    NoImage,           // the stream ended (trailer, garbage, end of file) before any image
    ShortColourTable,  // a colour table is shorter than its flags announce
    MissingCodeSize,   // the stream ends before the minimum code size byte
    Refused,           // a sink callback refused the picture
    BadCodeSize,       // LZW: minimum code size outside 2..8
    DataEnded,         // LZW: the data sub-blocks end before the end code
    CodeBeyondNext,    // LZW: a code greater than the next free code
    NextCodeAfterClear // LZW: the next free code right after a clear code
};

// A readable name for a result, for tests and diagnostics.
const char* gif_result_text(GifResult result);

struct GifImageInfo {
    int width = 0;
    int height = 0;
    bool interlaced = false;
    bool has_colour_table = false; // false: the palette is what the caller passed in
};

// What the decoder tells its user. `screen` and `image` may refuse the
// picture by returning false (the viewer cannot enter the mode, or cannot
// make its line bitmap); `row` receives each finished row inside the image.
struct GifSink {
    void* user = nullptr;
    bool (*screen)(void* user, int width, int height) = nullptr;
    bool (*image)(void* user, const GifImageInfo& info, const RgbPalette& palette) = nullptr;
    void (*row)(void* user, int row, const uint8_t* indices, int width) = nullptr;
};

// Reads a stream at the file's current position. Colour tables are read
// into `palette` from entry 0 (a local table over the global one); entries
// no table covers keep what the caller left there.
GifResult decode_gif_file(std::FILE* file, const GifSink& sink, RgbPalette& palette);

// The same over bytes in memory.
GifResult decode_gif_memory(const uint8_t* data, size_t size, const GifSink& sink, RgbPalette& palette);

} // namespace pelda::viewers
