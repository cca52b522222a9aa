#pragma once
// The PNG reader: a whole PNG stream (optionally behind a 128-byte
// MacBinary header) into a PngRecord, with the ancillary chunks the reader
// knows stored in the record and the rest copied to the extra-chunk file.
//
// The reader accepts pictures of 1..4096 pixels in each direction in every
// colour type and bit depth of the PNG standard; larger sizes are refused as
// a bad header before anything is allocated.

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace pelda::viewers {

constexpr uint32_t png_max_side = 4096;

// The chunk file the reader appends to, in the current directory.
constexpr const char* png_extra_file_name = "pngextra.tmp";

// Result codes of read_png. Negative codes are failures; the positive ones
// come from the deflate decoder and mean "nothing to show, go on".
enum PngCode : int {
    png_ok = 0,
    png_deflate_corrupt = 1,      // the deflate data is invalid
    png_deflate_incomplete = 2,   // the image data ends before the deflate stream does
    png_deflate_out_of_memory = 3,
    png_out_of_memory = -3,
    png_short_read = -4,
    png_extra_file_failed = -5,
    png_malformed = -6,
    png_final_check_failed = -7,
    png_no_image_data = -9,
    png_bad_zlib_header = -10,
    png_record_not_allocated = -50,
    png_cannot_open = -51,
    png_mode_refused = -52,
};

// What each code means, in words.
const char* png_code_text(int code);

// The five keywords whose texts the record keeps, in slot order.
constexpr int png_text_slots = 5;
extern const char* const png_text_keywords[png_text_slots];

struct PngRecord {
    uint32_t width = 0, height = 0;
    int channels = 0;  // samples per pixel, 1..4
    int bit_depth = 0; // 1, 2, 4, 8 or 16
    int colour = 0;    // colour type bit 1
    int alpha = 0;     // colour type bit 2
    int palette_flag = 0; // colour type bit 0: indexed colour
    int interlace = 0; // 0 none, 1 Adam7
    int palette_count = 0;
    std::array<uint8_t, 768> palette{}; // 8-bit red, green, blue from entry 0
    // Rows top first, no filter bytes: one byte per sample (samples of 1, 2
    // and 4 bits expanded; grey scaled to 0..255, indices kept), two bytes
    // per sample high byte first for 16-bit pictures.
    std::vector<uint8_t> pixels;

    // Ancillary data.
    int32_t offset_x = 0, offset_y = 0;
    int offset_unit = 0;
    uint32_t pixels_per_unit_x = 0, pixels_per_unit_y = 0;
    int physical_unit = 0;
    double scale_width = 0, scale_height = 0;
    int scale_unit = 0;
    double gamma = 0;
    // White x, y, red x, y, green x, y, blue x, y, times 100000 as in the file.
    std::array<uint32_t, 8> chromaticities{};
    int transparency = 0; // -1 once a tRNS chunk was seen
    std::array<uint16_t, 3> transparent{}; // grey level (first) or red, green, blue
    std::array<uint8_t, 256> palette_alpha{};
    std::array<std::optional<std::string>, png_text_slots> texts;
    std::optional<std::string> extra_file_name;

    // Bytes per pixel in `pixels`.
    int pixel_bytes() const { return channels * (bit_depth == 16 ? 2 : 1); }
};

// Decodes the stream at the file's current position into `record` (cleared
// first). Returns png_ok or one of the codes above.
int read_png(std::FILE* file, PngRecord& record);

// The picture as 0x00RRGGBB pixels, width x height, top row first: indexed
// pixels through the palette, grey through a grey ramp, 16-bit samples by
// their high byte. An alpha channel is composited over black, the colour of
// the screen around a picture; a tRNS chunk is not applied, just as the
// palette view of an indexed picture does not apply it.
std::vector<uint32_t> png_to_rgb32(const PngRecord& record);

} // namespace pelda::viewers
