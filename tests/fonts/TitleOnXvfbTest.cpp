// The game's title in the game's font, drawn on the texture road and shown in
// a real X window: what reaches the X screen is the frame drawn. Runs under
// Xvfb with a frame-buffer folder (skipped elsewhere).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "DrawSupport.h"
#include "FontSupport.h"
#include "GraphScene.h"
#include "OvFont.h"
#include "OvGraphicsDevice.h"
#include "XvfbScreen.h"
#include "XvfbShow.h"

using namespace ovkit;

namespace {

class TitleOnXvfb : public fonttest::EngineWithGameFonts {};

}  // namespace

TEST_F(TitleOnXvfb, TheTitleInTheGamesFontReachesTheXScreenAsDrawn)
{
    if (!vun2test::XvfbScreen().Valid()) {
        GTEST_SKIP() << "no Xvfb screen file (VUN2_XVFB_FBDIR)";
    }
    SetHardwareRenderingFlag(1);
    ASSERT_EQ(InitializeEngine(), 0);
    ASSERT_EQ(IsDeviceCreated(), 1);
    // As the game makes its title font: the private face, charset -1, edged and anti-aliased.
    RESOURCE_HANDLE const font = CreateFontToHandle("Ume Gothic C5", 40, 6, 3, -1, 2, 0, -1);
    ASSERT_NE(font, -1);
    ASSERT_EQ(GetFontRecord(font)->textureCache, 1);
    char const title[] = "ネリカの星図館2";
    ClearDrawScreenRect(nullptr);
    PutFilledBox(0, 0, 800, 600, PackColorCode(16, 24, 48));
    ASSERT_EQ(DrawTextWithFont(60, 80, title, PackColorCode(255, 240, 200), font, PackColorCode(120, 60, 0), 0), 0);
    SetBlendModeParam(1, 160);
    ASSERT_EQ(DrawTextWithFont(60, 200, title, PackColorCode(120, 200, 255), font, PackColorCode(0, 0, 0), 1), 0);
    SetBlendModeParam(0, 0);
    FlushVertexBatch();
    EndSceneIfBegun();
    d3dtest::Frame drawn = d3dtest::ReadFrame(D3D9.device);
    for (auto& pixel : drawn.pixels) {
        pixel |= 0xFF000000u;
    }
    d3dtest::Frame shown;
    int const differing = vun2test::FlipAndReadXvfb(drawn, &shown);
    EXPECT_EQ(differing, 0);
    // Ink where the title is: pixels of the text colour.
    int inked = 0;
    for (std::uint32_t const pixel : shown.pixels) {
        inked += (pixel & 0xFFFFFFu) == 0xFFF0C8u ? 1 : 0;
    }
    EXPECT_GT(inked, 1000);
    if (differing != 0 || std::getenv("VUN2_WRITE_FRAMES") != nullptr) {
        std::printf("frames in %s\n", vun2test::WriteFrames("xvfb-title", shown, drawn).c_str());
    }
    DeleteHandle(font);
}
