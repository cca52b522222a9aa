// The status line, the gauge, the module buttons, the menu and the title
// overlay, checked cell by cell in the panel buffer and on the screen.

#include "driver_fixture.h"

#include "issue/issue.h"
#include "support/test_support.h"

#include <sstream>

namespace pelda::display {
namespace {

// A music list for the panel to show: three modules, switchable.
struct FakeMusic {
    // current of -1 means no module is playing. switched records each switch_module argument in
    // call order, and text_saves counts text_save calls.
    int current = -1;
    std::vector<int> switched;
    int text_saves = 0;
};

// Global so the capture-less hook lambdas can reach it. SetUp replaces it with a fresh value for
// every test.
FakeMusic music;

class StatusBarTest : public DriverTest {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        music = FakeMusic{};
        panel_hooks.current_module = [] { return music.current; };
        panel_hooks.module_count = [] { return 3; };
        panel_hooks.module_file_name = [](int i) { return std::string(i == 0 ? "music/SONG.XM" : i == 1 ? "b.mod" : "c.s3m"); };
        // Only 0 to 2 become the current module and 10 stops the music. Any other number, such as
        // 9, is recorded but changes nothing, like a list of three modules would.
        panel_hooks.switch_module = [](int n) {
            music.switched.push_back(n);
            if (n < 3)
                music.current = n;
            if (n == 10)
                music.current = -1;
        };
        panel_hooks.text_save = [] { ++music.text_saves; };
    }

    // Unlike the helper in the panel test, zero characters are not replaced, so the strings
    // compare raw cell bytes.
    static std::string characters(int line)
    {
        std::string s;
        for (int c = 0; c < article::row_cells; ++c)
            s += static_cast<char>(panel_buffer.line(line)[c].character);
        return s;
    }

    static uint8_t attribute(int line, int column) { return panel_buffer.line(line)[column].attribute; }

    // Brings a numbered article of `rows` lines on screen at position 0, with the status line and
    // gauge drawn and the panel left at status-line height. The gauge and menu tests start from
    // that state.
    static void show_article(int rows)
    {
        load_numbered_article(rows);
        driver().open();
        driver().set_position(0);
        driver().present();
        draw_status_line();
        draw_gauge();
        driver().reveal();
        driver().set_panel(panel_status);
    }

    // The pointer over the cell of the open menu that mouse row `row` of
    // the menu stands for: the menu's seven lines are the bottom ones of the
    // screen, under the status line.
    static std::string point_at_menu(int column, int row)
    {
        const int screen_row = driver().screen_lines - panel_menu + 1 + row;
        return "mouse " + std::to_string(column) + " " + std::to_string(screen_row) + "\n";
    }

    static void feed(const std::string& script)
    {
        std::string error;
        // ASSERT_TRUE in a void helper returns only from feed. The calling test carries on after a
        // failed script.
        ASSERT_TRUE(backends::headless_feed_script(script, &error)) << error;
    }
};

TEST_F(StatusBarTest, StatusLineCentresTheTitleBetweenBracketsAndDropsOneWiderThanTheLine)
{
    // Columns 0 to 12 hold the module digits, columns 13 to 66 the title area, and 67 to 79 the
    // gauge with ten empty marks.
    const std::string frame_left = " [0123456789]";
    const std::string gauge = "[" + std::string(10, '\xF9') + "] ";
    struct Case {
        std::string title;
        std::string middle;  // columns 13 to 66
    };
    const std::string eighty(80, 'T');
    // "[ Obsah ]" is 9 wide. Centring it in 54 columns leaves 45 spaces, split 22 before and 23
    // after. An 81-character title does not fit and leaves the middle blank.
    const Case cases[] = {
        {"", std::string(54, ' ')},
        {"Obsah", std::string(22, ' ') + "[ Obsah ]" + std::string(23, ' ')},
        {std::string(81, 'T'), std::string(54, ' ')},
    };
    for (const Case& c : cases) {
        article::state.article_title = c.title;
        draw_status_line();
        EXPECT_EQ(characters(0), frame_left + c.middle + gauge) << c.title.size();
        EXPECT_EQ(attribute(0, 1), bracket_attribute);
        EXPECT_EQ(attribute(0, 12), bracket_attribute);
        EXPECT_EQ(attribute(0, 67), bracket_attribute);
        EXPECT_EQ(attribute(0, 78), bracket_attribute);
        EXPECT_EQ(attribute(0, 37), status_attribute);
    }
    // Exactly 80 characters are drawn across the whole line, digits and gauge included, all in the
    // status attribute.
    article::state.article_title = eighty;
    draw_status_line();
    EXPECT_EQ(characters(0), eighty) << "eighty characters fill the line; the brackets fall outside it";
    EXPECT_EQ(attribute(0, 0), status_attribute);
    EXPECT_EQ(attribute(0, 79), status_attribute);
}

TEST_F(StatusBarTest, GaugeFillsByPositionAndMarksTheModulePlaying)
{
    show_article(10);
    draw_gauge();
    // Ten rows fit on one screen, so the whole article counts as shown and all ten gauge marks are
    // full.
    EXPECT_EQ(characters(0).substr(68, 10), std::string(10, '\xFE')) << "an article on one screen is all shown";
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(attribute(0, 2 + k), status_attribute) << "no module playing";

    show_article(299);
    draw_gauge();
    EXPECT_EQ(characters(0).substr(68, 10), std::string(10, '\xF9')) << "the top of a long one";
    // At half the scroll limit, 5 of the 10 marks are full. Module 2 lights its digit, at column 2
    // + 2 = 4, in the full-gauge attribute, while column 3 keeps the status attribute.
    driver().set_position(driver().limit / 2);
    music.current = 2;
    draw_gauge();
    EXPECT_EQ(characters(0).substr(68, 10), std::string(5, '\xFE') + std::string(5, '\xF9'));
    EXPECT_EQ(attribute(0, 68), gauge_full_attribute);
    EXPECT_EQ(attribute(0, 73), status_attribute);
    EXPECT_EQ(attribute(0, 4), gauge_full_attribute);
    EXPECT_EQ(attribute(0, 3), status_attribute);
}

TEST_F(StatusBarTest, ModuleButtonsCentreTheFileNameInTheirField)
{
    // Only the base name after the last backslash is shown. Seven characters centred in a
    // 14-column field leave 4 spaces before and 3 after.
    panel_hooks.module_file_name = [](int) { return std::string("C:\\MODS\\SONG.XM"); };
    music.current = 6;
    draw_module_button(0);
    draw_module_button(6);
    EXPECT_EQ(characters(2).substr(3, 14), "    SONG.XM   ");
    EXPECT_EQ(characters(2).substr(7, 7), "SONG.XM") << "module 0 from column 7 of line 2";
    EXPECT_EQ(attribute(2, 3), module_field_attribute);
    EXPECT_EQ(characters(4).substr(22, 7), "SONG.XM") << "module 6 from column 22 of line 4";
    EXPECT_EQ(attribute(4, 18), current_module_attribute);
    EXPECT_EQ(attribute(4, 31), current_module_attribute);
}

TEST_F(StatusBarTest, MenuTemplateFramesFieldsAndLabels)
{
    show_article(99);
    feed("frames 40\npress Esc\n");
    EXPECT_EQ(run_menu(), 0);
    EXPECT_EQ(characters(1), "\xDA" + std::string(78, '\xC4') + "\xBF");
    EXPECT_EQ(characters(5), "\xC3" + std::string(78, '\xC4') + "\xB4");
    EXPECT_EQ(characters(7), "\xC0" + std::string(78, '\xC4') + "\xD9");
    EXPECT_EQ(characters(3), "\xB3" + std::string(78, ' ') + "\xB3");
    EXPECT_EQ(characters(6), "\xB3      Export        Redakce         Ticho         Pokra\x87uj         DOS        \xB3");
    for (int column = 0; column < 80; ++column) {
        // Fields are 14 wide with one-column gaps, starting at 3, 18, 33, 48 and 63. A column is
        // inside a field when (column - 3) % 15 < 14, up to column 76.
        const int in_field = column >= 3 && column <= 76 && (column - 3) % 15 < 14;
        EXPECT_EQ(attribute(3, column), menu_frame_attribute) << column;
        EXPECT_EQ(attribute(1, column), menu_frame_attribute) << column;
        // On the action line, these seven columns take the key attribute, the rest of each field
        // the field attribute, and gaps and frame the frame attribute.
        const bool grey = column == 7 || column == 21 || column == 35 || column == 36 || column == 37 ||
                          column == 51 || column == 68;
        EXPECT_EQ(attribute(6, column), grey ? action_key_attribute : in_field ? action_field_attribute : menu_frame_attribute)
            << column;
    }
    EXPECT_EQ(characters(2).substr(7, 7), "SONG.XM");
    EXPECT_EQ(attribute(4, 3), module_field_attribute) << "an empty field of the second module line";
    EXPECT_EQ(attribute(2, 17), menu_frame_attribute);
}

TEST_F(StatusBarTest, ClicksOutsideTheFieldsDoNothing)
{
    show_article(99);
    std::string script = "frames 40\n";
    // Each click lands on the frame (columns 0 to 2 and 77 to 79) or on a gap between fields. The
    // script reaching its end proves the menu stayed open until the final Esc.
    for (int row : {1, 3, 5})
        for (int column : {0, 1, 2, 17, 32, 47, 62, 77, 78, 79})
            script += point_at_menu(column, row) + "click left\nframes 2\n";
    script += "press Esc\n";
    feed(script);
    EXPECT_EQ(run_menu(), 0);
    EXPECT_TRUE(music.switched.empty());
    EXPECT_EQ(music.text_saves, 0);
    EXPECT_TRUE(backends::headless_script_done()) << "the menu stayed open to the end";
}

TEST_F(StatusBarTest, FieldsSwitchModulesAndRunTheirActions)
{
    struct Case {
        int column, row;
        int result;
        std::vector<int> switched;
        int text_saves;
        bool ends_by_itself;
    };
    // Column 31 is the last column of field 1 and 76 the last of field 4. ends_by_itself means the
    // menu closed before the final Esc was read, and result 1 comes only from DOS.
    const Case cases[] = {
        {3, 1, 0, {0}, 0, false},       // module 0
        {31, 1, 0, {1}, 0, false},      // module 1
        {76, 3, 0, {9}, 0, false},      // module 9: beyond the list, the music ignores it
        {16, 5, 0, {}, 1, true},        // Export: the text save, then the menu closes
        {25, 5, 0, {}, 0, false},       // Redakce in a plain text file: nothing
        {40, 5, 0, {10}, 0, false},     // Ticho
        {55, 5, 0, {}, 0, true},        // Pokracuj
        {70, 5, 1, {}, 0, true},        // DOS
    };
    for (const Case& c : cases) {
        // Re-running SetUp gives each case a fresh FakeMusic and fresh hooks.
        SetUp();
        show_article(99);
        feed("frames 40\n" + point_at_menu(c.column, c.row) +
             "hold left\nframes 1\nrelease left\nframes 100\npress Esc\n");
        EXPECT_EQ(run_menu(), c.result) << c.column << "," << c.row;
        EXPECT_EQ(music.switched, c.switched) << c.column << "," << c.row;
        EXPECT_EQ(music.text_saves, c.text_saves) << c.column << "," << c.row;
        EXPECT_EQ(backends::headless_script_done(), !c.ends_by_itself) << c.column << "," << c.row;
        EXPECT_EQ(driver().panel_lines, panel_status) << "the menu slides shut";
    }
}

TEST_F(StatusBarTest, ChangingTheModuleRedrawsItsButtonAndDigit)
{
    show_article(99);
    music.current = 0;
    // Column 20 of row 1 is module 1's field. The highlight moves from field 0 to field 1, and the
    // status digit from column 2 to column 3.
    feed("frames 40\n" + point_at_menu(20, 1) + "hold left\nframes 1\nrelease left\nframes 2\npress Esc\n");
    EXPECT_EQ(run_menu(), 0);
    EXPECT_EQ(attribute(2, 18), current_module_attribute);
    EXPECT_EQ(attribute(2, 3), module_field_attribute);
    EXPECT_EQ(attribute(0, 3), gauge_full_attribute);
    EXPECT_EQ(attribute(0, 2), status_attribute);
}

TEST_F(StatusBarTest, TitleOverlayShowsTheTitleBoxOverTheArticleUntilTheRightButton)
{
    test::ScratchDir dir;
    show_article(99);
    // Scrolling a page makes top non-zero, so the checks below show the overlay uses rows of the
    // current view.
    driver().scroll(+1, scroll_page);
    const int top = driver().top_line;
    issue::state.kind = issue::IssueKind::Deflated;
    const char* title = "REDAKCE";
    for (int i = 0; i < 7; ++i) {
        // title_screen holds 80-column cell pairs, character then attribute. This writes "REDAKCE"
        // into row 2 from column 10.
        issue::state.title_screen[static_cast<size_t>((2 * 80 + 10 + i) * 2)] = static_cast<uint8_t>(title[i]);
        issue::state.title_screen[static_cast<size_t>((2 * 80 + 10 + i) * 2 + 1)] = 0x1E;
    }
    issue::state.title_box = {2, 2, 10, 16};
    // cells dumps the screen to overlay.txt while the overlay is up, and the right click then ends
    // show_credits.
    feed("frames 3\ncells overlay.txt\nclick right\nframes 3\n");
    show_credits();

    std::istringstream overlay(test::read_file("overlay.txt"));
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(overlay, line))
        lines.push_back(line);
    ASSERT_GE(lines.size(), 3u);
    char expected[32];
    // Row 2 keeps the article's numbered label, 6 characters, plus 4 dots before the title box
    // text at column 10.
    std::snprintf(expected, sizeof expected, "L%05d....REDAKCE", top + 2);
    EXPECT_EQ(lines[2].substr(0, 17), expected) << "the title box at its place on the screen";
    EXPECT_EQ(line_in_row(display_state.start_row + 2), top + 2) << "the article is back";
    // The overlay never touches the article's cell buffer. Its cell in column 10 keeps the
    // article's '.'.
    EXPECT_EQ(article::state.cell_buffer.row(top + 2)[10].character, '.');
    EXPECT_EQ(reader_view.article_length, 100);
}

} // namespace
} // namespace pelda::display
