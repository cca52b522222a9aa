// The retrace callbacks and the frame waits: the scroll state a driver
// leaves pending reaches the adapter at a retrace, with the sound system's
// timer or without it, and the timer is re-timed by the display height.

#include "display_fixture.h"

#include "platform/backend.h"

namespace pelda::display {
namespace {

using RetraceTest = DisplayTest;

TEST_F(RetraceTest, PreRetraceWritesThePendingStartRowOnlyWhileUpdatesAreOn)
{
    display_state.start_row = 12;
    display_state.row_scan = 5;
    display_state.pending = true;
    pre_retrace();
    EXPECT_EQ(display_state.frame_counter, 1u);
    EXPECT_EQ(platform::vga.start_row, 0);
    EXPECT_EQ(platform::vga.row_scan, 0);
    EXPECT_TRUE(display_state.pending);

    display_state.display_update = true;
    pre_retrace();
    EXPECT_EQ(display_state.frame_counter, 2u);
    EXPECT_EQ(platform::vga.start_row, 12);
    EXPECT_EQ(platform::vga.row_scan, 5);
    EXPECT_FALSE(display_state.pending);

    // Without a pending start row only the row scan is written.
    display_state.start_row = 40;
    display_state.row_scan = 9;
    pre_retrace();
    EXPECT_EQ(platform::vga.start_row, 12);
    EXPECT_EQ(platform::vga.row_scan, 9);
}

// The first letter of the top screen row now shown.
char shown_top_letter()
{
    std::vector<std::string> rows = platform::shown_text_rows();
    return rows.empty() ? '?' : rows[0][0];
}

TEST_F(RetraceTest, AStartRowSetByADriverReachesTheScreenAtTheNextRetraceItIsWrittenFor)
{
    // With the timer the pre-retrace callback writes the adapter just before
    // the frame is shown; without it the wait writes it after the retrace,
    // so the screen shows it one frame later.
    for (bool with_timer : {true, false}) {
        SCOPED_TRACE(with_timer ? "with the timer" : "without the timer");
        reset_all();
        if (with_timer)
            use_sound_system_timer();
        fill_rows_with_letters();
        display_state.display_update = true;
        wait_frame();
        EXPECT_EQ(shown_top_letter(), 'A');

        display_state.start_row = 5;
        display_state.pending = true;
        wait_frame();
        EXPECT_EQ(platform::vga.start_row, 5);
        EXPECT_FALSE(display_state.pending);
        EXPECT_EQ(shown_top_letter(), with_timer ? 'F' : 'A');
        wait_frame();
        EXPECT_EQ(shown_top_letter(), 'F');
    }
}

TEST_F(RetraceTest, EachWaitIsOneRetraceOfItsOwn)
{
    for (bool with_timer : {true, false}) {
        reset_all();
        if (with_timer)
            use_sound_system_timer();
        for (bool updates : {true, false}) {
            display_state.display_update = updates;
            uint64_t before = platform::retrace_count();
            wait_frame();
            wait_frame();
            idle_frame();
            EXPECT_EQ(platform::retrace_count() - before, 3u)
                << (with_timer ? "timer" : "no timer") << ", updates " << updates;
        }
    }
}

TEST_F(RetraceTest, AStartRowSetWhileUpdatesAreOffArrivesOnceTheyAreOn)
{
    for (bool with_timer : {true, false}) {
        reset_all();
        if (with_timer)
            use_sound_system_timer();
        display_state.start_row = 33;
        display_state.pending = true;
        for (int i = 0; i < 3; ++i)
            wait_frame();
        EXPECT_EQ(platform::vga.start_row, 0);
        display_state.display_update = true;
        wait_frame();
        EXPECT_EQ(platform::vga.start_row, 33) << (with_timer ? "timer" : "no timer");
    }
}

TEST_F(RetraceTest, TheHighlightPulsesOnceAFrameWithOrWithoutTheTimer)
{
    for (bool with_timer : {true, false}) {
        reset_all();
        if (with_timer)
            use_sound_system_timer();
        for (int i = 0; i < 10; ++i)
            (i % 2 == 0 ? wait_frame : idle_frame)();
        EXPECT_EQ(display_state.pulse_level, 90) << (with_timer ? "timer" : "no timer");
    }
}

TEST_F(RetraceTest, SetTimerForLinesPicksTheRateOfTheDisplayHeight)
{
    use_sound_system_timer();
    display_state.rate400 = 70086;
    display_state.rate480 = 59940;
    display_state.rate600 = 56250;
    const struct {
        int lines;
        int32_t rate;
    } cases[] = {{200, 70086}, {240, 59940}, {400, 70086}, {480, 59940},
                 {600, 56250}, {768, 70086}, {350, 70086}};
    for (const auto& c : cases) {
        set_timer_for_lines(c.lines);
        EXPECT_EQ(platform::timer_rate_mhz(), c.rate) << c.lines << " lines";
        EXPECT_EQ(platform::retrace_timer.pre_retrace, &pre_retrace);
        EXPECT_EQ(platform::retrace_timer.in_retrace, &in_retrace);
    }
}

TEST_F(RetraceTest, SetTimerForLinesDoesNothingWithoutTheSoundSystem)
{
    set_timer_for_lines(600);
    EXPECT_FALSE(platform::timer_installed());

    // -nomidas wins over a timer someone else installed.
    platform::timer_install(12345, nullptr, nullptr);
    set_timer_for_lines(600);
    EXPECT_EQ(platform::timer_rate_mhz(), 12345);
}

} // namespace
} // namespace pelda::display
