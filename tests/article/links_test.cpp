// The button table: what rendering records, colouring, hit testing, the
// choice of a button in the view and keyboard stepping.

#include "article_fixture.h"

#include <algorithm>

namespace pelda::article::test {
namespace {

// Counts calls to the redraw hook, so tests can check that an operation redraws exactly once or
// not at all.
int redraws = 0;
void count_redraw()
{
    ++redraws;
}

// An article with one line per row; rows listed in `button_rows` carry a
// button "~go~[T<row>]" at columns 0..1.
void render_buttons_on_rows(const std::vector<int>& button_rows, int rows = 60)
{
    // The first line is left empty, because a button on the title line is never recorded. Article
    // line r+1 therefore becomes row r.
    std::vector<std::string> lines{""};
    for (int r = 0; r < rows; ++r) {
        bool button = std::find(button_rows.begin(), button_rows.end(), r) != button_rows.end();
        lines.push_back(button ? "~go~[T" + std::to_string(r) + "]" : "plain");
    }
    load_text(article(lines));
    ASSERT_EQ(render_article("$A"), rows);
    // The hook is installed and the counter zeroed after rendering, so only redraws caused by the
    // call under test are counted.
    set_redraw_hook(count_redraw);
    redraws = 0;
}

uint8_t attribute_at(int row, int column)
{
    return state.cell_buffer.row(row)[column].attribute;
}

// In the first part, "abcd" is drawn at columns 5..8, then "67890" at 9..13 and "abcde" at 14..18.
// In the second, five spaces put "abcde" at 5..9 and ten more spaces put "fghij" at 20..24. The
// hit list probes one cell on each side of every edge.
TEST(LinkTable, FindsTheButtonUnderACellOfARowWithTwo)
{
    load_text(article({"", "", "12345~abcd~[one]67890~abcde~[two]"}));
    ASSERT_EQ(render_article("$A"), 2);
    ASSERT_EQ(state.link_table.last_index, 1);
    const auto& records = state.link_table.records;
    EXPECT_EQ(records[0].first_column, 5);
    EXPECT_EQ(records[0].last_column, 8);
    EXPECT_EQ(records[1].first_column, 14);
    EXPECT_EQ(records[1].last_column, 18);

    load_text(article({"", std::string(5, ' ') + "~abcde~[one]" + std::string(10, ' ') + "~fghij~[two]"}));
    ASSERT_EQ(render_article("$A"), 1);
    const std::pair<int, int> hits[] = {{4, -1}, {5, 0}, {9, 0}, {10, -1}, {19, -1}, {20, 1}, {24, 1}, {25, -1}};
    for (auto [column, expected] : hits)
        EXPECT_EQ(link_at(0, column), expected) << "column " << column;
    EXPECT_EQ(link_at(1, 5), -1);
}

// last_index is the number of buttons minus one, so 45 buttons give 44, and the table holds past
// forty entries.
TEST(LinkTable, KeepsMoreThanFortyButtons)
{
    std::vector<int> rows;
    for (int r = 0; r < 45; ++r)
        rows.push_back(r);
    render_buttons_on_rows(rows);
    EXPECT_EQ(state.link_table.last_index, 44);
    EXPECT_STREQ(state.link_table.records[44].target, "T44");
    EXPECT_EQ(link_at(44, 0), 44);
}

// A button on the "#Title" line leaves the table empty, with last_index -1.
TEST(LinkTable, RecordsNothingForAButtonOnTheFirstLine)
{
    load_text(article({"#Title ~go~[There]", "text"}));
    ASSERT_EQ(render_article("$A"), 1);
    EXPECT_EQ(state.link_table.last_index, -1);
    EXPECT_TRUE(state.link_table.records.empty());
}

// "ab~cd$" continued by "ef~[X] g" joins into one row, "abcdef g", so the button text "cdef"
// covers columns 2..5.
TEST(LinkTable, RecordsAButtonSpanningAContinuedLine)
{
    load_text(article({"", "ab~cd$", "ef~[X] g"}));
    ASSERT_EQ(render_article("$A"), 1);
    ASSERT_EQ(state.link_table.last_index, 0);
    EXPECT_EQ(state.link_table.records[0].first_column, 2);
    EXPECT_EQ(state.link_table.records[0].last_column, 5);
    EXPECT_EQ(row_characters(0).substr(0, 8), "abcdef g");
}

// The row draws "aa bb cc". Unselected buttons use background 5 (0x57, or 0x5E after "|14").
// Selecting button 1 changes only the background of its cells to 3, giving 0x3E with the
// foreground kept, while the space at column 2 stays 0x07. Deselecting with -1 restores 0x5E, and
// each call redraws once.
TEST(LinkTable, HighlightsTheSelectedButtonKeepingForegrounds)
{
    load_text(article({"", "~aa~[0] |14~bb~[1]|07 ~cc~[2]"}));
    ASSERT_EQ(render_article("$A"), 1);
    set_redraw_hook(count_redraw);
    redraws = 0;

    highlight_link(1);
    EXPECT_EQ(state.selected_link, 1);
    EXPECT_EQ(redraws, 1);
    const std::pair<int, uint8_t> cells[] = {{0, 0x57}, {1, 0x57}, {2, 0x07}, {3, 0x3E}, {4, 0x3E}, {6, 0x57}};
    for (auto [column, attribute] : cells)
        EXPECT_EQ(attribute_at(0, column), attribute) << "column " << column;

    highlight_link(-1);
    EXPECT_EQ(state.selected_link, -1);
    EXPECT_EQ(attribute_at(0, 3), 0x5E);
    EXPECT_EQ(attribute_at(0, 0), 0x57);
    EXPECT_EQ(redraws, 2);
}

// With an empty table, the selection value 4 is left as it was, nothing is redrawn, and stepping
// in either direction returns -1.
TEST(LinkTable, HighlightDoesNothingWithoutButtons)
{
    load_text(article({"", "no buttons"}));
    ASSERT_EQ(render_article("$A"), 1);
    set_redraw_hook(count_redraw);
    redraws = 0;
    state.selected_link = 4;
    highlight_link(0);
    EXPECT_EQ(state.selected_link, 4);
    EXPECT_EQ(redraws, 0);
    EXPECT_EQ(previous_link(0), -1);
    EXPECT_EQ(next_link(0), -1);
}

// 78 dots put "abcd" at columns 78..81, past the 80-cell row. last_column keeps 81, but
// highlighting changes only column 79 of row 0 (to 0x37). Row 1, beyond the article, keeps its
// zero attribute.
TEST(LinkTable, HighlightSkipsColumnsPastTheRowEnd)
{
    load_text(article({"", std::string(78, '.') + "~abcd~[x]"}));
    ASSERT_EQ(render_article("$A"), 1);
    ASSERT_EQ(state.link_table.records[0].last_column, 81);
    highlight_link(0);
    EXPECT_EQ(attribute_at(0, 79), 0x37);
    EXPECT_EQ(attribute_at(1, 0), 0x00);
}

// The view of rows 10..38 with the status line shown: top 10, bottom 39.
constexpr int top = 10;
constexpr int bottom = 39;

// Only buttons on rows strictly between top and bottom qualify. Direction 1 takes the first of
// them and -1 the last: in {5, 15, 25, 45} that is index 1 (row 15) or index 2 (row 25). Each pick
// redraws once, even when nothing qualifies and -1 is selected.
TEST(LinkTable, PicksOnlyButtonsStrictlyInsideTheView)
{
    const struct {
        std::vector<int> rows;
        int direction;
        int picked;
    } cases[] = {
        {{10, 20, 39}, 1, 1},      // the bounds themselves are never picked
        {{10, 39}, 1, -1},         // nothing strictly inside
        {{5, 15, 25, 45}, 1, 1},   // scrolled down or shown anew: the first
        {{5, 15, 25, 45}, -1, 2},  // scrolled up: the last
        {{11, 38}, -1, 1},
    };
    for (const auto& c : cases) {
        render_buttons_on_rows(c.rows);
        pick_link_in_view(top, bottom, c.direction);
        EXPECT_EQ(state.selected_link, c.picked);
        EXPECT_EQ(redraws, 1);
    }
}

// Buttons sit on rows 10, 20, 39 and 50. A selection on a bound (row 10 or 39) is kept, although
// picking would never choose it. A selection out of view, or none, is replaced by index 1 (row
// 20), the only button strictly inside.
TEST(LinkTable, KeepsASelectionOnTheBoundsOfTheView)
{
    const struct {
        int selected;
        int direction;
        int kept_or_picked;
    } cases[] = {
        {0, 1, 0},  // row 10, the top bound
        {2, 1, 2},  // row 39, the bottom bound
        {3, 1, 1},  // row 50 left the view: the first inside
        {3, -1, 1}, // the only one inside either way
        {-1, 1, 1}, // none selected
    };
    for (const auto& c : cases) {
        render_buttons_on_rows({10, 20, 39, 50});
        state.selected_link = c.selected;
        keep_selection_in_view(top, bottom, c.direction);
        EXPECT_EQ(state.selected_link, c.kept_or_picked) << "selected " << c.selected;
    }
}

// With nothing selected, previous_link(10) gives the nearest button above row 10 (row 5, index 1)
// and next_link(40) the nearest below row 40 (row 50, index 4). Otherwise it steps one index from
// the selection, stopping at 0 and at the last index.
TEST(LinkTable, StepsToThePreviousAndNextButton)
{
    // Buttons on rows 2, 5, 20, 30, 50: indices 0..4.
    const struct {
        int selected;
        int previous; // with top 10
        int next;     // with bottom 40
    } cases[] = {
        {-1, 1, 4}, // none: the nearest above the view, the nearest below
        {0, 0, 1},
        {2, 1, 3},
        {4, 3, 4},
    };
    for (const auto& c : cases) {
        render_buttons_on_rows({2, 5, 20, 30, 50});
        state.selected_link = c.selected;
        EXPECT_EQ(previous_link(10), c.previous) << "selected " << c.selected;
        EXPECT_EQ(next_link(40), c.next) << "selected " << c.selected;
    }
    render_buttons_on_rows({20, 30});
    EXPECT_EQ(previous_link(10), 0);  // none above the view
    EXPECT_EQ(next_link(40), 1);      // none below: the last
}

// Any target beginning with "|" is a back target. Its count is the leading number after the pipe,
// taken modulo 256: 300 gives 44 and -1 gives 255. A leading space is skipped, trailing characters
// are ignored, and no digits give 0. An ordinary target gets "$" prepended to form the article
// name.
TEST(LinkTable, ReadsBackTargetsModulo256)
{
    const std::pair<const char*, int> cases[] = {
        {"|1", 1}, {"|2", 2}, {"|0", 0}, {"|300", 44}, {"| 3x", 3}, {"|-1", 255}, {"|", 0}, {"|abc", 0},
    };
    for (auto [target, count] : cases) {
        EXPECT_TRUE(is_back_target(target));
        EXPECT_EQ(back_count(target), count) << target;
    }
    EXPECT_FALSE(is_back_target("Clanek2"));
    EXPECT_EQ(target_article("Clanek2"), "$Clanek2");
}

} // namespace
} // namespace pelda::article::test
