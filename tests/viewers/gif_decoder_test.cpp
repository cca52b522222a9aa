/*
 * Tests the GIF decoder through its three sink callbacks: a screen callback with the logical
 * screen size that can refuse, an image callback with the image's info and palette, and one row
 * callback per finished row of colour indices. A shared static sink fills a Collected record, and
 * each test copies it, sets the user pointer, and then decodes from a file or from memory. Real
 * pictures are checked against reference decodes. Hand-built byte streams exercise LZW edge cases
 * and each failure result. A nested decode checks that two decodes can run at once without
 * disturbing each other.
 */
#include "viewers/gif_decoder.h"
#include "viewers/png_reader.h"

#include "platform/bytes.h"
#include "platform/files.h"
#include "reference_picture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace pelda::viewers {
namespace {

using test::input_path;

// What a decode handed out, in the order it came.
struct Collected {
    // Left at -1 so a test can tell that the screen callback never ran.
    int screen_width = -1, screen_height = -1;
    GifImageInfo info;
    RgbPalette palette_at_image{};
    // Each entry is a row number and that row's indices, kept in call order so tests can check
    // interlace order and count duplicates.
    std::vector<std::pair<int, std::vector<uint8_t>>> rows;
    // When set, the screen callback returns false, which the refusal test expects to end the
    // decode with Refused.
    bool refuse_screen = false;
};

const GifSink& collecting_sink()
{
    // Built once with a null user pointer; callers copy it and set user to their own Collected, so
    // one static sink can serve decodes that run at the same time.
    static const GifSink sink = {
        nullptr,
        [](void* user, int w, int h) {
            auto* c = static_cast<Collected*>(user);
            c->screen_width = w;
            c->screen_height = h;
            return !c->refuse_screen;
        },
        [](void* user, const GifImageInfo& info, const RgbPalette& palette) {
            auto* c = static_cast<Collected*>(user);
            c->info = info;
            c->palette_at_image = palette;
            return true;
        },
        [](void* user, int row, const uint8_t* indices, int width) {
            // Copies the indices at once, because the test cannot rely on the decoder's buffer
            // still holding them after the callback returns.
            static_cast<Collected*>(user)->rows.emplace_back(row, std::vector<uint8_t>(indices, indices + width));
        },
    };
    return sink;
}

GifResult decode_bytes(const std::string& bytes, Collected& c, RgbPalette& palette)
{
    // This is a copy, so setting user below leaves the shared static sink untouched.
    GifSink sink = collecting_sink();
    sink.user = &c;
    return decode_gif_memory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), sink, palette);
}

// ---- pictures made by ImageMagick, compared with giftopnm's decode ------------

class GifFixture : public testing::TestWithParam<const char*> {};

TEST_P(GifFixture, DecodesEveryRowLikeGiftopnm)
{
    std::string name = GetParam();
    test::ReferencePicture ref = test::read_reference(input_path(name + ".ppm"));
    platform::FileHandle f = platform::open_file(input_path(name + ".gif"), "rb");
    ASSERT_TRUE(f);
    Collected c;
    GifSink sink = collecting_sink();
    sink.user = &c;
    RgbPalette palette{};
    GifResult result = decode_gif_file(f.get(), sink, palette);
    ASSERT_EQ(result, GifResult::Done) << gif_result_text(result);
    ASSERT_EQ(c.info.width, ref.width);
    ASSERT_EQ(c.info.height, ref.height);
    // A count equal to the height, together with the duplicate check below, shows that every row
    // came exactly once, interlaced or not.
    ASSERT_EQ(c.rows.size(), static_cast<size_t>(ref.height)) << "each row exactly once";
    std::vector<bool> seen(static_cast<size_t>(ref.height));
    for (const auto& [row, indices] : c.rows) {
        ASSERT_FALSE(seen[static_cast<size_t>(row)]) << "row " << row << " twice";
        seen[static_cast<size_t>(row)] = true;
        for (int x = 0; x < ref.width; ++x) {
            // Each index picks three bytes from the palette the decoder filled; they are packed as
            // 0xRRGGBB to match the reference's rgb().
            const uint8_t* entry = palette.data() + 3 * indices[static_cast<size_t>(x)];
            uint32_t ours = static_cast<uint32_t>(entry[0] << 16 | entry[1] << 8 | entry[2]);
            ASSERT_EQ(ours, ref.rgb(x, row)) << name << " at " << x << "," << row;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, GifFixture,
                         testing::Values("gif_plain", "gif_interlaced", "gif_two_colours", "gif_256",
                                         "gif_height3_i", "gif_local_table"));

TEST(GifDecoder, LongRunsOfOneColourDecodeLikeGiftopnm)
{
    // The scratch directory keeps any file the PNG reader writes out of the input tree.
    test::ScratchDir scratch; // the PNG reader may write its extra-chunk file
    PngRecord ref;
    platform::FileHandle png = platform::open_file(input_path("gif_long_runs_reference.png"), "rb");
    ASSERT_TRUE(png);
    ASSERT_EQ(read_png(png.get(), ref), png_ok);
    ASSERT_EQ(ref.channels, 3);
    Collected c;
    RgbPalette palette{};
    ASSERT_EQ(decode_bytes(test::read_file(input_path("gif_long_runs.gif")), c, palette), GifResult::Done);
    ASSERT_EQ(c.rows.size(), ref.height);
    for (const auto& [row, indices] : c.rows) {
        for (size_t x = 0; x < ref.width; ++x) {
            // The reference PNG holds packed RGB rows with three bytes per pixel, so pixel (x,
            // row) begins at (row * width + x) * 3.
            const uint8_t* want = ref.pixels.data() + (static_cast<size_t>(row) * ref.width + x) * 3;
            const uint8_t* got = palette.data() + 3 * indices[x];
            ASSERT_TRUE(std::equal(want, want + 3, got)) << x << "," << row;
        }
    }
}

TEST(GifDecoder, LocalTableReplacesTheGlobalOneAndExtensionsAreSkipped)
{
    std::string bytes = test::read_file(input_path("gif_local_table.gif"));
    Collected c;
    RgbPalette palette{};
    ASSERT_EQ(decode_bytes(bytes, c, palette), GifResult::Done);
    // The global table of this file is a grey ramp; the image's own table must win.
    std::string plain = test::read_file(input_path("gif_plain.gif"));
    // A GIF's global table starts after its 13-byte header, so these are the first 64 entries of
    // gif_plain's table. The test expects the decoded palette to match them rather than the grey
    // ramp.
    EXPECT_EQ(std::string(palette.begin(), palette.begin() + 192), plain.substr(13, 192));
    EXPECT_TRUE(c.info.has_colour_table);
}

TEST(GifDecoder, InterlacedRowsComeInPassOrder)
{
    platform::FileHandle f = platform::open_file(input_path("gif_height3_i.gif"), "rb");
    ASSERT_TRUE(f);
    Collected c;
    GifSink sink = collecting_sink();
    sink.user = &c;
    RgbPalette palette{};
    ASSERT_EQ(decode_gif_file(f.get(), sink, palette), GifResult::Done);
    std::vector<int> order;
    for (const auto& r : c.rows)
        order.push_back(r.first);
    // Pass 1 gives row 0, pass 2 has no row in a picture 3 high, pass 3 row 2, pass 4 row 1.
    EXPECT_EQ(order, (std::vector<int>{0, 2, 1}));
}

TEST(GifDecoder, ADecodeStartedInsideAnotherGivesBothPicturesWhole)
{
    const std::string outer_bytes = test::read_file(input_path("gif_256.gif"));
    const std::string inner_bytes = test::read_file(input_path("gif_interlaced.gif"));
    Collected outer_alone, inner_alone;
    RgbPalette outer_alone_palette{}, inner_alone_palette{};
    // Decoding each picture on its own gives the rows and palettes that the nested run must
    // reproduce.
    ASSERT_EQ(decode_bytes(outer_bytes, outer_alone, outer_alone_palette), GifResult::Done);
    ASSERT_EQ(decode_bytes(inner_bytes, inner_alone, inner_alone_palette), GifResult::Done);

    // The outer picture's sink decodes the inner picture when its first row is done.
    struct Nested {
        Collected outer, inner;
        RgbPalette inner_palette{};
        const std::string* inner_bytes = nullptr;
        GifResult inner_result = GifResult::NoImage;
    } nested;
    nested.inner_bytes = &inner_bytes;
    GifSink sink = collecting_sink();
    sink.user = &nested;
    sink.screen = [](void*, int, int) { return true; };
    sink.image = [](void*, const GifImageInfo&, const RgbPalette&) { return true; };
    sink.row = [](void* user, int row, const uint8_t* indices, int width) {
        auto& n = *static_cast<Nested*>(user);
        n.outer.rows.emplace_back(row, std::vector<uint8_t>(indices, indices + width));
        // The inner decode starts only after the first outer row, so it runs while the outer
        // decode is mid-stream. Any state the decoder shared between calls would corrupt one of
        // the two results.
        if (n.outer.rows.size() == 1)
            n.inner_result = decode_bytes(*n.inner_bytes, n.inner, n.inner_palette);
    };
    RgbPalette outer_palette{};
    ASSERT_EQ(decode_gif_memory(reinterpret_cast<const uint8_t*>(outer_bytes.data()), outer_bytes.size(), sink,
                                outer_palette),
              GifResult::Done);
    EXPECT_EQ(nested.inner_result, GifResult::Done);
    EXPECT_EQ(nested.outer.rows, outer_alone.rows);
    EXPECT_EQ(nested.inner.rows, inner_alone.rows);
    EXPECT_EQ(outer_palette, outer_alone_palette);
    EXPECT_EQ(nested.inner_palette, inner_alone_palette);
}

// ---- hand-made streams ----------------------------------------------------------

// Packs (code, width) pairs least significant bit first, as GIF does.
std::string pack_codes(const std::vector<std::pair<int, int>>& codes)
{
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (auto [code, width] : codes) {
        // Each code is placed above the bits still pending, least significant bit first. While
        // eight or more bits are waiting, the low byte goes out. For example, 4, 0 and 1 in 3 bits
        // each give 9 bits, and the first byte is 4 | 1 << 6 = 0x44.
        bits |= static_cast<uint32_t>(code) << count;
        count += width;
        while (count >= 8) {
            out += static_cast<char>(bits & 0xFF);
            bits >>= 8;
            count -= 8;
        }
    }
    // The last partial byte goes out with its high bits zero.
    if (count > 0)
        out += static_cast<char>(bits & 0xFF);
    return out;
}

// Image data as sub-blocks of at most `block` bytes, with the terminator unless `terminate` is false.
std::string sub_blocks(const std::string& data, size_t block = 255, bool terminate = true)
{
    std::string out;
    for (size_t i = 0; i < data.size(); i += block) {
        std::string piece = data.substr(i, block);
        // A piece has at most `block` bytes (255 by default), so its size fits in the one length
        // byte.
        out += static_cast<char>(piece.size());
        out += piece;
    }
    if (terminate)
        out += '\0';
    return out;
}

using platform::le16_bytes;

// GIF89a, a logical screen of the image's size, a global table of four
// colours, one image with minimum code size 2 and the given image data.
std::string gif_stream(int width, int height, bool interlaced, const std::string& image_data, int code_size = 2)
{
    // The logical screen is 13 bytes in total: the 6-byte signature, two 16-bit sizes and three
    // more bytes. That is why other tests cut a header with substr(0, 13).
    std::string s = "GIF89a" + le16_bytes(width) + le16_bytes(height) + std::string("\x81\x00\x00", 3);
    s += std::string("\x00\x00\x00\x10\x20\x30\x40\x50\x60\x70\x80\x90", 12); // 4 entries
    // The image descriptor starts at offset 25, after the 13-byte header and the 12-byte table. It
    // holds the separator and four 16-bit fields, and with the flags byte below it ends at offset
    // 35. The minimum code size sits at 35.
    s += "\x2C" + le16_bytes(0) + le16_bytes(0) + le16_bytes(width) + le16_bytes(height);
    s += static_cast<char>(interlaced ? 0x40 : 0x00);
    s += static_cast<char>(code_size);
    return s + image_data + "\x3B";
}

// Codes for minimum code size 2: clear 4, end 5, first free code 6.
constexpr int clear_code = 4, end_code = 5;

struct StreamCase {
    const char* what;
    std::string bytes;
    GifResult expected;
    std::vector<std::pair<int, std::vector<uint8_t>>> rows;
};

std::vector<StreamCase> stream_cases()
{
    using Rows = std::vector<std::pair<int, std::vector<uint8_t>>>;
    // Codes 0, 1 and 2 each add a table entry after the first, so codes 6 and 7 are taken. The
    // next free code is then 8, which needs 4 bits, so the end code is packed 4 bits wide.
    const std::string three_pixels = pack_codes({{clear_code, 3}, {0, 3}, {1, 3}, {2, 3}, {end_code, 4}});
    return {
        {"interlaced image three rows high", gif_stream(1, 3, true, sub_blocks(three_pixels)), GifResult::Done,
         Rows{{0, {0}}, {2, {1}}, {1, {2}}}},
        {"codes straddling one-byte sub-blocks", gif_stream(3, 1, false, sub_blocks(three_pixels, 1)),
         GifResult::Done, Rows{{0, {0, 1, 2}}}},
        {"code equal to the next free code after a previous one",
         gif_stream(3, 1, false, sub_blocks(pack_codes({{clear_code, 3}, {1, 3}, {6, 3}, {end_code, 3}}))),
         GifResult::Done, Rows{{0, {1, 1, 1}}}},
        {"unfinished last row is not handed out",
         gif_stream(2, 2, false, sub_blocks(three_pixels)), GifResult::Done, Rows{{0, {0, 1}}}},
        {"rows beyond the image height are decoded, not drawn",
         gif_stream(1, 2, false, sub_blocks(three_pixels)), GifResult::Done, Rows{{0, {0}}, {1, {1}}}},
        {"code equal to the next free code right after a clear code",
         gif_stream(2, 1, false, sub_blocks(pack_codes({{clear_code, 3}, {6, 3}, {end_code, 3}}))),
         GifResult::NextCodeAfterClear, Rows{}},
        {"code greater than the next free code",
         gif_stream(2, 1, false, sub_blocks(pack_codes({{clear_code, 3}, {0, 3}, {7, 3}, {end_code, 3}}))),
         GifResult::CodeBeyondNext, Rows{}},
        {"sub-blocks end before the end code though every row is drawn",
         gif_stream(1, 1, false, sub_blocks(pack_codes({{clear_code, 3}, {0, 3}}))), GifResult::DataEnded,
         Rows{{0, {0}}}},
        {"sub-block shorter than its length byte",
         gif_stream(3, 1, false, std::string("\x05", 1) + pack_codes({{clear_code, 3}, {0, 3}})),
         GifResult::DataEnded, Rows{}},
        {"minimum code size 1", gif_stream(1, 1, false, sub_blocks(three_pixels), 1), GifResult::BadCodeSize,
         Rows{}},
        {"minimum code size 9", gif_stream(1, 1, false, sub_blocks(three_pixels), 9), GifResult::BadCodeSize,
         Rows{}},
    };
}

TEST(GifDecoder, HandMadeStreamsGiveTheirRowsAndResults)
{
    for (const StreamCase& t : stream_cases()) {
        SCOPED_TRACE(t.what);
        Collected c;
        RgbPalette palette{};
        GifResult result = decode_bytes(t.bytes, c, palette);
        EXPECT_EQ(result, t.expected) << gif_result_text(result);
        EXPECT_EQ(c.rows, t.rows);
    }
}

TEST(GifDecoder, StreamFailuresBeforeTheImageData)
{
    // Clear, pixel 0 and end make 9 bits, packed into two bytes in one sub-block.
    const std::string pixels = sub_blocks(pack_codes({{clear_code, 3}, {0, 3}, {end_code, 3}}));
    const std::string good = gif_stream(1, 1, false, pixels);
    const std::string header = good.substr(0, 13);
    struct Case {
        const char* what;
        std::string bytes;
        GifResult expected;
    } cases[] = {
        {"global table cut short", good.substr(0, 20), GifResult::ShortColourTable},
        {"trailer before any image", header + good.substr(13, 12) + "\x3B", GifResult::NoImage},
        {"garbage instead of a block", header + good.substr(13, 12) + "Z", GifResult::NoImage},
        {"empty file", "", GifResult::NoImage},
        {"stream ends before the minimum code size", good.substr(0, 35), GifResult::MissingCodeSize},
        {"extension and padding zero before the image",
         header + good.substr(13, 12) + std::string("\x21\xFE\x03xyz\x00\x00", 8) + good.substr(25),
         GifResult::Done},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        Collected c;
        RgbPalette palette{};
        EXPECT_EQ(decode_bytes(t.bytes, c, palette), t.expected);
    }
}

TEST(GifDecoder, OnlyTheFirstImageIsDecoded)
{
    std::string image = gif_stream(1, 1, false, sub_blocks(pack_codes({{clear_code, 3}, {2, 3}, {end_code, 3}})));
    // Removing the trailer lets a second image follow. substr(25) below takes the second stream
    // from its image descriptor, without its header or table.
    image.pop_back(); // drop the trailer and append a second image of another colour
    std::string second = gif_stream(1, 1, false, sub_blocks(pack_codes({{clear_code, 3}, {3, 3}, {end_code, 3}})));
    Collected c;
    RgbPalette palette{};
    ASSERT_EQ(decode_bytes(image + second.substr(25), c, palette), GifResult::Done);
    ASSERT_EQ(c.rows.size(), 1u);
    // Only index 2 from the first image may appear; index 3 would mean the second image was
    // decoded too.
    EXPECT_EQ(c.rows[0].second, std::vector<uint8_t>{2});
}

TEST(GifDecoder, RefusedScreenStopsBeforeReadingTables)
{
    Collected c;
    c.refuse_screen = true;
    RgbPalette palette{};
    palette.fill(7);
    // The image data is empty; refusal must come before the decoder needs it.
    std::string bytes = gif_stream(321, 200, false, "");
    EXPECT_EQ(decode_bytes(bytes, c, palette), GifResult::Refused);
    EXPECT_EQ(c.screen_width, 321);
    EXPECT_EQ(c.screen_height, 200);
    // The palette keeps the 7s it was filled with, which shows the refusal came before any colour
    // table was read.
    EXPECT_EQ(palette[0], 7) << "the colour table comes after the mode";
}

} // namespace
} // namespace pelda::viewers
