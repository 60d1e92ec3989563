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
using vun2bench::OpenTitle;
using namespace vun2bench::drawroad;

namespace {

vun2bench::LlvmpipeThreads const threads;

enum Scene { Base = 0, Dungeon = 1, Battle = 2, Empty = 3, Unit = 4 };

constexpr int Floor = 45;

// A guild past its opening: twelve formed parties of six, the list in order.
void MakeGuild(GameApplication& app)
{
    GadgetFilePlayer& player = app.player;
    playerfields::setInt(player, mainfields::OpeningStep, 8);
    player.gameFlags[194] = 1;
    player.gameFlags[111] = 1;
    player.gameFlags[122] = 1;
    for (int slot = 0; slot < mainfields::PartyListCount; ++slot) {
        playerfields::setInt(player, mainfields::PartyListSlots + 4 * static_cast<std::size_t>(slot), slot + 1);
    }
    for (int p = 1; p <= 12; ++p) {
        GuildParty& g = player.parties[p];
        for (int place = 0; place < 6; ++place) {
            int const m = (p - 1) * 6 + place + 1;
            g.members[place] = m;
            InterfaceBasePlayer(app).setupMemberFromUnit(true, m);
        }
        g.inUse = 1;
        g.state = 0;
    }
}

// Parties 1-3 exploring floor 45 on inside cells near its middle, viewed.
void SendOutThree(GameApplication& app)
{
    std::vector<std::pair<int, int>> const inside = vun2bench::SeeFloorFromTheMiddle(app, Floor);
    for (int k = 1; k <= 3 && k <= static_cast<int>(inside.size()); ++k) {
        GuildParty& p = app.player.parties[k];
        p.floor = Floor;
        p.cellX = inside[static_cast<std::size_t>(k - 1) * 3].first;
        p.cellY = inside[static_cast<std::size_t>(k - 1) * 3].second;
        p.state = 2;
        setPartyInt(p, partyfields::MapDrawnX, -1);
        setPartyInt(p, partyfields::MapDrawnY, -1);
        playerfields::setInt(app.player, playerfields::ViewedParties + 4 * static_cast<std::size_t>(k - 1), k);
    }
    playerfields::setInt(app.player, playerfields::ViewSelector, 0);
}

// The title closed and the main screen opened on the guild, as a load does.
SceenMain* OpenMain(vun2test::GameBench& bench, Scene scene)
{
    GameApplication& app = bench.App();
    app.player.reset();
    app.player.started() = 1;
    app.player.gameRunning() = 1;
    MakeGuild(app);
    if (scene == Dungeon) {
        SendOutThree(app);
    }
    app.player.mainScreenMode() = scene == Dungeon ? 1 : 0;
    app.sceens[SceenIdTitle].closeRequest = 1;
    app.sceens[SceenIdMain].openRequest = 1;
    bench.Run(60);
    auto* main = static_cast<SceenMain*>(bench.Screens().screen(SceenIdMain));
    if (app.sceens[SceenIdMain].active == 0) {
        return nullptr;
    }
    // Frozen world: the guild's parties neither leave nor return.
    app.player.gameFlags[196] = 0;
    return main;
}

void BM_MainScreenFrame(benchmark::State& state)
{
    auto const scene = static_cast<Scene>(state.range(0));
    bool const software = state.range(1) == 1;
    auto bench = OpenTitle(software);
    if (bench == nullptr) {
        state.SkipWithError("the title did not open");
        return;
    }
    SceenMain* main = OpenMain(*bench, scene);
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
        GuildParty& g = app.player.parties[1];
        g.floor = 10;
        setPartyInt(g, partyfields::Encounter, 81);
        main->world().battleParty = 1;
        main->world().battleActive = 1;
        main->world().beginBattle(1);
        // Past the opening and the entry slide, the first turn begun.
        auto const waiting = [&] {
            InterfaceVunBattle const& b = main->battle();
            return b.phase == InterfaceVunBattle::PhaseTurnBegun && b.openingCounter <= 0 && b.entrySlideCounter <= 0;
        };
        for (int i = 0; i < 600 && !waiting(); ++i) {
            bench->Run(1);
        }
        if (main->battle().phase != InterfaceVunBattle::PhaseTurnBegun || app.player.mainScreenMode() != 2) {
            std::string const why = "the battle did not wait for orders: phase " +
                                    std::to_string(main->battle().phase) + ", shown " +
                                    std::to_string(main->battle().shown) + ", mode " +
                                    std::to_string(app.player.mainScreenMode());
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

// What a screen over the base view shows when the game opens it.
void PrepareScreen(GameApplication& app, SceenMain& main, int id)
{
    GadgetFilePlayer& player = app.player;
    switch (id) {
    case SceenIdVunPartyResult:
        // Party 1 home with thirteen finds: two rows of loot.
        main.world().resultParty = 1;
        main.world().resultNotDefeat = 1;
        main.world().resultNotCalledHome = 1;
        for (int k = 0; k < 13; ++k) {
            main.world().addFoundMaterial(1, 1 + k % 10);
        }
        break;
    case SceenIdVunBattleResult:
        // Party 1's gauges still filling while measured.
        main.battle().resultParty = 1;
        playerfields::setInt(player, playerfields::VictoryExperience, 100000);
        for (int m = 1; m <= 6; ++m) {
            GuildMember g(player.members[m]);
            g.set(GuildMember::Pending, 100000);
            g.set(GuildMember::Gained, 100000);
        }
        break;
    case SceenIdVunCustomResult: {
        // Member 1's weapon grown from half to whole mastery.
        EnhancementResult& r = app.enhancementResult;
        r.before = GuildMember(player.members[1]).slot(0);
        r.used = r.before;
        r.after = r.before;
        r.degreeBefore = 0.5;
        r.degreeAfter = 1.0;
        break;
    }
    case SceenIdVunSeal:
        // Seventy-five who may join: the grid scrolls.
        for (int m = 1; m <= 75; ++m) {
            GuildMember g(player.members[m]);
            g.set(GuildMember::Recruitable, 1);
            g.set(GuildMember::InGuild, m <= 72 ? 0 : 1);
        }
        break;
    default:
        break;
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
    SceenMain* main = bench ? OpenMain(*bench, Base) : nullptr;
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
    SceenMain* main = bench ? OpenMain(*bench, Base) : nullptr;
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
