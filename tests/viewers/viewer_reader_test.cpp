// The viewers as the reader uses them: the real program, headless, on an
// issue packed by pelda-pack with media drawn by make-sample-media. A button
// leads to a medium; after it the article must come back exactly as it was
// left, and a viewer that fails must end the reader with its message.

#include "viewer_fixture.h"

#include <gtest/gtest.h>

namespace pelda::viewers {
namespace {

using test::run_command;
using test::ScratchDir;
using test::write_file;

// An article long enough to scroll, with its only button near the end.
std::string article_text(const std::string& keyword, const std::string& reference)
{
    std::string text = "$BEGIN\n#Obsah\n";
    for (int i = 1; i <= 70; ++i)
        text += "  Radek " + std::to_string(i) + " clanku, ktery se posouva.\n";
    text += "  ~Medium~[MEDIUM]\n";
    for (int i = 71; i <= 75; ++i)
        text += "  Radek " + std::to_string(i) + "\n";
    text += "$END\n$MEDIUM\n" + keyword + "\n" + reference + "\n$END\n";
    // A picture of its own keeps the issue from being a reduced one.
    text += "$JINY\n$PIC\nother.gif\n$END\n";
    return text;
}

// Packs pelda.001 from the text in the current directory.
void pack(const std::string& text, bool reduced = false)
{
    write_file("pelda.txt", text);
    std::string output;
    const std::string command = test::built_program("pelda-pack").string() + " pelda.txt" +
                                (reduced ? " --reduced" : "") + " -o pelda.001";
    ASSERT_EQ(run_command(command, &output, true), 0) << output;
}

void make_media()
{
    std::string output;
    ASSERT_EQ(run_command(test::built_program("make-sample-media").string() + " .", &output, true), 0) << output;
    write_file("obraz.gif", test::read_file(test::input_path("gif_100x50.gif")));
    write_file("other.gif", test::read_file(test::input_path("gif_100x50.gif")));
}

// Scrolls to the end, selects the button and follows it with the keyboard;
// shots of the article before and after the medium, and of the medium.
constexpr const char* follow_and_return = "frames 90\n"
                                          "press End\n"
                                          "frames 300\n"
                                          "press Right\n"
                                          "frames 20\n"
                                          "shot before.png\n"
                                          "down Ctrl\n"
                                          "press Right\n"
                                          "up Ctrl\n"
                                          "frames 100\n"
                                          "shot medium.png\n"
                                          "press Esc\n"
                                          "frames 200\n"
                                          "shot after.png\n"
                                          "cells after.txt\n"
                                          "press Esc\n"
                                          "frames 100\n";

int run_reader(const std::string& script, std::string& output)
{
    return test::run_pelda("pelda.001 -nomouse", &output, script);
}

TEST(ReaderWithMedia, AfterEachMediumTheArticleComesBackAsItWasLeft)
{
    struct Case {
        const char* keyword;
        const char* file;
        int mode_width, mode_height;
    };
    const Case cases[] = {
        {"$PIC", "obraz.gif", 320, 200},
        {"$PNG", "noc.png", 320, 200},
        {"$JPG", "vychod.jpg", 640, 480},
        {"$FLI", "micek.fli", 320, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword);
        ScratchDir dir;
        make_media();
        pack(article_text(c.keyword, c.file));
        std::remove(c.file); // the reader must find it in the issue's media area
        std::string output;
        EXPECT_EQ(run_reader(follow_and_return, output), 0) << output;
        const Picture medium = read_png_picture("medium.png");
        EXPECT_EQ(medium.width, c.mode_width);
        EXPECT_EQ(medium.height, c.mode_height);
        const Picture before = read_png_picture("before.png");
        ASSERT_EQ(before.width, 640);
        EXPECT_TRUE(before.pixels == read_png_picture("after.png").pixels)
            << "the scroll position or the selected button changed";
        EXPECT_EQ(output.find("Chyba"), std::string::npos) << output;
    }
}

TEST(ReaderWithMedia, ACorruptPngIsPassedOverWithoutAMessage)
{
    ScratchDir dir;
    make_media();
    std::string png = test::read_file(test::input_path("png_rgb8.png"));
    const size_t idat = png.find("IDAT");
    png[idat + 6] = static_cast<char>(png[idat + 6] | 0x06); // the reserved deflate block type
    write_file("corrupt.png", png);
    pack(article_text("$PNG", "corrupt.png"));
    // Nothing to dismiss: the article is back on its own.
    const std::string script = "frames 90\npress End\nframes 300\npress Right\nframes 20\nshot before.png\n"
                               "down Ctrl\npress Right\nup Ctrl\nframes 200\nshot after.png\npress Esc\nframes 100\n";
    std::string output;
    EXPECT_EQ(run_reader(script, output), 0);
    ASSERT_EQ(read_png_picture("after.png").width, 640);
    EXPECT_TRUE(read_png_picture("before.png").pixels == read_png_picture("after.png").pixels);
    EXPECT_EQ(output.find("Chyba"), std::string::npos) << output;
}

TEST(ReaderWithMedia, AViewerFailurePrintsItsMessageAfterTheDisplayIsClosed)
{
    struct Case {
        const char* keyword;
        const char* message;
    };
    const Case cases[] = {
        {"$PIC", "\n \x10 Chyba #07: Chyba pri cteni GIFu 99999999 !\n"},
        {"$PNG", "\n \x10 Chyba #08: Chyba pri cteni PiNGu 99999999 !\n"},
        {"$JPG", "\n \x10 Chyba #13: Chyba pri cteni JPEGu 99999999 !\n"},
        {"$FLI", "\n \x10 Chyba #14: Chyba pri cteni animace 99999999 !\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword);
        ScratchDir dir;
        make_media();
        pack(article_text(c.keyword, "99999999")); // far beyond the end of the issue
        std::string output;
        EXPECT_EQ(run_reader(follow_and_return, output), 2);
        ASSERT_GE(output.size(), std::string(c.message).size());
        EXPECT_EQ(output.substr(output.size() - std::string(c.message).size()), c.message);
    }
}

TEST(ReaderWithMedia, AReducedIssueShowsTheNoticeInsteadOfTheMedium)
{
    ScratchDir dir;
    make_media();
    pack(article_text("$PIC", "obraz.gif"), true);
    std::string output;
    const std::string script = "frames 90\npress End\nframes 300\npress Right\nframes 20\n"
                               "down Ctrl\npress Right\nup Ctrl\nframes 100\ncells notice.txt\npress Esc\nframes 100\n";
    EXPECT_EQ(run_reader(script, output), 0);
    EXPECT_NE(test::read_file("notice.txt").find("jen v pln"), std::string::npos) << test::read_file("notice.txt");
}

} // namespace
} // namespace pelda::viewers
