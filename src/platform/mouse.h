#pragma once
// The mouse driver of the DOS PC, emulated over the window's pointer. The
// driver's coordinates are text cells times 8: in text modes a cell is 8
// pixels wide and 16 high, so a driver unit is one pixel across and two
// scan lines down; in graphics modes a unit is one pixel.

namespace pelda::platform {

struct MouseState {
    int left = 0, right = 0, middle = 0;  // 1 while held
    int column = 0, row = 0;              // driver coordinates / 8
};

extern MouseState mouse;

// The driver's own state behind MouseState.
struct MouseDriver {
    int x = 0, y = 0;                       // driver coordinates
    int min_x = 0, min_y = 0, max_x = 639, max_y = 199;
    int buttons = 0;                        // bit 0 left, bit 1 right, bit 2 middle
    bool unused = false;                    // the program goes without a mouse
    int origin_y = 0;                       // driver units above the screen's top to its row 0
    bool pointer_seen = false;              // pointer_x, pointer_y hold the window's pointer
    int pointer_x = 0, pointer_y = 0;       // pixel of the emulated screen
};

extern MouseDriver mouse_driver;

// Nonzero when a pointer can be had: the headless backend always has one,
// the window has one when a real display can be opened.
int detect_mouse();

// Reads position and buttons into `mouse`.
void poll_mouse();

// Moves the pointer to a cell (driver coordinates column x 8, row x 8).
void set_mouse_position(int column, int row);

// Keeps the pointer inside these cells, both ends included.
void set_mouse_range(int first_column, int first_row, int last_column, int last_row);

// The text row of the screen on which the driver's row 0 is shown. The DOS
// driver moved relatively inside its range, so a range that starts lower on
// the screen (the menu's) still reached every cell of it; the window's
// pointer is absolute and is mapped through this row, so that the cell
// under it is the one the driver reports. 0 for the whole screen.
void set_mouse_screen_origin(int row);

void mouse_reset();

// The program goes without a mouse (-nomouse, or none was found): from now on
// reading, moving and limiting the pointer do nothing.
void mouse_go_without();

// From the backends: the pointer is over this pixel of the emulated screen.
void mouse_moved_to_pixel(int x, int y);
// From the backends: button 0 left, 1 right, 2 middle.
void mouse_button_event(int button, bool down);
void mouse_release_all();

// The pixel of the emulated screen at the driver's position (for warping
// the desktop pointer after set_mouse_position).
void mouse_driver_pixel(int* x, int* y);

} // namespace pelda::platform
