/*
 * Holds the shared picture_frame state (mode size and the palette being faded) and steps a picture
 * through its screen life. choose_picture_mode must run before enter_picture_mode, which reads the
 * chosen size to set an 8-bit mode with a black palette. fade_in_picture and fade_out_picture move
 * the DAC palette one step per frame through fade_palette. wait_for_dismissal blocks until Esc,
 * Ctrl+Left or the right button, and leave_picture_mode clears the screen and restores the
 * text-mode line timing.
 */
#include "viewers/picture_frame.h"

#include "display/display.h"
#include "platform/backend.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/vga.h"
#include "program/options.h"

namespace pelda::viewers {

PictureFrame picture_frame;

namespace {

constexpr int full_screen_width = 640;
constexpr int old_full_screen_height = 400;
constexpr int full_screen_height = 480;
constexpr int small_mode_width = 320;
constexpr int small_mode_height = 200;
constexpr int text_lines_25_rows = 400;
constexpr int text_lines_30_rows = 480;

void load_fade_palette()
{
    platform::vga_set_palette(picture_frame.fade_palette.data());
}

} // namespace

void choose_picture_mode(int width, int height)
{
    // A 640x400 picture is given the 640x480 mode.
    if (width == full_screen_width && height == old_full_screen_height)
        height = full_screen_height;
    // Both sides must fit: 100x50 gets 320x200, but 300x240 keeps its own size because its height
    // exceeds 200.
    if (width <= small_mode_width && height <= small_mode_height) {
        width = small_mode_width;
        height = small_mode_height;
    }
    picture_frame.mode_width = width;
    picture_frame.mode_height = height;
}

bool enter_picture_mode()
{
    display::set_timer_for_lines(picture_frame.mode_height);
    platform::set_color_depth(8);
    if (platform::set_gfx_mode(platform::GFX_AUTODETECT, picture_frame.mode_width, picture_frame.mode_height, 0, 0) !=
        0)
        return false;
    platform::clear(platform::screen);
    // The palette stays black, so rows drawn after this stay hidden until the fade-in.
    picture_frame.fade_palette.fill(0);
    load_fade_palette();
    return true;
}

void fade_in_picture(const DacPalette& target)
{
    DacPalette& fade = picture_frame.fade_palette;
    fade.fill(0);
    load_fade_palette();
    for (int step = 0; step < fade_steps; ++step) {
        for (size_t i = 0; i < fade.size(); ++i)
            fade[i] = fade[i] + fade_step_size > target[i] ? target[i]
                                                           : static_cast<uint8_t>(fade[i] + fade_step_size);
        display::wait_frame();
        load_fade_palette();
    }
    // Components the steps did not reach still end exactly at the target.
    platform::vga_set_palette(target.data());
}

void fade_out_picture(const DacPalette& source)
{
    DacPalette& fade = picture_frame.fade_palette;
    fade = source;
    for (int step = 0; step < fade_steps; ++step) {
        for (uint8_t& component : fade)
            component = component < fade_step_size ? uint8_t{0} : static_cast<uint8_t>(component - fade_step_size);
        display::wait_frame();
        load_fade_palette();
    }
}

bool dismissal_requested()
{
    const auto& keys = platform::key_state;
    return keys[platform::key_esc] != 0 || (keys[platform::key_ctrl] != 0 && keys[platform::key_left] != 0) ||
           platform::mouse.right != 0;
}

// Input arrives only while the backend is pumped, so the wait sleeps to
// the next retrace between two looks instead of spinning on the table.
void wait_for_dismissal()
{
    for (;;) {
        platform::poll_mouse();
        if (dismissal_requested())
            return;
        platform::wait_retrace();
    }
}

void leave_picture_mode()
{
    platform::clear(platform::screen);
    display::set_timer_for_lines(text_mode_lines());
}

int text_mode_lines()
{
    // Standard VGA gives 25 text rows in 400 lines; otherwise 30 rows in 480.
    return options.std_vga ? text_lines_25_rows : text_lines_30_rows;
}

void wait_for_right_button_release()
{
    for (;;) {
        platform::poll_mouse();
        // A closed window releases nothing any more; the reader ends then anyway.
        if (platform::mouse.right == 0 || platform::backend_closed())
            return;
        platform::wait_retrace();
    }
}

} // namespace pelda::viewers
