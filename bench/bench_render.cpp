// Rendering a long article with many buttons, side by side with only reading
// the same lines through the line reader, timed in turn in one run: the
// markup should cost at most twice the reading again (a ratio of 3).

#include "side_by_side.h"

#include "article/article.h"
#include "issue/issue.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace {

using namespace pelda;

constexpr int article_rows = 3000;
// Buttons go on rows 0, 15, ..., 2985, which is 200 of the 3000 rows.
constexpr int button_every = 15; // 200 buttons

// Builds one article, "$Bench", with a coloured title, one line per row, and a closing "$END"
// line.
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

// Clears the article state, then loads the text, then allocates the cell buffer, in that order;
// every benchmark here calls it first.
void load_issue()
{
    article::reset();
    issue::load_text(long_article());
    article::allocate_cell_buffer();
}

void BM_RenderArticle(benchmark::State& state)
{
    load_issue();
    for (auto _ : state) {
        // A row count other than 3000 means the render failed, so the run is skipped instead of
        // timing it.
        int rows = article::render_article("$Bench");
        if (rows != article_rows)
            state.SkipWithError("the article did not render");
        benchmark::DoNotOptimize(rows);
    }
    // The count uses the whole loaded issue text for each iteration.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(issue::state.text.bytes.size()));
}
BENCHMARK(BM_RenderArticle)->Unit(benchmark::kMicrosecond);

void BM_ReadLinesOnly(benchmark::State& state)
{
    load_issue();
    // Dereferencing assumes the article was found, which holds only after load_issue.
    const size_t position = *issue::find_article("$Bench");
    char line[issue::line_capacity];
    for (auto _ : state) {
        issue::seek_text(position);
        int lines = 0;
        // Counts lines until "$END" or the end of the reader's text, without any markup.
        while (issue::read_text_line(line, sizeof line) && std::strcmp(line, "$END") != 0)
            ++lines;
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(issue::state.text.bytes.size()));
}
BENCHMARK(BM_ReadLinesOnly)->Unit(benchmark::kMicrosecond);

void RenderOverReading(benchmark::State& state)
{
    load_issue();
    const size_t position = *issue::find_article("$Bench");
    char line[issue::line_capacity];
    // A ratio of 3.0 lets rendering take up to three times as long as reading the same lines
    // alone.
    bench::side_by_side(
        state, [&] { benchmark::DoNotOptimize(article::render_article("$Bench")); },
        [&] {
            issue::seek_text(position);
            int lines = 0;
            while (issue::read_text_line(line, sizeof line) && std::strcmp(line, "$END") != 0)
                ++lines;
            benchmark::DoNotOptimize(lines);
        },
        3.0);
}
BENCHMARK(RenderOverReading)->Iterations(201)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
