// The emulated mouse driver: cells from the pointer's pixels, the range it
// is held in, and the no-mouse flag that silences all of it.

#include "headless_fixture.h"

#include "platform/backend_record.h"

#include <gtest/gtest.h>

namespace pelda::platform {
namespace {

using MouseTest = HeadlessTest;

TEST_F(MouseTest, ThePointerIsReadInCellsInTextAndGraphicsModes)
{
    vga_set_480_lines();
    set_mouse_range(0, 0, 79, 29);
    struct Case {
        int pixel_x, pixel_y, column, row;
    };
    // Text cells are 8 pixels wide and 16 scan lines high.
    const Case text_cases[] = {{0, 0, 0, 0}, {7, 15, 0, 0}, {8, 16, 1, 1}, {85, 37, 10, 2}, {639, 479, 79, 29}};
    for (const Case& c : text_cases) {
        mouse_moved_to_pixel(c.pixel_x, c.pixel_y);
        poll_mouse();
        EXPECT_EQ(mouse.column, c.column) << c.pixel_x << "," << c.pixel_y;
        EXPECT_EQ(mouse.row, c.row) << c.pixel_x << "," << c.pixel_y;
    }
    ASSERT_TRUE(vga_set_graphics_mode(640, 480, 8));
    mouse_moved_to_pixel(85, 37);
    poll_mouse();
    EXPECT_EQ(mouse.column, 10);
    EXPECT_EQ(mouse.row, 4);
}

TEST_F(MouseTest, TheRangeHoldsThePointerAndItsSetPosition)
{
    vga_set_480_lines();
    set_mouse_range(0, 0, 79, 6);
    mouse_moved_to_pixel(400, 400);
    poll_mouse();
    EXPECT_EQ(mouse.column, 50);
    EXPECT_EQ(mouse.row, 6);
    set_mouse_position(90, 3);
    poll_mouse();
    EXPECT_EQ(mouse.column, 79);
    EXPECT_EQ(mouse.row, 3);
    // A range given from its far end is the same range.
    set_mouse_range(20, 10, 10, 5);
    poll_mouse();
    EXPECT_EQ(mouse.column, 20);
    EXPECT_EQ(mouse.row, 5);
    set_mouse_position(12, 7);
    poll_mouse();
    EXPECT_EQ(mouse.column, 12);
    EXPECT_EQ(mouse.row, 7);
}

// A range lower on the screen (the menu's seven lines under the status
// line of the 80x30 screen) is reached where the screen shows it.
TEST_F(MouseTest, ARangeShownLowerOnTheScreenIsReachedWhereItIsShown)
{
    vga_set_480_lines();
    mouse_moved_to_pixel(400, 28 * 16 + 3); // over screen row 28
    set_mouse_range(0, 0, 79, 6);
    set_mouse_screen_origin(23);
    poll_mouse();
    EXPECT_EQ(mouse.row, 5) << "the pointer already there counts at once";
    mouse_moved_to_pixel(400, 5 * 16);
    poll_mouse();
    EXPECT_EQ(mouse.row, 0) << "above the range it stops at its first row";
    set_mouse_position(10, 6);
    int x = 0, y = 0;
    mouse_driver_pixel(&x, &y);
    EXPECT_EQ(y, 29 * 16) << "a moved pointer is put where its cell is shown";
    set_mouse_screen_origin(0);
    set_mouse_range(0, 0, 79, 29);
    mouse_moved_to_pixel(400, 28 * 16);
    poll_mouse();
    EXPECT_EQ(mouse.row, 28);
}

TEST_F(MouseTest, ButtonsReadAsTheDriverReportsThem)
{
    const int buttons[] = {0, 1, 2};
    for (int button : buttons) {
        mouse_button_event(button, true);
        poll_mouse();
        EXPECT_EQ(mouse.left, button == 0 ? 1 : 0);
        EXPECT_EQ(mouse.right, button == 1 ? 1 : 0);
        EXPECT_EQ(mouse.middle, button == 2 ? 1 : 0);
        mouse_button_event(button, false);
        poll_mouse();
        EXPECT_EQ(mouse.left + mouse.right + mouse.middle, 0);
    }
}

TEST_F(MouseTest, WithoutAMouseNothingMovesOrClicks)
{
    mouse_go_without();
    mouse_moved_to_pixel(100, 100);
    mouse_button_event(0, true);
    set_mouse_position(40, 10);
    set_mouse_range(5, 5, 6, 6);
    poll_mouse();
    EXPECT_EQ(mouse.left, 0);
    EXPECT_EQ(mouse.column, 0);
    EXPECT_EQ(mouse.row, 0);
}

TEST_F(MouseTest, TheHeadlessBackendAlwaysHasAPointer)
{
    EXPECT_NE(detect_mouse(), 0);
}

} // namespace
} // namespace pelda::platform
