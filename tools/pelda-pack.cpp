// pelda-pack: builds an issue file from a text file of articles and the
// files its articles refer to.

#include "common/issue_writer.h"
#include "common/old_issue_writer.h"
#include "common/pack.h"
#include "platform/files.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using namespace pelda;

void usage()
{
    std::fputs("usage: pelda-pack [options] ARTICLES.txt -o ISSUE\n"
               "  --kamenicky     the article text is already in Kamenicky (default: UTF-8)\n"
               "  --number NN     the issue number, two digits (default 01)\n"
               "  --title FILE    title screen: a 4000-byte cell dump or a text file\n"
               "  --exit FILE     exit screen: likewise\n"
               "  --reduced       a reduced issue: media base 0 and no media area\n"
               "  --plain         write only the article text (an issue without header)\n"
               "  --old-format    write the old LZHUF-packed format (one issue digit)\n"
               "Media references ($PIC, $PNG, $JPG, $FLI, $EXPBIN) that name files are\n"
               "resolved relative to the directory of ARTICLES.txt.\n",
               stderr);
}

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

bool load_screen(const char* name, bool utf8, tools::Screen& screen)
{
    std::string bytes;
    if (!platform::read_whole_file(name, bytes)) {
        std::fprintf(stderr, "pelda-pack: cannot read %s\n", name);
        return false;
    }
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

std::string directory_of(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// The old banner holds a single digit: "--number 7" (or 07) gives 7.
bool write_old_format(const tools::IssueImage& image, const std::string& text, const std::string& base_dir,
                      std::string& file)
{
    const std::string& number = image.issue_number;
    if (number.size() != 2 || number[0] != '0') {
        std::fprintf(stderr, "pelda-pack: the old format holds a one-digit issue number, not %s\n", number.c_str());
        return false;
    }
    tools::OldIssueImage old;
    old.issue_digit = number[1];
    old.title_screen = image.title_screen;
    old.exit_screen = image.exit_screen;
    old.reduced = image.reduced;
    tools::pack_references(text, base_dir, old.text, old.media);
    file = tools::build_lzhuf_issue(old);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    bool utf8 = true;
    bool plain = false;
    bool old_format = false;
    tools::IssueImage image;
    const char* input = nullptr;
    const char* output = nullptr;
    const char* title = nullptr;
    const char* exit_screen = nullptr;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool has_value = i + 1 < argc;
        if (arg == "--kamenicky") {
            utf8 = false;
        } else if (arg == "--reduced") {
            image.reduced = true;
        } else if (arg == "--plain") {
            plain = true;
        } else if (arg == "--old-format") {
            old_format = true;
        } else if (arg == "--number" && has_value) {
            image.issue_number = argv[++i];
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
            usage();
            return 2;
        }
    }
    if (input == nullptr || output == nullptr) {
        usage();
        return 2;
    }

    std::string source;
    if (!platform::read_whole_file(input, source)) {
        std::fprintf(stderr, "pelda-pack: cannot read %s\n", input);
        return 1;
    }
    std::string text;
    if (!to_kamenicky(source, utf8, input, text))
        return 1;
    if (title != nullptr && !load_screen(title, utf8, image.title_screen))
        return 1;
    if (exit_screen != nullptr && !load_screen(exit_screen, utf8, image.exit_screen))
        return 1;

    std::string file;
    if (plain) {
        file = text;
    } else if (old_format) {
        if (!write_old_format(image, text, directory_of(input), file))
            return 1;
    } else {
        tools::pack_references(text, directory_of(input), image.text, image.media);
        file = tools::build_deflated_issue(image);
    }
    if (!platform::write_file_atomically(output, file, false)) {
        std::fprintf(stderr, "pelda-pack: cannot write %s\n", output);
        return 1;
    }
    return 0;
}
