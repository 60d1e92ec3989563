// The world's floor refresh, every 60 frames: the world's lists of running
// seen-timers against the peer, a plain walk of all 2.5 M cells doing the same
// work (goal: the refresh frame under 2 ms). 250 floors of 99 x 99 inside
// cells, one in the argument's count of them seen (a fifth, a fiftieth),
// timers long enough to keep running.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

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
BENCHMARK(BM_RefreshByLists)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond);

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

}  // namespace
