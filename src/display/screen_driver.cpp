/*
 * Owns the reader view that picks the current screen driver, and two routines the drivers use to
 * copy a cell-buffer line or a panel line into one row of text memory. Selecting a driver also
 * installs a redraw hook, so links recoloured in the cell buffer reach the screen through that
 * driver.
 */
#include "display/screen_driver.h"

#include "display/driver_internal.h"
#include "display/panel.h"
#include "platform/vga.h"

#include <cstring>

namespace pelda::display {

ReaderView reader_view;

namespace {

// highlight_link recolours buttons in the cell buffer; the screen shows them
// only after the current driver has presented the article again.
void present_through_current_driver()
{
    driver().present();
}

} // namespace

void copy_cell_line(int line, int row)
{
    const article::CellBuffer& buffer = article::state.cell_buffer;
    // Out-of-range lines or rows are ignored, so callers may ask for rows past the article or past
    // text memory.
    if (line < 0 || line >= buffer.capacity_rows() || row < 0 || row >= platform::text_memory_rows)
        return;
    std::memcpy(platform::text_memory() + row * platform::text_row_bytes, buffer.row(line),
                platform::text_row_bytes);
}

void copy_panel_line(int line, int row)
{
    // Only the row is checked here; the caller keeps line within the eight panel lines.
    if (row < 0 || row >= platform::text_memory_rows)
        return;
    std::memcpy(platform::text_memory() + row * platform::text_row_bytes,
                panel_buffer.bytes() + line * platform::text_row_bytes, platform::text_row_bytes);
}

void select_screen_driver(bool copy)
{
    reader_view.current = copy ? &copy_driver : &hardware_scroll_driver;
    article::set_redraw_hook(present_through_current_driver);
}

void reset_screen_drivers()
{
    reset_hardware_scroll();
    reset_copy_driver();
    reader_view = ReaderView{};
}

} // namespace pelda::display
