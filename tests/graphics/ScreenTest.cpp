// Draw targets on the stand-in: what SelectDrawTarget refuses before it
// changes anything, screen graphs as targets with their surface, depth
// surface and draw area, further render targets and the destination copy,
// the clear with its Z-only second pass, work textures, and reading the draw
// screen back by lock (both roads) and by capture into graphs, with the
// pixels read back from the device.
#include <cstring>
#include <string>
#include <vector>

#include "GraphicsEngineFixture.h"
#include "OvGraphicsGraph.h"
#include "OvGraphicsLoad.h"
#include "OvGraphicsTarget.h"
#include "OvHandle.h"

using namespace ovkit;
using namespace platform;

namespace {

// Fixture for the draw-target tests. The helpers read the bindings back from the device and the
// draw area from the engine's own state, so a test can catch the two drifting apart. Those that
// touch D3D9.device need a Start that left a device behind.
class Screens : public vun2test::GraphicsEngine {
protected:
    // A graph made as a draw screen.
    static RESOURCE_HANDLE MakeScreenGraph(int width, int height, int alpha = 0, int depth = 0)
    {
        GRAPH_CREATE_PARAM param;
        InitGraphCreateParamScreen(&param, 32, alpha);
        param.depthSurface = depth;
        return CreateScreenGraphCore(&param, width, height, alpha, 0, 0);
    }

    // The record is used without a null check, so the graph has to be alive, and the reference
    // reaches into its store, so it must not be kept past DeleteHandle. Taking divisions[0] is
    // enough because these graphs are small enough for one texture.
    static GRAPH_TEXTURE_DIVISION const& Texture(RESOURCE_HANDLE graph)
    {
        return GetGraphRecord(graph, 1)->store->divisions[0];
    }

    // GetRenderTarget adds a reference to the surface it hands out. It is given back at once so
    // that the tests leave the object counts as they were, which makes the result a pointer to
    // compare and not one to own. An index with nothing bound fails the call and reads as nullptr.
    static IDirect3DSurface9* BoundTarget(DWORD index)
    {
        IDirect3DSurface9* surface = nullptr;
        if (SUCCEEDED(D3D9.device->GetRenderTarget(index, &surface))) {
            surface->Release();
        }
        return surface;
    }

    static IDirect3DSurface9* BoundDepth()
    {
        IDirect3DSurface9* surface = nullptr;
        if (SUCCEEDED(D3D9.device->GetDepthStencilSurface(&surface))) {
            surface->Release();
        }
        return surface;
    }

    // The four edges as one string, left top right bottom, so that a single comparison covers them
    // and a failure prints the whole rectangle.
    static std::string Area()
    {
        platform::RECT const& a = GraphicsBase.draw.drawArea;
        return std::to_string(a.left) + " " + std::to_string(a.top) + " " + std::to_string(a.right) + " " +
               std::to_string(a.bottom);
    }

    // Matches at position 0 only. The space at the end of a name such as "Clear " belongs to the
    // match and keeps out calls whose names merely begin the same way. The lines stay in the order
    // they were logged, which the clear test relies on.
    static std::vector<std::string> CallsNamed(char const* name)
    {
        std::vector<std::string> out;
        for (std::string const& line : TestDeviceCallLog(D3D9.device)) {
            if (line.rfind(name, 0) == 0) {
                out.push_back(line);
            }
        }
        return out;
    }

    // Paints the back screen: the outer colour, and the inner one over (100, 50)-(140, 70).
    static void Paint(int outer, int inner)
    {
        // Painting goes through the current target, so the back screen is selected first. It stays
        // selected afterwards, and a test that had a graph as target must select it again.
        SelectDrawTarget(DRAW_SCREEN_BACK);
        auto background = [](int rgb) {
            Screen.backgroundRed = rgb >> 16 & 0xFF;
            Screen.backgroundGreen = rgb >> 8 & 0xFF;
            Screen.backgroundBlue = rgb & 0xFF;
        };
        // The whole screen comes first and the rectangle second; the other way round the outer
        // colour would cover the inner one. With inner 0xC01080 the background is split into red
        // 0xC0, green 0x10 and blue 0x80.
        background(outer);
        ClearDrawScreenRect(nullptr);
        background(inner);
        ovkit::RECT const rect{100, 50, 140, 70};
        ClearDrawScreenRect(&rect);
        background(0);
    }

    // The colour Paint left at screen position (x, y).
    static std::uint32_t Painted(int x, int y, int outer, int inner)
    {
        // Half-open like the rectangle Paint clears: (139, 69) is still inner, (140, 69) and (139,
        // 70) are outer. The top byte is zero, so readers mask theirs off before comparing.
        return static_cast<std::uint32_t>(x >= 100 && x < 140 && y >= 50 && y < 70 ? inner : outer);
    }

    // Expects four bytes to a pixel. The row offset is computed as a signed value, so an image
    // whose pitch is negative is walked correctly too. The top byte is dropped because Painted
    // carries no alpha.
    static std::uint32_t ImagePixel(BASE_IMAGE const& image, int x, int y)
    {
        std::uint32_t value = 0;
        std::memcpy(&value, static_cast<std::uint8_t const*>(image.pixels) + static_cast<std::ptrdiff_t>(y) * image.pitch + x * 4, 4);
        return value & 0xFFFFFFu;
    }

    // Pixels of the graph's first texture that differ from Paint's at screen (x0 + x, y0 + y).
    static int WrongTexels(RESOURCE_HANDLE graph, int x0, int y0, int outer, int inner)
    {
        // The loops run over the graph's size and step by the pitch of the read-back, since the
        // texture may be larger than the picture in it. With x0 = 90 and y0 = 40, texel (10, 10)
        // is compared with screen position (100, 50), the first inner pixel.
        GRAPH_RECORD const* record = GetGraphRecord(graph, 0);
        std::vector<std::uint8_t> bytes;
        UINT pitch = 0;
        EXPECT_TRUE(TestReadTextureLevel(record->store->divisions[0].texture, 0, 0, &bytes, &pitch));
        int wrong = 0;
        for (int y = 0; y < record->height; ++y) {
            for (int x = 0; x < record->width; ++x) {
                std::uint32_t got = 0;
                std::memcpy(&got, bytes.data() + static_cast<std::size_t>(y) * pitch + static_cast<std::size_t>(x) * 4, 4);
                wrong += (got & 0xFFFFFFu) != Painted(x0 + x, y0 + y, outer, inner) ? 1 : 0;
            }
        }
        return wrong;
    }
};

}  // namespace

// ---------------------------------------------------------------- selecting targets

TEST_F(Screens, RefusedTargetsChangeNothing)
{
    EXPECT_EQ(SelectDrawTarget(DRAW_SCREEN_BACK), -1) << "before start-up";
    Start(Recording());
    RESOURCE_HANDLE const plain = CreateScreenGraph(64, 32, 0);
    RESOURCE_HANDLE const gone = MakeScreenGraph(64, 32);
    ASSERT_NE(plain, -1);
    ASSERT_EQ(DeleteHandle(gone), 0);
    ASSERT_EQ(SelectDrawTarget(DRAW_SCREEN_BACK), 0);
    // A narrowed area makes a silent reset visible: had a refused call gone as far as setting the
    // target's area, Area() would no longer read 10 10 50 50.
    SetDrawAreaRect(10, 10, 50, 50);
    TestClearDeviceCallLog(D3D9.device);
    // In turn a graph not made as a draw screen, a deleted one, a number no graph here was given,
    // and special values that name no screen. -5 is accepted further down, so -6 lies just outside
    // the accepted values.
    for (RESOURCE_HANDLE const target : {plain, gone, 12345, -1, -6, 0}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(SelectDrawTarget(target), -1);
        EXPECT_EQ(GetDrawTarget(), DRAW_SCREEN_BACK);
        EXPECT_EQ(Area(), "10 10 50 50");
    }
    // The log was emptied right before the loop, so an empty log means each refusal came before
    // the first device call.
    EXPECT_TRUE(TestDeviceCallLog(D3D9.device).empty());
    // The other screen handles are the back screen.
    EXPECT_EQ(SelectDrawTarget(-3), 0);
    EXPECT_EQ(BoundTarget(0), D3D9.backBuffer);
    EXPECT_EQ(SelectDrawTarget(-5), 0);
}

TEST_F(Screens, OnTheMemoryScreenGraphsWithAlphaAreNoTargets)
{
    // The flag has to be cleared before Start, because start-up decides between the device and the
    // memory screen.
    SetHardwareRenderingFlag(0);
    Start(Small());
    RESOURCE_HANDLE const alpha = MakeScreenGraph(64, 32, 1);
    RESOURCE_HANDLE const opaque = CreateScreenGraph(64, 32, 0);
    ASSERT_NE(alpha, -1);
    ASSERT_NE(opaque, -1);
    // The refusal must leave the memory screen as target. The opaque graph is accepted next, and
    // drawing then goes to its softImage, with the area taking the graph's 64 by 32.
    EXPECT_EQ(SelectDrawTarget(alpha), -1);
    EXPECT_EQ(SoftwarePath.drawTarget, &SoftwarePath.screen);
    EXPECT_EQ(SelectDrawTarget(opaque), 0);
    EXPECT_EQ(SoftwarePath.drawTarget, &GetGraphRecord(opaque, 0)->softImage);
    EXPECT_EQ(Area(), "0 0 64 32");
    // Clearing reaches the graph's image.
    Screen.backgroundRed = 0x12;
    ClearDrawScreenRect(nullptr);
    Screen.backgroundRed = 0;
    MEMIMG const& image = GetGraphRecord(opaque, 0)->softImage;
    // Index 5 is the sixth pixel of the top row. A red of 0x12 with no green or blue lands in bits
    // 16 to 23, hence 0x120000; the top byte is left out of the comparison.
    EXPECT_EQ(reinterpret_cast<std::uint32_t const*>(image.pixels)[5] & 0xFFFFFFu, 0x120000u);
    EXPECT_EQ(SelectDrawTarget(DRAW_SCREEN_BACK), 0);
    EXPECT_EQ(SoftwarePath.drawTarget, &SoftwarePath.screen);
}

// Walks one sequence of selections in which each step depends on the area and depth surface left
// by the one before, so the order of the blocks matters. a and b share a size, wide differs only
// in width, and b alone asks for a depth surface.
TEST_F(Screens, ScreenGraphTargetsBindTheirSurfaceAndDepthAndKeepTheAreaBySize)
{
    Start(Recording());
    RESOURCE_HANDLE const a = MakeScreenGraph(200, 100);
    RESOURCE_HANDLE const b = MakeScreenGraph(200, 100, 0, 1);
    RESOURCE_HANDLE const wide = MakeScreenGraph(300, 100);
    RESOURCE_HANDLE const plain = CreateScreenGraph(200, 100, 0);
    ASSERT_NE(a, -1);
    ASSERT_NE(b, -1);
    ASSERT_NE(wide, -1);
    ASSERT_NE(Texture(b).depthSurface, nullptr);
    ASSERT_NE(D3D9.zBuffer, nullptr);
    ASSERT_EQ(SelectDrawTarget(DRAW_SCREEN_BACK), 0);
    SetDrawAreaRect(10, 10, 50, 50);

    // Another size: the area becomes the whole target.
    EXPECT_EQ(SelectDrawTarget(a), 0);
    EXPECT_EQ(GetDrawTarget(), a);
    EXPECT_EQ(BoundTarget(0), Texture(a).surfaces[0]);
    EXPECT_EQ(BoundDepth(), D3D9.zBuffer) << "no depth surface of its own: the default covers it";
    EXPECT_EQ(Area(), "0 0 200 100");
    EXPECT_EQ(StateCache.viewport.Width, 200u);

    // The same size keeps a narrowed area; b brings its own depth surface.
    SetDrawAreaRect(5, 5, 20, 20);
    // a and b are both 200 by 100, so the area 5 5 20 20 survives the change of target. The step
    // before went from 800x600 to 200x100 and therefore reset it.
    EXPECT_EQ(SelectDrawTarget(b), 0);
    EXPECT_EQ(BoundTarget(0), Texture(b).surfaces[0]);
    EXPECT_EQ(BoundDepth(), Texture(b).depthSurface);
    EXPECT_EQ(Area(), "5 5 20 20");

    // b's depth as Z buffer serves every target it covers.
    EXPECT_EQ(SetDrawScreenZBuffer(a), -1) << "no depth surface";
    EXPECT_EQ(SetDrawScreenZBuffer(plain), -1) << "not a screen";
    EXPECT_EQ(SetDrawScreenZBuffer(b), 0);
    // a has no depth surface, and the one lent by b is exactly its size, so it is bound in place
    // of the default Z buffer.
    EXPECT_EQ(SelectDrawTarget(a), 0);
    EXPECT_EQ(BoundDepth(), Texture(b).depthSurface);
    // 300 columns do not fit b's 200, so the default is bound for this target. The choice of b as
    // Z buffer is dropped only by the SetDrawScreenZBuffer call at the end of this block.
    EXPECT_EQ(SelectDrawTarget(wide), 0);
    EXPECT_EQ(BoundDepth(), D3D9.zBuffer) << "b is too narrow for it";
    EXPECT_EQ(SelectDrawTarget(DRAW_SCREEN_BACK), 0);
    EXPECT_EQ(BoundTarget(0), D3D9.backBuffer);
    EXPECT_EQ(BoundDepth(), D3D9.zBuffer);
    EXPECT_EQ(Area(), "0 0 800 600");
    EXPECT_EQ(SetDrawScreenZBuffer(DRAW_SCREEN_BACK), 0);

    // Deleting the target gives it back to the front screen.
    ASSERT_EQ(SelectDrawTarget(a), 0);
    // a has to be the current target here, as the deletion must unbind a surface that is about to
    // go away. The engine reports the front screen afterwards, and that one is drawn into the back
    // buffer as well.
    ASSERT_EQ(DeleteHandle(a), 0);
    EXPECT_EQ(GetDrawTarget(), DRAW_SCREEN_FRONT);
    EXPECT_EQ(BoundTarget(0), D3D9.backBuffer);
}

TEST_F(Screens, FurtherRenderTargetsAndTheDestinationCopy)
{
    Start(Recording());
    RESOURCE_HANDLE const alpha = MakeScreenGraph(200, 100, 1);
    RESOURCE_HANDLE const other = MakeScreenGraph(200, 100);
    RESOURCE_HANDLE const plain = CreateScreenGraph(200, 100, 0);
    ASSERT_NE(alpha, -1);
    ASSERT_NE(other, -1);

    // A target with alpha copies through a work texture of its size.
    EXPECT_EQ(SelectDrawTarget(alpha), 0);
    // The copy is on because the target was made with alpha. The opaque graph selected at the end
    // of the test turns it off again.
    EXPECT_EQ(GraphicsBase.draw.destinationCopy, 1);
    // Asking with the target's size and slot 0 returns the work texture that the selection already
    // made, which is how the test gets at it. 200 by 100 is rounded up to 256 by 256, so invWidth
    // is 1/256, a value a float holds exactly and that can be compared with ==.
    RESOURCE_HANDLE const work = GetWorkTexture(200, 100, 0);
    ASSERT_NE(work, -1);
    EXPECT_EQ(DestinationCopy.workTexture, Texture(work).texture);
    EXPECT_EQ(DestinationCopy.targetSurface, Texture(alpha).surfaces[0]);
    EXPECT_EQ(DestinationCopy.invWidth, 1.0f / 256.0f);

    // A second render target ends it; unbinding brings it back.
    EXPECT_EQ(SetRenderTargetGraph(1, other, 0), 0);
    EXPECT_EQ(BoundTarget(1), Texture(other).surfaces[0]);
    EXPECT_EQ(GraphicsBase.draw.destinationCopy, 0);
    // Refused because the graph was not made as a draw screen. The two calls after it try the
    // indices just outside the valid range 0 to 3.
    EXPECT_EQ(SetRenderTargetGraph(1, plain, 0), -1);
    EXPECT_EQ(SetRenderTargetGraph(4, other, 0), -1) << "the device binds four";
    EXPECT_EQ(SetRenderTargetGraph(-1, other, 0), -1);
    // A graph of -1 unbinds the index. The target with alpha is still selected at index 0, so the
    // destination copy has to come back without another SelectDrawTarget.
    EXPECT_EQ(SetRenderTargetGraph(1, -1, 0), 0);
    EXPECT_EQ(BoundTarget(1), nullptr);
    EXPECT_EQ(GraphicsBase.draw.destinationCopy, 1);
    // Index 0 is the draw target.
    EXPECT_EQ(SetRenderTargetGraph(0, other, 0), 0);
    EXPECT_EQ(GetDrawTarget(), other);
    EXPECT_EQ(GraphicsBase.draw.destinationCopy, 0);
}

TEST_F(Screens, WorkTexturesArePowersOfTwoKeptForLaterCalls)
{
    Start(Recording());
    // The longer side decides: 300 is rounded up to 512 and both sides take that value, so the
    // height is 512 and not 256.
    RESOURCE_HANDLE const work = GetWorkTexture(300, 200, 0);
    ASSERT_NE(work, -1);
    int width = 0;
    int height = 0;
    QueryGraphSize(work, &width, &height);
    EXPECT_EQ(width, 512);
    EXPECT_EQ(height, 512);
    EXPECT_EQ(GetGraphRecord(work, 0)->store->key.bytes[KEY_DRAW_TARGET], 1);
    EXPECT_EQ(GetWorkTexture(300, 200, 0), work);
    // 512 is already a power of two and stays as it is, so 512 by 1 asks for the same 512 square
    // as 300 by 200 and gets the same handle. Slot 1 keeps a texture of its own for the same size.
    EXPECT_EQ(GetWorkTexture(512, 1, 0), work);
    RESOURCE_HANDLE const second = GetWorkTexture(300, 200, 1);
    EXPECT_NE(second, work);
    // A small request is not served from a larger texture that happens to exist; each rounded size
    // has its own.
    EXPECT_EQ(GetWorkTexture(1, 1, 0) != work, true);
    EXPECT_EQ(GetWorkTexture(40000, 1, 0), -1) << "past 2^15";
    EXPECT_EQ(GetWorkTexture(8, 8, 2), -1);

    // The failure needs a size not made so far, as a kept texture would be returned without a
    // CreateTexture call. 1000 is rounded up to 1024, which is the size the log names.
    TestFailD3D9Step(D3D9Step::CreateTexture, 1);
    EXPECT_EQ(GetWorkTexture(1000, 10, 0), -1);
    EXPECT_TRUE(Logged("作業用描画可能テクスチャの作成に失敗しました Size:1024x1024"));
    // A deleted work texture is made again.
    ASSERT_EQ(DeleteHandle(work), 0);
    // The kept handle is stale after the deletion. The call has to notice this and make a new
    // texture, so the number returned must differ from the old one.
    RESOURCE_HANDLE const again = GetWorkTexture(300, 200, 0);
    EXPECT_NE(again, -1);
    EXPECT_NE(again, work);
}

// ---------------------------------------------------------------- clearing

TEST_F(Screens, ClearingClearsTheTargetAndThenTheDepth)
{
    Start(Recording());
    ASSERT_EQ(SelectDrawTarget(DRAW_SCREEN_BACK), 0);
    SetDrawAreaRect(10, 10, 300, 200);
    Screen.backgroundRed = 0x10;
    Screen.backgroundGreen = 0x20;
    Screen.backgroundBlue = 0x30;
    struct Case {
        ovkit::RECT const* rect;
        char const* count;
    };
    ovkit::RECT const part{10, 20, 30, 40};
    ovkit::RECT const leftOutside{-1, 20, 30, 40};
    // A null rectangle and one starting left of the screen both give a count of 0, so the whole
    // target is cleared; a rectangle inside is passed on as one rectangle.
    for (Case const c : {Case{nullptr, "0"}, Case{&part, "1"}, Case{&leftOutside, "0"}}) {
        TestClearDeviceCallLog(D3D9.device);
        EXPECT_EQ(ClearDrawScreenRect(c.rect), 0);
        // After the count come the flags, the colour, the depth and the stencil value. Flag 1 is
        // the colour target and 2 the Z buffer, so two separate calls are expected, colour first.
        // The colour 00102030 is red 0x10, green 0x20 and blue 0x30 with a zero alpha.
        EXPECT_EQ(CallsNamed("Clear "), (std::vector<std::string>{std::string("Clear ") + c.count + " 1 00102030 1 0",
                                                                   std::string("Clear ") + c.count + " 2 00000000 1 0"}));
        EXPECT_EQ(StateCache.viewport.X, 10u) << "the viewport is the draw area again";
        // 300 - 10 = 290. Even the clears of the whole target must leave the viewport on the
        // narrowed area, or later drawing would run past it.
        EXPECT_EQ(StateCache.viewport.Width, 290u);
    }
    Screen.backgroundRed = Screen.backgroundGreen = Screen.backgroundBlue = 0;
}

TEST_F(Screens, TheFlipPresentsOnceAndRefusesAfterAnEndRequest)
{
    Start(Recording());
    int const before = TestPresentedFrames(D3D9.device);
    EXPECT_EQ(FlipScreen(), 0);
    EXPECT_EQ(TestPresentedFrames(D3D9.device), before + 1);
    EXPECT_EQ(IsInFlip(), 0);
    SetEndRequest();
    // With an end requested the flip fails before it presents: the last check still finds before +
    // 1, the one frame of the first flip.
    EXPECT_EQ(FlipScreen(), -1);
    ClearEndRequest();
    EXPECT_EQ(TestPresentedFrames(D3D9.device), before + 1);
}

TEST_F(Screens, TheRefreshFlipInFullScreenMovesTheBackScreenToASubBackBuffer)
{
    // The window mode is chosen before Start so that the device is created for full screen; the
    // assertion below makes sure of it before the rest is trusted.
    ChangeWindowMode(0);
    Start(Recording());
    ASSERT_EQ(IsFullScreenMode(), 1);
    ASSERT_EQ(SelectDrawTarget(DRAW_SCREEN_BACK), 0);
    ASSERT_EQ(D3D9.subBackBuffer, nullptr);
    EXPECT_EQ(FlipScreenForRefresh(), 0);
    ASSERT_NE(D3D9.subBackBuffer, nullptr);
    EXPECT_EQ(BoundTarget(0), D3D9.subBackBuffer);
    // From now on the screens are drawn there; a graph target keeps its own surface.
    RESOURCE_HANDLE const graph = MakeScreenGraph(64, 32);
    ASSERT_EQ(SelectDrawTarget(graph), 0);
    EXPECT_EQ(BoundTarget(0), Texture(graph).surfaces[0]);
    // A second refresh flip while a graph is the target. It must not rebind index 0 to the sub
    // back buffer, or drawing meant for the graph would land on the screen.
    EXPECT_EQ(FlipScreenForRefresh(), 0);
    EXPECT_EQ(BoundTarget(0), Texture(graph).surfaces[0]);
    ASSERT_EQ(SelectDrawTarget(DRAW_SCREEN_FRONT), 0);
    EXPECT_EQ(BoundTarget(0), D3D9.subBackBuffer);
}

// ---------------------------------------------------------------- reading the screen back

TEST_F(Screens, LockingChecksTheRectangleAndReadsOnBothRoads)
{
    Start(Direct3D9TestProfile{});
    int const outer = 0x204060;
    int const inner = 0xC01080;
    Paint(outer, inner);
    struct Case {
        platform::RECT rect;
        int result;
    };
    // The refused rectangles are an empty one, one starting left of the screen, ones a pixel past
    // the right and bottom edges of 800 by 600, and one with its edges reversed. Of the good ones,
    // the first touches the far corner and the second overlaps the painted inner rectangle by 5
    // pixels on each side, so both colours are read.
    Case const cases[] = {
        {{0, 0, 0, 10}, -1},     {{-1, 0, 10, 10}, -1},   {{0, 0, 801, 10}, -1},    {{0, 0, 10, 601}, -1},
        {{5, 5, 4, 10}, -1},     {{790, 590, 800, 600}, 0}, {{95, 45, 145, 75}, 0}, {{0, 0, 800, 600}, 0},
    };
    for (int direct = 1; direct >= 0; --direct) {
        SCOPED_TRACE(direct != 0 ? "locked in place" : "through a render target");
        // Device set-up fills this flag from its own read test. It is overwritten here so that
        // both ways of reading run on the same device.
        D3D9.backBufferLock = direct;
        for (Case const& c : cases) {
            SCOPED_TRACE(std::to_string(c.rect.left) + " " + std::to_string(c.rect.top) + " " +
                         std::to_string(c.rect.right) + " " + std::to_string(c.rect.bottom));
            int const targets = TestD3D9StepCalls(D3D9Step::CreateRenderTarget);
            BASE_IMAGE image{};
            ASSERT_EQ(LockDrawScreenBuffer(&c.rect, &image, -1, -1, 1, 0), c.result);
            if (c.result != 0) {
                continue;
            }
            // The render target made for the copy tells the roads apart: a lock in place makes
            // none, the other road makes one for each lock.
            EXPECT_EQ(TestD3D9StepCalls(D3D9Step::CreateRenderTarget) - targets, direct != 0 ? 0 : 1);
            EXPECT_EQ(image.width, c.rect.right - c.rect.left);
            EXPECT_EQ(image.height, c.rect.bottom - c.rect.top);
            EXPECT_EQ(image.format.bitsPerPixel, 32);
            int wrong = 0;
            for (int y = 0; y < image.height; ++y) {
                for (int x = 0; x < image.width; ++x) {
                    wrong += ImagePixel(image, x, y) != Painted(c.rect.left + x, c.rect.top + y, outer, inner) ? 1 : 0;
                }
            }
            EXPECT_EQ(wrong, 0);
            // A rectangle that would be accepted on its own, so the refusal can only come from the
            // lock still held. The release after it is needed before the next case can lock.
            platform::RECT const again{0, 0, 1, 1};
            BASE_IMAGE second{};
            EXPECT_EQ(LockDrawScreenBuffer(&again, &second, -1, -1, 1, 0), -1) << "one lock at a time";
            EXPECT_EQ(ReleaseDrawScreenLock(), 0);
        }
    }
    // A lock in place that fails takes the other road.
    D3D9.backBufferLock = 1;
    // Only one LockRect fails, the one on the back buffer; the lock on the render target that
    // follows succeeds. The extra CreateRenderTarget counted below shows that the other road was
    // taken although the flag still asks for a lock in place.
    TestFailD3D9Step(D3D9Step::LockRect, 1);
    int const targets = TestD3D9StepCalls(D3D9Step::CreateRenderTarget);
    platform::RECT const rect{100, 50, 101, 51};
    BASE_IMAGE image{};
    ASSERT_EQ(LockDrawScreenBuffer(&rect, &image, DRAW_SCREEN_BACK, -1, 1, 0), 0);
    EXPECT_EQ(ImagePixel(image, 0, 0), static_cast<std::uint32_t>(inner));
    ReleaseDrawScreenLock();
    EXPECT_EQ(TestD3D9StepCalls(D3D9Step::CreateRenderTarget) - targets, 1);
    // A graph screen is checked against its own size.
    RESOURCE_HANDLE const graph = MakeScreenGraph(200, 100);
    // 201 columns would fit the 800 of the screen, so the refusal shows that the graph's own width
    // of 200 is what counts.
    platform::RECT const wider{0, 0, 201, 10};
    platform::RECT const whole{0, 0, 200, 100};
    EXPECT_EQ(LockDrawScreenBuffer(&wider, &image, graph, 0, 1, 0), -1);
    EXPECT_EQ(LockDrawScreenBuffer(&whole, &image, graph, 0, 1, 0), 0);
    ReleaseDrawScreenLock();
}

TEST_F(Screens, CapturesCheckTheSizeAndFillGraphsOnEveryRoad)
{
    Start(Direct3D9TestProfile{});
    RESOURCE_HANDLE const graph = CreateScreenGraph(60, 40, 0);
    RESOURCE_HANDLE const narrow = CreateScreenGraph(59, 40, 0);
    RESOURCE_HANDLE const target = MakeScreenGraph(60, 40);
    ASSERT_NE(graph, -1);
    ASSERT_NE(narrow, -1);
    ASSERT_NE(target, -1);
    ASSERT_EQ(GetGraphRecord(graph, 0)->store->key.bytes[KEY_DRAW_TARGET], 0);
    EXPECT_EQ(SelectDrawTarget(graph), -1) << "a screen graph of CreateScreenGraph is no draw target";

    // Wrong sizes copy nothing.
    Paint(0x112233, 0x445566);
    // The source is 150 - 90 = 60 by 80 - 40 = 40, one column more than narrow has. The next call
    // is one row too tall for graph, and the one after has the right size but reaches past 800 by
    // 600.
    EXPECT_EQ(CaptureScreenToGraph(90, 40, 150, 80, narrow, 0), -1);
    EXPECT_EQ(CaptureScreenToGraph(90, 40, 150, 81, graph, 0), -1);
    EXPECT_EQ(CaptureScreenToGraph(790, 590, 850, 630, graph, 0), -1) << "outside the screen";
    EXPECT_EQ(CaptureScreenToGraph(90, 40, 150, 80, 12345, 0), -1);

    // Lock and transfer, on both lock roads, and a device copy into a draw screen.
    int outer = 0x204060;
    int inner = 0xC01080;
    for (int direct = 1; direct >= 0; --direct) {
        SCOPED_TRACE(direct != 0 ? "locked in place" : "through a render target");
        D3D9.backBufferLock = direct;
        Paint(outer, inner);
        int const targets = TestD3D9StepCalls(D3D9Step::CreateRenderTarget);
        EXPECT_EQ(CaptureScreenToGraph(90, 40, 150, 80, graph, 1), 0);
        EXPECT_EQ(TestD3D9StepCalls(D3D9Step::CreateRenderTarget) - targets, direct != 0 ? 0 : 1);
        EXPECT_EQ(WrongTexels(graph, 90, 40, outer, inner), 0);
        // The colours change places between the passes, so texels left over from the first road
        // would count as wrong in the second. After two swaps the variables hold their first
        // values again, while the screen still shows the pair reversed, which is why the checks
        // below pass inner before outer.
        std::swap(outer, inner);
    }
    // target is a draw screen, so the device can copy into it directly: one StretchRect is
    // expected.
    int const stretches = TestD3D9StepCalls(D3D9Step::StretchRect);
    EXPECT_EQ(CaptureScreenToGraph(90, 40, 150, 80, target, 0), 0);
    EXPECT_EQ(TestD3D9StepCalls(D3D9Step::StretchRect) - stretches, 1);
    EXPECT_EQ(WrongTexels(target, 90, 40, inner, outer), 0) << "the last paint swapped them";
    // From a graph screen into a graph.
    ASSERT_EQ(SelectDrawTarget(target), 0);
    RESOURCE_HANDLE const piece = CreateScreenGraph(20, 10, 0);
    EXPECT_EQ(CaptureScreenToGraph(10, 10, 30, 20, piece, 0), 0);
    // target holds the screen from (90, 40) on, so its (10, 10) is screen (100, 50). The 20 by 10
    // piece lies wholly inside the inner rectangle.
    EXPECT_EQ(WrongTexels(piece, 100, 50, inner, outer), 0);
}

TEST_F(Screens, OnTheMemoryScreenCapturesCopyTheImage)
{
    SetHardwareRenderingFlag(0);
    Start(Small());
    int const outer = 0x204060;
    int const inner = 0xC01080;
    Paint(outer, inner);
    RESOURCE_HANDLE const graph = CreateScreenGraph(60, 40, 0);
    ASSERT_NE(graph, -1);
    EXPECT_EQ(CaptureScreenToGraph(90, 40, 150, 81, graph, 0), -1);
    EXPECT_EQ(CaptureScreenToGraph(90, 40, 150, 80, graph, 0), 0);
    MEMIMG const& image = GetGraphRecord(graph, 0)->softImage;
    int wrong = 0;
    for (int y = 0; y < 40; ++y) {
        // Rows are stepped by the pitch of the base image, as the bytes from one row to the next
        // are set there and need not equal width times 4.
        auto const* row = reinterpret_cast<std::uint32_t const*>(image.pixels + y * image.base->pitch);
        for (int x = 0; x < 60; ++x) {
            wrong += (row[x] & 0xFFFFFFu) != Painted(90 + x, 40 + y, outer, inner) ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0);
    // The lock views the memory screen itself.
    platform::RECT const rect{100, 50, 140, 70};
    BASE_IMAGE view{};
    ASSERT_EQ(LockDrawScreenBuffer(&rect, &view, -1, -1, 1, 0), 0);
    EXPECT_EQ(ImagePixel(view, 0, 0), static_cast<std::uint32_t>(inner));
    // The last pixel of the 40 by 20 view, screen (139, 69). Together with (0, 0) it shows that
    // both the offset and the pitch of the view are right.
    EXPECT_EQ(ImagePixel(view, 39, 19), static_cast<std::uint32_t>(inner));
    ReleaseDrawScreenLock();
}
