// Rows of cells as lines of web text, the stylesheet and the script of the
// published pages, and cells drawn as pictures for the archive's index.

#include "export/web_page.h"

#include "display/text_look.h"
#include "export/html_internal.h"
#include "platform/kamenicky.h"
#include "platform/vga.h"

#include <algorithm>
#include <cstdio>

namespace pelda::exporter {

namespace {

using platform::glyph_height;
using platform::glyph_width;
// Each row of a cells span is this many cells wide, so row r starts at r * columns.
constexpr int columns = article::row_cells;
// The attribute's top bit marks blinking, so background() keeps only bits 4 to 6.
constexpr uint8_t blink_bit = 0x80;
// A cell whose foreground matches this attribute's gets no f-class and inherits the page's text
// colour.
constexpr uint8_t default_attribute = article::default_attribute;

// The highlight colour's pulse: red level / 4 for levels 80..160, one step
// a frame of the 70 Hz display, so a sweep takes 80 frames.
constexpr uint8_t pulse_dark_red = 20;
// Bright end of the pulse, also used as the highlight colour in screen_colours, so the pulse's end
// and the still colour agree.
constexpr uint8_t pulse_bright_red = 40;
// 80 frames at 70 Hz: 80 / 70 = 1.143 s for one sweep; the animation runs alternate, so dark to
// bright and back takes twice that.
constexpr const char* pulse_sweep = "1.143s";
// A blinking character shows for 16 frames and hides for 16.
constexpr const char* blink_period = "0.457s";

// Low nibble, 0..15, so it always indexes the sixteen screen colours.
int foreground(uint8_t attribute)
{
    return attribute & 0x0F;
}

// Three bits, 0..7, which is why the stylesheet defines only b0 to b7.
int background(uint8_t attribute)
{
    return (attribute >> 4) & 0x07; // the top bit blinks, it is no colour
}

// These three codes draw nothing; they count as empty for trimming a row and for spotting
// decoration rows.
bool is_blank(uint8_t character)
{
    return character == 0x00 || character == 0x20 || character == 0xFF;
}

// Box drawing, shades, blocks and the filled square: pictures, not words.
bool is_decoration(uint8_t character)
{
    return (character >= 0xB0 && character <= 0xDF) || character == 0xFE;
}

// Space-separated classes, empty for the default foreground on black without blinking, so such
// runs need no span. Example: 0xC5 is foreground 5, background (0xC >> 4-bit mask 7) 4 and the
// blink bit, giving "f5 b4 k" (f5 dropped only if the default foreground is also 5).
std::string colour_classes(uint8_t attribute)
{
    std::string classes;
    auto add = [&classes](const std::string& name) {
        if (!classes.empty())
            classes += ' ';
        classes += name;
    };
    // Background 0 is the page's own black, so it needs no class either.
    if (foreground(attribute) != foreground(default_attribute))
        add("f" + std::to_string(foreground(attribute)));
    if (background(attribute) != 0)
        add("b" + std::to_string(background(attribute)));
    if ((attribute & blink_bit) != 0)
        add("k");
    return classes;
}

// Masking to 24 bits keeps the output at exactly '#' plus six digits, which with the terminator
// fills the 8-byte buffer.
std::string hex_colour(uint32_t rgb)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(rgb & 0xFFFFFF));
    return text;
}

// Pure red: the DAC level scaled by dac_to_8bit into the red byte, green and blue zero.
std::string red_colour(uint8_t dac_red)
{
    return hex_colour(platform::dac_to_8bit(dac_red) << 16);
}

// Each byte of the code page as the page writes it: UTF-8, with what would
// read as markup as an entity. Made once; a page is mostly characters.
struct CharacterText {
    // Large enough for the longest text, "&quot;" at six bytes; a single code point's UTF-8 is
    // shorter.
    std::array<char, 7> bytes{};
    uint8_t length = 0;
};

std::array<CharacterText, 256> make_character_texts()
{
    std::array<CharacterText, 256> table{};
    for (int b = 0; b < 256; ++b) {
        std::string text;
        switch (b) {
        case '<': text = "&lt;"; break;
        case '>': text = "&gt;"; break;
        case '&': text = "&amp;"; break;
        case '"': text = "&quot;"; break;
        // Every other byte, control codes included, goes through the code page table to UTF-8.
        default: platform::append_utf8(text, platform::kamenicky_to_unicode(static_cast<uint8_t>(b)));
        }
        CharacterText& entry = table[static_cast<size_t>(b)];
        // Copies without a bound check, so every text must fit the 7-byte array.
        std::copy(text.begin(), text.end(), entry.bytes.begin());
        entry.length = static_cast<uint8_t>(text.size());
    }
    return table;
}

// Built once at static initialisation; append_character is then a lookup and one append.
const std::array<CharacterText, 256> character_texts = make_character_texts();

void append_character(std::string& out, uint8_t character)
{
    const CharacterText& text = character_texts[character];
    out.append(text.bytes.data(), text.length);
}

// The buttons of one row, clipped to the row, in column order, without
// empty or overlapping ones.
std::vector<const WebLink*> row_links(std::span<const WebLink> links, int row)
{
    std::vector<const WebLink*> found;
    // Keeps links on this row that touch columns 0..79; a link with last_column below first_column
    // is empty and dropped.
    for (const WebLink& link : links)
        if (link.row == row && link.first_column < columns && link.last_column >= std::max(link.first_column, 0))
            found.push_back(&link);
    // Sorted by start so the overlap pass and append_row can walk them left to right; equal starts
    // come out in unspecified order.
    std::sort(found.begin(), found.end(),
              [](const WebLink* a, const WebLink* b) { return a->first_column < b->first_column; });
    std::vector<const WebLink*> kept;
    // A link is kept only if it starts after the last kept one ends: of 5..10 and 8..12 the second
    // is dropped, while 11..12 would stay.
    for (const WebLink* link : found)
        if (kept.empty() || link->first_column > kept.back()->last_column)
            kept.push_back(link);
    return kept;
}

// Writes one row: spans for runs of one attribute, anchors around buttons.
struct RowWriter {
    std::string& out;
    bool span_open = false;
    // -1 matches no attribute (they are 0..255), so the first cell always decides its classes.
    int span_attribute = -1;

    void close_span()
    {
        if (span_open)
            out += "</span>";
        span_open = false;
        span_attribute = -1;
    }

    void cell(article::Cell c)
    {
        // Runs are tracked even without an open span, so a run of the default attribute neither
        // writes markup nor recomputes classes for each cell.
        if (c.attribute != span_attribute) {
            close_span();
            const std::string classes = colour_classes(c.attribute);
            span_attribute = c.attribute;
            if (!classes.empty()) {
                out += "<span class=\"" + classes + "\">";
                span_open = true;
            }
        }
        append_character(out, c.character);
    }

    void open_link(const WebLink& link)
    {
        // Spans are closed before an anchor opens or closes, so spans never straddle a link edge;
        // the reset attribute makes the next cell reopen its span inside.
        close_span();
        out += "<a href=\"" + html_escape(link.href) + "\"";
        // Only positive counts are written; the page script reads data-back to step back through
        // history.
        if (link.back > 0)
            out += " data-back=\"" + std::to_string(link.back) + "\"";
        out += ">";
    }

    void close_link()
    {
        close_span();
        out += "</a>";
    }
};

// Last cell with a drawn character or a coloured background, stretched to cover every link's end
// (clipped to 79); -1 for an empty row without links, which append_row writes as a bare line feed.
int last_visible_column(const article::Cell* row, const std::vector<const WebLink*>& links)
{
    int last = -1;
    for (int c = 0; c < columns; ++c)
        if (!is_blank(row[c].character) || background(row[c].attribute) != 0)
            last = c;
    for (const WebLink* link : links)
        last = std::max(last, std::min(link->last_column, columns - 1));
    return last;
}

// Rows holding links are never hidden; otherwise at least one decoration character and no other
// non-blank character are needed, so an all-blank row is not decorative.
bool decorative_row(const article::Cell* row, int last, bool has_links)
{
    if (has_links)
        return false;
    bool decorated = false;
    for (int c = 0; c <= last; ++c) {
        if (is_decoration(row[c].character))
            decorated = true;
        else if (!is_blank(row[c].character))
            return false;
    }
    return decorated;
}

void append_row(std::string& out, const article::Cell* row, const std::vector<const WebLink*>& links)
{
    const int last = last_visible_column(row, links);
    const bool hidden = decorative_row(row, last, !links.empty());
    if (hidden)
        out += "<span aria-hidden=\"true\">";
    RowWriter writer{out};
    // Index into the sorted, non-overlapping links: each opens at its first column and is closed
    // before the next is looked at.
    size_t next_link = 0;
    for (int c = 0; c <= last; ++c) {
        if (next_link < links.size() && links[next_link]->first_column == c)
            writer.open_link(*links[next_link]);
        writer.cell(row[c]);
        // A link running past the row closes at column 79; last_visible_column already reaches
        // that far, so every opened link is closed.
        if (next_link < links.size() && std::min(links[next_link]->last_column, columns - 1) == c) {
            writer.close_link();
            ++next_link;
        }
    }
    // Each line ends with no open span, so lines stand alone in the <pre>.
    writer.close_span();
    if (hidden)
        out += "</span>";
    out += '\n';
}

} // namespace

// For each text colour, its DAC register (text_color_dac_index) times three locates the red, green
// and blue entries of the BIOS palette, each scaled and packed into 0xRRGGBB.
std::array<uint32_t, screen_text_colours> screen_colours()
{
    const auto& dac = platform::bios_text_palette();
    std::array<uint32_t, screen_text_colours> colours{};
    for (int c = 0; c < screen_text_colours; ++c) {
        const size_t at = static_cast<size_t>(platform::text_color_dac_index(c)) * 3;
        colours[static_cast<size_t>(c)] = platform::dac_to_8bit(dac[at]) << 16 |
                                          platform::dac_to_8bit(dac[at + 1]) << 8 |
                                          platform::dac_to_8bit(dac[at + 2]);
    }
    // The highlight colour is replaced by the bright end of the pulse, the colour shown when
    // animation is off.
    colours[display::highlight_color] = platform::dac_to_8bit(pulse_bright_red) << 16;
    return colours;
}

// Each row is rebuilt as an 80-byte string so plain string searches find addresses; rows stop
// where the cells run out.
std::vector<WebLink> web_address_links(std::span<const article::Cell> cells, int rows)
{
    std::vector<WebLink> links;
    for (int r = 0; r < rows; ++r) {
        const size_t at = static_cast<size_t>(r) * columns;
        if (at + columns > cells.size())
            break;
        std::string text;
        for (int c = 0; c < columns; ++c)
            text += static_cast<char>(cells[at + static_cast<size_t>(c)].character);
        size_t start = 0;
        // npos is the largest size_t, so min picks whichever scheme comes first, and the loop ends
        // only when neither is found.
        while ((start = std::min(text.find("http://", start), text.find("ftp://", start))) != std::string::npos) {
            size_t end = start;
            // An address ends at a space or control byte or any byte of 0x7F and up, so code page
            // letters end it.
            while (end < text.size() && text[end] > ' ' && static_cast<uint8_t>(text[end]) < 0x7F)
                ++end;
            while (end > start && std::string_view(".,;:!?)").find(text[end - 1]) != std::string_view::npos)
                --end;
            // Columns are start..end-1 inclusive; the address text itself becomes the href, with
            // no back count.
            links.push_back({r, static_cast<int>(start), static_cast<int>(end) - 1, text.substr(start, end - start), 0});
            start = end;
        }
    }
    return links;
}

// Delegates to escaped_attribute, so text and attribute values share one escaping.
std::string html_escape(std::string_view utf8)
{
    return escaped_attribute(utf8);
}

// Goes byte by byte through the view's length, so zero bytes are converted too, not taken as an
// end.
std::string html_text(std::string_view kamenicky)
{
    std::string out;
    for (char c : kamenicky)
        append_character(out, static_cast<uint8_t>(c));
    return out;
}

// Rows past the end of `cells` are written as blank rows, so the output always has `rows` lines.
void append_screen_rows(std::string& out, std::span<const article::Cell> cells, int rows,
                        std::span<const WebLink> links)
{
    // All zeros: character 0 is blank and background 0 is black, so such a row trims to a bare
    // line feed unless links reach into it.
    static const article::Cell blank_row[columns] = {};
    // About 96 bytes a row: 80 characters plus some markup, an estimate only.
    out.reserve(out.size() + static_cast<size_t>(std::max(rows, 0)) * 96);
    for (int r = 0; r < rows; ++r) {
        const size_t at = static_cast<size_t>(r) * columns;
        const article::Cell* row = at + columns <= cells.size() ? cells.data() + at : blank_row;
        append_row(out, row, row_links(links, r));
    }
}

std::string web_page_start(const std::string& title_utf8, const std::string& stylesheet_href,
                           const std::string& script_href)
{
    // Title and both hrefs are escaped; the script is deferred so it runs after the body is
    // parsed.
    return "<!DOCTYPE html>\n<html lang=\"cs\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width\">\n"
           // No icon: browsers would otherwise ask every site for one.
           "<link rel=\"icon\" href=\"data:,\">\n"
           "<title>" + html_escape(title_utf8) + "</title>\n"
           "<link rel=\"stylesheet\" href=\"" + html_escape(stylesheet_href) + "\">\n"
           "<script src=\"" + html_escape(script_href) + "\" defer></script>\n"
           "</head>\n<body>\n";
}

std::string web_stylesheet(const std::string& font_woff2, const std::string& font_ttf)
{
    const auto colours = screen_colours();
    const std::string family = "\"Pelda VGA\"";
    std::string css;
    css += "/* The text screen of the Pelda reader: 80 cells of 8x16 pixels in its own font. */\n";
    css += "@font-face { font-family: " + family + "; src: url(\"" + html_escape(font_woff2) +
           "\") format(\"woff2\"), url(\"" + html_escape(font_ttf) +
           "\") format(\"truetype\"); font-display: block; }\n";
    css += ":root { color-scheme: dark; }\n";
    css += "html, body { margin: 0; background: #000; }\n";
    css += "body { color: " + hex_colour(colours[7]) + "; font: 16px/16px " + family + ", monospace; }\n";
    // Whole pixels from the left edge, or the glyphs would be smoothed.
    css += ".page { width: 640px; margin: 0 auto; "
           "margin-left: max(0px, round(down, (100% - 640px) / 2, 1px)); }\n";
    css += "pre.screen, .bar { font: inherit; line-height: 16px; white-space: pre; width: 640px; overflow: hidden; "
           "font-kerning: none; font-variant-ligatures: none; font-synthesis: none; letter-spacing: 0; }\n";
    css += "pre.screen { margin: 0; color: " + hex_colour(colours[7]) + "; background: #000; }\n";
    css += ".screen a { color: inherit; text-decoration: none; }\n";
    css += ".bar { height: 16px; color: " + hex_colour(colours[0]) + "; background: " + hex_colour(colours[3]) +
           "; }\n";
    css += ".bar a { color: inherit; text-decoration: none; }\n";
    // A button under the pointer or the keyboard's focus takes the colour of
    // the reader's selected button.
    css += ".bar a:hover, .bar a:focus-visible { color: " + hex_colour(colours[15]) + "; outline: none; }\n";
    css += ".screen a:hover, .screen a:focus-visible { outline: none; }\n";
    // A button with background 5 under the pointer or focus takes colour 3 and stops pulsing, so
    // the chosen button stands still.
    css += ".screen a:hover .b5, .screen a:focus-visible .b5 { background-color: " + hex_colour(colours[3]) +
           "; animation: none; }\n";
    for (int c = 0; c < screen_text_colours; ++c)
        css += ".f" + std::to_string(c) + " { color: " + hex_colour(colours[static_cast<size_t>(c)]) + "; }\n";
    // Only b0 to b7, matching background()'s three bits.
    for (int c = 0; c < 8; ++c)
        css += ".b" + std::to_string(c) + " { background-color: " + hex_colour(colours[static_cast<size_t>(c)]) +
               "; }\n";
    const std::string dark = red_colour(pulse_dark_red);
    const std::string bright = red_colour(pulse_bright_red);
    css += "@keyframes pulse-b { from { background-color: " + dark + "; } to { background-color: " + bright +
           "; } }\n";
    css += "@keyframes pulse-f { from { color: " + dark + "; } to { color: " + bright + "; } }\n";
    css += "@keyframes blink { 50% { color: transparent; } }\n";
    // Animations run only when the visitor has not asked for less motion; otherwise f5 and b5 keep
    // the bright red of screen_colours and blinking text stays visible.
    css += "@media (prefers-reduced-motion: no-preference) {\n";
    // steps(20, jump-none) shows 20 stops with both ends included, moving from dark to bright and
    // back through alternate.
    css += "  .b5 { animation: pulse-b " + std::string(pulse_sweep) + " steps(20, jump-none) infinite alternate; }\n";
    css += "  .f5 { animation: pulse-f " + std::string(pulse_sweep) + " steps(20, jump-none) infinite alternate; }\n";
    // step-end with one 50% keyframe: visible for the first half, transparent for the second; 32
    // frames / 70 Hz = 0.457 s.
    css += "  .k { animation: blink " + std::string(blink_period) + " step-end infinite; }\n";
    css += "}\n";
    css += ".picture { padding: 16px 0; text-align: center; }\n";
    css += ".picture img { display: inline-block; image-rendering: pixelated; max-width: 100%; height: auto; }\n";
    css += ".issues { list-style: none; margin: 16px 0 0 0; padding: 0; }\n";
    css += ".issues li { margin: 0 0 32px 0; }\n";
    css += ".issues a { color: " + hex_colour(colours[15]) + "; text-decoration: none; }\n";
    css += ".issues .label { display: block; height: 16px; white-space: pre; overflow: hidden; background: " +
           hex_colour(colours[5]) + "; }\n";
    css += ".issues a:hover .label, .issues a:focus-visible .label { background: " + hex_colour(colours[3]) +
           "; color: " + hex_colour(colours[0]) + "; }\n";
    css += ".issues a:focus-visible { outline: none; }\n";
    css += ".issues img { display: block; margin: 16px auto 0 auto; image-rendering: pixelated; }\n";
    // Visually hidden while still read by screen readers.
    css += ".sr { position: absolute; width: 1px; height: 1px; overflow: hidden; clip-path: inset(50%); }\n";
    return css;
}

std::string web_script()
{
    // Clicks with a modifier key or another button keep their default so the link can still open
    // elsewhere; file: pages always count as reached from the site, and history must hold more
    // entries than the steps taken.
    return "// Back buttons of the magazine step back through the browser's history, as the reader's\n"
           "// history does, when the visitor came here from a page of this site. Otherwise the\n"
           "// link leads to the page that points here.\n"
           "document.addEventListener(\"click\", function (event) {\n"
           "  var link = event.target.closest ? event.target.closest(\"a[data-back]\") : null;\n"
           "  if (!link || event.button !== 0 || event.ctrlKey || event.metaKey || event.shiftKey || event.altKey)\n"
           "    return;\n"
           "  var steps = parseInt(link.getAttribute(\"data-back\"), 10);\n"
           "  var fromHere = false;\n"
           "  try {\n"
           "    fromHere = document.referrer !== \"\" && new URL(document.referrer).origin === location.origin;\n"
           "  } catch (e) {\n"
           "    fromHere = false;\n"
           "  }\n"
           "  if (location.protocol === \"file:\")\n"
           "    fromHere = true;\n"
           "  if (steps > 0 && fromHere && window.history.length > steps) {\n"
           "    event.preventDefault();\n"
           "    window.history.go(-steps);\n"
           "  }\n"
           "});\n";
}

// Frame of cell_columns x rows glyphs; negative counts give an empty frame.
platform::Frame draw_cells(std::span<const article::Cell> cells, int cell_columns, int rows, std::span<const uint8_t> font)
{
    const auto colours = screen_colours();
    platform::Frame frame;
    frame.width = std::max(cell_columns, 0) * glyph_width;
    frame.height = std::max(rows, 0) * glyph_height;
    frame.pixels.assign(static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height), 0);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cell_columns; ++c) {
            const size_t at = static_cast<size_t>(r) * static_cast<size_t>(cell_columns) + static_cast<size_t>(c);
            // Cells past the end of the span are drawn as character 0 in colour 0 on colour 0.
            const article::Cell cell = at < cells.size() ? cells[at] : article::Cell{0, 0};
            const uint32_t fg = colours[static_cast<size_t>(foreground(cell.attribute))];
            const uint32_t bg = colours[static_cast<size_t>(background(cell.attribute))];
            for (int y = 0; y < glyph_height; ++y) {
                // One font byte per glyph row: glyph g's row y is byte g * glyph_height + y; a
                // font too short gives rows of background.
                const size_t glyph_at = static_cast<size_t>(cell.character) * glyph_height + static_cast<size_t>(y);
                const uint8_t bits = glyph_at < font.size() ? font[glyph_at] : 0;
                uint32_t* out = frame.pixels.data() +
                                static_cast<size_t>(r * glyph_height + y) * static_cast<size_t>(frame.width) +
                                static_cast<size_t>(c * glyph_width);
                for (int x = 0; x < glyph_width; ++x)
                    out[x] = (bits & (0x80 >> x)) != 0 ? fg : bg;
            }
        }
    }
    return frame;
}

} // namespace pelda::exporter
