// The LZHUF decoder of old-format issues: hand-made streams, round trips
// through our own encoder, the progress bar, the failure messages, and the
// soundness of the adaptive tree whatever symbols a stream asks for.

#include "common/lzhuf_encoder.h"
#include "common/old_issue_writer.h"
#include "issue/issue.h"
#include "issue/lzhuf.h"
#include "platform/console.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace pelda::issue {
namespace {

using test::ScratchDir;

const std::string progress_header = " \x10 Nahravam [" + std::string(10, '\xF9') + "]";

class LzhufDecoder : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset();
    }

    // Writes an old-format issue with the text and loads it back.
    std::string load_through_file(const std::string& text)
    {
        tools::OldIssueImage image;
        image.text = text;
        test::write_file("pelda.001", tools::build_lzhuf_issue(image));
        EXPECT_EQ(load_lzhuf_body("pelda.001", body_offset), 0);
        return state.text.bytes;
    }

    test::CapturedConsole captured;
    std::string& console = captured.text;
};

std::string decode(const std::vector<uint8_t>& stream)
{
    std::string text;
    EXPECT_EQ(decode_lzhuf_stream(stream, text, false), LzhufError::None);
    return text;
}

// Sentences of Czech words in Kamenicky, repeated with variations, so that
// the coder sees long matches, short ones and plenty of literals.
std::string kamenicky_prose(size_t size)
{
    const char* words[] = {"\x87l\xa0nek", "str\xa0nka", "obr\xa0zek", "\x9f\xa1slo", "\x8f\x82sko",
                           "hudba",        "modul",     "\xa7\x82" "dn\xa0", "p\xa9\xa1\x9at\xa1", "kl\xa0vesa",
                           "my\x9ak\xa0",  "\x9a" "d\xa0r", "zp\x82t", "\x87" "asopis", "\x9f" "ekne"};
    std::mt19937 random(7);
    std::string paragraph;
    std::string out;
    while (out.size() < size) {
        if (random() % 4 == 0 && !paragraph.empty()) {
            out += paragraph; // a long repeat
        } else {
            paragraph.clear();
            for (int w = 0; w < 40; ++w) {
                paragraph += words[random() % std::size(words)];
                paragraph += w % 9 == 8 ? ".\r\n" : " ";
            }
            out += paragraph;
        }
    }
    out.resize(size);
    return out;
}

std::string random_bytes(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string out(size, '\0');
    for (char& c : out)
        c = static_cast<char>(random() & 0xFF);
    return out;
}

TEST(LzhufHandMadeStreams, FirstSymbolsDecodeAsTheFormatDefines)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> stream;
        std::string text;
    };
    const Case cases[] = {
        // The starting tree codes symbol 65 as 111001101.
        {"literal 65", {0x01, 0x00, 0x00, 0x00, /* 11100110 1|0000000 */ 0xE6, 0x80}, "A"},
        // Symbol 256 (a match of 3) is 10001100; position 0 is the upper
        // code 000 and six zero bits. It copies ring position 4035, a space,
        // then the two spaces it has just written at 4036 and 4037.
        {"match at position 0", {0x03, 0x00, 0x00, 0x00, /* 10001100 */ 0x8C, 0x00, 0x00}, "   "},
        // The literal A lands at ring position 4036, so a match at position
        // 0 right after it (symbol 256 is still 10001100) repeats it.
        {"literal then match",
         {0x04, 0x00, 0x00, 0x00, /* 11100110 1|1000110 0|0000000 00 */ 0xE6, 0xC6, 0x00, 0x00},
         "AAAA"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decode(c.stream), c.text) << c.what;
}

TEST(LzhufHandMadeStreams, StreamEndingEarlyReadsAsZeroBitsUpToTheDeclaredLength)
{
    std::vector<uint8_t> cut = {0x88, 0x13, 0x00, 0x00, 0xE6}; // 5000 bytes declared
    std::vector<uint8_t> padded = cut;
    padded.resize(cut.size() + 20000, 0x00);
    std::string text = decode(cut);
    EXPECT_EQ(text.size(), 5000u);
    EXPECT_EQ(text, decode(padded));
}

TEST(LzhufHandMadeStreams, LengthFieldShorterThanFourBytesCannotBeRead)
{
    std::string text = "left over";
    std::vector<uint8_t> stream = {0x01, 0x00, 0x00};
    EXPECT_EQ(decode_lzhuf_stream(stream, text, false), LzhufError::CannotReadLength);
}

TEST_F(LzhufDecoder, RoundTripsThroughTheEncoderWithTheProgressBar)
{
    struct Case {
        const char* what;
        std::string text;
        std::string progress; // what follows the bar
    };
    const Case cases[] = {
        {"empty text leaves the line open", "", ""},
        {"one byte", "x", "\xFE\n"},
        {"5000 bytes: every other dot", random_bytes(5000, 4), std::string(5, '\xFE') + "\n"},
        {"exactly 10240 bytes", random_bytes(10240, 1), std::string(10, '\xFE') + "\n"},
        {"random bytes", random_bytes(70000, 2), std::string(10, '\xFE') + "\n"},
        {"Kamenicky prose", kamenicky_prose(400 * 1024), std::string(10, '\xFE') + "\n"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        console.clear();
        EXPECT_EQ(load_through_file(c.text), c.text) << c.what;
        EXPECT_EQ(console, progress_header + c.progress) << c.what;
        EXPECT_EQ(state.text.cursor, 0u);
    }
}

TEST_F(LzhufDecoder, LongTextsRebuildTheTreeAndStillDecode)
{
    // The tree is rebuilt each time the root's frequency reaches 0x8000,
    // after about 32450 symbols; this text needs several rebuilds.
    std::string text = kamenicky_prose(400 * 1024) + random_bytes(40000, 3);
    tools::LzhufEncodeStats stats;
    std::string stream = tools::lzhuf_encode(text, &stats);
    ASSERT_GT(stats.symbols, 2u * 0x8000);
    ASSERT_GT(stats.matches, 1000u);
    std::string decoded;
    ASSERT_EQ(decode_lzhuf_stream({reinterpret_cast<const uint8_t*>(stream.data()), stream.size()}, decoded, false),
              LzhufError::None);
    EXPECT_EQ(decoded, text);
}

TEST_F(LzhufDecoder, MediaBaseComesFromTheHeader)
{
    ScratchDir dir;
    tools::OldIssueImage image;
    image.text = "$BEGIN\r\nhello\r\n$END\r\n";
    image.media = "GIF89a";
    std::string file = tools::build_lzhuf_issue(image);
    test::write_file("pelda.002", file);
    load_lzhuf_body("pelda.002", body_offset);
    EXPECT_EQ(state.media_base, static_cast<int32_t>(file.size() - image.media.size()));
    EXPECT_EQ(file.substr(static_cast<size_t>(state.media_base)), "GIF89a");
    EXPECT_EQ(state.text.bytes, image.text);
}

// In the child of a death test the console goes to standard error, where
// the test can see it.
void load_with_console_on_stderr(const char* name)
{
    platform::console_capture(nullptr);
    platform::console_use_utf8(false);
    dup2(STDERR_FILENO, STDOUT_FILENO);
    load_lzhuf_body(name, body_offset);
}

TEST_F(LzhufDecoder, UnreadableBodiesEndTheProgramWithCodeOne)
{
    struct Case {
        const char* what;
        std::string file; // empty: no file at all
        const char* message;
    };
    std::string header = tools::lzhuf_banner('1') + std::string(8004, '\0');
    const Case cases[] = {
        {"missing file", "", "Chyba pri dekompresi clanku: Nemohu najit vstupni soubor!"},
        {"file ends inside the length", header.substr(0, 8248),
         "Nemohu cist ze vstupniho souboru!"},
        {"negative length", header + "\xFF\xFF\xFF\xFF", "Nahravam .*Chyba pri dekompresi clanku: Nedostatek pameti!"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        if (!c.file.empty())
            test::write_file("pelda.003", c.file);
        EXPECT_EXIT(load_with_console_on_stderr("pelda.003"), ::testing::ExitedWithCode(1), c.message) << c.what;
    }
}

// The decoder walks child links of its own tree only; any stream can ask for
// any symbol sequence, so the tree must stay a sound Huffman tree in sorted
// order under every sequence, rebuilds included.
void expect_sound_tree(const LzhufTree& t)
{
    for (int n = 0; n < lzhuf_tree_size; ++n) {
        auto u = static_cast<size_t>(n);
        int c = t.child[u];
        ASSERT_TRUE(c >= 0 && c < lzhuf_tree_size + lzhuf_symbol_count) << "node " << n;
        if (n + 1 < lzhuf_tree_size) {
            ASSERT_LE(t.frequency[u], t.frequency[u + 1]) << "node " << n;
        }
        if (c >= lzhuf_tree_size) {
            ASSERT_EQ(t.parent[static_cast<size_t>(c)], n);
            continue;
        }
        ASSERT_LT(c, n) << "an inner node's children stand below it";
        ASSERT_EQ(t.parent[static_cast<size_t>(c)], n);
        ASSERT_EQ(t.parent[static_cast<size_t>(c) + 1], n);
        ASSERT_EQ(t.frequency[u], t.frequency[static_cast<size_t>(c)] + t.frequency[static_cast<size_t>(c) + 1]);
    }
    ASSERT_LE(t.frequency[lzhuf_root], lzhuf_frequency_limit);
}

TEST(LzhufTreeSoundness, AnySymbolSequenceKeepsTheTreeSortedAndLinked)
{
    std::mt19937 random(11);
    LzhufTree tree;
    start_tree(tree);
    expect_sound_tree(tree);
    int rebuilds = 0;
    for (int step = 0; step < 200000; ++step) {
        // Mostly a few hot symbols, so frequencies grow lopsided and deep.
        int symbol = random() % 8 != 0 ? static_cast<int>(random() % 4) * 97 % lzhuf_symbol_count
                                       : static_cast<int>(random() % lzhuf_symbol_count);
        bool rebuilding = tree.frequency[lzhuf_root] == lzhuf_frequency_limit;
        update_tree(tree, symbol);
        rebuilds += rebuilding ? 1 : 0;
        if (rebuilding || step % 4999 == 0) {
            expect_sound_tree(tree);
            if (HasFatalFailure())
                return;
        }
    }
    EXPECT_GE(rebuilds, 5);
}

} // namespace
} // namespace pelda::issue
