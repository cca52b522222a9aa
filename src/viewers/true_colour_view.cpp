/*
 * Shows a 0x00RRGGBB picture centred in the picture frame's mode. enter_deepest_mode tries 32, 24,
 * 16 and 15 bits when the frame allows true colour, then 8; a bitmap whose rows point into the
 * pixel array is blitted without copying. At 8 bits a palette is generated from the pixels with
 * entry 0 reserved, a lookup table built from it is installed as the library's rgb_map for the
 * blit, and the screen palette goes black until the fade-in. rgb_map is cleared after the
 * fade-out, before the table it points to is freed.
 */
#include "viewers/true_colour_view.h"

#include "viewers/palette_generation.h"
#include "viewers/picture_frame.h"

#include "display/display.h"
#include "platform/graphics.h"
#include "platform/vga.h"

#include <memory>
#include <new>

namespace pelda::viewers {

namespace {

constexpr int true_colour_depths[] = {32, 24, 16, 15};

bool try_mode(int depth)
{
    platform::set_color_depth(depth);
    return platform::set_gfx_mode(platform::GFX_AUTODETECT, picture_frame.mode_width, picture_frame.mode_height, 0,
                                  0) == 0;
}

// The depth of the mode set, or 0 when the adapter gives none of that size.
int enter_deepest_mode()
{
    // The retrace timer is set for the mode's line count before any mode is tried.
    display::set_timer_for_lines(picture_frame.mode_height);
    if (picture_frame.true_colour_modes)
        for (int depth : true_colour_depths)
            if (try_mode(depth))
                return depth;
    // 8 bits is the last resort, tried even when true-colour modes are not allowed.
    return try_mode(8) ? 8 : 0;
}

platform::PALETTE to_library_palette(const DacPalette& dac)
{
    platform::PALETTE palette{};
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = {dac[i * 3], dac[i * 3 + 1], dac[i * 3 + 2]};
    return palette;
}

// The picture's own palette, entry 0 kept black for the screen around it,
// and the lookup table through which the blit maps true colour onto it.
struct EightBitLook {
    DacPalette palette{};
    std::unique_ptr<platform::RGB_MAP> table;
};

bool prepare_eight_bit_look(std::span<const uint32_t> pixels, EightBitLook& look)
{
    look.table.reset(new (std::nothrow) platform::RGB_MAP);
    if (!look.table)
        return false;
    ReservedFlags reserved{};
    // Keeps entry 0 black, the colour of the screen around the picture.
    reserved[0] = 1;
    generate_palette(pixels.data(), pixels.size(), look.palette, reserved);
    platform::create_rgb_table(look.table.get(), to_library_palette(look.palette), nullptr);
    platform::rgb_map = look.table.get();
    const DacPalette black{};
    // The blit is drawn unseen under a black palette; fade_in_picture then brings up look.palette.
    platform::vga_set_palette(black.data());
    return true;
}

// A bitmap over the pixels themselves, so nothing is copied to blit them.
platform::BITMAP bitmap_over(std::span<uint32_t> pixels, int width, int height)
{
    platform::BITMAP view;
    view.w = width;
    view.h = height;
    view.depth = 32;
    // One row pointer per line, width pixels apart; the bitmap is valid only while the pixels
    // live.
    view.line.resize(static_cast<size_t>(height));
    for (size_t y = 0; y < view.line.size(); ++y)
        view.line[y] = reinterpret_cast<uint8_t*>(pixels.data() + y * static_cast<size_t>(width));
    return view;
}

} // namespace

bool show_true_colour_picture(std::span<uint32_t> pixels, int width, int height)
{
    const int depth = enter_deepest_mode();
    if (depth == 0)
        return false;
    platform::clear(platform::screen);
    EightBitLook look;
    if (depth == 8 && !prepare_eight_bit_look(pixels, look))
        return false;
    const platform::BITMAP picture = bitmap_over(pixels, width, height);
    platform::blit(&picture, platform::screen, 0, 0, centre_offset(picture_frame.mode_width, width),
                   centre_offset(picture_frame.mode_height, height), width, height);
    if (depth == 8)
        fade_in_picture(look.palette);
    // A dismissal already requested skips the wait.
    if (!dismissal_requested())
        wait_for_dismissal();
    if (depth == 8) {
        fade_out_picture(look.palette);
        // look, and with it the table, is destroyed on return.
        platform::rgb_map = nullptr;
    }
    return true;
}

void leave_true_colour_mode()
{
    // The screen is cleared while still in the picture's depth; then bitmaps go back to 8 bits and
    // the timer to the text mode's lines.
    platform::clear(platform::screen);
    platform::set_color_depth(8);
    display::set_timer_for_lines(text_mode_lines());
}

} // namespace pelda::viewers
