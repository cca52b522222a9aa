// The graphics layer the viewers draw with: modes over the emulated adapter,
// bitmaps, blits between every pair of colour depths with clipping, and the
// nearest-colour table that takes true colour down to a palette.

#include "platform/graphics.h"
#include "platform/platform.h"
#include "platform/vga.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace pelda::platform {
namespace {

// Every depth the blit tests loop over: 15 and 16 take two bytes a pixel, 24 three and 32 four.
constexpr int all_depths[] = {8, 15, 16, 24, 32};

// The eight corner colours of the RGB cube, exact in every depth.
struct Corner {
    uint8_t r6, g6, b6;  // palette entry, 6-bit
    uint32_t rgb32;
    uint16_t rgb16, rgb15;
};
// A corner's index is also its 8-bit palette index, which put_corner and corner_palette both rely
// on; 6-bit 63 stands for 8-bit 0xFF, rgb16 is 5-6-5 and rgb15 is 5-5-5.
constexpr Corner corners[] = {
    {0, 0, 0, 0x000000, 0x0000, 0x0000},    {63, 63, 63, 0xFFFFFF, 0xFFFF, 0x7FFF},
    {63, 0, 0, 0xFF0000, 0xF800, 0x7C00},   {0, 63, 0, 0x00FF00, 0x07E0, 0x03E0},
    {0, 0, 63, 0x0000FF, 0x001F, 0x001F},   {63, 63, 0, 0xFFFF00, 0xFFE0, 0x7FE0},
    {0, 63, 63, 0x00FFFF, 0x07FF, 0x03FF},  {63, 0, 63, 0xFF00FF, 0xF81F, 0x7C1F},
};

class GraphicsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::reset();
        allegro_init();
    }
    void TearDown() override { platform::reset(); }
};

// Uses EXPECT rather than ASSERT, so a failed creation is recorded and the null pointer is still
// returned to the caller.
BitmapPtr make(int depth, int w, int h)
{
    BitmapPtr bitmap(create_bitmap_ex(depth, w, h));
    EXPECT_NE(bitmap, nullptr);
    return bitmap;
}

// Writes the corner colour `c` as a pixel of the bitmap's depth.
void put_corner(BITMAP& bitmap, int x, int y, size_t c)
{
    // At 8 bits the pixel is the corner's index, valid only with corner_palette loaded. At 24 bits
    // the bytes go blue, green, red; the other depths copy the value in host byte order.
    uint8_t* p = bitmap.line[static_cast<size_t>(y)];
    const Corner& k = corners[c];
    switch (bitmap.depth) {
    case 8: p[x] = static_cast<uint8_t>(c); break;
    case 15: std::memcpy(p + 2 * x, &k.rgb15, 2); break;
    case 16: std::memcpy(p + 2 * x, &k.rgb16, 2); break;
    case 24:
        p[3 * x] = static_cast<uint8_t>(k.rgb32);
        p[3 * x + 1] = static_cast<uint8_t>(k.rgb32 >> 8);
        p[3 * x + 2] = static_cast<uint8_t>(k.rgb32 >> 16);
        break;
    default: std::memcpy(p + 4 * x, &k.rgb32, 4); break;
    }
}

// The raw bytes of one pixel.
std::vector<uint8_t> pixel(const BITMAP& bitmap, int x, int y)
{
    // Rounds up to whole bytes: 15 bits give 2 and 24 give 3.
    size_t bpp = static_cast<size_t>((bitmap.depth + 7) / 8);
    const uint8_t* p = bitmap.line[static_cast<size_t>(y)] + static_cast<size_t>(x) * bpp;
    return {p, p + bpp};
}

PALETTE corner_palette()
{
    PALETTE palette{};
    for (size_t c = 0; c < std::size(corners); ++c)
        palette[c] = {corners[c].r6, corners[c].g6, corners[c].b6};
    // The other entries are a dim grey nobody is nearest to.
    for (size_t i = std::size(corners); i < palette.size(); ++i)
        palette[i] = {20, 20, 20};
    return palette;
}

TEST_F(GraphicsTest, BlitBetweenEveryPairOfDepthsKeepsTheCornerColours)
{
    // Palette and lookup table both come from the corners, so a conversion into 8 bits lands on
    // the corner's own index and one out of 8 bits reads the corner's exact colour.
    set_palette(corner_palette());
    // The table must outlive the test because the global rgb_map keeps its address.
    static RGB_MAP table; // rgb_map keeps pointing at it after the test
    create_rgb_table(&table, corner_palette(), nullptr);
    rgb_map = &table;
    for (int from : all_depths)
        for (int to : all_depths) {
            SCOPED_TRACE(testing::Message() << from << " -> " << to);
            BitmapPtr source = make(from, 8, 1), dest = make(to, 8, 1), expected = make(to, 8, 1);
            for (size_t c = 0; c < std::size(corners); ++c) {
                put_corner(*source, static_cast<int>(c), 0, c);
                put_corner(*expected, static_cast<int>(c), 0, c);
            }
            // `expected` was written straight in the destination depth, so every one of the 25
            // depth pairs must convert each corner exactly.
            blit(source.get(), dest.get(), 0, 0, 0, 0, 8, 1);
            for (int x = 0; x < 8; ++x)
                EXPECT_EQ(pixel(*dest, x, 0), pixel(*expected, x, 0)) << "corner " << x;
        }
}

// Each expected value repeats a component's top bits in its low bits: 15-bit 16 of 31 gives 16<<3
// | 16>>2 = 132 = 0x84, 16-bit green 32 of 63 gives 32<<2 | 32>>4 = 130 = 0x82, and 6-bit 63, 32
// and 1 give 255, 130 and 4.
TEST_F(GraphicsTest, NarrowComponentsWidenSoThatFullStaysFull)
{
    // 15-bit grey 16/31, 16-bit green 32/63, and a palette entry of 6-bit
    // (63, 32, 1), each blitted to 32 bits.
    PALETTE palette{};
    palette[9] = {63, 32, 1};
    set_palette(palette);
    struct Case {
        int depth;
        std::vector<uint8_t> raw;
        uint32_t expected;
    } cases[] = {
        {15, {0x10, 0x42}, 0x848484},
        {16, {0x00, 0x04}, 0x008200},
        {8, {9}, 0xFF8204},
        {24, {0x01, 0x80, 0xFE}, 0xFE8001},
    };
    for (const Case& c : cases) {
        BitmapPtr source = make(c.depth, 1, 1), dest = make(32, 1, 1);
        // The raw bytes go in memory order, so the 15-bit case {0x10, 0x42} is the little-endian
        // value 0x4210.
        std::memcpy(source->line[0], c.raw.data(), c.raw.size());
        blit(source.get(), dest.get(), 0, 0, 0, 0, 1, 1);
        uint32_t got = 0;
        std::memcpy(&got, dest->line[0], 4);
        EXPECT_EQ(got, c.expected) << "depth " << c.depth;
    }
}

// The same blit worked out for each destination pixel on its own, knowing
// nothing of rows or clipping.
std::vector<uint8_t> naive_blit(const std::vector<uint8_t>& source, int sw, int sh,
                                std::vector<uint8_t> dest, int dw, int dh, int sx, int sy, int dx,
                                int dy, int w, int h)
{
    // Works in int64_t so that offsets near 2^31, as in the "huge" case, cannot overflow in the
    // reference itself. A destination pixel takes a source pixel only when it lies inside both the
    // blit rectangle and the source.
    for (int64_t ty = 0; ty < dh; ++ty)
        for (int64_t tx = 0; tx < dw; ++tx) {
            int64_t x = tx - dx, y = ty - dy;
            int64_t fx = sx + x, fy = sy + y;
            if (x >= 0 && y >= 0 && x < w && y < h && fx >= 0 && fy >= 0 && fx < sw && fy < sh)
                dest[static_cast<size_t>(ty * dw + tx)] = source[static_cast<size_t>(fy * sw + fx)];
        }
    return dest;
}

TEST_F(GraphicsTest, BlitClipsAgainstBothBitmapsOnAllFourSides)
{
    const int sw = 5, sh = 4, dw = 7, dh = 6;
    struct Case {
        const char* what;
        int sx, sy, dx, dy, w, h;
    } cases[] = {
        {"inside", 0, 0, 1, 1, 5, 4},
        {"past the left of the destination", 0, 0, -3, 1, 5, 4},
        {"past the right of the destination", 0, 0, 4, 1, 5, 4},
        {"past the top of the destination", 0, 0, 1, -2, 5, 4},
        {"past the bottom of the destination", 0, 0, 1, 4, 5, 4},
        {"before the source's left and top", -2, -1, 0, 0, 6, 6},
        {"past the source's right and bottom", 3, 2, 0, 0, 9, 9},
        {"everything at once", -1, -1, -2, 3, 20, 20},
        {"wholly outside", 0, 0, 7, 0, 5, 4},
        {"empty", 0, 0, 0, 0, 0, 3},
        {"huge", -2000000000, -2000000000, 2000000000, 0, 2147483647, 2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BitmapPtr source = make(8, sw, sh), dest = make(8, dw, dh);
        // 0xEE differs from every source value from 1 to 20, so any pixel the blit should not
        // touch shows up.
        std::vector<uint8_t> source_pixels, dest_pixels(static_cast<size_t>(dw * dh), 0xEE);
        for (int i = 0; i < sw * sh; ++i)
            source_pixels.push_back(static_cast<uint8_t>(i + 1));
        // Copies straight into `pixels`, so the check relies on 8-bit rows being packed exactly sw
        // or dw bytes apart.
        std::memcpy(source->pixels.data(), source_pixels.data(), source_pixels.size());
        std::memcpy(dest->pixels.data(), dest_pixels.data(), dest_pixels.size());
        blit(source.get(), dest.get(), c.sx, c.sy, c.dx, c.dy, c.w, c.h);
        EXPECT_EQ(dest->pixels, naive_blit(source_pixels, sw, sh, dest_pixels, dw, dh, c.sx, c.sy,
                                           c.dx, c.dy, c.w, c.h));
    }
}

TEST_F(GraphicsTest, OverlappingBlitInsideOneBitmapCopiesTheOldPixels)
{
    // One shift moves pixels toward higher addresses and the other toward lower ones, so the two
    // directions need opposite copy orders; in both, each pixel must receive its value from before
    // the blit.
    for (int shift : {1, -1}) {
        BitmapPtr bitmap = make(32, 3, 4);
        for (size_t i = 0; i < bitmap->pixels.size(); ++i)
            bitmap->pixels[i] = static_cast<uint8_t>(i);
        std::vector<uint8_t> before = bitmap->pixels;
        blit(bitmap.get(), bitmap.get(), 0, 0, shift, shift, 3, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 3; ++x) {
                int fx = x - shift, fy = y - shift;
                // Pixels whose source falls outside the bitmap are not checked.
                if (fx < 0 || fy < 0 || fx >= 3 || fy >= 4)
                    continue;
                EXPECT_EQ(pixel(*bitmap, x, y),
                          std::vector<uint8_t>(before.begin() + (fy * 3 + fx) * 4,
                                               before.begin() + (fy * 3 + fx + 1) * 4))
                    << "shift " << shift << " at " << x << "," << y;
            }
    }
}

TEST_F(GraphicsTest, TrueColourReachesEightBitsThroughTheLookupTable)
{
    static RGB_MAP table;
    // Filling with 7 makes any entry the test did not set show as 7. The expectations imply
    // indexing by each component shifted right by 3: 0xFF gives 31, 0x854327 gives 16, 8, 4 like
    // 0x80, 0x40, 0x20, and 0x123456 gives 2, 6, 10, which is unset.
    std::memset(&table, 7, sizeof table);
    table.data[31][0][0] = 200;   // pure red
    table.data[16][8][4] = 201;   // 0x80 0x40 0x20 and its neighbours
    rgb_map = &table;
    BitmapPtr source = make(32, 3, 1), dest = make(8, 3, 1);
    const uint32_t colors[] = {0xFF0000, 0x854327, 0x123456};
    std::memcpy(source->line[0], colors, sizeof colors);
    blit(source.get(), dest.get(), 0, 0, 0, 0, 3, 1);
    EXPECT_EQ(pixel(*dest, 0, 0), std::vector<uint8_t>{200});
    EXPECT_EQ(pixel(*dest, 1, 0), std::vector<uint8_t>{201});
    EXPECT_EQ(pixel(*dest, 2, 0), std::vector<uint8_t>{7});
}

TEST_F(GraphicsTest, WithoutALookupTableTheNearestPaletteEntryIsUsed)
{
    set_palette(corner_palette());
    // rgb_map must be null here even though earlier tests pointed it at static tables, so the
    // fixture's reset must clear it.
    ASSERT_EQ(rgb_map, nullptr);
    BitmapPtr source = make(32, 2, 1), dest = make(8, 2, 1);
    const uint32_t colors[] = {0xF01010, 0x10E0F0};  // nearly red, nearly cyan
    std::memcpy(source->line[0], colors, sizeof colors);
    blit(source.get(), dest.get(), 0, 0, 0, 0, 2, 1);
    // 0xF01010 lies nearest the red corner at entry 2, and 0x10E0F0 lies nearest cyan at entry 6.
    EXPECT_EQ(pixel(*dest, 0, 0), std::vector<uint8_t>{2});
    EXPECT_EQ(pixel(*dest, 1, 0), std::vector<uint8_t>{6});
}

// File-scope so the callback lambda can reach them without capturing anything.
int progress_calls = 0;
int last_progress = -1;

TEST_F(GraphicsTest, RgbTableHoldsTheNearestEntryAndTiesGoToTheLowerOne)
{
    PALETTE palette{};
    // Every entry not set below stays black, so entries from 14 up are all twins of entry 0.
    palette.fill({0, 0, 0});  // entry 0 and every copy of black: 0 wins
    palette[10] = {63, 0, 0};
    palette[11] = {63, 0, 0};  // a twin of 10, never chosen
    palette[12] = {30, 30, 30};
    palette[13] = {0, 0, 40};
    static RGB_MAP table; // rgb_map keeps pointing at it after the test
    progress_calls = 0;
    last_progress = -1;
    // The callback must see steps 0 to 255, each once and in order.
    create_rgb_table(&table, palette, [](int step) {
        EXPECT_EQ(step, last_progress + 1);
        last_progress = step;
        ++progress_calls;
    });
    EXPECT_EQ(progress_calls, 256);
    EXPECT_EQ(table.data[0][0][0], 0);
    // The cases give the 5-to-6-bit widening as i*2 + i>>4, so 31 becomes 63, 15 becomes 30 and 20
    // becomes 41; entries 10 and 11 tie exactly, and the lower index wins.
    EXPECT_EQ(table.data[31][0][0], 10);
    // (28,3,2) widens to 6-bit (57,6,4), which lies 88 in squared distance from (63,0,0), far
    // nearer than grey or black.
    EXPECT_EQ(table.data[28][3][2], 10);
    EXPECT_EQ(table.data[15][15][15], 12);  // 6-bit 30 exactly
    EXPECT_EQ(table.data[0][0][20], 13);    // 6-bit 41, one from 40
    EXPECT_EQ(table.data[0][0][5], 0);      // 6-bit 10: nearer black than 40
    // White (63,63,63) lies 3267 in squared distance from grey 30, against 7938 from red.
    EXPECT_EQ(table.data[31][31][31], 12);
}

TEST_F(GraphicsTest, ScreenIsTheAdaptersFramebufferInTheModesDepth)
{
    for (int depth : all_depths) {
        set_color_depth(depth);
        // A return of 0 means the mode was set; the virtual sizes of 0 ask for no virtual area.
        ASSERT_EQ(set_gfx_mode(GFX_AUTODETECT, 33, 7, 0, 0), 0) << depth;
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->w, 33);
        EXPECT_EQ(screen->h, 7);
        EXPECT_EQ(screen->depth, depth);
        EXPECT_TRUE(vga.graphics);
        EXPECT_EQ(vga.gfx_depth, depth);

        BitmapPtr dot = make(depth, 1, 1);
        std::memset(dot->line[0], 0x5A, dot->pixels.size());
        // A blit onto the screen must raise the framebuffer generation.
        uint64_t generation = vga.framebuffer_generation;
        blit(dot.get(), screen, 0, 0, 32, 6, 1, 1);
        EXPECT_GT(vga.framebuffer_generation, generation) << "the composer must see the change";
        size_t bpp = static_cast<size_t>((depth + 7) / 8);
        // Pixel (32,6) is the bottom-right pixel of the 33 by 7 mode: each row starts gfx_pitch
        // bytes after the last, and each pixel takes bpp bytes.
        const uint8_t* at = vga.framebuffer.data() + 6 * vga.gfx_pitch + 32 * bpp;
        EXPECT_EQ(std::vector<uint8_t>(at, at + bpp), std::vector<uint8_t>(bpp, 0x5A));

        clear(screen);
        EXPECT_EQ(std::vector<uint8_t>(at, at + bpp), std::vector<uint8_t>(bpp, 0));
    }
}

TEST_F(GraphicsTest, ModesTheAdapterCannotShowAreRefused)
{
    struct Case {
        int depth, w, h, vw, vh;
    } refused[] = {
        {8, 4097, 200, 0, 0}, {8, 320, 4097, 0, 0}, {8, 0, 200, 0, 0},   {8, 320, -1, 0, 0},
        {12, 320, 200, 0, 0}, {32, 320, 200, 5000, 0}, {0, 320, 200, 0, 0},
    };
    for (const Case& c : refused) {
        set_color_depth(c.depth);
        EXPECT_NE(set_gfx_mode(GFX_AUTODETECT, c.w, c.h, c.vw, c.vh), 0)
            << c.depth << " " << c.w << "x" << c.h;
        EXPECT_FALSE(vga.graphics);
        EXPECT_EQ(screen, nullptr);
    }
    set_color_depth(8);
    // 4096 is the largest accepted side and odd widths are accepted; GFX_TEXT returns to text mode
    // and clears `screen`.
    EXPECT_EQ(set_gfx_mode(GFX_AUTODETECT, 4096, 1, 0, 0), 0);
    EXPECT_EQ(set_gfx_mode(GFX_AUTODETECT, 321, 200, 0, 0), 0);
    EXPECT_EQ(set_gfx_mode(GFX_TEXT, 0, 0, 0, 0), 0);
    EXPECT_FALSE(vga.graphics);
    EXPECT_EQ(screen, nullptr);
}

TEST_F(GraphicsTest, DrawingOnAScreenWhoseModeWasReplacedByTextDoesNothing)
{
    ASSERT_EQ(set_gfx_mode(GFX_AUTODETECT, 320, 200, 0, 0), 0);
    BITMAP* stale = screen;
    // After the adapter changes mode directly, `stale` still points at the old screen bitmap; blit
    // and clear on it must write nothing, and bitmap_usable must then report false.
    vga_set_mode(3);  // a screen driver's open, behind the library's back
    BitmapPtr dot = make(8, 4, 4);
    blit(dot.get(), stale, 0, 0, 0, 0, 4, 4);
    clear(stale);
    EXPECT_FALSE(vga.graphics);
    EXPECT_FALSE(bitmap_usable(stale));
}

TEST_F(GraphicsTest, EightBitBlitToTrueColourTakesThePaletteSetLast)
{
    PALETTE palette{};
    palette[1] = {63, 0, 0};
    set_palette(palette);
    // The DAC holds three components per entry, so entry 1's red is at index 3.
    EXPECT_EQ(vga.dac[3], 63) << "set_palette loads the DAC";
    BitmapPtr source = make(8, 1, 1), dest = make(24, 1, 1);
    source->line[0][0] = 1;
    blit(source.get(), dest.get(), 0, 0, 0, 0, 1, 1);
    // At 24 bits the memory order is blue, green, red, so pure red reads 0, 0, 255.
    EXPECT_EQ(pixel(*dest, 0, 0), (std::vector<uint8_t>{0, 0, 255}));
    palette[1] = {0, 0, 63};
    set_palette(palette);
    blit(source.get(), dest.get(), 0, 0, 0, 0, 1, 1);
    // The second result differs, so the blit reads the palette current when it runs.
    EXPECT_EQ(pixel(*dest, 0, 0), (std::vector<uint8_t>{255, 0, 0}));
}

TEST_F(GraphicsTest, ARowPointedAtOutsidePixelsIsBlittedFromThere)
{
    // A viewer decodes into its own array and blits it one row at a time.
    set_color_depth(32);
    // create_bitmap takes its depth from the preceding set_color_depth.
    BitmapPtr row(create_bitmap(4, 1));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->depth, 32);
    std::vector<uint32_t> decoded = {0x000001, 0x000002, 0x000003, 0x000004,
                                     0x000005, 0x000006, 0x000007, 0x000008};
    BitmapPtr picture = make(32, 4, 2);
    for (int y = 0; y < 2; ++y) {
        // Only line[0] is pointed at the outside array, so the blit must read through the row
        // pointers rather than through `pixels`.
        row->line[0] = reinterpret_cast<uint8_t*>(decoded.data() + 4 * y);
        blit(row.get(), picture.get(), 0, 0, 0, y, 4, 1);
    }
    // 32 bytes are the eight 4-byte pixels of both rows.
    EXPECT_EQ(std::memcmp(picture->pixels.data(), decoded.data(), 32), 0);
}

TEST_F(GraphicsTest, BitmapsOfImpossibleSizesAreNotMade)
{
    // Zero and negative sizes and unsupported depths are refused, and so is 65535 by 65535 at 4
    // bytes, which would take over 17 billion bytes.
    EXPECT_EQ(create_bitmap_ex(8, 0, 1), nullptr);
    EXPECT_EQ(create_bitmap_ex(8, 1, -5), nullptr);
    EXPECT_EQ(create_bitmap_ex(13, 4, 4), nullptr);
    EXPECT_EQ(create_bitmap_ex(32, 65535, 65535), nullptr);
    // Passing null must do nothing.
    destroy_bitmap(nullptr);
}

TEST_F(GraphicsTest, ExistsFindsOrdinaryFilesOnly)
{
    test::ScratchDir scratch;
    test::write_file("picture.gif", "GIF89a");
    EXPECT_NE(exists("picture.gif"), 0);
    EXPECT_EQ(exists("missing.gif"), 0);
    // A directory exists but is not an ordinary file, so the result is 0.
    EXPECT_EQ(exists("."), 0);
}

} // namespace
} // namespace pelda::platform
