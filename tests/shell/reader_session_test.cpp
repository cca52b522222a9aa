// Reading sessions driven by scripts: buttons by mouse and by keyboard, the
// history and the views it restores, scrolling, the menu, the notice of an
// issue without media, the text save and the ways out.

#include "reader_fixture.h"

#include <filesystem>

namespace pelda::shell {
namespace {

using test::ScratchDir;

// BEGIN: 100 rows with buttons on rows 1, 29 and 50.
const std::string mouse_issue =
    long_article("$BEGIN", 100, {{1, "  ~Navod~[NAVOD]"}, {29, "  ~Skryty~[NAVOD]"}, {50, "  ~Dale~[A]"}}) +
    lines({"$NAVOD", "#Navod", "navod text", "  ~Zpet~[|1]", "$END"}) +
    lines({"$A", "#A", "a text", "  ~Na B~[B]", "$END"}) +
    lines({"$B", "#B", "b text", "  ~Zpet o dva~[|2]", "  ~Znovu~[|0]", "$END"});

// BEGIN: 100 rows, buttons only below the first screen, on rows 50 and 90.
const std::string keyboard_issue =
    long_article("$BEGIN", 100, {{50, "  ~Dale~[NAVOD]"}, {90, "  ~Konec~[NAVOD]"}}) +
    lines({"$NAVOD", "#Navod", "navod text", "$END"});

const std::string settle = "frames 90\n";        // the first article faded in
const std::string after_change = "frames 120\n";  // one article faded out, the next in

// Moves the pointer, gives it one frame to be seen, clicks, and then waits out the change of
// article.
std::string click_at(int column, int row)
{
    return "mouse " + std::to_string(column) + " " + std::to_string(row) + "\nframes 1\nclick left\n" + after_change;
}

// Cuts a dumped row to its first n characters, so a check names only the text it cares about.
std::string start_of(const std::string& row, size_t n)
{
    return row.substr(0, n);
}

TEST_F(ReaderTest, TheFirstArticleIsShownWithTheStatusLineAndEscFadesOut)
{
    ScratchDir dir;
    load_issue(mouse_issue);
    // The dump holds all 30 screen rows, and the status line on row 29 carries the article's name.
    run_session(settle + "cells first.txt\npress Esc\nframes 300\n");
    std::vector<std::string> shown = cells_file("first.txt");
    ASSERT_EQ(shown.size(), 30u);
    EXPECT_EQ(start_of(shown[0], 8), "line 0  ");
    EXPECT_EQ(start_of(shown[1], 7), "  Navod");
    EXPECT_NE(shown[29].find("[ BEGIN ]"), std::string::npos) << shown[29];
    EXPECT_EQ(start_of(shown[29], 13), " [0123456789]");

    // Esc leaves BEGIN's entry at history_top 0 and ends with a fade, before the script runs out.
    EXPECT_TRUE(reader.quit);
    EXPECT_EQ(history.history_top, 0);
    EXPECT_TRUE(display::display_state.dark) << "Esc fades the text out";
    EXPECT_FALSE(backends::headless_script_done()) << "the reader ended on Esc, not at the script's end";
}

TEST_F(ReaderTest, TheRightButtonOnTheFirstArticleEndsAtOnce)
{
    load_issue(mouse_issue);
    // The right button pops the only entry, leaving history_top at -1, and the reader ends without
    // the fade.
    run_session(settle + "click right\nframes 300\n");
    EXPECT_TRUE(reader.quit);
    EXPECT_EQ(history.history_top, -1);
    EXPECT_FALSE(display::display_state.dark) << "no fade";
    EXPECT_FALSE(backends::headless_script_done());
}

TEST_F(ReaderTest, AClickFollowsAButtonAndTheRightButtonComesBack)
{
    ScratchDir dir;
    load_issue(mouse_issue);
    // Row 1 holds the Navod button, and the right button in $NAVOD pops back to BEGIN.
    run_session(settle + click_at(3, 1) + "cells navod.txt\nclick right\n" + after_change + "cells back.txt\n");
    std::vector<std::string> navod = cells_file("navod.txt");
    ASSERT_EQ(navod.size(), 30u);
    EXPECT_EQ(start_of(navod[0], 10), "navod text");
    EXPECT_NE(navod[29].find("[ Navod ]"), std::string::npos);
    EXPECT_EQ(start_of(cells_file("back.txt")[0], 6), "line 0");
    EXPECT_EQ(history.history_top, 0);
    // Going back lowers history_top but leaves the popped entry in its slot.
    EXPECT_EQ(history.entries[1].article, "$NAVOD");
    EXPECT_EQ(reader.current_article, "$BEGIN");
}

TEST_F(ReaderTest, AClickOnTheStatusLineFollowsNoButtonHiddenBehindIt)
{
    load_issue(mouse_issue);
    // The status line covers row 29, where BEGIN has a button, so the click leaves the history and
    // the article as they were.
    run_session(settle + "mouse 3 29\nclick left\nframes 3\n");
    EXPECT_EQ(history.history_top, 0);
    EXPECT_EQ(reader.current_article, "$BEGIN");
}

TEST_F(ReaderTest, GoingBackRestoresTheViewAndTheMouse)
{
    load_issue(mouse_issue);
    // Page Down shows rows 30 to 59; the button of row 50 is on screen row 20.
    run_session(settle + "press PgDn\nframes 40\n" + click_at(3, 20) + "click right\n" + after_change);
    // Position counts scan lines at 16 a row, so top row 30 gives 480. The view and the pointer
    // stored when BEGIN was left come back with it.
    EXPECT_EQ(history.entries[1].article, "$A");
    EXPECT_EQ(history.history_top, 0);
    EXPECT_EQ(drv().position, 480);
    EXPECT_EQ(drv().top_line, 30);
    EXPECT_EQ(display::display_state.start_row, 38);
    platform::poll_mouse();
    EXPECT_EQ(platform::mouse.column, 3);
    EXPECT_EQ(platform::mouse.row, 20);
}

TEST_F(ReaderTest, BackTargetsGoBackByTheirCount)
{
    struct Case {
        int row;                 // the button clicked in $B
        int history_top;
        const char* article;
        int position;
    };
    // The first clicks push $A at 1 and $B at 2; in $B, row 1 holds the |2 button and row 2 holds
    // the |0 button.
    const Case cases[] = {
        {1, 0, "$BEGIN", 480},  // |2: two entries down, with the view BEGIN was left in
        {2, 2, "$B", 0},        // |0: $B again, from the view stored in its entry
    };
    for (const Case& c : cases) {
        reset_all();
        load_issue(mouse_issue);
        // PgDn and the click on row 20 go to $A, the click on row 1 of $A goes to $B, and c.row
        // picks the back button in $B.
        run_session(settle + "press PgDn\nframes 40\n" + click_at(3, 20) + click_at(3, 1) + click_at(3, c.row));
        EXPECT_EQ(history.history_top, c.history_top) << c.row;
        EXPECT_EQ(reader.current_article, c.article) << c.row;
        EXPECT_EQ(drv().position, c.position) << c.row;
    }
}

TEST_F(ReaderTest, FollowingFromTheFortiethEntryDropsTheOldest)
{
    // Row 0 of both articles is a button to $A, so every click pushes another $A.
    load_issue(lines({"$BEGIN", "#Start", "  ~Dal~[A]", "$END", "$A", "#A", "  ~Znovu~[A]", "$END"}));
    std::string script = settle;
    // BEGIN plus 41 pushes is more entries than the history holds, so the top stays at its last
    // slot and the oldest entries are shifted out.
    for (int i = 0; i < 41; ++i)
        script += click_at(3, 0);
    run_session(script);
    EXPECT_EQ(history.history_top, history_capacity - 1);
    EXPECT_EQ(history.entries[0].article, "$A") << "$BEGIN was dropped";
    EXPECT_EQ(reader.current_article, "$A");
}

class KeyboardReaderTest : public ReaderTest {
protected:
    void SetUp() override
    {
        ReaderTest::SetUp();
        // The mouse is turned off both in the options and on the platform before the keyboard
        // issue is loaded.
        options.no_mouse = true;
        platform::mouse_go_without();
        load_issue(keyboard_issue);
    }

    static uint8_t link_background(int row)
    {
        // The buttons start at column 2, after two spaces, and the high four bits of the attribute
        // there are the background.
        return static_cast<uint8_t>(article::state.cell_buffer.row(row)[2].attribute >> 4);
    }
};

TEST_F(KeyboardReaderTest, RightWithNoButtonInViewSelectsTheNextOneBelowAndScrollsToIt)
{
    // Neither button is in the first view, so Right selects link 0, the button on row 50, and
    // scrolls until it shows.
    run_session(settle + "press Right\nframes 30\n");
    EXPECT_EQ(article::state.selected_link, 0);
    EXPECT_EQ(link_background(50), article::selected_background);
    EXPECT_EQ(link_background(90), article::link_background);
    EXPECT_EQ(drv().top_line, 22) << "bottom (top + 29) just passes row 50";
}

TEST_F(KeyboardReaderTest, LeftAfterRightSelectsThePreviousButtonAndScrollsBackToIt)
{
    // The second Right selects the button on row 90 and scrolls there; Left goes back to link 0
    // and scrolls up again to row 50.
    run_session(settle + "press Right\nframes 30\npress Right\nframes 40\npress Left\nframes 40\n");
    EXPECT_EQ(article::state.selected_link, 0);
    EXPECT_GE(drv().top_line, 48);
    EXPECT_LT(drv().top_line, 50) << "the button's row is below the top row";
}

TEST_F(KeyboardReaderTest, CtrlRightFollowsTheSelectionAndCtrlLeftComesBackToIt)
{
    ScratchDir dir;
    // Ctrl with Right follows the selected button to $NAVOD, and Ctrl with Left goes back.
    run_session(settle + "press Right\nframes 30\ndown Ctrl\npress Right\nup Ctrl\n" + after_change +
                "cells navod.txt\ndown Ctrl\npress Left\nup Ctrl\n" + after_change);
    EXPECT_EQ(start_of(cells_file("navod.txt")[0], 10), "navod text");
    EXPECT_EQ(history.entries[1].article, "$NAVOD");
    EXPECT_EQ(history.history_top, 0);
    EXPECT_EQ(article::state.selected_link, 0) << "the selection comes back with the view";
    EXPECT_EQ(link_background(50), article::selected_background);
    EXPECT_EQ(drv().top_line, 22);
}

// The view's first and last rows are never picked for the selection (a row
// half scrolled away would be); buttons there are reached with Left and
// Right. Kept as the reader always had it.
TEST_F(KeyboardReaderTest, ButtonsOnTheTopRowAreReachedWithLeftNotPickedAtTheStart)
{
    // Row 0 holds links 0 and 1, and row 1 holds link 2.
    const std::string issue = lines({"$BEGIN", "#Obsah", "  ~Prvni~[NAVOD] ~Druhy~[NAVOD]", "  ~Treti~[NAVOD]",
                                     "$END", "$NAVOD", "#Navod", "navod text", "$END"});
    load_issue(issue);
    run_session(settle);
    EXPECT_EQ(article::state.selected_link, 2) << "the first button below the top row";

    reset_all();
    options.no_mouse = true;
    load_issue(issue);
    // Two presses of Left step from link 2 to link 0 on the top row.
    run_session(settle + "press Left\nframes 5\npress Left\nframes 5\n");
    EXPECT_EQ(article::state.selected_link, 0);
    EXPECT_EQ(link_background(0), article::selected_background);
}

TEST_F(KeyboardReaderTest, CtrlRightWithoutASelectionDoesNothing)
{
    // No button is in the first view, so nothing is selected, and Ctrl with Right neither follows
    // nor scrolls.
    run_session(settle + "down Ctrl\npress Right\nup Ctrl\nframes 30\n");
    EXPECT_EQ(history.history_top, 0);
    EXPECT_EQ(drv().top_line, 0);
}

TEST_F(ReaderTest, ScrollKeysMoveTheViewAndTheGauge)
{
    load_issue(mouse_issue);
    run_session(settle + "press End\nframes 60\n");
    // The 100 rows plus the blank one, less the 30 on screen, leave 71 rows of 16 scan lines, so
    // the limit is 1136.
    EXPECT_EQ(drv().limit, (101 - 30) * 16);
    EXPECT_EQ(drv().position, drv().limit);
    EXPECT_EQ(display::panel_buffer.line(0)[77].character, display::gauge_full);

    reset_all();
    load_issue(mouse_issue);
    // Down is held for ten frames and then released.
    run_session(settle + "down Down\nframes 10\nup Down\nframes 2\n");
    EXPECT_GT(drv().position, 0);
    EXPECT_EQ(drv().position % 8, 0) << "eight scan lines a step";
}

TEST_F(ReaderTest, TabHidesAndShowsTheStatusLine)
{
    ScratchDir dir;
    load_issue(mouse_issue);
    // Tab hides the status line, so row 29 shows the article; the second Tab brings the status
    // line back.
    run_session(settle + "press Tab\nframes 30\ncells hidden.txt\npress Tab\nframes 30\n");
    EXPECT_EQ(start_of(cells_file("hidden.txt")[29], 8), "  Skryty") << "the article's row 29";
    // After the second Tab the status line is shown again, and the driver keeps one panel line for
    // it.
    EXPECT_EQ(display::reader_view.status_line_shown, 1);
    EXPECT_EQ(drv().panel_lines, 1);
}

TEST_F(ReaderTest, AltEWritesTheArticleAsBeginTxt)
{
    ScratchDir dir;
    load_issue(mouse_issue);
    // Alt with E writes the article as plain text, in a file named after the article without its
    // $.
    run_session(settle + "down Alt\npress E\nup Alt\nframes 5\n");
    const std::string saved = test::read_file("BEGIN.txt");
    EXPECT_EQ(saved.size(), 101u * 82u) << "100 rows and the blank one, 80 characters and CR LF each";
    EXPECT_EQ(saved.substr(0, 6), "line 0");
    // Each row is padded to 80 characters, so the first CR LF starts at offset 80.
    EXPECT_EQ(saved.substr(80, 2), "\r\n");
}

// The window's pointer is absolute: the menu's labels act where the screen
// shows them, whatever the layout, and a click above the menu does nothing.
TEST_F(ReaderTest, AClickOnAVisibleMenuLabelRunsItInEveryLayout)
{
    struct Layout {
        const char* what;
        bool std_vga, std_mode;
        int screen_lines;
    };
    for (const Layout& layout : {Layout{"80x30", false, false, 30}, Layout{"80x25", true, false, 25},
                                 Layout{"-stdmode", false, true, 25}}) {
        SCOPED_TRACE(layout.what);
        ScratchDir dir;
        reset_all();
        options.std_vga = layout.std_vga;
        options.std_mode = layout.std_mode;
        load_issue(mouse_issue);
        const int labels = layout.screen_lines - 2; // panel line 6 of the eight at the bottom
        const std::string menu_open = settle + "press F12\nframes 40\n";
        // "Pokracuj" (columns 48-61) closes the menu; the reader goes on.
        run_session(menu_open + "mouse 55 " + std::to_string(labels) + "\nframes 1\nclick left\nframes 40\n" +
                    "cells closed.txt\nmouse 70 5\nframes 1\nclick left\nframes 40\n");
        EXPECT_TRUE(backends::headless_script_done()) << "neither click ended the reader";
        EXPECT_EQ(cells_file("closed.txt")[static_cast<size_t>(labels)].find("DOS"), std::string::npos)
            << "the menu has closed";

        // "DOS" (columns 63-76) ends it; the same click higher up does not.
        reset_all();
        options.std_vga = layout.std_vga;
        options.std_mode = layout.std_mode;
        load_issue(mouse_issue);
        // While the menu is open, the click on row 5 does nothing, and the same column on the
        // label row hits DOS and ends the reader.
        run_session(menu_open + "mouse 70 5\nframes 1\nclick left\nframes 20\ncells open.txt\nmouse 70 " +
                    std::to_string(labels) + "\nframes 1\nclick left\nframes 300\n");
        EXPECT_NE(cells_file("open.txt")[static_cast<size_t>(labels)].find("DOS"), std::string::npos)
            << "a click above the menu leaves it open";
        EXPECT_TRUE(reader.quit);
        // The reader quit before the script ran out.
        EXPECT_FALSE(backends::headless_script_done());
    }
}

// Issues without media show a notice instead of their pictures.
TEST_F(ReaderTest, APictureShowsTheSameArticleAgainWithTheNoticeForASecond)
{
    const std::string text =
        lines({"$BEGIN", "#Obsah", "  ~Obrazek~[OBR]", "$END", "$OBR", "$PIC", "0", "$END"});
    ScratchDir dir;
    load_issue(text, issue::IssueKind::Deflated, 0);
    // The click opens the picture article, and BEGIN comes back with its title on row 28 and the
    // notice on row 29.
    run_session(settle + click_at(3, 0) + "cells notice.txt\nframes 200\ncells after.txt\n");
    const std::vector<std::string> notice = cells_file("notice.txt");
    ASSERT_EQ(notice.size(), 30u);
    EXPECT_NE(notice[28].find("[ Obsah ]"), std::string::npos);
    EXPECT_NE(notice[29].find("■ Obrázky, animace a data na export jsou jen v plné verzi ■"), std::string::npos)
        << notice[29];
    // After 200 more frames the notice has gone from row 29.
    EXPECT_EQ(cells_file("after.txt")[29].find("Obrázky"), std::string::npos);
    // The picture article leaves no history entry, so the top stays at BEGIN's 0.
    EXPECT_EQ(history.history_top, 0);
    EXPECT_EQ(reader.current_article, "$BEGIN");
}

TEST_F(ReaderTest, AFirstArticleThatIsAPictureIsShownAndTheReaderEnds)
{
    ScratchDir dir;
    load_issue(lines({"$BEGIN", "$PIC", "0", "$END"}));
    // A picture as the first article shows the notice and then ends the reader, with nothing left
    // in the history and the script not yet run out.
    run_session("frames 110\ncells lone.txt\nframes 400\n");
    EXPECT_NE(cells_file("lone.txt")[29].find("Obrázky"), std::string::npos);
    EXPECT_TRUE(reader.quit);
    EXPECT_EQ(history.history_top, -1);
    EXPECT_FALSE(backends::headless_script_done());
}

// With the sound system the retrace timer counts the frames; an idle pass
// waits for its count like a scroll step does, so the loop never spins.
TEST_F(ReaderTest, WithTheRetraceTimerEveryPassWaitsForAFrame)
{
    ScratchDir dir;
    options.no_midas = false;
    // Installing the retrace callbacks with rate480 makes frame_counter count the frames.
    display::install_retrace_callbacks(display::display_state.rate480);
    load_issue(mouse_issue);
    run_session(settle + "frames 300\ncells idle.txt\n" + click_at(3, 1) + "cells navod.txt\n");
    EXPECT_TRUE(backends::headless_script_done());
    // The script waits 90 + 300 + 1 + 120 = 511 frames, so the timer counts at least 500 of them.
    EXPECT_GE(display::display_state.frame_counter, 500u);
    EXPECT_EQ(start_of(cells_file("idle.txt")[0], 6), "line 0");
    EXPECT_EQ(start_of(cells_file("navod.txt")[0], 10), "navod text");
}

TEST_F(ReaderTest, TheCopyDriverReadsTheSameWay)
{
    ScratchDir dir;
    // std_mode uses the copy driver, which has 25 screen rows.
    options.std_mode = true;
    load_issue(mouse_issue);
    run_session(settle + "press Down\nframes 10\ncells down.txt\npress Up\nframes 10\n" + click_at(3, 1) +
                "cells navod.txt\n");
    const std::vector<std::string> down = cells_file("down.txt");
    ASSERT_EQ(down.size(), 25u);
    EXPECT_EQ(start_of(down[0], 7), "  Navod") << "one line down";
    EXPECT_EQ(start_of(cells_file("navod.txt")[0], 10), "navod text");
    // The click pushes $NAVOD above BEGIN, so history_top is 1.
    EXPECT_EQ(history.history_top, 1);
}

} // namespace
} // namespace pelda::shell
