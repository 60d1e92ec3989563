// The world's floor refresh, every 60 frames: the world's lists of running
// seen-timers against the peer, a plain walk of all 2.5 M cells doing the same
// work (goal: the refresh frame under 2 ms). 250 floors of 99 x 99 inside
// cells, one in the argument's count of them seen (all, a fifth, a
// fiftieth), timers long enough to keep running; and all seen with a share
// running out at every refresh. And the world's whole frame with 24
// parties exploring those floors at speed 1 and 5 (goal: under 0.5 ms on
// average, the refresh frames included; the refresh frames apart under 2 ms).
// Parties tire as they walk and turn home: the counters say how many were
// still exploring. And the world's first frames after a load, every cell
// seen, warm and cold (goal: none over 2 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "BenchClock.h"
#include "GuildMember.h"
#include "InterfaceBasePlayer.h"

#include "GameApplication.h"
#include "MainWorld.h"

namespace {

struct Fixture {
    std::unique_ptr<GameApplication, GameApplication::Free> app = GameApplication::create();
    MainWorld world{*app};

    explicit Fixture(int oneIn)
    {
        for (int f = 0; f < MainWorld::FloorCount; ++f) {
            DungeonFloor& floor = app->dungeon.floors[f];
            for (int y = 0; y < DungeonGrid; ++y) {
                for (int x = 0; x < DungeonGrid; ++x) {
                    DungeonCell& cell = floor.cells[y][x];
                    cell.inside = x < 99 && y < 99;
                    cell.kind = (x == 3 && y == 4) ? 1 : (x == 90 && y == 80) ? 4 : 0;
                    cell.seenTimer = (x * 7 + y * 13 + f) % oneIn == 0 ? 1000000000 : 0;
                }
            }
        }
    }
};

void BM_RefreshByLists(benchmark::State& state)
{
    Fixture f(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        f.world.refreshFloors(1);
        benchmark::DoNotOptimize(f.app->dungeon.floors[7].exploredRatio);
    }
}
BENCHMARK(BM_RefreshByLists)->Arg(1)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond);

// Every cell seen, the timers spread so that a ninetieth of them run out at
// each refresh; seen afresh (outside the timing) once all have run out.
void BM_RefreshRunningOut(benchmark::State& state)
{
    Fixture f(1);
    auto spread = [&f] {
        for (int i = 0; i < MainWorld::FloorCount; ++i) {
            for (int at = 0; at < DungeonGrid * DungeonGrid; ++at) {
                DungeonCell& cell = f.app->dungeon.floors[i].cells[at / DungeonGrid][at % DungeonGrid];
                cell.seenTimer = cell.kind == 0 ? 60 * (1 + (at * 7 + i) % 90) : 0;
            }
        }
        f.world.readMaps();
    };
    int refreshes = 0;
    for (auto _ : state) {
        if (refreshes++ % 90 == 0) {
            state.PauseTiming();
            spread();
            state.ResumeTiming();
        }
        f.world.refreshFloors(1);
        benchmark::DoNotOptimize(f.app->dungeon.floors[7].exploredRatio);
    }
}
BENCHMARK(BM_RefreshRunningOut)->Unit(benchmark::kMillisecond);

void BM_RefreshByWalk(benchmark::State& state)
{
    Fixture f(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (int i = 0; i < MainWorld::FloorCount; ++i) {
            DungeonFloor& floor = f.app->dungeon.floors[i];
            int inside = 0, seen = 0;
            for (auto& row : floor.cells) {
                for (DungeonCell& cell : row) {
                    if (cell.kind == 0) {
                        cell.seenTimer = std::max(0, cell.seenTimer - 60);
                        if (cell.inside != 0) {
                            ++inside;
                            seen += cell.seenTimer > 0;
                        }
                    } else if (cell.kind == 1) {
                        cell.seenTimer = MainWorld::seenTimerForFloor(i);
                    }
                }
            }
            floor.exploredRatio = inside > 0 ? static_cast<double>(seen) / inside : 0.0;
        }
        benchmark::DoNotOptimize(f.app->dungeon.floors[7].exploredRatio);
    }
}
BENCHMARK(BM_RefreshByWalk)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond);

// The world running and the shop named.
void StartWorld(Fixture& f)
{
    GameApplication& app = *f.app;
    app.settings.player = &app.player;
    app.events.player = &app.player;
    app.events.system = &app.system;
    app.tips.events = &app.events;
    app.player.gameFlags[196] = 1;
    app.player.gameFlags[194] = 1;
}

// 24 parties of six sturdy members on the way down from floors 1-24, each on
// its own long quest, never retreating.
void SendPartiesOut(Fixture& f)
{
    GameApplication& app = *f.app;
    StartWorld(f);
    app.player.deepestFloor() = 249;
    for (int f = 1; f < MainWorld::FloorCount; ++f) {
        DungeonFloor& floor = app.dungeon.floors[f];
        floor.used = 1;
        floor.size = 99;
        floor.entryColumn = 3;
        floor.entryRow = 4;
        floor.stairsColumn = 90;
        floor.stairsRow = 80;
        floor.lastCommon = -1;
        floor.lastRare = -1;
    }
    for (int p = 1; p < GuildPartyCount; ++p) {
        QuestRecord& quest = app.quests.records[p];
        quest.used = 1;
        quest.startFloor = p;
        quest.goalFloor = 249;
        GuildParty& g = app.player.parties[p];
        g.inUse = 1;
        for (int place = 0; place < 6; ++place) {
            int const m = (p - 1) * 5 + place + 1;
            g.members[place] = m;
            GuildMember member(app.player.members[m]);
            member.set(GuildMember::InGuild, 1);
            member.setStat(0, 1000000);
            member.setCurrent(0, 1000000);
            member.set(GuildMember::Motivation, 100);
        }
        setPartyInt(g, partyfields::Motivation, 100);
        setPartyInt(g, partyfields::Aggressiveness, 2);
        f.world.sendPartyOnQuest(p, p);
    }
}

void BM_WorldFrame(benchmark::State& state)
{
    Fixture f(50);
    f.app->system.option204 = state.range(0) == 5 ? 2 : 0;
    SendPartiesOut(f);
    // The refresh frames apart: the countdown stands at its full length
    // right after one.
    double refreshSeconds = 0;
    int refreshes = 0;
    int exploringAtRefresh = 0;
    for (auto _ : state) {
        double const start = vun2bench::Seconds(CLOCK_MONOTONIC);
        f.world.updateWorld();
        if (f.world.floorRefreshCountdown == MainWorld::RefreshFrames) {
            refreshSeconds += vun2bench::Seconds(CLOCK_MONOTONIC) - start;
            ++refreshes;
            for (GuildParty const& g : f.app->player.parties) {
                exploringAtRefresh += g.floor > 0;
            }
        }
    }
    int exploring = 0;
    for (GuildParty const& g : f.app->player.parties) {
        exploring += g.floor > 0;
    }
    state.counters["exploring_at_end"] = exploring;
    state.counters["exploring_mean"] = refreshes > 0 ? static_cast<double>(exploringAtRefresh) / refreshes : 0;
    state.counters["refresh_frame_ms"] = refreshes > 0 ? 1000 * refreshSeconds / refreshes : 0;
}
BENCHMARK(BM_WorldFrame)->Arg(1)->Arg(5)->Iterations(20000)->Unit(benchmark::kMicrosecond);

// The main thread's CPU seconds a step takes.
template <typename Step>
double CpuSeconds(Step&& step)
{
    double const before = vun2bench::Seconds(CLOCK_THREAD_CPUTIME_ID);
    step();
    return vun2bench::Seconds(CLOCK_THREAD_CPUTIME_ID) - before;
}

// A load's end and the world's first frames after it, every cell of every
// floor seen: the lists are read as the maps are made (load_end_ms, paid by
// the load's own frame), then two refreshes' worth of world frames run,
// the first of them a refresh. The time is the worst of those frames in
// main-thread CPU, which the machine's load does not stretch; cold: the
// caches flushed between the load's end and the first frame.
void BM_FramesAfterLoad(benchmark::State& state)
{
    bool const cold = state.range(0) != 0;
    Fixture f(1);
    StartWorld(f);
    f.world.reevaluationTimer = 1e9;  // the story's checks stay out of the frames
    std::vector<char> flush(std::size_t{128} << 20);
    double loadEnd = 0;
    double firstFrame = 0;
    double worst = 0;
    for (auto _ : state) {
        loadEnd += CpuSeconds([&f] { f.world.readMaps(); });
        f.world.floorRefreshCountdown = 0;
        if (cold) {
            for (std::size_t i = 0; i < flush.size(); i += 64) {
                flush[i] = static_cast<char>(flush[i] + 1);
            }
            benchmark::ClobberMemory();
        }
        double worstFrame = 0;
        for (int frame = 0; frame <= 2 * MainWorld::RefreshFrames; ++frame) {
            double const took = CpuSeconds([&f] { f.world.updateWorld(); });
            worstFrame = std::max(worstFrame, took);
            if (frame == 0) {
                firstFrame += took;
            }
        }
        worst = std::max(worst, worstFrame);
        state.SetIterationTime(worstFrame);
    }
    double const n = static_cast<double>(state.iterations());
    state.counters["load_end_ms"] = 1000 * loadEnd / n;
    state.counters["first_frame_ms"] = 1000 * firstFrame / n;
    state.counters["worst_frame_ms"] = 1000 * worst;
}
BENCHMARK(BM_FramesAfterLoad)->ArgName("cold")->Arg(0)->Arg(1)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
