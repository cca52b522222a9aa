// -htmlall through the program: every drawn article becomes a page with its
// box-drawing rows as pictures; pictures and attachments get pages of their
// own; an article that fails to render is reported and passed over, and no
// button leads to a page that was not written.

#include "common/issue_writer.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace pelda {
namespace {

using test::read_file;
using test::ScratchDir;
using test::write_file;
namespace fs = std::filesystem;

TEST(HtmlAll, ConvertsEveryArticleAndEnds)
{
    ScratchDir dir;
    tools::IssueImage image;
    image.media = "GIF89a-picture";
    image.text = "$BEGIN\n#Obsah\n\xDA\xC4\xBF\nplain ~Next~[NEXT] ~Pic~[LOGO.GIF] ~Broken~[BROKEN] ~Gone~[GONE]\n"
                 "~Note~[NOTE] ~Back~[|1]\n$END\n"
                 "$NEXT\n#Dal\xA8\xA1\ntext\n$END\n"
                 "$BROKEN\n#x\n~no target\n$END\n"
                 "$LOGO.GIF\n$PIC\n0\n$END\n"
                 "$NOTE\n$EXPORT\nNOTE.TXT\nattached\n$END\n"
                 "$NEXT\nthe same name again\n$END\n";
    write_file("pelda.001", tools::build_deflated_issue(image));
    std::string out;
    ASSERT_EQ(test::run_pelda("pelda.001 -htmlall", &out), 3) << "the broken article has no page\n" << out;

    const size_t report = out.find(" \x10 Konvertuji do HTML:\n");
    ASSERT_NE(report, std::string::npos) << out;
    EXPECT_EQ(out.substr(report), " \x10 Konvertuji do HTML:\n $BEGIN -> begin.html\n $NEXT -> next.html\n"
                                  "\n \x10 Chyba #04: Tlacitko na 0. radce je blbe !\n"
                                  " $LOGO.GIF -> logo.gif.html\n $NOTE -> note.html\n");
    EXPECT_TRUE(fs::exists("begin0.gif"));
    EXPECT_FALSE(fs::exists("begin1.gif"));
    EXPECT_FALSE(fs::exists("next0.gif"));
    EXPECT_EQ(read_file("logo.gif"), "GIF87a-picture");
    EXPECT_NE(read_file("logo.gif.html").find("<IMG SRC=\"logo.gif\""), std::string::npos);
    EXPECT_EQ(read_file("NOTE.TXT"), "attached\r\n");
    EXPECT_NE(read_file("note.html").find("<A HREF=\"NOTE.TXT\">NOTE.TXT</A>"), std::string::npos);
    EXPECT_NE(read_file("next.html").find("<TITLE>Pelda - Dal\xB9\xED</TITLE>"), std::string::npos);

    const std::string begin = read_file("begin.html");
    EXPECT_NE(begin.find("<A HREF=\"next.html\">Next</A>"), std::string::npos);
    EXPECT_NE(begin.find("<A HREF=\"note.html\">Note</A>"), std::string::npos);
    EXPECT_NE(begin.find("<A HREF=\"javascript:history.go(-1)\">Back</A>"), std::string::npos);
    EXPECT_NE(begin.find(" Broken Gone\r\n"), std::string::npos) << "buttons to pages never written";
    EXPECT_FALSE(fs::exists("broken.html"));
}

TEST(HtmlAll, IsNotTakenForHtmlAndIsListedInTheHelp)
{
    ScratchDir dir;
    std::string help;
    ASSERT_EQ(test::run_pelda("-?", &help), 0);
    // After the old list, before the options of the desktop edition.
    const std::string lines = "              -?         : zobrazi tento referenci seznam parametru\n"
                              "              -htmlall   : prevede do HTML najednou vsechny clanky cisla,\n"
                              "                           radky s grafikou jako obrazky GIF, a skonci\n"
                              "              -fullscreen:";
    EXPECT_NE(help.find(lines), std::string::npos) << help;

    // With only -html the interactive reader would start; -htmlall ends.
    tools::IssueImage image;
    image.text = "$BEGIN\ntext\n$END\n";
    write_file("pelda.001", tools::build_deflated_issue(image));
    std::string out;
    EXPECT_EQ(test::run_pelda("pelda.001 -htmlall", &out), 0);
    EXPECT_EQ(out.find("Allegro"), std::string::npos) << out;
    EXPECT_TRUE(fs::exists("begin.html"));
}

} // namespace
} // namespace pelda
