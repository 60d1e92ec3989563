// What the game's frame benchmarks share: the title opened through the game's
// test bench on the demo data, the main screen opened on a formed guild with
// its views and the screens over it made ready, and frames timed by the main
// thread's CPU.
#pragma once

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BenchClock.h"
#include "GameBench.h"
#include "GuildMember.h"
#include "InterfaceBasePlayer.h"
#include "SceenMain.h"

namespace vun2bench {

// llvmpipe with two threads, as the device road is measured everywhere.
struct LlvmpipeThreads {
    LlvmpipeThreads() { ::setenv("LP_NUM_THREADS", "2", 0); }
};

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

// The floor the dungeon views are measured on.
constexpr int ViewedFloor = 45;

// A guild past its opening: twelve formed parties of six, the list in order.
inline void MakeGuild(GameApplication& app)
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

// Parties 1-3 exploring the viewed floor on inside cells near its middle, viewed.
inline void SendOutThree(GameApplication& app)
{
    std::vector<std::pair<int, int>> const inside = SeeFloorFromTheMiddle(app, ViewedFloor);
    for (int k = 1; k <= 3 && k <= static_cast<int>(inside.size()); ++k) {
        GuildParty& p = app.player.parties[k];
        p.floor = ViewedFloor;
        p.cellX = inside[static_cast<std::size_t>(k - 1) * 3].first;
        p.cellY = inside[static_cast<std::size_t>(k - 1) * 3].second;
        p.state = 2;
        setPartyInt(p, partyfields::MapDrawnX, -1);
        setPartyInt(p, partyfields::MapDrawnY, -1);
        playerfields::setInt(app.player, playerfields::ViewedParties + 4 * static_cast<std::size_t>(k - 1), k);
    }
    playerfields::setInt(app.player, playerfields::ViewSelector, 0);
}

// The title closed and the main screen opened on the guild, as a load does;
// the dungeon view with three parties out when asked. The world is frozen
// (its parties neither leave nor return). Null when it did not open.
inline SceenMain* OpenMain(vun2test::GameBench& bench, bool dungeon)
{
    GameApplication& app = bench.App();
    app.player.reset();
    app.player.started() = 1;
    app.player.gameRunning() = 1;
    MakeGuild(app);
    if (dungeon) {
        SendOutThree(app);
    }
    app.player.mainScreenMode() = dungeon ? 1 : 0;
    app.sceens[SceenIdTitle].closeRequest = 1;
    app.sceens[SceenIdMain].openRequest = 1;
    bench.Run(60);
    auto* main = static_cast<SceenMain*>(bench.Screens().screen(SceenIdMain));
    if (app.sceens[SceenIdMain].active == 0) {
        return nullptr;
    }
    app.player.gameFlags[196] = 0;
    return main;
}

// Party 1 against the demo's enemy party 81 on the main screen, run past the
// opening and the entry slide to the first turn's orders; empty, or why not.
inline std::string BeginBattle(vun2test::GameBench& bench, SceenMain& main)
{
    GameApplication& app = bench.App();
    GuildParty& g = app.player.parties[1];
    g.floor = 10;
    setPartyInt(g, partyfields::Encounter, 81);
    main.world().battleParty = 1;
    main.world().battleActive = 1;
    main.world().beginBattle(1);
    auto const waiting = [&] {
        InterfaceVunBattle const& b = main.battle();
        return b.phase == InterfaceVunBattle::PhaseTurnBegun && b.openingCounter <= 0 && b.entrySlideCounter <= 0;
    };
    for (int i = 0; i < 600 && !waiting(); ++i) {
        bench.Run(1);
    }
    if (main.battle().phase != InterfaceVunBattle::PhaseTurnBegun || app.player.mainScreenMode() != 2) {
        return "the battle did not wait for orders: phase " + std::to_string(main.battle().phase) + ", shown " +
               std::to_string(main.battle().shown) + ", mode " + std::to_string(app.player.mainScreenMode());
    }
    return {};
}

// What a screen over the base view shows when the game opens it.
inline void PrepareScreen(GameApplication& app, SceenMain& main, int id)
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
