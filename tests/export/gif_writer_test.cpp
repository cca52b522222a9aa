// The GIF writer: the file's fields byte for byte, the LZW code stream read
// back code by code, the interlaced row order, and every picture decoded
// again by giftopnm (netpbm) to the same colours.

#include "export/gif_writer.h"
#include "platform/console.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace pelda {
namespace {

using exporter::GifPicture;
using exporter::PaletteEntry;
using exporter::write_gif;
using test::read_file;
using test::ScratchDir;

// The file cut into its parts, as a decoder sees them.
struct ParsedGif {
    std::string header;              // everything before the image data
    int minimum_code_size = 0;
    std::vector<int> sub_block_sizes;
    std::string data;                // the sub-blocks' bytes joined
    std::string tail;                // terminator and trailer
};

// Splits the file assuming one global colour table of 2^bits_per_pixel entries and no extension
// blocks before the image descriptor; with any other layout the offsets below fall in the wrong
// place.
ParsedGif parse(const std::string& file, int bits_per_pixel)
{
    ParsedGif gif;
    // 13 bytes of signature and screen descriptor, 3 bytes per colour, then 10 bytes of image
    // descriptor: for 4 bits that is 13 + 48 + 10 = 71, so the code-size byte is file[71].
    const size_t header_size = 13 + 3 * (size_t{1} << bits_per_pixel) + 10;
    gif.header = file.substr(0, header_size);
    gif.minimum_code_size = static_cast<uint8_t>(file.at(header_size));
    size_t p = header_size + 1;
    // Each sub-block is a length byte followed by that many bytes; a zero length byte ends the
    // data, and running off the end of the file also stops the loop.
    while (p < file.size() && file[p] != 0) {
        const int n = static_cast<uint8_t>(file[p]);
        gif.sub_block_sizes.push_back(n);
        gif.data += file.substr(p + 1, static_cast<size_t>(n));
        p += 1 + static_cast<size_t>(n);
    }
    // The tail starts at the zero length byte, so a well-formed file leaves the two bytes 0x00
    // 0x3B here.
    gif.tail = file.substr(p);
    return gif;
}

// One LZW code as read, with the number of bits it took in the stream.
struct Code {
    int value;
    int width;
};

// A plain GIF LZW decoder that keeps every code with the width it was read
// at, and the pixels it stands for.
struct DecodedStream {
    std::vector<Code> codes;
    std::vector<int> pixels;
};

// Reads codes least significant bit first, starting at minimum_code_size + 1 bits. Entries 0 to
// clear-1 hold single pixels, clear and end hold empty strings, and new entries start at clear +
// 2. The width grows by one each time the next free code reaches 2^width, up to 12 bits, and no
// entry is added once 4096 codes exist.
DecodedStream decode(const ParsedGif& gif)
{
    DecodedStream out;
    const int clear = 1 << gif.minimum_code_size;
    const int end = clear + 1;
    int width = gif.minimum_code_size + 1;
    int next = clear + 2;
    std::vector<std::vector<int>> table;
    // Runs at the start and on every clear code; it also puts the width back, so the code after a
    // clear is read at the initial width.
    auto reset_table = [&] {
        table.assign(static_cast<size_t>(clear + 2), {});
        for (int i = 0; i < clear; ++i)
            table[static_cast<size_t>(i)] = {i};
        width = gif.minimum_code_size + 1;
        next = clear + 2;
    };
    reset_table();
    size_t bit = 0;
    int previous = -1;
    // Stops when fewer bits than one code remain, so the padding bits of the last byte are never
    // taken as a code.
    while (bit + static_cast<size_t>(width) <= gif.data.size() * 8) {
        int code = 0;
        for (int k = 0; k < width; ++k, ++bit)
            code |= ((static_cast<uint8_t>(gif.data[bit / 8]) >> (bit % 8)) & 1) << k;
        // Every code is kept, clear and end included, so tests can check where clear codes fall
        // and at what width.
        out.codes.push_back({code, width});
        if (code == end)
            break;
        if (code == clear) {
            reset_table();
            previous = -1;
            continue;
        }
        std::vector<int> entry;
        // A code already in the table gives its string; otherwise it is the code about to be
        // defined, whose string is the previous string plus that string's first pixel.
        if (code < next && !table[static_cast<size_t>(code)].empty()) {
            entry = table[static_cast<size_t>(code)];
        } else {
            entry = table[static_cast<size_t>(previous)];
            entry.push_back(entry.front());
        }
        // No entry follows the first code after a clear, since there is no previous string to
        // extend.
        if (previous >= 0 && next < 4096) {
            std::vector<int> added = table[static_cast<size_t>(previous)];
            added.push_back(entry.front());
            table.push_back(std::move(added));
            ++next;
            // With minimum code size 4, width starts at 5 and next at 18; after 14 added entries
            // next is 32 = 2^5, so the following codes are read at 6 bits.
            if (next == (1 << width) && width < 12)
                ++width;
        }
        out.pixels.insert(out.pixels.end(), entry.begin(), entry.end());
        previous = code;
    }
    return out;
}

// Channel values are 6-bit, 0..63: for 4 entries the first channel is 0, 21, 42, 63, the second 63
// minus that, and the third (i*7)%64 gives 0, 7, 14, 21. std::max keeps a one-entry palette from
// dividing by zero.
std::vector<PaletteEntry> grey_palette(int entries)
{
    std::vector<PaletteEntry> palette;
    for (int i = 0; i < entries; ++i) {
        const auto v = static_cast<uint8_t>(i * 63 / std::max(1, entries - 1));
        palette.push_back({v, static_cast<uint8_t>(63 - v), static_cast<uint8_t>((i * 7) % 64)});
    }
    return palette;
}

// A picture held in memory, written through the writer's pixel source.
struct TestPicture {
    GifPicture gif;
    std::vector<uint8_t> pixels;

    // Pixels are stored row by row, gif.width cells per row.
    int at(int x, int y) const { return pixels[static_cast<size_t>(y * gif.width + x)]; }
};

// Each call adds its palette to a static list that lasts until the program ends, and the picture
// uses the last of them. Colours come from a seeded mt19937, so a seed always gives the same
// picture; a new colour is drawn every run_length pixels counted through the whole picture, so
// runs cross row ends, and run_length 1 gives noise.
TestPicture make_picture(int width, int height, int bits, bool interlaced, uint32_t seed, int run_length)
{
    static std::vector<std::vector<PaletteEntry>> palettes;
    palettes.push_back(grey_palette(1 << bits));
    TestPicture p;
    p.gif = GifPicture{width, height, interlaced, 0, bits, palettes.back()};
    std::mt19937 random(seed);
    int colour = 0;
    for (int i = 0; i < width * height; ++i) {
        if (i % run_length == 0)
            colour = static_cast<int>(random() % (1u << bits));
        p.pixels.push_back(static_cast<uint8_t>(colour));
    }
    return p;
}

// Writes into the current directory, the scratch directory in these tests, and returns the file's
// bytes.
std::string write(const TestPicture& p, const std::string& name = "out.gif")
{
    write_gif(name, p.gif, [&](int x, int y) { return p.at(x, y); });
    return read_file(name);
}

// The pixels in the order the file stores them.
std::vector<int> stored_order(const TestPicture& p)
{
    // Interlaced files hold rows 0, 8, 16... then 4, 12..., then 2, 6..., then the odd rows; for
    // height 10 that is 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
    std::vector<int> rows;
    if (!p.gif.interlaced) {
        for (int y = 0; y < p.gif.height; ++y)
            rows.push_back(y);
    } else {
        for (auto [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
            for (int y = start; y < p.gif.height; y += step)
                rows.push_back(y);
    }
    std::vector<int> pixels;
    for (int y : rows)
        for (int x = 0; x < p.gif.width; ++x)
            pixels.push_back(p.at(x, y));
    return pixels;
}

TEST(GifWriter, TextRowPictureHasTheHeaderFieldsAndStartsWithAFiveBitClearCode)
{
    ScratchDir dir;
    std::vector<PaletteEntry> palette(16, PaletteEntry{0, 0, 0});
    palette[15] = {63, 63, 63};
    palette[1] = {0, 0, 42};
    const GifPicture gif{640, 16, false, 0, 4, palette};
    write_gif("row.gif", gif, [](int x, int y) { return (x / 8 + y) % 16; });
    const std::string file = read_file("row.gif");

    // Signature, width 640, height 16, flags, background 0, aspect 0.
    const std::string expected_start("GIF87a\x80\x02\x10\x00\xE3\x00\x00", 13);
    // Width and height are little-endian, 0x80 0x02 being 640 and 0x10 0x00 being 16; in the flags
    // byte 0xE3 the top bit announces a global table and the low three bits, 3, give 2^(3+1) = 16
    // entries.
    EXPECT_EQ(file.substr(0, 13), expected_start);
    // Palette entries follow the first 13 bytes at 3 bytes each, so entry 1 starts at offset 16;
    // each 6-bit channel is written times 4.
    EXPECT_EQ(file.substr(13 + 3, 3), std::string("\x00\x00\xA8", 3)) << "42 is written as 168";
    EXPECT_EQ(file.substr(13 + 45, 3), "\xFC\xFC\xFC") << "63 is written as 252";
    // Separator 0x2C, left and top 0, width 640, height 16, flags 0 (no local table, not
    // interlaced), then the minimum code size byte 4.
    const std::string descriptor = std::string("\x2C\0\0\0\0\x80\x02\x10\0\0\x04", 11);
    EXPECT_EQ(file.substr(13 + 48, 11), descriptor);

    const ParsedGif parsed = parse(file, 4);
    const DecodedStream stream = decode(parsed);
    ASSERT_FALSE(stream.codes.empty());
    // Minimum code size 4 makes the clear code 16 and the end code 17, both read at 5 bits.
    EXPECT_EQ(stream.codes.front().value, 16);
    EXPECT_EQ(stream.codes.front().width, 5);
    EXPECT_EQ(stream.codes.back().value, 17);
    EXPECT_EQ(parsed.tail, std::string("\x00\x3B", 2));
}

TEST(GifWriter, OneBitPictureUsesCodeSizeTwoAndAThreeBitClearCode)
{
    ScratchDir dir;
    const std::vector<PaletteEntry> palette = {{0, 0, 0}, {63, 63, 63}};
    const GifPicture gif{5, 3, false, 1, 1, palette};
    write_gif("mono.gif", gif, [](int x, int y) { return (x + y) & 1; });
    const std::string file = read_file("mono.gif");

    // Global table bit set with size bits 0, so 2^(0+1) = 2 entries.
    EXPECT_EQ(static_cast<uint8_t>(file[10]), 0x80);
    EXPECT_EQ(static_cast<uint8_t>(file[11]), 1) << "the background index given";
    EXPECT_EQ(file.substr(13, 6), std::string("\0\0\0\xFC\xFC\xFC", 6));
    EXPECT_EQ(file[19], '\x2C') << "two table entries, then the image";
    const ParsedGif parsed = parse(file, 1);
    // One-bit pictures still get minimum code size 2, so the clear code is 4 and is read at 3
    // bits.
    EXPECT_EQ(parsed.minimum_code_size, 2);
    const DecodedStream stream = decode(parsed);
    ASSERT_FALSE(stream.codes.empty());
    EXPECT_EQ(stream.codes.front().value, 4);
    EXPECT_EQ(stream.codes.front().width, 3);
    // Rows of 5 pixels of (x + y) & 1 are 0,1,0,1,0 then 1,0,1,0,1 then 0,1,0,1,0, so the joined
    // stream alternates throughout.
    const std::vector<int> expected = {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0};
    EXPECT_EQ(stream.pixels, expected);
}

TEST(GifWriter, FullTableWritesATwelveBitClearCodeAndStartsAgainAtTheInitialWidth)
{
    ScratchDir dir;
    // 60000 random 8-bit pixels fill the 4096-entry table several times over.
    const TestPicture p = make_picture(300, 200, 8, false, 7, 1);
    const DecodedStream stream = decode(parse(write(p), 8));

    int clears_at_12 = 0;
    // Index 0 is the opening clear code, read at 9 bits, and the last code is the end code, so
    // both are left out.
    for (size_t i = 1; i + 1 < stream.codes.size(); ++i) {
        if (stream.codes[i].value == 256) {
            EXPECT_EQ(stream.codes[i].width, 12);
            // After a clear the width drops back to minimum code size 8 plus one.
            EXPECT_EQ(stream.codes[i + 1].width, 9) << "after the clear code at " << i;
            ++clears_at_12;
        }
    }
    EXPECT_GE(clears_at_12, 2);
    EXPECT_EQ(stream.pixels, stored_order(p));
}

TEST(GifWriter, SubBlocksHold254BytesExceptTheLastAndNoneIsEmpty)
{
    ScratchDir dir;
    bool exactly_one_block_seen = false;
    // One-row noise pictures of widths 150 to 399 give code streams of many lengths, so the data
    // size passes through 254 bytes.
    for (int width = 150; width < 400; ++width) {
        const TestPicture p = make_picture(width, 1, 8, false, 3, 1);
        const ParsedGif parsed = parse(write(p), 8);
        ASSERT_FALSE(parsed.sub_block_sizes.empty());
        // Every block but the last must be full at 254 bytes.
        for (size_t i = 0; i + 1 < parsed.sub_block_sizes.size(); ++i)
            EXPECT_EQ(parsed.sub_block_sizes[i], 254) << "width " << width;
        EXPECT_GT(parsed.sub_block_sizes.back(), 0);
        EXPECT_EQ(parsed.tail, std::string("\x00\x3B", 2));
        // Exactly 254 bytes of data must sit in one block, with no empty block after it.
        if (parsed.data.size() == 254) {
            EXPECT_EQ(parsed.sub_block_sizes, std::vector<int>{254}) << "width " << width;
            exactly_one_block_seen = true;
        }
    }
    EXPECT_TRUE(exactly_one_block_seen) << "no width gave exactly 254 bytes of data";
}

// The codes of compress(1)'s string table, an open-addressed hash table of
// 5003 slots searched step by step. A slot whose key is 0 (the string of two
// pixels 0) ends a search like an empty one, except where the search
// starts, and a new string that lands there takes it over.
std::vector<int> hash_table_codes(const std::vector<int>& pixels, int minimum_code_size)
{
    // For pixels of up to 8 bits the first slot, (pixel << 4) ^ prefix, stays below 4096, inside
    // the 5003 slots.
    constexpr int slots = 5003;
    const int clear = 1 << minimum_code_size;
    std::vector<int> codes = {clear};
    // -1 marks an empty slot; real keys are never negative, so it never matches a string.
    std::vector<int32_t> keys(slots, -1);
    std::vector<int> slot_codes(slots);
    int next = clear + 2;
    // The first pixel is the current string; pixels.at throws on an empty picture.
    int prefix = pixels.at(0);
    for (size_t n = 1; n < pixels.size(); ++n) {
        const int pixel = pixels[n];
        // A string is its prefix code plus one more pixel: pixel 3 after prefix 5 gives key 3*4096
        // + 5 = 12293 and first slot (3 << 4) ^ 5 = 53.
        const int32_t key = (pixel << 12) + prefix;
        int i = (pixel << 4) ^ prefix;
        bool found = keys[static_cast<size_t>(i)] == key;
        // The first slot is passed over when it holds any key, 0 included; later probes stop at an
        // empty slot or a key of 0. From slot 53 the step is 5003 - 53 = 4950, so the next slot is
        // (53 - 4950 + 5003) % 5003 = 106; from slot 0 the step is 1.
        if (!found && keys[static_cast<size_t>(i)] >= 0) {
            const int step = i == 0 ? 1 : slots - i;
            do {
                i = (i - step + slots) % slots;
                found = keys[static_cast<size_t>(i)] == key;
            } while (!found && keys[static_cast<size_t>(i)] > 0);
        }
        // A known string grows by this pixel and no code is sent yet.
        if (found) {
            prefix = slot_codes[static_cast<size_t>(i)];
            continue;
        }
        // A new string sends its prefix's code and takes the slot where the search stopped.
        codes.push_back(prefix);
        if (next < 4096) {
            slot_codes[static_cast<size_t>(i)] = next++;
            keys[static_cast<size_t>(i)] = key;
        } else {
            // With 4096 codes in use nothing is added: the table is emptied, a clear code follows
            // the prefix code, and codes start again at clear + 2.
            keys.assign(slots, -1);
            next = clear + 2;
            codes.push_back(clear);
        }
        // The unmatched pixel starts the next string.
        prefix = pixel;
    }
    // The last string's code, then the end code.
    codes.push_back(prefix);
    codes.push_back(clear + 1);
    return codes;
}

TEST(GifWriter, CodesAreThoseOfTheHashTableEvenWhereItLosesTheStringOfTwoZeros)
{
    ScratchDir dir;
    struct Case {
        int width, height, bits, run_length;
        uint32_t seed;
    };
    // Width, height, bits per pixel, run length and seed.
    const Case cases[] = {
        {78, 238, 4, 1, 11}, // noise
        {640, 64, 4, 8, 12}, // runs, as in text rows: here strings take over the slot of the two zeros
        {300, 200, 1, 1, 13},
        {97, 131, 2, 2, 14},
        {300, 200, 8, 1, 15},
    };
    for (const Case& c : cases) {
        const TestPicture p = make_picture(c.width, c.height, c.bits, false, c.seed, c.run_length);
        const ParsedGif parsed = parse(write(p), c.bits);
        std::vector<int> codes;
        for (const Code& code : decode(parsed).codes)
            codes.push_back(code.value);
        // The writer's codes must equal this table's codes one for one, clear and end codes
        // included.
        EXPECT_EQ(codes, hash_table_codes(stored_order(p), parsed.minimum_code_size))
            << c.bits << " bits, seed " << c.seed;
    }
}

TEST(GifWriter, InterlacedPicturesAskForTheRowsPassByPass)
{
    ScratchDir dir;
    // Each height with its rows in pass order; heights 1, 3 and 5 leave some passes empty.
    const std::vector<std::pair<int, std::vector<int>>> cases = {
        {1, {0}},
        {3, {0, 2, 1}},
        {5, {0, 4, 2, 1, 3}},
        {10, {0, 8, 4, 2, 6, 1, 3, 5, 7, 9}},
    };
    const std::vector<PaletteEntry> palette = grey_palette(4);
    for (const auto& [height, expected] : cases) {
        std::vector<int> rows;
        int calls = 0;
        // Two pixels per row; logging y at x == 0 records the order rows are asked for, and
        // counting calls checks each pixel is asked for once.
        write_gif("i.gif", GifPicture{2, height, true, 0, 2, palette}, [&](int x, int y) {
            ++calls;
            if (x == 0)
                rows.push_back(y);
            return y & 3;
        });
        EXPECT_EQ(rows, expected) << "height " << height;
        EXPECT_EQ(calls, 2 * height);
        const std::string file = read_file("i.gif");
        // With a 4-entry table (12 bytes) the image descriptor starts at offset 25, and its byte 9
        // is the flags: 0x40 is the interlace bit, with no local table.
        EXPECT_EQ(static_cast<uint8_t>(file[13 + 12 + 9]), 0x40) << "interlace flag";
        // The signature stays GIF87a for interlaced pictures too.
        EXPECT_EQ(file.substr(0, 6), "GIF87a");
    }
}

TEST(GifWriter, PictureWithoutPixelsHoldsOnlyTheClearAndEndCodes)
{
    ScratchDir dir;
    const std::vector<PaletteEntry> palette = grey_palette(16);
    int calls = 0;
    // Width 0 with height 16: the source must never be called.
    write_gif("empty.gif", GifPicture{0, 16, false, 0, 4, palette}, [&](int, int) { return ++calls; });
    // From offset 71: code-size byte 4, one sub-block of 2 bytes, 0x30 0x02, holding both codes,
    // then the zero terminator and the trailer 0x3B.
    const std::string file = read_file("empty.gif");
    EXPECT_EQ(calls, 0);
    // Codes 16 and 17 at five bits: 10000 then 10001, least significant first.
    EXPECT_EQ(file.substr(13 + 48 + 10), std::string("\x04\x02\x30\x02\x00\x3B", 6));
}

TEST(GifWriter, EveryPictureDecodesWithGiftopnmToTheSameColours)
{
    ScratchDir dir;
    struct Case {
        int width, height, bits;
        bool interlaced;
        int run_length;
    };
    const Case cases[] = {
        {640, 48, 4, false, 8},  // a text-like picture
        {640, 48, 4, true, 8},
        {300, 200, 8, false, 1}, // noise: several clear codes
        {97, 31, 1, false, 3},
        {13, 7, 3, true, 2},
        {1, 1, 2, false, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Seeds come from the case number, so each case gets its own picture.
        const auto seed = static_cast<uint32_t>(++n);
        const TestPicture p = make_picture(c.width, c.height, c.bits, c.interlaced, seed, c.run_length);
        const std::string name = "p" + std::to_string(n) + ".gif";
        write(p, name);
        std::string ppm;
        // giftopnm decodes the file and pnmtoplainpnm turns it into plain PPM text; a non-zero
        // status stops the test.
        ASSERT_EQ(test::run_command("giftopnm " + name + " | pnmtoplainpnm", &ppm), 0) << name;
        // Plain PPM: "P3", width, height, maximum, then red green blue per pixel.
        std::istringstream in(ppm);
        std::string magic;
        int width = 0, height = 0, maximum = 0;
        in >> magic >> width >> height >> maximum;
        ASSERT_EQ(width, c.width);
        ASSERT_EQ(height, c.height);
        bool same = true;
        // The decoder returns rows top to bottom even for interlaced files; the loops stop at the
        // first mismatch.
        for (int y = 0; y < c.height && same; ++y) {
            for (int x = 0; x < c.width && same; ++x) {
                const PaletteEntry& colour = p.gif.palette[static_cast<size_t>(p.at(x, y))];
                int r = 0, g = 0, b = 0;
                in >> r >> g >> b;
                // The palette holds 6-bit values, so the decoded colours are the entries times 4.
                same = r == colour[0] * 4 && g == colour[1] * 4 && b == colour[2] * 4;
                EXPECT_TRUE(same) << name << " differs at " << x << "," << y;
            }
        }
    }
}

TEST(GifWriter, APictureWrittenWhileAnotherIsBeingWrittenLeavesBothWhole)
{
    ScratchDir dir;
    std::vector<PaletteEntry> palette(16, PaletteEntry{0, 0, 0});
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = {static_cast<uint8_t>(i * 4), static_cast<uint8_t>(63 - i * 4), 21};
    // The outer picture is interlaced and the inner one not, with a different size and background.
    const GifPicture outer{64, 40, true, 0, 4, palette};
    const GifPicture inner{30, 20, false, 3, 4, palette};
    auto outer_pixel = [](int x, int y) { return (x * 7 + y * 3) % 16; };
    auto inner_pixel = [](int x, int y) { return (x / 3 + y * y) % 16; };
    // Reference files, each written on its own.
    write_gif("outer_alone.gif", outer, outer_pixel);
    write_gif("inner_alone.gif", inner, inner_pixel);

    bool inner_written = false;
    write_gif("outer.gif", outer, [&](int x, int y) {
        // Row 8 is asked for in the first interlaced pass, so the inner file is written while the
        // outer one is only partly out.
        if (!inner_written && y == 8) {
            inner_written = true;
            write_gif("inner.gif", inner, inner_pixel);
        }
        return outer_pixel(x, y);
    });
    ASSERT_TRUE(inner_written);
    // Both nested files must equal the separately written ones byte for byte.
    EXPECT_EQ(read_file("outer.gif"), read_file("outer_alone.gif"));
    EXPECT_EQ(read_file("inner.gif"), read_file("inner_alone.gif"));
}

TEST(GifWriterDeathTest, UnwritableFileEndsTheProgramWithItsMessageAndStatusOne)
{
    ScratchDir dir;
    const std::vector<PaletteEntry> palette = grey_palette(2);
    const GifPicture gif{8, 8, false, 0, 1, palette};
    auto source = [](int x, int) { return x & 1; };
    // console_to_stderr sends the message to stderr, where EXPECT_EXIT matches it; a folder that
    // doesn't exist makes the open fail.
    EXPECT_EXIT(
        {
            test::console_to_stderr();
            write_gif("no/such/folder/x.gif", gif, source);
        },
        testing::ExitedWithCode(1), "^error: could not open output file\n$");
    // /dev/full opens but refuses writes, so this checks the message for a failed write.
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_EXIT(
            {
                test::console_to_stderr();
                write_gif("/dev/full", gif, source);
            },
            testing::ExitedWithCode(1), "^error writing output file\n$");
        EXPECT_TRUE(std::filesystem::exists("/dev/full")) << "a device is never removed";
    }
}

} // namespace
} // namespace pelda
