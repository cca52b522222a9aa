/*
 * Checks the viewers' byte sources: numbered slots opened on a file, on standard input or on a
 * compressed name. A slot delivers bytes in pieces of any size, decodes a uuencoded file found
 * after a begin line, rewinds through a cache, returns pushed-back bytes first and can switch to
 * uncached direct reads. Each test runs in its own ScratchDir and resets the viewers before and
 * after, so slots start empty. Two helpers read a slot to its end or for a count, taking a short
 * read as the end. Uuencoded texts are built by hand so each rule about line lengths, the begin
 * line and the end line is checked alone.
 */
#include "viewers/byte_source.h"
#include "viewers/viewers.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace pelda::viewers {
namespace {

using test::input_path;
using test::ScratchDir;
using namespace std::string_literals;

class ByteSource : public testing::Test {
protected:
    void SetUp() override { viewers::reset(); }
    void TearDown() override { viewers::reset(); }
    ScratchDir scratch;
};

// Everything a slot delivers, read in pieces of `piece` bytes.
std::string read_all(int slot, size_t piece = 1000)
{
    std::string out, buffer(piece, '\0');
    for (;;) {
        // A read returning fewer than `piece` bytes ends the loop; data of an exact multiple of
        // piece ends on the next read, which returns 0.
        size_t got = read_byte_source(slot, reinterpret_cast<uint8_t*>(buffer.data()), piece);
        out.append(buffer, 0, got);
        if (got < piece)
            return out;
    }
}

std::string read_count(int slot, size_t count)
{
    std::string out(count, '\0');
    // The string is cut to what was delivered, so reading past the end gives a shorter result.
    out.resize(read_byte_source(slot, reinterpret_cast<uint8_t*>(out.data()), count));
    return out;
}

TEST_F(ByteSource, BinaryFileIsDeliveredUnchangedInAnyPieces)
{
    std::string jpeg = test::read_file(input_path("jpeg_baseline.jpg"));
    std::string big;
    while (big.size() < 3 * cache_block_size)
        big += jpeg; // several cache blocks
    test::write_file("big.jpg", big);
    for (size_t piece : {size_t{1}, size_t{7}, size_t{4096}, size_t{100000}}) {
        int slot = open_byte_source("big.jpg");
        ASSERT_GE(slot, 0);
        EXPECT_EQ(read_all(slot, piece), big) << piece;
        close_byte_source(slot);
    }
}

TEST_F(ByteSource, TextWithoutBeginLineIsDeliveredUnchanged)
{
    std::string text;
    for (int i = 0; i < 150; ++i)
        text += "line " + std::to_string(i) + " of a text with no uuencoded data\n";
    text += "begin 644 too-late.jpg\n"; // after the first 100 lines: not looked at
    test::write_file("text.txt", text);
    int slot = open_byte_source("text.txt");
    EXPECT_EQ(read_all(slot, 333), text);
}

TEST_F(ByteSource, UuencodedFileDecodesToTheOriginalBytes)
{
    int slot = open_byte_source(input_path("jpeg_baseline.uue").c_str());
    ASSERT_GE(slot, 0);
    EXPECT_EQ(read_all(slot), test::read_file(input_path("jpeg_baseline.jpg")));
}

// Uuencoded texts, each after a "begin" line, and the bytes they carry.
struct UuCase {
    const char* what;
    std::string lines;
    std::string bytes;
};

std::string full_line(char fill)
{
    // 45 bytes of `fill` encode to 60 characters after the length character M.
    std::string chars;
    unsigned v = static_cast<unsigned char>(fill);
    // These are the 6-bit groups of three equal bytes v; since the bytes match, one group list
    // serves all 15 triples of a line. For 'A' (0x41) they are 16, 20, 5 and 1, written as '0',
    // '4', '%' and '!'.
    unsigned groups[4] = {v >> 2, ((v & 3) << 4) | (v >> 4), ((v & 15) << 2) | (v >> 6), v & 63};
    for (int i = 0; i < 15; ++i)
        for (unsigned g : groups)
            chars += static_cast<char>(g + 32); // zero as a space, as most encoders write it
    return "M" + chars + "\n";
}

std::vector<UuCase> uu_cases()
{
    // With fill '\0' every group is 0, so the line is M and 60 spaces. The two trimming cases cut
    // it to 54 and 53 data characters: 54 still decodes to 45 zero bytes, while 53 does not, and
    // the full line after it is taken.
    const std::string full = full_line('A');
    const std::string a45(45, 'A');
    // "#86)C" carries the three bytes "abc".
    return {
        {"full lines, a shorter last line, an empty line and end", full + full + "#86)C\n`\nend\n", a45 + a45 + "abc"},
        {"shorter last line at the end of the input", full + "#86)C\n", a45 + "abc"},
        {"shorter line followed by a full line is dropped", "#86)C\n" + full + "`\nend\n", a45},
        {"junk between lines starts a search for the next full line",
         full + "-- cut here --\n" + "#86)C\n" + full + "`\nend\n", a45 + a45},
        {"an empty line then end ends the data", full + "`\nend\n" + full, a45},
        {"carriage returns after the data characters", full.substr(0, 61) + "\r\n#86)C\r\n`\r\nend\r\n", a45 + "abc"},
        {"a full line stripped of trailing spaces down to 54 characters",
         full_line('\0').substr(0, 55) + "\n`\nend\n", std::string(45, '\0')},
        {"a full line of 53 characters is not data", full_line('\0').substr(0, 54) + "\n" + full, a45},
    };
}

TEST_F(ByteSource, UudecodingTakesFullLinesAndAShortLastLine)
{
    int i = 0;
    for (const UuCase& t : uu_cases()) {
        std::string name = "case" + std::to_string(i++) + ".uue";
        // Each case sits after a mail header and a begin line with mode 600, in a file of its own.
        test::write_file(name, "Subject: mail\n\nbegin 600 file.bin\n" + t.lines);
        int slot = open_byte_source(name.c_str());
        ASSERT_GE(slot, 0);
        EXPECT_EQ(read_all(slot), t.bytes) << t.what;
        close_byte_source(slot);
    }
}

TEST_F(ByteSource, BeginLineNeedsModeSpacesAndName)
{
    // These lines lack a name or have modes 64, 999 or 6448; none starts decoding, and the file
    // comes back byte for byte.
    for (const char* line : {"begin 644\n", "begin 64 x\n", "begin 999 name\n", "begin 6448 x\n"}) {
        std::string text = std::string(line) + full_line('A');
        test::write_file("maybe.uue", text);
        int slot = open_byte_source("maybe.uue");
        EXPECT_EQ(read_all(slot), text) << line;
        close_byte_source(slot);
    }
}

TEST_F(ByteSource, RewindReadsTheCachedBytesAgain)
{
    std::string data = test::read_file(input_path("jpeg_progressive.jpg"));
    test::write_file("p.jpg", data);
    int slot = open_byte_source("p.jpg");
    EXPECT_EQ(read_count(slot, 100), data.substr(0, 100));
    // Rewinding after 100 bytes gives the whole file again from the cache.
    rewind_byte_source(slot);
    EXPECT_EQ(read_all(slot), data);
    rewind_byte_source(slot);
    EXPECT_EQ(read_source_byte(slot), 0xFF);
    // read_source_byte took one byte, yet the reopened slot delivers all the data, so reopening
    // also rewinds.
    EXPECT_EQ(open_byte_source("p.jpg"), slot) << "a caching slot is reused, rewound";
    EXPECT_EQ(read_all(slot), data);
}

TEST_F(ByteSource, PushedBackBytesComeFirstAndNothingTwice)
{
    std::string data = "0123456789abcdefghij";
    test::write_file("d.bin", std::string(1, '\0') + data);
    int slot = open_byte_source("d.bin");
    read_count(slot, 1);
    EXPECT_EQ(read_count(slot, 5), "01234");
    push_back_bytes(slot, reinterpret_cast<const uint8_t*>("XY"), 2);
    EXPECT_EQ(read_count(slot, 3), "XY5");
    push_back_bytes(slot, reinterpret_cast<const uint8_t*>("Z"), 1); // into the room in front
    std::string big(150, 'B');
    push_back_bytes(slot, reinterpret_cast<const uint8_t*>(big.data()), big.size()); // a new buffer
    // The 150 bytes, pushed last, come before Z, and the file goes on at '6'.
    EXPECT_EQ(read_all(slot), big + "Z" + "6789abcdefghij");
    EXPECT_EQ(read_source_byte(slot), -1);
    push_back_bytes(slot, reinterpret_cast<const uint8_t*>("!"), 1);
    EXPECT_EQ(read_source_byte(slot), '!') << "a push back clears the end";
}

TEST_F(ByteSource, TwoPicturesOfOneFileAtDifferentOffsetsShareOneSlot)
{
    std::string first = "\xFF\xD8 first picture, with a NUL\0 inside"s;
    std::string second = "\xFF\xD8 second picture"s;
    test::write_file("issue.bin", std::string(300, 'h') + first + second);
    // The start offset is set before the open and applies to it, so the slot starts at the first
    // picture.
    set_byte_source_start(300);
    int slot = open_byte_source("issue.bin");
    EXPECT_EQ(read_count(slot, 2), "\xFF\xD8");
    // Direct mode stops caching, so the next open closes this slot and reuses it at the new
    // offset.
    set_direct_mode(slot);
    read_all(slot);
    set_byte_source_start(300 + static_cast<int64_t>(first.size()));
    EXPECT_EQ(open_byte_source("issue.bin"), slot) << "closed and opened again in the same slot";
    EXPECT_EQ(read_all(slot), second);
    // A caching slot opened at another offset must not hand out the old bytes either.
    set_byte_source_start(300);
    EXPECT_EQ(open_byte_source("issue.bin"), slot);
    EXPECT_EQ(read_count(slot, first.size()), first);
}

TEST_F(ByteSource, DirectModeReadsAreNotCached)
{
    std::string data(3 * cache_block_size, '\0');
    // i * 7 keeps neighbouring bytes apart; the first '\n' is at i = 38, since 38 * 7 = 266 = 256
    // + 10, so the rewind below gives 39 bytes.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7);
    test::write_file("d.bin", data);
    int slot = open_byte_source("d.bin");
    EXPECT_EQ(read_count(slot, 10), data.substr(0, 10));
    set_direct_mode(slot);
    EXPECT_EQ(read_all(slot, 5000), data.substr(10));
    rewind_byte_source(slot);
    // Only the first line (read while testing for uuencoding) was kept;
    // after it the file goes on where it was: at its end.
    EXPECT_EQ(read_all(slot), data.substr(0, data.find('\n') + 1));
}

TEST_F(ByteSource, StandardInputIsASource)
{
    test::write_file("in.bin", std::string("\0standard input", 15));
    // stdin now reads the file, so the name "stdin" delivers its 15 bytes, NUL included.
    ASSERT_NE(std::freopen("in.bin", "rb", stdin), nullptr);
    int slot = open_byte_source("stdin");
    ASSERT_GE(slot, 0);
    EXPECT_EQ(read_all(slot), std::string("\0standard input", 15));
    set_direct_mode(slot);
    // Once the slot is in direct mode, a second open of standard input returns -1.
    EXPECT_EQ(open_byte_source("stdin"), -1) << "standard input cannot be read twice";
    close_byte_source(slot);
}

// A ".Z" file of 9-bit literal codes (compress's LZW, block mode, 16-bit maximum).
std::string compress_literals(const std::string& data)
{
    // Magic bytes 0x1F 0x9D, then 0x90: the block-mode flag 0x80 with a 16-bit maximum.
    std::string out = "\x1F\x9D\x90";
    uint32_t bits = 0;
    int count = 0;
    for (unsigned char c : data) {
        // Each byte is a 9-bit literal code packed least significant bit first; whole bytes leave
        // as soon as 8 bits are there, and leftover bits are padded into a last byte.
        bits |= static_cast<uint32_t>(c) << count;
        count += 9;
        while (count >= 8) {
            out += static_cast<char>(bits & 0xFF);
            bits >>= 8;
            count -= 8;
        }
    }
    if (count > 0)
        out += static_cast<char>(bits & 0xFF);
    return out;
}

TEST_F(ByteSource, CompressedNamesAreReadThroughTheDecompressorWithoutAShell)
{
    // 26 + 40 = 66 bytes, so the table grows from 257 to at most 322 entries, under 512, and the
    // codes stay 9 bits wide.
    std::string data = std::string("\0compressed picture bytes ", 26) + std::string(40, 'z');
    // A name a shell would split and run: it must reach the decompressor as one argument.
    const char* name = "-odd name; touch hacked.Z";
    test::write_file(name, compress_literals(data));
    int slot = open_byte_source(name);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(read_all(slot), data);
    close_byte_source(slot);
    // A file named hacked.Z would only appear if a shell had run the part after the semicolon.
    EXPECT_FALSE(std::filesystem::exists("hacked.Z"));
}

TEST_F(ByteSource, MissingFileLeavesNoSlotInUse)
{
    EXPECT_EQ(open_byte_source("no-such-file.jpg"), -1);
    test::write_file("a.bin", "a");
    // The failed open left its slot free, so this open gets slot 0.
    EXPECT_EQ(open_byte_source("a.bin"), 0);
}

TEST_F(ByteSource, FullSlotTableEndsTheProgramWithCodeOne)
{
    EXPECT_EXIT(
        {
            for (int i = 0; i <= byte_source_slots; ++i) {
                std::string name = "f" + std::to_string(i);
                test::write_file(name, "x");
                open_byte_source(name.c_str());
            }
        },
        testing::ExitedWithCode(1), "");
}

} // namespace
} // namespace pelda::viewers
