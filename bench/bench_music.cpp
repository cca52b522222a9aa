// Background music: rendering 60 s of a 4-channel module at 44100 Hz stereo
// through the audio callback's own routine, side by side with libopenmpt
// reading the same module alone. The target is under 2% of one core, that is
// under 1.2 s of work for the 60 s; the "core_share_pct" counter gives it.

#include "common/mod_writer.h"
#include "music/sound.h"

#include <benchmark/benchmark.h>
#include <libopenmpt/libopenmpt.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace pelda;

constexpr int32_t rate_hz = 44100;
constexpr size_t chunk_frames = 1024;   // one callback's worth at the default buffer
constexpr size_t song_seconds = 60;
constexpr size_t song_frames = song_seconds * rate_hz;

// Eight patterns of our demo tune: a little over 60 s with bass, lead, pad and drums.
const std::string& module_bytes()
{
    static const std::string bytes = tools::build_mod(tools::demo_song(3, 8));
    return bytes;
}

const std::string& module_path()
{
    static const std::string path = [] {
        std::string p = "/tmp/pelda-bench-music.mod";
        std::FILE* f = std::fopen(p.c_str(), "wb");
        if (f != nullptr) {
            std::fwrite(module_bytes().data(), 1, module_bytes().size(), f);
            std::fclose(f);
        }
        return p;
    }();
    return path;
}

// Times each rendering of 60 s of music and reports the average as a
// percentage of those 60 s: the share of one core the music takes.
template <typename Render>
void render_and_report(benchmark::State& state, Render render)
{
    std::chrono::duration<double> busy{0};
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        render();
        busy += std::chrono::steady_clock::now() - start;
    }
    double per_song = busy.count() / static_cast<double>(state.iterations());
    state.counters["core_share_pct"] = 100.0 * per_song / static_cast<double>(song_seconds);
}

void BM_RenderSixtySecondsThroughTheCallbackRoutine(benchmark::State& state)
{
    music::ModuleHandle module = music::sound_load_module(module_path().c_str());
    if (!module) {
        state.SkipWithError("module not loaded");
        return;
    }
    std::vector<int16_t> buffer(chunk_frames * 2);
    render_and_report(state, [&] {
        for (size_t done = 0; done < song_frames; done += chunk_frames)
            music::render_module(*module, buffer.data(), chunk_frames, 2, rate_hz);
        benchmark::DoNotOptimize(buffer.data());
    });
}
BENCHMARK(BM_RenderSixtySecondsThroughTheCallbackRoutine)->Unit(benchmark::kMillisecond);

void BM_LibopenmptAloneReadsSixtySeconds(benchmark::State& state)
{
    openmpt_module* module = openmpt_module_create_from_memory2(module_bytes().data(), module_bytes().size(),
                                                                openmpt_log_func_silent, nullptr, nullptr, nullptr,
                                                                nullptr, nullptr, nullptr);
    if (module == nullptr) {
        state.SkipWithError("module not loaded");
        return;
    }
    openmpt_module_set_repeat_count(module, -1);
    std::vector<int16_t> buffer(chunk_frames * 2);
    render_and_report(state, [&] {
        for (size_t done = 0; done < song_frames; done += chunk_frames)
            openmpt_module_read_interleaved_stereo(module, rate_hz, chunk_frames, buffer.data());
        benchmark::DoNotOptimize(buffer.data());
    });
    openmpt_module_destroy(module);
}
BENCHMARK(BM_LibopenmptAloneReadsSixtySeconds)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
