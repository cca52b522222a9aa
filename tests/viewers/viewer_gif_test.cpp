// The GIF viewer on the headless screen: where pictures land, what they
// look like next to giftopnm's decode, and how the viewer fails.

#include "viewer_fixture.h"

#include "viewers/viewers.h"

#include "platform/backend.h"
#include "platform/bytes.h"

namespace pelda::viewers {
namespace {

// ---- tiny GIFs ---------------------------------------------------------------

using platform::le16_bytes;

// Code size 8, every pixel sent as a literal, the table cleared long before
// the codes would grow past 9 bits.
std::string literal_lzw(const std::vector<uint8_t>& indices, bool with_end_code = true)
{
    // With code size 8, codes 256 and 257 are the clear and end codes, and literals 0..255 are
    // their own codes.
    constexpr int clear = 256, end = 257;
    std::string bytes;
    uint32_t bits = 0;
    int count = 0;
    // Codes are packed least significant bit first. For a clear (256) followed by 5, byte 0x00
    // goes out, then bits = 1 | 5 << 1 = 11 gives 0x0B, leaving 2 bits pending. After each code,
    // fewer than 8 bits stay pending.
    auto put = [&](int code) {
        bits |= static_cast<uint32_t>(code) << count;
        for (count += 9; count >= 8; count -= 8, bits >>= 8)
            bytes += static_cast<char>(bits & 0xFF);
    };
    for (size_t i = 0; i < indices.size(); ++i) {
        // A clear every 200 literals keeps the decoder's next free code at 258 + 199 = 457 or
        // below, under 512, where codes would widen to 10 bits.
        if (i % 200 == 0)
            put(clear);
        put(indices[i]);
    }
    if (with_end_code)
        put(end);
    // Flushes the last partial byte; its unused high bits are zero.
    if (count > 0)
        bytes += static_cast<char>(bits & 0xFF);
    // The minimum code size byte comes first, then sub-blocks of at most 255 bytes, each led by
    // its length, and finally a zero-length terminator block.
    std::string blocks = "\x08";
    for (size_t at = 0; at < bytes.size(); at += 255) {
        const std::string piece = bytes.substr(at, 255);
        blocks += static_cast<char>(piece.size()) + piece;
    }
    return blocks + std::string(1, '\0');
}

// Header and logical screen with a global table of `colours` entries (a
// power of two, 2..256): entry i is (i, 2i, 255 - i).
std::string gif_start(int width, int height, int colours)
{
    std::string out = "GIF89a" + le16_bytes(width) + le16_bytes(height);
    int n = 0;
    // Finds the smallest n with 2 << n at least `colours`: 4 colours give n = 1 and 256 give n =
    // 7. The table then has 2^(n+1) entries.
    while ((2 << n) < colours)
        ++n;
    // Bit 7 marks a global colour table, and the low three bits hold its size field n.
    out += static_cast<char>(0x80 | n);
    // Background colour index and pixel aspect ratio, both zero.
    out += std::string(2, '\0');
    for (int i = 0; i < (2 << n); ++i)
        out += std::string{static_cast<char>(i), static_cast<char>(2 * i), static_cast<char>(255 - i)};
    return out;
}

std::string image_descriptor(int width, int height)
{
    // Image separator, left and top 0, then the size. The packed byte 0 means no local table and
    // no interlacing.
    return "\x2C" + le16_bytes(0) + le16_bytes(0) + le16_bytes(width) + le16_bytes(height) + std::string(1, '\0');
}

using GifViewer = ViewerTest;

// ---- where pictures land, and their colours ------------------------------------

struct Placement {
    // Expected mode size and the top-left corner of the picture in it; negative x means columns
    // cut off the screen.
    const char* file;
    const char* reference;
    int mode_width, mode_height, x, y;
};

// The shot comes after the fade-in's 32 frames; Esc then ends the wait.
constexpr const char* look_then_leave = "frames 40\nshot shown.png\npress Esc\n";

// Placement is centred: (mode - size) / 2 on each axis. For example, 100x50 in 320x200 lands at
// (110, 75), and 640x400 in 640x480 at (0, 40).
TEST_F(GifViewer, PicturesLandCentredInTheirModeWithTheColoursOfGiftopnm)
{
    const Placement cases[] = {
        {"gif_640x400.gif", "gif_640x400_reference.png", 640, 480, 0, 40},
        {"gif_100x50.gif", "gif_100x50.ppm", 320, 200, 110, 75},
        {"gif_wide.gif", "gif_wide.ppm", 320, 200, -40, 85}, // clipped on both sides
        {"gif_256.gif", "gif_256.ppm", 320, 200, 80, 40},
        {"gif_interlaced.gif", "gif_interlaced.ppm", 320, 200, 141, 88},
        {"gif_local_table.gif", "gif_local_table.ppm", 320, 200, 141, 88},
    };
    for (const Placement& c : cases) {
        SCOPED_TRACE(c.file);
        reset_all();
        test::ScratchDir scratch;
        std::vector<uint8_t> framebuffer;
        // The framebuffer at retrace 40, the frame the shot captures, holds palette indices for
        // the check outside the picture.
        watch_retraces([&] {
            if (platform::retrace_count() == 40)
                framebuffer = platform::vga.framebuffer;
        });
        script(look_then_leave);
        ASSERT_EQ(show_gif_picture(fixture(c.file).c_str()), 0);

        // The 640x400 reference is a PNG; the others are PNM decodes read through the reference
        // reader.
        const Picture reference = std::string(c.reference).ends_with(".png")
                                      ? read_png_picture(fixture(c.reference))
                                      : from_reference(test::read_reference(test::input_path(c.reference)));
        const Picture shown = read_png_picture("shown.png");
        ASSERT_EQ(shown.width, c.mode_width);
        ASSERT_EQ(shown.height, c.mode_height);
        // The palette passes through the 6-bit DAC, so the reference colours are cut and widened
        // the same way.
        EXPECT_TRUE(shows_picture(shown, c.x, c.y, reference, through_dac));

        // Everything around the picture is the cleared screen, colour 0.
        ASSERT_EQ(framebuffer.size(), static_cast<size_t>(c.mode_width * c.mode_height));
        size_t drawn_outside = 0;
        for (int y = 0; y < c.mode_height; ++y)
            for (int x = 0; x < c.mode_width; ++x) {
                // Columns of a clipped picture that fall off screen are never visited, so only
                // on-screen pixels outside the picture are counted.
                const bool inside = x >= c.x && x < c.x + reference.width && y >= c.y && y < c.y + reference.height;
                if (!inside && framebuffer[static_cast<size_t>(y * c.mode_width + x)] != 0)
                    ++drawn_outside;
            }
        EXPECT_EQ(drawn_outside, 0u);
        // The viewer leaves a cleared screen behind.
        EXPECT_TRUE(std::all_of(platform::vga.framebuffer.begin(), platform::vga.framebuffer.end(),
                                [](uint8_t pixel) { return pixel == 0; }));
    }
}

TEST_F(GifViewer, ThePictureIsWholeOnTheScreenBeforeThePaletteLeavesBlack)
{
    std::vector<uint8_t> framebuffer;
    decltype(platform::vga.dac) dac{};
    // At retrace 1 the fade has not begun: the DAC should still be black while the picture is
    // already in the framebuffer.
    watch_retraces([&] {
        if (platform::retrace_count() == 1) {
            framebuffer = platform::vga.framebuffer;
            dac = platform::vga.dac;
        }
    });
    script("frames 40\npress Esc\n");
    ASSERT_EQ(show_gif_picture(fixture("gif_100x50.gif").c_str()), 0);
    EXPECT_EQ(dac, decltype(dac){});
    // The last row of the picture is drawn already.
    const int last_row = 75 + 49;
    // The last row is y = 75 + 49 = 124, columns 110..209. More than half of its pixels nonzero
    // allows for pixels that use index 0.
    size_t drawn = 0;
    for (int x = 110; x < 210; ++x)
        drawn += framebuffer[static_cast<size_t>(last_row * 320 + x)] != 0;
    EXPECT_GT(drawn, 50u);
}

// The image sits at ((320 - 4) / 2, (240 - 2) / 2) = (158, 119). Its eight literals fill row 0
// with 1 2 3 1 and row 1 with 2 3 1 2; the descriptor's position 300,17 plays no part.
TEST_F(GifViewer, AScreenDescriptorSizeSetsTheModeAndTheImageIsCentredInIt)
{
    // A 320x240 logical screen asks for a 320x240 mode; the 4x2 image sits
    // in its middle whatever its descriptor's left and top say.
    std::string bytes = gif_start(320, 240, 4) + "\x2C" + le16_bytes(300) + le16_bytes(17) + le16_bytes(4) + le16_bytes(2) +
                        std::string(1, '\0') + literal_lzw({1, 2, 3, 1, 2, 3, 1, 2}) + "\x3B";
    test::ScratchDir scratch;
    test::write_file("small.gif", bytes);
    std::vector<uint8_t> framebuffer;
    watch_retraces([&] {
        if (platform::retrace_count() == 1)
            framebuffer = platform::vga.framebuffer;
    });
    script("frames 3\npress Esc\n");
    ASSERT_EQ(show_gif_picture("small.gif"), 0);
    ASSERT_EQ(platform::vga.gfx_width, 320);
    ASSERT_EQ(platform::vga.gfx_height, 240);
    const size_t row0 = 119 * 320 + 158, row1 = 120 * 320 + 158;
    EXPECT_EQ(std::vector<uint8_t>(framebuffer.begin() + row0, framebuffer.begin() + row0 + 4),
              (std::vector<uint8_t>{1, 2, 3, 1}));
    EXPECT_EQ(std::vector<uint8_t>(framebuffer.begin() + row1, framebuffer.begin() + row1 + 4),
              (std::vector<uint8_t>{2, 3, 1, 2}));
}

TEST_F(GifViewer, AStreamWithoutAnImageShowsItsEmptyScreen)
{
    test::ScratchDir scratch;
    // Only a comment extension precedes the trailer. The literal is split after \x03 because a hex
    // escape would otherwise swallow the hex digits "abc".
    test::write_file("empty.gif", gif_start(100, 100, 2) + "\x21\xFE\x03" "abc" + std::string(1, '\0') + "\x3B");
    script("frames 40\npress Esc\n");
    // The 100x100 screen fits 320x200, so that mode is used. The fade-in and fade-out, 32 frames
    // each, give at least 64 retraces.
    EXPECT_EQ(show_gif_picture("empty.gif"), 0);
    EXPECT_EQ(platform::vga.gfx_width, 320);
    EXPECT_GE(platform::retrace_count(), 64u); // both fades ran
}

TEST_F(GifViewer, APictureInsideTheIssueFileIsFoundFromTheMediaBase)
{
    test::ScratchDir scratch;
    const std::string picture = gif_start(6, 1, 8) + image_descriptor(6, 1) + literal_lzw({7, 6, 5, 4, 3, 2}) + "\x3B";
    // The GIF starts after 300 filler bytes. The test expects the media base 100 plus the 200 in
    // the name to land on it.
    test::write_file("pelda.001", std::string(300, 'x') + picture);
    issue::state.file_name = "pelda.001";
    issue::state.media_base = 100;
    std::vector<uint8_t> framebuffer;
    watch_retraces([&] {
        if (platform::retrace_count() == 1)
            framebuffer = platform::vga.framebuffer;
    });
    script("frames 3\npress Esc\n");
    ASSERT_EQ(show_gif_picture(" 200"), 0);
    // A 6x1 picture centres at x = (320 - 6) / 2 = 157 and y = (200 - 1) / 2 = 99.
    const size_t at = 99 * 320 + 157;
    EXPECT_EQ(std::vector<uint8_t>(framebuffer.begin() + at, framebuffer.begin() + at + 6),
              (std::vector<uint8_t>{7, 6, 5, 4, 3, 2}));
}

// ---- failures --------------------------------------------------------------

TEST_F(GifViewer, EachFailureGivesMinusOne)
{
    // Header and screen descriptor take 13 bytes, followed by a 768-byte table, so cutting at 13 +
    // 30 stops inside the table.
    const std::string table = gif_start(10, 10, 256);
    struct Case {
        const char* what;
        std::string bytes;
        // True where the failure comes after the mode is entered; the mode is then still set when
        // the viewer returns.
        bool mode_entered;
    };
    const Case cases[] = {
        {"a logical screen no mode has", gif_start(5000, 10, 2) + image_descriptor(1, 1) + literal_lzw({1}), false},
        {"a stream ending inside its screen descriptor", "GIF89a\x0A", false},
        {"a colour table cut short", table.substr(0, 13 + 30), true},
        {"no minimum code size", gif_start(4, 1, 4) + image_descriptor(4, 1), true},
        {"data ending before the end code",
         gif_start(4, 1, 4) + image_descriptor(4, 1) + literal_lzw({1, 2, 3, 1}, false) + "\x3B", true},
        {"the next free code right after a clear code",
         gif_start(4, 1, 4) + image_descriptor(4, 1) + std::string("\x02\x01\x34\x00\x3B", 5), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_all();
        test::ScratchDir scratch;
        test::write_file("broken.gif", c.bytes);
        EXPECT_EQ(show_gif_picture("broken.gif"), -1);
        EXPECT_EQ(platform::vga.graphics, c.mode_entered);
        if (c.mode_entered) { // and left black: nothing is faded in
            EXPECT_EQ(platform::vga.dac, decltype(platform::vga.dac){});
        }
        // Zero retraces: no failing case reaches a fade or the dismissal wait.
        EXPECT_EQ(platform::retrace_count(), 0u); // no fade, no wait
    }
}

TEST_F(GifViewer, AMissingFileFailsWithoutLeavingTheTextMode)
{
    test::ScratchDir scratch;
    EXPECT_EQ(show_gif_picture("no-such-picture.gif"), -1);
    EXPECT_FALSE(platform::vga.graphics);
}

} // namespace
} // namespace pelda::viewers
