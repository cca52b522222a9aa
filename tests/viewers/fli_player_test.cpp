/*
 * Checks the FLI and FLC player on an 8-by-3 screen, using animations built byte by byte with
 * fli_writer's animation, frame, chunk and little-endian helpers. The full pixels after frame one
 * (a BRUN chunk with a 256-colour palette) and frame two (an LC delta with a COLOR_64 palette) are
 * written out. Other tests compare against them, because each delta changes the previous frame. A
 * test opens an animation from memory, steps it with next_fli_frame and reads the bitmap, palette
 * and frame number; the fixture closes the player afterwards. Damaged bytes must give fli_error,
 * either at open or at the frame that holds them.
 */
#include "viewers/fli_player.h"

#include "fli_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelda::viewers {
namespace {

using namespace fli_writer;

constexpr int width = 8, height = 3;

// Frame 1 as BRUN: row 0 a run of 8 x 1; row 1 four literal bytes and a run
// of 4 x 9; row 2 a literal of 8 bytes.
std::string brun_frame()
{
    std::string data;
    // Each row starts with a packet count; in BRUN a positive count repeats the next byte and a
    // negative one copies that many bytes: 0xFC is -4, 0xF8 is -8.
    data += std::string("\x01\x08\x01", 3);
    data += std::string("\x02\xFC\x02\x03\x04\x05\x04\x09", 8);
    data += std::string("\x01\xF8", 2) + std::string("\x10\x11\x12\x13\x14\x15\x16\x17", 8);
    std::string palette = le16_bytes(1) + std::string("\x02\x00", 2); // one packet: skip 2, 256 entries
    // Triple i goes to entry i + 2, so entry 255 gets triple 253 and the last two fall past the
    // table.
    for (int i = 0; i < 256; ++i)
        palette += std::string{static_cast<char>(i), static_cast<char>(255 - i), static_cast<char>(i / 2)};
    return frame({chunk(4, palette), chunk(15, data)});
}

const std::vector<uint8_t> frame1 = {1, 1, 1, 1, 1, 1, 1, 1,          //
                                     2, 3, 4, 5, 9, 9, 9, 9,          //
                                     16, 17, 18, 19, 20, 21, 22, 23};

// Frame 2 as LC: from row 1, two rows; row 1 skips 2 and copies two bytes;
// row 2 skips 5 and repeats 0x33 three times.
std::string lc_frame()
{
    // LC starts at row 1 for 2 rows; each packet is a column skip and a signed count. The reverse
    // of BRUN: a positive count copies that many bytes and a negative one repeats the next byte,
    // so 0xFD repeats 0x33 three times.
    std::string data = le16_bytes(1) + le16_bytes(2);
    data += std::string("\x01\x02\x02\x40\x41", 5);
    data += std::string("\x01\x05\xFD\x33", 4);
    // The COLOR_64 chunk has one packet: skip 0, one entry, values 0x3F 0x20 0x01, that is 63, 32
    // and 1.
    return frame({chunk(12, data), chunk(11, le16_bytes(1) + std::string("\x00\x01\x3F\x20\x01", 5))});
}

const std::vector<uint8_t> frame2 = {1, 1, 1, 1, 1, 1, 1, 1,          //
                                     2, 3, 0x40, 0x41, 9, 9, 9, 9,    //
                                     16, 17, 18, 19, 20, 0x33, 0x33, 0x33};

std::string copy_frame()
{
    std::string pixels;
    for (int i = 0; i < width * height; ++i)
        pixels += static_cast<char>(100 + i);
    return frame({chunk(16, pixels)});
}

std::string four_frames()
{
    // 0xAF11 marks an FLI; the third frame is an empty chunk 13, which the test shows clearing
    // every pixel to 0.
    return animation(0xAF11, width, height, {brun_frame(), lc_frame(), frame({chunk(13, "")}), copy_frame()});
}

class FliPlayer : public testing::Test {
protected:
    void TearDown() override { close_fli(player); }

    FliAnimation player;
};

TEST_F(FliPlayer, FramesOfEveryChunkKindAndLoopingBack)
{
    std::string fli = four_frames();
    ASSERT_EQ(open_memory_fli(player, reinterpret_cast<const uint8_t*>(fli.data()), fli.size()), fli_ok);
    ASSERT_EQ(fli_bitmap(player).width, width);
    ASSERT_EQ(fli_bitmap(player).height, height);

    ASSERT_EQ(next_fli_frame(player, true), fli_ok);
    EXPECT_EQ(fli_bitmap(player).pixels, frame1);
    // Entry n of the palette is bytes 3n to 3n + 2, red first.
    EXPECT_EQ(fli_palette(player)[6], 0) << "entry 2 is the first written: 8-bit 0 >> 2";
    EXPECT_EQ(fli_palette(player)[7], 63);
    EXPECT_EQ(fli_palette(player)[765], 63) << "entry 255 holds (253, 2, 126) >> 2; later ones are dropped";
    EXPECT_EQ(fli_palette(player)[767], 31);
    EXPECT_EQ(fli_palette(player)[0], 0);

    ASSERT_EQ(next_fli_frame(player, true), fli_ok);
    EXPECT_EQ(fli_bitmap(player).pixels, frame2);
    EXPECT_EQ(fli_palette(player)[0], 63) << "COLOR_64 writes 6-bit values as they are";
    EXPECT_EQ(fli_palette(player)[1], 32);
    EXPECT_EQ(fli_palette(player)[2], 1);
    EXPECT_EQ(fli_palette(player)[7], 63) << "entries not in the chunk keep their colours";

    ASSERT_EQ(next_fli_frame(player, true), fli_ok);
    EXPECT_EQ(fli_bitmap(player).pixels, std::vector<uint8_t>(width * height, 0));

    ASSERT_EQ(next_fli_frame(player, true), fli_ok);
    for (int i = 0; i < width * height; ++i)
        ASSERT_EQ(fli_bitmap(player).pixels[static_cast<size_t>(i)], 100 + i);
    // Frames count from 1: four after the fourth, one again after looping.
    EXPECT_EQ(fli_frame(player), 4);

    ASSERT_EQ(next_fli_frame(player, true), fli_ok) << "after the last frame the first comes again";
    EXPECT_EQ(fli_bitmap(player).pixels, frame1);
    EXPECT_EQ(fli_frame(player), 1);
}

TEST_F(FliPlayer, WithoutLoopingTheEndIsReported)
{
    std::string fli = animation(0xAF11, width, height, {brun_frame()});
    ASSERT_EQ(open_memory_fli(player, reinterpret_cast<const uint8_t*>(fli.data()), fli.size()), fli_ok);
    EXPECT_EQ(next_fli_frame(player, false), fli_ok);
    EXPECT_EQ(next_fli_frame(player, false), fli_eof);
    close_fli(player);
    // After close_fli the player reports fli_not_open instead of looping.
    EXPECT_EQ(next_fli_frame(player, true), fli_not_open);
}

TEST_F(FliPlayer, FlcWordDeltasWithSkipsAndLastPixel)
{
    // SS2: two line records; the first skips a line (0xFFFF = -1) and sets
    // the last pixel of row 1 to 0x77 before its one packet: skip 1, copy
    // one word (0x21, 0x22). The second (row 2) repeats the word (5, 6) twice.
    std::string data = le16_bytes(2);
    // Packets start at column 0, so skip 1 puts the copied word at columns 1 and 2 of row 1.
    data += le16_bytes(0xFFFF) + le16_bytes(0x8077) + le16_bytes(1) + std::string("\x01\x01\x21\x22", 4);
    // Packet count 1, skip 0, then 0xFE, that is -2, repeats the word over columns 0 to 3.
    data += le16_bytes(1) + std::string("\x00\xFE\x05\x06", 4);
    std::string flc = animation(0xAF12, width, height, {brun_frame(), frame({chunk(7, data)})});
    // Byte 80 of the FLC header is set to 128, so the first frame starts just after the 128-byte
    // header.
    flc.replace(80, 4, le32_bytes(128)); // first frame offset
    ASSERT_EQ(open_memory_fli(player, reinterpret_cast<const uint8_t*>(flc.data()), flc.size()), fli_ok);
    ASSERT_EQ(next_fli_frame(player, true), fli_ok);
    ASSERT_EQ(next_fli_frame(player, true), fli_ok);
    std::vector<uint8_t> expected = frame1;
    expected[8 + 1] = 0x21;
    expected[8 + 2] = 0x22;
    expected[8 + 7] = 0x77;
    expected[16 + 0] = 5;
    expected[16 + 1] = 6;
    expected[16 + 2] = 5;
    expected[16 + 3] = 6;
    EXPECT_EQ(fli_bitmap(player).pixels, expected);
}

TEST_F(FliPlayer, DamagedOrCutAnimationsAreRefused)
{
    const std::string good = four_frames();
    std::string too_long = good;
    // The size field at byte 0 claims one byte more than there is; bytes 4 and 5, the magic, are
    // overwritten below.
    too_long.replace(0, 4, le32_bytes(static_cast<uint32_t>(good.size() + 1)));
    std::string bad_magic = good;
    bad_magic[4] = 0x12;
    bad_magic[5] = 0x34;
    struct Case {
        const char* what;
        std::string bytes;
    } at_open[] = {
        {"size field beyond the bytes there are", too_long},
        {"not an animation", bad_magic},
        {"shorter than a header", good.substr(0, 100)},
        {"no frames", animation(0xAF11, width, height, {})},
        {"frame larger than the screen allows", animation(0xAF12, 5000, 10, {brun_frame()})},
    };
    for (const Case& c : at_open) {
        EXPECT_EQ(open_memory_fli(player, reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()), fli_error)
            << c.what;
    }

    std::string chunk_too_big = frame({chunk(16, std::string(width * height, '\1'))});
    // Bytes 16 to 19 are the size of the first chunk, after the 16-byte frame header; 1000 is more
    // than the frame holds.
    chunk_too_big.replace(16, 4, le32_bytes(1000));
    // One packet that promises a run of 8 but lacks the byte to repeat.
    std::string cut_run = frame({chunk(15, std::string("\x01\x08", 2))});
    std::string frame_too_big = brun_frame();
    frame_too_big.replace(0, 4, le32_bytes(100000));
    struct Case2 {
        const char* what;
        std::string frame;
    } at_frame[] = {
        {"chunk larger than its frame", chunk_too_big},
        {"run data ending inside a row", cut_run},
        {"frame larger than the animation", frame_too_big},
        {"literal frame shorter than the screen", frame({chunk(16, "abc")})},
        {"not a frame", std::string(16, '\x10')},
    };
    for (const Case2& c : at_frame) {
        std::string fli = animation(0xAF11, width, height, {c.frame});
        // Each damaged frame opens fine; the error shows only when that frame is decoded.
        ASSERT_EQ(open_memory_fli(player, reinterpret_cast<const uint8_t*>(fli.data()), fli.size()), fli_ok) << c.what;
        EXPECT_EQ(next_fli_frame(player, true), fli_error) << c.what;
    }
}

TEST_F(FliPlayer, PacketsPointingOutsideTheFrameAreClipped)
{
    // LC from row 2 for 5 rows, each skipping 250 columns then copying 3 bytes.
    std::string data = le16_bytes(2) + le16_bytes(5);
    for (int i = 0; i < 5; ++i)
        data += std::string("\x01\xFA\x03\x01\x02\x03", 6);
    std::string fli = animation(0xAF11, width, height, {brun_frame(), frame({chunk(12, data)})});
    ASSERT_EQ(open_memory_fli(player, reinterpret_cast<const uint8_t*>(fli.data()), fli.size()), fli_ok);
    ASSERT_EQ(next_fli_frame(player, true), fli_ok);
    ASSERT_EQ(next_fli_frame(player, true), fli_ok);
    EXPECT_EQ(fli_bitmap(player).pixels, frame1);
}

TEST_F(FliPlayer, TwoAnimationsPlayedAtOnceKeepTheirOwnFramesAndPalettes)
{
    const std::string first = four_frames();
    // The second animation's copy frame carries no palette, so its palette stays 0 below.
    const std::string second = animation(0xAF11, width, height, {copy_frame(), brun_frame()});
    FliAnimation other;
    ASSERT_EQ(open_memory_fli(player, reinterpret_cast<const uint8_t*>(first.data()), first.size()), fli_ok);
    ASSERT_EQ(open_memory_fli(other, reinterpret_cast<const uint8_t*>(second.data()), second.size()), fli_ok);

    ASSERT_EQ(next_fli_frame(player, true), fli_ok);
    ASSERT_EQ(next_fli_frame(other, true), fli_ok);
    EXPECT_EQ(fli_bitmap(player).pixels, frame1);
    EXPECT_EQ(fli_palette(player)[7], 63) << "the palette chunk of the first animation";
    EXPECT_EQ(fli_palette(other)[7], 0) << "the second has none yet";
    EXPECT_EQ(fli_bitmap(other).pixels[0], 100);

    ASSERT_EQ(next_fli_frame(player, true), fli_ok);
    // Each player keeps its own previous frame for its delta.
    EXPECT_EQ(fli_bitmap(player).pixels, frame2) << "the delta applies to the first animation's own frame";
    ASSERT_EQ(next_fli_frame(other, true), fli_ok);
    EXPECT_EQ(fli_bitmap(other).pixels, frame1);
    EXPECT_EQ(fli_frame(player), 2);
    EXPECT_EQ(fli_frame(other), 2);
    close_fli(other);
    EXPECT_EQ(next_fli_frame(player, true), fli_ok) << "closing one leaves the other open";
}

} // namespace
} // namespace pelda::viewers
