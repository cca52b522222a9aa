#pragma once
// The bottom panel's eight lines (line 0 the status line, lines 1 to 7 the
// menu or a notice) and the one routine that prints formatted text into any
// buffer of 80-cell lines.

#include "article/article.h"

#include <array>

namespace pelda::display {

constexpr int panel_line_count = 8;

struct PanelBuffer {
    std::array<article::Cell, panel_line_count * article::row_cells> cells{};

    article::Cell* line(int n) { return cells.data() + static_cast<size_t>(n) * article::row_cells; }
    const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(cells.data()); }
};

extern PanelBuffer panel_buffer;
void reset_panel();

// Formats the arguments (printf directives, at most 4095 characters) and
// writes character i into line `row` of `lines` at column + i with the
// given attribute. Characters whose column lies outside 0..79 are dropped,
// nothing wraps. Returns the number of characters formatted.
int print_cell(article::Cell* lines, int column, int row, uint8_t attribute, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

} // namespace pelda::display
