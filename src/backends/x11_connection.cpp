/*
 * Keeps the window's X display, window, connection descriptor and the Xlib calls found at run
 * time, for sleeping on the connection and for having the server copy the window's pixels.
 * `watch_x11_connection` must succeed before `wait_for_x11_input`, which uses the looked-up calls
 * unchecked; `forget_x11_connection` frees the graphics context that the first move makes. After a
 * move, `x11_moved_pixels_lost` reads the server's exposure answers. Built without X11, every call
 * reports nothing watched, nothing moved or lost, and waiting returns at once.
 */
#include "backends/x11_connection.h"

#include <SDL.h>

#if defined(SDL_VIDEO_DRIVER_X11) && __has_include(<X11/Xlib.h>)
#include <SDL_syswm.h>

#include <dlfcn.h>
#include <poll.h>

#include <ctime>

namespace pelda::backends {

namespace {

// Xlib is in the process already, loaded by SDL; the calls used here are
// looked up there rather than linked, so nothing more is loaded at start.
using EventsQueued = int (*)(Display*, int);
using Flush = int (*)(Display*);
using CreateGc = GC (*)(Display*, Drawable, unsigned long, XGCValues*);
using FreeGc = int (*)(Display*, GC);
using CopyArea = int (*)(Display*, Drawable, Drawable, GC, int, int, unsigned int, unsigned int, int, int);
using CheckTypedWindowEvent = Bool (*)(Display*, Window, int, XEvent*);

// `fd` stays -1 while nothing is watched; the move calls may be null even while it is watched.
struct X11Connection {
    Display* display = nullptr;
    Window window = 0;
    int fd = -1;
    EventsQueued events_queued = nullptr;
    Flush flush = nullptr;
    CreateGc create_gc = nullptr;
    FreeGc free_gc = nullptr;
    CopyArea copy_area = nullptr;
    CheckTypedWindowEvent check_typed_window_event = nullptr;
    GC gc = nullptr;   // made at the first move
};

X11Connection x11;

// Null when the process has no such symbol.
template <typename Function>
Function xlib(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
}

} // namespace

bool watch_x11_connection(SDL_Window* window)
{
    // Forgetting first frees the old graphics context and leaves nothing kept when this call
    // fails.
    forget_x11_connection();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11
        || info.info.x11.display == nullptr)
        return false;
    X11Connection connection{info.info.x11.display,
                             info.info.x11.window,
                             ConnectionNumber(info.info.x11.display),
                             xlib<EventsQueued>("XEventsQueued"),
                             xlib<Flush>("XFlush"),
                             xlib<CreateGc>("XCreateGC"),
                             xlib<FreeGc>("XFreeGC"),
                             xlib<CopyArea>("XCopyArea"),
                             xlib<CheckTypedWindowEvent>("XCheckTypedWindowEvent"),
                             nullptr};
    // Only waiting needs these two calls; moving checks its own four itself.
    if (connection.events_queued == nullptr || connection.flush == nullptr || connection.fd < 0)
        return false;
    x11 = connection;
    return true;
}

void forget_x11_connection()
{
    if (x11.gc != nullptr)
        x11.free_gc(x11.display, x11.gc);
    // The reset sets `fd` back to -1, so `x11_connection_watched` answers false.
    x11 = X11Connection{};
}

bool x11_connection_watched()
{
    return x11.fd >= 0;
}

bool wait_for_x11_input(uint64_t timeout_ns)
{
    // Input already in SDL's or Xlib's queue would never show on the socket, so it returns before
    // polling; QueuedAlready asks without reading the connection.
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE || x11.events_queued(x11.display, QueuedAlready) > 0)
        return true;
    // What we asked of the server goes out before we sleep on its answer.
    x11.flush(x11.display);
    constexpr uint64_t ns_per_s = 1'000'000'000;
    // For example 2'500'000'000 ns becomes 2 s and 500'000'000 ns.
    const timespec timeout{static_cast<time_t>(timeout_ns / ns_per_s), static_cast<long>(timeout_ns % ns_per_s)};
    pollfd connection{x11.fd, POLLIN, 0};
    // A signal (Ctrl+C) wakes the poll too: SDL turns it into an event when pumped.
    return ppoll(&connection, 1, &timeout, nullptr) != 0;
}

bool move_x11_window_pixels(int x, int y, int w, int h, int to_y)
{
    if (x11.display == nullptr || x11.copy_area == nullptr || x11.check_typed_window_event == nullptr
        || x11.create_gc == nullptr || x11.free_gc == nullptr || x < 0 || y < 0 || w <= 0 || h <= 0 || to_y < 0)
        return false;
    // A new graphics context reports parts it could not copy as exposures.
    if (x11.gc == nullptr)
        x11.gc = x11.create_gc(x11.display, x11.window, 0, nullptr);
    if (x11.gc == nullptr)
        return false;
    // Source and destination are the same window, so only rows change: the rectangle lands at (x,
    // to_y).
    x11.copy_area(x11.display, x11.window, x11.window, x11.gc, x, y, static_cast<unsigned>(w),
                  static_cast<unsigned>(h), x, to_y);
    return true;
}

bool x11_moved_pixels_lost()
{
    if (x11.display == nullptr || x11.check_typed_window_event == nullptr)
        return false;
    XEvent event;
    bool lost = false;
    // Any GraphicsExpose means part of the copied area was missing.
    while (x11.check_typed_window_event(x11.display, x11.window, GraphicsExpose, &event) == True)
        lost = true;
    // NoExpose events, sent when a copy lost nothing, are drained so they do not pile up in Xlib's
    // queue.
    while (x11.check_typed_window_event(x11.display, x11.window, NoExpose, &event) == True) {
    }
    return lost;
}

} // namespace pelda::backends

#else

namespace pelda::backends {

bool watch_x11_connection(SDL_Window*)
{
    return false;
}

void forget_x11_connection() {}

bool x11_connection_watched()
{
    return false;
}

bool wait_for_x11_input(uint64_t)
{
    // True makes the caller pump events at once rather than sleep.
    return true;
}

bool move_x11_window_pixels(int, int, int, int, int)
{
    return false;
}

bool x11_moved_pixels_lost()
{
    return false;
}

} // namespace pelda::backends

#endif
