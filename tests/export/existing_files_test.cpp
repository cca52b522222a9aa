// -export and -htmlall in a directory that already holds files: none of
// them is replaced or truncated; a copy whose name is taken goes under a free
// name that the page then refers to, and a page whose name is taken is not
// written. Running a conversion again changes nothing.

#include "common/issue_writer.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace pelda {
namespace {

using test::read_file;
using test::ScratchDir;
using test::write_file;
namespace fs = std::filesystem;

const std::string sun_item = "GIF89a-sun";
const std::string a_item = "GIF89a-a";

// $BEGIN has a box row (a picture row) and links to two pictures; the
// second picture's name is shorter than six characters.
std::string issue_file()
{
    tools::IssueImage image;
    image.media = sun_item + a_item;
    image.text = "$BEGIN\n#Obsah\n\xDA\xC4\xBF\n~Slunce~[SUN.GIF] ~Acko~[A.GIF]\n$END\n"
                 "$SUN.GIF\n$PIC\n0\n$END\n"
                 "$A.GIF\n$PIC\n" + std::to_string(sun_item.size()) + "\n$END\n";
    return tools::build_deflated_issue(image);
}

std::map<std::string, std::string> directory_contents()
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator("."))
        files[entry.path().filename().string()] = fs::is_symlink(entry) ? "->" : read_file(entry.path());
    return files;
}

struct ExistingFileCase {
    const char* what;
    const char* mode;
    std::map<std::string, std::string> existing;
    std::string written_as;         // where the taken file's bytes went ("" when not written)
    std::string written_content;
    std::string page_refers_to;     // a picture name begin.html must refer to ("" to skip)
    std::string message;            // a line the report must hold
};

void PrintTo(const ExistingFileCase& c, std::ostream* os)
{
    *os << c.what;
}

class ExistingFiles : public ::testing::TestWithParam<ExistingFileCase> {};

TEST_P(ExistingFiles, AreNeverReplacedOrTruncated)
{
    const ExistingFileCase& c = GetParam();
    ScratchDir dir;
    write_file("issue.bin", issue_file());
    for (const auto& [name, content] : c.existing)
        write_file(name, content);
    std::string out;
    test::run_pelda(std::string("issue.bin ") + c.mode, &out);

    for (const auto& [name, content] : c.existing)
        EXPECT_EQ(read_file(name), content) << name << "\n" << out;
    if (!c.written_as.empty()) {
        EXPECT_EQ(read_file(c.written_as), c.written_content) << out;
    }
    if (!c.page_refers_to.empty()) {
        EXPECT_NE(read_file("begin.html").find("SRC=\"" + c.page_refers_to + "\""), std::string::npos);
    }
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    for (const auto& [name, content] : directory_contents())
        EXPECT_EQ(name.find(".tmp-"), std::string::npos) << "a temporary was left: " << name;
}

std::string case_name(const ::testing::TestParamInfo<ExistingFileCase>& param_info)
{
    return param_info.param.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExistingFiles,
    ::testing::Values(
        ExistingFileCase{"ShortPictureName", "-htmlall", {{"a.gif", "mine"}}, "a-1.gif", "GIF87a-a", "a-1.gif",
                         " \x10 Soubor a.gif uz existuje, zapisuji do a-1.gif\n"},
        ExistingFileCase{"RenamedPictureNameTakenToo", "-htmlall", {{"sun.gif", "mine"}, {"s0n.gif", "also mine"}},
                         "sun-1.gif", "GIF87a-sun", "sun-1.gif",
                         " \x10 Soubor sun.gif uz existuje, zapisuji do sun-1.gif\n"},
        ExistingFileCase{"PictureRowName", "-htmlall", {{"begin0.gif", "mine"}}, "", "", "begi00.gif",
                         " \x10 Soubor begin0.gif uz existuje, zapisuji do begi00.gif\n"},
        ExistingFileCase{"PageName", "-htmlall", {{"begin.html", "my page"}}, "", "", "",
                         " \x10 Soubor begin.html uz existuje, nezapisuji ho\n"},
        ExistingFileCase{"ExportedPicture", "-export", {{"sun.gif", "mine"}}, "s0n.gif", "GIF87a-sun", "",
                         " \x10 Soubor sun.gif uz existuje, zapisuji do s0n.gif\n"},
        ExistingFileCase{"ExportedText", "-export", {{"pelda.001", "mine"}}, "", "", "",
                         " \x10 Soubor pelda.001 uz existuje, zapisuji do pel0a.001\n"}),
    case_name);

TEST(ExistingFiles, ASecondRunInTheSameDirectoryChangesNothing)
{
    ScratchDir dir;
    write_file("issue.bin", issue_file());
    std::string first, second;
    ASSERT_EQ(test::run_pelda("issue.bin -htmlall", &first), 0) << first;
    ASSERT_EQ(test::run_pelda("issue.bin -export", &first), 0) << first;
    const auto before = directory_contents();
    EXPECT_TRUE(before.contains("begin.html") && before.contains("begin0.gif") && before.contains("sun.gif") &&
                before.contains("a.gif") && before.contains("pelda.001"));
    ASSERT_EQ(test::run_pelda("issue.bin -htmlall", &second), 0) << second;
    ASSERT_EQ(test::run_pelda("issue.bin -export", &second), 0) << second;
    EXPECT_EQ(directory_contents(), before);
    EXPECT_EQ(second.find("uz existuje"), std::string::npos) << second;
}

} // namespace
} // namespace pelda
