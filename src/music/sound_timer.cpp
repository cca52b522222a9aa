// The retrace timer and the refresh measurement. The timer itself is the
// platform's retrace pump, which calls the two routines at every emulated
// retrace on the main thread; here it is only installed and removed.

#include "music/sound.h"

#include "platform/backend.h"
#include "platform/retrace_timer.h"

#include <algorithm>
#include <vector>

namespace pelda::music {

namespace {

// About two thirds of a second at 60 Hz, short enough for three modes at
// start-up.
constexpr size_t measured_frames = 40;
constexpr uint64_t mhz_us_per_frame = 1'000'000'000;   // thousandths of a hertz times microseconds

// The rate the frame times give, in thousandths of a hertz, leaving out
// frames held up by a busy machine and the quick ones that catch up after
// them (outside half to one and a half times the median); 0 when the clock
// did not move.
uint64_t rate_of_steady_frames(const std::vector<uint64_t>& frame_us)
{
    std::vector<uint64_t> sorted = frame_us;
    std::sort(sorted.begin(), sorted.end());
    uint64_t median = sorted[sorted.size() / 2];
    uint64_t sum_us = 0, frames = 0;
    for (uint64_t us : frame_us) {
        if (2 * us >= median && 2 * us <= 3 * median) {
            sum_us += us;
            ++frames;
        }
    }
    return sum_us == 0 ? 0 : (frames * mhz_us_per_frame + sum_us / 2) / sum_us;
}

std::vector<uint64_t> time_frames()
{
    std::vector<uint64_t> frame_us;
    platform::wait_retrace();
    uint64_t before = platform::backend_time_us();
    for (size_t i = 0; i < measured_frames; ++i) {
        platform::wait_retrace();
        uint64_t now = platform::backend_time_us();
        frame_us.push_back(now - before);
        before = now;
    }
    return frame_us;
}

} // namespace

bool refresh_plausible(int32_t rate_mhz)
{
    return rate_mhz >= lowest_refresh_mhz && rate_mhz <= highest_refresh_mhz;
}

int sound_set_timer(int32_t rate_mhz, platform::RetraceCallback pre_retrace, platform::RetraceCallback in_retrace)
{
    platform::timer_remove();
    platform::timer_install(rate_mhz, pre_retrace, in_retrace);
    return 1;
}

int sound_remove_timer()
{
    platform::timer_remove();
    return 1;
}

// An installed timer would set the pace of the retraces itself, so it is
// taken out while the display's own rate is timed.
int32_t measure_refresh()
{
    platform::RetraceTimer saved = platform::retrace_timer;
    platform::timer_remove();
    uint64_t rate = rate_of_steady_frames(time_frames());
    if (saved.installed)
        platform::timer_install(saved.rate_mhz, saved.pre_retrace, saved.in_retrace);
    if (rate > static_cast<uint64_t>(highest_refresh_mhz))
        return 0;
    auto rate_mhz = static_cast<int32_t>(rate);
    return refresh_plausible(rate_mhz) ? rate_mhz : 0;
}

} // namespace pelda::music
