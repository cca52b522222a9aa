// The button table: colouring, hit testing and keyboard stepping among the
// buttons of the article on screen.

#include "article/article.h"

#include "issue/issue.h"

#include <algorithm>

namespace pelda::article {

namespace {

// Keeps a cell's foreground nibble, so colouring a button replaces only its background.
constexpr uint8_t foreground_mask = 0x0F;

const LinkRecord& record(int i)
{
    return state.link_table.records[static_cast<size_t>(i)];
}

// The smaller of the stored index and the last record, so neither is read past; -1 when there are
// none.
int last_index()
{
    // The renderer fills records before it sets the index; never read past either.
    return std::min(state.link_table.last_index, static_cast<int>(state.link_table.records.size()) - 1);
}

void colour_link(const LinkRecord& link, uint8_t background)
{
    // Records outside the buffer's rows are skipped, and columns are clipped to 0..79, so a button
    // without text (last = first - 1) colours no cell.
    if (link.row < 0 || link.row >= state.cell_buffer.capacity_rows())
        return;
    Cell* row = state.cell_buffer.row(link.row);
    // Columns past 79 hold no drawn text.
    const int first = std::max(link.first_column, 0);
    const int last = std::min(link.last_column, row_cells - 1);
    for (int c = first; c <= last; ++c)
        row[c].attribute = static_cast<uint8_t>((row[c].attribute & foreground_mask) | background << 4);
}

} // namespace

void set_redraw_hook(RedrawHook hook)
{
    state.redraw = hook;
}

void highlight_link(int n)
{
    const int last = last_index();
    if (last < 0)
        return;
    // Every button is recoloured: with n = 2 of four, button 2 gets background 3 and the others 5;
    // n = -1 leaves all of them on 5.
    for (int i = 0; i <= last; ++i)
        colour_link(record(i), i == n ? selected_background : link_background);
    if (state.redraw != nullptr)
        state.redraw();
    state.selected_link = n;
}

int link_at(int row, int column)
{
    const int last = last_index();
    // Scans in table order, so overlapping buttons resolve to the earliest one.
    for (int i = 0; i <= last; ++i) {
        const LinkRecord& link = record(i);
        if (link.row == row && link.first_column <= column && column <= link.last_column)
            return i;
    }
    return -1;
}

void pick_link_in_view(int top, int bottom, int direction)
{
    const int last = last_index();
    int choice = -1;
    for (int i = 0; i <= last; ++i) {
        const int row = record(i).row;
        if (top < row && row < bottom) {
            choice = i;
            // Forward takes the first button in view; otherwise the loop runs on and keeps the
            // last.
            if (direction > 0)
                break;
        }
    }
    highlight_link(choice);
}

void keep_selection_in_view(int top, int bottom, int direction)
{
    const int selected = state.selected_link;
    // A selection past the table counts as none.
    if (selected >= 0 && selected <= last_index()) {
        const int row = record(selected).row;
        if (top <= row && row <= bottom)
            return;
    }
    pick_link_in_view(top, bottom, direction);
}

int previous_link(int top)
{
    const int last = last_index();
    if (last < 0)
        return -1;
    const int selected = state.selected_link;
    // From a selection, one step back, held within 0..last.
    if (selected >= 0)
        return std::clamp(selected - 1, 0, last);
    // Without a selection, the last button above the view, else the first.
    for (int i = last; i >= 0; --i)
        if (record(i).row < top)
            return i;
    return 0;
}

int next_link(int bottom)
{
    const int last = last_index();
    if (last < 0)
        return -1;
    const int selected = state.selected_link;
    if (selected >= 0)
        return std::min(selected + 1, last);
    // Without a selection, the first button below the view, else the last.
    for (int i = 0; i <= last; ++i)
        if (record(i).row > bottom)
            return i;
    return last;
}

bool is_back_target(const char* target)
{
    return target[0] == '|';
}

// Example: "|300" gives 300 mod 256 = 44; a target not starting with '|' gives 0.
int back_count(const char* target)
{
    if (!is_back_target(target))
        return 0;
    // Taken modulo 256, as the one byte the old reader kept it in.
    return static_cast<uint8_t>(issue::parse_decimal(target + 1));
}

std::string target_article(const char* target)
{
    return std::string("$") + target;
}

} // namespace pelda::article
