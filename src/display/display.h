#pragma once
// The text display's shared state and its pace: the frame counter, the
// scroll state the screen drivers leave for the next retrace, the two
// retrace callbacks, the frame waits and the rate rule of the retrace timer.
//
// The callbacks run inside platform::wait_retrace on the main thread, so
// this state needs no locks; the order of writes (start row before the
// pending flag, the adapter written before the flag is cleared) is still
// kept, because the screen drivers are written against it.

#include <array>
#include <cstdint>

namespace pelda::display {

constexpr int default_rate400_mhz = 70000;
constexpr int default_rate480_mhz = 60000;
constexpr int default_rate600_mhz = 50000;

struct DisplayState {
    uint32_t frame_counter = 0;  // frames counted by the pre-retrace callback
    int32_t start_row = 0;       // text-memory row the screen should start at
    uint8_t row_scan = 0;        // first scan line shown of the top row, 0..15
    bool pending = false;        // start_row not yet written to the adapter
    bool display_update = false; // callbacks may write start row and row scan

    int pulse_level = 80;        // 80..160; the highlight's red (or green) is level / 4
    int pulse_direction = 1;     // +1 upward, -1 downward
    bool pulse_enabled = false;  // only between a fade-in and the next fade-out

    bool dark = true;            // the text screen is faded out
    int screen_lines = 30;       // 30, or 25 with -stdvga and -stdmode

    // Refresh rates in thousandths of a hertz, measured by the configuration mode.
    int32_t rate400 = default_rate400_mhz;
    int32_t rate480 = default_rate480_mhz;
    int32_t rate600 = default_rate600_mhz;

    std::array<uint8_t, 768> screen_palette{};   // the text palette, 6-bit components
    std::array<uint8_t, 768> working_palette{};  // what the fades load step by step

    void reset() { *this = DisplayState{}; }
};

extern DisplayState display_state;

// The folder's reset, for tests: article::reset(), then the display state,
// the screen drivers, the panel, the mouse cell and the built-in font as at
// start.
void reset();

// Puts back a start row remembered earlier (a history entry's); it reaches
// the adapter with the next scroll the driver makes pending.
void restore_start_row(int32_t row);

// The refresh rates measured by the configuration mode or read from
// pelda.cfg, in thousandths of a hertz.
void set_refresh_rates(int32_t rate400, int32_t rate480, int32_t rate600);

// The two routines the retrace timer calls at every frame.
void pre_retrace();  // counts the frame, writes the pending start row and the row scan
void in_retrace();   // one step of the highlight pulse

// True when the sound system's retrace timer paces the display: not -nomidas,
// and the timer installed.
bool sound_system_in_use();

// Removes the timer callbacks and installs them again at this rate.
void install_retrace_callbacks(int32_t rate_mhz);

// Returns after the next vertical retrace, with the pending scroll state on
// its way to the adapter and the highlight one step further.
void wait_frame();

// The main loop's pass that does not scroll: one frame passes and the
// highlight pulses.
void idle_frame();

// The timer rate for a display of that many lines: 480 and 240 take rate480,
// 600 takes rate600, every other height rate400.
int32_t rate_for_lines(int lines);

// Re-times the retrace timer for a display of that height; nothing without
// the sound system.
void set_timer_for_lines(int lines);

} // namespace pelda::display
