/*
 * Holds the single panel buffer, which reset_panel blanks to value-initialised cells, and the
 * formatter that writes printf text into any array of 80-cell lines.
 */
#include "display/panel.h"

#include <cstdarg>
#include <cstdio>

namespace pelda::display {

PanelBuffer panel_buffer;

void reset_panel()
{
    panel_buffer = PanelBuffer{};
}

int print_cell(article::Cell* lines, int column, int row, uint8_t attribute, const char* format, ...)
{
    char text[4096];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0)
        return 0;
    // vsnprintf returns the untruncated length, so a 5000-character result is cut to the 4095 kept
    // in text; the returned count includes characters dropped off the line.
    int count = n < static_cast<int>(sizeof text) ? n : static_cast<int>(sizeof text) - 1;
    article::Cell* line = lines + static_cast<size_t>(row) * article::row_cells;
    for (int i = 0; i < count; ++i) {
        int c = column + i;
        if (c < 0 || c >= article::row_cells)
            continue;
        line[c] = {static_cast<uint8_t>(text[i]), attribute};
    }
    return count;
}

} // namespace pelda::display
