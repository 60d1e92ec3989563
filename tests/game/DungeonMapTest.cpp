// The dungeon map on the demo data: a floor with seen and unseen cells, its
// entry and stairs and two parties, drawn on both roads; the particles the
// effect level lets through; the markers gliding at the game speed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "DrawFixture.h"
#include "FrameCompare.h"
#include "GameBench.h"
#include "GameFrames.h"
#include "InterfaceVunDungeon.h"

using drawtest::Rgb;
using namespace partyfields;

namespace {

using vun2test::FrameFolder;

class DungeonMap {
public:
    explicit DungeonMap(bool software) : bench_(vun2test::GameBenchOptions{.software = software}) {}


    bool Start()
    {
        if (!bench_.Start()) {
            return false;
        }
        dungeon_.setup(7, &App());
        return true;
    }
    GameApplication& App() { return bench_.App(); }
    vun2test::GameBench& Bench() { return bench_; }
    InterfaceVunDungeon& Dungeon() { return dungeon_; }

    // Floor f: cells 2-27 inside, seen left of column 15, a terrain-2 pool and
    // a terrain-3 patch, the entry at (6, 17) and the stairs at (12, 25).
    void Floor(int f)
    {
        DungeonFloor& floor = App().dungeon.floors[f];
        floor.used = 1;
        floor.size = 30;
        floor.entryColumn = 6;
        floor.entryRow = 17;
        floor.stairsColumn = 12;
        floor.stairsRow = 25;
        for (int y = 0; y < DungeonGrid; ++y) {
            for (int x = 0; x < DungeonGrid; ++x) {
                bool const inside = x >= 2 && x <= 27 && y >= 2 && y <= 27;
                int const patch = x >= 10 && x <= 13 && y >= 18 && y <= 20 ? 2 : x >= 16 && x <= 19 && y >= 14 && y <= 17 ? 3 : 0;
                floor.cells[y][x] = DungeonCell{0, patch, static_cast<std::uint8_t>(inside), inside && x < 15 ? 5400 : 0};
            }
        }
        floor.cells[17][6].kind = 1;
        floor.cells[25][12].kind = 4;
    }
    // Party k at (x, y) of floor f, come from (fromX, fromY), led by member m,
    // its marker already on its cell; party 1 is the viewed one.
    GuildParty& Party(int k, int f, int x, int y, int fromX, int fromY, int m)
    {
        GuildParty& p = App().player.parties[k];
        p.members[0] = 0;
        p.members[1] = m;
        p.floor = f;
        p.cellX = x;
        p.cellY = y;
        p.quest = 3;
        p.inUse = 1;
        p.state = 2;
        setPartyInt(p, PreviousX, fromX);
        setPartyInt(p, PreviousY, fromY);
        setPartyInt(p, MapDrawnX, -1);
        setPartyInt(p, MapDrawnY, -1);
        App().quests.records[3].goalFloor = 40;
        playerfields::setInt(App().player, playerfields::ViewSelector, 0);
        playerfields::setInt(App().player, playerfields::ViewedParties, 1);
        return p;
    }
    // Particle i of a band at a fixed place with a fixed drift.
    void Particles()
    {
        for (int i = 0; i < DungeonTable::ParticleCount; ++i) {
            DungeonParticle& p = App().dungeon.particles[i];
            p = DungeonParticle{};
            p.x = 40 + i % 100 * 7;
            p.y = 30 + i % 100 * 97 % 540;
            p.xSpeed = 0.05;
            p.ySpeed = 0.1;
            p.scale = 0.5 + i % 3 * 0.25;
            p.angle = i;
        }
    }
    void Draw(int frameCounter)
    {
        drawtest::DrawBench::Fill({0, 0, 0});
        dungeon_.drawDungeonMap(frameCounter);
        screen_ = bench_.BackScreen();
    }
    vun2test::PngSpec const& Screen() const { return screen_; }
    Rgb Pixel(int x, int y) const { return drawtest::PixelOf(screen_, x, y); }
    double Brightness(int x1, int y1, int x2, int y2) const
    {
        double sum = 0;
        for (int y = y1; y < y2; ++y) {
            for (int x = x1; x < x2; ++x) {
                Rgb const c = Pixel(x, y);
                sum += c.r + c.g + c.b;
            }
        }
        return sum / ((x2 - x1) * (y2 - y1) * 3);
    }

private:
    vun2test::GameBench bench_;
    InterfaceVunDungeon dungeon_;
    vun2test::PngSpec screen_;
};

class DungeonMapOnRoad : public drawtest::OnBothRoads {};

// Floor 25 (the second band) at noon: the viewed party at (9, 22) stands at
// the centre, the floor's left and bottom edges in sight (the bottom row with
// its strip); the unseen half lies darker, the entry and stairs show, the
// other party walks left. At night the tiles and the overlay darken it.
TEST_P(DungeonMapOnRoad, FloorAroundTheViewedParty)
{
    DungeonMap map(Software());
    ASSERT_TRUE(map.Start());
    map.Floor(25);
    map.Particles();
    map.Party(1, 25, 9, 22, 9, 23, 1);
    map.Party(2, 25, 12, 22, 13, 22, 2);
    map.Draw(25);
    std::string const road = Software() ? "software" : "device";
    vun2test::ExpectFrameLike(map.Screen(), FrameFolder, "dungeon-map-" + road);

    // Origin (400 - 288, 300 - 704): cell (x, y) at (112 + 32x, 32y - 404).
    auto cellX = [](int x) { return 112 + 32 * x; };
    auto cellY = [](int y) { return 32 * y - 404; };
    double const seen = map.Brightness(cellX(7), cellY(22), cellX(8), cellY(23));
    double const unseen = map.Brightness(cellX(20), cellY(22), cellX(21), cellY(23));
    EXPECT_GT(seen, unseen + 20) << seen << " " << unseen;
    // The bottom row's strip: the tile again, greyer, 8 pixels high.
    double const strip = map.Brightness(cellX(7), cellY(28), cellX(8), cellY(28) + 8);
    EXPECT_GT(strip, 20);
    EXPECT_LT(strip, seen);
    EXPECT_LT(map.Brightness(cellX(7), cellY(28) + 8, cellX(8), cellY(28) + 16), 1);
    // The viewed party's figure at the centre: what it adds lies in the
    // 48 x 64 from (392, 268), centred on its cell's middle column.
    vun2test::PngSpec const withFigure = map.Screen();
    map.App().player.parties[1].members[1] = 0;
    map.Particles();
    map.Draw(25);
    int left = 800, right = -1, top = 600, bottom = -1;
    for (int y = 0; y < 600; ++y) {
        for (int x = 0; x < 800; ++x) {
            auto const at = static_cast<std::size_t>((y * 800 + x) * 3);
            if (!std::equal(&withFigure.samples[at], &withFigure.samples[at] + 3, &map.Screen().samples[at])) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
    }
    EXPECT_GE(left, 392);
    EXPECT_LT(right, 440);
    EXPECT_GE(top, 268);
    EXPECT_LT(bottom, 332);
    EXPECT_NEAR((left + right + 1) / 2.0, 416, 2);
    EXPECT_GT(bottom - top, 32);
    map.App().player.parties[1].members[1] = 1;
    EXPECT_EQ(partyInt(map.App().player.parties[1], MapDrawnX), 288);
    EXPECT_EQ(partyInt(map.App().player.parties[2], MapDrawnX), 384);

    // Deep in the third part of the day: tiles lit (150, 150, 0) and the
    // overlay taken away at full strength.
    playerfields::setInt(map.App().player, playerfields::CyclePhase, 2);
    playerfields::setInt(map.App().player, playerfields::CyclePosition, InterfaceBasePlayer::CycleLength / 2);
    map.Particles();
    map.Draw(25);
    vun2test::ExpectFrameLike(map.Screen(), FrameFolder, "dungeon-map-night-" + road);
    Rgb const night = map.Pixel(cellX(7) + 16, cellY(22) + 16);
    EXPECT_EQ(night.b, 0) << night;
    EXPECT_EQ(map.Bench().Finish(), 0);
}

INSTANTIATE_TEST_SUITE_P(Roads, DungeonMapOnRoad, ::testing::Bool(), drawtest::RoadName);

// The effect level lets 75, 38 or none of the band's 100 particles drift and
// show; bands 1 and 4 have none.
TEST(DungeonMap, EffectLevelChoosesTheParticles)
{
    DungeonMap map(true);
    ASSERT_TRUE(map.Start());
    struct Case {
        int floor, effectLevel, moved;
    };
    Case const cases[] = {{25, 0, 75}, {25, 1, 38}, {25, 2, 0}, {45, 1, 38}, {85, 0, 75}, {230, 1, 38},
                          {125, 1, 38}, {5, 0, 0}, {65, 0, 0}, {25, 7, 75}};
    for (Case const& c : cases) {
        map.Floor(c.floor);
        map.Particles();
        map.Party(1, c.floor, 9, 12, 9, 12, 1);
        map.App().system.option188 = c.effectLevel;
        map.Draw(0);
        int const band = InterfaceVunDungeon::mapBand(c.floor);
        int moved = 0, first = -1, last = -1;
        for (int i = 0; i < DungeonTable::ParticleCount; ++i) {
            if (map.App().dungeon.particles[i].x != 40 + i % 100 * 7) {
                ++moved;
                first = first < 0 ? i : first;
                last = i;
            }
        }
        EXPECT_EQ(moved, c.moved) << c.floor << " " << c.effectLevel;
        if (moved > 0) {
            EXPECT_EQ(first, (band - 1) * 100) << c.floor;
            EXPECT_EQ(last, (band - 1) * 100 + c.moved - 1) << c.floor;
        }
        // Off the floor (left of column 2) only particles give light.
        double const light = map.Brightness(0, 0, 170, 600);
        EXPECT_EQ(light > 0, moved > 0) << c.floor << " " << c.effectLevel << " " << light;
    }
    EXPECT_EQ(map.Bench().Finish(), 0);
}

// Each drawing moves a marker toward its cell by at most the game speed;
// the sprite follows the drawn position, not the cell.
TEST(DungeonMap, MarkersGlideAtTheGameSpeed)
{
    DungeonMap map(true);
    ASSERT_TRUE(map.Start());
    map.Floor(5);
    struct Case {
        int speedOption, step;
    };
    for (Case const c : {Case{0, 1}, Case{1, 3}, Case{2, 5}}) {
        map.App().system.option204 = c.speedOption;
        map.Party(1, 5, 9, 12, 9, 12, 1);
        GuildParty& walker = map.Party(2, 5, 12, 12, 12, 12, 2);
        map.Draw(0);
        EXPECT_EQ(partyInt(walker, MapDrawnX), 384);
        walker.cellX = 11;
        setPartyInt(walker, PreviousX, 12);
        for (int frame = 1; frame <= 3; ++frame) {
            map.Draw(frame);
            EXPECT_EQ(partyInt(walker, MapDrawnX), 384 - c.step * frame) << c.speedOption;
            EXPECT_EQ(partyInt(walker, MapDrawnY), 384) << c.speedOption;
        }
        for (int frame = 0; frame < 40; ++frame) {
            map.Draw(frame);
        }
        EXPECT_EQ(partyInt(walker, MapDrawnX), 352) << c.speedOption;
    }
    EXPECT_EQ(map.Bench().Finish(), 0);
}

}  // namespace
