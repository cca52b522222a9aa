#include "article/article.h"

#include "program/messages.h"

#include <cstring>
#include <new>

namespace pelda::article {

ArticleState state;

bool allocate_cell_buffer()
{
    try {
        state.cell_buffer.cells.assign(static_cast<size_t>(initial_rows) * row_cells, Cell{0, 0});
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Adds 200 zero rows. The buffer never exceeds 60200 rows (the renderer stops
// at 60000), so a failure here means the machine is out of memory, which the
// program treats as fatal everywhere.
void grow_cell_buffer()
{
    std::vector<Cell>& cells = state.cell_buffer.cells;
    try {
        cells.resize(cells.size() + static_cast<size_t>(growth_rows) * row_cells, Cell{0, 0});
    } catch (const std::bad_alloc&) {
        platform::fail(platform::Chyba::OutOfMemory);
    }
}

void clear_rows_from(int first_row)
{
    CellBuffer& buffer = state.cell_buffer;
    const int rows = buffer.capacity_rows() - first_row;
    if (rows > 0)
        std::memset(static_cast<void*>(buffer.row(first_row)), 0, static_cast<size_t>(rows) * row_bytes);
}

} // namespace pelda::article
