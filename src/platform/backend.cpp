// The retrace pump: there are no interrupts, so every wait of the program
// comes through here and the retraces, the timer's callbacks, the frames
// and the input all happen inside those waits.

#include "platform/backend.h"

#include "platform/backend_record.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/internal.h"
#include "platform/kamenicky.h"
#include "platform/keyboard.h"
#include "platform/lifecycle.h"
#include "platform/mouse.h"
#include "platform/png_writer.h"
#include "platform/retrace_timer.h"
#include "platform/vga.h"

#include <SDL_scancode.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace pelda::platform {

namespace {

constexpr int32_t rate_70hz_mhz = 70000;
constexpr int32_t rate_60hz_mhz = 60000;
constexpr int32_t highest_rate_mhz = 1000000;   // 1000 Hz: a faster timer would only burn time
constexpr uint64_t ns_per_s_x1000 = 1'000'000'000'000ull;   // for periods from thousandths of a hertz
constexpr uint64_t ns_per_ms = 1'000'000;
// After a long stall (loading a picture) the retraces resume from now
// instead of firing the missed ones back to back.
constexpr uint64_t most_retraces_behind = 8;

// The program reads held keys and buttons once a frame. A tap shorter than
// a frame (a touchpad tap, a remote desktop) would come and go unseen, so
// its release waits until a retrace has let the program see the press. So
// does every release in a frame in which something was pressed: Alt let go
// together with the E pressed under it still reads as Alt+E.
struct TapLatch {
    std::vector<int> pressed_this_frame;
    std::vector<int> release_this_frame;   // releases that came too soon
    std::vector<int> release_next_frame;

    void pressed(int which)
    {
        pressed_this_frame.push_back(which);
        std::erase(release_this_frame, which);
        std::erase(release_next_frame, which);
    }
    // False when the release must wait.
    bool may_release(int which)
    {
        if (pressed_this_frame.empty())
            return true;
        release_this_frame.push_back(which);
        return false;
    }
    // At a retrace: hands out the releases held over from the frame before.
    std::vector<int> retrace()
    {
        std::vector<int> due = std::move(release_next_frame);
        release_next_frame = std::move(release_this_frame);
        release_this_frame.clear();
        pressed_this_frame.clear();
        return due;
    }
    void clear() { *this = TapLatch{}; }
};

struct BackendState {
    const BackendRecord* record = nullptr;
    bool opened = false;
    int cleanup_handle = 0;
    bool closed = false;
    uint64_t retraces = 0;
    bool schedule_started = false;
    uint64_t last_retrace_ns = 0;    // when the last retrace was due
    bool in_retrace = false;
    bool skipped_present = false;
    ComposePlan skipped_plan;        // what the frame left out would have composed
    uint64_t frames_composed = 0;
    ComposeWatch watch;
    ShownFrame shown;
    std::vector<int> swallowed;      // keys whose key-up must not reach the table either
    TapLatch keys;
    TapLatch buttons;
};

BackendState backend;

void ensure_open()
{
    const BackendRecord& record = current_backend();
    if (backend.opened)
        return;
    if (!record.open())
        end_program(1);
    backend.opened = true;
    backend.cleanup_handle = register_cleanup(backend_shutdown);
}

void hold_esc_when_closed()
{
    if (backend.closed)
        key_state[key_esc] = 1;
}

void keep_shown_text_rows()
{
    backend.shown.text_rows.clear();
    for (int row : backend.shown.cells.rows) {
        size_t at = backend.shown.text_rows.size();
        backend.shown.text_rows.resize(at + text_row_bytes, 0);
        if (row >= 0)
            std::memcpy(backend.shown.text_rows.data() + at, text_memory() + row * text_row_bytes, text_row_bytes);
    }
}

// A whole frame, outside the retraces' bookkeeping (the first frame asked
// for): the next retrace composes it whole again from what it records.
void compose_now()
{
    ++backend.frames_composed;
    compose_frame(backend.shown.frame, backend.shown.cells, backend.retraces);
    backend.watch.valid = false;
    keep_shown_text_rows();
}

// Presenting may wait for the display's own refresh. When that made us
// late for the next retrace, this frame is left out (never two in a row)
// so the retraces keep their own rate; the next one composes what it
// would have. Only what can have changed since the frame before is
// composed again.
void show_frame_if_changed()
{
    ComposePlan plan = plan_composition(backend.watch, backend.retraces);
    if (backend.skipped_present)
        plan = joined_plans(backend.skipped_plan, plan);
    if (!plan.changed)
        return;
    const BackendRecord& record = current_backend();
    bool late = record.now_ns() >= backend.last_retrace_ns + retrace_period_ns();
    if (late && !backend.skipped_present) {
        backend.skipped_plan = std::move(plan);
        backend.skipped_present = true;
        return;
    }
    backend.skipped_present = false;
    backend.skipped_plan = ComposePlan{};
    ++backend.frames_composed;
    compose_planned(backend.shown.frame, backend.shown.cells, plan, backend.retraces);
    keep_shown_text_rows();
    record.present(backend.shown.frame);
}

void release_held_over_taps()
{
    for (int key : backend.keys.retrace())
        keyboard_key_event(key, false);
    for (int button : backend.buttons.retrace())
        mouse_button_event(button, false);
}

void run_retrace()
{
    release_held_over_taps();
    ++backend.retraces;
    RetraceTimer timer = retrace_timer;
    if (timer.installed && timer.pre_retrace != nullptr)
        timer.pre_retrace();
    show_frame_if_changed();
    if (timer.installed && timer.in_retrace != nullptr) {
        backend.in_retrace = true;
        timer.in_retrace();
        backend.in_retrace = false;
    }
    current_backend().after_retrace();
    hold_esc_when_closed();
}

uint64_t next_retrace_due()
{
    const BackendRecord& record = current_backend();
    uint64_t now = record.now_ns();
    if (!backend.schedule_started) {
        backend.schedule_started = true;
        backend.last_retrace_ns = now;
    }
    uint64_t period = retrace_period_ns();
    uint64_t due = backend.last_retrace_ns + period;
    if (now > due + most_retraces_behind * period)
        due = now;
    return due;
}

bool is_enter(int scancode)
{
    return scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER;
}

std::vector<std::string> shown_row_bytes(size_t offset)
{
    std::vector<std::string> rows;
    const ShownFrame& shown = shown_frame();
    if (!shown.cells.text)
        return rows;
    for (size_t row = 0; row < shown.cells.rows.size(); ++row) {
        std::string bytes(text_columns, '\0');
        for (size_t column = 0; column < static_cast<size_t>(text_columns); ++column)
            bytes[column] = static_cast<char>(shown.text_rows[row * text_row_bytes + column * 2 + offset]);
        rows.push_back(std::move(bytes));
    }
    return rows;
}

bool is_screenshot_key(int scancode)
{
    return scancode == SDL_SCANCODE_PRINTSCREEN || (scancode == SDL_SCANCODE_P && key_state[key_ctrl] != 0);
}

} // namespace

const BackendRecord& current_backend()
{
    if (backend.record == nullptr) {
        std::fprintf(stderr, "Pelda: no display backend was chosen\n");
        end_program(1);
    }
    return *backend.record;
}

void use_backend(const BackendRecord& record)
{
    if (backend.record == &record)
        return;
    backend_shutdown();
    backend.record = &record;
}

void backend_open()
{
    ensure_open();
}

void wait_retrace()
{
    ensure_open();
    uint64_t due = next_retrace_due();
    current_backend().wait_until(due);
    backend.last_retrace_ns = due;
    run_retrace();
}

void delay_ms(int ms)
{
    ensure_open();
    const BackendRecord& record = current_backend();
    if (ms <= 0) {
        record.pump_events();
        hold_esc_when_closed();
        return;
    }
    uint64_t end = record.now_ns() + static_cast<uint64_t>(ms) * ns_per_ms;
    while (next_retrace_due() <= end)
        wait_retrace();
    record.wait_until(end);
    hold_esc_when_closed();
}

uint64_t retrace_count()
{
    return backend.retraces;
}

int32_t retrace_rate_mhz()
{
    if (retrace_timer.installed && retrace_timer.rate_mhz > 0)
        return std::min(retrace_timer.rate_mhz, highest_rate_mhz);
    int height = vga_frame_height();
    if (height == 400 || height == 200)
        return rate_70hz_mhz;
    return rate_60hz_mhz;
}

uint64_t retrace_period_ns()
{
    return ns_per_s_x1000 / static_cast<uint64_t>(retrace_rate_mhz());
}

uint64_t backend_time_us()
{
    return current_backend().now_ns() / 1000;
}

void backend_shutdown()
{
    if (backend.opened && backend.record != nullptr)
        current_backend().close();
    backend.opened = false;
    if (backend.cleanup_handle != 0)
        unregister_cleanup(backend.cleanup_handle);
    backend.cleanup_handle = 0;
}

bool backend_closed()
{
    return backend.closed;
}

bool vga_in_retrace()
{
    return backend.in_retrace;
}

uint64_t composed_frame_count()
{
    return backend.frames_composed;
}

const ShownFrame& shown_frame()
{
    if (backend.shown.frame.pixels.empty())
        compose_now();
    return backend.shown;
}

std::vector<std::string> shown_text_rows()
{
    return shown_row_bytes(0);
}

std::vector<std::string> shown_attribute_rows()
{
    return shown_row_bytes(1);
}

std::string shown_cells_text()
{
    std::string text;
    for (const std::string& row : shown_text_rows()) {
        for (char byte : row)
            append_utf8(text, kamenicky_to_unicode(static_cast<uint8_t>(byte)));
        text.push_back('\n');
    }
    return text;
}

void backend_key_event(int sdl_scancode, bool down)
{
    if (down && is_enter(sdl_scancode) && key_state[key_alt] != 0) {
        backend.swallowed.push_back(sdl_scancode);
        current_backend().toggle_fullscreen();
        return;
    }
    if (down && is_screenshot_key(sdl_scancode)) {
        backend.swallowed.push_back(sdl_scancode);
        write_screenshot();
        return;
    }
    auto swallowed = std::find(backend.swallowed.begin(), backend.swallowed.end(), sdl_scancode);
    if (swallowed != backend.swallowed.end()) {
        // A held key repeats its key-down; only the key-up ends the swallowing.
        if (!down)
            backend.swallowed.erase(swallowed);
        return;
    }
    if (down)
        backend.keys.pressed(sdl_scancode);
    else if (!backend.keys.may_release(sdl_scancode))
        return;
    keyboard_key_event(sdl_scancode, down);
    hold_esc_when_closed();
}

void backend_button_event(int button, bool down)
{
    if (down)
        backend.buttons.pressed(button);
    else if (!backend.buttons.may_release(button))
        return;
    mouse_button_event(button, down);
}

void backend_focus_lost()
{
    keyboard_release_all();
    mouse_release_all();
    backend.swallowed.clear();
    backend.keys.clear();
    backend.buttons.clear();
    hold_esc_when_closed();
}

void backend_window_closed()
{
    backend.closed = true;
    hold_esc_when_closed();
}

namespace {

// Says where a screenshot went: one line on the terminal and, for a few
// seconds, the window's title. The folder is named in full, since a reader
// started from the desktop may not know which folder is current.
void tell_screenshot(const std::string& name, bool written)
{
    std::error_code error;
    std::string path = std::filesystem::absolute(name, error).string();
    if (error)
        path = name;
    console_write(written ? " \x10 Snimek obrazovky: " : " \x10 Snimek obrazovky nelze zapsat: ");
    console_write_raw(path);
    console_write("\n");
    console_flush();
    // Window titles go out in plain ASCII: SDL keeps the old title where the
    // desktop reads it when the new one has other characters.
    bool ascii = std::all_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    const BackendRecord& record = current_backend();
    if (record.show_notice != nullptr)
        record.show_notice(((written ? "snimek ulozen do " : "snimek nelze zapsat do ") + (ascii ? path : name)).c_str());
}

} // namespace

void write_screenshot()
{
    const Frame& frame = shown_frame().frame;
    char name[32];
    for (int number = 1; number <= 9999; ++number) {
        std::snprintf(name, sizeof name, "pelda-%04d.png", number);
        if (regular_file_exists(name))
            continue;
        tell_screenshot(name, write_file_atomically(name, png_bytes(frame), true));
        return;
    }
}

void backend_pump_events()
{
    if (!backend.opened)
        return;
    current_backend().pump_events();
    hold_esc_when_closed();
}

void backend_warp_pointer()
{
    if (!backend.opened)
        return;
    int x = 0, y = 0;
    mouse_driver_pixel(&x, &y);
    current_backend().warp_pointer(x, y);
}

bool backend_pointer_available()
{
    return current_backend().pointer_available();
}

void reset_retrace_pump()
{
    const BackendRecord* record = backend.record;
    int cleanup_handle = backend.cleanup_handle;
    bool opened = backend.opened;
    backend = BackendState{};
    backend.record = record;
    backend.cleanup_handle = cleanup_handle;
    backend.opened = opened;
    if (record != nullptr && record->forget_session != nullptr)
        record->forget_session();
}

} // namespace pelda::platform
