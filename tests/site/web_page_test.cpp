// Rows of cells as web text: what each kind of cell becomes in the page, and
// the pictures of cells drawn as the screen draws them.

#include "display/font.h"
#include "export/web_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelda::exporter {
namespace {

using article::Cell;

// Low nibble 7 is the foreground, high nibble 0 the background; the expected text gives cells in
// this attribute no span.
constexpr uint8_t grey = 0x07;

// Text bytes take `attribute`; the rest of the row is grey blanks, and text longer than
// article::row_cells is cut.
std::vector<Cell> row(const std::string& text, uint8_t attribute = grey)
{
    std::vector<Cell> cells(article::row_cells, Cell{' ', grey});
    for (size_t i = 0; i < text.size() && i < cells.size(); ++i)
        cells[i] = Cell{static_cast<uint8_t>(text[i]), attribute};
    return cells;
}

// Columns first to last inclusive index the whole vector, so in joined rows the second row starts
// at article::row_cells.
void paint(std::vector<Cell>& cells, int first, int last, uint8_t attribute)
{
    for (int c = first; c <= last; ++c)
        cells[static_cast<size_t>(c)].attribute = attribute;
}

std::string html_of(const std::vector<Cell>& cells, const std::vector<WebLink>& links = {})
{
    std::string out;
    append_screen_rows(out, cells, static_cast<int>(cells.size()) / article::row_cells, links);
    return out;
}

struct RowCase {
    const char* what;
    std::vector<Cell> cells;
    std::vector<WebLink> links;
    std::string expected;
};

std::vector<RowCase> row_cases()
{
    std::vector<RowCase> cases;
    cases.push_back({"grey text needs no span, blanks after it are left out", row("  Ahoj"), {}, "  Ahoj\n"});
    cases.push_back({"an empty row is an empty line", row(""), {}, "\n"});
    {
        auto cells = row("Ahoj svete");
        paint(cells, 5, 9, 0x1E); // yellow on blue
        // 0x1E gives f14 from its low nibble and b1 from its high one.
        cases.push_back({"a run of one attribute is one span", cells, {}, "Ahoj <span class=\"f14 b1\">svete</span>\n"});
    }
    {
        auto cells = row("x");
        // Foreground 7 needs no class, so only b1 is named; the 79 blanks are kept because they
        // show the background.
        paint(cells, 0, 79, 0x17);
        cases.push_back({"blanks on a colour are kept to the end of the row", cells, {},
                         "<span class=\"b1\">x" + std::string(79, ' ') + "</span>\n"});
    }
    {
        auto cells = row("Blik");
        paint(cells, 0, 3, 0x8E); // background 8: the top bit blinks
        // The high nibble 8 is only bit 7, the blink, so 0x8E gives f14 and k, and background 0
        // needs no class.
        cases.push_back({"the top bit of the attribute blinks, it is no colour", cells, {},
                         "<span class=\"f14 k\">Blik</span>\n"});
    }
    {
        auto cells = row("Ahoj svete konec");
        paint(cells, 5, 9, 0x57);
        // A link is {row, first column, last column, href, back count}; columns 5 to 9 of row 0
        // wrap the span, and back count 0 writes no data-back.
        cases.push_back({"a button is a link around its cells", cells, {{0, 5, 9, "clanek2.html", 0}},
                         "Ahoj <a href=\"clanek2.html\"><span class=\"b5\">svete</span></a> konec\n"});
    }
    {
        auto cells = row("Zpet");
        paint(cells, 0, 3, 0x5F);
        cases.push_back({"a back button carries its count", cells, {{0, 0, 3, "begin.html", 2}},
                         "<a href=\"begin.html\" data-back=\"2\"><span class=\"f15 b5\">Zpet</span></a>\n"});
    }
    {
        auto cells = row("Tl");
        paint(cells, 0, 1, 0x57);
        // Columns 78 to 120 are cut to 78 and 79, two grey blanks with no span; columns 2 to 77
        // give the 76 blanks between the links.
        cases.push_back({"a button reaching past the row ends at column 79", cells,
                         {{0, 0, 1, "a.html", 0}, {0, 78, 120, "b.html", 0}},
                         "<a href=\"a.html\"><span class=\"b5\">Tl</span></a>" + std::string(76, ' ') +
                             "<a href=\"b.html\">  </a>\n"});
    }
    // The row holds only drawing bytes and blanks, so the whole row goes into an aria-hidden span;
    // each drawing byte becomes three UTF-8 bytes.
    cases.push_back({"box drawing alone is hidden from screen readers", row("  \xDA\xC4\xC4\xBF  \xDB\xB0"), {},
                     "<span aria-hidden=\"true\">  \xE2\x94\x8C\xE2\x94\x80\xE2\x94\x80\xE2\x94\x90  "
                     "\xE2\x96\x88\xE2\x96\x91</span>\n"});
    cases.push_back({"box drawing beside words is read", row("\xB3 Text \xB3"), {},
                     "\xE2\x94\x82 Text \xE2\x94\x82\n"});
    cases.push_back({"what would read as markup is escaped", row("<b>&\"x\""), {}, "&lt;b&gt;&amp;&quot;x&quot;\n"});
    // The NUL is appended by hand because a string literal would end there; it comes out as a
    // space, and each byte from 0x80 up becomes two UTF-8 bytes here.
    cases.push_back({"the code page's letters are UTF-8, byte 0 is a blank",
                     row(std::string("\x80\xA0\x87") + '\0' + "x"), {}, "\xC4\x8C\xC3\xA1\xC4\x8D x\n"});
    return cases;
}

TEST(ScreenRows, EachKindOfCellBecomesItsText)
{
    for (const RowCase& c : row_cases())
        EXPECT_EQ(html_of(c.cells, c.links), c.expected) << c.what;
}

TEST(ScreenRows, LinksFindTheirRowAndEveryRowEndsItsLine)
{
    std::vector<Cell> cells = row("one");
    const std::vector<Cell> second = row("two");
    cells.insert(cells.end(), second.begin(), second.end());
    // The paint covers the first three cells of the second row, while the link names row 1,
    // columns 0 to 2: link columns count within their row.
    paint(cells, article::row_cells, article::row_cells + 2, 0x57);
    EXPECT_EQ(html_of(cells, {{1, 0, 2, "x.html", 0}}), "one\n<a href=\"x.html\"><span class=\"b5\">two</span></a>\n");
}

TEST(ScreenRows, WebAddressesInTheTextAreLinks)
{
    const auto links = web_address_links(row("See http://example.invalid/a?b=1&c=2, or ftp://x.invalid/p."), 1);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].href, "http://example.invalid/a?b=1&c=2");
    // "See " puts the address at column 4; its 32 characters, with ? = and & included, end at
    // column 35, before the comma.
    EXPECT_EQ(links[0].first_column, 4);
    EXPECT_EQ(links[0].last_column, 35);
    EXPECT_EQ(links[1].href, "ftp://x.invalid/p");
    EXPECT_EQ(html_of(row("http://a.invalid/<x>"), web_address_links(row("http://a.invalid/<x>"), 1)),
              "<a href=\"http://a.invalid/&lt;x&gt;\">http://a.invalid/&lt;x&gt;</a>\n");
}

TEST(ScreenColours, AreThePaletteOfTheTextScreen)
{
    // Entries are indexed by the colour numbers of the attribute nibbles, each written as
    // 0xRRGGBB.
    const auto colours = screen_colours();
    EXPECT_EQ(colours[0], 0x000000u);
    EXPECT_EQ(colours[1], 0x0000AAu);
    EXPECT_EQ(colours[5], 0xA20000u); // the buttons' dark red, red 40 of 63
    EXPECT_EQ(colours[6], 0xAA5500u); // brown, not dark yellow
    EXPECT_EQ(colours[7], 0xAAAAAAu);
    EXPECT_EQ(colours[8], 0x555555u);
    EXPECT_EQ(colours[15], 0xFFFFFFu);
}

TEST(Stylesheet, NamesTheFontFilesAndEveryColourClass)
{
    const std::string css = web_stylesheet("f.woff2", "f.ttf");
    EXPECT_NE(css.find("url(\"f.woff2\") format(\"woff2\")"), std::string::npos);
    EXPECT_NE(css.find("url(\"f.ttf\") format(\"truetype\")"), std::string::npos);
    EXPECT_NE(css.find(".f14 { color: #ffff55; }"), std::string::npos);
    EXPECT_NE(css.find(".b5 { background-color: #a20000; }"), std::string::npos);
    EXPECT_NE(css.find("prefers-reduced-motion: no-preference"), std::string::npos);
}

TEST(CellPicture, DrawsGlyphsInTheirColours)
{
    std::vector<Cell> cells = {{0xDB, 0x1E}, {'A', 0x8C}, {' ', 0x40}}; // full block; blinking A; red blank
    const auto& font = display::builtin_font();
    // 3 columns by 1 row of 8-by-16 cells give the 24-by-16 frame.
    const platform::Frame frame = draw_cells(cells, 3, 1, font);
    ASSERT_EQ(frame.width, 24);
    ASSERT_EQ(frame.height, 16);
    const auto colours = screen_colours();
    EXPECT_EQ(frame.at(0, 0), colours[14]); // the block fills its cell
    EXPECT_EQ(frame.at(7, 15), colours[14]);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) {
            // Each glyph is 16 bytes, one per pixel row, with the leftmost pixel in bit 7; the A
            // starts at x = 8 and shows foreground 12 even though its blink bit is set.
            const bool set = (font[static_cast<size_t>('A') * 16 + static_cast<size_t>(y)] & (0x80 >> x)) != 0;
            ASSERT_EQ(frame.at(8 + x, y), set ? colours[12] : colours[0]) << x << "," << y;
        }
    // (20, 8) lies in the third cell, columns 16 to 23, a blank showing background 4.
    EXPECT_EQ(frame.at(20, 8), colours[4]);
}

} // namespace
} // namespace pelda::exporter
