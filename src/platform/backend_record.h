#pragma once
// The one place a backend plugs in: the record of operations each backend
// provides, the call that puts one in use, and what the backends call back
// (input events, the frame now shown). The backends and the platform's own
// keyboard and mouse code include this; the program above them does not.

#include "platform/compose.h"

#include <cstdint>

namespace pelda::platform {

// One backend, chosen once. Times are nanoseconds on the backend's clock.
struct BackendRecord {
    const char* name;
    bool (*open)();                        // false: no display (the error is printed)
    void (*close)();
    uint64_t (*now_ns)();
    // Handles input events until the clock reaches `deadline_ns`, sleeping
    // meanwhile (or, headless, moving the virtual clock there).
    void (*wait_until)(uint64_t deadline_ns);
    void (*pump_events)();                 // handles waiting input, without blocking
    void (*present)(const Frame& frame);
    void (*after_retrace)();               // headless: runs the script for the next frame
    void (*toggle_fullscreen)();
    void (*warp_pointer)(int x, int y);    // pixel of the emulated screen
    bool (*pointer_available)();
    // Forgets the session, for tests (headless: the script and the clock);
    // may be null when there is nothing to forget.
    void (*forget_session)() = nullptr;
    // Shows a short notice for a few seconds where the user looks (the
    // window's title); may be null where there is no such place.
    void (*show_notice)(const char* text) = nullptr;
};

// Puts `record` in use from now on; a different backend that is open is
// closed first. Start-up chooses one before anything waits or draws.
void use_backend(const BackendRecord& record);

// Input from either backend. Alt+Enter and the screenshot keys are taken
// here and never reach the key state table.
void backend_key_event(int sdl_scancode, bool down);
void backend_button_event(int button, bool down);   // 0 left, 1 right, 2 middle
void backend_focus_lost();
void backend_window_closed();

// Writes the frame now shown to pelda-NNNN.png (the next free number).
void write_screenshot();

// Used by the mouse driver.
void backend_pump_events();
void backend_warp_pointer();
bool backend_pointer_available();

// The backend in use. Using the platform before one was chosen is a fault of
// the program: it says so and ends.
const BackendRecord& current_backend();

} // namespace pelda::platform
