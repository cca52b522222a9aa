/*
 * Tests the JPEG decoder against reference decodes, and checks the choice of display mode from a
 * picture's width. Pictures can be read from a named file, from a uuencoded file, from a given
 * offset inside a larger file, or from memory. The fixture resets the viewers and the byte-source
 * start before each test, because some tests move that start and the next test must begin at
 * offset 0. Every decode call returns 1 on success. On failure it returns 0, and the tests expect
 * the picture's pixels to stay empty.
 */
#include "viewers/jpeg_decoder.h"
#include "viewers/viewers.h"

#include "platform/files.h"
#include "reference_picture.h"
#include "support/test_support.h"
#include "viewers/byte_source.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <jpeglib.h>
#include <string>

namespace pelda::viewers {
namespace {

using test::input_path;
using test::ScratchDir;

class JpegDecoder : public testing::Test {
protected:
    // Resetting here and in TearDown keeps slots and offsets left by one test from leaking into
    // the next.
    void SetUp() override
    {
        viewers::reset();
        set_byte_source_start(0);
    }
    void TearDown() override { viewers::reset(); }
    ScratchDir scratch;
};

void expect_like_djpeg(const JpegPicture& picture, const std::string& reference)
{
    test::ReferencePicture ref = test::read_reference(input_path(reference));
    ASSERT_EQ(picture.width, ref.width);
    ASSERT_EQ(picture.height, ref.height);
    // One uint32 per pixel in 0xRRGGBB form, row-major, the same form as the reference's rgb().
    ASSERT_EQ(picture.pixels.size(), static_cast<size_t>(ref.width * ref.height));
    for (int y = 0; y < ref.height; ++y)
        for (int x = 0; x < ref.width; ++x)
            ASSERT_EQ(picture.pixels[static_cast<size_t>(y * ref.width + x)], ref.rgb(x, y))
                << reference << " at " << x << "," << y;
}

TEST_F(JpegDecoder, DecodesLikeDjpeg)
{
    for (const char* name : {"jpeg_baseline", "jpeg_progressive", "jpeg_444", "jpeg_restart", "jpeg_grey"}) {
        SCOPED_TRACE(name);
        JpegPicture picture;
        ASSERT_EQ(decode_jpeg(input_path(std::string(name) + ".jpg").c_str(), picture), 1);
        expect_like_djpeg(picture, std::string(name) + ".pnm");
        // Each of these pictures is expected to fit the 320-by-200 mode.
        EXPECT_EQ(picture.mode_width, 320);
        EXPECT_EQ(picture.mode_height, 200);
    }
}

TEST_F(JpegDecoder, UuencodedPictureDecodesLikeTheRawOne)
{
    JpegPicture picture;
    ASSERT_EQ(decode_jpeg(input_path("jpeg_baseline.uue").c_str(), picture), 1);
    expect_like_djpeg(picture, "jpeg_baseline.pnm");
}

TEST_F(JpegDecoder, TwoPicturesOfOneFileAtDifferentOffsets)
{
    std::string first = test::read_file(input_path("jpeg_baseline.jpg"));
    std::string second = test::read_file(input_path("jpeg_progressive.jpg"));
    // 1000 filler bytes, then both pictures back to back. The two start offsets are therefore 1000
    // and 1000 plus the size of the first picture.
    test::write_file("pelda.001", std::string(1000, 'I') + first + second);
    JpegPicture a, b;
    // The start offset applies to the next decode_jpeg of this name, so it must be set again
    // before each picture.
    set_byte_source_start(1000);
    ASSERT_EQ(decode_jpeg("pelda.001", a), 1);
    set_byte_source_start(1000 + static_cast<int64_t>(first.size()));
    ASSERT_EQ(decode_jpeg("pelda.001", b), 1);
    expect_like_djpeg(a, "jpeg_baseline.pnm");
    expect_like_djpeg(b, "jpeg_progressive.pnm");
    // The issue file kept one slot: the next name gets the second.
    test::write_file("other.jpg", first);
    EXPECT_EQ(open_byte_source("other.jpg"), 1);
}

// Pictures inside the issue file are read from the mapped file, the rest
// (uuencoded data) through the byte source: the same pictures either way.
TEST_F(JpegDecoder, PicturesInsideTheIssueDecodeFromMemoryLikeFromTheByteSource)
{
    const std::string baseline = test::read_file(input_path("jpeg_baseline.jpg"));
    const std::string progressive = test::read_file(input_path("jpeg_progressive.jpg"));
    const std::string uuencoded = test::read_file(input_path("jpeg_baseline.uue"));
    test::write_file("pelda.001", std::string(1000, 'I') + baseline + progressive + uuencoded);
    const int64_t at_progressive = 1000 + static_cast<int64_t>(baseline.size());
    const int64_t at_uuencoded = at_progressive + static_cast<int64_t>(progressive.size());
    struct Case {
        int64_t offset;
        const char* reference;
    } cases[] = {{1000, "jpeg_baseline.pnm"}, {at_progressive, "jpeg_progressive.pnm"},
                 {at_uuencoded, "jpeg_baseline.pnm"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        JpegPicture picture;
        // The decoder is given the file and the offset to decode from. The uuencoded case at the
        // last offset must come out the same as the raw baseline.
        ASSERT_EQ(decode_jpeg_at({"pelda.001", c.offset, true}, picture), 1);
        expect_like_djpeg(picture, c.reference);
    }
}

TEST_F(JpegDecoder, PicturesInsideTheIssueFailLikeOthers)
{
    const std::string baseline = test::read_file(input_path("jpeg_baseline.jpg"));
    test::write_file("pelda.001", std::string(1000, 'I') + baseline.substr(0, baseline.size() / 2));
    // The offsets cover a cut-short picture at 1000, a start at 0 on the 'I' filler with no FF D8
    // marker, a negative offset, and an offset past the end of the file.
    for (int64_t offset : {int64_t{1000}, int64_t{0}, int64_t{-5}, int64_t{999999}}) {
        JpegPicture picture;
        EXPECT_EQ(decode_jpeg_at({"pelda.001", offset, true}, picture), 0) << offset;
        EXPECT_TRUE(picture.pixels.empty()) << offset;
    }
    const uint8_t marker_only[] = {0xFF, 0xD8};
    JpegPicture picture;
    // The start marker alone, and then half of it, is too little data to decode.
    EXPECT_EQ(decode_jpeg_memory(marker_only, sizeof marker_only, picture), 0);
    EXPECT_EQ(decode_jpeg_memory(marker_only, 1, picture), 0);
    EXPECT_TRUE(picture.pixels.empty());
}

TEST_F(JpegDecoder, FailuresGiveZeroAndNoPicture)
{
    std::string jpeg = test::read_file(input_path("jpeg_baseline.jpg"));
    test::write_file("cut.jpg", jpeg.substr(0, jpeg.size() / 2));
    test::write_file("header-only.jpg", jpeg.substr(0, 2));
    std::string damaged = jpeg;
    // Bytes 20 to 199 lie within the picture's tables, so overwriting them leaves the headers
    // unreadable.
    for (size_t i = 20; i < 200; ++i)
        damaged[i] = static_cast<char>(0xFF); // markers everywhere in the tables
    test::write_file("damaged.jpg", damaged);
    for (const char* name : {"no-such-file.jpg", "cut.jpg", "header-only.jpg", "damaged.jpg"}) {
        JpegPicture picture;
        EXPECT_EQ(decode_jpeg(name, picture), 0) << name;
        EXPECT_TRUE(picture.pixels.empty()) << name;
    }
    JpegPicture picture;
    EXPECT_EQ(decode_jpeg(input_path("png_rgb8.png").c_str(), picture), 0) << "not FF D8";
}

TEST(JpegMode, TheWidthChoosesTheMode)
{
    struct Case {
        int width, height, mode_width, mode_height;
    } cases[] = {
        {300, 200, 320, 200}, {320, 1000, 320, 200}, {321, 100, 640, 480}, {640, 1000, 640, 480},
        {700, 500, 800, 600}, {800, 600, 800, 600}, {801, 900, 801, 900}, {1920, 1080, 1920, 1080},
    };
    for (const Case& c : cases) {
        int w = 0, h = 0;
        choose_jpeg_mode(c.width, c.height, w, h);
        EXPECT_EQ(w, c.mode_width) << c.width << "x" << c.height;
        EXPECT_EQ(h, c.mode_height) << c.width << "x" << c.height;
    }
}

// Writes a flat grey JPEG of the given size with libjpeg.
void write_flat_jpeg(const char* name, int width, int height)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // libjpeg's standard error manager must be set before jpeg_create_compress. On a fatal error
    // it exits the process rather than returning.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    platform::FileHandle f = platform::open_file(name, "wb");
    ASSERT_TRUE(f);
    jpeg_stdio_dest(&info, f.get());
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(static_cast<size_t>(width), 128);
    JSAMPROW rows[1] = {row.data()};
    // next_scanline advances on each write, so this loop writes the same grey row height times.
    while (info.next_scanline < info.image_height)
        jpeg_write_scanlines(&info, rows, 1);
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    ASSERT_TRUE(platform::close_file(f));
}

TEST_F(JpegDecoder, PicturesTooLargeForAModeAreScaledDown)
{
    write_flat_jpeg("wide.jpg", 5000, 16);
    JpegPicture picture;
    ASSERT_EQ(decode_jpeg("wide.jpg", picture), 1);
    // 5000 is wider than any mode, and the test expects the picture halved to 2500 by 8. At 2500
    // wide, the mode then takes the picture's own width.
    EXPECT_EQ(picture.width, 2500);
    EXPECT_EQ(picture.height, 8);
    EXPECT_EQ(picture.mode_width, 2500);
    // Sample 128 in every channel is 0x80, so a flat grey pixel reads 0x808080.
    EXPECT_EQ(picture.pixels[100], 0x808080u);
}

} // namespace
} // namespace pelda::viewers
