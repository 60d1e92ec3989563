// The device state cache. Each setter compares with the cached value first, so
// that drawing many sprites under the same states costs no state call; a real
// change draws the pending batch before it, so that queued vertices are drawn
// with the states they were queued under.
#include "OvGraphicsState.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "OvGraphics.h"
#include "OvGraphicsCore.h"
#include "OvGraphicsDevice.h"
#include "OvGraphicsShaderConstants.h"
#include "OvGraphicsStatePrivate.h"
#include "OvLog.h"

namespace ovkit {

using namespace platform;


namespace {

// Keeps the Direct3D 9 device and the StateCache record in step. A typical setter checks that a
// device exists, compares the request with the cache, flushes the batch, writes the device and
// stores the new value. The flush has to come before the store, because drawing the batch goes
// back through these setters and their cache. Key and texture setters write no device state
// themselves: they store the choice and raise stageSetupDirty, textureChanged or drawStateChanged.
// Fog, light and material setters also copy their values into fixed shader constant slots, which
// must not overlap.
DEVICE_STATE_CACHE& C = StateCache;

// The flag is raised around a replay of the cache. The cached values are then the very values
// requested, so without it the comparisons would find nothing to do and a reset device would keep
// its own defaults.
bool Forced() { return C.force != 0; }

}  // namespace

// The helpers below are shared with the default-state writers.

// A plain setter's flush: only for a real change made without the force flag.
// The cache and the draw road (OvGraphicsDrawState.cpp) call each other both
// ways: a change here first draws the pending batch, whose vertices were queued
// under the old states, and the batch sets its states through these setters.
void FlushUnlessForced()
{
    if (!Forced()) {
        FlushVertexBatch();
    }
}

// Direct3D takes float render states as the raw bits of the float in a DWORD: 1.0f has to arrive
// as 0x3F800000, while a plain cast would send the integer 1. The copy through memcpy keeps this
// within the aliasing rules.
DWORD FloatBits(float value)
{
    DWORD bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The start and the count passed on are in registers of four floats, so the list length must be a
// multiple of four: 4 values write one register, while a list of 6 would also write one and drop
// the last two.
void ConstantsF(int type, int start, std::initializer_list<float> values)
{
    SetEngineConstantsF(type, start, values.begin(), static_cast<int>(values.size() / 4));
}

namespace {

int Failed(HRESULT result) { return FAILED(result) ? -1 : 0; }

// For the setters that answer 0 without a device: nothing to write.
bool NothingToDo(bool unchanged) { return IsDeviceCreated() == 0 || (unchanged && !Forced()); }

// One render state kept as an engine value: the common rule.
int SetCachedRenderState(int& cached, int value, D3DRENDERSTATETYPE state, DWORD deviceValue, bool raisesChanged)
{
    if (value == cached && !Forced()) {
        return 0;
    }
    // The flush may come back into these setters and change the cached value. The device write and
    // the store below therefore do not depend on the comparison above still holding.
    FlushUnlessForced();
    HRESULT const result = DeviceSetRenderState(state, deviceValue);
    // Stored even when the device call failed: the caller gets -1, but the same value asked for
    // again counts as unchanged and is not sent until a forced replay.
    cached = value;
    if (raisesChanged) {
        C.drawStateChanged = 1;
    }
    return Failed(result);
}

// The Z, depth-bias and fill-mode setters: -1 without a device, and a device
// call that fails does not change their result.
int SetDepthState(int& cached, int value, D3DRENDERSTATETYPE state, DWORD deviceValue)
{
    if (IsDeviceCreated() == 0) {
        return -1;
    }
    SetCachedRenderState(cached, value, state, deviceValue, true);
    return 0;
}

// Keys write no device state, but the pending vertices were queued under the
// old keys: they flush even under the force flag.
int SetKeys(std::initializer_list<std::pair<int*, int>> keys, bool raisesChanged)
{
    if (IsDeviceCreated() == 0) {
        return -1;
    }
    // The keys of one call are compared as a group before any is stored, so that a call changing
    // three of them costs one flush and the batch is drawn with none of them changed yet.
    bool same = true;
    for (auto const& key : keys) {
        same = same && *key.first == key.second;
    }
    if (same && !Forced()) {
        return 0;
    }
    FlushVertexBatch();
    for (auto const& key : keys) {
        *key.first = key.second;
    }
    C.stageSetupDirty = 1;
    if (raisesChanged) {
        C.drawStateChanged = 1;
    }
    return 0;
}

// A width that may be zero: a step of finite steepness instead of an infinity
// in the shader constants.
float SafeInverse(float width)
{
    constexpr float Steepest = 1.0e6f;
    // A width of 200 gives 0.005; a width of 0 gives 1000000, and -0.0000001 gives -1000000. The
    // limit is the inverse of Steepest, so the result does not jump where the two branches meet.
    if (std::fabs(width) < 1.0f / Steepest) {
        return width < 0.0f ? -Steepest : Steepest;
    }
    return 1.0f / width;
}

void ConstantB(int start, bool value)
{
    int const word = value ? 1 : 0;
    SetEngineConstantsB(SHADER_CONSTANT_VS_BOOL, start, &word, 1);
}

void ColorConstant(float* out, D3DCOLORVALUE const& color)
{
    out[0] = color.r;
    out[1] = color.g;
    out[2] = color.b;
    out[3] = color.a;
}

// Packs one light into seven registers of four floats: position, direction, diffuse, specular,
// ambient, then two of range, falloff, attenuation and cone terms. Position and direction are
// taken through the view matrix current at the time of the call. The slot arithmetic leaves room
// for four lights, so the index must be 0 to 3; SetDeviceLight checks that.
void MirrorLight(int index, D3DLIGHT9 const& light)
{
    D3DMATRIX const& view = GetViewMatrixForLights();
    auto transform = [&view](D3DVECTOR const& v, float w, float* out) {
        // A row vector times the matrix: row 3 holds the translation, so w = 1 moves a position
        // with the camera while w = 0 leaves a direction only rotated.
        for (int column = 0; column < 3; ++column) {
            out[column] = v.x * view.m[0][column] + v.y * view.m[1][column] + v.z * view.m[2][column] +
                          w * view.m[3][column];
        }
        out[3] = w;
    };
    // Theta and Phi are the full angles of the inner and outer cone, hence the halves. The inner
    // cosine is the larger one, so the difference taken below is positive; equal angles make it 0,
    // which SafeInverse turns into a very steep edge instead of a division by zero.
    float const cosTheta = std::cos(light.Theta * 0.5f);
    float const cosPhi = std::cos(light.Phi * 0.5f);
    float vectors[7][4];
    transform(light.Position, 1.0f, vectors[0]);
    transform(light.Direction, 0.0f, vectors[1]);
    ColorConstant(vectors[2], light.Diffuse);
    ColorConstant(vectors[3], light.Specular);
    ColorConstant(vectors[4], light.Ambient);
    float const fifth[4] = {light.Range * light.Range, light.Falloff, light.Attenuation0, light.Attenuation1};
    float const sixth[4] = {light.Attenuation2, cosPhi, SafeInverse(cosTheta - cosPhi), 0.0f};
    std::memcpy(vectors[5], fifth, sizeof fifth);
    std::memcpy(vectors[6], sixth, sizeof sixth);
    // Light 0 takes vertex registers 14 to 20 and light 3 takes 35 to 41. They start right behind
    // the material, which SetDeviceMaterial puts in 11 to 13.
    SetEngineConstantsF(SHADER_CONSTANT_VS_FLOAT, 14 + 7 * index, &vectors[0][0], 7);
    SetEngineConstantsF(SHADER_CONSTANT_PS_FLOAT, 32 + 7 * index, &vectors[0][0], 7);
    // The pixel side gets the colours a second time as a compact block of diffuse, specular and
    // ambient, which start at vectors[2]. Light 0 fills 9 to 11 and light 3 fills 18 to 20, clear
    // of the full blocks that begin at 32.
    SetEngineConstantsF(SHADER_CONSTANT_PS_FLOAT, 9 + 3 * index, &vectors[2][0], 3);
    // Each light owns three boolean slots from 4 + 3 * index: enabled, written by
    // SetDeviceLightEnable, then positional, then spot. A directional light leaves the last two
    // false. Light 3 ends at slot 15, the last of the sixteen boolean registers of a vertex
    // shader.
    ConstantB(5 + 3 * index, light.Type == D3DLIGHT_POINT || light.Type == D3DLIGHT_SPOT);
    ConstantB(6 + 3 * index, light.Type == D3DLIGHT_SPOT);
}

// Packs the fog so that x + y * d equals (end - d) / (end - start) for a depth d. With start 100
// and end 300 the inverse is 0.005 and the register begins 1.5, -0.005; depth 200 then gives 0.5.
// It reads the cache, so the callers store their new value first.
void MirrorFogRange()
{
    float const inverse = SafeInverse(C.fogEnd - C.fogStart);
    ConstantsF(SHADER_CONSTANT_VS_FLOAT, 10, {C.fogEnd * inverse, -inverse, C.fogDensity, 2.7182817f});
}

struct FILTER_STATES {
    DWORD mag, min, mip;
};

// Indexed by the filter mode. Mode 2 alone filters anisotropically, and only when minifying, so
// the limit set by SetDeviceMaxAnisotropy has a visible effect in that mode alone.
constexpr FILTER_STATES FilterModeStates[3] = {
    {D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_NONE},
    {D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_NONE},
    {D3DTEXF_LINEAR, D3DTEXF_ANISOTROPIC, D3DTEXF_LINEAR},
};

// At least four stages are kept up to date even when fewer are in use: 0 or 2 in use gives 4, 6
// gives 6.
int FilterStageCount() { return C.stagesInUse > 4 ? C.stagesInUse : 4; }

// A sampler state written only when the cache differs (or under the force flag).
HRESULT SetCachedSampler(int& cached, int stage, D3DSAMPLERSTATETYPE type, DWORD value)
{
    if (cached == static_cast<int>(value) && !Forced()) {
        return D3D_OK;
    }
    cached = static_cast<int>(value);
    return DeviceSetSamplerState(static_cast<DWORD>(stage), type, value);
}

// Address modes: which of U, V, W a setter handles.
enum ADDRESS_PARTS { ADDRESS_U = 1, ADDRESS_V = 2, ADDRESS_W = 4 };

// Common body of the address setters. A stage of -1 means every cached stage, and other stages
// outside the cache give -1. The parts mask chooses the coordinates: ADDRESS_W is 4, and 4 >> 2 &
// 1 picks entry 2 of the two tables. The mode is already the Direct3D value and goes to the device
// unchanged.
int SetAddress(int mode, int stage, int parts, bool raisesChanged)
{
    if (IsDeviceCreated() == 0) {
        return 0;
    }
    if (stage < -1 || stage >= CACHED_STAGE_COUNT) {
        return -1;
    }
    // Every draw sets U and V of its stages: the common unchanged case first.
    if (stage >= 0 && !Forced() && ((parts & ADDRESS_U) == 0 || C.addressU[stage] == mode) &&
        ((parts & ADDRESS_V) == 0 || C.addressV[stage] == mode) && ((parts & ADDRESS_W) == 0 || C.addressW[stage] == mode)) {
        return 0;
    }
    int const first = stage == -1 ? 0 : stage;
    int const last = stage == -1 ? CACHED_STAGE_COUNT : stage + 1;
    int* const tables[3] = {C.addressU, C.addressV, C.addressW};
    D3DSAMPLERSTATETYPE const types[3] = {D3DSAMP_ADDRESSU, D3DSAMP_ADDRESSV, D3DSAMP_ADDRESSW};
    // With stage -1, one stage that differs is enough to write the whole range again; the call is
    // skipped only if every chosen entry already holds the mode.
    bool same = true;
    for (int s = first; s < last; ++s) {
        for (int part = 0; part < 3; ++part) {
            if ((parts >> part & 1) != 0 && tables[part][s] != mode) {
                same = false;
            }
        }
    }
    if (same && !Forced()) {
        return 0;
    }
    FlushUnlessForced();
    int result = 0;
    for (int s = first; s < last; ++s) {
        for (int part = 0; part < 3; ++part) {
            if ((parts >> part & 1) != 0) {
                tables[part][s] = mode;
                // A failure does not stop the loop: the remaining stages and coordinates are still
                // written, and the call answers -1 at the end.
                if (FAILED(DeviceSetSamplerState(static_cast<DWORD>(s), types[part], static_cast<DWORD>(mode)))) {
                    result = -1;
                }
            }
        }
    }
    if (raisesChanged) {
        C.drawStateChanged = 1;
    }
    return result;
}

// Compares by value, field by field, so 0.0 and -0.0 count as equal, which a comparison of the
// bytes would not give.
bool SameMaterial(D3DMATERIAL9 const& a, D3DMATERIAL9 const& b)
{
    auto same = [](D3DCOLORVALUE const& x, D3DCOLORVALUE const& y) {
        return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
    };
    return same(a.Diffuse, b.Diffuse) && same(a.Ambient, b.Ambient) && same(a.Specular, b.Specular) &&
           same(a.Emissive, b.Emissive) && a.Power == b.Power;
}

// Shared by the draw and the blend texture. Nothing is bound here: the pointer is remembered,
// without taking a reference, and the change flags are raised. The caller must therefore keep the
// texture alive for as long as it is cached.
int SetTexture(IDirect3DBaseTexture9*& cached, IDirect3DBaseTexture9* texture)
{
    if (IsDeviceCreated() == 0) {
        return -1;
    }
    if (texture == cached && !Forced()) {
        return 0;
    }
    FlushUnlessForced();
    // Going from one texture to another leaves the stage setup as it is; only a change between
    // none and some texture marks it dirty. The test has to run before the store below, which
    // overwrites the old pointer.
    if ((texture == nullptr) != (cached == nullptr)) {
        C.stageSetupDirty = 1;
    }
    cached = texture;
    C.textureChanged = 1;
    C.drawStateChanged = 1;
    return 0;
}

// Forgets what the last preparation was made for, so that the first draw of a new scene is not
// taken for a repeat of one in the scene before.
void ClearScenePreparation()
{
    C.lastPreparedTexture = nullptr;
    C.lastPreparedFlags = 0;
    C.perSceneWord = 0;
}

}  // namespace

// Changes the cache only: nothing is unbound or released. It fits a device that has nothing bound
// yet; ApplyDefaultSamplerStates clears the same words but takes the shaders off the device as
// well.
void ClearCachedShaderWords()
{
    C.vertexShader = nullptr;
    C.pixelShader = nullptr;
    C.declaration = nullptr;
    C.fvf = 0;
    C.pixelShaderFromStageSetup = 0;
    C.userDeclarationIndex = 0;
}

// ---------------------------------------------------------------- keys

int SetDeviceBlendMode(int blendMode, int transparentByBlend, int transparentByTest)
{
    return SetKeys({{&C.blendMode, blendMode}, {&C.transparentByBlend, transparentByBlend},
                    {&C.transparentByTest, transparentByTest}},
                   true);
}

int SetShaderAlphaChannelKey(int key) { return SetKeys({{&C.alphaChannelKey, key}}, true); }

int SetDeviceAlphaTest(int mode, int reference)
{
    return SetKeys({{&C.alphaTestMode, mode}, {&C.alphaTestReference, reference}}, true);
}

int SetDiffuseAlphaKey(int key) { return SetKeys({{&C.diffuseAlphaKey, key}}, true); }
int SetDiffuseColorKey(int key) { return SetKeys({{&C.diffuseColorKey, key}}, true); }
// Does not flush and does not mark the stage setup, unlike SetDiffuseColorKey, so vertices already
// queued stay in the batch when the hold changes.
void HoldDiffuseColorKey(int hold)
{
    if (C.heldColorKey != hold) {
        C.heldColorKey = hold;
        C.drawStateChanged = 1;
    }
}
int SetDeviceOptionKey(int key) { return SetKeys({{&C.optionKey, key}}, false); }

// The kind decides how much of params is read: one entry for kind 0, two for kind 1 and none for
// kind 2. Kind 1 with the values 5 and 7 is unchanged only if kind 1 is current and both values
// are cached; the same values after a spell of kind 2 count as a change.
int SetDeviceBlendGraphKind(int const* params, int kind)
{
    if (IsDeviceCreated() == 0) {
        return 0;
    }
    bool const known = kind >= 0 && kind <= 2;
    if (known && !Forced()) {
        bool const same = C.blendGraphKind == kind &&
                          (kind == 2 || (kind == 0 && params[0] == C.blendGraphParam0) ||
                           (kind == 1 && params[0] == C.blendGraphParam1[0] && params[1] == C.blendGraphParam1[1]));
        if (same) {
            return 0;
        }
        FlushVertexBatch();
    }
    if (kind == 0) {
        C.blendGraphParam0 = params[0];
    } else if (kind == 1) {
        C.blendGraphParam1[0] = params[0];
        C.blendGraphParam1[1] = params[1];
    }
    C.blendGraphKind = kind;
    C.stageSetupDirty = 1;
    C.drawStateChanged = 1;
    return 0;
}

// ---------------------------------------------------------------- textures

int SetDeviceDrawTexture(IDirect3DBaseTexture9* texture) { return SetTexture(C.drawTexture, texture); }

// The size and its inverse are refreshed even when the texture is the same, because SetTexture
// answers 0 for that too. Width and height must not be zero with a texture, since they are divided
// by. A null texture leaves the last size in place.
int SetDeviceBlendTexture(IDirect3DBaseTexture9* texture, int width, int height)
{
    int const result = SetTexture(C.blendTexture, texture);
    if (result == 0 && texture != nullptr) {
        C.blendTextureWidth = static_cast<float>(width);
        C.blendTextureHeight = static_cast<float>(height);
        C.blendTextureInvWidth = 1.0f / static_cast<float>(width);
        C.blendTextureInvHeight = 1.0f / static_cast<float>(height);
    }
    return result;
}

// ---------------------------------------------------------------- render states

int SetDeviceZEnable(int value) { return SetDepthState(C.zEnable, value, D3DRS_ZENABLE, value == 1 ? 1u : 0u); }
int SetZEnable(int value) { return SetDeviceZEnable(value); }
int SetDeviceZWriteEnable(int value) { return SetDepthState(C.zWriteEnable, value, D3DRS_ZWRITEENABLE, static_cast<DWORD>(value)); }
int SetDeviceZFunc(int value) { return SetDepthState(C.zFunc, value, D3DRS_ZFUNC, static_cast<DWORD>(value)); }
int SetDeviceDepthBias(int value) { return SetDepthState(C.depthBias, value, D3DRS_DEPTHBIAS, static_cast<DWORD>(value)); }
int SetDeviceFillMode(int value) { return SetDepthState(C.fillMode, value, D3DRS_FILLMODE, static_cast<DWORD>(value)); }

// The engine value is cached, not the device's: 0 is no culling, 2 is clockwise, and anything else
// is counter-clockwise. A change from 1 to 3 therefore still flushes and writes, although the
// device value stays the same.
int SetDeviceCullMode(int value)
{
    if (IsDeviceCreated() == 0) {
        return 0;
    }
    DWORD const cull = value == 0 ? D3DCULL_NONE : value == 2 ? D3DCULL_CW : D3DCULL_CCW;
    SetCachedRenderState(C.cullMode, value, D3DRS_CULLMODE, cull, true);
    return 0;
}

int SetDeviceShadeMode(int value)
{
    if (IsDeviceCreated() == 0) {
        return 0;
    }
    return SetCachedRenderState(C.shadeMode, value, D3DRS_SHADEMODE, static_cast<DWORD>(value), true);
}

// Lighting is switched between batches by the camera code, which flushed already.
int SetDeviceLighting(int value)
{
    if (IsDeviceCreated() == 0 || (value == C.lighting && !Forced())) {
        return 0;
    }
    HRESULT const result = DeviceSetRenderState(D3DRS_LIGHTING, static_cast<DWORD>(value));
    C.lighting = value;
    C.drawStateChanged = 1;
    return Failed(result);
}

int SetDeviceLightingState(int value) { return SetDeviceLighting(value); }

int SetDeviceSpecularEnable(int value)
{
    if (IsDeviceCreated() == 0) {
        return 0;
    }
    return SetCachedRenderState(C.specularEnable, value, D3DRS_SPECULARENABLE, static_cast<DWORD>(value), true);
}

// A nonzero value takes the diffuse colour from the first vertex colour, zero from the material.
// The specular setter below does the same with the second vertex colour.
int SetDeviceDiffuseMaterialSource(int value)
{
    if (IsDeviceCreated() == 0) {
        return 0;
    }
    return SetCachedRenderState(C.diffuseMaterialSource, value, D3DRS_DIFFUSEMATERIALSOURCE,
                                value != 0 ? D3DMCS_COLOR1 : D3DMCS_MATERIAL, true);
}

int SetDeviceSpecularMaterialSource(int value)
{
    if (IsDeviceCreated() == 0) {
        return 0;
    }
    return SetCachedRenderState(C.specularMaterialSource, value, D3DRS_SPECULARMATERIALSOURCE,
                                value != 0 ? D3DMCS_COLOR2 : D3DMCS_MATERIAL, true);
}

// Has no comparison with the cache, so each call flushes and writes. The packed colour is alpha,
// red, green, blue from the top byte down, while the cache keeps red, green, blue, alpha as
// fractions: 0x80FF4000 becomes 1.0, 0.251, 0.0, 0.502. The cache is filled before the light
// constants are updated.
int SetDeviceAmbient(D3DCOLOR color)
{
    if (IsDeviceCreated() == 0) {
        return 0;
    }
    FlushVertexBatch();
    C.ambient[0] = static_cast<float>(color >> 16 & 0xFF) / 255.0f;
    C.ambient[1] = static_cast<float>(color >> 8 & 0xFF) / 255.0f;
    C.ambient[2] = static_cast<float>(color & 0xFF) / 255.0f;
    C.ambient[3] = static_cast<float>(color >> 24 & 0xFF) / 255.0f;
    UpdateLightShaderConstants();
    return Failed(DeviceSetRenderState(D3DRS_AMBIENT, color));
}

// ---------------------------------------------------------------- samplers and stages

int SetDeviceFilterMode(int mode)
{
    if (IsDeviceCreated() == 0) {
        return -1;
    }
    if (mode == C.filterMode && !Forced()) {
        return 0;
    }
    FlushUnlessForced();
    // A mode outside the table is refused before anything is stored. InitDeviceStates relies on
    // this: it caches mode 3, and replaying that ends here with the sampler filters untouched.
    if (mode < 0 || mode > 2) {
        return -1;
    }
    FILTER_STATES const& states = FilterModeStates[mode];
    int const stages = FilterStageCount();
    for (int stage = 0; stage < stages; ++stage) {
        SetCachedSampler(C.magFilter[stage], stage, D3DSAMP_MAGFILTER, states.mag);
        SetCachedSampler(C.minFilter[stage], stage, D3DSAMP_MINFILTER, states.min);
        SetCachedSampler(C.mipFilter[stage], stage, D3DSAMP_MIPFILTER, states.mip);
    }
    C.filterMode = mode;
    return 0;
}

// Values below 1 are raised to 1 before the comparison, so asking for 0 while 1 is cached costs
// nothing. The flush here runs under the force flag too.
int SetDeviceMaxAnisotropy(int count)
{
    if (IsDeviceCreated() == 0) {
        return -1;
    }
    if (count < 1) {
        count = 1;
    }
    if (count == C.anisotropy && !Forced()) {
        return 0;
    }
    FlushVertexBatch();
    int const stages = FilterStageCount();
    for (int stage = 0; stage < stages; ++stage) {
        SetCachedSampler(C.maxAnisotropy[stage], stage, D3DSAMP_MAXANISOTROPY, static_cast<DWORD>(count));
    }
    C.anisotropy = count;
    C.drawStateChanged = 1;
    return 0;
}

int SetDeviceTextureAddress(int mode, int stage) { return SetAddress(mode, stage, ADDRESS_U | ADDRESS_V | ADDRESS_W, true); }
int SetDeviceTextureAddressU(int mode, int stage) { return SetAddress(mode, stage, ADDRESS_U, true); }
int SetDeviceTextureAddressV(int mode, int stage) { return SetAddress(mode, stage, ADDRESS_V, true); }
int SetDeviceTextureAddressW(int mode, int stage) { return SetAddress(mode, stage, ADDRESS_W, false); }

// Asks no device question of its own: without a device only the cache changes.
int SetDeviceTextureTransform(int stage, int enable, D3DMATRIX const& matrix)
{
    bool const device = IsDeviceCreated() != 0;
    // Stage -1 covers stages 0 to 3 only and skips the comparison: flags, matrix and cache are
    // written every time.
    if (stage == -1) {
        FlushVertexBatch();
        for (int s = 0; s < 4; ++s) {
            if (device) {
                DeviceSetTextureStageState(static_cast<DWORD>(s), D3DTSS_TEXTURETRANSFORMFLAGS,
                                           enable == 1 ? D3DTTFF_COUNT3 : D3DTTFF_DISABLE);
                if (enable == 1) {
                    DeviceSetTransform(D3DTS_TEXTURE0 + static_cast<DWORD>(s), &matrix);
                }
            }
            C.textureTransformEnable[s] = enable;
            C.textureTransform[s] = matrix;
        }
        return 0;
    }
    if (stage < 0 || stage >= CACHED_STAGE_COUNT) {
        return 0;
    }
    // A stage that was off and stays off returns before the matrix is stored, so the cache keeps
    // the earlier matrix.
    if (C.textureTransformEnable[stage] == 0 && enable == 0) {
        return 0;
    }
    FlushVertexBatch();
    if (device) {
        if (enable == 1) {
            // The transform flag is sent only when the stage goes from off to on; a stage that was
            // on already gets just its new matrix.
            if (C.textureTransformEnable[stage] == 0) {
                DeviceSetTextureStageState(static_cast<DWORD>(stage), D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3);
            }
            DeviceSetTransform(D3DTS_TEXTURE0 + static_cast<DWORD>(stage), &matrix);
        } else {
            DeviceSetTextureStageState(static_cast<DWORD>(stage), D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        }
    }
    C.textureTransformEnable[stage] = enable;
    C.textureTransform[stage] = matrix;
    return 0;
}

int ResetTexCoordIndices()
{
    if (IsDeviceCreated() == 0) {
        return 0;
    }
    // The batch is drawn at most once, at the first stage that differs, and not at all if every
    // stage already has its own number as index. Starting from Forced() suppresses the flush
    // during a replay.
    bool flushed = Forced();
    for (int stage = 0; stage < CACHED_STAGE_COUNT; ++stage) {
        if (C.stages[stage].texCoordIndex == stage && !Forced()) {
            continue;
        }
        if (!flushed) {
            FlushVertexBatch();
            flushed = true;
        }
        C.stages[stage].texCoordIndex = stage;
        DeviceSetTextureStageState(static_cast<DWORD>(stage), D3DTSS_TEXCOORDINDEX, static_cast<DWORD>(stage));
    }
    return 0;
}

// ---------------------------------------------------------------- fog

int SetDeviceFogEnable(int value)
{
    // Asked here as well as in SetCachedRenderState, so that an unchanged value skips the shader
    // constant too.
    if (NothingToDo(value == C.fogEnable)) {
        return 0;
    }
    int const result = SetCachedRenderState(C.fogEnable, value, D3DRS_FOGENABLE, static_cast<DWORD>(value), true);
    ConstantB(3, value != 0);
    return result;
}

int SetDeviceFogMode(int mode)
{
    if (NothingToDo(mode == C.fogMode)) {
        return 0;
    }
    int const result = SetCachedRenderState(C.fogMode, mode, D3DRS_FOGVERTEXMODE, static_cast<DWORD>(mode), false);
    if (D3D9.programmableShaders != 0) {
        // Slots 0 to 2 tell linear, exp and exp2 apart, and slot 3 says that some mode is chosen;
        // linear gives 1, 0, 0, 1. SetDeviceFogEnable writes slot 3 as well, so the later of the
        // two calls decides it.
        int const words[4] = {mode == static_cast<int>(D3DFOG_LINEAR), mode == static_cast<int>(D3DFOG_EXP),
                              mode == static_cast<int>(D3DFOG_EXP2), mode != static_cast<int>(D3DFOG_NONE)};
        SetEngineConstantsB(SHADER_CONSTANT_VS_BOOL, 0, words, 4);
    }
    return result;
}

int SetDeviceFogColor(D3DCOLOR color)
{
    if (NothingToDo(color == C.fogColor)) {
        return 0;
    }
    FlushUnlessForced();
    HRESULT const result = DeviceSetRenderState(D3DRS_FOGCOLOR, color);
    C.fogColor = color;
    // The pixel shader's copy always has alpha 1, whatever the top byte of the colour holds.
    ConstantsF(SHADER_CONSTANT_PS_FLOAT, 8,
               {static_cast<float>(color >> 16 & 0xFF) / 255.0f, static_cast<float>(color >> 8 & 0xFF) / 255.0f,
                static_cast<float>(color & 0xFF) / 255.0f, 1.0f});
    return Failed(result);
}

// Flushes even when neither end moves. Start and end are compared and sent separately, and when
// both change the constant is written twice: first with the old end, then with the final pair.
int SetDeviceFogRange(float start, float end)
{
    if (IsDeviceCreated() == 0) {
        return 0;
    }
    FlushVertexBatch();
    if (start != C.fogStart || Forced()) {
        DeviceSetRenderState(D3DRS_FOGSTART, FloatBits(start));
        C.fogStart = start;
        MirrorFogRange();
    }
    if (end != C.fogEnd || Forced()) {
        DeviceSetRenderState(D3DRS_FOGEND, FloatBits(end));
        C.fogEnd = end;
        MirrorFogRange();
    }
    return 0;
}

int SetDeviceFogDensity(float density)
{
    if (NothingToDo(density == C.fogDensity)) {
        return 0;
    }
    FlushUnlessForced();
    HRESULT const result = DeviceSetRenderState(D3DRS_FOGDENSITY, FloatBits(density));
    C.fogDensity = density;
    MirrorFogRange();
    return Failed(result);
}

// ---------------------------------------------------------------- lights and material

int SetDeviceLight(D3DLIGHT9 const& light, int index)
{
    if (IsDeviceCreated() == 0) {
        return 0;
    }
    if (index < 0) {
        return -1;
    }
    FlushVertexBatch();
    if (index < CACHED_LIGHT_COUNT) {
        C.lights[index] = light;
    }
    if (index < 4) {
        MirrorLight(index, light);
    }
    UpdateLightShaderConstants();
    return Failed(DeviceSetLight(static_cast<DWORD>(index), &light));
}

// Besides switching the light, keeps highestEnabledLight current without scanning on every call.
int SetDeviceLightEnable(int index, int enable)
{
    if (IsDeviceCreated() == 0) {
        return 0;
    }
    if (index < 0) {
        return -1;
    }
    FlushVertexBatch();
    if (index < CACHED_LIGHT_COUNT) {
        C.lightEnabled[index] = enable;
        if (enable != 0 && index > C.highestEnabledLight) {
            C.highestEnabledLight = index;
        } else if (enable == 0 && index == C.highestEnabledLight) {
            // The search down starts only when the highest light goes out. With 0, 2 and 5 on,
            // switching 5 off passes 4 and 3 and stops at 2. With none left the result is 0, so 0
            // stands both for light 0 alone and for no light.
            int lower = index - 1;
            while (lower >= 0 && C.lightEnabled[lower] == 0) {
                --lower;
            }
            C.highestEnabledLight = lower >= 0 ? lower : 0;
        }
    }
    UpdateLightShaderConstants();
    if (index < 4 && D3D9.programmableShaders != 0) {
        ConstantB(4 + 3 * index, enable != 0);
    }
    return Failed(DeviceLightEnable(static_cast<DWORD>(index), enable != 0 ? TRUE_ : FALSE_));
}

// Switching a light off ignores the light argument, so the description cached earlier is kept. The
// results of both setters are dropped and the answer is always 0.
int SetLightParams(int index, int enable, D3DLIGHT9 const& light)
{
    if (enable == 1) {
        SetDeviceLight(light, index);
    }
    SetDeviceLightEnable(index, enable);
    return 0;
}

// Three registers go to each shader kind: diffuse, specular and the power with zeros behind it.
// Ambient and emissive have no part in these registers and reach the device through the material
// itself. The cache is stored before the light constants are updated.
int SetDeviceMaterial(D3DMATERIAL9 const& material)
{
    if (NothingToDo(SameMaterial(material, C.material))) {
        return 0;
    }
    FlushUnlessForced();
    C.material = material;
    float vectors[3][4];
    ColorConstant(vectors[0], material.Diffuse);
    ColorConstant(vectors[1], material.Specular);
    float const power[4] = {material.Power, 0.0f, 0.0f, 0.0f};
    std::memcpy(vectors[2], power, sizeof power);
    SetEngineConstantsF(SHADER_CONSTANT_VS_FLOAT, 11, &vectors[0][0], 3);
    SetEngineConstantsF(SHADER_CONSTANT_PS_FLOAT, 2, &vectors[0][0], 3);
    UpdateLightShaderConstants();
    return Failed(DeviceSetMaterial(&material));
}

// ---------------------------------------------------------------- viewport and scissor

int SetDeviceViewport(D3DVIEWPORT9 const& viewport)
{
    if (IsDeviceCreated() == 0) {
        return -1;
    }
    // Position and size alone decide whether the viewport has changed; the depth range takes no
    // part.
    if (viewport.X == C.viewport.X && viewport.Y == C.viewport.Y && viewport.Width == C.viewport.Width &&
        viewport.Height == C.viewport.Height && !Forced()) {
        return 0;
    }
    FlushUnlessForced();
    // The flush above comes first because drawing needs an open scene. Afterwards the scene stays
    // closed until BeginSceneIfNeeded opens the next one.
    EndSceneIfBegun();
    HRESULT const result = DeviceSetViewport(&viewport);
    // A refused viewport is not cached, so the same request is tried again next time, unlike the
    // render states, which are stored even on failure.
    if (FAILED(result)) {
        WriteLogFormat("ビューポートのセットに失敗しました ErrorCode %x\n", static_cast<unsigned>(result));
        return -1;
    }
    C.viewport = viewport;
    return 0;
}

// The second corner lies outside the area: 10, 20, 110, 70 gives a width of 100 and a height of
// 50. It must not lie before the first, since the differences become unsigned and would wrap to
// huge sizes.
int SetViewportRect(int x1, int y1, int x2, int y2)
{
    D3DVIEWPORT9 const viewport{static_cast<DWORD>(x1), static_cast<DWORD>(y1), static_cast<DWORD>(x2 - x1),
                                static_cast<DWORD>(y2 - y1), 0.0f, 1.0f};
    return SetDeviceViewport(viewport);
}

int SetDeviceScissorRect(platform::RECT const& rect)
{
    if (IsDeviceCreated() == 0) {
        return -1;
    }
    if (rect.left == C.scissor.left && rect.top == C.scissor.top && rect.right == C.scissor.right &&
        rect.bottom == C.scissor.bottom && !Forced()) {
        return 0;
    }
    FlushUnlessForced();
    EndSceneIfBegun();
    DeviceSetScissorRect(&rect);
    C.scissor = rect;
    return 0;
}

// ---------------------------------------------------------------- scenes

int BeginSceneIfNeeded()
{
    // The inScene flag makes repeated calls harmless: Direct3D does not allow a BeginScene inside
    // an open scene.
    if (IsDeviceCreated() != 0 && D3D9.inScene == 0) {
        DeviceBeginScene();
        D3D9.inScene = 1;
        ClearScenePreparation();
    }
    return 0;
}

int EndSceneIfBegun()
{
    if (IsDeviceCreated() != 0 && D3D9.inScene != 0) {
        DeviceEndScene();
    }
    // Cleared even without a device, so that a scene lost together with its device does not count
    // as open later.
    D3D9.inScene = 0;
    return 0;
}

int SetUserStageInfoNow(USER_STAGE_DESC const* description, int value, int resolveHandles)
{
    // The queued vertices belong to the old stage setup and have to be drawn first. The flags
    // raised after the direct write tell the next draw not to rely on the setup it had before.
    FlushVertexBatch();
    ApplyDrawStageState(description, value, resolveHandles);
    C.stageSetupDirty = 1;
    C.textureChanged = 1;
    C.drawStateChanged = 1;
    return 0;
}

int FlushBatchRequest(void*) { return FlushVertexBatch(); }

}  // namespace ovkit
