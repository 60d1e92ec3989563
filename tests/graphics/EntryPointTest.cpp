// The draw entry points. On the memory screen they really draw: a scene of
// graph, part, mirrored and box draws is compared pixel by pixel with the
// frame built from the rules. On the recording device recorders stand in for
// the hardware back ends: which one a draw reaches with what, the rectangle
// the subtract emulation and the masked draw get, and the checks that come
// before any of it.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "DrawSupport.h"
#include "GraphicsEngineFixture.h"
#include "OvGraphicsGraph.h"
#include "OvGraphicsMaskTestHooks.h"
#include "OvGraphicsPut.h"
#include "OvGraphicsSettings.h"
#include "OvHandle.h"

using namespace ovkit;

namespace {

using vun2test::MakeGraph;
using vun2test::MemoryScreen;
using vun2test::PicturePixel;

class EntryPoints : public vun2test::GraphicsEngine {
protected:
    void TearDown() override
    {
        PutBackEnds = DefaultPutBackEnds();
        vun2test::GraphicsEngine::TearDown();
    }

    void StartSoftware()
    {
        SetHardwareRenderingFlag(0);
        Start(Small());
        ASSERT_EQ(D3D9.hardwareMode, 0);
        ASSERT_EQ(SoftwarePath.drawTarget, &SoftwarePath.screen);
    }
};

// What the recorders saw.
std::vector<std::string> Calls;
std::vector<VTX2D_TEX2> ListedVertices;

std::string Text(char const* format, ...) __attribute__((format(printf, 1, 2)));
std::string Text(char const* format, ...)
{
    char buffer[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

char const* Has(void const* pointer) { return pointer != nullptr ? "record" : "none"; }

PUT_BACK_ENDS Recorders()
{
    PUT_BACK_ENDS r{};
    r.putGraph = [](GRAPH_RECORD* blend, int x, int y, float xf, float yf, GRAPH_RECORD* graph, int trans, int unscaled) {
        Calls.push_back(Text("putGraph %s %d %d %g %g %s %d %d", Has(blend), x, y, double(xf), double(yf), Has(graph),
                             trans, unscaled));
        return 0;
    };
    r.putGraphStretched = [](int x1, int y1, int x2, int y2, float x1f, float y1f, float x2f, float y2f,
                             GRAPH_RECORD* graph, GRAPH_RECORD* blend, int trans, int exact) {
        Calls.push_back(Text("putGraphStretched %d %d %d %d %g %g %g %g %s %s %d %d", x1, y1, x2, y2, double(x1f),
                             double(y1f), double(x2f), double(y2f), Has(graph), Has(blend), trans, exact));
        return 0;
    };
    r.putGraphRotated = [](int x, int y, float xf, float yf, double scale, double angle, GRAPH_RECORD* graph,
                           GRAPH_RECORD* blend, int trans, int turn) {
        Calls.push_back(Text("putGraphRotated %d %d %g %g %g %g %s %s %d %d", x, y, double(xf), double(yf), scale,
                             angle, Has(graph), Has(blend), trans, turn));
        return 0;
    };
    r.putGraphQuad = [](int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, GRAPH_RECORD* graph,
                        GRAPH_RECORD* blend, int trans, int extra) {
        Calls.push_back(Text("putGraphQuad %d %d %d %d %d %d %d %d %s %s %d %d", x1, y1, x2, y2, x3, y3, x4, y4,
                             Has(graph), Has(blend), trans, extra));
        return 0;
    };
    r.putGraphQuadF = [](float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                         GRAPH_RECORD* graph, GRAPH_RECORD* blend, int trans, int extra) {
        Calls.push_back(Text("putGraphQuadF %g %g %g %g %g %g %g %g %s %s %d %d", double(x1), double(y1), double(x2),
                             double(y2), double(x3), double(y3), double(x4), double(y4), Has(graph), Has(blend), trans,
                             extra));
        return 0;
    };
    r.drawPrimitiveList = [](GRAPH_RECORD* graph, int division, VTX2D_TEX2 const* vertices, int count, int primitive,
                             int trans, int useZ, int mode, int mirror) {
        Calls.push_back(Text("drawPrimitiveList %s %d %d %d %d %d %d %d", Has(graph), division, count, primitive, trans,
                             useZ, mode, mirror));
        ListedVertices.assign(vertices, vertices + count);
        return 0;
    };
    r.fillBox = [](int x1, int y1, int x2, int y2, std::uint32_t color) {
        Calls.push_back(Text("fillBox %d %d %d %d %08x", x1, y1, x2, y2, color));
        return 0;
    };
    r.frameBox = [](int x1, int y1, int x2, int y2, std::uint32_t color) {
        Calls.push_back(Text("frameBox %d %d %d %d %08x", x1, y1, x2, y2, color));
        return 0;
    };
    r.subtractPre = [](platform::RECT const* rect) {
        Calls.push_back(Text("subtractPre %ld %ld %ld %ld", long(rect->left), long(rect->top), long(rect->right),
                             long(rect->bottom)));
        return 0;
    };
    r.subtractPost = [](platform::RECT const* rect) {
        Calls.push_back(Text("subtractPost %ld %ld %ld %ld", long(rect->left), long(rect->top), long(rect->right),
                             long(rect->bottom)));
        return 0;
    };
    return r;
}

}  // namespace

// ---------------------------------------------------------------- the memory screen

TEST_F(EntryPoints, OnTheMemoryScreenTheDrawsLandWhereTheRulesPutThem)
{
    StartSoftware();
    RESOURCE_HANDLE const small = MakeGraph(20, 10);
    RESOURCE_HANDLE const big = MakeGraph(40, 40);
    ASSERT_NE(small, -1);
    ASSERT_NE(big, -1);
    ClearDrawScreenRect(nullptr);
    d3dtest::Frame wanted = MemoryScreen();
    auto want = [&wanted](int x, int y, std::uint32_t rgb) { wanted.pixels[std::size_t(y) * wanted.width + x] = 0xFF000000u | rgb; };

    // Unscaled at (30, 40).
    EXPECT_EQ(PutGraph(30, 40, small, 0), 0);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 20; ++x) {
            want(30 + x, 40 + y, PicturePixel(x, y));
        }
    }
    // Stretched five times from (100, 100) to (0, 150): mirrored left to right.
    EXPECT_EQ(PutGraphStretched(100, 100, 0, 150, small, 0), 0);
    for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 100; ++x) {
            want(x, 100 + y, PicturePixel(19 - x / 5, y / 5));
        }
    }
    // Only the graph's 5..24 on both axes, at 210..229 and 310..329; the area comes back.
    platform::RECT const area = GraphicsBase.draw.drawArea;
    EXPECT_EQ(PutGraphPart(210, 210, 5, 5, 20, 20, big, 1, 0), 0);
    EXPECT_EQ(std::memcmp(&GraphicsBase.draw.drawArea, &area, sizeof area), 0);
    EXPECT_EQ(std::memcmp(&MemImgDrawState.drawArea, &area, sizeof area), 0);
    // The same part turned: its right column first.
    EXPECT_EQ(PutGraphPart(310, 210, 5, 5, 20, 20, big, 1, 1), 0);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            want(210 + x, 210 + y, PicturePixel(5 + x, 5 + y));
            want(310 + x, 210 + y, PicturePixel(24 - x, 5 + y));
        }
    }
    // Boxes in a screen colour times the bright colour: each channel (c x b) >> 8.
    SetBrightColor(255, 0, 128);
    auto bright = [](int red, int green, int blue) {
        return static_cast<std::uint32_t>((red * 255 >> 8) << 16 | (green * 0 >> 8) << 8 | (blue * 128 >> 8));
    };
    EXPECT_EQ(PutBox(400, 300, 420, 310, PackColorCode(200, 100, 50), 1), 0);
    EXPECT_EQ(PutBox(500, 300, 520, 310, PackColorCode(10, 220, 30), 0), 0);
    SetBrightColor(255, 255, 255);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 20; ++x) {
            want(400 + x, 300 + y, bright(200, 100, 50));
            if (x == 0 || y == 0 || x == 19 || y == 9) {
                want(500 + x, 300 + y, bright(10, 220, 30));
            }
        }
    }
    d3dtest::Frame const got = MemoryScreen();
    EXPECT_EQ(vun2test::CountWrongPixels("memory-screen-scene", got, wanted), 0);
}

TEST_F(EntryPoints, OnTheMemoryScreenRotatedAndFourCornerDrawsCopyAnUnturnedPicture)
{
    StartSoftware();
    RESOURCE_HANDLE const graph = MakeGraph(20, 10);
    ASSERT_NE(graph, -1);
    auto pixel = [](int x, int y) {
        MEMIMG const& screen = SoftwarePath.screen;
        return reinterpret_cast<std::uint32_t const*>(screen.pixels + y * screen.base->pitch)[x] & 0xFFFFFFu;
    };
    // Centred on (100, 50) at scale 1, angle 0; corners on (200, 20)-(220, 30).
    EXPECT_EQ(PutGraphRotated(100, 50, 1.0, 0.0, graph, 0, 0), 0);
    EXPECT_EQ(PutGraphQuad(200, 20, 220, 20, 200, 30, 220, 30, graph, 0), 0);
    EXPECT_EQ(PutGraphQuadF(300.5f, 20.0f, 320.5f, 20.0f, 300.5f, 30.0f, 320.5f, 30.0f, graph, 0), 0);
    for (int y = 2; y < 8; ++y) {
        for (int x = 2; x < 18; ++x) {
            EXPECT_EQ(pixel(90 + x, 45 + y), PicturePixel(x, y)) << x << " " << y;
            EXPECT_EQ(pixel(200 + x, 20 + y), PicturePixel(x, y)) << x << " " << y;
            EXPECT_EQ(pixel(300 + x, 20 + y), PicturePixel(x, y)) << x << " " << y;
        }
    }
    // A list of vertices has no software road.
    VTX2D_TEX1 const vertices[3] = {};
    EXPECT_EQ(PutPolygonList(vertices, 3, platform::D3DPT_TRIANGLELIST, graph, 0), 0);
}

// A part stretched through a graph of its own, which goes with the draw.
TEST_F(EntryPoints, OnTheMemoryScreenAPartStretchedLandsAsTheScaledPartAndLeavesNoGraph)
{
    StartSoftware();
    RESOURCE_HANDLE const big = MakeGraph(40, 40);
    ASSERT_NE(big, -1);
    ClearDrawScreenRect(nullptr);
    d3dtest::Frame wanted = MemoryScreen();
    int const graphs = HandleTables[HANDLE_TYPE_GRAPH].count;

    // The graph's 5..14 x 5..12, three times larger, from (100, 50).
    EXPECT_EQ(PutGraphPartStretchedF(100.0f, 50.0f, 130.0f, 74.0f, 5, 5, 10, 8, big, 0), 0);
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 30; ++x) {
            std::size_t const at = std::size_t(50 + y) * wanted.width + 100 + x;
            wanted.pixels[at] = 0xFF000000u | PicturePixel(5 + x / 3, 5 + y / 3);
        }
    }
    // Empty rectangles, one starting outside the graph, and a bad handle draw nothing.
    EXPECT_EQ(PutGraphPartStretchedF(200.0f, 50.0f, 230.0f, 74.0f, 5, 5, 0, 8, big, 0), -1);
    EXPECT_EQ(PutGraphPartStretchedF(200.0f, 50.0f, 230.0f, 74.0f, 5, 5, 10, -2, big, 0), -1);
    EXPECT_EQ(PutGraphPartStretchedF(200.0f, 50.0f, 230.0f, 74.0f, 40, 5, 10, 8, big, 0), -1);
    EXPECT_EQ(PutGraphPartStretchedF(200.0f, 50.0f, 230.0f, 74.0f, 5, 5, 10, 8, 12345, 0), -1);
    EXPECT_EQ(HandleTables[HANDLE_TYPE_GRAPH].count, graphs) << "the part's graph went with each draw";

    d3dtest::Frame const got = MemoryScreen();
    EXPECT_EQ(vun2test::CountWrongPixels("part-stretched", got, wanted), 0);
}

// ---------------------------------------------------------------- both roads

// The same scene on the memory screen and on the device: unscaled, integer
// stretches (one mirrored), boxes, a bright colour and an alpha blend.
TEST_F(EntryPoints, TheDeviceDrawsWhatTheMemoryScreenDraws)
{
    auto scene = [] {
        RESOURCE_HANDLE const small = MakeGraph(20, 10);
        RESOURCE_HANDLE const big = MakeGraph(40, 40);
        ClearDrawScreenRect(nullptr);
        EXPECT_EQ(PutGraph(30, 40, small, 0), 0);
        EXPECT_EQ(PutGraphStretched(100, 100, 140, 120, small, 0), 0);
        EXPECT_EQ(PutGraphStretched(300, 100, 240, 130, small, 0), 0);
        EXPECT_EQ(PutBox(400, 300, 420, 310, PackColorCode(200, 100, 50), 1), 0);
        EXPECT_EQ(PutBox(500, 300, 520, 310, PackColorCode(10, 220, 30), 0), 0);
        EXPECT_EQ(PutGraph(395, 295, big, 0), 0);
        SetBlendModeParam(1, 128);
        EXPECT_EQ(PutGraph(410, 305, big, 0), 0);
        SetBlendModeParam(0, 0);
        SetBrightColor(255, 128, 0);
        EXPECT_EQ(PutGraph(200, 200, big, 0), 0);
        SetBrightColor(255, 255, 255);
        DeleteHandle(small);
        DeleteHandle(big);
    };
    StartSoftware();
    scene();
    d3dtest::Frame const memory = MemoryScreen();
    ASSERT_EQ(TerminateEngine(), 0);

    SetHardwareRenderingFlag(1);
    Start(platform::Direct3D9TestProfile{});
    ASSERT_EQ(D3D9.hardwareMode, 1);
    scene();
    FlushVertexBatch();
    EndSceneIfBegun();
    d3dtest::Frame const device = d3dtest::ReadFrame(D3D9.device);
    ASSERT_EQ(device.pixels.size(), memory.pixels.size());

    // Copies agree exactly; the bright colour is (c x b) >> 8 in memory and
    // c x b / 255 rounded on the device, the alpha blend likewise: 1 apart.
    int largest = 0;
    int differing = 0;
    for (std::size_t i = 0; i < device.pixels.size(); ++i) {
        int difference = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            int const a = static_cast<int>(device.pixels[i] >> shift & 0xFF);
            int const b = static_cast<int>(memory.pixels[i] >> shift & 0xFF);
            difference = std::max(difference, std::abs(a - b));
        }
        largest = std::max(largest, difference);
        differing += difference != 0 ? 1 : 0;
    }
    std::printf("largest difference %d, %d pixels differ\n", largest, differing);
    EXPECT_LE(largest, 1);
    if (largest > 1 || std::getenv("VUN2_WRITE_FRAMES") != nullptr) {
        std::printf("frames in %s\n", WriteFrames("both-roads", device, memory).c_str());
    }
}

TEST_F(EntryPoints, ChecksComeBeforeTheHandleAndRefuseWithoutDrawing)
{
    StartSoftware();
    RESOURCE_HANDLE const graph = MakeGraph(20, 10);
    RESOURCE_HANDLE const gone = MakeGraph(20, 10);
    RESOURCE_HANDLE const small = MakeGraph(8, 8);
    ASSERT_NE(graph, -1);
    ASSERT_NE(small, -1);
    ASSERT_EQ(DeleteHandle(gone), 0);
    ClearDrawScreenRect(nullptr);
    d3dtest::Frame const before = MemoryScreen();

    struct Draw {
        char const* name;
        int (*draw)(RESOURCE_HANDLE);
    };
    Draw const draws[] = {
        {"PutGraph", [](RESOURCE_HANDLE g) { return PutGraph(0, 0, g, 0); }},
        {"PutGraphStretched", [](RESOURCE_HANDLE g) { return PutGraphStretched(0, 0, 50, 50, g, 0); }},
        {"PutGraphStretchedF", [](RESOURCE_HANDLE g) { return PutGraphStretchedF(0, 0, 50, 50, g, 0); }},
        {"PutGraphRotated", [](RESOURCE_HANDLE g) { return PutGraphRotated(50, 50, 1.0, 0.5, g, 0, 0); }},
        {"PutGraphQuad", [](RESOURCE_HANDLE g) { return PutGraphQuad(0, 0, 9, 0, 0, 9, 9, 9, g, 0); }},
        {"PutGraphQuadF", [](RESOURCE_HANDLE g) { return PutGraphQuadF(0, 0, 9, 0, 0, 9, 9, 9, g, 0); }},
        {"PutGraphPart", [](RESOURCE_HANDLE g) { return PutGraphPart(0, 0, 1, 1, 5, 5, g, 0, 0); }},
    };
    for (Draw const& d : draws) {
        SCOPED_TRACE(d.name);
        GraphicsBase.draw.drawingDisabled = 1;
        EXPECT_EQ(d.draw(12345), 0) << "drawing disabled: no handle check";
        GraphicsBase.draw.drawingDisabled = 0;
        SetDrawAreaRect(10, 10, 10, 50);
        EXPECT_EQ(d.draw(12345), 0) << "empty draw area: no handle check";
        SetDrawAreaRect(0, 0, 800, 600);
        EXPECT_EQ(d.draw(12345), -1);
        EXPECT_EQ(d.draw(gone), -1);
        // A blend graph smaller than the graph refuses the draw.
        ASSERT_EQ(SetBlendGraphParams(small, 0, 128), 0);
        EXPECT_EQ(d.draw(graph), -1);
        SetBlendGraphParams(-1, 0, 0);
    }
    EXPECT_EQ(PutGraphPart(0, 0, 0, 0, 0, 5, graph, 0, 0), -1) << "empty part";
    EXPECT_EQ(PutGraphMirrored(0, 0, gone, 0), -1);
    GraphicsBase.draw.drawingDisabled = 1;
    EXPECT_EQ(PutBox(0, 0, 50, 50, PackColorCode(255, 255, 255), 1), 0);
    GraphicsBase.draw.drawingDisabled = 0;
    d3dtest::Frame const after = MemoryScreen();
    EXPECT_TRUE(after.pixels == before.pixels) << "nothing was drawn";

    // The blend graph as large as the graph lets it through.
    RESOURCE_HANDLE const cover = MakeGraph(20, 10);
    ASSERT_EQ(SetBlendGraphParams(cover, 0, 128), 0);
    EXPECT_EQ(CheckBlendGraphCoversGraph(GetGraphRecord(graph, 0)), 0);
    EXPECT_EQ(CheckBlendGraphCoversGraph(GetGraphRecord(small, 0)), 0);
    EXPECT_EQ(PutGraph(0, 0, graph, 0), 0);
    SetBlendGraphParams(-1, 0, 0);
    EXPECT_EQ(CheckBlendGraphCoversGraph(GetGraphRecord(graph, 0)), -1) << "no blend graph";
}

// ---------------------------------------------------------------- the recording device

TEST_F(EntryPoints, GraphDrawsReachTheirBackEndWithTheirArguments)
{
    Start(Recording());
    PutBackEnds = Recorders();
    RESOURCE_HANDLE const graph = MakeGraph(20, 10);
    ASSERT_NE(graph, -1);
    struct Case {
        std::function<int()> draw;
        char const* call;
    };
    Case const cases[] = {
        {[=] { return PutGraph(3, 4, graph, 1); }, "putGraph none 3 4 3 4 record 1 1"},
        {[=] { return PutGraphStretched(100, 0, 0, 50, graph, 0); },
         "putGraphStretched 100 0 0 50 100 0 0 50 record none 0 1"},
        {[=] { return PutGraphStretchedF(10.75f, 20.25f, -3.5f, 40.0f, graph, 1); },
         "putGraphStretched 10 20 -3 40 10.75 20.25 -3.5 40 record none 1 1"},
        {[=] { return PutGraphRotated(100, 50, 2.0, 0.5, graph, 1, 1); },
         "putGraphRotated 100 50 100 50 2 0.5 record none 1 1"},
        {[=] { return PutGraphQuad(1, 2, 3, 4, 5, 6, 7, 8, graph, 0); },
         "putGraphQuad 1 2 3 4 5 6 7 8 record none 0 0"},
        {[=] { return PutGraphQuadF(1.5f, 2, 3, 4, 5, 6, 7, 8.25f, graph, 1); },
         "putGraphQuadF 1.5 2 3 4 5 6 7 8.25 record none 1 0"},
        {[=] { return PutGraphQuadCore(1, 2, 3, 4, 5, 6, 7, 8, 0, 9, graph); },
         "putGraphQuad 1 2 3 4 5 6 7 8 record none 0 9"},
        // The mirrored draw is a stretch from the right edge to the left.
        {[=] { return PutGraphMirrored(10, 20, graph, 1); }, "putGraphStretched 30 20 10 30 30 20 10 30 record none 1 1"},
        {[=] { return PutGraphPart(10, 10, 5, 5, 2, 2, graph, 1, 0); }, "putGraph none 5 5 5 5 record 1 1"},
        {[=] { return PutGraphPart(10, 10, 5, 5, 2, 2, graph, 1, 1); },
         "putGraphStretched 17 5 -3 15 17 5 -3 15 record none 1 1"},
        {[] { return PutBox(50, 60, 10, 20, 0xFF102030u, 1); }, "fillBox 50 60 10 20 ff102030"},
        {[] { return PutBox(1, 2, 3, 4, 0xFF102030u, 0); }, "frameBox 1 2 3 4 ff102030"},
    };
    for (Case const& c : cases) {
        Calls.clear();
        EXPECT_EQ(c.draw(), 0);
        EXPECT_EQ(Calls, std::vector<std::string>{c.call});
    }
    // A blend graph is handed on as its record.
    RESOURCE_HANDLE const cover = MakeGraph(32, 32);
    ASSERT_EQ(SetBlendGraphParams(cover, 0, 100), 0);
    Calls.clear();
    EXPECT_EQ(PutGraph(0, 0, graph, 0), 0);
    EXPECT_EQ(Calls, std::vector<std::string>{"putGraph record 0 0 0 0 record 0 1"});
    SetBlendGraphParams(-1, 0, 0);

    // The stand-in back ends' failure is the entry point's.
    PutBackEnds = DefaultPutBackEnds();
    EXPECT_EQ(PutGraph(0, 0, graph, 0), HwPutGraph(nullptr, 0, 0, 0, 0, GetGraphRecord(graph, 0), 0, 1));
}

TEST_F(EntryPoints, SubtractIsEmulatedAroundTheDrawOnlyWithoutReverseSubtract)
{
    for (bool const blendOp : {false, true}) {
        SCOPED_TRACE(blendOp ? "reverse subtract" : "no reverse subtract");
        if (blendOp) {
            TerminateEngine();
            platform::TestResetWindows();
            vun2test::PrepareWindowedEngine("設定試験");
            SetHardwareRenderingFlag(1);
        }
        platform::Direct3D9TestProfile profile = Recording();
        profile.blendOp = blendOp;
        Start(profile);
        ASSERT_EQ(D3D9.nativeSubtract, blendOp ? 1 : 0);
        PutBackEnds = Recorders();
        RESOURCE_HANDLE const graph = MakeGraph(20, 10);
        ASSERT_NE(graph, -1);
        SetDrawAreaRect(0, 0, 200, 100);
        SetBlendModeParam(3, 200);
        struct Case {
            std::function<int()> draw;
            char const* call;
            char const* rect;  // the rectangle the draw may touch, clamped into the draw area
        };
        Case const cases[] = {
            {[=] { return PutGraph(190, 95, graph, 1); }, "putGraph", "190 95 200 100"},
            {[=] { return PutGraphStretched(100, 0, 0, 50, graph, 1); }, "putGraphStretched", "0 0 100 50"},
            // The turned corners' box widened by 5: (80, 40)-(120, 60) at scale 2.
            {[=] { return PutGraphRotated(100, 50, 2.0, 0.0, graph, 1, 0); }, "putGraphRotated", "75 35 125 65"},
            {[=] { return PutGraphRotated(10, 10, 1.0, 0.0, graph, 1, 0); }, "putGraphRotated", "0 0 25 20"},
            {[=] { return PutGraphQuad(30, 5, 60, 8, 20, 40, 70, 30, graph, 1); }, "putGraphQuad", "20 5 70 40"},
            {[=] { return PutGraphQuadF(-5.5f, 5, 60, 8, 20, 40, 70, 30.9f, graph, 1); }, "putGraphQuadF", "0 5 70 40"},
            // Boxes keep their corners' order.
            {[] { return PutBox(50, 60, 10, 20, 0xFFFFFFFFu, 1); }, "fillBox", "50 60 10 20"},
            {[] { return PutBox(150, 20, 300, 400, 0xFFFFFFFFu, 0); }, "frameBox", "150 20 200 100"},
        };
        for (Case const& c : cases) {
            SCOPED_TRACE(c.call);
            Calls.clear();
            EXPECT_EQ(c.draw(), 0);
            ASSERT_FALSE(Calls.empty());
            if (blendOp) {
                EXPECT_EQ(Calls.size(), 1u);
                EXPECT_EQ(Calls[0].rfind(c.call, 0), 0u) << Calls[0];
                continue;
            }
            ASSERT_EQ(Calls.size(), 3u);
            EXPECT_EQ(Calls[0], std::string("subtractPre ") + c.rect);
            EXPECT_EQ(Calls[1].rfind(c.call, 0), 0u) << Calls[1];
            EXPECT_EQ(Calls[2], std::string("subtractPost ") + c.rect);
        }
        // Other modes draw plainly.
        SetBlendModeParam(2, 200);
        Calls.clear();
        PutGraph(0, 0, graph, 1);
        EXPECT_EQ(Calls.size(), 1u);
    }
}

TEST_F(EntryPoints, TheMaskedDrawBracketsEveryDrawWithItsRectangle)
{
    Start(Recording());
    PutBackEnds = Recorders();
    RESOURCE_HANDLE const graph = MakeGraph(20, 10);
    ASSERT_NE(graph, -1);
    ASSERT_EQ(TestCreateMaskScreen(), 0);
    ASSERT_EQ(EnableMaskScreen(1), 0);
    long long const begins = MaskedDrawBegins;
    long long const ends = MaskedDrawEnds;
    EXPECT_EQ(PutGraph(790, 595, graph, 0), 0);
    EXPECT_EQ(DrawDestRect.left, 790);
    EXPECT_EQ(DrawDestRect.right, 800);
    EXPECT_EQ(DrawDestRect.bottom, 600);
    EXPECT_EQ(PutBox(1, 2, 3, 4, 0, 1), 0);
    EXPECT_EQ(DrawDestRect.right, 3);
    EXPECT_EQ(MaskedDrawBegins - begins, 2);
    EXPECT_EQ(MaskedDrawEnds - ends, 2);
    EnableMaskScreen(0);
    PutGraph(0, 0, graph, 0);
    EXPECT_EQ(MaskedDrawBegins - begins, 2);
}

TEST_F(EntryPoints, PolygonListsGoOutWideWithTheirColoursScaled)
{
    Start(Recording());
    PutBackEnds = Recorders();
    RESOURCE_HANDLE const graph = MakeGraph(20, 10);
    ASSERT_NE(graph, -1);
    VTX2D_TEX1 const vertices[3] = {{1, 2, 0.5f, 1, 0x80FF4020u, 0.25f, 0.75f},
                                    {3, 4, 0.5f, 1, 0xFFFFFFFFu, 1, 0},
                                    {5, 6, 0.5f, 1, 0x00000000u, 0, 1}};
    Calls.clear();
    EXPECT_EQ(PutPolygonList(vertices, 3, platform::D3DPT_TRIANGLELIST, POLYGON_NO_GRAPH, 1), 0);
    EXPECT_EQ(Calls, std::vector<std::string>{"drawPrimitiveList none 0 3 4 1 0 0 0"});
    ASSERT_EQ(ListedVertices.size(), 3u);
    EXPECT_EQ(ListedVertices[0].diffuse, 0x80FF4020u) << "white and no blend: colours as given";
    EXPECT_EQ(ListedVertices[0].u1, 0.25f);
    EXPECT_EQ(ListedVertices[0].v1, 0.75f);
    EXPECT_EQ(ListedVertices[2].y, 6.0f);

    // Bright colour and a blend parameter scale channel by channel, truncated.
    SetBrightColor(128, 255, 0);
    SetBlendModeParam(1, 128);
    Calls.clear();
    EXPECT_EQ(PutPolygonList(vertices, 2, platform::D3DPT_TRIANGLESTRIP, graph, 0), 0);
    EXPECT_EQ(Calls, std::vector<std::string>{"drawPrimitiveList record 0 2 5 0 0 0 0"});
    ASSERT_EQ(ListedVertices.size(), 2u);
    EXPECT_EQ(ListedVertices[0].diffuse, 0x40804000u);  // a 128*128/255, r 255*128/255, g 64, b 0
    EXPECT_EQ(ListedVertices[1].diffuse, 0x8080FF00u);

    Calls.clear();
    EXPECT_EQ(PutPolygonList(vertices, 0, platform::D3DPT_TRIANGLELIST, graph, 0), 0);
    EXPECT_EQ(PutPolygonList(vertices, -4, platform::D3DPT_TRIANGLELIST, graph, 0), 0);
    EXPECT_EQ(PutPolygonList(vertices, 3, platform::D3DPT_TRIANGLELIST, 12345, 0), -1);
    EXPECT_TRUE(Calls.empty());
}
