// Draw settings on the recording Direct3D 9 device: what each setter stores and
// clamps, when it marks the draw state changed, the 2D vertex colour, what the
// software renderer is handed, the draw area's viewport, scissor and
// projection, colour words of 16- and 32-bit screens and the format table.
#include <gtest/gtest.h>

#include <cstring>

#include "Direct3D9/Direct3D9.h"
#include "GraphicsEngineFixture.h"
#include "MatrixExpect.h"
#include "OvGraphicsCamera.h"
#include "OvGraphicsDevice.h"
#include "OvGraphicsSettings.h"
#include "OvGraphicsState.h"
#include "OvMemImg.h"

using namespace ovkit;

namespace {

// A value the setters never write: shows whether a call reached the software renderer.
constexpr int UNTOUCHED = -7;

// Fixture for the tests of single setters. The tests call a setter and then compare the stored
// settings, the marks in StateCache, the copy held for the software renderer and what the
// recording device reads back.
class DrawSettings : public vun2test::GraphicsEngine {
protected:
    // Not run from a SetUp here: tests that need the engine call it themselves, so the format
    // table test can run without it and the memory screen test can set the hardware flag first.
    void StartEngine() { Start(Recording()); }

    // Returns a reference into the global settings, so a test can write through it as well as
    // read. Keeping the old values takes an explicit copy.
    static DRAW_SETTINGS& Draw() { return GraphicsBase.draw; }

    // Clears the marks that a setter leaves behind.
    static void ClearMarks()
    {
        // The marks stay set until something clears them, so this must run before each call whose
        // marks are checked; otherwise a 1 left by an earlier setter would pass for the new one.
        StateCache.drawStateChanged = 0;
        StateCache.textureChanged = 0;
        StateCache.stageSetupDirty = 0;
        MemImgDrawState.blendParam = UNTOUCHED;
        // As an unsigned word -7 is 0xFFFFFFF9. Its top byte is set, so it cannot equal any of the
        // 24-bit colours expected here.
        MemImgDrawState.bright = static_cast<std::uint32_t>(UNTOUCHED);
    }

    // Reads the projection back from the device instead of the engine's own matrix, so the draw
    // area test sees what was really handed over.
    static MAT44 DeviceProjection()
    {
        platform::D3DMATRIX matrix{};
        D3D9.device->GetTransform(platform::D3DTS_PROJECTION, &matrix);
        MAT44 m;
        static_assert(sizeof m == sizeof matrix);
        // The two matrix types are unrelated, so the bytes are copied across. The size check above
        // stops the build if one of them changes size.
        std::memcpy(&m, &matrix, sizeof m);
        return m;
    }
};

// The rows run in order on one engine, and each is judged against the state left by the row
// before. Moving or inserting a row changes what the later ones should expect.
TEST_F(DrawSettings, BlendModeParamClampsAndComparesAsPassed)
{
    StartEngine();
    struct Step {
        int mode;
        int param;
        int result;
        int wantMode;
        int wantParam;
        int wantChanged;
        bool reachesSoftware;  // steps after the comparison ran
        // The top byte is the vertex alpha. It follows the clamped parameter, so 128 gives 0x80
        // and -5 gives 0x00, but in mode 0 it stays 0xFF although 128 is stored.
        std::uint32_t wantDiffuse;
    };
    Step const steps[] = {
        {1, 300, 0, 1, 255, 1, true, 0xFFFFFFFFu},
        // 300 against the stored 255: not equal, so the steps run again.
        {1, 300, 0, 1, 255, 0, true, 0xFFFFFFFFu},
        {1, 255, 0, 1, 255, 0, false, 0xFFFFFFFFu},
        // A new parameter alone changes the vertex colour, not the draw state.
        {1, 128, 0, 1, 128, 0, true, 0x80FFFFFFu},
        {0, 128, 0, 0, 128, 1, true, 0xFFFFFFFFu},
        {2, -5, 0, 2, 0, 1, true, 0x00FFFFFFu},
        {22, 64, 0, 22, 64, 1, true, 0x40FFFFFFu},
        {23, 64, -1, 22, 64, 0, false, 0x40FFFFFFu},
        {-1, 64, -1, 22, 64, 0, false, 0x40FFFFFFu},
    };
    for (Step const& s : steps) {
        SCOPED_TRACE(testing::Message() << "SetBlendModeParam(" << s.mode << ", " << s.param << ")");
        ClearMarks();
        EXPECT_EQ(SetBlendModeParam(s.mode, s.param), s.result);
        EXPECT_EQ(Draw().blendMode, s.wantMode);
        EXPECT_EQ(Draw().blendParam, s.wantParam);
        EXPECT_EQ(StateCache.drawStateChanged, s.wantChanged);
        // A call that stops early, because the values match or the mode is refused, must leave the
        // value from ClearMarks in place.
        EXPECT_EQ(MemImgDrawState.blendParam, s.reachesSoftware ? s.wantParam : UNTOUCHED);
        EXPECT_EQ(VertexDiffuseColor, s.wantDiffuse);
        // Computing the colour afresh must agree with the cached one. A setter that changed the
        // settings but forgot to refresh VertexDiffuseColor would fail here.
        EXPECT_EQ(ComputeVertexDiffuse(), s.wantDiffuse);
    }
}

// Going from white to a colour or back marks the draw state; going from one colour to another only
// changes the vertex colour. So 40, 50, 60 after white marks, and 10, 20, 30 after that does not.
TEST_F(DrawSettings, BrightColorMarksOnlyWhiteAgainstColour)
{
    StartEngine();
    EXPECT_EQ(Draw().brightColor, 0xFFFFFFu);
    struct Step {
        int red;
        int green;
        int blue;
        // Red is in the high byte of the 24-bit word, and each channel is clamped to 0..255 first:
        // 300, -4, 128 becomes 255, 0, 128 and so 0xFF0080.
        std::uint32_t wantWord;
        int wantChanged;
        bool reachesSoftware;
    };
    Step const steps[] = {
        {255, 255, 254, 0xFFFFFEu, 1, true},
        {255, 255, 255, 0xFFFFFFu, 1, true},
        {255, 255, 255, 0xFFFFFFu, 0, false},
        {40, 50, 60, 0x28323Cu, 1, true},
        {10, 20, 30, 0x0A141Eu, 0, true},
        {300, -4, 128, 0xFF0080u, 0, true},
        // Compared as passed: 300 is not the stored 255.
        {300, -4, 128, 0xFF0080u, 0, true},
        {255, 0, 128, 0xFF0080u, 0, false},
    };
    // Gives the vertex colour an alpha that differs from the opaque 0xFF: 100 is 0x64, the top
    // byte expected in every row below.
    SetBlendModeParam(1, 100);
    for (Step const& s : steps) {
        SCOPED_TRACE(testing::Message() << "SetBrightColor(" << s.red << ", " << s.green << ", " << s.blue << ")");
        ClearMarks();
        EXPECT_EQ(SetBrightColor(s.red, s.green, s.blue), 0);
        EXPECT_EQ(Draw().brightColor, s.wantWord);
        EXPECT_EQ(StateCache.drawStateChanged, s.wantChanged);
        EXPECT_EQ(MemImgDrawState.bright, s.reachesSoftware ? s.wantWord : static_cast<std::uint32_t>(UNTOUCHED));
        EXPECT_EQ(VertexDiffuseColor, 0x64000000u | s.wantWord);
    }
}

// Passes the colour as one word. A word that differs from the stored colour marks the draw state,
// even when neither colour is white; an equal one does nothing.
TEST_F(DrawSettings, BrightWordDropsTheTopByteAndAlwaysMarks)
{
    StartEngine();
    ClearMarks();
    SetDrawBrightWord(0xAB102030u);
    EXPECT_EQ(Draw().brightColor, 0x102030u);
    EXPECT_EQ(MemImgDrawState.bright, 0x102030u);
    EXPECT_EQ(StateCache.drawStateChanged, 1);
    // The blend mode has not been touched since the start, so alpha is the opaque 0xFF and not the
    // 0xAB that was passed in.
    EXPECT_EQ(VertexDiffuseColor, 0xFF102030u);

    ClearMarks();
    SetDrawBrightWord(0x00102030u);
    EXPECT_EQ(StateCache.drawStateChanged, 0);
    EXPECT_EQ(MemImgDrawState.bright, static_cast<std::uint32_t>(UNTOUCHED));

    // From one colour to another: the word setter marks where SetBrightColor does not.
    SetDrawBrightWord(0x405060u);
    // The marks were not cleared again, but the check above found this one at 0, so the 1 can only
    // come from the last call.
    EXPECT_EQ(StateCache.drawStateChanged, 1);
}

// Unlike the blend parameter, a new reference value alone marks the draw state: from 3, 255 to 3,
// -9 the mode stays the same and the mark is still expected.
TEST_F(DrawSettings, AlphaTestAndDrawModeStoreAndReachTheDevice)
{
    StartEngine();
    EXPECT_EQ(Draw().alphaTestMode, -1);
    struct Step {
        int mode;
        int reference;
        int wantReference;
        int wantChanged;
    };
    // The reference is clamped to 0..255 when stored but compared as passed. Repeating 300
    // therefore marks again, while 255 matches the stored value and does not.
    Step const steps[] = {
        {3, 300, 255, 1},
        {3, 300, 255, 1},  // 300 against the stored 255
        {3, 255, 255, 0},
        {3, -9, 0, 1},
        {-1, 0, 0, 1},
    };
    for (Step const& s : steps) {
        SCOPED_TRACE(testing::Message() << "SetAlphaTestMode(" << s.mode << ", " << s.reference << ")");
        ClearMarks();
        EXPECT_EQ(SetAlphaTestMode(s.mode, s.reference), 0);
        EXPECT_EQ(Draw().alphaTestMode, s.mode);
        EXPECT_EQ(Draw().alphaTestRef, s.wantReference);
        EXPECT_EQ(StateCache.drawStateChanged, s.wantChanged);
    }

    ClearMarks();
    EXPECT_EQ(SetDrawModeFilter(1), 0);
    EXPECT_EQ(Draw().drawMode, 1);
    EXPECT_EQ(StateCache.filterMode, 1);
    EXPECT_EQ(StateCache.drawStateChanged, 1);
    platform::DWORD filter = 0;
    // The filter is already on the device when the setter returns; no draw call is needed to bring
    // it there.
    D3D9.device->GetSamplerState(0, platform::D3DSAMP_MAGFILTER, &filter);
    EXPECT_EQ(filter, static_cast<platform::DWORD>(platform::D3DTEXF_LINEAR));

    ClearMarks();
    EXPECT_EQ(SetDrawModeFilter(1), 0);
    EXPECT_EQ(StateCache.drawStateChanged, 0);
    // A mode out of range is refused with -1 and leaves the stored mode 1 and the marks as they
    // were. The marks were last cleared before the repeated call, so the final check covers all
    // three calls.
    EXPECT_EQ(SetDrawModeFilter(3), -1);
    EXPECT_EQ(SetDrawModeFilter(-1), -1);
    EXPECT_EQ(Draw().drawMode, 1);
    EXPECT_EQ(StateCache.drawStateChanged, 0);
}

// With drawing disabled the guarded setters still return 0, so a caller cannot tell from the
// result that nothing was stored.
TEST_F(DrawSettings, DrawingDisabledLeavesTheGuardedSettingsAlone)
{
    StartEngine();
    // This has to be a copy. A reference would follow any change and the comparisons below could
    // never fail.
    DRAW_SETTINGS const before = Draw();
    Draw().drawingDisabled = 1;
    ClearMarks();
    EXPECT_EQ(SetBlendModeParam(2, 100), 0);
    EXPECT_EQ(SetAlphaTestMode(4, 50), 0);
    EXPECT_EQ(SetDrawModeFilter(2), 0);
    EXPECT_EQ(SetDrawAreaRect(10, 20, 30, 40), 0);
    EXPECT_EQ(Draw().blendMode, before.blendMode);
    EXPECT_EQ(Draw().blendParam, before.blendParam);
    EXPECT_EQ(Draw().alphaTestMode, before.alphaTestMode);
    EXPECT_EQ(Draw().drawMode, before.drawMode);
    EXPECT_EQ(Draw().drawArea.right, before.drawArea.right);
    EXPECT_EQ(StateCache.drawStateChanged, 0);
    EXPECT_EQ(MemImgDrawState.blendParam, UNTOUCHED);

    // The bright colour is not among them.
    EXPECT_EQ(SetBrightColor(1, 2, 3), 0);
    EXPECT_EQ(Draw().brightColor, 0x010203u);
    // The flag sits in the global settings, not in the fixture, so it is cleared before the test
    // ends.
    Draw().drawingDisabled = 0;
}

// Follows one rectangle to each place that keeps it: the integer and float areas, the software
// renderer, the request, and the device's viewport, scissor and projection.
TEST_F(DrawSettings, DrawAreaSetsViewportScissorAndProjection)
{
    StartEngine();
    struct Case {
        int x1, y1, x2, y2;
        platform::RECT want;
    };
    // Swapped corners are sorted, and the result is cut to the 800 by 600 screen. Right and bottom
    // are exclusive, so 799, 599, 801, 601 leaves an area of exactly one pixel.
    Case const cases[] = {
        {100, 50, 20, 10, {20, 10, 100, 50}},
        {-5, -5, 900, 700, {0, 0, 800, 600}},
        {799, 599, 801, 601, {799, 599, 800, 600}},
        {300, 200, 700, 500, {300, 200, 700, 500}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "SetDrawAreaRect(" << c.x1 << ", " << c.y1 << ", " << c.x2 << ", " << c.y2
                                        << ")");
        EXPECT_EQ(SetDrawAreaRect(c.x1, c.y1, c.x2, c.y2), 0);
        platform::RECT const& area = Draw().drawArea;
        EXPECT_EQ(area.left, c.want.left);
        EXPECT_EQ(area.top, c.want.top);
        EXPECT_EQ(area.right, c.want.right);
        EXPECT_EQ(area.bottom, c.want.bottom);
        EXPECT_EQ(Draw().drawAreaF.left, static_cast<float>(c.want.left));
        EXPECT_EQ(Draw().drawAreaF.bottom, static_cast<float>(c.want.bottom));
        EXPECT_EQ(Draw().emptyArea, 0);
        EXPECT_EQ(MemImgDrawState.drawArea.left, c.want.left);
        EXPECT_EQ(MemImgDrawState.drawArea.bottom, c.want.bottom);
        // The request is kept as passed, for the device restore.
        EXPECT_EQ(Screen.drawAreaRequest.left, c.x1);
        EXPECT_EQ(Screen.drawAreaRequest.bottom, c.y2);

        // The viewport wants an origin and a size, the scissor wants edges. The first case gives
        // 80 by 40 at 20, 10 for the one and 20, 10, 100, 50 for the other.
        int const width = c.want.right - c.want.left;
        int const height = c.want.bottom - c.want.top;
        platform::D3DVIEWPORT9 viewport{};
        D3D9.device->GetViewport(&viewport);
        EXPECT_EQ(viewport.X, static_cast<platform::DWORD>(c.want.left));
        EXPECT_EQ(viewport.Y, static_cast<platform::DWORD>(c.want.top));
        EXPECT_EQ(viewport.Width, static_cast<platform::DWORD>(width));
        EXPECT_EQ(viewport.Height, static_cast<platform::DWORD>(height));
        EXPECT_EQ(viewport.MinZ, 0.0f);
        EXPECT_EQ(viewport.MaxZ, 1.0f);
        platform::RECT scissor{};
        D3D9.device->GetScissorRect(&scissor);
        EXPECT_EQ(scissor.left, c.want.left);
        EXPECT_EQ(scissor.top, c.want.top);
        EXPECT_EQ(scissor.right, c.want.right);
        EXPECT_EQ(scissor.bottom, c.want.bottom);

        // The device projection undoes the area's viewport: projection × viewport × area⁻¹.
        MAT44 areaViewport;
        // Takes the centre and the size of the area: 20, 10, 100, 50 has its centre at 60, 30 and
        // measures 80 by 40.
        MakeViewportMat44(&areaViewport, static_cast<float>(c.want.left) + static_cast<float>(width) / 2.0f,
                          static_cast<float>(c.want.top) + static_cast<float>(height) / 2.0f,
                          static_cast<float>(width), static_cast<float>(height));
        vun2test::ExpectMatrixNear(GraphicsBase.drawAreaViewport, areaViewport);
        MAT44 inverse;
        // Ends the test on failure, since the product below would otherwise be built from a matrix
        // that was never filled in.
        ASSERT_EQ(InvertMat44(&inverse, areaViewport), 0);
        MAT44 wanted;
        MultiplyMat44(&wanted, GraphicsBase.projection, GraphicsBase.viewport);
        // The device applies the area's viewport after this matrix, which cancels the inverse and
        // leaves projection × viewport. A point thus lands on the same pixel whatever the draw
        // area is. The result is also the left operand, so MultiplyMat44 has to cope with that.
        MultiplyMat44(&wanted, wanted, inverse);
        vun2test::ExpectMatrixNear(DeviceProjection(), wanted);
    }
}

// An area without width is accepted and flagged in emptyArea. The device keeps its last viewport,
// so drawing code has to look at the flag rather than at the viewport.
TEST_F(DrawSettings, AnEmptyAreaIsStoredButLeavesTheDeviceAlone)
{
    StartEngine();
    ASSERT_EQ(SetDrawAreaRect(100, 100, 200, 200), 0);
    EXPECT_EQ(SetDrawAreaRect(10, 10, 10, 50), 0);
    EXPECT_EQ(Draw().emptyArea, 1);
    EXPECT_EQ(Draw().drawArea.left, 10);
    EXPECT_EQ(Draw().drawArea.right, 10);
    platform::D3DVIEWPORT9 viewport{};
    D3D9.device->GetViewport(&viewport);
    // These are the values of the first call, 100 to 200, and not the empty area at 10.
    EXPECT_EQ(viewport.X, 100u);
    EXPECT_EQ(viewport.Width, 100u);

    // The next area with a size must clear the flag again.
    EXPECT_EQ(SetDrawAreaRect(0, 0, 800, 600), 0);
    EXPECT_EQ(Draw().emptyArea, 0);
}

TEST_F(DrawSettings, ARefusedDrawTargetKeepsTheAreaAndTheRequest)
{
    StartEngine();
    ASSERT_EQ(SetDrawAreaRect(1, 2, 3, 4), 0);
    int const target = GraphicsBase.drawTarget;
    GraphicsBase.drawTarget = 0x04000001;  // a graph handle with no record
    EXPECT_EQ(SetDrawAreaRect(50, 60, 70, 80), -1);
    // Put back before the checks, so the invalid target does not stay in the global state.
    GraphicsBase.drawTarget = target;
    EXPECT_EQ(Draw().drawArea.left, 1);
    EXPECT_EQ(Draw().drawArea.bottom, 4);
    // The request is otherwise stored as passed, but a refused call must not change it, or a
    // device restore would bring back an area that was never in force.
    EXPECT_EQ(Screen.drawAreaRequest.left, 1);
    EXPECT_EQ(Screen.drawAreaRequest.bottom, 4);
}

TEST_F(DrawSettings, BlendGraphRefusesDeadHandlesAndDropsTheTexture)
{
    StartEngine();
    EXPECT_EQ(Draw().blendGraph, -1);
    // A handle without a record is refused before anything is stored: the border stays 0 and does
    // not become 10.
    EXPECT_EQ(SetBlendGraphBorder(0x04000001, 10, 20), -1);
    EXPECT_EQ(Draw().blendGraph, -1);
    EXPECT_EQ(Draw().blendBorder, 0);

    // No graph: the cached blend texture goes, and the stage set-up with it.
    auto* stale = reinterpret_cast<platform::IDirect3DBaseTexture9*>(&StateCache);
    // Only the address matters: it is a non-null pointer that is no texture at all. The test
    // relies on the setter dropping the pointer without calling through it.
    StateCache.blendTexture = stale;
    ClearMarks();
    long long const flushes = VertexBatchFlushes;
    // Handle 0 means no graph and is stored as -1, the same value as at the start.
    EXPECT_EQ(SetBlendGraphBorder(0, 300, -1), 0);
    EXPECT_EQ(Draw().blendGraph, -1);
    EXPECT_EQ(StateCache.blendTexture, nullptr);
    EXPECT_EQ(StateCache.textureChanged, 1);
    EXPECT_EQ(StateCache.drawStateChanged, 1);
    EXPECT_EQ(StateCache.stageSetupDirty, 1);
    // Exactly one flush is expected, so that vertices already batched are drawn with the state
    // they were queued under.
    EXPECT_EQ(VertexBatchFlushes, flushes + 1);

    ClearMarks();
    // There is no graph any more, so taking it away again must not mark the draw state.
    EXPECT_EQ(SetBlendGraphParams(-1, 2), 0);
    EXPECT_EQ(StateCache.drawStateChanged, 0);
}

// A changed value flushes the vertex batch and goes to the settings and the cache. The same value
// again must not flush, which the unchanged VertexBatchFlushes shows.
TEST_F(DrawSettings, FogSettersWriteOnlyChanges)
{
    StartEngine();
    EXPECT_EQ(Draw().fogMode, static_cast<int>(platform::D3DFOG_LINEAR));
    EXPECT_EQ(Draw().fogColor, 0xFFFFFFFFu);

    long long flushes = VertexBatchFlushes;
    EXPECT_EQ(SetFogMode(platform::D3DFOG_EXP), 0);
    EXPECT_EQ(Draw().fogMode, static_cast<int>(platform::D3DFOG_EXP));
    EXPECT_EQ(StateCache.fogMode, static_cast<int>(platform::D3DFOG_EXP));
    EXPECT_GT(VertexBatchFlushes, flushes);
    flushes = VertexBatchFlushes;
    EXPECT_EQ(SetFogMode(platform::D3DFOG_EXP), 0);
    EXPECT_EQ(VertexBatchFlushes, flushes);

    // Only the low byte of each channel counts.
    EXPECT_EQ(SetFogColor(0x112, 0x34, 0x756), 0);
    EXPECT_EQ(Draw().fogColor, 0xFF123456u);
    EXPECT_EQ(StateCache.fogColor, 0xFF123456u);
    platform::DWORD color = 0;
    D3D9.device->GetRenderState(platform::D3DRS_FOGCOLOR, &color);
    EXPECT_EQ(color, 0xFF123456u);

    EXPECT_EQ(SetFogStartEnd(10.0f, 20.0f), 0);
    EXPECT_EQ(Draw().fogStart, 10.0f);
    EXPECT_EQ(Draw().fogEnd, 20.0f);
    EXPECT_EQ(StateCache.fogStart, 10.0f);
    EXPECT_EQ(StateCache.fogEnd, 20.0f);
    flushes = VertexBatchFlushes;
    EXPECT_EQ(SetFogStartEnd(10.0f, 20.0f), 0);
    EXPECT_EQ(VertexBatchFlushes, flushes);
}

// Needs no running engine, since the lookup takes just the format number.
TEST_F(DrawSettings, ColorFormatsByDirect3DFormat)
{
    struct Row {
        int format;
        int bits;
        std::uint32_t red, green, blue, alpha, spare;
        int channels, channelBits, isFloat;
    };
    // Most rows describe a format by its bit masks. The last two have no masks and a pixel size of
    // 0, and give a channel count and a width per channel instead. Bits that belong to no channel
    // are listed as spare, not as alpha, as in format 22.
    Row const rows[] = {
        {20, 24, 0xFF0000, 0xFF00, 0xFF, 0, 0, 0, 0, 0},
        {22, 32, 0xFF0000, 0xFF00, 0xFF, 0, 0xFF000000, 0, 0, 0},
        {23, 16, 0xF800, 0x7E0, 0x1F, 0, 0, 0, 0, 0},
        {24, 16, 0x7C00, 0x3E0, 0x1F, 0, 0x8000, 0, 0, 0},
        {27, 8, 0xE0, 0x1C, 0x3, 0, 0, 0, 0, 0},
        {29, 16, 0xE0, 0x1C, 0x3, 0xFF00, 0, 0, 0, 0},
        {31, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000, 0, 0, 0, 0},
        {35, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000, 0, 0, 0, 0},
        {60, 0, 0, 0, 0, 0, 0, 2, 8, 0},
        {116, 0, 0, 0, 0, 0, 0, 4, 32, 1},
    };
    for (Row const& r : rows) {
        SCOPED_TRACE(testing::Message() << "format " << r.format);
        COLOR_FORMAT const* f = GetColorFormatForD3DFormat(r.format);
        ASSERT_NE(f, nullptr);
        // Asking twice must give the same address, so the entry can be compared by pointer.
        EXPECT_EQ(f, GetColorFormatForD3DFormat(r.format));
        EXPECT_EQ(f->bitsPerPixel, r.bits);
        EXPECT_EQ(f->redMask, r.red);
        EXPECT_EQ(f->greenMask, r.green);
        EXPECT_EQ(f->blueMask, r.blue);
        EXPECT_EQ(f->alphaMask, r.alpha);
        EXPECT_EQ(f->spareMask, r.spare);
        EXPECT_EQ(f->channelCount, r.channels);
        EXPECT_EQ(f->bitsPerChannel, r.channelBits);
        EXPECT_EQ(f->floatFlag, r.isFloat);
    }
    // Gaps inside the table, numbers past its end and negative ones all give null, so a caller has
    // to check before using the entry.
    for (int missing : {0, 28, 37, 117, -1}) {
        EXPECT_EQ(GetColorFormatForD3DFormat(missing), nullptr) << missing;
    }
}

TEST_F(DrawSettings, OnTheMemoryScreenOnlyTheSoftwareRendererIsTold)
{
    // Must come before Start, which decides whether a device is created.
    SetHardwareRenderingFlag(0);
    Start(Recording());
    ASSERT_EQ(IsDeviceCreated(), 0);
    // A colour that none of the calls below could produce, so any write to it would show.
    VertexDiffuseColor = 0x12345678u;
    EXPECT_EQ(SetBlendModeParam(1, 300), 0);
    EXPECT_EQ(MemImgDrawState.blendMode, 1);
    EXPECT_EQ(MemImgDrawState.blendParam, 255);
    EXPECT_EQ(SetBrightColor(1, 2, 3), 0);
    EXPECT_EQ(MemImgDrawState.bright, 0x010203u);
    // The vertex colour belongs to the device's back ends.
    EXPECT_EQ(VertexDiffuseColor, 0x12345678u);

    EXPECT_EQ(SetDrawModeFilter(2), 0);
    EXPECT_EQ(Draw().drawMode, 2);
    EXPECT_EQ(SetFogMode(platform::D3DFOG_EXP2), 0);
    EXPECT_EQ(Draw().fogMode, static_cast<int>(platform::D3DFOG_EXP2));

    // Corners are sorted without a device too: 30, 40, 10, 20 becomes 10, 20, 30, 40.
    EXPECT_EQ(SetDrawAreaRect(30, 40, 10, 20), 0);
    EXPECT_EQ(MemImgDrawState.drawArea.left, 10);
    EXPECT_EQ(MemImgDrawState.drawArea.top, 20);
    EXPECT_EQ(MemImgDrawState.drawArea.right, 30);
    EXPECT_EQ(MemImgDrawState.drawArea.bottom, 40);

    MEMIMG stale{};
    // The image lives on this test's stack, so the setter's clearing of the pointer also keeps it
    // from dangling after the test.
    SoftwarePath.blendImage = &stale;
    EXPECT_EQ(SetBlendGraphBorder(0, 10, 20), 0);
    EXPECT_EQ(SoftwarePath.blendImage, nullptr);
    // Global state again: opaque white goes back in place of the test value.
    VertexDiffuseColor = 0xFFFFFFFFu;
}

TEST(ColorF, MakeColorFFillsRedGreenBlueAlpha)
{
    COLOR_F color{};
    // The colour is both written through the pointer and returned, so both results are checked.
    COLOR_F const got = MakeColorF(&color, 0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_EQ(color.r, 0.1f);
    EXPECT_EQ(color.g, 0.2f);
    EXPECT_EQ(color.b, 0.3f);
    EXPECT_EQ(color.a, 0.4f);
    EXPECT_EQ(got.a, 0.4f);
}

// Colour words on a screen of each depth, on the device and in memory.
struct ScreenKind {
    int bits;
    // 1 runs on the recording device, 0 on the memory screen.
    int hardware;
};

// Joins the engine fixture with a ScreenKind parameter, so the same checks run once for each
// screen listed at the end.
class ColorWords : public vun2test::GraphicsEngine, public testing::WithParamInterface<ScreenKind> {};

TEST_P(ColorWords, PackAndUnpackInTheScreenFormat)
{
    ScreenKind const kind = GetParam();
    // A window takes the desktop's depth.
    platform::TestSetDesktopBits(kind.bits);
    SetScreenMode(800, 600, kind.bits, 60);
    SetHardwareRenderingFlag(kind.hardware);
    Start(Recording());
    // Stops here if the engine came up with another depth or mode, as the words below would then
    // be compared with the wrong format.
    ASSERT_EQ(D3D9.hardwareMode, kind.hardware);
    ASSERT_EQ(GetScreenColorBits(), kind.bits);

    struct Case {
        int red, green, blue;
        // The 16-bit word holds 5, 6 and 5 bits. For 255, 128, 0 red is 31 << 11 = 0xF800 and
        // green is 128 >> 2 = 32, shifted by 5 to 0x400, together 0xFC00.
        std::uint32_t word32, word16;
        int back16[3];  // what the 16-bit word gives back
    };
    Case const cases[] = {
        {255, 128, 0, 0xFFFF8000u, 0xFC00u, {255, 129, 0}},
        {0, 0, 0, 0xFF000000u, 0x0000u, {0, 0, 0}},
        {255, 255, 255, 0xFFFFFFFFu, 0xFFFFu, {255, 255, 255}},
        // Only the low byte of each argument counts.
        {0x1FF, 0x100, 0x108, 0xFFFF0008u, 0xF801u, {255, 0, 8}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "PackColorCode(" << c.red << ", " << c.green << ", " << c.blue << ")");
        std::uint32_t const word = PackColorCode(c.red, c.green, c.blue);
        EXPECT_EQ(word, kind.bits == 16 ? c.word16 : c.word32);
        // Starts from a value no channel can have, so a channel that is not written shows up.
        int rgb[3] = {-1, -1, -1};
        EXPECT_EQ(UnpackColorCode(word, &rgb[0], &rgb[1], &rgb[2]), 0);
        for (int i = 0; i < 3; ++i) {
            // A 32-bit word loses nothing beyond the masking, so 0x108 comes back as 8. With 16
            // bits the value is scaled up again: green 32 of 63 gives 32 * 255 / 63 = 129, not the
            // 128 that went in.
            int const wanted = kind.bits == 16 ? c.back16[i] : (i == 0 ? c.red : i == 1 ? c.green : c.blue) & 0xFF;
            EXPECT_EQ(rgb[i], wanted) << "channel " << i;
        }
    }
    if (kind.bits == 16) {
        int red = -1;
        int green = -1;
        int blue = -1;
        // A full five-bit channel must come back as 255. Merely shifting 31 up by three bits would
        // give 248.
        UnpackColorCode(0xF800, &red, &green, &blue);
        EXPECT_EQ(red, 255);
        EXPECT_EQ(green, 0);
        EXPECT_EQ(blue, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, ColorWords,
                         testing::Values(ScreenKind{32, 1}, ScreenKind{16, 1}, ScreenKind{32, 0}, ScreenKind{16, 0}),
                         [](testing::TestParamInfo<ScreenKind> const& info) {
                             // GoogleTest needs a unique name of letters, digits and underscores
                             // for each parameter; this gives, for example, 16BitMemory.
                             return std::to_string(info.param.bits) + (info.param.hardware != 0 ? "BitDevice" : "BitMemory");
                         });

}  // namespace
