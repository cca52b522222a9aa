// `pelda ISSUE -export` on an issue file of 4 MB, side by side with
// `gzip -dc` writing the issue's gzip body to a file, both whole programs
// started the same way (posix_spawn, no shell), in the same directory, timed
// in turn in one run. The target is at most 1.5 times gzip's median.
//
// The issue: about 3.5 MB of gzip body (a text of varied words with markup,
// which packs about 3.4 to 1) and eight pictures of 64 KB in its media area,
// so the export writes the text and eight files where gzip writes the text.
// The program runs in the environment the benchmark was given (with a
// DISPLAY, its start-up asks the display for a mouse, as it does for a user).

#include "process_run.h"
#include "side_by_side.h"

#include "common/issue_writer.h"
#include "issue/issue.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int export_passes = 15;
constexpr size_t text_bytes = 11'200'000;
constexpr int picture_count = 8;
constexpr size_t picture_bytes = 64u << 10;

// Pseudo-Czech words from syllables, picked with a skewed frequency like
// the words of a language, in lines of articles with colours and buttons.
std::string article_text(std::mt19937& rng)
{
    const char* syllables[] = {"ko", "ne", "\xa0" "s", "pra", "vo", "d\x82", "ml", "st", "ro", "\x87" "a",
                               "li", "te", "\xa9" "e", "ba", "ny", "zu", "k\xa1", "po", "da", "mi", "sk",
                               "j\xa3", "ve", "ta", "ch", "ho", "ru", "\x9f" "i", "le"};
    std::vector<std::string> words;
    for (int w = 0; w < 3000; ++w) {
        std::string word;
        for (unsigned s = 1 + rng() % 4; s > 0; --s)
            word += syllables[rng() % std::size(syllables)];
        words.push_back(word);
    }
    std::string text;
    int article = 0;
    while (text.size() < text_bytes) {
        ++article;
        text += "$CLANEK" + std::to_string(article) + "\n#Titul " + std::to_string(article) + "\n";
        for (int line = 0; line < 70; ++line) {
            std::string row = line % 9 == 0 ? "|14" : "|07";
            while (row.size() < 70) {
                // Squaring a uniform number favours the first words.
                double u = static_cast<double>(rng()) / static_cast<double>(std::mt19937::max());
                row += words[static_cast<size_t>(u * u * u * static_cast<double>(words.size() - 1))];
                row += rng() % 11 == 0 ? ". " : " ";
            }
            if (line % 17 == 5)
                row += "~tla\x87itko~[CLANEK" + std::to_string(rng() % 4000) + "]";
            text += row + "\n";
        }
        text += "$END\n";
    }
    for (int p = 0; p < picture_count; ++p)
        text += "$OBR" + std::to_string(p) + "\n$PIC\n" + std::to_string(static_cast<size_t>(p) * picture_bytes) + "\n";
    return text;
}

struct Fixture {
    std::string body;      // the gzip stream
    size_t issue_bytes = 0;
    size_t text_size = 0;
};

// Writes the issue as pelda.001 (issue number 04, so its text goes to
// pelda.004) and the body as body.gz into the directory.
bool lay_out(const bench::ScratchDirectory& dir, Fixture& fixture)
{
    std::mt19937 rng(18);
    pelda::tools::IssueImage image;
    image.issue_number = "04";
    image.text = article_text(rng);
    for (size_t i = 0; i < picture_count * picture_bytes; ++i)
        image.media += static_cast<char>(rng() >> 24);
    const std::string issue = pelda::tools::build_deflated_issue(image);
    fixture.body = pelda::tools::gzip_bytes(image.text, 9);
    const size_t body_at = pelda::issue::body_offset + 4;
    if (issue.compare(body_at, fixture.body.size(), fixture.body) != 0)
        return false;
    fixture.issue_bytes = issue.size();
    fixture.text_size = image.text.size();
    std::ofstream(dir / "pelda.001", std::ios::binary) << issue;
    std::ofstream(dir / "body.gz", std::ios::binary) << fixture.body;
    return fs::file_size(dir / "pelda.001") == issue.size() && fs::file_size(dir / "body.gz") == fixture.body.size();
}

std::string gzip_program()
{
    for (const char* path : {"/usr/bin/gzip", "/bin/gzip"})
        if (fs::exists(path))
            return path;
    return {};
}

// Everything but the two inputs goes between passes, outside the timing.
void remove_outputs(const bench::ScratchDirectory& dir)
{
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        if (name != "pelda.001" && name != "body.gz")
            fs::remove(entry.path());
    }
}

void ExportOverGzip(benchmark::State& state)
{
    bench::ScratchDirectory dir("export");
    Fixture fixture;
    const std::string gzip = gzip_program();
    if (dir.path().empty() || gzip.empty() || !lay_out(dir, fixture)) {
        state.SkipWithError("could not lay out the issue, or no gzip");
        return;
    }
    const bench::ProcessRun ours{{PELDA_BINARY, "pelda.001", "-export"}, dir.path(), "/dev/null", {}, {}};
    const bench::ProcessRun peer{{gzip, "-dc", "body.gz"}, dir.path(), dir / "out.txt", {}, {}};
    bench::PassTimes ours_times, peer_times;
    bool ours_first = true, failed = false;
    auto run = [&](const bench::ProcessRun& what, bench::PassTimes& times) {
        const bench::Finished end = bench::run_to_end(what);
        failed = failed || end.status != 0;
        times.wall_ms.push_back(end.wall_ms);
        times.cpu_ms.push_back(end.cpu_ms);
    };
    for (auto _ : state) {
        if (ours_first) {
            run(ours, ours_times);
            run(peer, peer_times);
        } else {
            run(peer, peer_times);
            run(ours, ours_times);
        }
        ours_first = !ours_first;
        state.PauseTiming();
        const bool complete = fs::exists(dir / "pelda.004") && fs::file_size(dir / "pelda.004") == fixture.text_size
                              && fs::exists(dir / "obr7.gif") && fs::file_size(dir / "out.txt") == fixture.text_size;
        failed = failed || !complete;
        remove_outputs(dir);
        state.ResumeTiming();
    }
    if (failed) {
        state.SkipWithError("a run failed or left incomplete files");
        return;
    }
    bench::report(state, ours_times, peer_times, 1.5);
    state.counters["issue_mb"] = static_cast<double>(fixture.issue_bytes) / (1 << 20);
    state.counters["body_mb"] = static_cast<double>(fixture.body.size()) / (1 << 20);
    state.counters["text_mb"] = static_cast<double>(fixture.text_size) / (1 << 20);
    const char* display = std::getenv("DISPLAY");
    state.counters["display"] = display != nullptr && *display != '\0' ? 1 : 0;
}
BENCHMARK(ExportOverGzip)->Iterations(export_passes)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
