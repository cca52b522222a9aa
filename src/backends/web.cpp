// The web backend: the emulated screen on a page's canvas, the page's
// keyboard and pointer as the PC's. The page hands in a `peldaScreen`
// object (web/pelda-page.js) that owns the canvas and queues input; this
// side composes, converts and paces.
//
// The program blocks inside its waits, but a page must give the browser its
// thread back between frames: every wait sleeps through an asynchronous
// import, and the build unwinds and rewinds the stack around it (ASYNCIFY).
//
// How a wait sleeps depends on what the screen is doing. While it moves
// (scrolling, fades, animations: a new picture at every retrace, or a key
// held) retraces happen at the browser's own frame callbacks, so each frame
// the display shows carries exactly one retrace's picture. While it rests
// (an article being read, only the button colour pulsing) a timer wakes the
// program instead, a few retraces at a time: frame callbacks alone would
// keep the browser composing sixty frames a second for nothing. Input ends
// any sleep at once.

#include "backends/backends.h"
#include "backends/pacing.h"
#include "backends/present.h"
#include "platform/backend.h"
#include "platform/backend_record.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"

#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace pelda::backends {

using namespace platform;

namespace {

// clang-format off
EM_JS(int, web_screen_open, (), {
    if (!Module["peldaScreen"]) return 0;
    Module["peldaScreen"].open();
    return 1;
});

EM_JS(void, web_screen_close, (), {
    if (Module["peldaScreen"]) Module["peldaScreen"].close();
});

EM_JS(double, web_screen_now_ms, (), {
    return performance.now();
});

// Resolves at the first display frame from half a frame before the
// deadline (or at the deadline where frames do not come, a hidden page).
EM_ASYNC_JS(void, web_screen_sleep_to_frame, (double deadline_ms), {
    await Module["peldaScreen"].sleepToFrame(deadline_ms);
});

// Resolves at the deadline, or earlier when input comes.
EM_ASYNC_JS(void, web_screen_sleep, (double deadline_ms), {
    await Module["peldaScreen"].sleep(deadline_ms);
});

// The next queued input event: its kind, with two numbers in `numbers`.
EM_JS(int, web_screen_next_event, (int* numbers), {
    var event = Module["peldaScreen"].nextEvent();
    if (!event) return 0;
    HEAP32[numbers >> 2] = event[1] | 0;
    HEAP32[(numbers >> 2) + 1] = event[2] | 0;
    return event[0];
});

EM_JS(void, web_screen_paint, (const uint8_t* rgba, int width, int height, int x, int y, int w, int h), {
    Module["peldaScreen"].paint(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height, x, y, w, h);
});

EM_JS(void, web_screen_toggle_fullscreen, (), {
    Module["peldaScreen"].toggleFullscreen();
});
// clang-format on

// Input event kinds, as web/pelda-page.js queues them.
enum WebEvent : int {
    no_event = 0,
    event_key_down = 1,     // SDL scancode
    event_key_up = 2,
    event_pointer = 3,      // pixel of the frame: x, y
    event_button_down = 4,  // 0 left, 1 right, 2 middle
    event_button_up = 5,
    event_focus_lost = 6,
    event_closed = 8,       // the reading is to end (another issue opens)
};

struct WebState {
    bool open = false;
    PaintedFrame painted;           // what the canvas holds
    std::vector<uint32_t> rgba;     // the frame as the canvas takes it: bytes R, G, B, A
    RestPacing pacing;
};

WebState web;

constexpr uint32_t opaque = 0xFF000000u;

// 0x00RRGGBB to the bytes R, G, B, A (a little-endian 0xAABBGGRR).
void convert_area(const Frame& frame, PixelRect area)
{
    for (int y = area.y; y < area.y + area.h; ++y) {
        size_t row = static_cast<size_t>(y) * static_cast<size_t>(frame.width);
        const uint32_t* from = frame.pixels.data() + row + static_cast<size_t>(area.x);
        uint32_t* to = web.rgba.data() + row + static_cast<size_t>(area.x);
        for (int i = 0; i < area.w; ++i) {
            uint32_t p = from[i];
            to[i] = opaque | (p & 0x0000FF00u) | (p >> 16 & 0xFFu) | (p & 0xFFu) << 16;
        }
    }
}

void web_present(const Frame& frame)
{
    if (!web.open || frame.pixels.empty())
        return;
    std::vector<PixelRect> areas = areas_to_draw(web.painted, frame);
    if (areas.empty())
        return;
    web.rgba.resize(frame.pixels.size());
    for (const PixelRect& area : areas) {
        convert_area(frame, area);
        web_screen_paint(reinterpret_cast<const uint8_t*>(web.rgba.data()), frame.width, frame.height, area.x,
                         area.y, area.w, area.h);
    }
    remember_drawn(web.painted, frame, areas);
    note_painted(web.pacing);
}

void handle_event(int kind, int first, int second)
{
    switch (kind) {
    case event_key_down: backend_key_event(first, true); break;
    case event_key_up: backend_key_event(first, false); break;
    case event_pointer: mouse_moved_to_pixel(first, second); break;
    case event_button_down: backend_button_event(first, true); break;
    case event_button_up: backend_button_event(first, false); break;
    case event_focus_lost: backend_focus_lost(); break;
    case event_closed: backend_window_closed(); break;
    default: break;
    }
}

void web_pump_events()
{
    if (!web.open)
        return;
    int numbers[2] = {0, 0};
    for (int kind = web_screen_next_event(numbers); kind != no_event; kind = web_screen_next_event(numbers))
        handle_event(kind, numbers[0], numbers[1]);
}

bool web_open()
{
    web.open = web_screen_open() != 0;
    web.painted = PaintedFrame{};
    if (!web.open)
        std::fputs("Pelda: the page gave no screen\n", stderr);
    return web.open;
}

void web_close()
{
    if (web.open)
        web_screen_close();
    web.open = false;
}

uint64_t web_now_ns()
{
    return static_cast<uint64_t>(web_screen_now_ms() * 1e6);
}

// Returns at the display frame that shows this deadline's retrace, which
// may come a little before the deadline itself; or, while the screen
// rests, up to a few retraces after it.
void web_wait_until(uint64_t deadline_ns)
{
    web_pump_events();
    if (!web.open || web_now_ns() >= deadline_ns)
        return;
    double deadline_ms = static_cast<double>(deadline_ns) / 1e6;
    if (screen_moving(web.pacing)) {
        web_screen_sleep_to_frame(deadline_ms);
    } else {
        uint64_t until_ns = deadline_ns + resting_extra_ns(web.pacing, retrace_period_ns());
        web_screen_sleep(static_cast<double>(until_ns) / 1e6);
    }
    web_pump_events();
}

void web_after_retrace()
{
    note_retrace_end(web.pacing);
}

void web_toggle_fullscreen()
{
    if (web.open)
        web_screen_toggle_fullscreen();
}

// A page cannot move the pointer; the emulated driver keeps the position.
void web_warp_pointer(int, int) {}

bool web_pointer_available()
{
    return true;
}

} // namespace

const BackendRecord web_backend = {
    .name = "web",
    .open = web_open,
    .close = web_close,
    .now_ns = web_now_ns,
    .wait_until = web_wait_until,
    .pump_events = web_pump_events,
    .present = web_present,
    .after_retrace = web_after_retrace,
    .toggle_fullscreen = web_toggle_fullscreen,
    .warp_pointer = web_warp_pointer,
    .pointer_available = web_pointer_available,
};

} // namespace pelda::backends
