/*
 * Keeps one software pointer cell in text memory. draw saves the character and attribute under the
 * mouse and writes the pointer glyph there, erase puts the saved pair back at the recorded place,
 * and track calls erase then draw whenever the mouse or the display start row has moved. All of
 * them share the single mouse_cell record; draw, erase and track do nothing with -nomouse.
 */
#include "display/mouse_cell.h"

#include "display/display.h"
#include "platform/mouse.h"
#include "platform/vga.h"
#include "program/options.h"

namespace pelda::display {

MouseCell mouse_cell;

namespace {

// Byte offset of a cell in text memory, or -1 when it lies outside the 204
// rows (a driver never puts the mouse there, but a stray start row must not
// write past text memory).
int cell_offset(int column, int row)
{
    if (column < 0 || column >= platform::text_columns || row < 0 ||
        row >= platform::text_memory_rows)
        return -1;
    // Two bytes per cell, character then attribute: column 10 with the mouse on row 5 and start
    // row 400 gives 405 * text_row_bytes + 20.
    return row * platform::text_row_bytes + column * 2;
}

} // namespace

void draw_mouse_cell()
{
    if (options.no_mouse)
        return;
    platform::poll_mouse();
    // Returning while drawn keeps a second draw from saving the pointer glyph itself as the
    // covered cell.
    if (mouse_cell.drawn || mouse_cell.suppressed)
        return;
    int column = platform::mouse.column, row = platform::mouse.row;
    int start_row = display_state.start_row;
    int offset = cell_offset(column, row + start_row);
    if (offset < 0)
        return;
    uint8_t* cell = platform::text_memory() + offset;
    // Saved before the overwrite so erase can restore exactly what was there.
    mouse_cell.saved_character = cell[0];
    mouse_cell.saved_attribute = cell[1];
    cell[0] = mouse_cell_character;
    cell[1] = mouse_cell_attribute;
    // The place is kept as mouse row plus start row, so erase finds this cell even after the mouse
    // or the start row has changed.
    mouse_cell.column = column;
    mouse_cell.row = row;
    mouse_cell.start_row = start_row;
    mouse_cell.drawn = true;
}

void erase_mouse_cell()
{
    if (options.no_mouse || !mouse_cell.drawn)
        return;
    // Uses the recorded place, not the mouse's; drawn is only set after cell_offset succeeded, so
    // this offset is not -1.
    uint8_t* cell = platform::text_memory() +
                    cell_offset(mouse_cell.column, mouse_cell.row + mouse_cell.start_row);
    cell[0] = mouse_cell.saved_character;
    cell[1] = mouse_cell.saved_attribute;
    mouse_cell.drawn = false;
}

void track_mouse_cell()
{
    if (options.no_mouse)
        return;
    platform::poll_mouse();
    // Only a change of column or row counts as the mouse moving; a start-row change alone is the
    // text moving.
    bool same_place = platform::mouse.column == mouse_cell.column &&
                      platform::mouse.row == mouse_cell.row;
    if (same_place && display_state.start_row == mouse_cell.start_row)
        return;
    // With -hidemouse, text scrolled under a still mouse sets suppressed, so the draw below shows
    // nothing; a mouse move clears it.
    if (options.hide_mouse)
        mouse_cell.suppressed = same_place;
    // Erase first, since draw returns while drawn is set.
    erase_mouse_cell();
    draw_mouse_cell();
}

void suppress_mouse_cell()
{
    if (options.hide_mouse)
        mouse_cell.suppressed = true;
}

} // namespace pelda::display
