// A resting screen lets a wait sleep a few retraces at once; a moving one
// never: a change every retrace or two, or a key held, keeps every retrace
// on time, and a change every fourth retrace (the button pulse) loses no
// step by resting.

#include "backends/pacing.h"

#include "platform/keyboard.h"
#include "platform/mouse.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

namespace pelda::backends {
namespace {

constexpr uint64_t period = 14'285'714;   // 70 Hz

class PacingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::keyboard_reset();
        platform::mouse_reset();
    }
    void TearDown() override
    {
        platform::keyboard_reset();
        platform::mouse_reset();
    }
};

// Runs `changes` ('x' a retrace that changes the picture, '.' one that does
// not) and returns, for the wait after each, whether it may rest ('r') or
// runs on time ('-').
std::string rests_after(const std::string& changes)
{
    RestPacing pacing;
    std::string rests;
    for (char change : changes) {
        if (change == 'x')
            note_painted(pacing);
        note_retrace_end(pacing);
        rests += resting_extra_ns(pacing, period) > 0 ? 'r' : '-';
    }
    return rests;
}

TEST_F(PacingTest, OnlyAScreenThatChangesLessOftenThanARestSleepsPastItsRetraces)
{
    struct Case {
        const char* name;
        std::string changes;
        std::string rests;
    };
    const Case cases[] = {
        {"nothing changes", "......", "rrrrrr"},
        {"every retrace (scrolling)", "xxxxxx", "------"},
        {"every other retrace (a wipe; its first gap may rest)", "x.x.x.x.", "-r------"},
        {"every fourth retrace (the pulse)", "x...x...x...", "-rrr-rrr-rrr"},
        {"a single change, then rest", "x.....", "-rrrrr"},
        {"a fade after rest", "...xxxx", "rrr----"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rests_after(c.changes), c.rests) << c.name;
}

TEST_F(PacingTest, AScreenUnchangedForAWhileRestsLonger)
{
    RestPacing pacing;
    note_painted(pacing);
    for (int retrace = 1; retrace <= 16; ++retrace) {
        note_retrace_end(pacing);
        EXPECT_LE(resting_extra_ns(pacing, period), 3 * period) << "retrace " << retrace;
    }
    for (int retrace = 17; retrace < 40; ++retrace) {
        note_retrace_end(pacing);
        EXPECT_EQ(resting_extra_ns(pacing, period), 15 * period) << "retrace " << retrace;
    }
    // The button pulse, a step every fourth retrace, never rests that long.
    for (int retrace = 40; retrace < 80; ++retrace) {
        if (retrace % 4 == 0)
            note_painted(pacing);
        note_retrace_end(pacing);
        EXPECT_LE(resting_extra_ns(pacing, period), 3 * period) << "retrace " << retrace;
    }
}

TEST_F(PacingTest, AHeldKeyOrButtonKeepsEveryRetraceOnTime)
{
    RestPacing pacing;
    note_retrace_end(pacing);
    EXPECT_EQ(resting_extra_ns(pacing, period), 3 * period);
    platform::keyboard_key_event(SDL_SCANCODE_DOWN, true);
    EXPECT_TRUE(screen_moving(pacing));
    EXPECT_EQ(resting_extra_ns(pacing, period), 0u);
    platform::keyboard_key_event(SDL_SCANCODE_DOWN, false);
    platform::mouse_button_event(0, true);
    EXPECT_EQ(resting_extra_ns(pacing, period), 0u);
}

} // namespace
} // namespace pelda::backends
