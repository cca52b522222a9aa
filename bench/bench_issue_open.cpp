// Opening an issue: header, gzip body and article index of a 4 MB text, side
// by side with nothing but zlib decompressing the same gzip body, timed in
// turn in one run. The target is at most 1.3 times the decompression alone.

#include "side_by_side.h"

#include "common/issue_writer.h"
#include "issue/issue.h"
#include "platform/console.h"
#include "platform/files.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>

namespace {

using namespace pelda;

// About 4 MB of article text: many articles with buttons and Czech words.
std::string four_megabyte_text()
{
    std::mt19937 rng(7);
    const char* words[] = {"clanek", "\xA0" "ahoj", "\x87" "asopis", "|14zlute|07", "~tla\x87itko~[A12]", "text", "Pelda"};
    std::string text;
    int article = 0;
    while (text.size() < 4u << 20) {
        text += "$A" + std::to_string(article++) + "\n#Titul\n";
        for (int line = 0; line < 60; ++line) {
            for (int w = 0; w < 10; ++w) {
                text += words[rng() % 7];
                text += ' ';
            }
            text += '\n';
        }
        text += "$END\n";
    }
    return text;
}

const std::string& issue_path()
{
    // Removed when the program ends.
    static const struct Scratch {
        std::string path;
        ~Scratch() { std::remove(path.c_str()); }
    } scratch{[] {
        std::string p = "/tmp/pelda-bench-issue-" + std::to_string(getpid()) + ".001";
        tools::IssueImage image;
        image.text = four_megabyte_text();
        std::string file = tools::build_deflated_issue(image);
        if (!platform::write_whole_file(p, file))
            std::fprintf(stderr, "cannot write %s\n", p.c_str());
        return p;
    }()};
    return scratch.path;
}

void OpenIssueOverZlib(benchmark::State& state)
{
    std::string console;
    platform::console_capture(&console);
    const std::string& path = issue_path();
    std::string out(5u << 20, '\0');
    bench::side_by_side(
        state,
        [&] {
            issue::reset();
            issue::detect_issue(path.c_str());
            issue::measure_title_screen();
            issue::load_deflated_body(path.c_str(), issue::body_offset);
            issue::build_article_index();
            benchmark::DoNotOptimize(issue::state.index.entries.size());
            console.clear();
        },
        [&] {
            int fd = open(path.c_str(), O_RDONLY);
            lseek(fd, issue::body_offset + 4, SEEK_SET);
            gzFile gz = gzdopen(fd, "rb");
            int got = gzread(gz, out.data(), static_cast<unsigned>(out.size()));
            gzclose(gz);
            benchmark::DoNotOptimize(got);
        },
        1.3);
    platform::console_capture(nullptr);
}
BENCHMARK(OpenIssueOverZlib)->Iterations(21)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
