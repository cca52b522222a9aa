// Markup into rows of cells: characters and attributes of every code, the
// row rules, the results of render_article and the limits of the buffer.

#include "article_fixture.h"

#include <cstring>
#include <map>

namespace pelda::article::test {
namespace {

// One expected row: its text, one legend letter per character for the
// attribute, and the attribute of the spaces that pad it to 80 cells.
struct RowSpec {
    // The expected characters. Only the first 80 are compared, and shorter text is padded with
    // spaces.
    std::string text;
    // One legend letter per character of `text`. Cells past its length are expected to carry
    // `fill`.
    std::string attributes;
    uint8_t fill = 0x07;
};

// Each attribute holds the background in the high nibble and the foreground in the low one, so
// 0x57 is foreground 7 on background 5.
const std::map<char, uint8_t> legend = {
    {'.', 0x07}, // grey on black
    {'L', 0x57}, // a button in grey
    {'Y', 0x0E}, // yellow
    {'l', 0x5E}, // a yellow button
    {'B', 0x17}, // grey on blue
    {'F', 0xFE}, // foreground 254 from "|1$": 10 + ('$' - '0') wraps
    {'c', 0x63}, // foreground 99 spills into the background nibble
    {'w', 0xA4}, // "|9z": 90 + ('z' - '0') = 164
};

// A markup case: the lines after "$A", and the rows they must render to.
struct MarkupCase {
    const char* name;
    std::vector<std::string> lines; // the article after its name line, without "$END"
    std::vector<RowSpec> rows;
};

void expect_row(int row, const RowSpec& want, const char* name)
{
    SCOPED_TRACE(std::string(name) + ", row " + std::to_string(row));
    std::string characters = want.text.substr(0, row_cells);
    characters.resize(row_cells, ' ');
    EXPECT_EQ(row_characters(row), characters);
    std::vector<uint8_t> attributes;
    for (char letter : want.attributes.substr(0, row_cells))
        attributes.push_back(legend.at(letter));
    attributes.resize(row_cells, want.fill);
    EXPECT_EQ(row_attributes(row), attributes);
}

// Worked colours: "|14" sets foreground 14, giving 0x0E, and "||1" sets background 1, giving 0x17.
// "|99" gives foreground 99 = 0x63, which spills into the background. "|9z" takes 90 + ('z' - '0')
// = 164 = 0xA4, and "|1$" gives 10 + ('$' - '0') = -2, which wraps to 254.
const std::vector<MarkupCase> markup_cases = {
    {"a button is drawn on background 5",
     {"", "Ahoj ~svete~[Clanek2] konec"},
     {{"Ahoj svete konec", ".....LLLLL......"}}},
    {"a doubled tilde draws one tilde", {"", "a~~b"}, {{"a~b", "..."}}},
    {"a doubled tilde inside a button stays inside it", {"", "~a~~b~[x]"}, {{"a~b", "LLL"}}},
    {"a pipe before a letter draws the pipe", {"", "|x||y|"}, {{"|x||y|", "......"}}},
    {"pipe one four draws yellow", {"", "|14word"}, {{"word", "YYYY", 0x0E}}},
    {"two pipes and one draw on blue", {"", "||1word"}, {{"word", "BBBB", 0x17}}},
    {"a colour code cut short by the line end is drawn", {"", "ab|1"}, {{"ab|1", "...."}}},
    {"colour codes wrap modulo 256", {"", "|99x|9zy"}, {{"xy", "cw", 0xA4}}},
    {"colours of the first line stay in force", {"#Title|14", "ab"}, {{"ab", "YY", 0x0E}}},
    {"colours carry over to the next lines", {"", "|14a", "b"}, {{"a", "Y", 0x0E}, {"b", "Y", 0x0E}}},
    {"a yellow button stays yellow", {"", "|14~go~[x] on"}, {{"go on", "llYYY", 0x0E}}},
    {"a button restores the background around it", {"", "||1a~b~[x]c"}, {{"abc", "BLB", 0x17}}},
    {"a final dollar continues the row", {"", "abc$", "def"}, {{"abcdef", "......"}}},
    {"a line of only a dollar adds nothing", {"", "ab$", "$", "cd"}, {{"abcd", "...."}}},
    {"a dollar inside a line is drawn", {"", "a$b"}, {{"a$b", "..."}}},
    {"a dollar ending a colour code takes back no character", {"", "xy|1$", "ab"}, {{"xyab", "..FF", 0xFE}}},
    {"keywords after the first line are text", {"", "$PIC", "$EXPORT"}, {{"$PIC", "...."}, {"$EXPORT", "......."}}},
    {"characters past the 80th cell are not drawn",
     {"", std::string(85, 'x') + "$", "yz"},
     {{std::string(80, 'x'), std::string(80, '.')}}},
    {"an empty line is a row of spaces", {"", "a", "", "b"}, {{"a", "."}, {"", ""}, {"b", "."}}},
    {"a first line ending in a dollar does not continue", {"#Title$", "ab"}, {{"ab", ".."}}},
    {"a continued row right before the end is kept", {"", "x", "abc$"}, {{"x", "."}, {"abc", "..."}}},
    {"an empty article is one empty row", {"#Empty"}, {{"", ""}}},
    {"an article ending on its first line is one empty row", {}, {{"", ""}}},
    {"an empty article keeps the first line's colours", {"||1"}, {{"", "", 0x17}}},
};

// The render result must equal the expected row count. The row just after the last must still hold
// zero characters, showing nothing was drawn past the article.
TEST(RenderArticle, DrawsEachMarkupCaseIntoRowsOfCells)
{
    for (const MarkupCase& c : markup_cases) {
        load_text(article(c.lines));
        ASSERT_EQ(render_article("$A"), static_cast<int>(c.rows.size())) << c.name;
        for (size_t r = 0; r < c.rows.size(); ++r)
            expect_row(static_cast<int>(r), c.rows[r], c.name);
        EXPECT_EQ(row_characters(static_cast<int>(c.rows.size())), std::string(row_cells, '\0')) << c.name;
    }
}

// The button "svete" follows "Ahoj ", so it covers columns 5..9 of row 0. Its target is stored
// without the "$", and target_article adds it back, so the linked article renders and starts with
// "hi".
TEST(RenderArticle, RecordsTheButtonOfThePartsExampleAndItsTarget)
{
    load_text(article({"", "Ahoj ~svete~[Clanek2] konec"}) + "$Clanek2\n\nhi\n$END\n");
    ASSERT_EQ(render_article("$A"), 1);
    ASSERT_EQ(state.link_table.last_index, 0);
    const LinkRecord& link = state.link_table.records[0];
    EXPECT_EQ(link.row, 0);
    EXPECT_EQ(link.first_column, 5);
    EXPECT_EQ(link.last_column, 9);
    EXPECT_STREQ(link.target, "Clanek2");
    EXPECT_EQ(render_article(target_article(link.target)), 1);
    EXPECT_EQ(row_characters(0).substr(0, 2), "hi");
}

// The title is the first line after its "#", kept verbatim, markup included. An article whose
// first line has no hash gets an empty title.
TEST(RenderArticle, TakesTheTitleFromAHashOnTheFirstLine)
{
    load_text(article({"#Zpravy |14dne"}) + "$B\nno hash\n$END\n");
    ASSERT_EQ(render_article("$A"), 1);
    EXPECT_EQ(state.article_title, "Zpravy |14dne");
    ASSERT_EQ(render_article("$B"), 1);
    EXPECT_EQ(state.article_title, "");
}

// One expected error and the text that produces it.
struct ErrorCase {
    const char* name;
    std::string text;
    int result;
    // Rows count from the first line after the title, and -1 means the title line itself.
    int bad_button_row; // checked for -4 only
};

// In "closing tilde ends the line", the lines after the title are "ok" (row 0) and "x ~a~" (row
// 1), so the bad button is reported on row 1.
TEST(RenderArticle, ReportsEachErrorWithItsRow)
{
    const std::vector<ErrorCase> cases = {
        {"closing tilde ends the line", article({"", "ok", "x ~a~"}), render_bad_button, 1},
        {"closing tilde without a bracket", article({"", "~a~b"}), render_bad_button, 0},
        {"target without a closing bracket", article({"", "", "", "~a~[b"}), render_bad_button, 2},
        {"button still open at the row end", article({"", "~abc"}), render_bad_button, 0},
        {"button still open when the article ends", article({"", "~abc$"}), render_bad_button, 0},
        {"malformed button on the first line", article({"#T ~a"}), render_bad_button, -1},
        {"text ends before the end line", "$A\n\nline\n", render_without_end, 0},
        {"text ends inside a continued row", "$A\n\nline$", render_without_end, 0},
        {"article name without any line", "$A", render_without_end, 0},
        {"no such article", article({"", "x"}) + "$B\n", render_not_found, 0},
    };
    for (const ErrorCase& c : cases) {
        load_text(c.text);
        // Only the not-found case asks for a name absent from its text.
        const char* name = c.result == render_not_found ? "$Missing" : "$A";
        EXPECT_EQ(render_article(name), c.result) << c.name;
        if (c.result == render_bad_button) {
            EXPECT_EQ(state.bad_button_row, c.bad_button_row) << c.name;
        }
    }
}

// Neither "$a" nor "A" matches "$A": the lookup needs the dollar and the same case.
TEST(RenderArticle, LooksNamesUpCaseSensitively)
{
    load_text(article({"", "x"}));
    EXPECT_EQ(render_article("$a"), render_not_found);
    EXPECT_EQ(render_article("A"), render_not_found);
    EXPECT_EQ(render_article("$A"), 1);
}

// Builds the article "$A" with an empty title line and `rows` lines of "r", closed by "$END".
std::string rows_article(int rows)
{
    std::string text = "$A\n\n";
    for (int i = 0; i < rows; ++i)
        text += "r\n";
    return text + "$END\n";
}

// One row beyond max_article_rows is reported as render_without_end, not with an error of its own.
TEST(RenderArticle, AllowsSixtyThousandRowsAndNotOneMore)
{
    load_text(rows_article(max_article_rows));
    EXPECT_EQ(render_article("$A"), max_article_rows);
    EXPECT_EQ(row_characters(max_article_rows - 1)[0], 'r');
    load_text(rows_article(max_article_rows + 1));
    EXPECT_EQ(render_article("$A"), render_without_end);
}

// One row more than initial_rows grows the capacity by exactly one growth_rows step. The new rows
// past the drawn one hold zero characters, and the last row of the enlarged buffer holds zero
// attributes.
TEST(RenderArticle, GrowsTheBufferByTwoHundredZeroRows)
{
    load_text(rows_article(initial_rows + 1));
    ASSERT_EQ(state.cell_buffer.capacity_rows(), initial_rows);
    EXPECT_EQ(render_article("$A"), initial_rows + 1);
    EXPECT_EQ(state.cell_buffer.capacity_rows(), initial_rows + growth_rows);
    EXPECT_EQ(row_characters(initial_rows)[0], 'r');
    EXPECT_EQ(row_characters(initial_rows + 1), std::string(row_cells, '\0'));
    EXPECT_EQ(row_attributes(initial_rows + growth_rows - 1), std::vector<uint8_t>(row_cells, 0));
}

// Rows 1..49, left over from the 50-row article, are zeroed by the one-row render, so no stale
// text or colour remains below it.
TEST(RenderArticle, LeavesZeroRowsAfterAShortArticleThatFollowsALongOne)
{
    load_text(rows_article(50) + "$B\n\nshort\n$END\n");
    ASSERT_EQ(render_article("$A"), 50);
    ASSERT_EQ(render_article("$B"), 1);
    for (int r = 1; r < 50; ++r) {
        EXPECT_EQ(row_characters(r), std::string(row_cells, '\0'));
        EXPECT_EQ(row_attributes(r), std::vector<uint8_t>(row_cells, 0));
    }
}

// With the cell vector emptied, capacity is 0, and one render grows it by a single growth step.
TEST(RenderArticle, RendersIntoABufferThatWasNeverAllocated)
{
    load_text(article({"", "x"}));
    state.cell_buffer.cells.clear();
    EXPECT_EQ(render_article("$A"), 1);
    EXPECT_EQ(state.cell_buffer.capacity_rows(), growth_rows);
}

// A member pointer selects which field of MediaRequest a keyword should fill, so one loop covers
// all four media.
struct MediaCase {
    const char* keyword;
    std::string MediaRequest::*name;
};

const MediaCase media_cases[] = {
    {"$PIC", &MediaRequest::gif},
    {"$PNG", &MediaRequest::png},
    {"$JPG", &MediaRequest::jpeg},
    {"$FLI", &MediaRequest::fli},
};

// With media_base 50000 in a deflated issue, the reference "1200" resolves to 50000 + 1200 =
// 51200. Exactly one of the four request fields may be non-empty.
TEST(RenderArticle, NamesTheMediumOfEachKeyword)
{
    for (const MediaCase& c : media_cases) {
        load_text(join_lines({"$A", c.keyword, "1200"}));
        issue::state.kind = issue::IssueKind::Deflated;
        issue::state.media_base = 50000;
        EXPECT_EQ(render_article("$A"), render_medium) << c.keyword;
        EXPECT_EQ(state.media_request.*c.name, "1200") << c.keyword;
        EXPECT_FALSE(state.media_missing);
        EXPECT_EQ(issue::resolve_media_reference((state.media_request.*c.name).c_str()).offset, 51200);
        int named = 0;
        for (const MediaCase& other : media_cases)
            named += !(state.media_request.*other.name).empty();
        EXPECT_EQ(named, 1) << c.keyword;
    }
}

// No media base is set after load_text here, so every keyword leaves its field empty and sets
// media_missing instead.
TEST(RenderArticle, ReportsMissingMediaOfAReducedIssueFile)
{
    for (const MediaCase& c : media_cases) {
        load_text(join_lines({"$A", c.keyword, "1200"}));
        issue::state.kind = issue::IssueKind::Deflated;
        EXPECT_EQ(render_article("$A"), render_medium);
        EXPECT_TRUE(state.media_missing) << c.keyword;
        EXPECT_EQ(state.media_request.*c.name, "") << c.keyword;
    }
}

// In a plain text file, the reference is kept as a disk file name and no media counts as missing.
TEST(RenderArticle, NamesMediaOfAPlainTextFileAsDiskFiles)
{
    load_text(join_lines({"$A", "$PIC", "title.gif"}));
    EXPECT_EQ(render_article("$A"), render_medium);
    EXPECT_FALSE(state.media_missing);
    EXPECT_EQ(state.media_request.gif, "title.gif");
}

// A not-found render also clears the media request. Setting media_base to 0 makes "$A" report
// missing media, and rendering the ordinary "$B" clears that flag again.
TEST(RenderArticle, ClearsTheMediaRequestAndTheMissingFlagOnEachRender)
{
    load_text(join_lines({"$A", "$PIC", "1", "$B", "", "text", "$END"}));
    issue::state.kind = issue::IssueKind::Deflated;
    issue::state.media_base = 100;
    ASSERT_EQ(render_article("$A"), render_medium);
    EXPECT_EQ(render_article("$Missing"), render_not_found);
    EXPECT_EQ(state.media_request.gif, "");
    issue::state.media_base = 0;
    ASSERT_EQ(render_article("$A"), render_medium);
    ASSERT_TRUE(state.media_missing);
    EXPECT_EQ(render_article("$B"), 1);
    EXPECT_FALSE(state.media_missing);
}

// The cells of "$A" are copied by value, so the bytes can be compared after "$P" has rendered as a
// medium.
TEST(RenderArticle, LeavesTheShownArticleAloneWhenItRendersAMedium)
{
    load_text(article({"", "see ~the picture~[P]"}) + join_lines({"$P", "$PIC", "7"}));
    ASSERT_EQ(render_article("$A"), 1);
    const std::vector<Cell> cells = state.cell_buffer.cells;
    ASSERT_EQ(render_article("$P"), render_medium);
    EXPECT_EQ(state.link_table.last_index, 0);
    EXPECT_STREQ(state.link_table.records[0].target, "P");
    EXPECT_EQ(std::memcmp(cells.data(), state.cell_buffer.cells.data(), cells.size() * sizeof(Cell)), 0);
}

// A 200-character title and reference are cut to name_length_max. The target is cut to target_size
// - 1 characters, leaving room for its terminator.
TEST(RenderArticle, CutsLongTitlesReferencesAndTargets)
{
    const std::string long_text(200, 'n');
    load_text(article({"#" + long_text, "~x~[" + long_text + "]"}) + join_lines({"$P", "$PIC", long_text}));
    ASSERT_EQ(render_article("$A"), 1);
    EXPECT_EQ(state.article_title, std::string(name_length_max, 'n'));
    EXPECT_STREQ(state.link_table.records[0].target, std::string(target_size - 1, 'n').c_str());
    ASSERT_EQ(render_article("$P"), render_medium);
    EXPECT_EQ(state.media_request.gif, std::string(name_length_max, 'n'));
}

} // namespace
} // namespace pelda::article::test
