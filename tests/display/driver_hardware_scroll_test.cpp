// The hardware-scroll driver: the window of the article in text rows 8 to
// 203, scrolling by start row and row scan one step a frame, the window's
// moves when the view leaves it, and the panel below the split line.

#include "driver_fixture.h"

namespace pelda::display {
namespace {

// select_screen_driver(false) picks the hardware-scroll driver, with the options as the base
// fixture leaves them.
class HardwareScrollTest : public DriverTest {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        select_screen_driver(false);
    }

    static ScreenDriver& hw() { return hardware_scroll_driver; }

    // Opened, the article presented and the text faded in, as the reader does.
    static void show_article(int rows)
    {
        load_numbered_article(rows);
        hw().open();
        hw().set_position(0);
        hw().present();
        hw().reveal();
    }

    // The text rows from the start row on hold the lines from top_line on:
    // what the screen shows once the start row reaches the adapter.
    static void expect_window_holds_view()
    {
        // When row_scan is nonzero the top line is partly scrolled off, so one more text row shows
        // at the bottom and is checked too.
        const int rows = hw().screen_lines + (display_state.row_scan != 0 ? 1 : 0);
        // The last counted line is the blank row, so lines from rendered on must read as blank
        // (-1).
        const int rendered = reader_view.article_length - 1;
        for (int i = 0; i < rows; ++i) {
            const int line = hw().top_line + i;
            ASSERT_EQ(line_in_row(display_state.start_row + i), line < rendered ? line : -1)
                << "position " << hw().position << ", screen row " << i << ", start row " << display_state.start_row;
        }
        // Position is in scan lines, 16 to a text line. For example, position 1000 gives top_line
        // 62 and row_scan 1000 % 16 = 8.
        EXPECT_EQ(display_state.row_scan, hw().position % 16);
    }

    // Screen row i should show line position / 16 + i. For example, position 776 gives 48, 49, 50
    // and so on.
    static std::vector<int> expected_screen(int position)
    {
        std::vector<int> lines;
        for (int i = 0; i < hw().screen_lines; ++i)
            lines.push_back(position / 16 + i);
        return lines;
    }
};

// Every kind is tried in both directions. After a retrace the composed frame has 30 rows: ten
// numbered rows and 20 blank ones.
TEST_F(HardwareScrollTest, ShortArticleHasLimitZeroAndNoScrollLeavesTheTop)
{
    show_article(10);
    EXPECT_EQ(hw().limit, 0);
    for (int kind : {scroll_line, scroll_link_step, scroll_page, scroll_to_end})
        for (int direction : {+1, -1}) {
            hw().scroll(direction, kind);
            EXPECT_EQ(hw().position, 0) << "kind " << kind << " direction " << direction;
            EXPECT_EQ(hw().top_line, 0);
        }
    platform::wait_retrace();
    std::vector<int> shown = shown_lines();
    ASSERT_EQ(shown.size(), 30u);
    for (int row = 0; row < 30; ++row)
        EXPECT_EQ(shown[static_cast<size_t>(row)], row < 10 ? row : -1) << "rows past the end are blank";
}

TEST_F(HardwareScrollTest, PageDownNearTheEndStopsExactlyAtTheLimit)
{
    show_article(99);  // L = 100: limit (100 - 30) x 16
    // (100 - 30) * 16 = 1120.
    ASSERT_EQ(hw().limit, 1120);
    hw().set_position(1000);  // not a whole line
    // A 480-scan-line page from 1000 would reach 1480, so it is clamped to the limit of 1120.
    hw().scroll(+1, scroll_page);
    EXPECT_EQ(hw().position, 1120);
    expect_window_holds_view();

    const uint64_t before = frames();
    hw().scroll(+1, scroll_page);
    EXPECT_EQ(hw().position, 1120);
    EXPECT_EQ(frames(), before) << "a page with nowhere to go takes no step";
}

TEST_F(HardwareScrollTest, PagesAndEndsMoveOneStepAFrameWithTheGaugeFollowing)
{
    // 300 lines give limit (300 - 30) * 16 = 4320. One page is 30 lines, which is 480 scan lines,
    // and 480 / 4320 is about 0.11.
    show_article(299);
    const uint64_t before = frames();
    hw().scroll(+1, scroll_page);
    EXPECT_EQ(hw().position, 480);
    EXPECT_EQ(frames() - before, 30u) << "16 scan lines a frame";
    EXPECT_EQ(panel_buffer.line(0)[68].character, gauge_full) << "0.1 of the way down shows one square";
    EXPECT_EQ(panel_buffer.line(0)[69].character, gauge_empty);

    hw().set_position(8);
    const uint64_t home = frames();
    hw().scroll(-1, scroll_to_end);
    EXPECT_EQ(hw().position, 0);
    EXPECT_EQ(frames() - home, 1u) << "Home from 8 is one step of 32";

    // The end key reaches the limit, and the window is checked there too.
    hw().scroll(+1, scroll_to_end);
    EXPECT_EQ(hw().position, hw().limit);
    expect_window_holds_view();
}

TEST_F(HardwareScrollTest, ScrollingDownAndBackShowsWhatDirectPositioningShows)
{
    // 500 lines give limit (500 - 30) * 16 = 7520. Each line step moves 8 scan lines, so the loop
    // ends exactly at the limit. On every 97th step two retraces pass before the composed frame is
    // compared, so the frame shows the new start row.
    show_article(499);
    std::vector<int> samples;
    for (int p = 0; p < hw().limit; p += 8) {
        hw().scroll(+1, scroll_line);
        expect_window_holds_view();
        if ((p / 8) % 97 == 0) {
            platform::wait_retrace();
            platform::wait_retrace();
            EXPECT_EQ(shown_lines(), expected_screen(hw().position)) << "down at " << hw().position;
            samples.push_back(hw().position);
        }
    }
    ASSERT_EQ(hw().position, hw().limit);
    while (hw().position > 0) {
        hw().scroll(-1, scroll_line);
        expect_window_holds_view();
    }

    for (int p : samples) {
        // Each sample starts from reset drivers and a reloaded article. The window is therefore
        // built by direct positioning alone, not by the scroll history above.
        reset_screen_drivers();
        show_article(499);
        hw().set_position(p);
        expect_window_holds_view();
        platform::wait_retrace();
        platform::wait_retrace();
        EXPECT_EQ(shown_lines(), expected_screen(p)) << "direct at " << p;
    }
}

TEST_F(HardwareScrollTest, LeavingTheWindowMovesItAndRefillsTheRestTwoCallsLater)
{
    show_article(399);
    hw().set_position(165 * 16);
    ASSERT_EQ(display_state.start_row, 173);  // d = 8: row 173 holds line 165
    ASSERT_EQ(line_in_row(40), 32);

    hw().set_position(166 * 16);
    EXPECT_EQ(display_state.start_row, 9) << "d becomes -157";
    for (int row = 8; row <= 39; ++row)
        EXPECT_EQ(line_in_row(row), row + 157) << "rows 8 to 39 at once";
    EXPECT_EQ(line_in_row(40), 32) << "the rest waits";
    hw().set_position(166 * 16);
    EXPECT_EQ(line_in_row(40), 32);
    hw().set_position(166 * 16);
    for (int row = 8; row <= 203; ++row)
        ASSERT_EQ(line_in_row(row), row + 157) << "two calls later, row " << row;

    hw().set_position(164 * 16);
    EXPECT_EQ(display_state.start_row, 172) << "back at d = 8";
    for (int row = 172; row <= 203; ++row)
        EXPECT_EQ(line_in_row(row), row - 8);
    EXPECT_EQ(line_in_row(171), 328) << "the rest waits";
    hw().set_position(164 * 16);
    hw().set_position(164 * 16);
    EXPECT_EQ(line_in_row(8), 0);
    EXPECT_EQ(line_in_row(171), 163);
}

TEST_F(HardwareScrollTest, OnADarkScreenTheWindowIsRebuiltAroundTheViewAtOnce)
{
    show_article(399);
    hw().conceal();
    hw().open();
    hw().set_position(300 * 16);
    hw().present();
    expect_window_holds_view();
}

TEST_F(HardwareScrollTest, ThePanelSlidesInBelowTheSplitLineOnlyWhenTheScreenIsLit)
{
    // The article is presented but not revealed, so the screen stays dark.
    load_numbered_article(99);
    hw().open();
    hw().set_position(0);
    hw().present();
    const uint64_t dark = frames();
    hw().set_panel(panel_menu);
    EXPECT_EQ(hw().panel_lines, 8);
    EXPECT_EQ(frames(), dark) << "no slide on a dark screen";
    hw().set_panel(panel_hidden);

    hw().reveal();
    print_cell(panel_buffer.cells.data(), 0, 0, 0x30, "STATUS");
    hw().draw_panel();
    const uint64_t lit = frames();
    hw().set_panel(panel_status);
    // The status panel is one line, 16 scan lines. Covering 0 to 16 one scan line a frame counts
    // 17 frames, and the split line ends at 480 - 16.
    EXPECT_EQ(frames() - lit, 17u) << "one scan line a frame, both ends included";
    EXPECT_EQ(platform::vga.split_line, 30 * 16 - 16);
    platform::wait_retrace();
    EXPECT_EQ(platform::shown_text_rows().back().substr(0, 6), "STATUS");
    EXPECT_EQ(shown_lines()[28], 28);

    const uint64_t menu = frames();
    hw().set_panel(panel_menu);
    // The menu is 8 lines, 128 scan lines. Going from 16 to 128 in steps of 4 takes 28 steps,
    // which is 29 frames counting both ends.
    EXPECT_EQ(frames() - menu, 29u) << "four scan lines a frame for more than a line";
    EXPECT_EQ(platform::vga.split_line, 30 * 16 - 128);
}

TEST_F(HardwareScrollTest, TheMenuMovesTheMouseOverItsLinesAndGivesItBack)
{
    // The mouse is placed after the status panel is up, so its (30, 20) is the position the menu
    // must give back.
    show_article(99);
    hw().set_panel(panel_status);
    platform::set_mouse_position(30, 20);
    const int article_start_row = display_state.start_row;

    hw().set_panel(panel_menu);
    EXPECT_EQ(display_state.start_row, 1) << "mouse row r draws on panel line r + 1";
    EXPECT_FALSE(display_state.display_update);
    // A max_y of 48 at 8 units a row allows mouse rows 0 to 6, one for each menu line below the
    // first.
    EXPECT_EQ(platform::mouse_driver.max_y, 6 * 8);

    hw().set_panel(panel_status);
    EXPECT_EQ(display_state.start_row, article_start_row);
    EXPECT_TRUE(display_state.display_update);
    platform::poll_mouse();
    EXPECT_EQ(platform::mouse.column, 30);
    EXPECT_EQ(platform::mouse.row, 20);
}

// std_vga must be set before show_article opens the driver. 100 lines then give limit (100 - 25) *
// 16 = 1200.
TEST_F(HardwareScrollTest, StdVgaGivesTwentyFiveLines)
{
    options.std_vga = true;
    show_article(99);
    EXPECT_EQ(hw().screen_lines, 25);
    EXPECT_EQ(display_state.screen_lines, 25);
    EXPECT_EQ(hw().limit, (100 - 25) * 16);
    EXPECT_EQ(platform::vga_text_rows(), 25);
}

} // namespace
} // namespace pelda::display
