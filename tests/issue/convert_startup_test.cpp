// The old format through the real programs: pelda-pack writes it, the reader
// converts it on the first start and reads it directly on the next.

#include "common/old_issue_writer.h"
#include "issue/issue.h"
#include "platform/console.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>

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

std::vector<std::string> names_in_current_directory()
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A file-size limit (ulimit -f) smaller than the new file: the write fails
// like a full disk would, with its reason, instead of the limit's signal
// ending the program. The old file stays, nothing is left behind, reading
// goes on. Temporaries of a conversion that was killed are cleared at the
// start, those of a live one and files that only look alike are not.
TEST(OldFormatStartUp, AFileSizeLimitFailsTheConversionWithItsReasonAndReadingGoesOn)
{
    test::ScratchDir dir;
    tools::OldIssueImage image;
    image.text = "$BEGIN\n#Stare\ntext\n$END\n";
    std::mt19937 random(7);
    for (int i = 0; i < 300000; ++i)
        image.media += static_cast<char>(random() & 0xFF);
    const std::string old_file = tools::build_lzhuf_issue(image);
    test::write_file("pelda.001", old_file);
    const std::string own = std::to_string(getpid());
    const std::vector<std::string> kept = {"temp_0.$$$-" + own + "-abcdef", "temp_0.$$$-notes",
                                           "pelda.001.txt.tmp-" + own + "-Ab12Cd"};
    for (const std::string& name : kept)
        test::write_file(name, "x");
    test::write_file("temp_0.$$$-99999999-abcdef", "left by a killed run");
    test::write_file("begin.html.tmp-99999999-XyZ123", "left by a killed run");

    std::string output;
    const int status = run_command("ulimit -f 100 && LC_ALL=C PELDA_VIDEO=headless exec " +
                                       built_program("pelda").string() + " -nomidas pelda.001 </dev/null",
                                   &output);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find(" \x10 Vytvarim novy format\n\n \x10 Novy format nelze zapsat: zapis docasneho souboru "
                          "selhal (File too large)!\n \x10 Soubor pelda.001 zustava ve starem formatu\n"
                          " \x10 Vytvarim tabulku odkazu\n"),
              std::string::npos)
        << output;
    EXPECT_EQ(test::read_file("pelda.001"), old_file);
    std::vector<std::string> expected = kept;
    expected.push_back("pelda.001");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in_current_directory(), expected);
}

} // namespace
} // namespace pelda::issue
