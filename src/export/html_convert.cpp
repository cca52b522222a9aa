// The conversion of one article: each run of marked rows drawn with the
// text font into a GIF picture, then the page.

#include "display/font.h"
#include "display/panel.h"
#include "export/html.h"
#include "export/html_internal.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/output_files.h"
#include "platform/vga.h"

#include <algorithm>

namespace pelda::exporter {

HtmlState html_state;

void reset_html()
{
    html_state = HtmlState{};
}

void set_conversion_hook(ConversionHook progress)
{
    html_state.progress = progress;
}

namespace {

using platform::glyph_height;
using platform::glyph_width;
constexpr int picture_width = article::row_cells * glyph_width; // 640
constexpr int text_bits_per_pixel = 4;
constexpr uint8_t panel_attribute = 15; // white on black
constexpr int panel_file_column = 24;   // right after the notice "Konvertuji do HTML:"
constexpr size_t page_stem_length = 8;  // the DOS names the pages always had
constexpr size_t picture_stem_length = 6; // leaves room for the run number in eight

std::string_view without_dollar(std::string_view name)
{
    return name.starts_with('$') ? name.substr(1) : name;
}

void report(ConversionStep step)
{
    if (html_state.progress != nullptr)
        html_state.progress(step);
}

article::Cell cell_at(const ArticleRows& rows, int row, int column)
{
    const size_t i = static_cast<size_t>(row) * article::row_cells + static_cast<size_t>(column);
    return i < rows.pristine_cells.size() ? rows.pristine_cells[i] : article::Cell{0, 0};
}

bool marked(const ArticleRows& rows, int row)
{
    return static_cast<size_t>(row) < rows.marked_rows.size() && rows.marked_rows[static_cast<size_t>(row)] != 0;
}

// The rows first..first+count-1 as the screen shows them: glyphs of the
// current font, foreground in the low nibble, background in bits 4 to 6
// (the top bit is blinking on the screen, not a colour).
std::vector<uint8_t> draw_rows(const ArticleRows& rows, int first, int count)
{
    const display::FontTable& font = display::font_table();
    std::vector<uint8_t> bitmap(static_cast<size_t>(picture_width) * glyph_height * static_cast<size_t>(count));
    for (int r = 0; r < count; ++r) {
        for (int c = 0; c < article::row_cells; ++c) {
            const article::Cell cell = cell_at(rows, first + r, c);
            const auto foreground = static_cast<uint8_t>(cell.attribute & 0x0F);
            const auto background = static_cast<uint8_t>((cell.attribute >> 4) & 0x07);
            for (int y = 0; y < glyph_height; ++y) {
                const uint8_t bits = font[static_cast<size_t>(cell.character) * glyph_height + static_cast<size_t>(y)];
                uint8_t* out = bitmap.data() + (static_cast<size_t>(r * glyph_height + y) * picture_width) +
                               static_cast<size_t>(c * glyph_width);
                for (int b = 0; b < glyph_width; ++b)
                    out[b] = (bits >> (7 - b)) & 1 ? foreground : background;
            }
        }
    }
    return bitmap;
}

// The GIF writer fills a temporary of its own, which then takes the run's
// name, or a free name when that holds another file. Returns the name the
// picture went under, or "" when it was not written.
std::string write_run_picture(const ArticleRows& rows, const platform::OutputRequest& request, int first, int count)
{
    const std::string& wanted = request.names.front();
    show_file_on_panel(wanted);
    platform::OutputTemporary temporary = platform::create_output_temporary(request);
    if (temporary.fd < 0) {
        platform::mark_outputs_incomplete();
        platform::console_print(" \x10 Nelze zapsat soubor %s\n", wanted.c_str());
        return {};
    }
    const std::vector<uint8_t> bitmap = draw_rows(rows, first, count);
    const GifPicture picture{picture_width, glyph_height * count, false, 0, text_bits_per_pixel, text_palette};
    write_gif(temporary.path, picture, [&](int x, int y) {
        return bitmap[static_cast<size_t>(y) * picture_width + static_cast<size_t>(x)];
    });
    const platform::OutputResult placed = platform::place_output(request, temporary);
    platform::report_output(wanted, placed);
    if (placed.status == platform::OutputStatus::Failed)
        platform::console_print(" \x10 Nelze zapsat soubor %s\n", wanted.c_str());
    return placed.ok() ? placed.name : std::string();
}

// Every maximal run of marked lines, the blank last line included, in
// order; the runs are numbered from 0 as the page numbers its images.
// Returns the names the pictures went under ("" for one not written).
std::vector<std::string> write_run_pictures(const std::string& article_name, const ArticleRows& rows)
{
    const std::string stem(without_dollar(article_name));
    std::vector<std::string> written;
    int first = -1;
    for (int row = 0; row <= rows.article_length; ++row) {
        const bool in_run = row < rows.article_length && marked(rows, row);
        if (in_run && first < 0)
            first = row;
        if (!in_run && first >= 0) {
            const int run = static_cast<int>(written.size());
            const std::string name = run_picture_name(stem, run);
            const std::string purpose = "rows:" + std::to_string(run) + ":" + article_name;
            written.push_back(name.empty() ? std::string()
                                           : write_run_picture(rows, {platform::free_name_candidates(name), purpose},
                                                               first, row - first));
            first = -1;
        }
    }
    return written;
}

} // namespace

std::string ascii_lower(std::string_view text)
{
    std::string out;
    for (char c : text)
        out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; // whatever the locale
    return out;
}

void show_file_on_panel(const std::string& name)
{
    article::Cell* panel = display::panel_buffer.cells.data();
    display::print_cell(panel, panel_file_column, 1, panel_attribute, "            ");
    display::print_cell(panel, panel_file_column, 1, panel_attribute, "%s", name.c_str());
    report(ConversionStep::file_named);
}

std::string page_file_name(std::string_view name)
{
    const std::string stem = platform::safe_file_name(ascii_lower(name.substr(0, page_stem_length)));
    return stem.empty() ? std::string() : stem + ".html";
}

std::string run_picture_name(std::string_view name, int run)
{
    return platform::safe_file_name(ascii_lower(name.substr(0, picture_stem_length)) + std::to_string(run) + ".gif");
}

std::vector<uint8_t> automatic_marks(std::span<const article::Cell> cells, int article_length)
{
    std::vector<uint8_t> marks(static_cast<size_t>(std::max(article_length, 0)), 0);
    for (int row = 0; row + 1 < article_length; ++row) {
        for (int c = 0; c < article::row_cells; ++c) {
            const size_t i = static_cast<size_t>(row) * article::row_cells + static_cast<size_t>(c);
            const uint8_t ch = i < cells.size() ? cells[i].character : ' ';
            if (ch < 0x20 || ch > 0xA9) {
                marks[static_cast<size_t>(row)] = 1;
                break;
            }
        }
    }
    return marks;
}

platform::OutputResult convert_article(const std::string& article_name, const ArticleRows& rows)
{
    display::print_cell(display::panel_buffer.cells.data(), 0, 1, panel_attribute,
                        " \xFE Konvertuji do HTML:                ");
    report(ConversionStep::started);
    const std::vector<std::string> pictures = write_run_pictures(article_name, rows);
    const std::string page = page_file_name(without_dollar(article_name));
    platform::OutputResult result;
    if (!page.empty()) {
        show_file_on_panel(page);
        result = write_page(page, article_name, rows, pictures);
        platform::report_output(page, result);
    } else {
        platform::mark_outputs_incomplete();
    }
    report(ConversionStep::finished);
    return result;
}

} // namespace pelda::exporter
