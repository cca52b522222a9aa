#pragma once
// Pages for the web that look like the text screen: every row of cells is a
// line of real text (UTF-8) in a web font drawn from the reader's own 8x16
// font, on a grid of 80 cells of 8x16 CSS pixels, the sixteen text colours as
// classes of one stylesheet and buttons as links. The text can be selected,
// searched and read aloud; the page keeps the screen's pixels at 1x and 2x.

#include "article/article.h"
#include "platform/compose.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pelda::exporter {

constexpr int screen_text_colours = 16;

// The sixteen text colours as the reader's screen shows them (0x00RRGGBB):
// the BIOS palette of text mode 3 with colour 5 the dark red of the buttons.
std::array<uint32_t, screen_text_colours> screen_colours();

// A button of a page: the cells row, first_column..last_column lead to
// `href`. A back button ("|N") carries its count in `back` and its href is
// where to go when the browser has no history to step back through.
struct WebLink {
    int row = 0;
    int first_column = 0;
    int last_column = -1;
    std::string href;
    int back = 0;
};

// Appends the rows of cells (80 a row) as lines of text for a
// <pre class="screen">, each ended by a line feed. Runs of one attribute
// become spans with the colour classes; a row of nothing but box drawing,
// blocks and blanks is hidden from screen readers. Cells past the last
// visible one of a row (blanks on black) are left out.
void append_screen_rows(std::string& out, std::span<const article::Cell> cells, int rows,
                        std::span<const WebLink> links);

// Web addresses written in the text ("http://..." and "ftp://..." up to
// the next blank or the end of the row, without a final full stop or
// comma) as links of their own.
std::vector<WebLink> web_address_links(std::span<const article::Cell> cells, int rows);

// The text of a Kamenicky string as HTML: UTF-8, with <, >, & and " as entities.
std::string html_text(std::string_view kamenicky);

// UTF-8 text (already converted) with <, >, & and " as entities.
std::string html_escape(std::string_view utf8);

// The start of a page up to and including <body>: UTF-8, the title (UTF-8,
// escaped here), the stylesheet and the script.
std::string web_page_start(const std::string& title_utf8, const std::string& stylesheet_href,
                           const std::string& script_href);

// The stylesheet every page links to. `font_woff2` and `font_ttf` are the
// web font's file names relative to the stylesheet.
std::string web_stylesheet(const std::string& font_woff2, const std::string& font_ttf);

// The script of the pages: back buttons step back through the browser's
// history when there is one to step back through.
std::string web_script();

// The cells (`columns` a row) drawn as the screen shows them: glyphs of
// `font`, foreground in the low nibble, background in bits 4 to 6, a
// blinking character in its visible phase.
platform::Frame draw_cells(std::span<const article::Cell> cells, int cell_columns, int rows, std::span<const uint8_t> font);

} // namespace pelda::exporter
