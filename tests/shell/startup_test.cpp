// Start-up as the user sees it: the choice of the issue file and the report
// printed on the console, run through the real program.

#include "common/issue_writer.h"
#include "platform/console.h"
#include "platform/kamenicky.h"
#include "shell/startup.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace pelda {
namespace {

using test::ScratchDir;
using test::write_file;

// Builds a deflated issue that holds only the article text.
std::string issue_file(const std::string& text)
{
    tools::IssueImage image;
    image.text = text;
    return tools::build_deflated_issue(image);
}

// Runs the program with the given arguments, puts the console output in output, and returns the
// exit code.
int run_pelda(const std::string& arguments, std::string& output)
{
    return test::run_pelda(arguments, &output);
}

int run_pelda_with_input(const std::string& arguments, std::string& output, const std::string& input)
{
    // Works the same way, but input is fed to the program as the user's typing.
    return test::run_pelda(arguments, &output, "", input);
}

TEST(IssueSelection, ListsOnlyNumberedIssueFilesUpToTen)
{
    ScratchDir dir;
    // Writes six files, all valid issues, and checks which of them the program lists.
    for (const char* name : {"pelda.000", "pelda.011", "pelda.cfg", "pelda.exe", "pelda.1x", "other.001"})
        write_file(name, issue_file("$BEGIN\nx\n$END\n"));
    std::string out;
    // With no input there is no answer, so the run ends with exit code 2.
    EXPECT_EQ(run_pelda("", out), 2) << "no answer names no issue";
    // pelda.000 and pelda.1x are listed together, in that order, while pelda.011 and pelda.cfg are
    // left out.
    EXPECT_NE(out.find(" \x10 Na disku jsou tato cisla:\n -> pelda.000\n -> pelda.1x\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("pelda.011"), std::string::npos);
    EXPECT_EQ(out.find("pelda.cfg"), std::string::npos);
    EXPECT_NE(out.find(" \x10 Napis cislo, ktere si chces precist: "), std::string::npos) << "two candidates ask";
}

TEST(IssueSelection, OneCandidateOpensWithoutAQuestion)
{
    ScratchDir dir;
    write_file("pelda.003", issue_file("$BEGIN\nx\n$END\n"));
    std::string out;
    EXPECT_EQ(run_pelda("", out), 0);
    // Everything before the memory line is the list followed by the name of the file that opens.
    EXPECT_EQ(out.substr(0, out.find(" \x10 Volna")),
              " \x10 Na disku jsou tato cisla:\n -> pelda.003\n \x10 Poustim pelda.003\n");
    EXPECT_EQ(out.find("Napis"), std::string::npos);
}

TEST(IssueSelection, SeveralCandidatesAskAndAWrongAnswerGivesMessage01)
{
    ScratchDir dir;
    write_file("pelda.002", issue_file("$BEGIN\nx\n$END\n"));
    write_file("pelda.003", issue_file("$BEGIN\nx\n$END\n"));
    std::string out;
    // The answer is put after "pelda." just as typed, so 3 names pelda.3, which does not exist;
    // the run ends with message 01 and exit code 2.
    EXPECT_EQ(run_pelda_with_input("", out, "3\n"), 2);
    EXPECT_NE(out.find(" \x10 Napis cislo, ktere si chces precist: "), std::string::npos) << out;
    EXPECT_NE(out.find(" \x10 Poustim pelda.3\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\n \x10 Chyba #01: Nemohu najit soubor pelda.3 !\n"), std::string::npos) << out;

    out.clear();
    // 003 names the existing file, and the run goes on to the memory report.
    EXPECT_EQ(run_pelda_with_input("", out, "003\n"), 0);
    EXPECT_NE(out.find(" \x10 Poustim pelda.003\n \x10 Volna pamet ["), std::string::npos) << out;
}

TEST(IssueSelection, NoCandidatePrintsTheHelpAndFails)
{
    ScratchDir dir;
    std::string out;
    EXPECT_EQ(run_pelda("", out), 2);
    // rfind at position 0 checks a prefix, so the help must start with the version banner.
    EXPECT_EQ(out.rfind(" \x10 \xFE Pelda \xFE v1.1", 0), 0u) << out;
}

TEST(StartupReport, CurrentIssueReportsMemoryMouseLoadAndIndex)
{
    ScratchDir dir;
    write_file("pelda.001", issue_file("$BEGIN\n" + std::string(3000, 'x') + "\n$END\n"));
    std::string out;
    EXPECT_EQ(run_pelda("pelda.001", out), 0);
    size_t memory = out.find(" \x10 Volna pamet [");
    // The memory figure comes first, and the rest is checked as a prefix from the end of its line.
    ASSERT_EQ(memory, 0u) << out;
    std::string rest = out.substr(out.find("kB]\n") + 4);
    EXPECT_EQ(rest.rfind(" \x10 Myska funguje\n \x10 Nahravam [2kB]\n \x10 Vytvarim tabulku odkazu\n"
                         " \x10 Allegro inicializace\n",
                         0),
              0u)
        << rest;
}

TEST(StartupReport, UnreadableIssueEndsWithMessage01)
{
    ScratchDir dir;
    std::string out;
    EXPECT_EQ(run_pelda("nothing.005", out), 2);
    EXPECT_NE(out.find("\n \x10 Chyba #01: Nemohu najit soubor nothing.005 !\n"), std::string::npos) << out;
}

TEST(StartupReport, UnicodeLocaleGetsTheSameReportInUtf8)
{
    ScratchDir dir;
    write_file("pelda.001", issue_file("$BEGIN\nx\n$END\n"));
    std::string raw;
    std::string utf8;
    run_pelda("pelda.001", raw);
    // Runs the same issue directly under a UTF-8 locale, headless and without the sound system.
    test::run_command("LC_ALL=C.UTF-8 PELDA_VIDEO=headless " + test::built_program("pelda").string() +
                          " -nomidas pelda.001",
                      &utf8);
    // Both outputs are cut at the end of the memory line, so the free memory figure plays no part
    // in the comparison.
    auto without_memory = [](const std::string& s) { return s.substr(s.find("kB]\n")); };
    // The UTF-8 report must equal the raw one with every byte converted from kamenicky.
    EXPECT_EQ(without_memory(utf8), platform::kamenicky_to_utf8(without_memory(raw)));
    // The report's marker byte comes out as U+25BA.
    EXPECT_NE(utf8.find("\u25BA Myska funguje"), std::string::npos);
}

} // namespace
} // namespace pelda
