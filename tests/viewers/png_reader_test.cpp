/*
 * Tests read_png, which fills a PngRecord from an open file, and png_to_rgb32, which turns such a
 * record into packed RGB. Sample files are compared pixel by pixel with pngtopam's decodes, read
 * through read_reference. Hand-built byte streams made with chunk, ihdr and zlib_compress pin down
 * the result code for each malformed or odd input. These streams are written to picture.png in the
 * current directory, so every test creates a ScratchDir before reading. Further tests cover the
 * side file pngextra.tmp, to which the reader appends copies of some chunks, every row filter,
 * interlacing and the largest allowed width.
 */
#include "viewers/png_reader.h"

#include "platform/bytes.h"
#include "platform/files.h"
#include "reference_picture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <filesystem>
#include <string>
#include <vector>

namespace pelda::viewers {
namespace {

using test::input_path;
using test::ScratchDir;

int read_png_file(const std::filesystem::path& path, PngRecord& record)
{
    // The file is opened in binary mode so that the CR LF and other control bytes of the signature
    // reach read_png unchanged.
    platform::FileHandle f = platform::open_file(path.string(), "rb");
    // -1000 marks a file that could not be opened at all, before read_png ran.
    if (!f)
        return -1000;
    return read_png(f.get(), record);
}

int read_png_bytes(const std::string& bytes, PngRecord& record)
{
    // The relative name puts the file in the current directory, which is the scratch directory of
    // the calling test. Each call overwrites the previous picture.
    test::write_file("picture.png", bytes);
    return read_png_file("picture.png", record);
}

// ---- pictures made by pnmtopng, compared with pngtopam's decode ---------------

struct FixtureCase {
    const char* file;      // under inputs/
    const char* reference; // pngtopam -alphapam of the same picture
    int colour_type;
    int bit_depth;
};

// One sample of our pixel array, as pngtopam writes it: samples below 8
// bits unscaled, indices looked up in the palette.
uint16_t our_sample(const PngRecord& rec, size_t pixel, int channel)
{
    // Pixels lie one after another with no row padding, so pixel i starts at i times the pixel's
    // byte count.
    const size_t bytes = static_cast<size_t>(rec.pixel_bytes());
    const uint8_t* p = rec.pixels.data() + pixel * bytes;
    // The index is looked up before any depth handling because indices are stored unscaled even
    // below 8 bits. The palette holds RGB triples, so entry 5, channel 1 is palette[16].
    if (rec.palette_flag)
        return rec.palette[3 * p[0] + static_cast<size_t>(channel)];
    // Sixteen-bit samples are stored high byte first, as in the file.
    if (rec.bit_depth == 16)
        return static_cast<uint16_t>(p[2 * channel] << 8 | p[2 * channel + 1]);
    // This undoes the reader's expansion to 8 bits. At depth 2 the divisor is 255/3 = 85, so a
    // stored 170 gives back 2. At depth 4 it is 17, and at depth 1 it is 255.
    if (rec.bit_depth < 8)
        return static_cast<uint16_t>(p[0] / (255 / ((1 << rec.bit_depth) - 1)));
    return p[channel];
}

class PngFixture : public testing::TestWithParam<FixtureCase> {};

TEST_P(PngFixture, DecodesLikePngtopam)
{
    ScratchDir scratch;
    const FixtureCase& t = GetParam();
    test::ReferencePicture ref = test::read_reference(input_path(t.reference));
    PngRecord rec;
    ASSERT_EQ(read_png_file(input_path(t.file), rec), png_ok);
    ASSERT_EQ(rec.width, static_cast<uint32_t>(ref.width));
    ASSERT_EQ(rec.height, static_cast<uint32_t>(ref.height));
    // The three flags are put back together into the PNG colour type, with palette as bit 1,
    // colour as bit 2 and alpha as bit 4. RGBA gives 0|2|4 = 6, and indexed gives 1|2 = 3.
    EXPECT_EQ(rec.palette_flag | rec.colour << 1 | rec.alpha << 2, t.colour_type);
    EXPECT_EQ(rec.bit_depth, t.bit_depth);
    // Even samples below 8 bits take one byte each here, which our_sample relies on.
    ASSERT_EQ(rec.pixels.size(), static_cast<size_t>(rec.width) * rec.height * static_cast<size_t>(rec.pixel_bytes()));
    // pngtopam -alphapam adds an alpha plane to every picture; the colour samples come first.
    const int colour_samples = rec.palette_flag || rec.colour ? 3 : 1;
    // The reference may have more samples per pixel than are compared. For example, a grey picture
    // without alpha compares 1 of pngtopam's 2, so the index below steps by ref.depth and not by
    // compared.
    const int compared = colour_samples + rec.alpha;
    for (size_t i = 0; i < static_cast<size_t>(ref.width) * static_cast<size_t>(ref.height); ++i) {
        for (int ch = 0; ch < compared; ++ch) {
            uint16_t want = ref.samples[i * static_cast<size_t>(ref.depth) + static_cast<size_t>(ch)];
            ASSERT_EQ(our_sample(rec, i, ch), want) << t.file << " pixel " << i << " sample " << ch;
        }
    }
}

// Each name gives two cases with the same type and depth, the plain file and its interlaced "_i"
// twin, through string-literal concatenation.
#define PNG_CASES(name, type, depth)                                                                             \
    FixtureCase{"png_" name ".png", "png_" name ".pam", type, depth},                                            \
        FixtureCase{"png_" name "_i.png", "png_" name "_i.pam", type, depth}

// The last four files have no reference of their own. Each is compared with the decode of a
// picture that holds the same pixels, such as the interlaced rgb8 for the file whose image data is
// split over several IDAT chunks.
INSTANTIATE_TEST_SUITE_P(
    EveryColourTypeAndDepth, PngFixture,
    testing::Values(PNG_CASES("grey1", 0, 1), PNG_CASES("grey2", 0, 2), PNG_CASES("grey4", 0, 4),
                    PNG_CASES("grey8", 0, 8), PNG_CASES("grey16", 0, 16), PNG_CASES("rgb8", 2, 8),
                    PNG_CASES("rgb16", 2, 16), PNG_CASES("index1", 3, 1), PNG_CASES("index2", 3, 2),
                    PNG_CASES("index4", 3, 4), PNG_CASES("index8", 3, 8), PNG_CASES("greyalpha8", 4, 8),
                    PNG_CASES("greyalpha16", 4, 16), PNG_CASES("rgba8", 6, 8), PNG_CASES("rgba16", 6, 16),
                    FixtureCase{"png_tiny3x3_i.png", "png_tiny3x3_i.pam", 0, 8},
                    FixtureCase{"png_split_idat.png", "png_rgb8_i.pam", 2, 8},
                    FixtureCase{"png_macbinary.png", "png_rgb8.pam", 2, 8},
                    FixtureCase{"png_extra_chunks.png", "png_index4.pam", 3, 4}),
    [](const testing::TestParamInfo<FixtureCase>& param) {
        std::string name = param.param.file;
        // For example, "png_grey1_i.png" has 15 characters, and substr(4, 7) gives the test name
        // "grey1_i".
        return name.substr(4, name.size() - 8); // without "png_" and ".png"
    });

TEST(PngReader, SamplesBelowEightBitsAreExpanded)
{
    ScratchDir scratch;
    PngRecord grey, indexed;
    // The same record is filled by two reads in turn.
    ASSERT_EQ(read_png_file(input_path("png_grey1.png"), grey), png_ok);
    for (uint8_t v : grey.pixels)
        ASSERT_TRUE(v == 0 || v == 255);
    ASSERT_EQ(read_png_file(input_path("png_grey2.png"), grey), png_ok);
    // Two-bit samples expand to 0, 85, 170 or 255, so every byte is a multiple of 85.
    for (uint8_t v : grey.pixels)
        ASSERT_EQ(v % 85, 0);
    ASSERT_EQ(read_png_file(input_path("png_index4.png"), indexed), png_ok);
    for (uint8_t v : indexed.pixels)
        ASSERT_LT(v, indexed.palette_count) << "indices stay indices";
}

// ---- the extra-chunk file and the ancillary fields ------------------------------

// The chunks of a PNG file as they lie in it (length, type, data, CRC).
std::vector<std::string> raw_chunks(const std::string& png)
{
    std::vector<std::string> chunks;
    // The loop starts past the 8-byte signature. Each chunk spans 12 bytes of length, type and CRC
    // plus its data, and the loop stops when fewer than 12 bytes remain. A length that runs past
    // the end is clamped by substr.
    for (size_t pos = 8; pos + 12 <= png.size();) {
        uint32_t length = static_cast<uint32_t>(static_cast<uint8_t>(png[pos]) << 24 |
                                                static_cast<uint8_t>(png[pos + 1]) << 16 |
                                                static_cast<uint8_t>(png[pos + 2]) << 8 | static_cast<uint8_t>(png[pos + 3]));
        chunks.push_back(png.substr(pos, 12 + length));
        pos += 12 + length;
    }
    return chunks;
}

TEST(PngReader, AncillaryChunksFillTheRecord)
{
    ScratchDir scratch;
    PngRecord rec;
    ASSERT_EQ(read_png_file(input_path("png_extra_chunks.png"), rec), png_ok);
    // Every field below is checked against the ancillary chunks stored in the fixture.
    EXPECT_DOUBLE_EQ(rec.gamma, 0.45455);
    EXPECT_EQ(rec.chromaticities, (std::array<uint32_t, 8>{31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000}));
    EXPECT_EQ(rec.pixels_per_unit_x, 2835u);
    EXPECT_EQ(rec.pixels_per_unit_y, 2836u);
    EXPECT_EQ(rec.physical_unit, 1);
    EXPECT_EQ(rec.offset_x, -12);
    EXPECT_EQ(rec.offset_y, 34);
    EXPECT_EQ(rec.scale_unit, 1);
    EXPECT_DOUBLE_EQ(rec.scale_width, 1.5);
    EXPECT_DOUBLE_EQ(rec.scale_height, 0.25);
    // The picture is indexed, so tRNS fills palette_alpha instead of setting a transparent value.
    EXPECT_EQ(rec.transparency, -1);
    ASSERT_EQ(rec.palette_count, 16);
    EXPECT_EQ(rec.palette_alpha[0], 0);
    EXPECT_EQ(rec.palette_alpha[1], 128);
    EXPECT_EQ(rec.palette_alpha[2], 200);
    // Only the first three entries are set by tRNS; the rest stay 255.
    for (int i = 3; i < 16; ++i)
        EXPECT_EQ(rec.palette_alpha[static_cast<size_t>(i)], 255) << i;
    EXPECT_EQ(rec.texts[4], "A rose");   // Title, from tEXt
    std::string author;
    for (int i = 0; i < 20; ++i)
        author += "Someone ";
    // The keyword's text is 20 copies of "Someone ", 160 bytes that arrive compressed.
    EXPECT_EQ(rec.texts[0], author);     // Author, from zTXt
    EXPECT_FALSE(rec.texts[1].has_value());
    EXPECT_EQ(rec.extra_file_name, "pngextra.tmp");
}

TEST(PngReader, ExtraChunkFileGetsCopiesWithCorrectCrcsEachTime)
{
    ScratchDir scratch;
    std::string png = test::read_file(input_path("png_extra_chunks.png"));
    // sBIT always, tEXt under an unknown keyword, and the private chunk whose
    // fourth letter is lower case; not prVT, whose fourth letter is upper case.
    std::string expected;
    for (const std::string& c : raw_chunks(png)) {
        std::string type = c.substr(4, 4);
        // The eight-byte literal includes the NUL that ends the keyword, so only a keyword of
        // exactly "Comment" matches and a longer one that starts with it does not.
        if (type == "sBIT" || type == "prVt" || (type == "tEXt" && c.substr(8, 8) == std::string("Comment\0", 8)))
            expected += c;
    }
    // Each term pair is the 12 bytes of length, type and CRC plus the data length of one of the
    // three chunks that are kept.
    ASSERT_EQ(expected.size(), 12u + 3 + 12 + 18 + 12 + 21);
    PngRecord rec;
    ASSERT_EQ(read_png_bytes(png, rec), png_ok);
    ASSERT_EQ(test::read_file("pngextra.tmp"), expected);
    // The same record and the same side file are used again; the file is appended to, not
    // replaced.
    ASSERT_EQ(read_png_bytes(png, rec), png_ok);
    std::string twice = test::read_file("pngextra.tmp");
    EXPECT_EQ(twice, expected + expected) << "viewing twice appends twice";
    // Each CRC checked on its own, not only against the file's.
    for (const std::string& c : raw_chunks("\x89PNG\r\n\x1a\n" + twice)) {
        // The CRC covers type and data, so it skips the 4-byte length at the front and the 4-byte
        // CRC at the back.
        uLong crc = crc32(0, reinterpret_cast<const Bytef*>(c.data() + 4), static_cast<uInt>(c.size() - 8));
        std::string stored = c.substr(c.size() - 4);
        // The stored CRC is big-endian; its first and last bytes are checked against the computed
        // value.
        EXPECT_EQ(static_cast<uint8_t>(stored[0]), (crc >> 24) & 0xFF);
        EXPECT_EQ(static_cast<uint8_t>(stored[3]), crc & 0xFF);
    }
}

TEST(PngReader, ExtraChunkFileThatCannotBeWrittenFailsThePicture)
{
    ScratchDir scratch;
    // A directory with the side file's name makes opening it fail while the picture itself is
    // still readable.
    std::filesystem::create_directory("pngextra.tmp"); // cannot be opened for appending
    PngRecord rec;
    EXPECT_EQ(read_png_file(input_path("png_extra_chunks.png"), rec), png_extra_file_failed);
}

// ---- hand-made streams ----------------------------------------------------------

using platform::be32_bytes;

std::string chunk(const std::string& type, const std::string& data)
{
    // As in the file format, the CRC covers the type and data but not the length.
    std::string body = type + data;
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    return be32_bytes(static_cast<uint32_t>(data.size())) + body + be32_bytes(static_cast<uint32_t>(crc));
}

const std::string signature("\x89PNG\r\n\x1a\n", 8);

std::string ihdr(uint32_t width, uint32_t height, int depth, int colour_type, int interlace = 0, int compression = 0)
{
    // The 13 bytes of IHDR data are width, height, bit depth, colour type, compression method,
    // filter method (always 0) and interlace method. Note that interlace comes before compression
    // among the parameters.
    std::string d = be32_bytes(width) + be32_bytes(height);
    d += static_cast<char>(depth);
    d += static_cast<char>(colour_type);
    d += static_cast<char>(compression);
    d += '\0';
    d += static_cast<char>(interlace);
    return chunk("IHDR", d);
}

std::string zlib_compress(const std::string& raw)
{
    // compressBound gives a size that any input fits in; the buffer is then cut to the size
    // compress2 reports.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
              static_cast<uLong>(raw.size()), 6);
    out.resize(size);
    return out;
}

// A grey 8-bit picture of `width` x `height` whose rows use filter `filter`
// (the samples are left as they are, so only filter 0 gives them back).
std::string grey_rows(uint32_t width, uint32_t height, char filter = 0)
{
    std::string raw;
    for (uint32_t y = 0; y < height; ++y) {
        // Only the filter byte is written; the samples are never filtered, as the comment above
        // says.
        raw += filter;
        for (uint32_t x = 0; x < width; ++x)
            raw += static_cast<char>(x * 16 + y);
    }
    return raw;
}

std::string grey_png(const std::string& extra_before_idat = "", uint32_t width = 4, uint32_t height = 2)
{
    // Extra chunks go between IHDR and IDAT, where ancillary chunks that come before the image
    // data belong.
    return signature + ihdr(width, height, 8, 0) + extra_before_idat +
           chunk("IDAT", zlib_compress(grey_rows(width, height))) + chunk("IEND", "");
}

struct CodeCase {
    const char* what;
    std::string bytes;
    int expected;
};

std::vector<CodeCase> code_cases()
{
    const std::string idat = chunk("IDAT", zlib_compress(grey_rows(4, 2)));
    const std::string iend = chunk("IEND", "");
    // grey is a signature and IHDR with no image data, to which each case adds its own chunks.
    const std::string grey = signature + ihdr(4, 2, 8, 0);
    const std::string deflated = zlib_compress(grey_rows(4, 2));
    // The first two bytes of deflated are the zlib header, so byte 2 is the first byte of the
    // deflate data. The cases below that use substr(2) keep that data and put a different two-byte
    // header in front.
    std::string corrupt = deflated;
    corrupt[2] = static_cast<char>(0xFF); // block type 3 does not exist
    // 128 bytes in front of the signature are accepted as a MacBinary header, while 127 are not.
    std::string long_header(128, 'x');
    // For the cut streams, note that a chunk is 12 bytes plus its data. "abcdef" in PLTE makes 18
    // bytes, cut to 12, so the length and type stay with 4 data bytes. IEND cut to 5 bytes ends
    // inside the type, and cut to 8 bytes it ends just before the CRC. A 4-byte gAMA cut to 10
    // bytes keeps only 2 data bytes.
    return {
        {"a good picture", grey_png(), png_ok},
        {"a 128-byte MacBinary header", long_header + grey_png(), png_ok},
        {"a header of 127 bytes", long_header.substr(1) + grey_png(), png_malformed},
        {"not a PNG stream", "GIF89a and more bytes than a signature", png_malformed},
        {"chunk type with a digit", grey + chunk("tE1t", "x") + idat + iend, png_malformed},
        {"chunk type with a space", grey + chunk("tE t", "x") + idat + iend, png_malformed},
        {"IHDR of 12 bytes", signature + chunk("IHDR", std::string(12, '\1')) + idat + iend, png_malformed},
        {"bit depth 3", signature + ihdr(4, 2, 3, 0) + idat + iend, png_malformed},
        {"colour type 2 with bit depth 4", signature + ihdr(4, 2, 4, 2) + idat + iend, png_malformed},
        {"colour type 5", signature + ihdr(4, 2, 8, 5) + idat + iend, png_malformed},
        {"compression method 1", signature + ihdr(4, 2, 8, 0, 0, 1) + idat + iend, png_malformed},
        {"interlace method 2", signature + ihdr(4, 2, 8, 0, 2) + idat + iend, png_malformed},
        {"width beyond 4096", signature + ihdr(4097, 2, 8, 0) + idat + iend, png_malformed},
        {"IDAT before IHDR", signature + idat + ihdr(4, 2, 8, 0) + iend, png_malformed},
        {"a second IHDR after the image data", grey + idat + ihdr(8, 8, 8, 0) + iend, png_malformed},
        {"empty PLTE", signature + ihdr(4, 2, 8, 3) + chunk("PLTE", "") + idat + iend, png_malformed},
        {"PLTE cut short by the end of the file", signature + ihdr(4, 2, 8, 3) + chunk("PLTE", "abcdef").substr(0, 12),
         png_short_read},
        {"file ends inside a chunk header", grey + idat + iend.substr(0, 5), png_short_read},
        {"file ends before a chunk CRC", grey + idat + iend.substr(0, 8), png_short_read},
        {"IEND directly after IHDR", grey + iend, png_no_image_data},
        {"width 0", signature + ihdr(0, 2, 8, 0) + idat + iend, png_final_check_failed},
        {"zlib header check bits wrong", grey + chunk("IDAT", "\x78\x9A" + deflated.substr(2)) + iend,
         png_bad_zlib_header},
        {"zlib window of 64 KiB", grey + chunk("IDAT", "\x88\x98" + deflated.substr(2)) + iend, png_bad_zlib_header},
        {"zlib method 7", grey + chunk("IDAT", "\x77\x85" + deflated.substr(2)) + iend, png_bad_zlib_header},
        {"zlib preset dictionary", grey + chunk("IDAT", "\x78\xBB" + deflated.substr(2)) + iend, png_bad_zlib_header},
        {"empty image data", grey + chunk("IDAT", "") + iend, png_bad_zlib_header},
        {"corrupt deflate data", grey + chunk("IDAT", corrupt) + iend, png_deflate_corrupt},
        {"deflate stream cut short", grey + chunk("IDAT", deflated.substr(0, deflated.size() - 8)) + iend,
         png_deflate_incomplete},
        {"gAMA of 3 bytes", grey + chunk("gAMA", "abc") + idat + iend, png_malformed},
        {"gAMA cut short by the end of the file", grey + chunk("gAMA", "abcd").substr(0, 10), png_short_read},
        {"cHRM of 31 bytes", grey + chunk("cHRM", std::string(31, 'c')) + idat + iend, png_malformed},
        {"pHYs of 8 bytes", grey + chunk("pHYs", std::string(8, 'p')) + idat + iend, png_malformed},
        {"oFFs of 8 bytes", grey + chunk("oFFs", std::string(8, 'o')) + idat + iend, png_malformed},
        {"tRNS of 1 byte in a grey picture", grey + chunk("tRNS", "t") + idat + iend, png_malformed},
        {"tRNS of 5 bytes in a colour picture", signature + ihdr(4, 2, 8, 2) + chunk("tRNS", "12345") + iend,
         png_malformed},
        {"zTXt under a known keyword with method 1", grey + chunk("zTXt", std::string("Author\0\1xx", 10)) + idat + iend,
         png_malformed},
        {"zTXt under an unknown keyword with method 1",
         grey + chunk("zTXt", std::string("Remark\0\1xx", 10)) + idat + iend, png_ok},
        {"wrong chunk CRC and wrong Adler-32",
         grey + chunk("IDAT", deflated.substr(0, deflated.size() - 4) + "ABCD").substr(0, 8 + deflated.size()) +
             "CRC!" + iend,
         png_ok},
        {"zlib trailer missing before IEND", grey + chunk("IDAT", deflated.substr(0, deflated.size() - 4)) + iend,
         png_ok},
        {"unknown critical chunk is skipped", grey + chunk("ABCD", "data") + idat + iend, png_ok},
        {"bKGD, hIST and tIME are skipped", grey + chunk("bKGD", "b") + chunk("hIST", "") + chunk("tIME", "1234567") +
                                                idat + iend,
         png_ok},
        {"IDAT chunks after the stream are skipped", grey + idat + chunk("IDAT", "junk") + iend, png_ok},
    };
}

TEST(PngReader, ResultCodesOfHandMadeStreams)
{
    ScratchDir scratch;
    // All cases share one scratch directory; each overwrites picture.png.
    for (const CodeCase& t : code_cases()) {
        PngRecord rec;
        int code = read_png_bytes(t.bytes, rec);
        // png_code_text shows the code that was actually returned, next to the case name.
        EXPECT_EQ(code, t.expected) << t.what << ": " << png_code_text(code);
    }
}

TEST(PngReader, StrangeButReadablePicturesDecode)
{
    ScratchDir scratch;
    PngRecord rec;
    // Filter type 7 is taken as no filter.
    std::string raw = grey_rows(4, 2, 7);
    ASSERT_EQ(read_png_bytes(signature + ihdr(4, 2, 8, 0) + chunk("IDAT", zlib_compress(raw)) + chunk("IEND", ""), rec),
              png_ok);
    EXPECT_EQ(rec.pixels, (std::vector<uint8_t>{0, 16, 32, 48, 1, 17, 33, 49}));

    // Indexed colour without PLTE is decoded as greyscale.
    ASSERT_EQ(read_png_bytes(signature + ihdr(4, 2, 8, 3) + chunk("IDAT", zlib_compress(grey_rows(4, 2))) +
                                 chunk("IEND", ""),
                             rec),
              png_ok);
    EXPECT_EQ(rec.palette_flag, 0);
    // Pixel 1 of row 0 keeps grey_rows' value 16, since without a palette there is no lookup.
    EXPECT_EQ(rec.pixels[1], 16);

    // A tRNS of 300 bytes in an indexed picture keeps 256 alpha values.
    std::string tRNS(300, '\x7F');
    // Byte 255 differs from its neighbours, which shows that entry 255 comes from byte 255 of the
    // 300-byte chunk.
    tRNS[255] = '\x01';
    // The 48 zero bytes make a 16-entry palette, yet tRNS sets alpha up to entry 255.
    ASSERT_EQ(read_png_bytes(signature + ihdr(4, 2, 8, 3) + chunk("PLTE", std::string(48, '\0')) +
                                 chunk("tRNS", tRNS) + chunk("IDAT", zlib_compress(grey_rows(4, 2))) +
                                 chunk("IEND", ""),
                             rec),
              png_ok);
    EXPECT_EQ(rec.palette_alpha[254], 0x7F);
    EXPECT_EQ(rec.palette_alpha[255], 0x01);
}

TEST(PngReader, UnknownChunksGoToTheExtraFileByTheirFourthLetter)
{
    ScratchDir scratch;
    PngRecord rec;
    // An upper-case fourth letter leaves the chunk out, so no side file is created and no name is
    // recorded.
    ASSERT_EQ(read_png_bytes(grey_png(chunk("ABCD", "skip me")), rec), png_ok);
    EXPECT_FALSE(std::filesystem::exists("pngextra.tmp"));
    EXPECT_FALSE(rec.extra_file_name.has_value());
    std::string kept = chunk("ABCd", "keep me");
    ASSERT_EQ(read_png_bytes(grey_png(kept), rec), png_ok);
    // The copied chunk is byte for byte what was built, with its length, type, data and CRC.
    EXPECT_EQ(test::read_file("pngextra.tmp"), kept);
}

TEST(PngReader, ChunkCutShortLeavesNoBrokenCopyInTheExtraFile)
{
    ScratchDir scratch;
    std::string kept = chunk("ABCd", "keep me");
    PngRecord rec;
    ASSERT_EQ(read_png_bytes(grey_png(kept), rec), png_ok);
    // The chunk would be 112 bytes, but it stops after 60, inside its data.
    std::string cut = signature + ihdr(4, 2, 8, 0) + chunk("ABCd", std::string(100, 'x')).substr(0, 60);
    EXPECT_EQ(read_png_bytes(cut, rec), png_short_read);
    // The earlier copy is all the file holds; no bytes of the cut chunk reach it.
    EXPECT_EQ(test::read_file("pngextra.tmp"), kept);
}

// Pictures far beyond what one 409600-byte pass buffer held.
TEST(PngReader, LargePicturesDecodeInEveryPass)
{
    ScratchDir scratch;
    struct Case {
        uint32_t width, height;
        int interlace;
    } cases[] = {{4096, 4096, 0}, {700, 700, 1}};
    for (const Case& c : cases) {
        std::string raw;
        for (uint32_t y = 0; y < c.height; ++y) {
            // Adam7 rows of the source are not needed: every pixel has the same value, 0x5A.
            raw += '\0';
            raw += std::string(c.width, '\x5A');
        }
        if (c.interlace) {
            raw.clear();
            // Each of the seven Adam7 passes starts at row sr and column sc and steps by dr rows
            // and dc columns.
            const uint32_t sr[7] = {0, 0, 4, 0, 2, 0, 1}, sc[7] = {0, 4, 0, 2, 0, 1, 0};
            const uint32_t dr[7] = {8, 8, 8, 4, 4, 2, 2}, dc[7] = {8, 8, 4, 4, 2, 2, 1};
            for (int p = 0; p < 7; ++p)
                for (uint32_t y = sr[p]; y < c.height; y += dr[p])
                    raw += '\0' + std::string((c.width - sc[p] - 1) / dc[p] + 1, '\x5A');
        }
        PngRecord rec;
        ASSERT_EQ(read_png_bytes(signature + ihdr(c.width, c.height, 8, 0, c.interlace) +
                                     chunk("IDAT", zlib_compress(raw)) + chunk("IEND", ""),
                                 rec),
                  png_ok)
            << c.width;
        ASSERT_EQ(rec.pixels.size(), static_cast<size_t>(c.width) * c.height);
        // Counting 0x5A over the whole array checks every pixel, whichever pass wrote it.
        EXPECT_EQ(std::count(rec.pixels.begin(), rec.pixels.end(), 0x5A), static_cast<long>(rec.pixels.size()));
    }
}

// The PNG standard's filters (section 9.2), applied by the test to rows of
// noise: every filter type on every pixel size must give the rows back.
uint8_t test_paeth(int a, int b, int c)
{
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    // Ties go to a first, then b, as the standard's predictor requires.
    return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

std::string filtered_rows(const std::string& raw, size_t row_bytes, size_t bpp, int filter)
{
    std::string out;
    // The loop stops when y*row_bytes reaches the end, so raw must hold whole rows.
    for (size_t y = 0; y * row_bytes < raw.size(); ++y) {
        out += static_cast<char>(filter);
        for (size_t i = 0; i < row_bytes; ++i) {
            auto at = [&](size_t row, size_t column) {
                return static_cast<uint8_t>(raw[row * row_bytes + column]);
            };
            // Here a is the byte bpp to the left, b the byte above and c the byte above-left. Each
            // is taken from the unfiltered rows and is 0 past the left or top edge.
            const int a = i >= bpp ? at(y, i - bpp) : 0, b = y > 0 ? at(y - 1, i) : 0;
            const int c = i >= bpp && y > 0 ? at(y - 1, i - bpp) : 0;
            const int predicted = filter == 1 ? a : filter == 2 ? b : filter == 3 ? (a + b) / 2
                                  : filter == 4 ? test_paeth(a, b, c) : 0;
            // The difference wraps modulo 256 through the char cast, as the filters require.
            out += static_cast<char>(at(y, i) - predicted);
        }
    }
    return out;
}

TEST(PngReader, EveryFilterOnEveryPixelSizeGivesTheRowsBack)
{
    ScratchDir scratch;
    struct Case {
        int colour_type, depth, channels;
    } cases[] = {{0, 8, 1}, {4, 8, 2}, {2, 8, 3}, {6, 8, 4}, {2, 16, 3}, {6, 16, 4}, {4, 16, 2}, {0, 4, 1}};
    constexpr uint32_t width = 37, height = 9;
    uint32_t seed = 18;
    for (const Case& c : cases) {
        const size_t bits = static_cast<size_t>(c.channels * c.depth);
        // For 4-bit grey, bits is 4, so bpp is 1 and a 37-pixel row takes (148 + 7)/8 = 19 bytes;
        // the last nibble is padding. For 8-bit RGB, a row is 111 bytes with bpp 3.
        const size_t row_bytes = (width * bits + 7) / 8, bpp = std::max<size_t>(1, bits / 8);
        std::string raw;
        for (size_t i = 0; i < row_bytes * height; ++i) {
            // A fixed linear congruential sequence gives the same noise on every run; its top byte
            // is used.
            seed = seed * 1103515245u + 12345u;
            raw += static_cast<char>(seed >> 24);
        }
        for (int filter = 0; filter <= 4; ++filter) {
            SCOPED_TRACE("colour type " + std::to_string(c.colour_type) + ", depth " + std::to_string(c.depth)
                         + ", filter " + std::to_string(filter));
            PngRecord rec;
            ASSERT_EQ(read_png_bytes(signature + ihdr(width, height, c.depth, c.colour_type)
                                         + chunk("IDAT", zlib_compress(filtered_rows(raw, row_bytes, bpp, filter)))
                                         + chunk("IEND", ""),
                                     rec),
                      png_ok);
            if (c.depth >= 8) {
                // At depth 8 and 16 the pixel array is the unfiltered rows byte for byte, with
                // 16-bit samples still high byte first.
                ASSERT_EQ(std::string(rec.pixels.begin(), rec.pixels.end()), raw);
                continue;
            }
            // 4-bit grey: two samples a byte, high nibble first, scaled by 17.
            for (uint32_t y = 0; y < height; ++y)
                for (uint32_t x = 0; x < width; ++x) {
                    const auto packed = static_cast<uint8_t>(raw[y * row_bytes + x / 2]);
                    const int sample = x % 2 == 0 ? packed >> 4 : packed & 15;
                    // Multiplying by 17 maps 0 to 15 onto 0 to 255. For example, a packed byte
                    // 0x3C gives 3*17 = 51 at even x and 12*17 = 204 at odd x.
                    ASSERT_EQ(rec.pixels[y * width + x], sample * 17) << x << "," << y;
                }
        }
    }
}

TEST(PngReader, ConversionToTrueColour)
{
    ScratchDir scratch;
    // The expected values come from pngtopam's samples: alpha composited on black.
    for (const char* name : {"png_rgb8", "png_rgba8", "png_grey16", "png_greyalpha16", "png_index8", "png_grey4"}) {
        SCOPED_TRACE(name);
        test::ReferencePicture ref = test::read_reference(input_path(std::string(name) + ".pam"));
        PngRecord rec;
        ASSERT_EQ(read_png_file(input_path(std::string(name) + ".png"), rec), png_ok);
        std::vector<uint32_t> rgb = png_to_rgb32(rec);
        ASSERT_EQ(rgb.size(), static_cast<size_t>(ref.width * ref.height));
        // With pngtopam's added alpha plane, a depth of 4 or more means three colour samples and a
        // depth of 2 means one grey sample.
        const int colour = ref.depth >= 4 ? 3 : 1;
        for (int y = 0; y < ref.height; ++y) {
            for (int x = 0; x < ref.width; ++x) {
                uint32_t alpha = ref.sample(x, y, ref.depth - 1), max = static_cast<uint32_t>(ref.maxval);
                uint32_t expected = 0;
                for (int ch = 0; ch < 3; ++ch) {
                    // The reference sample is scaled to 8 bits; for 4-bit grey, maxval 15 turns 5
                    // into 85. Sixteen-bit pictures instead keep the high byte.
                    uint32_t v = ref.sample(x, y, colour == 3 ? ch : 0) * 255 / max; // to 8 bits
                    if (rec.bit_depth == 16)
                        v = ref.sample(x, y, colour == 3 ? ch : 0) >> 8;
                    if (rec.alpha)
                        v = (v * ((rec.bit_depth == 16 ? alpha >> 8 : alpha)) + 127) / 255;
                    // The three channels are shifted in, so the result is 0x00RRGGBB.
                    expected = expected << 8 | v;
                }
                ASSERT_EQ(rgb[static_cast<size_t>(y * ref.width + x)], expected) << x << "," << y;
            }
        }
    }
}

} // namespace
} // namespace pelda::viewers
