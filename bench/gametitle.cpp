// The game's title on the demo data set, through the game's test bench (the
// program's own frame step on a hand-stepped clock, SDL's offscreen driver):
//  - the open title frame (background, logo, prompt, notice and version with
//    their outlines, the walking pair, the frame rate) against a peer making
//    the very engine draws that frame makes, with the same graphs and fonts,
//    straight from a loop: what the game's own work adds;
//  - the frame with the menu open (the selector over the blurred backdrop);
//  - the start-up from the engine started to the first title frame.
// Each on the software road and on the device road (Mesa's llvmpipe, two
// threads). CPU is the main thread's CPU time of a frame, process_cpu the
// whole process's (llvmpipe's threads included).
//
//   build/bench/bench_gametitle --benchmark_repetitions=3
#include "BlendModes.h"
#include "GameFrames.h"

using vun2bench::MeasureFrames;
using vun2bench::OpenTitle;
using vun2test::GameBench;
using vun2test::GameBenchOptions;

namespace {

vun2bench::LlvmpipeThreads const threads;

void BM_TitleFrame(benchmark::State& state)
{
    auto bench = OpenTitle(state.range(0) == 1);
    if (bench == nullptr) {
        state.SkipWithError("the title did not open");
        return;
    }
    MeasureFrames(state, [&] { bench->Run(1); });
}

// The engine draws of one open title frame, with the game's graphs and fonts.
void PeerTitleFrame(GameApplication& app)
{
    using namespace ovkit;
    DrawContext& context = app.draw;
    ClearDrawScreenRect(nullptr);
    SetBlendModeParam(BlendAlpha, 255);
    PutGraphStretched(0, 0, 800, 600, context.imageGraph(128), 0);
    PutGraphStretched(50, 0, 50 + context.imageWidth(131), context.imageHeight(131), context.imageGraph(131), 1);
    std::uint32_t const white = PackColorCode(255, 255, 255), black = PackColorCode(0, 0, 0);
    struct Text {
        int x, y, font;
        char const* text;
        std::uint32_t color;
    };
    Text const texts[] = {
        {250, 500, 20, "画面をクリックしてください", white},
        {220, 565, 19, "(C)2026 vun2開発チーム デモ版です。", PackColorCode(255, 100, 100)},
        {700, 5, 19, "ver1.0.2", white},
    };
    struct Pass {
        int mode, param, dx, dy;
        bool edge;
    };
    Pass const passes[] = {{-1, 0, 2, 2, true},        {BlendSubtract, 155, -2, 0, false}, {-1, 0, 2, 0, false},
                           {-1, 0, 0, -2, false},      {-1, 0, 0, 2, false},              {BlendAlpha, 88, -1, 0, false},
                           {-1, 0, 0, -1, false},      {BlendAlpha, 44, -1, -1, false},   {BlendAlpha, 255, 0, 0, false}};
    for (Text const& text : texts) {
        RESOURCE_HANDLE const font = context.fontHandle(text.font);
        for (Pass const& pass : passes) {
            if (pass.mode >= 0) {
                SetBlendModeParam(pass.mode, pass.param);
            }
            DrawTextWithFont(text.x + pass.dx, text.y + pass.dy, text.text, pass.edge ? black : text.color, font, black, 0);
        }
        SetBlendModeParam(BlendNone, 200);
    }
    int const step = app.timers.counter6000 / 18 % 4;
    PutGraphStretched(308, 330, 380, 426, app.characters.dotGraph(59, 3, step), 1);
    PutGraphStretched(392, 330, 464, 426, app.characters.dotGraph(94, 3, step), 1);
    SetBlendModeParam(BlendAlpha, 255);
    NumberSheet const& digits = context.images.numberSheets[2];
    PutGraphStretched(770, 575, 770 + digits.width, 575 + digits.height, digits.digits[6], 0);
    PutGraphStretched(770 + digits.width, 575, 770 + 2 * digits.width, 575 + digits.height, digits.digits[0], 0);
    SetBrightColor(255, 255, 255);
    SetBlendModeParam(BlendNone, 0);
    FlipScreen();
    PumpMessages();
}

void BM_TitlePeer(benchmark::State& state)
{
    auto bench = OpenTitle(state.range(0) == 1);
    if (bench == nullptr) {
        state.SkipWithError("the title did not open");
        return;
    }
    MeasureFrames(state, [&] { PeerTitleFrame(bench->App()); });
}

void BM_MenuFrame(benchmark::State& state)
{
    auto bench = OpenTitle(state.range(0) == 1);
    if (bench == nullptr) {
        state.SkipWithError("the title did not open");
        return;
    }
    // Input goes in during the pump before its frame: frame + 2 is the first.
    int const frame = bench->Frame();
    bench->MouseButtonAt(frame + 2, 1, true, 400, 550);
    bench->MouseButtonAt(frame + 3, 1, false, 400, 550);
    bench->Run(60);
    if (bench->App().sceens[SceenIdSelecter].active == 0) {
        state.SkipWithError("the menu did not open");
        return;
    }
    MeasureFrames(state, [&] { bench->Run(1); });
}

// From the engine started to the first title frame drawn, in real time.
void BM_StartUp(benchmark::State& state)
{
    for (auto _ : state) {
        GameBenchOptions options;
        options.software = state.range(0) == 1;
        options.hear = false;
        GameBench bench(options);
        if (!bench.Start()) {
            state.SkipWithError("no start");
            return;
        }
        double const before = vun2bench::Seconds(CLOCK_MONOTONIC);
        bench.Run(1);
        state.SetIterationTime(bench.StartGameSeconds() + vun2bench::Seconds(CLOCK_MONOTONIC) - before);
    }
}

}  // namespace

BENCHMARK(BM_TitleFrame)->ArgName("software")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_TitlePeer)->ArgName("software")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_MenuFrame)->ArgName("software")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_StartUp)->ArgName("software")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
