/*
 * Lets the -html reader mark picture rows. take_pristine_article runs for each drawn article: it
 * sizes the marks to the article's lines and copies its rendered cells. Clicks then mark or clear
 * one line at a time, and Alt applies the exporter's automatic choice to all lines. Either way the
 * live cell buffer is recoloured from the pristine copy. Space hands the marks and the pristine
 * cells to the exporter for conversion.
 */
#include "shell/html_marking.h"

#include "display/mouse_cell.h"
#include "display/screen_driver.h"
#include "export/html.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "program/options.h"
#include "shell/reader.h"

#include <algorithm>

namespace pelda::shell {

HtmlMarks html_marks;

void reset_html_marks()
{
    html_marks = HtmlMarks{};
}

namespace {

using display::driver;
using display::reader_view;

// A marked line shows on a light grey background.
constexpr uint8_t marked_background = 0x70;

int line_under_mouse()
{
    return driver().top_line + platform::mouse.row;
}

bool is_article_line(int line)
{
    // Only lines covered by the marks taken for this article count, so a click below the article's
    // end is ignored.
    return line >= 0 && line < static_cast<int>(html_marks.marked_rows.size());
}

// Marks or unmarks one line, colouring it in the live cell buffer; the
// pristine copy keeps the article's own colours for unmarking and pictures.
void set_mark(int line, bool marked)
{
    html_marks.marked_rows[static_cast<size_t>(line)] = marked ? 1 : 0;
    article::Cell* live = article::state.cell_buffer.row(line);
    // The pristine copy is laid out like the cell buffer, row_cells cells per line.
    const article::Cell* pristine = html_marks.pristine_cells.data() + static_cast<size_t>(line) * article::row_cells;
    for (int c = 0; c < article::row_cells; ++c)
        live[c].attribute = marked ? static_cast<uint8_t>(live[c].attribute | marked_background) : pristine[c].attribute;
}

void remark_line_under_mouse(bool marked)
{
    const int line = line_under_mouse();
    if (!is_article_line(line))
        return;
    display::erase_mouse_cell();
    set_mark(line, marked);
    driver().present();
    display::draw_mouse_cell();
}

bool held(uint8_t key)
{
    return platform::key_state[key] != 0;
}

void show_progress(exporter::ConversionStep step)
{
    switch (step) {
    case exporter::ConversionStep::started:
        driver().draw_panel();
        driver().set_panel(display::panel_notice);
        break;
    case exporter::ConversionStep::file_named: driver().draw_panel(); break;
    case exporter::ConversionStep::finished: driver().set_panel(reader_view.status_line_shown); break;
    }
}

void mark_automatically()
{
    const int length = reader_view.article_length;
    std::vector<uint8_t> marks = exporter::automatic_marks(html_marks.pristine_cells, length);
    display::erase_mouse_cell();
    // The blank last line keeps whatever it had; every text line takes the new mark.
    for (int line = 0; line + 1 < length && line < static_cast<int>(marks.size()); ++line)
        set_mark(line, marks[static_cast<size_t>(line)] != 0);
    driver().present();
    display::draw_mouse_cell();
}

} // namespace

void take_pristine_article(int article_length)
{
    // A negative length counts as zero lines, which leaves both copies empty.
    const auto lines = static_cast<size_t>(std::max(article_length, 0));
    html_marks.marked_rows.assign(lines, 0);
    const article::Cell* first = article::state.cell_buffer.row(0);
    html_marks.pristine_cells.assign(first, first + lines * article::row_cells);
}

void connect_html_progress()
{
    exporter::set_conversion_hook(show_progress);
}

void unmark_on_request()
{
    if (!options.html)
        return;
    // Ctrl with the left button unmarks; mark_clicked_line skips the same case, so a single click
    // never both marks and unmarks.
    if (platform::mouse.middle || (platform::mouse.left && held(platform::key_ctrl)))
        remark_line_under_mouse(false);
}

void mark_clicked_line()
{
    // A click that already followed a button earlier in this pass has set leave_article, so it
    // marks nothing.
    if (!options.html || !platform::mouse.left || reader.leave_article || held(platform::key_ctrl))
        return;
    remark_line_under_mouse(true);
}

void convert_or_mark_all()
{
    if (!options.html)
        return;
    // Space and Alt are checked separately: holding both converts with the current marks and then
    // marks automatically.
    if (held(platform::key_space)) {
        exporter::ArticleRows rows{html_marks.marked_rows, html_marks.pristine_cells, reader_view.article_length};
        exporter::convert_article(reader.current_article, rows);
    }
    if (held(platform::key_alt))
        mark_automatically();
}

} // namespace pelda::shell
