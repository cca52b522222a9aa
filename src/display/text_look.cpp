#include "display/text_look.h"

#include "display/display.h"
#include "display/font.h"
#include "platform/vga.h"
#include "program/options.h"

#include <algorithm>

namespace pelda::display {

namespace {

constexpr int fade_steps = 33;       // 33 x 2 covers the whole 0..63 range
constexpr int fade_step_size = 2;    // DAC units per step
constexpr int pulse_low = 80;
constexpr int pulse_high = 160;
constexpr int highlight_red = 40;    // colour 5 outside the pulse

void load_working_palette()
{
    platform::vga_set_palette(display_state.working_palette.data());
}

// Shows share/32 of a bottom panel of `panel_lines` lines by moving the
// split line up from the bottom of the screen. The division truncates toward
// zero, so a negative share (the fade-out's last step) shows no panel.
void show_panel_share(int share_of_32, int panel_lines)
{
    int height = share_of_32 * platform::glyph_height * panel_lines / 32;
    platform::vga_set_split_line(display_state.screen_lines * platform::glyph_height - height);
}

void darken_working_palette()
{
    for (uint8_t& component : display_state.working_palette)
        component = static_cast<uint8_t>(std::max(component - fade_step_size, 0));
}

void brighten_working_palette()
{
    for (size_t i = 0; i < display_state.working_palette.size(); ++i) {
        int raised = display_state.working_palette[i] + fade_step_size;
        display_state.working_palette[i] =
            static_cast<uint8_t>(std::min(raised, int{display_state.screen_palette[i]}));
    }
}

// Waits for a scroll position still on its way to the adapter. Without
// display updates it would never get there, and it need not: the fade turns
// them on at its end, and the pending start row is written then.
void wait_for_pending_start_row()
{
    while (display_state.pending && display_state.display_update)
        wait_frame();
}

} // namespace

void set_text_look()
{
    platform::vga_load_font(font_table().data());
    platform::vga_hide_cursor();
    platform::vga_set_color(highlight_color, highlight_red, 0, 0);
    platform::vga_get_palette(display_state.screen_palette.data());
}

void load_black_palette()
{
    display_state.working_palette.fill(0);
    load_working_palette();
}

void pulse_highlight()
{
    DisplayState& s = display_state;
    if (s.pulse_level == pulse_high)
        s.pulse_direction = -1;
    if (s.pulse_level == pulse_low)
        s.pulse_direction = 1;
    s.pulse_level += s.pulse_direction;
    if (!s.pulse_enabled)
        return;
    int value = s.pulse_level / 4;
    if (options.black_white)
        platform::vga_set_color(highlight_color, 0, value, 0);
    else
        platform::vga_set_color(highlight_color, value, 0, 0);
}

void fade_out_text(int panel_lines)
{
    DisplayState& s = display_state;
    if (s.dark)
        return;
    s.display_update = false;
    s.pulse_enabled = false;
    s.working_palette = s.screen_palette;
    for (int i = 0; i < fade_steps; ++i) {
        darken_working_palette();
        if (panel_lines != 0)
            show_panel_share(31 - i, panel_lines);
        wait_frame();
        load_working_palette();
    }
    s.display_update = true;
    s.dark = true;
}

void fade_in_text(int panel_lines)
{
    DisplayState& s = display_state;
    if (!s.dark) {
        wait_frame();
        return;
    }
    wait_for_pending_start_row();
    s.dark = false;
    s.pending = true;
    load_black_palette();
    wait_frame();
    s.display_update = false;
    for (int i = 0; i < fade_steps; ++i) {
        brighten_working_palette();
        show_panel_share(i, panel_lines);
        wait_frame();
        load_working_palette();
    }
    platform::vga_set_palette(s.screen_palette.data());
    s.pulse_enabled = true;
    s.display_update = true;
    wait_frame();
}

} // namespace pelda::display
