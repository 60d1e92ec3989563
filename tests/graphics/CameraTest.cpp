// Camera, projection and lights on the recording Direct3D 9 device: the
// settings the reset gives, the 2D camera that maps a draw screen one-to-one,
// the projection rebuilt from its description, the light table and its device
// slots, and the values mirrored into the replacement shaders' constants.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Direct3D9/Direct3D9.h"
#include "GraphicsEngineFixture.h"
#include "MatrixExpect.h"
#include "OvGraphicsCamera.h"
#include "OvGraphicsDevice.h"
#include "OvGraphicsShaderConstants.h"
#include "OvGraphicsState.h"
#include "WindowedEngine.h"

using namespace ovkit;
using platform::D3DLIGHT9;

namespace {

constexpr float Cot30 = 1.7320508f;

using vun2test::ExpectMatrixNear;
using vun2test::Identity;
using vun2test::Translation;

void ExpectVectorNear(std::vector<float> const& got, std::vector<float> const& wanted, char const* what)
{
    ASSERT_EQ(got.size(), wanted.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i], wanted[i], 1e-5f) << what << " [" << i << "]";
    }
}

class Camera : public vun2test::GraphicsEngine {
protected:
    // The recording device: the calls and values without drawing.
    void StartEngine() { Start(Recording()); }

    static MAT44 DeviceTransform(platform::D3DTRANSFORMSTATETYPE state)
    {
        platform::D3DMATRIX matrix{};
        D3D9.device->GetTransform(state, &matrix);
        MAT44 m;
        static_assert(sizeof m == sizeof matrix);
        std::memcpy(&m, &matrix, sizeof m);
        return m;
    }

    // What the constant set last wrote to the device (the device itself sees
    // it only on the programmable path).
    static std::vector<float> Constants(int type, int start, int count)
    {
        auto const* first = reinterpret_cast<float const*>(ShaderConstants.deviceCopy[type]) + start * 4;
        return std::vector<float>(first, first + count * 4);
    }
    static std::vector<float> VertexConstants(int start, int count) { return Constants(SHADER_CONSTANT_VS_FLOAT, start, count); }
    static std::vector<float> PixelConstants(int start, int count) { return Constants(SHADER_CONSTANT_PS_FLOAT, start, count); }

    // The matrix as four vertex-shader registers hold it: transposed.
    static MAT44 VertexMatrix(int start)
    {
        std::vector<float> const values = VertexConstants(start, 4);
        MAT44 m;
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                m.m[c][r] = values[static_cast<std::size_t>(r * 4 + c)];
            }
        }
        return m;
    }

    static int DeviceLightEnabled(int index)
    {
        platform::BOOL enabled = 0;
        return platform::SUCCEEDED(D3D9.device->GetLightEnable(static_cast<platform::DWORD>(index), &enabled)) ? enabled : -1;
    }

    static platform::D3DLIGHT9 DeviceLight(int index)
    {
        platform::D3DLIGHT9 light{};
        D3D9.device->GetLight(static_cast<platform::DWORD>(index), &light);
        return light;
    }

    static int MakeLight(platform::D3DLIGHTTYPE type, float ambient)
    {
        int const handle = CreateLightRecord();
        LIGHT_RECORD* record = Lights.slots[handle & 0xFFFF];
        record->light.Type = type;
        record->light.Ambient = {ambient, ambient / 2, ambient / 4, 1.0f};
        record->light.Position = {1.0f, 2.0f, 3.0f};
        record->light.Direction = {0.0f, 0.0f, 1.0f};
        return handle;
    }

};

}  // namespace

TEST_F(Camera, TheResetGivesTheSettingsTheirStartValues)
{
    StartEngine();
    ASSERT_EQ(IsDeviceCreated(), 1);

    // The default light: directional, along (1, −1, 1) normalised.
    EXPECT_EQ(Lights.count, 1);
    LIGHT_RECORD const* light = Lights.slots[Lights.defaultLight & 0xFFFF];
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->light.Type, platform::D3DLIGHT_DIRECTIONAL);
    EXPECT_NEAR(light->light.Direction.x, 0.57735026f, 1e-6f);
    EXPECT_NEAR(light->light.Direction.y, -0.57735026f, 1e-6f);
    EXPECT_FLOAT_EQ(light->light.Range, 2000.0f);
    EXPECT_FLOAT_EQ(light->light.Ambient.r, 0.33f);
    EXPECT_FLOAT_EQ(Lights.material.Diffuse.r, 0.8f);
    EXPECT_FLOAT_EQ(Lights.material.Power, 20.0f);
    EXPECT_EQ(Lights.materialChanged, 1);

    // Start-up selected a draw screen since; the reset's own values.
    SetPerspectiveFov(0.5f);
    SetUseZBuffer3D(1);
    ASSERT_EQ(ResetGraphicsBaseSettings(), 0);
    CAMERA_STATE const& camera = GraphicsBase.camera;
    EXPECT_EQ(camera.projectionKind, 0);
    EXPECT_FLOAT_EQ(camera.nearZ, 10.0f);
    EXPECT_FLOAT_EQ(camera.farZ, 10000.0f);
    EXPECT_FLOAT_EQ(camera.aspectFactor, 1.0f);
    EXPECT_FLOAT_EQ(camera.fieldOfView, 1.0471976f);
    EXPECT_FLOAT_EQ(camera.orthoSize, 1.0f);
    ExpectMatrixNear(camera.projection, Identity(), 0.0f);
    EXPECT_FLOAT_EQ(GraphicsBase.screenScale, 1.0f);
    EXPECT_EQ(GraphicsBase.z3D.use, 0);
    EXPECT_EQ(GraphicsBase.z3D.function, 4);
    EXPECT_EQ(GraphicsBase.fillMode, 3);

    DRAW_SETTINGS const& draw = GraphicsBase.draw;
    EXPECT_EQ(draw.blendGraph, -1);
    EXPECT_EQ(draw.alphaTestMode, -1);
    EXPECT_EQ(draw.brightColor, 0xFFFFFFu);
    EXPECT_EQ(draw.fogMode, 3);
    EXPECT_FLOAT_EQ(draw.fogEnd, 1500.0f);
    EXPECT_FLOAT_EQ(draw.depth2D, 0.2f);
    EXPECT_EQ(draw.maxAnisotropy, 1);
    for (auto const& stage : draw.samplerAddress) {
        for (int const mode : stage) {
            EXPECT_EQ(mode, 3);
        }
    }
    platform::RECT area{};
    GetDrawAreaRect(&area);
    EXPECT_EQ(area.right, 800);
    EXPECT_EQ(area.bottom, 600);
    EXPECT_EQ(GetDrawScreenHandle(), DRAW_SCREEN_FRONT);
    EXPECT_EQ(GetDrawModeFilter(), 0);
    // The light table outlives the reset, which adds its default light.
    EXPECT_EQ(Lights.count, 2);

    // Shut-down frees every light; a new start-up makes one default light again.
    TerminateEngine();
    EXPECT_EQ(Lights.count, 0);
    EXPECT_EQ(Lights.defaultLight, -1);
    vun2test::PrepareWindowedEngine("カメラ試験");
    ASSERT_EQ(InitializeEngine(), 0);
    EXPECT_EQ(Lights.count, 1);
}

TEST_F(Camera, TheDrawScreenCameraMapsTheScreenOneToOne)
{
    StartEngine();
    ASSERT_EQ(SelectDrawTarget(DRAW_SCREEN_BACK), 0);

    float const d = 300.0f / 0.57735026f;
    EXPECT_FLOAT_EQ(GraphicsBase.camera.nearZ, d * 0.1f);
    EXPECT_FLOAT_EQ(GraphicsBase.camera.farZ, d + 20000.0f);

    // What reached the device: world identity, the view from (400, 300, −d)
    // and the 60° perspective with the screen's aspect; the viewport and the
    // draw area's inverse cancel.
    MAT44 view;
    MakeLookAtMat44(&view, VEC3{400, 300, -d}, VEC3{400, 300, -d + 1}, VEC3{0, 1, 0});
    MAT44 projection;
    MakePerspectiveFovMat44(&projection, 1.0471976f, d * 0.1f, d + 20000.0f, 0.75f);
    ExpectMatrixNear(DeviceTransform(platform::D3DTS_WORLD), Identity());
    ExpectMatrixNear(DeviceTransform(platform::D3DTS_VIEW), view);
    ExpectMatrixNear(DeviceTransform(platform::D3DTS_PROJECTION), projection);
    // The same matrices, transposed, in the vertex-shader constants.
    ExpectMatrixNear(VertexMatrix(94), Identity());
    ExpectMatrixNear(VertexMatrix(6), view);
    ExpectMatrixNear(VertexMatrix(2), projection);

    // A point on the plane z = 0 lands on its pixel, y counted from the bottom.
    struct Case {
        float x, y;
    };
    for (Case const c : {Case{0, 0}, Case{800, 600}, Case{123, 456}, Case{400, 300}}) {
        MAT44 both;
        MultiplyMat44(&both, DeviceTransform(platform::D3DTS_VIEW), DeviceTransform(platform::D3DTS_PROJECTION));
        VEC3 clip;
        float w = 1.0f;
        TransformVec4(&clip, &w, VEC3{c.x, c.y, 0}, &w, both);
        VEC3 pixel;
        TransformVec3(&pixel, VEC3{clip.x / w, clip.y / w, clip.z / w}, GraphicsBase.viewport);
        EXPECT_NEAR(pixel.x, c.x, 1e-2f) << c.x << "," << c.y;
        EXPECT_NEAR(pixel.y, 600.0f - c.y, 1e-2f) << c.x << "," << c.y;
    }
}

TEST_F(Camera, TheProjectionIsRebuiltFromItsDescription)
{
    StartEngine();
    SelectDrawTarget(DRAW_SCREEN_BACK);

    ASSERT_EQ(SetPerspectiveFov(1.0471976f), 0);
    MAT44 const built = GraphicsBase.camera.projection;
    EXPECT_NEAR(built.m[0][0], Cot30 * 0.75f, 1e-5f);
    EXPECT_NEAR(built.m[1][1], Cot30, 1e-5f);
    ExpectMatrixNear(DeviceTransform(platform::D3DTS_PROJECTION), built);

    // Near equal to far cannot be built: the previous projection stays.
    ASSERT_EQ(SetPerspectiveNearFar(5.0f, 5.0f), 0);
    ExpectMatrixNear(GraphicsBase.camera.projection, built, 0.0f);
    ExpectMatrixNear(DeviceTransform(platform::D3DTS_PROJECTION), built);

    SetPerspectiveNearFar(1.0f, 101.0f);
    SetProjectionAspect(2.0f);
    EXPECT_NEAR(GraphicsBase.camera.projection.m[0][0], Cot30 * 1.5f, 1e-5f);
    EXPECT_NEAR(GraphicsBase.camera.projection.m[3][2], -1.01f, 1e-5f);

    // A matrix given by the caller is taken as it is.
    MAT44 given = Translation(1, 2, 3);
    given.m[0][1] = 0.5f;
    ASSERT_EQ(RestoreCameraState(given), 0);
    EXPECT_EQ(GraphicsBase.camera.projectionKind, 2);
    ExpectMatrixNear(DeviceTransform(platform::D3DTS_PROJECTION), given);
    ExpectMatrixNear(VertexMatrix(2), given);

    // Another viewport centre moves the projected picture: the device gets
    // projection × viewport × inverse draw-area viewport.
    ASSERT_EQ(SetCameraScreenCentre(100.0f, 50.0f), 0);
    MAT44 viewport;
    MakeViewportMat44(&viewport, 100.0f, 50.0f, 800.0f, 600.0f);
    ExpectMatrixNear(GraphicsBase.viewport, viewport, 0.0f);
    MAT44 areaInverse;
    MakeViewportMat44(&areaInverse, 400.0f, 300.0f, 800.0f, 600.0f);
    ASSERT_EQ(InvertMat44(&areaInverse, areaInverse), 0);
    MAT44 wanted;
    MultiplyMat44(&wanted, given, viewport);
    MultiplyMat44(&wanted, wanted, areaInverse);
    ExpectMatrixNear(DeviceTransform(platform::D3DTS_PROJECTION), wanted);

    // The camera keeps eye and target and straightens the up vector.
    SetCameraEyeTargetUp(VEC3{0, 0, 0}, VEC3{0, 0, 10}, VEC3{0, 1, 1});
    EXPECT_NEAR(GraphicsBase.up.y, 1.0f, 1e-6f);
    EXPECT_NEAR(GraphicsBase.up.z, 0.0f, 1e-6f);
    ExpectMatrixNear(DeviceTransform(platform::D3DTS_VIEW), Identity());
}

TEST_F(Camera, SoftwareRenderingKeepsTheMatricesWithoutADevice)
{
    SetHardwareRenderingFlag(0);
    StartEngine();
    ASSERT_EQ(IsDeviceCreated(), 0);
    EXPECT_EQ(SetWorldMatrix(Translation(1, 2, 3)), 0);
    EXPECT_EQ(GraphicsBase.world.m[3][2], 3.0f);
    EXPECT_EQ(GraphicsBase.worldChanged, 0);
    EXPECT_EQ(SetPerspectiveFov(1.0f), 0);
    EXPECT_EQ(SetUseLighting(0), 0);
    EXPECT_EQ(UpdateLightsOnDevice(), 0);
}

TEST_F(Camera, LightsTakeDeviceSlotsDirectionalFirstThenSpotThenPoint)
{
    StartEngine();
    int const point = MakeLight(platform::D3DLIGHT_POINT, 0.1f);
    int const spot = MakeLight(platform::D3DLIGHT_SPOT, 0.2f);
    int const directional = CreateDirectionalLight(VEC3{0, 0, 2});
    ASSERT_GE(directional, 0);
    ASSERT_EQ(UpdateLightsOnDevice(), 0);

    // The default light (slot 0) and the new directional one, then the spot, then the point.
    struct Case {
        int handle, index;
        platform::D3DLIGHTTYPE type;
    };
    for (Case const c : {Case{Lights.defaultLight, 0, platform::D3DLIGHT_DIRECTIONAL},
                         Case{directional, 1, platform::D3DLIGHT_DIRECTIONAL}, Case{spot, 2, platform::D3DLIGHT_SPOT},
                         Case{point, 3, platform::D3DLIGHT_POINT}}) {
        EXPECT_EQ(Lights.slots[c.handle & 0xFFFF]->deviceIndex, c.index);
        EXPECT_EQ(Lights.deviceMap[c.index], c.handle & 0xFFFF);
        EXPECT_EQ(DeviceLight(c.index).Type, c.type);
        EXPECT_EQ(DeviceLightEnabled(c.index), 1);
    }
    EXPECT_FLOAT_EQ(DeviceLight(1).Direction.z, 1.0f);
    EXPECT_EQ(Lights.deviceHighest, 3);
    EXPECT_EQ(Lights.changed, 0);

    // Two fewer lights: the device slots past the last are switched off.
    ASSERT_EQ(DeleteLight(directional), 0);
    ASSERT_EQ(DeleteLight(spot), 0);
    ASSERT_EQ(UpdateLightsOnDevice(), 0);
    EXPECT_EQ(DeviceLight(1).Type, platform::D3DLIGHT_POINT);
    EXPECT_EQ(DeviceLightEnabled(1), 1);
    EXPECT_EQ(DeviceLightEnabled(2), 0);
    EXPECT_EQ(DeviceLightEnabled(3), 0);
    EXPECT_EQ(Lights.deviceHighest, 1);

    // Lighting off reaches the device and stays off through the update.
    ASSERT_EQ(SetUseLighting(0), 0);
    UpdateLightsOnDevice();
    platform::DWORD lighting = 1;
    D3D9.device->GetRenderState(platform::D3DRS_LIGHTING, &lighting);
    EXPECT_EQ(lighting, 0u);
    SetUseLighting(1);
    UpdateLightsOnDevice();
    D3D9.device->GetRenderState(platform::D3DRS_LIGHTING, &lighting);
    EXPECT_EQ(lighting, 1u);
}

TEST_F(Camera, LightSlotsAreReusedAndBadHandlesRefused)
{
    StartEngine();
    int const a = CreateDirectionalLight(VEC3{1, 0, 0});
    int const b = CreateDirectionalLight(VEC3{0, 1, 0});
    EXPECT_EQ(a & 0xFFFF, 1);
    EXPECT_EQ(b & 0xFFFF, 2);
    EXPECT_EQ((a >> 26) & 0x1F, 11);

    // Deleting the light in the highest slot lets the next light take it again.
    ASSERT_EQ(DeleteLight(b), 0);
    EXPECT_EQ(Lights.slotLimit, 2);
    int const c = CreateDirectionalLight(VEC3{0, 0, 1});
    EXPECT_EQ(c & 0xFFFF, 2);
    EXPECT_NE(c, b);  // another check value

    for (int const bad : {-1, b, a & 0x03FFFFFF, (a & ~(0x1F << 26)) | (1 << 26), 0x2C000000 | 4095}) {
        EXPECT_EQ(DeleteLight(bad), -1) << std::hex << bad;
    }
    EXPECT_EQ(Lights.count, 3);

    // Deleting a lower slot leaves the limit; deleting the top then drops past the hole.
    ASSERT_EQ(DeleteLight(a), 0);
    EXPECT_EQ(Lights.slotLimit, 3);
    ASSERT_EQ(DeleteLight(c), 0);
    EXPECT_EQ(Lights.slotLimit, 1);

    // DeleteAllLights leaves the default light.
    CreateDirectionalLight(VEC3{1, 1, 1});
    CreateDirectionalLight(VEC3{1, 1, 0});
    ASSERT_EQ(DeleteAllLights(), 0);
    EXPECT_EQ(Lights.count, 1);
    EXPECT_NE(Lights.slots[Lights.defaultLight & 0xFFFF], nullptr);
}

TEST_F(Camera, WithEverySlotInUseNoLightIsMade)
{
    StartEngine();
    std::vector<int> handles;
    for (int i = 1; i < LIGHT_SLOT_COUNT; ++i) {
        handles.push_back(CreateDirectionalLight(VEC3{0, 0, 1}));
        ASSERT_GE(handles.back(), 0) << i;
    }
    EXPECT_EQ(Lights.count, LIGHT_SLOT_COUNT);
    EXPECT_EQ(CreateLightRecord(), -1);
    EXPECT_EQ(CreateDirectionalLight(VEC3{0, 0, 1}), -1);
    EXPECT_EQ(Lights.count, LIGHT_SLOT_COUNT);

    // A freed slot in the middle is found from the start.
    ASSERT_EQ(DeleteLight(handles[99]), 0);
    int const again = CreateDirectionalLight(VEC3{0, 0, 1});
    EXPECT_EQ(again & 0xFFFF, 100);
    // Check values wrap after 1022 and never reach the type bits.
    for (int const handle : handles) {
        EXPECT_LE((handle >> 16) & 0x3FF, 1022);
        EXPECT_EQ((handle >> 26) & 0x1F, 11);
    }
}

TEST_F(Camera, OnlyTheFirstFourLightsAreMirroredIntoShaderConstants)
{
    StartEngine();
    // Registers that the fifth and sixth lights would reach hold a mark.
    std::vector<float> const mark(4 * 60, -7.0f);
    SetEngineConstantsF(SHADER_CONSTANT_VS_FLOAT, 40, mark.data(), 60);
    SetEngineConstantsF(SHADER_CONSTANT_PS_FLOAT, 21, mark.data(), 40);
    std::vector<float> const markedVertex = VertexConstants(40, 60);
    std::vector<float> const markedPixel = PixelConstants(21, 40);

    platform::D3DMATERIAL9 material{};
    material.Ambient = {0.5f, 1.0f, 0.25f, 1.0f};
    material.Emissive = {0.125f, 0.0f, 0.0f, 0.0f};
    ASSERT_EQ(SetDeviceMaterial(material), 0);
    ASSERT_EQ(SetDeviceAmbient(0x80FF4000u), 0);  // A 0x80, R 0xFF, G 0x40, B 0
    for (int i = 0; i < 5; ++i) {
        CreateDirectionalLight(VEC3{0, 0, 1});
        Lights.slots[i + 1]->light.Ambient = {0.1f * static_cast<float>(i + 1), 0.5f, 1.0f, 1.0f};
    }
    ASSERT_EQ(UpdateLightsOnDevice(), 0);
    ASSERT_EQ(Lights.deviceHighest, 5);

    // Light i's ambient × the material's ambient: vertex 18 + 7i, pixel 11 + 3i and 36 + 7i.
    for (int i = 0; i < 4; ++i) {
        platform::D3DCOLORVALUE const a = Lights.slots[i]->light.Ambient;
        std::vector<float> const wanted{a.r * 0.5f, a.g * 1.0f, a.b * 0.25f, a.a * 1.0f};
        ExpectVectorNear(VertexConstants(18 + 7 * i, 1), wanted, "vertex light ambient");
        ExpectVectorNear(PixelConstants(11 + 3 * i, 1), wanted, "pixel light ambient");
        ExpectVectorNear(PixelConstants(36 + 7 * i, 1), wanted, "pixel light block ambient");
    }
    // The global ambient × material ambient + emissive.
    std::vector<float> const global{1.0f * 0.5f + 0.125f, (64.0f / 255.0f) * 1.0f, 0.0f, 128.0f / 255.0f};
    ExpectVectorNear(VertexConstants(1, 1), global, "vertex global ambient");
    ExpectVectorNear(PixelConstants(1, 1), global, "pixel global ambient");
    // Lights 4 and 5 reach no register: what lay beyond light 3's block is untouched.
    ExpectVectorNear(VertexConstants(46, 1), std::vector<float>(markedVertex.begin() + 24, markedVertex.begin() + 28),
                     "vertex c46");
    ExpectVectorNear(VertexConstants(53, 1), std::vector<float>(markedVertex.begin() + 52, markedVertex.begin() + 56),
                     "vertex c53");
    ExpectVectorNear(PixelConstants(23, 1), std::vector<float>(markedPixel.begin() + 8, markedPixel.begin() + 12),
                     "pixel c23");
    ExpectVectorNear(PixelConstants(26, 1), std::vector<float>(markedPixel.begin() + 20, markedPixel.begin() + 24),
                     "pixel c26");
}

TEST_F(Camera, TheViewMatrixCarriesTheLightsIntoViewSpace)
{
    StartEngine();
    MakeLight(platform::D3DLIGHT_POINT, 0.5f);
    ASSERT_EQ(UpdateLightsOnDevice(), 0);

    // A quarter turn about y and a move: positions turn and move, directions only turn.
    MAT44 view{{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {10, 20, 30, 1}}};
    ASSERT_EQ(SetViewMatrix(view), 0);
    ExpectMatrixNear(DeviceTransform(platform::D3DTS_VIEW), view, 0.0f);
    ExpectMatrixNear(VertexMatrix(6), view, 0.0f);

    // Light 0: the default light, direction (1, −1, 1)/√3, position 0.
    float const s = 0.57735026f;
    ExpectVectorNear(VertexConstants(14, 2), {10, 20, 30, 1, s, -s, -s, 0}, "vertex light 0");
    ExpectVectorNear(PixelConstants(32, 2), {10, 20, 30, 1, s, -s, -s, 0}, "pixel light 0");
    // Light 1: the point light at (1, 2, 3) facing +z.
    ExpectVectorNear(VertexConstants(21, 2), {13, 22, 29, 1, 1, 0, 0, 0}, "vertex light 1");
    ExpectVectorNear(PixelConstants(39, 2), {13, 22, 29, 1, 1, 0, 0, 0}, "pixel light 1");
}

TEST_F(Camera, TheZBufferIn3DChangesOnlyWhenItDiffers)
{
    StartEngine();
    EXPECT_EQ(GraphicsBase.z3D.use, 0);
    EXPECT_EQ(SetUseZBuffer3D(1), 0);
    EXPECT_EQ(GraphicsBase.z3D.use, 1);
    EXPECT_EQ(GraphicsBase.z2D.use, 0);
    EXPECT_EQ(SetUseZBuffer3D(1), 0);
    EXPECT_EQ(GraphicsBase.z3D.use, 1);
}

TEST_F(Camera, AFullReapplyWritesTheKeptMatricesAgain)
{
    StartEngine();
    SelectDrawTarget(DRAW_SCREEN_BACK);
    SetWorldMatrix(Translation(5, 6, 7));
    MAT44 const view = DeviceTransform(platform::D3DTS_VIEW);
    MAT44 const projection = DeviceTransform(platform::D3DTS_PROJECTION);

    // What a new device holds: none of them.
    platform::D3DMATRIX const identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    for (auto const state : {platform::D3DTS_WORLD, platform::D3DTS_VIEW, platform::D3DTS_PROJECTION}) {
        D3D9.device->SetTransform(state, &identity);
    }
    ASSERT_EQ(ReapplyDeviceStatesFull(), 0);
    ExpectMatrixNear(DeviceTransform(platform::D3DTS_WORLD), Translation(5, 6, 7), 0.0f);
    ExpectMatrixNear(VertexMatrix(94), Translation(5, 6, 7), 0.0f);
    ExpectMatrixNear(DeviceTransform(platform::D3DTS_VIEW), view, 0.0f);
    ExpectMatrixNear(DeviceTransform(platform::D3DTS_PROJECTION), projection, 0.0f);
}

TEST_F(Camera, ANewDeviceGetsEveryLightAgain)
{
    StartEngine();
    ASSERT_EQ(UpdateLightsOnDevice(), 0);
    ASSERT_EQ(DeviceLightEnabled(0), 1);
    ASSERT_EQ(ReinitializeGraphicsAfterReset(), 0);
    EXPECT_EQ(Lights.force, 1);
    ASSERT_EQ(UpdateLightsOnDevice(), 0);
    EXPECT_EQ(DeviceLightEnabled(0), 1);
    EXPECT_EQ(DeviceLight(0).Type, platform::D3DLIGHT_DIRECTIONAL);
    EXPECT_EQ(Lights.force, 0);
}
