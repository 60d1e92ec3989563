// The main thread's CPU per frame with each of the shell's screens open over
// the title, on both roads (software, and llvmpipe with two threads), beside
// the title's menu frame: the selector over the same blurred backdrop of 18
// draws, which every screen here draws too (the options twice).
//
//   build-bench/bench/bench_gamescreens --benchmark_repetitions=3
#include "GameFrames.h"

using vun2bench::MeasureFrames;
using vun2bench::OpenTitle;

namespace {

vun2bench::LlvmpipeThreads const threads;

// Opens the screen over the title and lets its opening fade run out; the
// selector opens as the title's menu, by a click.
bool OpenScreen(vun2test::GameBench& bench, int id)
{
    if (id == SceenIdSelecter) {
        int const frame = bench.Frame();
        bench.MouseButtonAt(frame + 2, 1, true, 400, 550);
        bench.MouseButtonAt(frame + 3, 1, false, 400, 550);
    } else {
        bench.App().sceens[id].openRequest = 1;
    }
    bench.Run(200);
    return bench.App().sceens[id].active != 0;
}

void BM_ScreenFrame(benchmark::State& state)
{
    auto bench = OpenTitle(state.range(1) == 1);
    if (bench == nullptr) {
        state.SkipWithError("the title did not open");
        return;
    }
    if (!OpenScreen(*bench, static_cast<int>(state.range(0)))) {
        state.SkipWithError("the screen did not open");
        return;
    }
    MeasureFrames(state, [&] { bench->Run(1); });
}

}  // namespace

BENCHMARK(BM_ScreenFrame)
    ->ArgNames({"screen", "software"})
    ->ArgsProduct({{SceenIdSelecter, SceenIdOption, SceenIdLoad, SceenIdSave, SceenIdInput, SceenIdVunStageTitle,
                    SceenIdStaffRoll, SceenIdMemo, SceenIdMenuLog},
                   {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1);
