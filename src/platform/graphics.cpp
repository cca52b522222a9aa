/*
 * Holds the graphics library's shared state, namely the colour depth, the last palette and the one
 * screen bitmap, with the calls that set modes and make, clear and free bitmaps. set_gfx_mode asks
 * the emulated adapter for a mode, then attach_screen points the screen bitmap's rows into the
 * adapter's framebuffer, so drawing on `screen` writes the framebuffer itself. After such writes,
 * vga_framebuffer_changed is called. The screen bitmap lives inside the state and is never
 * deleted; bitmap_usable checks that it still matches the adapter before anything draws on it.
 */
#include "platform/graphics.h"

#include "platform/files.h"
#include "platform/vga.h"

#include <algorithm>
#include <new>

namespace pelda::platform {

BITMAP* screen = nullptr;
RGB_MAP* rgb_map = nullptr;

namespace {

// Memory bitmaps may be larger than any mode (a decoded picture is cropped
// when it is shown), but not without bound.
constexpr int max_bitmap_side = 65535;
// Example: a 32-bit bitmap of 20000 x 20000 passes the side limit but needs 1.6 GB, so it is
// refused.
constexpr size_t max_bitmap_bytes = size_t{1} << 30;

struct GraphicsState {
    bool initialised = false;
    int color_depth = 8;
    BITMAP screen_bitmap;
    PALETTE palette{};

    // A fresh state puts back depth 8, a black palette and an empty screen bitmap.
    void reset() { *this = GraphicsState{}; }
};

GraphicsState graphics;

bool depth_supported(int depth)
{
    return depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
}

size_t bytes_per_pixel(int depth)
{
    // Rounds bits up to bytes: 15 and 16 give 2, 24 gives 3, 32 gives 4.
    return static_cast<size_t>((depth + 7) / 8);
}

// Points the screen bitmap's rows at the adapter's framebuffer.
void attach_screen()
{
    BITMAP& bitmap = graphics.screen_bitmap;
    bitmap.w = vga.gfx_width;
    bitmap.h = vga.gfx_height;
    bitmap.depth = vga.gfx_depth;
    // The screen's rows live in the framebuffer, so it keeps no pixel storage of its own.
    bitmap.pixels.clear();
    bitmap.line.resize(static_cast<size_t>(bitmap.h));
    for (size_t y = 0; y < bitmap.line.size(); ++y)
        bitmap.line[y] = vga.framebuffer.data() + y * vga.gfx_pitch;
    screen = &bitmap;
}

} // namespace

void BitmapDeleter::operator()(BITMAP* bitmap) const
{
    destroy_bitmap(bitmap);
}

int allegro_init()
{
    graphics.initialised = true;
    return 0;
}

void allegro_exit()
{
    if (screen != nullptr)
        set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
    graphics.initialised = false;
}

void set_color_depth(int depth)
{
    graphics.color_depth = depth;
}

int get_color_depth()
{
    return graphics.color_depth;
}

int set_gfx_mode(int card, int width, int height, int virtual_width, int virtual_height)
{
    if (card == GFX_TEXT) {
        vga_set_mode(3);
        // The old screen bitmap now fails bitmap_usable, since screen no longer points at it.
        screen = nullptr;
        return 0;
    }
    if (width < 1 || height < 1 || width > max_mode_side || height > max_mode_side)
        return -1;
    if (virtual_width > max_mode_side || virtual_height > max_mode_side)
        return -1;
    if (!depth_supported(graphics.color_depth))
        return -1;
    if (!vga_set_graphics_mode(width, height, graphics.color_depth))
        return -1;
    attach_screen();
    return 0;
}

BITMAP* create_bitmap(int width, int height)
{
    return create_bitmap_ex(graphics.color_depth, width, height);
}

BITMAP* create_bitmap_ex(int depth, int width, int height)
{
    if (!depth_supported(depth) || width < 1 || height < 1 || width > max_bitmap_side ||
        height > max_bitmap_side)
        return nullptr;
    // Rows are packed without padding. Example: width 100 at depth 24 gives a 300-byte pitch.
    size_t pitch = static_cast<size_t>(width) * bytes_per_pixel(depth);
    if (pitch * static_cast<size_t>(height) > max_bitmap_bytes)
        return nullptr;
    // nothrow new and the catch below turn a failed allocation into a null result instead of an
    // exception.
    auto* bitmap = new (std::nothrow) BITMAP;
    if (bitmap == nullptr)
        return nullptr;
    try {
        bitmap->pixels.assign(pitch * static_cast<size_t>(height), 0);
        bitmap->line.resize(static_cast<size_t>(height));
    } catch (const std::bad_alloc&) {
        delete bitmap;
        return nullptr;
    }
    bitmap->w = width;
    bitmap->h = height;
    bitmap->depth = depth;
    for (size_t y = 0; y < bitmap->line.size(); ++y)
        bitmap->line[y] = bitmap->pixels.data() + y * pitch;
    return bitmap;
}

void destroy_bitmap(BITMAP* bitmap)
{
    // The screen bitmap belongs to the state, so passing `screen` here does nothing.
    if (bitmap == nullptr || bitmap == &graphics.screen_bitmap)
        return;
    delete bitmap;
}

bool bitmap_usable(const BITMAP* bitmap)
{
    if (bitmap == nullptr)
        return false;
    if (bitmap != &graphics.screen_bitmap)
        return true;
    // A text mode set by the screen drivers frees the framebuffer behind the
    // library's back; the screen bitmap then points at nothing.
    return screen == bitmap && vga.graphics && !vga.framebuffer.empty() &&
           vga.framebuffer.data() == bitmap->line.front() && vga.gfx_width == bitmap->w &&
           vga.gfx_height == bitmap->h && vga.gfx_depth == bitmap->depth;
}

void clear(BITMAP* bitmap)
{
    if (!bitmap_usable(bitmap))
        return;
    // Only the visible width of each row is cleared; framebuffer bytes past it stay as they were.
    size_t row_bytes = static_cast<size_t>(bitmap->w) * bytes_per_pixel(bitmap->depth);
    for (uint8_t* row : bitmap->line)
        std::fill_n(row, row_bytes, uint8_t{0});
    if (bitmap == screen)
        vga_framebuffer_changed();
}

void set_palette(const PALETTE& palette)
{
    std::array<uint8_t, dac_bytes> dac{};
    for (size_t i = 0; i < palette.size(); ++i) {
        // Masked to 6 bits, so 64 becomes 0; this stored copy is what blits use to turn 8-bit
        // pixels into colours.
        graphics.palette[i] = {static_cast<uint8_t>(palette[i].r & 63),
                               static_cast<uint8_t>(palette[i].g & 63),
                               static_cast<uint8_t>(palette[i].b & 63)};
        dac[i * 3] = graphics.palette[i].r;
        dac[i * 3 + 1] = graphics.palette[i].g;
        dac[i * 3 + 2] = graphics.palette[i].b;
    }
    vga_set_palette(dac.data());
}

const PALETTE& get_palette()
{
    return graphics.palette;
}

int exists(const char* file_name)
{
    // A null name gives 0 without touching the file system.
    return file_name != nullptr && regular_file_exists(file_name) ? 1 : 0;
}

void graphics_reset()
{
    graphics.reset();
    screen = nullptr;
    // rgb_map is only set to null here, not deleted.
    rgb_map = nullptr;
}

} // namespace pelda::platform
