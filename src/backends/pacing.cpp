#include "backends/pacing.h"

#include "platform/keyboard.h"
#include "platform/mouse.h"

#include <algorithm>

namespace pelda::backends {

namespace {

// Retraces a resting screen may sleep through at once; once it has not
// changed for that long, a quarter of a second. Input ends either at once.
constexpr uint64_t resting_retraces = 4;
constexpr uint64_t quiet_retraces = 16;

bool anything_held()
{
    using namespace platform;
    return mouse_driver.buttons != 0
           || std::any_of(key_state.begin(), key_state.end(), [](uint8_t held) { return held != 0; });
}

} // namespace

void note_painted(RestPacing& pacing)
{
    uint64_t now = pacing.retraces + 1;
    if (pacing.painted_at != now) {
        pacing.painted_before = pacing.painted_at;
        pacing.painted_at = now;
    }
}

void note_retrace_end(RestPacing& pacing)
{
    ++pacing.retraces;
}

bool screen_moving(const RestPacing& pacing)
{
    uint64_t now = pacing.retraces + 1;
    bool changes_often = pacing.painted_before != 0 && pacing.painted_at - pacing.painted_before < resting_retraces
                         && now - pacing.painted_at <= resting_retraces;
    return changes_often || anything_held();
}

uint64_t resting_extra_ns(const RestPacing& pacing, uint64_t retrace_period_ns)
{
    bool just_painted = pacing.painted_at == pacing.retraces;
    if (screen_moving(pacing) || just_painted)
        return 0;
    uint64_t unchanged_for = pacing.retraces - pacing.painted_at;
    uint64_t rest = unchanged_for >= quiet_retraces ? quiet_retraces : resting_retraces;
    return (rest - 1) * retrace_period_ns;
}

} // namespace pelda::backends
