#pragma once
// Our routine and its peer timed in turn within one benchmark loop, so that
// a busy machine slows both alike. Each pass runs both once, the order
// swapped from one pass to the next so that neither always finds the caches
// warmed by the other. The result is the median pass of each side and the
// ratio of those medians: from the wall clock ("ratio") and from the
// thread's processor time ("cpu_ratio", which another process taking the
// core away does not inflate). The target is the highest ratio we accept
// (below 1: ours must be faster); a peer shown only for scale has none.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

namespace bench {

// Fewer passes than this give no median worth the name.
constexpr int fewest_passes = 5;

struct PassTimes {
    std::vector<double> wall_ms;
    std::vector<double> cpu_ms;
};

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

inline double thread_cpu_ms()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

template <typename Work>
void time_pass(Work& work, PassTimes& times)
{
    const double cpu_start = thread_cpu_ms();
    const auto wall_start = std::chrono::steady_clock::now();
    work();
    const auto wall_end = std::chrono::steady_clock::now();
    times.cpu_ms.push_back(thread_cpu_ms() - cpu_start);
    times.wall_ms.push_back(std::chrono::duration<double, std::milli>(wall_end - wall_start).count());
}

// Counters of one comparison: the medians in milliseconds, both ratios,
// the target and the number of passes.
inline void report(benchmark::State& state, const PassTimes& ours, const PassTimes& peer, double target)
{
    const double ours_ms = median(ours.wall_ms), peer_ms = median(peer.wall_ms);
    const double ours_cpu = median(ours.cpu_ms), peer_cpu = median(peer.cpu_ms);
    state.counters["ours_ms"] = ours_ms;
    state.counters["peer_ms"] = peer_ms;
    state.counters["ratio"] = peer_ms > 0 ? ours_ms / peer_ms : 0;
    state.counters["cpu_ratio"] = peer_cpu > 0 ? ours_cpu / peer_cpu : 0;
    if (target > 0)
        state.counters["target"] = target;
    state.counters["passes"] = static_cast<double>(ours.wall_ms.size());
    if (static_cast<int>(ours.wall_ms.size()) < fewest_passes)
        state.SkipWithError("fewer than 5 passes: no median");
}

// Runs `ours` and `peer` once each per benchmark iteration and reports as
// above. Give the benchmark ->Iterations(n) with n of at least 5.
template <typename Ours, typename Peer>
void side_by_side(benchmark::State& state, Ours ours, Peer peer, double target)
{
    PassTimes ours_times, peer_times;
    bool ours_first = true;
    for (auto _ : state) {
        if (ours_first) {
            time_pass(ours, ours_times);
            time_pass(peer, peer_times);
        } else {
            time_pass(peer, peer_times);
            time_pass(ours, ours_times);
        }
        ours_first = !ours_first;
    }
    report(state, ours_times, peer_times, target);
}

} // namespace bench
