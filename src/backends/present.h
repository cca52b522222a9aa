#pragma once
// Putting a composed frame on a window's pixels when no graphics card does
// the scaling: where the frame lands, the black border around it, nearest-
// neighbour scaling into a 32-bit buffer, and what changed since the frame
// before, so that only that is scaled and sent to the display.

#include "platform/compose.h"

#include <cstdint>
#include <vector>

namespace pelda::platform {

struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;

    bool operator==(const PixelRect&) const = default;
};

// A 32-bit buffer such as a window surface. `fill_bits` is ORed into every
// pixel written (an opaque alpha byte where the format has one).
struct PixelTarget {
    uint32_t* pixels = nullptr;
    int width = 0, height = 0;
    int pitch_bytes = 0;
    uint32_t fill_bits = 0;
};

// Where a frame lands in an output: the largest whole multiple that fits,
// or, for a frame larger than the output, scaled down to fit with the
// aspect kept; centred either way. With the 4:3 setting a 320x200 or
// 640x400 frame counts as 6/5 taller (window_settings.h).
PixelRect frame_placement(int frame_width, int frame_height, int output_width, int output_height);

// True when `place` holds the frame at a whole multiple of its size.
bool scaled_by_whole_multiple(const Frame& frame, PixelRect place);

// Paints everything of `target` outside `place` black.
void fill_border(const PixelTarget& target, PixelRect place);

// Scales the part `area` (frame pixels) of `frame` into `target`, where the
// whole frame occupies `place`. A whole multiple copies each pixel to a
// square; any other size samples the nearest pixel to each output pixel's
// centre, and then the whole frame is drawn whatever `area` says. Nothing is
// drawn when `place` does not lie inside `target`.
void scale_frame(const Frame& frame, PixelRect area, PixelRect place, const PixelTarget& target);

// The parts of `now` that differ from `before`, in frame pixels: bands of
// changed rows (near bands joined), each as wide as its changes. The whole
// frame when the sizes differ; nothing when the two are equal.
std::vector<PixelRect> frame_changes(const Frame& before, const Frame& now);

// The same, looking only at the rows of `lines` (sorted, not overlapping):
// the others are known to be equal.
std::vector<PixelRect> frame_changes_in(const Frame& before, const Frame& now, const std::vector<LineSpan>& lines);

// The output rectangle that `area` (frame pixels) covers at `place`.
PixelRect placed_area(const Frame& frame, PixelRect area, PixelRect place);

// What a texture or a window's pixels hold: the frame painted there last.
// After a frame composed whole or scrolled everything is drawn without
// comparing (or moved, where the display moves pixels itself), and its
// pixels are not kept (`stale`): the next frame that redraws only some
// lines has those lines drawn whole, and is kept.
struct PaintedFrame {
    Frame frame;
    bool valid = false;   // false: they hold nothing of it (new, resized, lost)
    uint64_t generation = 0;   // the composition they hold, when it had one
    bool stale = false;   // `frame` is older than what they hold
    int target_width = 0, target_height = 0;
};

// The parts of `frame` (frame pixels) to draw over what `painted` holds:
// all of it when that is nothing, a frame of another size, or when `frame`
// was composed whole or scrolled. When `frame` was composed over the
// composition `painted` holds, only the lines it redrew are compared (or
// drawn whole, when `painted` did not keep the pixels to compare with).
std::vector<PixelRect> areas_to_draw(const PaintedFrame& painted, const Frame& frame);

// Records that `areas` of `frame` were drawn over what `painted` holds.
void remember_drawn(PaintedFrame& painted, const Frame& frame, const std::vector<PixelRect>& areas);

// The window's pixels in `from` (output pixels) go to the same columns
// from row `to_y` on; nothing moves when `from` has no height.
struct PixelMove {
    PixelRect from;
    int to_y = 0;
};

// Brings `target` from what `painted` holds to `frame`, redrawing only what
// changed, and records it. Returns the rectangles of `target` that changed,
// the whole of it when everything was drawn again (also when its size is
// not the one painted before).
//
// Given `move`, the display that shows `target` can move the pixels it
// shows: a frame that scrolled the one painted before is then drawn as a
// move, set in `move` for the caller to make before it shows the returned
// rectangles, and the lines that scrolled in. The moved part of `target`
// itself is left as it was, so only what this call returns may be shown
// from it; anything else is drawn whole first.
std::vector<PixelRect> paint_frame(PaintedFrame& painted, const Frame& frame, const PixelTarget& target,
                                   PixelMove* move = nullptr);

} // namespace pelda::platform
