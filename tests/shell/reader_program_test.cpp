// The reader as the user runs it: the real program, headless, driven by a
// script; what it prints when it ends, orderly or on a broken issue.

#include "common/issue_writer.h"
#include "shell/reader.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace pelda {
namespace {

using test::ScratchDir;
using test::write_file;

std::string issue_with(const std::string& text, const std::string& media = "")
{
    tools::IssueImage image;
    image.text = text;
    image.media = media;
    // The image counts as reduced exactly when no media bytes are given.
    image.reduced = media.empty();
    image.exit_screen = tools::text_screen("\n  Na shledanou!\n");
    return tools::build_deflated_issue(image);
}

// Runs pelda on `file` with the script; the output is the console's, raw.
int run_reader(const std::string& file, const std::string& script, std::string& output)
{
    return test::run_pelda(file, &output, script);
}

// What follows the start-up report.
std::string after_startup(const std::string& output)
{
    // The start-up report ends with this line, and whatever the reader prints after it is compared
    // whole.
    const std::string last = " \x10 Allegro inicializace\n";
    const size_t at = output.find(last);
    // If the line is missing, the result carries a marker and the full output, so the comparison
    // fails and shows everything that was printed.
    return at == std::string::npos ? "(no start-up report) " + output : output.substr(at + last.size());
}

// Waits for the fade-in, points at column 3 of row 0, clicks, and leaves 200 frames for the next
// article or for the failure.
const std::string click_first_row = "frames 90\nmouse 3 0\nframes 1\nclick left\nframes 200\n";

TEST(ReaderProgram, EscEndsWithTheIssuesExitScreenOnTheConsole)
{
    ScratchDir dir;
    write_file("pelda.001", issue_with("$BEGIN\n#Start\ntext\n$END\n"));
    std::string out;
    // Esc ends the run in order with exit code 0, and only the issue's exit screen follows the
    // report.
    EXPECT_EQ(run_reader("pelda.001", "frames 90\npress Esc\nframes 100\n", out), 0);
    EXPECT_EQ(after_startup(out), "\n  Na shledanou!\n") << "blank rows below the screen's text are left out";
}

TEST(ReaderProgram, APlainTextFileEndsWithoutAnExitScreen)
{
    ScratchDir dir;
    write_file("clanky.txt", "$BEGIN\n#Start\ntext\n$END\n");
    std::string out;
    // A plain text file has no exit screen, so when the right button ends the first article,
    // nothing follows the report.
    EXPECT_EQ(run_reader("clanky.txt", "frames 90\nclick right\nframes 10\n", out), 0);
    EXPECT_EQ(after_startup(out), "");
}

TEST(ReaderProgram, RenderFailuresPrintTheirMessageAfterTheDisplayHasClosed)
{
    struct Case {
        std::string text;
        std::string media;
        std::string script;
        std::string message;
    };
    // Each broken issue ends with exit code 2 and prints its message after the report. The unended
    // article and the bad button fail within ten frames without any input; the other three need
    // the click on row 0. The button message counts rows from zero, so the third text row is
    // reported as row 2.
    const Case cases[] = {
        {"$BEGIN\n#S\n  ~Kam~[MISSING]\n$END\n", "", click_first_row,
         "\n \x10 Chyba #02: Nemohu najit clanek $MISSING !\n"},
        {"$BEGIN\n#S\ntext without an end\n", "", "frames 10\n", "\n \x10 Chyba #03: Clanek $BEGIN nema konec !\n"},
        {"$BEGIN\n#S\nrow 0\nrow 1\n  ~open button\n$END\n", "", "frames 10\n",
         "\n \x10 Chyba #04: Tlacitko na 2. radce je blbe !\n"},
        {"$BEGIN\n#S\n  ~Priloha~[P]\n$END\n$P\n$EXPORT\n..\ntext\n$END\n", "", click_first_row,
         "\n \x10 Chyba #05: Pri exportu do souboru .. !\n"},
        {"$BEGIN\n#S\n  ~Data~[D]\n$END\n$D\n$EXPBIN\ndata.bin\n99999\n10\n$END\n", "0123456789", click_first_row,
         "\n \x10 Chyba #06: Pri binarnim exportu do souboru data.bin !\n"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        write_file("pelda.001", issue_with(c.text, c.media));
        std::string out;
        // The expected message goes out with the exit code check, so a failing case shows which
        // one it is.
        EXPECT_EQ(run_reader("pelda.001", c.script, out), 2) << c.message;
        EXPECT_EQ(after_startup(out), c.message);
    }
}

// --- The exit screen as terminal text --------------------------------------

std::array<uint8_t, 4000> screen_of(std::initializer_list<std::tuple<int, int, uint8_t, uint8_t>> cells)
{
    // The screen is 80 columns by 25 rows at two bytes a cell, character first and attribute
    // second; row 2, column 1 is cell 161, so it uses bytes 322 and 323.
    std::array<uint8_t, 4000> screen{};
    for (const auto& [row, column, character, attribute] : cells) {
        screen[static_cast<size_t>((row * 80 + column) * 2)] = character;
        screen[static_cast<size_t>((row * 80 + column) * 2 + 1)] = attribute;
    }
    return screen;
}

TEST(ExitScreen, ColoursFollowTheAttributesAndCharactersTheLocale)
{
    // Row 0: yellow "\x87" (c with caron) on blue; row 2: a blank cell on red,
    // then a blinking bright white 'x' on black. Row 1 is empty; rows 3 to 24 too.
    const auto screen = screen_of({{0, 0, 0x87, 0x1E}, {2, 0, 0, 0x40}, {2, 1, 'x', 0x8F}});
    // The second argument turns colour on and the third turns on UTF-8. The attribute's low four
    // bits give the foreground, the next three the background and the top bit blink: 0x1E gives 93
    // on 44, 0x40 gives 30 on 41, and 0x8F gives 97 on 40 with 5. Coloured rows end with a reset
    // and drop their trailing empty cells. An empty row stays a newline, and empty rows at the end
    // give nothing.
    EXPECT_EQ(shell::exit_screen_text(screen, true, true),
              "\x1b[0;93;44m\xC4\x8D\x1b[0m\n\n\x1b[0;30;41m \x1b[0;97;40;5mx\x1b[0m\n");
    EXPECT_EQ(shell::exit_screen_text(screen, false, true), "\xC4\x8D\n\n x\n")
        << "without colour a blank on red is only a blank";
    EXPECT_EQ(shell::exit_screen_text(screen, false, false), "\x87\n\n x\n");
}

TEST(ExitScreen, ControlBytesNeverReachTheTerminal)
{
    const auto screen = screen_of({{0, 0, 0x1B, 0x07}, {0, 1, 0x10, 0x07}, {0, 2, 0x7F, 0x07}});
    // Without UTF-8 each control byte becomes a question mark, while a zero character in the test
    // above prints as a blank.
    EXPECT_EQ(shell::exit_screen_text(screen, false, false), "???\n");
    EXPECT_EQ(shell::exit_screen_text(screen, false, true), "\xE2\x86\x90\xE2\x96\xBA\xE2\x8C\x82\n")
        << "in UTF-8 they are the glyphs the screen shows";
    // An all-zero screen prints nothing, not even a newline.
    EXPECT_EQ(shell::exit_screen_text(std::array<uint8_t, 4000>{}, true, true), "");
}

} // namespace
} // namespace pelda
