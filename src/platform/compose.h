#pragma once
// The frame composer: builds the visible picture from the emulated adapter's
// state exactly as the adapter would scan it out.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pelda::platform {

// A composed picture, 0x00RRGGBB a pixel, row after row.
struct Frame {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
};

// The text cells a composed text frame shows: for each screen row the
// text-memory row at its first scan line (-1 past text memory).
struct ShownCells {
    bool text = false;
    std::vector<int> rows;
};

// Composes the current adapter state into `frame`. The retrace count gives
// the blink phases: blinking characters show 16 frames of every 32, the
// cursor 8 of every 16.
void compose_frame(Frame& frame, ShownCells& cells, uint64_t retrace);

// 6-bit DAC component to 8 bits, 63 becoming 255.
inline uint32_t dac_to_8bit(uint8_t value)
{
    return static_cast<uint32_t>((value << 2) | (value >> 4));
}

// Remembers what the last composed frame was made from, so an unchanged
// screen is not composed again.
struct ComposeWatch {
    bool valid = false;
    bool graphics = false;
    int scan_lines = 0, start_row = 0, row_scan = 0, split_line = 0;
    bool cursor_hidden = true, blink_on = false, cursor_on = false;
    int cursor_row = 0, cursor_column = 0;
    int gfx_width = 0, gfx_height = 0, gfx_depth = 0;
    uint64_t framebuffer_generation = 0;
    std::vector<uint8_t> dac, font, rows;
};

// True when composing now would give a different frame than the last one
// recorded in `watch`; records the current state when it returns true.
bool frame_changed(ComposeWatch& watch, uint64_t retrace);

} // namespace pelda::platform
