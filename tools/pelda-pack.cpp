// pelda-pack: builds an issue file from a text file of articles and the
// files its articles refer to.

#include "common/issue_writer.h"
#include "common/old_issue_writer.h"
#include "common/pack.h"
#include "platform/files.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace pelda;

// Printed to stdout for -h or --help (exit 0), and to stderr by usage_error for any unknown
// option, option lacking its value or second input.
constexpr const char* help_text =
    "usage: pelda-pack [options] ARTICLES.txt -o ISSUE\n"
    "Builds an issue file for the pelda reader from a text of articles.\n"
    "  -o ISSUE          the issue file to write (replaced only once complete)\n"
    "  --number NN       the issue number, two digits (default 01)\n"
    "  --title FILE      title screen: a 4000-byte cell dump or a text file\n"
    "  --exit FILE       exit screen: likewise\n"
    "  --kamenicky       the article text is already in Kamenicky (default: UTF-8)\n"
    "  --reduced         a reduced issue: media base 0 and no media area\n"
    "                    (media files need not exist)\n"
    "  --allow-missing   let media references to files that do not exist through\n"
    "                    unchanged (the reader looks for them on disk)\n"
    "  --plain           write only the article text (an issue without header)\n"
    "  --old-format      write the old LZHUF-packed format (one issue digit)\n"
    "  -h, --help        show this text\n"
    "Media references ($PIC, $PNG, $JPG, $FLI, $EXPBIN) that name files are\n"
    "resolved relative to the directory of ARTICLES.txt and stored in the issue;\n"
    "a reference to a file that does not exist is an error. The markup is\n"
    "described in pelda-pack(1) and in docs/authoring.md.\n";

// Exits with 2 for a malformed command line, which keeps usage errors apart from the status 1 that
// main returns when reading, converting, packing or writing fails.
[[nodiscard]] int usage_error()
{
    std::fputs(help_text, stderr);
    return 2;
}

// Produces the bytes in Kamenicky. With utf8 false the input passes through unchanged. Otherwise
// tools::utf8_to_kamenicky converts it, and a failure is reported with `what`, a file name, as its
// prefix; callers stop at the false.
bool to_kamenicky(const std::string& bytes, bool utf8, const char* what, std::string& out)
{
    if (!utf8) {
        out = bytes;
        return true;
    }
    std::string error;
    if (!tools::utf8_to_kamenicky(bytes, out, error)) {
        std::fprintf(stderr, "pelda-pack: %s: %s\n", what, error.c_str());
        return false;
    }
    return true;
}

// Fills a title or exit screen from a file. A file whose length equals the screen's byte size is
// copied verbatim as a cell dump. Any other length is treated as text, converted like the articles
// and laid out by tools::text_screen.
bool load_screen(const char* name, bool utf8, tools::Screen& screen)
{
    std::string bytes;
    if (!platform::read_whole_file(name, bytes)) {
        std::fprintf(stderr, "pelda-pack: cannot read %s\n", name);
        return false;
    }
    // The length alone decides the format, so the --kamenicky flag plays no part for a dump; a
    // text file of exactly that length is taken as a dump too.
    if (bytes.size() == screen.size()) {
        std::memcpy(screen.data(), bytes.data(), screen.size());
        return true;
    }
    std::string text;
    if (!to_kamenicky(bytes, utf8, name, text))
        return false;
    screen = tools::text_screen(text);
    return true;
}

// Media references are resolved against this. Only '/' counts as a separator: "a.txt" gives ".",
// "docs/a.txt" gives "docs", and "/a.txt" gives an empty string because the slash at index 0 is
// cut off.
std::string directory_of(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Every reference to a missing file is named with its place; false when
// there was one and it is not let through.
bool check_missing(const std::vector<tools::MissingMedia>& missing, const char* input, bool allow_missing)
{
    // With allow_missing the list is not even reported; --reduced sets this as well, so a reduced
    // issue lets references to absent files through silently.
    if (allow_missing)
        return true;
    // One line per reference, in list order, naming the input file and line, the keyword and the
    // name; an empty name is printed as "nothing" so the message still reads.
    for (const tools::MissingMedia& m : missing)
        std::fprintf(stderr, "pelda-pack: %s:%zu: %s names %s, which is not a file (relative to %s)\n", input,
                     m.line, m.keyword.c_str(), m.name.empty() ? "nothing" : m.name.c_str(),
                     directory_of(input).c_str());
    if (!missing.empty())
        std::fputs("pelda-pack: --allow-missing lets such references through\n", stderr);
    // The hint is printed once, after all references, and the result is true only for an empty
    // list.
    return missing.empty();
}

// The old banner holds a single digit: "--number 7" (or 07) gives 7.
bool write_old_format(const tools::IssueImage& image, const std::string& text, const char* input,
                      bool allow_missing, std::string& file)
{
    // main pads a one-character --number with a zero, so "7" and "07" both arrive as "07" and keep
    // the digit '7'; "10" or "123" cannot fit the single digit and are refused.
    const std::string& number = image.issue_number;
    if (number.size() != 2 || number[0] != '0') {
        std::fprintf(stderr, "pelda-pack: the old format holds a one-digit issue number, not %s\n", number.c_str());
        return false;
    }
    // Only the screens and the reduced flag carry over from the new-format image; text and media
    // are packed afresh into the old image by pack_references below.
    tools::OldIssueImage old;
    old.issue_digit = number[1];
    old.title_screen = image.title_screen;
    old.exit_screen = image.exit_screen;
    old.reduced = image.reduced;
    // Missing media are checked before building, so no LZHUF data is produced for an issue that
    // will be refused.
    if (!check_missing(tools::pack_references(text, directory_of(input), old.text, old.media), input, allow_missing))
        return false;
    file = tools::build_lzhuf_issue(old);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Articles and text screens are converted from UTF-8 unless --kamenicky clears this.
    bool utf8 = true;
    bool plain = false;
    bool old_format = false;
    bool allow_missing = false;
    // Collects the header settings (number, reduced flag, screens) while options are parsed; its
    // text and media are filled only later by pack_references.
    tools::IssueImage image;
    const char* input = nullptr;
    const char* output = nullptr;
    const char* title = nullptr;
    const char* exit_screen = nullptr;
    // Options may come in any order; an option that needs a value but is last falls through to the
    // usage error.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool has_value = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            std::fputs(help_text, stdout);
            return 0;
        }
        if (arg == "--kamenicky") {
            utf8 = false;
        } else if (arg == "--reduced") {
            // A reduced issue has no media area to store files in, so it implies --allow-missing.
            image.reduced = true;
            allow_missing = true;
        } else if (arg == "--allow-missing") {
            allow_missing = true;
        } else if (arg == "--plain") {
            plain = true;
        } else if (arg == "--old-format") {
            old_format = true;
        } else if (arg == "--number" && has_value) {
            image.issue_number = argv[++i];
            // Only a single character is padded; longer values are kept as given, and only the old
            // format checks them.
            if (image.issue_number.size() == 1)
                image.issue_number = "0" + image.issue_number;
        } else if (arg == "--title" && has_value) {
            title = argv[++i];
        } else if (arg == "--exit" && has_value) {
            exit_screen = argv[++i];
        } else if (arg == "-o" && has_value) {
            output = argv[++i];
        } else if (arg[0] != '-' && input == nullptr) {
            input = argv[i];
        } else {
            return usage_error();
        }
    }
    // Both the articles file and -o are required, and nothing is read before this check.
    if (input == nullptr || output == nullptr)
        return usage_error();

    std::string source;
    if (!platform::read_whole_file(input, source)) {
        std::fprintf(stderr, "pelda-pack: cannot read %s\n", input);
        return 1;
    }
    std::string text;
    // The articles are converted before the screens are loaded, and every failure returns before
    // the output is written, so a failed run leaves the output untouched.
    if (!to_kamenicky(source, utf8, input, text))
        return 1;
    if (title != nullptr && !load_screen(title, utf8, image.title_screen))
        return 1;
    if (exit_screen != nullptr && !load_screen(exit_screen, utf8, image.exit_screen))
        return 1;

    std::string file;
    // --plain writes the converted text alone and takes precedence over --old-format; screens are
    // ignored and references are neither resolved nor checked.
    if (plain) {
        file = text;
    } else if (old_format) {
        if (!write_old_format(image, text, input, allow_missing, file))
            return 1;
    } else {
        // pack_references rewrites the text into image.text, collects media into image.media and
        // returns the references to absent files; both formats run this same check before
        // building.
        if (!check_missing(tools::pack_references(text, directory_of(input), image.text, image.media), input,
                           allow_missing))
            return 1;
        file = tools::build_deflated_issue(image);
    }
    // The output is written only after the whole issue has been built in memory.
    if (!platform::write_file_atomically(output, file, false)) {
        std::fprintf(stderr, "pelda-pack: cannot write %s\n", output);
        return 1;
    }
    return 0;
}
