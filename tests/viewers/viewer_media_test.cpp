// What the reader calls for a media article: the viewers in their order,
// and the message a failure is reported with.

#include "viewer_fixture.h"

#include "viewers/viewers.h"

#include "platform/backend.h"

namespace pelda::viewers {
namespace {

using ShowMedia = ViewerTest;

TEST_F(ShowMedia, ARequestWithoutPicturesShowsNothing)
{
    article::MediaRequest request;
    request.attachment = "PRECTI.TXT";
    const MediaOutcome outcome = show_media(request);
    EXPECT_FALSE(outcome.failed);
    EXPECT_FALSE(platform::vga.graphics);
    EXPECT_EQ(platform::retrace_count(), 0u);
}

article::MediaRequest media(std::string gif, std::string png, std::string jpeg, std::string fli)
{
    article::MediaRequest request;
    request.gif = std::move(gif);
    request.png = std::move(png);
    request.jpeg = std::move(jpeg);
    request.fli = std::move(fli);
    return request;
}

TEST_F(ShowMedia, EachFailureNamesItsMessageAndReference)
{
    struct Case {
        const char* what;
        article::MediaRequest request;
        platform::Chyba message;
        const char* reference;
    };
    const Case cases[] = {
        {"a GIF", media("missing.gif", "", "", ""), platform::Chyba::GifFailed, "missing.gif"},
        {"a PNG", media("", "not-a.png", "", ""), platform::Chyba::PngFailed, "not-a.png"},
        {"a JPEG", media("", "", "missing.jpg", ""), platform::Chyba::JpegFailed, "missing.jpg"},
        {"an animation", media("", "", "", "missing.fli"), platform::Chyba::AnimationFailed, "missing.fli"},
        // Corrupt deflate data shows nothing and is no failure; the next viewer runs.
        {"a JPEG after a corrupt PNG", media("", "corrupt.png", "missing.jpg", ""), platform::Chyba::JpegFailed,
         "missing.jpg"},
        // The GIF comes first, whatever else the article names.
        {"a GIF before a JPEG", media("missing.gif", "", "missing.jpg", ""), platform::Chyba::GifFailed,
         "missing.gif"},
    };
    std::string corrupt = test::read_file(test::input_path("png_rgb8.png"));
    const size_t idat = corrupt.find("IDAT");
    corrupt[idat + 6] = static_cast<char>(corrupt[idat + 6] | 0x06); // the reserved block type
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_all();
        test::ScratchDir scratch;
        test::write_file("not-a.png", "plain text");
        test::write_file("corrupt.png", corrupt);
        const MediaOutcome outcome = show_media(c.request);
        EXPECT_TRUE(outcome.failed);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(outcome.reference, c.reference);
    }
}

TEST_F(ShowMedia, PicturesOfOneArticleFollowEachOtherInTheirOrder)
{
    std::vector<int> depths;
    watch_retraces([&] {
        if (depths.empty() || depths.back() != platform::vga.gfx_depth)
            depths.push_back(platform::vga.gfx_depth);
    });
    // The GIF fades in and out around the first Esc; the JPEG has no fades.
    script("frames 40\npress Esc\nframes 40\npress Esc\n");
    article::MediaRequest request;
    request.jpeg = fixture("jpeg_baseline.jpg");
    request.gif = fixture("gif_100x50.gif");
    EXPECT_FALSE(show_media(request).failed);
    EXPECT_EQ(depths, (std::vector<int>{8, 32}));
}

} // namespace
} // namespace pelda::viewers
