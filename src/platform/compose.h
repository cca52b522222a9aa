#pragma once
// The frame composer: builds the visible picture from the emulated adapter's
// state exactly as the adapter would scan it out.

#include "platform/vga.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace pelda::platform {

// Screen lines [first, end) of a frame.
struct LineSpan {
    int first = 0;
    int end = 0;

    bool operator==(const LineSpan&) const = default;
};

// A composed picture, 0x00RRGGBB a pixel, row after row.
struct Frame {
    Frame() = default;
    Frame(int frame_width, int frame_height, std::vector<uint32_t> frame_pixels)
        : width(frame_width), height(frame_height), pixels(std::move(frame_pixels))
    {
    }

    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    // Every composition gives the frame a new generation. When it redrew
    // only some lines over the frame of generation `based_on`, those lines
    // are `changed_lines` and every other line is as it was then; `based_on`
    // 0 means the whole frame may differ from anything before. A scrolled
    // frame first moved the lines of `moved_band`: each line y there that
    // is not in `changed_lines` shows what line y + `moved_by` showed.
    uint64_t generation = 0;
    uint64_t based_on = 0;
    std::vector<LineSpan> changed_lines;
    int moved_by = 0;
    LineSpan moved_band;

    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
};

// The text cells a composed text frame shows: for each screen row the
// text-memory row at its first scan line (-1 past text memory).
struct ShownCells {
    bool text = false;
    std::vector<int> rows;
};

// Composes the current adapter state into `frame`, all of it. The retrace
// count gives the blink phases: blinking characters show 16 frames of every
// 32, the cursor 8 of every 16.
void compose_frame(Frame& frame, ShownCells& cells, uint64_t retrace);

// 6-bit DAC component to 8 bits, 63 becoming 255.
inline uint32_t dac_to_8bit(uint8_t value)
{
    return static_cast<uint32_t>((value << 2) | (value >> 4));
}

// A text row as a frame showed it: the screen lines [first_line,
// first_line + lines) showed text-memory row `row`, whose bytes were these.
struct WatchedRow {
    int row = 0;
    int first_line = 0;
    int lines = 0;
    std::array<uint8_t, text_row_bytes> bytes{};
};

// What the frame was last composed from, so that the next composition
// redraws only the lines that can have changed.
struct ComposeWatch {
    bool valid = false;
    bool graphics = false;
    int scan_lines = 0, start_row = 0, row_scan = 0, split_line = 0;
    bool cursor_shown = false;
    int cursor_row = 0, cursor_column = 0;
    bool blink_on = false;
    int gfx_width = 0, gfx_height = 0, gfx_depth = 0;
    uint64_t framebuffer_generation = 0;
    std::vector<uint32_t> colors;   // the 16 text colours, or the 256 DAC colours of an 8-bit mode
    std::vector<uint8_t> font;
    std::vector<WatchedRow> rows;   // in screen order
};

// What a composition must redraw: nothing, everything, or some lines.
// `changed` is also set when the adapter changed in a way no shown pixel
// depends on (a colour no cell uses): the frame then counts as composed
// again, with nothing to redraw. When the screen scrolled, the lines of
// `moved_band` move first as Frame says, then `lines` are composed.
struct ComposePlan {
    bool changed = false;
    bool whole = false;
    std::vector<LineSpan> lines;
    int moved_by = 0;
    LineSpan moved_band;
};

// Compares the adapter with what `watch` recorded and records its state
// now; the answer says which lines of a frame composed from the recorded
// state must be composed again.
ComposePlan plan_composition(ComposeWatch& watch, uint64_t retrace);

// One plan that composes what both would: a plan left out and the next.
ComposePlan joined_plans(const ComposePlan& first, const ComposePlan& second);

// Composes what `plan` names into `frame`, which holds the composition the
// plan was made against (or anything, for a whole plan).
void compose_planned(Frame& frame, ShownCells& cells, const ComposePlan& plan, uint64_t retrace);

// True when composing now would give a different frame than the last one
// recorded in `watch`; records the current state.
bool frame_changed(ComposeWatch& watch, uint64_t retrace);

} // namespace pelda::platform
