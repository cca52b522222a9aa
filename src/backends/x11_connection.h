#pragma once
// The window's own X connection, where the window is on X11.
//
// Waiting: SDL's own wait reads the connection several times and polls it
// more than once per call even when nothing came; this sleeps in one poll
// until the deadline or until the server sends something, and SDL then
// reads it.
//
// Moving pixels: while the screen scrolls, the server moves what the
// window shows already, and only the lines that scrolled in are sent.

#include <cstdint>

struct SDL_Window;

namespace pelda::backends {

// Keeps the X connection of `window`; false, keeping nothing, when the
// window is not on X11 (Wayland) or the program was built without Xlib's
// headers.
bool watch_x11_connection(SDL_Window* window);
void forget_x11_connection();
bool x11_connection_watched();

// Sleeps up to `timeout_ns` unless input is waiting (in SDL's queue, in
// Xlib's, or on the connection). True when input may be waiting now.
bool wait_for_x11_input(uint64_t timeout_ns);

// Asks the server to move the window's pixels in the rectangle at (x, y),
// w by h, to the same columns from row `to_y`; false when it cannot be
// asked. The move goes out with the next request that is sent.
bool move_x11_window_pixels(int x, int y, int w, int h, int to_y);

// True when some of the pixels moved were not there to move (the window
// was covered or off screen): the window must then be drawn whole. The
// server's answers are read from what Xlib has received; SDL waits for the
// server each time it shows the window's pixels, so call this after that.
bool x11_moved_pixels_lost();

} // namespace pelda::backends
