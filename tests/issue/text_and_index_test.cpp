// The line reader every part of the program reads the text through, the
// article index and the media reference rule.

#include "issue/issue.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <random>
#include <vector>

namespace pelda {
namespace {

// Resets the issue state, installs the text and calls read_text_line until it reports no more
// lines. Each line is taken from the buffer as a NUL-terminated string.
std::vector<std::string> all_lines(const std::string& text, int capacity = issue::line_capacity)
{
    issue::reset();
    issue::state.text.bytes = text;
    std::vector<std::string> lines;
    std::vector<char> buffer(static_cast<size_t>(capacity));
    while (issue::read_text_line(buffer.data(), capacity))
        lines.emplace_back(buffer.data());
    return lines;
}

TEST(ReadTextLine, SplitsLinesAsTheReaderSeesThem)
{
    using Lines = std::vector<std::string>;
    struct Case {
        const char* name;
        std::string text;
        Lines expected;
    };
    // A CR is dropped and the byte after it is taken as-is. So "\r\n" ends a line, while in
    // "\r\r\n" the second CR becomes part of the text and the LF ends the line.
    const Case cases[] = {
        {"CR LF ends a line", std::string("A\r\nB"), Lines{"A", "B"}},
        {"CR CR LF keeps one CR", std::string("A\r\r\nB"), Lines{"A\r", "B"}},
        {"NUL reads as a space", std::string("A\0B\n", 4), Lines{"A B"}},
        {"last line without LF", std::string("A\nB"), Lines{"A", "B"}},
        {"empty lines stay", std::string("\n\nX\n"), Lines{"", "", "X"}},
        {"CR as the last byte ends the text", std::string("A\r"), Lines{"A"}},
        {"empty text has no line", std::string(), Lines{}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(all_lines(c.text), c.expected) << c.name;
}

TEST(ReadTextLine, LongLineIsCutAndTheRestComesAsTheNextLine)
{
    // With the default capacity, a line holds at most 255 bytes. The first piece gets 255 'x', the
    // next call returns the remaining 45, and only then does the LF end a line.
    std::string text = std::string(300, 'x') + "\nY\n";
    std::vector<std::string> lines = all_lines(text);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], std::string(255, 'x'));
    EXPECT_EQ(lines[1], std::string(45, 'x'));
    EXPECT_EQ(lines[2], "Y");
}

TEST(ReadTextLine, AfterTheLastLineTheNextCallHasNone)
{
    issue::reset();
    issue::state.text.bytes = "A";
    char buffer[8];
    EXPECT_TRUE(issue::read_text_line(buffer, 8));
    EXPECT_FALSE(issue::read_text_line(buffer, 8));
    // at_end stays true after the call that found nothing left.
    EXPECT_TRUE(issue::state.text.at_end);
}

// The reading rules one byte at a time, as plainly as they can be written.
std::vector<std::pair<std::string, bool>> reference_lines(const std::string& text, int capacity)
{
    // at_end turns true when the cursor runs out and false again whenever a byte is read. It is
    // recorded with each line so the real reader's flag can be compared after every call.
    std::vector<std::pair<std::string, bool>> lines;
    size_t cursor = 0;
    bool at_end = false;
    for (;;) {
        std::string line;
        // Stops after capacity - 1 bytes without consuming a newline, so the rest of a long line
        // comes as the next line.
        while (static_cast<int>(line.size()) < capacity - 1) {
            if (cursor >= text.size()) {
                at_end = true;
                break;
            }
            at_end = false;
            char c = text[cursor++];
            if (c == '\r') {
                // A CR as the very last byte ends the text and drops the CR itself.
                if (cursor >= text.size()) {
                    at_end = true;
                    break;
                }
                c = text[cursor++];
            }
            if (c == '\n')
                break;
            line += c == '\0' ? ' ' : c;
        }
        // An empty line counts only when a newline ended it. For example, "A\n" gives "A" and then
        // nothing, while "\n\n" gives two empty lines.
        if (at_end && line.empty())
            return lines;
        lines.emplace_back(line, at_end);
    }
}

TEST(ReadTextLine, AgreesWithTheByteByByteRulesOnRandomText)
{
    uint32_t seed = 12345;
    // A fixed linear congruential generator returning 15-bit values, so every run tests the same
    // 2000 texts.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    const char alphabet[] = {'a', 'b', '\r', '\n', '\0', '$', '\xA0'};
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        size_t n = next() % 40;
        for (size_t i = 0; i < n; ++i)
            text += alphabet[next() % sizeof alphabet];
        // Capacities of 2..13 make cut lines, and cuts that fall on a CR, frequent.
        int capacity = 2 + static_cast<int>(next() % 12);
        issue::reset();
        issue::state.text.bytes = text;
        std::vector<char> buffer(static_cast<size_t>(capacity));
        std::vector<std::pair<std::string, bool>> got;
        while (issue::read_text_line(buffer.data(), capacity))
            got.emplace_back(std::string(buffer.data()), issue::state.text.at_end);
        ASSERT_EQ(got, reference_lines(text, capacity)) << "round " << round;
    }
}

TEST(ArticleIndex, ListsNameLinesButNotKeywords)
{
    issue::reset();
    // $END, $PIC, $EXPORT and $EXPBIN are keywords and are not listed. Every other line starting
    // with '$' is an article name.
    issue::state.text.bytes = "$BEGIN\n#T\n$END\n$OBR\n$PIC\n12\n$END\n$EXPORT\n$EXPBIN\n$Clanek2\nx\n$END\n";
    issue::build_article_index();
    std::vector<std::string> names;
    for (const issue::ArticleEntry& e : issue::state.index.entries)
        names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"$BEGIN", "$OBR", "$Clanek2"}));
    // A position is the cursor just past the name line. "$BEGIN\n" (7), "#T\n" (3) and "$END\n"
    // (5) lead up to "$OBR\n", whose end is 7+3+5+5 = 20. The lookup is case-sensitive and needs
    // the '$'.
    EXPECT_EQ(issue::find_article("$OBR"), std::optional<size_t>(20));
    EXPECT_EQ(issue::find_article("$obr"), std::nullopt);
    EXPECT_EQ(issue::find_article("OBR"), std::nullopt);
}

TEST(ArticleIndex, KeepsEveryNameBeyondAThousandAndFindsTheFirstOfTwins)
{
    issue::reset();
    std::string text;
    for (int i = 0; i < 1500; ++i)
        text += "$A" + std::to_string(i) + "\nx\n$END\n";
    text += "$A7\nsecond\n$END\n";
    issue::state.text.bytes = text;
    issue::build_article_index();
    EXPECT_EQ(issue::state.index.entries.size(), 1501u);
    ASSERT_TRUE(issue::find_article("$A1499").has_value());
    // "$A7" appears twice, and the lookup returns the position of the first, entry 7.
    EXPECT_EQ(issue::find_article("$A7"), issue::state.index.entries[7].position);
}

// The index steps over most lines without reading them; it must list the
// names the line reader gives, where it gives them, also around CRs, NULs
// and lines longer than the reader's buffer (whose rest may start with '$').
TEST(ArticleIndex, ListsTheNamesTheLineReaderGivesOnRandomText)
{
    // Runs of 254, 255 and 256 'y' fall around the 255-byte cut. A following "$A" or "$" can then
    // start a line of its own.
    const std::string pieces[] = {"$A", "$B7", "$END", "$PIC", "\n", "\r", std::string(1, '\0'), "x",
                                  std::string(254, 'y'), std::string(255, 'y'), std::string(256, 'y'), "$"};
    std::mt19937 random(99);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int count = std::uniform_int_distribution<int>(0, 30)(random);
        for (int i = 0; i < count; ++i)
            text += pieces[std::uniform_int_distribution<size_t>(0, std::size(pieces) - 1)(random)];
        std::vector<std::pair<std::string, size_t>> expected;
        issue::reset();
        issue::state.text.bytes = text;
        char line[issue::line_capacity];
        while (issue::read_text_line(line, issue::line_capacity)) {
            const std::string name = line;
            // The expected list comes from the line reader itself. It holds each line starting
            // with '$', except the two keywords these pieces can form, paired with the cursor
            // after that line.
            if (name[0] == '$' && name != "$END" && name != "$PIC")
                expected.emplace_back(name, issue::state.text.cursor);
        }
        issue::build_article_index();
        std::vector<std::pair<std::string, size_t>> got;
        for (const issue::ArticleEntry& e : issue::state.index.entries)
            got.emplace_back(e.name, e.position);
        ASSERT_EQ(got, expected) << "round " << round;
    }
}

TEST(ParseDecimal, ReadsAsTheRunTimeDid)
{
    struct Case {
        const char* text;
        int32_t expected;
    };
    // Leading blanks and tabs are skipped and one sign is allowed. Digits are read up to the first
    // non-digit, text with no digits gives 0, and values beyond the 32-bit range stop at INT32_MAX
    // or INT32_MIN.
    const Case cases[] = {{"1200", 1200}, {"  42abc", 42}, {"-7", -7}, {"+5", 5}, {"abc", 0}, {"", 0},
                          {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN}, {"\t 3 4", 3}};
    for (const Case& c : cases)
        EXPECT_EQ(issue::parse_decimal(c.text), c.expected) << c.text;
}

TEST(MediaReference, ADiskFileWinsOverTheIssueOffset)
{
    test::ScratchDir dir;
    issue::reset();
    issue::state.file_name = "pelda.001";
    issue::state.media_base = 50000;
    test::write_file("title.gif", "GIF89a");

    issue::MediaLocation on_disk = issue::resolve_media_reference("title.gif");
    EXPECT_EQ(on_disk.file_name, "title.gif");
    EXPECT_EQ(on_disk.offset, 0);

    // With no file named "1200", the reference is an offset into the issue file, added to
    // media_base: 50000 + 1200 = 51200.
    issue::MediaLocation in_issue = issue::resolve_media_reference("1200");
    EXPECT_EQ(in_issue.file_name, "pelda.001");
    EXPECT_EQ(in_issue.offset, 51200);

    test::write_file("1200", "x");
    // Once a file of that name exists, the same text resolves to it instead.
    EXPECT_EQ(issue::resolve_media_reference("1200").file_name, "1200");
}

} // namespace
} // namespace pelda
