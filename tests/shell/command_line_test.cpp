// The command line: options by containment in a fixed order, file names by
// their exact extension, later words replacing earlier ones.

#include "display/font.h"
#include "platform/console.h"
#include "program/options.h"
#include "shell/startup.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace pelda {
namespace {

class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override { shell::reset(); }
    void TearDown() override { shell::reset(); }

    test::CapturedConsole captured;
    std::string& console = captured.text;
};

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
    EXPECT_FALSE(options.auto_switch);
}

TEST_F(CommandLineTest, FileWordsGoByExactLowerCaseExtension)
{
    shell::parse_command_line({"pelda.003", "music.xm", "MUSIC.MOD", "list.lst", "song.s3m"});
    EXPECT_EQ(shell::startup.issue_name, "MUSIC.MOD");
    EXPECT_EQ(shell::startup.module_argument, "song.s3m");

    shell::reset();
    shell::parse_command_line({"a.mod", "dir.x/b", "c.lst"});
    EXPECT_EQ(shell::startup.module_argument, "c.lst");
    EXPECT_EQ(shell::startup.issue_name, "dir.x/b");
}

TEST_F(CommandLineTest, PathPrefixIsTheWordAfterItsFirstSixCharacters)
{
    shell::parse_command_line({"-path:../../"});
    EXPECT_EQ(options.path_prefix, "../../");
    EXPECT_EQ(console, " \x10 Cesta pro HTML odkazy na obrazky: ../../\n");
}

TEST_F(CommandLineTest, UnknownOptionOrHyphenatedNamePrintsHelpAndEnds)
{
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

TEST_F(CommandLineTest, ShortFontFileReplacesOnlyTheGlyphsItHolds)
{
    test::ScratchDir dir;
    display::FontTable before = display::font_table();
    test::write_file("half.fnt", std::string(2048, '\x5A'));
    shell::parse_command_line({"-font:half.fnt"});
    const display::FontTable& after = display::font_table();
    for (size_t i = 0; i < 2048; ++i)
        ASSERT_EQ(after[i], 0x5A) << i;
    for (size_t i = 2048; i < after.size(); ++i)
        ASSERT_EQ(after[i], before[i]) << i;
    EXPECT_EQ(console, " \x10 Novy font: half.fnt\n");
    display::font_table() = before;
}

TEST_F(CommandLineTest, MissingFontFileEndsWithMessage12)
{
    test::ScratchDir dir;
    EXPECT_EXIT(
        {
            test::console_to_stderr();
            shell::parse_command_line({"-font:c00l.fnt"});
        },
        ::testing::ExitedWithCode(2), "Chyba #12: Font c00l\\.fnt nenalezen !");
}

} // namespace
} // namespace pelda
