// The text screen's look: the palette read back after colour 5 is made dark
// red, the fades of 33 frames with the bottom panel sliding, and the pulse.

#include "display_fixture.h"

#include "display/text_look.h"
#include "platform/backend.h"
#include "platform/files.h"
#include "support/test_support.h"

#include <algorithm>
#include <cstdio>

namespace pelda::display {
namespace {

// What the adapter held at one retrace.
struct Snapshot {
    // The split line and the full 256-colour DAC contents seen at one retrace.
    int split_line;
    std::array<uint8_t, platform::dac_bytes> dac;
};

// Filled by record_retrace and cleared in SetUp and at the start of each fade case.
std::vector<Snapshot> snapshots;

// A timer callback that only watches; -nomidas stays on, so the frame waits
// do the callbacks' work themselves.
void record_retrace()
{
    snapshots.push_back({platform::vga.split_line, platform::vga.dac});
}

class TextLookTest : public DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        snapshots.clear();
        // With rate 0 and only a pre-retrace callback, every retrace appends one snapshot. The
        // frame waits still do the display work themselves.
        platform::timer_install(0, record_retrace, nullptr);
        set_text_look();
    }

    // A negative delta lowers every byte by that much, stopping at 0. A positive delta gives
    // min(delta, target). For a byte of 40: delta -6 gives 34, 6 gives 6, and 66 gives 40.
    static std::array<uint8_t, 768> screen_palette_plus(int delta)
    {
        std::array<uint8_t, 768> out{};
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = static_cast<uint8_t>(
                std::clamp(delta < 0 ? display_state.screen_palette[i] + delta : delta, 0,
                           int{display_state.screen_palette[i]}));
        return out;
    }
};

// An untouched split line stays 123, which shows when a fade left the panel alone.
constexpr int sentinel_split = 123;
constexpr std::array<uint8_t, 768> black{};

TEST_F(TextLookTest, SetTextLookLoadsTheFontAndKeepsTheBiosPaletteWithColourFiveRed)
{
    EXPECT_EQ(platform::vga.font, font_table());
    EXPECT_TRUE(platform::vga.cursor_hidden);
    std::array<uint8_t, 768> expected = platform::bios_text_palette();
    // Colour 5 occupies bytes 15 to 17. It becomes red 40 with no green or blue.
    expected[15] = 40;
    expected[16] = 0;
    expected[17] = 0;
    EXPECT_EQ(display_state.screen_palette, expected);
    EXPECT_EQ(platform::vga.dac, expected);
}

TEST_F(TextLookTest, AHalfFontFileReplacesOnlyTheFirst128Glyphs)
{
    test::ScratchDir scratch;
    // 2048 bytes is 128 glyphs at 16 bytes each, half of the table.
    test::write_file("half.fnt", std::string(2048, '\x5A'));
    // What -font: does with the file at start-up.
    platform::FileHandle file = platform::open_file("half.fnt", "rb");
    ASSERT_TRUE(file);
    // The short read fills only the first half of font_table. The second half must still match
    // builtin_font after set_text_look.
    EXPECT_EQ(std::fread(font_table().data(), 1, font_table().size(), file.get()), 2048u);

    set_text_look();
    const auto& loaded = platform::vga.font;
    EXPECT_TRUE(std::all_of(loaded.begin(), loaded.begin() + 2048, [](uint8_t b) { return b == 0x5A; }));
    EXPECT_TRUE(std::equal(loaded.begin() + 2048, loaded.end(), builtin_font().begin() + 2048));
}

TEST_F(TextLookTest, FadeOutDarkensBy2In33FramesAndSlidesThePanelAway)
{
    for (int panel_lines : {0, 1, 8}) {
        SCOPED_TRACE(testing::Message() << "panel of " << panel_lines);
        snapshots.clear();
        display_state.dark = false;
        display_state.display_update = true;
        display_state.pulse_enabled = true;
        platform::vga_set_split_line(sentinel_split);
        fade_out_text(panel_lines);

        ASSERT_EQ(snapshots.size(), 33u);
        for (int i = 0; i < 33; ++i) {
            // For 8 panel lines, step 0 gives 480 - 31 * 128 / 32 = 356, and the split moves 4
            // lines a step towards 480 and past it. For one line, step 0 gives 480 - 496 / 32 =
            // 465 after truncation.
            int expected_split = panel_lines == 0
                                     ? sentinel_split
                                     : 480 - (31 - i) * 16 * panel_lines / 32;
            EXPECT_EQ(snapshots[static_cast<size_t>(i)].split_line, expected_split) << "step " << i;
            if (i > 0) {
                // The palette lags one retrace. Snapshot i shows the palette loaded at step i - 1,
                // which is 2 * i darker, so snapshot 1 is 2 below the screen palette.
                EXPECT_EQ(snapshots[static_cast<size_t>(i)].dac, screen_palette_plus(-2 * i))
                    << "palette loaded at step " << i - 1;
            }
        }
        // After 33 steps the total drop of 66 exceeds any 6-bit DAC value, so every entry is 0.
        EXPECT_EQ(platform::vga.dac, black);
        EXPECT_TRUE(display_state.dark);
        EXPECT_TRUE(display_state.display_update);
        EXPECT_FALSE(display_state.pulse_enabled);
    }
}

TEST_F(TextLookTest, FadeInBrightensBy2In33StepsAndSlidesThePanelIn)
{
    for (int panel_lines : {0, 1, 8}) {
        SCOPED_TRACE(testing::Message() << "panel of " << panel_lines);
        snapshots.clear();
        display_state.dark = true;
        display_state.display_update = true;
        display_state.start_row = 7;
        platform::vga_set_start_row(0);
        platform::vga_set_split_line(sentinel_split);
        fade_in_text(panel_lines);

        // One black frame, 33 steps, one frame on the screen palette.
        ASSERT_EQ(snapshots.size(), 35u);
        EXPECT_EQ(snapshots[0].dac, black);
        for (int i = 0; i < 33; ++i) {
            const Snapshot& shot = snapshots[static_cast<size_t>(i + 1)];
            // For 8 lines the split rises from 480 at step 0 to 480 - 128 = 352 at step 32.
            EXPECT_EQ(shot.split_line, 480 - i * 16 * panel_lines / 32) << "step " << i;
            // Snapshot i + 2 holds what step i loaded: each byte at min(2 * (i + 1), target).
            EXPECT_EQ(snapshots[static_cast<size_t>(i + 2)].dac, screen_palette_plus(2 * (i + 1)))
                << "palette loaded at step " << i;
        }
        // The last frame already pulses colour 5; everything else is the screen palette.
        std::array<uint8_t, 768> expected = display_state.screen_palette;
        // The red byte of colour 5 is pulse_level / 4. Green and blue stay as in the screen
        // palette.
        expected[15] = static_cast<uint8_t>(display_state.pulse_level / 4);
        EXPECT_EQ(platform::vga.dac, expected);
        EXPECT_FALSE(display_state.dark);
        EXPECT_TRUE(display_state.display_update);
        EXPECT_TRUE(display_state.pulse_enabled);
        EXPECT_EQ(platform::vga.start_row, 7) << "the start row goes to the adapter again";
    }
}

TEST_F(TextLookTest, AFadeToWhereTheScreenAlreadyIsChangesNothing)
{
    display_state.dark = true;
    std::array<uint8_t, 768> before = platform::vga.dac;
    fade_out_text(1);
    // Already dark, so fade_out_text lets no retrace pass. Fading in when already bright still
    // waits one frame but leaves the DAC as it was.
    EXPECT_TRUE(snapshots.empty());

    display_state.dark = false;
    fade_in_text(1);
    EXPECT_EQ(snapshots.size(), 1u) << "one frame passes";
    EXPECT_EQ(platform::vga.dac, before);
}

TEST_F(TextLookTest, FadeInFirstLetsAPendingStartRowReachTheAdapter)
{
    display_state.display_update = true;
    display_state.start_row = 9;
    display_state.pending = true;
    fade_in_text(0);
    // One frame more than the 35 of a plain fade in, spent letting the pending start row reach the
    // adapter before the fade.
    EXPECT_EQ(snapshots.size(), 36u);
    EXPECT_EQ(platform::vga.start_row, 9);
}

TEST_F(TextLookTest, FadeInWithUpdatesOffDoesNotWaitForeverForThePendingStartRow)
{
    display_state.display_update = false;
    display_state.start_row = 9;
    display_state.pending = true;
    fade_in_text(0);
    // No extra frame is spent when updates are off. The start row still arrives at the next wait.
    EXPECT_EQ(snapshots.size(), 35u);
    EXPECT_FALSE(display_state.dark);
    wait_frame();
    EXPECT_EQ(platform::vga.start_row, 9);
}

TEST_F(TextLookTest, PulseRunsFrom80To160AndBack)
{
    display_state.pulse_enabled = true;
    const struct {
        int steps, level;
    } cases[] = {{1, 81}, {79, 159}, {80, 160}, {81, 159}, {160, 80}, {161, 81}, {320, 80}};
    int done = 0;
    for (const auto& c : cases) {
        for (; done < c.steps; ++done)
            pulse_highlight();
        EXPECT_EQ(display_state.pulse_level, c.level) << c.steps << " steps";
        const uint8_t* five = &platform::vga.dac[5 * 3];
        // Red is level / 4. For example, level 159 gives 39.
        EXPECT_EQ(five[0], c.level / 4);
        EXPECT_EQ(five[1], 0);
        EXPECT_EQ(five[2], 0);
    }
}

TEST_F(TextLookTest, BlackAndWhitePulsesGreenButOnlyAfterTheFirstFadeIn)
{
    options.black_white = true;
    display_state.display_update = true;
    for (int i = 0; i < 20; ++i)
        idle_frame();
    const uint8_t* five = &platform::vga.dac[5 * 3];
    // Before any fade in, black-and-white mode leaves colour 5 at the screen palette's red of 40.
    EXPECT_EQ(five[0], 40) << "still the red of the screen palette";
    EXPECT_EQ(five[1], 0);

    fade_in_text(1);
    idle_frame();
    int level = display_state.pulse_level;
    EXPECT_EQ(five[0], 0);
    // After the fade in, the pulse drives the green byte of colour 5 instead of the red one.
    EXPECT_EQ(five[1], level / 4);
    EXPECT_EQ(five[2], 0);
}

} // namespace
} // namespace pelda::display
