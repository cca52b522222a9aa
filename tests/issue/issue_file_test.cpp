// The issue file: header recognition, the stored screens, the gzip body and
// what bad files do to them.

#include "common/issue_writer.h"
#include "issue/issue.h"
#include "platform/console.h"
#include "platform/files.h"
#include "program/messages.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace pelda {
namespace {

using test::ScratchDir;
using test::write_file;

// Each test starts from a cleared issue state and collects everything the program writes to the
// console. It holds a scratch directory for the test's lifetime, since every file here is written
// and opened by a bare relative name.
class IssueFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // detect_issue and the loaders leave their results in the shared issue::state. A test
        // reads its answers from there, so nothing may carry over from an earlier test.
        issue::reset();
    }

    test::CapturedConsole captured;
    // The reference binds to captured.text. It therefore relies on captured being declared, and so
    // built, before it. Every expectation on console sees all output since the fixture was made.
    std::string& console = captured.text;
    ScratchDir dir;
};

// Builds a current-format file in memory. The issue number is always "07", which is what the
// detection test expects back in state.issue_number.
std::string current_issue(const std::string& text, const std::string& media = {}, bool reduced = false)
{
    tools::IssueImage image;
    image.text = text;
    image.media = media;
    image.reduced = reduced;
    image.issue_number = "07";
    return tools::build_deflated_issue(image);
}

TEST_F(IssueFileTest, CurrentFormatIsRecognisedByItsMagicAtOffset113)
{
    write_file("pelda.007", current_issue("$BEGIN\n\n$END\n"));
    EXPECT_EQ(issue::detect_issue("pelda.007"), issue::IssueKind::Deflated);
    EXPECT_EQ(issue::state.issue_number, "07");
}

// Inserting a space at offset 100 pushes everything after it, the magic included, one byte to the
// right. Erasing the byte now at 242 brings the file back to its old length, so only the magic's
// position differs.
TEST_F(IssueFileTest, MagicOneByteFurtherRightOrAfterANulIsPlainText)
{
    std::string shifted = current_issue("x");
    shifted.insert(100, " ");
    shifted.erase(242, 1);
    write_file("shifted", shifted);
    EXPECT_EQ(issue::detect_issue("shifted"), issue::IssueKind::PlainText);

    std::string nul = current_issue("x");
    // A NUL at offset 50, ahead of an otherwise intact magic, is enough to make the file read as
    // plain text.
    nul[50] = '\0';
    write_file("nul", nul);
    EXPECT_EQ(issue::detect_issue("nul"), issue::IssueKind::PlainText);
}

// The old banner is 242 spaces with the 9-byte magic at 114..122 and the issue digit right after
// it at 123. Only that single byte becomes the issue number.
TEST_F(IssueFileTest, OldFormatMagicAt114GivesOneDigitIssueNumber)
{
    std::string banner(242, ' ');
    std::memcpy(&banner[114], "\xFE Pelda #", 9);
    banner[123] = '7';
    write_file("old", banner);
    EXPECT_EQ(issue::detect_issue("old"), issue::IssueKind::Lzhuf);
    EXPECT_EQ(issue::state.issue_number, "7");
}

TEST_F(IssueFileTest, AFileThatCannotBeOpenedEndsWithMessage01)
{
    // The child sends its console to standard error, so EXPECT_EXIT can match the message there.
    // The dot in the file name is escaped because the pattern is a regular expression.
    EXPECT_EXIT(
        {
            test::console_to_stderr();
            issue::detect_issue("missing.001");
        },
        ::testing::ExitedWithCode(2), "Chyba #01: Nemohu najit soubor missing\\.001 !");
}

// The expected box spans the rows and columns of the marked cells. For example, cells (5,30),
// (7,12) and (9,44) give rows 5..9 and columns 12..44. A screen with no characters gives the whole
// 25x80 area.
TEST_F(IssueFileTest, TitleScreenIsRestoredAndMeasured)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> cells; // row, column holding a character
        issue::TitleBox expected;
    };
    const Case cases[] = {
        {"empty screen", {}, {0, 24, 0, 79}},
        {"rows 0 and 24 only", {{0, 10}, {24, 20}}, {0, 24, 10, 20}},
        {"a box in the middle", {{5, 30}, {7, 12}, {9, 44}}, {5, 9, 12, 44}},
    };
    for (const Case& c : cases) {
        tools::IssueImage image;
        image.text = "x";
        for (auto [row, column] : c.cells) {
            // Each screen cell takes two bytes, a character and then an attribute. Row 5, column
            // 30 is cell 430, so its character lands at byte 860 and its attribute at 861.
            image.title_screen[static_cast<size_t>((row * 80 + column) * 2)] = 'A';
            image.title_screen[static_cast<size_t>((row * 80 + column) * 2 + 1)] = 0x1E;
        }
        write_file("t", tools::build_deflated_issue(image));
        issue::detect_issue("t");
        issue::measure_title_screen();
        const issue::TitleBox& b = issue::state.title_box;
        EXPECT_EQ(b.first_row, c.expected.first_row) << c.name;
        EXPECT_EQ(b.last_row, c.expected.last_row) << c.name;
        EXPECT_EQ(b.first_column, c.expected.first_column) << c.name;
        EXPECT_EQ(b.last_column, c.expected.last_column) << c.name;
        // The stored screen must come back byte for byte, not only as the box measured from it.
        EXPECT_EQ(issue::state.title_screen, image.title_screen) << c.name;
    }
}

TEST_F(IssueFileTest, BodyLoadsTextAndMediaBaseAndReports)
{
    const std::string text = "$BEGIN\n#Titul\nAhoj\n$END\n";
    write_file("pelda.001", current_issue(text, "MEDIA"));
    ASSERT_EQ(issue::detect_issue("pelda.001"), issue::IssueKind::Deflated);
    EXPECT_EQ(issue::load_deflated_body("pelda.001", issue::body_offset), 0);
    EXPECT_EQ(issue::state.text.bytes, text);
    // The five media bytes sit at the very end of the file, so the media base is the file length
    // minus 5.
    EXPECT_EQ(issue::state.media_base, platform::file_length("pelda.001") - 5);
    EXPECT_EQ(console, " \x10 Nahravam [0kB]\n");
}

TEST_F(IssueFileTest, ReducedIssueHasMediaBaseZero)
{
    write_file("r", current_issue("x", "MEDIA", true));
    issue::detect_issue("r");
    issue::load_deflated_body("r", issue::body_offset);
    // A reduced issue has media_base 0 even though media bytes were appended.
    EXPECT_EQ(issue::state.media_base, 0);
}

// Overwrites the four bytes at body_offset with the length in little-endian order. For example, 1
// << 30 gives 00 00 00 40 and -5 gives FB FF FF FF.
std::string with_declared_length(std::string file, int32_t length)
{
    for (int i = 0; i < 4; ++i)
        file[static_cast<size_t>(issue::body_offset + i)] = static_cast<char>((static_cast<uint32_t>(length) >> (8 * i)) & 0xFF);
    return file;
}

// For any damage, the loaded text may stop early but must be a prefix of the 5000 real bytes. Cut
// files of 4000 and 8250 bytes must yield no text at all.
TEST_F(IssueFileTest, BadBodiesGiveWhatTheStreamHoldsAndNeverMore)
{
    const std::string text(5000, 'a');
    const std::string good = current_issue(text);
    struct Case {
        const char* name;
        std::string file;
        size_t expected_max;
    };
    std::string corrupt = good;
    // Overwrites bytes 8270..8289 with 0xFF.
    for (size_t i = 8270; i < 8290; ++i)
        corrupt[i] = static_cast<char>(0xFF);
    const Case cases[] = {
        {"declared length beyond the stream", with_declared_length(good, 1 << 30), text.size()},
        {"truncated gzip body", good.substr(0, 8262), text.size()},
        {"corrupt gzip body", corrupt, text.size()},
        {"file shorter than its header", good.substr(0, 4000), 0},
        {"header only", good.substr(0, 8250), 0},
    };
    for (const Case& c : cases) {
        issue::reset();
        write_file("bad", c.file);
        issue::detect_issue("bad");
        // Forces the body to be read as deflated, whatever detection made of the damaged file.
        issue::state.kind = issue::IssueKind::Deflated;
        issue::load_deflated_body("bad", issue::body_offset);
        EXPECT_LE(issue::state.text.bytes.size(), c.expected_max) << c.name;
        // Compares the loaded text with the original text cut to the same length, which is the
        // prefix check.
        EXPECT_EQ(issue::state.text.bytes, text.substr(0, issue::state.text.bytes.size())) << c.name;
    }
}

TEST_F(IssueFileTest, NegativeDeclaredLengthIsOutOfMemory)
{
    // A declared length of -5 makes the body load end the program with exit code 2 and message
    // #00.
    write_file("neg", with_declared_length(current_issue("abc"), -5));
    issue::detect_issue("neg");
    EXPECT_EXIT(
        {
            test::console_to_stderr();
            issue::load_deflated_body("neg", issue::body_offset);
        },
        ::testing::ExitedWithCode(2), "Chyba #00: Nedostatek pameti !");
}

TEST_F(IssueFileTest, PlainFileIsTakenWholeWithMediaBaseZero)
{
    write_file("plain.txt", std::string("$BEGIN\nx\n$END\n") + std::string(3000, 'y'));
    issue::load_plain_file("plain.txt");
    // "$BEGIN\nx\n$END\n" is 14 bytes, so the whole file is 3014 bytes. The progress line reports
    // it as 2kB.
    EXPECT_EQ(issue::state.text.bytes.size(), 14u + 3000u);
    EXPECT_EQ(issue::state.media_base, 0);
    EXPECT_EQ(console, " \x10 Nahravam [2kB]\n");
}

} // namespace
} // namespace pelda
