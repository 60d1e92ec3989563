// Camera, projection and lights: the kept world, view, projection and viewport
// matrices and their pushes to the device and the shader constants, the
// projection rebuilt from its description, the light table and its assignment
// to device light slots, and the reset of the graphics settings block.
#include "OvGraphicsCamera.h"

#include <cmath>
#include <cstring>

#include "OvGraphicsDevice.h"
#include "OvGraphicsShaderConstants.h"
#include "OvGraphicsState.h"
#include "OvMemory.h"
#include "OvSystemBase.h"

namespace ovkit {

using namespace platform;


namespace {

// Type tag of a light handle. It sits in bits 26 to 30, above a ten-bit check value in bits 16 to
// 25 and the slot number in the low sixteen bits.
constexpr int LightHandleType = 11;
// Check values run from 0 to 1022 and then start again at 0, so each one fits the ten bits a
// handle has for it.
constexpr int MaxCheckValue = 1022;

// Registers of the fixed-function replacement shaders.
constexpr int VertexGlobalAmbient = 1;
// Each matrix takes four registers, so projection fills 2 to 5 and view 6 to 9. Moving one base
// means checking it against its neighbours.
constexpr int VertexProjection = 2;
constexpr int VertexView = 6;
constexpr int VertexWorld = 94;
// Light i starts at 14 + 7i, so light 1 begins at register 21. The offsets further down are added
// to that start.
constexpr int VertexLightBase = 14;  // seven a light
constexpr int PixelGlobalAmbient = 1;
constexpr int PixelLightColours = 9;  // three a light
constexpr int PixelLightBase = 32;    // seven a light
constexpr int LightStride = 7;
constexpr int LightPosition = 0;
constexpr int LightDirection = 1;
constexpr int LightAmbient = 4;
constexpr int PixelColourAmbient = 2;

constexpr float DefaultFieldOfView = 1.0471976f;
constexpr float HalfHeightDistance = 0.57735026f;  // tan 30°: a 60° view shows the whole height

// ToDevice copies the raw bytes of one type into the other, which needs equal sizes.
static_assert(sizeof(MAT44) == sizeof(D3DMATRIX));

D3DMATRIX ToDevice(MAT44 const& m)
{
    D3DMATRIX out;
    std::memcpy(&out, &m, sizeof out);
    return out;
}

MAT44 Identity()
{
    MAT44 m;
    MakeIdentityMat44(&m);
    return m;
}

// This asks about the mode, not about the device: it can be true while IsDeviceCreated() is still
// 0. PushTransform therefore makes its own check.
bool UsingDirect3D() { return D3D9.hardwareMode != 0; }

void WriteVector(int type, int start, float x, float y, float z, float w)
{
    float const values[4] = {x, y, z, w};
    SetEngineConstantsF(type, start, values, 1);
}

// A matrix transposed into four vertex-shader registers.
void WriteMatrixConstants(int start, MAT44 const& m)
{
    // Direct3D's fixed-function matrices multiply row vectors. After the transpose each register
    // holds what one output component needs, so a shader can compute it with a single dot product.
    MAT44 transposed;
    TransposeMat44(&transposed, m);
    SetEngineConstantsF(SHADER_CONSTANT_VS_FLOAT, start, &transposed.m[0][0], 4);
}

// Sends one matrix both to the fixed-function state and to the shader constants, so the two paths
// agree. Without a device it does nothing and still returns 0; the copy kept in GraphicsBase can
// be sent later by ReapplyDeviceTransforms.
int PushTransform(D3DTRANSFORMSTATETYPE state, MAT44 const& m, int constantStart)
{
    if (IsDeviceCreated() == 0) {
        return 0;
    }
    D3DMATRIX const matrix = ToDevice(m);
    DeviceSetTransform(state, &matrix);
    WriteMatrixConstants(constantStart, m);
    return 0;
}

// The device projection: projection × viewport × inverse draw-area viewport.
void PushProjection()
{
    if (!UsingDirect3D()) {
        return;
    }
    MAT44 deviceProjection;
    // Projection and viewport take a point to draw-screen coordinates. The inverse of the
    // draw-area viewport then takes it back to clip space for that area, so that with a device
    // viewport over the same area the picture stays where the whole screen would have put it.
    MultiplyMat44(&deviceProjection, GraphicsBase.projection, GraphicsBase.viewport);
    // The output is also the first operand, so this relies on MultiplyMat44 accepting that
    // overlap.
    MultiplyMat44(&deviceProjection, deviceProjection, GraphicsBase.drawAreaViewportInverse);
    SetDeviceProjectionMatrix(deviceProjection);
    GraphicsBase.projectionChanged = 1;
}

// Type is left at 0, which is no Direct3D light type. GoesToDevice rejects such a light until its
// creator sets a type.
D3DLIGHT9 DefaultLight()
{
    D3DLIGHT9 light{};
    light.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    light.Specular = {1.0f, 1.0f, 1.0f, 1.0f};
    light.Ambient = {0.33f, 0.33f, 0.33f, 0.33f};
    light.Range = 2000.0f;
    light.Falloff = 1.0f;
    light.Attenuation0 = 0.1f;
    light.Theta = 2.0f;
    light.Phi = 2.0f;
    return light;
}

// Ambient and Emissive stay at zero, so with this material the ambient products in
// UpdateLightShaderConstants come out as zero.
D3DMATERIAL9 DefaultMaterial()
{
    D3DMATERIAL9 material{};
    material.Diffuse = {0.8f, 0.8f, 0.8f, 1.0f};
    material.Specular = {0.8f, 0.8f, 0.8f, 0.0f};
    material.Power = 20.0f;
    return material;
}

// Turns a handle into its record, or null if the handle is negative, of another type, out of range
// or stale. Stale means the slot is empty or was filled again: the new record has a different
// check value, unless the counter has gone all the way round in between.
LIGHT_RECORD* LightRecord(int handle)
{
    if (handle < 0 || ((handle >> 26) & 0x1F) != LightHandleType) {
        return nullptr;
    }
    int const slot = handle & 0xFFFF;
    if (slot >= LIGHT_SLOT_COUNT) {
        return nullptr;
    }
    LIGHT_RECORD* record = Lights.slots[slot];
    if (record == nullptr || record->checkValue != ((handle >> 16) & 0x3FF)) {
        return nullptr;
    }
    return record;
}

// Call this after any change to the light table. UpdateLightsOnDevice returns early while neither
// changed nor force is set.
void MarkLightsChanged()
{
    Lights.changed = 1;
    StateCache.drawStateChanged = 1;
}

// Lights of these types that are enabled go to the device.
bool GoesToDevice(LIGHT_RECORD const* record)
{
    // The range test uses Direct3D's numbering: point 1, spot 2, directional 3.
    return record->enabled != 0 && record->light.Type >= D3DLIGHT_POINT && record->light.Type <= D3DLIGHT_DIRECTIONAL;
}

D3DCOLORVALUE Modulate(D3DCOLORVALUE const& a, D3DCOLORVALUE const& b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

}  // namespace

// ---------------------------------------------------------------- matrices

int SetWorldMatrix(MAT44 const& m)
{
    // The flush comes before the matrix is replaced, so that vertices already batched are drawn
    // with the old one. The other matrix setters keep the same order.
    FlushVertexBatch();
    GraphicsBase.world = m;
    if (UsingDirect3D()) {
        SetDeviceWorldMatrix(m);
        GraphicsBase.worldChanged = 1;
    }
    return 0;
}

int SetViewMatrix(MAT44 const& m)
{
    FlushVertexBatch();
    GraphicsBase.view = m;
    if (UsingDirect3D()) {
        SetDeviceViewMatrix(m);
        GraphicsBase.viewChanged = 1;
    }
    return 0;
}

int SetProjectionMatrix(MAT44 const& m)
{
    FlushVertexBatch();
    // The kept matrix is the plain projection. The device gets the product built in
    // PushProjection, so a change to the viewport or the draw area can rebuild it from this copy.
    GraphicsBase.projection = m;
    PushProjection();
    return 0;
}

int SetViewportMatrix(MAT44 const& m)
{
    FlushVertexBatch();
    GraphicsBase.viewport = m;
    PushProjection();
    return 0;
}

int SetDeviceWorldMatrix(MAT44 const& m) { return PushTransform(D3DTS_WORLD, m, VertexWorld); }

int SetDeviceProjectionMatrix(MAT44 const& m) { return PushTransform(D3DTS_PROJECTION, m, VertexProjection); }

// Besides pushing the view, this recomputes the view-space position and direction of each light
// that has shader registers. Those values depend on the view matrix and would be out of date after
// a camera move otherwise.
int SetDeviceViewMatrix(MAT44 const& m)
{
    if (IsDeviceCreated() == 0) {
        return 0;
    }
    PushTransform(D3DTS_VIEW, m, VertexView);
    // The replacement shaders light in view space.
    for (int i = 0; i < SHADER_LIGHT_COUNT; ++i) {
        // Indexed by device light, not by slot in the light table. Disabled lights are transformed
        // as well.
        D3DLIGHT9 const& light = StateCache.lights[i];
        VEC3 position;
        VEC3 direction;
        TransformVec3ByMat44(&position, VEC3{light.Position.x, light.Position.y, light.Position.z}, m);
        // A direction must turn with the view but not shift with it, so the translation is left
        // out. The w values written below, 1 for position and 0 for direction, follow the same
        // distinction.
        TransformVec3ByMat44NoMove(&direction, VEC3{light.Direction.x, light.Direction.y, light.Direction.z}, m);
        for (auto [type, base] : {std::pair{SHADER_CONSTANT_VS_FLOAT, VertexLightBase},
                                  std::pair{SHADER_CONSTANT_PS_FLOAT, PixelLightBase}}) {
            // For light 2 the vertex registers start at 14 + 14 = 28 and the pixel registers at 32
            // + 14 = 46. Position goes to the first and direction to the one after.
            int const start = base + LightStride * i;
            WriteVector(type, start + LightPosition, position.x, position.y, position.z, 1.0f);
            WriteVector(type, start + LightDirection, direction.x, direction.y, direction.z, 0.0f);
        }
    }
    return 0;
}

// The reference points to one static matrix that each call overwrites, so copy it if it must
// outlast the next call.
D3DMATRIX const& GetViewMatrixForLights()
{
    static D3DMATRIX view;
    view = ToDevice(GraphicsBase.view);
    return view;
}

// Sends the kept matrices again without altering them. The view push also refreshes the light
// vectors, and the projection is multiplied out afresh from its three parts.
int ReapplyDeviceTransforms()
{
    SetDeviceWorldMatrix(GraphicsBase.world);
    SetDeviceViewMatrix(GraphicsBase.view);
    PushProjection();
    return 0;
}

// Writes the ambient terms, which are products of light and material. It has to run again after
// either of them changes.
int UpdateLightShaderConstants()
{
    D3DMATERIAL9 const& material = StateCache.material;
    // Only the first four lights have registers; later ones would overwrite others.
    int const last = StateCache.highestEnabledLight < SHADER_LIGHT_COUNT ? StateCache.highestEnabledLight
                                                                       : SHADER_LIGHT_COUNT - 1;
    for (int i = 0; i <= last; ++i) {
        // A disabled light keeps whatever its registers held before.
        if (StateCache.lightEnabled[i] == 0) {
            continue;
        }
        D3DCOLORVALUE const c = Modulate(StateCache.lights[i].Ambient, material.Ambient);
        // For light 1 the three targets are vertex register 14 + 7 + 4 = 25, pixel register 9 + 3
        // + 2 = 14 and pixel register 32 + 7 + 4 = 43.
        WriteVector(SHADER_CONSTANT_VS_FLOAT, VertexLightBase + LightStride * i + LightAmbient, c.r, c.g, c.b, c.a);
        WriteVector(SHADER_CONSTANT_PS_FLOAT, PixelLightColours + 3 * i + PixelColourAmbient, c.r, c.g, c.b, c.a);
        WriteVector(SHADER_CONSTANT_PS_FLOAT, PixelLightBase + LightStride * i + LightAmbient, c.r, c.g, c.b, c.a);
    }
    float const* ambient = StateCache.ambient;
    D3DCOLORVALUE const global = Modulate(D3DCOLORVALUE{ambient[0], ambient[1], ambient[2], ambient[3]}, material.Ambient);
    D3DCOLORVALUE const& e = material.Emissive;
    // Emissive does not depend on any light, so it is added once to the global term. The sum is
    // not clamped here.
    WriteVector(SHADER_CONSTANT_VS_FLOAT, VertexGlobalAmbient, global.r + e.r, global.g + e.g, global.b + e.b,
                global.a + e.a);
    WriteVector(SHADER_CONSTANT_PS_FLOAT, PixelGlobalAmbient, global.r + e.r, global.g + e.g, global.b + e.b,
                global.a + e.a);
    return 0;
}

// ---------------------------------------------------------------- camera and projection

int RebuildProjectionMat44()
{
    // Kind 0 builds a perspective matrix and kind 1 an orthographic one. For kind 2 the matrix
    // already in camera.projection is passed on untouched.
    CAMERA_STATE& camera = GraphicsBase.camera;
    float aspect = 1.0f;
    if (camera.projectionKind != 2) {
        // Before a draw screen is known its size is the screen's.
        float const ratio = GraphicsBase.drawScreenWidth > 0 ? static_cast<float>(GraphicsBase.drawScreenHeight) /
                                                                   static_cast<float>(GraphicsBase.drawScreenWidth)
                                                             : MatrixScreenAspect();
        // The ratio is height over width: a 640 by 480 draw screen gives 0.75, which the caller's
        // factor then scales.
        aspect = ratio * camera.aspectFactor;
    }
    if (camera.projectionKind == 0) {
        MakePerspectiveFovMat44(&camera.projection, camera.fieldOfView, camera.nearZ, camera.farZ, aspect);
    } else if (camera.projectionKind == 1) {
        MakeOrthoMat44(&camera.projection, camera.orthoSize, camera.nearZ, camera.farZ, aspect);
    }
    return SetProjectionMatrix(camera.projection);
}

// The planes are stored whatever the projection kind. Under a matrix given through
// RestoreCameraState they have no effect until a built projection is chosen again, for example by
// SetPerspectiveFov.
int SetPerspectiveNearFar(float nearZ, float farZ)
{
    GraphicsBase.camera.nearZ = nearZ;
    GraphicsBase.camera.farZ = farZ;
    RebuildProjectionMat44();
    return 0;
}

int SetProjectionAspect(float factor)
{
    GraphicsBase.camera.aspectFactor = factor;
    RebuildProjectionMat44();
    return 0;
}

int SetPerspectiveFov(float fieldOfView)
{
    GraphicsBase.camera.projectionKind = 0;
    GraphicsBase.camera.fieldOfView = fieldOfView;
    RebuildProjectionMat44();
    return 0;
}

int RestoreCameraState(MAT44 const& m)
{
    // Kind 2 must be set before the rebuild, or the rebuild would overwrite the given matrix with
    // one made from the description.
    GraphicsBase.camera.projectionKind = 2;
    GraphicsBase.camera.projection = m;
    RebuildProjectionMat44();
    return 0;
}

int SetCameraEyeTargetUp(VEC3 const& eye, VEC3 const& target, VEC3 const& up)
{
    GraphicsBase.eye = eye;
    GraphicsBase.target = target;
    VEC3 d;
    VEC3 side;
    VEC3 trueUp;
    SubtractVec3(&d, target, eye);
    CrossVec3(&side, d, up);
    // Crossing twice removes the part of up that lies along the view line. With d = (0, 0, 1) and
    // up = (0, 1, 1), side is (-1, 0, 0) and trueUp is (0, 1, 0). Eye and target must differ and
    // up must not be parallel to d, or the result is a zero vector.
    CrossVec3(&trueUp, side, d);
    NormalizeVec3Into(&GraphicsBase.up, trueUp);
    MAT44 view;
    MakeLookAtMat44(&view, eye, target, GraphicsBase.up);
    return SetViewMatrix(view);
}

int SetCameraScreenCentre(float x, float y)
{
    GraphicsBase.centreX = x;
    GraphicsBase.centreY = y;
    // The scale and the draw-screen size are read at the time of the call. After either one
    // changes, this must be called again for the viewport to follow.
    float const scale = GraphicsBase.screenScale;
    MAT44 viewport;
    MakeViewportMat44(&viewport, x, y, scale * static_cast<float>(GraphicsBase.drawScreenWidth),
                      static_cast<float>(GraphicsBase.drawScreenHeight) * scale);
    return SetViewportMatrix(viewport);
}

int SetDrawAreaViewport(platform::RECT const& area)
{
    float const width = static_cast<float>(area.right - area.left);
    float const height = static_cast<float>(area.bottom - area.top);
    // The viewport is described by its centre and size: an area from x = 100 to x = 300 has width
    // 200 and centre 200.
    MakeViewportMat44(&GraphicsBase.drawAreaViewport, static_cast<float>(area.left) + width / 2.0f,
                      static_cast<float>(area.top) + height / 2.0f, width, height);
    if (InvertMat44(&GraphicsBase.drawAreaViewportInverse, GraphicsBase.drawAreaViewport) != 0) {
        // An empty area draws nothing: no scaling rather than a division by 0.
        GraphicsBase.drawAreaViewportInverse = Identity();
    }
    PushProjection();
    return 0;
}

int ResetDrawScreenCamera()
{
    int const width = GraphicsBase.drawScreenWidth;
    int const height = GraphicsBase.drawScreenHeight;
    float const halfWidth = static_cast<float>(width) / 2.0f;
    float const halfHeight = static_cast<float>(height) / 2.0f;
    // The distance at which a 60° view just covers the screen height, so world units in the plane
    // z = 0 match pixels when the aspect factor is 1. For height 480 it is 240 / 0.577 = about
    // 415.7, with the near plane at 41.57 and the far plane at 20415.7.
    float const d = static_cast<float>(height / 2) / HalfHeightDistance;

    CAMERA_STATE& camera = GraphicsBase.camera;
    camera.projectionKind = 0;
    camera.fieldOfView = DefaultFieldOfView;
    camera.nearZ = d * 0.1f;
    camera.farZ = d + 20000.0f;
    SetWorldMatrix(Identity());
    SetDrawAreaViewport(platform::RECT{0, 0, width, height});
    SetCameraScreenCentre(halfWidth, halfHeight);
    SetCameraEyeTargetUp(VEC3{halfWidth, halfHeight, -d}, VEC3{halfWidth, halfHeight, -d + 1.0f},
                         VEC3{0.0f, 1.0f, 0.0f});
    // The setters above pushed the projection that was still kept from before. This last step
    // replaces it with the one described by the fields set at the top. The aspect factor is not
    // reset here.
    return RebuildProjectionMat44();
}

int SetUseZBuffer3D(int on)
{
    // An unchanged value skips the flush, so repeated calls do not split the batch.
    if (on != GraphicsBase.z3D.use) {
        FlushVertexBatch();
        GraphicsBase.z3D.use = on;
        StateCache.drawStateChanged = 1;
    }
    return 0;
}

int GetDrawAreaRect(platform::RECT* out)
{
    *out = GraphicsBase.draw.drawArea;
    return 0;
}

int GetDrawModeFilter() { return GraphicsBase.draw.drawMode; }
int GetDrawScreenHandle() { return GraphicsBase.drawTarget; }

// ---------------------------------------------------------------- lights

int SetUseLighting(int on)
{
    // Stored inverted: 0 means lighting is on. UpdateLightsOnDevice reads this flag to set the
    // device state again.
    Lights.lightingOff = on == 0 ? 1 : 0;
    SetDeviceLightingState(on != 0 ? 1 : 0);
    MarkLightsChanged();
    return 0;
}

int CreateLightRecord()
{
    // slotLimit is one past the highest slot in use. New lights go there first; gaps left by
    // deleted lights are searched for only once the limit has reached the end of the table.
    int slot = Lights.slotLimit;
    if (slot == LIGHT_SLOT_COUNT) {
        slot = 0;
        while (slot < LIGHT_SLOT_COUNT && Lights.slots[slot] != nullptr) {
            ++slot;
        }
        // Every slot in use: no light can be made.
        if (slot == LIGHT_SLOT_COUNT) {
            return -1;
        }
    }
    auto* record = static_cast<LIGHT_RECORD*>(OV_ALLOC(static_cast<int>(sizeof(LIGHT_RECORD))));
    if (record == nullptr) {
        AbortWithMessage("ライト用のメモリの確保に失敗しました");
    }
    record->checkValue = Lights.nextCheck;
    Lights.nextCheck = Lights.nextCheck >= MaxCheckValue ? 0 : Lights.nextCheck + 1;
    // For slot 3 and check value 5 the upper half is 5 | 11 << 10 = 0x2C05, which makes the handle
    // 0x2C050003. The top bit stays clear, so a valid handle is never negative and -1 can mean
    // failure.
    record->handle = slot | (record->checkValue | (LightHandleType << 10)) << 16;
    record->light = DefaultLight();
    // No device index equals -1, so the first update that includes this light sends it.
    record->deviceIndex = -1;
    record->enabled = 1;
    record->changed = 1;
    Lights.slots[slot] = record;
    ++Lights.count;
    if (slot == Lights.slotLimit) {
        ++Lights.slotLimit;
    }
    MarkLightsChanged();
    return record->handle;
}

int CreateDirectionalLight(VEC3 const& direction)
{
    int const handle = CreateLightRecord();
    // A failed creation gives -1, which LightRecord turns into null, so one test covers it.
    LIGHT_RECORD* record = LightRecord(handle);
    if (record == nullptr) {
        return -1;
    }
    float const length = std::sqrt(DotVec3(direction, direction));
    record->light.Type = D3DLIGHT_DIRECTIONAL;
    // Direction is stored with length 1: (1, -1, 1) has length 1.732 and becomes (0.577, -0.577,
    // 0.577).
    record->light.Direction = D3DVECTOR{direction.x / length, direction.y / length, direction.z / length};
    return handle;
}

// Only the table changes here. The device keeps its light until UpdateLightsOnDevice assigns the
// indices again.
int DeleteLight(int handle)
{
    LIGHT_RECORD* record = LightRecord(handle);
    if (record == nullptr) {
        return -1;
    }
    int const slot = handle & 0xFFFF;
    --Lights.count;
    if (slot == Lights.slotLimit - 1) {
        // The limit drops past any empty slots below the deleted one. With slots 0 and 4 in use,
        // deleting 4 brings it from 5 down to 1.
        int limit = slot;
        while (limit > 0 && Lights.slots[limit - 1] == nullptr) {
            --limit;
        }
        Lights.slotLimit = limit;
    }
    TrackedFree(record);
    Lights.slots[slot] = nullptr;
    MarkLightsChanged();
    return 0;
}

int DeleteAllLights()
{
    // DeleteLight may lower slotLimit during the loop. That skips nothing, since the slots above
    // the new limit are empty. The default light is spared.
    for (int slot = 0; slot < Lights.slotLimit; ++slot) {
        LIGHT_RECORD const* record = Lights.slots[slot];
        if (record != nullptr && record->handle != Lights.defaultLight) {
            DeleteLight(record->handle);
        }
    }
    return 0;
}

int UpdateLightsOnDevice()
{
    // Done before the early return, so the lighting switch reaches the device even when no light
    // has changed.
    SetDeviceLightingState(Lights.lightingOff != 0 ? 0 : 1);
    if (Lights.changed == 0 && Lights.force == 0) {
        return 0;
    }
    int next = 0;
    // Directional lights first, then spot lights, then point lights.
    for (D3DLIGHTTYPE const type : {D3DLIGHT_DIRECTIONAL, D3DLIGHT_SPOT, D3DLIGHT_POINT}) {
        for (int slot = 0; slot < Lights.slotLimit; ++slot) {
            LIGHT_RECORD* record = Lights.slots[slot];
            if (record == nullptr || !GoesToDevice(record) || record->light.Type != type) {
                continue;
            }
            // Indices are handed out without gaps in type order. With a point light in slot 0, a
            // directional one in slot 1 and a spot in slot 2, slots 1, 2 and 0 get indices 0, 1
            // and 2.
            int const index = next++;
            if (index < DEVICE_LIGHT_MAP_SIZE) {
                Lights.deviceMap[index] = slot;
            }
            // A light is sent again only if its index moved, its own values changed or a full
            // resend was forced.
            if (record->deviceIndex != index || record->changed != 0 || Lights.force != 0) {
                SetLightParams(index, 1, record->light);
                record->deviceIndex = index;
                record->changed = 0;
            }
        }
    }
    // A light left off the device claims no index: when it comes back it is sent again.
    for (int slot = 0; slot < Lights.slotLimit; ++slot) {
        LIGHT_RECORD* record = Lights.slots[slot];
        if (record != nullptr && !GoesToDevice(record)) {
            record->deviceIndex = -1;
        }
    }
    D3DLIGHT9 const off{};
    // Turns off indices the previous update used and this one did not: after five lights, an
    // update with three switches off 3 and 4.
    for (int index = next; index <= Lights.deviceHighest; ++index) {
        SetLightParams(index, 0, off);
    }
    Lights.deviceCount = next;
    // Becomes -1 when no light is on, so the next update has nothing to switch off.
    Lights.deviceHighest = next - 1;
    Lights.changed = 0;
    Lights.force = 0;
    StateCache.drawStateChanged = 1;
    return 0;
}

// ---------------------------------------------------------------- the settings reset

int ResetGraphicsBaseSettings()
{
    // The whole block is cleared, and the few fields that must survive a reset are copied back
    // from here.
    GRAPHICS_BASE_SETTINGS const kept = GraphicsBase;
    GraphicsBase = GRAPHICS_BASE_SETTINGS{};
    GraphicsBase.restoreCallback = kept.restoreCallback;
    GraphicsBase.noVBlankWait = kept.noVBlankWait;
    GraphicsBase.emulation320Request = kept.emulation320Request;
    GraphicsBase.drawSettingFlag48 = kept.drawSettingFlag48;
    GraphicsBase.draw.managedPool = kept.draw.managedPool;
    GraphicsBase.draw.noRestoreData = kept.draw.noRestoreData;
    GraphicsBase.draw.blendGraph = -1;
    // Before the draw target is selected below: its camera's viewport scales by it.
    GraphicsBase.screenScale = 1.0f;

    DRAW_SETTINGS& draw = GraphicsBase.draw;
    for (auto& stage : draw.samplerAddress) {
        for (int& mode : stage) {
            // Direct3D's address modes start at 1, so 0 means not set.
            if (mode == 0) {
                mode = D3DTADDRESS_CLAMP;
            }
        }
    }
    draw.depth2D = 0.2f;

    for (Z_SETTINGS* z : {&GraphicsBase.z2D, &GraphicsBase.z3D}) {
        *z = Z_SETTINGS{0, 0, D3DCMP_LESSEQUAL, 0};
    }
    GraphicsBase.fillMode = D3DFILL_SOLID;
    MarkLightsChanged();
    draw.useTransparentColor = 1;
    draw.imageLoadOption = 1;
    draw.drawMode = 0;
    draw.maxAnisotropy = 1;
    draw.blendMode = 0;
    draw.alphaTestMode = -1;

    SetBrightColor(255, 255, 255);
    draw.fogMode = D3DFOG_LINEAR;
    draw.fogColor = 0xFFFFFFFFu;
    draw.fogStart = 0.0f;
    draw.fogEnd = 1500.0f;
    draw.colorBitDepth = 0;
    GraphicsBase.drawTarget = DRAW_SCREEN_BACK;
    SelectDrawTarget(DRAW_SCREEN_FRONT);
    int width = 0;
    int height = 0;
    // Reads the handle back from drawTarget, so the draw area fits the target in effect after the
    // selection.
    QueryGraphSize(GraphicsBase.drawTarget, &width, &height);
    SetDrawAreaRect(0, 0, width, height);
    draw.drawingDisabled = 0;

    // The handle is remembered so that DeleteAllLights can leave this light alone.
    Lights.defaultLight = CreateDirectionalLight(VEC3{1.0f, -1.0f, 1.0f});

    // These fields only describe the projection. Nothing is pushed here; they take effect at the
    // next RebuildProjectionMat44.
    CAMERA_STATE& camera = GraphicsBase.camera;
    camera.projectionKind = 0;
    camera.nearZ = 10.0f;
    camera.farZ = 10000.0f;
    camera.aspectFactor = 1.0f;
    camera.fieldOfView = DefaultFieldOfView;
    camera.orthoSize = 1.0f;
    camera.projection = Identity();

    Lights.material = DefaultMaterial();
    Lights.materialChanged = 1;
    StateCache.drawStateChanged = 1;
    return 0;
}

}  // namespace ovkit
