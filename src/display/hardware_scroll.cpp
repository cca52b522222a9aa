// The hardware-scroll driver. Text memory rows 0 to 7 hold the panel buffer;
// rows 8 to 203 hold a window of the cell buffer, row x showing cell line
// x - d with d = start row - top_line. Scrolling inside the window costs
// only the start row and the row scan at the next retrace; leaving it moves
// the window by 195 - S lines (rebasing), copying at once only the rows
// around the view and the rest two calls later, once the new start row has
// reached the adapter. The bottom panel is text row 0 onward shown below the
// split line.

#include "display/screen_driver.h"

#include "display/display.h"
#include "display/driver_internal.h"
#include "display/mouse_cell.h"
#include "display/panel.h"
#include "display/status_bar.h"
#include "display/text_look.h"
#include "platform/mouse.h"
#include "platform/vga.h"
#include "program/options.h"

#include <algorithm>
#include <cstdlib>

namespace pelda::display {

namespace {

constexpr int window_first_row = panel_line_count;            // 8
constexpr int window_end_row = platform::text_memory_rows;    // one past row 203
constexpr int window_last_row = window_end_row - 1;           // 203
constexpr int line_scan_lines = platform::glyph_height;       // 16
constexpr int line_step_scan_lines = 8;                       // a held arrow, per frame
constexpr int link_step_scan_lines = 32;
constexpr int page_step_scan_lines = 16;
constexpr int end_step_scan_lines = 32;
constexpr int refill_delay_calls = 2;
constexpr int largest_step_lines = link_step_scan_lines / line_scan_lines;
constexpr int menu_base_row = 1;    // mouse row r draws in text row r + 1: panel line r + 1
constexpr int menu_mouse_rows = 7;

struct HardwareScroll {
    int refill_countdown = 0;   // calls of set_position until the whole window is refilled
    int saved_start_row = 0;    // while the menu is open; 0 = none
    int saved_mouse_column = 0;
    int saved_mouse_row = 0;
};

HardwareScroll hardware;

ScreenDriver& self()
{
    return hardware_scroll_driver;
}

int screen_lines()
{
    return self().screen_lines;
}

// Lines the window moves by when the view leaves it.
int rebase_lines()
{
    return window_last_row - window_first_row - screen_lines();
}

int clamp_position(int p)
{
    return std::clamp(p, 0, std::max(0, self().limit));
}

// Copies the cell lines that belong in rows first..end-1 for the offset d,
// but no further than the article reaches, and never fewer than a screen.
void refill(int first_row, int end_row, int d)
{
    const int length = reader_view.article_length;
    int count = end_row - first_row;
    if (length < end_row - d)
        count = d + length - first_row;
    count = std::max(count, screen_lines());
    for (int i = 0; i < count; ++i)
        copy_cell_line(first_row + i - d, first_row + i);
}

int window_offset()
{
    return display_state.start_row - self().top_line;
}

// The countdown runs only once the last start row has reached the adapter.
void step_refill_countdown(int d)
{
    if (display_state.pending || hardware.refill_countdown == 0)
        return;
    if (--hardware.refill_countdown == 0)
        refill(window_first_row, window_end_row, d);
}

// On a dark screen nothing is seen, so the whole window is rebuilt around
// the view at once, aligned to whole moves of the window.
int rebase_at_once(int n)
{
    erase_mouse_cell();
    const int step = rebase_lines();
    int f = n / step * step;
    if (f + screen_lines() + 1 > reader_view.article_length)
        f = std::max(0, f - step);
    const int d = window_first_row - f;
    refill(window_first_row, window_end_row, d);
    hardware.refill_countdown = 0;
    return d;
}

int rebase_down(int d)
{
    d = d - rebase_lines();
    refill(window_first_row, window_first_row + screen_lines() + 2, d);
    hardware.refill_countdown = refill_delay_calls;
    return d;
}

int rebase_up(int d)
{
    d = d + rebase_lines();
    refill(window_last_row - 1 - screen_lines(), window_end_row, d);
    hardware.refill_countdown = refill_delay_calls;
    return d;
}

void set_start_row(int row)
{
    if (row == display_state.start_row)
        return;
    display_state.start_row = row;
    display_state.pending = true;
}

// p is in scan lines, 0 <= p <= limit. Each call lasts one frame.
//
// A scroll step moves at most two lines, and the rows copied at once when
// the view leaves the window are the ones such a step can show. A larger
// jump, which no key makes, rebuilds the window around the view at once
// instead, as a dark screen does when the view goes below the window.
void set_position(int p)
{
    const int n = p / line_scan_lines;
    const bool jump = std::abs(n - self().top_line) > largest_step_lines;
    int d = window_offset();
    const int t = n + d;
    self().top_line = n;
    step_refill_countdown(d);
    const bool above = t < window_first_row;
    const bool below = t > window_last_row - screen_lines();
    if ((above || below) && (jump || (below && display_state.dark))) {
        d = rebase_at_once(n);
    } else if (above) {
        d = rebase_up(d);
    } else if (below) {
        d = rebase_down(d);
    } else if (jump && hardware.refill_countdown != 0) {
        refill(window_first_row, window_end_row, d);
        hardware.refill_countdown = 0;
    }
    set_start_row(n + d);
    display_state.row_scan = static_cast<uint8_t>(p - line_scan_lines * n);
    self().position = p;
    wait_frame();
}

// The page and end scrolls: one step a frame until the target, with the
// gauge following.
void step_to(int target, int direction, int step)
{
    while (self().position * direction < target * direction) {
        const int next = clamp_position(self().position + step * direction);
        erase_mouse_cell();
        set_position(next);
        draw_gauge();
        draw_mouse_cell();
    }
}

void scroll(int direction, int kind)
{
    suppress_mouse_cell();
    const int page = direction * screen_lines() * line_scan_lines;
    switch (kind) {
    case scroll_line: set_position(clamp_position(self().position + line_step_scan_lines * direction)); break;
    case scroll_link_step: set_position(clamp_position(self().position + link_step_scan_lines * direction)); break;
    case scroll_page: step_to(clamp_position(self().position + page), direction, page_step_scan_lines); break;
    case scroll_to_end: step_to(direction > 0 ? self().limit : 0, direction, end_step_scan_lines); break;
    default: break;
    }
}

// While the menu is open the mouse moves over its seven lines, and the start
// row is the panel's base for the mouse cell; the adapter keeps showing the
// article, since display updates are off.
void open_menu_mouse()
{
    erase_mouse_cell();
    platform::poll_mouse();
    display_state.display_update = false;
    hardware.saved_start_row = display_state.start_row;
    hardware.saved_mouse_column = platform::mouse.column;
    hardware.saved_mouse_row = platform::mouse.row;
    platform::set_mouse_range(0, 0, platform::text_columns - 1, menu_mouse_rows - 1);
    display_state.start_row = menu_base_row;
    // The split screen shows text row 0 (the status line) at screen row
    // S - 8, so mouse row 0 stands on the row below it.
    platform::set_mouse_screen_origin(screen_lines() - panel_menu + menu_base_row);
    draw_mouse_cell();
}

void close_menu_mouse()
{
    erase_mouse_cell();
    display_state.start_row = hardware.saved_start_row;
    platform::set_mouse_screen_origin(0);
    platform::set_mouse_range(0, 0, platform::text_columns - 1, screen_lines() - 1);
    platform::set_mouse_position(hardware.saved_mouse_column, hardware.saved_mouse_row);
    display_state.display_update = true;
    draw_mouse_cell();
    hardware.saved_start_row = 0;
}

// The panel grows or shrinks one scan line a frame for a change of one line,
// four for more.
void slide_panel(int from_lines, int to_lines)
{
    const int step = std::abs(to_lines - from_lines) < 2 ? 1 : 4;
    const int from = from_lines * line_scan_lines;
    const int to = to_lines * line_scan_lines;
    const int direction = to >= from ? 1 : -1;
    for (int h = from; h * direction <= to * direction; h += step * direction) {
        platform::vga_set_split_line(screen_lines() * line_scan_lines - h);
        wait_frame();
    }
}

void set_panel(int lines)
{
    if (lines == panel_menu)
        open_menu_mouse();
    else if (hardware.saved_start_row != 0)
        close_menu_mouse();
    if (!display_state.dark)
        slide_panel(self().panel_lines, lines);
    self().panel_lines = lines;
}

int open()
{
    platform::vga_set_mode(platform::text_mode);
    mouse_cell.drawn = false;  // the mode set cleared text memory under it
    display_state.start_row = window_first_row;
    self().position = 0;
    self().top_line = 0;
    if (options.std_vga) {
        self().screen_lines = 25;
    } else {
        platform::vga_set_480_lines();
        self().screen_lines = 30;
    }
    display_state.screen_lines = self().screen_lines;
    set_text_look();
    load_black_palette();
    platform::set_mouse_screen_origin(0);
    platform::set_mouse_range(0, 0, platform::text_columns - 1, screen_lines() - 1);
    display_state.display_update = true;
    display_state.pending = true;
    return 1;
}

void close()
{
    platform::vga_set_mode(platform::text_mode);
}

void present()
{
    refill(window_first_row, window_end_row, window_offset());
    display_state.display_update = true;
    self().limit = std::max(0, (reader_view.article_length - screen_lines()) * line_scan_lines);
}

void draw_panel()
{
    for (int line = 0; line < panel_line_count; ++line)
        copy_panel_line(line, line);
}

void reveal()
{
    fade_in_text(self().panel_lines);
    draw_mouse_cell();
    display_state.display_update = true;
    display_state.pending = true;
}

void conceal()
{
    erase_mouse_cell();
    fade_out_text(self().panel_lines);
    display_state.display_update = false;
}

void track_mouse()
{
    track_mouse_cell();
}

} // namespace

ScreenDriver hardware_scroll_driver = {
    open, close, present, draw_panel, reveal, conceal, track_mouse, set_position, scroll, set_panel,
    0, 0, 0, 30, 0,
};

void reset_hardware_scroll()
{
    hardware = HardwareScroll{};
    hardware_scroll_driver.limit = 0;
    hardware_scroll_driver.position = 0;
    hardware_scroll_driver.panel_lines = 0;
    hardware_scroll_driver.screen_lines = 30;
    hardware_scroll_driver.top_line = 0;
}

} // namespace pelda::display
