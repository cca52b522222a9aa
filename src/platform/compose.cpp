#include "platform/compose.h"

#include "platform/vga.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace pelda::platform {

namespace {

constexpr int blink_half_period = 16;   // frames a blinking character is shown, then hidden
constexpr int cursor_half_period = 8;
constexpr int cursor_first_line = 13;   // mode 3's underline cursor in a 16-line cell
constexpr int cursor_last_line = 14;
constexpr uint8_t attribute_blink = 0x80;
constexpr int text_colors = 16;
constexpr int dac_colors = 256;

// Pixels of a cell line as vectors: four (SSE2, and what every target has)
// or all eight (AVX2). GCC and clang turn these into SIMD instructions.
using Pixels4 = uint32_t __attribute__((vector_size(16)));
using Pixels8 = uint32_t __attribute__((vector_size(32)));

// For each glyph byte, eight all-ones or all-zeros masks, leftmost pixel
// first, so a cell line is one branch-free blend.
using PixelMasks = std::array<uint32_t, glyph_width>;
struct alignas(32) GlyphMasks {
    PixelMasks lanes;
};
using ExpandTable = std::array<GlyphMasks, 256>;

ExpandTable make_expand_table()
{
    ExpandTable table{};
    for (int bits = 0; bits < 256; ++bits)
        for (int x = 0; x < glyph_width; ++x)
            table[static_cast<size_t>(bits)].lanes[static_cast<size_t>(x)] = ((bits << x) & 0x80) != 0 ? 0xFFFFFFFFu
                                                                                                         : 0u;
    return table;
}

const ExpandTable expand_table = make_expand_table();

// A cell's colours for each attribute byte: the background, and the
// foreground XOR the background, each in all eight lanes. Built once per
// composition, so a cell costs one look-up however its attribute reads.
struct alignas(32) CellColors {
    PixelMasks background;
    PixelMasks difference;
};
using AttributeColors = std::array<CellColors, 256>;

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

std::array<uint32_t, text_colors> current_text_colors()
{
    std::array<uint32_t, text_colors> colors{};
    for (int c = 0; c < text_colors; ++c)
        colors[static_cast<size_t>(c)] = dac_color(text_color_dac_index(c));
    return colors;
}

void fill_attribute_colors(AttributeColors& out, const std::array<uint32_t, text_colors>& colors, bool blink_on)
{
    for (size_t attribute = 0; attribute < out.size(); ++attribute) {
        uint32_t background = colors[(attribute >> 4) & 7];
        uint32_t foreground = colors[attribute & 15];
        if ((attribute & attribute_blink) != 0 && !blink_on)
            foreground = background;
        out[attribute].background.fill(background);
        out[attribute].difference.fill(foreground ^ background);
    }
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

// The screen lines from y on that show consecutive scan lines of one text row.
struct LineGroup {
    int row;
    int first_line;   // the glyph line shown on the group's first screen line
    int lines;
};

LineGroup group_at(int y, int end)
{
    SourceLine source = source_line(y);
    int lines = std::min(glyph_height - source.line, end - y);
    // The split starts a new group in the middle of a row.
    if (y < vga.split_line && vga.split_line < y + lines)
        lines = vga.split_line - y;
    return {source.row, source.line, lines};
}

const uint8_t* row_bytes(int row)
{
    static const std::array<uint8_t, text_row_bytes> blank_row{};
    if (row < 0 || row >= text_memory_rows)
        return blank_row.data();
    return vga.text_memory.data() + static_cast<size_t>(row) * text_row_bytes;
}

// ---- text lines ------------------------------------------------------------

// One text row's cells on `lines` consecutive screen lines from `out`,
// glyph lines from `first_line` on. Cell by cell, so that a cell's colours
// and glyph are looked up once for all its lines; each cell line is the
// background where the glyph's bit is clear, the foreground where it is
// set. Vectors stay inside this one function (no vector arguments), so it
// can be built for AVX2 alone.
template <typename Pixels>
__attribute__((always_inline)) inline void compose_row_lines(uint32_t* out, size_t pitch, const uint8_t* cells,
                                                             int first_line, int lines, const AttributeColors& colors)
{
    constexpr size_t lanes = sizeof(Pixels) / sizeof(uint32_t);
    for (size_t column = 0; column < text_columns; ++column) {
        const CellColors& color = colors[cells[column * 2 + 1]];
        Pixels background, difference;
        std::memcpy(&background, color.background.data(), sizeof background);
        std::memcpy(&difference, color.difference.data(), sizeof difference);
        const uint8_t* glyph = vga.font.data() + cells[column * 2] * glyph_height + first_line;
        uint32_t* cell_out = out + column * glyph_width;
        auto cell_line = [&](int line) __attribute__((always_inline)) {
            const PixelMasks& masks = expand_table[glyph[line]].lanes;
            uint32_t* line_out = cell_out + static_cast<size_t>(line) * pitch;
            for (size_t part = 0; part < glyph_width / lanes; ++part) {
                Pixels mask;
                std::memcpy(&mask, masks.data() + part * lanes, sizeof mask);
                const Pixels pixels = background ^ (difference & mask);
                std::memcpy(line_out + part * lanes, &pixels, sizeof pixels);
            }
        };
        if (lines == glyph_height) {
#pragma GCC unroll 16
            for (int line = 0; line < glyph_height; ++line)
                cell_line(line);
            continue;
        }
        for (int line = 0; line < lines; ++line)
            cell_line(line);
    }
}

void compose_row_lines_portable(uint32_t* out, size_t pitch, const uint8_t* cells, int first_line, int lines,
                                const AttributeColors& colors)
{
    compose_row_lines<Pixels4>(out, pitch, cells, first_line, lines, colors);
}

// Processors with AVX2 write a whole cell line with one instruction.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) void compose_row_lines_avx2(uint32_t* out, size_t pitch, const uint8_t* cells,
                                                            int first_line, int lines, const AttributeColors& colors)
{
    compose_row_lines<Pixels8>(out, pitch, cells, first_line, lines, colors);
}

using RowLines = void (*)(uint32_t*, size_t, const uint8_t*, int, int, const AttributeColors&);

RowLines choose_row_lines()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? compose_row_lines_avx2 : compose_row_lines_portable;
}

const RowLines row_lines = choose_row_lines();
#else
constexpr auto row_lines = compose_row_lines_portable;
#endif

struct CursorState {
    bool shown = false;
    int row = 0;
    int column = 0;
};

CursorState current_cursor(uint64_t retrace)
{
    CursorState cursor;
    cursor.shown = !vga.cursor_hidden && cursor_phase_on(retrace) && vga.cursor_row >= 0
                   && vga.cursor_row < vga_text_rows() && vga.cursor_column >= 0
                   && vga.cursor_column < text_columns;
    cursor.row = vga.cursor_row;
    cursor.column = vga.cursor_column;
    return cursor;
}

LineSpan cursor_lines(const CursorState& cursor)
{
    return {cursor.row * glyph_height + cursor_first_line, cursor.row * glyph_height + cursor_last_line + 1};
}

// The cursor's lines within [first, end), over the cells composed there.
void compose_cursor(Frame& frame, const CursorState& cursor, const std::array<uint32_t, text_colors>& colors,
                    LineSpan span)
{
    if (!cursor.shown)
        return;
    const LineSpan lines = cursor_lines(cursor);
    for (int y = std::max(lines.first, span.first); y < std::min({lines.end, span.end, frame.height}); ++y) {
        SourceLine source = source_line(y);
        uint8_t attribute = row_bytes(source.row)[cursor.column * 2 + 1];
        uint32_t* out = frame.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(frame.width)
                        + static_cast<size_t>(cursor.column * glyph_width);
        std::fill(out, out + glyph_width, colors[attribute & 15]);
    }
}

void compose_text_lines(Frame& frame, LineSpan span, const AttributeColors& colors)
{
    const size_t pitch = static_cast<size_t>(frame.width);
    int y = span.first;
    while (y < span.end) {
        const LineGroup group = group_at(y, span.end);
        row_lines(frame.pixels.data() + static_cast<size_t>(y) * pitch, pitch, row_bytes(group.row), group.first_line,
                  group.lines, colors);
        y += group.lines;
    }
}

void note_shown_cells(const Frame& frame, ShownCells& cells)
{
    cells.text = true;
    cells.rows.clear();
    for (int y = 0; y < frame.height; y += glyph_height) {
        int row = source_line(y).row;
        cells.rows.push_back(row >= 0 && row < text_memory_rows ? row : -1);
    }
}

// ---- graphics --------------------------------------------------------------

uint32_t expand_bits(uint32_t value, int bits)
{
    return bits == 5 ? (value << 3 | value >> 2) : (value << 2 | value >> 4);
}

uint32_t gfx_pixel(const uint8_t* p, int depth, const std::array<uint32_t, dac_colors>& palette)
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
    std::array<uint32_t, dac_colors> palette{};
    for (int i = 0; i < dac_colors; ++i)
        palette[static_cast<size_t>(i)] = dac_color(i);
    size_t pixel_bytes = static_cast<size_t>((vga.gfx_depth + 7) / 8);
    for (int y = 0; y < frame.height; ++y) {
        const uint8_t* in = vga.framebuffer.data() + static_cast<size_t>(y) * vga.gfx_pitch;
        uint32_t* out = frame.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(frame.width);
        for (int x = 0; x < frame.width; ++x, in += pixel_bytes)
            out[x] = gfx_pixel(in, vga.gfx_depth, palette);
    }
}

// ---- what changed ------------------------------------------------------------

uint64_t next_generation()
{
    static uint64_t generation = 0;
    return ++generation;
}

void add_lines(std::vector<LineSpan>& spans, LineSpan lines)
{
    if (lines.first >= lines.end)
        return;
    if (!spans.empty() && spans.back().end >= lines.first) {
        spans.back().end = std::max(spans.back().end, lines.end);
        return;
    }
    spans.push_back(lines);
}

// Sorted, merged, and within the frame.
std::vector<LineSpan> tidy(std::vector<LineSpan> spans, int height)
{
    std::sort(spans.begin(), spans.end(), [](LineSpan a, LineSpan b) { return a.first < b.first; });
    std::vector<LineSpan> out;
    for (LineSpan s : spans)
        add_lines(out, {std::max(0, s.first), std::min(height, s.end)});
    return out;
}

bool uses_any_color(const uint8_t* cells, unsigned colors_mask, bool blink_flipped)
{
    for (int column = 0; column < text_columns; ++column) {
        const uint8_t attribute = cells[column * 2 + 1];
        const unsigned used = 1u << (attribute & 15) | 1u << ((attribute >> 4) & 7);
        if ((used & colors_mask) != 0 || (blink_flipped && (attribute & attribute_blink) != 0))
            return true;
    }
    return false;
}

std::vector<uint32_t> current_colors(bool graphics)
{
    if (!graphics) {
        const auto text = current_text_colors();
        return {text.begin(), text.end()};
    }
    std::vector<uint32_t> all;
    if (vga.gfx_depth == 8)
        for (int i = 0; i < dac_colors; ++i)
            all.push_back(dac_color(i));
    return all;
}

// The text rows the screen shows now, with their bytes.
void watch_shown_rows(std::vector<WatchedRow>& rows)
{
    rows.clear();
    for (int y = 0; y < vga.scan_lines;) {
        const LineGroup group = group_at(y, vga.scan_lines);
        WatchedRow& shown = rows.emplace_back();
        shown.row = group.row;
        shown.first_line = y;
        shown.lines = group.lines;
        std::memcpy(shown.bytes.data(), row_bytes(group.row), text_row_bytes);
        y += group.lines;
    }
}

// Records the whole adapter state into `watch`.
void record_everything(ComposeWatch& watch, uint64_t retrace)
{
    watch.valid = true;
    watch.graphics = vga.graphics;
    watch.gfx_width = vga.graphics ? vga.gfx_width : 0;
    watch.gfx_height = vga.graphics ? vga.gfx_height : 0;
    watch.gfx_depth = vga.graphics ? vga.gfx_depth : 0;
    watch.framebuffer_generation = vga.graphics ? vga.framebuffer_generation : 0;
    watch.scan_lines = vga.scan_lines;
    watch.start_row = vga.start_row;
    watch.row_scan = vga.row_scan;
    watch.split_line = vga.split_line;
    const CursorState cursor = current_cursor(retrace);
    watch.cursor_shown = !vga.graphics && cursor.shown;
    watch.cursor_row = cursor.row;
    watch.cursor_column = cursor.column;
    watch.blink_on = blink_phase_on(retrace);
    watch.colors = current_colors(vga.graphics);
    watch.font.assign(vga.font.begin(), vga.font.end());
    watch.rows.clear();
    if (!vga.graphics)
        watch_shown_rows(watch.rows);
}

bool same_graphics(const ComposeWatch& watch)
{
    return watch.gfx_width == vga.gfx_width && watch.gfx_height == vga.gfx_height && watch.gfx_depth == vga.gfx_depth
           && watch.framebuffer_generation == vga.framebuffer_generation
           && watch.colors == current_colors(true);
}

// What may change between two frames without everything being composed
// again: the text, the colours, the cursor, and the scrolling.
bool same_text_layout(const ComposeWatch& watch)
{
    return watch.scan_lines == vga.scan_lines && watch.split_line == vga.split_line
           && std::memcmp(watch.font.data(), vga.font.data(), vga.font.size()) == 0
           && watch.font.size() == vga.font.size();
}

// Scan lines from the top of text memory to the top of the screen.
int scroll_offset(int start_row, int row_scan)
{
    return start_row * glyph_height + row_scan;
}

// The bytes of text row `row` as the watch recorded them, when a group of
// its lines started on a screen line in [first, end); null otherwise.
const uint8_t* recorded_row(const ComposeWatch& watch, int row, int first, int end)
{
    for (const WatchedRow& recorded : watch.rows)
        if (recorded.row == row && recorded.first_line >= first && recorded.first_line < end)
            return recorded.bytes.data();
    return nullptr;
}

// Text mode, same layout and font: the lines above the split move by the
// change of the scroll offset, and the rows whose bytes, colours or blink
// changed (or that scrolled in) are composed again, with the cursor's old
// and new lines when it changed or the screen moved under it.
ComposePlan plan_text_lines(ComposeWatch& watch, uint64_t retrace)
{
    ComposePlan plan;
    const auto colors = current_text_colors();
    unsigned changed_colors = 0;
    for (size_t c = 0; c < colors.size(); ++c)
        if (watch.colors[c] != colors[c])
            changed_colors |= 1u << c;
    const bool blink_on = blink_phase_on(retrace);
    const bool blink_flipped = blink_on != watch.blink_on;
    const int band_end = std::clamp(vga.split_line, 0, vga.scan_lines);
    int moved_by = scroll_offset(vga.start_row, vga.row_scan) - scroll_offset(watch.start_row, watch.row_scan);
    const bool scrolled = moved_by != 0;
    // Scrolled by a screen or more, nothing above the split stays.
    const bool band_kept = std::abs(moved_by) < band_end;
    if (!band_kept)
        moved_by = 0;

    // Built in storage kept from call to call: this runs at every retrace.
    static std::vector<WatchedRow> shown;
    watch_shown_rows(shown);
    for (const WatchedRow& now : shown) {
        const int y = now.first_line;
        // The lines of this group the last frame showed too (above the
        // split, moved), when the row's bytes and colours are as they were.
        const bool in_band = y < band_end;
        const int part_first = in_band ? 0 : band_end, part_end = in_band ? band_end : vga.scan_lines;
        const int shift = in_band ? moved_by : 0;
        LineSpan kept{std::max(y, part_first - shift), std::min(y + now.lines, part_end - shift)};
        const uint8_t* recorded = nullptr;
        if ((band_kept || !in_band) && kept.first < kept.end)
            recorded = recorded_row(watch, now.row, part_first, part_end);
        const uint8_t* bytes = now.bytes.data();
        if (recorded == nullptr || std::memcmp(recorded, bytes, text_row_bytes) != 0
            || ((changed_colors != 0 || blink_flipped) && uses_any_color(bytes, changed_colors, blink_flipped)))
            kept = {y, y};
        add_lines(plan.lines, {y, kept.first});
        add_lines(plan.lines, {std::max(y, kept.end), y + now.lines});
    }

    const CursorState cursor = current_cursor(retrace);
    const bool cursor_changed = cursor.shown != watch.cursor_shown
                                || (cursor.shown && (cursor.row != watch.cursor_row || cursor.column != watch.cursor_column));
    if (cursor_changed || scrolled) {
        if (watch.cursor_shown) {
            const LineSpan old = cursor_lines(CursorState{true, watch.cursor_row, watch.cursor_column});
            plan.lines.push_back(old);
            plan.lines.push_back({old.first - moved_by, old.end - moved_by});   // where the move took it
        }
        if (cursor.shown)
            plan.lines.push_back(cursor_lines(cursor));
    }
    plan.lines = tidy(std::move(plan.lines), vga.scan_lines);
    if (moved_by != 0) {
        plan.moved_by = moved_by;
        plan.moved_band = {0, band_end};
    }
    plan.changed = !plan.lines.empty() || changed_colors != 0 || scrolled;
    watch.rows.swap(shown);
    watch.start_row = vga.start_row;
    watch.row_scan = vga.row_scan;
    watch.colors.assign(colors.begin(), colors.end());
    watch.blink_on = blink_on;
    watch.cursor_shown = cursor.shown;
    watch.cursor_row = cursor.row;
    watch.cursor_column = cursor.column;
    return plan;
}

// `lines` of a frame, where a move of `band` by `moved_by` takes them.
std::vector<LineSpan> moved_lines(const std::vector<LineSpan>& lines, LineSpan band, int moved_by)
{
    std::vector<LineSpan> out;
    for (const LineSpan& span : lines) {
        if (span.first < band.first)
            out.push_back({span.first, std::min(span.end, band.first)});
        if (span.end > band.end)
            out.push_back({std::max(span.first, band.end), span.end});
        const int first = std::max(span.first, band.first), end = std::min(span.end, band.end);
        if (first < end)
            out.push_back({std::max(band.first, first - moved_by), std::min(band.end, end - moved_by)});
    }
    return out;
}

// Moves the lines of `band` so that each line y shows what y + `moved_by`
// showed; the lines that came from outside the band keep what they had.
void move_frame_lines(Frame& frame, LineSpan band, int moved_by)
{
    const int kept = band.end - band.first - std::abs(moved_by);
    if (kept <= 0)
        return;
    const int to = moved_by > 0 ? band.first : band.first - moved_by;
    const size_t width = static_cast<size_t>(frame.width);
    std::memmove(frame.pixels.data() + static_cast<size_t>(to) * width,
                 frame.pixels.data() + static_cast<size_t>(to + moved_by) * width,
                 static_cast<size_t>(kept) * width * sizeof(uint32_t));
}

} // namespace

void compose_frame(Frame& frame, ShownCells& cells, uint64_t retrace)
{
    frame.width = vga_frame_width();
    frame.height = vga_frame_height();
    frame.pixels.resize(static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height));
    frame.based_on = 0;
    frame.generation = next_generation();
    frame.changed_lines = {LineSpan{0, frame.height}};
    frame.moved_by = 0;
    frame.moved_band = {};
    if (vga.graphics) {
        cells.text = false;
        cells.rows.clear();
        compose_graphics(frame);
        return;
    }
    const auto colors = current_text_colors();
    AttributeColors attribute_colors;
    fill_attribute_colors(attribute_colors, colors, blink_phase_on(retrace));
    const LineSpan all{0, frame.height};
    compose_text_lines(frame, all, attribute_colors);
    compose_cursor(frame, current_cursor(retrace), colors, all);
    note_shown_cells(frame, cells);
}

ComposePlan plan_composition(ComposeWatch& watch, uint64_t retrace)
{
    ComposePlan plan;
    if (watch.valid && watch.graphics == vga.graphics) {
        if (vga.graphics && same_graphics(watch))
            return plan;
        if (!vga.graphics && same_text_layout(watch))
            return plan_text_lines(watch, retrace);
    }
    record_everything(watch, retrace);
    plan.changed = plan.whole = true;
    return plan;
}

ComposePlan joined_plans(const ComposePlan& first, const ComposePlan& second)
{
    ComposePlan plan;
    plan.changed = first.changed || second.changed;
    plan.whole = first.whole || second.whole
                 || (first.moved_by != 0 && second.moved_by != 0 && first.moved_band != second.moved_band);
    if (plan.whole)
        return plan;
    // The first plan's lines are where the second's move takes them.
    std::vector<LineSpan> spans =
        second.moved_by != 0 ? moved_lines(first.lines, second.moved_band, second.moved_by) : first.lines;
    spans.insert(spans.end(), second.lines.begin(), second.lines.end());
    const LineSpan band = first.moved_by != 0 ? first.moved_band : second.moved_band;
    const int moved_by = first.moved_by + second.moved_by;
    if (moved_by != 0 && std::abs(moved_by) < band.end - band.first) {
        plan.moved_by = moved_by;
        plan.moved_band = band;
    } else if (moved_by != 0) {
        spans.push_back(band);
    }
    plan.lines = tidy(std::move(spans), std::numeric_limits<int>::max());
    return plan;
}

void compose_planned(Frame& frame, ShownCells& cells, const ComposePlan& plan, uint64_t retrace)
{
    const bool same_size = frame.width == vga_frame_width() && frame.height == vga_frame_height()
                           && frame.pixels.size() == static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height);
    if (plan.whole || !same_size || frame.generation == 0 || vga.graphics) {
        compose_frame(frame, cells, retrace);
        return;
    }
    const auto colors = current_text_colors();
    AttributeColors attribute_colors;
    if (!plan.lines.empty())
        fill_attribute_colors(attribute_colors, colors, blink_phase_on(retrace));
    if (plan.moved_by != 0)
        move_frame_lines(frame, plan.moved_band, plan.moved_by);
    const CursorState cursor = current_cursor(retrace);
    for (const LineSpan& span : plan.lines) {
        compose_text_lines(frame, span, attribute_colors);
        compose_cursor(frame, cursor, colors, span);
    }
    note_shown_cells(frame, cells);
    frame.based_on = frame.generation;
    frame.generation = next_generation();
    frame.changed_lines = plan.lines;
    frame.moved_by = plan.moved_by;
    frame.moved_band = plan.moved_band;
}

bool frame_changed(ComposeWatch& watch, uint64_t retrace)
{
    return plan_composition(watch, retrace).changed;
}

} // namespace pelda::platform
