// The retrace pump on the headless backend's virtual clock: the rates the
// retraces come at, and what happens at each of them, in which order.

#include "headless_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelda::platform {
namespace {

using RetracePumpTest = HeadlessTest;

// The first wait aligns the clock to a retrace, so the time across the second wait is one whole
// period on the virtual clock.
uint64_t period_us()
{
    wait_retrace();
    uint64_t before = backend_time_us();
    wait_retrace();
    return backend_time_us() - before;
}

// The period is one second divided by the rate. Rates are in millihertz: 72500 gives 1e6/72.5 =
// 13793 µs, and 70 Hz gives 14285. A timer with rate 0 leaves the mode's rate in force. The 1 µs
// tolerance covers rounding.
TEST_F(RetracePumpTest, RetracesComeAtTheModeRateUnlessATimerSetsOne)
{
    struct Case {
        const char* what;
        void (*set_up)();
        uint64_t period_us;
    };
    const Case cases[] = {
        {"400-line text", [] {}, 14285},
        {"480-line text", [] { vga_set_480_lines(); }, 16666},
        {"320x200", [] { vga_set_graphics_mode(320, 200, 8); }, 14285},
        {"640x400", [] { vga_set_graphics_mode(640, 400, 8); }, 14285},
        {"640x480", [] { vga_set_graphics_mode(640, 480, 32); }, 16666},
        {"800x600", [] { vga_set_graphics_mode(800, 600, 16); }, 16666},
        {"timer at 50 Hz", [] { timer_install(50000, nullptr, nullptr); }, 20000},
        {"timer at 72.5 Hz", [] { timer_install(72500, nullptr, nullptr); }, 13793},
        {"timer without a rate", [] { timer_install(0, nullptr, nullptr); }, 14285},
    };
    for (const Case& c : cases) {
        // The reset puts every case back on the 400-line text mode with no timer before its own
        // set-up.
        platform::reset();
        c.set_up();
        EXPECT_NEAR(static_cast<double>(period_us()), static_cast<double>(c.period_us), 1.0) << c.what;
    }
}

std::vector<std::string> events;

void log_pre_retrace()
{
    // Logs the frame count and the retrace flag as seen at call time. It then writes a letter
    // chosen by the log's length into cell 0,0, so the shown frame reveals which call composed it.
    events.push_back("pre, composed " + std::to_string(composed_frame_count()) + (vga_in_retrace() ? ", in retrace" : ""));
    put_cell(0, 0, static_cast<uint8_t>('a' + events.size()), 0x07);
}

void log_in_retrace()
{
    events.push_back("in, composed " + std::to_string(composed_frame_count()) + (vga_in_retrace() ? ", in retrace" : ""));
}

TEST_F(RetracePumpTest, ARetraceRunsThePreCallbackThenShowsTheFrameThenRunsTheInCallback)
{
    events.clear();
    timer_install(70000, log_pre_retrace, log_in_retrace);
    wait_retrace();
    // The in-retrace flag is set only while the in-callback runs; once wait_retrace returns it is
    // clear again.
    EXPECT_FALSE(vga_in_retrace());
    wait_retrace();
    const std::vector<std::string> expected = {"pre, composed 0", "in, composed 1, in retrace",
                                               "pre, composed 1", "in, composed 2, in retrace"};
    EXPECT_EQ(events, expected);
    // What the pre-retrace callback wrote is in the frame of that retrace.
    EXPECT_EQ(shown_text_rows()[0][0], 'a' + 3);
    timer_remove();
    // With the timer removed, a retrace runs neither callback, so the log stays at four events.
    wait_retrace();
    EXPECT_EQ(events.size(), 4u);
    EXPECT_FALSE(timer_installed());
}

TEST_F(RetracePumpTest, EachWaitIsItsOwnRetrace)
{
    uint64_t before = retrace_count();
    wait_retrace();
    wait_retrace();
    EXPECT_EQ(retrace_count(), before + 2);
}

TEST_F(RetracePumpTest, ADelayRunsTheRetracesDueMeanwhileOnTheVirtualClock)
{
    int calls = 0;
    // The callback is passed as a captureless lambda so it converts to a function pointer. It
    // therefore reaches the local count through a static pointer.
    static int* counter = nullptr;
    counter = &calls;
    timer_install(70000, [] { ++*counter; }, nullptr);
    wait_retrace();
    uint64_t start_us = backend_time_us();
    uint64_t start_retraces = retrace_count();
    delay_ms(1000);
    EXPECT_EQ(backend_time_us() - start_us, 1'000'000u);
    EXPECT_EQ(retrace_count() - start_retraces, 70u);
    // 71 calls because the wait_retrace before start_retraces also ran the callback; the 70 during
    // the delay follow from one second at 70 Hz.
    EXPECT_EQ(calls, 71);
}

// Installing again replaces rate and callbacks. Removing the timer returns the retrace rate to the
// text mode's 70000 mHz, not to the previous timer's rate.
TEST_F(RetracePumpTest, TheTimerKeepsWhatWasInstalledLast)
{
    timer_install(60000, nullptr, nullptr);
    timer_install(50000, log_pre_retrace, nullptr);
    EXPECT_TRUE(timer_installed());
    EXPECT_EQ(timer_rate_mhz(), 50000);
    EXPECT_EQ(retrace_rate_mhz(), 50000);
    timer_remove();
    EXPECT_EQ(timer_rate_mhz(), 0);
    EXPECT_EQ(retrace_rate_mhz(), 70000);
}

} // namespace
} // namespace pelda::platform
