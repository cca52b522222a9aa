// The reader as the HTML converter: lines marked and unmarked by the mouse,
// the automatic marking, and Space writing the page and its picture rows.

#include "reader_fixture.h"

#include "shell/html_marking.h"

#include <filesystem>

namespace pelda::shell {
namespace {

const std::string html_issue = lines({"$BEGIN", "#Titul", "prvni radek", "\xC9\xCD\xCD\xBB box", "treti radek",
                                      "\xC8\xCD\xCD\xBC box", "  ~Dal~[DAL]", "$END", "$DAL", "#Dal", "x", "$END"});

// Ninety frames let the first article fade in before the script moves the mouse.
const std::string settle = "frames 90\n";

class HtmlReaderTest : public ReaderTest {
protected:
    void SetUp() override
    {
        ReaderTest::SetUp();
        options.html = true;
        load_issue(html_issue);
    }

    // Reads the attribute that the article's cell buffer holds at article row line, column column,
    // after any marking or unmarking.
    static uint8_t live_attribute(int line, int column)
    {
        return article::state.cell_buffer.row(line)[column].attribute;
    }
};

TEST_F(HtmlReaderTest, ALeftClickMarksALineAndTheMiddleButtonUnmarksIt)
{
    // Row 2 is marked, then row 0, then the middle button unmarks row 2 again; the six entries
    // cover the five text rows and the blank row after them.
    run_session(settle + "mouse 3 2\nframes 1\nclick left\nframes 2\nmouse 3 0\nframes 1\nclick left\nframes 2\n"
                         "mouse 3 2\nframes 1\nclick middle\nframes 2\n");
    ASSERT_EQ(html_marks.marked_rows.size(), 6u);
    EXPECT_EQ(html_marks.marked_rows[0], 1);
    EXPECT_EQ(html_marks.marked_rows[2], 0);
    EXPECT_EQ(live_attribute(0, 5), 0x77) << "grey background OR-ed in";
    EXPECT_EQ(live_attribute(2, 5), 0x07) << "the article's own colours back";
    // The pristine copy keeps the unmarked colours, and unmarking puts these back into the live
    // buffer.
    EXPECT_EQ(html_marks.pristine_cells[5].attribute, 0x07);
}

TEST_F(HtmlReaderTest, ClickingAButtonStillFollowsIt)
{
    // Row 4 holds the button, so the left click follows it to $DAL instead of marking the row.
    run_session(settle + "mouse 3 4\nframes 1\nclick left\nframes 120\n");
    EXPECT_EQ(reader.current_article, "$DAL");
}

TEST_F(HtmlReaderTest, AltMarksTheBoxRowsAndSpaceWritesThePageWithItsPictures)
{
    test::ScratchDir dir;
    // Pressing and releasing Alt on its own runs the automatic marking, and Space then writes the
    // page.
    run_session(settle + "down Alt\nframes 1\nup Alt\nframes 2\npress Space\nframes 2\n");
    std::vector<uint8_t> expected{0, 1, 0, 1, 0, 0};
    // Rows 1 and 3 are marked. Two pictures are expected for them, with unmarked row 2 between
    // them, and the page keeps row 2 as text.
    EXPECT_EQ(html_marks.marked_rows, expected);
    EXPECT_EQ(live_attribute(1, 0) & 0x70, 0x70);
    EXPECT_TRUE(std::filesystem::exists("begin.html"));
    EXPECT_TRUE(std::filesystem::exists("begin0.gif"));
    EXPECT_TRUE(std::filesystem::exists("begin1.gif"));
    const std::string page = test::read_file("begin.html");
    EXPECT_NE(page.find("begin0.gif"), std::string::npos);
    EXPECT_NE(page.find("treti radek"), std::string::npos);
}

} // namespace
} // namespace pelda::shell
