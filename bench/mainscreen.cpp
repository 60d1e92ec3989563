// The main screen's whole frame through the game's test bench on the demo
// data, on both roads (software, and llvmpipe with two threads): the frame
// tick with the world, the drawing and the present, pacing off (the bench's
// clock is stepped by hand). Four views of one guild:
//  - base: twelve parties of six members in the list, the information shown,
//    the mouse over a party (its thumbnail drawn);
//  - dungeon: three viewed parties on floor 45 of the generated maps, the
//    order list open;
//  - battle: party 1 against the demo's enemy party 81, waiting for orders
//    (member panels, units, log, menu bar and information bar);
//  - unit: the base view with member 1's panel open on its first skill
//    place, the skill list shown and its second skill's description hovered.
// The seven screens over the base view (achievements, party result, battle
// result, enhancement result, party setting, memory book, recruit), their
// fades over, with the blurred backdrop kept or composed afresh.
// Beside them, on the same bench: an empty frame (the main screen drawing
// black under flag 161) and the draw road's frame of bench_gameviews (1,000
// sprites, 40 boxes, a capture) for scale.
// Time is the main thread's CPU per frame; process_cpu_ms adds llvmpipe's
// threads. MAINSCREEN_PNG=prefix writes each case's last frame as
// prefix-<view>-<software>.png, to look at.
//
//   build-bench/bench/bench_mainscreen --benchmark_repetitions=3
#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "DrawRoadFrame.h"
#include "GameFrames.h"
#include "GuildMember.h"
#include "InterfaceBasePlayer.h"
#include "SceenMain.h"
#include "WholeFile.h"

using vun2bench::MeasureFrames;
using vun2bench::OpenMain;
using vun2bench::OpenTitle;
using vun2bench::PrepareScreen;
using namespace vun2bench::drawroad;

namespace {

vun2bench::LlvmpipeThreads const threads;

enum Scene { Base = 0, Dungeon = 1, Battle = 2, Empty = 3, Unit = 4 };

void BM_MainScreenFrame(benchmark::State& state)
{
    auto const scene = static_cast<Scene>(state.range(0));
    bool const software = state.range(1) == 1;
    auto bench = OpenTitle(software);
    if (bench == nullptr) {
        state.SkipWithError("the title did not open");
        return;
    }
    SceenMain* main = OpenMain(*bench, scene == Dungeon);
    if (main == nullptr) {
        state.SkipWithError("the main screen did not open");
        return;
    }
    GameApplication& app = bench->App();
    SceenState& s = app.sceens[SceenIdMain];
    switch (scene) {
    case Base: {
        // Over the third party of the list's first row.
        int const x = 60 + 123 * 2 + 60, y = 86 + 40;
        bench->MouseMoveAt(bench->Frame() + 2, x, y);
        bench->Run(30);
        break;
    }
    case Dungeon:
        s.menu = SceenMain::MenuDungeonOrder;
        s.item = 1;
        main->listOrders();
        bench->Run(30);
        break;
    case Battle: {
        std::string const why = vun2bench::BeginBattle(*bench, *main);
        if (!why.empty()) {
            state.SkipWithError(why.c_str());
            return;
        }
        bench->Run(30);
        break;
    }
    case Empty:
        app.player.gameFlags[161] = 1;
        bench->Run(2);
        break;
    case Unit: {
        // Member 1's first skill place being changed: the unit panel, its
        // portraits, the skill list and the hovered skill's description.
        s.menu = SceenMain::MenuParty;
        s.item = 4;
        int const chosen[4] = {1, 1, 7, 0};
        for (int depth = 0; depth < 4; ++depth) {
            s.value[SceenMain::MenuParty * SceenState::Items + depth] = chosen[depth];
        }
        main->thumbnail.party = 1;
        main->listLearnableSkills(1, -1);
        // The notices the panel's first look brings are read away first.
        bench->Run(2);
        for (int i = 0; i < 600 && app.sceens[SceenIdMessage].active != 0; i += 20) {
            bench->ClickAt(bench->Frame() + 4, 400, 500);
            bench->Run(20);
        }
        auto const& cell = main->listEntries[1];
        bench->MouseMoveAt(bench->Frame() + 2, (cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
        bench->Run(30);
        break;
    }
    }
    state.counters["menu"] = s.menu;
    MeasureFrames(state, [&] { bench->Run(1); });
    if (char const* prefix = std::getenv("MAINSCREEN_PNG")) {
        vun2test::WriteWholeFile(std::string(prefix) + "-" + std::to_string(scene) + "-" + std::to_string(software) + ".png",
                                 bench->BackScreenPng());
    }
}

// A screen over the main screen's base view, its fade over: its own drawing
// over the blurred backdrop, drawn from its kept copy or composed afresh
// (eighteen full-screen draws) when "kept" is 0.
void BM_ScreenOverMain(benchmark::State& state)
{
    int const id = static_cast<int>(state.range(0));
    bool const software = state.range(1) == 1;
    SceenBase::keepBlurredBackdrop = state.range(2) == 1;
    auto bench = OpenTitle(software);
    SceenMain* main = bench ? OpenMain(*bench, false) : nullptr;
    if (main == nullptr) {
        state.SkipWithError("the main screen did not open");
        return;
    }
    GameApplication& app = bench->App();
    PrepareScreen(app, *main, id);
    app.sceens[id].openRequest = 1;
    bench->Run(45);
    if (app.sceens[id].active == 0) {
        state.SkipWithError("the screen did not open");
        return;
    }
    MeasureFrames(state, [&] { bench->Run(1); });
    SceenBase::keepBlurredBackdrop = true;
    if (char const* prefix = std::getenv("MAINSCREEN_PNG")) {
        vun2test::WriteWholeFile(std::string(prefix) + "-screen" + std::to_string(id) + "-" + std::to_string(software) +
                                     ".png",
                                 bench->BackScreenPng());
    }
}

void BM_DrawRoadFrame(benchmark::State& state)
{
    auto bench = OpenTitle(state.range(0) == 1);
    if (bench == nullptr) {
        state.SkipWithError("the title did not open");
        return;
    }
    DrawRoadPictures pictures;
    pictures.Load();
    ovkit::SelectDrawTarget(-2);
    MeasureFrames(state, [&] {
        pictures.Draw();
        ovkit::FlipScreen();
    });
}

}  // namespace

// The skill command's candidate list built over a full table of 10,000
// defined skills (every rule of the check met by some: kinds, classes,
// ranks, attributes), for a member of the guild. Goal: under 1 ms.
void BM_ListLearnableSkills(benchmark::State& state)
{
    auto bench = OpenTitle(true);
    SceenMain* main = bench ? OpenMain(*bench, false) : nullptr;
    if (main == nullptr) {
        state.SkipWithError("the main screen did not open");
        return;
    }
    UnitSkillTable& table = bench->App().skills;
    for (int id = 1; id < UnitSkillTable::SkillCount; ++id) {
        UnitSkillRecord& r = table.skills[id];
        r.used = 1;
        r.kind = id % 9;
        r.minimumRank = id % 5;
        r.requiredAttribute = id % 7 == 0 ? id % 18 + 1 : 0;
        for (int k = 0; k < 5; ++k) {
            r.classes[k] = id % 3 == 0 ? (id + k) % 40 : 0;
        }
        r.status = id % 11;
    }
    for (auto _ : state) {
        main->listLearnableSkills(1, -1);
        benchmark::DoNotOptimize(main->skillList.data());
    }
    auto const listed = std::count_if(main->skillList.begin(), main->skillList.end(),
                                      [](MainCandidate const& c) { return c.id != -1; });
    state.counters["listed"] = static_cast<double>(listed);
}

BENCHMARK(BM_MainScreenFrame)
    ->ArgNames({"view", "software"})
    ->ArgsProduct({{Base, Dungeon, Battle, Empty, Unit}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_ScreenOverMain)
    ->ArgNames({"screen", "software", "kept"})
    ->ArgsProduct({{SceenIdVunHistory, SceenIdVunPartyResult, SceenIdVunBattleResult, SceenIdVunCustomResult,
                    SceenIdVunPartySetting, SceenIdVunBook, SceenIdVunSeal},
                   {0, 1},
                   {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_ListLearnableSkills)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawRoadFrame)->ArgName("software")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();
