// The draw road end to end on the rasterising device, through the public
// entry points: each blend mode drawn by the fixed-function stages and by the
// fixed pixel shaders, and the subtract emulation against the native
// reverse-subtract blend; a frame of graphs loaded from a file, drawn before
// and after a lost device is restored; and a render-target graph drawn into,
// then drawn onto the back screen.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "GraphPictures.h"
#include "GraphicsEngineFixture.h"
#include "OvGraphics.h"
#include "OvGraphicsCore.h"
#include "OvGraphicsGraph.h"
#include "OvGraphicsLoad.h"
#include "OvGraphicsSettings.h"
#include "OvGraphicsTarget.h"
#include "OvHandle.h"

using namespace ovkit;
using namespace platform;
using vun2test::Png;
using vun2test::PictureRgb;
using vun2test::WriteBytes;

namespace {

int const kModes[] = {0, 1, 2, 3, 4, 10, 11};
int const kOuter = 0x285AC8;  // the back screen's colour
int const kBand = 0xE6C814;   // a bright band across it, for the saturating modes

// The largest difference of one colour channel between two frames of one size.
int LargestDifference(d3dtest::Frame const& a, d3dtest::Frame const& b)
{
    int largest = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        for (int shift = 0; shift < 24; shift += 8) {
            int const p = static_cast<int>(a.pixels[i] >> shift & 0xFF);
            int const q = static_cast<int>(b.pixels[i] >> shift & 0xFF);
            largest = std::max(largest, std::abs(p - q));
        }
    }
    return largest;
}

class DrawRoad : public vun2test::GraphicsEngine {
protected:
    static void Background(int rgb)
    {
        Screen.backgroundRed = rgb >> 16 & 0xFF;
        Screen.backgroundGreen = rgb >> 8 & 0xFF;
        Screen.backgroundBlue = rgb & 0xFF;
    }

    // The back screen in kOuter with kBand over rows 110 to 199.
    static void PaintBackground()
    {
        ASSERT_EQ(SelectDrawTarget(DRAW_SCREEN_BACK), 0);
        Background(kOuter);
        ClearDrawScreenRect(nullptr);
        Background(kBand);
        ovkit::RECT const band{0, 110, 800, 200};
        ClearDrawScreenRect(&band);
        Background(0);
    }

    // A 64 x 48 picture file loaded as a graph; black is its transparent colour.
    static RESOURCE_HANDLE LoadPicture(char const* name, int width = 64, int height = 48)
    {
        WriteBytes(name, Png(width, height, PictureRgb));
        return LoadGraphFile(name, 0);
    }

    // Every mode once over the outer colour and once over the band.
    static void DrawModes(RESOURCE_HANDLE graph)
    {
        PaintBackground();
        int x = 20;
        for (int mode : kModes) {
            SetBlendModeParam(mode, 160);
            EXPECT_EQ(PutGraph(x, 20, graph, 1), 0) << mode;
            EXPECT_EQ(PutGraph(x, 130, graph, 1), 0) << mode;
            x += 90;
        }
        SetBlendModeParam(0, 0);
    }

    static d3dtest::Frame Finish()
    {
        FlushVertexBatch();
        EndSceneIfBegun();
        return d3dtest::ReadFrame(D3D9.device);
    }

    // The modes' frame on a profile, with the engine started and ended around it.
    d3dtest::Frame ModesFrame(Direct3D9TestProfile const& profile, int programmable, int nativeSubtract)
    {
        // Each start gets the fixture's settings and a fresh state cache.
        SetHardwareRenderingFlag(1);
        SetDisableDesktopComposition(1);
        SetPresentVBlankWait(0);
        D3D9.extendedUnusable = 0;
        StateCache = DEVICE_STATE_CACHE{};
        Start(profile);
        EXPECT_EQ(D3D9.hardwareMode, 1);
        EXPECT_EQ(D3D9.programmableShaders, programmable);
        EXPECT_EQ(D3D9.nativeSubtract, nativeSubtract);
        RESOURCE_HANDLE const graph = LoadPicture("modes.png");
        EXPECT_NE(graph, -1);
        DrawModes(graph);
        // The shader road really drew with a fixed pixel shader.
        EXPECT_EQ(StateCache.pixelShader != nullptr, programmable == 1);
        d3dtest::Frame frame = Finish();
        DeleteHandle(graph);
        EXPECT_EQ(TerminateEngine(), 0);
        return frame;
    }

    static void Report(char const* what, int largest, d3dtest::Frame const& got, d3dtest::Frame const& wanted,
                       int bound)
    {
        std::printf("%s: largest difference %d\n", what, largest);
        if (largest > bound || std::getenv("VUN2_WRITE_FRAMES") != nullptr) {
            std::printf("frames in %s\n", WriteFrames(what, got, wanted).c_str());
        }
    }
};

Direct3D9TestProfile FixedFunction()
{
    Direct3D9TestProfile profile;
    profile.vertexShaderVersion = 0;
    profile.pixelShaderVersion = 0;
    return profile;
}

}  // namespace

// The stages and the fixed shaders compute the same blend terms; both round
// each product on its own, so they may differ by one step.
TEST_F(DrawRoad, EveryBlendModeDrawsTheSameOnTheStagesAndTheFixedShaders)
{
    d3dtest::Frame const shaders = ModesFrame(Direct3D9TestProfile{}, 1, 1);
    d3dtest::Frame const stages = ModesFrame(FixedFunction(), 0, 1);
    ASSERT_EQ(shaders.pixels.size(), stages.pixels.size());
    int const largest = LargestDifference(shaders, stages);
    Report("modes-shaders-vs-stages", largest, shaders, stages, 1);
    EXPECT_LE(largest, 1);
    // The modes really drew: the copy shows the picture over the outer colour.
    EXPECT_EQ(shaders.At(20 + 1, 20) & 0xFFFFFFu, PictureRgb(1, 0));
    EXPECT_EQ(shaders.At(20, 20) & 0xFFFFFFu, static_cast<std::uint32_t>(kOuter)) << "black is transparent";
}

// Without the reverse-subtract blend the draw inverts the area, adds and
// inverts again: 1 - ((1 - d) + s a) is d - s a exactly, clamped at 0 either
// way; only the product s a is rounded, by each road its own way.
TEST_F(DrawRoad, TheSubtractEmulationGivesWhatTheNativeSubtractGives)
{
    for (bool fixed : {false, true}) {
        SCOPED_TRACE(fixed ? "stages" : "shaders");
        Direct3D9TestProfile native = fixed ? FixedFunction() : Direct3D9TestProfile{};
        Direct3D9TestProfile emulated = native;
        emulated.blendOp = false;
        d3dtest::Frame const wanted = ModesFrame(native, fixed ? 0 : 1, 1);
        d3dtest::Frame const got = ModesFrame(emulated, fixed ? 0 : 1, 0);
        ASSERT_EQ(got.pixels.size(), wanted.pixels.size());
        int const largest = LargestDifference(got, wanted);
        Report(fixed ? "subtract-emulated-stages" : "subtract-emulated-shaders", largest, got, wanted, 1);
        EXPECT_LE(largest, 1);
        // The subtraction happened: the band darkened under the picture.
        std::uint32_t const under = got.At(20 + 3 * 90 + 10, 140);
        EXPECT_LT(under >> 16 & 0xFF, static_cast<std::uint32_t>(kBand >> 16 & 0xFF));
    }
}

// Graphs divided into several textures come back from their file and draw
// the same frame.
TEST_F(DrawRoad, AFrameOfRestoredGraphsEqualsTheFrameBeforeTheLoss)
{
    Direct3D9TestProfile profile;
    profile.maxTextureWidth = 64;
    profile.maxTextureHeight = 64;
    Start(profile);
    RESOURCE_HANDLE const small = LoadPicture("small.png");
    RESOURCE_HANDLE const divided = LoadPicture("divided.png", 150, 100);
    ASSERT_NE(small, -1);
    ASSERT_NE(divided, -1);
    ASSERT_GT(GetGraphRecord(divided, 0)->store->divisionCount, 1);
    auto scene = [&] {
        DrawModes(small);
        EXPECT_EQ(PutGraph(100, 300, divided, 1), 0);
        EXPECT_EQ(PutGraphStretched(300, 300, 600, 500, divided, 0), 0);
        SetBlendModeParam(1, 100);
        EXPECT_EQ(PutGraphRotated(650, 400, 1.0, 0.5, divided, 1, 0), 0);
        SetBlendModeParam(0, 0);
        return Finish();
    };
    d3dtest::Frame const before = scene();

    TestSetDevicesLost(D3DERR_DEVICELOST);
    ASSERT_EQ(DeviceTestCooperativeLevel(), 1);
    ASSERT_EQ(TerminateGraphicsDevice(), 0);
    TestSetDevicesLost(D3D_OK);
    ASSERT_EQ(ReinitializeGraphicsAfterReset(), 0);

    d3dtest::Frame const after = scene();
    ASSERT_EQ(after.pixels.size(), before.pixels.size());
    int const largest = LargestDifference(after, before);
    Report("restored-frame", largest, after, before, 0);
    EXPECT_EQ(largest, 0);
    EXPECT_EQ(after.At(100 + 1, 300) & 0xFFFFFFu, PictureRgb(1, 0)) << "the divided graph drew";
    DeleteHandle(small);
    DeleteHandle(divided);
}

// What is drawn into a screen graph arrives on the back screen, copied.
TEST_F(DrawRoad, ARenderTargetGraphDrawnIntoArrivesOnTheBackScreen)
{
    Start(Direct3D9TestProfile{});
    GRAPH_CREATE_PARAM param;
    InitGraphCreateParamScreen(&param, 32, 0);
    RESOURCE_HANDLE const target = CreateScreenGraphCore(&param, 128, 96, 0, 0, 0);
    RESOURCE_HANDLE const picture = LoadPicture("picture.png");
    ASSERT_NE(target, -1);
    ASSERT_NE(picture, -1);

    int const inside = 0x30A050;
    ASSERT_EQ(SelectDrawTarget(target), 0);
    Background(inside);
    ClearDrawScreenRect(nullptr);
    Background(0);
    EXPECT_EQ(PutGraph(10, 20, picture, 1), 0);
    PaintBackground();
    EXPECT_EQ(PutGraph(300, 150, target, 0), 0);
    d3dtest::Frame const got = Finish();

    d3dtest::Frame wanted{got.width, got.height, {}};
    for (int y = 0; y < got.height; ++y) {
        for (int x = 0; x < got.width; ++x) {
            int const tx = x - 300;
            int const ty = y - 150;
            std::uint32_t rgb = static_cast<std::uint32_t>(y >= 110 && y < 200 ? kBand : kOuter);
            if (tx >= 0 && tx < 128 && ty >= 0 && ty < 96) {
                rgb = static_cast<std::uint32_t>(inside);
                int const px = tx - 10;
                int const py = ty - 20;
                if (px >= 0 && px < 64 && py >= 0 && py < 48 && PictureRgb(px, py) != 0) {
                    rgb = PictureRgb(px, py);
                }
            }
            wanted.pixels.push_back(0xFF000000u | rgb);
        }
    }
    d3dtest::Frame opaque = got;
    for (std::uint32_t& pixel : opaque.pixels) {
        pixel |= 0xFF000000u;
    }
    int const largest = LargestDifference(opaque, wanted);
    Report("render-target-graph", largest, opaque, wanted, 0);
    EXPECT_EQ(largest, 0);
    DeleteHandle(picture);
    DeleteHandle(target);
}
