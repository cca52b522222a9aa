// The PNG viewer on the headless screen: indexed pictures through their
// palette, every other kind in true colour, compared with pngtopam's decode.

#include "viewer_fixture.h"

#include "viewers/viewers.h"

#include "platform/backend.h"

namespace pelda::viewers {
namespace {

using PngViewer = ViewerTest;

// The 37x23 fixtures sit at (141, 88) of the 320x200 mode.
constexpr int fixture_x = 141, fixture_y = 88;

struct ShownPng {
    Picture shot;
    int depth = 0; // of the mode while the picture was up
};

// Shows the picture, takes a shot once the fade-in is over, then Esc.
ShownPng show_and_shoot(const std::string& file)
{
    ShownPng shown;
    ViewerTest::watch_retraces([&] {
        if (platform::retrace_count() == 40)
            shown.depth = platform::vga.gfx_depth;
    });
    ViewerTest::script("frames 40\nshot shown.png\npress Esc\n");
    EXPECT_EQ(show_png_picture(file.c_str()), png_ok) << file;
    shown.shot = read_png_picture("shown.png");
    return shown;
}

TEST_F(PngViewer, IndexedPicturesShowThroughTheirPaletteInEightBits)
{
    for (const char* name : {"png_index8", "png_index4_i", "png_index2", "png_index1_i"}) {
        SCOPED_TRACE(name);
        reset_all();
        test::ScratchDir scratch;
        const ShownPng shown = show_and_shoot(fixture(std::string(name) + ".png"));
        EXPECT_EQ(shown.depth, 8);
        ASSERT_EQ(shown.shot.width, 320);
        const Picture reference = from_reference(test::read_reference(test::input_path(std::string(name) + ".pam")));
        EXPECT_TRUE(shows_picture(shown.shot, fixture_x, fixture_y, reference, through_dac));
    }
}

TEST_F(PngViewer, OtherPicturesShowInTrueColourExactlyAsPngtopamDecodesThem)
{
    for (const char* name : {"png_rgb8", "png_rgb8_i", "png_rgb16", "png_grey8", "png_grey4_i", "png_grey1", "png_grey16"}) {
        SCOPED_TRACE(name);
        reset_all();
        test::ScratchDir scratch;
        const ShownPng shown = show_and_shoot(fixture(std::string(name) + ".png"));
        EXPECT_EQ(shown.depth, 32);
        const Picture reference = from_reference(test::read_reference(test::input_path(std::string(name) + ".pam")));
        EXPECT_TRUE(shows_picture(shown.shot, fixture_x, fixture_y, reference, [](uint32_t rgb) { return rgb; }));
        EXPECT_TRUE(black_rectangle(shown.shot, 0, 0, fixture_x, 200));
    }
}

TEST_F(PngViewer, WithoutTrueColourModesAColourPictureGetsAPaletteOfItsOwn)
{
    picture_frame.true_colour_modes = false;
    test::ScratchDir scratch;
    const ShownPng shown = show_and_shoot(fixture("png_rgb8.png"));
    EXPECT_EQ(shown.depth, 8);
    // A photograph of many colours comes out in more than a few of them.
    std::vector<uint32_t> colours(shown.shot.pixels);
    std::sort(colours.begin(), colours.end());
    EXPECT_GT(std::unique(colours.begin(), colours.end()) - colours.begin(), 50);
}

// The first IDAT's first deflate block is given the reserved block type.
std::string with_corrupt_deflate(std::string png)
{
    const size_t idat = png.find("IDAT");
    png[idat + 4 + 2] = static_cast<char>(png[idat + 4 + 2] | 0x06);
    return png;
}

TEST_F(PngViewer, CorruptDeflateDataGivesAPositiveCodeAndShowsNothing)
{
    test::ScratchDir scratch;
    test::write_file("corrupt.png", with_corrupt_deflate(test::read_file(test::input_path("png_rgb8.png"))));
    EXPECT_GT(show_png_picture("corrupt.png"), 0);
    EXPECT_FALSE(platform::vga.graphics);
    EXPECT_EQ(platform::retrace_count(), 0u);
}

TEST_F(PngViewer, FailuresGiveTheirCodesBeforeAnyModeChange)
{
    const std::string png = test::read_file(test::input_path("png_index8.png"));
    const size_t after_ihdr = 8 + 8 + 13 + 4;
    struct Case {
        const char* what;
        std::string bytes;
        int code;
    };
    const Case cases[] = {
        {"not a PNG", "GIF89a, not a PNG at all", png_malformed},
        {"IEND right after IHDR", png.substr(0, after_ihdr) + png.substr(png.size() - 12), png_no_image_data},
        {"cut in the middle", png.substr(0, png.size() / 2), png_short_read},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_all();
        test::ScratchDir scratch;
        test::write_file("broken.png", c.bytes);
        EXPECT_EQ(show_png_picture("broken.png"), c.code);
        EXPECT_FALSE(platform::vga.graphics);
    }
    test::ScratchDir scratch;
    EXPECT_EQ(show_png_picture("no-such-picture.png"), png_cannot_open);
}

} // namespace
} // namespace pelda::viewers
