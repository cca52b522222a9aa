// -export: the issue text and every medium the text refers to, written to the
// current directory and reported line by line, checked byte for byte.

#include "common/issue_writer.h"
#include "common/pack.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace pelda {
namespace {

using test::read_file;
using test::ScratchDir;
using test::write_file;
namespace fs = std::filesystem;

// Puts -export after the issue name and hands back what test::run_pelda returns, which the tests
// check as the reader's exit status; the reader's printed output lands in output.
int run_export(const std::string& issue_name, std::string& output)
{
    return test::run_pelda(issue_name + " -export", &output);
}

std::string report_of(const std::string& output)
{
    // Cuts the output down to the export report, so nothing the reader prints before the marker is
    // compared. Without the marker, find gives npos and substr throws std::out_of_range, which
    // ends the test.
    return output.substr(output.find(" \x10 Exportuju:"));
}

// Media area: three items back to back, referred to out of order.
const std::string gif_item = "GIF89a-picture";
// The media area is gif_item (14 bytes) at offset 0, jpg_item (12 bytes) at 14 and bin_item (17
// bytes) at 26, 43 bytes in all.
const std::string jpg_item = "\xFF\xD8jpeg-bytes";
const std::string bin_item = "binary attachment";

tools::IssueImage sample_issue()
{
    tools::IssueImage image;
    image.media = gif_item + jpg_item + bin_item;
    // Offsets go into the declarations as decimal text, here "14" and "26". Only the $EXPBIN entry
    // also carries a size line (17); the $JPG and $PIC entries have none.
    const auto jpg_offset = std::to_string(gif_item.size());
    const auto bin_offset = std::to_string(gif_item.size() + jpg_item.size());
    // The text declares DATA.BIN at 26 first, then LOGO at 14, then OBR1.GIF at 0, so the order of
    // the report shows that the export sorts by offset and not by text order.
    image.text = "$BEGIN\n#Titul\ntext\n$END\n"
                 "$SOUBOR\n$EXPBIN\nDATA.BIN\n" + bin_offset + "\n" + std::to_string(bin_item.size()) + "\n$END\n"
                 "$LOGO\n$JPG\n" + jpg_offset + "\n$END\n"
                 "$OBR1.GIF\n$PIC\n0\n$END\n"
                 "$OBR1.GIF\n$PIC\n" + jpg_offset + "\n$END\n" // the same name again: the first one counts
                 "$X\n$PIC \n99\n$END\n";                      // trailing blank: no declaration
    return image;
}

TEST(MediaExport, WritesTextAndMediaSortedByOffsetWithDerivedSizes)
{
    ScratchDir dir;
    tools::IssueImage image = sample_issue();
    const std::string file = tools::build_deflated_issue(image);
    write_file("issue.bin", file);
    std::string out;
    ASSERT_EQ(run_export("issue.bin", out), 0);

    // The media area is the tail of the built file, so it starts at the file size minus the media
    // size. The report gives each item's place in the whole file, not in the media area.
    const int64_t base = static_cast<int64_t>(file.size() - image.media.size());
    const auto line = [&](const char* name, size_t offset, size_t size) {
        return " " + std::string(name) + " -> " + std::to_string(base + static_cast<int64_t>(offset)) + " (" +
               std::to_string(size) + ")\n";
    };
    // Worked sizes: obr1.gif runs from 0 to the next offset, 14, so its size is 14; logo.jpg runs
    // from 14 to 26, so 12; data.bin keeps its declared 17. The text is reported as pelda.001 with
    // only its byte count, though the issue file is issue.bin.
    const std::string expected = " \x10 Exportuju:\n pelda.001 -> " + std::to_string(image.text.size()) + "\n" +
                                 line("obr1.gif", 0, gif_item.size()) +
                                 line("logo.jpg", gif_item.size(), jpg_item.size()) +
                                 line("data.bin", gif_item.size() + jpg_item.size(), bin_item.size());
    EXPECT_EQ(report_of(out), expected);

    EXPECT_EQ(read_file("pelda.001"), image.text);
    // The stored item begins GIF89a, but the written file begins GIF87a; the rest of the bytes are
    // kept.
    EXPECT_EQ(read_file("obr1.gif"), "GIF87a-picture");
    EXPECT_EQ(read_file("logo.jpg"), jpg_item);
    EXPECT_EQ(read_file("data.bin"), bin_item);
}

// pelda-pack stores a file that two articles use once: two names, one offset.
TEST(MediaExport, NamesSharingAnOffsetEachGetTheWholeItem)
{
    ScratchDir dir;
    tools::IssueImage image;
    image.media = gif_item + jpg_item;
    const auto jpg_offset = std::to_string(gif_item.size());
    // A derived size runs to the next different offset. a.gif and b.gif at 0 therefore each get 14
    // bytes, not 0, and c.jpg and d.jpg at 14 each run to the end of the 26-byte media area, 12
    // bytes.
    image.text = "$A.GIF\n$PIC\n0\n$END\n$B.GIF\n$PIC\n0\n$END\n"
                 "$C\n$JPG\n" + jpg_offset + "\n$END\n$D\n$JPG\n" + jpg_offset + "\n$END\n";
    const std::string file = tools::build_deflated_issue(image);
    write_file("issue.bin", file);
    std::string out;
    ASSERT_EQ(run_export("issue.bin", out), 0);

    const int64_t base = static_cast<int64_t>(file.size() - image.media.size());
    const auto line = [&](const char* name, size_t offset, size_t size) {
        return " " + std::string(name) + " -> " + std::to_string(base + static_cast<int64_t>(offset)) + " (" +
               std::to_string(size) + ")\n";
    };
    EXPECT_EQ(report_of(out), " \x10 Exportuju:\n pelda.001 -> " + std::to_string(image.text.size()) + "\n" +
                                  line("a.gif", 0, gif_item.size()) + line("b.gif", 0, gif_item.size()) +
                                  line("c.jpg", gif_item.size(), jpg_item.size()) +
                                  line("d.jpg", gif_item.size(), jpg_item.size()));
    EXPECT_EQ(read_file("a.gif"), "GIF87a-picture");
    EXPECT_EQ(read_file("b.gif"), "GIF87a-picture");
    EXPECT_EQ(read_file("c.jpg"), jpg_item);
    EXPECT_EQ(read_file("d.jpg"), jpg_item);
}

TEST(MediaExport, IssueNamedLikeItsTextFileIsNeverOverwritten)
{
    ScratchDir dir;
    const std::string file = tools::build_deflated_issue(sample_issue());
    write_file("pelda.001", file);
    std::string out;
    ASSERT_EQ(run_export("pelda.001", out), 0);
    // The text goes to pelda.001.txt instead, and the issue file reads back unchanged, byte for
    // byte.
    EXPECT_EQ(read_file("pelda.001"), file);
    EXPECT_EQ(read_file("pelda.001.txt"), sample_issue().text);
    EXPECT_NE(out.find(" pelda.001.txt -> "), std::string::npos) << out;
    EXPECT_EQ(read_file("obr1.gif"), "GIF87a-picture");
}

TEST(MediaExport, ReducedIssueWritesOnlyTheText)
{
    ScratchDir dir;
    tools::IssueImage image = sample_issue();
    // The image still holds the same declarations and media, but the export stops after the text:
    // the report has only the pelda.001 line.
    image.reduced = true;
    write_file("issue.bin", tools::build_deflated_issue(image));
    std::string out;
    ASSERT_EQ(run_export("issue.bin", out), 0);
    EXPECT_EQ(report_of(out), " \x10 Exportuju:\n pelda.001 -> " + std::to_string(image.text.size()) + "\n");
    EXPECT_FALSE(fs::exists("obr1.gif"));
}

TEST(MediaExport, NamesFromTheIssueStayInTheCurrentDirectory)
{
    ScratchDir dir;
    fs::create_directory("inner");
    tools::IssueImage image;
    // Twenty bytes form four 5-byte items at 0, 5, 10 and 15. D has no size line and runs to the
    // end of the media, so it also gets 5.
    image.media = "0123456789abcdefghij";
    image.text = "$A\n$EXPBIN\n../../escape.bin\n0\n5\n$END\n"
                 "$B\n$EXPBIN\n..\n5\n5\n$END\n"
                 "$C\n$EXPBIN\nC:\\dos\\a-very-long-attachment-name.dat\n10\n5\n$END\n"
                 "$D\n$PIC\n15\n$END\n";
    write_file("inner/issue.bin", tools::build_deflated_issue(image));
    fs::current_path("inner");
    std::string out;
    ASSERT_EQ(run_export("issue.bin", out), 3) << "the name \"..\" cannot be written";
    // Only the last path part of a name is used: ../../escape.bin becomes escape.bin inside inner,
    // and the DOS path becomes its bare file name. The report keeps the whole name, lowercased.
    EXPECT_EQ(read_file("escape.bin"), "01234");
    EXPECT_FALSE(fs::exists("../escape.bin"));
    EXPECT_FALSE(fs::exists("../../escape.bin"));
    EXPECT_EQ(read_file("a-very-long-attachment-name.dat"), "abcde");
    // Offset 15 holds fghij, and the file gets the first five bytes of GIF87a in their place.
    EXPECT_EQ(read_file("d.gif"), "GIF87"); // the signature rule even on a short item
    EXPECT_NE(out.find(" c:\\dos\\a-very-long-attachment-name.dat -> "), std::string::npos) << out;
    EXPECT_NE(out.find(" (5)\n \x10 Nelze exportovat ..\n"), std::string::npos) << out;
    fs::current_path("..");
}

TEST(MediaExport, EntriesOutsideTheFileAreReportedAndWrittenEmpty)
{
    ScratchDir dir;
    tools::IssueImage image;
    image.media = "abc";
    // The media area is 3 bytes long; FAR points at 1000000 and NEAR at -100000, both outside it.
    image.text = "$PIC\n7\n$FAR\n$FLI\n1000000\n$END\n$NEAR\n$PNG\n-100000\n$END\n";
    write_file("issue.bin", tools::build_deflated_issue(image));
    std::string out;
    // Status 3 marks an item that could not be exported, yet both files are still created, each
    // empty.
    ASSERT_EQ(run_export("issue.bin", out), 3);
    EXPECT_EQ(read_file("far.fli"), "");
    EXPECT_EQ(read_file("near.png"), "");
    EXPECT_NE(out.find("far.fli -> "), std::string::npos);
    EXPECT_NE(out.find(" \x10 Nelze exportovat far.fli\n"), std::string::npos) << out;
    EXPECT_EQ(out.find(".gif"), std::string::npos) << "a keyword on the first line declares nothing";
}

TEST(MediaExport, PlainTextFileDoesNotExport)
{
    ScratchDir dir;
    write_file("plain.txt", "$BEGIN\nx\n$END\n");
    std::string out;
    ASSERT_EQ(run_export("plain.txt", out), 0);
    EXPECT_EQ(out.find("Exportuju"), std::string::npos);
}

} // namespace
} // namespace pelda
