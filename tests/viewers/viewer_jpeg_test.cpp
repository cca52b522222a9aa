// The JPEG viewer on the headless screen: true colour where the adapter has
// it, else 8 bits through a palette of the picture's own; compared with
// djpeg's decode.

#include "viewer_fixture.h"

#include "viewers/palette_generation.h"
#include "viewers/viewers.h"

#include "platform/backend.h"

#include <cstring>

namespace pelda::viewers {
namespace {

using JpegViewer = ViewerTest;

// The 61x47 fixtures sit at (129, 76) of the 320x200 mode.
constexpr int fixture_x = 129, fixture_y = 76;

// A record of what the hook saw: the colour depth and DAC at the frame of the shot, and the DAC at
// retrace 1.
struct Seen {
    int depth = 0;
    decltype(platform::vga.dac) first_dac{}; // at the first retrace
    decltype(platform::vga.dac) dac{};       // when the shot was taken
};

// The EXPECT on the return value stays an EXPECT because gtest's ASSERT macros need a void
// function.
Seen show_and_shoot(const std::string& file)
{
    Seen seen;
    ViewerTest::watch_retraces([&] {
        // Retrace 1 falls before any fade, and retrace 40 is the frame the script's shot captures.
        if (platform::retrace_count() == 1)
            seen.first_dac = platform::vga.dac;
        if (platform::retrace_count() == 40) {
            seen.depth = platform::vga.gfx_depth;
            seen.dac = platform::vga.dac;
        }
    });
    ViewerTest::script("frames 40\nshot shown.png\npress Esc\n");
    EXPECT_EQ(show_jpeg_picture(file.c_str()), 0) << file;
    return seen;
}

TEST_F(JpegViewer, PicturesShowInTrueColourExactlyAsDjpegDecodesThem)
{
    for (const char* name : {"jpeg_baseline", "jpeg_progressive", "jpeg_grey"}) {
        SCOPED_TRACE(name);
        reset_all();
        test::ScratchDir scratch;
        const Seen seen = show_and_shoot(fixture(std::string(name) + ".jpg"));
        // A depth of 32 means the picture went out in true colour, so the reference is compared
        // without mapping.
        EXPECT_EQ(seen.depth, 32);
        const Picture shot = read_png_picture("shown.png");
        ASSERT_EQ(shot.width, 320);
        ASSERT_EQ(shot.height, 200);
        const Picture reference = from_reference(test::read_reference(test::input_path(std::string(name) + ".pnm")));
        EXPECT_TRUE(shows_picture(shot, fixture_x, fixture_y, reference, [](uint32_t rgb) { return rgb; }));
        // The 47-row picture covers rows 76..122; the 76 rows above it and the 77 below must be
        // black.
        EXPECT_TRUE(black_rectangle(shot, 0, 0, 320, fixture_y));
        EXPECT_TRUE(black_rectangle(shot, 0, fixture_y + 47, 320, 200 - fixture_y - 47));
        // The viewer leaves a cleared screen and 8-bit bitmaps behind.
        EXPECT_EQ(platform::get_color_depth(), 8);
        EXPECT_TRUE(std::all_of(platform::vga.framebuffer.begin(), platform::vga.framebuffer.end(),
                                [](uint8_t byte) { return byte == 0; }));
    }
}

// Copies each DAC triple, 6-bit values as they are, into the library's palette entries.
platform::PALETTE library_palette(const decltype(platform::vga.dac)& dac)
{
    platform::PALETTE palette{};
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = {dac[i * 3], dac[i * 3 + 1], dac[i * 3 + 2]};
    return palette;
}

TEST_F(JpegViewer, WithoutTrueColourModesThePictureFadesInThroughItsOwnPalette)
{
    // Turning true-colour modes off forces the 8-bit path, where the viewer must build a palette.
    picture_frame.true_colour_modes = false;
    test::ScratchDir scratch;
    const Seen seen = show_and_shoot(fixture("jpeg_baseline.jpg"));
    EXPECT_EQ(seen.depth, 8);
    EXPECT_EQ(seen.first_dac, decltype(seen.first_dac){});

    // The palette is the one generated from the picture, entry 0 black.
    const Picture reference = from_reference(test::read_reference(test::input_path("jpeg_baseline.pnm")));
    DacPalette palette{};
    ReservedFlags reserved{};
    // Entry 0 is reserved so that generation leaves it black, as the check on the first three DAC
    // bytes confirms.
    reserved[0] = 1;
    generate_palette(reference.pixels.data(), reference.pixels.size(), palette, reserved);
    EXPECT_TRUE(std::equal(palette.begin(), palette.end(), seen.dac.begin()));
    EXPECT_EQ(seen.dac[0] | seen.dac[1] | seen.dac[2], 0);

    // Each pixel shows the palette entry nearest to djpeg's colour.
    auto table = std::make_unique<platform::RGB_MAP>();
    const platform::PALETTE shown_palette = library_palette(seen.dac);
    platform::create_rgb_table(table.get(), shown_palette, nullptr);
    auto nearest = [&](uint32_t rgb) {
        // The table is indexed by the top five bits of each component. For example, 0xFF8000 looks
        // up [31][16][0].
        const platform::RGB entry = shown_palette[table->data[(rgb >> 19) & 31][(rgb >> 11) & 31][(rgb >> 3) & 31]];
        return platform::dac_to_8bit(entry.r) << 16 | platform::dac_to_8bit(entry.g) << 8 |
               platform::dac_to_8bit(entry.b);
    };
    EXPECT_TRUE(shows_picture(read_png_picture("shown.png"), fixture_x, fixture_y, reference, nearest));
    // No colour map is left installed once the viewer returns.
    EXPECT_EQ(platform::rgb_map, nullptr);
    EXPECT_EQ(platform::vga.dac, decltype(platform::vga.dac){}); // faded out
}

TEST_F(JpegViewer, ARightClickDismissesOnlyOnceTheButtonIsUpAgain)
{
    // The button goes down at frame 5 and up at frame 15. The viewer returns at retrace 15 with
    // the button up, well before the 50-frame window.
    script("frames 5\nhold right\nframes 10\nrelease right\nframes 50\nquit\n");
    EXPECT_EQ(show_jpeg_picture(fixture("jpeg_baseline.jpg").c_str()), 0);
    EXPECT_EQ(platform::retrace_count(), 15u);
    EXPECT_EQ(platform::mouse.right, 0);
}

TEST_F(JpegViewer, AGifDismissedByTheRightButtonDoesNotWaitForItsRelease)
{
    // Fade in (32 frames), the click at frame 40, fade out (32 frames).
    script("frames 40\nhold right\nframes 100\nrelease right\nframes 5\nquit\n");
    EXPECT_EQ(show_gif_picture(fixture("gif_100x50.gif").c_str()), 0);
    EXPECT_EQ(platform::retrace_count(), 72u);
    // The release at frame 140 is never reached; the viewer has already returned at 72, so the
    // button still reads down.
    EXPECT_EQ(platform::mouse.right, 1);
}

TEST_F(JpegViewer, APictureInsideTheIssueFileIsReadFromItsOffset)
{
    test::ScratchDir scratch;
    // The JPEG starts after 1000 filler bytes. The test expects media base 600 plus the 400 in the
    // name to land on it.
    test::write_file("pelda.001", std::string(1000, 'x') + test::read_file(test::input_path("jpeg_baseline.jpg")));
    issue::state.file_name = "pelda.001";
    issue::state.media_base = 600;
    std::vector<uint8_t> framebuffer;
    watch_retraces([&] {
        if (platform::retrace_count() == 1)
            framebuffer = platform::vga.framebuffer;
    });
    script("frames 2\npress Esc\n");
    ASSERT_EQ(show_jpeg_picture("400"), 0);
    const Picture reference = from_reference(test::read_reference(test::input_path("jpeg_baseline.pnm")));
    // At retrace 1 the mode is 32-bit. The framebuffer's bytes are copied as they stand into
    // 32-bit pixels, and those are compared with djpeg's colours unmapped.
    Picture shown{320, 200, std::vector<uint32_t>(320 * 200)};
    std::memcpy(shown.pixels.data(), framebuffer.data(), framebuffer.size());
    EXPECT_TRUE(shows_picture(shown, fixture_x, fixture_y, reference, [](uint32_t rgb) { return rgb; }));
}

TEST_F(JpegViewer, FailuresGiveMinusOneWithoutAModeChange)
{
    const std::string jpeg = test::read_file(test::input_path("jpeg_baseline.jpg"));
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Cases: the first six bytes replaced by a GIF signature, the file cut in half, and nothing at
    // all. In each, the text mode must survive.
    const Case cases[] = {
        {"data not starting with FF D8", "GIF89a" + jpeg.substr(6)},
        {"data ending before the picture does", jpeg.substr(0, jpeg.size() / 2)},
        {"an empty file", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_all();
        test::ScratchDir scratch;
        test::write_file("broken.jpg", c.bytes);
        EXPECT_EQ(show_jpeg_picture("broken.jpg"), -1);
        EXPECT_FALSE(platform::vga.graphics);
    }
    test::ScratchDir scratch;
    EXPECT_EQ(show_jpeg_picture("no-such-picture.jpg"), -1);
    EXPECT_FALSE(platform::vga.graphics);
}

} // namespace
} // namespace pelda::viewers
