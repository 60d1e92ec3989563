// Screen graphs drawn into on the rasterising device: two bound at once and
// written by one draw, and a screen graph's depth surface serving as the Z
// buffer of 2D draws into another graph, its depths kept across target changes.
#include <cstdint>
#include <string>
#include <vector>

#include "D3DAssembler.h"
#include "GraphPictures.h"
#include "GraphicsEngineFixture.h"
#include "OvGraphics.h"
#include "OvGraphicsCore.h"
#include "OvGraphicsGraph.h"
#include "OvGraphicsLoad.h"
#include "OvGraphicsSettings.h"
#include "OvGraphicsState.h"
#include "OvGraphicsTarget.h"
#include "OvHandle.h"

using namespace ovkit;
using namespace platform;

namespace {

class RenderTargets : public vun2test::GraphicsEngine {
protected:
    static RESOURCE_HANDLE MakeScreenGraph(int width, int height, int depth = 0)
    {
        GRAPH_CREATE_PARAM param;
        InitGraphCreateParamScreen(&param, 32, 0);
        param.depthSurface = depth;
        return CreateScreenGraphCore(&param, width, height, 0, 0, 0);
    }

    // The graph's texel at (x, y) without its alpha.
    static std::uint32_t Texel(RESOURCE_HANDLE graph, int x, int y)
    {
        int width = 0;
        int height = 0;
        QueryGraphSize(graph, &width, &height);
        std::vector<std::uint32_t> const texels = vun2test::ReadGraphTexels(graph);
        return texels.empty() ? 0xDEADBEEFu : texels[static_cast<std::size_t>(y) * width + x] & 0xFFFFFFu;
    }
};

}  // namespace

// A pixel shader writing two colours fills both screen graphs bound as render
// targets 0 and 1; after the second is let go, both draw onto the back screen.
TEST_F(RenderTargets, TwoScreenGraphsBoundAtOnceTakeOneDrawEach)
{
    Start(Direct3D9TestProfile{});
    ASSERT_GE(D3D9.simultaneousRenderTargets, 2);
    RESOURCE_HANDLE const first = MakeScreenGraph(64, 48);
    RESOURCE_HANDLE const second = MakeScreenGraph(64, 48);
    ASSERT_NE(first, -1);
    ASSERT_NE(second, -1);
    ASSERT_EQ(SelectDrawTarget(first), 0);
    ASSERT_EQ(SetRenderTargetGraph(1, second, 0), 0);
    EXPECT_EQ(GraphicsBase.renderTargets[1], second);
    ClearDrawScreenRect(nullptr);

    std::vector<std::uint32_t> tokens;
    std::string error;
    ASSERT_TRUE(d3dasm::Assemble("ps_2_0\nmov oC0, c10\nmov oC1, c11\n", &tokens, &error)) << error;
    IDirect3DPixelShader9* shader = nullptr;
    ASSERT_EQ(D3D9.device->CreatePixelShader(reinterpret_cast<DWORD const*>(tokens.data()), &shader), D3D_OK);
    float const colours[8] = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f};  // red, blue
    D3D9.device->SetPixelShaderConstantF(10, colours, 2);
    D3D9.device->SetPixelShader(shader);
    D3D9.device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    struct Corner {
        float x, y, z, rhw;
        D3DCOLOR diffuse;
    } const strip[4] = {{7.5f, 3.5f, 0, 1, 0xFFFFFFFF},
                        {39.5f, 3.5f, 0, 1, 0xFFFFFFFF},
                        {7.5f, 23.5f, 0, 1, 0xFFFFFFFF},
                        {39.5f, 23.5f, 0, 1, 0xFFFFFFFF}};
    BeginSceneIfNeeded();
    EXPECT_EQ(D3D9.device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof strip[0]), D3D_OK);
    // Back to what the engine's state cache holds.
    D3D9.device->SetPixelShader(StateCache.pixelShader);
    D3D9.device->SetFVF(StateCache.fvf);
    shader->Release();

    ASSERT_EQ(SetRenderTargetGraph(1, -1, 0), 0);
    EXPECT_EQ(GraphicsBase.renderTargets[1], 0);
    ASSERT_EQ(SelectDrawTarget(DRAW_SCREEN_BACK), 0);
    ClearDrawScreenRect(nullptr);
    EXPECT_EQ(PutGraph(100, 100, first, 0), 0);
    EXPECT_EQ(PutGraph(200, 100, second, 0), 0);
    FlushVertexBatch();
    EndSceneIfBegun();
    d3dtest::Frame const frame = d3dtest::ReadFrame(D3D9.device);
    // The quad covers pixels 8-39 by 4-23 of each graph.
    struct Probe {
        int x, y;
        std::uint32_t rgb;
    } const probes[] = {{100 + 8, 100 + 4, 0xFF0000}, {100 + 39, 100 + 23, 0xFF0000}, {100 + 40, 100 + 10, 0},
                        {200 + 8, 100 + 4, 0x0000FF}, {200 + 39, 100 + 23, 0x0000FF}, {200 + 7, 100 + 10, 0},
                        {200 + 20, 100 + 24, 0}};
    for (Probe const& p : probes) {
        EXPECT_EQ(frame.At(p.x, p.y) & 0xFFFFFFu, p.rgb) << p.x << ", " << p.y;
    }
    if (std::getenv("VUN2_WRITE_FRAMES") != nullptr) {
        std::printf("frames in %s\n", vun2test::WriteFrames("two-targets", frame, frame).c_str());
    }

    // Where the device binds only one target, or the stages have no shader, a second one is refused.
    DeleteHandle(first);
    DeleteHandle(second);
    EXPECT_EQ(TerminateEngine(), 0);
    for (int fixed = 0; fixed < 2; ++fixed) {
        Direct3D9TestProfile profile;
        if (fixed == 1) {
            profile.vertexShaderVersion = 0;
            profile.pixelShaderVersion = 0;
        } else {
            profile.simultaneousRenderTargets = 1;
        }
        StateCache = DEVICE_STATE_CACHE{};
        Start(profile);
        RESOURCE_HANDLE const graph = MakeScreenGraph(64, 48);
        EXPECT_EQ(SetRenderTargetGraph(1, graph, 0), -1) << fixed;
        EXPECT_EQ(GraphicsBase.renderTargets[1], 0);
        DeleteHandle(graph);
        EXPECT_EQ(TerminateEngine(), 0);
    }
}

// 2D draws test and write the depth of the screen graph made the Z buffer:
// a nearer draw hides a farther one drawn later, and the depths stay in that
// surface while another target is drawn into.
TEST_F(RenderTargets, AScreenGraphsDepthSurfaceIsTheZBufferOfTwoDimensionalDraws)
{
    Start(Direct3D9TestProfile{});
    RESOURCE_HANDLE const depth = MakeScreenGraph(128, 96, 1);
    RESOURCE_HANDLE const target = MakeScreenGraph(128, 96);
    RESOURCE_HANDLE const picture = vun2test::MakeGraph(40, 30);
    ASSERT_NE(depth, -1);
    ASSERT_NE(target, -1);
    ASSERT_NE(picture, -1);
    ASSERT_EQ(SetDrawScreenZBuffer(depth), 0);
    ASSERT_EQ(SelectDrawTarget(target), 0);
    ClearDrawScreenRect(nullptr);  // colour and depth 1.0
    GraphicsBase.z2D = Z_SETTINGS{1, 1, static_cast<int>(D3DCMP_LESS), 0};
    StateCache.drawStateChanged = 1;

    auto draw = [&](int x, int y, float z, int red, int green, int blue) {
        GraphicsBase.draw.depth2D = z;
        SetBrightColor(red, green, blue);
        EXPECT_EQ(PutGraph(x, y, picture, 0), 0);
    };
    draw(10, 10, 0.25f, 255, 0, 0);   // red, near
    draw(30, 20, 0.5f, 0, 255, 0);    // green, farther: only outside red shows
    draw(60, 50, 0.75f, 0, 0, 255);   // blue, farthest, apart from both at first

    // The back screen has the default Z buffer: the nearest depth written
    // there where white comes next must not reach the graph's.
    ASSERT_EQ(SelectDrawTarget(DRAW_SCREEN_BACK), 0);
    draw(25, 25, 0.0f, 255, 255, 255);
    ASSERT_EQ(SelectDrawTarget(target), 0);
    draw(25, 25, 0.4f, 255, 255, 255);  // between red and green
    GraphicsBase.z2D.use = 0;
    GraphicsBase.draw.depth2D = 0.0f;
    SetBrightColor(255, 255, 255);
    StateCache.drawStateChanged = 1;
    ASSERT_EQ(SelectDrawTarget(DRAW_SCREEN_BACK), 0);

    auto only = [](std::uint32_t rgb, int shift) { return rgb & (0xFFu << shift); };
    // Red kept its place against the later, farther green and white.
    EXPECT_EQ(only(Texel(target, 15, 15), 8), 0u) << "red";
    EXPECT_NE(only(Texel(target, 15, 15), 16), 0u);
    EXPECT_EQ(only(Texel(target, 35, 25), 8), 0u) << "red over green";
    EXPECT_EQ(only(Texel(target, 40, 35), 8), 0u) << "red over green and white";
    // White, drawn last, went over the farther green and blue only.
    EXPECT_EQ(Texel(target, 35, 45), vun2test::PicturePixel(10, 20)) << "white over green";
    EXPECT_EQ(Texel(target, 62, 52), vun2test::PicturePixel(37, 27)) << "white over blue";
    EXPECT_EQ(only(Texel(target, 66, 45), 16), 0u) << "green beside white";
    EXPECT_NE(only(Texel(target, 66, 45), 8), 0u);
    EXPECT_NE(only(Texel(target, 70, 60), 0), 0u) << "blue";
    EXPECT_EQ(only(Texel(target, 70, 60), 16), 0u);
    DeleteHandle(picture);
    DeleteHandle(target);
    DeleteHandle(depth);
}

// A game reads the screen back every frame: the read's two surfaces are made
// once for a size, each capture still reads what the screen holds then, and
// a lost device takes them with it.
TEST_F(RenderTargets, CapturesOfOneSizeMakeTheirReadBackSurfacesOnce)
{
    Start(Direct3D9TestProfile{});
    D3D9.backBufferLock = 0;  // the road through a render target
    RESOURCE_HANDLE const graph = CreateScreenGraph(40, 30, 0);
    RESOURCE_HANDLE const small = CreateScreenGraph(20, 20, 0);
    ASSERT_NE(graph, -1);
    ASSERT_NE(small, -1);
    ASSERT_EQ(SelectDrawTarget(DRAW_SCREEN_BACK), 0);
    auto capture = [](RESOURCE_HANDLE into, int width, int height, int rgb) {
        Screen.backgroundRed = rgb >> 16 & 0xFF;
        Screen.backgroundGreen = rgb >> 8 & 0xFF;
        Screen.backgroundBlue = rgb & 0xFF;
        ClearDrawScreenRect(nullptr);
        EXPECT_EQ(CaptureScreenToGraph(10, 10, 10 + width, 10 + height, into), 0);
        return Texel(into, width - 1, height - 1);
    };
    int const made = TestD3D9StepCalls(D3D9Step::CreateRenderTarget);
    EXPECT_EQ(capture(graph, 40, 30, 0x102030), 0x102030u);
    EXPECT_EQ(capture(graph, 40, 30, 0x405060), 0x405060u) << "read afresh";
    EXPECT_EQ(TestD3D9StepCalls(D3D9Step::CreateRenderTarget) - made, 1);
    EXPECT_EQ(capture(small, 20, 20, 0x708090), 0x708090u);
    EXPECT_EQ(capture(graph, 40, 30, 0x112233), 0x112233u);
    EXPECT_EQ(TestD3D9StepCalls(D3D9Step::CreateRenderTarget) - made, 3) << "one pair for one size at a time";

    TestSetDevicesLost(D3DERR_DEVICELOST);
    ASSERT_EQ(DeviceTestCooperativeLevel(), 1);
    ASSERT_EQ(TerminateGraphicsDevice(), 0);
    EXPECT_EQ(TestLiveDirect3DObjects(), 0) << "no surface outlives the device";
    TestSetDevicesLost(D3D_OK);
    ASSERT_EQ(ReinitializeGraphicsAfterReset(), 0);
    EXPECT_EQ(capture(graph, 40, 30, 0x445566), 0x445566u);
    Screen.backgroundRed = Screen.backgroundGreen = Screen.backgroundBlue = 0;
    DeleteHandle(graph);
    DeleteHandle(small);
}
