// The headless backend's input script, and the shots and cells files it
// writes of the frame now shown.

#include "platform/headless_fixture.h"

#include "support/test_support.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <string>

namespace pelda::platform {
namespace {

using HeadlessScriptTest = HeadlessTest;

// Fails the test on a rejected script and prints the parser's message.
void feed(const std::string& script)
{
    std::string error;
    ASSERT_TRUE(backends::headless_feed_script(script, &error)) << error;
}

// "frames 3" lets three retraces pass before the next command runs, so "down A" shows only after
// the third wait_retrace.
TEST_F(HeadlessScriptTest, FramesLetThatManyRetracesPassBeforeTheNextCommand)
{
    feed("frames 3\ndown A\n");
    wait_retrace();
    wait_retrace();
    EXPECT_EQ(key_state[key_a], 0);
    wait_retrace();
    EXPECT_EQ(key_state[key_a], 1);
}

// The first command takes effect before any retrace, and each press or click then occupies one
// frame before the next command runs. Tab is down in frame 0, the left button in frame 1, and F12
// from frame 2 on.
TEST_F(HeadlessScriptTest, PressAndClickLastOneFrame)
{
    feed("press Tab\nclick left\ndown F12\n");
    poll_mouse();
    EXPECT_EQ(key_state[key_tab], 1);
    EXPECT_EQ(mouse.left, 0);
    wait_retrace();
    poll_mouse();
    EXPECT_EQ(key_state[key_tab], 0);
    EXPECT_EQ(mouse.left, 1);
    EXPECT_EQ(key_state[key_f12], 0);
    wait_retrace();
    poll_mouse();
    EXPECT_EQ(mouse.left, 0);
    EXPECT_EQ(key_state[key_f12], 1);
}

// Held keys, buttons and the mouse position persist through both frames of "frames 2". Only then
// do "up" and "release" run.
TEST_F(HeadlessScriptTest, HeldKeysAndButtonsStayUntilReleased)
{
    feed("down Shift\nhold right\nmouse 12 7\nframes 2\nup Shift\nrelease right\nframes 1\n");
    for (int i = 0; i < 2; ++i) {
        poll_mouse();
        EXPECT_EQ(key_state[key_left_shift], 1);
        EXPECT_EQ(mouse.right, 1);
        EXPECT_EQ(mouse.column, 12);
        EXPECT_EQ(mouse.row, 7);
        wait_retrace();
    }
    poll_mouse();
    EXPECT_EQ(key_state[key_left_shift], 0);
    EXPECT_EQ(mouse.right, 0);
}

// Each name maps to its scan code, and the letter names are upper case. The trailing "frames 100"
// keeps the script from running out, since reaching its end holds Esc down.
TEST_F(HeadlessScriptTest, KeyNamesReachTheirScanCodes)
{
    struct Case {
        const char* name;
        int scan_code;
    };
    const Case cases[] = {
        {"Esc", 1},   {"Tab", 15},  {"Enter", 28}, {"Space", 57}, {"Up", 72},   {"Down", 80},
        {"Left", 75}, {"Right", 77}, {"PgUp", 73}, {"PgDn", 81},  {"Home", 71}, {"End", 79},
        {"Ctrl", 29}, {"Alt", 56},  {"Shift", 42}, {"F1", 59},    {"F10", 68},  {"F11", 87},
        {"F12", 88},  {"A", 30},    {"E", 18},     {"R", 19},     {"Z", 44},
    };
    for (const Case& c : cases) {
        feed(std::string("down ") + c.name + "\nframes 100\n");
        EXPECT_EQ(key_state[static_cast<size_t>(c.scan_code)], 1) << c.name;
        wait_retrace();
        feed(std::string("up ") + c.name + "\nframes 100\n");
        EXPECT_EQ(key_state[static_cast<size_t>(c.scan_code)], 0) << c.name;
    }
}

// After "frames 2", the script ends at the second retrace: the backend reports closed and Esc is
// held. After "quit", the later "up Esc" does not release it.
TEST_F(HeadlessScriptTest, QuitAndTheEndOfTheScriptHoldEscFromThenOn)
{
    feed("frames 2\n");
    wait_retrace();
    EXPECT_EQ(key_state[key_esc], 0);
    EXPECT_FALSE(backend_closed());
    wait_retrace();
    EXPECT_TRUE(backend_closed());
    EXPECT_EQ(key_state[key_esc], 1);

    platform::reset();
    feed("# comments and blank lines are skipped\n\nquit\nup Esc\nframes 5\n");
    EXPECT_EQ(key_state[key_esc], 1);
    wait_retrace();
    EXPECT_EQ(key_state[key_esc], 1);
}

// Errors read 'line N "text": reason'. Blank lines count toward N, a trailing CR is dropped from
// the quoted text, and key names are case sensitive. A negative count is rejected as not a number.
TEST_F(HeadlessScriptTest, AWrongLineIsRefusedWithItsNumberAndText)
{
    struct Case {
        const char* script;
        const char* error;
    };
    const Case cases[] = {
        {"frames 1\njump 3\n", "line 2 \"jump 3\": unknown command"},
        {"press Foo\n", "line 1 \"press Foo\": unknown key \"Foo\""},
        {"press a\n", "line 1 \"press a\": unknown key \"a\""},
        {"click both\n", "line 1 \"click both\": unknown button \"both\""},
        {"\n\nframes\n", "line 3 \"frames\": wrong number of arguments"},
        {"frames x\n", "line 1 \"frames x\": not a number"},
        {"frames -1\n", "line 1 \"frames -1\": not a number"},
        {"mouse 3\n", "line 1 \"mouse 3\": wrong number of arguments"},
        {"mouse 3 4x\n", "line 1 \"mouse 3 4x\": not a number"},
        {"quit now\r\n", "line 1 \"quit now\": wrong number of arguments"},
        {"shot\n", "line 1 \"shot\": wrong number of arguments"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(backends::headless_feed_script(c.script, &error)) << c.script;
        EXPECT_EQ(error, c.error);
    }
}

// In the 480-line mode, with the start row at 10 and the split at 464, rows 10..38 (29 rows) fill
// the area above the split and text row 0 the last row. Each cell is written as UTF-8, and each
// row is padded to 80 characters.
TEST_F(HeadlessScriptTest, CellsFilesHoldTheShownRowsAsUtf8)
{
    test::ScratchDir scratch;
    vga_set_480_lines();
    vga_set_start_row(10);
    vga_set_split_line(464);
    const uint8_t title[] = {0x80, 'a', 'u', ' ', 0x10, ' ', 0xB3};   // "Čau ► │" in Kamenicky
    for (size_t i = 0; i < sizeof title; ++i)
        put_cell(10, static_cast<int>(i), title[i], 0x07);
    put_cell(0, 0, 'P', 0x07);
    wait_retrace();
    feed("cells screen.txt\n");
    std::string text = test::read_file("screen.txt");
    std::string blank_row(80, ' ');
    std::string first_row = "\xC4\x8C" "au \xE2\x96\xBA \xE2\x94\x82" + std::string(80 - 7, ' ');
    std::string expected = first_row + "\n";
    for (int row = 1; row < 29; ++row)
        expected += blank_row + "\n";
    expected += "P" + std::string(79, ' ') + "\n";   // below the split: text row 0
    EXPECT_EQ(text, expected);
}

// The parts of a decoded PNG that the shot test compares.
struct DecodedPng {
    int width = 0, height = 0;
    std::string rgb;   // three bytes a pixel
    bool crcs_good = true;
};

// Reads four bytes at `at` as a big-endian unsigned value, the byte order PNG uses for chunk
// lengths, sizes and CRCs.
uint32_t big_endian(const std::string& bytes, size_t at)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at]) << 24 | static_cast<uint8_t>(bytes[at + 1]) << 16
                                 | static_cast<uint8_t>(bytes[at + 2]) << 8 | static_cast<uint8_t>(bytes[at + 3]));
}

// Enough of a PNG reader for what our writer makes: RGB, filter 0.
DecodedPng decode_png(const std::string& file)
{
    // Chunks start after the 8-byte signature. Each is a 4-byte length, a 4-byte type, the data
    // and a 4-byte CRC, hence the step of 12 + length. The CRC covers the type and data.
    DecodedPng png;
    std::string idat;
    for (size_t at = 8; at + 12 <= file.size();) {
        uint32_t length = big_endian(file, at);
        std::string type = file.substr(at + 4, 4);
        const auto* crc_start = reinterpret_cast<const Bytef*>(file.data() + at + 4);
        png.crcs_good &= crc32(0, crc_start, length + 4) == big_endian(file, at + 8 + length);
        if (type == "IHDR") {
            png.width = static_cast<int>(big_endian(file, at + 8));
            png.height = static_cast<int>(big_endian(file, at + 12));
        } else if (type == "IDAT") {
            idat += file.substr(at + 8, length);
        }
        at += 12 + length;
    }
    // Every row carries one filter byte before its RGB triples, so a 64-pixel-wide image has rows
    // of 1 + 64 * 3 = 193 bytes.
    uLongf size = static_cast<uLongf>(png.height) * (1 + static_cast<uLongf>(png.width) * 3);
    std::string raw(size, '\0');
    if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &size, reinterpret_cast<const Bytef*>(idat.data()),
                   static_cast<uLong>(idat.size())) != Z_OK)
        return png;
    for (int y = 0; y < png.height; ++y)
        png.rgb += raw.substr(static_cast<size_t>(y) * (1 + static_cast<size_t>(png.width) * 3) + 1,
                              static_cast<size_t>(png.width) * 3);
    return png;
}

// Pixel byte i holds i * 7 modulo 256, so neighbouring bytes differ. Every decoded pixel is packed
// as 0xRRGGBB and compared with the shown frame.
TEST_F(HeadlessScriptTest, ShotsHoldTheFrameNowShownAsPng)
{
    test::ScratchDir scratch;
    ASSERT_TRUE(vga_set_graphics_mode(64, 40, 32));
    uint8_t* pixels = gfx_framebuffer();
    for (size_t i = 0; i < vga.framebuffer.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i * 7);
    wait_retrace();
    feed("shot picture.png\npress PrtSc\n");
    std::string file = test::read_file("picture.png");
    ASSERT_EQ(file.substr(0, 8), "\x89PNG\r\n\x1A\n");
    EXPECT_EQ(file.substr(file.size() - 8, 4), "IEND");
    DecodedPng png = decode_png(file);
    EXPECT_TRUE(png.crcs_good);
    ASSERT_EQ(png.width, 64);
    ASSERT_EQ(png.height, 40);
    ASSERT_EQ(png.rgb.size(), 64u * 40u * 3u);
    const Frame& frame = shown_frame().frame;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 64; ++x) {
            size_t at = (static_cast<size_t>(y) * 64 + static_cast<size_t>(x)) * 3;
            uint32_t rgb = static_cast<uint32_t>(static_cast<uint8_t>(png.rgb[at]) << 16
                                                 | static_cast<uint8_t>(png.rgb[at + 1]) << 8
                                                 | static_cast<uint8_t>(png.rgb[at + 2]));
            ASSERT_EQ(rgb, frame.at(x, y)) << x << "," << y;
        }
    // PrintScreen wrote the same frame under the next free screenshot name.
    EXPECT_EQ(test::read_file("pelda-0001.png"), file);
}

// A script line the program cannot read makes it print the parser's message and exit with status
// 4.
TEST_F(HeadlessScriptTest, TheProgramReportsAWrongScriptLineAndEndsWithItsOwnStatus)
{
    test::ScratchDir scratch;
    test::write_file("script.txt", "frames 2\npress Enter\nwiggle\n");
    std::filesystem::path program = test::built_program("pelda-window-check");
    ASSERT_TRUE(std::filesystem::exists(program)) << program;
    std::string output;
    int status = test::run_command("PELDA_VIDEO=headless PELDA_SCRIPT=script.txt " + program.string(), &output, true);
    EXPECT_EQ(status, 4) << "apart from the statuses of the program itself";
    EXPECT_NE(output.find("line 3 \"wiggle\": unknown command"), std::string::npos) << output;
}

// The cells file holds 30 rows of 80 three-byte characters plus a newline: 30 * 241 = 7230 bytes.
TEST_F(HeadlessScriptTest, TheProgramRunsItsScriptAndEndsAtItsEnd)
{
    test::ScratchDir scratch;
    test::write_file("script.txt", "frames 5\ncells screen.txt\npress Esc\n");
    std::filesystem::path program = test::built_program("pelda-window-check");
    std::string output;
    int status = test::run_command("PELDA_VIDEO=headless PELDA_SCRIPT=script.txt " + program.string(), &output);
    EXPECT_EQ(status, 0);
    // The script starts before the first retrace, so Esc goes down at retrace 5.
    EXPECT_EQ(output, "ready\nclosed orderly after 5 retraces\n");
    std::string cells = test::read_file("screen.txt");
    EXPECT_EQ(cells.size(), 30u * (80u * 3u + 1u));   // 0xDB is the full block, three bytes in UTF-8
}

// With no script, the end of input is reached at once and Esc is held, so the program sees its
// window closed after the first retrace.
TEST_F(HeadlessScriptTest, AProgramWithoutAScriptFindsItsWindowClosedAtOnce)
{
    std::filesystem::path program = test::built_program("pelda-window-check");
    std::string output;
    int status = test::run_command("env -u PELDA_SCRIPT PELDA_VIDEO=headless " + program.string(), &output);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(output, "ready\nclosed orderly after 1 retraces\n");
}

} // namespace
} // namespace pelda::platform
