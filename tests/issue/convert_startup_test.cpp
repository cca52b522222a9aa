// The old format through the real programs: pelda-pack writes it, the reader
// converts it on the first start and reads it directly on the next.

#include "issue/issue.h"
#include "platform/console.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace pelda::issue {
namespace {

using test::built_program;
using test::run_command;

int run_export(const std::string& issue, std::string& output)
{
    return test::run_pelda("-export " + issue, &output);
}

TEST(OldFormatStartUp, FirstStartConvertsTheIssueAndTheNextReadsItDirectly)
{
    test::ScratchDir dir;
    reset();
    std::string console; // of the loads made here, released even when an assertion ends the test
    platform::console_capture(&console);
    struct Release {
        ~Release() { platform::console_capture(nullptr); }
    } release;
    test::write_file("articles.txt", "$BEGIN\n\xC4\x8Cl\xC3\xA1nek star\xC3\xA9ho form\xC3\xA1tu\n$END\n");
    std::string packed;
    ASSERT_EQ(run_command(built_program("pelda-pack").string() + " articles.txt --old-format --number 4 -o pelda.004",
                          &packed, true),
              0)
        << packed;
    ASSERT_EQ(detect_issue("pelda.004"), IssueKind::Lzhuf);
    EXPECT_EQ(state.issue_number, "4");

    std::string first;
    EXPECT_EQ(run_export("pelda.004", first), 0) << first;
    EXPECT_NE(first.find("Nahravam [\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9]\xFE\n \x10 Vytvarim novy format\n"),
              std::string::npos)
        << first;
    ASSERT_EQ(detect_issue("pelda.004"), IssueKind::Deflated);
    EXPECT_EQ(state.issue_number, "04");
    load_deflated_body("pelda.004", body_offset);
    EXPECT_EQ(state.text.bytes, "$BEGIN\n\x80l\xa0nek star\x82ho form\xa0tu\n$END\n");

    std::string second;
    EXPECT_EQ(run_export("pelda.004", second), 0) << second;
    EXPECT_EQ(second.find("Vytvarim novy format"), std::string::npos) << second;
}

} // namespace
} // namespace pelda::issue
