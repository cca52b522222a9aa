// Output files never land on a file the run did not write: a taken name
// falls back on the next one offered, identical bytes count as written, the
// run's own file may be written again for the same purpose, and no
// temporary is left behind.

#include "platform/output_files.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace pelda::platform {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// Lists the entries of "." sorted by name, so a test can compare the whole directory as one vector
// whatever order the iterator yields. The tests write by relative name, so "." is where their
// files land.
std::vector<std::string> directory_names()
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator("."))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each test holds a test::ScratchDir for its whole life, and reset_outputs runs before and after
// it. A file written in one test is then not remembered as the run's own in the next.
class OutputFiles : public ::testing::Test {
protected:
    void SetUp() override { reset_outputs(); }
    void TearDown() override { reset_outputs(); }
    test::ScratchDir dir_;
};

// Checks candidate order: the name itself, then one rename, then numbered names. For "sun.gif" the
// rename is "s0n.gif", numbered names start at "sun-1.gif", and the list ends at "sun-99.gif".
TEST(FreeNames, TheRenameRuleComesFirstThenNumberedNames)
{
    const std::vector<std::string> sun = free_name_candidates("sun.gif");
    ASSERT_GE(sun.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(sun.begin(), sun.begin() + 4),
              (std::vector<std::string>{"sun.gif", "s0n.gif", "sun-1.gif", "sun-2.gif"}));
    // The last candidate is numbered 99, so at most 99 numbered names follow the rename.
    EXPECT_EQ(sun.back(), "sun-99.gif");

    const std::vector<std::string> a = free_name_candidates("a.gif");
    EXPECT_EQ(std::vector<std::string>(a.begin(), a.begin() + 2), (std::vector<std::string>{"a.gif", "a-1.gif"}))
        << "a name shorter than six characters has no rename";
    // "s0n.gif" renames to itself, so the first numbered name moves up to index 1. For "readme",
    // which has no extension, index 2 shows the number appended at the very end.
    EXPECT_EQ(free_name_candidates("s0n.gif")[1], "s0n-1.gif") << "a rename that changes nothing is not offered";
    EXPECT_EQ(free_name_candidates("readme")[2], "readme-1");
}

// What the directory holds before, and where the bytes "new" must go.
struct PlacementCase {
    const char* what;
    // Directories are created first, then each entry, so a case could link to a directory it made.
    std::vector<std::pair<std::string, std::string>> existing; // name, content ("->x": a symbolic link to x)
    std::vector<std::string> directories;
    std::string expected_name; // "" when nothing may be written
    OutputStatus expected_status;
};

// gtest calls this to print a parameter in failure messages, so a failing case is named by its
// description rather than dumped as raw bytes.
void PrintTo(const PlacementCase& c, std::ostream* os)
{
    *os << c.what;
}

// Parameterised test names may hold only letters, digits and underscores. The descriptions hold
// only letters and spaces, so "taken twice" becomes "taken_twice".
std::string case_name(const ::testing::TestParamInfo<PlacementCase>& param_info)
{
    std::string name = param_info.param.what;
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

class Placement : public OutputFiles, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(Placement, NeverTouchesAFileThatWasThere)
{
    const PlacementCase& c = GetParam();
    for (const std::string& d : c.directories)
        fs::create_directory(d);
    for (const auto& [name, content] : c.existing) {
        if (content.starts_with("->"))
            fs::create_symlink(content.substr(2), name);
        else
            write_file(name, content);
    }
    // Every case offers the same three candidates in order under the purpose "picture". In "every
    // name taken" all three exist, so the status is Taken and the name is empty.
    const OutputResult result = write_output({{"sun.gif", "s0n.gif", "sun-1.gif"}, "picture"}, "new");
    EXPECT_EQ(result.status, c.expected_status);
    EXPECT_EQ(result.name, c.expected_name);
    if (!c.expected_name.empty()) {
        EXPECT_EQ(read_file(c.expected_name), "new");
    }
    for (const auto& [name, content] : c.existing) {
        if (content.starts_with("->")) {
            // A link is only checked to still be a link. For "a link to another file", victim.txt
            // is checked by content in the other branch, so a write through the link would change
            // "precious" and fail there.
            EXPECT_TRUE(fs::is_symlink(name)) << name;
        } else {
            EXPECT_EQ(read_file(name), content) << name;
        }
    }
    // Any entry holding ".tmp-" after write_output returns counts as a leftover temporary,
    // whatever the outcome.
    for (const std::string& name : directory_names())
        EXPECT_EQ(name.find(".tmp-"), std::string::npos) << "a temporary was left: " << name;
    // The run-wide incomplete flag must follow this single write: it is set exactly when the
    // result is not ok.
    EXPECT_EQ(outputs_incomplete(), !result.ok());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Placement,
    ::testing::Values(
        PlacementCase{"free", {}, {}, "sun.gif", OutputStatus::Written},
        PlacementCase{"taken", {{"sun.gif", "mine"}}, {}, "s0n.gif", OutputStatus::Written},
        PlacementCase{"taken twice", {{"sun.gif", "mine"}, {"s0n.gif", "also mine"}}, {}, "sun-1.gif",
                      OutputStatus::Written},
        PlacementCase{"same bytes there", {{"sun.gif", "new"}}, {}, "sun.gif", OutputStatus::Unchanged},
        PlacementCase{"same bytes under the second name", {{"sun.gif", "mine"}, {"s0n.gif", "new"}}, {},
                      "s0n.gif", OutputStatus::Unchanged},
        PlacementCase{"a link to another file", {{"victim.txt", "precious"}, {"sun.gif", "->victim.txt"}}, {},
                      "s0n.gif", OutputStatus::Written},
        PlacementCase{"a link to nowhere", {{"sun.gif", "->missing.txt"}}, {}, "s0n.gif", OutputStatus::Written},
        PlacementCase{"a directory", {}, {"sun.gif"}, "s0n.gif", OutputStatus::Written},
        PlacementCase{"every name taken",
                      {{"sun.gif", "1"}, {"s0n.gif", "2"}, {"sun-1.gif", "3"}},
                      {},
                      "",
                      OutputStatus::Taken}),
    case_name);

// A name the run wrote is rewritten only when asked again with the same purpose string. "page:$A"
// twice gives Written both times and the second content. "page:$B" on the same name gives Taken
// and leaves it as it was.
TEST_F(OutputFiles, TheRunsOwnFileIsWrittenAgainOnlyForTheSamePurpose)
{
    ASSERT_EQ(write_output({{"page.html"}, "page:$A"}, "first").status, OutputStatus::Written);
    EXPECT_EQ(write_output({{"page.html"}, "page:$A"}, "second").status, OutputStatus::Written);
    EXPECT_EQ(read_file("page.html"), "second");

    EXPECT_EQ(write_output({{"page.html"}, "page:$B"}, "other").status, OutputStatus::Taken);
    EXPECT_EQ(read_file("page.html"), "second");

    // Rewritten by someone else meanwhile, it is no longer the run's own.
    write_file("page.html", "edited by hand");
    EXPECT_EQ(write_output({{"page.html"}, "page:$A"}, "third").status, OutputStatus::Taken);
    EXPECT_EQ(read_file("page.html"), "edited by hand");

    // Replaced by another file of the same content, neither.
    reset_outputs();
    ASSERT_EQ(write_output({{"b.html"}, "page:$B"}, "b").status, OutputStatus::Written);
    // The run's file is removed and a new one is written under the same name. write_output then
    // treats the name as taken even though the purpose matches.
    fs::remove("b.html");
    write_file("b.html", "user");
    EXPECT_EQ(write_output({{"b.html"}, "page:$B"}, "b2").status, OutputStatus::Taken);
}

// A writer that opens its file by name fills a temporary that no one sees
// in the directory until it takes its name.
TEST_F(OutputFiles, AWriterFillsATemporaryThatTakesAFreeName)
{
    write_file("run0.gif", "mine");
    const OutputRequest request{free_name_candidates("run0.gif"), "rows"};
    // The candidates come from free_name_candidates, so the first free one here is the rename
    // "ru00.gif", since "run0.gif" exists. The fd must be valid before anything is written through
    // path.
    OutputTemporary temporary = create_output_temporary(request);
    ASSERT_GE(temporary.fd, 0);
    write_file(temporary.path, "picture");
    // While being filled, the temporary is not among the directory's entries.
    EXPECT_EQ(directory_names(), std::vector<std::string>{"run0.gif"});
    const OutputResult result = place_output(request, temporary);
    EXPECT_EQ(result.status, OutputStatus::Written);
    EXPECT_EQ(result.name, "ru00.gif");
    EXPECT_EQ(read_file("ru00.gif"), "picture");
    EXPECT_EQ(read_file("run0.gif"), "mine");
    // place_output closes the temporary's descriptor and marks it -1, so the caller must not close
    // it again.
    EXPECT_EQ(temporary.fd, -1);
    EXPECT_EQ(directory_names(), (std::vector<std::string>{"ru00.gif", "run0.gif"}));
    const fs::perms mode = fs::status("ru00.gif").permissions();
    // The placed file must be readable by its owner and not writable by others.
    EXPECT_EQ(mode & fs::perms::owner_read, fs::perms::owner_read);
    EXPECT_EQ(mode & fs::perms::others_write, fs::perms::none);

    // Dropped without a name, it leaves nothing.
    OutputTemporary dropped = create_output_temporary({{"run0.gif"}, "rows"});
    write_file(dropped.path, "other");
    // With the only candidate taken, place_output returns Taken and removes the filled temporary;
    // the listing shows nothing new.
    EXPECT_EQ(place_output({{"run0.gif"}, "rows"}, dropped).status, OutputStatus::Taken);
    EXPECT_EQ(directory_names(), (std::vector<std::string>{"ru00.gif", "run0.gif"}));
}

// Only two outcomes print a line: a file written under a name other than the one asked for (both
// names are shown), and Taken. A write under its own name, Unchanged and Failed (code 5) print
// nothing here.
TEST_F(OutputFiles, ReportsSayWhereAFileWentOrThatItWasNotWritten)
{
    test::CapturedConsole console;
    report_output("sun.gif", {OutputStatus::Written, "sun.gif", 0});
    report_output("sun.gif", {OutputStatus::Unchanged, "sun.gif", 0});
    report_output("sun.gif", {OutputStatus::Written, "s0n.gif", 0});
    report_output("b.html", {OutputStatus::Taken, "", 0});
    report_output("c.html", {OutputStatus::Failed, "", 5});
    EXPECT_EQ(console.text, " \x10 Soubor sun.gif uz existuje, zapisuji do s0n.gif\n"
                            " \x10 Soubor b.html uz existuje, nezapisuji ho\n");
}

} // namespace
} // namespace pelda::platform
