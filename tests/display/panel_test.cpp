// print_cell writes formatted text into 80-cell lines and never past them.

#include "display/panel.h"

#include <gtest/gtest.h>

namespace pelda {
namespace {

using display::panel_buffer;
using display::print_cell;

// Renders one panel line as text, with '.' for any cell whose character is zero, so cells that
// print_cell left alone stand out in the expected strings.
std::string characters(int line)
{
    std::string s;
    for (int c = 0; c < article::row_cells; ++c)
        s += static_cast<char>(panel_buffer.line(line)[c].character ? panel_buffer.line(line)[c].character : '.');
    return s;
}

TEST(PrintCell, WritesWithinTheLineAndDropsTheRest)
{
    // first_written and last_written bound the columns expected to change; -1 means nothing lands
    // on the line. expected_count is the full text length even when part or all of it is dropped.
    struct Case {
        int column;
        const char* text;
        int expected_count;
        int first_written; // -1: none
        int last_written;
    };
    // Column 75 with ten characters fills only columns 75 to 79. Column -3 with "abcdef" puts 'd',
    // 'e' and 'f' in columns 0 to 2, yet still returns 6.
    const Case cases[] = {
        {75, "0123456789", 10, 75, 79},
        {-3, "abcdef", 6, 0, 2},
        {-10, "abc", 3, -1, -1},
        {80, "abc", 3, -1, -1},
        {0, "", 0, -1, -1},
    };
    for (const Case& c : cases) {
        display::reset_panel();
        int n = print_cell(panel_buffer.cells.data(), c.column, 3, 0x1F, "%s", c.text);
        EXPECT_EQ(n, c.expected_count) << c.column;
        for (int col = 0; col < article::row_cells; ++col) {
            bool written = c.first_written >= 0 && col >= c.first_written && col <= c.last_written;
            const article::Cell& cell = panel_buffer.line(3)[col];
            EXPECT_EQ(cell.attribute, written ? 0x1F : 0) << c.column << " col " << col;
            if (written) {
                // The character in column col comes from text index col - column. For column -3,
                // column 0 reads text[3].
                EXPECT_EQ(cell.character, c.text[col - c.column]) << c.column << " col " << col;
            }
        }
        EXPECT_EQ(characters(2), std::string(80, '.'));
        EXPECT_EQ(characters(4), std::string(80, '.'));
    }
}

TEST(PrintCell, FormatsItsArgumentsAndCutsAt4095Characters)
{
    display::reset_panel();
    // "F%d -> %s" with 3 and "SONG.XM" gives "F3 -> SONG.XM", 13 characters written from column 1.
    // Column 0 therefore stays '.'.
    EXPECT_EQ(print_cell(panel_buffer.cells.data(), 1, 0, 0x30, "F%d -> %s", 3, "SONG.XM"), 13);
    EXPECT_EQ(characters(0).substr(0, 14), ".F3 -> SONG.XM");
    std::string huge(5000, 'x');
    // A 5000-character argument reports 4095, the formatted length being capped there.
    EXPECT_EQ(print_cell(panel_buffer.cells.data(), 0, 7, 0x30, "%s", huge.c_str()), 4095);
}

} // namespace
} // namespace pelda
