// The vertex batch and the hardware back ends. On the recording device the
// tests read the vertices of the last draws from user memory; on the
// rasterising device they read back which pixels a draw covers.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "DrawSupport.h"
#include "GraphicsEngineFixture.h"
#include "OvBaseImage.h"
#include "OvGraphicsBatch.h"
#include "OvGraphicsCore.h"
#include "OvGraphicsDraw.h"
#include "OvGraphicsGraph.h"
#include "OvGraphicsSettings.h"
#include "OvString.h"
#include "OvSystemBase.h"

using namespace ovkit;
using namespace platform;

namespace {

// Copies the recorded bytes of a draw into whole vertices of type V. Nothing here checks V against
// the draw, so the caller must name the type that matches the current layout; the tests compare
// fvf or the vertex count for that. The division rounds down, so bytes short of a full vertex are
// left out, and memcpy avoids reading a byte buffer through a vertex pointer.
template <typename V>
std::vector<V> VerticesOf(Direct3D9UserDraw const& draw)
{
    std::vector<V> out(draw.vertices.size() / sizeof(V));
    std::memcpy(out.data(), draw.vertices.data(), out.size() * sizeof(V));
    return out;
}

// Indices are 16 bits wide and recorded as raw bytes, hence the division by two. A draw without
// indices gives an empty vector.
std::vector<std::uint16_t> IndicesOf(Direct3D9UserDraw const& draw)
{
    std::vector<std::uint16_t> out(draw.indices.size() / 2);
    std::memcpy(out.data(), draw.indices.data(), out.size() * 2);
    return out;
}

// A wanted vertex: screen position in pixels and texture coordinates as fractions of the texture,
// not of the graph. A 48-pixel graph in a 64-pixel texture therefore ends at u = 0.75.
struct Corner {
    float x, y, u, v;
};

// Compares position and the first coordinate set, u1 and v1, within the few units in the last
// place that EXPECT_FLOAT_EQ allows. The trace puts the corner's name into a failure message.
template <typename V>
void ExpectCorner(V const& got, Corner const& want, char const* which)
{
    SCOPED_TRACE(which);
    EXPECT_FLOAT_EQ(got.x, want.x);
    EXPECT_FLOAT_EQ(got.y, want.y);
    EXPECT_FLOAT_EQ(got.u1, want.u);
    EXPECT_FLOAT_EQ(got.v1, want.v);
}

// The six vertices of a quad: (LT, RT, LB) and (RB, LB, RT).
void ExpectQuad(VTX2D_TEX2 const* v, Corner const (&want)[4])
{
    // The wanted corners come in the order top-left, top-right, bottom-left, bottom-right, so the
    // last two vertices reuse entries 2 and 1. Six vertices are read without a check, which is why
    // callers assert the vertex count first.
    ExpectCorner(v[0], want[0], "vertex 0, top-left");
    ExpectCorner(v[1], want[1], "vertex 1, top-right");
    ExpectCorner(v[2], want[2], "vertex 2, bottom-left");
    ExpectCorner(v[3], want[3], "vertex 3, bottom-right");
    ExpectCorner(v[4], want[2], "vertex 4, bottom-left");
    ExpectCorner(v[5], want[1], "vertex 5, top-right");
}

// A texel that tells where it came from.
std::uint32_t Texel(int i, int j) { return 0xFF000000u | (i * 7 & 0xFF) << 16 | (j * 7 & 0xFF) << 8 | 0x55u; }

// Fixture shared by the device tests. A test starts the engine on a profile, picks a vertex
// layout, draws through the back ends, and then either reads the recorded draws or compares the
// screen. The batch, the state cache and the draw colour are global state of the engine, so the
// helpers take no batch argument and the order of calls matters.
class BackEnds : public vun2test::GraphicsEngine {
protected:
    // Starts on the profile with the call record on, with nothing pending.
    void StartRecording(Direct3D9TestProfile profile = Recording())
    {
        // Set on the local copy, so a caller's profile object is unchanged and a profile that
        // forgot the record still gets it.
        profile.recordCalls = true;
        Start(profile);
        // A failed ASSERT leaves just this helper, not the test that called it.
        ASSERT_EQ(IsDeviceCreated(), 1);
        UseVertexType(1);
    }

    // The layout the stage set-up would choose; the batch is drawn first.
    static void UseVertexType(int type)
    {
        // Pending vertices are stored in the old layout, so they have to be drawn before
        // vertexType changes; flushed afterwards, their bytes would be read with the wrong stride.
        FlushVertexBatch();
        VertexBatch.vertexType = type;
        DropPendingVertices();
        // Cleared last, so that the draw made by the flush above is not counted by the test that
        // follows.
        TestClearDeviceCallLog(D3D9.device);
    }

    // Everything pending drawn; the device's record of user-memory draws.
    static std::vector<Direct3D9UserDraw> Draws()
    {
        // Reading the record does not empty it: a second read returns the same draws. Tests that
        // draw in a loop clear the log themselves before a new case.
        FlushVertexBatch();
        return TestRecentUserDraws(D3D9.device);
    }

    // Makes a graph of the given size and returns its record. On failure it records a test failure
    // and returns null, so callers must check the pointer before using it.
    static GRAPH_RECORD* MakeGraph(int width, int height)
    {
        GRAPH_CREATE_PARAM param;
        InitGraphCreateParam(&param, 0, 0, 0);
        RESOURCE_HANDLE const handle = AddGraphHandle();
        // The handle is tested first, so that setup does not run on the failed value -1.
        if (handle == -1 || SetupGraphFromImage(&param, handle, width, height, 0, 0, 0, 0, -1, 0) != 0) {
            ADD_FAILURE() << "no graph";
            return nullptr;
        }
        return GetGraphRecord(handle, 0);
    }

    // Every pixel of the graph marked with its position, through the engine's own upload.
    static void MarkPixels(GRAPH_RECORD const* graph)
    {
        // Pixels are stored row by row without padding, which is what the pitch of width * 4 bytes
        // states below.
        std::vector<std::uint32_t> pixels;
        for (int y = 0; y < graph->height; ++y) {
            for (int x = 0; x < graph->width; ++x) {
                // Since 7 is odd, red differs for up to 256 columns and green for up to 256 rows,
                // and the fixed blue of 0x55 keeps a texel from looking like the black background.
                // Texel(2, 1), for example, is 0xFF0E0755.
                pixels.push_back(Texel(x, y));
            }
        }
        BASE_IMAGE image{};
        SetupArgb8ColorFormat(&image.format);
        image.width = graph->width;
        image.height = graph->height;
        image.pitch = graph->width * 4;
        image.faceCount = 1;
        // The image borrows the vector's memory, so the transfer has to happen while the vector is
        // still in scope.
        image.pixels = pixels.data();
        platform::RECT const all{0, 0, graph->width, graph->height};
        ASSERT_EQ(TransferImageToGraph(&image, graph->header.handle, &all, 0, 0, nullptr, 0, 0, 1, 0), 0);
    }

    // What the stage set-up would leave for a plain textured copy, set on the
    // device itself: this test looks only at where the vertices put the texels.
    static void UseTexturedCopy(GRAPH_RECORD const* graph)
    {
        // Binds the texture of the first piece, so this suits graphs that fit in one texture. The
        // draw has to follow before the stage states are set to something else.
        IDirect3DDevice9* d = D3D9.device;
        d->SetTexture(0, graph->divisions[0].textureDivision->texture);
        // Selecting the texture argument alone keeps the vertex colour out of the result, so a
        // screen pixel can be compared with a texel exactly.
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        // Point sampling returns single texels. With linear filtering a vertex half a pixel off
        // would show as a blend of neighbours instead of a clearly wrong texel.
        d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        d->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        // Without blending, alpha test or depth test, a covered pixel is simply overwritten and
        // coverage depends on the vertices alone.
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE_);
        d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE_);
        d->SetRenderState(D3DRS_ZENABLE, FALSE_);
    }

    // Untextured vertex colour, added to what is there: a pixel drawn twice shows.
    static void UseAddedVertexColour()
    {
        // No texture is needed: both colour and alpha come from the vertex's diffuse value.
        IDirect3DDevice9* d = D3D9.device;
        d->SetTexture(0, nullptr);
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE_);
        // One times the source plus one times the target: a grey of 0x40 drawn once over black
        // reads 0x40, drawn twice 0x80. A low value leaves room before the sum saturates at 0xFF.
        d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        d->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
        d->SetRenderState(D3DRS_ZENABLE, FALSE_);
    }

    // The flag names the colour target alone, so the depth and stencil arguments have no effect.
    static void ClearBlack() { D3D9.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0); }

    // Gives the finished frame. The order matters: batched vertices are drawn while the scene can
    // still be open, then the scene is ended, and then the pixels are read.
    static d3dtest::Frame ReadScreen()
    {
        FlushVertexBatch();
        EndSceneIfBegun();
        return d3dtest::ReadFrame(D3D9.device);
    }

    // Compares the top-left size x size of the screen with the wanted picture;
    // both are written as PNG files when they differ.
    static void ExpectScreen(std::string const& what, int size, std::function<std::uint32_t(int, int)> const& wanted)
    {
        // Taken once, before the loops, so that one frame is compared throughout. The callback
        // runs exactly once per pixel, row by row, which lets a caller count pixels inside it.
        d3dtest::Frame const screen = ReadScreen();
        d3dtest::Frame got{size, size, {}};
        d3dtest::Frame want{size, size, {}};
        int wrong = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                got.pixels.push_back(screen.At(x, y));
                want.pixels.push_back(wanted(x, y));
                // Whole 32-bit values are compared, so a difference in alpha counts as well as one
                // in colour.
                wrong += got.pixels.back() != want.pixels.back() ? 1 : 0;
            }
        }
        // The message operands are evaluated only when the expectation fails, so a passing test
        // writes no pictures.
        EXPECT_EQ(wrong, 0) << what << ": frames in " << WriteFrames(what, got, want);
    }
};

}  // namespace

// ---------------------------------------------------------------- the batch

TEST(VertexBatchCounts, PrimitivesByKind)
{
    struct Case {
        int kind, vertices, primitives;
    };
    // Lists divide and drop the remainder: 7 vertices make 3 lines or 2 triangles. Strips and fans
    // subtract what the first primitive needs beyond one vertex: 7 make 6 lines or 5 triangles.
    // Too few vertices give 0 rather than a negative count, and so does the unknown kind 9.
    Case const cases[] = {
        {D3DPT_POINTLIST, 7, 7},     {D3DPT_LINELIST, 7, 3},     {D3DPT_LINESTRIP, 7, 6},
        {D3DPT_TRIANGLELIST, 7, 2},  {D3DPT_TRIANGLESTRIP, 7, 5}, {D3DPT_TRIANGLEFAN, 7, 5},
        {D3DPT_TRIANGLESTRIP, 1, 0}, {D3DPT_LINESTRIP, 0, 0},    {9, 7, 0},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(PrimitiveCountFor(c.kind, c.vertices), c.primitives) << c.kind << " " << c.vertices;
    }
}

// Queues 384 quads in each of the three layouts and checks where the batch splits itself. Both
// draws must add up to 768 triangles, so a quad lost or drawn twice at the split would show.
TEST_F(BackEnds, FullBatchIsDrawnBeforeItReachesItsCapacity)
{
    StartRecording();
    // One small graph with a single texture: changing textures would flush the batch too and spoil
    // the counts.
    GRAPH_RECORD* graph = MakeGraph(16, 16);
    ASSERT_NE(graph, nullptr);
    // 384 quads of each layout; at most capacity - 1 vertices, whole quads, per draw.
    struct Case {
        int type;
        bool graph;
        std::vector<UINT> primitives;
        DWORD fvf;
    };
    // In layout 1, 1,819 usable vertices hold 303 whole quads, or 606 triangles, leaving 81 quads
    // for the second draw. Layout 0 shows the spare vertex best: 384 quads need exactly 2,304
    // vertices, yet the last quad goes into a second draw because one place has to stay free.
    Case const cases[] = {
        {1, true, {606, 162}, 0x244},      // 1,820 vertices: 303 quads
        {0, false, {766, 2}, 0x144},       // 2,304 vertices: 383 quads
        {2, false, {454, 314}, 0x3C4},     // 1,365 vertices: 227 quads
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.type);
        UseVertexType(c.type);
        for (int i = 0; i < 384; ++i) {
            // Forty columns, 16 pixels apart, in ten rows: the last quad starts at (368, 144).
            // Everything stays inside the 800 x 600 screen, so clipping removes nothing.
            int const x = i % 40 * 16;
            int const y = i / 40 * 16;
            // HwFillBox writes whichever layout is current, so it serves for both layout 0 and
            // layout 2. The return value is checked for each quad because the flush in mid-loop
            // happens inside one of these calls.
            EXPECT_EQ(c.graph ? HwPutGraph(nullptr, x, y, static_cast<float>(x), static_cast<float>(y), graph, 0, 1)
                              : HwFillBox(x, y, x + 8, y + 8, 0xFFFFFF),
                      0);
        }
        // The loop takes the triangle counts in draw order, so the full batch has to come first
        // and the remainder second.
        std::vector<UINT> got;
        for (Direct3D9UserDraw const& draw : Draws()) {
            EXPECT_EQ(draw.type, D3DPT_TRIANGLELIST);
            EXPECT_EQ(draw.fvf, c.fvf);
            got.push_back(draw.primitives);
        }
        EXPECT_EQ(got, c.primitives);
    }
}

// Checks when pending vertices are drawn and when they are thrown away. The point is drawn inside
// HwFillBox, because a batch holds one kind of primitive, and the triangles are drawn by Draws().
TEST_F(BackEnds, FlushDrawsEachKindOnceAndAnEndRequestDropsThePending)
{
    StartRecording();
    // The start-up's point, then triangles: a change of kind draws what was there.
    UseVertexType(0);
    QueueStartPointVertex();
    HwFillBox(0, 0, 4, 4, 0xFFFFFF);
    std::vector<Direct3D9UserDraw> draws = Draws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].type, D3DPT_POINTLIST);
    EXPECT_EQ(draws[0].primitives, 1u);
    EXPECT_EQ(draws[0].fvf, 0x144u);
    EXPECT_EQ(draws[1].type, D3DPT_TRIANGLELIST);
    EXPECT_EQ(draws[1].primitives, 2u);
    EXPECT_EQ(FlushVertexBatch(), 0) << "an empty batch draws nothing";
    EXPECT_EQ(TestRecentUserDraws(D3D9.device).size(), 2u);

    // A condition that suppresses drawing, as a pair of actions: raise sets it and lower takes it
    // back, so the next case starts normally.
    struct Case {
        char const* name;
        std::function<void()> raise;
        std::function<void()> lower;
    };
    Case const cases[] = {
        {"end requested", [] { SetEndRequest(); }, [] { ClearEndRequest(); }},
        {"stage set-up must not draw", [] { StageSetupMustNotDraw = 1; }, [] { StageSetupMustNotDraw = 0; }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        UseVertexType(0);
        HwFillBox(0, 0, 4, 4, 0xFFFFFF);
        c.raise();
        // Dropping the vertices counts as success, so a caller cannot tell it from a real draw by
        // the result.
        EXPECT_EQ(FlushVertexBatch(), 0);
        c.lower();
        EXPECT_TRUE(TestRecentUserDraws(D3D9.device).empty());
        // The batch must be truly empty afterwards, with the write pointer back at the start of
        // the buffer for layout 0. Resetting just one of the two would put later vertices where
        // the count does not expect them.
        EXPECT_EQ(VertexBatch.vertexCount, 0);
        EXPECT_EQ(VertexBatch.writePointer, VertexBatch.buffers[0]);
        // A second box shows that drawing works again. Two triangles are its own; four would mean
        // that the dropped box was still in the buffer.
        HwFillBox(0, 0, 4, 4, 0xFFFFFF);
        draws = Draws();
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].primitives, 2u) << "nothing of the dropped box";
    }
}

// Flushes from inside a job and expects the same outcome as a direct flush: one draw of two
// triangles and an empty batch.
TEST_F(BackEnds, LoaderThreadFlushRunsOnTheMainThread)
{
    StartRecording();
    UseVertexType(0);
    HwFillBox(0, 0, 4, 4, 0xFFFFFF);
    // Neither 0 nor the -1 of a refused flush, so a job that did not run cannot pass for one that
    // did. The job writes to this local by reference and must be finished when RunAsJob returns.
    int result = -2;
    RunAsJob([&result] { result = FlushVertexBatch(1); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(VertexBatch.vertexCount, 0);
    std::vector<Direct3D9UserDraw> const draws = TestRecentUserDraws(D3D9.device);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].primitives, 2u);
}

// Starts the engine with hardware rendering switched off and calls the back ends one after
// another. StartRecording cannot be used here, since it asserts that a device exists.
TEST_F(BackEnds, WithoutADeviceEveryBackEndRefuses)
{
    // Has to come before Start, which is where the device would be created.
    SetHardwareRenderingFlag(0);
    Start(Recording());
    ASSERT_EQ(IsDeviceCreated(), 0);
    // A zeroed record has no pieces or textures to offer, so the calls have to give up on the lack
    // of a device and not on what the graph holds.
    GRAPH_RECORD unused{};
    VTX2D_TEX2 vertices[64]{};
    struct Case {
        char const* name;
        std::function<int()> call;
        int result;
    };
    // The grid is the exception: without a device it reports 0, while the other calls report -1.
    // Its -1 is kept for unusable grids, as the grid test further down shows.
    Case const cases[] = {
        {"flush", [] { return FlushVertexBatch(); }, -1},
        {"graph", [&] { return HwPutGraph(nullptr, 0, 0, 0, 0, &unused, 0, 1); }, -1},
        {"stretched", [&] { return HwPutGraphStretched(0, 0, 9, 9, 0, 0, 9, 9, &unused, nullptr, 0, 1); }, -1},
        {"fill", [] { return HwFillBox(0, 0, 9, 9, 0); }, -1},
        {"frame", [] { return HwFrameBox(0, 0, 9, 9, 0); }, -1},
        {"list", [&] { return HwDrawPrimitiveList(nullptr, 0, vertices, 6, D3DPT_TRIANGLELIST, 0, 0, 0, 0); }, -1},
        {"grid", [&] { return DrawIndexedTex2Strip(vertices, 8, 8); }, 0},
        {"rotated", [&] { return HwPutGraphRotated(0, 0, 0, 0, 1.0, 0.5, &unused, nullptr, 0, 0); }, -1},
        {"quad", [&] { return HwPutGraphQuad(0, 0, 9, 1, 0, 9, 9, 9, &unused, nullptr, 0, 0); }, -1},
        {"quad F", [&] { return HwPutGraphQuadF(0, 0, 9, 1, 0, 9, 9, 9, &unused, nullptr, 0, 0); }, -1},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.call(), c.result) << c.name;
    }
}

// ---------------------------------------------------------------- graphs

TEST_F(BackEnds, GraphQuadCarriesItsColourInTheFirstVertexOfEachTriangle)
{
    StartRecording();
    GRAPH_RECORD* graph = MakeGraph(64, 32);
    ASSERT_NE(graph, nullptr);
    // Every vertex of the buffer coloured first: the graph recolours only 0 and 3.
    auto* buffer = reinterpret_cast<VTX2D_TEX2*>(VertexBatch.buffers[1]);
    for (int i = 0; i < 6; ++i) {
        buffer[i].diffuse = 0xFF010203u;
    }
    TestClearDeviceCallLog(D3D9.device);
    // The colour is stored when the quad is queued, not when it is drawn. Putting white back
    // before the flush therefore leaves the queued vertices as they are.
    VertexDiffuseColor = 0x80FFFFFFu;
    EXPECT_EQ(HwPutGraph(nullptr, 10, 20, 10.0f, 20.0f, graph, 1, 1), 0);
    VertexDiffuseColor = 0xFFFFFFFFu;

    std::vector<Direct3D9UserDraw> const draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].fvf, 0x244u);
    EXPECT_EQ(draws[0].stride, 36u);
    std::vector<VTX2D_TEX2> const v = VerticesOf<VTX2D_TEX2>(draws[0]);
    ASSERT_EQ(v.size(), 6u);
    // Screen positions are moved half a pixel up and left, so that texel centres meet pixel
    // centres under Direct3D 9: x = 10 becomes 9.5, and 64 pixels further the right edge is 73.5.
    ExpectQuad(v.data(), {{9.5f, 19.5f, 0, 0}, {73.5f, 19.5f, 1, 0}, {9.5f, 51.5f, 0, 1}, {73.5f, 51.5f, 1, 1}});
    // Vertices 0 and 3 begin the two triangles, and in flat shading Direct3D takes the colour of a
    // triangle from its first vertex. The other four keep whatever the buffer held.
    std::uint32_t const diffuse[6] = {0x80FFFFFFu, 0xFF010203u, 0xFF010203u, 0x80FFFFFFu, 0xFF010203u, 0xFF010203u};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(v[i].diffuse, diffuse[i]) << i;
        EXPECT_EQ(v[i].z, GraphicsBase.draw.depth2D) << i;
        EXPECT_EQ(v[i].rhw, 1.0f) << i;
    }
}

// A graph that crosses the draw area is not cut by the device: its corners move to the edge and
// the texture coordinates move by the same distance, so the visible texels stay where they were.
TEST_F(BackEnds, GraphCornersOutsideTheDrawAreaMoveOntoItsEdge)
{
    StartRecording();
    GRAPH_RECORD* graph = MakeGraph(64, 32);  // one 64 x 32 texture
    ASSERT_NE(graph, nullptr);
    ASSERT_EQ(SetDrawAreaRect(100, 50, 300, 200), 0);
    struct Case {
        char const* name;
        std::function<int()> draw;
        Corner corners[4];
    };
    // Captures by value, because the returned function runs later in the loop, when the parameters
    // of this call are gone.
    auto put = [graph](int x, int y) {
        return [=] { return HwPutGraph(nullptr, x, y, static_cast<float>(x), static_cast<float>(y), graph, 0, 1); };
    };
    auto stretch = [graph](int x1, int y1, int x2, int y2) {
        return [=] {
            return HwPutGraphStretched(x1, y1, x2, y2, static_cast<float>(x1), static_cast<float>(y1),
                                       static_cast<float>(x2), static_cast<float>(y2), graph, nullptr, 0, 1);
        };
    };
    // The stretched rectangle is 128 pixels wide and starts 10 pixels left of the area. Both are
    // shifted by half a pixel, so the distance stays 10, whereas the unscaled draw is cut by 10.5.
    float const cut = 10.0f / 128.0f;  // 10 pixels at twice the size
    // For the right edge, 260 becomes 259.5 and the far corner 323.5, which is 23.5 past 300, so u
    // ends at 1 - 23.5/64. At the bottom, 189.5 + 32 = 221.5 is 21.5 past 200. In the mirrored
    // case the left edge of the screen shows the end of the texture, so the cut comes off 1
    // instead of being added to 0.
    Case const cases[] = {
        {"inside", put(120, 60),
         {{119.5f, 59.5f, 0, 0}, {183.5f, 59.5f, 1, 0}, {119.5f, 91.5f, 0, 1}, {183.5f, 91.5f, 1, 1}}},
        {"10 left of the area: the half-pixel shift counts", put(90, 60),
         {{100, 59.5f, 10.5f / 64, 0}, {153.5f, 59.5f, 1, 0}, {100, 91.5f, 10.5f / 64, 1}, {153.5f, 91.5f, 1, 1}}},
        {"past the right edge", put(260, 60),
         {{259.5f, 59.5f, 0, 0}, {300, 59.5f, 1 - 23.5f / 64, 0}, {259.5f, 91.5f, 0, 1}, {300, 91.5f, 1 - 23.5f / 64, 1}}},
        {"past the bottom", put(120, 190),
         {{119.5f, 189.5f, 0, 0}, {183.5f, 189.5f, 1, 0}, {119.5f, 200, 0, 1 - 21.5f / 32}, {183.5f, 200, 1, 1 - 21.5f / 32}}},
        {"stretched: the area shifted by half a pixel, the cut by the scale", stretch(90, 60, 218, 124),
         {{99.5f, 59.5f, cut, 0}, {217.5f, 59.5f, 1, 0}, {99.5f, 123.5f, cut, 1}, {217.5f, 123.5f, 1, 1}}},
        {"stretched and mirrored", stretch(218, 60, 90, 124),
         {{217.5f, 59.5f, 0, 0}, {99.5f, 59.5f, 1 - cut, 0}, {217.5f, 123.5f, 0, 1}, {99.5f, 123.5f, 1 - cut, 1}}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TestClearDeviceCallLog(D3D9.device);
        EXPECT_EQ(c.draw(), 0);
        std::vector<Direct3D9UserDraw> const draws = Draws();
        ASSERT_EQ(draws.size(), 1u);
        std::vector<VTX2D_TEX2> const v = VerticesOf<VTX2D_TEX2>(draws[0]);
        ASSERT_EQ(v.size(), 6u);
        ExpectQuad(v.data(), c.corners);
    }
    // Untextured layout: a clipped graph draws nothing.
    UseVertexType(0);
    // The same position that layout 1 clipped above. The call still reports success, so the
    // unchanged vertex count is what tells that nothing was queued.
    EXPECT_EQ(HwPutGraph(nullptr, 90, 60, 90.0f, 60.0f, graph, 0, 1), 0);
    EXPECT_EQ(VertexBatch.vertexCount, 0);
}

// Equal x or equal y is refused with -1 before a vertex is written, while a reversed rectangle is
// valid and mirrors the picture.
TEST_F(BackEnds, StretchedDrawMirrorsAndRefusesAnEmptyRectangle)
{
    StartRecording();
    GRAPH_RECORD* graph = MakeGraph(64, 32);
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(HwPutGraphStretched(10, 0, 10, 50, 10, 0, 10, 50, graph, nullptr, 0, 1), -1);
    EXPECT_EQ(HwPutGraphStretched(0, 10, 100, 10, 0, 10, 100, 10, graph, nullptr, 0, 1), -1);
    EXPECT_EQ(VertexBatch.vertexCount, 0);
    // The first corner lies on the right, so u = 0 lands at x = 99.5 and u = 1 at -0.5. The half
    // pixel outside the screen is not cut, since the area's edge is shifted by the same amount.
    EXPECT_EQ(HwPutGraphStretched(100, 0, 0, 50, 100, 0, 0, 50, graph, nullptr, 0, 1), 0);
    std::vector<Direct3D9UserDraw> const draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    std::vector<VTX2D_TEX2> const v = VerticesOf<VTX2D_TEX2>(draws[0]);
    ASSERT_EQ(v.size(), 6u);
    ExpectQuad(v.data(), {{99.5f, -0.5f, 0, 0}, {-0.5f, -0.5f, 1, 0}, {99.5f, 49.5f, 0, 1}, {-0.5f, 49.5f, 1, 1}});
}

// With textures limited to 64 pixels, a graph of 100 x 40 needs three pieces. Each way of drawing
// has to place them edge to edge, so that no gap or overlap shows at the seams.
TEST_F(BackEnds, PiecesOfAGraphAreDrawnEachWithItsTexture)
{
    StartRecording(Small(64));
    GRAPH_RECORD* graph = MakeGraph(100, 40);
    ASSERT_NE(graph, nullptr);
    ASSERT_EQ(graph->divisionCount, 3) << "64 + 32 + 4 across";
    // The wanted edges are derived from the record's own piece table: offsets 0, 64 and 96 with
    // widths 64, 32 and 4. Unscaled at x = 10 the pieces start at 9.5, 73.5 and 105.5, and the
    // last ends at 109.5.
    auto pieceX = [graph](int i) { return static_cast<float>(graph->divisions[i].destX); };
    auto pieceWidth = [graph](int i) { return static_cast<float>(graph->divisions[i].width); };
    struct Case {
        char const* name;
        std::function<void()> draw;
        // Piece i's left and right x; top and bottom y.
        std::function<float(int)> left, right;
        float top, bottom;
    };
    // The rotated draw has its centre at (99.5, 99.5): less half of 100 gives 49.5 on the left,
    // less half of 40 gives 79.5 at the top. The four-corner draw uses floating-point corners as
    // they are, without the half-pixel shift.
    Case const cases[] = {
        {"unscaled", [&] { HwPutGraph(nullptr, 10, 20, 10.0f, 20.0f, graph, 0, 1); },
         [&](int i) { return 9.5f + pieceX(i); }, [&](int i) { return 9.5f + pieceX(i) + pieceWidth(i); }, 19.5f,
         59.5f},
        {"rotated by nothing: the centre half a pixel up and left for even sides",
         [&] { HwPutGraphRotated(100, 100, 100.0f, 100.0f, 1.0, 0.0, graph, nullptr, 0, 0); },
         [&](int i) { return 49.5f + pieceX(i); }, [&](int i) { return 49.5f + pieceX(i) + pieceWidth(i); }, 79.5f,
         119.5f},
        {"four corners of an upright rectangle twice the size",
         [&] { HwPutGraphQuadF(10, 20, 210, 20, 10, 100, 210, 100, graph, nullptr, 0, 0); },
         [&](int i) { return 10 + 2 * pieceX(i); }, [&](int i) { return 10 + 2 * (pieceX(i) + pieceWidth(i)); }, 20,
         100},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TestClearDeviceCallLog(D3D9.device);
        c.draw();
        // A new texture flushes through the cache: one draw per piece.
        std::vector<Direct3D9UserDraw> const draws = Draws();
        ASSERT_EQ(draws.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            std::vector<VTX2D_TEX2> const v = VerticesOf<VTX2D_TEX2>(draws[static_cast<std::size_t>(i)]);
            ASSERT_EQ(v.size(), 6u);
            EXPECT_FLOAT_EQ(v[0].x, c.left(i)) << i;
            EXPECT_FLOAT_EQ(v[3].x, c.right(i)) << i;
            EXPECT_FLOAT_EQ(v[0].y, c.top) << i;
            EXPECT_FLOAT_EQ(v[3].y, c.bottom) << i;
        }
        // Pieces are drawn in order, so the cache must be left holding the texture of the last
        // one. A stale entry would let a later draw skip a texture change that it needs.
        EXPECT_EQ(StateCache.drawTexture, DivisionTexture(graph->divisions[2]));
    }
    // A trapezoid bends every piece: one grid each.
    TestClearDeviceCallLog(D3D9.device);
    HwPutGraphQuadF(0, 0, 100, 0, 25, 40, 75, 40, graph, nullptr, 0, 0);
    std::vector<Direct3D9UserDraw> const grids = Draws();
    ASSERT_EQ(grids.size(), 3u);
    for (Direct3D9UserDraw const& grid : grids) {
        // Each piece becomes 8 x 8 vertices: seven row pairs of 16 indices and six joins of 2 make
        // 124 indices, and a strip has two triangles fewer than indices. The record counts bytes,
        // hence the factor of two.
        EXPECT_EQ(grid.primitives, 122u);
        EXPECT_EQ(grid.indices.size(), 124u * 2);
    }
}

// Draws a graph together with a second one that is blended in, using the layout with two
// coordinate sets in play. The blend graph follows the drawn graph pixel for pixel, even when
// clipping moves a corner.
TEST_F(BackEnds, BlendGraphCoordinatesFollowTheDrawnGraphsPixels)
{
    StartRecording(Small(64));
    GRAPH_RECORD* graph = MakeGraph(100, 40);
    GRAPH_RECORD* blend = MakeGraph(100, 40);
    GRAPH_RECORD* single = MakeGraph(64, 32);
    ASSERT_TRUE(graph != nullptr && blend != nullptr && single != nullptr);
    ASSERT_EQ(graph->divisionCount, 3);
    UseVertexType(2);

    // Piece by piece, each blend piece with its own texture and size.
    EXPECT_EQ(HwPutGraph(blend, 10, 20, 10.0f, 20.0f, graph, 0, 1), 0);
    std::vector<Direct3D9UserDraw> draws = Draws();
    ASSERT_EQ(draws.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(draws[static_cast<std::size_t>(i)].fvf, 0x3C4u);
        std::vector<VTX2D_SPEC_TEX3> const v = VerticesOf<VTX2D_SPEC_TEX3>(draws[static_cast<std::size_t>(i)]);
        ASSERT_EQ(v.size(), 6u);
        GRAPH_DRAW_DIVISION const& piece = graph->divisions[i];
        // The blend coordinates have to be divided by the blend piece's own texture width, which
        // need not be the width of the drawn piece's texture.
        float const blendWidth = static_cast<float>(blend->divisions[i].textureDivision->textureWidth);
        EXPECT_FLOAT_EQ(v[0].x, 9.5f + static_cast<float>(piece.destX));
        EXPECT_FLOAT_EQ(v[0].u1, 0.0f) << "blend set first";
        EXPECT_FLOAT_EQ(v[3].u1, static_cast<float>(piece.width) / blendWidth);
        EXPECT_FLOAT_EQ(v[3].u2, piece.corners[3].u) << "then the graph's";
        for (auto const& vertex : v) {
            EXPECT_EQ(vertex.specular, 0xFFFFFFFFu);
            EXPECT_EQ(vertex.rhw, 1.0f);
        }
    }
    // The width is cached beside the texture because blend coordinates are computed from it; the
    // two must change together.
    EXPECT_EQ(StateCache.blendTexture, DivisionTexture(blend->divisions[2]));
    EXPECT_EQ(StateCache.blendTextureWidth, static_cast<float>(blend->divisions[2].textureDivision->textureWidth));

    // A clamped corner moves its blend coordinates by the same pixels; pieces
    // unequal in number all take the blend graph's first.
    ASSERT_EQ(SetDrawAreaRect(100, 50, 300, 200), 0);
    TestClearDeviceCallLog(D3D9.device);
    // The drawn graph has one piece and the blend graph three, so the pieces cannot be paired by
    // index. The left edge moves from 89.5 to 100, which is 10.5 pixels in both coordinate sets,
    // each divided by its own texture width.
    EXPECT_EQ(HwPutGraph(blend, 90, 60, 90.0f, 60.0f, single, 0, 1), 0);
    draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    std::vector<VTX2D_SPEC_TEX3> const clipped = VerticesOf<VTX2D_SPEC_TEX3>(draws[0]);
    ASSERT_EQ(clipped.size(), 6u);
    EXPECT_FLOAT_EQ(clipped[0].u2, 10.5f / 64);
    EXPECT_FLOAT_EQ(clipped[0].u1, 10.5f / static_cast<float>(blend->divisions[0].textureDivision->textureWidth));
    // Back to the full screen, since the area stays set until it is changed and would affect the
    // next draw.
    ASSERT_EQ(SetDrawAreaRect(0, 0, 800, 600), 0);

    // Four corners with a blend graph: each piece drawn at once as a strip,
    // every piece corner placed by the triangle on its side of the diagonal.
    TestClearDeviceCallLog(D3D9.device);
    // Reading the log without a flush afterwards is deliberate: the three draws must already be
    // there when the call returns.
    EXPECT_EQ(HwPutGraphQuadF(0.7f, 0.2f, 100.9f, 0.0f, 25.0f, 40.5f, 75.0f, 40.0f, graph, blend, 0, 0), 0);
    draws = TestRecentUserDraws(D3D9.device);
    ASSERT_EQ(draws.size(), 3u);
    for (auto const& draw : draws) {
        EXPECT_EQ(draw.type, D3DPT_TRIANGLESTRIP);
        EXPECT_EQ(draw.primitives, 2u);
        EXPECT_EQ(draw.fvf, 0x3C4u);
    }
    // After truncation and shift the corners are (-0.5, -0.5), (99.5, -0.5), (24.5, 39.5) and
    // (74.5, 39.5). The first piece ends 64% across, so its bottom-right corner is at 74.5 - 18 =
    // 56.5, and the second piece starts on the top edge at -0.5 + 64 = 63.5.
    std::vector<VTX2D_SPEC_TEX3> const first = VerticesOf<VTX2D_SPEC_TEX3>(draws[0]);
    std::vector<VTX2D_SPEC_TEX3> const second = VerticesOf<VTX2D_SPEC_TEX3>(draws[1]);
    ASSERT_EQ(first.size(), 4u);
    ASSERT_EQ(second.size(), 4u);
    EXPECT_FLOAT_EQ(first[0].x, -0.5f) << "truncated, then half a pixel up and left";
    EXPECT_FLOAT_EQ(first[0].y, -0.5f);
    EXPECT_FLOAT_EQ(first[3].x, 74.5f - 0.36f * 50) << "below the diagonal: from the bottom-right corner";
    EXPECT_FLOAT_EQ(first[3].y, 39.5f);
    EXPECT_FLOAT_EQ(second[0].x, -0.5f + 0.64f * 100) << "above it: from the top-left corner";
    EXPECT_FLOAT_EQ(second[0].y, -0.5f);
    EXPECT_FLOAT_EQ(second[0].u1, 0.0f);
}

// ---------------------------------------------------------------- boxes

TEST_F(BackEnds, FilledBoxIsOrderedClippedAndTintedByTheDiffuseColour)
{
    StartRecording();
    UseVertexType(0);
    // The tint is global and its alpha of 0x80 is taken over unchanged, as the colour code passed
    // to the box carries none. The products 200, 50 and 12 give 0x80C8320C.
    VertexDiffuseColor = 0x80FF8040u;
    // 200 x 255/255, 100 x 128/255 = 50.2, 50 x 64/255 = 12.5: truncated.
    std::uint32_t const color = PackColorCode(200, 100, 50);
    struct Case {
        platform::RECT given;
        bool drawn;
        platform::RECT box;
    };
    // Corners may come in either order and are cut to the 800 x 600 screen. A box that lies
    // outside, or has no width, is no error: it returns 0 and queues nothing.
    Case const cases[] = {
        {{10, 20, 30, 40}, true, {10, 20, 30, 40}},  {{30, 40, 10, 20}, true, {10, 20, 30, 40}},
        {{-5, -5, 10, 10}, true, {0, 0, 10, 10}},    {{790, 590, 900, 700}, true, {790, 590, 800, 600}},
        {{900, 700, 950, 750}, false, {}},           {{10, 10, 10, 30}, false, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.given.left << "," << c.given.top << "," << c.given.right << ","
                                        << c.given.bottom);
        TestClearDeviceCallLog(D3D9.device);
        EXPECT_EQ(HwFillBox(c.given.left, c.given.top, c.given.right, c.given.bottom, color), 0);
        std::vector<Direct3D9UserDraw> const draws = Draws();
        if (!c.drawn) {
            EXPECT_TRUE(draws.empty());
            continue;
        }
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].fvf, 0x144u);
        std::vector<VTX2D_TEX1> const v = VerticesOf<VTX2D_TEX1>(draws[0]);
        ASSERT_EQ(v.size(), 6u);
        // Boxes have no texels to line up, so their corners are whole pixel positions without the
        // half-pixel shift. Such values are exact in a float, which allows EXPECT_EQ.
        auto const x = [](LONG value) { return static_cast<float>(value); };
        EXPECT_EQ(v[0].x, x(c.box.left));
        EXPECT_EQ(v[0].y, x(c.box.top));
        EXPECT_EQ(v[1].x, x(c.box.right));
        EXPECT_EQ(v[2].y, x(c.box.bottom));
        EXPECT_EQ(v[3].x, x(c.box.right));
        EXPECT_EQ(v[3].y, x(c.box.bottom));
        EXPECT_EQ(v[0].diffuse, 0x80C8320Cu);
        EXPECT_EQ(v[3].diffuse, 0x80C8320Cu);
    }
    // The tint is shared by later draws, so it is set back to white, which leaves colours as they
    // are.
    VertexDiffuseColor = 0xFFFFFFFFu;
}

// Draws the frame with additive blending, so that a corner pixel belonging to two sides would read
// 0x80 instead of 0x40. Right and bottom are exclusive: the square runs from 10 to 19.
TEST_F(BackEnds, FrameBoxCoversTheBorderOfItsSquareOnce)
{
    // The default profile rasterises, unlike Recording(), so the screen can be read back.
    Direct3D9TestProfile profile;
    profile.recordCalls = true;
    StartRecording(profile);
    UseVertexType(0);
    UseAddedVertexColour();
    ClearBlack();
    // Given bottom-right first: the corners are ordered.
    EXPECT_EQ(HwFrameBox(20, 20, 10, 10, PackColorCode(64, 64, 64)), 0);
    std::uint32_t const once = 0xFF404040u;
    int covered = 0;
    // The lambda counts the wanted border pixels while ExpectScreen walks the picture. Four sides
    // of 10 pixels sharing 4 corners make 36, which guards the description of the border itself.
    ExpectScreen("frame", 32, [&covered, once](int x, int y) {
        bool const border = x >= 10 && x < 20 && y >= 10 && y < 20 && (x == 10 || x == 19 || y == 10 || y == 19);
        covered += border ? 1 : 0;
        return border ? once : 0xFF000000u;
    });
    EXPECT_EQ(covered, 36);
}

// ---------------------------------------------------------------- primitive lists and grids

TEST_F(BackEnds, PrimitiveListInQuadModeTakesThePieceCoordinates)
{
    StartRecording();
    GRAPH_RECORD* graph = MakeGraph(48, 32);  // u runs to 0.75
    ASSERT_NE(graph, nullptr);
    // Ten vertices make three triangles, so the last vertex is unused. The first six form a quad,
    // and the remaining three are too few for another.
    VTX2D_TEX2 given[10]{};
    for (VTX2D_TEX2& v : given) {
        v.u1 = 0.25f;
        v.v1 = 0.5f;
    }
    struct Case {
        int mode, mirror;
        float left, right;
    };
    // In mode 1 the piece's own range replaces the given coordinates, and mirror swaps its left
    // and right ends. In mode 0 the given 0.25 and 0.5 go through untouched.
    Case const cases[] = {{1, 0, 0.0f, 0.75f}, {1, 1, 0.75f, 0.0f}, {0, 0, 0.25f, 0.25f}};
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " mirror " << c.mirror);
        UseVertexType(0);
        // A box is left pending in another layout. The list goes straight to the device, so the
        // batch must be drawn before it or the drawing order would be reversed.
        HwFillBox(0, 0, 4, 4, 0xFFFFFF);  // drawn first
        EXPECT_EQ(HwDrawPrimitiveList(graph, 0, given, 10, D3DPT_TRIANGLELIST, 1, 0, c.mode, c.mirror), 0);
        std::vector<Direct3D9UserDraw> const draws = TestRecentUserDraws(D3D9.device);
        ASSERT_EQ(draws.size(), 2u);
        EXPECT_EQ(draws[0].fvf, 0x144u);
        EXPECT_EQ(draws[1].fvf, 0x244u);
        EXPECT_EQ(draws[1].primitives, 3u);
        std::vector<VTX2D_TEX2> const v = VerticesOf<VTX2D_TEX2>(draws[1]);
        ASSERT_EQ(v.size(), 9u);
        float const top = c.mode == 1 ? 0.0f : 0.5f;
        float const bottom = c.mode == 1 ? 1.0f : 0.5f;
        // Follows the vertex order of a quad, in which left and right alternate. The rows below go
        // top, top, bottom and then bottom, bottom, top.
        float const u[6] = {c.left, c.right, c.left, c.right, c.left, c.right};
        float const vv[6] = {top, top, bottom, bottom, bottom, top};
        for (int i = 0; i < 6; ++i) {
            EXPECT_FLOAT_EQ(v[i].u1, u[i]) << i;
            EXPECT_FLOAT_EQ(v[i].v1, vv[i]) << i;
        }
        // A trailing group of fewer than six keeps its own coordinates.
        EXPECT_FLOAT_EQ(v[6].u1, 0.25f);
        EXPECT_FLOAT_EQ(given[0].u1, 0.25f) << "the caller's vertices are not written";
    }
    // The graph has a single piece, number 0, so asking for piece 1 is refused.
    EXPECT_EQ(HwDrawPrimitiveList(graph, 1, given, 6, D3DPT_TRIANGLELIST, 0, 0, 1, 0), -1) << "no such piece";
}

// Checks the index pattern of a vertex grid, how a large grid is split over several draws, and
// which sizes are refused before the device sees them.
TEST_F(BackEnds, IndexedGridIsOneStripJoinedByDegenerateTriangles)
{
    StartRecording();
    // Large enough for the 100 x 10 grid below, and static to keep it off the stack.
    static VTX2D_TEX2 vertices[1000]{};
    EXPECT_EQ(DrawIndexedTex2Strip(vertices, 8, 8), 0);
    std::vector<Direct3D9UserDraw> draws = TestRecentUserDraws(D3D9.device);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].type, D3DPT_TRIANGLESTRIP);
    EXPECT_EQ(draws[0].primitives, 122u);
    EXPECT_EQ(draws[0].fvf, 0x244u);
    EXPECT_EQ(draws[0].vertexCount, 64u);
    std::vector<std::uint16_t> const indices = IndicesOf(draws[0]);
    ASSERT_EQ(indices.size(), 124u);
    std::vector<std::uint16_t> const start(indices.begin(), indices.begin() + 20);
    // Each row pair alternates between the lower and the upper row. Repeating 7 and 16 makes
    // triangles without area, which carry the strip from the end of one row pair to the start of
    // the next. The last index is 55, the end of row 6, because the upper row comes second.
    std::vector<std::uint16_t> const wanted{8, 0, 9, 1, 10, 2, 11, 3, 12, 4, 13, 5, 14, 6, 15, 7, 7, 16, 16, 8};
    EXPECT_EQ(start, wanted);
    EXPECT_EQ(indices.back(), 55);

    // 100 columns: four row pairs fill what 1,000 indices hold.
    TestClearDeviceCallLog(D3D9.device);
    EXPECT_EQ(DrawIndexedTex2Strip(vertices, 100, 10), 0);
    draws = TestRecentUserDraws(D3D9.device);
    std::vector<UINT> primitives;
    for (auto const& draw : draws) {
        primitives.push_back(draw.primitives);
    }
    // A row pair takes 200 indices and a join 2, so four pairs need 806 and a fifth would need
    // 1,008. The nine pairs are drawn as 4, 4 and 1: 806 - 2 = 804 triangles twice, then 200 - 2 =
    // 198.
    EXPECT_EQ(primitives, (std::vector<UINT>{804, 804, 198}));

    // Grids that draw nothing, overflow the index buffer or 16-bit indices.
    TestClearDeviceCallLog(D3D9.device);
    // One row or column has no area. 501 columns need 1,002 indices for a single row pair, and 300
    // x 300 is 90,000 vertices, more than 16 bits can number. The array holds just 1,000 vertices,
    // so refusal must come before they are read.
    int const refused[][2] = {{1, 8}, {8, 1}, {0, 0}, {501, 2}, {300, 300}};
    for (auto const& grid : refused) {
        EXPECT_EQ(DrawIndexedTex2Strip(vertices, grid[0], grid[1]), -1) << grid[0] << " x " << grid[1];
    }
    EXPECT_EQ(DrawIndexedTex2Strip(nullptr, 8, 8), -1);
    EXPECT_TRUE(TestRecentUserDraws(D3D9.device).empty());
}

// ---------------------------------------------------------------- rotated

TEST_F(BackEnds, RotatedDrawCentresOnThePixelItIsGiven)
{
    StartRecording();
    struct Case {
        int width, height;
        double scale, angle;
        int turn;
        Corner topLeft, bottomRight;  // vertices 0 and 3
    };
    // A quarter turn, half of pi. The angle is in radians and turns clockwise on the screen, where
    // y points down.
    float const quarter = static_cast<float>(std::acos(0.0));
    // The picture's centre depends on its sides: two odd sides put it at 100, as (83.5 + 116.5) /
    // 2, two even sides at 99.5, and 32 x 33 at x = 100.5 and y = 100. Turned over, vertex 0 keeps
    // u = 0 but moves to the right side; after the quarter turn it is at the top right as well.
    Case const cases[] = {
        {33, 33, 1.0, 0.0, 0, {83.5f, 83.5f, 0, 0}, {116.5f, 116.5f, 33.0f / 64, 33.0f / 64}},
        {32, 32, 1.0, 0.0, 0, {83.5f, 83.5f, 0, 0}, {115.5f, 115.5f, 1, 1}},
        {32, 33, 1.0, 0.0, 0, {84.5f, 83.5f, 0, 0}, {116.5f, 116.5f, 1, 33.0f / 64}},
        {32, 32, 2.0, 0.0, 0, {67.5f, 67.5f, 0, 0}, {131.5f, 131.5f, 1, 1}},
        {33, 33, 1.0, 0.0, 1, {116.5f, 83.5f, 0, 0}, {83.5f, 116.5f, 33.0f / 64, 33.0f / 64}},
        {32, 32, 1.0, quarter, 0, {115.5f, 83.5f, 0, 0}, {83.5f, 115.5f, 1, 1}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " scale " << c.scale << " angle "
                                        << c.angle << " turn " << c.turn);
        GRAPH_RECORD* graph = MakeGraph(c.width, c.height);
        ASSERT_NE(graph, nullptr);
        TestClearDeviceCallLog(D3D9.device);
        EXPECT_EQ(HwPutGraphRotated(100, 100, 100.0f, 100.0f, c.scale, c.angle, graph, nullptr, 0, c.turn), 0);
        std::vector<Direct3D9UserDraw> const draws = Draws();
        ASSERT_EQ(draws.size(), 1u);
        std::vector<VTX2D_TEX2> const v = VerticesOf<VTX2D_TEX2>(draws[0]);
        ASSERT_EQ(v.size(), 6u);
        // Positions pass through sine and cosine, so they get a tolerance, while the texture
        // coordinates do not depend on the angle.
        EXPECT_NEAR(v[0].x, c.topLeft.x, 1e-4);
        EXPECT_NEAR(v[0].y, c.topLeft.y, 1e-4);
        EXPECT_NEAR(v[3].x, c.bottomRight.x, 1e-4);
        EXPECT_NEAR(v[3].y, c.bottomRight.y, 1e-4);
        EXPECT_FLOAT_EQ(v[0].u1, c.topLeft.u);
        EXPECT_FLOAT_EQ(v[3].u1, c.bottomRight.u);
        EXPECT_FLOAT_EQ(v[3].v1, c.bottomRight.v);
    }
    GRAPH_RECORD* graph = MakeGraph(8, 8);
    // A picture scaled to nothing is refused with -1, whatever the angle.
    EXPECT_EQ(HwPutGraphRotated(100, 100, 100.0f, 100.0f, 0.0, 1.0, graph, nullptr, 0, 0), -1) << "scale 0";
}

// The extra half pixel applies just when edges are almost upright, and separately for x and y. The
// cases cover a small tilt to both sides, one slightly too large, and an angle close to a quarter
// turn.
TEST_F(BackEnds, RotatedOddPictureSnapsOnlyNearARightAngle)
{
    StartRecording();
    // 33 x 1 at a tenth of its size: its short edges stay within 0.01 of upright.
    GRAPH_RECORD* graph = MakeGraph(33, 1);
    ASSERT_NE(graph, nullptr);
    struct Case {
        double angle;
        float shiftX, shiftY;
    };
    // Near a quarter turn the long edges stand upright too.
    Case const cases[] = {{0.05, -0.5f, 0}, {-0.05, -0.5f, 0}, {0.1, 0, 0}, {1.5708, -0.5f, -0.5f}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.angle);
        TestClearDeviceCallLog(D3D9.device);
        EXPECT_EQ(HwPutGraphRotated(100, 100, 100.0f, 100.0f, 0.1, c.angle, graph, nullptr, 0, 0), 0);
        std::vector<Direct3D9UserDraw> const draws = Draws();
        ASSERT_EQ(draws.size(), 1u);
        std::vector<VTX2D_TEX2> const v = VerticesOf<VTX2D_TEX2>(draws[0]);
        float sine = 0;
        float cosine = 0;
        SinCosF(static_cast<float>(c.angle), &sine, &cosine);
        // Vertex 0 relative to the centre: half the picture's size times the scale, then turned.
        // For the angle 0.05, x is about 99.5 - 1.648 + 0.0025 - 0.5 = 97.355.
        double const ox = -16.5 * 0.1;
        double const oy = -0.5 * 0.1;
        EXPECT_NEAR(v[0].x, 99.5 + ox * cosine - oy * sine + c.shiftX, 1e-4);
        EXPECT_NEAR(v[0].y, 99.5 + ox * sine + oy * cosine + c.shiftY, 1e-4);
    }
}

// ---------------------------------------------------------------- four corners

TEST_F(BackEnds, QuadOfAnUprightRectangleIsTheStretchedDraw)
{
    // Both calls use the same texture and layout, so their quads share one draw: vertices 0 to 5
    // are from the four-corner call, 6 to 11 from the stretched one.
    StartRecording();
    GRAPH_RECORD* graph = MakeGraph(64, 32);
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(HwPutGraphQuad(110, 20, 10, 20, 110, 52, 10, 52, graph, nullptr, 0, 0), 0);
    EXPECT_EQ(HwPutGraphStretched(110, 20, 10, 52, 110, 20, 10, 52, graph, nullptr, 0, 1), 0);
    std::vector<Direct3D9UserDraw> const draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    std::vector<VTX2D_TEX2> const v = VerticesOf<VTX2D_TEX2>(draws[0]);
    ASSERT_EQ(v.size(), 12u);
    for (int i = 0; i < 6; ++i) {
        VTX2D_TEX2 const& quad = v[static_cast<std::size_t>(i)];
        VTX2D_TEX2 const& stretched = v[static_cast<std::size_t>(i) + 6];
        // Exact equality, not a tolerance: the upright rectangle must give the very same vertices,
        // including the half-pixel shift that other four-corner shapes do not get.
        EXPECT_EQ(quad.x, stretched.x) << i;
        EXPECT_EQ(quad.y, stretched.y) << i;
        EXPECT_EQ(quad.u1, stretched.u1) << i;
        EXPECT_EQ(quad.v1, stretched.v1) << i;
    }
    EXPECT_EQ(v[0].diffuse, v[6].diffuse);
    EXPECT_FLOAT_EQ(v[0].x, 109.5f) << "mirrored";
}

// Two triangles can show a parallelogram without distortion, since both map the texture the same
// way. In a trapezoid they would disagree along the diagonal, so it is divided into small cells
// instead.
TEST_F(BackEnds, ParallelogramIsOneQuadAndATrapezoidAGrid)
{
    StartRecording();
    GRAPH_RECORD* graph = MakeGraph(48, 32);  // in a 64 x 32 texture: u runs to 0.75
    ASSERT_NE(graph, nullptr);
    // Divided by the texture's size, not the graph's, because coordinates are fractions of the
    // texture. The inset keeps samples on a slanted edge from reaching past the picture.
    float const inU = 0.0625f / 64;
    float const inV = 0.0625f / 32;

    // Skewed by 40 pixels: the corners as given, sampled a sixteenth of a texel inside.
    EXPECT_EQ(HwPutGraphQuad(50, 10, 98, 10, 90, 42, 138, 42, graph, nullptr, 0, 0), 0);
    std::vector<Direct3D9UserDraw> draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].type, D3DPT_TRIANGLELIST);
    std::vector<VTX2D_TEX2> const quad = VerticesOf<VTX2D_TEX2>(draws[0]);
    ASSERT_EQ(quad.size(), 6u);
    ExpectQuad(quad.data(), {{50, 10, inU, inV}, {98, 10, 0.75f - inU, inV}, {90, 42, inU, 1 - inV},
                             {138, 42, 0.75f - inU, 1 - inV}});

    // Top 100 wide, bottom 50: 8 x 8 vertices, the inset a thousandth of a texel
    // where the piece does not reach the texture's edge.
    TestClearDeviceCallLog(D3D9.device);
    EXPECT_EQ(HwPutGraphQuadF(0, 0, 100, 0, 25, 40, 75, 40, graph, nullptr, 0, 0), 0);
    draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].type, D3DPT_TRIANGLESTRIP);
    EXPECT_EQ(draws[0].primitives, 122u);
    std::vector<VTX2D_TEX2> const grid = VerticesOf<VTX2D_TEX2>(draws[0]);
    ASSERT_EQ(grid.size(), 64u);
    // The right edge lies inside the texture at 0.75, so it is drawn in by 0.001 / 64. Left, top
    // and bottom coincide with the texture's edges and keep exactly 0 and 1.
    float const right = 0.75f - 0.001f * 0.75f / 48;
    ExpectCorner(grid[0], {0, 0, 0, 0}, "top-left");
    ExpectCorner(grid[7], {100, 0, right, 0}, "top-right");
    ExpectCorner(grid[56], {25, 40, 0, 1}, "bottom-left");
    ExpectCorner(grid[63], {75, 40, right, 1}, "bottom-right");
    // Row 3 runs from 3/7 down the left edge to 3/7 down the right; column 3 lies 3/7 along it.
    double const t = 3.0 / 7;
    // Vertex 27 is row 3, column 3. Its row runs from about 10.71 to 89.29, so x = 10.71 + 78.57 *
    // 3/7, about 44.39, and y is about 17.14.
    double const rowLeft = 25 * t;
    double const rowRight = 100 - 25 * t;
    EXPECT_NEAR(grid[27].x, rowLeft + (rowRight - rowLeft) * t, 1e-4);
    EXPECT_NEAR(grid[27].y, 40 * t, 1e-4);
    EXPECT_NEAR(grid[27].u1, right * t, 1e-6);
    EXPECT_NEAR(grid[27].v1, t, 1e-6);
}

// ---------------------------------------------------------------- on the rasterising device

TEST_F(BackEnds, GraphDrawsCoverThePixelsTheyAreGiven)
{
    // Uses the default, rasterising profile: these cases check which pixels the vertex positions
    // above really cover, and which texel each one gets.
    Direct3D9TestProfile profile;
    profile.recordCalls = true;
    StartRecording(profile);
    // Where graph pixel (0, 0) lands, and at what scale; the screen stops the graph at 0.
    struct Case {
        char const* name;
        int width, height;
        std::function<void(GRAPH_RECORD*)> draw;
        int left, top, scale;
        bool mirrored;
    };
    // The half-pixel shifts have to work out to whole pixels. A 33-pixel picture about 20 starts
    // at 20 - 16.5 = 3.5 and a 32-pixel one at 19.5 - 16 = 3.5, so both cover pixels from 4 on.
    // The stretched one covers 10 to 25, two pixels for each of 8 texels.
    Case const cases[] = {
        {"unscaled at (10, 12)", 8, 6, [](GRAPH_RECORD* g) { HwPutGraph(nullptr, 10, 12, 10, 12, g, 0, 1); }, 10, 12,
         1, false},
        {"cut by the left edge", 8, 6, [](GRAPH_RECORD* g) { HwPutGraph(nullptr, -3, 12, -3, 12, g, 0, 1); }, -3, 12,
         1, false},
        {"stretched twice and mirrored", 8, 6,
         [](GRAPH_RECORD* g) { HwPutGraphStretched(26, 10, 10, 22, 26, 10, 10, 22, g, nullptr, 0, 1); }, 10, 10, 2,
         true},
        {"rotated 33 x 33 about (20, 20)", 33, 33,
         [](GRAPH_RECORD* g) { HwPutGraphRotated(20, 20, 20, 20, 1.0, 0.0, g, nullptr, 0, 0); }, 4, 4, 1, false},
        {"rotated 32 x 32 about (20, 20)", 32, 32,
         [](GRAPH_RECORD* g) { HwPutGraphRotated(20, 20, 20, 20, 1.0, 0.0, g, nullptr, 0, 0); }, 4, 4, 1, false},
        {"rotated 33 x 33 turned over", 33, 33,
         [](GRAPH_RECORD* g) { HwPutGraphRotated(20, 20, 20, 20, 1.0, 0.0, g, nullptr, 0, 1); }, 4, 4, 1, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        GRAPH_RECORD* graph = MakeGraph(c.width, c.height);
        ASSERT_NE(graph, nullptr);
        // The comparison needs the full 8 bits of each colour channel; a format with fewer would
        // round the marked texels.
        ASSERT_EQ(graph->store->formatIndex, 1) << "X8R8G8B8";
        // The pixels are marked first, then the layout and the copy states are set, so the upload
        // cannot disturb the states that the draw depends on.
        MarkPixels(graph);
        UseVertexType(1);
        UseTexturedCopy(graph);
        ClearBlack();
        c.draw(graph);
        ExpectScreen(c.name, 48, [&c](int x, int y) {
            int const i = (x - c.left) / c.scale;
            int const j = (y - c.top) / c.scale;
            // The position is compared with the left and top edges directly, because integer
            // division rounds towards zero: at scale 2 the pixel just left of the picture would
            // otherwise count as column 0.
            if (x < c.left || y < c.top || i >= c.width || j >= c.height) {
                return 0xFF000000u;
            }
            // Mirrored columns count from the far end: in the stretched case pixel 10 shows column
            // 7 and pixel 25 column 0. With the left edge at -3, screen pixel 0 shows column 3.
            return Texel(c.mirrored ? c.width - 1 - i : i, j);
        });
    }
}
