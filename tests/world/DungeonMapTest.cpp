// The dungeon map generator: the same maps for the same seed, and stairs,
// entries, patches, particles and parties as the generator promises them.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "OvRandom.h"
#include "OvRandomTestHooks.h"
#include "StoryTables.h"

namespace {

// FNV-1a over each cell's kind, patch and inside flag, row by row.
std::uint64_t FloorChecksum(DungeonFloor const& floor)
{
    // The start value and the multiplier are the 64-bit FNV constants. The pinned sums below
    // depend on them, on the order of the cells and on the three fields mixed in, so a change to
    // any of these makes new pinned values necessary.
    std::uint64_t hash = 14695981039346656037ull;
    auto mix = [&](std::int64_t value) {
        // A value goes in as one 64-bit word, not byte by byte as in plain FNV-1a.
        hash ^= static_cast<std::uint64_t>(value);
        hash *= 1099511628211ull;
    };
    for (auto const& row : floor.cells) {
        for (DungeonCell const& cell : row) {
            mix(cell.kind);
            mix(cell.patch);
            mix(cell.inside);
        }
    }
    return hash;
}

// Sizes have to be set before Generate(), because the generator builds each floor from its size.
// The random source is shared with other tests, which is why the fixture resets it at the end.
class DungeonMaps : public ::testing::Test {
protected:
    // Floors of the demo data's shape: 10 cells growing to 99.
    void SetSizes()
    {
        for (int k = 0; k < DungeonTable::FloorCount; ++k) {
            table_->floors[k].used = 1;
            // Floor 0 gets 10 cells and floor 100 gets 10 + 9000 / 249 = 46. Floor 249 would come
            // to 100 and is cut to 99.
            table_->floors[k].size = std::min(99, 10 + (k * 90) / 249);
        }
    }

    std::vector<std::uint64_t> Generate(std::uint32_t seed)
    {
        // The seed is set directly before the generation, so the maps depend on no draw made
        // earlier.
        ovkit::SeedRandom(seed);
        table_->generateMaps();
        std::vector<std::uint64_t> sums;
        for (int k = 0; k < DungeonTable::FloorCount; ++k) {
            sums.push_back(FloorChecksum(table_->floors[k]));
        }
        return sums;
    }

    void TearDown() override { ovkit::TestResetRandom(); }

    std::unique_ptr<DungeonTable> table_ = std::make_unique<DungeonTable>();
};

TEST_F(DungeonMaps, TheSameSeedGivesTheSameMaps)
{
    SetSizes();
    std::vector<std::uint64_t> const first = Generate(20);
    // Pinned maps of seed 20: a change here changes every player's dungeon.
    struct Pinned {
        int floor;
        std::uint64_t checksum;
    };
    Pinned const pinned[] = {
        {0, 0x580d7e639955c59full},   {1, 0x149c05aee9b27f2eull},   {15, 0xf1be7d630f69bec2ull},
        {16, 0x6efcc55107179cf3ull},  {20, 0x7ce4324e8bcd5d0cull},  {21, 0x254aee2a05304057ull},
        {100, 0x4566beaff0d8efb0ull}, {249, 0xab4713f8404e4a04ull},
    };
    for (Pinned const& p : pinned) {
        EXPECT_EQ(first[static_cast<std::size_t>(p.floor)], p.checksum) << "floor " << p.floor;
    }
    // The second run works on the same table, so the generator must also clear what the first run
    // left in the cells.
    EXPECT_EQ(Generate(20), first);
    // Unequal here means that at least one floor differs, not that all of them do.
    EXPECT_NE(Generate(21), first);
}

TEST_F(DungeonMaps, StairsAndEntriesLinkTheFloors)
{
    SetSizes();
    Generate(7);
    DungeonFloor const* f = table_->floors;
    for (int k = 0; k < DungeonTable::FloorCount; ++k) {
        int const n = f[k].size;
        // These are ASSERTs because the stairs' place is used as an index just below. The stairs
        // keep off the last row and column of the floor's square.
        ASSERT_GE(f[k].stairsRow, 0);
        ASSERT_LE(f[k].stairsRow, n - 2) << k;
        ASSERT_LE(f[k].stairsColumn, n - 2) << k;
        EXPECT_EQ(f[k].cells[f[k].stairsRow][f[k].stairsColumn].kind, 4) << k;
        // For the last floor this reads the spare element behind it, so the array needs FloorCount
        // + 1 floors.
        EXPECT_EQ(f[k + 1].entryRow, f[k].stairsRow) << k;
        EXPECT_EQ(f[k + 1].entryColumn, f[k].stairsColumn) << k;
        int stairs = 0;
        int entries = 0;
        for (int y = 0; y < DungeonGrid; ++y) {
            for (int x = 0; x < DungeonGrid; ++x) {
                DungeonCell const& cell = f[k].cells[y][x];
                stairs += cell.kind == 4;
                entries += cell.kind == 1;
                // Cells are inside exactly in the square from 0 to n - 1, and the rest of the grid
                // must be 0, also where a larger map could have been.
                ASSERT_EQ(cell.inside, x < n && y < n ? 1 : 0) << k;
                ASSERT_EQ(cell.seenTimer, 0);
            }
        }
        EXPECT_EQ(stairs, 1) << k;
        // Floor 0 has no floor above it whose stairs could lead in, hence no entry cell.
        EXPECT_EQ(entries, k == 0 ? 0 : 1) << k;
    }
    // The entry below the last floor's stairs lies on the one spare floor.
    EXPECT_EQ(f[DungeonTable::FloorCount].cells[f[249].stairsRow][f[249].stairsColumn].kind, 1);
}

TEST_F(DungeonMaps, PatchesFollowTheTwentyFloorCycle)
{
    SetSizes();
    Generate(3);
    struct Band {
        int floor;
        bool allPatched;  // cycle values 15-19 patch every inside cell
    };
    // The bands fit (floor - 1) % 20: floor 16 gives 15 and floor 20 gives 19, both fully patched,
    // while floor 21 starts again at 0. Both edges of a band are listed because an error of one
    // floor shows only there.
    Band const bands[] = {{0, false}, {1, false}, {10, false}, {15, false}, {16, true}, {18, true}, {20, true},
                          {21, false}, {36, true}, {40, true}, {41, false}, {236, true}, {240, true}, {249, false}};
    for (Band const& band : bands) {
        DungeonFloor const& floor = table_->floors[band.floor];
        int unpatched = 0;
        int patched = 0;
        int outside = 0;
        for (int y = 0; y < DungeonGrid; ++y) {
            for (int x = 0; x < DungeonGrid; ++x) {
                DungeonCell const& cell = floor.cells[y][x];
                if (cell.inside != 0) {
                    (cell.patch == 0 ? unpatched : patched) += 1;
                } else {
                    outside += cell.patch != 0;
                }
                ASSERT_TRUE(cell.patch == 0 || cell.patch == 2 || cell.patch == 3);
            }
        }
        // Compares two truth values, so a fully patched floor outside the band fails just like an
        // unpatched cell inside it.
        EXPECT_EQ(unpatched == 0, band.allPatched) << "floor " << band.floor;
        EXPECT_GT(patched, 0) << "floor " << band.floor;
        // Patches reach at most o / 5 + 1 cells past the map's edge.
        if (floor.size < 95) {
            EXPECT_EQ(floor.cells[floor.size + 5][floor.size + 5].patch, 0) << "floor " << band.floor;
        }
        (void)outside;
    }
}

TEST_F(DungeonMaps, SmallFloorsAreMadeAsThreeCells)
{
    for (int k = 0; k < DungeonTable::FloorCount; ++k) {
        // All four sizes must give the same 3 by 3 square: cell (2, 2) is inside and (3, 3) is
        // not, and the stairs stay at 3 - 2 = 1 or below.
        table_->floors[k].size = k % 4;  // 0, 1, 2 and 3
    }
    Generate(11);
    for (int k = 0; k < DungeonTable::FloorCount; ++k) {
        DungeonFloor const& floor = table_->floors[k];
        EXPECT_LE(floor.stairsRow, 1) << k;
        EXPECT_LE(floor.stairsColumn, 1) << k;
        EXPECT_EQ(floor.cells[2][2].inside, 1) << k;
        EXPECT_EQ(floor.cells[3][3].inside, 0) << k;
    }
}

TEST_F(DungeonMaps, PartiesGoHomeAndParticlesScatter)
{
    SetSizes();
    auto player = std::make_unique<GadgetFilePlayer>();
    for (GuildParty& party : player->parties) {
        party.floor = 40;
        party.quest = 7;
        party.state = 2;
        party.cellX = 5;
        party.members[0] = 3;
    }
    // The table only points to the player, which must outlive the generation. The other tests
    // generate without setting one.
    table_->player = player.get();
    Generate(5);
    for (GuildParty const& party : player->parties) {
        EXPECT_EQ(party.floor, 0);
        EXPECT_EQ(party.quest, 0);
        EXPECT_EQ(party.state, 0);
        // Only floor, quest and state are cleared; the old cell and the members stay with the
        // party.
        EXPECT_EQ(party.cellX, 5);
        EXPECT_EQ(party.members[0], 3);
    }
    for (DungeonParticle const& p : table_->particles) {
        ASSERT_EQ(p.active, 1);
        ASSERT_GE(p.x, -200);
        ASSERT_LE(p.x, 800);
        ASSERT_GE(p.y, -200);
        ASSERT_LE(p.y, 600);
        ASSERT_GE(p.xSpeed, -0.1);
        ASSERT_LE(p.xSpeed, 0.1);
        ASSERT_GE(p.ySpeed, -0.1);
        // The vertical speed is not symmetric: it reaches 0.2 one way but only 0.1 the other.
        ASSERT_LE(p.ySpeed, 0.2);
        ASSERT_GE(p.scale, 0.5);
        ASSERT_LE(p.scale, 1.0);
        ASSERT_GE(p.angle, 0);
        ASSERT_LE(p.angle, 360);
        ASSERT_EQ(p.zero, 0);
        ASSERT_EQ(p.fullTurn, 360);
    }
}

}  // namespace
