// The device state cache on the recording device: what reaches the device,
// when the pending batch is drawn first, which setters mark the draw state
// changed, the answers without a device, and the wholesale writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Direct3D9/Direct3D9.h"
#include "Direct3D9/Direct3D9TestHooks.h"
#include "HeadlessGraphics.h"
#include "LogOrder.h"
#include "Modules/ModulesTestHooks.h"
#include "OvGraphicsCore.h"
#include "OvGraphicsDevice.h"
#include "OvGraphicsShaderConstants.h"
#include "OvGraphicsState.h"
#include "OvMemory.h"
#include "OvSystem.h"
#include "ScratchDirectory.h"
#include "Window/WindowTestHooks.h"
#include "WindowedEngine.h"

using namespace ovkit;
using namespace platform;

namespace {

D3DLIGHT9 MakeLight(D3DLIGHTTYPE type, float theta, float phi)
{
    D3DLIGHT9 light{};
    light.Type = type;
    light.Diffuse = {1.0f, 0.5f, 0.25f, 1.0f};
    light.Position = {1.0f, 2.0f, 3.0f};
    light.Direction = {0.0f, 0.0f, 1.0f};
    light.Range = 100.0f;
    light.Falloff = 1.0f;
    light.Theta = theta;
    light.Phi = phi;
    return light;
}

D3DMATERIAL9 MakeMaterial(float power)
{
    D3DMATERIAL9 material{};
    material.Diffuse = {0.8f, 0.8f, 0.8f, 1.0f};
    material.Specular = {0.1f, 0.2f, 0.3f, 0.0f};
    material.Power = power;
    return material;
}

// One engine started on a device that records its calls.
class DeviceStateCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestResetWindows();
        TestResetDirect3D9();
        TestResetModules();
        Direct3D9TestProfile profile;
        profile.rasterise = false;
        profile.recordCalls = true;
        TestSetDirect3D9Profile(profile);
        vun2test::PrepareWindowedEngine("状態試験");
        SetHardwareRenderingFlag(1);
        SetDisableDesktopComposition(1);
        SetPresentVBlankWait(0);
        D3D9.extendedUnusable = 0;
        StateCache = DEVICE_STATE_CACHE{};  // as in a fresh process: the cache outlives engine starts
        ASSERT_EQ(InitializeEngine(), 0);
        ASSERT_EQ(IsDeviceCreated(), 1);
        Clear();
    }

    void TearDown() override
    {
        TerminateEngine();
        EXPECT_EQ(TestLiveDirect3DObjects(), 0);
        EXPECT_EQ(GetTrackedBlockCount(), 0);
        TestResetDirect3D9();
        TestResetModules();
        TestResetWindows();
    }

    void Clear()
    {
        TestClearDeviceCallLog(D3D9.device);
        flushes_ = VertexBatchFlushes;
    }
    std::vector<std::string> Calls() const { return TestDeviceCallLog(D3D9.device); }
    std::string CallText() const
    {
        std::string text;
        for (auto const& line : Calls()) {
            text += line + "\n";
        }
        return text;
    }
    long long Flushes() const { return VertexBatchFlushes - flushes_; }
    static DWORD RenderState(D3DRENDERSTATETYPE state)
    {
        DWORD value = 0xDEAD;
        D3D9.device->GetRenderState(state, &value);
        return value;
    }
    static DWORD Sampler(DWORD stage, D3DSAMPLERSTATETYPE type)
    {
        DWORD value = 0xDEAD;
        D3D9.device->GetSamplerState(stage, type, &value);
        return value;
    }
    static float const* DeviceConstant(int type, int index)
    {
        return reinterpret_cast<float const*>(ShaderConstants.deviceCopy[type] + index * 16);
    }

    vun2test::ScratchDirectory folder_{"vun2-state", true};
    long long flushes_ = 0;
};

struct SETTER_CASE {
    char const* name;
    std::function<int(int)> set;  // the argument picks one of two values
    bool flushesUnderForce;
    bool raisesChanged;
};

std::vector<SETTER_CASE> const& SetterCases()
{
    static std::vector<SETTER_CASE> const cases = {
        {"blend mode", [](int v) { return SetDeviceBlendMode(v + 1, v, 0); }, true, true},
        {"alpha channel key", [](int v) { return SetShaderAlphaChannelKey(v + 1); }, true, true},
        {"alpha test", [](int v) { return SetDeviceAlphaTest(5, v + 10); }, true, true},
        {"diffuse alpha key", [](int v) { return SetDiffuseAlphaKey(v + 1); }, true, true},
        {"diffuse colour key", [](int v) { return SetDiffuseColorKey(v + 1); }, true, true},
        {"option key", [](int v) { return SetDeviceOptionKey(v + 1); }, true, false},
        {"Z enable", [](int v) { return SetDeviceZEnable(v == 0 ? 0 : 1); }, false, true},
        {"Z write", [](int v) { return SetDeviceZWriteEnable(v + 1); }, false, true},
        {"Z function", [](int v) { return SetDeviceZFunc(v + 5); }, false, true},
        {"depth bias", [](int v) { return SetDeviceDepthBias(v + 2); }, false, true},
        {"fill mode", [](int v) { return SetDeviceFillMode(v + 1); }, false, true},
        {"cull mode", [](int v) { return SetDeviceCullMode(v + 1); }, false, true},
        {"shade mode", [](int v) { return SetDeviceShadeMode(v + 2); }, false, true},
        {"specular enable", [](int v) { return SetDeviceSpecularEnable(v); }, false, true},
        {"diffuse material source", [](int v) { return SetDeviceDiffuseMaterialSource(v); }, false, true},
        {"specular material source", [](int v) { return SetDeviceSpecularMaterialSource(v); }, false, true},
        {"fog enable", [](int v) { return SetDeviceFogEnable(v); }, false, true},
        {"fog mode", [](int v) { return SetDeviceFogMode(static_cast<int>(D3DFOG_LINEAR) - v); }, false, false},
        {"fog colour", [](int v) { return SetDeviceFogColor(0x102030u + static_cast<unsigned>(v)); }, false, false},
        {"fog density", [](int v) { return SetDeviceFogDensity(0.5f + static_cast<float>(v)); }, false, false},
        {"filter mode", [](int v) { return SetDeviceFilterMode(v + 1); }, false, false},
        {"anisotropy", [](int v) { return SetDeviceMaxAnisotropy(v + 2); }, true, true},
        {"address", [](int v) { return SetDeviceTextureAddress(1 + v, 2); }, false, true},
        {"address U", [](int v) { return SetDeviceTextureAddressU(1 + v, 3); }, false, true},
        {"address W", [](int v) { return SetDeviceTextureAddressW(1 + v, 3); }, false, false},
        {"material", [](int v) { return SetDeviceMaterial(MakeMaterial(10.0f + static_cast<float>(v))); }, false, false},
        {"viewport", [](int v) { return SetViewportRect(0, 0, 100 + v, 50); }, false, false},
        {"scissor", [](int v) { return SetDeviceScissorRect(platform::RECT{0, 0, 10 + v, 10}); }, false, false},
        {"lighting", [](int v) { return SetDeviceLighting(v); }, false, true},
    };
    return cases;
}

}  // namespace

// A request that changes nothing makes no device call and draws nothing; a
// real change draws the pending batch first (the lighting switch excepted).
TEST_F(DeviceStateCache, AnUnchangedRequestCostsNothingAndAChangeFlushesFirst)
{
    for (SETTER_CASE const& c : SetterCases()) {
        SCOPED_TRACE(c.name);
        c.set(0);
        Clear();
        StateCache.drawStateChanged = 0;
        EXPECT_EQ(c.set(1), 0);
        bool const isLighting = std::string(c.name) == "lighting";
        EXPECT_EQ(Flushes(), isLighting ? 0 : 1);
        EXPECT_EQ(StateCache.drawStateChanged, c.raisesChanged ? 1 : 0);

        Clear();
        StateCache.drawStateChanged = 0;
        EXPECT_EQ(c.set(1), 0);
        EXPECT_EQ(Calls().size(), 0u) << CallText();
        EXPECT_EQ(Flushes(), 0);
        EXPECT_EQ(StateCache.drawStateChanged, 0);
    }
}

// Under the force flag an equal value is written again; only the keys and the
// anisotropy draw the batch first.
TEST_F(DeviceStateCache, ForcedWritesSkipTheFlushExceptForTheKeys)
{
    for (SETTER_CASE const& c : SetterCases()) {
        SCOPED_TRACE(c.name);
        c.set(0);
        Clear();
        StateCache.force = 1;
        c.set(0);
        StateCache.force = 0;
        EXPECT_EQ(Flushes(), c.flushesUnderForce ? 1 : 0);
    }
    // A forced unchanged fill mode reaches the device without a flush.
    SetDeviceFillMode(3);
    Clear();
    StateCache.force = 1;
    SetDeviceFillMode(3);
    StateCache.force = 0;
    EXPECT_EQ(Calls(), std::vector<std::string>{"SetRenderState 8 3"});
    EXPECT_EQ(Flushes(), 0);
}

TEST_F(DeviceStateCache, LightsAmbientAndTheAllStageTransformAlwaysFlushAndWrite)
{
    D3DLIGHT9 const light = MakeLight(D3DLIGHT_DIRECTIONAL, 1.0f, 2.0f);
    D3DMATRIX const identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    struct Case {
        char const* name;
        std::function<void()> call;
        char const* deviceCall;
    };
    for (Case const& c : {Case{"light", [&] { SetDeviceLight(light, 1); }, "SetLight 1"},
                          Case{"light enable", [] { SetDeviceLightEnable(1, 1); }, "LightEnable 1 1"},
                          Case{"ambient", [] { SetDeviceAmbient(0x40404040); }, "SetRenderState 139 1077952576"},
                          Case{"texture transform, all stages",
                               [&] { SetDeviceTextureTransform(-1, 0, identity); }, "SetTextureStageState 0 24 0"}}) {
        SCOPED_TRACE(c.name);
        c.call();
        for (int round = 0; round < 2; ++round) {
            Clear();
            c.call();
            EXPECT_EQ(Flushes(), 1);
            // On the programmable path the shader constants go first.
            std::vector<std::string> const calls = Calls();
            EXPECT_NE(std::find(calls.begin(), calls.end(), c.deviceCall), calls.end()) << CallText();
        }
    }
    // The fog range flushes even when it changes nothing, and then writes nothing.
    SetDeviceFogRange(10.0f, 20.0f);
    Clear();
    SetDeviceFogRange(10.0f, 20.0f);
    EXPECT_EQ(Flushes(), 1);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(DeviceStateCache, WithoutADeviceSomeSettersRefuseAndOthersAnswerZero)
{
    TerminateEngine();
    ASSERT_EQ(IsDeviceCreated(), 0);
    DEVICE_STATE_CACHE before;
    std::memcpy(&before, &StateCache, sizeof before);
    D3DLIGHT9 const light = MakeLight(D3DLIGHT_POINT, 1.0f, 1.0f);
    int const params[2] = {3, 4};
    struct Case {
        char const* name;
        std::function<int()> call;
        int result;
    };
    for (Case const& c : {
             Case{"default samplers", [] { return ApplyDefaultSamplerStates(); }, -1},
             Case{"filter", [] { return SetDeviceFilterMode(1); }, -1},
             Case{"anisotropy", [] { return SetDeviceMaxAnisotropy(4); }, -1},
             Case{"blend mode key", [] { return SetDeviceBlendMode(2, 1, 1); }, -1},
             Case{"option key", [] { return SetDeviceOptionKey(9); }, -1},
             Case{"draw texture", [] { return SetDeviceDrawTexture(nullptr); }, -1},
             Case{"Z enable", [] { return SetDeviceZEnable(0); }, -1},
             Case{"Z function", [] { return SetDeviceZFunc(7); }, -1},
             Case{"depth bias", [] { return SetDeviceDepthBias(3); }, -1},
             Case{"fill mode", [] { return SetDeviceFillMode(2); }, -1},
             Case{"viewport", [] { return SetViewportRect(0, 0, 5, 5); }, -1},
             Case{"scissor", [] { return SetDeviceScissorRect(platform::RECT{0, 0, 5, 5}); }, -1},
             Case{"cull mode", [] { return SetDeviceCullMode(2); }, 0},
             Case{"shade mode", [] { return SetDeviceShadeMode(2); }, 0},
             Case{"lighting", [] { return SetDeviceLighting(0); }, 0},
             Case{"ambient", [] { return SetDeviceAmbient(0x01020304); }, 0},
             Case{"material", [] { return SetDeviceMaterial(MakeMaterial(3.0f)); }, 0},
             Case{"light", [&] { return SetDeviceLight(light, 2); }, 0},
             Case{"fog colour", [] { return SetDeviceFogColor(0xFF); }, 0},
             Case{"address", [] { return SetDeviceTextureAddress(1, -1); }, 0},
             Case{"blend graph", [&] { return SetDeviceBlendGraphKind(params, 1); }, 0},
         }) {
        EXPECT_EQ(c.call(), c.result) << c.name;
    }
    EXPECT_EQ(std::memcmp(&before, &StateCache, sizeof before), 0) << "the cache changed without a device";
}

// The edge cases of the cache, each on the recording device.
TEST_F(DeviceStateCache, EdgeCases)
{
    // The same Z function twice: one write, one flush.
    SetDeviceZFunc(2);
    SetDeviceZFunc(2);
    EXPECT_EQ(Calls(), std::vector<std::string>{"SetRenderState 23 2"});
    EXPECT_EQ(Flushes(), 1);

    // Filter mode 1 after mode 2 writes MIPFILTER NONE on each of four stages.
    SetDeviceFilterMode(2);
    Clear();
    SetDeviceFilterMode(1);
    int mipNone = 0;
    for (auto const& call : Calls()) {
        mipNone += call.starts_with("SetSamplerState") && call.ends_with(" 7 0") ? 1 : 0;
    }
    EXPECT_EQ(mipNone, 4) << CallText();
    for (DWORD stage = 0; stage < 4; ++stage) {
        EXPECT_EQ(Sampler(stage, D3DSAMP_MIPFILTER), D3DTEXF_NONE);
        EXPECT_EQ(Sampler(stage, D3DSAMP_MINFILTER), D3DTEXF_LINEAR);
    }

    // Mode 3 flushes and refuses, changing nothing; while the mode is 3 it is a no-op.
    Clear();
    EXPECT_EQ(SetDeviceFilterMode(3), -1);
    EXPECT_EQ(Flushes(), 1);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(StateCache.filterMode, 1);
    StateCache.filterMode = 3;
    Clear();
    EXPECT_EQ(SetDeviceFilterMode(3), 0);
    EXPECT_EQ(Flushes(), 0);

    // All stages: nothing when every stage holds the mode; all 24 states when one differs.
    SetDeviceTextureAddress(D3DTADDRESS_WRAP, -1);
    Clear();
    SetDeviceTextureAddress(D3DTADDRESS_WRAP, -1);
    EXPECT_TRUE(Calls().empty());
    SetDeviceTextureAddressV(D3DTADDRESS_CLAMP, 6);
    Clear();
    SetDeviceTextureAddress(D3DTADDRESS_WRAP, -1);
    EXPECT_EQ(Calls().size(), 24u);
    EXPECT_EQ(SetDeviceTextureAddress(D3DTADDRESS_WRAP, 8), -1);

    // Disabling the highest enabled light falls back to the next lower enabled one.
    for (int index : {0, 2, 5}) {
        SetDeviceLightEnable(index, 1);
    }
    EXPECT_EQ(StateCache.highestEnabledLight, 5);
    SetDeviceLightEnable(5, 0);
    EXPECT_EQ(StateCache.highestEnabledLight, 2);

    // Another MinZ alone changes no viewport.
    D3DVIEWPORT9 viewport{0, 0, 320, 200, 0.0f, 1.0f};
    SetDeviceViewport(viewport);
    viewport.MinZ = 0.5f;
    Clear();
    EXPECT_EQ(SetDeviceViewport(viewport), 0);
    EXPECT_TRUE(Calls().empty());

    // Cull mode 7 is counter-clockwise; 0 none and 2 clockwise.
    for (auto [mode, cull] : {std::pair{7, D3DCULL_CCW}, std::pair{0, D3DCULL_NONE}, std::pair{2, D3DCULL_CW}}) {
        SetDeviceCullMode(mode);
        EXPECT_EQ(RenderState(D3DRS_CULLMODE), cull) << mode;
    }

    // The viewport and scissor end an open scene; the draws open it again.
    BeginSceneIfNeeded();
    Clear();
    SetDeviceScissorRect(platform::RECT{1, 2, 3, 4});
    EXPECT_EQ(Calls(), (std::vector<std::string>{"EndScene", "SetScissorRect 1 2 3 4"}));
    EXPECT_EQ(D3D9.inScene, 0);

    // A viewport the device refuses keeps the cached one and is logged.
    D3DVIEWPORT9 const cached = StateCache.viewport;
    EXPECT_EQ(SetViewportRect(0, 0, 5000, 10), -1);
    EXPECT_EQ(StateCache.viewport.Width, cached.Width);
}

TEST_F(DeviceStateCache, BlendGraphKindsAndTextures)
{
    int const kind0[2] = {7, 0};
    int const kind1[2] = {1, 2};
    SetDeviceBlendGraphKind(kind0, 0);
    Clear();
    StateCache.stageSetupDirty = 0;
    EXPECT_EQ(SetDeviceBlendGraphKind(kind0, 0), 0);
    EXPECT_EQ(Flushes(), 0);
    EXPECT_EQ(StateCache.stageSetupDirty, 0);
    SetDeviceBlendGraphKind(kind1, 1);
    EXPECT_EQ(Flushes(), 1);
    EXPECT_EQ(StateCache.stageSetupDirty, 1);
    SetDeviceBlendGraphKind(kind1, 2);
    SetDeviceBlendGraphKind(kind0, 2);  // kind 2 takes no parameters
    EXPECT_EQ(Flushes(), 2);
    // An unknown kind is stored without test and without flush.
    SetDeviceBlendGraphKind(kind0, 9);
    SetDeviceBlendGraphKind(kind0, 9);
    EXPECT_EQ(Flushes(), 2);
    EXPECT_EQ(StateCache.blendGraphKind, 9);

    // Textures raise the stage set-up flag only between none and some.
    auto* const first = reinterpret_cast<IDirect3DBaseTexture9*>(0x1000);
    auto* const second = reinterpret_cast<IDirect3DBaseTexture9*>(0x2000);
    SetDeviceDrawTexture(nullptr);
    StateCache.stageSetupDirty = 0;
    SetDeviceDrawTexture(first);
    EXPECT_EQ(StateCache.stageSetupDirty, 1);
    StateCache.stageSetupDirty = 0;
    StateCache.textureChanged = 0;
    SetDeviceDrawTexture(second);
    EXPECT_EQ(StateCache.stageSetupDirty, 0);
    EXPECT_EQ(StateCache.textureChanged, 1);
    SetDeviceDrawTexture(nullptr);
    EXPECT_EQ(SetDeviceBlendTexture(second, 256, 64), 0);
    EXPECT_FLOAT_EQ(StateCache.blendTextureInvWidth, 1.0f / 256.0f);
    EXPECT_FLOAT_EQ(StateCache.blendTextureHeight, 64.0f);
    SetDeviceBlendTexture(nullptr, 0, 0);
}

// Lights, material and fog mirrored into the shader constants, without
// infinities when the cone angles or the fog range collapse.
TEST_F(DeviceStateCache, MirrorsIntoShaderConstantsWithoutDivisionsByZero)
{
    // Lights are mirrored in view space: with the identity view, as they are.
    MAT44 identity;
    MakeIdentityMat44(&identity);
    SetViewMatrix(identity);
    SetDeviceLight(MakeLight(D3DLIGHT_SPOT, 0.5f, 1.0f), 1);
    float const* position = DeviceConstant(SHADER_CONSTANT_VS_FLOAT, 14 + 7);
    EXPECT_FLOAT_EQ(position[0], 1.0f);
    EXPECT_FLOAT_EQ(position[2], 3.0f);
    EXPECT_FLOAT_EQ(position[3], 1.0f);
    float const* cone = DeviceConstant(SHADER_CONSTANT_VS_FLOAT, 20 + 7);
    EXPECT_NEAR(cone[1], std::cos(0.5f), 1e-6);
    EXPECT_NEAR(cone[2], 1.0f / (std::cos(0.25f) - std::cos(0.5f)), 1e-2);
    EXPECT_FLOAT_EQ(DeviceConstant(SHADER_CONSTANT_PS_FLOAT, 32 + 7 + 5)[0], 10000.0f);  // range squared
    EXPECT_FLOAT_EQ(DeviceConstant(SHADER_CONSTANT_PS_FLOAT, 9 + 3)[1], 0.5f);          // diffuse green
    auto const* bools = reinterpret_cast<int const*>(ShaderConstants.deviceCopy[SHADER_CONSTANT_VS_BOOL]);
    EXPECT_EQ(bools[5 + 3], 1);
    EXPECT_EQ(bools[6 + 3], 1);

    SetDeviceLight(MakeLight(D3DLIGHT_SPOT, 1.0f, 1.0f), 0);
    EXPECT_TRUE(std::isfinite(DeviceConstant(SHADER_CONSTANT_VS_FLOAT, 20)[2]));
    // A light beyond the fourth changes no register of the mirror.
    std::vector<std::uint8_t> const vertexBefore(ShaderConstants.deviceCopy[SHADER_CONSTANT_VS_FLOAT],
                                                 ShaderConstants.deviceCopy[SHADER_CONSTANT_VS_FLOAT] + 256 * 16);
    SetDeviceLight(MakeLight(D3DLIGHT_POINT, 1.0f, 1.0f), 4);
    EXPECT_TRUE(std::equal(vertexBefore.begin(), vertexBefore.end(), ShaderConstants.deviceCopy[SHADER_CONSTANT_VS_FLOAT]));

    SetDeviceMaterial(MakeMaterial(12.0f));
    EXPECT_FLOAT_EQ(DeviceConstant(SHADER_CONSTANT_VS_FLOAT, 13)[0], 12.0f);
    EXPECT_FLOAT_EQ(DeviceConstant(SHADER_CONSTANT_PS_FLOAT, 3)[2], 0.3f);

    SetDeviceFogColor(0x00FF8000);
    float const* fogColor = DeviceConstant(SHADER_CONSTANT_PS_FLOAT, 8);
    EXPECT_FLOAT_EQ(fogColor[0], 1.0f);
    EXPECT_NEAR(fogColor[1], 128.0f / 255.0f, 1e-6);
    EXPECT_FLOAT_EQ(fogColor[3], 1.0f);

    SetDeviceFogDensity(0.25f);
    SetDeviceFogRange(100.0f, 300.0f);
    float const* fog = DeviceConstant(SHADER_CONSTANT_VS_FLOAT, 10);
    EXPECT_FLOAT_EQ(fog[0], 1.5f);
    EXPECT_FLOAT_EQ(fog[1], -1.0f / 200.0f);
    EXPECT_FLOAT_EQ(fog[2], 0.25f);
    EXPECT_FLOAT_EQ(fog[3], 2.7182817f);
    SetDeviceFogRange(300.0f, 300.0f);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(std::isfinite(fog[i])) << i;
    }
}

TEST_F(DeviceStateCache, InitDeviceStatesLeavesTheStartValues)
{
    // The first start: filters at POINT on all eight stages, then mode 3; the
    // first preparation then chose the draw settings' nearest filter (no mip
    // filter) on the first four stages.
    for (DWORD stage = 0; stage < 8; ++stage) {
        EXPECT_EQ(Sampler(stage, D3DSAMP_MAGFILTER), D3DTEXF_POINT) << stage;
        EXPECT_EQ(Sampler(stage, D3DSAMP_MIPFILTER), stage < 4 ? D3DTEXF_NONE : D3DTEXF_POINT) << stage;
        EXPECT_EQ(Sampler(stage, D3DSAMP_ADDRESSW), D3DTADDRESS_CLAMP) << stage;
        EXPECT_EQ(StateCache.maxAnisotropy[stage], 1);
    }
    EXPECT_EQ(StateCache.filterMode, 0);
    EXPECT_EQ(RenderState(D3DRS_LIGHTING), 0u);  // a 2D draw is not lit
    EXPECT_EQ(RenderState(D3DRS_SHADEMODE), D3DSHADE_FLAT);
    EXPECT_EQ(RenderState(D3DRS_CULLMODE), D3DCULL_NONE);
    EXPECT_EQ(RenderState(D3DRS_NORMALIZENORMALS), 1u);
    EXPECT_EQ(RenderState(D3DRS_ZENABLE), 0u);  // the 2D Z setting is off
    EXPECT_EQ(RenderState(D3DRS_ZFUNC), D3DCMP_LESSEQUAL);
    EXPECT_EQ(RenderState(D3DRS_DITHERENABLE), 0u);
    // Start-up's in-place filter test drew with its own alpha test; the draw
    // settings keep the default and the next draw prepares it again.
    EXPECT_EQ(GraphicsBase.draw.alphaTestMode, -1);
    EXPECT_EQ(StateCache.drawStateChanged, 1);
    EXPECT_EQ(StateCache.blendGraphParam1[0], -1);
    EXPECT_EQ(StateCache.viewport.Width, 800u);
    EXPECT_EQ(StateCache.viewport.Height, 600u);
    EXPECT_EQ(StateCache.stageSetupDirty, 0);  // the first preparation made its stage set-up
    EXPECT_EQ(StateCache.stages[3].colorOp, static_cast<int>(D3DTOP_DISABLE));
    EXPECT_EQ(StateCache.stages[1].texCoordIndex, 1);
    EXPECT_EQ(StateCache.stages[2].texCoordIndex, 1);  // the default sampler set-up's 0, 1, 1, 0
    EXPECT_EQ(StateCache.force, 0);
    // The engine's own constants are on the device.
    EXPECT_FLOAT_EQ(DeviceConstant(SHADER_CONSTANT_PS_FLOAT, 0)[3], 2.0f);

    // Again on the same device after a filter was chosen: the chosen filter's
    // start values; after mode 3 the cached values stay.
    SetDeviceFilterMode(2);
    EXPECT_EQ(InitDeviceStates(), 0);
    EXPECT_EQ(D3D9.inScene, 1);  // the first preparation opened a scene
    EXPECT_EQ(Sampler(5, D3DSAMP_MINFILTER), D3DTEXF_ANISOTROPIC);
    EXPECT_EQ(Sampler(5, D3DSAMP_MAGFILTER), D3DTEXF_ANISOTROPIC);
    EXPECT_EQ(Sampler(5, D3DSAMP_MIPFILTER), D3DTEXF_LINEAR);
    StateCache.filterMode = 3;  // as before any preparation chose one
    EXPECT_EQ(InitDeviceStates(), 0);
    EXPECT_EQ(Sampler(5, D3DSAMP_MINFILTER), D3DTEXF_ANISOTROPIC);
}

// After a reset every cached state goes to the device again, in order.
TEST_F(DeviceStateCache, TheFullReapplyWritesEveryCachedStateInOrder)
{
    SetDeviceFilterMode(1);
    SetDeviceCullMode(2);
    SetDeviceFogMode(D3DFOG_LINEAR);
    SetDeviceFogColor(0x00112233);
    SetDeviceZEnable(1);  // a 3D draw's states: the last preparation was 2D
    SetDeviceSpecularEnable(1);
    SetDeviceLighting(1);
    SetDeviceZFunc(6);
    SetDeviceMaterial(MakeMaterial(5.0f));
    SetDeviceAmbient(0x80402010);
    SetLightParams(3, 1, MakeLight(D3DLIGHT_POINT, 1.0f, 1.0f));
    GraphicsBase.draw.drawArea = platform::RECT{10, 20, 110, 220};
    Clear();
    EXPECT_EQ(ReapplyDeviceStatesFull(), 0);
    EXPECT_EQ(StateCache.force, 0);
    std::string const log = CallText();
    vun2test::ExpectInOrder(log, {
                                     "SetRenderState 26 0",          // dithering off
                                     "SetRenderState 22 2",          // cull mode
                                     "SetSamplerState 0 5 2",        // filter mode
                                     "SetRenderState 9 1",           // shade mode
                                     "SetSamplerState 0 10 1",       // anisotropy
                                     "SetRenderState 22 2",          // cull mode again
                                     "SetSamplerState 0 1 3",        // addresses
                                     "SetSamplerState 7 3 3",
                                     "SetRenderState 28 0",          // fog enable
                                     "SetRenderState 140 3",         // fog mode
                                     "SetRenderState 34 1122867",    // fog colour
                                     "SetRenderState 36 ",           // fog start
                                     "SetRenderState 38 ",           // fog density
                                     "SetRenderState 7 1",           // Z
                                     "SetRenderState 23 6",
                                     "SetRenderState 8 3",           // fill mode
                                     "SetMaterial",
                                     "SetRenderState 29 1",          // specular
                                     "SetRenderState 139 2151686160",  // ambient rebuilt from its floats
                                     "SetRenderState 137 1",         // lighting
                                     "SetLight 3", "LightEnable 3 1",
                                     "SetViewport 10 20 100 200", "SetScissorRect 10 20 110 220",
                                     "SetTextureStageState 7 11 7",  // coordinate indexes
                                     "SetRenderState 28 0",          // the re-apply of everything after it
                                     "SetViewport 10 20 100 200",
                                     "SetPixelShaderConstantB 0 16",
                                 });
    EXPECT_EQ(RenderState(D3DRS_ZFUNC), 6u);
}
