// The engine finds each kind of file of the demo data set where the build puts
// it: pictures in resource.dat, tunes in bgm.dat, the fonts as plain files.
#include <gtest/gtest.h>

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

}  // namespace
