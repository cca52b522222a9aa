// Composing one 640x480 text frame (80x30 cells through the font and the
// DAC) beside copying the same 640x480x4 bytes with memcpy, timed in turn
// in one run: the frame composer should cost at most 1.3 times the copy.

#include "side_by_side.h"

#include "platform/compose.h"
#include "platform/vga.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using namespace pelda::platform;

void set_up_text_screen()
{
    vga_set_mode(3);
    vga_set_480_lines();
    std::vector<uint8_t> font(font_bytes);
    for (size_t i = 0; i < font.size(); ++i)
        font[i] = static_cast<uint8_t>(i * 37 + 11);
    vga_load_font(font.data());
    vga_hide_cursor();
    for (int cell = 0; cell < text_memory_rows * text_columns; ++cell) {
        text_memory()[cell * 2] = static_cast<uint8_t>(cell * 7);
        text_memory()[cell * 2 + 1] = static_cast<uint8_t>(cell % 127);
    }
    vga_set_start_row(8);
    vga_set_row_scan(7);
    vga_set_split_line(464);
}

void TextFrameOverMemcpy640x480(benchmark::State& state)
{
    set_up_text_screen();
    Frame frame;
    ShownCells cells;
    uint64_t retrace = 0;
    compose_frame(frame, cells, retrace);
    std::vector<uint32_t> from(frame.pixels.size(), 0x00AA5500u), to(frame.pixels.size());
    bench::side_by_side(
        state,
        [&] {
            compose_frame(frame, cells, ++retrace);
            benchmark::DoNotOptimize(frame.pixels.data());
            benchmark::ClobberMemory();
        },
        [&] {
            std::memcpy(to.data(), from.data(), from.size() * sizeof(uint32_t));
            benchmark::DoNotOptimize(to.data());
            benchmark::ClobberMemory();
        },
        1.3);
}
BENCHMARK(TextFrameOverMemcpy640x480)->Iterations(2001)->Unit(benchmark::kMicrosecond);

// What an idle frame costs: deciding that nothing visible changed.
void BM_UnchangedFrameCheck(benchmark::State& state)
{
    set_up_text_screen();
    ComposeWatch watch;
    frame_changed(watch, 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(frame_changed(watch, 1));
}
BENCHMARK(BM_UnchangedFrameCheck);

} // namespace

BENCHMARK_MAIN();
