#pragma once
// Animated GIFs ("GIF89a"): frames drawn one over the other on a logical
// screen, each shown for its delay, the whole looping for ever (the
// NETSCAPE2.0 application extension every browser reads). The image data
// of each frame is the GIF writer's own LZW coding.

#include "export/gif_writer.h"

#include <span>
#include <string>

namespace pelda::exporter {

struct GifFrame {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int delay_cs = 0; // hundredths of a second the frame stays
    // 256 entries of 6-bit values; empty: the frame uses the global colour table.
    std::span<const PaletteEntry> local_palette;
};

struct GifAnimation {
    std::string bytes;
    int width = 0;
    int height = 0;
};

// The header of an animation with 256 colours: the logical screen, the
// global colour table (6-bit values as the screen shows them: 63 is 255) and
// the loop. The screen is 1..65535 pixels each way.
GifAnimation start_animation(int width, int height, std::span<const PaletteEntry> global_palette);

// One frame: `source` gives the frame's pixels, (0, 0) its top left corner,
// colour indexes 0..255. The frame stays on the screen after its delay and
// the next frame is drawn over it.
void add_animation_frame(GifAnimation& animation, const GifFrame& frame, PixelSource source);

// The finished file.
std::string finish_animation(GifAnimation& animation);

} // namespace pelda::exporter
