#pragma once
// The backend shows the emulated adapter and supplies input. There are two,
// chosen once: the SDL2 window (the default) and the headless backend
// (PELDA_VIDEO=headless), which composes frames in memory on a virtual clock
// and reads its input from a script. Every wait of the program goes through
// here, so waiting pumps input and keeps the retraces coming.

#include <cstdint>

namespace pelda::platform {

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

// Microseconds on the backend's clock (virtual when headless).
uint64_t backend_time_us();

bool headless();

// Closes the window; registered as a clean-up on first use. The backend
// opens again when it is next needed.
void backend_shutdown();

// True once the window was closed (or the headless script ended): Esc is
// held from then on.
bool backend_closed();

} // namespace pelda::platform
