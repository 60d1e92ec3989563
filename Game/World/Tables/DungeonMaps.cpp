// The random dungeon map generator: stairs, entries and patches of every
// floor, the background particles, and the parties sent home.
#include <algorithm>
#include <cstdlib>

#include "Ovkit.h"
#include "GameRandom.h"
#include "StoryTables.h"

namespace {

// Floors smaller than this cannot hold the stairs and the second draw.
constexpr int SmallestMap = 3;
// A patch reaches cycle / 5 + 1 cells from its centre; the cycle runs to 19.
constexpr int LongestReach = 19 / 5 + 1;

int GeneratedSize(DungeonFloor const& floor)
{
    return std::clamp(floor.size, SmallestMap, 99);
}

// A free cell of the map's first size-1 rows and columns.
void DrawFreeCell(DungeonFloor const& floor, int size, int* row, int* column)
{
    for (;;) {
        int const x = std::min(gameRandom(size - 2), 99);
        int const y = std::min(gameRandom(size - 2), 99);
        if (floor.cells[y][x].kind == 0) {
            *row = y;
            *column = x;
            return;
        }
    }
}

// Cells outside the grid draw nothing, so the square is cut to the grid first.
// Only the cells within reach of the centre can be marked: a row's draws
// outside that span are passed over. Whether a cell is marked is a coin toss,
// chosen without a branch the processor could not predict.
void PlacePatch(DungeonFloor* floor, int y, int x, int cycle, int kind)
{
    int const reach = gameRandom(cycle / 5) + 1;
    int const top = std::max(y - reach, 0);
    int const bottom = std::min(y + reach, DungeonGrid - 1);
    int const left = std::max(x - reach, 0);
    int const right = std::min(x + reach, DungeonGrid - 1);
    // One draw per cell of the square, row by row.
    int draws[(2 * LongestReach + 1) * (2 * LongestReach + 1)];
    int const width = right - left + 1;
    ovkit::RandomUpToArray(100, draws, (bottom - top + 1) * width);
    for (int a = top; a <= bottom; ++a) {
        int const across = reach - std::abs(a - y);
        int const* const rowDraws = draws + (a - top) * width - left;
        DungeonCell* const row = floor->cells[a];
        int const last = std::min(x + across, right);
        for (int b = std::max(x - across, left); b <= last; ++b) {
            // The sign bit of draw - 50: all ones when the toss came under 50.
            int const mask = (rowDraws[b] - 50) >> 31;
            row[b].patch ^= (row[b].patch ^ kind) & mask;
        }
    }
}

// A floor as generation starts it: nothing placed, inside the first size
// rows and columns.
void ClearFloor(DungeonFloor* floor)
{
    int const n = GeneratedSize(*floor);
    for (int y = 0; y < DungeonGrid; ++y) {
        for (int x = 0; x < DungeonGrid; ++x) {
            DungeonCell& cell = floor->cells[y][x];
            cell.kind = 0;
            cell.patch = 0;
            cell.seenTimer = 0;
            cell.inside = x < n && y < n ? 1 : 0;
        }
    }
}

}  // namespace

void DungeonTable::generateMaps()
{
    // Each floor is cleared just before anything is written into it (the floor
    // above writes its entry), which leaves the maps as clearing all floors first
    // would, while the floor being made stays in the cache.
    ClearFloor(&floors[0]);
    for (int k = 0; k < FloorCount; ++k) {
        DungeonFloor& floor = floors[k];
        ClearFloor(&floors[k + 1]);
        int const n = GeneratedSize(floor);
        int y = 0;
        int x = 0;
        DrawFreeCell(floor, n, &y, &x);
        floor.cells[y][x].kind = 4;
        floor.stairsRow = y;
        floor.stairsColumn = x;
        // The floor below is entered where these stairs lead, before its own stairs are drawn.
        floors[k + 1].cells[y][x].kind = 1;
        floors[k + 1].entryRow = y;
        floors[k + 1].entryColumn = x;
        int discardedY = 0;
        int discardedX = 0;
        DrawFreeCell(floor, n, &discardedY, &discardedX);

        int const cycle = (k - 1) % 20;
        for (int cy = 0; cy < n; ++cy) {
            for (int cx = 0; cx < n; ++cx) {
                if (cycle >= 15) {
                    floor.cells[cy][cx].patch = 3;
                } else {
                    int const r = gameRandom(100);
                    if (r < 2 * cycle + 20) {
                        PlacePatch(&floor, cy, cx, cycle, 3);
                    }
                }
                int const r = gameRandom(100);
                if (r < 2 * cycle + 10) {
                    PlacePatch(&floor, cy, cx, cycle, 2);
                }
            }
        }
    }
    if (player != nullptr) {
        for (GuildParty& party : player->parties) {
            party.floor = 0;
            party.quest = 0;
            party.state = 0;
        }
    }
    for (DungeonParticle& particle : particles) {
        particle.active = 1;
        particle.x = gameRandom(1000) - 200;
        particle.y = gameRandom(800) - 200;
        double const xRight = gameRandom(10) / 100.0;
        double const xLeft = gameRandom(10) / 100.0;
        particle.xSpeed = xRight - xLeft;
        double const yDown = gameRandom(20) / 100.0;
        double const yUp = gameRandom(10) / 100.0;
        particle.ySpeed = yDown - yUp;
        particle.angle = gameRandom(360);
        particle.scale = gameRandom(50) / 100.0 + 0.5;
        particle.zero = 0;
        particle.fullTurn = 360;
    }
}
