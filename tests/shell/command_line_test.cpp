// The command line: options by containment in a fixed order, file names by
// their exact extension, later words replacing earlier ones.

#include "display/font.h"
#include "platform/console.h"
#include "platform/lifecycle.h"
#include "program/options.h"
#include "shell/startup.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace pelda {
namespace {

// Shell state is reset before and after each test, and console output is captured into console so
// messages can be compared exactly.
class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override { shell::reset(); }
    void TearDown() override { shell::reset(); }

    test::CapturedConsole captured;
    std::string& console = captured.text;
};

// Each case names the flag one word must set through a pointer to member. The option may sit
// anywhere inside the word, as in "x-autoy" or "/-b&w".
TEST_F(CommandLineTest, OptionsAreFoundAnywhereInAWordInTheirOrder)
{
    struct Case {
        std::vector<std::string> words;
        bool ReaderOptions::*flag;
    };
    const Case cases[] = {
        {{"-config"}, &ReaderOptions::config},
        {{"/-b&w"}, &ReaderOptions::black_white},
        {{"x-autoy"}, &ReaderOptions::auto_switch},
        {{"-hidemouse"}, &ReaderOptions::hide_mouse},
        {{"-nomouse"}, &ReaderOptions::no_mouse},
        {{"-stdvga"}, &ReaderOptions::std_vga},
        {{"-nomidas"}, &ReaderOptions::no_midas},
        {{"-stdmode"}, &ReaderOptions::no_midas}, // -stdmode switches the sound off too
        {{"-export"}, &ReaderOptions::export_mode},
        {{"-html"}, &ReaderOptions::html},
        // "-config" is looked for first, so a word holding both sets only it
        {{"-auto-config"}, &ReaderOptions::config},
    };
    for (const Case& c : cases) {
        reset_options();
        shell::parse_command_line(c.words);
        EXPECT_TRUE(options.*(c.flag)) << c.words[0];
    }
    reset_options();
    shell::parse_command_line({"-auto-config"});
    // A word sets only the first option found in the fixed order, so "-auto-config" gives config
    // and not auto_switch.
    EXPECT_FALSE(options.auto_switch);
}

TEST_F(CommandLineTest, FileWordsGoByExactLowerCaseExtension)
{
    // Only the exact lower-case extensions count as music files, so "MUSIC.MOD" is taken as the
    // issue. Among the music words, the last one ("song.s3m") is kept.
    shell::parse_command_line({"pelda.003", "music.xm", "MUSIC.MOD", "list.lst", "song.s3m"});
    EXPECT_EQ(shell::startup.issue_name, "MUSIC.MOD");
    EXPECT_EQ(shell::startup.module_argument, "song.s3m");

    shell::reset();
    // A ".lst" word counts as the music argument and replaces "a.mod". "dir.x/b", whose dot is in
    // the directory part, becomes the issue name.
    shell::parse_command_line({"a.mod", "dir.x/b", "c.lst"});
    EXPECT_EQ(shell::startup.module_argument, "c.lst");
    EXPECT_EQ(shell::startup.issue_name, "dir.x/b");
}

TEST_F(CommandLineTest, PathPrefixIsTheWordAfterItsFirstSixCharacters)
{
    // The prefix is everything after "-path:", its six characters, taken verbatim.
    shell::parse_command_line({"-path:../../"});
    EXPECT_EQ(options.path_prefix, "../../");
    EXPECT_EQ(console, " \x10 Cesta pro HTML odkazy na obrazky: ../../\n");
}

TEST_F(CommandLineTest, UnknownOptionOrHyphenatedNamePrintsHelpAndEnds)
{
    // "my-issue.001" holds a hyphen, so it is read as an unknown option, not a file name; both
    // words print help and exit 0.
    for (const char* word : {"-?", "my-issue.001"}) {
        EXPECT_EXIT(
            {
                test::console_to_stderr();
                shell::parse_command_line({word});
            },
            ::testing::ExitedWithCode(0), "Pouziti: pelda.exe")
            << word;
    }
}

// The desktop's words come after the old ones: a word holding an old option
// word still means that option.
TEST_F(CommandLineTest, DesktopOptionsAreLastInTheOrder)
{
    shell::parse_command_line({"-fullscreen", "-scale:3", "x-aspect"});
    EXPECT_TRUE(options.fullscreen);
    EXPECT_EQ(options.window_scale, 3);
    EXPECT_TRUE(options.aspect_4_3);

    reset_options();
    // "-nomouse-fullscreen" stops at the older option, leaving fullscreen off. "-path:x-scale:2"
    // is a path whose text merely contains "-scale:".
    shell::parse_command_line({"-scale:16", "-nomouse-fullscreen", "-path:x-scale:2"});
    EXPECT_EQ(options.window_scale, 16);
    EXPECT_TRUE(options.no_mouse);
    EXPECT_FALSE(options.fullscreen);
    EXPECT_EQ(options.path_prefix, "x-scale:2");
}

TEST_F(CommandLineTest, AScaleOutsideOneToSixteenPrintsHelpAndFails)
{
    // The scale must be plain decimal 1 to 16 with no sign, leading zero, suffix or empty value.
    // Each bad form exits with exit_error, not 0.
    for (const char* word : {"-scale:0", "-scale:17", "-scale:", "-scale:2x", "-scale:-1", "-scale:002"}) {
        EXPECT_EXIT(
            {
                test::console_to_stderr();
                shell::parse_command_line({word});
            },
            ::testing::ExitedWithCode(platform::exit_error), "Pouziti: pelda.exe")
            << word;
    }
}

TEST_F(CommandLineTest, VersionPrintsTheVersionAndEnds)
{
    // "--version" wins over the later "-?": the whole output must be one line, "pelda" and a
    // dotted number.
    EXPECT_EXIT(
        {
            test::console_to_stderr();
            shell::parse_command_line({"--version", "-?"});
        },
        ::testing::ExitedWithCode(0), "^pelda [0-9]+\\.[0-9]+\n$");
}

// A font file replaces the whole glyphs it holds (16 bytes each) and keeps
// the rest; one cut inside a glyph keeps that glyph whole rather than mix
// two fonts in it. Each case says what it did.
TEST_F(CommandLineTest, AFontFileReplacesTheWholeGlyphsItHolds)
{
    struct Case {
        size_t size;
        size_t glyphs_replaced;
        const char* console;
    };
    // Whole glyphs replaced are the size divided by 16, at most 256. 5000 bytes caps at 256.
    // 2048+5 gives 128, with the 5 trailing bytes ignored. 10 bytes hold no whole glyph, and 0
    // bytes gets its own message.
    const Case cases[] = {
        {4096, 256, " \x10 Novy font: f.fnt\n"},
        {5000, 256, " \x10 Novy font: f.fnt\n"},
        {2048, 128, " \x10 Novy font: f.fnt\n \x10 Font f.fnt obsahuje jen 128 znaku z 256, ostatni zustavaji\n"},
        {2048 + 5, 128, " \x10 Novy font: f.fnt\n \x10 Font f.fnt obsahuje jen 128 znaku z 256, ostatni zustavaji\n"},
        {10, 0, " \x10 Font f.fnt neobsahuje zadny cely znak, font se nemeni\n"},
        {0, 0, " \x10 Font f.fnt je prazdny, font se nemeni\n"},
    };
    test::ScratchDir dir;
    const display::FontTable before = display::font_table();
    for (const Case& c : cases) {
        // The font table is global, so each case starts from the saved table, and the table is
        // restored after the loop.
        display::font_table() = before;
        console.clear();
        test::write_file("f.fnt", std::string(c.size, '\x5A'));
        shell::parse_command_line({"-font:f.fnt"});
        const display::FontTable& after = display::font_table();
        const size_t replaced = c.glyphs_replaced * 16;
        for (size_t i = 0; i < after.size(); ++i)
            ASSERT_EQ(after[i], i < replaced ? 0x5A : before[i]) << c.size << " bytes, byte " << i;
        EXPECT_EQ(console, c.console) << c.size;
    }
    display::font_table() = before;
}

TEST_F(CommandLineTest, AFontThatCannotBeReadEndsWithMessage12)
{
    test::ScratchDir dir;
    std::filesystem::create_directory("fonts.fnt");
    test::write_file("locked.fnt", std::string(4096, 'x'));
    std::filesystem::permissions("locked.fnt", std::filesystem::perms::none);
    // A missing file, a directory, and /proc/self/mem must each end with message 12 and exit code
    // 2. The permission-less file is only tried when the process is not the super-user.
    std::vector<std::string> names = {"c00l.fnt", "fonts.fnt", "/proc/self/mem"};
    if (geteuid() != 0) // the super-user reads any file
        names.push_back("locked.fnt");
    for (const std::string& name : names) {
        EXPECT_EXIT(
            {
                test::console_to_stderr();
                shell::parse_command_line({"-font:" + name});
            },
            ::testing::ExitedWithCode(2), "^\n \x10 Chyba #12: Font " + name + " nenalezen !\n$")
            << name;
    }
}

} // namespace
} // namespace pelda
