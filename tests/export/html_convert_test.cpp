// The conversion of one article: the automatic marking, the picture-row GIFs
// drawn with the font and the text palette, the panel's progress, and the
// pictures copied out of the issue for the page's picture links.

#include "common/issue_writer.h"
#include "display/font.h"
#include "display/panel.h"
#include "export/html.h"
#include "export/media_export.h"
#include "issue/issue.h"
#include "platform/console.h"
#include "program/options.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace pelda {
namespace {

using article::Cell;
using exporter::ArticleRows;
using exporter::ConversionStep;
using test::read_file;
using test::write_file;
namespace fs = std::filesystem;

// Rows of spaces in grey on black (attribute 0x07), row_cells cells per row.
std::vector<Cell> blank_rows(int rows)
{
    return std::vector<Cell>(static_cast<size_t>(rows) * article::row_cells, Cell{' ', 0x07});
}

// Writes the text's bytes into consecutive cells from the given row and column, in row-major
// order, each with the given attribute.
void put_text(std::vector<Cell>& cells, int row, int column, const std::string& text, uint8_t attribute)
{
    for (size_t i = 0; i < text.size(); ++i)
        cells[static_cast<size_t>(row) * article::row_cells + static_cast<size_t>(column) + i] =
            Cell{static_cast<uint8_t>(text[i]), attribute};
}

// A GIF decoded by giftopnm into rows of (r, g, b).
struct Decoded {
    // Filled from plain PPM, row by row.
    int width = 0, height = 0;
    std::vector<std::array<int, 3>> pixels;
    std::array<int, 3> at(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

// Pipes the file through giftopnm and pnmtoplainpnm and reads the header, then width*height
// triples; EXPECT_EQ lets the test go on after a failed command with whatever was read.
Decoded decode_gif(const std::string& name)
{
    std::string ppm;
    EXPECT_EQ(test::run_command("giftopnm " + name + " | pnmtoplainpnm", &ppm), 0) << name;
    std::istringstream in(ppm);
    std::string magic;
    int maximum = 0;
    Decoded d;
    in >> magic >> d.width >> d.height >> maximum;
    for (int i = 0; i < d.width * d.height; ++i) {
        std::array<int, 3> rgb{};
        in >> rgb[0] >> rgb[1] >> rgb[2];
        d.pixels.push_back(rgb);
    }
    return d;
}

// Text palette entries are 6-bit, so giftopnm reports them times 4.
std::array<int, 3> screen_colour(int index)
{
    const exporter::PaletteEntry& e = exporter::text_palette[static_cast<size_t>(index)];
    return {e[0] * 4, e[1] * 4, e[2] * 4};
}

// Every step the conversion hook reports, in order; SetUp clears it.
std::vector<ConversionStep> steps_seen;
void record_step(ConversionStep step)
{
    steps_seen.push_back(step);
}

class HtmlConvert : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clears exporter state and the recorded steps before each test.
        exporter::reset();
        steps_seen.clear();
    }

    // A current-format issue with this text and media area, loaded as
    // start-up loads it, with the media scan done.
    static void load_issue(const std::string& text, const std::string& media, bool reduced = false)
    {
        tools::IssueImage image;
        image.text = text;
        image.media = media;
        image.reduced = reduced;
        write_file("pelda.001", tools::build_deflated_issue(image));
        // The issue is detected, its body loaded from body_offset, the article index built and the
        // media scanned, in that order; a failed detection returns from load_issue with a fatal
        // failure.
        ASSERT_EQ(issue::detect_issue("pelda.001"), issue::IssueKind::Deflated);
        issue::load_deflated_body("pelda.001", issue::body_offset);
        issue::build_article_index();
        exporter::media_scan();
    }

    test::ScratchDir dir_;
    test::CapturedConsole console_;
};

TEST_F(HtmlConvert, AutomaticMarkingPicksRowsWithControlBoxAndBlockCharacters)
{
    struct Case {
        uint8_t character;
        bool marked;
    };
    // Characters 0x01-0x1F and from 0xAA up mark a row; space, letters and 0xA9 don't.
    const Case cases[] = {{0x01, true}, {0x1F, true}, {0x20, false}, {'z', false},
                          {0xA9, false}, {0xAA, true}, {0xC4, true}, {0xDB, true}};
    for (const Case& c : cases) {
        std::vector<Cell> cells = blank_rows(3);
        // Column 79 is the row's last cell, so the whole row is searched.
        put_text(cells, 1, 79, std::string(1, static_cast<char>(c.character)), 0x07);
        // The blank last line is never marked, whatever it holds.
        put_text(cells, 2, 0, "\xDB", 0x07);
        // One mark per row; only row 1 can be marked.
        const std::vector<uint8_t> expected = {0, static_cast<uint8_t>(c.marked), 0};
        EXPECT_EQ(exporter::automatic_marks(cells, 3), expected) << int{c.character};
    }
}

TEST_F(HtmlConvert, TwoRunsOfBeginGiveTwoLowerCasePicturesReferredToInThePage)
{
    issue::load_text("$BEGIN\n#T\nr0\nr1\nr2\nr3\nr4\n$END\n");
    // Rows 0-4 and the blank row 5: runs 1..2 and 4 (the last text row).
    const std::vector<uint8_t> marks = {0, 1, 1, 0, 1, 0};
    const std::vector<Cell> cells = blank_rows(6);
    exporter::set_conversion_hook(record_step);
    // The page name is the article name without its $, in lower case, with .html.
    EXPECT_EQ(exporter::convert_article("$BEGIN", ArticleRows{marks, cells, 6}).name, "begin.html");

    // Rows 1 and 2 give one 640-by-32 picture, 80 cells of 8 pixels across and 16 pixel rows per
    // text row; row 4 alone gives 16. Blank cells are drawn all the same.
    EXPECT_EQ(decode_gif("begin0.gif").height, 32);
    EXPECT_EQ(decode_gif("begin0.gif").width, 640);
    EXPECT_EQ(decode_gif("begin1.gif").height, 16);
    EXPECT_FALSE(fs::exists("begin2.gif"));
    // Picture names are lower case too.
    EXPECT_FALSE(fs::exists("BEGIN0.gif"));
    const std::string page = read_file("begin.html");
    // Each run becomes one centered image at its first row, and the rows inside a run leave no
    // text.
    EXPECT_NE(page.find("r0\r\n<CENTER><IMG SRC=\"begin0.gif\" ALT=\"Obr\xE1zek\"></CENTER>\r\nr3\r\n"
                        "<CENTER><IMG SRC=\"begin1.gif\""),
              std::string::npos)
        << page;

    const std::vector<ConversionStep> expected_steps = {ConversionStep::started, ConversionStep::file_named,
                                                        ConversionStep::file_named, ConversionStep::file_named,
                                                        ConversionStep::finished};
    EXPECT_EQ(steps_seen, expected_steps);
    std::string line1;
    for (int c = 0; c < article::row_cells; ++c)
        line1 += static_cast<char>(display::panel_buffer.line(1)[c].character);
    EXPECT_EQ(line1.substr(0, 36), " \xFE Konvertuji do HTML:  begin.html  ");
    EXPECT_EQ(display::panel_buffer.line(1)[24].attribute, 15);
}

TEST_F(HtmlConvert, ArticleWithoutMarkedRowsWritesNoPictures)
{
    issue::load_text("$LONGNAME9\nrow\n$END\n");
    const std::vector<uint8_t> marks(2, 0);
    const std::vector<Cell> cells = blank_rows(2);
    // LONGNAME9 is cut to its first 8 characters.
    EXPECT_EQ(exporter::convert_article("$LONGNAME9", ArticleRows{marks, cells, 2}).name, "longname.html");
    EXPECT_EQ(read_file("longname.html").find("<IMG"), std::string::npos);
    // No .gif file at all is written for an article without marked rows.
    for (const auto& entry : fs::directory_iterator("."))
        EXPECT_NE(entry.path().extension(), ".gif") << entry.path();
}

TEST_F(HtmlConvert, PictureRowsAreDrawnWithTheFontAndTheTextPalette)
{
    issue::load_text("$PIC1\nx\n$END\n");
    std::vector<Cell> cells = blank_rows(2);
    put_text(cells, 0, 0, "\xDB", 0x1E); // full block, yellow on blue
    put_text(cells, 0, 1, " ", 0x9C);    // blinking bit set: background 1 all the same
    put_text(cells, 0, 2, "A", 0x4F);    // white on red
    const std::vector<uint8_t> marks = {1, 0};
    // Only row 0 is marked, so pic10.gif is one 640-by-16 picture of that row.
    exporter::convert_article("$PIC1", ArticleRows{marks, cells, 2});

    const Decoded d = decode_gif("pic10.gif");
    ASSERT_EQ(d.width, 640);
    ASSERT_EQ(d.height, 16);
    const display::FontTable& font = display::font_table();
    // Each glyph is 16 bytes, one per pixel row, with bit 7 as the leftmost pixel; set bits take
    // the attribute's low four bits as colour, clear bits the background.
    for (int y = 0; y < 16; ++y) {
        for (int b = 0; b < 8; ++b) {
            const bool block_set = (font[0xDB * 16 + static_cast<size_t>(y)] >> (7 - b)) & 1;
            EXPECT_EQ(d.at(b, y), screen_colour(block_set ? 14 : 1)) << b << "," << y;
            EXPECT_EQ(d.at(8 + b, y), screen_colour(1)) << b << "," << y;
            const bool a_set = (font['A' * 16 + static_cast<size_t>(y)] >> (7 - b)) & 1;
            EXPECT_EQ(d.at(16 + b, y), screen_colour(a_set ? 15 : 4)) << b << "," << y;
        }
    }
    EXPECT_EQ(d.at(639, 15), screen_colour(0)) << "a grey space on black";
}

TEST_F(HtmlConvert, PictureLinksCopyTheirPictureOutOfTheIssue)
{
    const std::string sun = "GIF89a-sunset-bytes";
    const std::string far = "GIF89a-far";
    // The number after $PIC is where the picture starts in the media area: SUN.GIF at 0, FAR.GIF
    // right after the sunset bytes.
    load_issue("$A\n#T\n~West~[SUN.GIF] ~Far~[../../FAR.GIF]\n$END\n"
               "$SUN.GIF\n$PIC\n0\n$END\n$../../FAR.GIF\n$PIC\n" + std::to_string(sun.size()) + "\n$END\n",
               sun + far);
    const std::vector<uint8_t> marks(2, 0);
    ASSERT_EQ(exporter::convert_article("$A", ArticleRows{marks, {}, 2}).name, "a.html");
    // The copy has GIF87a as its signature, and a link path keeps only its last component in lower
    // case, so ../../FAR.GIF becomes far.gif.
    EXPECT_EQ(read_file("sun.gif"), "GIF87a-sunset-bytes");
    EXPECT_EQ(read_file("far.gif"), "GIF87a-far");
    const std::string page = read_file("a.html");
    EXPECT_NE(page.find("<IMG SRC=\"sun.gif\" ALT=\"Obr\xE1zek: West\">"), std::string::npos) << page;
    EXPECT_NE(page.find("<IMG SRC=\"far.gif\""), std::string::npos) << page;

    // Converted again, the copies go beside the files already there.
    write_file("sun.gif", "mine");
    // With sun.gif already there, the copy does not replace it but goes to s0n.gif, and the page
    // links to that name.
    ASSERT_EQ(exporter::convert_article("$A", ArticleRows{marks, {}, 2}).name, "a.html");
    EXPECT_EQ(read_file("sun.gif"), "mine");
    EXPECT_EQ(read_file("s0n.gif"), "GIF87a-sunset-bytes");
    EXPECT_NE(read_file("a.html").find("<IMG SRC=\"s0n.gif\""), std::string::npos);
}

TEST_F(HtmlConvert, IssueWithoutMediaKeepsPictureLinksButCopiesNothing)
{
    // reduced = true builds the issue without a media area.
    load_issue("$A\n#T\n~West~[SUN.GIF]\n$END\n$SUN.GIF\n$PIC\n0\n$END\n", "", true);
    write_file("sun.gif", "the user's own picture");
    const std::vector<uint8_t> marks(2, 0);
    ASSERT_EQ(exporter::convert_article("$A", ArticleRows{marks, {}, 2}).name, "a.html");
    EXPECT_NE(read_file("a.html").find("<IMG SRC=\"sun.gif\""), std::string::npos);
    // The file already in the directory is left as it is and no second name is made.
    EXPECT_EQ(read_file("sun.gif"), "the user's own picture");
    EXPECT_FALSE(fs::exists("s0n.gif"));
}

} // namespace
} // namespace pelda
