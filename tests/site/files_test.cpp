// The site's files: names handed out within a folder, the rule that only
// files the tool wrote (and nobody changed since) are replaced, the record
// of them, and the check of links read back from the pages.

#include "site/site.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace pelda::site {
namespace {

using test::read_file;
using test::ScratchDir;
using test::write_file;

TEST(FileStem, IsPlainLowerCaseAscii)
{
    const struct {
        std::string name;
        std::string stem;
    } cases[] = {
        {"BEGIN", "begin"},
        {"Obr1.GIF", "obr1.gif"},
        {"\x80l\xA0nek", "clanek"},        // Článek
        {"P\xA9\xA1loha \x9E\x91", "priloha_rz"}, // Příloha Řž
        {"../../etc/passwd", "_.._etc_passwd"},
        {".skryty", "skryty"},
        {"a/b\\c:d", "a_b_c_d"},
        {"***", "fallback"},
        {"", "fallback"},
        {std::string(100, 'x'), std::string(64, 'x')},
    };
    // Names become lower-case ASCII. Slashes, backslashes, colons and spaces turn into
    // underscores, leading dots are dropped, and 100 x's are cut to 64. A name with nothing usable
    // left gets the fallback. For ../../etc/passwd, the two leading dots go and the rest becomes
    // _.._etc_passwd.
    for (const auto& c : cases)
        EXPECT_EQ(file_stem(c.name, "fallback"), c.stem) << c.name;
}

TEST(NamePlan, GivesEachNameOnceWhateverItsCase)
{
    // No Ownership is given, so only names already claimed or reserved in this plan are taken.
    NamePlan plan(nullptr);
    // A reserved name is never handed out.
    plan.reserve("pelda-site.txt");
    EXPECT_EQ(plan.claim("begin", ".html"), "begin.html");
    // Names are compared without regard to case, so BEGIN clashes with begin and gets -2, and the
    // next begin gets -3.
    EXPECT_EQ(plan.claim("BEGIN", ".html"), "BEGIN-2.html");
    EXPECT_EQ(plan.claim("begin", ".html"), "begin-3.html");
    EXPECT_EQ(plan.claim("pelda-site", ".txt"), "pelda-site-2.txt");
    // The extension is part of the name, so begin.gif is still free.
    EXPECT_EQ(plan.claim("begin", ".gif"), "begin.gif");
}

TEST(Ownership, NeverReplacesAFileItDidNotWrite)
{
    ScratchDir dir;
    write_file("theirs.html", "someone's page");
    // A file that was there before, with no record given, is not ours to replace.
    Ownership files(dir.path().string(), nullptr);
    EXPECT_FALSE(files.may_write("theirs.html"));
    EXPECT_FALSE(files.write("theirs.html", "ours"));
    EXPECT_EQ(read_file("theirs.html"), "someone's page");
    // A folder with a page's name is refused too.
    std::filesystem::create_directory("folder.html");
    EXPECT_FALSE(files.may_write("folder.html"));

    NamePlan plan(&files);
    // With an Ownership attached, the plan skips names that may not be written.
    EXPECT_EQ(plan.claim("theirs", ".html"), "theirs-2.html");
    EXPECT_EQ(plan.claim("folder", ".html"), "folder-2.html");

    // A file this Ownership wrote may be written again.
    EXPECT_TRUE(files.write("ours.html", "one"));
    EXPECT_TRUE(files.may_write("ours.html"));
    EXPECT_TRUE(files.write("ours.html", "two"));
    EXPECT_EQ(read_file("ours.html"), "two");
    // The same bytes again leave the file as it was, time and all.
    const std::optional<FileStamp> before = stamp_of("ours.html");
    // The pause makes any real rewrite show a later time in the stamp.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(files.write("ours.html", "two"));
    EXPECT_EQ(stamp_of("ours.html"), before);
    // Nothing half-written is left beside the pages.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST(Ownership, KnowsItsFilesFromTheRecordUntilSomeoneChangesThem)
{
    ScratchDir dir;
    {
        Ownership first(dir.path().string(), nullptr);
        ASSERT_TRUE(first.write("a.html", "first run"));
        ASSERT_TRUE(first.write("b.html", "first run"));
        ASSERT_TRUE(first.write("gone.html", "first run"));
        // The manifest records what the first run wrote.
        Manifest m;
        m.files = first.written();
        ASSERT_TRUE(write_manifest(dir.path().string(), m));
    }
    // Someone edits b.html after the run (a later time, another size).
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    write_file("b.html", "edited by hand");

    const std::optional<Manifest> previous = read_manifest(dir.path().string());
    ASSERT_TRUE(previous);
    // The second run learns its files from the previous record.
    Ownership second(dir.path().string(), &*previous);
    EXPECT_TRUE(second.may_write("a.html"));
    // b.html no longer matches its recorded stamp, so it counts as someone else's.
    EXPECT_FALSE(second.may_write("b.html"));
    EXPECT_TRUE(second.write("a.html", "second run"));
    // remove_stale deletes recorded files that this run did not write, so gone.html goes while
    // b.html stays as edited.
    second.remove_stale();
    EXPECT_FALSE(std::filesystem::exists("gone.html")); // ours, and no longer written
    EXPECT_EQ(read_file("b.html"), "edited by hand");
    EXPECT_EQ(read_file("a.html"), "second run");
}

TEST(Ownership, ARunThatDiesHalfWayStillKnowsItsFiles)
{
    ScratchDir dir;
    {
        Ownership files(dir.path().string(), nullptr);
        // Writing a file is enough to leave a record on disk.
        ASSERT_TRUE(files.write("page.html", "written before the end"));
        // No manifest is written: the process ended here.
    }
    const std::optional<Manifest> record = read_manifest(dir.path().string());
    ASSERT_TRUE(record);
    // The record left by a run that died is marked not ok, but it still lists what was written.
    EXPECT_FALSE(record->ok);
    Ownership next(dir.path().string(), &*record);
    EXPECT_TRUE(next.may_write("page.html"));
}

TEST(Manifest, ReadsBackWhatWasWritten)
{
    ScratchDir dir;
    Manifest m;
    m.format = site_format;
    m.source_path = "/archiv/pelda 001";
    m.source = {1234, 5678};
    m.ok = true;
    m.number = "01";
    m.title = "Pelda - ukázkové číslo";
    m.entry = "begin.html";
    m.picture = "title.png";
    m.picture_size = {320, 96};
    m.files = {{"begin.html", {10, 20}}, {"title.png", {30, 40}}};
    m.root_targets = {"index.html", "pelda.css"};
    m.problems = {"x.html: dead link y.html"};
    // Every field written is read back equal.
    ASSERT_TRUE(write_manifest(dir.path().string(), m));
    const std::optional<Manifest> back = read_manifest(dir.path().string());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->format, m.format);
    EXPECT_EQ(back->source_path, m.source_path);
    EXPECT_EQ(back->source, m.source);
    EXPECT_EQ(back->ok, m.ok);
    EXPECT_EQ(back->number, m.number);
    EXPECT_EQ(back->title, m.title);
    EXPECT_EQ(back->entry, m.entry);
    EXPECT_EQ(back->picture, m.picture);
    EXPECT_EQ(back->picture_size, m.picture_size);
    EXPECT_EQ(back->files, m.files);
    EXPECT_EQ(back->root_targets, m.root_targets);
    EXPECT_EQ(back->problems, m.problems);

    // A file of that name without manifest content makes read_manifest fail.
    write_file("pelda-site.txt", "a file of the same name, not ours\n");
    EXPECT_FALSE(read_manifest(dir.path().string()));
}

TEST(Links, AreReadFromThePagesAsABrowserReadsThem)
{
    const std::string html = "<link rel=\"stylesheet\" href=\"../pelda.css\">\n"
                             "<script src=\"../pelda.js\" defer></script>\n"
                             "<a href=\"a%20b.html\">x</a> <a href=\"c.html?x=1&amp;y=2#top\">y</a>\n"
                             "<img src=\"obr.gif\" alt=\"href=&quot;no.html&quot;\"> text href=\"not-a-tag.html\"\n"
                             "<a href=\"http://example.invalid/\">w</a><a href=\"#kotva\">k</a>"
                             "<link rel=\"icon\" href=\"data:,\">";
    // Only href and src values inside tags count, in page order, with entities decoded, so &amp;
    // becomes &; the href inside the alt text and the one in plain text are skipped.
    EXPECT_EQ(page_targets(html),
              (std::vector<std::string>{"../pelda.css", "../pelda.js", "a%20b.html", "c.html?x=1&y=2#top", "obr.gif",
                                        "http://example.invalid/", "#kotva", "data:,"}));
    const struct {
        const char* target;
        std::optional<std::string> local;
    } cases[] = {
        {"a%20b.html", "a b.html"},  {"c.html?x=1&y=2#top", "c.html"},  {"../pelda.css", "../pelda.css"},
        {"http://example.invalid/", std::nullopt}, {"#kotva", std::nullopt}, {"data:,", std::nullopt},
        {"javascript:history.go(-1)", std::nullopt}, {"//host/x", std::nullopt}, {"/abs.html", "/abs.html"},
    };
    // Local targets are percent-decoded and lose their query and fragment. A target with a scheme,
    // a bare fragment or a leading // is not local, while relative paths and paths starting with /
    // stay local.
    for (const auto& c : cases)
        EXPECT_EQ(local_target(c.target), c.local) << c.target;
}

TEST(Links, DeadOnesAreFoundAndTheRootOnesCollected)
{
    ScratchDir dir;
    write_file("here.html", "");
    write_file("obr.gif", "");
    std::set<std::string> root;
    const std::string html = "<a href=\"here.html\">a</a><a href=\"missing.html\">b</a><img src=\"obr.gif\">"
                             "<a href=\"../index.html\">c</a><a href=\"../other/x.html\">d</a>"
                             "<a href=\"/abs.html\">e</a><a href=\"http://example.invalid/\">f</a>";
    // Only local targets are checked, against the files in the folder. ../index.html is collected
    // as a root target and not reported as dead, while ../other/x.html and /abs.html are dead.
    EXPECT_EQ(dead_targets(dir.path().string(), html, root),
              (std::vector<std::string>{"missing.html", "../other/x.html", "/abs.html"}));
    // Root targets are kept without their ../ prefix.
    EXPECT_EQ(root, (std::set<std::string>{"index.html"}));
}

} // namespace
} // namespace pelda::site
