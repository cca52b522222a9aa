#include "platform/compose.h"

#include "platform/vga.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace pelda::platform {

namespace {

constexpr int blink_half_period = 16;   // frames a blinking character is shown, then hidden
constexpr int cursor_half_period = 8;
constexpr int cursor_first_line = 13;   // mode 3's underline cursor in a 16-line cell
constexpr int cursor_last_line = 14;
constexpr uint8_t attribute_blink = 0x80;

// Eight pixels of a cell line as two vectors of four; GCC and clang turn
// these into SIMD instructions on every target.
using Pixels4 = uint32_t __attribute__((vector_size(16)));

// For each glyph byte, eight all-ones or all-zeros masks, leftmost pixel
// first, so a cell line is two branch-free blends.
struct alignas(32) GlyphMasks {
    Pixels4 left, right;
};
using ExpandTable = std::array<GlyphMasks, 256>;

ExpandTable make_expand_table()
{
    ExpandTable table{};
    for (int bits = 0; bits < 256; ++bits) {
        auto mask = [bits](int x) { return ((bits << x) & 0x80) != 0 ? 0xFFFFFFFFu : 0u; };
        table[static_cast<size_t>(bits)].left = Pixels4{mask(0), mask(1), mask(2), mask(3)};
        table[static_cast<size_t>(bits)].right = Pixels4{mask(4), mask(5), mask(6), mask(7)};
    }
    return table;
}

const ExpandTable expand_table = make_expand_table();

uint32_t dac_color(int index)
{
    size_t at = static_cast<size_t>(index) * 3;
    return dac_to_8bit(vga.dac[at]) << 16 | dac_to_8bit(vga.dac[at + 1]) << 8 | dac_to_8bit(vga.dac[at + 2]);
}

bool blink_phase_on(uint64_t retrace)
{
    return (retrace / blink_half_period) % 2 == 0;
}

bool cursor_phase_on(uint64_t retrace)
{
    return (retrace / cursor_half_period) % 2 == 0;
}

// The text-memory row and its scan line shown on screen line y.
struct SourceLine {
    int row;
    int line;
};

SourceLine source_line(int y)
{
    if (y >= vga.split_line)
        return {(y - vga.split_line) / glyph_height, (y - vga.split_line) % glyph_height};
    int offset = y + vga.row_scan;
    return {vga.start_row + offset / glyph_height, offset % glyph_height};
}

const uint8_t* row_bytes(int row)
{
    static const std::array<uint8_t, text_row_bytes> blank_row{};
    if (row < 0 || row >= text_memory_rows)
        return blank_row.data();
    return vga.text_memory.data() + static_cast<size_t>(row) * text_row_bytes;
}

struct TextColors {
    std::array<uint32_t, 16> color{};
    bool blink_on = true;
};

// A text row's cells decoded once for all sixteen of its scan lines.
struct DecodedCell {
    Pixels4 background;
    Pixels4 difference;   // foreground XOR background
};

struct DecodedRow {
    int row = -2;
    std::array<DecodedCell, text_columns> cells;
    std::array<const uint8_t*, text_columns> glyphs;
};

void decode_row(DecodedRow& decoded, int row, const TextColors& colors)
{
    const uint8_t* cells = row_bytes(row);
    decoded.row = row;
    for (int column = 0; column < text_columns; ++column) {
        uint8_t character = cells[column * 2];
        uint8_t attribute = cells[column * 2 + 1];
        uint32_t background = colors.color[(attribute >> 4) & 7];
        uint32_t foreground = colors.color[attribute & 15];
        if ((attribute & attribute_blink) != 0 && !colors.blink_on)
            foreground = background;
        auto& cell = decoded.cells[static_cast<size_t>(column)];
        cell.background = Pixels4{background, background, background, background};
        uint32_t difference = foreground ^ background;
        cell.difference = Pixels4{difference, difference, difference, difference};
        decoded.glyphs[static_cast<size_t>(column)] = vga.font.data() + character * glyph_height;
    }
}

void compose_text_line(uint32_t* out, const DecodedRow& row, int glyph_line)
{
    for (size_t column = 0; column < text_columns; ++column, out += glyph_width) {
        const DecodedCell& cell = row.cells[column];
        const GlyphMasks& masks = expand_table[row.glyphs[column][glyph_line]];
        Pixels4 left = cell.background ^ (cell.difference & masks.left);
        Pixels4 right = cell.background ^ (cell.difference & masks.right);
        std::memcpy(out, &left, sizeof left);
        std::memcpy(out + 4, &right, sizeof right);
    }
}

void compose_cursor(Frame& frame, const TextColors& colors)
{
    int rows = vga_text_rows();
    if (vga.cursor_row < 0 || vga.cursor_row >= rows || vga.cursor_column < 0 || vga.cursor_column >= text_columns)
        return;
    for (int line = cursor_first_line; line <= cursor_last_line; ++line) {
        int y = vga.cursor_row * glyph_height + line;
        SourceLine source = source_line(y);
        uint8_t attribute = row_bytes(source.row)[vga.cursor_column * 2 + 1];
        uint32_t* out = frame.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(frame.width)
                        + static_cast<size_t>(vga.cursor_column * glyph_width);
        std::fill(out, out + glyph_width, colors.color[attribute & 15]);
    }
}

void compose_text(Frame& frame, ShownCells& cells, uint64_t retrace)
{
    TextColors colors;
    for (int c = 0; c < 16; ++c)
        colors.color[static_cast<size_t>(c)] = dac_color(text_color_dac_index(c));
    colors.blink_on = blink_phase_on(retrace);
    DecodedRow decoded;
    for (int y = 0; y < frame.height; ++y) {
        SourceLine source = source_line(y);
        if (source.row != decoded.row)
            decode_row(decoded, source.row, colors);
        compose_text_line(frame.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(frame.width), decoded,
                          source.line);
    }
    if (!vga.cursor_hidden && cursor_phase_on(retrace))
        compose_cursor(frame, colors);
    cells.text = true;
    cells.rows.clear();
    for (int y = 0; y < frame.height; y += glyph_height) {
        int row = source_line(y).row;
        cells.rows.push_back(row >= 0 && row < text_memory_rows ? row : -1);
    }
}

uint32_t expand_bits(uint32_t value, int bits)
{
    return bits == 5 ? (value << 3 | value >> 2) : (value << 2 | value >> 4);
}

uint32_t gfx_pixel(const uint8_t* p, int depth, const std::array<uint32_t, 256>& palette)
{
    switch (depth) {
    case 8:
        return palette[*p];
    case 15: {
        uint32_t v = static_cast<uint32_t>(p[0] | p[1] << 8);
        return expand_bits(v >> 10 & 31, 5) << 16 | expand_bits(v >> 5 & 31, 5) << 8 | expand_bits(v & 31, 5);
    }
    case 16: {
        uint32_t v = static_cast<uint32_t>(p[0] | p[1] << 8);
        return expand_bits(v >> 11 & 31, 5) << 16 | expand_bits(v >> 5 & 63, 6) << 8 | expand_bits(v & 31, 5);
    }
    default:
        return static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
    }
}

void compose_graphics(Frame& frame)
{
    std::array<uint32_t, 256> palette{};
    for (int i = 0; i < 256; ++i)
        palette[static_cast<size_t>(i)] = dac_color(i);
    size_t pixel_bytes = static_cast<size_t>((vga.gfx_depth + 7) / 8);
    for (int y = 0; y < frame.height; ++y) {
        const uint8_t* in = vga.framebuffer.data() + static_cast<size_t>(y) * vga.gfx_pitch;
        uint32_t* out = frame.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(frame.width);
        for (int x = 0; x < frame.width; ++x, in += pixel_bytes)
            out[x] = gfx_pixel(in, vga.gfx_depth, palette);
    }
}

// The bytes of every text row that some screen line shows, in screen order.
void gather_shown_rows(std::vector<uint8_t>& out)
{
    out.clear();
    int last_row = -2;
    for (int y = 0; y < vga.scan_lines; ++y) {
        int row = source_line(y).row;
        if (row == last_row)
            continue;
        last_row = row;
        const uint8_t* bytes = row_bytes(row);
        out.insert(out.end(), bytes, bytes + text_row_bytes);
    }
}

bool any_blinking(const std::vector<uint8_t>& rows)
{
    for (size_t at = 1; at < rows.size(); at += 2)
        if ((rows[at] & attribute_blink) != 0)
            return true;
    return false;
}

template <typename Container>
bool same_bytes(const std::vector<uint8_t>& kept, const Container& now)
{
    return kept.size() == now.size() && std::memcmp(kept.data(), now.data(), now.size()) == 0;
}

} // namespace

void compose_frame(Frame& frame, ShownCells& cells, uint64_t retrace)
{
    frame.width = vga_frame_width();
    frame.height = vga_frame_height();
    frame.pixels.resize(static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height));
    if (vga.graphics) {
        cells.text = false;
        cells.rows.clear();
        compose_graphics(frame);
    } else {
        compose_text(frame, cells, retrace);
    }
}

bool frame_changed(ComposeWatch& watch, uint64_t retrace)
{
    // Kept between calls so that an idle frame allocates nothing.
    static ComposeWatch now;
    now.valid = true;
    now.graphics = vga.graphics;
    now.gfx_width = vga.graphics ? vga.gfx_width : 0;
    now.gfx_height = vga.graphics ? vga.gfx_height : 0;
    now.gfx_depth = vga.graphics ? vga.gfx_depth : 0;
    now.framebuffer_generation = vga.graphics ? vga.framebuffer_generation : 0;
    now.scan_lines = vga.graphics ? 0 : vga.scan_lines;
    now.start_row = vga.graphics ? 0 : vga.start_row;
    now.row_scan = vga.graphics ? 0 : vga.row_scan;
    now.split_line = vga.graphics ? 0 : vga.split_line;
    now.cursor_hidden = vga.graphics || vga.cursor_hidden;
    now.cursor_row = vga.graphics ? 0 : vga.cursor_row;
    now.cursor_column = vga.graphics ? 0 : vga.cursor_column;
    now.cursor_on = !now.cursor_hidden && cursor_phase_on(retrace);
    now.rows.clear();
    if (!vga.graphics)
        gather_shown_rows(now.rows);
    now.blink_on = any_blinking(now.rows) && blink_phase_on(retrace);
    bool dac_matters = !vga.graphics || vga.gfx_depth == 8;
    bool same = watch.valid && watch.graphics == now.graphics && watch.gfx_width == now.gfx_width
                && watch.gfx_height == now.gfx_height && watch.gfx_depth == now.gfx_depth
                && watch.framebuffer_generation == now.framebuffer_generation
                && watch.scan_lines == now.scan_lines && watch.start_row == now.start_row
                && watch.row_scan == now.row_scan && watch.split_line == now.split_line
                && watch.cursor_hidden == now.cursor_hidden && watch.cursor_row == now.cursor_row
                && watch.cursor_column == now.cursor_column && watch.cursor_on == now.cursor_on
                && watch.blink_on == now.blink_on && watch.rows == now.rows
                && (!dac_matters || same_bytes(watch.dac, vga.dac))
                && (vga.graphics || same_bytes(watch.font, vga.font));
    if (same)
        return false;
    std::swap(watch, now);
    watch.dac.assign(vga.dac.begin(), vga.dac.end());
    watch.font.assign(vga.font.begin(), vga.font.end());
    return true;
}

} // namespace pelda::platform
