// The picture frame shared by the viewers: the mode rule, the timer around
// the mode, the fades and the dismissal wait.

#include "viewer_fixture.h"

#include "platform/backend.h"

#include <array>

namespace pelda::viewers {
namespace {

// Each case traces the mode rule. 640x400 is moved up to 640x480. Anything that fits inside
// 320x200 gets 320x200. Everything else is asked for at its own size, so 321x200 (one column too
// wide) and 640x401 (one row too tall) stay as they are.
TEST(PictureModeRule, GivesEachPictureSizeItsMode)
{
    struct Case {
        int width, height, mode_width, mode_height;
    };
    const Case cases[] = {
        {640, 400, 640, 480}, // the old full-screen size gets the 480-line mode
        {100, 50, 320, 200},  {320, 200, 320, 200}, {1, 1, 320, 200},
        {320, 240, 320, 240}, // too tall for 320x200: asked for as it is
        {321, 200, 321, 200}, {640, 480, 640, 480}, {800, 600, 800, 600},
        {640, 401, 640, 401}, {1500, 500, 1500, 500},
    };
    for (const Case& c : cases) {
        // Each case starts from a reset frame, so the mode chosen for the previous size cannot
        // carry into the next one.
        picture_frame.reset();
        choose_picture_mode(c.width, c.height);
        EXPECT_EQ(picture_frame.mode_width, c.mode_width) << c.width << "x" << c.height;
        EXPECT_EQ(picture_frame.mode_height, c.mode_height) << c.width << "x" << c.height;
    }
}

using PictureFrameTest = ViewerTest;

TEST_F(PictureFrameTest, EnteringSetsAClearedEightBitModeUnderABlackPalette)
{
    // Entry 7 is made white first, so the all-zero DAC check below proves that entering the mode
    // blackened a palette that was not black.
    platform::vga_set_color(7, 63, 63, 63);
    choose_picture_mode(640, 400);
    ASSERT_TRUE(enter_picture_mode());
    EXPECT_TRUE(platform::vga.graphics);
    EXPECT_EQ(platform::vga.gfx_width, 640);
    EXPECT_EQ(platform::vga.gfx_height, 480);
    EXPECT_EQ(platform::vga.gfx_depth, 8);
    // With every DAC entry black, the cleared framebuffer stays invisible until a fade brings the
    // palette up.
    EXPECT_EQ(platform::vga.dac, decltype(platform::vga.dac){});
    for (uint8_t pixel : platform::vga.framebuffer)
        ASSERT_EQ(pixel, 0);
}

TEST_F(PictureFrameTest, AModeTheAdapterCannotGiveIsAFailure)
{
    // The rule asks for 5000x10 as it is, and the adapter has no such mode, so the text mode must
    // remain.
    choose_picture_mode(5000, 10);
    EXPECT_FALSE(enter_picture_mode());
    EXPECT_FALSE(platform::vga.graphics);
}

TEST_F(PictureFrameTest, TheTimerFollowsThePictureModeAndComesBackForText)
{
    // The three rates are set to distinct values, so each reading shows which one was installed.
    display::display_state.rate400 = 71000;
    display::display_state.rate480 = 61000;
    display::display_state.rate600 = 51000;
    // The sound system's timer starts at rate480 (61000), the text rate used by the first two
    // cases.
    use_sound_system_timer();
    struct Case {
        int width, height;
        bool std_vga;
        int32_t picture_rate, text_rate;
    };
    // Expected rates by case: 320x200 runs at rate400 and 640x400 (shown in 640x480) at rate480.
    // 800x600 runs at rate600, and with std_vga set the text rate returns as rate400's 71000, not
    // 61000.
    const Case cases[] = {
        {320, 200, false, 71000, 61000},
        {640, 400, false, 61000, 61000},
        {800, 600, true, 51000, 71000},
    };
    for (const Case& c : cases) {
        options.std_vga = c.std_vga;
        choose_picture_mode(c.width, c.height);
        ASSERT_TRUE(enter_picture_mode());
        EXPECT_EQ(platform::timer_rate_mhz(), c.picture_rate) << c.width << "x" << c.height;
        leave_picture_mode();
        EXPECT_EQ(platform::timer_rate_mhz(), c.text_rate) << c.width << "x" << c.height;
    }
}

TEST_F(PictureFrameTest, LeavingClearsTheScreen)
{
    choose_picture_mode(320, 200);
    ASSERT_TRUE(enter_picture_mode());
    // A nonzero pixel inside the 320x200 frame; if it reads zero after leaving, leaving cleared
    // the screen.
    platform::vga.framebuffer[1234] = 9;
    leave_picture_mode();
    EXPECT_EQ(platform::vga.framebuffer[1234], 0);
}

// Components that show every case of a step: odd and even targets, one
// below a step, the largest value, and zero.
DacPalette fade_target()
{
    // The eight values repeat across every component of the palette, so every case appears many
    // times over.
    DacPalette target{};
    const uint8_t values[] = {63, 1, 2, 3, 30, 31, 0, 62};
    for (size_t i = 0; i < target.size(); ++i)
        target[i] = values[i % std::size(values)];
    return target;
}

// Frame f shows min(2f, target). Frame 0 is black, a target of 31 is reached at frame 16, and 63
// shows only 62 at frame 31. The exact target therefore arrives after the last watched retrace,
// which the final check covers.
TEST_F(PictureFrameTest, FadeInTakes32FramesRisingByTwoUpToTheTarget)
{
    std::vector<decltype(platform::vga.dac)> seen;
    // The hook copies the DAC just before each retrace is shown, so seen[f] is what frame f
    // displays.
    watch_retraces([&] { seen.push_back(platform::vga.dac); });
    const DacPalette target = fade_target();
    fade_in_picture(target);
    ASSERT_EQ(seen.size(), 32u);
    for (size_t frame = 0; frame < seen.size(); ++frame)
        for (size_t i = 0; i < target.size(); ++i)
            ASSERT_EQ(seen[frame][i], std::min<int>(2 * static_cast<int>(frame), target[i]))
                << "frame " << frame << " component " << i;
    EXPECT_TRUE(std::equal(target.begin(), target.end(), platform::vga.dac.begin()));
}

// Frame f shows max(0, source - 2f). Frame 0 is the source itself, and 63 is still 1 at frame 31,
// so the all-black DAC comes only after the 32 frames.
TEST_F(PictureFrameTest, FadeOutTakes32FramesFallingByTwoToBlack)
{
    std::vector<decltype(platform::vga.dac)> seen;
    const DacPalette source = fade_target();
    // The DAC starts at the source, so frame 0 of the fade matches it.
    platform::vga_set_palette(source.data());
    watch_retraces([&] { seen.push_back(platform::vga.dac); });
    fade_out_picture(source);
    ASSERT_EQ(seen.size(), 32u);
    for (size_t frame = 0; frame < seen.size(); ++frame)
        for (size_t i = 0; i < source.size(); ++i)
            ASSERT_EQ(seen[frame][i], std::max(0, source[i] - 2 * static_cast<int>(frame)))
                << "frame " << frame << " component " << i;
    EXPECT_EQ(platform::vga.dac, decltype(platform::vga.dac){});
}

// Each input comes after three frames; a wait that does not end on it ends
// only when the script's window closes (Esc held from then on) 30 frames later.
TEST_F(PictureFrameTest, OnlyEscCtrlLeftAndTheRightButtonEndTheWait)
{
    struct Case {
        const char* input;
        bool ends;
    };
    const Case cases[] = {
        {"press Esc", true},
        {"down Ctrl\ndown Left", true},
        {"click right", true},
        {"down Ctrl", false},
        {"down Left", false},
        {"click left", false},
        {"click middle", false},
        {"down Ctrl\nclick left", false},
    };
    for (const Case& c : cases) {
        // The reset clears the options and viewer state left by the previous case before a new
        // script is fed.
        reset_all();
        script(std::string("frames 3\n") + c.input + "\nframes 30\nquit\n");
        const uint64_t start = platform::retrace_count();
        wait_for_dismissal();
        const uint64_t waited = platform::retrace_count() - start;
        // A dismissing input ends the wait at exactly retrace 3. Any other input leaves the wait
        // running until the quit window, at least 3 + 30 = 33 retraces.
        if (c.ends)
            EXPECT_EQ(waited, 3u) << c.input;
        else
            EXPECT_GE(waited, 33u) << c.input;
    }
}

TEST_F(PictureFrameTest, WithoutAMouseTheKeysStillEndTheWait)
{
    options.no_mouse = true;
    // Both the option and the platform mouse are turned off, so the right button held at frame 5
    // cannot end the wait. Only Ctrl with Left at frame 10 does.
    platform::mouse_go_without();
    script("frames 5\nhold right\nframes 5\ndown Ctrl\ndown Left\nframes 30\nquit\n");
    const uint64_t start = platform::retrace_count();
    wait_for_dismissal();
    EXPECT_EQ(platform::retrace_count() - start, 10u);
}

} // namespace
} // namespace pelda::viewers
