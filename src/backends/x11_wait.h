#pragma once
// Waiting for input on the X server's connection itself, when the window is
// on X11. SDL's own wait reads the connection several times and polls it
// more than once per call even when nothing came; this sleeps in one poll
// until the deadline or until the server sends something, and SDL then
// reads it.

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

} // namespace pelda::backends
