// "$EXPORT" and "$EXPBIN": attachments written into the current directory
// from issue files built by our own writer.

#include "article_fixture.h"

#include "common/issue_writer.h"
#include "platform/console.h"
#include "support/test_support.h"

#include <algorithm>
#include <filesystem>
#include <random>

namespace pelda::article::test {
namespace {

namespace fs = std::filesystem;
using pelda::test::read_file;
using pelda::test::ScratchDir;
using pelda::test::write_file;

// The issue file's name. Tests that check the directory contents expect it to be the only entry
// whenever nothing was written.
constexpr const char* issue_name = "pelda.1";

// Writes a current-format issue with this text and media area into the
// current directory and loads it as start-up does.
void load_issue(const std::string& text, const std::string& media, bool reduced = false)
{
    // The test writer's image takes the article text and the media bytes separately. With
    // `reduced` set, the image is built without a media area.
    tools::IssueImage image;
    image.text = text;
    image.media = media;
    image.reduced = reduced;
    write_file(issue_name, tools::build_deflated_issue(image));
    // The engine and issue state are reset before detection, so nothing from a previous case leaks
    // into this load.
    reset();
    std::string console;
    // Messages printed while the issue is detected and loaded go into this local string instead of
    // the test output. They are never checked.
    platform::console_capture(&console);
    // Only a file detected as Deflated is loaded, and its body is read from body_offset, as
    // start-up does.
    ASSERT_EQ(issue::detect_issue(issue_name), issue::IssueKind::Deflated);
    issue::load_deflated_body(issue_name, issue::body_offset);
    platform::console_capture(nullptr);
    // The article index is built only after the body is in memory. The cell buffer is allocated
    // last, matching load_text in the fixture.
    issue::build_article_index();
    ASSERT_TRUE(allocate_cell_buffer());
}

// The entries are sorted, so comparing them with a literal vector does not depend on the order the
// directory yields them.
std::vector<std::string> directory_names()
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator("."))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Builds the article "$A" as the lines "$EXPBIN", name, offset and size, with no "$END". The tests
// still expect render_medium for it.
std::string expbin_article(const std::string& name, const std::string& offset, const std::string& size)
{
    return join_lines({"$A", "$EXPBIN", name, offset, size});
}

// Each exported line ends in CR LF, and "~" and "|14" are copied as text rather than read as a
// button or colour. The empty line becomes a bare CR LF. Copying stops at "$END", so "after" never
// reaches the file.
TEST(TextAttachment, IsWrittenAsDosTextWithoutReadingItsMarkup)
{
    ScratchDir scratch;
    load_text(join_lines({"$A", "$EXPORT", "notes.txt", "first", "~not a button |14", "", "$END", "after"}));
    EXPECT_EQ(render_article("$A"), render_medium);
    EXPECT_EQ(read_file("notes.txt"), "first\r\n~not a button |14\r\n\r\n");
    EXPECT_EQ(state.media_request.attachment, "notes.txt");
}

// With no "$END", the lines read up to the end of the text are still written. The render then
// reports render_without_end instead of render_medium.
TEST(TextAttachment, WithoutAnEndLineKeepsWhatItReadAndReportsNoEnd)
{
    ScratchDir scratch;
    load_text(join_lines({"$A", "$EXPORT", "cut.txt", "one", "two"}));
    EXPECT_EQ(render_article("$A"), render_without_end);
    EXPECT_EQ(read_file("cut.txt"), "one\r\ntwo\r\n");
}

// Both target files exist before rendering. Each render still reports render_medium, yet neither
// file's contents change.
TEST(Attachments, LeaveAnExistingFileUntouched)
{
    ScratchDir scratch;
    load_issue(join_lines({"$T", "$EXPORT", "keep.txt", "new", "$END"}) + expbin_article("keep.bin", "0", "4"),
               "NEWBYTES");
    write_file("keep.txt", "old text");
    write_file("keep.bin", "old");
    EXPECT_EQ(render_article("$T"), render_medium);
    EXPECT_EQ(render_article("$A"), render_medium);
    EXPECT_EQ(read_file("keep.txt"), "old text");
    EXPECT_EQ(read_file("keep.bin"), "old");
}

// Each name is rendered inside the subdirectory "inner". The stripped name must appear there, and
// the parent must hold only "inner", so no component such as "..", "/", a backslash path or a
// drive prefix decides where the file goes.
TEST(Attachments, WriteOnlyTheLastComponentOfAName)
{
    const std::pair<const char*, const char*> names[] = {
        {"../up.txt", "up.txt"},
        {"/tmp/abs.txt", "abs.txt"},
        {"dir\\sub\\back.txt", "back.txt"},
        {"c:drive.txt", "drive.txt"},
    };
    for (auto [written, created] : names) {
        ScratchDir scratch;
        fs::create_directory("inner");
        fs::current_path("inner");
        load_issue(join_lines({"$T", "$EXPORT", written, "x", "$END"}) + expbin_article(written, "0", "3"),
                   "BIN");
        EXPECT_EQ(render_article("$T"), render_medium) << written;
        EXPECT_EQ(read_file(created), "x\r\n") << written;
        // The text attachment is removed first, because an existing file is left untouched and the
        // binary attachment of the same name would otherwise not be written.
        fs::remove(created);
        EXPECT_EQ(render_article("$A"), render_medium) << written;
        EXPECT_EQ(read_file(created), "BIN") << written;
        fs::current_path("..");
        EXPECT_EQ(directory_names(), std::vector<std::string>{"inner"}) << written;
    }
}

// Each name here leaves no file component once its path is stripped. Both kinds of attachment then
// fail, the request still records the name exactly as written, and only the issue file remains.
TEST(Attachments, RefuseNamesWithoutAFileComponent)
{
    for (const char* written : {"", ".", "..", "sub/..", "sub/", "c:"}) {
        ScratchDir scratch;
        load_issue(join_lines({"$T", "$EXPORT", written, "x", "$END"}) + expbin_article(written, "0", "3"), "BIN");
        EXPECT_EQ(render_article("$T"), render_export_failed) << '"' << written << '"';
        EXPECT_EQ(render_article("$A"), render_expbin_failed) << '"' << written << '"';
        EXPECT_EQ(state.media_request.attachment, written);
        EXPECT_EQ(directory_names(), std::vector<std::string>{issue_name});
    }
}

// The mt19937 seeded with 4 gives the same megabyte on every run. The 1000 'm' bytes before it and
// "tail" after it make any shift or overrun of the copy visible. The result is compared inside
// EXPECT_TRUE so that a failure does not print a megabyte.
TEST(BinaryAttachment, CopiesAMegabyteExactlyFromTheMediaArea)
{
    ScratchDir scratch;
    std::mt19937 random(4);
    std::string payload(1 << 20, '\0');
    for (char& c : payload)
        c = static_cast<char>(random());
    const std::string media = std::string(1000, 'm') + payload + "tail";
    load_issue(expbin_article("data.bin", "1000", std::to_string(payload.size())), media);
    EXPECT_EQ(render_article("$A"), render_medium);
    EXPECT_FALSE(state.media_missing);
    EXPECT_TRUE(read_file("data.bin") == payload);
}

// A size of 0 at offset 2 is accepted and yields an empty file, not a failure.
TEST(BinaryAttachment, WritesAnEmptyFileForZeroBytes)
{
    ScratchDir scratch;
    load_issue(expbin_article("empty.bin", "2", "0"), "abcd");
    EXPECT_EQ(render_article("$A"), render_medium);
    EXPECT_EQ(read_file("empty.bin"), "");
}

// The media area holds 10 bytes (offsets 0..9). For example, "0" "11" asks for bytes 0..10, one
// past the end. Every range must make the render fail and leave the directory holding only the
// issue.
TEST(BinaryAttachment, OutsideTheIssueFileWritesNothing)
{
    const std::string media = "0123456789";
    const std::pair<const char*, const char*> ranges[] = {
        {"0", "11"},          // one byte past the end
        {"11", "0"},          // starts past the end
        {"5", "-1"},          // a negative size
        {"-100000", "4"},     // before the start of the file
        {"9", "2147483647"},  // a size that would overflow
        {"2147483647", "1"},  // an offset that would overflow
    };
    for (auto [offset, size] : ranges) {
        ScratchDir scratch;
        load_issue(expbin_article("out.bin", offset, size), media);
        EXPECT_EQ(render_article("$A"), render_expbin_failed) << offset << " " << size;
        EXPECT_EQ(directory_names(), std::vector<std::string>{issue_name}) << offset << " " << size;
    }
}

// Offset 6 plus size 4 is 10, exactly the media size, so the copy ends on byte 9 and is accepted.
TEST(BinaryAttachment, ReachesTheLastByteOfTheFile)
{
    ScratchDir scratch;
    load_issue(expbin_article("end.bin", "6", "4"), "0123456789");
    EXPECT_EQ(render_article("$A"), render_medium);
    EXPECT_EQ(read_file("end.bin"), "6789");
}

// A reduced issue and a plain text file both lack a media area. The render still returns
// render_medium but sets media_missing and writes nothing. load_text writes no file, so the second
// directory stays empty.
TEST(BinaryAttachment, OfAnIssueWithoutMediaReportsMissingMedia)
{
    {
        ScratchDir scratch;
        load_issue(expbin_article("none.bin", "0", "3"), "BIN", true);
        EXPECT_EQ(render_article("$A"), render_medium);
        EXPECT_TRUE(state.media_missing);
        EXPECT_EQ(directory_names(), std::vector<std::string>{issue_name});
    }
    ScratchDir scratch;
    load_text(expbin_article("none.bin", "0", "3"));
    EXPECT_EQ(render_article("$A"), render_medium);
    EXPECT_TRUE(state.media_missing);
    EXPECT_TRUE(directory_names().empty());
}

// Row 0 of "$A" and its one button (last_index 0) must survive rendering an attachment article
// afterwards.
TEST(Attachments, LeaveTheShownArticleAndItsButtonsAlone)
{
    ScratchDir scratch;
    load_text(article({"", "~get~[F]"}) + join_lines({"$F", "$EXPORT", "f.txt", "x", "$END"}));
    ASSERT_EQ(render_article("$A"), 1);
    const std::string row = row_characters(0);
    EXPECT_EQ(render_article("$F"), render_medium);
    EXPECT_EQ(row_characters(0), row);
    EXPECT_EQ(state.link_table.last_index, 0);
}

} // namespace
} // namespace pelda::article::test
