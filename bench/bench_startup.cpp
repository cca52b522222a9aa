// Start-up of the whole program to its first frame, headless
// (PELDA_VIDEO=headless), on the sample issue: from the spawn of the process
// to the moment its script, which the backend runs right after the first
// frame, starts writing a file (seen through inotify). The target is under
// 60 ms; the median of the passes counts. Beside it, for scale, the spawn of
// a program that does nothing (/bin/true) in the same passes, and the time
// to the end of the run (the script then closes the reader).
//
// Two runs: without sound (-nomidas), and with the sample playlist and a
// pelda.cfg made beforehand (the sound set-up is not part of a start).

#include "process_run.h"
#include "side_by_side.h"

#include <benchmark/benchmark.h>

#include <poll.h>
#include <sys/inotify.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* marker_name = "first.txt";
constexpr int startup_passes = 21;
constexpr int first_frame_timeout_ms = 20000;

bool write_text(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

// The sample issue, its modules and a link to the program, so that
// pelda.cfg (kept beside the program) lands here and not in the build.
bool lay_out(const bench::ScratchDirectory& dir)
{
    std::error_code error;
    for (const char* name : {"pelda.001", "pelda.lst", "tune1.mod", "tune2.mod"})
        fs::copy_file(fs::path(PELDA_SAMPLES_DIR) / name, dir / name, error);
    fs::create_symlink(PELDA_BINARY, dir / "pelda", error);
    return !error && write_text(dir / "first.script", std::string("cells ") + marker_name + "\nquit\n")
           && write_text(dir / "configure.script", "frames 30\npress Enter\nframes 600\nquit\n");
}

bench::ProcessRun reader_run(const bench::ScratchDirectory& dir, bool music, const char* script)
{
    bench::ProcessRun run;
    run.argv = {dir / "pelda", "pelda.001"};
    run.argv.push_back(music ? "pelda.lst" : "-nomidas");
    run.directory = dir.path();
    run.environment = {"PELDA_VIDEO=headless", "PELDA_SCRIPT=" + (dir / script)};
    return run;
}

// Waits for the marker file's first appearance (its temporary name comes
// first); the time since `spawned.started`, or -1.
double wait_for_marker(int watch_fd, const bench::Spawned& spawned)
{
    alignas(inotify_event) char buffer[4096];
    while (true) {
        pollfd p{watch_fd, POLLIN, 0};
        if (poll(&p, 1, first_frame_timeout_ms) <= 0)
            return -1;
        ssize_t got = read(watch_fd, buffer, sizeof buffer);
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0 && std::string(event->name).rfind(marker_name, 0) == 0)
                return bench::ms_since(spawned.started);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

void drain(int watch_fd)
{
    alignas(inotify_event) char buffer[4096];
    pollfd p{watch_fd, POLLIN, 0};
    while (poll(&p, 1, 0) > 0 && read(watch_fd, buffer, sizeof buffer) > 0) {
    }
}

void StartupToFirstHeadlessFrame(benchmark::State& state)
{
    const bool music = state.range(0) == 1;
    bench::ScratchDirectory dir("startup");
    if (dir.path().empty() || !lay_out(dir)) {
        state.SkipWithError("could not lay out the scratch directory");
        return;
    }
    if (music) {
        bench::ProcessRun configure = reader_run(dir, true, "configure.script");
        configure.argv.push_back("-config");
        if (bench::run_to_end(configure).status != 0 || !fs::exists(dir / "pelda.cfg")) {
            state.SkipWithError("the sound set-up did not write pelda.cfg");
            return;
        }
    }
    const int watch_fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch_fd < 0 || inotify_add_watch(watch_fd, dir.path().c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
        state.SkipWithError("inotify is not available");
        return;
    }
    const bench::ProcessRun reader = reader_run(dir, music, "first.script");
    bench::PassTimes first_frame, whole_run, nothing;
    std::vector<double> cpu;
    bool failed = false;
    for (auto _ : state) {
        drain(watch_fd);
        const bench::Spawned spawned = bench::spawn(reader);
        const double to_frame = wait_for_marker(watch_fd, spawned);
        const bench::Finished end = bench::wait_for(spawned);
        failed = failed || to_frame < 0 || end.status != 0;
        first_frame.wall_ms.push_back(to_frame);
        whole_run.wall_ms.push_back(end.wall_ms);
        cpu.push_back(end.cpu_ms);
        fs::remove(dir / marker_name);
        nothing.wall_ms.push_back(bench::run_to_end(bench::ProcessRun{{"/bin/true"}, "", "/dev/null", {}, {}}).wall_ms);
    }
    close(watch_fd);
    if (failed) {
        state.SkipWithError("a run showed no first frame or failed");
        return;
    }
    state.counters["first_frame_ms"] = bench::median(first_frame.wall_ms);
    state.counters["target_ms"] = 60;
    state.counters["whole_run_ms"] = bench::median(whole_run.wall_ms);
    state.counters["whole_run_cpu_ms"] = bench::median(cpu);
    state.counters["bin_true_ms"] = bench::median(nothing.wall_ms);
    state.counters["passes"] = static_cast<double>(first_frame.wall_ms.size());
}
BENCHMARK(StartupToFirstHeadlessFrame)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("music")
    ->Iterations(startup_passes)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
