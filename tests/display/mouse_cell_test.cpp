// The mouse cell: drawn into text memory at the mouse row plus the start
// row, so it rides with the scrolling window, and put back exactly.

#include "display_fixture.h"

namespace pelda::display {
namespace {

// Text memory is filled with letters, so a leftover mouse cell or a wrong restore shows up. The
// mouse range is 80 columns by 30 rows.
class MouseCellTest : public DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        fill_rows_with_letters();
        platform::set_mouse_range(0, 0, 79, 29);
    }

    static const uint8_t* cell(int column, int text_row)
    {
        return platform::text_memory() + text_row * platform::text_row_bytes + column * 2;
    }

    static bool mouse_cell_at(int column, int text_row)
    {
        // The mouse cell is character 0xFE on attribute 0x1F.
        return cell(column, text_row)[0] == 0xFE && cell(column, text_row)[1] == 0x1F;
    }

    static bool letter_at(int column, int text_row)
    {
        // Compares against the fill pattern. For example, text row 11 must hold 'L' on 0x07.
        return cell(column, text_row)[0] == 'A' + text_row % 26 && cell(column, text_row)[1] == 0x07;
    }
};

TEST_F(MouseCellTest, DrawnAtTheMouseRowPlusTheStartRowAndErasedBack)
{
    // Mouse row 3 plus start row 8 puts the cell at text row 11.
    display_state.start_row = 8;
    platform::set_mouse_position(10, 3);
    draw_mouse_cell();
    EXPECT_TRUE(mouse_cell_at(10, 11));
    // The second erase must leave the restored letter untouched.
    draw_mouse_cell();  // drawn already: the saved cell stays the letter
    erase_mouse_cell();
    EXPECT_TRUE(letter_at(10, 11));
    erase_mouse_cell();
    EXPECT_TRUE(letter_at(10, 11));
}

TEST_F(MouseCellTest, FollowsTheStartRowAndTheMouse)
{
    platform::set_mouse_position(79, 29);
    // Row 29 plus 8 gives row 37. After the start row changes, track_mouse_cell erases the old
    // cell and draws it at 29 + 173 = 202.
    display_state.start_row = 8;
    draw_mouse_cell();
    EXPECT_TRUE(mouse_cell_at(79, 37));

    display_state.start_row = 173;  // the hardware-scroll driver moved the text
    track_mouse_cell();
    EXPECT_TRUE(letter_at(79, 37));
    EXPECT_TRUE(mouse_cell_at(79, 202));

    // A mouse move alone also makes track_mouse_cell move the cell, here to row 0 + 173.
    platform::set_mouse_position(0, 0);
    track_mouse_cell();
    EXPECT_TRUE(letter_at(79, 202));
    EXPECT_TRUE(mouse_cell_at(0, 173));
}

TEST_F(MouseCellTest, WithoutAMouseNothingIsDrawn)
{
    // With both the option and the platform mouse turned off, neither draw nor track touches text
    // memory, and the drawn flag stays false.
    options.no_mouse = true;
    platform::mouse_go_without();
    platform::set_mouse_position(5, 5);
    draw_mouse_cell();
    track_mouse_cell();
    EXPECT_TRUE(letter_at(5, 5));
    EXPECT_FALSE(mouse_cell.drawn);
}

TEST_F(MouseCellTest, HideMouseKeepsTheCellAwayWhileKeysScrollUntilTheMouseMoves)
{
    options.hide_mouse = true;
    platform::set_mouse_position(20, 4);
    display_state.start_row = 8;
    draw_mouse_cell();
    EXPECT_TRUE(mouse_cell_at(20, 12));

    // With hide_mouse set, the cell stays erased after the start row moves to 9. It comes back
    // only once the mouse moves, at row 4 + 9 = 13.
    suppress_mouse_cell();  // a scroll by keys
    display_state.start_row = 9;
    track_mouse_cell();
    EXPECT_TRUE(letter_at(20, 12));
    EXPECT_TRUE(letter_at(20, 13));

    platform::set_mouse_position(21, 4);
    track_mouse_cell();
    EXPECT_TRUE(mouse_cell_at(21, 13));
}

TEST_F(MouseCellTest, WithoutHideMouseAScrollLeavesTheCellToFollow)
{
    platform::set_mouse_position(20, 4);
    display_state.start_row = 8;
    draw_mouse_cell();
    // Without hide_mouse, tracking after a suppress redraws the cell at 4 + 9 = 13.
    suppress_mouse_cell();
    display_state.start_row = 9;
    track_mouse_cell();
    EXPECT_TRUE(mouse_cell_at(20, 13));
}

TEST_F(MouseCellTest, AStartRowPastTextMemoryDrawsNothing)
{
    platform::set_mouse_position(3, 29);
    // Mouse row 29 plus start row 190 gives text row 219, which the test treats as past text
    // memory. Nothing is drawn, and the later erase has nothing to put back.
    display_state.start_row = 190;
    draw_mouse_cell();
    EXPECT_FALSE(mouse_cell.drawn);
    erase_mouse_cell();
}

} // namespace
} // namespace pelda::display
