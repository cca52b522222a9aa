// pelda-site: publishes an archive of issues as web pages.

#include "site/site.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Goes to stderr both for -h or --help, where main then exits 0, and for a bad command line, where
// it exits 2.
void usage()
{
    std::fputs("usage: pelda-site -o SITE [-j N] [--force] ISSUE... | FOLDER...\n"
               "  -o SITE     the folder of the site (made, with its parents, when missing)\n"
               "  -j N        publish N issues at once (default: the cores there are)\n"
               "  --force     publish every issue again, changed or not\n"
               "Each issue gets a folder of its own in SITE, beside index.html, the list of\n"
               "the issues. A FOLDER stands for the issue files in it. Issues that have not\n"
               "changed since the last run are skipped; files that pelda-site did not write\n"
               "are never replaced. The exit status is 1 when a link or picture of the site\n"
               "leads nowhere (each is listed), 2 when nothing could be published.\n",
               stderr);
}

// Accepts only a whole decimal number from 1 to 1024 with nothing after it: "4" is taken, while
// "4x", "", "0" and "2000" are refused and leave jobs unchanged. An overflowing value from strtol
// is out of range and is refused too.
bool parse_jobs(const char* text, int& jobs)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 1 || value > 1024)
        return false;
    jobs = static_cast<int>(value);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    pelda::site::SiteOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // -o and -j take the next argument when there is one; a trailing -o or -j falls through to
        // the dash check below and is a usage error.
        if (arg == "-o" && i + 1 < argc) {
            options.site = argv[++i];
        } else if (arg == "-j" && i + 1 < argc) {
            if (!parse_jobs(argv[++i], options.jobs)) {
                std::fprintf(stderr, "pelda-site: -j wants a number of processes, not %s\n", argv[i]);
                return 2;
            }
        } else if (arg.starts_with("-j") && arg.size() > 2) {
            if (!parse_jobs(arg.c_str() + 2, options.jobs)) {
                std::fprintf(stderr, "pelda-site: -j wants a number of processes, not %s\n", arg.c_str() + 2);
                return 2;
            }
        } else if (arg == "--force") {
            options.force = true;
        } else if (arg == "-h" || arg == "--help") {
            usage();
            return 0;
        } else if (arg.starts_with("-") && arg != "-") {
            usage();
            return 2;
        } else {
            options.inputs.push_back(arg);
        }
    }
    // A site folder and at least one input are required; the result of run_site becomes the exit
    // status.
    if (options.site.empty() || options.inputs.empty()) {
        usage();
        return 2;
    }
    return pelda::site::run_site(options);
}
