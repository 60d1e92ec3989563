// The engine finds each kind of file of the demo data set where the build puts
// it: pictures in resource.dat, tunes in bgm.dat, the fonts as plain files; the
// stage map cut into its tiles; and the title, its menu and the confirm
// question drawn with the demo pictures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "GameBench.h"

using vun2test::GameBench;

namespace {

TEST(DemoFiles, TheEngineFindsPicturesTunesAndFonts)
{
    GameBench bench;
    ASSERT_TRUE(bench.Start());
    // Nothing of these lies beside the archives but the fonts.
    EXPECT_FALSE(vun2test::FileExists(bench.File("resource/cg/imagearchive_08.png")));
    EXPECT_FALSE(vun2test::FileExists(bench.File("bgm/bgm021.ogg")));

    ovkit::RESOURCE_HANDLE const curtain = ovkit::LoadGraphFile("resource\\cg\\imagearchive_08.png", 0);
    ASSERT_NE(curtain, -1);
    int width = 0;
    int height = 0;
    ovkit::QueryGraphSize(curtain, &width, &height);
    EXPECT_EQ(width, 800);
    EXPECT_GE(height, 300);

    ovkit::RESOURCE_HANDLE const tune = ovkit::LoadSoundFile("bgm\\bgm021.ogg", 3, -1);
    ASSERT_NE(tune, -1);
    EXPECT_EQ(ovkit::GetSoundHandleFrequency(tune), 44100);
    EXPECT_GE(ovkit::GetSoundTotalSamples(tune), 16 * 44100);
    EXPECT_LE(ovkit::GetSoundTotalSamples(tune), 24 * 44100);

    ovkit::RESOURCE_HANDLE const effect = ovkit::LoadSoundFile("resource\\se\\se32.ogg", 3, -1);
    EXPECT_NE(effect, -1);

    constexpr std::uint32_t Private = 0x10;
    EXPECT_GT(ovkit::AddFontResourceExA("resource\\font\\ume-pgc5.ttf", Private, nullptr), 0);
    EXPECT_GT(ovkit::AddFontResourceExA("resource\\font\\ume-tgc5.ttf", Private, nullptr), 0);
    EXPECT_EQ(bench.Finish(), 0);
}

void WriteFrame(GameBench const& bench, char const* name)
{
    std::vector<std::uint8_t> const png = bench.BackScreenPng();
    ASSERT_GT(png.size(), 100u) << name;
    std::filesystem::create_directories(VUN2_TEST_OUTPUT);
    std::ofstream(std::string(VUN2_TEST_OUTPUT) + "/" + name, std::ios::binary)
        .write(reinterpret_cast<char const*>(png.data()), static_cast<std::streamsize>(png.size()));
}

// Frames of the title with the demo pictures, written for a look: the curtain
// parting, the title open, its menu in the selector.
// The start-up loads the memos and achievements after the events they
// announce themselves through.
// The top left 16 x 16 pixels of the back screen after drawing a graph at (x, y).
std::vector<int> TopLeftTile(GameBench const& bench, ovkit::RESOURCE_HANDLE graph, int x, int y)
{
    ovkit::ClearDrawScreenRect(nullptr);
    ovkit::PutGraph(x, y, graph, 0);
    vun2test::PngSpec const screen = bench.BackScreen();
    std::vector<int> tile;
    for (int row = 0; row < StageTable::TileSize && row < screen.height; ++row) {
        auto const from = screen.samples.begin() + static_cast<std::ptrdiff_t>(row * screen.width * 3);
        tile.insert(tile.end(), from, from + StageTable::TileSize * 3);
    }
    return tile;
}

// Each stage-map cell holds its own 16 x 16 tile of resource\map\map_01.png,
// 40 across and 80 down, row by row.
TEST(DemoFiles, TheStartUpCutsTheStageMapIntoTiles)
{
    GameBench bench;
    ASSERT_TRUE(bench.Start());
    StageTable const& stages = bench.App().stages;
    std::set<int> tiles;
    int misfits = 0;  // cells without a graph of one tile
    for (int r = 0; r < StageTable::MapRows; ++r) {
        for (int c = 0; c < StageTable::MapColumns; ++c) {
            int const tile = stages.map[r].cells[c].tile;
            int width = 0;
            int height = 0;
            bool const fits = ovkit::QueryGraphSize(tile, &width, &height) == 0 && width == StageTable::TileSize &&
                              height == StageTable::TileSize;
            misfits += fits ? 0 : 1;
            tiles.insert(tile);
        }
    }
    EXPECT_EQ(misfits, 0);
    EXPECT_EQ(tiles.size(), static_cast<std::size_t>(StageTable::MapRows * StageTable::MapColumns));

    ovkit::RESOURCE_HANDLE const map = ovkit::LoadGraphFile("resource\\map\\map_01.png", 0);
    ASSERT_NE(map, -1);
    for (auto [r, c] : std::vector<std::pair<int, int>>{{0, 0}, {0, 39}, {1, 0}, {24, 17}, {40, 5}, {79, 39}}) {
        EXPECT_EQ(TopLeftTile(bench, stages.map[r].cells[c].tile, 0, 0),
                  TopLeftTile(bench, map, -StageTable::TileSize * c, -StageTable::TileSize * r))
            << r << ", " << c;
    }
}

TEST(DemoFiles, TheStartUpLoadsTheMemosAndAchievements)
{
    GameBench bench;
    ASSERT_TRUE(bench.Start());
    GameApplication& app = bench.App();
    EXPECT_EQ(app.tips.events, &app.events);
    EXPECT_EQ(app.history.events, &app.events);
    EXPECT_EQ(app.tips.records[99].used, 1);
    EXPECT_EQ(app.history.records[0].used, 1);
    EXPECT_EQ(app.history.parties[1].used, 1);
}

TEST(DemoFiles, TheTitleAndItsMenuAreDrawnWithTheDemoPictures)
{
    GameBench bench;
    ASSERT_TRUE(bench.Start());
    ASSERT_EQ(bench.Run(8), 8);
    WriteFrame(bench, "demo-title-curtain.png");
    ASSERT_EQ(bench.Run(122), 122);
    WriteFrame(bench, "demo-title-open.png");
    // A click opens the menu; the mouse then rests on its second choice.
    bench.MouseButtonAt(135, 1, true);
    bench.MouseButtonAt(136, 1, false);
    bench.MouseMoveAt(150, 400, 325);
    ASSERT_EQ(bench.Run(60), 60);
    WriteFrame(bench, "demo-title-menu.png");
    EXPECT_EQ(bench.Finish(), 0);
}

}  // namespace
