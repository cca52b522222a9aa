// The animation player on the headless screen: its pace, its loop, its
// ways out, and the timer around it.

#include "fli_writer.h"
#include "viewer_fixture.h"

#include "viewers/viewers.h"

#include "platform/backend.h"

namespace pelda::viewers {
namespace {

using namespace fli_writer;

// The frames are kept small, since every image is a single colour anyway.
constexpr int width = 16, height = 2;

// Image i (from 1) fills every pixel with colour i; the first frame also
// sets colour i to (10 i, 20 i, 30 i) in 6-bit components.
std::string animation(int images, int speed)
{
    // The colour chunk data is a 1 written by le16_bytes, two zero bytes, then 256 triples. Taking
    // each component mod 64 keeps it in 6 bits, so colour 100 gives (40, 16, 56).
    std::string palette = le16_bytes(1) + std::string(2, '\0');
    for (int i = 0; i < 256; ++i)
        palette += std::string{static_cast<char>(i * 10 % 64), static_cast<char>(i * 20 % 64),
                               static_cast<char>(i * 30 % 64)};
    std::vector<std::string> frames;
    for (int i = 1; i <= images; ++i) {
        std::vector<std::string> chunks;
        // Only the first frame carries a palette; the rest just replace the pixels.
        if (i == 1)
            chunks.push_back(chunk(11, palette));
        chunks.push_back(chunk(16, std::string(width * height, static_cast<char>(i))));
        frames.push_back(frame(chunks));
    }
    return fli_writer::animation(0xAF11, width, height, frames, speed);
}

using AnimationPlayer = ViewerTest;

// The colour in the screen's top left corner at each retrace, for `retraces`
// retraces, after which Esc is pressed.
std::vector<int> corner_at_each_retrace(const std::string& file, int retraces)
{
    std::vector<int> corner;
    // The callback records the top-left pixel at each retrace. Entry 0 is read before any image is
    // shown, which is why the expected lists start with 0.
    ViewerTest::watch_retraces([&] { corner.push_back(platform::vga.framebuffer.at(0)); });
    ViewerTest::script("frames " + std::to_string(retraces) + "\npress Esc\n");
    EXPECT_EQ(play_animation(file.c_str()), 0);
    // Retraces after the scripted Esc are dropped, so the list holds exactly `retraces` entries.
    corner.resize(static_cast<size_t>(retraces));
    return corner;
}

TEST_F(AnimationPlayer, ImagesFollowEachOtherEveryHalfTheirSpeedInFramesAndLoop)
{
    struct Case {
        int speed;
        std::vector<int> corner; // 12 retraces of a three-image animation
    };
    // An image stays for speed/2 retraces, rounded down but at least one. Speed 5 shows each image
    // for 2 retraces and speed 7 for 3, and after image 3 the loop returns to image 1.
    const Case cases[] = {
        // Speeds 0 and 1 ask for no wait at all; an image still needs a retrace to be seen.
        {0, {0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2}},
        {1, {0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2}},
        {2, {0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2}},
        {5, {0, 0, 1, 1, 2, 2, 3, 3, 1, 1, 2, 2}},
        {7, {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("speed " + std::to_string(c.speed));
        reset_all();
        test::ScratchDir scratch;
        test::write_file("anim.fli", animation(3, c.speed));
        EXPECT_EQ(corner_at_each_retrace("anim.fli", 12), c.corner);
    }
}

TEST_F(AnimationPlayer, EachImageShowsWithTheAnimationsPaletteIn320x200)
{
    test::ScratchDir scratch;
    test::write_file("anim.fli", animation(3, 0));
    decltype(platform::vga.dac) dac{};
    int mode_width = 0, mode_height = 0;
    watch_retraces([&] {
        // The snapshot is taken at retrace 3, once the first frame's palette is in the DAC.
        if (platform::retrace_count() == 3) {
            dac = platform::vga.dac;
            mode_width = platform::vga.gfx_width;
            mode_height = platform::vga.gfx_height;
        }
    });
    script("frames 5\npress Esc\n");
    ASSERT_EQ(play_animation("anim.fli"), 0);
    EXPECT_EQ(mode_width, 320);
    EXPECT_EQ(mode_height, 200);
    for (int i : {1, 2, 3, 100})
        EXPECT_EQ((std::array<int, 3>{dac[i * 3], dac[i * 3 + 1], dac[i * 3 + 2]}),
                  (std::array<int, 3>{i * 10 % 64, i * 20 % 64, i * 30 % 64}));
    // The animation is left behind as a cleared screen.
    EXPECT_TRUE(std::all_of(platform::vga.framebuffer.begin(), platform::vga.framebuffer.end(),
                            [](uint8_t pixel) { return pixel == 0; }));
}

TEST_F(AnimationPlayer, EscHeldBeforeTheStartEndsItBeforeTheFirstImage)
{
    test::ScratchDir scratch;
    test::write_file("anim.fli", animation(3, 5));
    script("down Esc\n");
    EXPECT_EQ(play_animation("anim.fli"), 0);
    // No retrace passes, yet the 320-pixel mode was still entered before the key was seen.
    EXPECT_EQ(platform::retrace_count(), 0u);
    EXPECT_EQ(platform::vga.gfx_width, 320);
}

TEST_F(AnimationPlayer, ATapBetweenTwoImagesEndsIt)
{
    test::ScratchDir scratch;
    test::write_file("anim.fli", animation(3, 7)); // three frames between images
    script("frames 4\npress Esc\nframes 30\nquit\n");
    EXPECT_EQ(play_animation("anim.fli"), 0);
    // At speed 7 each image lasts 3 retraces, so the Esc after 4 falls between two images and the
    // count stays at 4, although 30 more frames are scripted.
    EXPECT_EQ(platform::retrace_count(), 4u);
}

TEST_F(AnimationPlayer, CtrlLeftAndTheRightButtonEndItButCtrlAloneDoesNot)
{
    struct Case {
        const char* input;
        uint64_t retraces;
    };
    // Esc comes with the window's closing, 20 frames after the input.
    const Case cases[] = {{"down Ctrl\ndown Left", 3}, {"click right", 3}, {"down Ctrl", 23}, {"down Left", 23}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        reset_all();
        test::ScratchDir scratch;
        test::write_file("anim.fli", animation(3, 0));
        script(std::string("frames 3\n") + c.input + "\nframes 20\nquit\n");
        EXPECT_EQ(play_animation("anim.fli"), 0);
        EXPECT_EQ(platform::retrace_count(), c.retraces);
    }
}

TEST_F(AnimationPlayer, WithTheSoundSystemTheTimerRunsAt70HzRatesAndComesBackForText)
{
    display::display_state.rate400 = 71000;
    display::display_state.rate480 = 61000;
    for (bool std_vga : {false, true}) {
        reset_all();
        // The rates are set again after each reset_all, before the timer is switched over.
        display::display_state.rate400 = 71000;
        display::display_state.rate480 = 61000;
        use_sound_system_timer();
        options.std_vga = std_vga;
        test::ScratchDir scratch;
        test::write_file("anim.fli", animation(3, 5));
        script("frames 20\npress Esc\n");
        const uint64_t start_us = platform::backend_time_us();
        ASSERT_EQ(play_animation("anim.fli"), 0);
        const uint64_t period_us = (platform::backend_time_us() - start_us) / platform::retrace_count();
        // The rates are in millihertz, so 71000 is 71 Hz, a period of 1e9/71000 = 14084 us per
        // retrace.
        EXPECT_EQ(period_us, 1'000'000'000u / 71000u); // 14084 us a frame
        // After play the timer is back at the text-mode rate: rate400 with std_vga set and rate480
        // without it.
        EXPECT_EQ(platform::timer_rate_mhz(), std_vga ? 71000 : 61000);
    }
}

TEST_F(AnimationPlayer, FailuresGiveMinusOne)
{
    const std::string good = animation(3, 0);
    std::string wrong_magic = good;
    // Bytes 4 and 5 follow the 4-byte size field and hold the magic word.
    wrong_magic[4] = 0x12;
    wrong_magic[5] = 0x34;
    std::string damaged_frame = good;
    damaged_frame[128] = static_cast<char>(0xFF); // the first frame claims more than there is
    damaged_frame[129] = static_cast<char>(0xFF);
    struct Case {
        const char* what;
        std::string bytes;
        bool mode_entered;
    };
    const Case cases[] = {
        {"a size field larger than the file", good.substr(0, good.size() - 1), false},
        {"a header cut short", good.substr(0, 10), false},
        {"not an animation", wrong_magic, true},
        {"a damaged frame", damaged_frame, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_all();
        test::ScratchDir scratch;
        test::write_file("anim.fli", c.bytes);
        script("frames 10\nquit\n");
        EXPECT_EQ(play_animation("anim.fli"), -1);
        // Errors found in the header leave graphics mode unentered, while a wrong magic word or a
        // damaged frame is found only after the mode is set.
        EXPECT_EQ(platform::vga.graphics, c.mode_entered);
    }
    test::ScratchDir scratch;
    // A file that does not exist also gives -1.
    EXPECT_EQ(play_animation("no-such-animation.fli"), -1);
}

} // namespace
} // namespace pelda::viewers
