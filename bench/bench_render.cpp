// Rendering a long article with many buttons, side by side with only reading
// the same lines through the line reader: the markup should cost at most
// twice the reading again (a ratio of 3).

#include "article/article.h"
#include "issue/issue.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

namespace {

using namespace pelda;

constexpr int article_rows = 3000;
constexpr int button_every = 15; // 200 buttons

std::string long_article()
{
    std::string text = "$Bench\n#Dlouhy clanek |14s barvami\n";
    for (int r = 0; r < article_rows; ++r) {
        text += "|07Radek " + std::to_string(r) + " obycejneho textu, |14zlute slovo|07 a dalsi text";
        if (r % button_every == 0)
            text += " ~tlacitko " + std::to_string(r) + "~[Cil" + std::to_string(r) + "]";
        text += " konec.\n";
    }
    return text + "$END\n";
}

void load_issue()
{
    issue::reset();
    issue::state.text.bytes = long_article();
    issue::build_article_index();
    article::reset();
    article::allocate_cell_buffer();
}

void BM_RenderArticle(benchmark::State& state)
{
    load_issue();
    for (auto _ : state) {
        int rows = article::render_article("$Bench");
        if (rows != article_rows)
            state.SkipWithError("the article did not render");
        benchmark::DoNotOptimize(rows);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(issue::state.text.bytes.size()));
}
BENCHMARK(BM_RenderArticle)->Unit(benchmark::kMicrosecond);

void BM_ReadLinesOnly(benchmark::State& state)
{
    load_issue();
    const size_t position = *issue::find_article("$Bench");
    char line[issue::line_capacity];
    for (auto _ : state) {
        issue::state.text.cursor = position;
        int lines = 0;
        while (issue::read_text_line(line, sizeof line) && std::strcmp(line, "$END") != 0)
            ++lines;
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(issue::state.text.bytes.size()));
}
BENCHMARK(BM_ReadLinesOnly)->Unit(benchmark::kMicrosecond);

// Both passes in turn within one loop, so that a busy machine slows both
// alike; the counter is the ratio of their fastest passes (the target is 3).
void BM_RenderOverReading(benchmark::State& state)
{
    load_issue();
    const size_t position = *issue::find_article("$Bench");
    char line[issue::line_capacity];
    using Clock = std::chrono::steady_clock;
    Clock::duration fastest_render = Clock::duration::max();
    Clock::duration fastest_read = Clock::duration::max();
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(article::render_article("$Bench"));
        const auto rendered = Clock::now();
        issue::state.text.cursor = position;
        int lines = 0;
        while (issue::read_text_line(line, sizeof line) && std::strcmp(line, "$END") != 0)
            ++lines;
        benchmark::DoNotOptimize(lines);
        const auto read = Clock::now();
        fastest_render = std::min(fastest_render, rendered - start);
        fastest_read = std::min(fastest_read, read - rendered);
    }
    state.counters["ratio"] = static_cast<double>(fastest_render.count()) / static_cast<double>(fastest_read.count());
}
BENCHMARK(BM_RenderOverReading)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
