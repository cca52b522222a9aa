#pragma once
// Autodesk FLI (magic 0xAF11) and FLC (0xAF12) animations decoded from
// memory, frame by frame, into an 8-bit frame buffer and a palette: the
// graphics library's FLI player calls, under their own names.
//
// Every size in the file is checked against the bytes there are: a frame
// or chunk that claims more than its container holds ends decoding with
// fli_error, and packets that point outside the frame are clipped.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pelda::viewers {

constexpr int fli_ok = 0;
constexpr int fli_eof = -1;      // the last frame was shown and looping is off
constexpr int fli_error = -2;    // the data is not an animation, or is damaged
constexpr int fli_not_open = -3;

constexpr int fli_max_side = 4096;

struct FliBitmap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; // colour indices, width x height, top row first
};

// 256 entries of red, green, blue, 6 bits (0..63) each, as the DAC takes them.
using FliPalette = std::array<uint8_t, 768>;

struct FliHeader {
    uint32_t size = 0;
    uint16_t magic = 0;
    uint16_t frames = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t speed = 0; // 16-bit field at offset 16: 1/70 s (FLI) or the low half of milliseconds (FLC)
};

// One animation being played: everything the player knows of it. Whoever
// plays it owns it, so two animations can be played at once. Read it
// through the calls below.
struct FliAnimation {
    const uint8_t* data = nullptr;
    size_t size = 0;
    bool open = false;
    FliHeader header;
    size_t first_frame = 0;
    size_t position = 0;
    int frame = 0;
    FliBitmap bitmap;
    FliPalette palette{};
};

// Opens an animation held in memory; `available` is the count of bytes at
// `data`. The data must stay valid until close_fli. Returns fli_ok or fli_error.
int open_memory_fli(FliAnimation& animation, const uint8_t* data, size_t available);

// Decodes the next frame into fli_bitmap and fli_palette. With `loop`,
// the frame after the last one is the first again (decoded over a black
// frame, as at the start, so the ring frame is not needed).
int next_fli_frame(FliAnimation& animation, bool loop);

void close_fli(FliAnimation& animation);

const FliBitmap& fli_bitmap(const FliAnimation& animation);
const FliPalette& fli_palette(const FliAnimation& animation);
const FliHeader& fli_header(const FliAnimation& animation);

// Index of the frame shown last, counted from 1; 0 before the first.
int fli_frame(const FliAnimation& animation);

} // namespace pelda::viewers
