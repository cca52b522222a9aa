// `pelda pelda.001 -htmlall` on an issue of 20,000 articles, written once to
// a directory on disk (ext4 here: the build tree's file system) and once to
// one in memory (tmpfs, /dev/shm), timed in turn in one run. The pages and
// their pictures can be made again, so they are not flushed one by one; the
// target is that the disk costs at most 1.3 times the memory's median.
//
// The issue is made by pelda-pack from a UTF-8 text: each article has a box
// of three rows (one picture-row GIF), twelve lines of words and two
// buttons, so a run writes 20,000 pages and 20,000 GIFs. Each pass writes
// into a directory of its own, as a user converting into a new folder does;
// the directories go at the end, outside the timing.
//
// PELDA_BENCH_DISK and PELDA_BENCH_MEMORY name other parent directories.

#include "process_run.h"
#include "side_by_side.h"

#include <benchmark/benchmark.h>

#include <sys/vfs.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int htmlall_passes = 5;
constexpr int article_count = 20'000;
constexpr long tmpfs_magic = 0x01021994;

std::string articles_text()
{
    const char* words[] = {"kočka", "pes", "dům", "strom", "řeka", "město", "kniha", "počítač",
                           "hudba", "obraz", "disk", "číslo", "článek", "program", "hra"};
    std::mt19937 rng(9);
    std::string text;
    for (int i = 1; i <= article_count; ++i) {
        const std::string id = std::to_string(100000 + i).substr(1);
        text += "$A" + id + "\n#Článek číslo " + std::to_string(i) + "\n";
        text += "|14┌────────────────┐|07\n|14│ Článek " + id + "   │|07\n|14└────────────────┘|07\n";
        for (int line = 0; line < 12; ++line) {
            for (int w = 0; w < 10; ++w)
                text += std::string(w > 0 ? " " : "") + words[rng() % std::size(words)];
            text += "\n";
        }
        text += "Dále: ~další článek~[A" + std::to_string(100000 + i % article_count + 1).substr(1) +
                "] a ~zpět~[|1]\n$END\n";
    }
    return text;
}

std::string parent_directory(const char* variable, const std::string& fallback)
{
    const char* set = std::getenv(variable);
    return set != nullptr && *set != '\0' ? set : fallback;
}

bool on_tmpfs(const std::string& directory)
{
    struct statfs info {};
    return statfs(directory.c_str(), &info) == 0 && static_cast<long>(info.f_type) == tmpfs_magic;
}

// One side of the comparison: a directory holding the issue, and a fresh
// output directory in it for every pass.
struct Side {
    std::string root;
    int pass = 0;

    bool make(const std::string& parent, const std::string& issue)
    {
        root = parent + "/pelda-bench-htmlall-XXXXXX";
        if (mkdtemp(root.data()) == nullptr) {
            root.clear();
            return false;
        }
        std::error_code error;
        fs::copy_file(issue, root + "/pelda.001", error);
        return !error;
    }
    ~Side()
    {
        if (!root.empty())
            bench::run_to_end(bench::ProcessRun{{"/bin/rm", "-rf", root}, "", "/dev/null", {}, {}});
    }

    // A new directory with the issue in it (hard-linked: no copy timed).
    std::string next_directory()
    {
        const std::string dir = root + "/pass" + std::to_string(++pass);
        fs::create_directory(dir);
        fs::create_hard_link(root + "/pelda.001", dir + "/pelda.001");
        return dir;
    }
};

void HtmlAllDiskOverMemory(benchmark::State& state)
{
    bench::ScratchDirectory source("htmlall-source");
    const std::string disk_parent = parent_directory("PELDA_BENCH_DISK", fs::path(PELDA_BINARY).parent_path());
    const std::string memory_parent = parent_directory("PELDA_BENCH_MEMORY", "/dev/shm");
    if (source.path().empty() || on_tmpfs(disk_parent) || !on_tmpfs(memory_parent)) {
        state.SkipWithError("no scratch directory, or the disk side is tmpfs, or the memory side is not");
        return;
    }
    std::ofstream(source / "articles.txt", std::ios::binary) << articles_text();
    const bench::Finished packed = bench::run_to_end(
        bench::ProcessRun{{PELDA_PACK, "articles.txt", "-o", "pelda.001"}, source.path(), "/dev/null", {}, {}});
    Side disk, memory;
    if (packed.status != 0 || !disk.make(disk_parent, source / "pelda.001") ||
        !memory.make(memory_parent, source / "pelda.001")) {
        state.SkipWithError("could not make the issue or the two directories");
        return;
    }
    bench::PassTimes disk_times, memory_times;
    bool disk_first = true, failed = false;
    auto run = [&](Side& side, bench::PassTimes& times) {
        const std::string dir = side.next_directory();
        const bench::Finished end = bench::run_to_end(bench::ProcessRun{
            {PELDA_BINARY, "pelda.001", "-htmlall", "-nomidas"}, dir, "/dev/null", {"PELDA_VIDEO=headless"}, {}});
        failed = failed || end.status != 0 || !fs::exists(dir + "/a20000.html") ||
                 !fs::exists(dir + "/a200000.gif");
        times.wall_ms.push_back(end.wall_ms);
        times.cpu_ms.push_back(end.cpu_ms);
    };
    for (auto _ : state) {
        if (disk_first) {
            run(disk, disk_times);
            run(memory, memory_times);
        } else {
            run(memory, memory_times);
            run(disk, disk_times);
        }
        disk_first = !disk_first;
    }
    if (failed) {
        state.SkipWithError("a run failed or left pages out");
        return;
    }
    bench::report(state, disk_times, memory_times, 1.3);
    state.counters["articles"] = article_count;
    state.counters["issue_mb"] = static_cast<double>(fs::file_size(source / "pelda.001")) / (1 << 20);
}
BENCHMARK(HtmlAllDiskOverMemory)->Iterations(htmlall_passes)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
