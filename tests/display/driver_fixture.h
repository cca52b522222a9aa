#pragma once
// A rendered article of numbered lines for the screen drivers: cell line i
// reads "L" and i in five digits, so any text-memory row tells which line
// it holds. The mouse rests in the last column, away from the numbers.

#include "display_fixture.h"

#include "article/article.h"
#include "display/panel.h"
#include "display/screen_driver.h"
#include "display/status_bar.h"
#include "platform/backend.h"
#include "platform/keyboard.h"

#include <cstdio>
#include <string>

namespace pelda::display {

class DriverTest : public DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        ASSERT_TRUE(article::allocate_cell_buffer());
        platform::set_mouse_position(79, 0);  // the mouse cell stays clear of the line numbers
    }

    // An article of `rows` numbered rows; L is rows + 1, the blank row after.
    static void load_numbered_article(int rows)
    {
        for (int line = 0; line < rows; ++line) {
            char text[16];
            std::snprintf(text, sizeof text, "L%05d", line);
            article::Cell* cells = article::state.cell_buffer.row(line);
            for (int c = 0; c < article::row_cells; ++c)
                cells[c] = {c < 6 ? static_cast<uint8_t>(text[c]) : static_cast<uint8_t>('.'), 0x07};
        }
        reader_view.article_length = rows + 1;
    }

    static const uint8_t* text_row(int row)
    {
        return platform::text_memory() + row * platform::text_row_bytes;
    }

    // The cell line a text-memory row holds, -1 for a blank row, -2 for anything else.
    static int line_in_row(int row)
    {
        const uint8_t* cells = text_row(row);
        if (cells[0] == 0)
            return -1;
        if (cells[0] != 'L')
            return -2;
        int line = 0;
        for (int c = 1; c < 6; ++c)
            line = line * 10 + (cells[c * 2] - '0');
        return line;
    }

    // The cell line each shown screen row holds, from the composed frame.
    static std::vector<int> shown_lines()
    {
        std::vector<int> lines;
        for (const std::string& row : platform::shown_text_rows()) {
            if (row[0] != 'L') {
                lines.push_back(row[0] == 0 ? -1 : -2);
                continue;
            }
            lines.push_back(std::stoi(row.substr(1, 5)));
        }
        return lines;
    }

    static uint64_t frames()
    {
        return platform::retrace_count();
    }
};

} // namespace pelda::display
