#pragma once
// The backend shows the emulated adapter and supplies input. Start-up
// chooses one (src/backends: the SDL2 window, or the headless backend that
// composes frames in memory on a virtual clock and reads its input from a
// script). Every wait of the program goes through here, so waiting pumps
// input and keeps the retraces coming.

#include "platform/compose.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pelda::platform {

// Opens the window (or the headless session) now rather than at the first
// wait; without a display the program ends here, with its message.
void backend_open();

// Blocks until the next emulated vertical retrace, moving input events into
// the key state table and the mouse meanwhile. At the retrace it runs the
// installed timer's pre-retrace callback, composes and presents the frame
// (only when something visible changed) and runs the in-retrace callback.
// Sleeps until the retrace or an event; never spins.
void wait_retrace();

// Waits, pumping the same way; retraces due meanwhile happen as usual.
void delay_ms(int ms);

// Retraces since start.
uint64_t retrace_count();

// Refresh rate in thousandths of a hertz that the retraces now come at.
int32_t retrace_rate_mhz();

// Nanoseconds between two retraces at that rate.
uint64_t retrace_period_ns();

// Microseconds on the backend's clock (virtual when headless).
uint64_t backend_time_us();

// Closes the window; registered as a clean-up on first use. The backend
// opens again when it is next needed.
void backend_shutdown();

// True once the window was closed (or the headless script ended): Esc is
// held from then on.
bool backend_closed();

// The frame now shown and the text it shows, kept by the pump for shots,
// cells files and the tests. Composed at the first call when nothing was
// shown yet.
struct ShownFrame {
    Frame frame;
    ShownCells cells;
    std::vector<uint8_t> text_rows;   // the 160 bytes of each shown screen row
};

const ShownFrame& shown_frame();

// The text cells now shown: one string of 80 character bytes per screen row
// (Kamenicky); empty in graphics modes.
std::vector<std::string> shown_text_rows();

// The attribute bytes now shown, the same way.
std::vector<std::string> shown_attribute_rows();

// The shown text rows as UTF-8, one line each, as the `cells` command writes them.
std::string shown_cells_text();

// Frames composed since the last reset: an unchanged screen composes none.
uint64_t composed_frame_count();

} // namespace pelda::platform
