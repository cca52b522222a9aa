// Temporaries a killed run left behind are removed by a later start; a live
// run's, and anything that only looks like one, are left alone.

#include "platform/files.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace pelda::platform {
namespace {

namespace fs = std::filesystem;

TEST(StaleTemporaries, OnlyOursOfAGoneOrOldRunAreRemoved)
{
    test::ScratchDir dir;
    const std::string own = std::to_string(getpid());
    struct Case {
        std::string name;
        enum { File, OldFile, Directory, Link } kind;
        bool removed;
    };
    const Case cases[] = {
        {"page.html.tmp-99999999-abcdef", Case::File, true}, // no such process
        {"temp_0.$$$-99999999-Ab12Cd", Case::File, true},
        {"alive.gif.tmp-1-abcdef", Case::File, false},    // process 1 runs
        {"old.gif.tmp-1-abcdef", Case::OldFile, true},    // two days old
        {"mine.gif.tmp-" + own + "-abcdef", Case::OldFile, false}, // this process's own
        {"short.tmp-99999999-abcde", Case::File, false},
        {".tmp-99999999-abcdef", Case::File, false},
        {"page.txt-99999999-abcdef", Case::File, false},
        {"temp_0.$$$-notes", Case::File, false},
        {"temp_0.$$$-x-abcdef", Case::File, false},
        {"folder.tmp-99999999-abcdef", Case::Directory, false},
        {"link.tmp-99999999-abcdef", Case::Link, false},
    };
    for (const Case& c : cases) {
        switch (c.kind) {
        case Case::Directory: fs::create_directory(c.name); break;
        case Case::Link: fs::create_symlink("target", c.name); break;
        default: test::write_file(c.name, "x");
        }
        if (c.kind == Case::OldFile)
            fs::last_write_time(c.name, fs::file_time_type::clock::now() - std::chrono::hours(48));
    }
    test::write_file("target", "x");
    remove_stale_temporaries(".");
    for (const Case& c : cases)
        EXPECT_EQ(fs::exists(fs::symlink_status(c.name)), !c.removed) << c.name;
    EXPECT_TRUE(fs::exists("target"));
}

} // namespace
} // namespace pelda::platform
