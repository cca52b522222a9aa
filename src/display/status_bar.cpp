// The status line and the gauge on panel line 0, and the module buttons of
// the menu.

#include "display/status_bar.h"

#include "display/panel.h"
#include "display/screen_driver.h"

#include <algorithm>

namespace pelda::display {

// Filled by lend_panel_hooks; the hooks used in this file are checked for null before each call.
PanelHooks panel_hooks;

void reset_panel_hooks()
{
    panel_hooks = PanelHooks{};
}

void lend_panel_hooks(const PanelHooks& hooks)
{
    panel_hooks = hooks;
}

namespace {

constexpr int status_columns = article::row_cells;
constexpr int gauge_frame_column = gauge_first_column - 1;  // " " and "[" of the gauge
// With the gauge at columns 68 to 77 its brackets sit at 67 and 78; the digits at columns 2 to 11
// get brackets at 1 and 12.
constexpr int gauge_close_column = gauge_first_column + gauge_cells;
constexpr int digits_frame_column = module_digit_column - 1;
constexpr int digits_close_column = module_digit_column + 10;
// Menu lines of the two rows of module buttons, for modules 0 to 4 and 5 to 9.
constexpr int module_lines[2] = {2, 4};

article::Cell* status_line()
{
    return panel_buffer.line(0);
}

int current_module()
{
    // -1 without music matches no digit and no button index, so nothing is highlighted.
    return panel_hooks.current_module != nullptr ? panel_hooks.current_module() : -1;
}

void put_bracket(int column, char bracket)
{
    print_cell(status_line(), column, 0, bracket_attribute, "%c", bracket);
}

// The status line shows whole titles only: one wider than the line is left
// out rather than cut.
void draw_title()
{
    const std::string& title = article::state.article_title;
    const int n = static_cast<int>(title.size());
    if (n == 0 || n > status_columns)
        return;
    // A 20-character title starts at column 30, with '[' at 28 and ']' at 51; an 80-character one
    // starts at 0 and its brackets fall off the line.
    const int c = (status_columns - n) / 2;
    print_cell(status_line(), c, 0, status_attribute, "%s", title.c_str());
    put_bracket(c - 2, '[');
    put_bracket(c + n + 1, ']');
}

} // namespace

void draw_status_line()
{
    // Blank the whole line first, since print_cell writes only the cells its text covers.
    std::fill_n(status_line(), status_columns, article::Cell{' ', status_attribute});
    // Space, ten empty dots, space from column 67; the brackets written below replace those two
    // spaces.
    print_cell(status_line(), gauge_frame_column, 0, status_attribute, " %s ",
               std::string(gauge_cells, static_cast<char>(gauge_empty)).c_str());
    print_cell(status_line(), digits_frame_column, 0, status_attribute, " 0123456789 ");
    put_bracket(digits_frame_column, '[');
    put_bracket(digits_close_column, ']');
    put_bracket(gauge_frame_column, '[');
    put_bracket(gauge_close_column, ']');
    draw_title();
}

void draw_gauge()
{
    const ScreenDriver& d = driver();
    // Filled cells are position * 10 / limit, in 64 bits against overflow; position 300 of limit
    // 1000 gives 3, and a limit of 0 shows the gauge full.
    int g = d.limit != 0 ? static_cast<int>(int64_t{d.position} * gauge_cells / d.limit) : gauge_cells;
    // Keeps a position past the limit, or a negative one, inside the ten cells.
    g = std::clamp(g, 0, gauge_cells);
    article::Cell* line = status_line();
    for (int i = 0; i < gauge_cells; ++i)
        line[gauge_first_column + i] = i < g ? article::Cell{gauge_full, gauge_full_attribute}
                                             : article::Cell{gauge_empty, status_attribute};
    const int current = current_module();
    for (int k = 0; k < 10; ++k)
        line[module_digit_column + k].attribute = k == current ? gauge_full_attribute : status_attribute;
    // Up to here only the buffer changed; the current driver puts the panel on the screen.
    d.draw_panel();
}

void draw_module_button(int index)
{
    if (index < 0 || panel_hooks.module_file_name == nullptr)
        return;
    std::string name = panel_hooks.module_file_name(index);
    // Keeps only the name after the last '/', '\\' or ':'.
    const size_t slash = name.find_last_of("/\\:");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    const uint8_t attribute = index == current_module() ? current_module_attribute : module_field_attribute;
    const int k = index % module_buttons_per_line;
    const int line = module_lines[index < module_buttons_per_line ? 0 : 1];
    const int field = field_first_column + field_pitch * k;
    // Fills the field with 14 spaces in its colour before the name goes on top.
    print_cell(panel_buffer.cells.data(), field, line, attribute, "%*s", field_width, "");
    const int n = static_cast<int>(name.size());
    // Centres the name: 6 characters start at 33 + 7 - 3 = 37; a name wider than the field runs
    // past it.
    print_cell(panel_buffer.cells.data(), field + field_width / 2 - n / 2, line, attribute, "%s", name.c_str());
}

} // namespace pelda::display
