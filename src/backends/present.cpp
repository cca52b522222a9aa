// Software presentation: the composed frame scaled by whole multiples into
// the window's own pixels, touching only what changed.

#include "backends/present.h"

#include "platform/window_settings.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>

namespace pelda::platform {

namespace {

// Changed rows closer than this (one text row) make one band: a few wider
// updates cost less than many thin ones.
constexpr int band_join_rows = 16;
// More separate bands than this are sent as one rectangle around them all.
constexpr size_t most_bands = 8;
// Scaled output larger than this is written past the caches: it is read
// next by the display server, not by us, and writing it through the caches
// would first read every line of it.
constexpr size_t streamed_output_bytes = 1 << 20;

// pitch_bytes can be larger than width times 4, so rows are addressed in bytes.
uint32_t* target_row(const PixelTarget& target, int y)
{
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(target.pixels)
                                       + static_cast<ptrdiff_t>(y) * target.pitch_bytes);
}

// Frame rows are packed exactly width pixels apart.
const uint32_t* frame_row(const Frame& frame, int y)
{
    return frame.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(frame.width);
}

size_t bytes_of(int pixels)
{
    return static_cast<size_t>(pixels) * sizeof(uint32_t);
}

// place must have a positive size and lie entirely within the target.
bool inside(const PixelTarget& target, PixelRect place)
{
    return place.x >= 0 && place.y >= 0 && place.w > 0 && place.h > 0 && place.x + place.w <= target.width
           && place.y + place.h <= target.height;
}

using Pixels4 = uint32_t __attribute__((vector_size(16)));

// Stores `count` vectors at `to`; streamed (non-temporal) where the
// processor has such stores and `to` is aligned for them.
template <bool stream>
void store_parts(uint32_t* to, const Pixels4* parts, int count)
{
#if defined(__SSE2__)
    if constexpr (stream) {
        // Streamed stores need 16-byte alignment; a misaligned row falls back to a normal copy.
        if ((reinterpret_cast<uintptr_t>(to) & 15) == 0) {
            for (int k = 0; k < count; ++k) {
                __m128i v;
                // memcpy moves the vector between the compiler vector type and __m128i without a
                // type-punned cast.
                std::memcpy(&v, &parts[k], sizeof v);
                _mm_stream_si128(reinterpret_cast<__m128i*>(to) + k, v);
            }
            return;
        }
    }
#endif
    std::memcpy(to, parts, sizeof(Pixels4) * static_cast<size_t>(count));
}

// Each pixel becomes a square of `Scale` x `Scale` pixels: `Scale` pixels
// side by side in each of the `Scale` output rows from `to`, which lie
// `pitch` pixels apart. Four pixels at a time are spread over `Scale`
// vectors by shuffles, which GCC and clang turn into SIMD instructions on
// every target, and stored into every row (no row is read back to copy it).
template <int Scale, bool stream>
void widen_rows(const uint32_t* from, int count, uint32_t* to, size_t pitch, uint32_t fill_bits)
{
    // fill_bits is ORed into every pixel written, in both the vector and the single-pixel paths.
    const Pixels4 fill = {fill_bits, fill_bits, fill_bits, fill_bits};
    int i = 0;
    // Each pass reads 4 source pixels and writes 4 * Scale output pixels in each of Scale rows.
    for (; i + 4 <= count; i += 4, to += 4 * Scale) {
        Pixels4 p;
        std::memcpy(&p, from + i, sizeof p);
        p |= fill;
        Pixels4 parts[Scale];
        if constexpr (Scale == 1) {
            parts[0] = p;
        } else if constexpr (Scale == 2) {
            parts[0] = __builtin_shufflevector(p, p, 0, 0, 1, 1);
            parts[1] = __builtin_shufflevector(p, p, 2, 2, 3, 3);
        } else if constexpr (Scale == 3) {
            // For Scale 3, four pixels a b c d become twelve outputs: a a a b | b b c c | c d d d.
            parts[0] = __builtin_shufflevector(p, p, 0, 0, 0, 1);
            parts[1] = __builtin_shufflevector(p, p, 1, 1, 2, 2);
            parts[2] = __builtin_shufflevector(p, p, 2, 3, 3, 3);
        } else {
            static_assert(Scale == 4);
            parts[0] = __builtin_shufflevector(p, p, 0, 0, 0, 0);
            parts[1] = __builtin_shufflevector(p, p, 1, 1, 1, 1);
            parts[2] = __builtin_shufflevector(p, p, 2, 2, 2, 2);
            parts[3] = __builtin_shufflevector(p, p, 3, 3, 3, 3);
        }
        // Every output row of the square gets the same vectors; nothing is read back from the
        // target.
        for (int row = 0; row < Scale; ++row)
            store_parts<stream>(to + static_cast<size_t>(row) * pitch, parts, Scale);
    }
    // Source pixels left over after the groups of 4 are done one at a time. For count 10, 8 go
    // through vectors and 2 through this loop.
    for (; i < count; ++i, to += Scale) {
        const uint32_t pixel = from[i] | fill_bits;
        for (int row = 0; row < Scale; ++row)
            std::fill_n(to + static_cast<size_t>(row) * pitch, Scale, pixel);
    }
}

// Scales above 4 write each pixel's square one pixel at a time.
void widen_rows_any(const uint32_t* from, int count, int scale, uint32_t* to, size_t pitch, uint32_t fill_bits)
{
    for (int i = 0; i < count; ++i, to += scale) {
        const uint32_t pixel = from[i] | fill_bits;
        for (int row = 0; row < scale; ++row)
            std::fill_n(to + static_cast<size_t>(row) * pitch, scale, pixel);
    }
}

// Scales 1 to 4 get code specialised at compile time; any other scale takes the general loop.
template <bool stream>
void widen_rows(const uint32_t* from, int count, int scale, uint32_t* to, size_t pitch, uint32_t fill_bits)
{
    switch (scale) {
    case 1: widen_rows<1, stream>(from, count, to, pitch, fill_bits); break;
    case 2: widen_rows<2, stream>(from, count, to, pitch, fill_bits); break;
    case 3: widen_rows<3, stream>(from, count, to, pitch, fill_bits); break;
    case 4: widen_rows<4, stream>(from, count, to, pitch, fill_bits); break;
    default: widen_rows_any(from, count, scale, to, pitch, fill_bits); break;
    }
}

// Each source row becomes `scale` output rows.
void scale_whole_multiple(const Frame& frame, PixelRect area, PixelRect place, const PixelTarget& target)
{
    // scaled_by_whole_multiple has already made the horizontal and vertical factors equal, so one
    // factor serves both.
    int scale = place.w / frame.width;
    size_t row_bytes = bytes_of(area.w * scale);
    const size_t pitch = static_cast<size_t>(target.pitch_bytes) / sizeof(uint32_t);
    // Streaming depends on the size of the whole area. For example, a 640 by 400 area at scale 2
    // writes 5120 bytes per row for 800 rows, about 4 MB, and is streamed; a 16-row band at scale
    // 2 writes 160 KB and goes through the caches.
    const bool stream = row_bytes * static_cast<size_t>(area.h * scale) >= streamed_output_bytes;
    for (int y = area.y; y < area.y + area.h; ++y) {
        int out_y = place.y + y * scale;
        uint32_t* first = target_row(target, out_y) + place.x + area.x * scale;
        // Unscaled rows that need no fill bits are a plain copy.
        if (scale == 1 && target.fill_bits == 0) {
            std::memcpy(first, frame_row(frame, y) + area.x, row_bytes);
            continue;
        }
        const uint32_t* from = frame_row(frame, y) + area.x;
        if (stream)
            widen_rows<true>(from, area.w, scale, first, pitch, target.fill_bits);
        else
            widen_rows<false>(from, area.w, scale, first, pitch, target.fill_bits);
    }
#if defined(__SSE2__)
    // Streamed stores are weakly ordered, so the fence makes them complete before the pixels are
    // read.
    if (stream)
        _mm_sfence(); // the streamed stores are done before anyone reads the pixels
#endif
}

// Steps of 1/65536 pixel, starting half a step in: the nearest source pixel
// to the centre of each output pixel.
void scale_sampled(const Frame& frame, PixelRect place, const PixelTarget& target)
{
    // 16.16 fixed point. For example, 320 pixels across 500 gives step 41943, and at_x starts at
    // 20971: output 0 reads source 0, and output 499 reads source 319.
    uint32_t step_x = (static_cast<uint32_t>(frame.width) << 16) / static_cast<uint32_t>(place.w);
    uint32_t step_y = (static_cast<uint32_t>(frame.height) << 16) / static_cast<uint32_t>(place.h);
    uint32_t at_y = step_y / 2;
    for (int j = 0; j < place.h; ++j, at_y += step_y) {
        // The clamp keeps rounding from reading a row past the last one.
        const uint32_t* from = frame_row(frame, static_cast<int>(std::min(at_y >> 16, static_cast<uint32_t>(frame.height - 1))));
        uint32_t* to = target_row(target, place.y + j) + place.x;
        uint32_t at_x = step_x / 2;
        for (int i = 0; i < place.w; ++i, at_x += step_x)
            to[i] = from[std::min(at_x >> 16, static_cast<uint32_t>(frame.width - 1))] | target.fill_bits;
    }
}

PixelRect clipped_to_frame(const Frame& frame, PixelRect area)
{
    // Clamping right and bottom against left and top keeps sizes from going negative. For example,
    // x -5 with w 10 becomes x 0 with w 5.
    int left = std::clamp(area.x, 0, frame.width), top = std::clamp(area.y, 0, frame.height);
    int right = std::clamp(area.x + area.w, left, frame.width);
    int bottom = std::clamp(area.y + area.h, top, frame.height);
    return PixelRect{left, top, right - left, bottom - top};
}

// The first and one past the last pixel where two rows differ; equal
// stretches are skipped a block of pixels at a time.
void changed_span(const uint32_t* before, const uint32_t* now, int width, int& first, int& end)
{
    // Blocks of 8 pixels are compared first, then single pixels, from each end. Equal rows give
    // first == end == width.
    constexpr int block = 8;
    constexpr size_t block_bytes = block * sizeof(uint32_t);
    first = 0;
    while (first + block <= width && std::memcmp(before + first, now + first, block_bytes) == 0)
        first += block;
    while (first < width && before[first] == now[first])
        ++first;
    end = width;
    // The backward scan never passes first, so end >= first.
    while (end - block >= first && std::memcmp(before + end - block, now + end - block, block_bytes) == 0)
        end -= block;
    while (end > first && before[end - 1] == now[end - 1])
        --end;
}

// areas must not be empty, because front() is read. frame_changes_in calls this only when there
// are more than most_bands bands.
PixelRect bounding(const std::vector<PixelRect>& areas)
{
    PixelRect all = areas.front();
    int right = all.x + all.w, bottom = all.y + all.h;
    for (const PixelRect& area : areas) {
        all.x = std::min(all.x, area.x);
        all.y = std::min(all.y, area.y);
        right = std::max(right, area.x + area.w);
        bottom = std::max(bottom, area.y + area.h);
    }
    return PixelRect{all.x, all.y, right - all.x, bottom - all.y};
}

} // namespace

// True when one whole factor of at least 1 fits both axes exactly. For example, 320 by 200 in 960
// by 600 gives 3, while 960 by 400 fails.
bool scaled_by_whole_multiple(const Frame& frame, PixelRect place)
{
    return frame.width > 0 && frame.height > 0 && place.w >= frame.width && place.w % frame.width == 0
           && place.h % frame.height == 0 && place.w / frame.width == place.h / frame.height;
}

// Uses the largest whole multiple that fits, centred in the output. If even 1x does not fit, it
// uses the largest size that keeps the aspect ratio, at least 1 pixel on each side. For example,
// if shown_frame_height gives 200 for a 320-wide frame, 1024 by 768 gives scale 3 and a 960 by 600
// placement at (32, 84).
PixelRect frame_placement(int frame_width, int frame_height, int output_width, int output_height)
{
    int frame_w = std::max(1, frame_width), frame_h = std::max(1, shown_frame_height(frame_width, frame_height));
    int out_w = std::max(0, output_width), out_h = std::max(0, output_height);
    int scale = std::min(out_w / frame_w, out_h / frame_h);
    int w = 0, h = 0;
    if (scale >= 1) {
        w = frame_w * scale;
        h = frame_h * scale;
    } else if (int64_t{out_w} * frame_h < int64_t{out_h} * frame_w) {
        w = out_w;
        h = std::max(1, static_cast<int>(int64_t{frame_h} * out_w / frame_w));
    } else {
        h = out_h;
        w = std::max(1, static_cast<int>(int64_t{frame_w} * out_h / frame_h));
    }
    return PixelRect{(out_w - w) / 2, (out_h - h) / 2, w, h};
}

void fill_border(const PixelTarget& target, PixelRect place)
{
    // place is clamped to the target, so a placement that is partly outside still leaves only the
    // covered part unfilled.
    int top = std::clamp(place.y, 0, target.height);
    int bottom = std::clamp(place.y + place.h, top, target.height);
    int left = std::clamp(place.x, 0, target.width);
    int right = std::clamp(place.x + place.w, left, target.width);
    uint32_t black = target.fill_bits;
    for (int y = 0; y < target.height; ++y) {
        uint32_t* row = target_row(target, y);
        if (y < top || y >= bottom) {
            std::fill_n(row, target.width, black);
            continue;
        }
        std::fill_n(row, left, black);
        std::fill_n(row + right, target.width - right, black);
    }
}

void scale_frame(const Frame& frame, PixelRect area, PixelRect place, const PixelTarget& target)
{
    // Draws nothing for an empty frame, a missing target, a placement outside the target, or too
    // few pixels.
    if (frame.width <= 0 || frame.height <= 0 || target.pixels == nullptr || !inside(target, place)
        || frame.pixels.size() < static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height))
        return;
    // Sampled scaling ignores area and redraws the whole placement.
    if (!scaled_by_whole_multiple(frame, place)) {
        scale_sampled(frame, place, target);
        return;
    }
    area = clipped_to_frame(frame, area);
    if (area.w > 0 && area.h > 0)
        scale_whole_multiple(frame, area, place, target);
}

std::vector<PixelRect> frame_changes(const Frame& before, const Frame& now)
{
    return frame_changes_in(before, now, {LineSpan{0, now.height}});
}

std::vector<PixelRect> frame_changes_in(const Frame& before, const Frame& now, const std::vector<LineSpan>& lines)
{
    // Frames of different sizes cannot be compared, so the whole new frame counts as changed.
    if (before.width != now.width || before.height != now.height || before.pixels.size() != now.pixels.size())
        return {PixelRect{0, 0, now.width, now.height}};
    std::vector<PixelRect> bands;
    // A band's width is tracked from its right edge, because widening on the left must not shrink
    // the right.
    int band_end_x = 0;   // one past the right edge of the last band
    for (const LineSpan& span : lines) {
        // Each span is clamped to the frame's rows.
        for (int y = std::max(0, span.first); y < std::min(now.height, span.end); ++y) {
            const uint32_t* old_row = frame_row(before, y);
            const uint32_t* new_row = frame_row(now, y);
            if (std::memcmp(old_row, new_row, bytes_of(now.width)) == 0)
                continue;
            int first = 0, end = 0;
            changed_span(old_row, new_row, now.width, first, end);
            // A row joins the last band when the gap below that band is under 16 rows. For
            // example, a band at y 10 with h 2 ends at 12; row 27 joins it (gap 15) and makes it h
            // 18, while row 28 would start a new band.
            bool joins = !bands.empty() && y - (bands.back().y + bands.back().h) < band_join_rows;
            if (!joins) {
                bands.push_back(PixelRect{first, y, end - first, 1});
                band_end_x = end;
                continue;
            }
            PixelRect& band = bands.back();
            band_end_x = std::max(band_end_x, end);
            band.x = std::min(band.x, first);
            band.w = band_end_x - band.x;
            band.h = y + 1 - band.y;
        }
    }
    // With more than most_bands bands, one rectangle around all of them is returned instead.
    if (bands.size() > most_bands)
        return {bounding(bands)};
    return bands;
}

// The output pixels an area covers. Sampled scaling redraws the whole placement, so that is what
// it covers.
PixelRect placed_area(const Frame& frame, PixelRect area, PixelRect place)
{
    if (!scaled_by_whole_multiple(frame, place))
        return place;
    int scale = place.w / frame.width;
    area = clipped_to_frame(frame, area);
    return PixelRect{place.x + area.x * scale, place.y + area.y * scale, area.w * scale, area.h * scale};
}

namespace {

bool composed_whole(const Frame& frame)
{
    // A frame with a generation that is based on no earlier frame.
    return frame.generation != 0 && frame.based_on == 0;
}

bool scrolled(const Frame& frame)
{
    return frame.based_on != 0 && frame.moved_by != 0;
}

// Full-width rectangles for each span, clamped to the frame; empty spans are dropped.
std::vector<PixelRect> whole_rows(const Frame& frame, const std::vector<LineSpan>& lines)
{
    std::vector<PixelRect> rows;
    for (const LineSpan& span : lines) {
        const int first = std::max(0, span.first), end = std::min(frame.height, span.end);
        if (first < end)
            rows.push_back(PixelRect{0, first, frame.width, end - first});
    }
    return rows;
}

} // namespace

std::vector<PixelRect> areas_to_draw(const PaintedFrame& painted, const Frame& frame)
{
    const PixelRect whole{0, 0, frame.width, frame.height};
    // An unknown display content, a size change, a frame built from scratch or a scrolled frame
    // all mean redrawing everything.
    if (!painted.valid || painted.frame.width != frame.width || painted.frame.height != frame.height
        || composed_whole(frame) || scrolled(frame))
        return {whole};
    // follows means the frame was built directly on the one the display holds.
    const bool follows = frame.based_on != 0 && frame.based_on == painted.generation;
    // A stale copy cannot be compared, so the frame's own changed lines are redrawn in full.
    if (follows && painted.stale)
        return whole_rows(frame, frame.changed_lines);
    // Otherwise only the changed lines are compared with the copy.
    if (follows)
        return frame_changes_in(painted.frame, frame, frame.changed_lines);
    // An unrelated frame is compared with the copy pixel by pixel, unless the copy is stale.
    if (painted.stale)
        return {whole};
    return frame_changes(painted.frame, frame);
}

// Keeps painted.frame as a copy of what the display shows, and records which generation it holds.
void remember_drawn(PaintedFrame& painted, const Frame& frame, const std::vector<PixelRect>& areas)
{
    painted.valid = true;
    painted.generation = frame.generation;
    // When drawing from its own copy, there is nothing to copy.
    if (&frame == &painted.frame)
        return;
    // Frames composed whole or scrolled are not copied: while the screen
    // scrolls, each follows the one before.
    if ((composed_whole(frame) || scrolled(frame)) && painted.frame.width == frame.width
        && painted.frame.height == frame.height) {
        painted.stale = true;
        return;
    }
    // A stale copy or one of another shape is replaced by a full copy.
    if (painted.stale || painted.frame.width != frame.width || painted.frame.height != frame.height
        || painted.frame.pixels.size() != frame.pixels.size()) {
        painted.frame = frame;
        painted.stale = false;
        return;
    }
    // Otherwise only the areas just drawn are copied; the rest already matches.
    for (PixelRect area : areas) {
        area = clipped_to_frame(frame, area);
        for (int y = area.y; y < area.y + area.h; ++y) {
            size_t at = static_cast<size_t>(y) * static_cast<size_t>(frame.width) + static_cast<size_t>(area.x);
            std::memcpy(painted.frame.pixels.data() + at, frame.pixels.data() + at, bytes_of(area.w));
        }
    }
}

namespace {

// A scrolled frame over the one the display shows, as a move of the band's
// pixels that stay on screen and the lines that scrolled in, drawn into
// `target`; false when it cannot be drawn that way.
bool paint_as_move(PaintedFrame& painted, const Frame& frame, const PixelTarget& target, PixelRect place,
                   PixelMove& move, std::vector<PixelRect>& changed)
{
    // Only a scrolled frame built on exactly the frame the display holds, of the same size and at
    // a whole-multiple scale, can be shown as a move.
    if (!scrolled(frame) || !painted.valid || frame.based_on != painted.generation
        || painted.frame.width != frame.width || painted.frame.height != frame.height
        || !scaled_by_whole_multiple(frame, place))
        return false;
    const LineSpan band = frame.moved_band;
    // The rows that stay on screen. For example, band 0..400 with moved_by 16 keeps rows 16..400
    // and moves them to row 0; with moved_by -16 it keeps rows 0..384 and moves them to row 16.
    const int kept_first = std::max(band.first, band.first + frame.moved_by);
    const int kept_end = std::min(band.end, band.end + frame.moved_by);
    if (kept_first >= kept_end)
        return false;
    const int scale = place.w / frame.width;
    move.from = PixelRect{place.x, place.y + kept_first * scale, place.w, (kept_end - kept_first) * scale};
    move.to_y = place.y + (kept_first - frame.moved_by) * scale;
    // Only the lines that scrolled in are drawn; the kept rows are left to the move.
    for (const PixelRect& area : whole_rows(frame, frame.changed_lines)) {
        scale_frame(frame, area, place, target);
        changed.push_back(placed_area(frame, area, place));
    }
    // No areas are passed: a scrolled frame only marks the copy stale.
    remember_drawn(painted, frame, {});
    return true;
}

} // namespace

std::vector<PixelRect> paint_frame(PaintedFrame& painted, const Frame& frame, const PixelTarget& target,
                                   PixelMove* move)
{
    // move is reset, so a caller that gets no move sees an empty one.
    if (move != nullptr)
        *move = PixelMove{};
    // A resized target no longer holds what was drawn, so the next paint redraws everything,
    // border included.
    if (target.width != painted.target_width || target.height != painted.target_height)
        painted.valid = false;
    PixelRect place = frame_placement(frame.width, frame.height, target.width, target.height);
    std::vector<PixelRect> changed;
    if (move != nullptr && paint_as_move(painted, frame, target, place, *move, changed))
        return changed;
    bool everything = !painted.valid || painted.frame.width != frame.width || painted.frame.height != frame.height;
    std::vector<PixelRect> areas = areas_to_draw(painted, frame);
    if (areas.empty()) {
        // The display already holds this frame, so only the generation is recorded.
        painted.generation = frame.generation;   // it holds this frame already
        return {};
    }
    // Sampled scaling cannot draw parts of the frame, so the whole frame is drawn.
    if (!scaled_by_whole_multiple(frame, place))
        areas = {PixelRect{0, 0, frame.width, frame.height}};
    // A full redraw also paints the border and reports the whole target as changed.
    if (everything) {
        fill_border(target, place);
        changed.push_back(PixelRect{0, 0, target.width, target.height});
    }
    for (const PixelRect& area : areas) {
        scale_frame(frame, area, place, target);
        if (!everything)
            changed.push_back(placed_area(frame, area, place));
    }
    remember_drawn(painted, frame, areas);
    // The target size is recorded so the next call can notice a resize.
    painted.target_width = target.width;
    painted.target_height = target.height;
    return changed;
}

} // namespace pelda::platform
