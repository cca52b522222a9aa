// The exit screen on the terminal: what the DOS reader left in text
// memory for the prompt to appear under, here printed after the window has
// closed.

#include "shell/reader.h"

#include "platform/kamenicky.h"

#include <cstdio>

namespace pelda::shell {

namespace {

constexpr int columns = 80;
constexpr int rows = 25;
constexpr uint8_t blink_bit = 0x80;
constexpr uint8_t bright_bit = 0x08;

// VGA colour numbers (blue 1, green 2, red 4) to ANSI (red 1, green 2, blue 4).
constexpr int ansi_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct ScreenCell {
    uint8_t character;
    uint8_t attribute;
};

ScreenCell cell_at(const std::array<uint8_t, 4000>& cells, int row, int column)
{
    const size_t at = static_cast<size_t>(row * columns + column) * 2;
    return {cells[at], cells[at + 1]};
}

bool blank(ScreenCell cell, bool colour)
{
    const bool empty = cell.character == 0 || cell.character == ' ';
    return empty && (!colour || (cell.attribute & 0x70) == 0);
}

// Cells to print of a row: up to its last one that shows something.
int shown_width(const std::array<uint8_t, 4000>& cells, int row, bool colour)
{
    int width = columns;
    while (width > 0 && blank(cell_at(cells, row, width - 1), colour))
        --width;
    return width;
}

std::string colour_sequence(uint8_t attribute)
{
    const int foreground = attribute & 0x07;
    const int background = (attribute >> 4) & 0x07;
    char text[32];
    std::snprintf(text, sizeof text, "\x1b[0;%d;%d%sm", (attribute & bright_bit ? 90 : 30) + ansi_colour[foreground],
                  40 + ansi_colour[background], attribute & blink_bit ? ";5" : "");
    return text;
}

// Bytes from the issue never reach the terminal as control characters: in
// UTF-8 they become the glyphs the screen font shows; otherwise a '?'.
void append_character(std::string& out, uint8_t character, bool utf8)
{
    if (utf8)
        platform::append_utf8(out, platform::kamenicky_to_unicode(character));
    else if (character == 0)
        out.push_back(' ');
    else if (character < 0x20 || character == 0x7F)
        out.push_back('?');
    else
        out.push_back(static_cast<char>(character));
}

} // namespace

std::string exit_screen_text(const std::array<uint8_t, 4000>& cells, bool colour, bool utf8)
{
    int last_row = rows;
    while (last_row > 0 && shown_width(cells, last_row - 1, colour) == 0)
        --last_row;
    std::string out;
    for (int row = 0; row < last_row; ++row) {
        const int width = shown_width(cells, row, colour);
        int attribute = -1;
        for (int column = 0; column < width; ++column) {
            const ScreenCell cell = cell_at(cells, row, column);
            if (colour && cell.attribute != attribute) {
                attribute = cell.attribute;
                out += colour_sequence(cell.attribute);
            }
            append_character(out, cell.character, utf8);
        }
        if (colour && attribute >= 0)
            out += "\x1b[0m";
        out += '\n';
    }
    return out;
}

} // namespace pelda::shell
