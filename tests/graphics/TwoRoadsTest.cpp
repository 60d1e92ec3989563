// The memory screen and the rasterising device side by side where their
// sampling differs by design: turned and four-corner draws (nearest texel on
// the memory screen, the device's filtered texture coordinates) and outlines
// (corners taken as passed against the device's line rules). The share of
// drawn pixels on which the two differ is printed and held under a bound.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "GraphScene.h"
#include "GraphicsEngineFixture.h"
#include "OvGraphicsSettings.h"

using namespace ovkit;

namespace {

class TwoRoads : public vun2test::GraphicsEngine {
protected:
    // The scene drawn on the memory screen, then on the device.
    void DrawOnBoth(std::function<void()> const& scene, d3dtest::Frame* memory, d3dtest::Frame* device)
    {
        SetHardwareRenderingFlag(0);
        SetScreenMode(800, 600, 32, 60);
        Start(Small());
        ASSERT_EQ(D3D9.hardwareMode, 0);
        ClearDrawScreenRect(nullptr);
        scene();
        *memory = vun2test::MemoryScreen();
        ASSERT_EQ(TerminateEngine(), 0);

        SetHardwareRenderingFlag(1);
        Start(platform::Direct3D9TestProfile{});
        ASSERT_EQ(D3D9.hardwareMode, 1);
        ClearDrawScreenRect(nullptr);
        scene();
        FlushVertexBatch();
        EndSceneIfBegun();
        *device = d3dtest::ReadFrame(D3D9.device);
        ASSERT_EQ(TerminateEngine(), 0);
    }
};

struct Case {
    char const* name;
    double bound;     // largest share of drawn pixels that may differ at all
    double farBound;  // and by 16 or more in a channel
    std::function<void()> scene;
};

void RotatedScene()
{
    RESOURCE_HANDLE const graph = vun2test::MakeGraph(40, 24);
    ASSERT_NE(graph, -1);
    double const angles[] = {0.3, 0.785398, 1.5707963, 2.5, 3.14159265, 4.0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(PutGraphRotated(80 + 120 * i, 120, 1.5, angles[i], graph, 0, 0), 0);
        EXPECT_EQ(PutGraphRotated(80 + 120 * i, 320, 0.75 + 0.5 * i, -angles[i], graph, 0, i % 2), 0);
    }
    SetBlendModeParam(1, 128);
    EXPECT_EQ(PutGraphRotated(400, 500, 2.0, 0.6, graph, 0, 0), 0);
    SetBlendModeParam(0, 0);
    DeleteHandle(graph);
}

void QuadScene()
{
    RESOURCE_HANDLE const graph = vun2test::MakeGraph(32, 32);
    ASSERT_NE(graph, -1);
    // A trapezoid, a parallelogram, a kite-like quad and a mirrored one.
    EXPECT_EQ(PutGraphQuad(60, 40, 180, 40, 20, 160, 220, 160, graph, 0), 0);
    EXPECT_EQ(PutGraphQuad(300, 40, 420, 80, 260, 160, 380, 200, graph, 0), 0);
    EXPECT_EQ(PutGraphQuad(560, 30, 700, 90, 500, 150, 620, 230, graph, 0), 0);
    EXPECT_EQ(PutGraphQuad(200, 300, 40, 300, 200, 420, 40, 460, graph, 0), 0);
    SetBlendModeParam(1, 160);
    EXPECT_EQ(PutGraphQuad(300, 300, 500, 320, 320, 520, 480, 500, graph, 0), 0);
    SetBlendModeParam(0, 0);
    DeleteHandle(graph);
}

void OutlineScene()
{
    std::uint32_t const colour = PackColorCode(230, 180, 40);
    for (int i = 0; i < 8; ++i) {
        int const x = 20 + 95 * i;
        EXPECT_EQ(PutFrameBox(x, 20, x + 10 + 10 * i, 30 + 15 * i, colour), 0);
        // Corners the other way round.
        EXPECT_EQ(PutFrameBox(x + 10 + 10 * i, 300 + 15 * i, x, 200, colour), 0);
    }
    // Lines: one pixel across or down, and boxes of one and two pixels.
    EXPECT_EQ(PutFrameBox(20, 400, 780, 401, colour), 0);
    EXPECT_EQ(PutFrameBox(400, 420, 401, 590, colour), 0);
    EXPECT_EQ(PutFrameBox(100, 450, 101, 451, colour), 0);
    EXPECT_EQ(PutFrameBox(120, 450, 122, 452, colour), 0);
    EXPECT_EQ(PutBox(200, 450, 300, 550, PackColorCode(40, 120, 220), 0), 0);
    EXPECT_EQ(PutBox(500, 450, 600, 550, PackColorCode(40, 120, 220), 1), 0);
}

}  // namespace

TEST_F(TwoRoads, TurnedFourCornerAndOutlineDrawsDifferOnlyOnASmallShare)
{
    Case const cases[] = {
        {"rotated", 0.8, 0.1, RotatedScene},
        {"quads", 0.8, 0.1, QuadScene},
        {"outlines", 0.5, 0.5, OutlineScene},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        d3dtest::Frame memory;
        d3dtest::Frame device;
        DrawOnBoth(c.scene, &memory, &device);
        ASSERT_EQ(device.pixels.size(), memory.pixels.size());
        // Neighbouring texels of the picture are 5 and 7 apart: a sampling
        // difference of a texel or two stays under 16 in every channel.
        int drawn = 0;
        int differing = 0;
        int far = 0;
        for (std::size_t i = 0; i < device.pixels.size(); ++i) {
            std::uint32_t const a = device.pixels[i] & 0xFFFFFFu;
            std::uint32_t const b = memory.pixels[i] & 0xFFFFFFu;
            int difference = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                difference = std::max(difference, std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)));
            }
            drawn += a != 0 || b != 0 ? 1 : 0;
            differing += difference != 0 ? 1 : 0;
            far += difference >= 16 ? 1 : 0;
        }
        ASSERT_GT(drawn, 0);
        double const share = static_cast<double>(differing) / drawn;
        double const farShare = static_cast<double>(far) / drawn;
        std::printf("%-8s of %6d drawn pixels %6d differ (%.1f%%), %6d by 16 or more (%.1f%%)\n", c.name, drawn,
                    differing, share * 100.0, far, farShare * 100.0);
        EXPECT_LE(share, c.bound);
        EXPECT_LE(farShare, c.farBound);
        if (share > c.bound || farShare > c.farBound || std::getenv("VUN2_WRITE_FRAMES") != nullptr) {
            std::printf("frames in %s\n", WriteFrames(std::string("two-roads-") + c.name, device, memory).c_str());
        }
    }
}

// A four-corner draw that turns the picture over, corner by corner at pixel
// scale. The memory screen puts each corner at the centre of its pixel, draws
// both ends of a row's span, draws the top corner's row but not the bottom
// one's, and drops what samples the far border (u equal to the width, v equal
// to the height). Upright, the picture covers the same pixels on both roads.
// Turned left to right, its first texel falls on the right corner's own pixel:
// the memory screen draws it one pixel further right. Turned top to bottom,
// the top row samples the far border and the bottom corner's row is not drawn:
// the memory screen draws it one row lower, its bottom row (the picture's
// first) left out. The device covers the corners' half-open rectangle. The
// test holds both offsets. A stretch given right to left goes through the
// stretched blit instead and lands where the device puts it.
TEST_F(TwoRoads, AFourCornerDrawTurnedOverLandsOnePixelOnAndTurnedDownLosesARowOnTheMemoryScreen)
{
    constexpr int W = 20, H = 10, Y = 100;
    struct Case {
        char const* name;
        int x;                  // the device's left column
        bool acrossX, acrossY;  // turned over left to right, top to bottom
        int dx, dy;             // where the memory screen puts it against the device
        bool stretched;         // drawn as a stretch rather than four corners
    };
    Case const cases[] = {
        {"upright", 100, false, false, 0, 0, false},
        {"left to right", 200, true, false, 1, 0, false},
        {"top to bottom", 300, false, true, 0, 1, false},
        {"both", 400, true, true, 1, 1, false},
        {"stretched both", 500, true, true, 0, 0, true},
    };
    d3dtest::Frame memory;
    d3dtest::Frame device;
    DrawOnBoth(
        [&] {
            RESOURCE_HANDLE const graph = vun2test::MakeGraph(W, H);
            ASSERT_NE(graph, -1);
            for (Case const& c : cases) {
                int const left = c.acrossX ? c.x + W : c.x, right = c.acrossX ? c.x : c.x + W;
                int const top = c.acrossY ? Y + H : Y, bottom = c.acrossY ? Y : Y + H;
                EXPECT_EQ(c.stretched ? PutGraphStretched(left, top, right, bottom, graph, 0)
                                      : PutGraphQuad(left, top, right, top, left, bottom, right, bottom, graph, 0),
                          0);
            }
            DeleteHandle(graph);
        },
        &memory, &device);
    ASSERT_EQ(device.pixels.size(), memory.pixels.size());
    int allWrong = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The picture's texel on the device's pixel, turned as asked.
        auto texel = [&](int px, int py) -> std::uint32_t {
            int const i = px - c.x, j = py - Y;
            if (i < 0 || j < 0 || i >= W || j >= H) {
                return 0xFF000000u;
            }
            return 0xFF000000u | vun2test::PicturePixel(c.acrossX ? W - 1 - i : i, c.acrossY ? H - 1 - j : j);
        };
        int wrong = 0;
        for (int y = Y - 2; y < Y + H + 2; ++y) {
            for (int x = c.x - 2; x < c.x + W + 2; ++x) {
                bool const lostRow = c.acrossY && !c.stretched && y == Y + H;
                wrong += device.At(x, y) != texel(x, y) ? 1 : 0;
                wrong += memory.At(x, y) != (lostRow ? 0xFF000000u : texel(x - c.dx, y - c.dy)) ? 1 : 0;
            }
        }
        EXPECT_EQ(wrong, 0);
        allWrong += wrong;
    }
    if (allWrong != 0 || std::getenv("VUN2_WRITE_FRAMES") != nullptr) {
        std::printf("frames in %s\n", WriteFrames("turned-over", device, memory).c_str());
    }
}
