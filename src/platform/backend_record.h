#pragma once
// Inside the platform layer: the record of operations each backend provides,
// and the hooks the keyboard and mouse code call. Nothing above the platform
// layer includes this.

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
};

extern const BackendRecord sdl_backend;
extern const BackendRecord headless_backend;

// The frame now shown and the text it shows, kept by the pump for shots,
// cells files and the tests.
struct ShownFrame {
    Frame frame;
    ShownCells cells;
    std::vector<uint8_t> text_rows;   // the 160 bytes of each shown screen row
};

const ShownFrame& shown_frame();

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

// The backend in use, chosen from PELDA_VIDEO on first call.
const BackendRecord& current_backend();

// Forgets retraces, the frame shown and the closed window; keeps the backend.
void backend_reset_for_tests();

} // namespace pelda::platform
