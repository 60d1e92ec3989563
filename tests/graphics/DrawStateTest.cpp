// The draw-state application on the recording device, on the fixed-function
// and on the programmable profile: the blend row and alpha test each blend mode
// and transparency choose, the subtract rows, texture-only changes, the border
// arithmetic, the stage templates that reach the device, the fixed pixel
// shaders chosen, user stage descriptions and the user-shader draw.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "DrawSupport.h"
#include "GraphicsEngineFixture.h"
#include "OvGraphicsDrawState.h"
#include "OvGraphicsLoad.h"
#include "OvGraphicsSettings.h"
#include "OvGraphicsShader.h"
#include "OvGraphicsShaderConstants.h"
#include "OvHandle.h"

using namespace ovkit;
using namespace platform;

namespace {

// The flags are or'ed together: T asks for transparency, TC and AC say which kind the texture has.
// TC alone does nothing, as the row "copy, no transparency asked" shows: neither the alpha test
// nor blending comes on.
constexpr int T = DRAW_FLAG_TRANSPARENT;
constexpr int TC = DRAW_FLAG_TRANSPARENT_COLOR;  // flag A
constexpr int AC = DRAW_FLAG_ALPHA_CHANNEL;      // flag B
constexpr int NONE = -1;                          // a state not looked at

// Fixed stands for a device that reports no shader versions, so the engine must use texture
// stages. Shaders keeps the profile's default versions, and the engine picks its fixed pixel
// shaders.
enum class Path { Fixed, Shaders };

// Nothing is drawn into a frame under this profile; the tests read the recorded call log instead,
// so recordCalls has to stay on for Calls(), Last() and Count(). Shader versions of 0 are what
// bring D3D9.programmableShaders to 0, which StartOn checks.
Direct3D9TestProfile ProfileFor(Path path)
{
    Direct3D9TestProfile profile;
    profile.rasterise = false;
    profile.recordCalls = true;
    if (path == Path::Fixed) {
        profile.vertexShaderVersion = 0;
        profile.pixelShaderVersion = 0;
    }
    return profile;
}

// An 8 x 8 grey picture as an uncompressed 24-bit TGA.
std::vector<std::uint8_t> GreyTga()
{
    std::vector<std::uint8_t> file = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 8, 0, 24, 0x20};
    file.insert(file.end(), 8 * 8 * 3, 0x80);
    return file;
}

// Shared ground for all the tests here. A test starts the engine on one path, sets blend state
// through the public setters, calls PrepareDrawState and then compares two views of the result:
// the recorded device calls and the fields of StateCache. Both views matter, because a state that
// did not change is not sent again and so appears only in the cache or in an older log entry.
class DrawStateBase : public vun2test::GraphicsEngine {
protected:
    // Starts the engine and proves that the wanted path is really active before any texture is
    // made. Without the second check a shader test could run on the fixed stages unnoticed. Tests
    // that need another profile call Start themselves and make only the textures they use.
    void StartOn(Path path)
    {
        Start(ProfileFor(path));
        ASSERT_EQ(D3D9.hardwareMode, 1);
        ASSERT_EQ(D3D9.programmableShaders, path == Path::Shaders ? 1 : 0);
        draw_ = MakeTexture();
        other_ = MakeTexture();
        blend_ = MakeTexture();
    }

    // Runs in a fixed order: unbind on the device and in the cache, release the textures, then
    // shut the engine down. The base TearDown comes last because unbinding still needs the device.
    // The null check covers a test whose start left no device.
    void TearDown() override
    {
        // Unbind before the textures go: the cache and the device forget them.
        if (D3D9.device != nullptr) {
            // Device and cache are cleared in pairs. If only the device were cleared, the cache
            // would still name a released texture, and a later bind of the same address could be
            // taken for no change.
            for (DWORD stage = 0; stage < 8; ++stage) {
                D3D9.device->SetTexture(stage, nullptr);
                StateCache.stages[stage].texture = nullptr;
            }
            StateCache.drawTexture = nullptr;
            StateCache.blendTexture = nullptr;
        }
        for (IDirect3DTexture9* texture : textures_) {
            texture->Release();
        }
        textures_.clear();
        vun2test::GraphicsEngine::TearDown();
    }

    // Each texture is remembered in textures_, which holds the one reference that TearDown
    // releases, so callers must not release it themselves. The check is an EXPECT because gtest's
    // ASSERT macros cannot be used in a function that returns a value.
    IDirect3DTexture9* MakeTexture()
    {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(D3D9.device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr), D3D_OK);
        textures_.push_back(texture);
        return texture;
    }

    // A subtract draw on a device with or without the reverse-subtract blend.
    void PrepareSubtract(bool reverseSubtract)
    {
        // The fixed profile is altered before Start, since the engine has to see the missing or
        // present blend operation when it starts. Only draw_ is made here; other_ and blend_ stay
        // null in the subtract tests.
        Direct3D9TestProfile profile = ProfileFor(Path::Fixed);
        profile.blendOp = reverseSubtract;
        Start(profile);
        draw_ = MakeTexture();
        SetBlendModeParam(3, 200);
        PrepareDrawState(draw_, T | AC);
    }

    // Binds or drops the blend graph. The kind is set only when there is a texture, so a null
    // texture leaves the stored kind and parameters as they were. For kind 0 the first parameter
    // is the cross-fade amount; for kind 1 the two are the border and its range.
    static void SetBlendGraph(IDirect3DBaseTexture9* texture, int kind, int first = 0, int second = 0)
    {
        int const params[2] = {first, second};
        SetDeviceBlendTexture(texture, 16, 16);
        if (texture != nullptr) {
            SetDeviceBlendGraphKind(params, kind);
        }
    }

    static std::vector<std::string> Calls() { return TestDeviceCallLog(D3D9.device); }
    static void ClearCalls() { TestClearDeviceCallLog(D3D9.device); }

    // The value the device last got for a state since the log was cleared, or -1.
    static long long Last(std::string const& prefix)
    {
        std::vector<std::string> const calls = Calls();
        for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
            if (it->starts_with(prefix)) {
                return std::stoll(it->substr(prefix.size()));
            }
        }
        return -1;
    }
    // The trailing space in the prefix is needed: without it, state 19 would also match calls for
    // state 190.
    static long long RenderState(D3DRENDERSTATETYPE state) { return Last("SetRenderState " + std::to_string(state) + " "); }
    // A stage word as the cache holds it: the device got every change of it.
    static long long StageState(int stage, D3DTEXTURESTAGESTATETYPE type)
    {
        STAGE_SETUP const& s = StateCache.stages[stage];
        switch (type) {
        case D3DTSS_TEXCOORDINDEX: return s.texCoordIndex;
        case D3DTSS_ALPHAARG1: return s.alphaArg1;
        case D3DTSS_ALPHAARG2: return s.alphaArg2;
        case D3DTSS_ALPHAOP: return s.alphaOp;
        case D3DTSS_COLORARG1: return s.colorArg1;
        case D3DTSS_COLORARG2: return s.colorArg2;
        case D3DTSS_COLOROP: return s.colorOp;
        default: return -1;
        }
    }
    // Counts calls by prefix since the last ClearCalls. A count of 0 is how the tests prove that a
    // state was left alone, so the log has to be cleared just before the step under test.
    static int Count(std::string const& prefix)
    {
        int count = 0;
        for (auto const& line : Calls()) {
            count += line.starts_with(prefix) ? 1 : 0;
        }
        return count;
    }
    // A shader constant register is four floats, 16 bytes, so register 5 starts at byte 80. It
    // reads the engine's copy of what the device holds, not the device itself.
    static float const* PixelConstant(int index)
    {
        return reinterpret_cast<float const*>(ShaderConstants.deviceCopy[SHADER_CONSTANT_PS_FLOAT] + index * 16);
    }

    IDirect3DTexture9* draw_ = nullptr;
    IDirect3DTexture9* other_ = nullptr;
    IDirect3DTexture9* blend_ = nullptr;

private:
    std::vector<IDirect3DTexture9*> textures_;
};

// Runs each TEST_P once per path. The tests written with TEST_F on DrawStateBase or its alias
// DrawStateFixed choose their own path, because their expectations hold on one path only or
// compare the two.
class DrawState : public DrawStateBase, public ::testing::WithParamInterface<Path> {
protected:
    void StartEngine() { StartOn(GetParam()); }
    bool Shaders() const { return GetParam() == Path::Shaders; }
};

using DrawStateFixed = DrawStateBase;

// gtest puts this string into the test name, so it must be unique per value and hold only letters,
// digits and underscores.
std::string PathName(::testing::TestParamInfo<Path> const& info)
{
    return info.param == Path::Fixed ? "FixedStages" : "Shaders";
}

// ---------------------------------------------------------------- rows and the alpha test

TEST_P(DrawState, RowsFollowTheBlendModeAndTheTransparency)
{
    StartEngine();
    struct Case {
        char const* name;
        int mode;
        int filter;
        int flags;
        int flagA, flagB;
        int blendOn, src, dest, op;
        int testOn, ref, func;
    };
    // Short local names keep the table below readable; the values are the Direct3D constants that
    // the log shows as numbers.
    constexpr int SRCALPHA = D3DBLEND_SRCALPHA, INVSRCALPHA = D3DBLEND_INVSRCALPHA, ONE = D3DBLEND_ONE,
                  ZERO = D3DBLEND_ZERO, GREATER = D3DCMP_GREATER, ADD = D3DBLENDOP_ADD;
    Case const cases[] = {
        {"copy, transparent colour, nearest", 0, 0, T | TC, 1, 0, 0, NONE, NONE, NONE, 1, 16, GREATER},
        {"copy, transparent colour, bilinear", 0, 1, T | TC, 0, 1, 1, SRCALPHA, INVSRCALPHA, ADD, 1, 0, GREATER},
        {"copy, transparent colour, bilinear unscaled", 0, 1, T | TC | DRAW_FLAG_UNSCALED, 1, 0, 0, NONE, NONE, NONE,
         1, 16, GREATER},
        {"copy, no transparency asked", 0, 0, TC, 0, 0, 0, NONE, NONE, NONE, 0, NONE, NONE},
        {"alpha, alpha channel", 1, 0, T | AC, 0, 1, 1, SRCALPHA, INVSRCALPHA, ADD, 1, 0, GREATER},
        {"alpha, transparent colour blends", 1, 0, T | TC, 0, 1, 1, SRCALPHA, INVSRCALPHA, ADD, 1, 0, GREATER},
        {"add", 2, 0, T | AC, 0, 1, 1, SRCALPHA, ONE, ADD, 1, 0, GREATER},
        {"multiply", 4, 0, 0, 0, 0, 1, ZERO, D3DBLEND_SRCCOLOR, ADD, 1, 0, GREATER},
        {"destination kept keeps the alpha test", 8, 0, T | TC, 1, 0, 1, ZERO, ONE, ADD, 1, 16, GREATER},
        {"premultiplied alpha", 15, 0, T | AC, 0, 1, 1, ONE, INVSRCALPHA, ADD, 1, 0, GREATER},
    };
    // The cases run in a row on one engine with no ClearCalls between them. A state that keeps its
    // value from one case to the next is not sent twice, so RenderState may find the call of an
    // earlier case; clearing the log here would turn such checks into -1.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        SetBlendModeParam(c.mode, 255);
        SetDrawModeFilter(c.filter);
        PrepareDrawState(draw_, c.flags);
        // At most one of the two marks is set in each row. Copy with a transparent colour tests
        // alpha against 16, but under filter 1 it blends and only drops alpha 0, unless
        // DRAW_FLAG_UNSCALED is given. Multiply has neither mark and still tests alpha against 0.
        EXPECT_EQ(StateCache.transparentByTest, c.flagA);
        EXPECT_EQ(StateCache.transparentByBlend, c.flagB);
        EXPECT_EQ(RenderState(D3DRS_ALPHABLENDENABLE), c.blendOn);
        EXPECT_EQ(RenderState(D3DRS_ALPHATESTENABLE), c.testOn);
        for (auto [state, want] : {std::pair{D3DRS_SRCBLEND, c.src}, std::pair{D3DRS_DESTBLEND, c.dest},
                                   std::pair{D3DRS_BLENDOP, c.op}, std::pair{D3DRS_ALPHAREF, c.ref},
                                   std::pair{D3DRS_ALPHAFUNC, c.func}}) {
            // Rows with blending or the alpha test off have no say over factors or reference, so
            // those columns hold NONE and are skipped.
            if (want != NONE) {
                EXPECT_EQ(RenderState(state), want) << state;
            }
        }
        EXPECT_EQ(StageSetupMustNotDraw, 0);
    }
}

TEST_P(DrawState, RowsWithoutFactorsLeaveTheFactorsAndSwitchBlendingOff)
{
    StartEngine();
    for (int mode : {0, 6, 7}) {
        SCOPED_TRACE(mode);
        // Mode 2 first switches blending on. Otherwise the off state might already be in force and
        // the switch under test would send nothing.
        SetBlendModeParam(2, 255);
        PrepareDrawState(draw_, T | AC);
        ASSERT_EQ(RenderState(D3DRS_ALPHABLENDENABLE), 1);
        // Cleared after the blending draw, so the three counts below see only what the second
        // preparation sent. Blending goes off, while the factors of mode 2 stay on the device
        // untouched.
        ClearCalls();
        SetBlendModeParam(mode, 255);
        PrepareDrawState(draw_, 0);
        EXPECT_EQ(RenderState(D3DRS_ALPHABLENDENABLE), 0);
        EXPECT_EQ(Count("SetRenderState " + std::to_string(D3DRS_SRCBLEND) + " "), 0);
        EXPECT_EQ(Count("SetRenderState " + std::to_string(D3DRS_DESTBLEND) + " "), 0);
        EXPECT_EQ(Count("SetRenderState " + std::to_string(D3DRS_BLENDOP) + " "), 0);
    }
}

TEST_P(DrawState, AnAlphaTestModeOverridesEveryRowAndTransparency)
{
    StartEngine();
    // Set once, before the loop, and kept for all four cases. They cover a blended draw, a copy
    // that would use reference 16, a copy that would have no alpha test, and an untextured draw;
    // each must end with "less than 100".
    SetAlphaTestMode(D3DCMP_LESS, 100);
    struct Case {
        int mode;
        bool textured;
        int flags;
    } const cases[] = {{1, true, T | AC}, {0, true, T | TC}, {0, true, 0}, {2, false, DRAW_FLAG_VERTEX_COLOR}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.mode);
        SetBlendModeParam(c.mode, 255);
        PrepareDrawState(c.textured ? draw_ : nullptr, c.flags);
        EXPECT_EQ(RenderState(D3DRS_ALPHATESTENABLE), 1);
        EXPECT_EQ(RenderState(D3DRS_ALPHAFUNC), D3DCMP_LESS);
        EXPECT_EQ(RenderState(D3DRS_ALPHAREF), 100);
    }
}

TEST_P(DrawState, ChangingOnlyTheTextureRebindsWithoutANewSetUp)
{
    StartEngine();
    SetBlendModeParam(1, 255);
    PrepareDrawState(draw_, T | AC);
    // The first preparation has made the full set-up for draw_. From here the log shows only what
    // a change of texture costs: one SetTexture and no stage, render or shader call.
    ClearCalls();
    PrepareDrawState(other_, T | AC);
    EXPECT_EQ(Count("SetTexture 0 texture"), 1);
    EXPECT_EQ(Count("SetTextureStageState"), 0);
    EXPECT_EQ(Count("SetRenderState"), 0);
    EXPECT_EQ(Count("SetPixelShader"), 0);
    EXPECT_EQ(StateCache.stages[0].texture, other_);
    // Both marks must be lowered again by the quick rebind, or the next draw would repeat work
    // that is already done.
    EXPECT_EQ(StateCache.stageSetupDirty, 0);
    EXPECT_EQ(StateCache.textureChanged, 0);

    // Nothing changed at all: no device call.
    ClearCalls();
    // Raised by hand so that the empty log is not owed to this flag being down: even when asked to
    // look again, the preparation finds each value equal to the cached one and sends nothing.
    StateCache.drawStateChanged = 1;
    PrepareDrawState(other_, T | AC);
    EXPECT_TRUE(Calls().empty());

    // A released texture leaves the cache (the graph code does this); a new
    // one at the same address is bound again although the stage still names it.
    SetDeviceDrawTexture(nullptr);
    ClearCalls();
    PrepareDrawState(other_, T | AC);
    EXPECT_EQ(Count("SetTexture 0 texture"), 1);
}

// The vertex type follows the number of textures: 0 with none, 1 with the draw texture, 2 with a
// blend graph beside it. The last step drops the blend graph again, so that the type is seen to go
// down as well as up.
TEST_P(DrawState, VertexTypeFollowsTheTexturesBound)
{
    StartEngine();
    SetBlendModeParam(1, 255);
    PrepareDrawState(nullptr, DRAW_FLAG_VERTEX_COLOR);
    EXPECT_EQ(VertexBatch.vertexType, 0);
    EXPECT_EQ(StageSetupMustNotDraw, 0);
    PrepareDrawState(draw_, T | AC);
    EXPECT_EQ(VertexBatch.vertexType, 1);
    SetBlendGraph(blend_, 0, 128);
    PrepareDrawState(draw_, T | AC);
    EXPECT_EQ(VertexBatch.vertexType, 2);
    SetBlendGraph(nullptr, 0);
    PrepareDrawState(draw_, T | AC);
    EXPECT_EQ(VertexBatch.vertexType, 1);
}

// ---------------------------------------------------------------- the border kind

TEST(BorderShift, FollowsTheBorderAndTheRange)
{
    // A border becomes a scale and a signed shift of the blend graph's alpha; add tells the sign.
    // The v and w in the rows fit a total of 256 x scale + 256, with v = border x total / 255
    // rounded down and w = total - v. For border 100 and range 40 the scale is 4, the total 1280,
    // v 501 and w 779.
    struct Case {
        int border, range;
        int scale, shift, add;
    } const cases[] = {
        {128, 0, 1, 0, 1},     // a hard edge: no shift
        {200, 1, 1, 0, 1},
        {0, 255, 1, 255, 1},   // v 0, w 512: adds (512 - 256) x 255 / 256
        {255, 255, 1, 255, 0}, // w 0: subtracts everything
        {128, 255, 1, 1, 0},   // v 257, w 255: 255 - 254
        {0, 64, 4, 64, 1},     // w 1280: (1280 - 1024) / 4
        {100, 40, 4, 62, 0},   // v 501, w 779: 255 - 193
        {0, 100, 2, 128, 1},   // w 768: (768 - 512) / 2
        {200, 100, 2, 173, 0}, // v 602, w 166: 255 - 82
        {255, 65, 2, 255, 0},
    };
    // The add cases have w at or above 256 x scale, the subtract cases below it. The rows with
    // range 64 and 65 stand on either side of the step from scale 4 to scale 2.
    for (Case const& c : cases) {
        BORDER_SHIFT const s = ComputeBorderShift(c.border, c.range);
        EXPECT_EQ(s.scale, c.scale) << c.border << " " << c.range;
        EXPECT_EQ(s.shift, c.shift) << c.border << " " << c.range;
        EXPECT_EQ(s.add, c.add) << c.border << " " << c.range;
    }
}

TEST_P(DrawState, BorderGivesAHardEdgeOrAShiftedAlpha)
{
    StartEngine();
    SetBlendModeParam(1, 255);

    // Range 0 means a hard edge: pixels are kept or dropped by the alpha test alone, with "greater
    // or equal", and blending goes off although mode 1 and AC would normally switch it on.
    SetBlendGraph(blend_, 1, 128, 0);
    PrepareDrawState(draw_, T | AC);
    EXPECT_EQ(RenderState(D3DRS_ALPHATESTENABLE), 1);
    EXPECT_EQ(RenderState(D3DRS_ALPHAFUNC), D3DCMP_GREATEREQUAL);
    EXPECT_EQ(RenderState(D3DRS_ALPHAREF), 128);
    EXPECT_EQ(RenderState(D3DRS_ALPHABLENDENABLE), 0);

    // Border 0 on a transparent draw: reference 1, so that alpha 0 stays out.
    SetBlendGraph(blend_, 1, 0, 0);
    PrepareDrawState(draw_, T | AC);
    EXPECT_EQ(RenderState(D3DRS_ALPHAREF), 1);

    // The same shift reaches the two paths in different forms. For border 0 and range 64 the scale
    // is 4 and the shift +64: the stages get MODULATE4X, ADD and a texture factor with alpha 0x40,
    // the shader gets 4 and 64/255 in the last two floats of constant 5. A subtracted shift is
    // negative in the constant and an operation of its own on the stages.
    struct Soft {
        int border, range;
        DWORD factor;
        DWORD stage0Op, stage1Op;
        float constant[4];
    } const softs[] = {
        {0, 255, 0xFFFFFFFFu, D3DTOP_ADD, D3DTOP_MODULATE, {0.0f, 0.0f, 1.0f, 1.0f}},
        {255, 100, 0xFFFFFFFFu, D3DTOP_SUBTRACT, D3DTOP_MODULATE2X, {0.0f, 0.0f, 2.0f, -1.0f}},
        {0, 64, 0x40FFFFFFu, D3DTOP_ADD, D3DTOP_MODULATE4X, {0.0f, 0.0f, 4.0f, 64.0f / 255.0f}},
    };
    for (Soft const& s : softs) {
        SCOPED_TRACE(s.range);
        SetBlendGraph(blend_, 1, s.border, s.range);
        PrepareDrawState(draw_, T | AC);
        // These cases follow the hard edges, so the alpha test must be switched off and blending
        // on again; neither may be left over from the draw before.
        EXPECT_EQ(RenderState(D3DRS_ALPHATESTENABLE), 0);
        EXPECT_EQ(RenderState(D3DRS_ALPHABLENDENABLE), 1);
        if (Shaders()) {
            for (int i = 0; i < 4; ++i) {
                EXPECT_FLOAT_EQ(PixelConstant(5)[i], s.constant[i]) << i;
            }
        } else {
            EXPECT_EQ(RenderState(D3DRS_TEXTUREFACTOR), s.factor);
            EXPECT_EQ(StageState(0, D3DTSS_ALPHAOP), s.stage0Op);
            EXPECT_EQ(StageState(1, D3DTSS_ALPHAOP), s.stage1Op);  // the scaling stage
            // With alpha blending the draw texture sits on stage 2.
            EXPECT_EQ(StateCache.stages[0].texture, blend_);
            EXPECT_EQ(StateCache.stages[2].texture, draw_);
        }
    }
}

// ---------------------------------------------------------------- templates on the fixed stages

TEST_F(DrawStateFixed, ProductModeAddsAStageTowardWhite)
{
    StartOn(Path::Fixed);
    SetBlendModeParam(11, 255);
    PrepareDrawState(draw_, T | AC);
    // The device multiplies the destination by the source colour here, so a pixel with alpha 0 has
    // to become white to leave the destination alone. The second stage does this: it mixes the
    // texture result with the white texture factor by the current alpha. Alpha 255 keeps the
    // colour, alpha 0 gives white, which multiplies by 1.
    EXPECT_EQ(StateCache.stagesInUse, 2);
    EXPECT_EQ(StageState(1, D3DTSS_COLOROP), D3DTOP_BLENDCURRENTALPHA);
    EXPECT_EQ(StageState(1, D3DTSS_COLORARG1), D3DTA_CURRENT);
    EXPECT_EQ(StageState(1, D3DTSS_COLORARG2), D3DTA_TFACTOR);
    EXPECT_EQ(StageState(2, D3DTSS_COLOROP), D3DTOP_DISABLE);
    EXPECT_EQ(RenderState(D3DRS_TEXTUREFACTOR), 0xFFFFFFFFu);
    EXPECT_EQ(RenderState(D3DRS_SRCBLEND), D3DBLEND_ZERO);
    EXPECT_EQ(RenderState(D3DRS_DESTBLEND), D3DBLEND_SRCCOLOR);
}

TEST_F(DrawStateFixed, AddWithACrossFadeUsesThreeStages)
{
    StartOn(Path::Fixed);
    SetBlendModeParam(2, 255);  // alpha key 1; white bright colour: colour key 0
    SetBlendGraph(blend_, 0, 100);
    PrepareDrawState(draw_, T | AC);
    EXPECT_EQ(StateCache.diffuseColorKey, 0);
    EXPECT_EQ(StateCache.diffuseAlphaKey, 1);
    // Stage 0 passes the blend texture on, stage 1 mixes the draw texture in by the factor's
    // alpha, and stage 2 multiplies by the diffuse colour without a texture of its own. The amount
    // 100 is the 0x64 in the factor checked below. Stage 3 must be disabled, or stages of an
    // earlier set-up would go on working.
    ASSERT_EQ(StateCache.stagesInUse, 3);
    EXPECT_EQ(StateCache.stages[0].texture, blend_);
    EXPECT_EQ(StateCache.stages[1].texture, draw_);
    EXPECT_EQ(StateCache.stages[2].texture, nullptr);
    EXPECT_EQ(StageState(0, D3DTSS_COLOROP), D3DTOP_SELECTARG1);
    EXPECT_EQ(StageState(1, D3DTSS_COLOROP), D3DTOP_BLENDFACTORALPHA);
    EXPECT_EQ(StageState(1, D3DTSS_TEXCOORDINDEX), 1);
    EXPECT_EQ(StageState(2, D3DTSS_COLOROP), D3DTOP_MODULATE);
    EXPECT_EQ(StageState(2, D3DTSS_COLORARG2), D3DTA_DIFFUSE);
    EXPECT_EQ(StageState(2, D3DTSS_ALPHAOP), D3DTOP_MODULATE);
    EXPECT_EQ(StageState(3, D3DTSS_COLOROP), D3DTOP_DISABLE);
    EXPECT_EQ(RenderState(D3DRS_TEXTUREFACTOR), 0x64FFFFFFu);
    EXPECT_EQ(RenderState(D3DRS_ALPHATESTENABLE), 1);
}

TEST_F(DrawStateFixed, UntexturedTimesFourDrawsTheWhiteTextureOrNothing)
{
    StartOn(Path::Fixed);
    SetBlendModeParam(12, 255);
    // A draw without a texture has nothing to multiply the vertex colour by, so the fixed stages
    // borrow an 8 x 8 white texture and apply MODULATE4X to it. The engine makes that graph
    // itself, and its handle must be valid afterwards.
    PrepareDrawState(nullptr, DRAW_FLAG_VERTEX_COLOR);
    EXPECT_EQ(IsGraphHandleValid(WhiteTextureGraph), 1);
    EXPECT_NE(StateCache.stages[0].texture, nullptr);
    EXPECT_EQ(StageState(0, D3DTSS_COLOROP), D3DTOP_MODULATE4X);
    EXPECT_EQ(StageSetupMustNotDraw, 0);
    int width = 0;
    int height = 0;
    EXPECT_EQ(QueryGraphSize(WhiteTextureGraph, &width, &height), 0);
    EXPECT_EQ(width, 8);
    EXPECT_EQ(height, 8);

    // The white graph gone and no texture to be had: the set-up must not draw.
    StateCache.stages[0].texture = nullptr;
    D3D9.device->SetTexture(0, nullptr);
    DeleteHandle(WhiteTextureGraph);
    EXPECT_EQ(WhiteTextureGraph, -1);
    TestFailD3D9Step(D3D9Step::CreateTexture);
    // Mode and flags equal those of the preparation before, so without this mark the set-up would
    // be taken as current and the failing texture creation would not be reached.
    StateCache.stageSetupDirty = 1;
    PrepareDrawState(nullptr, DRAW_FLAG_VERTEX_COLOR);
    EXPECT_EQ(StageSetupMustNotDraw, 1);
    // The reset takes away the forced failure of CreateTexture, and the profile is given again
    // after it, so the rest of the test runs on the same device settings as before.
    TestResetDirect3D9();
    TestSetDirect3D9Profile(ProfileFor(Path::Fixed));

    // Any other set-up draws again.
    SetBlendModeParam(1, 255);
    PrepareDrawState(nullptr, DRAW_FLAG_VERTEX_COLOR);
    EXPECT_EQ(StageSetupMustNotDraw, 0);
}

// ---------------------------------------------------------------- subtract

TEST_F(DrawStateFixed, SubtractWithReverseSubtractUsesItsOwnRow)
{
    // With the blend operation present, destination minus source is done in one pass: the source
    // is scaled by its alpha, the destination taken whole.
    PrepareSubtract(true);
    EXPECT_EQ(RenderState(D3DRS_BLENDOP), D3DBLENDOP_REVSUBTRACT);
    EXPECT_EQ(RenderState(D3DRS_SRCBLEND), D3DBLEND_SRCALPHA);
    EXPECT_EQ(RenderState(D3DRS_DESTBLEND), D3DBLEND_ONE);
}

TEST_F(DrawStateFixed, SubtractWithoutReverseSubtractIsBracketedByInversions)
{
    PrepareSubtract(false);
    // This row inverts: a white source multiplied by one minus the destination, with nothing
    // added, writes the inverse of what was there. The bracket works because adding onto an
    // inverse and inverting again subtracts: 0.75 inverted is 0.25, plus 0.25 is 0.5, and its
    // inverse 0.5 equals 0.75 - 0.25.
    EXPECT_EQ(RenderState(D3DRS_BLENDOP), D3DBLENDOP_ADD);
    EXPECT_EQ(RenderState(D3DRS_SRCBLEND), D3DBLEND_INVDESTCOLOR);
    EXPECT_EQ(RenderState(D3DRS_DESTBLEND), D3DBLEND_ZERO);

    SetBrightColor(10, 20, 30);
    platform::RECT const rect{10, 10, 40, 30};
    // Pre and Post belong together around the draw. Pre switches to mode 5 and Post goes back to
    // 3, while the parameter 200 and the bright colour come through both unchanged, so the
    // caller's settings survive the passes. A null rectangle is refused with -1.
    EXPECT_EQ(SubtractBlendEmulationPre(&rect), 0);
    EXPECT_EQ(GraphicsBase.draw.blendMode, 5);  // the draw adds onto the inverted destination
    EXPECT_EQ(GraphicsBase.draw.blendParam, 200);
    EXPECT_EQ(GraphicsBase.draw.brightColor, 0x0A141Eu);
    EXPECT_EQ(SubtractBlendEmulationPost(&rect), 0);
    EXPECT_EQ(GraphicsBase.draw.blendMode, 3);
    EXPECT_EQ(GraphicsBase.draw.blendParam, 200);
    EXPECT_EQ(GraphicsBase.draw.brightColor, 0x0A141Eu);
    EXPECT_EQ(SubtractBlendEmulationPre(nullptr), -1);
}

// ---------------------------------------------------------------- the fixed pixel shaders

TEST_F(DrawStateBase, ShaderPathChoosesTheFixedShaderByName)
{
    StartOn(Path::Shaders);
    struct Case {
        char const* name;
        int mode;
        int graphKind;  // -1: no blend graph
        bool textured;
        int flags;
        int blend, type, ignoreTextureAlpha;
    } const cases[] = {
        {"ps_blend0_type0_igcolor0_igtalpha0", 1, -1, true, T | AC, 0, 0, 0},
        {"ps_blend0_type0_igcolor0_igtalpha1", 0, -1, true, 0, 0, 0, 1},
        {"ps_blend0_type1_igcolor0_igtalpha0", 11, -1, true, T | AC, 0, 1, 0},
        {"ps_blend0_type2_igcolor0_igtalpha0", 10, -1, true, T | AC, 0, 2, 0},
        {"ps_blend0_type3_igcolor0_igtalpha0", 12, -1, true, T | AC, 0, 3, 0},
        {"ps_blend0_type4_igcolor0_igtalpha0", 19, -1, true, T | AC, 0, 4, 0},
        {"ps_blend0_type5_igcolor0_igtalpha0", 20, -1, true, T | AC, 0, 5, 0},
        {"ps_blend0_type6_igcolor0_igtalpha0", 22, -1, true, T | AC, 0, 6, 0},
        {"ps_blend1_type3_igcolor0_igtalpha0", 12, 0, true, T | AC, 1, 3, 0},
        {"ps_blend1_type0_igcolor0_igtalpha0 (product beside a graph)", 11, 0, true, T | AC, 1, 0, 0},
        {"ps_blend2_type0_igcolor0_igtalpha0", 1, 1, true, T | AC, 2, 0, 0},
        {"ps_blend3_type2_igcolor0_igtalpha0", 10, 2, true, T | AC, 3, 2, 0},
        {"ps_nonetex_type3", 13, -1, false, DRAW_FLAG_VERTEX_COLOR, -1, 3, 0},
        {"ps_nonetex_type1", 11, -1, false, DRAW_FLAG_VERTEX_COLOR, -1, 1, 0},
    };
    // The blend digit in the name is the graph kind plus one, and 0 without a graph. The type
    // follows the blend mode, except that product beside a graph falls back to type 0. Ignoring
    // the texture's alpha goes with a draw that asks for no transparency.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        SetBlendModeParam(c.mode, 255);
        SetBlendGraph(c.graphKind >= 0 ? blend_ : nullptr, c.graphKind, 50, 50);
        PrepareDrawState(c.textured ? draw_ : nullptr, c.flags);
        IDirect3DPixelShader9* const want =
            c.blend < 0 ? D3D9.untexturedShaders[UntexturedShaderSlot(c.type, 0)]
                        : D3D9.texturedShaders[TexturedShaderSlot(c.blend, c.type, 0, c.ignoreTextureAlpha, 0)];
        // Needed before the comparison: if the pack had no such shader, both sides could be null
        // and the check would pass without proving anything.
        ASSERT_NE(want, nullptr);
        EXPECT_EQ(StateCache.pixelShader, want);
        EXPECT_EQ(StateCache.pixelShaderFromStageSetup, 1);
        EXPECT_EQ(StageSetupMustNotDraw, 0);
        if (c.textured) {
            // On this path the draw texture is on stage 0 and the blend graph on stage 1 for every
            // textured case. That differs from the fixed stages, where the blend texture comes
            // first.
            EXPECT_EQ(StateCache.stages[0].texture, draw_);
            EXPECT_EQ(StateCache.stages[1].texture, c.graphKind >= 0 ? blend_ : nullptr);
            // Register tN reads stage N's set; the stage operations are left alone.
            EXPECT_EQ(StageState(0, D3DTSS_TEXCOORDINDEX), 0);
            if (c.graphKind >= 0) {
                EXPECT_EQ(StageState(1, D3DTSS_TEXCOORDINDEX), 1);
            }
            EXPECT_GT(StageState(0, D3DTSS_COLOROP), 0);
        }
    }
    // The times-four kind needs no white texture on this path.
    EXPECT_EQ(WhiteTextureGraph, -1);
}

TEST_F(DrawStateBase, AShaderThePacksLackLeavesTheDrawToTheFixedStages)
{
    // Installed before Start, so that the engine finds these packs when it starts. The path itself
    // then works, and only the textured shaders are absent.
    packs_.Install();  // untextured names only
    Start(ProfileFor(Path::Shaders));
    if (!vun2test::TestShaderPacks::LookupReadsArchive() || D3D9.programmableShaders == 0) {
        GTEST_SKIP() << "no programmable path with the test's packs";
    }
    draw_ = MakeTexture();
    SetBlendModeParam(11, 255);
    PrepareDrawState(draw_, T | AC);
    // No shader is bound, yet the mark says the set-up made that choice. The draw gets the same
    // two stages for mode 11 as on the fixed path, so it is still complete and may go ahead.
    EXPECT_EQ(StateCache.pixelShader, nullptr);
    EXPECT_EQ(StateCache.pixelShaderFromStageSetup, 1);
    EXPECT_EQ(StateCache.stagesInUse, 2);
    EXPECT_EQ(StageState(1, D3DTSS_COLOROP), D3DTOP_BLENDCURRENTALPHA);
    EXPECT_EQ(StageSetupMustNotDraw, 0);

    // Mode 11 is still set, so the untextured draw looks for type 1. The packs have that one,
    // which shows that the fallback is decided anew for each set-up and does not switch the whole
    // path off.
    PrepareDrawState(nullptr, DRAW_FLAG_VERTEX_COLOR);
    EXPECT_NE(StateCache.pixelShader, nullptr);
    EXPECT_EQ(StateCache.pixelShader, D3D9.untexturedShaders[UntexturedShaderSlot(1, 0)]);
}

TEST_F(DrawStateBase, AForeignPixelShaderIsReplacedAtTheNextPreparation)
{
    StartOn(Path::Shaders);
    SetBlendModeParam(1, 255);
    PrepareDrawState(draw_, T | AC);
    IDirect3DPixelShader9* const own = StateCache.pixelShader;
    ASSERT_NE(own, nullptr);
    // A filter pass bound its own shader and left the flags lowered.
    D3D9.device->SetPixelShader(D3D9.maskBlendShader);
    StateCache.pixelShader = D3D9.maskBlendShader;
    StateCache.pixelShaderFromStageSetup = 0;
    StateCache.drawStateChanged = 1;
    PrepareDrawState(draw_, T | AC);
    EXPECT_EQ(StateCache.pixelShader, own);
    EXPECT_EQ(StateCache.pixelShaderFromStageSetup, 1);
}

// ---------------------------------------------------------------- user descriptions

TEST_F(DrawStateFixed, AUserDescriptionIsAppliedUntilItIsDropped)
{
    StartOn(Path::Fixed);
    SetBlendModeParam(1, 255);
    PrepareDrawState(draw_, T | AC);

    // The description takes colour from the first graph and alpha from the second. Stage 0 selects
    // the texture's colour, and stage 1 keeps that as the current colour but selects its own
    // texture's alpha. Blending is off, and the alpha test keeps only alpha equal to 50.
    USER_STAGE_DESC d{};
    d.states = STAGE_RENDER_STATES{1, 50, static_cast<int>(D3DCMP_EQUAL), 0, 0, 0xFFFFFFFFu, -1, -1, -1, -1, -1, -1};
    d.stageCount = 2;
    d.stages[0] = STAGE_SETUP{nullptr, 0, 0, D3DTA_CURRENT, -1, D3DTOP_SELECTARG1, D3DTA_TEXTURE, -1, D3DTOP_SELECTARG1};
    d.stages[1] = STAGE_SETUP{nullptr, 0, 0, D3DTA_TEXTURE, -1, D3DTOP_SELECTARG1, D3DTA_CURRENT, -1, D3DTOP_SELECTARG1};
    d.graphs[0] = 12345;  // not a graph: no texture
    d.graphs[1] = -1;
    ClearCalls();
    EXPECT_EQ(SetUserStageInfo(&d, 7), 0);
    EXPECT_EQ(RenderState(D3DRS_ALPHAFUNC), D3DCMP_EQUAL);
    EXPECT_EQ(RenderState(D3DRS_ALPHAREF), 50);
    EXPECT_EQ(RenderState(D3DRS_ALPHABLENDENABLE), 0);
    EXPECT_EQ(Count("SetRenderState " + std::to_string(D3DRS_SRCBLEND) + " "), 0);
    EXPECT_EQ(StageState(1, D3DTSS_ALPHAARG1), D3DTA_TEXTURE);
    EXPECT_EQ(StageState(2, D3DTSS_COLOROP), D3DTOP_DISABLE);
    // The invalid handle must also remove draw_, which the preparation above had bound; leaving it
    // would draw with a texture the description never named.
    EXPECT_EQ(StateCache.stages[0].texture, nullptr);
    // The mark stays raised while the description is in force, so the cached set-up is not
    // mistaken for one of the engine's own.
    EXPECT_EQ(StateCache.stageSetupDirty, 1);

    // Draws prepared meanwhile keep it.
    PrepareDrawState(draw_, T | AC);
    EXPECT_EQ(RenderState(D3DRS_ALPHAFUNC), D3DCMP_EQUAL);

    // A null description drops the user's states. The next preparation must then rebuild
    // everything: the usual test for alpha above 0, blending, the draw texture and a single stage.
    EXPECT_EQ(SetUserStageInfo(nullptr, 0), 0);
    PrepareDrawState(draw_, T | AC);
    EXPECT_EQ(RenderState(D3DRS_ALPHAFUNC), D3DCMP_GREATER);
    EXPECT_EQ(RenderState(D3DRS_ALPHABLENDENABLE), 1);
    EXPECT_EQ(StateCache.stages[0].texture, draw_);
    EXPECT_EQ(StateCache.stagesInUse, 1);
}

TEST_F(DrawStateBase, UserShaderDrawBindsTheUserTexturesAndTheBlendState)
{
    StartOn(Path::Shaders);
    std::vector<std::uint8_t> const tga = GreyTga();
    GRAPH_LOAD_PARAM params;
    InitGraphLoadParams(&params);
    RESOURCE_HANDLE const graph =
        LoadGraphFromMemoryCore(&params, 0, -1, tga.data(), static_cast<int>(tga.size()), nullptr, 0, 1, 0, 0);
    ASSERT_NE(graph, -1);
    // Only slot 1 gets a texture, slot 0 stays empty. Two stages are therefore in use, with
    // nothing on the first.
    ASSERT_EQ(SetUserShaderTexture(1, graph), 0);
    SetBlendModeParam(2, 255);

    ClearCalls();
    // No user pixel shader is chosen: its binding fails.
    EXPECT_EQ(DrawPrimitivesUserShader(0, -1, 1, 1), -1);
    EXPECT_EQ(StateCache.stagesInUse, 2);
    EXPECT_EQ(StateCache.stages[0].texture, nullptr);
    EXPECT_NE(StateCache.stages[1].texture, nullptr);
    STAGE_RENDER_STATES const& applied = AppliedStageState.states;
    EXPECT_EQ(applied.alphaTestEnable, 1);
    EXPECT_EQ(applied.alphaFunc, static_cast<int>(D3DCMP_GREATER));
    EXPECT_EQ(applied.alphaRef, 0);
    EXPECT_EQ(applied.alphaBlendEnable, 1);
    EXPECT_EQ(applied.destBlend, static_cast<int>(D3DBLEND_ONE));
    EXPECT_EQ(RenderState(D3DRS_DESTBLEND), D3DBLEND_ONE);
    // The four flags add up to 0x4 + 0x40 + 0x80 + 0x200 = 0x2c4, the form in which the log shows
    // the format.
    EXPECT_EQ(StateCache.fvf, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2);
    EXPECT_EQ(Count("SetFVF 2c4"), 1);
    EXPECT_EQ(StateCache.stageSetupDirty, 1);
    EXPECT_EQ(StateCache.lastPreparedFlags,
              DRAW_FLAG_KEEP_USER_SHADERS | DRAW_FLAG_ADDRESS_MODES | DRAW_FLAG_SPECULAR | DRAW_FLAG_SKIP_STAGES);

    // The next ordinary draw computes its own set-up and shader again.
    SetUserShaderTexture(1, -1);
    PrepareDrawState(draw_, T | AC);
    EXPECT_EQ(StateCache.stagesInUse, 1);
    EXPECT_EQ(StateCache.pixelShaderFromStageSetup, 1);
    EXPECT_NE(StateCache.pixelShader, nullptr);
}

// ---------------------------------------------------------------- both paths on the rasterising device

// A 16 x 16 picture with colours and alphas spread over the range (alpha 0 and
// 255 included), as a 32-bit TGA.
std::vector<std::uint8_t> SpreadTga(unsigned seed)
{
    std::vector<std::uint8_t> file = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 16, 0, 32, 0x28};
    for (unsigned i = 0; i < 16 * 16; ++i) {
        unsigned h = (i + seed) * 2654435761u;
        h ^= h >> 15;
        h *= 0x2c1b3c6du;
        h ^= h >> 12;
        file.push_back(static_cast<std::uint8_t>(h));
        file.push_back(static_cast<std::uint8_t>(h >> 8));
        file.push_back(static_cast<std::uint8_t>(h >> 16));
        file.push_back(i % 7 == 0 ? 0 : i % 5 == 0 ? 255 : static_cast<std::uint8_t>(h >> 24));
    }
    return file;
}

// The texture belongs to the loaded graph and is not put into textures_, so TearDown does not
// release it. The width check makes sure that the picture fills its texture with no padding, as
// the drawn quad is 16 pixels wide too.
IDirect3DBaseTexture9* LoadSpreadTexture(unsigned seed)
{
    std::vector<std::uint8_t> const tga = SpreadTga(seed);
    GRAPH_LOAD_PARAM params;
    InitGraphLoadParams(&params);
    RESOURCE_HANDLE const graph =
        LoadGraphFromMemoryCore(&params, 0, -1, tga.data(), static_cast<int>(tga.size()), nullptr, 0, 1, 0, 0);
    BLEND_GRAPH_SOURCE source{};
    EXPECT_EQ(GetBlendGraphSource(graph, &source), 0);
    EXPECT_EQ(source.textureWidth, 16);
    return source.texture;
}

// The engine works in a scratch folder that goes with the test: frames that
// differ are written where they stay.
std::string KeepFramePair(std::string const& what, d3dtest::Frame const& got, d3dtest::Frame const& wanted)
{
    std::filesystem::path const here = std::filesystem::current_path();
    std::filesystem::path const kept = std::filesystem::temp_directory_path() / "vun2-draw-state";
    std::filesystem::create_directories(kept);
    std::filesystem::current_path(kept);
    std::string const folder = d3dtest::WriteFramePair(what, got, wanted);
    std::filesystem::current_path(here);
    return folder;
}

// Draws each case twice with the same quad, first through the fixed stages and then through the
// shader, and compares the pixels. The stages serve as the reference. Unlike the tests above it
// needs a device that really draws, so it does not use ProfileFor.
TEST_F(DrawStateBase, FixedStagesAndShadersDrawTheSamePixels)
{
    Start(Direct3D9TestProfile{});  // the rasterising device
    ASSERT_EQ(D3D9.programmableShaders, 1);
    IDirect3DBaseTexture9* const drawTexture = LoadSpreadTexture(1);
    IDirect3DBaseTexture9* const blendTexture = LoadSpreadTexture(9000);
    ASSERT_NE(drawTexture, nullptr);
    ASSERT_NE(blendTexture, nullptr);

    struct Case {
        char const* name;
        int mode, param;
        int bright;     // grey level of the bright colour
        int graphKind;  // -1 none
        int first, second;
        bool textured;
        int flags;
    } const cases[] = {
        {"alpha", 1, 200, 180, -1, 0, 0, true, T | AC},
        {"copy, texture alpha ignored", 0, 255, 255, -1, 0, 0, true, 0},
        {"copy, alpha test", 0, 255, 255, -1, 0, 0, true, T | TC},
        {"complemented", 10, 180, 255, -1, 0, 0, true, T | AC},
        {"product", 11, 255, 200, -1, 0, 0, true, T | AC},
        {"times four", 12, 128, 60, -1, 0, 0, true, T | AC},
        {"premultiplied", 17, 200, 150, -1, 0, 0, true, T | AC},
        {"premultiplied times four", 21, 200, 50, -1, 0, 0, true, T | AC},
        {"cross-fade", 2, 255, 255, 0, 100, 0, true, T | AC},
        {"cross-fade times four", 12, 200, 70, 0, 160, 0, true, T | AC},
        {"soft border", 1, 255, 255, 1, 100, 40, true, T | AC},
        {"soft border, subtracting", 1, 220, 200, 1, 200, 100, true, T | AC},
        {"hard border", 1, 255, 255, 1, 128, 0, true, T | AC},
        {"alpha times the blend graph", 10, 255, 200, 2, 0, 0, true, T | AC},
        {"untextured times four", 12, 200, 40, -1, 0, 0, false, DRAW_FLAG_VERTEX_COLOR},
        {"untextured premultiplied", 18, 160, 255, -1, 0, 0, false, DRAW_FLAG_VERTEX_COLOR},
    };
    // Switches the path by hand on a running engine. For the fixed stages the shader is unbound on
    // the device and in the cache, and both marks are raised so that the set-up is worked out
    // again for the new path.
    auto drawOnce = [&](Case const& c, bool shaders) {
        D3D9.programmableShaders = shaders ? 1 : 0;
        if (!shaders) {
            D3D9.device->SetPixelShader(nullptr);
            StateCache.pixelShader = nullptr;
        }
        StateCache.stageSetupDirty = 1;
        StateCache.drawStateChanged = 1;
        BeginSceneIfNeeded();
        // The target colour is not black on purpose of the comparison: the product mode multiplies
        // the destination, and on black any source would give the same pixel.
        D3D9.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF304050u, 1.0f, 0);
        // Constants written while the path was switched off reached only the
        // device copy: write everything again.
        StateCache.force = 1;
        PrepareDrawState(c.textured ? drawTexture : nullptr, c.flags);
        StateCache.force = 0;
        // The test sets its own vertex format behind the engine's back, so the cache is told as
        // well; otherwise a later draw could believe that the old format is still set.
        D3D9.device->SetFVF(d3dtest::kFvfSpecTex3);
        StateCache.fvf = d3dtest::kFvfSpecTex3;
        // The quad is built after the preparation and carries the vertex colour the engine worked
        // out from the bright colour and the blend settings. Both paths get the same vertex
        // layout, so a difference can only come from the stages or the shader.
        std::vector<d3dtest::SpecTex3Vertex> const quad = d3dtest::Quad(0, 0, 16, 16, VertexDiffuseColor, 0xFFFFFFFFu);
        D3D9.device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof quad[0]);
        EndSceneIfBegun();
        d3dtest::Frame const full = d3dtest::ReadFrame(D3D9.device);
        d3dtest::Frame frame{16, 16, {}};
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                // Only the 16 x 16 corner that was drawn is kept, and alpha is set to 255 so that
                // the comparison concerns colour alone.
                frame.pixels.push_back(full.At(x, y) | 0xFF000000u);
            }
        }
        return frame;
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        SetBlendModeParam(c.mode, c.param);
        SetBrightColor(c.bright, c.bright, c.bright);
        SetBlendGraph(c.graphKind >= 0 ? blendTexture : nullptr, c.graphKind, c.first, c.second);
        d3dtest::Frame const wanted = drawOnce(c, false);
        EXPECT_EQ(StageSetupMustNotDraw, 0);
        d3dtest::Frame const got = drawOnce(c, true);
        // Without a shader bound the second draw would have used the stages again, and the two
        // frames would agree for the wrong reason.
        ASSERT_NE(StateCache.pixelShader, nullptr);
        for (std::size_t i = 0; i < got.pixels.size(); ++i) {
            // A difference of 1 is allowed for rounding, since the two paths compute in different
            // steps. The loop stops at the first bad pixel, so a failing case reports once and
            // writes one pair of frames.
            if (!d3dtest::NearColor(got.pixels[i], wanted.pixels[i], 1)) {
                ADD_FAILURE() << "pixel " << i % 16 << "," << i / 16 << std::hex << " shader " << got.pixels[i]
                              << ", stages " << wanted.pixels[i] << "; frames in " << KeepFramePair(c.name, got, wanted);
                break;
            }
        }
    }
    // Leaves the engine on the shader path and drops the blend texture, so that TearDown starts
    // from a consistent state.
    D3D9.programmableShaders = 1;
    SetBlendGraph(nullptr, 0);
}

INSTANTIATE_TEST_SUITE_P(BothPaths, DrawState, ::testing::Values(Path::Fixed, Path::Shaders), PathName);

}  // namespace
