#pragma once
// The mouse cell: the program draws the pointer itself, as a bright white
// square on blue written into text memory over the cell under the mouse.
// It is drawn at mouse row + start row, so it rides along with the
// hardware-scroll driver's moving window (and with the menu's panel base).

#include <cstdint>

namespace pelda::display {

constexpr uint8_t mouse_cell_character = 0xFE;  // filled square
constexpr uint8_t mouse_cell_attribute = 0x1F;  // bright white on blue

struct MouseCell {
    bool drawn = false;
    uint8_t saved_character = 0;  // the cell it covers
    uint8_t saved_attribute = 0;
    int column = 0, row = 0, start_row = 0;  // where it was drawn
    bool suppressed = false;  // -hidemouse: keys scrolled the text, the mouse did not move

    void reset() { *this = MouseCell{}; }
};

extern MouseCell mouse_cell;

// Reads the mouse and draws the cell under it, unless it is drawn already
// or suppressed. Nothing with -nomouse.
void draw_mouse_cell();

// Puts back the cell the mouse cell covered. Nothing with -nomouse.
void erase_mouse_cell();

// Moves the mouse cell after the mouse, or after the text when the start
// row changed; with -hidemouse a move of the text alone leaves it hidden.
// Both screen drivers' track_mouse.
void track_mouse_cell();

// With -hidemouse, hides the mouse cell from the next draw on, until the
// mouse moves; every scroll by keys starts with it.
void suppress_mouse_cell();

} // namespace pelda::display
