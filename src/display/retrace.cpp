#include "display/display.h"

#include "display/text_look.h"
#include "platform/backend.h"
#include "platform/retrace_timer.h"
#include "platform/vga.h"
#include "program/options.h"

namespace pelda::display {

DisplayState display_state;

void restore_start_row(int32_t row)
{
    display_state.start_row = row;
}

void set_refresh_rates(int32_t rate400, int32_t rate480, int32_t rate600)
{
    display_state.rate400 = rate400;
    display_state.rate480 = rate480;
    display_state.rate600 = rate600;
}

namespace {

// A timer slower than the display lets a few retraces pass between two of
// its calls; one that never calls back (removed meanwhile) must not hang
// the program, so the wait gives up after this many retraces.
constexpr int max_retraces_per_frame = 64;

void write_start_row()
{
    platform::vga_set_start_row(display_state.start_row);
    display_state.pending = false;
}

void wait_for_frame_counter()
{
    uint32_t before = display_state.frame_counter;
    for (int i = 0; i < max_retraces_per_frame && display_state.frame_counter == before; ++i)
        platform::wait_retrace();
}

} // namespace

void pre_retrace()
{
    ++display_state.frame_counter;
    if (!display_state.display_update)
        return;
    if (display_state.pending)
        write_start_row();
    platform::vga_set_row_scan(display_state.row_scan);
}

void in_retrace()
{
    pulse_highlight();
}

bool sound_system_in_use()
{
    return !options.no_midas && platform::timer_installed();
}

void install_retrace_callbacks(int32_t rate_mhz)
{
    platform::timer_remove();
    platform::timer_install(rate_mhz, pre_retrace, in_retrace);
}

// Without the timer the start row is written right after the retrace, while
// the frame is being shown, so it takes effect at the following retrace; the
// row scan goes with it.
void wait_frame()
{
    if (sound_system_in_use()) {
        wait_for_frame_counter();
        return;
    }
    platform::wait_retrace();
    if (display_state.display_update) {
        if (!display_state.pending) {
            platform::vga_set_row_scan(display_state.row_scan);
        } else if (!platform::vga_in_retrace()) {
            write_start_row();
            platform::vga_set_row_scan(display_state.row_scan);
        }
    }
    pulse_highlight();
}

void idle_frame()
{
    if (sound_system_in_use()) {
        wait_for_frame_counter();
        return;
    }
    platform::wait_retrace();
    pulse_highlight();
}

int32_t rate_for_lines(int lines)
{
    if (lines == 480 || lines == 240)
        return display_state.rate480;
    if (lines == 600)
        return display_state.rate600;
    return display_state.rate400;
}

void set_timer_for_lines(int lines)
{
    if (!sound_system_in_use())
        return;
    install_retrace_callbacks(rate_for_lines(lines));
}

} // namespace pelda::display
