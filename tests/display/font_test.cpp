// The built-in font: every printable code has a glyph, and the shapes the
// status line, the menu and the mouse cell are built from are the right ones.

#include "display/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace pelda::display {
namespace {

const uint8_t* glyph(int code)
{
    return builtin_font().data() + code * 16;
}

int set_pixels(int code)
{
    int count = 0;
    for (int k = 0; k < 16; ++k)
        count += std::popcount(glyph(code)[k]);
    return count;
}

TEST(FontTest, EveryCodeButTheBlanksHasAGlyph)
{
    for (int code = 1; code < 256; ++code) {
        bool blank = code == 0x20 || code == 0xFF;
        EXPECT_EQ(set_pixels(code) == 0, blank) << "code " << std::hex << code;
    }
    EXPECT_EQ(set_pixels(0), 0);
}

TEST(FontTest, CzechLettersDifferFromTheirPlainTwins)
{
    const struct {
        int czech, plain;
    } pairs[] = {{0x80, 'C'}, {0x87, 'c'}, {0x82, 'e'}, {0xA0, 'a'}, {0x9B, 'S'}, {0xA8, 's'},
                 {0x96, 'u'}, {0xA6, 'U'}, {0x92, 'Z'}, {0x91, 'z'}, {0xA9, 'r'}, {0x9E, 'R'}};
    for (const auto& p : pairs)
        EXPECT_NE(std::memcmp(glyph(p.czech), glyph(p.plain), 16), 0) << std::hex << p.czech;
}

TEST(FontTest, FullBlockFillsTheWholeCell)
{
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(glyph(0xDB)[k], 0xFF) << "scan line " << k;
}

TEST(FontTest, FilledSquareIsASolidSquareInTheMiddle)
{
    const uint8_t* g = glyph(0xFE);
    int first = 0, last = 15;
    while (first < 16 && g[first] == 0)
        ++first;
    while (last >= 0 && g[last] == 0)
        --last;
    ASSERT_LE(first, last);
    EXPECT_GT(first, 0);
    EXPECT_LT(last, 15);
    for (int k = first; k <= last; ++k)
        EXPECT_EQ(g[k], g[first]) << "every scan line the same";
    int width = std::popcount(g[first]);
    EXPECT_GE(width, 5);
    // Solid: the set bits are one run.
    unsigned row = g[first];
    EXPECT_EQ(std::popcount((row >> std::countr_zero(row)) + 1u), 1);
    // Square on the screen: a pixel is about twice as tall as wide on a 4:3
    // monitor at 640x400 (and 1.2x at 640x480), so rows are at most width.
    EXPECT_LE(last - first + 1, width + 2);
    EXPECT_GE(last - first + 1, width / 2);
}

TEST(FontTest, SmallDotIsSmallAndCentred)
{
    // The gauge's empty places beside the filled squares of 0xFE.
    const uint8_t* g = glyph(0xF9);
    int pixels = set_pixels(0xF9);
    EXPECT_GE(pixels, 1);
    EXPECT_LE(pixels, set_pixels(0xFE) / 3);
    int top = 16, bottom = -1;
    for (int k = 0; k < 16; ++k) {
        if (g[k] == 0)
            continue;
        top = std::min(top, k);
        bottom = std::max(bottom, k);
        EXPECT_EQ(g[k] & 0xC3, 0) << "only the middle four columns";
    }
    EXPECT_LE(bottom - top, 3);
    EXPECT_NEAR((top + bottom) / 2.0, 7.5, 1.0) << "halfway down the cell";
}

// The horizontal bar's scan lines and the vertical bar's columns, taken from
// 0xC4 and 0xB3; every box piece must meet its neighbours on them.
struct BoxLines {
    uint16_t horizontal_rows = 0;  // bit k: scan line k is the horizontal bar
    uint8_t vertical_columns = 0;  // the vertical bar's pixels in a scan line
};

BoxLines box_lines()
{
    BoxLines lines;
    for (int k = 0; k < 16; ++k)
        if (glyph(0xC4)[k] == 0xFF)
            lines.horizontal_rows = static_cast<uint16_t>(lines.horizontal_rows | (1u << k));
    lines.vertical_columns = glyph(0xB3)[0];
    return lines;
}

TEST(FontTest, LineDrawingPiecesMeetTheirNeighbours)
{
    BoxLines lines = box_lines();
    ASSERT_NE(lines.horizontal_rows, 0);
    ASSERT_NE(lines.vertical_columns, 0);
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(glyph(0xB3)[k], lines.vertical_columns) << "0xB3 is one straight line";
        EXPECT_EQ(glyph(0xC4)[k] != 0, ((lines.horizontal_rows >> k) & 1) != 0) << "0xC4 only the bar";
    }
    // Which ends each piece reaches: left, right, up, down.
    const struct {
        int code;
        bool left, right, up, down;
    } pieces[] = {
        {0xB4, true, false, true, true},  {0xBF, true, false, false, true},
        {0xC0, false, true, true, false}, {0xC3, false, true, true, true},
        {0xD9, true, false, true, false}, {0xDA, false, true, false, true},
        {0xC5, true, true, true, true},   {0xC1, true, true, true, false},
        {0xC2, true, true, false, true},
    };
    int bar = std::countr_zero(lines.horizontal_rows);
    for (const auto& p : pieces) {
        const uint8_t* g = glyph(p.code);
        SCOPED_TRACE(testing::Message() << std::hex << p.code);
        EXPECT_EQ((g[bar] & 0x80) != 0, p.left);
        EXPECT_EQ((g[bar] & 0x01) != 0, p.right);
        EXPECT_EQ((g[0] & lines.vertical_columns) == lines.vertical_columns, p.up);
        EXPECT_EQ((g[15] & lines.vertical_columns) == lines.vertical_columns, p.down);
        EXPECT_EQ(g[0] & ~lines.vertical_columns, 0);
        EXPECT_EQ(g[15] & ~lines.vertical_columns, 0);
    }
}

} // namespace
} // namespace pelda::display
