// The engine finds each kind of file of the demo data set where the build puts
// it: pictures in resource.dat, tunes in bgm.dat, the fonts as plain files; and
// the title, its menu and the confirm question drawn with the demo pictures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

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
