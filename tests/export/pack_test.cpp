// pelda-pack: UTF-8 sources carried into Kamenicky, media references turned
// into offsets, and issues that the reader opens and -export gives back.

#include "common/pack.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace pelda {
namespace {

using test::read_file;
using test::ScratchDir;
using test::write_file;

// A call returns true and fills out when every character has a Kamenicky code; CR and LF pass
// through unchanged.
TEST(PackText, Utf8BecomesKamenickyAndUnknownCharactersAreNamedByPlace)
{
    std::string out;
    std::string error;
    ASSERT_TRUE(tools::utf8_to_kamenicky("\u010Cesk\u00E1 \u2502\u25A0\r\n\u00A7", out, error));
    EXPECT_EQ(out, "\x80" "esk\xA0 \xB3\xFE\r\n\xAD");

    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"ab\ncd\u20AC", "line 2, column 3: character U+20AC has no Kamenicky code"},
        {"x\n\ny\xC3", "line 3, column 2: not UTF-8"},
        {"\xFF", "line 1, column 1: not UTF-8"},
        {"\t", "line 1, column 1: character U+0009 has no Kamenicky code"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(tools::utf8_to_kamenicky(c.text, out, error)) << c.message;
        EXPECT_EQ(error, c.message);
    }
}

TEST(PackReferences, FilesBecomeOffsetsOnceAndOtherLinesPassUnchanged)
{
    ScratchDir dir;
    write_file("a.gif", "GIF89a-first");
    write_file("b.bin", "attachment");
    const std::string text = "$BEGIN\n#T\n$PIC\na.gif\n$END\n"  // a keyword that is not a first line
                             "$OBR\n$PIC\na.gif\n$END\n"
                             "$OBR2\n$PNG\nmissing.png\n$END\n"
                             "$SOUBOR\n$EXPBIN\nb.bin\n$END\n"
                             "$DRUHY\n$JPG\na.gif\n$END\n";
    std::string packed;
    std::string media;
    // Names are looked up relative to the given directory, and each new file's bytes are appended
    // to media. The return value lists the references that were not resolved.
    std::vector<tools::MissingMedia> missing = tools::pack_references(text, ".", packed, media);
    ASSERT_EQ(missing.size(), 1u);
    // The line number points at the name line: missing.png is the twelfth line of the text,
    // counting from 1.
    EXPECT_EQ(missing[0].line, 12u);
    EXPECT_EQ(missing[0].keyword, "$PNG");
    EXPECT_EQ(missing[0].name, "missing.png");
    // a.gif is stored once, so $OBR and $DRUHY both get offset 0, and b.bin follows at 12, the
    // length of a.gif. $PIC and $JPG have the name replaced by the offset. $EXPBIN keeps the name
    // and gains offset and size lines (12 and 10).
    EXPECT_EQ(media, "GIF89a-firstattachment");
    EXPECT_EQ(packed, "$BEGIN\n#T\n$PIC\na.gif\n$END\n"
                      "$OBR\n$PIC\n0\n$END\n"
                      "$OBR2\n$PNG\nmissing.png\n$END\n"
                      "$SOUBOR\n$EXPBIN\nb.bin\n12\n10\n$END\n"
                      "$DRUHY\n$JPG\n0\n$END\n");
}

TEST(PackReferences, OffsetsWrittenByHandAreNotMissingFiles)
{
    ScratchDir dir;
    // No reference names a file; the offsets pass, the names are reported.
    const std::string text = "$A\n$PIC\n 1200\n$END\n"
                             "$B\n$FLI\nobr 1.fli\n$END\n"
                             "$C\n$EXPBIN\nhand.bin\n100\n20\n$END\n"
                             "$D\n$EXPBIN\nlost.bin\n$END\n"
                             "$E\n$JPG\n-12\n$END\n"
                             "$F\n$PNG\n12a\n$END\n";
    std::string packed;
    std::string media;
    std::vector<tools::MissingMedia> missing = tools::pack_references(text, ".", packed, media);
    std::vector<std::string> found;
    for (const tools::MissingMedia& m : missing)
        found.push_back(std::to_string(m.line) + " " + m.keyword + " " + m.name);
    EXPECT_EQ(found, (std::vector<std::string>{"7 $FLI obr 1.fli", "17 $EXPBIN lost.bin", "25 $PNG 12a"}));
    EXPECT_EQ(packed, text);
}

TEST(PeldaPack, AMissingMediaFileIsAnErrorWithItsLineUnlessLetThrough)
{
    ScratchDir dir;
    std::filesystem::create_directory("src");
    write_file("src/clanky.txt", "$BEGIN\ntext\n$END\n$OBR\n$PIC\nzapad.gif\n$END\n");
    const std::string pack = test::built_program("pelda-pack").string();
    std::string output;
    // The run fails with status 1. The message gives file:line and the directory the name was
    // looked up in, which is the source file's directory and not the current one; no output file
    // is left.
    EXPECT_EQ(test::run_command(pack + " src/clanky.txt -o pelda.001", &output, true), 1);
    EXPECT_NE(output.find("src/clanky.txt:6: $PIC names zapad.gif, which is not a file (relative to src)"),
              std::string::npos)
        << output;
    EXPECT_FALSE(std::filesystem::exists("pelda.001"));

    // Either option lets the missing picture through: status 0, nothing printed, and the issue is
    // written.
    for (const char* option : {"--allow-missing", "--reduced"}) {
        output.clear();
        EXPECT_EQ(test::run_command(pack + " src/clanky.txt -o pelda.001 " + option, &output, true), 0) << option;
        EXPECT_EQ(output, "") << option;
        EXPECT_TRUE(std::filesystem::remove("pelda.001")) << option;
    }
}

TEST(PeldaPack, HelpGoesToStandardOutputAndUsageErrorsToStandardError)
{
    ScratchDir dir;
    const std::string pack = test::built_program("pelda-pack").string();
    std::string output;
    // Standard error goes to /dev/null here, so output holds only standard output, which must
    // start with the usage text.
    EXPECT_EQ(test::run_command(pack + " --help 2>/dev/null", &output), 0);
    EXPECT_EQ(output.rfind("usage: pelda-pack", 0), 0u) << output;
    EXPECT_NE(output.find("--allow-missing"), std::string::npos);
    output.clear();
    EXPECT_EQ(test::run_command(pack + " -h 2>/dev/null", &output), 0);
    EXPECT_EQ(output.rfind("usage: pelda-pack", 0), 0u) << output;

    output.clear();
    // An unknown option gives status 2 and nothing on standard output; a call without -o also
    // gives status 2, with the usage text.
    EXPECT_EQ(test::run_command(pack + " --bogus clanky.txt -o x 2>/dev/null", &output), 2);
    EXPECT_EQ(output, "");
    EXPECT_EQ(test::run_command(pack + " clanky.txt", &output, true), 2);
    EXPECT_EQ(output.rfind("usage: pelda-pack", 0), 0u) << output;
}

TEST(PeldaPack, TheReaderExportsTheSameTextAndMediaBytes)
{
    ScratchDir dir;
    // The picture is 306 bytes, so the attachment lands at media offset 306 with size 5000, as the
    // exported text below shows.
    const std::string picture = "GIF87a" + std::string(300, '\x42');
    const std::string attachment(5000, '\x07');
    write_file("obr.gif", picture);
    write_file("data.bin", attachment);
    write_file("clanky.txt", "$BEGIN\n#\u00DAvod\n~Obr\u00E1zek~[OBR]\n$END\n$OBR\n$PIC\nobr.gif\n$END\n"
                             "$DATA\n$EXPBIN\ndata.bin\n$END\n");
    const std::string pack = test::built_program("pelda-pack").string();
    ASSERT_EQ(test::run_command(pack + " clanky.txt --number 05 -o pelda.005"), 0);

    std::filesystem::create_directory("out");
    std::filesystem::current_path("out");
    std::string report;
    ASSERT_EQ(test::run_pelda("../pelda.005 -export", &report), 0);
    EXPECT_NE(report.find(" pelda.005 -> "), std::string::npos) << report;
    EXPECT_EQ(read_file("obr.gif"), picture);
    EXPECT_EQ(read_file("data.bin"), attachment);
    EXPECT_EQ(read_file("pelda.005"), "$BEGIN\n#\x97vod\n~Obr\xA0zek~[OBR]\n$END\n$OBR\n$PIC\n0\n$END\n"
                                      "$DATA\n$EXPBIN\ndata.bin\n306\n5000\n$END\n");
    std::filesystem::current_path("..");
}

TEST(PeldaPack, ACharacterWithoutKamenickyCodeIsReportedAndNothingWritten)
{
    ScratchDir dir;
    write_file("clanky.txt", "$BEGIN\nok\ncena 5 \u20AC\n$END\n");
    std::string output;
    EXPECT_EQ(test::run_command(test::built_program("pelda-pack").string() + " clanky.txt -o pelda.001", &output, true),
              1);
    // Column 8 is the euro sign after c, e, n, a, a blank, 5 and a blank.
    EXPECT_NE(output.find("line 3, column 8: character U+20AC has no Kamenicky code"), std::string::npos) << output;
    EXPECT_FALSE(std::filesystem::exists("pelda.001"));
}

} // namespace
} // namespace pelda
