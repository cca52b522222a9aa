// Rewriting an old-format issue in the current format: the layout of the new
// file, the media area moved whole, and failures that must leave the old file
// exactly as it was.

#include "common/issue_writer.h"
#include "common/old_issue_writer.h"
#include "issue/convert.h"
#include "issue/issue.h"
#include "issue/lzhuf.h"
#include "platform/console.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace pelda::issue {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::ScratchDir;

// The converted file holds a 242-byte banner, the media base as an int32 at 242, 8000 bytes of
// screens from 246, and the text size as an int32 at 8246, so the gzip stream starts at 8250.
constexpr size_t gzip_offset = 8250;

int32_t int32_at(const std::string& bytes, size_t at)
{
    // Reads four bytes with the lowest first: 10 27 00 00 gives 0x2710, which is 10000. The cast
    // back to signed lets a negative stored value come out negative.
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
    return static_cast<int32_t>(v);
}

std::string random_bytes(size_t size, unsigned seed)
{
    // The same seed always gives the same bytes, so a failure repeats. Each byte is the low eight
    // bits of one Mersenne Twister draw.
    std::mt19937 random(seed);
    std::string out(size, '\0');
    for (char& c : out)
        c = static_cast<char>(random() & 0xFF);
    return out;
}

// Inflates one gzip stream; `rest` gets how many input bytes follow it.
std::string gunzip(const std::string& gz, size_t& rest)
{
    z_stream z{};
    // Window bits 15 plus 16 make zlib accept only a gzip wrapper.
    EXPECT_EQ(inflateInit2(&z, 15 + 16), Z_OK);
    // Inflation is one call into a 1 MiB buffer, and Z_STREAM_END is expected, so the whole text
    // must fit and the stream must end inside gz.
    std::string out(1 << 20, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
    z.avail_in = static_cast<uInt>(gz.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    // These are the bytes after the end of the stream: the media area, or 0 when the file ends
    // with the stream.
    rest = z.avail_in;
    inflateEnd(&z);
    return out;
}

std::vector<std::string> names_in(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

tools::OldIssueImage sample_issue()
{
    tools::OldIssueImage image;
    // CR LF text whose only reference, $PIC, points at media offset 1000; the line of 3000 equal
    // signs pads the text.
    image.text = "$BEGIN\r\n\x87l\xa0nek s obr\xa0zkem\r\n$END\r\n$OBR\r\n$PIC\r\n1000\r\n$END\r\n";
    image.text += std::string(3000, '=') + "\r\n";
    image.issue_digit = '7';
    image.title_screen = tools::text_screen("  P E L D A\n\n  \xe9\xa1slo 7");
    image.exit_screen = tools::text_screen("Na shledanou");
    image.media = random_bytes(5000, 5);
    return image;
}

class ConvertToDeflated : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset();
    }

    // Writes the old issue and takes it through the start-up steps before
    // the conversion: header, title screen, body.
    std::string open_old(const std::string& name, const tools::OldIssueImage& image)
    {
        std::string file = tools::build_lzhuf_issue(image);
        test::write_file(name, file);
        EXPECT_EQ(detect_issue(name.c_str()), IssueKind::Lzhuf);
        measure_title_screen();
        load_lzhuf_body(name.c_str(), body_offset);
        return file;
    }

    // Holds console output for the life of the fixture; console is a shorthand for its text.
    test::CapturedConsole captured;
    std::string& console = captured.text;
};

TEST_F(ConvertToDeflated, OldDigitSevenBecomesBannerNumberZeroSeven)
{
    ScratchDir dir;
    open_old("pelda.007", sample_issue());
    EXPECT_EQ(state.issue_number, "7");
    console.clear();
    ASSERT_EQ(convert_to_deflated("pelda.007", body_offset), 0);
    EXPECT_EQ(console, " \x10 Vytvarim novy format\n");

    std::string converted = read_file("pelda.007");
    // The banner is rebuilt with the two-digit number 07 and fills bytes 0 to 241; the number also
    // shows at byte 113.
    EXPECT_EQ(converted.substr(0, 242), tools::deflated_banner("07"));
    EXPECT_EQ(converted.substr(113, 11), "[ Pelda #07");
    EXPECT_EQ(state.issue_number, "7") << "the run keeps the one-character number";
    // A fresh detect_issue reads the number from the new banner, now 07.
    EXPECT_EQ(detect_issue("pelda.007"), IssueKind::Deflated);
    EXPECT_EQ(state.issue_number, "07");
}

TEST_F(ConvertToDeflated, ConvertedFileLoadsDirectlyWithTheSameTextAndScreens)
{
    ScratchDir dir;
    tools::OldIssueImage image = sample_issue();
    std::string old_file = open_old("pelda.001", image);
    ASSERT_EQ(convert_to_deflated("pelda.001", body_offset), 0);

    std::string converted = read_file("pelda.001");
    EXPECT_EQ(converted.substr(246, 8000), old_file.substr(246, 8000)) << "screens are copied as stored";
    EXPECT_EQ(int32_at(converted, 8246), static_cast<int32_t>(image.text.size()));
    EXPECT_EQ(converted[gzip_offset + 8], '\x02') << "gzip XFL: the slowest, best compression";

    // After the reset, the issue is loaded from scratch as a new-format file, so these checks rest
    // on the file alone.
    reset();
    ASSERT_EQ(detect_issue("pelda.001"), IssueKind::Deflated);
    measure_title_screen();
    EXPECT_EQ(state.title_screen, image.title_screen);
    load_deflated_body("pelda.001", body_offset);
    EXPECT_EQ(state.text.bytes, image.text);
}

TEST_F(ConvertToDeflated, MediaReferencedByOffsetKeepsItsBytes)
{
    ScratchDir dir;
    tools::OldIssueImage image = sample_issue();
    std::string old_file = open_old("pelda.001", image);
    int32_t old_base = state.media_base;
    ASSERT_EQ(convert_to_deflated("pelda.001", body_offset), 0);

    std::string converted = read_file("pelda.001");
    int32_t new_base = int32_at(converted, 242);
    EXPECT_EQ(state.media_base, new_base);
    size_t rest = 0;
    EXPECT_EQ(gunzip(converted.substr(gzip_offset), rest), image.text);
    // The media area starts where the gzip stream ends, and the run's media_base follows it.
    EXPECT_EQ(static_cast<size_t>(new_base), converted.size() - rest) << "media follow the gzip stream";
    // The bytes at offset 1000 match, so the $PIC reference in the text stays valid without being
    // rewritten.
    EXPECT_EQ(converted.substr(static_cast<size_t>(new_base) + 1000, 500),
              old_file.substr(static_cast<size_t>(old_base) + 1000, 500));
    EXPECT_EQ(converted.substr(static_cast<size_t>(new_base)), image.media);
}

TEST_F(ConvertToDeflated, IssueWithoutUsableMediaEndsAfterTheGzipStream)
{
    struct Case {
        const char* what;
        bool reduced;
        std::optional<int32_t> media_base;
    };
    const Case cases[] = {
        {"reduced issue", true, std::nullopt},
        {"negative media base", false, -5},
        {"media base past the end", false, 0x7FFFFFF0},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        reset();
        tools::OldIssueImage image = sample_issue();
        image.reduced = c.reduced;
        image.media_base = c.media_base;
        open_old("pelda.001", image);
        ASSERT_EQ(convert_to_deflated("pelda.001", body_offset), 0) << c.what;
        std::string converted = read_file("pelda.001");
        EXPECT_EQ(int32_at(converted, 242), 0) << c.what;
        EXPECT_EQ(state.media_base, 0) << c.what;
        // rest starts at 1, so a 0 afterwards shows that gunzip set it and nothing follows the
        // stream.
        size_t rest = 1;
        EXPECT_EQ(gunzip(converted.substr(gzip_offset), rest), image.text) << c.what;
        EXPECT_EQ(rest, 0u) << c.what;
    }
}

TEST_F(ConvertToDeflated, NewFileIsMadeBesideTheIssueAndKeepsItsPermissions)
{
    ScratchDir dir;
    fs::create_directory("old");
    open_old("old/pelda.004", sample_issue());
    // This is an uncommon mode, so the check shows that it was carried over to the new file.
    fs::permissions("old/pelda.004", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_EQ(convert_to_deflated("old/pelda.004", body_offset), 0);
    // The new file is made in old/, beside the issue, and nothing else is left there or in the
    // scratch directory.
    EXPECT_EQ(names_in("."), std::vector<std::string>{"old"});
    EXPECT_EQ(names_in("old"), std::vector<std::string>{"pelda.004"});
    EXPECT_EQ(fs::status("old/pelda.004").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(detect_issue("old/pelda.004"), IssueKind::Deflated);
}

TEST_F(ConvertToDeflated, WhenTheOldFileIsGoneTheRunKeepsTheDecodedText)
{
    ScratchDir dir;
    tools::OldIssueImage image = sample_issue();
    open_old("pelda.001", image);
    int32_t old_base = state.media_base;
    fs::remove("pelda.001");
    console.clear();
    // -1 reports the failure. media_base and the decoded text stay as loaded, so reading can go
    // on, and no temporary is left.
    EXPECT_EQ(convert_to_deflated("pelda.001", body_offset), -1);
    EXPECT_NE(console.find("Novy format nelze zapsat: nelze cist puvodni soubor"), std::string::npos) << console;
    EXPECT_EQ(state.media_base, old_base);
    EXPECT_EQ(state.text.bytes, image.text);
    EXPECT_TRUE(names_in(".").empty());
}

// Runs in the child of a death test: sets up the failure, converts, and
// tells the parent the result through the exit code (3: the conversion
// reported a failure).
struct Injection {
    const char* what;
    bool read_only_directory;
    rlim_t file_size_limit; // 0: none
    // This is the pattern the death test matches against the child's standard error, hence the
    // escaped parentheses.
    const char* message;
};

[[noreturn]] void convert_under(const Injection& injection, const char* name)
{
    platform::console_capture(nullptr);
    platform::console_use_utf8(false);
    // Standard output is sent to standard error, which is the stream EXPECT_EXIT matches message
    // against.
    dup2(STDERR_FILENO, STDOUT_FILENO);
    // The super-user writes into read-only directories; a plain user does not.
    if (injection.read_only_directory && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
        std::_Exit(4);
    if (injection.file_size_limit != 0) {
        std::signal(SIGXFSZ, SIG_IGN); // a write past the limit then fails with EFBIG
        rlimit limit{injection.file_size_limit, injection.file_size_limit};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    int result = convert_to_deflated(name, body_offset);
    // _Exit does not flush stdio, so buffered output is flushed first or the message would be
    // lost.
    std::fflush(stdout);
    std::_Exit(result == -1 ? 3 : 0);
}

TEST_F(ConvertToDeflated, FailingStepsLeaveTheOldFileByteForByteAndNoTemporaries)
{
    tools::OldIssueImage image = sample_issue();
    // A 200000-byte media area puts the 60000-byte limit inside the media copy, while 4000 falls
    // inside the 8250-byte header.
    image.media = random_bytes(200000, 9);
    const Injection injections[] = {
        {"read-only directory", true, 0, "Novy format nelze zapsat: nelze vytvorit docasny soubor"},
        {"disk full inside the header", false, 4000, "Novy format nelze zapsat: zapis docasneho souboru selhal"},
        {"disk full inside the media", false, 60000, "zapis docasneho souboru selhal \\(File too large\\)"},
    };
    for (const Injection& injection : injections) {
        ScratchDir dir;
        reset();
        // Others get read and search on the scratch directory and read on the issue, so a child
        // that switched to an unprivileged user can still open the old file.
        fs::permissions(dir.path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
        fs::create_directory("issues");
        std::string old_file = open_old("issues/pelda.001", image);
        fs::permissions("issues/pelda.001", fs::perms::others_read, fs::perm_options::add);
        if (injection.read_only_directory)
            fs::permissions("issues", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                          fs::perms::others_exec);
        EXPECT_EXIT(convert_under(injection, "issues/pelda.001"), ::testing::ExitedWithCode(3), injection.message)
            << injection.what;
        // Whichever step failed, the old file must be intact and no temporary left in issues or in
        // the scratch directory.
        EXPECT_EQ(read_file("issues/pelda.001"), old_file) << injection.what;
        EXPECT_EQ(names_in("issues"), std::vector<std::string>{"pelda.001"}) << injection.what;
        EXPECT_EQ(names_in("."), std::vector<std::string>{"issues"}) << injection.what;
    }
}

} // namespace
} // namespace pelda::issue
