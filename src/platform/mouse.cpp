/*
 * Emulates the DOS mouse driver over the window's pointer. Backends report the pointer pixel and
 * button changes into mouse_driver. follow_pointer turns pixels into driver units through origin_y
 * and clamps them to the range. poll_mouse pumps backend events, then copies buttons and cell into
 * `mouse`. After mouse_go_without, the polling, moving, range and origin calls return at once.
 */
#include "platform/mouse.h"

#include "platform/backend_record.h"
#include "platform/vga.h"

#include <algorithm>

namespace pelda::platform {

MouseState mouse;
MouseDriver mouse_driver;

namespace {

constexpr int driver_cell = 8;  // driver units a text cell

// In text modes a driver unit down is two scan lines (a 16-line cell is 8 units).
int scan_lines_per_unit()
{
    // A text mode with 16-line glyphs gives 2.
    return vga.graphics ? 1 : glyph_height / driver_cell;
}

void clamp_to_range()
{
    mouse_driver.x = std::clamp(mouse_driver.x, mouse_driver.min_x, mouse_driver.max_x);
    mouse_driver.y = std::clamp(mouse_driver.y, mouse_driver.min_y, mouse_driver.max_y);
}

void follow_pointer()
{
    mouse_driver.x = mouse_driver.pointer_x;
    // In a text mode with origin row 5, pointer_y 100 gives 100 / 2 - 40 = 10, which is cell row
    // 1.
    mouse_driver.y = mouse_driver.pointer_y / scan_lines_per_unit() - mouse_driver.origin_y;
    clamp_to_range();
}

} // namespace

int detect_mouse()
{
    return backend_pointer_available() ? 1 : 0;
}

void poll_mouse()
{
    if (mouse_driver.unused)
        return;
    // Pumps first, so the copy below sees the latest events.
    backend_pump_events();
    mouse.left = mouse_driver.buttons & 1;
    mouse.right = (mouse_driver.buttons >> 1) & 1;
    mouse.middle = (mouse_driver.buttons >> 2) & 1;
    // Integer division: x 79 lands in column 9.
    mouse.column = mouse_driver.x / driver_cell;
    mouse.row = mouse_driver.y / driver_cell;
}

void set_mouse_position(int column, int row)
{
    if (mouse_driver.unused)
        return;
    // Clamped before the warp, so the desktop pointer goes to the clamped spot.
    mouse_driver.x = column * driver_cell;
    mouse_driver.y = row * driver_cell;
    clamp_to_range();
    backend_warp_pointer();
}

void set_mouse_range(int first_column, int first_row, int last_column, int last_row)
{
    if (mouse_driver.unused)
        return;
    // The driver swaps a range given the wrong way round.
    mouse_driver.min_x = std::min(first_column, last_column) * driver_cell;
    // The bounds are each cell's first unit: last_column 79 gives max_x 632.
    mouse_driver.max_x = std::max(first_column, last_column) * driver_cell;
    mouse_driver.min_y = std::min(first_row, last_row) * driver_cell;
    mouse_driver.max_y = std::max(first_row, last_row) * driver_cell;
    clamp_to_range();
}

void set_mouse_screen_origin(int row)
{
    if (mouse_driver.unused)
        return;
    mouse_driver.origin_y = row * driver_cell;
    // Before any pointer report, only the origin changes.
    if (mouse_driver.pointer_seen)
        follow_pointer();
}

void mouse_reset()
{
    mouse = MouseState{};
    mouse_driver = MouseDriver{};
}

void mouse_go_without()
{
    mouse_driver.unused = true;
}

void mouse_moved_to_pixel(int x, int y)
{
    mouse_driver.pointer_seen = true;
    mouse_driver.pointer_x = x;
    mouse_driver.pointer_y = y;
    follow_pointer();
}

void mouse_button_event(int button, bool down)
{
    // Buttons 0, 1 and 2 set bits 1, 2 and 4.
    int bit = 1 << button;
    mouse_driver.buttons = down ? (mouse_driver.buttons | bit) : (mouse_driver.buttons & ~bit);
}

void mouse_release_all()
{
    mouse_driver.buttons = 0;
}

// The inverse of follow_pointer, used to warp the desktop pointer.
void mouse_driver_pixel(int* x, int* y)
{
    *x = mouse_driver.x;
    *y = (mouse_driver.y + mouse_driver.origin_y) * scan_lines_per_unit();
}

} // namespace pelda::platform
