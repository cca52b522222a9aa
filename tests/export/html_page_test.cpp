// The page writer: colours, tildes, links, web links, pictures and the runs
// of picture rows, checked in the bytes of the written page.

#include "display/panel.h"
#include "export/html.h"
#include "export/media_export.h"
#include "issue/issue.h"
#include "platform/console.h"
#include "program/options.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace pelda {
namespace {

using exporter::ArticleRows;
using test::read_file;
namespace fs = std::filesystem;

// The header ends with this; the title line's CR LF follows it.
const std::string page_header_end = "<PRE>\r\n";
// Every page ends with these bytes.
const std::string page_footer = "</PRE></TD></TR></TABLE></CENTER>\r\n</BODY></HTML>\r\n";

// Puts a newline after each line, the last included.
std::string lines_of(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

class HtmlPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        exporter::reset();
    }

    static void load(const std::string& text)
    {
        issue::load_text(text);
    }

    // The page of an article "$A" with these lines (first line included),
    // rows marked as given.
    static std::string page(const std::vector<std::string>& lines, std::vector<uint8_t> marks = {})
    {
        // The lines are wrapped as article $A closed by $END; marks are padded with zeros to one
        // per given line, and the cells are left empty.
        std::vector<std::string> all{"$A"};
        all.insert(all.end(), lines.begin(), lines.end());
        all.push_back("$END");
        load(lines_of(all));
        const int article_length = static_cast<int>(lines.size());
        marks.resize(static_cast<size_t>(article_length), 0);
        EXPECT_TRUE(exporter::write_page("a.html", "$A", ArticleRows{marks, {}, article_length}).ok());
        return read_file("a.html");
    }

    // What stands between the header (and the title line's line end) and
    // the footer.
    static std::string body(const std::vector<std::string>& lines, std::vector<uint8_t> marks = {})
    {
        const std::string p = page(lines, std::move(marks));
        // Skips the header and the two bytes of the title line's CR LF, and ends at the last
        // footer.
        const size_t start = p.find(page_header_end) + page_header_end.size() + 2;
        const size_t end = p.rfind(page_footer);
        EXPECT_NE(end, std::string::npos);
        return p.substr(start, end - start);
    }

    test::ScratchDir dir_;
    test::CapturedConsole console_;
};

TEST_F(HtmlPage, SmallArticleIsTheWholePageWithCrLfLineEnds)
{
    const std::string expected =
        "<HTML>\r\n<HEAD>\r\n  <META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=iso-8859-2\">\r\n"
        "  <TITLE>Pelda - Titul</TITLE>\r\n</HEAD>\r\n"
        "<BODY TEXT=\"#A8A8A8\" BGCOLOR=\"#000000\" LINK=\"#FFFFFF\" VLINK=\"#DDDDDD\" ALINK=\"#CCCCCC\">\r\n"
        "<CENTER><TABLE><TR><TD><PRE>\r\n\r\nfirst row\r\n\r\nlast\r\n" +
        page_footer;
    // The title line gives the TITLE and an empty row; the empty text line stays an empty CR LF
    // line.
    EXPECT_EQ(page({"#Titul", "first row", "", "last"}), expected);
}

TEST_F(HtmlPage, ColourCodesOpenAndCloseFontElements)
{
    struct Case {
        std::vector<std::string> lines;
        std::string expected;
    };
    // A font element opened by a colour other than 07 stays open across rows until 07 or another
    // colour closes it; one still open at the end is closed on a line of its own.
    const Case cases[] = {
        {{"", "|15white|07grey"}, "<FONT COLOR=\"#FFFFFF\">white</FONT>grey\r\n"},
        {{"", "|04|02x"}, "<FONT COLOR=\"#A80000\"></FONT><FONT COLOR=\"#00A800\">x\r\n</FONT>\r\n"},
        {{"", "|12a", "b", "|07c"}, "<FONT COLOR=\"#FF5454\">a\r\nb\r\n</FONT>c\r\n"},
        {{"", "|07a|08b"}, "a<FONT COLOR=\"#808080\">b\r\n</FONT>\r\n"},
        {{"", "||1back|15"}, "back<FONT COLOR=\"#FFFFFF\">\r\n</FONT>\r\n"},
        {{"", "|31x|23y"}, "<FONT COLOR=\"#FFFFFF\">x</FONT>y\r\n"}, // the screen's colours 15 and 7
        {{"", "|14~go~[B]"}, "<A HREF=\"b.html\">go</A>\r\n"},       // a button's own colour
        {{"", "a|b |1"}, "a|b |1\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(body(c.lines), c.expected) << c.lines.back();
    // The title line's colour stays in force for the rows after it.
    const std::string titled = page({"#Title|14", "x"});
    // The title's |14 opens its font element right after PRE, before the title's empty row.
    EXPECT_NE(titled.find("<PRE>\r\n<FONT COLOR=\"#FFFF54\">\r\nx\r\n</FONT>\r\n"), std::string::npos);
}

TEST_F(HtmlPage, TildesLinksAndTextAreWrittenSafely)
{
    struct Case {
        std::string line;
        std::string expected;
    };
    // ~~ gives one tilde, ~text~[NAME] links to the lower-case name cut to 8 characters, |N
    // targets go N pages back in the browser, <, > and & are escaped in text and names, the
    // issue's bytes are translated to the page's iso-8859-2 (0xA0 to 0xE1), and box and block
    // characters become ASCII.
    const Case cases[] = {
        {"a~~b", "a~b"},
        {"~Obsah~[BEGIN]", "<A HREF=\"begin.html\">Obsah</A>"},
        {"~x~[VERYLONGNAME]", "<A HREF=\"verylong.html\">x</A>"},
        {"~Kr\xA0sn\x82~[X]", "<A HREF=\"x.html\">Kr\xE1sn\xE9</A>"},
        {"~back~[|1]", "<A HREF=\"javascript:history.go(-1)\">back</A>"}, // the browser's history
        {"~back~[|2]", "<A HREF=\"javascript:history.go(-2)\">back</A>"},
        {"~up~[../../ETC/PASSWD]", "<A HREF=\"et.html\">up</A>"}, // the last component of "../../et"
        {"~a<b~[Q&A]", "<A HREF=\"q&amp;a.html\">a&lt;b</A>"},
        {"1 < 2 && 3 > 2", "1 &lt; 2 &amp;&amp; 3 &gt; 2"},
        {"\xC9\xCD\xBB \xB3 \xDB\xB0", "+-+ | 8:"},
    };
    // Each line follows an empty title line.
    for (const Case& c : cases)
        EXPECT_EQ(body({"", c.line}), c.expected + "\r\n") << c.line;
}

TEST_F(HtmlPage, WebAddressesBecomeLinksWithTheirTextAfterThem)
{
    struct Case {
        std::vector<std::string> lines;
        std::string expected;
    };
    // Addresses become links whose text repeats them; & and " are escaped in the HREF but only &
    // in the text, and a colour code inside an address is dropped while the address goes on.
    const Case cases[] = {
        {{"", "see http://www.pelda.cz/a/b.html now"},
         "see <A HREF=\"http://www.pelda.cz/a/b.html\">http://www.pelda.cz/a/b.html</A> now\r\n"},
        {{"", "ftp://ftp.pelda.cz/pub|15x"}, "<A HREF=\"ftp://ftp.pelda.cz/pubx\">ftp://ftp.pelda.cz/pubx</A>\r\n"},
        {{"", "q http://h.cz/?a=1&b=\"2\""},
         "q <A HREF=\"http://h.cz/?a=1&amp;b=&quot;2&quot;\">http://h.cz/?a=1&amp;b=\"2\"</A>\r\n"},
        // The address ends at the continuation mark and keeps its text.
        {{"", "go http://h.cz/x$", "more"}, "go <A HREF=\"http://h.cz/x\">http://h.cz/x</A>more\r\n"},
        {{"", "(http://h.cz)"}, "(<A HREF=\"http://h.cz)\">http://h.cz)</A>\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(body(c.lines), c.expected) << c.lines[1];

    // Nearly the longest line the text holds (a 255-byte line is read
    // without its line end, which then reads as an empty line of its own).
    const std::string address(254 - 7, 'w');
    EXPECT_EQ(body({"", "http://" + address}), "<A HREF=\"http://" + address + "\">http://" + address + "</A>\r\n");
}

TEST_F(HtmlPage, TitleIsTranslatedAndEscapedAndNeverContinues)
{
    // The title is translated and escaped like text, and a $ at its end stays a character instead
    // of joining the next line.
    const std::string p = page({"#Kr\xA0sa <&> \x9F\xA7$", "row"});
    EXPECT_NE(p.find("<TITLE>Pelda - Kr\xE1sa &lt;&amp;&gt; \xBB\xD4$</TITLE>"), std::string::npos) << p;
    EXPECT_EQ(p.find("<TITLE>", p.find("<TITLE>") + 1), std::string::npos) << "one header only";
    EXPECT_NE(p.find("<PRE>\r\n\r\nrow\r\n"), std::string::npos) << p;
    // An article without a # line gets an empty title.
    EXPECT_NE(page({"no title"}).find("<TITLE>Pelda - </TITLE>"), std::string::npos);
}

TEST_F(HtmlPage, PictureLinkCarriesThePathPrefix)
{
    // The prefix goes before the picture's lower-case name; the picture gives a centered image
    // with its caption in ALT, the caption again as a white centered line, then an empty line.
    options.path_prefix = "../../";
    EXPECT_EQ(body({"", "~Z\xA0pad~[SUNSET.GIF]"}),
              "<CENTER><IMG SRC=\"../../sunset.gif\" ALT=\"Obr\xE1zek: Z\xE1pad\"></CENTER>\r\n"
              "<FONT COLOR=\"#FFFFFF\"><CENTER>Z\xE1pad</CENTER></FONT>\r\n\r\n");
    options.path_prefix = "a&b/";
    // The prefix is escaped too.
    EXPECT_NE(body({"", "~p~[X.PNG]"}).find("SRC=\"a&amp;b/x.png\""), std::string::npos);
}

TEST_F(HtmlPage, RunsOfMarkedRowsBecomeNumberedImagesAtTheirFirstLine)
{
    // Rows: 0 text, 1-2 picture, 3 text, 4 picture (the last text row).
    const std::string written = body({"#T", "t0", "p1", "p2$", "p2 continued", "t3", "p4"}, {0, 1, 1, 0, 1, 0});
    // Rows 1 and 2, p1 and the joined p2 line, give one image a0.gif at p1's place, and p4 gives
    // a1.gif; images are numbered from 0 in page order.
    EXPECT_EQ(written,
              "t0\r\n<CENTER><IMG SRC=\"a0.gif\" ALT=\"Obr\xE1zek\"></CENTER>\r\nt3\r\n"
              "<CENTER><IMG SRC=\"a1.gif\" ALT=\"Obr\xE1zek\"></CENTER>\r\n");
    EXPECT_EQ(body({"#T", "t0", "t1"}).find("<IMG"), std::string::npos);
}

TEST_F(HtmlPage, PageOfAnUnknownArticleIsNotWritten)
{
    // Only $A is loaded, so $B is unknown.
    load(lines_of({"$A", "x", "$END"}));
    EXPECT_FALSE(exporter::write_page("b.html", "$B", ArticleRows{}).ok());
    EXPECT_FALSE(fs::exists("b.html"));
}

TEST_F(HtmlPage, TextEndingWithoutEndLineStillGivesAWholePage)
{
    // The text ends inside colour |12 with neither a line end nor $END.
    load("$A\n#T\n|12red");
    ASSERT_TRUE(exporter::write_page("a.html", "$A", ArticleRows{}).ok());
    const std::string p = read_file("a.html");
    // The open font element is still closed and the footer written.
    EXPECT_TRUE(p.ends_with("<FONT COLOR=\"#FF5454\">red\r\n</FONT>\r\n" + page_footer)) << p;
}

} // namespace
} // namespace pelda
