// The copy driver of -stdmode: the visible lines copied into 80x25 text,
// whole-line steps paced by delays, the panel over the last rows, wipes.

#include "driver_fixture.h"

namespace pelda::display {
namespace {

// Every test here runs with options.std_mode set before select_screen_driver(true) picks the
// driver. The base fixtures have already reset the display and allocated the cell buffer.
class CopyDriverTest : public DriverTest {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        options.std_mode = true;
        select_screen_driver(true);
    }

    static ScreenDriver& cp() { return copy_driver; }

    // Brings a numbered article onto a lit screen at its top, calling open, set_position(0),
    // present and reveal in that order.
    static void show_article(int rows)
    {
        load_numbered_article(rows);
        cp().open();
        cp().set_position(0);
        cp().present();
        cp().reveal();
    }

    // Timing checks take differences of this clock and test them only against lower bounds,
    // because the driver's delays are minimum pauses.
    static uint64_t now_ms() { return platform::backend_time_us() / 1000; }

    // True only when every byte of the row is zero, characters and attributes alike, which is what
    // a wipe leaves behind.
    static bool row_blank(int row)
    {
        for (int i = 0; i < platform::text_row_bytes; ++i)
            if (text_row(row)[i] != 0)
                return false;
        return true;
    }
};

// Ten rows give article_length 11, fewer than the 25 screen lines, so limit is 0 and no scroll
// kind can move top_line. Rows 10 to 24 read as blank (-1).
TEST_F(CopyDriverTest, ShortArticleHasLimitZeroAndBlankRowsPastItsEnd)
{
    show_article(10);
    EXPECT_EQ(cp().screen_lines, 25);
    EXPECT_EQ(platform::vga_text_rows(), 25);
    EXPECT_EQ(cp().limit, 0);
    for (int kind : {scroll_line, scroll_link_step, scroll_page, scroll_to_end}) {
        cp().scroll(+1, kind);
        EXPECT_EQ(cp().top_line, 0) << "kind " << kind;
    }
    for (int row = 0; row < 25; ++row)
        EXPECT_EQ(line_in_row(row), row < 10 ? row : -1) << "row " << row;
    EXPECT_FALSE(display_state.display_update) << "the copy driver never turns display updates on";
}

// 99 rows give article_length 100, so the limit is 100 - 25 = 75. In this driver position counts
// whole lines and equals top_line. After five line steps, a link step goes from 5 to 9.
TEST_F(CopyDriverTest, HeldDownMovesOneLineAStepAtLeastFifteenMillisecondsApart)
{
    show_article(99);
    EXPECT_EQ(cp().limit, 100 - 25);
    uint64_t last = now_ms();
    for (int step = 1; step <= 5; ++step) {
        cp().scroll(+1, scroll_line);
        EXPECT_EQ(cp().top_line, step);
        EXPECT_EQ(cp().position, step);
        EXPECT_GE(now_ms() - last, 15u);
        last = now_ms();
        EXPECT_EQ(line_in_row(0), step);
        EXPECT_EQ(line_in_row(24), step + 24);
    }
    cp().scroll(+1, scroll_link_step);
    EXPECT_EQ(cp().top_line, 9);
}

// A page moves 25 lines and pauses at least 150 ms. At 25 of 75, the gauge's cells 68 to 70 are
// full and 71 is empty. From the end at 75, screen row 23 shows 75 + 23 = 98.
TEST_F(CopyDriverTest, PagesMoveAScreenAndPauseEndsGoToTheLimit)
{
    show_article(99);
    const uint64_t before = now_ms();
    cp().scroll(+1, scroll_page);
    EXPECT_EQ(cp().top_line, 25);
    EXPECT_GE(now_ms() - before, 150u);
    EXPECT_EQ(panel_buffer.line(0)[68].character, gauge_full) << "25 of 75: three squares";
    EXPECT_EQ(panel_buffer.line(0)[70].character, gauge_full);
    EXPECT_EQ(panel_buffer.line(0)[71].character, gauge_empty);

    cp().scroll(+1, scroll_to_end);
    EXPECT_EQ(cp().top_line, 75);
    EXPECT_EQ(line_in_row(23), 98);
    EXPECT_EQ(line_in_row(24), -1) << "the blank row after the article is the last";
    cp().scroll(+1, scroll_page);
    EXPECT_EQ(cp().top_line, 75);
    cp().scroll(-1, scroll_to_end);
    EXPECT_EQ(cp().top_line, 0);
}

// Both the wipe and the opening take at least 390 ms. The clock check on the second conceal shows
// that it returns without any delay at all.
TEST_F(CopyDriverTest, ConcealWipesOnceAndRevealOpensFromTheMiddle)
{
    show_article(99);
    const uint64_t before = now_ms();
    cp().conceal();
    EXPECT_GE(now_ms() - before, 13u * 30u) << "13 steps of 30 ms";
    for (int row = 0; row < 25; ++row)
        EXPECT_TRUE(row_blank(row)) << row;

    const uint64_t again = now_ms();
    cp().conceal();
    EXPECT_EQ(now_ms(), again) << "a second conceal does nothing";

    cp().present();
    EXPECT_TRUE(row_blank(0)) << "present draws nothing on a wiped screen";
    const uint64_t opening = now_ms();
    cp().reveal();
    EXPECT_GE(now_ms() - opening, 13u * 30u);
    EXPECT_EQ(line_in_row(0), 0);
    EXPECT_EQ(line_in_row(24), 24);
}

TEST_F(CopyDriverTest, ATwoLineNoticeConfinesTheMouseToItsSecondLineUntilThePanelGoesBack)
{
    show_article(99);
    platform::set_mouse_position(30, 20);
    print_cell(panel_buffer.cells.data(), 0, 0, 0x30, "STATUS");
    print_cell(panel_buffer.cells.data(), 0, 1, 15, "NOTICE");
    cp().set_panel(panel_status);
    EXPECT_EQ(text_row(24)[0], 'S');
    EXPECT_EQ(line_in_row(23), 23);

    cp().set_panel(panel_notice);
    EXPECT_EQ(text_row(23)[0], 'S');
    EXPECT_EQ(text_row(24)[0], 'N');
    EXPECT_EQ(platform::mouse_driver.max_y, 0) << "one mouse row";
    EXPECT_EQ(display_state.start_row, 24) << "mouse row 0 draws on the notice line";
    EXPECT_EQ(text_row(24)[2 * 30], mouse_cell_character);

    cp().set_panel(panel_status);
    EXPECT_EQ(display_state.start_row, 0);
    EXPECT_EQ(platform::mouse_driver.max_y, 24 * 8);
    platform::poll_mouse();
    EXPECT_EQ(platform::mouse.column, 30);
    EXPECT_EQ(platform::mouse.row, 20);
    EXPECT_EQ(line_in_row(23), 23);
}

} // namespace
} // namespace pelda::display
