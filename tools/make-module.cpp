// make-module: writes one of our ProTracker modules, for the sample issue's
// playlist and for test fixtures.
//
//   make-module [--variant N] [--patterns N] OUT.mod     a tune of N patterns
//   make-module --short ROWS [--loop] OUT.mod            a test song of ROWS rows

#include "common/mod_writer.h"
#include "platform/files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Every argument error exits through here with code 2.
int usage()
{
    std::fprintf(stderr, "usage: make-module [--variant N] [--patterns N] OUT.mod\n"
                         "       make-module --short ROWS [--loop] OUT.mod\n");
    return 2;
}

// Accepts only a whole base-10 number within [low, high]. Empty text, trailing characters such as
// "12x" or an out-of-range value return false and leave value untouched.
bool parse_number(const char* text, int low, int high, int& value)
{
    char* end = nullptr;
    long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed < low || parsed > high)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    int variant = 0, patterns = 2, short_rows = 0;
    bool loop = false;
    const char* output = nullptr;
    for (int i = 1; i < argc; ++i) {
        // A flag that ends the argument list has no value, so it falls through to the final else
        // and is a usage error.
        bool has_value = i + 1 < argc;
        if (std::strcmp(argv[i], "--variant") == 0 && has_value) {
            if (!parse_number(argv[++i], 0, 1000, variant))
                return usage();
        } else if (std::strcmp(argv[i], "--patterns") == 0 && has_value) {
            if (!parse_number(argv[++i], 1, 64, patterns))
                return usage();
        } else if (std::strcmp(argv[i], "--short") == 0 && has_value) {
            if (!parse_number(argv[++i], 1, 64, short_rows))
                return usage();
        } else if (std::strcmp(argv[i], "--loop") == 0) {
            loop = true;
        } else if (argv[i][0] != '-' && output == nullptr) {
            output = argv[i];
        } else {
            return usage();
        }
    }
    if (output == nullptr)
        return usage();

    // --short takes precedence, and --variant and --patterns are then ignored; --loop matters only
    // with --short.
    pelda::tools::ModSong song =
        short_rows > 0 ? pelda::tools::short_song(short_rows, loop) : pelda::tools::demo_song(variant, patterns);
    std::string bytes = pelda::tools::build_mod(song);
    // A write failure exits with 1, which keeps it apart from the usage code 2.
    if (!pelda::platform::write_whole_file(output, bytes)) {
        std::fprintf(stderr, "make-module: cannot write %s\n", output);
        return 1;
    }
    return 0;
}
