/*
 * Holds the one RetraceTimer the pump reads; install, remove and reset each replace it whole, so
 * nothing from an earlier install survives.
 */
#include "platform/retrace_timer.h"

namespace pelda::platform {

RetraceTimer retrace_timer;

void timer_install(int32_t rate_mhz, RetraceCallback pre_retrace, RetraceCallback in_retrace)
{
    retrace_timer = RetraceTimer{true, rate_mhz, pre_retrace, in_retrace};
}

void timer_remove()
{
    retrace_timer = RetraceTimer{};
}

bool timer_installed()
{
    return retrace_timer.installed;
}

int32_t timer_rate_mhz()
{
    // Reports 0 whenever no timer is installed, whatever rate_mhz holds.
    return retrace_timer.installed ? retrace_timer.rate_mhz : 0;
}

void timer_reset()
{
    retrace_timer = RetraceTimer{};
}

} // namespace pelda::platform
