#pragma once
// When a wait may sleep past its retrace. While the screen moves
// (scrolling, fades, wipes, animations: a new picture every retrace or
// two, or a key or button held) every retrace runs on time. While it rests
// (an article being read with only the button colour pulsing, a step every
// fourth retrace; a picture on show) waking for every retrace costs more
// than the little that changes: a wait may then sleep a few retraces at
// once and the program catches up on waking, so every change is still
// shown, a retrace late at most. Input ends such a sleep at once.

#include <cstdint>

namespace pelda::backends {

struct RestPacing {
    uint64_t retraces = 0;         // counted at each retrace's end
    uint64_t painted_at = 0;       // the retrace that last changed the picture (counted from 1)
    uint64_t painted_before = 0;   // and the one that changed it before
};

// The picture shown changed during the retrace now running.
void note_painted(RestPacing& pacing);
void note_retrace_end(RestPacing& pacing);

// The picture changes more often than a resting sleep would show it (its
// last two changes were less than a rest apart, the last one recently), or
// a key or mouse button is held (the next retraces will move it).
bool screen_moving(const RestPacing& pacing);

// How far past its deadline the coming wait may sleep: nothing while the
// screen moves or just changed, a few retraces while it rests, more once
// it has stayed the same for a while (a page being read).
uint64_t resting_extra_ns(const RestPacing& pacing, uint64_t retrace_period_ns);

} // namespace pelda::backends
