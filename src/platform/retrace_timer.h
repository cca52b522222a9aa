#pragma once
// The retrace timer: two routines of the program called at every emulated
// vertical retrace, at a rate the program chooses (the sound system's timer
// of the DOS program). The backend's retrace pump calls them.

#include <cstdint>

namespace pelda::platform {

using RetraceCallback = void (*)();

struct RetraceTimer {
    bool installed = false;
    int32_t rate_mhz = 0;                  // thousandths of a hertz
    RetraceCallback pre_retrace = nullptr;  // just before the retrace: write the adapter
    RetraceCallback in_retrace = nullptr;   // during the retrace: palette work
};

extern RetraceTimer retrace_timer;

// Replaces any installed callbacks. Either callback may be null. A rate of
// 0 or less keeps the mode's own refresh rate.
void timer_install(int32_t rate_mhz, RetraceCallback pre_retrace, RetraceCallback in_retrace);
void timer_remove();
bool timer_installed();
int32_t timer_rate_mhz();
void timer_reset();

} // namespace pelda::platform
