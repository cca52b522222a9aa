// The software presenter: a frame scaled by whole multiples into a window's
// pixels with a black border, redrawn only where it changed, must give the
// picture a full redraw gives, and the picture SDL's own nearest-neighbour
// scaling gives.

#include "backends/present.h"

#include "platform/window_settings.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace pelda::platform {
namespace {

constexpr uint32_t garbage = 0xDEADBEEFu;
constexpr uint32_t opaque = 0xFF000000u;

// Every pixel different from its neighbours, so a pixel taken from the
// wrong place shows.
Frame numbered_frame(int width, int height, uint32_t seed = 0)
{
    Frame frame{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * static_cast<size_t>(height))};
    for (size_t i = 0; i < frame.pixels.size(); ++i)
        frame.pixels[i] = static_cast<uint32_t>((i * 2654435761u + seed) & 0x00FFFFFFu);
    return frame;
}

// A window's pixels: rows padded past the width, filled with garbage so
// that anything left unpainted shows.
struct Buffer {
    int width, height, pitch_pixels;
    std::vector<uint32_t> pixels;

    Buffer(int w, int h, int padding = 3)
        : width(w), height(h), pitch_pixels(w + padding),
          pixels(static_cast<size_t>(pitch_pixels) * static_cast<size_t>(h), garbage)
    {
    }
    PixelTarget target(uint32_t fill_bits = 0)
    {
        return PixelTarget{pixels.data(), width, height, pitch_pixels * 4, fill_bits};
    }
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y * pitch_pixels + x)]; }
};

void paint_all(const Frame& frame, Buffer& buffer, uint32_t fill_bits = 0)
{
    PixelRect place = frame_placement(frame.width, frame.height, buffer.width, buffer.height);
    fill_border(buffer.target(fill_bits), place);
    scale_frame(frame, PixelRect{0, 0, frame.width, frame.height}, place, buffer.target(fill_bits));
}

struct ScaleCase {
    int frame_w, frame_h, out_w, out_h;
    PixelRect place;   // expected
};

TEST(PresentScale, WholeMultiplesArePixelExactWithBlackBorders)
{
    const ScaleCase cases[] = {
        {7, 5, 7, 5, {0, 0, 7, 5}},          // scale 1, no border
        {7, 5, 10, 9, {1, 2, 7, 5}},         // scale 1, border on all sides
        {7, 5, 14, 10, {0, 0, 14, 10}},      // scale 2 exactly
        {7, 5, 17, 13, {1, 1, 14, 10}},      // scale 2, odd border
        {7, 5, 21, 20, {0, 2, 21, 15}},      // scale 3, bars above and below
        {7, 5, 30, 15, {4, 0, 21, 15}},      // scale 3, bars left and right
        {640, 480, 1280, 960, {0, 0, 1280, 960}},
        {640, 480, 1600, 1000, {160, 20, 1280, 960}},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frame_w << "x" << c.frame_h << " in " << c.out_w << "x" << c.out_h);
        Frame frame = numbered_frame(c.frame_w, c.frame_h);
        PixelRect place = frame_placement(c.frame_w, c.frame_h, c.out_w, c.out_h);
        ASSERT_EQ(place, c.place);
        int scale = place.w / c.frame_w;
        Buffer buffer(c.out_w, c.out_h);
        paint_all(frame, buffer);
        for (int y = 0; y < c.out_h; ++y) {
            for (int x = 0; x < c.out_w; ++x) {
                bool in = x >= place.x && x < place.x + place.w && y >= place.y && y < place.y + place.h;
                uint32_t expected = in ? frame.at((x - place.x) / scale, (y - place.y) / scale) : 0;
                ASSERT_EQ(buffer.at(x, y), expected) << "pixel " << x << "," << y;
            }
            for (int x = c.out_w; x < buffer.pitch_pixels; ++x)
                ASSERT_EQ(buffer.at(x, y), garbage) << "padding of row " << y << " was written";
        }
    }
}

// With the 4:3 setting the modes of 200 and 400 lines are shown 6/5 taller,
// every other mode keeps square pixels; each output row shows the frame row
// nearest its centre.
TEST(PresentScale, TheFourByThreeSettingStretchesOnlyThe200And400LineModes)
{
    struct AspectCase {
        int frame_w, frame_h, out_w, out_h;
        PixelRect place;
    };
    const AspectCase cases[] = {
        {320, 200, 1280, 960, {0, 0, 1280, 960}},      // 4x4.8
        {640, 400, 1280, 960, {0, 0, 1280, 960}},      // 2x2.4
        {640, 400, 1600, 1000, {160, 20, 1280, 960}},
        {320, 200, 640, 400, {160, 80, 320, 240}},     // twice as tall would not fit
        {640, 480, 1280, 960, {0, 0, 1280, 960}},      // not a 4:3-stretched mode
        {320, 240, 1280, 960, {0, 0, 1280, 960}},
        {800, 600, 1600, 1200, {0, 0, 1600, 1200}},
    };
    struct Restore {
        ~Restore() { window_settings.reset(); }
    } restore;
    window_settings.aspect_4_3 = true;
    for (const AspectCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frame_w << "x" << c.frame_h << " in " << c.out_w << "x" << c.out_h);
        PixelRect place = frame_placement(c.frame_w, c.frame_h, c.out_w, c.out_h);
        ASSERT_EQ(place, c.place);
        Frame frame = numbered_frame(c.frame_w, c.frame_h);
        Buffer buffer(c.out_w, c.out_h);
        paint_all(frame, buffer);
        for (int y = place.y; y < place.y + place.h; ++y) {
            int row = static_cast<int>((int64_t{y - place.y} * 2 + 1) * c.frame_h / (int64_t{place.h} * 2));
            for (int x : {place.x, place.x + place.w - 1})
                ASSERT_EQ(buffer.at(x, y), frame.at((x - place.x) * c.frame_w / place.w, row)) << "pixel " << x << "," << y;
        }
    }
    window_settings.aspect_4_3 = false;
    EXPECT_EQ(frame_placement(640, 400, 1280, 960), (PixelRect{0, 80, 1280, 800}));
}

TEST(PresentScale, OpaqueAlphaReachesEveryPixelAndTheBorder)
{
    Frame frame = numbered_frame(4, 3);
    Buffer buffer(11, 9);
    paint_all(frame, buffer, opaque);
    EXPECT_EQ(buffer.at(0, 0), opaque);                          // border
    EXPECT_EQ(buffer.at(10, 8), opaque);
    EXPECT_EQ(buffer.at(1, 1), frame.at(0, 0) | opaque);         // scale 2 at 1,1
    EXPECT_EQ(buffer.at(8, 6), frame.at(3, 2) | opaque);
    for (int y = 0; y < buffer.height; ++y)
        for (int x = 0; x < buffer.width; ++x)
            ASSERT_EQ(buffer.at(x, y) & opaque, opaque) << "pixel " << x << "," << y;
}

TEST(PresentScale, PlaceOutsideTheTargetDrawsNothing)
{
    Frame frame = numbered_frame(4, 3);
    Buffer buffer(8, 6);
    const PixelRect places[] = {{1, 0, 8, 6}, {0, 1, 8, 6}, {-1, 0, 4, 3}, {0, 0, 0, 0}};
    for (PixelRect place : places) {
        scale_frame(frame, PixelRect{0, 0, 4, 3}, place, buffer.target());
        for (uint32_t pixel : buffer.pixels)
            ASSERT_EQ(pixel, garbage);
    }
}

// A frame that differs from the one before in a few places: redrawing only
// the changed areas must give the picture a full redraw of it gives.
struct ChangeCase {
    const char* name;
    std::vector<std::pair<int, int>> changed_pixels;
    std::vector<PixelRect> areas;   // expected, in frame pixels
};

TEST(PresentScale, RedrawingTheChangesEqualsRedrawingAll)
{
    const ChangeCase cases[] = {
        {"nothing", {}, {}},
        {"one pixel", {{5, 7}}, {{5, 7, 1, 1}}},
        {"corners", {{0, 0}, {39, 29}}, {{0, 0, 1, 1}, {39, 29, 1, 1}}},
        {"near rows join", {{3, 2}, {30, 6}, {10, 17}}, {{3, 2, 28, 16}}},
        {"far rows apart", {{3, 2}, {30, 19}}, {{3, 2, 1, 1}, {30, 19, 1, 1}}},
        {"a whole row", {{0, 12}, {39, 12}}, {{0, 12, 40, 1}}},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (int scale : {1, 2, 3}) {
            Frame before = numbered_frame(40, 30);
            Frame now = before;
            for (auto [x, y] : c.changed_pixels)
                now.pixels[static_cast<size_t>(y * 40 + x)] ^= 0x00808080u;
            std::vector<PixelRect> areas = frame_changes(before, now);
            ASSERT_EQ(areas, c.areas);

            Buffer partial(40 * scale + 5, 30 * scale + 2), whole(40 * scale + 5, 30 * scale + 2);
            paint_all(before, partial);
            PixelRect place = frame_placement(40, 30, partial.width, partial.height);
            for (PixelRect area : areas) {
                scale_frame(now, area, place, partial.target());
                PixelRect out = placed_area(now, area, place);
                EXPECT_EQ(out, (PixelRect{place.x + area.x * scale, place.y + area.y * scale, area.w * scale,
                                          area.h * scale}));
            }
            paint_all(now, whole);
            ASSERT_EQ(partial.pixels, whole.pixels) << "at scale " << scale;
        }
    }
}

TEST(PresentScale, ManyScatteredChangesBecomeOneRectangle)
{
    Frame before = numbered_frame(20, 400);
    Frame now = before;
    for (int y = 10; y < 400; y += 40)   // ten bands, at x 0 to 9
        now.pixels[static_cast<size_t>(y * 20 + y / 40)] ^= 1;
    EXPECT_EQ(frame_changes(before, now), (std::vector<PixelRect>{{0, 10, 10, 361}}));
}

TEST(PresentScale, ADifferentSizeChangesEverything)
{
    EXPECT_EQ(frame_changes(numbered_frame(40, 30), numbered_frame(40, 25)), (std::vector<PixelRect>{{0, 0, 40, 25}}));
    EXPECT_EQ(frame_changes(Frame{}, numbered_frame(8, 4)), (std::vector<PixelRect>{{0, 0, 8, 4}}));
}

// The window's pixels through a run of frames, as the presenter keeps them:
// after each step they must equal a fresh full paint of that frame.
TEST(PresentScale, PaintedPixelsFollowFramesModesAndResizes)
{
    Frame text = numbered_frame(64, 48);
    Frame pulsed = text;
    for (int x = 8; x < 30; ++x)
        pulsed.pixels[static_cast<size_t>(20 * 64 + x)] ^= 0x00300000u;
    Frame graphics = numbered_frame(32, 20, 5);   // a smaller mode: a taller border
    Frame wide = numbered_frame(200, 48, 9);      // wider than the window: scaled down
    struct Step {
        const char* name;
        const Frame* frame;
        int out_w, out_h;
        size_t changed_rects;   // what is sent to the display
    };
    const Step steps[] = {
        {"first frame", &text, 128, 100, 1},  {"same frame again", &text, 128, 100, 0},
        {"a pulse", &pulsed, 128, 100, 1},    {"back", &text, 128, 100, 1},
        {"graphics mode", &graphics, 128, 100, 1}, {"resized", &graphics, 100, 70, 1},
        {"text again", &text, 100, 70, 1},    {"scaled down", &wide, 100, 70, 1},
        {"scaled down, same", &wide, 100, 70, 0},
    };
    PaintedFrame painted;
    std::unique_ptr<Buffer> window;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (!window || window->width != step.out_w || window->height != step.out_h)
            window = std::make_unique<Buffer>(step.out_w, step.out_h);   // new pixels, garbage
        std::vector<PixelRect> changed = paint_frame(painted, *step.frame, window->target(opaque));
        EXPECT_EQ(changed.size(), step.changed_rects);
        Buffer fresh(step.out_w, step.out_h);
        paint_all(*step.frame, fresh, opaque);
        ASSERT_EQ(window->pixels, fresh.pixels);
    }
}

// The display that shows a window's pixels, where it moves pixels itself:
// it gets the window's pixels only in the rectangles it is told of.
struct MovingDisplay {
    Buffer shown;

    void move(const PixelMove& move)
    {
        std::vector<uint32_t> rows;
        for (int y = move.from.y; y < move.from.y + move.from.h; ++y)
            for (int x = move.from.x; x < move.from.x + move.from.w; ++x)
                rows.push_back(shown.at(x, y));
        size_t at = 0;
        for (int y = move.to_y; y < move.to_y + move.from.h; ++y)
            for (int x = move.from.x; x < move.from.x + move.from.w; ++x)
                shown.pixels[static_cast<size_t>(y * shown.pitch_pixels + x)] = rows[at++];
    }
    void show(const Buffer& window, const std::vector<PixelRect>& rects)
    {
        for (const PixelRect& rect : rects)
            for (int y = rect.y; y < rect.y + rect.h; ++y)
                for (int x = rect.x; x < rect.x + rect.w; ++x)
                    shown.pixels[static_cast<size_t>(y * shown.pitch_pixels + x)] = window.at(x, y);
    }
};

// Frames as the composer hands them over: whole, redrawn in some lines over
// the frame before, or scrolled. What the display shows must always equal a
// fresh full paint, also at the reader's size, where large areas are
// written past the caches; drawn by a display that moves pixels itself,
// scrolling sends only the lines that scrolled in.
TEST(PresentScale, ComposedFramesPaintAsAFullPaintWould)
{
    Frame frame;
    uint64_t generation = 0;
    auto flip = [&](int first, int end) {
        for (int y = first; y < end; ++y)
            for (int x = 40; x < 200; x += 3)
                frame.pixels[static_cast<size_t>(y * 640 + x)] ^= 0x00204080u;
    };
    auto composed_whole = [&] {
        frame.based_on = 0;
        frame.generation = ++generation;
        frame.changed_lines = {LineSpan{0, 480}};
        frame.moved_by = 0;
    };
    auto composed_lines = [&](std::vector<LineSpan> lines) {
        frame.based_on = frame.generation;
        frame.generation = ++generation;
        frame.changed_lines = std::move(lines);
        frame.moved_by = 0;
    };
    // The lines above 464 move by `by` as the composer moves them; those
    // that scrolled in are new.
    auto scrolled = [&](int by) {
        std::vector<uint32_t> before = frame.pixels;
        Frame fresh = numbered_frame(640, 480, static_cast<uint32_t>(generation));
        LineSpan scrolled_in = by > 0 ? LineSpan{464 - by, 464} : LineSpan{0, -by};
        for (int y = 0; y < 464; ++y) {
            const bool from_fresh = y >= scrolled_in.first && y < scrolled_in.end;
            std::copy_n((from_fresh ? fresh.pixels : before).begin() + (y + (from_fresh ? 0 : by)) * 640, 640,
                        frame.pixels.begin() + y * 640);
        }
        composed_lines({scrolled_in});
        frame.moved_by = by;
        frame.moved_band = {0, 464};
    };
    struct Step {
        const char* name;
        std::function<void()> compose;
        size_t moving_rects;   // what a moving display is sent, beside the move
    };
    const Step steps[] = {
        {"first frame", [&] { frame = numbered_frame(640, 480); composed_whole(); }, 1},
        {"a pulse", [&] { flip(48, 64); flip(320, 336); composed_lines({{48, 64}, {320, 336}}); }, 2},
        {"the pulse back", [&] { flip(48, 64); flip(320, 336); composed_lines({{48, 64}, {320, 336}}); }, 2},
        {"composed whole", [&] { flip(100, 116); composed_whole(); }, 1},
        // These lines now equal what was kept before, not what is shown.
        {"lines back as before", [&] { flip(100, 116); composed_lines({{100, 116}}); }, 1},
        {"scrolled down", [&] { scrolled(8); }, 1},
        {"scrolled down again", [&] { scrolled(24); }, 1},
        {"scrolled up", [&] { scrolled(-16); }, 1},
        {"a pulse while scrolled", [&] { flip(400, 416); composed_lines({{400, 416}}); }, 1},
        {"a pulse below the split", [&] { flip(470, 474); composed_lines({{470, 474}}); }, 1},
        {"nothing redrawn", [&] { composed_lines({}); }, 0},
        {"scrolled once more", [&] { scrolled(8); }, 1},
        {"a frame made elsewhere", [&] { flip(0, 3); frame.generation = frame.based_on = 0; }, 1},
    };
    for (bool moving : {false, true}) {
        SCOPED_TRACE(moving ? "a display that moves pixels" : "a display that does not");
        PaintedFrame painted;
        Buffer window(1300, 970);
        MovingDisplay display{Buffer(1300, 970)};
        frame = Frame{};
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            step.compose();
            PixelMove move;
            std::vector<PixelRect> changed = paint_frame(painted, frame, window.target(opaque), moving ? &move : nullptr);
            Buffer fresh(1300, 970);
            paint_all(frame, fresh, opaque);
            if (!moving) {
                ASSERT_EQ(window.pixels, fresh.pixels);
                continue;
            }
            display.move(move);
            display.show(window, changed);
            EXPECT_EQ(changed.size(), step.moving_rects);
            EXPECT_EQ(move.from.h > 0, frame.moved_by != 0 && frame.based_on != 0);
            ASSERT_EQ(display.shown.pixels, fresh.pixels);
        }
    }
}

// SDL's own nearest-neighbour scaling of an RGB888 surface, the way the
// renderers drew the frame before.
Buffer sdl_scaled(const Frame& frame, int out_w, int out_h)
{
    Buffer buffer(out_w, out_h, 0);
    auto free_surface = [](SDL_Surface* surface) { SDL_FreeSurface(surface); };
    std::unique_ptr<SDL_Surface, decltype(free_surface)> from(
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(frame.pixels.data()), frame.width, frame.height, 32,
                                           frame.width * 4, SDL_PIXELFORMAT_RGB888),
        free_surface);
    std::unique_ptr<SDL_Surface, decltype(free_surface)> to(
        SDL_CreateRGBSurfaceWithFormatFrom(buffer.pixels.data(), out_w, out_h, 32, out_w * 4, SDL_PIXELFORMAT_RGB888),
        free_surface);
    EXPECT_TRUE(from && to) << SDL_GetError();
    if (!from || !to)
        return buffer;
    SDL_SetSurfaceBlendMode(from.get(), SDL_BLENDMODE_NONE);
    SDL_FillRect(to.get(), nullptr, 0);
    PixelRect place = frame_placement(frame.width, frame.height, out_w, out_h);
    SDL_Rect target{place.x, place.y, place.w, place.h};
    EXPECT_EQ(SDL_BlitScaled(from.get(), nullptr, to.get(), &target), 0) << SDL_GetError();
    return buffer;
}

TEST(PresentScale, SamePictureAsSdlScaling)
{
    const ScaleCase cases[] = {
        {640, 480, 1283, 965, {}},    // whole multiples
        {320, 200, 1280, 960, {}},
        {800, 600, 640, 480, {}},     // larger than the window: scaled down
        {1024, 768, 700, 500, {}},
        {4096, 300, 640, 480, {}},
        {97, 61, 50, 40, {}},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frame_w << "x" << c.frame_h << " in " << c.out_w << "x" << c.out_h);
        Frame frame = numbered_frame(c.frame_w, c.frame_h, 77);
        Buffer ours(c.out_w, c.out_h, 0);
        paint_all(frame, ours);
        Buffer theirs = sdl_scaled(frame, c.out_w, c.out_h);
        for (int y = 0; y < c.out_h; ++y)
            for (int x = 0; x < c.out_w; ++x)
                ASSERT_EQ(ours.at(x, y), theirs.at(x, y)) << "pixel " << x << "," << y;
    }
}

} // namespace
} // namespace pelda::platform
