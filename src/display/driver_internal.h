#pragma once
// Inside the display: what the two screen drivers share and the resets of
// their private state.

#include "article/article.h"

namespace pelda::display {

// Copies cell-buffer line `line` into text-memory row `row`; lines outside
// the buffer's storage and rows outside text memory are left alone.
void copy_cell_line(int line, int row);

// Copies panel line `line` into text-memory row `row`.
void copy_panel_line(int line, int row);

void reset_hardware_scroll();
void reset_copy_driver();

} // namespace pelda::display
