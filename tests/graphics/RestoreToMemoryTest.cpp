// A lost device whose rebuild finds no device: the core goes on in software
// mode, and every graph that lived on the device's textures moves to a memory
// image, its pixels restored from what it kept, so that it draws on the
// memory screen; the graph chosen as draw screen and the blend graph follow.
#include <vector>

#include "GraphPictures.h"
#include "GraphicsEngineFixture.h"
#include "LogOrder.h"
#include "OvBaseImage.h"
#include "OvGraphics.h"
#include "OvGraphicsCore.h"
#include "OvGraphicsGraph.h"
#include "OvGraphicsLoad.h"
#include "OvGraphicsSettings.h"
#include "OvHandle.h"

using namespace ovkit;
using namespace platform;
using vun2test::PictureRgb;

namespace {

class RestoreToMemory : public vun2test::GraphicsEngine {
protected:
    // Lost as a full-screen window losing the focus loses it; then no device can be made.
    static void LoseWithoutComingBack()
    {
        TestSetDevicesLost(D3DERR_DEVICELOST);
        ASSERT_EQ(DeviceTestCooperativeLevel(), 1);
        ASSERT_EQ(TerminateGraphicsDevice(), 0);
        TestSetDevicesLost(D3D_OK);
        Direct3D9TestProfile profile = TestGetDirect3D9Profile();
        profile.deviceCreation = [](D3DPRESENT_PARAMETERS const&, DWORD, bool) { return D3DERR_NOTAVAILABLE; };
        TestSetDirect3D9Profile(profile);
        ASSERT_EQ(ReinitializeGraphicsAfterReset(), 0);
        ASSERT_EQ(IsDeviceCreated(), 0);
        ASSERT_EQ(D3D9.hardwareMode, 0);
    }

    // A blend graph as the loaders would make one.
    static RESOURCE_HANDLE MakeBlendGraph(int width, int height)
    {
        GRAPH_CREATE_PARAM param;
        InitGraphCreateParam(&param, 32, 0, 0);
        param.blendGraph = 1;
        RESOURCE_HANDLE const handle = AddGraphHandle();
        return SetupGraphFromImage(&param, handle, width, height, 0, 0, 0, 0, -1, 0) == 0 ? handle : -1;
    }
};

}  // namespace

TEST_F(RestoreToMemory, GraphsOfTheLostDeviceDrawFromMemoryImages)
{
    // The rasterising device (render targets), with textures of 64 at most: the picture is cut into several.
    Direct3D9TestProfile profile;
    profile.maxTextureWidth = 64;
    profile.maxTextureHeight = 64;
    Start(profile);
    std::vector<std::uint8_t> const png = vun2test::Png(100, 70, PictureRgb);
    vun2test::WriteBytes("pic.png", png);
    RESOURCE_HANDLE const fromFile = LoadGraphFile("pic.png", 0);
    RESOURCE_HANDLE const piece = CreateDerivedGraph(10, 5, 30, 20, fromFile);
    BASE_IMAGE image{};
    ASSERT_EQ(LoadBaseImageSimple(nullptr, png.data(), static_cast<int>(png.size()), 1, &image, 0), 0);
    RESOURCE_HANDLE const fromImage = CreateGraphFromBaseImages(&image, nullptr, 0);
    ReleaseBaseImage(&image);
    GRAPH_CREATE_PARAM target;
    InitGraphCreateParamScreen(&target, 32, 0);
    RESOURCE_HANDLE const screen = CreateScreenGraphCore(&target, 32, 32, 0, 0, 0);
    RESOURCE_HANDLE const blend = MakeBlendGraph(100, 70);
    for (RESOURCE_HANDLE graph : {fromFile, piece, fromImage, screen, blend}) {
        ASSERT_NE(graph, -1);
    }
    ASSERT_GT(GetGraphRecord(fromFile, 0)->store->divisionCount, 1);
    ASSERT_EQ(SetBlendGraphParams(blend, 0, 128), 0);
    ASSERT_EQ(SelectDrawTarget(screen), 0);

    LoseWithoutComingBack();

    ASSERT_NE(IsMemImgValid(&SoftwarePath.screen), 0);
    for (RESOURCE_HANDLE graph : {fromFile, piece, fromImage, screen, blend}) {
        SCOPED_TRACE(graph);
        GRAPH_RECORD* record = GetGraphRecord(graph, 0);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->store->key.bytes[KEY_TEXTURE], 0);
        EXPECT_EQ(record->divisionCount, 0);
        ASSERT_NE(IsMemImgValid(&record->softImage), 0);
        EXPECT_EQ(record->softImage.width, record->width);
        EXPECT_EQ(record->softImage.height, record->height);
    }
    // The file and the piece share one store, as they did on the device.
    EXPECT_EQ(GetGraphRecord(fromFile, 0)->store, GetGraphRecord(piece, 0)->store);
    EXPECT_EQ(GetGraphRecord(blend, 0)->store->memImg->base->colorType, MEMIMG_COLOR_CHANNEL8);
    EXPECT_EQ(SoftwarePath.blendImage, GetGraphRecord(blend, 0)->store->memImg);
    EXPECT_EQ(SoftwarePath.drawTarget, &GetGraphRecord(screen, 0)->softImage);
    vun2test::ExpectInOrder(LogText(), {"グラフィックを復帰します", "グラフィックの復帰が完了しました"});

    // The piece into the draw-screen graph (black where nothing was drawn since
    // the loss), then everything onto the memory screen.
    SetBlendGraphParams(-1, 0, 0);
    EXPECT_EQ(PutGraph(0, 0, piece, 0), 0);
    SelectDrawTarget(DRAW_SCREEN_BACK);
    ASSERT_EQ(SoftwarePath.drawTarget, &SoftwarePath.screen);
    ClearDrawScreenRect(nullptr);
    EXPECT_EQ(PutGraph(0, 0, fromFile, 0), 0);
    EXPECT_EQ(PutGraph(200, 0, piece, 0), 0);
    EXPECT_EQ(PutGraph(300, 0, fromImage, 0), 0);
    EXPECT_EQ(PutGraph(500, 0, screen, 0), 0);
    d3dtest::Frame const got = vun2test::MemoryScreen();
    d3dtest::Frame wanted = got;
    for (std::uint32_t& p : wanted.pixels) {
        p = 0xFF000000u;
    }
    auto want = [&wanted](int x, int y, std::uint32_t rgb) { wanted.pixels[std::size_t(y) * wanted.width + x] = 0xFF000000u | rgb; };
    for (int y = 0; y < 70; ++y) {
        for (int x = 0; x < 100; ++x) {
            want(x, y, PictureRgb(x, y));
            want(300 + x, y, PictureRgb(x, y));
        }
    }
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 30; ++x) {
            want(200 + x, y, PictureRgb(10 + x, 5 + y));
            want(500 + x, y, PictureRgb(10 + x, 5 + y));
        }
    }
    EXPECT_EQ(vun2test::CountWrongPixels("restored-to-memory", got, wanted), 0);
}
