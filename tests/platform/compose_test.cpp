// Golden frames: what the emulated adapter shows for a given state, checked
// pixel by pixel against the loaded font and the DAC.

#include "headless_fixture.h"

#include "platform/backend_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

namespace pelda::platform {
namespace {

// Background 1 (blue) in the high nibble and foreground 7 (grey) in the low one, as the colour
// table of the attribute test shows.
constexpr uint8_t grey_on_blue = 0x17;

// Wraps modulo 256, so neighbouring rows differ by 3 and cells stay distinguishable: row 29,
// column 4 gives 91, row 40, column 1 gives 121.
uint8_t character_at(int row, int column)
{
    return static_cast<uint8_t>(row * 3 + column);
}

// Fills every row of text memory, not only those shown, so any start row scrolls onto known cells.
void fill_text_memory(uint8_t attribute)
{
    for (int row = 0; row < text_memory_rows; ++row)
        for (int column = 0; column < text_columns; ++column)
            put_cell(row, column, character_at(row, column), attribute);
}

// The eight pixels a cell line must have: font bits in the foreground colour.
void expect_cell_line(const Frame& frame, int y, int column, int row, int line, uint32_t fg, uint32_t bg)
{
    // The font holds glyph_height bytes per character, one per scan line.
    uint8_t bits = vga.font[static_cast<size_t>(character_at(row, column) * glyph_height + line)];
    for (int x = 0; x < glyph_width; ++x) {
        // The top bit is the leftmost pixel: with bits 0x3C, x = 2 shifts to 0xF0 and shows the
        // foreground.
        uint32_t expected = ((bits << x) & 0x80) != 0 ? fg : bg;
        ASSERT_EQ(frame.at(column * glyph_width + x, y), expected)
            << "screen line " << y << ", column " << column << ", pixel " << x;
    }
}

using ComposeTest = HeadlessTest;

TEST_F(ComposeTest, SplitLineAndRowScanOfSevenComposeExactly)
{
    // 480 lines with 16-line glyphs give 30 text rows; the split line and row scan below are
    // counted in scan lines.
    vga_set_480_lines();
    fill_text_memory(grey_on_blue);
    vga_set_start_row(8);
    vga_set_row_scan(7);
    vga_set_split_line(464);   // the last screen row shows text row 0
    wait_retrace();
    const Frame& frame = shown_frame().frame;
    ASSERT_EQ(frame.width, 640);
    ASSERT_EQ(frame.height, 480);
    struct Case {
        int y, row, line;
    };
    const Case cases[] = {
        {0, 8, 7},      {8, 8, 15},    {9, 9, 0},    {200, 20, 15},
        {463, 37, 6},   // the last line above the split
        {464, 0, 0},    // the split starts at its own line, from scan line 0 of row 0
        {479, 0, 15},
    };
    uint32_t grey = rgb6(42, 42, 42), blue = rgb6(0, 0, 42);
    // Columns 0 and 79 are both edges of the 80-column row, 5 one in between.
    for (const Case& c : cases)
        for (int column : {0, 5, 79})
            expect_cell_line(frame, c.y, column, c.row, c.line, grey, blue);
}

TEST_F(ComposeTest, TextModesComposeTheirOwnHeights)
{
    fill_text_memory(grey_on_blue);
    wait_retrace();
    // The default text mode has 400 lines, 25 rows of 16 lines; 480 lines give 30 rows, and mode 3
    // goes back to 400.
    EXPECT_EQ(shown_frame().frame.height, 400);
    EXPECT_EQ(shown_text_rows().size(), 25u);
    EXPECT_EQ(vga_text_rows(), 25);
    vga_set_480_lines();
    wait_retrace();
    EXPECT_EQ(shown_frame().frame.height, 480);
    ASSERT_EQ(shown_text_rows().size(), 30u);
    // shown_text_rows holds the characters of the rows on screen, so row 29 must hold the
    // character written there.
    EXPECT_EQ(static_cast<uint8_t>(shown_text_rows()[29][4]), character_at(29, 4));
    vga_set_mode(3);
    wait_retrace();
    EXPECT_EQ(shown_frame().frame.height, 400);
}

TEST_F(ComposeTest, StartRowWrittenBetweenRetracesShowsAtTheNextRetrace)
{
    fill_text_memory(grey_on_blue);
    wait_retrace();
    vga_set_start_row(40);
    // A start row written between retraces is latched only at the next retrace, so row 0 of text
    // memory is still shown.
    EXPECT_EQ(static_cast<uint8_t>(shown_text_rows()[0][1]), character_at(0, 1));
    wait_retrace();
    EXPECT_EQ(static_cast<uint8_t>(shown_text_rows()[0][1]), character_at(40, 1));
}

// Negative means nothing pending; write_pending_start_row consumes a value once and resets it.
int pending_start_row = -1;

void write_pending_start_row()
{
    if (pending_start_row >= 0)
        vga_set_start_row(pending_start_row);
    pending_start_row = -1;
}

TEST_F(ComposeTest, StartRowWrittenByThePreRetraceCallbackShowsInThatFrame)
{
    fill_text_memory(grey_on_blue);
    // Installed as the callback that runs ahead of each retrace, so a start row it writes shows in
    // that same frame, unlike the test above, which needs one retrace more.
    timer_install(70000, write_pending_start_row, nullptr);
    // The first retrace has nothing pending, so only the second applies row 12.
    wait_retrace();
    pending_start_row = 12;
    wait_retrace();
    EXPECT_EQ(static_cast<uint8_t>(shown_text_rows()[0][0]), character_at(12, 0));
}

TEST_F(ComposeTest, TextColoursGoThroughTheModeThreeAttributeMapping)
{
    const uint32_t expected[16] = {
        rgb6(0, 0, 0),    rgb6(0, 0, 42),   rgb6(0, 42, 0),   rgb6(0, 42, 42),
        rgb6(42, 0, 0),   rgb6(42, 0, 42),  rgb6(42, 21, 0),  rgb6(42, 42, 42),
        rgb6(21, 21, 21), rgb6(21, 21, 63), rgb6(21, 63, 21), rgb6(21, 63, 63),
        rgb6(63, 21, 21), rgb6(63, 21, 63), rgb6(63, 63, 21), rgb6(63, 63, 63),
    };
    for (int color = 0; color < 16; ++color) {
        // Row 0 puts each colour in the low nibble; row 1 puts colours 0 to 7 in bits 4 to 6, the
        // background, behind a space.
        put_cell(0, color, 0xDB, static_cast<uint8_t>(color));                // foreground
        put_cell(1, color, ' ', static_cast<uint8_t>((color & 7) << 4));      // background
    }
    wait_retrace();
    for (int color = 0; color < 16; ++color) {
        EXPECT_EQ(shown_frame().frame.at(color * 8 + 3, 5), expected[color]) << "foreground " << color;
        if (color < 8) {
            EXPECT_EQ(shown_frame().frame.at(color * 8 + 3, 16 + 5), expected[color]) << "background " << color;
        }
    }
    // Colour 6 comes from DAC entry 20, not 6.
    vga_set_color(6, 1, 2, 3);
    // Both entries change, and the cell of colour 6 must show entry 20's value.
    vga_set_color(20, 10, 20, 30);
    wait_retrace();
    EXPECT_EQ(shown_frame().frame.at(6 * 8, 0), rgb6(10, 20, 30));
}

TEST_F(ComposeTest, BlinkingCellsShowTheirForegroundSixteenFramesOfThirtyTwo)
{
    vga_hide_cursor();
    // Bit 7 sets blinking, the high nibble's low bits background 1, the low nibble foreground 15.
    put_cell(3, 3, 0xDB, 0x9F);   // blinking white on blue
    uint32_t white = rgb6(63, 63, 63), blue = rgb6(0, 0, 42);
    std::vector<uint32_t> seen;
    // Records one pixel of the cell at retraces 1 to 64.
    while (retrace_count() < 64) {
        wait_retrace();
        seen.push_back(shown_frame().frame.at(3 * 8, 3 * 16));
    }
    for (size_t i = 0; i < seen.size(); ++i) {
        uint64_t retrace = i + 1;
        // Retraces 1 to 15 and 32 to 47 show white, 16 to 31 and 48 to 63 blue, and 64 white
        // again.
        EXPECT_EQ(seen[i], (retrace / 16) % 2 == 0 ? white : blue) << "retrace " << retrace;
    }
}

TEST_F(ComposeTest, TheCursorShowsUntilHidden)
{
    wait_retrace();   // retrace 1: the cursor's blink phase is on
    uint32_t grey = rgb6(42, 42, 42);
    EXPECT_EQ(shown_frame().frame.at(2, 13), grey);
    EXPECT_EQ(shown_frame().frame.at(2, 14), grey);
    EXPECT_EQ(shown_frame().frame.at(2, 12), 0u);
    EXPECT_EQ(shown_frame().frame.at(2, 15), 0u);
    vga_hide_cursor();
    wait_retrace();
    EXPECT_EQ(shown_frame().frame.at(2, 13), 0u);
}

TEST_F(ComposeTest, AnUnchangedScreenIsNotComposedAgain)
{
    vga_hide_cursor();
    wait_retrace();
    // With the cursor hidden nothing blinks, so ten retraces must compose nothing.
    uint64_t composed = composed_frame_count();
    for (int i = 0; i < 10; ++i)
        wait_retrace();
    EXPECT_EQ(composed_frame_count(), composed);
    // Text memory outside the 25 shown rows is not watched.
    put_cell(150, 0, 'x', 0x07);   // not shown: the screen starts at row 0
    wait_retrace();
    EXPECT_EQ(composed_frame_count(), composed);
    // The last cell of the last shown row, which must cause exactly one composition.
    put_cell(24, 79, 'x', 0x07);
    wait_retrace();
    EXPECT_EQ(composed_frame_count(), composed + 1);
    vga_set_color(1, 5, 5, 5);
    wait_retrace();
    EXPECT_EQ(composed_frame_count(), composed + 2);
    // Changing a byte of the font directly, without a setter, must also cause a composition.
    vga.font[100] ^= 1;
    wait_retrace();
    EXPECT_EQ(composed_frame_count(), composed + 3);
}

// Each retrace composes only what can have changed; whatever changed, the
// frame shown must be the frame a whole composition gives.
TEST_F(ComposeTest, FramesComposedInPartsEqualWholeCompositions)
{
    vga_set_480_lines();
    fill_text_memory(grey_on_blue);
    for (int column = 0; column < 10; ++column) {
        // Blink bit, black background and yellow foreground, so the blink phase step changes these
        // cells.
        put_cell(12, column, 'b', 0x8E);   // blinking yellow on black
        // Colour 5 on background 3, so the steps setting colours 5 and 3 reach these rows.
        put_cell(20, column, 'c', 0x35);   // the button colour on cyan
    }
    struct Step {
        const char* what;
        void (*change)();
    };
    const Step steps[] = {
        {"nothing", [] {}},
        {"a shown cell", [] { put_cell(3, 40, 'x', 0x1E); }},
        {"a cell not shown", [] { put_cell(150, 0, 'y', 0x07); }},
        {"a colour some cells use", [] { vga_set_color(5, 63, 10, 20); }},
        {"a background some cells use", [] { vga_set_color(3, 0, 20, 40); }},
        {"a colour no cell uses", [] { vga_set_color(13, 1, 2, 3); }},
        {"the blink phase", [] { for (int i = 0; i < 16; ++i) wait_retrace(); }},
        {"the cursor moving", [] { vga.cursor_row = 7; vga.cursor_column = 33; }},
        {"the cursor blinking", [] { for (int i = 0; i < 8; ++i) wait_retrace(); }},
        {"the cursor hidden", [] { vga_hide_cursor(); }},
        {"the start row", [] { vga_set_start_row(9); }},
        {"the row scan", [] { vga_set_row_scan(5); }},
        {"the split line", [] { vga_set_split_line(400); }},
        {"a cell below the split", [] { put_cell(1, 2, 'z', 0x4F); }},
        {"the font", [] { vga.font[static_cast<size_t>('z' * glyph_height + 3)] ^= 0x18; }},
        {"a graphics mode", [] { vga_set_graphics_mode(320, 200, 8); }},
        {"text again", [] {
            vga_set_mode(3);
            fill_text_memory(0x2F);
        }},
        {"a row and a colour at once", [] {
            put_cell(4, 4, 'q', 0x05);
            vga_set_color(7, 30, 30, 30);
        }},
    };
    wait_retrace();
    for (const Step& step : steps) {
        step.change();
        wait_retrace();
        Frame whole;
        ShownCells cells;
        // A whole composition for the same retrace, so blink and cursor phases match those of the
        // frame shown.
        compose_frame(whole, cells, retrace_count());
        const Frame& shown = shown_frame().frame;
        ASSERT_EQ(shown.width, whole.width) << step.what;
        ASSERT_EQ(shown.height, whole.height) << step.what;
        ASSERT_TRUE(shown.pixels == whole.pixels) << "after " << step.what;
    }
}

TEST_F(ComposeTest, AColourChangeRedrawsOnlyTheRowsThatUseIt)
{
    vga_hide_cursor();
    fill_text_memory(grey_on_blue);
    // Foreground 5 appears in screen row 3 and, via attribute 0x50, as the background in row 9; no
    // other cell uses colour 5.
    put_cell(3, 10, 'b', 0x05);   // colour 5 in screen row 3 only
    put_cell(9, 0, 'c', 0x50);    // and as the background in row 9
    wait_retrace();
    vga_set_color(5, 1, 2, 3);
    wait_retrace();
    const Frame& frame = shown_frame().frame;
    EXPECT_EQ(frame.changed_lines, (std::vector<LineSpan>{{3 * 16, 4 * 16}, {9 * 16, 10 * 16}}));
    // A non-zero based_on marks a frame built on an earlier one rather than composed whole.
    EXPECT_NE(frame.based_on, 0u);
}

// Scrolling moves the lines above the split and composes only the lines
// that scrolled in; the frame is the one a whole composition gives.
TEST_F(ComposeTest, ScrollingMovesTheLinesAboveTheSplitAndComposesOnlyWhatScrolledIn)
{
    vga_hide_cursor();
    vga_set_480_lines();
    fill_text_memory(grey_on_blue);
    vga_set_split_line(464);
    wait_retrace();
    struct Step {
        int start_row, row_scan;
        int moved_by;
        std::vector<LineSpan> lines;
    };
    // Offsets from 0: 8 moves by 8 and composes 456..464; 16 again by 8; 3*16 + 4 = 52 by 36,
    // composing 428..464; 32 back by −20, composing 0..20 at the top; 960 moves by 928, more than
    // the 464 lines above the split, so nothing moves and all of them are composed.
    const Step steps[] = {
        {0, 8, 8, {{456, 464}}},
        {1, 0, 8, {{456, 464}}},
        {3, 4, 36, {{428, 464}}},
        {2, 0, -20, {{0, 20}}},
        {60, 0, 0, {{0, 464}}},   // a screen and more: nothing stays
    };
    for (const Step& step : steps) {
        // Reports the scroll offset in scan lines if a check fails.
        SCOPED_TRACE(step.start_row * 16 + step.row_scan);
        vga_set_start_row(step.start_row);
        vga_set_row_scan(step.row_scan);
        wait_retrace();
        const Frame& frame = shown_frame().frame;
        EXPECT_NE(frame.based_on, 0u);
        EXPECT_EQ(frame.moved_by, step.moved_by);
        if (step.moved_by != 0) {
            EXPECT_EQ(frame.moved_band, (LineSpan{0, 464}));
        }
        EXPECT_EQ(frame.changed_lines, step.lines);
        Frame whole;
        ShownCells cells;
        compose_frame(whole, cells, retrace_count());
        ASSERT_TRUE(frame.pixels == whole.pixels);
        EXPECT_EQ(shown_frame().cells.rows, cells.rows);
    }
}

// Everything that can change between two frames, at random, while the
// screen scrolls; some plans are left out and joined with the next, as a
// late frame's are. Every frame composed from its plan must be the one a
// whole composition gives, and the cells shown the same.
TEST_F(ComposeTest, RandomScrollingAndChangesComposeAsWholeFramesDo)
{
    vga_set_480_lines();
    fill_text_memory(grey_on_blue);
    // A fixed seed makes every run draw the same 3000 steps.
    std::mt19937 random(1234);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    ComposeWatch watch;
    Frame frame;
    ShownCells cells;
    uint64_t retrace = 0;
    compose_planned(frame, cells, plan_composition(watch, retrace), retrace);
    ComposePlan held;
    bool holding = false;
    int moves = 0;
    for (int step = 0; step < 3000; ++step) {
        const int change = pick(0, 9);
        if (change <= 3) {
            // Clamped to 0..3040 scan lines; e.g. 3035 splits into start row 189 and row scan 11.
            const int offset = std::clamp(vga.start_row * glyph_height + vga.row_scan + pick(-40, 40), 0, 190 * 16);
            vga_set_start_row(offset / glyph_height);
            vga_set_row_scan(offset % glyph_height);
        } else if (change == 4) {
            const int splits[] = {0x3FF, 464, 400, 240, 8, 0};
            vga_set_split_line(splits[pick(0, 5)]);
        } else if (change == 5) {
            // Rows up to 60 include cells above the screen and below it.
            put_cell(pick(0, 60), pick(0, 79), static_cast<uint8_t>(pick(0, 255)), static_cast<uint8_t>(pick(0, 255)));
        } else if (change == 6) {
            vga_set_color(pick(0, 63), pick(0, 63), pick(0, 63), pick(0, 63));
        } else if (change == 7) {
            // Written as plain fields, without a setter, so the plan must notice them by itself.
            vga.cursor_hidden = pick(0, 1) == 0;
            vga.cursor_row = pick(0, 29);
            vga.cursor_column = pick(0, 79);
        }
        // Skipping 1 to 9 retraces moves the blink and cursor phases between frames.
        retrace += static_cast<uint64_t>(pick(1, 9));
        ComposePlan plan = plan_composition(watch, retrace);
        if (holding)
            plan = joined_plans(held, plan);
        // About one plan in four is held and joined to the next, so chains of joined plans are
        // composed as well.
        holding = pick(0, 3) == 0;
        if (holding) {
            held = plan;
            continue;
        }
        // Counts frames that scrolled, to show the check covered moves and not only redraws.
        moves += plan.moved_by != 0 ? 1 : 0;
        compose_planned(frame, cells, plan, retrace);
        Frame whole;
        ShownCells whole_cells;
        compose_frame(whole, whole_cells, retrace);
        ASSERT_TRUE(frame.pixels == whole.pixels) << "step " << step;
        ASSERT_EQ(cells.rows, whole_cells.rows) << "step " << step;
    }
    EXPECT_GT(moves, 500) << "the frames scrolled";
}

// A display whose clock can be made late for a retrace, as a busy machine or
// a resting wait makes it; it keeps the frames it is given.
struct LateDisplay {
    uint64_t now = 0;
    // wait_until adds it once and then sets it back to 0.
    uint64_t late_by = 0;   // added to the clock by the next wait
    int presents = 0;
};
LateDisplay late_display;

const BackendRecord late_display_backend = {
    .name = "late",
    .open = [] { return true; },
    .close = [] {},
    .now_ns = [] { return late_display.now; },
    .wait_until =
        [](uint64_t deadline_ns) {
            // The clock jumps to the deadline, or stays if already past it, and adds any lateness:
            // with late_by two periods the next wait ends two periods after its deadline.
            late_display.now = std::max(late_display.now, deadline_ns) + late_display.late_by;
            late_display.late_by = 0;
        },
    .pump_events = [] {},
    .present = [](const Frame&) { ++late_display.presents; },
    .after_retrace = [] {},
    .toggle_fullscreen = [] {},
    .warp_pointer = [](int, int) {},
    .pointer_available = [] { return false; },
};

TEST_F(ComposeTest, AFrameLeftOutWhenLateIsShownByTheNextComposedOnlyWhereItChanged)
{
    late_display = LateDisplay{};
    use_backend(late_display_backend);
    vga_hide_cursor();
    fill_text_memory(grey_on_blue);
    put_cell(3, 10, 'b', 0x05);
    wait_retrace();
    // Two retraces present a settled screen before the count is taken.
    wait_retrace();
    const int presents = late_display.presents;

    vga_set_color(5, 1, 2, 3);
    // The retrace after the colour change ends two periods late, which leaves its frame out.
    late_display.late_by = 2 * retrace_period_ns();
    wait_retrace();
    EXPECT_EQ(late_display.presents, presents) << "the late frame is left out";
    wait_retrace();
    EXPECT_EQ(late_display.presents, presents + 1) << "the next one shows it";
    const Frame& shown = shown_frame().frame;
    EXPECT_NE(shown.based_on, 0u) << "composed whole";
    // Only row 3 uses colour 5, so the late change composes just its 16 lines on top of the
    // earlier frame.
    EXPECT_EQ(shown.changed_lines, (std::vector<LineSpan>{{3 * 16, 4 * 16}}));
    Frame whole;
    ShownCells cells;
    compose_frame(whole, cells, retrace_count());
    EXPECT_TRUE(shown.pixels == whole.pixels);
    backends::use_headless();
}

TEST(ComposePlanTest, JoinedPlansComposeTheLinesOfBoth)
{
    // Fields in order: changed, whole, lines, moved_by, moved_band, as the checks below compare
    // them.
    auto lines = [](std::vector<LineSpan> spans) { return ComposePlan{true, false, std::move(spans), 0, {}}; };
    // The lines above a split at 464 moved by `by`.
    auto scrolled = [](int by, std::vector<LineSpan> spans) {
        return ComposePlan{true, false, std::move(spans), by, {0, 464}};
    };
    struct Case {
        ComposePlan first, second;
        ComposePlan joined;
    };
    // An empty plan joins as nothing. Lines are sorted and merged: 0..32, 16..48 and 48..64 become
    // 0..64. A whole plan wins. A move shifts the first plan's lines within the band: moved_by 8
    // turns 456..464 into 448..456, −8 turns 100..116 into 108..124; lines below the band stay,
    // lines pushed out are dropped. Moves add: 8 and −8 cancel to no move; 300 and 300 exceed 464
    // and compose the band. Different bands compose whole.
    const Case cases[] = {
        {lines({{48, 64}}), ComposePlan{}, lines({{48, 64}})},
        {ComposePlan{}, lines({{0, 16}}), lines({{0, 16}})},
        {lines({{144, 160}, {48, 64}}), lines({{0, 16}}), lines({{0, 16}, {48, 64}, {144, 160}})},
        {lines({{0, 32}}), lines({{16, 48}, {48, 64}}), lines({{0, 64}})},
        {lines({{0, 16}}), ComposePlan{true, true, {}, 0, {}}, ComposePlan{true, true, {}, 0, {}}},
        {ComposePlan{}, ComposePlan{}, ComposePlan{}},
        // Scrolled twice: the first plan's lines move with the second.
        {scrolled(8, {{456, 464}}), scrolled(8, {{456, 464}}), scrolled(16, {{448, 464}})},
        {lines({{100, 116}, {470, 480}}), scrolled(-8, {{0, 8}}), scrolled(-8, {{0, 8}, {108, 124}, {470, 480}})},
        {scrolled(8, {{456, 464}}), scrolled(-8, {{0, 8}}), lines({{0, 8}})},
        {scrolled(300, {{164, 464}}), scrolled(300, {{164, 464}}), lines({{0, 464}})},
        {scrolled(8, {{456, 464}}), ComposePlan{true, false, {{392, 400}}, 8, {0, 400}}, ComposePlan{true, true, {}, 0, {}}},
    };
    for (const Case& c : cases) {
        ComposePlan joined = joined_plans(c.first, c.second);
        EXPECT_EQ(joined.changed, c.joined.changed);
        EXPECT_EQ(joined.whole, c.joined.whole);
        EXPECT_EQ(joined.lines, c.joined.lines);
        EXPECT_EQ(joined.moved_by, c.joined.moved_by);
        EXPECT_EQ(joined.moved_band, c.joined.moved_band);
    }
}

TEST_F(ComposeTest, EightBitGraphicsGoThroughTheDac)
{
    ASSERT_TRUE(vga_set_graphics_mode(320, 200, 8));
    uint8_t* pixels = gfx_framebuffer();
    // One byte per pixel in rows of 320, so index 321 is pixel (1, 1); 5 is shown through the
    // default DAC entry 5.
    pixels[0] = 5;
    pixels[321] = 200;
    vga_set_color(200, 63, 0, 32);
    wait_retrace();
    const Frame& frame = shown_frame().frame;
    ASSERT_EQ(frame.width, 320);
    ASSERT_EQ(frame.height, 200);
    EXPECT_EQ(frame.at(0, 0), rgb6(42, 0, 42));
    EXPECT_EQ(frame.at(1, 1), rgb6(63, 0, 32));
    // An untouched pixel holds 0, which shows black.
    EXPECT_EQ(frame.at(2, 2), 0u);
    EXPECT_TRUE(shown_text_rows().empty());
    // A palette change alone shows at the next retrace.
    vga_set_color(200, 0, 63, 0);
    wait_retrace();
    EXPECT_EQ(shown_frame().frame.at(1, 1), rgb6(0, 63, 0));
}

TEST_F(ComposeTest, TrueColourDepthsComposeTheirPixelLayouts)
{
    struct Case {
        int depth;
        std::vector<uint8_t> bytes;   // the first pixel, little-endian
        uint32_t expected;
    };
    const Case cases[] = {
        {15, {0x00, 0x7C}, 0xFF0000},             // red 31
        {15, {0x1F, 0x00}, 0x0000FF},
        {16, {0xE0, 0x07}, 0x00FF00},             // green 63
        {16, {0x00, 0x80}, 0x840000},             // red 16 of 31
        {24, {0x56, 0x34, 0x12}, 0x123456},       // blue, green, red
        {32, {0x56, 0x34, 0x12, 0x00}, 0x123456},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(vga_set_graphics_mode(800, 600, c.depth));
        std::memcpy(gfx_framebuffer() + vga.gfx_pitch, c.bytes.data(), c.bytes.size());
        wait_retrace();
        EXPECT_EQ(shown_frame().frame.at(0, 1), c.expected) << "depth " << c.depth;
        EXPECT_EQ(shown_frame().frame.at(1, 1), 0u) << "depth " << c.depth;
    }
}

TEST_F(ComposeTest, GraphicsModesOutsideTheLimitsAreRefused)
{
    struct Case {
        int width, height, depth;
    };
    // A zero or negative size, a side over 4096 or an unsupported depth is refused, leaving text
    // mode in place.
    const Case refused[] = {{0, 200, 8}, {320, 0, 8}, {4097, 100, 32}, {100, 4097, 8}, {320, 200, 12}, {-1, 5, 8}};
    for (const Case& c : refused) {
        EXPECT_FALSE(vga_set_graphics_mode(c.width, c.height, c.depth)) << c.width << "x" << c.height << "x" << c.depth;
        EXPECT_FALSE(vga.graphics);
    }
    // 4096 is the largest accepted side; at 8 bits each pixel takes one byte, 16777216 in all.
    EXPECT_TRUE(vga_set_graphics_mode(4096, 4096, 8));
    EXPECT_EQ(vga.framebuffer.size(), 4096u * 4096u);
    // Returning to text mode releases the framebuffer.
    vga_set_mode(3);
    EXPECT_FALSE(vga.graphics);
    EXPECT_TRUE(vga.framebuffer.empty());
}

} // namespace
} // namespace pelda::platform
