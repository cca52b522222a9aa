#include "backends/x11_wait.h"

#include <SDL.h>

#if defined(SDL_VIDEO_DRIVER_X11) && __has_include(<X11/Xlib.h>)
#include <SDL_syswm.h>

#include <dlfcn.h>
#include <poll.h>

#include <ctime>

namespace pelda::backends {

namespace {

// Xlib is in the process already, loaded by SDL; its two calls used here
// are looked up there rather than linked, so nothing more is loaded at start.
using EventsQueued = int (*)(Display*, int);
using Flush = int (*)(Display*);

struct X11Connection {
    Display* display = nullptr;
    int fd = -1;
    EventsQueued events_queued = nullptr;
    Flush flush = nullptr;
};

X11Connection x11;

} // namespace

bool watch_x11_connection(SDL_Window* window)
{
    forget_x11_connection();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11
        || info.info.x11.display == nullptr)
        return false;
    auto events_queued = reinterpret_cast<EventsQueued>(dlsym(RTLD_DEFAULT, "XEventsQueued"));
    auto flush = reinterpret_cast<Flush>(dlsym(RTLD_DEFAULT, "XFlush"));
    const int fd = ConnectionNumber(info.info.x11.display);
    if (events_queued == nullptr || flush == nullptr || fd < 0)
        return false;
    x11 = X11Connection{info.info.x11.display, fd, events_queued, flush};
    return true;
}

void forget_x11_connection()
{
    x11 = X11Connection{};
}

bool x11_connection_watched()
{
    return x11.fd >= 0;
}

bool wait_for_x11_input(uint64_t timeout_ns)
{
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE || x11.events_queued(x11.display, QueuedAlready) > 0)
        return true;
    // What we asked of the server goes out before we sleep on its answer.
    x11.flush(x11.display);
    constexpr uint64_t ns_per_s = 1'000'000'000;
    const timespec timeout{static_cast<time_t>(timeout_ns / ns_per_s), static_cast<long>(timeout_ns % ns_per_s)};
    pollfd connection{x11.fd, POLLIN, 0};
    // A signal (Ctrl+C) wakes the poll too: SDL turns it into an event when pumped.
    return ppoll(&connection, 1, &timeout, nullptr) != 0;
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
    return true;
}

} // namespace pelda::backends

#endif
