// The menu on panel lines 1 to 7 and the title overlay.

#include "display/status_bar.h"

#include "display/display.h"
#include "display/mouse_cell.h"
#include "display/panel.h"
#include "display/screen_driver.h"
#include "issue/issue.h"
#include "platform/backend.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace pelda::display {

namespace {

constexpr int columns = article::row_cells;
constexpr int menu_lines = 7;
constexpr int first_menu_line = 1;
constexpr int action_line = 6;

// Mouse rows while the menu is open stand for panel line row + 1.
constexpr int first_module_row = 1;
constexpr int second_module_row = 3;
constexpr int action_row = 5;

constexpr uint8_t box_horizontal = 0xC4;
constexpr uint8_t box_vertical = 0xB3;

struct Label {
    int column;
    const char* text;
};

// The order must match MenuAction, since run_action takes the field number as the action and
// write_labels indexes this table by action_silence.
constexpr Label action_labels[module_buttons_per_line] = {
    {7, "Export"}, {21, "Redakce"}, {37, "Ticho"}, {51, "Pokra\x87uj"}, {68, "DOS"},
};

enum MenuAction { action_export, action_credits, action_silence, action_continue, action_dos };

using MenuTemplate = std::array<article::Cell, menu_lines * columns>;

article::Cell* template_line(MenuTemplate& t, int panel_line)
{
    return t.data() + (panel_line - first_menu_line) * columns;
}

// The whole line gets the frame attribute; only the end characters differ from the fill.
void frame_line(MenuTemplate& t, int panel_line, uint8_t left, uint8_t fill, uint8_t right)
{
    article::Cell* line = template_line(t, panel_line);
    std::fill_n(line, columns, article::Cell{fill, menu_frame_attribute});
    line[0].character = left;
    line[columns - 1].character = right;
}

// Changes only attributes, field_width cells from field_first_column + field_pitch * k for each
// field k, so characters already there stay.
void colour_fields(MenuTemplate& t, int panel_line, uint8_t attribute)
{
    article::Cell* line = template_line(t, panel_line);
    for (int k = 0; k < module_buttons_per_line; ++k)
        for (int c = 0; c < field_width; ++c)
            line[field_first_column + field_pitch * k + c].attribute = attribute;
}

// Label characters keep their field's attribute; only each label's first cell gets the key
// attribute.
void write_labels(MenuTemplate& t)
{
    article::Cell* line = template_line(t, action_line);
    for (const Label& label : action_labels) {
        for (size_t i = 0; i < std::strlen(label.text); ++i)
            line[label.column + static_cast<int>(i)].character = static_cast<uint8_t>(label.text[i]);
        line[label.column].attribute = action_key_attribute;
    }
    // "Ticho" stands two cells right of its field's start; those two are grey too.
    line[action_labels[action_silence].column - 1].attribute = action_key_attribute;
    line[action_labels[action_silence].column - 2].attribute = action_key_attribute;
}

// Frame lines are laid first because frame_line resets attributes; the field colours and labels
// are written over them afterwards.
MenuTemplate build_menu_template()
{
    MenuTemplate t{};
    frame_line(t, 1, 0xDA, box_horizontal, 0xBF);
    for (int line : {2, 3, 4, 6})
        frame_line(t, line, box_vertical, ' ', box_vertical);
    frame_line(t, 5, 0xC3, box_horizontal, 0xB4);
    frame_line(t, 7, 0xC0, box_horizontal, 0xD9);
    colour_fields(t, 2, module_field_attribute);
    colour_fields(t, 4, module_field_attribute);
    colour_fields(t, action_line, action_field_attribute);
    write_labels(t);
    return t;
}

// Built on the first call and reused by every later menu.
const MenuTemplate& menu_template()
{
    static const MenuTemplate t = build_menu_template();
    return t;
}

// Gives -1 without a hook, which show_module_change and the status line take as no module.
int current_module()
{
    return panel_hooks.current_module != nullptr ? panel_hooks.current_module() : -1;
}

int module_count()
{
    return panel_hooks.module_count != nullptr ? panel_hooks.module_count() : 0;
}

void switch_module(int n)
{
    if (panel_hooks.switch_module != nullptr)
        panel_hooks.switch_module(n);
}

void open_menu()
{
    std::copy(menu_template().begin(), menu_template().end(), panel_buffer.line(first_menu_line));
    for (int i = 0; i < module_count(); ++i)
        draw_module_button(i);
    driver().draw_panel();
    driver().set_panel(panel_menu);
}

// Redraws the new and the old module button, then marks the current module's digit on the status
// line.
void show_module_change(int before)
{
    erase_mouse_cell();
    const int now = current_module();
    if (now >= 0)
        draw_module_button(now);
    if (before >= 0)
        draw_module_button(before);
    // With now = 3, the cell at module_digit_column + 3 gets the full-gauge attribute and the
    // other nine the status attribute; with -1 none is marked.
    for (int k = 0; k < 10; ++k)
        panel_buffer.line(0)[module_digit_column + k].attribute = k == now ? gauge_full_attribute : status_attribute;
    driver().draw_panel();
    draw_mouse_cell();
}

// The field under the mouse column: 0 to 4, or -1 on the frame, the gaps
// between fields and the cells right of the last one.
int field_under(int column)
{
    // Columns 0 to 2, every 2 + field_pitch * k, and columns past 76 are outside fields; columns 3
    // to 1 + field_pitch give field 0.
    if (column <= 2 || (column - 2) % field_pitch == 0 || column > 76)
        return -1;
    return (column - 2) / field_pitch;
}

// Stay keeps the menu loop running, Close and Quit end it, and CreditsShown means the overlay has
// already left the menu.
enum class MenuTurn { Stay, Close, Quit, CreditsShown };

// Export closes the menu after the save hook, if one is set. Credits does nothing unless the issue
// is Deflated. Silence switches to the music_off module and stays.
MenuTurn run_action(int k)
{
    switch (k) {
    case action_export:
        if (panel_hooks.text_save != nullptr)
            panel_hooks.text_save();
        return MenuTurn::Close;
    case action_credits:
        if (issue::state.kind != issue::IssueKind::Deflated)
            return MenuTurn::Stay;
        show_credits();
        return MenuTurn::CreditsShown;
    case action_silence: switch_module(music_off); return MenuTurn::Stay;
    case action_continue: return MenuTurn::Close;
    case action_dos: return MenuTurn::Quit;
    default: return MenuTurn::Stay;
    }
}

// A held button repeats its field's action on every turn: a module button
// restarts its module each time.
MenuTurn menu_turn()
{
    driver().track_mouse();
    if (!platform::mouse.left)
        return MenuTurn::Stay;
    const int k = field_under(platform::mouse.column);
    if (k < 0)
        return MenuTurn::Stay;
    switch (platform::mouse.row) {
    case first_module_row: switch_module(k); return MenuTurn::Stay;
    // Fields on the second module line number after the first line's, so field k there is module k
    // + module_buttons_per_line.
    case second_module_row: switch_module(k + module_buttons_per_line); return MenuTurn::Stay;
    case action_row: return run_action(k);
    default: return MenuTurn::Stay;
    }
}

// Esc or the right button leaves both the menu and the credits overlay.
bool leave_pressed()
{
    return platform::key_state[platform::key_esc] != 0 || platform::mouse.right != 0;
}

// Returns once the right button and Esc are both up, or the backend has closed, so the press that
// left is not read again.
void wait_for_release()
{
    while (platform::mouse.right != 0 && !platform::backend_closed()) {
        wait_frame();
        platform::poll_mouse();
    }
    while (platform::key_state[platform::key_esc] != 0 && !platform::backend_closed())
        wait_frame();
}

// The cell-buffer lines the overlay covers, kept to be put back.
struct SavedLines {
    // The cell-buffer line at the top of the view; cells stays empty when nothing was saved.
    int first = 0;
    std::vector<article::Cell> cells;
};

// Saves one screen of lines from top_line, cut at the buffer's end: top 10, 30 lines and capacity
// 35 save 25 rows.
SavedLines save_visible_lines()
{
    article::CellBuffer& buffer = article::state.cell_buffer;
    SavedLines saved;
    saved.first = driver().top_line;
    const int end = std::min(saved.first + driver().screen_lines, buffer.capacity_rows());
    if (saved.first >= 0 && end > saved.first)
        saved.cells.assign(buffer.row(saved.first), buffer.row(saved.first) + (end - saved.first) * columns);
    return saved;
}

void restore_lines(const SavedLines& saved)
{
    if (!saved.cells.empty())
        std::copy(saved.cells.begin(), saved.cells.end(), article::state.cell_buffer.row(saved.first));
}

// The title screen's box of non-empty cells, at the same place on the screen.
void overlay_title_box()
{
    article::CellBuffer& buffer = article::state.cell_buffer;
    const issue::TitleBox& box = issue::state.title_box;
    const int top = driver().top_line;
    for (int y = box.first_row; y <= box.last_row; ++y) {
        if (top + y < 0 || top + y >= buffer.capacity_rows())
            continue;
        for (int x = box.first_column; x <= box.last_column; ++x) {
            const size_t at = static_cast<size_t>(y * columns + x) * 2;
            buffer.row(top + y)[x] = {issue::state.title_screen[at], issue::state.title_screen[at + 1]};
        }
    }
}

} // namespace

// Returns 1 only when the DOS field was pressed, else 0.
int run_menu()
{
    open_menu();
    MenuTurn turn = MenuTurn::Stay;
    while (turn == MenuTurn::Stay && !leave_pressed()) {
        // The module before the turn is kept so that a switch made by the turn redraws both
        // buttons.
        const int before = current_module();
        turn = menu_turn();
        if (turn == MenuTurn::CreditsShown)
            return 0;  // the overlay has closed the menu already
        if (current_module() != before)
            show_module_change(before);
        // Close and Quit leave at once, without waiting another frame.
        if (turn == MenuTurn::Stay)
            wait_frame();
    }
    driver().set_panel(reader_view.status_line_shown);
    platform::poll_mouse();
    return turn == MenuTurn::Quit ? 1 : 0;
}

void show_credits()
{
    // Saved before the overlay writes the title box into the cell buffer, so the article's lines
    // can be put back.
    const SavedLines saved = save_visible_lines();
    driver().set_panel(reader_view.status_line_shown);
    erase_mouse_cell();
    overlay_title_box();
    const int saved_length = reader_view.article_length;
    // An article shorter than the screen is stretched to a screen for present: with 10 lines and
    // 30 screen lines, 30 lines are drawn, so title rows past the article show.
    reader_view.article_length = std::max(saved_length, driver().screen_lines);
    driver().present();
    platform::poll_mouse();
    while (!leave_pressed()) {
        wait_frame();
        platform::poll_mouse();
    }
    // Lines and length are restored before present, so the article and its scroll limit come back
    // as they were.
    restore_lines(saved);
    reader_view.article_length = saved_length;
    driver().present();
    draw_mouse_cell();
    wait_for_release();
}

} // namespace pelda::display
