// Background music: rendering 60 s of a 4-channel module at 44100 Hz stereo
// through the audio callback's own routine, side by side with libopenmpt
// reading the same module alone, timed in turn in one run. The target is
// under 2% of one core, that is under 1.2 s of work for the 60 s; the
// "core_share_pct" counter gives it from our median.

#include "side_by_side.h"

#include "common/mod_writer.h"
#include "music/sound.h"
#include "platform/files.h"

#include <benchmark/benchmark.h>
#include <libopenmpt/libopenmpt.h>

#include <cstdio>
#include <unistd.h>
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
    // Removed when the program ends.
    static const struct Scratch {
        std::string path;
        ~Scratch() { std::remove(path.c_str()); }
    } scratch{[] {
        std::string p = "/tmp/pelda-bench-music-" + std::to_string(getpid()) + ".mod";
        if (!pelda::platform::write_whole_file(p, module_bytes()))
            std::fprintf(stderr, "cannot write %s\n", p.c_str());
        return p;
    }()};
    return scratch.path;
}

void MusicOverLibopenmptAlone(benchmark::State& state)
{
    music::ModuleHandle module = music::sound_load_module(module_path().c_str());
    openmpt_module* alone = openmpt_module_create_from_memory2(module_bytes().data(), module_bytes().size(),
                                                               openmpt_log_func_silent, nullptr, nullptr, nullptr,
                                                               nullptr, nullptr, nullptr);
    if (!module || alone == nullptr) {
        state.SkipWithError("module not loaded");
        if (alone != nullptr)
            openmpt_module_destroy(alone);
        return;
    }
    openmpt_module_set_repeat_count(alone, -1);
    std::vector<int16_t> buffer(chunk_frames * 2);
    bench::side_by_side(
        state,
        [&] {
            for (size_t done = 0; done < song_frames; done += chunk_frames)
                music::render_module(*module, buffer.data(), chunk_frames, 2, rate_hz);
            benchmark::DoNotOptimize(buffer.data());
        },
        [&] {
            for (size_t done = 0; done < song_frames; done += chunk_frames)
                openmpt_module_read_interleaved_stereo(alone, rate_hz, chunk_frames, buffer.data());
            benchmark::DoNotOptimize(buffer.data());
        },
        0);
    openmpt_module_destroy(alone);
    // A 60 s song: milliseconds of work per 60 000 ms of music, in percent.
    state.counters["core_share_pct"] = 100.0 * state.counters["ours_ms"] / (1000.0 * song_seconds);
}
BENCHMARK(MusicOverLibopenmptAlone)->Iterations(7)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
