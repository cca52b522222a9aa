// The copy driver of -stdmode: plain 80x25 text, the visible lines copied
// into text memory on every change, scrolling by whole lines paced by short
// delays instead of the retrace, the panel copied over the last rows, and a
// wipe from the edges to the middle instead of a fade. It never turns on
// display updates nor the pulse, so the buttons stay dark red.

#include "display/screen_driver.h"

#include "display/display.h"
#include "display/driver_internal.h"
#include "display/mouse_cell.h"
#include "display/panel.h"
#include "display/status_bar.h"
#include "display/text_look.h"
#include "platform/backend.h"
#include "platform/mouse.h"
#include "platform/vga.h"

#include <algorithm>
#include <cstring>

namespace pelda::display {

namespace {

constexpr int copy_screen_lines = 25;
constexpr int wipe_step_ms = 30;
constexpr int line_step_ms = 15;
constexpr int page_pause_ms = 150;
constexpr int panel_pause_ms = 180;
constexpr int link_step_lines = 4;
constexpr int no_saved_row = -1;

struct CopyDriver {
    bool wiped = false;               // conceal blanked the screen; the next draw opens it
    int saved_start_row = no_saved_row; // while a panel of two or more lines is open
    int saved_mouse_column = 0;
    int saved_mouse_row = 0;
};

CopyDriver copying;

ScreenDriver& self()
{
    return copy_driver;
}

int screen_lines()
{
    return self().screen_lines;
}

int clamp_position(int p)
{
    return std::clamp(p, 0, std::max(0, self().limit));
}

void blank_row(int row)
{
    std::memset(platform::text_memory() + row * platform::text_row_bytes, 0, platform::text_row_bytes);
}

// The screen as it should be, built aside: the visible article lines over
// blank cells (character 0, attribute 0).
using ScreenImage = std::vector<article::Cell>;

ScreenImage build_screen_image()
{
    ScreenImage image(static_cast<size_t>(screen_lines()) * article::row_cells, article::Cell{0, 0});
    const article::CellBuffer& buffer = article::state.cell_buffer;
    const int k = std::min(screen_lines() - self().panel_lines, reader_view.article_length - self().top_line);
    for (int i = 0; i < k; ++i) {
        const int line = self().top_line + i;
        if (line < 0 || line >= buffer.capacity_rows())
            continue;
        std::copy_n(buffer.row(line), article::row_cells, image.begin() + i * article::row_cells);
    }
    return image;
}

void put_image_row(const ScreenImage& image, int row)
{
    std::memcpy(platform::text_memory() + row * platform::text_row_bytes,
                image.data() + static_cast<size_t>(row) * article::row_cells, platform::text_row_bytes);
}

// After a wipe the text opens from the middle outward, panel rows included.
void draw_window()
{
    const ScreenImage image = build_screen_image();
    const int middle = screen_lines() / 2;
    if (copying.wiped) {
        for (int i = 0; i <= middle; ++i) {
            put_image_row(image, middle - i);
            put_image_row(image, std::min(middle + i, screen_lines() - 1));
            platform::delay_ms(wipe_step_ms);
        }
    } else {
        for (int row = 0; row < screen_lines() - self().panel_lines; ++row)
            put_image_row(image, row);
    }
    copying.wiped = false;
}

void show_from(int line)
{
    if (line == self().top_line)
        return;
    erase_mouse_cell();
    self().top_line = line;
    draw_window();
    draw_mouse_cell();
}

void set_position(int p)
{
    show_from(p);
    self().position = p;
}

void scroll(int direction, int kind)
{
    suppress_mouse_cell();
    int p = self().position;
    switch (kind) {
    case scroll_line:
        platform::delay_ms(line_step_ms);
        p += direction;
        break;
    case scroll_link_step:
        platform::delay_ms(line_step_ms);
        p += link_step_lines * direction;
        break;
    case scroll_page: {
        const int target = clamp_position(p + direction * screen_lines());
        show_from(target);
        self().position = target;
        draw_gauge();
        platform::delay_ms(page_pause_ms);
        return;
    }
    case scroll_to_end: p = direction <= 0 ? 0 : self().limit; break;
    default: return;
    }
    p = clamp_position(p);
    show_from(p);
    self().position = p;
}

void copy_panel_to_screen(int lines)
{
    for (int line = 0; line < lines; ++line)
        copy_panel_line(line, screen_lines() - lines + line);
}

// A panel of two or more lines confines the mouse to the lines below the
// status line; the start row makes mouse row r draw on panel line r + 1.
void confine_mouse_to_panel(int lines)
{
    if (copying.saved_start_row == no_saved_row) {
        platform::poll_mouse();
        copying.saved_start_row = display_state.start_row;
        copying.saved_mouse_column = platform::mouse.column;
        copying.saved_mouse_row = platform::mouse.row;
    }
    platform::set_mouse_range(0, 0, platform::text_columns - 1, lines - 2);
    display_state.start_row = screen_lines() - lines + 1;
    platform::set_mouse_screen_origin(display_state.start_row);
}

void free_mouse_from_panel()
{
    display_state.start_row = copying.saved_start_row;
    platform::set_mouse_screen_origin(0);
    platform::set_mouse_range(0, 0, platform::text_columns - 1, screen_lines() - 1);
    platform::set_mouse_position(copying.saved_mouse_column, copying.saved_mouse_row);
    copying.saved_start_row = no_saved_row;
}

void set_panel(int lines)
{
    self().panel_lines = lines;
    erase_mouse_cell();
    draw_window();
    copy_panel_to_screen(lines);
    if (lines > 1)
        confine_mouse_to_panel(lines);
    else if (copying.saved_start_row != no_saved_row)
        free_mouse_from_panel();
    platform::delay_ms(panel_pause_ms);
    draw_mouse_cell();
}

int open()
{
    platform::vga_set_mode(platform::text_mode);
    mouse_cell.drawn = false;  // the mode set cleared text memory under it
    self().screen_lines = copy_screen_lines;
    display_state.screen_lines = copy_screen_lines;
    set_text_look();
    platform::set_mouse_screen_origin(0);
    platform::set_mouse_range(0, 0, platform::text_columns - 1, copy_screen_lines - 1);
    return 1;
}

void close()
{
    platform::vga_set_mode(platform::text_mode);
}

void present()
{
    display_state.start_row = 0;
    if (!copying.wiped)
        draw_window();
    self().limit = std::max(0, reader_view.article_length - screen_lines());
}

void draw_panel()
{
    copy_panel_to_screen(self().panel_lines);
}

void reveal()
{
    draw_window();
    draw_mouse_cell();
}

// The screen closes from the top and the bottom toward the middle.
void conceal()
{
    erase_mouse_cell();
    if (!copying.wiped) {
        for (int j = 0; j <= screen_lines() / 2; ++j) {
            blank_row(j);
            blank_row(screen_lines() - 1 - j);
            platform::delay_ms(wipe_step_ms);
        }
    }
    copying.wiped = true;
}

void track_mouse()
{
    track_mouse_cell();
}

} // namespace

ScreenDriver copy_driver = {
    open, close, present, draw_panel, reveal, conceal, track_mouse, set_position, scroll, set_panel,
    0, 0, 0, copy_screen_lines, 0,
};

void reset_copy_driver()
{
    copying = CopyDriver{};
    copy_driver.limit = 0;
    copy_driver.position = 0;
    copy_driver.panel_lines = 0;
    copy_driver.screen_lines = copy_screen_lines;
    copy_driver.top_line = 0;
}

} // namespace pelda::display
