// What the game's frame benchmarks share: the title opened through the game's
// test bench on the demo data, and frames timed by the main thread's CPU.
#pragma once

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "GameBench.h"

namespace vun2bench {

// llvmpipe with two threads, as the device road is measured everywhere.
struct LlvmpipeThreads {
    LlvmpipeThreads() { ::setenv("LP_NUM_THREADS", "2", 0); }
};

inline double Seconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9;
}

// The bench with the title shown for 100 frames, or null.
inline std::unique_ptr<vun2test::GameBench> OpenTitle(bool software)
{
    vun2test::GameBenchOptions options;
    options.software = software;
    options.hear = false;
    auto bench = std::make_unique<vun2test::GameBench>(options);
    if (!bench->Start() || bench->Run(100) != 100) {
        return nullptr;
    }
    return bench;
}

// Floor f of the generated maps with its left half seen; its inside cells,
// nearest the middle first.
inline std::vector<std::pair<int, int>> SeeFloorFromTheMiddle(GameApplication& app, int f)
{
    app.dungeon.generateMaps();
    DungeonFloor& floor = app.dungeon.floors[f];
    std::vector<std::pair<int, int>> inside;
    for (int y = 0; y < DungeonGrid; ++y) {
        for (int x = 0; x < DungeonGrid; ++x) {
            floor.cells[y][x].seenTimer = x < floor.size / 2 ? 5400 : 0;
            if (floor.cells[y][x].inside != 0) {
                inside.emplace_back(x, y);
            }
        }
    }
    auto const fromMiddle = [&](std::pair<int, int> const& c) {
        return std::abs(c.first - floor.size / 2) + std::abs(c.second - floor.size / 2);
    };
    std::sort(inside.begin(), inside.end(), [&](auto const& a, auto const& b) { return fromMiddle(a) < fromMiddle(b); });
    return inside;
}

// Runs the body once per iteration, timed by the main thread's CPU time;
// process_cpu_ms adds the other threads (llvmpipe's among them), wall_ms is
// the frame's wall time.
template <typename Body>
void MeasureFrames(benchmark::State& state, Body body)
{
    double process = 0;
    double wall = 0;
    for (auto _ : state) {
        double const thread0 = Seconds(CLOCK_THREAD_CPUTIME_ID);
        double const process0 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
        double const wall0 = Seconds(CLOCK_MONOTONIC);
        body();
        state.SetIterationTime(Seconds(CLOCK_THREAD_CPUTIME_ID) - thread0);
        process += Seconds(CLOCK_PROCESS_CPUTIME_ID) - process0;
        wall += Seconds(CLOCK_MONOTONIC) - wall0;
    }
    double const frames = static_cast<double>(state.iterations());
    state.counters["process_cpu_ms"] = benchmark::Counter(process * 1000 / frames);
    state.counters["wall_ms"] = benchmark::Counter(wall * 1000 / frames);
}

}  // namespace vun2bench
